#pragma once
// The payment order and bank statement windows' registration with the main window's command dispatch.

void RegisterBankFileWindows();
