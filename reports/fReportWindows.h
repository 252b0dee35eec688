#pragma once
// The report windows' registration with the main window's command dispatch.

#include <QString>

struct TReportWindowInfo;

void RegisterReportWindows();
// The report frame's row of one of this folder's report windows (letter case ignored).
const TReportWindowInfo& ReportsRow(const QString& windowName);
