#pragma once
// The payment windows' registration with the main window's command dispatch.

void RegisterPaymentWindows();
// The links the document editors follow into the payment windows (documents/fDocumentLinks.h): part
// of RegisterPaymentWindows, and alone for the window tests' environment.
void RegisterDocumentPaymentLinks();
// Makes the bank payment window, the last long-lived window of the start: its creation runs the
// login the main window waited for and records that every window exists. Once the main window is
// up; later calls do nothing.
void MakePaymentWindowsAtStart();
