#pragma once
// The report windows' registration with the main window's command dispatch.

void RegisterReportWindows();
