/*
 * Lists the bank payments that are not deleted and keeps the list and the payment editor on the
 * same record. ReadRows opens the rows and puts the cursor on the editor's payment; StepRow moves
 * the cursor by one and FollowInEditor then makes the editor show that payment. If it cannot be
 * found there, the data is taken to have been changed elsewhere, and both sides are reloaded. The
 * two windows know each other through global pointers, and most methods allow for the editor being
 * absent.
 */
#include "payments/fBankPaymentOpen.h"

#include "app/uData.h"
#include "payments/fBankPayment.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uUi.h"

#include <iterator>

// Set by the constructor and cleared by the destructor, so it is null while no such list exists.
TfrmBankPaymentOpen* frmBankPaymentOpen = nullptr;

namespace {

TRegisterSetup BankPaymentListSetup()
{
    TRegisterSetup s;
    s.Name = QStringLiteral("frmBankPaymentOpen");
    s.Caption = QStringLiteral("Bank Payments");
    s.Section = QStringLiteral("BankPaymentOpen");
    s.LayoutFile = QStringLiteral("grid_openpaymentB.ini");
    s.PlacementFile = QStringLiteral("forms2.ini");
    s.HelpTopic = QStringLiteral("3");
    s.CountField = QStringLiteral("ID");
    return s;
}

// One table serves two passes: the constructor builds the columns from it, and FormCreate finds
// them again by name to set translated captions. The array is static, so the returned pointer
// stays valid.
const TPaymentListColumn* BankPaymentListColumns(int& count)
{
    static const TPaymentListColumn columns[] = {
        {"colDate", "DATE", "Date", 87},
        {"colDocNo", "DOCNO", "Doc. No.", 90},
        {"colBank", "BANKID", "Bank Account", 92},
        {"colPartner", "PARTNERID", "Customer / Vendor", 163},
        {"colSumma", "SUMMA", "Amount", 80},
        {"colCurrency", "CURRENCYID", "Currency", 77},
        {"colBatchInfo", "BATCHINFO", "Transaction", 80},
    };
    count = int(std::size(columns));
    return columns;
}

const char* const BankPaymentChangedText =
    "Bank Payments have been changed by another user. Click OK to refresh your database";

} // namespace

// The columns and their look-up keys are set up before CreateForm, since creating the form works
// on existing columns.
TfrmBankPaymentOpen::TfrmBankPaymentOpen(QWidget* owner) : TfrmPaymentListBase(owner, BankPaymentListSetup())
{
    frmBankPaymentOpen = this;
    int count = 0;
    const TPaymentListColumn* columns = BankPaymentListColumns(count);
    AddListColumns(columns, count);
    Grid->ColumnByName(QStringLiteral("colDate"))->SetKind(TColumnKind::ckDate);
    LookupColumn("colBank", "ID", "BANKNAME");
    LookupColumn("colPartner", "AutoInc", "Company");
    LookupColumn("colCurrency", "ID", "CODE");
    TGridColumn* amount = Grid->ColumnByName(QStringLiteral("colSumma"));
    amount->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    amount->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    resize(640, 420);
    CreateForm();
}

TfrmBankPaymentOpen::~TfrmBankPaymentOpen()
{
    // A newer list may have taken over the pointer already; it must not be cleared then.
    if (frmBankPaymentOpen == this)
        frmBankPaymentOpen = nullptr;
}

void TfrmBankPaymentOpen::FormCreate()
{
    RefreshPending = false;
    TfrmRegisterBase::FormCreate(); // translates, then restores the layout
    int count = 0;
    const TPaymentListColumn* columns = BankPaymentListColumns(count);
    // Set after the inherited FormCreate, so that these translated captions are the ones that
    // remain.
    for (int i = 0; i < count; ++i)
        Grid->ColumnByName(QLatin1String(columns[i].Name))->SetCaption(T(QLatin1String(columns[i].Caption)));
    TGridSummary sum;
    sum.Kind = TSummaryKind::skSum;
    sum.FieldName = QStringLiteral("SUMMA");
    sum.Format = QStringLiteral(",0.00;-,0.00");
    Grid->AddSummary(sum);
    ReadRows();
}

void TfrmBankPaymentOpen::FormShow()
{
    SetCaption(T(QStringLiteral("Bank Payments")));
    ReadRows();
}

QString TfrmBankPaymentOpen::ChangedText() const
{
    return QLatin1String(BankPaymentChangedText);
}

// Attaches the look-up lists, opens those still closed and then reads the payments, so that bank,
// partner and currency ids can be shown as names. Without a database it does nothing.
void TfrmBankPaymentOpen::ReadRows()
{
    if (!Data || !Data->database)
        return;
    Grid->ColumnByName(QStringLiteral("colBank"))->ListDataSet = Data->tblBanks;
    Grid->ColumnByName(QStringLiteral("colPartner"))->ListDataSet = Data->tblPartners;
    Grid->ColumnByName(QStringLiteral("colCurrency"))->ListDataSet = Data->tblCurrencies;
    for (TTable* list : {Data->tblBanks, Data->tblPartners, Data->tblCurrencies})
        if (list && !list->Active())
            list->Open();
    OpenRows(QStringLiteral("(CASHID=0) AND (ISDELETED = 0)"));
    if (frmBankPayment && frmBankPayment->CurrentPaymentId())
        FocusPayment(frmBankPayment->CurrentPaymentId());
    // Done last, because the total under the amount column has to cover the rows just read.
    Grid->RecalcSummaries();
}

// Steps to the previous or next payment on behalf of the editor. False means there was no row to
// step to, true that a step was made, even if the data then had to be reloaded.
bool TfrmBankPaymentOpen::StepRow(int step)
{
    if (!tblList->Active())
        ReadRows();
    // The user may have moved the cursor in the list meanwhile; the step must start from the
    // payment the editor shows.
    if (frmBankPayment)
        FocusPayment(frmBankPayment->CurrentPaymentId());
    const int row = FocusedRow();
    // No focused row, or an end of the list: with five rows, a forward step from row 4 stops here.
    // The editor is still refreshed, so its buttons match the position.
    if (row < 0 || (step < 0 && row < 1) || (step > 0 && row >= RowCount() - 1)) {
        if (frmBankPayment) {
            frmBankPayment->doScroll();
            frmBankPayment->SetPrevNext();
        }
        return false;
    }
    if (step < 0)
        tblList->Prior();
    else
        tblList->Next();
    if (!FollowInEditor()) {
        Say(QLatin1String(BankPaymentChangedText));
        ReloadAfterChange();
    }
    return true;
}

// Shows the focused payment in the editor. A payment not found at first may be newer than the
// editor's data, so it is refreshed once and searched again before false is returned.
bool TfrmBankPaymentOpen::FollowInEditor()
{
    if (!frmBankPayment || FocusedId() == 0)
        return false;
    if (!frmBankPayment->LocatePayment(FocusedId())) {
        frmBankPayment->tblPayments1->Refresh();
        if (!frmBankPayment->LocatePayment(FocusedId()))
            return false;
    }
    frmBankPayment->doScroll();
    return true;
}

void TfrmBankPaymentOpen::SetEditorSteps()
{
    if (frmBankPayment)
        frmBankPayment->SetPrevNext();
}

bool TfrmBankPaymentOpen::FocusedPaymentGone()
{
    // Without an editor there is nothing to compare with, and the payment does not count as gone.
    return frmBankPayment && !frmBankPayment->LocatePayment(FocusedId());
}

// Refreshes the editor's data before the list, so that FollowInEditor looks up the focused payment
// in current rows. The step buttons are set last, when the final position is known.
void TfrmBankPaymentOpen::ReloadAfterChange()
{
    const THourglass busy;
    if (frmBankPayment) {
        frmBankPayment->btnRefreshDataClick();
        frmBankPayment->tblPayments1->Refresh();
    }
    tblList->Refresh();
    if (!tblList->IsEmpty())
        FollowInEditor();
    if (frmBankPayment)
        frmBankPayment->SetPrevNext();
}
