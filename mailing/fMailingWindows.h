#pragma once
// The contract, invoice settings and e-mail windows' registration with the main window's command dispatch.

void RegisterMailingWindows();
