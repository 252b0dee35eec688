// The bank payment editor's open items: listing them for the payment (doEditMode), the amount typed
// on an item and its checks, the selection box, the partner taken from an item, the payment amount,
// rate and prepayment as typed, and the stored settlement lines' shown values in view mode.

#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "payments/fBankPayment.h"
#include "payments/fPaymentItemsGrid.h"
#include "payments/uBankOpenItems.h"
#include "payments/uBankPayment.h"
#include "payments/uPaymentSave.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uTypedNumber.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <cmath>

namespace {

// The program's localization; a plain one where none was made.
const TLocalization& BankItemsLocalization()
{
    return PaymentWindowLocalization();
}

bool BankItemsCountsAsChange(const QString& state)
{
    // Listing and totals also run while the window opens or inserts a payment; these three states
    // are excluded so that such automatic work does not set Modified.
    return state != QLatin1String(PaymentWindowState::OpeningForm) &&
           state != QLatin1String(PaymentWindowState::Opening) &&
           state != QLatin1String(PaymentWindowState::Inserting);
}

} // namespace

// Turns the header as it stands into the criteria for open items, both for doEditMode and for the
// shown values of stored lines. A null rate counts as 1 and a missing payment date becomes today,
// so the query has usable values even on a half-filled header.
TPaymentItemQuery TfrmBankPayment::OpenItemQuery() const
{
    TPaymentItemQuery q;
    q.PartnerKind = modeCustomerVendor->currentIndex() == 1 ? 1 : 0;
    q.PartnerId = HeaderValue("PARTNERID").toInt();
    q.CurrencyId = HeaderValue("CURRENCYID").toInt();
    const QVariant rate = HeaderValue("CURRENCYRATE");
    q.Rate = rate.isNull() ? 1 : rate.toDouble();
    // The payment's own id is passed only while an existing payment is edited. A new payment, or a
    // header other than tblPayments, gives 0.
    q.EditedPaymentId = Header() == tblPayments && !NewPaymentMode ? LockedPaymentId : 0;
    q.Date = datDate->Date() > 0 ? datDate->Date() : Date();
    SetPaymentItemQueryCompany(q, BankItemsLocalization(), Data);
    return q;
}

// Sets up the item grid once for both modes: the editing handlers work on tblDetails, while the
// display-text handlers replace text only when tblDetails1 is attached.
void TfrmBankPayment::BuildItemColumns()
{
    TGridColumn* partner = View1->AddColumn(QStringLiteral("View1PARTNERID"), QStringLiteral("PARTNERID"),
                                            QStringLiteral("Customer"), 120);
    partner->SetKind(TColumnKind::ckLookup);
    partner->ListKeyField = QStringLiteral("AutoInc");
    partner->ListFieldName = QStringLiteral("Company");
    partner->SetReadOnly(true);
    // Stays hidden until doEditMode lists items with no partner chosen. Its visibility then serves
    // as the signal, in colSummaClick and View1OKChanged, that the partner must be taken from the
    // row.
    partner->SetVisible(false);
    View1->ColumnByName(QStringLiteral("View1DESCRIPTION"))->SetReadOnly(true);
    View1->ColumnByName(QStringLiteral("View1DEADLINE2"))->SetReadOnly(true);
    View1->ColumnByName(QStringLiteral("View1UNPAID"))->SetReadOnly(true);
    View1->ColumnByName(QStringLiteral("View1UNPAID"))->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    TGridColumn* amount = View1->ColumnByName(QStringLiteral("View1SUMMA"));
    amount->SetImmediatePost(true);
    // The check may replace the typed text with the number it read, so rounding to cents comes
    // after it and only on acceptance. A null value is stored as 0.
    amount->OnValidate = [this](TGridColumn*, QVariant& value, bool& accept) {
        accept = View1SUMMAPropertiesValidate(value);
        if (accept)
            value = PaymentItemCents(value.isNull() ? 0 : value.toDouble());
    };
    amount->OnChange = [this](TGridColumn*) { colSummaClick(); };
    View1->OnFocusedRowChanged = [this](TDBGrid*, int, int) { View1FocusedItemChanged(true); };
    View1->OnFocusedColumnChanged = [this](TDBGrid*, TGridColumn*, TGridColumn*) {
        View1FocusedItemChanged(false);
    };
    TGridColumn* ok = View1->ColumnByName(QStringLiteral("View1OK"));
    ok->SetKind(TColumnKind::ckCheck);
    ok->ValueChecked = QStringLiteral("X");
    ok->ValueUnchecked = QStringLiteral("-");
    ok->SetImmediatePost(true);
    ok->OnChange = [this](TGridColumn*) {
        View1OKChanged(tblDetails->FieldByName(QStringLiteral("OK"))->AsString() == QLatin1String("X"));
    };
    // View mode: the stored lines show the values calculated for them.
    const auto stored = [this](int row, const char* field, QString& text) {
        // The same columns also show the editable items, whose text must stay untouched; only the
        // stored lines are looked up in StoredShown.
        if (srcItems->DataSet() != tblDetails1)
            return;
        // Lines are matched by their ID, not by row position. A line with no entry keeps the text
        // the grid already has.
        const auto it = StoredShown.find(View1->RowValue(row, QStringLiteral("ID")).toInt());
        if (it == StoredShown.end())
            return;
        const TStoredPaymentSettlement& s = it->second;
        // Three letters are compared because DESCRIPTION and DEADLINE both begin with DE; the lone
        // D test further down therefore only meets DEADLINE. What remains is OK, shown as ticked
        // for a stored line that was found.
        if (field[0] == 'D' && field[1] == 'E' && field[2] == 'S')
            text = s.Description;
        else if (field[0] == 'U')
            text = FormatFloat(QStringLiteral(",0.00;-,0.00"), s.Unpaid);
        else if (field[0] == 'D')
            text = s.Deadline > 0 ? DateToStr(s.Deadline) : QString();
        else
            text = QStringLiteral("X");
    };
    View1->ColumnByName(QStringLiteral("View1DESCRIPTION"))->OnGetDisplayText =
        [stored](TGridColumn*, int row, QString& text) { stored(row, "DESCRIPTION", text); };
    View1->ColumnByName(QStringLiteral("View1UNPAID"))->OnGetDisplayText =
        [stored](TGridColumn*, int row, QString& text) { stored(row, "UNPAID", text); };
    View1->ColumnByName(QStringLiteral("View1DEADLINE2"))->OnGetDisplayText =
        [stored](TGridColumn*, int row, QString& text) { stored(row, "DEADLINE", text); };
    View1->ColumnByName(QStringLiteral("View1OK"))->OnGetDisplayText =
        [stored](TGridColumn*, int row, QString& text) { stored(row, "OK", text); };
}

// Tells whether money runs against the usual direction for the chosen kind: with customers that is
// a negative amount, with vendors a positive one. For example, 50 is normal for a customer but
// reverse for a vendor. Zero is never reverse. The prepayment's sign rule depends on this.
bool TfrmBankPayment::ReverseDirection() const
{
    const double amount = HeaderValue("SUMMA").toDouble();
    return modeCustomerVendor->currentIndex() == 1 ? amount > 0 : amount < 0;
}

// Puts the payment into editing and fills the temporary table with the open items that match the
// header. It is called again whenever the criteria change, for instance by TakePartnerFromRow once
// a partner is known, so callers must save any row values they need beforehand.
void TfrmBankPayment::doEditMode()
{
    if (SwitchingMode || !isVisible() || !Data || !Data->database)
        return;
    if (BankItemsCountsAsChange(FormState))
        Modified = true;
    // In these states the window is still loading, only showing or deleting a payment, so the call
    // ends before controls or rows are touched.
    for (const char* stop : {PaymentWindowState::OpeningForm, PaymentWindowState::Opened,
                             PaymentWindowState::Deleting, PaymentWindowState::Opening})
        if (FormState == QLatin1String(stop))
            return;
    if (Header() != tblPayments || tblPayments->IsEmpty())
        return;
    TDatabase& db = *Data->database;
    // An empty prepayment text gets the default wording, and its paid id is reset to 0 along with
    // it. Text that is already there is kept with its id.
    if (edtEttemaks->text().isEmpty()) {
        edtEttemaks->setText(T(QStringLiteral("Prepayment")));
        edtEttemaksPaidId = QStringLiteral("0");
    }
    ColourPartnerBySign();
    // Editing marks the time while the list is being filled. View1FocusedItemChanged reacts only
    // in Edited or Inserted, so cursor moves caused by the refresh below do not recalculate totals
    // on a half-built list.
    FormState = QLatin1String(PaymentWindowState::Editing);
    btnSave->setEnabled(true);
    btnCancel->setEnabled(true);
    btnOK->setEnabled(true);
    btnOpen->setEnabled(false);
    btnPrev->setEnabled(false);
    btnNext->setEnabled(false);
    edtEttemaks->setReadOnly(false);
    edtEttemaksSum->setReadOnly(false);
    // Must come before OpenItemQuery, which reads the currency from the header; otherwise the
    // items would be asked for with currency 0.
    if (HeaderValue("CURRENCYID").toInt() == 0)
        SetHeaderValue("CURRENCYID", Data->GetBaseCurrencyId(datDate->Date() > 0 ? datDate->Date() : Date()));
    const THourglass busy;
    // Ends a pending row edit before SQL changes the table underneath the dataset.
    tblDetails->CheckBrowseMode();
    const TPaymentItemQuery q = OpenItemQuery();
    const auto translate = [this](const QString& text) { return T(text); };
    const TPaymentItemPlace place;
    // Only a new payment starts from an empty list. For an existing payment the rows already in
    // the temporary table stay, and the items found are appended to them.
    if (NewPaymentMode)
        db.Execute(QStringLiteral("delete from memory.TEMP_PAYMENTDETAILSB"));
    // Decides which source is listed: a partner flagged as tax collector has tax obligations
    // instead of documents. With partner 0 the test short-circuits and no query is run.
    const bool taxAccount =
        q.PartnerId != 0 &&
        db.ExecuteScalar(
              QStringLiteral(
                  "select COUNT(*) from CONTACTS where AutoInc = ? and COALESCE(ISTAXCOLLECTOR, 0) <> 0"),
              {q.PartnerId})
                .toInt() > 0;
    AppendPaymentItems(db, place, taxAccount ? ListTaxObligations(db, q) : ListDocumentPaymentItems(db, q), q,
                       BankItemsLocalization(), translate);
    // With no partner chosen, a vendor list also offers the tax accounts' obligations.
    if (q.PartnerId == 0 && q.PartnerKind == 1)
        AppendPaymentItems(db, place, ListTaxObligations(db, q), q, BankItemsLocalization(), translate);
    // The rows were written by SQL, so the dataset sees them only after a refresh. The emptiness
    // test for the partner column below relies on it too.
    tblDetails->Refresh();
    if (tblWith->Active() && tblWith->IsEmpty())
        doAppendWith();
    edtEttemaks->setEnabled(true);
    edtEttemaksSum->setEnabled(true);
    // From here on focus changes in the grid count as the user's and recalculate totals.
    FormState = QLatin1String(PaymentWindowState::Edited);
    RecalcTotals();
    // Keeps edtSumChanged from listing the items again on a later change of the amount.
    ItemsLoaded = true;
    ListedPartnerId = q.PartnerId;
    TGridColumn* partner = View1->ColumnByName(QStringLiteral("View1PARTNERID"));
    // The partner column is useful only while rows of several partners can be mixed: there are
    // rows, the partner can still be chosen and none is chosen yet.
    const bool allPartners = !tblDetails->IsEmpty() && lookClient->isEnabled() && q.PartnerId == 0;
    if (allPartners) {
        // The look-up list follows the chosen kind, so that the row's PARTNERID is resolved among
        // vendors or customers. A list that was not made leaves the column without a source.
        partner->ListDataSet = (q.PartnerKind == 1 ? FVendorList : FCustomerList)
                                   ? (q.PartnerKind == 1 ? FVendorList : FCustomerList)->DataSet()
                                   : nullptr;
        partner->SetCaption(
            T(q.PartnerKind == 1 ? QStringLiteral("Vendors and tax accounts") : QStringLiteral("Customer")));
    }
    partner->SetVisible(allPartners);
}

// Decides whether an amount typed in the grid may be stored, and may rewrite it as a number.
// Outside editing, or without rows, it refuses silently.
bool TfrmBankPayment::View1SUMMAPropertiesValidate(QVariant& typed)
{
    if (!Editing() || View1->ReadOnly() || !tblDetails->Active() || tblDetails->IsEmpty())
        return false;
    const int line = View1->ValidatingRow() >= 0 ? View1->ValidatingRow() + 1 : tblDetails->RecNo();
    const std::optional<QString> refusal =
        PaymentItemRowRefusal(*tblDetails, line, typed, [this](const QString& text) { return T(text); });
    // There are three outcomes: no value means accepted, a text means refused with a message, and
    // an empty text means refused without one.
    if (refusal && !refusal->isEmpty())
        Say(*refusal);
    return !refusal;
}

// Follows an accepted amount through: it works out what stays open of the item, stores both with
// the tick, and takes over the partner if the list is still mixed.
void TfrmBankPayment::colSummaClick()
{
    if (FSelecting || !tblDetails->Active() || tblDetails->IsEmpty())
        return;
    // Writing the row and relisting the items can raise the grid's change events again. The flag
    // makes this method and View1OKChanged ignore them until the work is done.
    FSelecting = true;
    const double typed = tblDetails->FieldByName(QStringLiteral("SUMMA"))->AsFloat();
    // Settled against OLD_UNPAID, not the current UNPAID. Typing 30 and then 40 on the same item
    // thus starts from the same open sum both times, rather than deducting twice.
    const TPaymentItemSettled s =
        SettlePaymentItem(tblDetails->FieldByName(QStringLiteral("OLD_UNPAID"))->AsFloat(), typed);
    PutPaymentItemSettled(*tblDetails, s);
    if (BankItemsCountsAsChange(FormState))
        Modified = true;
    if (s.Summa != 0) {
        // Hiding the box also switches it off, since DebtFilterChanged returns for a hidden box.
        // The list can then no longer be cleared or refilled from it once an amount has been
        // entered.
        DebtFilterCheckBox->hide();
        if (View1->ColumnByName(QStringLiteral("View1PARTNERID"))->Visible())
            TakePartnerFromRow(false);
        // Counted again from now.
        tmrToDoCalcAfterUserEnteredSum->SetEnabled(false);
        tmrToDoCalcAfterUserEnteredSum->SetEnabled(true);
    }
    RecalcTotals();
    FSelecting = false;
}

void TfrmBankPayment::tmrToDoCalcAfterUserEnteredSumTimer()
{
    // Switched off first so that one entry leads to one run; colSummaClick starts it again. The
    // state is tested afresh because the window may have left editing while the timer was running.
    tmrToDoCalcAfterUserEnteredSum->SetEnabled(false);
    if (!Editing() || View1->ReadOnly() || srcItems->DataSet() != tblDetails || !tblDetails->Active() ||
        tblDetails->IsEmpty())
        return;
    // The row the cursor stands on: Enter may have moved it on to the next item, whose amount comes
    // next. The first row only when the cursor stands on none.
    if (View1->FocusedRow() < 0)
        View1->SetFocusedRow(0);
    View1->SetFocusedColumn(View1->ColumnByName(QStringLiteral("View1SUMMA")));
    View1->setFocus();
}

// Remembers the amount of the item the cursor has come to and refreshes the totals. A row change
// needs editing mode, while a column change is held back only by the form state tested below.
void TfrmBankPayment::View1FocusedItemChanged(bool rowChanged)
{
    if (!isVisible() || (rowChanged && !Editing()) || srcItems->DataSet() != tblDetails)
        return;
    if (FormState != QLatin1String(PaymentWindowState::Edited) &&
        FormState != QLatin1String(PaymentWindowState::Inserted))
        return;
    const bool onRow = tblDetails->Active() && !tblDetails->IsEmpty();
    const TField* summa = onRow ? tblDetails->FieldByName(QStringLiteral("SUMMA")) : nullptr;
    // An empty amount, or no row at all, is remembered as 0.
    View1AmountBeforeEdit = summa && !summa->IsNull() ? summa->AsFloat() : 0;
    RecalcTotals();
}

// Handles the selection box, the counterpart of typing an amount: ticking or clearing derives the
// amount, open sum and mark from OLD_UNPAID, whatever was typed before.
void TfrmBankPayment::View1OKChanged(bool ticked)
{
    if (FSelecting || !Editing() || !tblDetails->Active() || tblDetails->IsEmpty())
        return;
    FSelecting = true;
    const TPaymentItemSettled s =
        TickPaymentItem(tblDetails->FieldByName(QStringLiteral("OLD_UNPAID"))->AsFloat(), ticked);
    PutPaymentItemSettled(*tblDetails, s);
    if (BankItemsCountsAsChange(FormState))
        Modified = true;
    RecalcTotals();
    // Comes after the row has been stored, because TakePartnerFromRow reads the amount back from
    // it. FSelecting stays set meanwhile, so relisting does not re-enter the handlers.
    if (ticked && View1->ColumnByName(QStringLiteral("View1PARTNERID"))->Visible())
        TakePartnerFromRow(true);
    FSelecting = false;
}

// Narrows a mixed list to the partner of the current row. The items are listed anew for that
// partner, then the row's amount is put back. With selection true the item was ticked, with false
// an amount was typed.
void TfrmBankPayment::TakePartnerFromRow(bool selection)
{
    if (!tblDetails->Active() || tblDetails->IsEmpty())
        return;
    tblDetails->CheckBrowseMode();
    // Read before doEditMode, which can empty the table and move the cursor. PAIDID and MODULEID
    // together identify the item in the new list.
    const int partner = tblDetails->FieldByName(QStringLiteral("PARTNERID"))->AsInteger();
    const int paidId = tblDetails->FieldByName(QStringLiteral("PAIDID"))->AsInteger();
    const QString module = tblDetails->FieldByName(QStringLiteral("MODULEID"))->AsString();
    const double summa = tblDetails->FieldByName(QStringLiteral("SUMMA"))->AsFloat();
    // Hidden first, so that the mixed-list signal is gone before the items are listed for one
    // partner.
    View1->ColumnByName(QStringLiteral("View1PARTNERID"))->SetVisible(false);
    BindPartnerList();
    // doEditMode takes the partner from the header through OpenItemQuery, so it must be written
    // before the call.
    SetHeaderValue("PARTNERID", partner);
    doEditMode();
    TDatabase& db = *Data->database;
    // The open sum is read from the new row, since relisting may have calculated it again. If the
    // item is not listed any more this gives 0 and the update below changes nothing.
    const double oldUnpaid =
        db.ExecuteScalar(QStringLiteral("select OLD_UNPAID from memory.TEMP_PAYMENTDETAILSB "
                                        "where PAIDID = ? and MODULEID = ?"),
                         {paidId, module})
            .toDouble();
    // The row keeps its amount; what stays open of it follows (the whole item when it was ticked).
    const double unpaid = selection ? 0 : SettlePaymentItem(oldUnpaid, summa).Unpaid;
    db.Execute(QStringLiteral("update memory.TEMP_PAYMENTDETAILSB set SUMMA = ?, OK = 'X', UNPAID = ? "
                              "where PAIDID = ? and MODULEID = ?"),
               {summa, unpaid, paidId, module});
    tblDetails->Refresh();
    if (selection) {
        // Only a tick locks the partner and returns the focus to the grid. After a typed amount,
        // the timer started by colSummaClick brings the focus back.
        LockPartner();
        View1->setFocus();
    }
    RecalcTotals();
}

// Carries the payment amount from the field to the header while it is being typed. Text the field
// itself refuses is left alone, and FSumChanging stops changes made here from starting it again.
void TfrmBankPayment::edtSumChanged()
{
    if (!Editing() || Header() != tblPayments || !edtSum->isEnabled() || SwitchingMode || FSumChanging ||
        !edtSum->NumberRefusal().isEmpty())
        return;
    FSumChanging = true;
    // The field has refused what the payment cannot take; blank text is 0.
    const double amount = TypedOrHeldAmount();
    if (FormState != QLatin1String(PaymentWindowState::OpeningForm)) {
        // The first real change of the amount lists the open items, provided the box asks for them
        // and they are not listed yet. Going through the field without changing the value does not
        // trigger it.
        if (amount != FAmountOnEnter && !ItemsLoaded && DebtFilterCheckBox->isChecked())
            doEditMode();
        SetHeaderValue("SUMMA", amount);
        if (BankItemsCountsAsChange(FormState))
            Modified = true;
        RecalcTotals();
        btnCheckBalanceClick();
        // While no partner is chosen, the sign picks the kind: 50 switches to customers and -50 to
        // vendors, which makes both the normal direction in ReverseDirection. Zero leaves the
        // choice as it is.
        if (HeaderValue("PARTNERID").toInt() == 0 && lookClient->isEnabled() && amount != 0) {
            lookClient->SetReadOnly(false);
            modeCustomerVendor->setEnabled(true);
            modeCustomerVendor->setCurrentIndex(amount > 0 ? 0 : 1);
        }
        ColourPartnerBySign();
    }
    FSumChanging = false;
}

// Checks the prepayment against the direction of the payment and writes an accepted value back in
// the standard format. False means refused, after the user has been told.
bool TfrmBankPayment::edtEttemaksSumValidate()
{
    const TPaymentPrepaymentTyped typed = PaymentPrepaymentTyped(
        edtEttemaksSum->text(), ReverseDirection(), [this](const QString& text) { return T(text); });
    if (typed.Refusal.isEmpty()) {
        if (typed.Reformat)
            edtEttemaksSum->setText(FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), typed.Value));
        return true;
    }
    // Text that is refused as typed stays for the user to mend; against the sign rule the field is zero.
    if (!typed.KeepText)
        edtEttemaksSum->setText(FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), 0));
    Say(typed.Refusal);
    // Leaves a mark of the refusal beyond the return value. The totals are recalculated afterwards
    // because the field may just have been set to zero.
    SaveFailed = true;
    RecalcTotals();
    return false;
}

// Lists the open items when the box is ticked. Clearing it empties the list only for a new
// payment; the rows of an existing payment stay.
void TfrmBankPayment::DebtFilterChanged()
{
    if (DebtFilterCheckBox->isHidden() || !Editing())
        return;
    const THourglass busy;
    if (DebtFilterCheckBox->isChecked()) {
        doEditMode();
    } else if (NewPaymentMode && Data && Data->database) {
        Data->database->Execute(QStringLiteral("delete from memory.TEMP_PAYMENTDETAILSB"));
        tblDetails->Refresh();
        RecalcTotals();
    }
}

// Recalculates the texts that the stored lines show in view mode, keyed by line ID for the grid's
// display handlers. The map is cleared before the tests, so a skipped calculation cannot leave
// values of another payment behind.
void TfrmBankPayment::tblDetails1CalcFields()
{
    StoredShown.clear();
    if (Saving || SwitchingMode || !Data || !Data->database || CurrentPaymentId() == 0)
        return;
    for (const TStoredPaymentSettlementLine& line :
         StoredPaymentSettlements(*Data->database, CurrentPaymentId(), BankItemsLocalization(),
                                  OpenItemQuery(), [this](const QString& text) { return T(text); }))
        StoredShown[line.Id] = line.Shown;
}

// ---- Shared with the cash payment window ----

std::optional<QString> PaymentItemRowRefusal(TDataSet& items, int line, QVariant& typed,
                                             const std::function<QString(const QString&)>& translate)
{
    // The description and sums below come from the dataset's current record, so it must stand on
    // the row being checked; the line number does not move it. Unreadable text is refused before
    // any of them is looked at.
    const TTypedAmount read = ReadTypedAmount(typed, line, PaymentPostingText::AmountField, translate);
    if (!read.Taken())
        return read.Refusal;
    const double value = read.Value;
    // Hands the number back to the caller, which stores this instead of the typed text, even if
    // the item's own rules refuse it afterwards.
    typed = value;
    TPaymentItemAmountRow row;
    row.Description = items.FieldByName(QStringLiteral("DESCRIPTION"))->AsString();
    row.Archived = items.FieldByName(QStringLiteral("Arhiivis"))->AsString() == QLatin1String("X");
    row.TotalSum = items.FieldByName(QStringLiteral("TOTALSUM"))->AsFloat();
    row.OldUnpaid = items.FieldByName(QStringLiteral("OLD_UNPAID"))->AsFloat();
    row.OldPaid = items.FieldByName(QStringLiteral("OLD_PAID"))->AsFloat();
    row.Line = line;
    return PaymentItemAmountRefusal(row, value, translate);
}

TPaymentLineFactor PaymentLineFactor(const QVariant& typed, bool isPrice, double other, int line,
                                     const std::function<QString(const QString&)>& translate)
{
    // Reads a typed price or quantity. Text is parsed and refused if it is not a number, blank or
    // null counts as 0, and any other value is converted directly.
    TPaymentLineFactor out;
    double value = 0;
    if (typed.typeId() == QMetaType::QString) {
        const QString text = typed.toString();
        const TTypedNumber reading = ReadTypedNumber(text);
        if (reading.Kind != TTypedNumberKind::Empty && !reading.IsNumber()) {
            // The message names the line and the Price or Quantity column. Value is left unset
            // here, so callers must look at Refusal first.
            out.Refusal = TypedNumberRefusal(
                reading, text, LineFieldCaption(line, isPrice ? "Price" : "Quantity", translate), translate);
            return out;
        }
        value = reading.Value;
    } else if (typed.isValid() && !typed.isNull()) {
        value = typed.toDouble();
    }
    // The other factor takes part in working out the final value. Prices are rounded to steps of
    // 0.01, quantities to the finer 0.001.
    out.Value = isPrice ? TData::RoundToStep(BankLinePriceOf(value, other), 0.01)
                        : TData::RoundToStep(BankLineQuantityOf(value, other), 0.001);
    return out;
}

// Stores amount, open sum and mark in one post, so that the row never holds an amount with an
// outdated open sum. It needs an active dataset with a current row.
void PutPaymentItemSettled(TDataSet& items, const TPaymentItemSettled& settled)
{
    // A row already being edited or inserted continues in that state; Edit is called only from
    // browse.
    if (items.State() == dsBrowse)
        items.Edit();
    items.FieldByName(QStringLiteral("SUMMA"))->SetAsFloat(settled.Summa);
    items.FieldByName(QStringLiteral("UNPAID"))->SetAsFloat(settled.Unpaid);
    items.FieldByName(QStringLiteral("OK"))->SetAsString(settled.Ok);
    items.Post();
}

// Reads the prepayment and applies the sign rule: not negative in the normal direction, not
// positive in reverse. Zero passes in both. For -5 in the normal direction, Refusal is set and
// KeepText stays false, so the caller replaces the text with zero; unreadable text sets KeepText
// instead.
TPaymentPrepaymentTyped PaymentPrepaymentTyped(const QString& text, bool reverse,
                                               const std::function<QString(const QString&)>& translate)
{
    const TTypedAmount typed = PaymentTypedAmount(text, PaymentSaveText::PrepaymentField, translate);
    TPaymentPrepaymentTyped out;
    if (!typed.Taken()) {
        out.Refusal = typed.Refusal;
        out.KeepText = true;
        return out;
    }
    out.Value = typed.Value;
    out.Reformat = true;
    if (!reverse && out.Value < 0)
        out.Refusal = translate(QStringLiteral("Prepayment can not be a negative number"));
    else if (reverse && out.Value > 0)
        out.Refusal = translate(QStringLiteral("Prepayment can not be a positive number"));
    return out;
}

namespace {

// The last visible column of a grid.
TGridColumn* PaymentGridLastColumn(TDBGrid* grid)
{
    // Later visible columns overwrite earlier ones, so the order of Columns() decides. With no
    // visible column the result is null.
    TGridColumn* last = nullptr;
    for (TGridColumn* c : grid->Columns())
        if (c->Visible())
            last = c;
    return last;
}

} // namespace

// Moves on to the next item's amount when Enter is pressed in the amount or the last visible
// column. False leaves the key to the caller.
bool PaymentItemsGridEnter(TDBGrid* items, QWidget* afterLast)
{
    TGridColumn* column = items->FocusedColumn();
    TGridColumn* amount = items->ColumnByName(QStringLiteral("View1SUMMA"));
    if (column != amount && column != PaymentGridLastColumn(items))
        return false;
    // Takes over the text being typed before the focus leaves the cell.
    items->PostEditor();
    TDataSet* rows = items->DataSet();
    const int row = items->FocusedRow();
    // Rows count from 0: with three rows, row 1 moves on to row 2, while row 2 is the last and the
    // focus goes to afterLast, if there is one.
    if (rows && row + 1 < rows->RecordCount()) {
        items->SetFocusedRow(row + 1);
        items->SetFocusedColumn(amount);
    } else if (afterLast) {
        afterLast->setFocus();
    }
    return true;
}

// The same for the payment's other lines, except that Enter on the last row appends a new line
// instead of leaving the grid.
bool PaymentLinesGridEnter(TDBGrid* lines, const std::function<void()>& append)
{
    TGridColumn* column = lines->FocusedColumn();
    if (column != lines->ColumnByName(QStringLiteral("View2ACCOUNTID")) &&
        column != PaymentGridLastColumn(lines))
        return false;
    lines->PostEditor();
    TDataSet* rows = lines->DataSet();
    const int row = lines->FocusedRow();
    if (rows && row + 1 < rows->RecordCount()) {
        lines->FocusFirstColumn(row + 1);
    } else {
        append();
        // The count is read again after append, so the index is that of the line just added,
        // provided one was added.
        lines->FocusFirstColumn(rows ? rows->RecordCount() - 1 : -1);
    }
    return true;
}
