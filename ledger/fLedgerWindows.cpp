#include "ledger/fLedgerWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "ledger/fAccountsTable.h"
#include "ledger/fBaseProjects.h"
#include "ledger/fBatchCodes.h"
#include "ledger/fComments.h"
#include "ledger/fCountries.h"
#include "ledger/fCurrencies.h"
#include "ledger/fDefaultAccounts.h"
#include "ledger/fDivisions.h"
#include "ledger/fGroups.h"
#include "ledger/fImport.h"
#include "ledger/fJournalEntry.h"
#include "ledger/fJournalEntryOpen.h"
#include "ledger/fPeriods.h"

#include <QApplication>
#include <QPointer>

namespace {

template <class TWindow> TWindowFactory PlainWindow()
{
    return [](TfrmMain& owner, int) -> TForm* { return new TWindow(&owner); };
}

// One group window per kind; the window takes its kind from its name.
TWindowFactory GroupWindow(const char* name)
{
    return [name = QString::fromLatin1(name)](TfrmMain& owner, int) -> TForm* {
        return new TfrmGroups(&owner, name);
    };
}

// The import's kind by the command's mode: 0 the journal (a payroll import while the journal editor
// is in front), 1 customers, 2 vendors, 3 items.
TForm* ImportWindow(TfrmMain& owner, int mode)
{
    auto* window = new TfrmImport(&owner);
    const char* const kinds[] = {"kanne", "klient", "hankija", "artikkel"};
    window->midaimportida = mode > 0 && mode < 4 ? QString::fromLatin1(kinds[mode])
                                                 : JournalImportKind(QApplication::activeWindow());
    return window;
}

} // namespace

void RegisterLedgerWindows()
{
    const std::pair<const char*, TWindowFactory> windows[] = {
        {"frmAccountsTable", PlainWindow<TfrmAccountsTable>()},
        {"frmDefault", PlainWindow<TfrmDefault>()},
        {"frmComments", PlainWindow<TfrmComments>()},
        {"frmBatchCodes", PlainWindow<TfrmBatchCodes>()},
        {"frmBaseProjects", PlainWindow<TfrmBaseProjects>()},
        {"frmBaseExpenses", PlainWindow<TfrmBaseExpenses>()},
        {"frmPeriods", PlainWindow<TfrmPeriods>()},
        {"frmDivisions", PlainWindow<TfrmDivisions>()},
        {"frmCountries", PlainWindow<TfrmCountries>()},
        {"frmCurrencies", PlainWindow<TfrmCurrencies>()},
        {"frmGroupsCustomers", GroupWindow("frmGroupsCustomers")},
        {"frmGroupsItems", GroupWindow("frmGroupsItems")},
        {"frmGroupsVendors", GroupWindow("frmGroupsVendors")},
        {"frmImport", ImportWindow},
    };
    for (const auto& [target, factory] : windows)
        RegisterWindowFactory(QLatin1String(target), factory);
    // The editor builds itself the first time a command needs it.
    RegisterDocumentEditor('P', TfrmJournalEntry::DocumentEditor());
    // The journal list lives from the main window's making to its end; the editor's Open shows it.
    // It is no owned window of the main window: those are the ones a company change wants closed.
    RegisterMainWindowPart(QStringLiteral("frmJournalEntryOpen"), [](TfrmMain& main) {
        if (frmJournalEntryOpen)
            return;
        QPointer<TfrmJournalEntryOpen> list = new TfrmJournalEntryOpen;
        QObject::connect(&main, &QObject::destroyed, [list] { delete list.data(); });
    });
}
