#pragma once
// The user reports' entry from the main window: "User Reports" opens the list of reports, and each
// user-report command opens the run window of its report.

class TfrmMain;

// Fills the main window's two user-report hooks.
void ConnectUserReports(TfrmMain& main);
// Registers the user-report windows; the hooks are filled as soon as the main window exists.
void RegisterUserReports();
