/*
 * Makes the four cash windows available to the main window by name, registering the layout list
 * here and leaving the three reports to their own functions.
 */
#include "reports/statements/fCashReportWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "reports/statements/fCashBookReport.h"
#include "reports/statements/fCashFlowDescription.h"
#include "reports/statements/fCashFlowReport.h"
#include "reports/statements/fCashRevenueReport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>

void RegisterCashReportWindows()
{
    RegisterWindowFactory(QStringLiteral("frmCashFlowDescription"), [](TfrmMain& owner, int) -> TForm* {
        // The window appends file names directly to this folder, hence the closing separator; an
        // empty folder stays empty.
        QString folder = owner.PrivateFolder;
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        return new TfrmCashFlowDescription(&owner, *Data->database, folder);
    });
    RegisterCashFlowReport();
    RegisterCashRevenueReport();
    RegisterCashBookReport();
}
