#include "reports/fReportWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "reports/statements/fAccountR.h"
#include "reports/statements/fDayR.h"
#include "reports/statements/fRevenueR.h"

namespace {
template <class TWindow> TWindowFactory ReportWindowFactory()
{
    return [](TfrmMain& owner, int) -> TForm* {
        return new TWindow(&owner, *Data->database, MainWindowReportHost(owner));
    };
}
} // namespace

void RegisterReportWindows()
{
    RegisterWindowFactory(QStringLiteral("frmAccountR"), ReportWindowFactory<TfrmAccountR>());
    RegisterWindowFactory(QStringLiteral("frmDayR"), ReportWindowFactory<TfrmDayR>());
    RegisterWindowFactory(QStringLiteral("frmRevenueR"), ReportWindowFactory<TfrmRevenueR>());
}
