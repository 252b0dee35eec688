#pragma once
// The payment windows' registration with the main window's command dispatch.

void RegisterPaymentWindows();
