#include "reports/statements/fUserReportManager.h"

#include "app/fMain.h"
#include "app/uMainHelpers.h"
#include "reports/statements/fUserReport.h"

void ConnectUserReports(TfrmMain& main)
{
    main.OpenUserReport = [&main](const QString& name) { OpenUserReportWindow(main, name); };
}

void RegisterUserReports()
{
    if (frmMain)
        ConnectUserReports(*frmMain);
}
