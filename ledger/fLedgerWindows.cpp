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

// The journal editor as the commands reach it. The window is made on first need, as the editor's
// own dispatch would make it, but owned by no window: a long-lived window is no window the main
// window opened, so hidden it never keeps the company from being refreshed or changed. It goes
// with the main window.
class TLedgerJournalEditor : public TDocumentEditor {
public:
    bool Busy() const override { return Made().Busy(); }
    void Show() override { Made().Show(); }
    bool Minimized() const override { return Made().Minimized(); }
    void Restore() override { Made().Restore(); }
    void BringToFront() override { Made().BringToFront(); }
    void ClearListFilter() override { Editor().ClearListFilter(); }
    bool Locate(int batchId) override { return Made().Locate(batchId); }
    void Refresh() override { Made().Refresh(); }
    void SetPrevNext() override { Made().SetPrevNext(); }
    bool AnyVisible() const override { return Editor().AnyVisible(); }

private:
    static TDocumentEditor& Editor() { return *TfrmJournalEntry::DocumentEditor(); }
    static TDocumentEditor& Made()
    {
        if (!frmJournalEntry) {
            QPointer<TfrmJournalEntry> editor = new TfrmJournalEntry(nullptr);
            if (frmMain)
                QObject::connect(frmMain, &QObject::destroyed, [editor] { delete editor.data(); });
        }
        return Editor();
    }
};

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
    static TLedgerJournalEditor journal;
    RegisterDocumentEditor('P', &journal);
    // The journal list lives from the main window's making to its end; the editor's Open shows it.
    // It is no owned window of the main window: those are the ones a company change wants closed.
    RegisterMainWindowPart(QStringLiteral("frmJournalEntryOpen"), [](TfrmMain& main) {
        if (frmJournalEntryOpen)
            return;
        QPointer<TfrmJournalEntryOpen> list = new TfrmJournalEntryOpen;
        QObject::connect(&main, &QObject::destroyed, [list] { delete list.data(); });
    });
}
