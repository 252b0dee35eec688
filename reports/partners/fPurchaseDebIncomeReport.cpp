/*
 * Lets the main window open the vendor account statement by name, on the shared database and its
 * own report host.
 */
#include "reports/partners/fPurchaseDebIncomeReport.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"

void RegisterPurchaseDebIncomeReport()
{
    RegisterWindowFactory(QStringLiteral("frmPurchaseDebIncomeReport"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmPurchaseDebIncomeReport(&owner, *Data->database, MainWindowReportHost(owner));
    });
}
