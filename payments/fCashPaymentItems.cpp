// TfrmCashPayment: the open items listed for a payment, the account lines' defaults, and copies of
// earlier payments (once or as a recurring payment).
#include "app/uData.h"
#include "app/uLocalization.h"
#include "payments/fBankCashPaymentCopy.h"
#include "payments/fCashPayment.h"
#include "payments/uBankPayment.h"
#include "payments/uCashOpenItems.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

namespace {

// The program's localization; a plain one where none was made.
const TLocalization& CashItemsLocalization()
{
    return PaymentWindowLocalization();
}

// The null tests run first, so a window used without a data module or connection gets false here
// instead of a null access.
bool CashItemsDatabaseOpen()
{
    return Data && Data->database && Data->database->Connected();
}

// Writes one field of the working header.
void CashItemsSetHeader(TMemTable* header, const char* field, const QVariant& value)
{
    // A header already in edit or insert state keeps its pending values; only a browsing one is
    // switched to edit. Post then ends either state, so other pending header changes are posted
    // along with this field.
    if (header->State() == dsBrowse)
        header->Edit();
    header->FieldByName(QLatin1String(field))->SetAsVariant(value);
    header->Post();
}

// The stored payment being edited; 0 for a new payment.
int CashItemsEditedPaymentId(const TfrmCashPayment& window)
{
    // Either flag alone is enough to count the payment as new.
    if (window.IsNewPayment || window.NewPaymentMode)
        return 0;
    // The locked payment wins over the current one: locked 0 and current 15 gives 15, locked 12
    // and current 15 gives 12.
    return window.LockedPaymentId != 0 ? window.LockedPaymentId : window.CurrentPaymentId();
}

} // namespace

void TfrmCashPayment::WireItemsAndCopies()
{
    connect(DebtFilterCheckBox, &QCheckBox::toggled, this, [this] { DebtFilterCheckBoxChanged(); });
    WireSettling();
}

// Collects what the open item listing depends on from the working header and the controls. The
// header has to be posted with its partner and currency before this is called, as doEditMode and
// TakePartnerFromRow do.
TPaymentItemQuery TfrmCashPayment::OpenItemQuery() const
{
    TPaymentItemQuery q;
    // Anything other than 1 counts as 0, also when the combo box has no current entry.
    q.PartnerKind = modeCustomerVendor->currentData().toInt() == 1 ? 1 : 0;
    q.PartnerId = HeaderValue("PARTNERID").toInt();
    q.CurrencyId = HeaderValue("CURRENCYID").toInt();
    const QVariant rate = HeaderValue("CURRENCYRATE");
    // A missing or zero rate becomes 1, so the query never carries a rate of 0; a rate of 4.5
    // stays 4.5.
    q.Rate = rate.isNull() || rate.toDouble() == 0 ? 1 : rate.toDouble();
    q.EditedPaymentId = CashItemsEditedPaymentId(*this);
    // An empty payment date falls back to today.
    q.Date = datDate->Date() > 0 ? datDate->Date() : Date();
    SetPaymentItemQueryCompany(q, CashItemsLocalization(), Data);
    return q;
}

// Gives the ID that working rows are stored under: the stored payment under edit, else the ID of
// the working header row, else 0 when there is no such row.
int TfrmCashPayment::WorkingPaymentId() const
{
    if (const int edited = CashItemsEditedPaymentId(*this))
        return edited;
    return tblPayments->Active() && !tblPayments->IsEmpty()
               ? tblPayments->FieldByName(QStringLiteral("ID"))->AsInteger()
               : 0;
}

// Turns the window to editing and lists the open items for the header's partner, currency and
// date. It also serves as the reload after the partner changed, so values given on the rows must
// be kept by the caller, as TakePartnerFromRow does.
void TfrmCashPayment::doEditMode()
{
    if (SwitchingMode || !isVisible() || !CashItemsDatabaseOpen())
        return;
    if (FormState != QLatin1String(CashPaymentState::OpeningForm) &&
        FormState != QLatin1String(CashPaymentState::Inserting))
        Modified = true;
    // Inserting is not among these states: a new payment goes on to load its items, though the
    // test above leaves Modified alone for it.
    for (const char* stop :
         {CashPaymentState::OpeningForm, CashPaymentState::Opened, CashPaymentState::Deleting})
        if (FormState == QLatin1String(stop))
            return;
    if (Header() != tblPayments || !tblPayments->Active() || tblPayments->IsEmpty())
        return;
    TDatabase& db = *Data->database;
    const TDateTime date = datDate->Date() > 0 ? datDate->Date() : Date();
    if (edtEttemaks->text().isEmpty()) {
        edtEttemaks->setText(T(QStringLiteral("Prepayment")));
        edtEttemaksPaidId = QStringLiteral("0");
    }
    TintPartnerField();
    // The state stays Editing until the load is done. The row handlers of the items grid
    // recalculate only in Edited or Inserted, so rows moving during the load cause no totals from
    // a half-filled list.
    FormState = QLatin1String(CashPaymentState::Editing);
    btnSave->setEnabled(true);
    btnCancel->setEnabled(true);
    btnOK->setEnabled(true);
    btnOpen->setEnabled(false);
    btnPrev->setEnabled(false);
    btnNext->setEnabled(false);
    btnGridToEdit();
    // The currency must be in the header before OpenItemQuery reads it below; a payment without
    // one takes the base currency of its date.
    if (HeaderValue("CURRENCYID").toInt() == 0)
        CashItemsSetHeader(tblPayments, "CURRENCYID", Data->GetBaseCurrencyId(date));
    const THourglass busy;
    // A row still being edited is ended before the load works on the database; the Refresh after
    // it brings the loaded rows into the dataset.
    tblDetails->CheckBrowseMode();
    TCashItemsLoad load;
    load.Kind = PaymentKind;
    load.Query = OpenItemQuery();
    // The partner type is looked up only when a partner is chosen.
    load.PartnerTaxCollector = load.Query.PartnerId != 0 && GetPartnerType(load.Query.PartnerId) == 3;
    load.HeaderId = WorkingPaymentId();
    LoadCashPaymentItems(db, load, CashItemsLocalization(), [this](const QString& text) { return T(text); });
    tblDetails->Refresh();
    ItemsLoaded = true;
    // A payment always offers at least one account line to type into when its line table is open.
    if (tblWith->Active() && tblWith->IsEmpty())
        doAppendWith();
    tblDetails->First();
    btnGridToEdit();
    FormState = QLatin1String(CashPaymentState::Edited);
    RecalcTotals();
    tblDetails->First();
    // The partner column while the items of all partners are listed.
    const TCashItemsPartnerColumn shown =
        CashItemsPartnerColumn(PaymentKind, load.Query.PartnerKind, !tblDetails->IsEmpty(),
                               lookClient->isEnabled(), load.Query.PartnerId != 0);
    TGridColumn* partner = View1->ColumnByName(QStringLiteral("View1PARTNERID"));
    if (shown.Shown) {
        partner->SetKind(TColumnKind::ckLookup);
        TDataSource* list = ListSource(shown.List);
        // Without a list source the column keeps no list dataset.
        partner->ListDataSet = list ? list->DataSet() : nullptr;
        partner->ListKeyField = QStringLiteral("AutoInc");
        partner->ListFieldName = QStringLiteral("Company");
        partner->SetReadOnly(true);
        partner->SetCaption(T(QLatin1String(shown.Caption)));
    }
    // Set on each load, so the column also disappears again once the list is down to one partner.
    partner->SetVisible(shown.Shown);
}

// Ticking lists the items anew. Unticking empties the list only for a new payment; a stored
// payment keeps its rows.
void TfrmCashPayment::DebtFilterCheckBoxChanged()
{
    // Once the box is hidden, by a settled amount or a copied payment, its changes have no effect.
    if (DebtFilterCheckBox->isHidden() || !Editing() || !CashItemsDatabaseOpen())
        return;
    const THourglass busy;
    if (DebtFilterCheckBox->isChecked()) {
        doEditMode();
    } else if (IsNewPayment || NewPaymentMode) {
        // The row edit is ended first, so no pending row is posted into the table after it was
        // emptied.
        tblDetails->CheckBrowseMode();
        Data->database->Execute(QStringLiteral("delete from %1").arg(QLatin1String(CashItemsWorkingTable)));
        tblDetails->Refresh();
        View1->ColumnByName(QStringLiteral("View1PARTNERID"))->SetVisible(false);
        RecalcTotals();
    }
}

// Adds an account line to the working table, handing over the header comment and the description
// of the current line, which is empty when there are no lines.
void TfrmCashPayment::doAppendWith()
{
    if (!Editing() || !tblWith->Active() || !CashItemsDatabaseOpen())
        return;
    tblWith->CheckBrowseMode();
    const QString current =
        tblWith->IsEmpty() ? QString() : tblWith->FieldByName(QStringLiteral("DESCRIPTION"))->AsString();
    const int key =
        AppendWorkingAccountLine(*Data->database, CashWorkingLinesPlace(), WorkingPaymentId(),
                                 HeaderValue("COMMENT").toString(), current, Data->GetMachineId());
    tblWith->Refresh();
    // The refreshed dataset is moved to the new row by its key, so that typing goes on there.
    tblWith->Locate(QStringLiteral("ID"), key);
}

// ---- Copies ----

void TfrmCashPayment::btnNewRecurringClick()
{
    SaveFirst = false;
    AddRecurringPayment();
}

// Copies into the payment already being entered; btnNewRecurringClick starts a new one first.
// SaveFirst carries that choice to AddRecurringPayment.
void TfrmCashPayment::btnRecurringClick()
{
    SaveFirst = true;
    AddRecurringPayment();
}

// Fills the working payment from an earlier one chosen in the dialog. The copy is written straight
// to the database, so pending edits are ended before it and both tables are refreshed after it;
// then doEditMode lists the items for the copied partner.
void TfrmCashPayment::AddRecurringPayment()
{
    if (!SaveFirst)
        btnAddNewClick();
    // Only a new payment being entered takes a copy (not a stored one under edit, nor nothing when New
    // was refused).
    if (!Editing() || !(IsNewPayment || NewPaymentMode) || Header() != tblPayments ||
        !tblPayments->Active() || tblPayments->IsEmpty() || !CashItemsDatabaseOpen())
        return;
    CopyDialog->datDate->SetDate(datDate->Date() > 0 ? datDate->Date() : Date());
    CopyDialog->BankMode = false;
    // A dialog closed with OK but flagged as cancelled also leaves the payment untouched.
    if (CopyDialog->ShowModal() != mrOk || CopyDialog->Cancelled)
        return;
    const THourglass busy;
    DebtFilterCheckBox->hide();
    const TBankPaymentCopySelection chosen = CopyDialog->Selection;
    // The partner kind and list first: the header's partner is then one the list holds.
    const int partnerKind = chosen.RelationType != 0 ? 1 : 0;
    const int item = modeCustomerVendor->findData(partnerKind);
    // findData gives -1 for a kind the combo box does not hold; the selection then stays as it is.
    if (item >= 0)
        modeCustomerVendor->setCurrentIndex(item);
    BindPartnerList(CashPaymentPartnerList(PaymentKind, partnerKind));
    tblPayments->CheckBrowseMode();
    tblWith->CheckBrowseMode();
    CopyCashPaymentIntoWorking(*Data->database, chosen, CopyDialog->datDate->Date());
    tblPayments->Refresh();
    tblWith->Refresh();
    tblWith->First();
    Modified = true;
    // The rate is typed only for a currency other than the base currency of the payment date.
    const TDateTime date = datDate->Date() > 0 ? datDate->Date() : Date();
    edtRate->setEnabled(chosen.CurrencyId != Data->GetBaseCurrencyId(date));
    TintPartnerField();
    // Has to come after the refresh, because the item query reads the partner, currency and rate
    // from the header.
    doEditMode();
    edtSum->setFocus();
}
