/*
 * Runs the pick list that steers the cash payment window: the rows of one payment kind are read
 * through a filter, and the focused row decides which payment the window shows. ReadRows is the
 * central path, taken on creation, on showing, on a change of kind and on refresh or reload. List
 * and window find each other through the globals CashPaymentList and frmCashPayment, and the
 * window is tested for null before it is used. The amounts of the rows end in a footer text by
 * currency.
 */
#include "payments/fCashPaymentOpen.h"

#include "app/fMain.h"
#include "app/uData.h"
#include "payments/uCashPayment.h"
#include "payments/uCashPaymentShow.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uUi.h"
#include "app/uMainRoutines.h"

#include <QLabel>
#include <QMap>
#include <iterator>

TfrmCashPaymentOpen* frmCashPaymentOpen = nullptr;

namespace {

TRegisterSetup CashPaymentListSetup()
{
    TRegisterSetup s;
    s.Name = QStringLiteral("frmCashPaymentOpen");
    s.Caption = QStringLiteral("Cash payments");
    s.Section = QStringLiteral("CashPaymentOpen");
    s.LayoutFile = QStringLiteral("grid_openpaymentC.ini");
    s.PlacementFile = QStringLiteral("forms.ini");
    s.HelpTopic = QStringLiteral("4");
    s.CountField = QStringLiteral("ID");
    return s;
}

// The names are the keys for the ColumnByName and LookupColumn calls below, so renaming a column
// means changing those calls too. FormCreate takes the captions from here again.
const TPaymentListColumn CashPaymentListColumns[] = {
    {"colDate", "DATE", "Date", 87},
    {"colDocNo", "DOCNO", "Doc. No.", 90},
    {"colCash", "CASHID", "Cash Account", 110},
    {"colPartner", "PARTNERID", "Customer / Vendor", 163},
    {"colSumma", "SUMMA", "Amount", 110},
    {"colCurrency", "CURRENCYID", "Currency", 77},
    {"colBatchInfo", "BATCHINFO", "Transaction", 80},
};

// Folds a kind outside 0 to 2 into 0, so FKind holds one of three values: 2 stays 2, while 3 and
// -1 become 0.
int CashPaymentListKindOf(int kind)
{
    return kind >= 0 && kind <= 2 ? kind : 0;
}

} // namespace

// Registers the list in both globals and starts with the window's kind, or with 0 when there is no
// window yet.
TfrmCashPaymentOpen::TfrmCashPaymentOpen(QWidget* owner) : TfrmPaymentListBase(owner, CashPaymentListSetup())
{
    frmCashPaymentOpen = this;
    CashPaymentList = this;
    FKind = CashPaymentListKindOf(frmCashPayment ? frmCashPayment->PaymentKind : 0);
    AddListColumns(CashPaymentListColumns, int(std::size(CashPaymentListColumns)));
    Grid->ColumnByName(QStringLiteral("colDate"))->SetKind(TColumnKind::ckDate);
    LookupColumn("colCash", "ID", "NAME");
    LookupColumn("colPartner", "AutoInc", "Company");
    LookupColumn("colCurrency", "ID", "CODE");
    TGridColumn* amount = Grid->ColumnByName(QStringLiteral("colSumma"));
    amount->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    amount->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetHelpHandler([this] { Action1Execute(); });
    resize(680, 420);
    CreateForm();
}

// Each global is cleared only while it still points here, so destroying an older list does not
// unhook a newer one that has registered itself since.
TfrmCashPaymentOpen::~TfrmCashPaymentOpen()
{
    if (CashPaymentList == this)
        CashPaymentList = nullptr;
    if (frmCashPaymentOpen == this)
        frmCashPaymentOpen = nullptr;
}

// Needs the columns the constructor added, because each is looked up by name and used at once.
void TfrmCashPaymentOpen::FormCreate()
{
    RefreshPending = false;
    TfrmRegisterBase::FormCreate(); // translates, then restores the layout
    // The captions in the user's language whatever the restored layout held.
    for (const TPaymentListColumn& c : CashPaymentListColumns)
        Grid->ColumnByName(QLatin1String(c.Name))->SetCaption(T(QLatin1String(c.Caption)));
    SetKindTexts();
    TGridSummary sum;
    sum.Kind = TSummaryKind::skSum;
    sum.FieldName = QStringLiteral("SUMMA");
    sum.Format = QStringLiteral(",0.00;-,0.00");
    FAmountSummary = Grid->AddSummary(sum);
    // Set before ReadRows, so the callback is already in place when the first read recalculates
    // the summaries.
    Grid->OnAfterSummary = [this](TDBGrid*) { WriteAmountFooter(); };
    ReadRows();
}

void TfrmCashPaymentOpen::FormShow()
{
    SetKindTexts();
    ReadRows();
}

// FormCreate calls this after writing the table's captions, so the kind's own wording for the cash
// and partner columns replaces the general one.
void TfrmCashPaymentOpen::SetKindTexts()
{
    const TCashPaymentKindSettings& kind = CashPaymentKindSettings(FKind);
    SetCaption(T(QLatin1String(kind.ListCaption)));
    Grid->ColumnByName(QStringLiteral("colCash"))->SetCaption(T(QLatin1String(kind.ListCashColumn)));
    Grid->ColumnByName(QStringLiteral("colPartner"))->SetCaption(T(QLatin1String(kind.ListPartnerColumn)));
}

QString TfrmCashPaymentOpen::ChangedText() const
{
    return QLatin1String(CashPaymentsChangedText);
}

// Without a database the grid keeps what it has. Otherwise the lookup tables are attached and
// opened before the rows are loaded, and the focus then goes to the window's payment if it has
// one.
void TfrmCashPaymentOpen::ReadRows()
{
    if (!Data || !Data->database)
        return;
    Grid->ColumnByName(QStringLiteral("colCash"))->ListDataSet = Data->tblCash;
    Grid->ColumnByName(QStringLiteral("colPartner"))->ListDataSet = Data->tblPartners;
    Grid->ColumnByName(QStringLiteral("colCurrency"))->ListDataSet = Data->tblCurrencies;
    for (TTable* list : {Data->tblCash, Data->tblPartners, Data->tblCurrencies})
        if (list && !list->Active())
            list->Open();
    OpenRows(BuildCashPaymentFilter(*Data->database, FKind).Text);
    if (frmCashPayment && frmCashPayment->CurrentPaymentId())
        FocusPayment(frmCashPayment->CurrentPaymentId());
    Grid->RecalcSummaries();
}

// FKind must change first, since both the texts and the row filter are taken from it.
void TfrmCashPaymentOpen::KindChanged(int kind)
{
    FKind = CashPaymentListKindOf(kind);
    SetKindTexts();
    ReadRows();
}

void TfrmCashPaymentOpen::RefreshRows()
{
    RefreshInProgress = true;
    // Remembered before reading because ReadRows moves the focus to the window's payment. With the
    // list on 12 and the window on 15, the read focuses 15 and the call below goes back to 12.
    const int focused = FocusedId();
    ReadRows();
    if (focused != 0)
        FocusPayment(focused);
    RefreshInProgress = false;
}

// Returns false when there is no focused row or no neighbour in that direction. With three rows,
// stepping back from row 0 or forward from row 2 is refused. The size of the step does not matter:
// -3 moves back one row, as -1 does.
bool TfrmCashPaymentOpen::MoveFocus(int step)
{
    if (!tblList->Active())
        ReadRows();
    const int row = FocusedRow();
    if (row < 0 || (step < 0 && row < 1) || (step > 0 && row >= RowCount() - 1))
        return false;
    if (step < 0)
        tblList->Prior();
    else
        tblList->Next();
    return true;
}

bool TfrmCashPaymentOpen::ListVisible() const
{
    return isVisible();
}

void TfrmCashPaymentOpen::CloseList()
{
    Close();
}

// False tells the caller that the window does not show the focused payment: there is no window,
// database or focused row, the payment is empty, or it cannot be located.
bool TfrmCashPaymentOpen::ShowFocused(bool evenEmpty)
{
    const int id = FocusedId();
    if (!frmCashPayment || id == 0 || !Data || !Data->database)
        return false;
    // Tested before the window moves: an emptied payment leaves the window where it was.
    if (!evenEmpty && CashPaymentLostItsLines(*Data->database, id))
        return false;
    if (!frmCashPayment->LocatePayment(id)) {
        if (!frmCashPayment->tblPayments1 || !frmCashPayment->tblPayments1->Active())
            return false;
        // The window's table may have been read before this payment was stored, so it is refreshed
        // and searched once more before giving up.
        frmCashPayment->tblPayments1->Refresh();
        if (!frmCashPayment->LocatePayment(id))
            return false;
    }
    frmCashPayment->doScroll();
    return true;
}

bool TfrmCashPaymentOpen::FollowInEditor()
{
    return ShowFocused(false);
}

void TfrmCashPaymentOpen::SetEditorSteps()
{
    if (frmCashPayment)
        frmCashPayment->SetPrevNext();
}

// Unlike ShowFocused, this tries no refresh: a payment the window cannot locate in its present
// rows counts as gone. Without a window or database nothing is reported.
bool TfrmCashPaymentOpen::FocusedPaymentGone()
{
    if (!frmCashPayment || !Data || !Data->database)
        return false;
    return CashPaymentLostItsLines(*Data->database, FocusedId()) ||
           !frmCashPayment->LocatePayment(FocusedId());
}

// The order matters: shared data, then the window's payments and details, then the list, so that
// ShowFocused looks for the payment in fresh tables.
void TfrmCashPaymentOpen::ReloadAfterChange()
{
    const THourglass busy;
    // The window's refresh of all shared data, then its payments.
    if (frmMain)
        frmMain->btnRefreshAllClick();
    if (frmCashPayment && frmCashPayment->tblPayments1 && frmCashPayment->tblPayments1->Active())
        frmCashPayment->tblPayments1->Refresh();
    if (Data && Data->tblCPaymentDetails && Data->tblCPaymentDetails->Active())
        Data->tblCPaymentDetails->Refresh();
    ReadRows();
    // What is stored now is shown, an emptied payment too: the refresh is not asked again for it.
    if (!tblList->IsEmpty())
        ShowFocused(true);
    SetEditorSteps();
}

void TfrmCashPaymentOpen::Action1Execute()
{
    ::ShowHelpTopic(QLatin1String(CashPaymentKindSettings(FKind).HelpTopic));
}

// Pairs the amount of each row with its currency code and leaves the adding up to
// CashPaymentListTotals. A currency id missing from CURRENCIES gets an empty code. A closed list
// gives an empty text.
QString TfrmCashPaymentOpen::AmountFooterText() const
{
    if (!tblList->Active() || !Data || !Data->database)
        return {};
    QMap<int, QString> codes;
    for (const QVariantList& r :
         Data->database->ExecuteRows(QStringLiteral("select ID, CODE from CURRENCIES")))
        codes.insert(r[0].toInt(), r[1].toString().trimmed());
    std::vector<TCashListAmount> amounts;
    for (int row = 0; row < RowCount(); ++row)
        amounts.push_back({codes.value(Grid->RowValue(row, QStringLiteral("CURRENCYID")).toInt()),
                           Grid->RowValue(row, QStringLiteral("SUMMA")).toDouble()});
    return CashPaymentListTotals(amounts);
}

void TfrmCashPaymentOpen::WriteAmountFooter()
{
    // The footer's labels are the summaries' in their order: the Amount one shows the sums by currency.
    QList<QLabel*> footer;
    for (QLabel* label : Grid->findChildren<QLabel*>())
        if (label->parentWidget() && label->parentWidget() != Grid->View() &&
            label->parentWidget()->parentWidget() == Grid)
            footer << label;
    // value() returns null for an index outside the list, -1 included, so a summary without a
    // label ends at the next test.
    QLabel* amount = footer.value(FAmountSummary);
    if (!amount || FAmountSummary < 0)
        return;
    const QString text = AmountFooterText();
    amount->setText(text);
    amount->setToolTip(text);
}
