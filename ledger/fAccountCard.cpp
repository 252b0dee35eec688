/*
 * Shows one account for adding or editing and hands the changed values to the caller's Write
 * callback. The constructor fills the fields from FRequest.Values, the handlers keep the dependent
 * fields in step, and Values() reads the fields back for saving. FBalance remembers which
 * statement the description list was filled for, so the list is reloaded only when the account
 * type moves to the other statement. Enter, Tab and the keys that open a list go through the event
 * filter. The window closes only once FMayClose has been set by a finished save or an allowed
 * cancel.
 */
#include "ledger/fAccountCard.h"

#include "app/fMain.h"
#include "app/fMsg.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/frames/fRegisterBase.h"
#include "platform/db/uDatabase.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char* const AccountCardSection = "AccountTableCard";

// Items of a combo: each text with its value as data.
void AccountCardItems(QComboBox* box, std::initializer_list<std::pair<int, const char*>> items,
                      bool translate)
{
    for (const auto& [value, text] : items)
        box->addItem(translate && Data
                         ? Data->TranslateText(QLatin1String(text), QLatin1String(AccountCardSection))
                         : QString::fromUtf8(text),
                     value);
}

// findData gives -1 for a value that is not in the list, and qMax turns that into item 0. A VAT
// type of 5, for instance, selects the first item. The lists filled from REPORTDESCS therefore
// start with an empty item of value 0.
void AccountCardSelect(QComboBox* box, int value)
{
    box->setCurrentIndex(qMax(0, box->findData(value)));
}

// A box without a current item gives 0, the same value as the empty item of the description lists.
int AccountCardValue(const QComboBox* box)
{
    return box->currentData().toInt();
}

// The statement line's TYPEID, kept with each item of the description list.
constexpr int AccountCardLineTypeRole = Qt::UserRole + 1;
// The TYPEID of the REPORTDESCS lines that an account may be put on. DescriptionPicked turns down
// lines of another type.
constexpr int AccountCardCarryingType = 2;

} // namespace

// The order matters: the lists are filled before values are selected in them, and the signals are
// connected last, when the fields already show the account.
TfrmAccountsTableCard::TfrmAccountsTableCard(QWidget* owner, const TAccountCardRequest& request,
                                             const QString& country)
    : TForm(owner, QStringLiteral("frmAccountsTableCard")), FRequest(request), FCountry(country)
{
    SetCaption(T(QStringLiteral("Account Details")));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const QColor plain = palette().color(QPalette::Window);
    Panel1 = new TGradientPanel(this, QStringLiteral("Panel1"), plain, plain);
    outer->addWidget(Panel1);
    auto* form = new QFormLayout(Panel1);
    const auto combo = [this](QComboBox*& box, const char* name) {
        box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
    };
    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->setMaxLength(8);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(150);
    combo(cmbType, "cmbType");
    AccountCardItems(cmbType, {{0, "Asset"}, {1, "Liability"}, {2, "Revenue"}, {3, "Cost"}}, true);
    combo(cmbIsParent, "cmbIsParent");
    AccountCardItems(cmbIsParent, {{0, "Detail"}, {1, "Summary"}}, true);
    combo(cmbDescription, "cmbDescription");
    combo(cmbCashFlow, "cmbCashFlow");
    combo(cmbDeclaredBy, "cmbDeclaredBy");
    AccountCardItems(cmbDeclaredBy, {{0, "Not Declared"}, {1, "Document Date"}, {2, "Payment Term Date"}},
                     true);
    combo(cmbVatType, "cmbVatType");
    for (const int value : {0, 1, 6, 7, 8, 16, 17})
        cmbVatType->addItem(AccountVatTypeText(value), value);
    combo(cmbCRule, "cmbCRule");
    AccountCardItems(cmbCRule, {{0, "Not limited"}, {1, "Required"}, {2, "Forbidden"}}, true);
    combo(cmbPRule, "cmbPRule");
    AccountCardItems(cmbPRule, {{0, "Not limited"}, {1, "Required"}, {2, "Forbidden"}}, true);
    lblDescription = new QLabel(this);
    form->addRow(T(QStringLiteral("Code:")), edtCode);
    form->addRow(T(QStringLiteral("Name:")), edtName);
    form->addRow(T(QStringLiteral("Type:")), cmbType);
    form->addRow(T(QStringLiteral("Detail / Summary:")), cmbIsParent);
    form->addRow(lblDescription, cmbDescription);
    form->addRow(T(QStringLiteral("Cash Flow Description:")), cmbCashFlow);
    form->addRow(T(QStringLiteral("Bill declaring:")), cmbDeclaredBy);
    form->addRow(T(QStringLiteral("Declaring VAT with GL batches:")), cmbVatType);
    form->addRow(T(QStringLiteral("Cost Center Rule:")), cmbCRule);
    form->addRow(T(QStringLiteral("Project Rule:")), cmbPRule);
    auto* buttons = new QHBoxLayout;
    btnSave = new QPushButton(T(QStringLiteral("Save")), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(T(QStringLiteral("Cancel")), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    form->addRow(buttons);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    AddWindowKey(this, "actSave", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { btnSaveClick(); });
    AddWindowKey(this, "actSaveF10", QKeySequence(Qt::Key_F10), [this] { btnSaveClick(); });
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] { btnCancelClick(); });
    AddHelpKey(this, [] { ::ShowHelpTopic(QStringLiteral("64")); });

    // Layout by country: the Polish fields only in Poland, the cash-flow line not in Finland or Poland.
    const bool poland = FCountry == QLatin1String("PL");
    // A hidden field still holds its value, and Values() reads it like the others, so a save
    // outside Poland also passes on DeclaredBy and VatTypeId.
    form->setRowVisible(cmbDeclaredBy, poland);
    form->setRowVisible(cmbVatType, poland);
    form->setRowVisible(cmbCashFlow, FCountry != QLatin1String("FI") && !poland);

    const TAccountValues& v = FRequest.Values;
    edtCode->setText(v.Code);
    edtName->setText(v.Name);
    AccountCardSelect(cmbType, v.TypeId);
    // A kind other than 1 is shown as Detail.
    AccountCardSelect(cmbIsParent, v.IsParent == 1 ? 1 : 0);
    AccountCardSelect(cmbDeclaredBy, v.DeclaredBy);
    AccountCardSelect(cmbVatType, v.VatTypeId);
    AccountCardSelect(cmbCRule, v.CRequired);
    AccountCardSelect(cmbPRule, v.PRequired);
    // The empty item stands for "no line" and must come first, because AccountCardSelect falls
    // back to item 0.
    cmbCashFlow->addItem(QString(), 0);
    for (const QVariantList& r : Data->database->ExecuteRows(
             QStringLiteral("SELECT ID, DESCRIPTION FROM REPORTDESCS WHERE REPORTID = 2 ORDER BY NR")))
        cmbCashFlow->addItem(r[1].toString(), r[0].toInt());
    AccountCardSelect(cmbCashFlow, v.CashFlowId);
    // FillDescriptions reads FBalance to choose the statement, so it is set first. The account's
    // own line can be selected only after the list is filled.
    FBalance = IsBalanceSheetType(v.TypeId);
    FillDescriptions();
    AccountCardSelect(cmbDescription, v.ReportDescId);
    edtCode->setReadOnly(FRequest.CodeLocked);
    cmbIsParent->setEnabled(!FRequest.KindLocked);
    ApplyKind();
    // activated is sent for a user's pick and not for setCurrentIndex, so selections made by the
    // code, such as the reset in DescriptionPicked, do not call these handlers again.
    connect(cmbType, &QComboBox::activated, this, [this] { TypeChanged(); });
    connect(cmbIsParent, &QComboBox::activated, this, [this] { KindChanged(); });
    connect(cmbDescription, &QComboBox::activated, this, [this] { DescriptionPicked(); });
    // The two rule boxes and the buttons are left out, so they keep Qt's own handling of Enter,
    // Tab and the other keys.
    for (QWidget* field : std::initializer_list<QWidget*>{
             edtCode, edtName, cmbType, cmbDeclaredBy, cmbVatType, cmbIsParent, cmbDescription, cmbCashFlow})
        field->installEventFilter(this);
    if (PanelColors().Use)
        ApplyPanelColors(this);
}

TfrmAccountsTableCard::~TfrmAccountsTableCard() = default;

// Without Data the text is returned untranslated.
QString TfrmAccountsTableCard::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QLatin1String(AccountCardSection)) : text;
}

// Rebuilds the list for the statement in FBalance: REPORTID 1 for the balance sheet, 0 for the
// income statement. The earlier choice is lost and the empty item becomes current, so a caller
// that wants a line selected must do so afterwards.
void TfrmAccountsTableCard::FillDescriptions()
{
    lblDescription->setText(FBalance ? T(QStringLiteral("Balance Sheet Description:"))
                                     : T(QStringLiteral("Income Statement Description:")));
    cmbDescription->clear();
    cmbDescription->addItem(QString(), 0);
    const QColor greyed = palette().color(QPalette::Disabled, QPalette::Text);
    for (const QVariantList& r : Data->database->ExecuteRows(
             QStringLiteral("SELECT ID, DESCRIPTION, TYPEID FROM REPORTDESCS WHERE REPORTID = ? AND "
                            "ID > 0 ORDER BY NR"),
             {FBalance ? 1 : 0})) {
        cmbDescription->addItem(r[1].toString(), r[0].toInt());
        const int item = cmbDescription->count() - 1;
        // DescriptionPicked reads the line type back from here, without another query.
        cmbDescription->setItemData(item, r[2].toInt(), AccountCardLineTypeRole);
        // Headings and totals carry no accounts: shown greyed.
        if (r[2].toInt() != AccountCardCarryingType)
            cmbDescription->setItemData(item, greyed, Qt::ForegroundRole);
    }
}

// Grey is only a colour and the item can still be picked, so a heading or total is put back to the
// empty item here. The empty item has no line type, reads as 0 and takes the same path, which
// changes nothing.
void TfrmAccountsTableCard::DescriptionPicked()
{
    if (cmbDescription->currentData(AccountCardLineTypeRole).toInt() != AccountCardCarryingType)
        AccountCardSelect(cmbDescription, 0);
}

// Gives the field that Enter or Tab moves to, or null when the key should keep its usual effect.
// For a detail account with the cash-flow line shown, Enter goes from code to name, type, kind,
// cash flow, description and then the cost centre rule.
QWidget* TfrmAccountsTableCard::NextField(QWidget* from, bool tab) const
{
    // isVisibleTo asks whether the field would show once the window does, so rows hidden for the
    // country are passed over even before the window is on screen.
    const auto canFocus = [this](QWidget* w) { return w->isEnabled() && w->isVisibleTo(this); };
    const auto first = [&](std::initializer_list<QWidget*> choices) -> QWidget* {
        for (QWidget* w : choices)
            if (canFocus(w))
                return w;
        // Reached when none of the choices can take the focus. For a summary account ApplyKind has
        // disabled the cash-flow line, so Enter on the kind goes to Save.
        return btnSave;
    };
    if (from == edtCode)
        return edtName;
    if (from == edtName)
        return cmbType;
    // With the kind locked the focus goes on to the description, and for a summary account, where
    // that is disabled too, to the cost centre rule.
    if (from == cmbType || from == cmbDeclaredBy || from == cmbVatType)
        return first({cmbIsParent, cmbDescription, cmbCRule});
    if (from == cmbIsParent)
        return first({cmbCashFlow});
    // The two description lines move on by Enter only.
    if (tab)
        return nullptr;
    if (from == cmbDescription)
        return first({cmbCRule});
    if (from == cmbCashFlow)
        return first({cmbDescription});
    return nullptr;
}

// Returns true when the key has been used up here; false lets the field handle it in its usual
// way.
bool TfrmAccountsTableCard::FieldKey(QWidget* field, int key)
{
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter || key == Qt::Key_Tab) {
        QWidget* next = NextField(field, !enter);
        if (!next)
            return false;
        // setFocus below makes the field lose the focus, and the event filter then calls
        // TypeChanged a second time. That call returns at once, as FBalance already matches.
        if (field == cmbType || field == cmbDeclaredBy || field == cmbVatType)
            TypeChanged(); // leaving the type field
        next->setFocus(Qt::TabFocusReason);
        return true;
    }
    auto* box = qobject_cast<QComboBox*>(field);
    // For the code and name fields the cast gives null, which differs from both boxes, so the
    // function returns before box is used.
    if ((box != cmbDescription && box != cmbCashFlow) || !box->isEnabled())
        return false;
    switch (key) {
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        return false;
    default:
        // Function keys are left alone so that F10 can still save.
        if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
            return false;
        // Another key, such as a letter or an arrow, opens the list and is used up, so it does not
        // change the choice while the list is closed.
        box->showPopup();
        return true;
    }
}

bool TfrmAccountsTableCard::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the type field (or a Polish field) may switch the statement, as a pick does.
    if (event->type() == QEvent::FocusOut &&
        (watched == cmbType || watched == cmbDeclaredBy || watched == cmbVatType))
        TypeChanged();
    // Keys pressed with Ctrl or Alt are not taken, which leaves Ctrl+S to the window. Returning
    // true keeps the field from seeing a key that FieldKey has already handled.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (auto* field = qobject_cast<QWidget*>(watched);
            field && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            FieldKey(field, key->key()))
            return true;
    }
    return TForm::eventFilter(watched, event);
}

// A summary account is put on no statement line, so both lists are closed to it. This only enables
// or disables them; KindChanged empties them.
void TfrmAccountsTableCard::ApplyKind()
{
    const bool detail = AccountCardValue(cmbIsParent) != 1;
    cmbDescription->setEnabled(detail);
    cmbCashFlow->setEnabled(detail);
}

// While the new type stays on the same statement the chosen line is kept. This also makes the
// repeated calls from picks, keys and loss of focus harmless to the choice.
void TfrmAccountsTableCard::TypeChanged()
{
    const bool balance = IsBalanceSheetType(AccountCardValue(cmbType));
    if (balance == FBalance)
        return;
    FBalance = balance;
    FillDescriptions(); // the line of the other statement is emptied
}

// Turning the account into a summary empties its cash-flow and description lines; going back to
// Detail only enables the lists again and does not bring the old lines back.
void TfrmAccountsTableCard::KindChanged()
{
    if (AccountCardValue(cmbIsParent) == 1) {
        AccountCardSelect(cmbCashFlow, 0);
        if (AccountCardValue(cmbDescription) != 0)
            AccountCardSelect(cmbDescription, 0);
        else
            FRequest.Values.ParentId = DeriveParentId(*Data->database, AccountCodeAsStored(edtCode->text()),
                                                      FRequest.Values.ParentId);
    }
    ApplyKind();
}

// Starts from the request's values, so members without a field here, such as ParentId, go through
// unchanged. Disabled boxes are read as well.
TAccountValues TfrmAccountsTableCard::Values() const
{
    TAccountValues v = FRequest.Values;
    v.Code = AccountCodeAsStored(edtCode->text());
    v.Name = edtName->text();
    v.TypeId = AccountCardValue(cmbType);
    v.IsParent = AccountCardValue(cmbIsParent);
    v.ReportDescId = AccountCardValue(cmbDescription);
    v.CashFlowId = AccountCardValue(cmbCashFlow);
    v.DeclaredBy = AccountCardValue(cmbDeclaredBy);
    v.VatTypeId = AccountCardValue(cmbVatType);
    v.CRequired = AccountCardValue(cmbCRule);
    v.PRequired = AccountCardValue(cmbPRule);
    return v;
}

// Reads the fields, has them checked, writes them and closes, in that order. A refusal or a write
// that does not succeed leaves the card open with the user's input.
void TfrmAccountsTableCard::btnSaveClick()
{
    TAccountCardSave save;
    save.Adding = FRequest.Adding;
    // The code from before this edit, while save.Values.Code is the one now in the field, so the
    // check can compare the two.
    save.OriginalCode = FRequest.Values.Code;
    save.Values = Values();
    save.Country = FCountry;
    bool clearDescription = false;
    const QString refusal = CheckAccountCard(*Data->database, save, &clearDescription);
    // Done before the refusal is looked at, so the line is emptied on screen even when the save is
    // refused.
    if (clearDescription)
        AccountCardSelect(cmbDescription, 0);
    if (!refusal.isEmpty()) {
        ShowInMessageWindow(T(refusal));
        return;
    }
    FWriter.Write = [&] {
        // A request without a callback writes nothing, and the result of Run still decides whether
        // the card closes.
        if (FRequest.Write)
            FRequest.Write(save.Values);
    };
    if (!FWriter.Run(QStringLiteral("AccountTableCard")))
        return;
    FRequest.Values = save.Values;
    Saved = true;
    // FormCloseQuery answers with this flag, so it has to be set before CloseDialog.
    FMayClose = true;
    CloseDialog(*this, mrOk);
}

// Escape comes here too. When MayDrop says no, the card stays open and FMayClose is left as it
// was.
void TfrmAccountsTableCard::btnCancelClick()
{
    if (!FWriter.MayDrop(QStringLiteral("AccountTableCard")))
        return;
    FMayClose = true;
    CloseDialog(*this, mrCancel);
}

// Other attempts to close the window are answered by the flag alone, so leaving goes through
// btnSaveClick or btnCancelClick, and FWriter is asked first.
void TfrmAccountsTableCard::FormCloseQuery(bool& canClose)
{
    canClose = FMayClose;
}
