// Zolbek, the accounting program.
#include "app/fMain.h"
#include "app/fExceptionHandler.h"
#include "app/fStartup.h"
#include "assets/fAssetWindows.h"
#include "bankfiles/fBankFileWindows.h"
#include "bankfiles/uBankFileBooks.h"
#include "inventory/fInventoryWindows.h"
#include "mailing/fMailingWindows.h"
#include "maintenance/fMaintenanceWindows.h"
#include "maintenance/uOldUpgradeSteps.h"
#include "documents/purchases/fPurchaseWindows.h"
#include "documents/sales/fSalesWindows.h"
#include "payments/fPaymentWindows.h"
#include "tax/fTaxWindows.h"
#include "ledger/fLedgerWindows.h"
#include "platform/os/uInstallJournal.h"
#include "platform/rtl/uHeap.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uUi.h"
#include "reports/fReportWindows.h"

#include <QTimer>

int main(int argc, char** argv)
{
    KeepFreedMemoryForReuse();
    TApplication app(argc, argv);
    // An installation the updater could not finish is finished or undone before any file is used;
    // every running copy then holds the program file shared, and the updater replaces files only
    // while it holds it alone (then this start ends at once).
    TFileLock programInUse;
    if (!StartWithProgramFiles(programInUse, ProgramFolder()))
        return 0;
    // The main window carries the task-bar button; closing other windows never ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // The books' hooks into the folders above them, before any window is registered.
    RegisterBankFileBooks();
    // Each subsystem's windows join the main window's commands before the main window is made.
    RegisterLedgerWindows();
    RegisterSalesWindows();
    RegisterPurchaseWindows();
    RegisterPaymentWindows();
    RegisterTaxWindows();
    RegisterReportWindows();
    RegisterInventoryWindows();
    RegisterAssetWindows();
    RegisterMailingWindows();
    RegisterBankFileWindows();
    RegisterMaintenanceWindows();
    // The structure steps of older versions, so that an older company is brought up to date.
    RegisterOldUpgradeSteps();
    TStartup startup;
    if (startup.Start() == TStartResult::Running && !ApplicationTerminated()) {
        MakePaymentWindowsAtStart();
        // Test hook: render the main window to the given PNG once it is up, then close as a user would.
        const QString renderTo = qEnvironmentVariable("ZOLBEK_TEST_RENDER_MAIN");
        if (!renderTo.isEmpty())
            QTimer::singleShot(200, [renderTo] {
                if (frmMain) {
                    RenderToPng(frmMain, renderTo);
                    frmMain->Close();
                }
            });
        QApplication::exec();
    }
    startup.Finish();
    return 0;
}
