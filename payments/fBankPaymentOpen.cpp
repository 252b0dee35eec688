#include "payments/fBankPaymentOpen.h"

#include "app/fMainStyles.h"
#include "app/uData.h"
#include "payments/fBankPayment.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uUi.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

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

struct TBankPaymentListColumn {
    const char* Name;
    const char* Field;
    const char* Caption;
    int Width;
};
const TBankPaymentListColumn BankPaymentListColumns[] = {
    {"colDate", "DATE", "Date", 87},
    {"colDocNo", "DOCNO", "Doc. No.", 90},
    {"colBank", "BANKID", "Bank Account", 92},
    {"colPartner", "PARTNERID", "Customer / Vendor", 163},
    {"colSumma", "SUMMA", "Amount", 80},
    {"colCurrency", "CURRENCYID", "Currency", 77},
    {"colBatchInfo", "BATCHINFO", "Transaction", 80},
};

const char* const BankPaymentChangedText =
    "Bank Payments have been changed by another user. Click OK to refresh your database";

} // namespace

TfrmBankPaymentOpen::TfrmBankPaymentOpen(QWidget* owner) : TfrmRegisterBase(owner, BankPaymentListSetup())
{
    frmBankPaymentOpen = this;
    SetDefaultCloseAction(TCloseAction::caHide);
    btnNew->hide();
    btnDel->hide();
    btnRefresh = AddCommand("btnRefresh", QStringLiteral("Refresh"), [this] { btnRefreshClick(); });
    tblList = new TTable(this);
    tblList->SetName(QStringLiteral("tblList"));
    tblList->SetTableName(QStringLiteral("PAYMENTS"));
    tblList->SetIndexFieldNames(QStringLiteral("DATE;ID"));
    tblList->SetReadOnly(true);
    BindDataSet(tblList);
    for (const TBankPaymentListColumn& c : BankPaymentListColumns)
        Grid->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), QLatin1String(c.Caption), c.Width);
    Grid->ColumnByName(QStringLiteral("colDate"))->SetKind(TColumnKind::ckDate);
    const auto lookup = [this](const char* column, const char* key, const char* shown) {
        TGridColumn* c = Grid->ColumnByName(QLatin1String(column));
        c->SetKind(TColumnKind::ckLookup);
        c->ListKeyField = QLatin1String(key);
        c->ListFieldName = QLatin1String(shown);
    };
    lookup("colBank", "ID", "BANKNAME");
    lookup("colPartner", "AutoInc", "Company");
    lookup("colCurrency", "ID", "CODE");
    TGridColumn* amount = Grid->ColumnByName(QStringLiteral("colSumma"));
    amount->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    amount->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ApplySharedGridStyles(*Grid, TGridStyleSet::Normal, true);
    Grid->OnDblClick = [this](TDBGrid*) { OpenGridDblClick(); };
    Grid->OnCellClick = [this](TDBGrid*, int, TGridColumn*) { OpenGridCellClick(); };
    Grid->OnKeyUp = [this](TDBGrid*, QKeyEvent* key) { OpenGridKeyUp(key); };
    Timer1 = new TTimer(this, QStringLiteral("Timer1"), 200, false);
    Timer1->OnTimer = [this](TTimer*) { Timer1Timer(); };
    resize(640, 420);
    CreateForm();
}

TfrmBankPaymentOpen::~TfrmBankPaymentOpen()
{
    if (frmBankPaymentOpen == this)
        frmBankPaymentOpen = nullptr;
}

void TfrmBankPaymentOpen::FormCreate()
{
    RefreshPending = false;
    TfrmRegisterBase::FormCreate(); // translates, then restores the layout
    for (const TBankPaymentListColumn& c : BankPaymentListColumns)
        Grid->ColumnByName(QLatin1String(c.Name))->SetCaption(T(QLatin1String(c.Caption)));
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

void TfrmBankPaymentOpen::FormClose(TCloseAction& action)
{
    TfrmRegisterBase::FormClose(action); // stores the layout
    action = TCloseAction::caHide;
}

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
    tblList->SetDatabase(Data->database);
    tblList->SetFilter(QStringLiteral("(CASHID=0) AND (ISDELETED = 0)"));
    tblList->SetFiltered(true);
    if (tblList->Active())
        tblList->Refresh();
    else
        tblList->Open();
    if (frmBankPayment && frmBankPayment->CurrentPaymentId())
        FocusPayment(frmBankPayment->CurrentPaymentId());
    Grid->RecalcSummaries();
}

int TfrmBankPaymentOpen::FocusedId() const
{
    return tblList->Active() && !tblList->IsEmpty() ? tblList->FieldByName(QStringLiteral("ID"))->AsInteger()
                                                    : 0;
}

int TfrmBankPaymentOpen::FocusedRow() const
{
    return tblList->Active() && !tblList->IsEmpty() ? tblList->RecNo() - 1 : -1;
}

int TfrmBankPaymentOpen::RowCount() const
{
    return tblList->Active() ? tblList->RecordCount() : 0;
}

bool TfrmBankPaymentOpen::FocusPayment(int id)
{
    if (!tblList->Active())
        ReadRows();
    if (!tblList->Active())
        return false;
    if (FocusedId() == id)
        return true;
    if (tblList->Locate(QStringLiteral("ID"), id))
        return true;
    tblList->Refresh();
    return tblList->Locate(QStringLiteral("ID"), id);
}

bool TfrmBankPaymentOpen::StepRow(int step)
{
    if (!tblList->Active())
        ReadRows();
    if (frmBankPayment)
        FocusPayment(frmBankPayment->CurrentPaymentId());
    const int row = FocusedRow();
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

void TfrmBankPaymentOpen::OpenGridCellClick()
{
    if (!FollowInEditor()) {
        RefreshPending = true;
        Timer1->SetEnabled(true);
        return;
    }
    if (frmBankPayment)
        frmBankPayment->SetPrevNext();
}

void TfrmBankPaymentOpen::OpenGridKeyUp(QKeyEvent* key)
{
    if (FocusedId() != 0 && frmBankPayment && !frmBankPayment->LocatePayment(FocusedId())) {
        ProcessMessages();
        btnRefreshClick();
        return;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        btnEditClick();
    if (FollowInEditor() && frmBankPayment)
        frmBankPayment->SetPrevNext();
}

void TfrmBankPaymentOpen::Timer1Timer()
{
    Timer1->SetEnabled(false);
    Say(QLatin1String(BankPaymentChangedText));
    ProcessMessages();
    btnRefreshClick();
    RefreshPending = false;
}

void TfrmBankPaymentOpen::btnRefreshClick()
{
    ReloadAfterChange();
}

void TfrmBankPaymentOpen::OpenGridDblClick()
{
    if (!RefreshPending)
        btnEditClick();
}

void TfrmBankPaymentOpen::btnEditClick()
{
    FollowInEditor();
    Close();
}

void TfrmBankPaymentOpen::ListEnabled(bool enabled)
{
    Grid->setEnabled(enabled);
    btnRefresh->setEnabled(enabled);
}

void TfrmBankPaymentOpen::ClearGridFilter()
{
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(Grid->View(), &escape);
}
