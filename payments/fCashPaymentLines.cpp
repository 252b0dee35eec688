// TfrmCashPayment: settling the open items (the tick, the amount typed and its checks, the
// prepayment typed under the grid) and the account lines (amount from quantity and price, the account
// list and declaration date, the project and cost-centre splits and the rate they hold).
#include "app/uData.h"
#include "app/uLocalization.h"
#include "ledger/fProjects.h"
#include "ledger/uProjectSplits.h"
#include "payments/fCashPayment.h"

#include "app/fDialog.h"
#include "payments/fPaymentItemsGrid.h"
#include "payments/uBankOpenItems.h"
#include "payments/uBankPayment.h"
#include "payments/uCashPayment.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Whether a user change in the window's state marks the payment as modified.
bool CashLinesCountsAsChange(const QString& state)
{
    // While the window opens or a new payment is set up, handlers also run for values set by the
    // program; those must not raise the question of unsaved changes.
    return state != QLatin1String(CashPaymentState::OpeningForm) && state != QLatin1String("OPENING") &&
           state != QLatin1String(CashPaymentState::Inserting);
}

} // namespace

// Connects both grids and the prepayment fields to the methods below. The grid columns are looked
// up by object name and used at once, so these names must match the columns made for the window.
void TfrmCashPayment::WireSettling()
{
    // Open items: only the amount and the tick are typed.
    for (const char* name : {"View1DESCRIPTION", "View1DEADLINE2", "View1UNPAID", "View1SUMMACURRENCY"})
        View1->ColumnByName(QLatin1String(name))->SetReadOnly(true);
    TGridColumn* amount = View1->ColumnByName(QStringLiteral("View1SUMMA"));
    // The cell is posted as soon as it changes, so colSummaClick reads the new amount from the
    // dataset and not from the editor.
    amount->SetImmediatePost(true);
    amount->OnValidate = [this](TGridColumn*, QVariant& value, bool& accept) {
        // The check sees the value as typed; only an accepted one is then rounded to cents, with
        // an emptied cell becoming 0.
        accept = View1SUMMAPropertiesValidate(value);
        if (accept)
            value = PaymentItemCents(value.isNull() || !value.isValid() ? 0 : value.toDouble());
    };
    amount->OnChange = [this](TGridColumn*) { colSummaClick(); };
    TGridColumn* ok = View1->ColumnByName(QStringLiteral("View1OK"));
    ok->SetKind(TColumnKind::ckCheck);
    // These two texts are what the OK field stores. The handler below and TakePartnerFromRow
    // compare with or write the same X, so they must change together.
    ok->ValueChecked = QStringLiteral("X");
    ok->ValueUnchecked = QStringLiteral("-");
    ok->SetImmediatePost(true);
    ok->OnChange = [this](TGridColumn*) {
        View1OKChanged(tblDetails->FieldByName(QStringLiteral("OK"))->AsString() == QLatin1String("X"));
    };
    // Shared by row and column moves. A row move counts only while editing; a column move is let
    // through without that test, and the state test below then decides.
    const auto itemMoved = [this](bool rowChanged) {
        if (!isVisible() || (rowChanged && !Editing()) || srcItems->DataSet() != tblDetails)
            return;
        if (FormState == QLatin1String(CashPaymentState::Edited) ||
            FormState == QLatin1String(CashPaymentState::Inserted))
            RecalcTotals();
    };
    View1->OnFocusedRowChanged = [itemMoved](TDBGrid*, int, int) { itemMoved(true); };
    View1->OnFocusedColumnChanged = [itemMoved](TDBGrid*, TGridColumn*, TGridColumn*) { itemMoved(false); };
    // A prepayment being typed changes the payment; the totals follow when the field is left.
    connect(edtEttemaksSum, &QLineEdit::textEdited, this, [this] {
        if (Editing() && CashLinesCountsAsChange(FormState))
            Modified = true;
    });
    connect(edtEttemaksSum, &QLineEdit::editingFinished, this, [this] {
        // Totals are recalculated here only for an accepted amount; a refused one has them
        // recalculated inside edtEttemaksSumValidate.
        if (btnSave->isEnabled() && !edtEttemaksSum->isReadOnly() && edtEttemaksSumValidate())
            RecalcTotals();
    });

    // Account lines: the amount is never typed; quantity and price give it.
    View2->ColumnByName(QStringLiteral("View2DESCRIPTION"))->SetMaxLength(100);
    View2->ColumnByName(QStringLiteral("View2SUMMA"))->SetReadOnly(true);
    for (const char* name : {"View2QUANTITY", "View2PRICE"}) {
        TGridColumn* factor = View2->ColumnByName(QLatin1String(name));
        // The prefix View2 has five characters, so index 5 is the first letter of the field: P for
        // PRICE, Q for QUANTITY.
        const bool isPrice = name[5] == 'P';
        factor->OnValidate = [this, isPrice](TGridColumn*, QVariant& value, bool& accept) {
            accept = View2FactorValue(isPrice, value);
        };
        factor->OnChange = [this](TGridColumn*) { View2FactorChanged(); };
    }
    const auto markChanged = [this](TGridColumn*) {
        if (CashLinesCountsAsChange(FormState))
            Modified = true;
    };
    View2->ColumnByName(QStringLiteral("View2DESCRIPTION"))->OnChange = markChanged;
    TGridColumn* division = View2->ColumnByName(QStringLiteral("View2DIVISIONID"));
    division->SetImmediatePost(true);
    division->OnChange = markChanged;
    TGridColumn* account = View2->ColumnByName(QStringLiteral("View2ACCOUNTID"));
    account->SetImmediatePost(true);
    account->DropDownOnEdit = true;
    // The filter is set on the list dataset itself and not on a copy for the popup, so closing the
    // popup has to lift it again.
    account->OnInitPopup = [this](TGridColumn*) { View2AccountListFilter(true); };
    account->OnCloseUp = [this](TGridColumn*) { View2AccountListFilter(false); };
    account->OnChange = [this](TGridColumn*) {
        View2AccountChosen(tblWith->FieldByName(QStringLiteral("ACCOUNTID"))->AsInteger());
    };
    TGridColumn* declared = View2->ColumnByName(QStringLiteral("View2DECLARATIONDATE"));
    declared->SetKind(TColumnKind::ckDate);
    declared->SetImmediatePost(true);
    // Only a line to be declared takes a declaration date.
    declared->OnValidate = [this](TGridColumn*, QVariant&, bool& accept) {
        // ShouldDeclared is the flag View2AccountChosen writes from the chosen account.
        accept = Editing() && tblWith->Active() && !tblWith->IsEmpty() &&
                 tblWith->FieldByName(QStringLiteral("ShouldDeclared"))->AsInteger() == 1;
    };
    for (const char* name : {"View2C", "View2P"}) {
        TGridColumn* split = View2->ColumnByName(QLatin1String(name));
        split->SetKind(TColumnKind::ckButton);
        split->ButtonCaption = QStringLiteral("...");
        split->SetReadOnly(true);
        // Index 5 again follows the prefix: P opens the project split, C the cost-centre split.
        const bool projects = name[5] == 'P';
        split->OnButtonClick = [this, projects](TGridColumn*) { SplitCellClick(projects); };
    }
    // A save refused over a line's split totals opens that line's split.
    LineSplitDialog = [this](bool projects) { SplitCellClick(projects); };
    View2->OnFocusedColumnChanged = [this](TDBGrid*, TGridColumn*, TGridColumn*) {
        if (!Editing() || srcLines->DataSet() != tblWith)
            return;
        // The line amount comes first, since the totals are to include it.
        doCalc2();
        RecalcTotals();
    };
    View1->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) {
        // Other keys leave handled untouched and go on to the grid.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab)
            handled = View1EnterKey();
    };
    View2->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab)
            handled = View2EnterKey();
    };
    // Enter goes on from the prepayment caption to its amount and from there to the account lines.
    connect(edtEttemaks, &QLineEdit::returnPressed, this, [this] {
        if (btnSave->isEnabled())
            edtEttemaksSum->setFocus();
    });
    connect(edtEttemaksSum, &QLineEdit::returnPressed, this, [this] {
        if (!btnSave->isEnabled())
            return;
        // With no focused row the index is negative, and the first row is taken instead.
        View2->FocusFirstColumn(View2->FocusedRow() < 0 ? 0 : View2->FocusedRow());
        View2->setFocus();
    });
    View2->OnCellStyle = [this](TDBGrid* grid, int row, TGridColumn* column, QColor& background, QColor& text,
                                QFont&) {
        const QString name = column->objectName();
        // A split column is coloured when its own sum is not zero: EXPENSESUM for View2C,
        // PROJECTSUM for View2P.
        if ((name == QLatin1String("View2C") &&
             grid->RowValue(row, QStringLiteral("EXPENSESUM")).toDouble() != 0) ||
            (name == QLatin1String("View2P") &&
             grid->RowValue(row, QStringLiteral("PROJECTSUM")).toDouble() != 0))
            background = QColor(208, 248, 199);
        if (btnCancel->isEnabled() && name == QLatin1String("View2DECLARATIONDATE") &&
            grid->RowValue(row, QStringLiteral("ShouldDeclared")).toInt() != 1) {
            // Text and background get the same grey, so a date in a line that is not to be
            // declared cannot be read while the payment is edited.
            background = QColor(Qt::lightGray);
            text = QColor(Qt::lightGray);
        }
    };
}

// ---- Open items ----

bool TfrmCashPayment::View1SUMMAPropertiesValidate(QVariant& typed)
{
    // Without an editable current item nothing is accepted, and no message is shown.
    if (!Editing() || View1->ReadOnly() || srcItems->DataSet() != tblDetails || !tblDetails->Active() ||
        tblDetails->IsEmpty())
        return false;
    // Grid rows count from 0 and records from 1, so validating row 0 checks record 1. When no row
    // is being validated the current record is used.
    const int line = View1->ValidatingRow() >= 0 ? View1->ValidatingRow() + 1 : tblDetails->RecNo();
    // The result has three cases: no value accepts the amount, an empty text refuses it silently,
    // and any other text refuses it and is shown to the user.
    const std::optional<QString> refusal =
        PaymentItemRowRefusal(*tblDetails, line, typed, [this](const QString& text) { return T(text); });
    if (refusal && !refusal->isEmpty())
        Say(*refusal);
    return !refusal;
}

// Runs after an amount was posted: works out the rest of the row from the earlier unpaid sum and
// the amount, and in a list of all partners takes over the partner of the row.
void TfrmCashPayment::colSummaClick()
{
    // FSettling is shared with View1OKChanged. Both write the amount and the tick of the same row,
    // so a change caused by one must not start the other. Each way out after it is set has to
    // clear it.
    if (FSettling || !tblDetails->Active() || tblDetails->IsEmpty())
        return;
    FSettling = true;
    // The calculation starts from OLD_UNPAID, not from the present UNPAID, so retyping an amount
    // does not subtract twice.
    const TPaymentItemSettled s =
        SettlePaymentItem(tblDetails->FieldByName(QStringLiteral("OLD_UNPAID"))->AsFloat(),
                          tblDetails->FieldByName(QStringLiteral("SUMMA"))->AsFloat());
    PutPaymentItemSettled(*tblDetails, s);
    if (CashLinesCountsAsChange(FormState))
        Modified = true;
    // An amount given: the list no longer widens to all debts.
    if (s.Summa != 0) {
        DebtFilterCheckBox->hide();
        // The partner column is visible only while items of all partners are listed; once a
        // partner is taken it is hidden, and later amounts skip this step.
        if (View1->ColumnByName(QStringLiteral("View1PARTNERID"))->Visible())
            TakePartnerFromRow(false);
    }
    RecalcTotals();
    FSettling = false;
}

// The tick counterpart of colSummaClick: the tick decides the amount, where there the amount
// decides the tick. Clearing the tick settles the row again too, but never takes a partner from
// it.
void TfrmCashPayment::View1OKChanged(bool ticked)
{
    if (FSettling || !Editing() || !tblDetails->Active() || tblDetails->IsEmpty())
        return;
    FSettling = true;
    PutPaymentItemSettled(
        *tblDetails,
        TickPaymentItem(tblDetails->FieldByName(QStringLiteral("OLD_UNPAID"))->AsFloat(), ticked));
    if (CashLinesCountsAsChange(FormState))
        Modified = true;
    RecalcTotals();
    if (ticked && View1->ColumnByName(QStringLiteral("View1PARTNERID"))->Visible())
        TakePartnerFromRow(true);
    FSettling = false;
}

// Narrows a list of all partners to the partner of the current row. The row is remembered, the
// partner is posted to the header, doEditMode loads the list anew, and the amount is put back on
// the same item.
void TfrmCashPayment::TakePartnerFromRow(bool ticked)
{
    if (!Editing() || Header() != tblPayments || !tblDetails->Active() || tblDetails->IsEmpty() || !Data ||
        !Data->database)
        return;
    // These values are read into locals because the load in doEditMode replaces the rows they come
    // from.
    tblDetails->CheckBrowseMode();
    const int partner = tblDetails->FieldByName(QStringLiteral("PARTNERID"))->AsInteger();
    const int paidId = tblDetails->FieldByName(QStringLiteral("PAIDID"))->AsInteger();
    const QString module = tblDetails->FieldByName(QStringLiteral("MODULEID"))->AsString();
    const double summa = tblDetails->FieldByName(QStringLiteral("SUMMA"))->AsFloat();
    // Hidden before the reload, so that the column no longer marks the list as one of all
    // partners.
    View1->ColumnByName(QStringLiteral("View1PARTNERID"))->SetVisible(false);
    const int kind = modeCustomerVendor->currentData().toInt() == 1 ? 1 : 0;
    // The list has to hold the row's partner before the header gets it below, or the partner field
    // could not show it.
    BindPartnerList(kind == 0 ? "layGrid_Customers" : CashPaymentPartnerList(PaymentKind, 1));
    // Any open header edit is ended first, and the partner is posted at once, since doEditMode
    // builds its query from the header.
    tblPayments->CheckBrowseMode();
    tblPayments->Edit();
    tblPayments->FieldByName(QStringLiteral("PARTNERID"))->SetAsVariant(partner);
    tblPayments->Post();
    doEditMode();
    // The listing for the partner has the item afresh: it gets back what was given on it.
    if (tblDetails->Locate(QStringLiteral("PAIDID;MODULEID"), QVariantList{paidId, module})) {
        tblDetails->Edit();
        tblDetails->FieldByName(QStringLiteral("SUMMA"))->SetAsFloat(summa);
        // A ticked item is paid in full and leaves 0. For a typed amount the rest is worked out
        // from OLD_UNPAID of the freshly loaded row.
        tblDetails->FieldByName(QStringLiteral("UNPAID"))
            ->SetAsFloat(ticked ? 0
                                : SettlePaymentItem(
                                      tblDetails->FieldByName(QStringLiteral("OLD_UNPAID"))->AsFloat(), summa)
                                      .Unpaid);
        tblDetails->FieldByName(QStringLiteral("OK"))->SetAsString(QStringLiteral("X"));
        tblDetails->Post();
    }
    if (ticked) {
        // A tick fixes the partner: the choice of partner and kind is closed. After a typed amount
        // both stay open and the focus returns to the amount column.
        DebtFilterCheckBox->hide();
        lookClient->setEnabled(false);
        modeCustomerVendor->setEnabled(false);
        View1->setFocus();
    } else {
        View1->SetFocusedColumn(View1->ColumnByName(QStringLiteral("View1SUMMA")));
        View1->setFocus();
    }
    RecalcTotals();
}

// Checks the prepayment text, writes it back in the set format where needed, and returns whether
// it was accepted. A refusal also sets SaveFailed, which is cleared at the start of each check so
// that an earlier refusal does not linger.
bool TfrmCashPayment::edtEttemaksSumValidate()
{
    SaveFailed = false;
    const TPaymentPrepaymentTyped typed = PaymentPrepaymentTyped(
        edtEttemaksSum->text(), PartnerWarning(), [this](const QString& text) { return T(text); });
    if (typed.Refusal.isEmpty()) {
        if (typed.Reformat)
            edtEttemaksSum->setText(FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), typed.Value));
        if (CashLinesCountsAsChange(FormState))
            Modified = true;
        return true;
    }
    // Text that is refused as typed stays for the user to mend; against the sign rule the field is zero.
    if (!typed.KeepText)
        edtEttemaksSum->setText(FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), 0));
    Say(typed.Refusal);
    SaveFailed = true;
    // The field may just have been set to zero, so the totals are brought in line with it.
    RecalcTotals();
    return false;
}

bool TfrmCashPayment::View1EnterKey()
{
    // While saving is disabled this returns false, and the key keeps its usual effect in the grid.
    return btnSave->isEnabled() && PaymentItemsGridEnter(View1, edtEttemaks);
}

bool TfrmCashPayment::View2EnterKey()
{
    // doAppendWith is handed over so that Enter can add a further account line.
    return btnSave->isEnabled() && PaymentLinesGridEnter(View2, [this] { doAppendWith(); });
}

// ---- Account lines ----

void TfrmCashPayment::doCalc2()
{
    // Rounds quantity and price of the current line, multiplies them into its amount and posts the
    // row. It also runs on each column move in View2, so it must give the same result when
    // repeated on unchanged values.
    if (!tblWith->Active() || tblWith->IsEmpty())
        return;
    TField* quantity = tblWith->FieldByName(QStringLiteral("QUANTITY"));
    TField* price = tblWith->FieldByName(QStringLiteral("PRICE"));
    // A line already being edited or inserted keeps that state; Post at the end closes it either
    // way.
    if (tblWith->State() == dsBrowse)
        tblWith->Edit();
    // Both factors are rounded and stored before they are multiplied, so the amount agrees with
    // the figures shown: quantity 1.2342 is kept as 1.234 and price 9.991 as 9.99, and the amount
    // comes from 1.234 and 9.99.
    if (!quantity->IsNull())
        quantity->SetAsVariant(TData::RoundToStep(quantity->AsFloat(), 0.001));
    if (!price->IsNull())
        price->SetAsVariant(TData::RoundToStep(price->AsFloat(), 0.01));
    // While either factor is empty, the line keeps the amounts it had. An entered 0 is not empty
    // and does give an amount.
    if (!quantity->IsNull() && !price->IsNull()) {
        const double amount = BankLineAmount(quantity->AsFloat(), price->AsFloat());
        tblWith->FieldByName(QStringLiteral("summa"))->SetAsVariant(amount);
        tblWith->FieldByName(QStringLiteral("SUMMACURRENCY"))->SetAsVariant(amount);
    }
    tblWith->Post();
}

void TfrmCashPayment::View2FactorChanged()
{
    if (!tblWith->Active() || tblWith->IsEmpty())
        return;
    // The typed factor is posted first, so doCalc2 starts from the stored row.
    tblWith->CheckBrowseMode();
    if (CashLinesCountsAsChange(FormState))
        Modified = true;
    doCalc2();
    RecalcTotals();
}

// Limits the account list while its popup is open to accounts that can be posted to: no parent
// accounts, not ID 1, and not the current profit account if one is set.
void TfrmCashPayment::View2AccountListFilter(bool on)
{
    TDataSet* accounts = View2->ColumnByName(QStringLiteral("View2ACCOUNTID"))->ListDataSet;
    if (!accounts)
        return;
    if (!on) {
        accounts->SetFiltered(false);
        return;
    }
    QString filter = QStringLiteral("(ID <> 1) and (ISPARENT = 0)");
    // With CurrentProfitAccountId 57 the filter ends in "and (ID <> 57)"; with 0 this condition is
    // left out.
    if (Data && Data->CurrentProfitAccountId > 0)
        filter += QStringLiteral(" and (ID <> %1)").arg(Data->CurrentProfitAccountId);
    accounts->SetFilter(filter);
    accounts->SetFiltered(true);
    // Setting the filter may leave the cursor anywhere, so the list starts at its first remaining
    // account.
    accounts->First();
}

// Stores the chosen account in the line and, under Polish localization, the declaration date and
// flag that belong to this account on the payment date.
void TfrmCashPayment::View2AccountChosen(int accountId)
{
    if (!Editing() || !tblWith->Active() || tblWith->IsEmpty() || !Data || !Data->database)
        return;
    if (tblWith->State() == dsBrowse)
        tblWith->Edit();
    tblWith->FieldByName(QStringLiteral("ACCOUNTID"))->SetAsVariant(accountId);
    if (Localization && Localization->CountryCode() == QLatin1String("PL") && accountId != 0) {
        const TBankLineDeclaration d = BankLineDeclaration(*Data->database, accountId, datDate->Date());
        TField* date = tblWith->FieldByName(QStringLiteral("DeclarationDate"));
        if (d.Date > 0)
            date->SetAsVariant(TData::DateToSql(d.Date));
        else
            date->Clear();
        // The flag decides whether the declaration date cell accepts input and whether it is
        // greyed out.
        tblWith->FieldByName(QStringLiteral("ShouldDeclared"))->SetAsVariant(d.ShouldDeclared);
    }
    tblWith->Post();
    if (CashLinesCountsAsChange(FormState))
        Modified = true;
}

// Decides from the working lines whether the rate may be edited. It counts anew on each call, so
// removing the last split hands the decision back to ApplyRateRule. Empty split sums count as 0.
// Call it after the changed line has been posted.
void TfrmCashPayment::ApplySplitRateLock()
{
    if (!Data || !Data->database)
        return;
    // A split line fixes the base amounts: the rate cannot change while one exists.
    const bool split = Data->database
                           ->ExecuteScalar(QStringLiteral("select COUNT(*) from memory.%1 where "
                                                          "COALESCE(PROJECTSUM, 0) <> 0 or "
                                                          "COALESCE(EXPENSESUM, 0) <> 0")
                                               .arg(QLatin1String(CashPaymentWorking::Lines)))
                           .toInt() > 0;
    if (split)
        edtRate->setEnabled(false);
    else
        ApplyRateRule();
}

// Opens the split of the current line by project or by cost centre and stores the resulting sum in
// the line. Both the grid buttons and a refused save, through LineSplitDialog, come here.
void TfrmCashPayment::SplitCellClick(bool projects)
{
    if (!Editing() || !tblWith->Active() || tblWith->IsEmpty() || !Data || !Data->database)
        return;
    // The open cell is written to the dataset first and the row posted second; the other way
    // round, the last typed value would be missing from the request.
    View2->PostEditor();
    tblWith->CheckBrowseMode();
    // The key is kept so that the line can be found again after the dialog, wherever the cursor
    // stands by then.
    const int key = tblWith->FieldByName(QStringLiteral("ID"))->AsInteger();
    TAllocationRequest request;
    request.ProjectMode = projects;
    request.Module = SplitModule::CashPayment;
    const TField* summa = tblWith->FieldByName(QStringLiteral("summa"));
    // An empty amount is split as 0.
    const double base = summa->IsNull() ? 0 : CalcCurrency(summa->AsFloat());
    request.LineAmount = BankLineSplitAmount(base, HeaderValue("SUMMA").toDouble(),
                                             modeCustomerVendor->currentData().toInt() == 1, projects);
    request.LineQuantity = tblWith->FieldByName(QStringLiteral("QUANTITY"))->AsFloat();
    request.Description = tblWith->FieldByName(QStringLiteral("DESCRIPTION"))->AsString();
    // The request carries two keys: ID for the line in the working table and FIRSTID as its stored
    // line.
    request.MemoryLineId = key;
    request.StoredLineId = tblWith->FieldByName(QStringLiteral("FIRSTID"))->AsInteger();
    request.Date = datDate->Date();
    double sum = 0;
    try {
        // A dialog that was not confirmed leaves the line, Modified and the rate lock as they
        // were.
        if (!EditLineSplit(this, request, sum))
            return;
    } catch (const EAbort&) {
        return; // nothing to split over: the dialog has said so
    }
    if (tblWith->Locate(QStringLiteral("ID"), key)) {
        tblWith->Edit();
        // Each kind of split has its own sum field, so storing one leaves the other unchanged.
        tblWith->FieldByName(QLatin1String(projects ? "PROJECTSUM" : "EXPENSESUM"))->SetAsVariant(sum);
        tblWith->Post();
    }
    Modified = true;
    ApplySplitRateLock();
}

// Lines are added only to the working payment, not while the window shows another header dataset.
void TfrmCashPayment::btnInserNewRowClick()
{
    if (Editing() && Header() == tblPayments)
        doAppendWith();
}

// Deletes the current account line after a question. The line leaves the working table at once,
// while its split rows are only noted in DeletedSplitLines for the save.
void TfrmCashPayment::btnDelRowClick()
{
    if (!Editing() || !btnSave->isEnabled() || srcLines->DataSet() != tblWith || !tblWith->Active() ||
        tblWith->IsEmpty())
        return;
    View2->setFocus();
    // Only button 1, Delete, goes on; Cancel or closing the dialog in another way keeps the line.
    if (ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Are you sure you want to delete selected record?")), 0,
                   {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) != 1)
        return;
    const THourglass busy;
    // A split line's split rows (stored or still pending) go with the save, so that a cancelled edit
    // keeps the stored ones.
    if (tblWith->FieldByName(QStringLiteral("PROJECTSUM"))->AsFloat() != 0 ||
        tblWith->FieldByName(QStringLiteral("EXPENSESUM"))->AsFloat() != 0)
        DeletedSplitLines.push_back(tblWith->FieldByName(QStringLiteral("ID"))->AsInteger());
    // The ID of a split line has to be noted before this call, because afterwards the cursor no
    // longer stands on that line.
    tblWith->Delete();
    Modified = true;
    // The deleted line may have been the last one with a split, which makes the rate editable
    // again if ApplyRateRule allows it.
    ApplySplitRateLock();
    RecalcTotals();
}
