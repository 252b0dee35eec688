/*
 * Maintains the CURRENCIES table and tells the rest of the program when it has changed. New and
 * Edit go through RunDialog, which exchanges values with the code dialog through the data module's
 * CodeEdit fields and locks the code where it may not change. After a save or a delete that took
 * effect, CurrenciesChanged rereads the data module's lists and then runs the hooks that other
 * windows registered by name. Cancelled dialogs and refused deletes trigger none of this.
 */
#include "ledger/fCurrencies.h"

#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "ledger/fDivisions.h"
#include "ledger/fEditBase.h"
#include "ledger/uCodeEdit.h"
#include "ledger/uCurrencies.h"
#include "ledger/uDeleteRecords.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uDBGrid.h"

#include <QLineEdit>

#include <map>

namespace {

std::map<QString, std::function<void()>>& CurrenciesHooks()
{
    // Built on the first call, so a window can register before this one was ever opened. The map
    // holds one hook for each window name.
    static std::map<QString, std::function<void()>> hooks;
    return hooks;
}

// The data module's currency lists and the registered windows' read the table again.
void CurrenciesChanged()
{
    // The query is closed and opened again to run it afresh; a query that is not open stays
    // closed.
    if (Data->queCurrencies && Data->queCurrencies->Active()) {
        Data->queCurrencies->Close();
        Data->queCurrencies->Open();
    }
    for (TDataSet* table :
         {static_cast<TDataSet*>(Data->tblCurrencies), static_cast<TDataSet*>(Data->tblCash)})
        if (table && table->Active())
            table->Refresh();
    const auto hooks = CurrenciesHooks(); // a hook may change the registry
    // The loop walks the copy, so a hook that removes itself does not break the iteration. One
    // added meanwhile waits for the next change, and one removed meanwhile still runs this time.
    for (const auto& [window, hook] : hooks)
        hook();
}

} // namespace

void SetCurrenciesChangedHook(const QString& window, std::function<void()> hook)
{
    // A second registration under the same name replaces the first. A hook that captures its
    // window has to be removed before that window is destroyed, or the next change would call into
    // a dead object.
    if (hook)
        CurrenciesHooks()[window] = std::move(hook);
    else
        CurrenciesHooks().erase(window);
}

TfrmCurrencies::TfrmCurrencies(QWidget* owner)
    : TfrmRegisterBase(owner, {QStringLiteral("frmCurrencies"), QStringLiteral("Currencies"),
                               QStringLiteral("Currencies"), QStringLiteral("g_currencies.ini"),
                               QStringLiteral("forms.ini"), QStringLiteral("80"), QStringLiteral("SETTINGS"),
                               QStringLiteral("CODE")})
{
    tblCurrencies = new TTable(Data ? Data->database : nullptr, QStringLiteral("CURRENCIES"), this);
    tblCurrencies->setObjectName(QStringLiteral("tblCurrencies"));
    tblCurrencies->SetIndexFieldNames(QStringLiteral("NAME"));
    BindDataSet(tblCurrencies);
    CreateForm();
}

TfrmCurrencies::~TfrmCurrencies() = default;

void TfrmCurrencies::FormCreate()
{
    tblCurrencies->Open();
    Grid->AddColumn(QStringLiteral("colCode"), QStringLiteral("CODE"), T(QStringLiteral("Code")), 60);
    Grid->AddColumn(QStringLiteral("colName"), QStringLiteral("NAME"), T(QStringLiteral("Name")), 250);
    Grid->AddColumn(QStringLiteral("colId"), QStringLiteral("ID"), QStringLiteral("ID"))->SetVisible(false);
    TfrmRegisterBase::FormCreate();
}

void TfrmCurrencies::FormShow()
{
    if (tblCurrencies->RecordCount() > 0)
        Grid->FocusFirstColumn(0);
}

int TfrmCurrencies::FocusedCurrencyId() const
{
    if (!tblCurrencies->Active() || tblCurrencies->RecordCount() == 0)
        return 0;
    return tblCurrencies->FieldByName(QStringLiteral("ID"))->AsInteger();
}

QString TfrmCurrencies::BaseCodeToday() const
{
    // Without a localization object the base code is an empty string.
    return Localization ? Localization->GetBaseCurrencyCode(Date()) : QString();
}

void TfrmCurrencies::RunDialog(int id, const QString& code, const QString& name)
{
    // Taken once, so the lock and the later save judge by the same base currency even if the date
    // changes while the dialog is open.
    const QString base = BaseCodeToday();
    TfrmEditBase dialog(this);
    dialog.TableName = QStringLiteral("Currencies");
    dialog.RecordId = QString::number(id);
    Data->CodeEditCaption = T(QStringLiteral("Currency Detail"));
    Data->CodeEditCode = code;
    Data->CodeEditName = name;
    Data->CodeEditMaxLength = 3;
    dialog.Activate(); // fills the edits from the hand-over
    // A new currency has id 0, which skips the lookup and leaves the code open. For an existing
    // one the stored code is tested, not the text being typed.
    const bool locked = id != 0 && IsCurrencyCodeLocked(*Data->database, id, code, base);
    // Follows Activate, which fills the edit, so a locked code is still displayed. The focus then
    // goes to the code for a new currency and to the name for an existing one.
    dialog.edtCode->setEnabled(!locked);
    dialog.edtCode->setReadOnly(locked);
    (id == 0 ? dialog.edtCode : dialog.edtName)->setFocus();
    int saved = 0;
    // A refusal found at the write (another workstation took the code, posted an entry in the
    // currency or deleted it) keeps the dialog open.
    dialog.Writer.Write = [&] {
        saved = SaveCurrency(*Data->database, {id, Data->CodeEditCode, Data->CodeEditName}, base);
    };
    dialog.ShowModal();
    const bool stored = Data->CodeEditCaption == QLatin1String("OK");
    // No shared table is passed because CurrenciesChanged refreshes the data module's currency
    // table with the other lists, and only after a save.
    ShowStoredRow(stored ? saved : 0, nullptr);
    if (stored)
        CurrenciesChanged();
}

void TfrmCurrencies::btnNewClick()
{
    if (!MayChange())
        return;
    RunDialog(0, {}, {});
}

void TfrmCurrencies::btnEditClick()
{
    if (!MayChange())
        return;
    const int id = FocusedCurrencyId();
    if (id == 0) {
        Say(QStringLiteral("No currencies found to edit"));
        return;
    }
    RunDialog(id, tblCurrencies->FieldByName(QStringLiteral("CODE"))->AsString(),
              tblCurrencies->FieldByName(QStringLiteral("NAME"))->AsString());
}

void TfrmCurrencies::btnDelClick()
{
    if (!MayChange())
        return;
    const int id = FocusedCurrencyId();
    if (id == 0)
        return;
    bool gone = false;
    // The assignment inside the lambda serves twice: its value tells DeleteKeepingRow whether the
    // row went, and gone keeps it for the test below.
    DeleteKeepingRow(
        [&] { return gone = DeleteCodeListRow(QLatin1String(CodeList::Currencies), id, Setup().Section); });
    if (gone)
        CurrenciesChanged();
}
