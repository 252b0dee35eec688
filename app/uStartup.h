#pragma once
// Application.Terminate for the books and the windows alike: the message loop ends (or is never
// entered). The start-up itself (TStartup) is the window layer's (fStartup.h).

// Ends the message loop and remembers it, so later start-up steps stop.
void TerminateApplication();
bool ApplicationTerminated();
void ResetApplicationTerminated();
