#pragma once
// The payment windows' registration with the main window's command dispatch.

void RegisterPaymentWindows();
// Makes the bank payment window, the last long-lived window of the start: its creation runs the
// login the main window waited for and records that every window exists. Once the main window is
// up; later calls do nothing.
void MakePaymentWindowsAtStart();
