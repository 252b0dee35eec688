#pragma once
// The cash reports' registration with the main window's command dispatch.

void RegisterCashReportWindows();
