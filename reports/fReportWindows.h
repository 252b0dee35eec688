#pragma once
// The report windows' registration with the main window's command dispatch, and the check the
// ledger's report windows share.

#include <QString>

class TDBLookupBox;
class TfrmReportWindow;
struct TReportWindowInfo;

void RegisterReportWindows();
// The report frame's row of one of this folder's report windows (letter case ignored).
const TReportWindowInfo& ReportsRow(const QString& windowName);

// The checks of a window's run over its period in a base currency: an empty currency becomes the
// base currency of the first day; kroon figures after the changeover and a period across financial
// years are refused with their messages (false).
bool CheckBaseCurrencyPeriod(TfrmReportWindow& window, TDBLookupBox* currency);
