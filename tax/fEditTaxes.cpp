/*
 * Runs the modal card on which one tax rate is entered or changed, and stores it. OpenTaxCard
 * loads the values, fills the card through SetValues and shows it; saving reads the fields back
 * through Values, has CheckTax judge them and hands them to SaveTax. The card closes as saved only
 * after SaveTax has returned; a refusal or an error leaves it open with the typed text. Saved and
 * SavedId outlive the closing and tell OpenTaxCard what to return. The rate's loaded number and
 * its displayed text are kept side by side, so an untouched rate is saved without rounding.
 */
#include "tax/fEditTaxes.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uFieldChecks.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/frames/fRegisterBase.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uTypedNumber.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const char* const EditTaxesSection = "Taxes";
}

// The type and account lists are filled here, so SetValues must come after construction: it
// selects entries by the ids stored in those lists.
TfrmEditTaxes::TfrmEditTaxes(QWidget* owner) : TForm(owner, QStringLiteral("frmEditTaxes"))
{
    auto* form = new QFormLayout(this);
    // A size of 0 sets no length limit; the rate uses this, as its text is checked as a number
    // instead.
    const auto edit = [&](QLineEdit*& e, const char* name, const char* label, int size) {
        e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        if (size > 0)
            e->setMaxLength(size);
        form->addRow(new QLabel(T(QLatin1String(label)), this), e);
    };
    edit(edtCode, "edtCode", "Code:", 16);
    edit(edtName, "edtName", "Name:", 40);
    edit(edtReference, "edtReference", "Reference:", 40);
    cbType = new QComboBox(this);
    cbType->setObjectName(QStringLiteral("cbType"));
    form->addRow(new QLabel(T(QStringLiteral("Type:")), this), cbType);
    edit(edtRate, "edtRate", TaxRateCaption, 0);
    const auto lookup = [&](QComboBox*& b, const char* name, const char* label) {
        b = new QComboBox(this);
        b->setObjectName(QLatin1String(name));
        form->addRow(new QLabel(T(QLatin1String(label)), this), b);
    };
    lookup(lcbPurchaseAccount, "lcbPurchaseAccount", "Input Tax Account:");
    lookup(lcbSalesAccount, "lcbSalesAccount", "Payable Account:");

    connect(edtCode, &QLineEdit::editingFinished, this, [this] { edtCodeExit(); });
    connect(edtRate, &QLineEdit::editingFinished, this, [this] { edtRateExit(); });
    // The order in which Enter moves through the card. cbType is not in it, so Enter goes from the
    // reference straight to the rate, and the filter does not handle Enter in the type box.
    FOrder = {edtCode, edtName, edtReference, edtRate, lcbPurchaseAccount, lcbSalesAccount};
    for (QWidget* field : FOrder)
        field->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    btnOK = AddDialogButton(this, buttons, "btnOK", T(QStringLiteral("Save")), [this] { btnOKClick(); });
    btnCancel = AddDialogButton(this, buttons, "btnCancel", T(QStringLiteral("Cancel")),
                                [this] { btnCancelClick(); });
    const auto help = [] { ::ShowHelpTopic(QStringLiteral("119")); };
    btnHelp = AddDialogButton(this, buttons, "btnHelp", T(QStringLiteral("Help")), help);
    form->addRow(buttons);
    AddWindowKey(this, "actSave", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { btnOKClick(); });
    AddWindowKey(this, "actSaveF10", QKeySequence(Qt::Key_F10), [this] { btnOKClick(); });
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] { btnCancelClick(); });
    AddHelpKey(this, help);

    if (Data)
        Data->TranslateForm(this, QLatin1String(EditTaxesSection));
    ApplyPanelColors(this);
    SetCaption(T(QStringLiteral("Tax Detail")));
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms2.ini"));
    FillTaxTypes(Localization ? Localization->CountryCode() : QString());
    FillAccounts();
    CreateForm();
}

TfrmEditTaxes::~TfrmEditTaxes() = default;

QString TfrmEditTaxes::T(const QString& text) const
{
    return TranslatedText(text, QLatin1String(EditTaxesSection));
}

// Refilling keeps the selected type by its id, not its position. When the new list lacks that id,
// or nothing was selected before, the first entry is taken.
void TfrmEditTaxes::FillTaxTypes(const QString& country)
{
    const int current = cbType->currentData().toInt();
    cbType->clear();
    for (const TTaxTypeChoice& type : TaxTypesOfCountry(country))
        cbType->addItem(type.Fixed ? type.Caption : T(type.Caption), type.Type);
    const int at = cbType->findData(current);
    cbType->setCurrentIndex(at >= 0 ? at : 0);
}

// Each box starts with a blank entry of id 0, which stands for no account. Without an open
// database both boxes stay without entries.
void TfrmEditTaxes::FillAccounts()
{
    if (!Data || !Data->database)
        return;
    TDatabase& db = *Data->database;
    const auto fill = [&](QComboBox* b, const QString& sql) {
        b->clear();
        b->addItem(QString(), 0);
        // The single ? in either query receives the current profit account's id, which keeps that
        // account out of the list.
        for (const QVariantList& r : db.ExecuteRows(sql, {Data->CurrentProfitAccountId}))
            b->addItem(r[1].toString().trimmed() + QStringLiteral("  ") + r[2].toString().trimmed(),
                       r[0].toInt());
    };
    // Never the empty account nor the current period's profit; input tax on detail accounts only.
    fill(lcbPurchaseAccount,
         QStringLiteral("SELECT ID, CODE, NAME FROM ACCOUNTS WHERE ID <> 1 AND ID <> ? AND "
                        "(ISPARENT IS NULL OR ISPARENT = 0) ORDER BY CODE"));
    fill(lcbSalesAccount,
         QStringLiteral("SELECT ID, CODE, NAME FROM ACCOUNTS WHERE ID <> 1 AND ID <> ? ORDER BY CODE"));
}

QString TfrmEditTaxes::RateText(double rate) const
{
    return FormatFloat(QStringLiteral("0.00"), rate);
}

// Fills the card from one record and remembers the rate twice: as the exact number and as its
// two-decimal text. Values and the rate checks compare the field with that text to tell whether
// the user changed it.
void TfrmEditTaxes::SetValues(const TTaxValues& v, bool rateLocked)
{
    FId = v.Id;
    edtCode->setText(v.Code);
    edtName->setText(v.Name);
    edtReference->setText(v.Reference);
    FLoadedRate = v.Rate;
    FLoadedRateText = RateText(v.Rate);
    edtRate->setText(FLoadedRateText);
    edtRate->setEnabled(!rateLocked);
    // Selects by id and appends an entry showing the bare id when the list has none, since
    // otherwise saving an untouched card would replace the stored account.
    const auto select = [](QComboBox* b, int id) {
        int at = b->findData(id);
        if (at < 0) { // an account the list leaves out stays
            b->addItem(QString::number(id), id);
            at = b->count() - 1;
        }
        b->setCurrentIndex(at);
    };
    select(lcbPurchaseAccount, v.PurchaseAccountId);
    select(lcbSalesAccount, v.SalesAccountId);
    int type = cbType->findData(v.TypeId);
    if (type < 0) { // a type the country does not offer is kept, shown as the list shows it
        cbType->addItem(T(TaxTypeListCaption(v.TypeId)), v.TypeId);
        type = cbType->count() - 1;
    }
    cbType->setCurrentIndex(type);
}

TTaxValues TfrmEditTaxes::Values() const
{
    TTaxValues v;
    v.Id = FId;
    v.Code = TaxCodeOfText(edtCode->text());
    v.Name = edtName->text();
    v.Reference = edtReference->text();
    // A loaded 5.123 is displayed with two decimals; while that text stands, 5.123 itself is
    // returned. Parsing the field instead would cut the stored rate to 5.12 on any save.
    v.Rate = edtRate->text() == FLoadedRateText ? FLoadedRate : TaxRateOfText(edtRate->text());
    v.PurchaseAccountId = lcbPurchaseAccount->currentData().toInt();
    v.SalesAccountId = lcbSalesAccount->currentData().toInt();
    v.TypeId = cbType->currentData().toInt();
    return v;
}

// Returns the next enabled field, so a locked rate is skipped and Enter goes from the reference to
// the purchase account. After the last field comes the save button; a widget outside the order
// gives null.
QWidget* TfrmEditTaxes::NextField(QWidget* from) const
{
    const qsizetype at = FOrder.indexOf(from);
    if (at < 0)
        return nullptr;
    for (qsizetype next = at + 1; next < FOrder.size(); ++next)
        if (FOrder[next]->isEnabled())
            return FOrder[next];
    return btnOK;
}

bool TfrmEditTaxes::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            FOrder.contains(static_cast<QWidget*>(watched))) {
            if (QWidget* next = NextField(static_cast<QWidget*>(watched)))
                next->setFocus();
            // The key is consumed here, so Enter does not also reach the dialog and press a
            // default button. The line edits still run their exit handlers, because moving the
            // focus ends the editing.
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

void TfrmEditTaxes::FormShow()
{
    Saved = false;
    edtCode->setFocus();
}

void TfrmEditTaxes::edtCodeExit()
{
    edtCode->setText(TaxCodeOfText(edtCode->text()));
}

// Leaves the loaded text alone. Other text that passes the check is rewritten with two decimals,
// so a rate read as 5.5 is displayed as 5.50, and that rewritten text is what Values reads.
void TfrmEditTaxes::edtRateExit()
{
    if (edtRate->text() == FLoadedRateText)
        return;
    // Text that is no number is refused naming the field and stays for the user to mend.
    const QString refusal = TypedTextRefusal(edtRate->text(), T(QLatin1String(TaxRateCaption)),
                                             [this](const QString& text) { return T(text); });
    if (!refusal.isEmpty()) {
        ShowInMessageWindow(refusal);
        return;
    }
    edtRate->setText(RateText(TaxRateOfText(edtRate->text())));
}

// Normalizes and checks the fields first, then asks CheckTax, then saves. Each step that fails
// returns with the card still open.
void TfrmEditTaxes::btnOKClick()
{
    if (!Data || !Data->database)
        return;
    // Ctrl+S and F10 leave the focus in the field, so its exit handler has not run yet; the code
    // must be normalized before it is tested and saved.
    edtCodeExit();
    if (IsFieldEmpty(edtCode->text()) || IsFieldEmpty(edtName->text())) {
        (edtCode->text().isEmpty() ? edtCode : edtName)->setFocus();
        return;
    }
    // A locked or unchanged rate is not checked, so a stored value cannot block saving the other
    // fields.
    if (edtRate->isEnabled() && edtRate->text() != FLoadedRateText &&
        !CheckNumericText(edtRate->text().trimmed(), T(QLatin1String(TaxRateCaption)))) {
        edtRate->setFocus();
        return;
    }
    // A rate past the limit is shown as the 0 it is saved as.
    edtRateExit();
    const TTaxValues values = Values();
    TTaxCheck check;
    try {
        check = CheckTax(*Data->database, values);
    } catch (const Exception& e) {
        LogProblem(e);
        ShowInMessageWindow(T(e.Message()));
        return;
    }
    // Warnings are shown but do not stop the save; only a refusal does.
    for (const QString& warning : check.Warnings)
        ShowInMessageWindow(T(warning));
    if (!check.Refusal.isEmpty()) {
        ShowInMessageWindow(T(check.Refusal));
        if (check.CodeField)
            edtCode->setFocus();
        return;
    }
    try {
        SavedId = SaveTax(*Data->database, values);
    } catch (const Exception& e) {
        // Another workstation saved the code, used or deleted the rate meanwhile, or nothing was
        // written: what was typed stays for another try.
        if (e.Message() != QLatin1String(TaxTakenText) && e.Message() != QLatin1String(TaxDeletedText) &&
            e.Message() != QLatin1String(TaxRateLockedText))
            LogProblem(e);
        ShowInMessageWindow(T(e.Message()));
        return;
    }
    // Set only once SaveTax has returned, because OpenTaxCard reports SavedId to its caller on the
    // strength of this flag.
    Saved = true;
    CloseDialog(*this, mrOk);
}

void TfrmEditTaxes::btnCancelClick()
{
    Saved = false;
    CloseDialog(*this, mrCancel);
}

// An id of 0 opens a card for a new rate. Returns the stored id, or nothing when no database is
// open, the rate has been deleted or the user cancels.
std::optional<int> OpenTaxCard(int id)
{
    if (!Data || !Data->database)
        return std::nullopt;
    TDatabase& db = *Data->database;
    TTaxValues values;
    bool locked = false;
    if (id != 0) {
        try {
            values = LoadTax(db, id);
        } catch (const EDatabaseError& e) {
            // Only a rate that is already gone is answered with a message; other database errors
            // go on to the caller.
            if (e.Message() != QLatin1String(TaxDeletedText))
                throw;
            ShowInMessageWindow(TranslatedText(e.Message(), QLatin1String(EditTaxesSection)));
            return std::nullopt;
        }
        // Any recorded use of the rate locks its percentage, while the other fields stay editable.
        locked = GetTaxUsage(db, id) != 0;
    } else {
        values = NewTaxValues(db);
    }
    TfrmEditTaxes card(frmMain);
    card.SetValues(values, locked);
    card.ShowModal();
    if (!card.Saved)
        return std::nullopt;
    // The save is already done here, so a failed refresh is only logged and the id is still
    // returned.
    if (Data->tblTaxes && Data->tblTaxes->Active()) {
        try {
            Data->tblTaxes->Refresh();
        } catch (const Exception& e) {
            LogProblem(e); // the row is stored; the view shows it at its next read
        }
    }
    return card.SavedId;
}
