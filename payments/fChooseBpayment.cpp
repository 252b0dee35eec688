/*
 * Lists the payment orders of a non-zero amount and hands the picked one back, both in the
 * window's own fields and in the main window. The constructor builds the grid, reads the rows and
 * clears the main window's earlier choice; sorting by a column reads the rows again in the new
 * order. Choosing and escaping both end in Finish, which answers a modal caller through the modal
 * result. A separate function opens a given order in the payment order list, passing its id in the
 * global PaymentOrderToOpen while the command runs.
 */
#include "payments/fChooseBpayment.h"

#include "app/fMain.h"
#include "app/fMainStyles.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uProblemLog.h"
#include "app/uQueries.h"
#include "app/frames/fRegisterBase.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBGrid.h"
#include "app/uMainRoutines.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

namespace {

const char* const ChooseBpaymentSection = "SelectPaymentOrder";
const char* const ChooseBpaymentLayoutFile = "grid_openpaymentBComm.ini";

struct TChooseBpaymentColumn {
    const char* Name;
    const char* Field;
    const char* Caption;
    int Width;
};
// Field is also the key that ChooseBpaymentOrderOf looks up, so a column added here without an
// entry there is shown but does not sort. The constructor finds colDate, colSumma, colSent and
// colCompany by Name, so a rename has to be made in both places.
const TChooseBpaymentColumn ChooseBpaymentColumns[] = {
    {"colCompany", "company", "Customer / Vendor", 127},
    {"colBankName", "bankname", "Bank Account", 99},
    {"colAccountNr", "bankaccountnr", "Account Number", 108},
    {"colDate", "DATE", "Date", 80},
    {"colSumma", "SUMMA", "Amount", 70},
    {"colDocNo", "DOCNO", "Document", 70},
    {"colSent", "SENT", "Added to File", 100},
    {"colComment", "COMMENT", "Notes", 85},
};

// The list's order by a column's field: only these columns sort, by their own SQL names.
QString ChooseBpaymentOrderOf(const QString& field)
{
    // Keys match by exact case: "DATE" gives bpayments.DATE, while "date" is not found and gives
    // an empty order. The values go into the SQL as they stand, so they have to be fixed column
    // names and not text from outside.
    static const std::map<QString, QString> orders = {
        {QStringLiteral("company"), QStringLiteral("contacts.company")},
        {QStringLiteral("bankname"), QStringLiteral("bank.bankname")},
        {QStringLiteral("bankaccountnr"), QStringLiteral("bank.bankaccountnr")},
        {QStringLiteral("DATE"), QStringLiteral("bpayments.DATE")},
        {QStringLiteral("SUMMA"), QStringLiteral("bpayments.SUMMA")},
        {QStringLiteral("DOCNO"), QStringLiteral("bpayments.DOCNO")},
        {QStringLiteral("SENT"), QStringLiteral("bpayments.SENT")},
        {QStringLiteral("COMMENT"), QStringLiteral("bpayments.COMMENT")},
    };
    const auto it = orders.find(field);
    return it == orders.end() ? QString() : it->second;
}

} // namespace

int PaymentOrderToOpen = 0;

bool RunPaymentOrdersCommand(int orderId)
{
    if (!frmMain)
        return false;
    if (TForm* open = frmMain->FindOwnedForm(QStringLiteral("frmBankCom"))) {
        open->Close();
        // A list freed on closing goes before the command looks for an open one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The command takes only its name, so the id travels in the global. It goes back to 0 right
    // after the command, so that a later opening of the list does not pick up this order again.
    PaymentOrderToOpen = orderId;
    const bool ran = frmMain->RunCommand(QStringLiteral("_Suhtleminepangaga1Click"));
    PaymentOrderToOpen = 0;
    return ran;
}

QString PaymentOrderChooserSql(const QString& orderBy)
{
    // The id closes the order, so rows with equal sort values keep a fixed sequence:
    // "bpayments.DATE desc" becomes "order by bpayments.DATE desc, bpayments.id", and an empty
    // orderBy leaves just bpayments.id. The left joins keep an order whose bank, partner or
    // currency row is missing. An order with a null amount fails the comparison and drops out too.
    return QStringLiteral("select bpayments.*, bank.bankname, bank.bankaccountnr, contacts.company, "
                          "currencies.code, currencies.name from bpayments "
                          "left outer join bank on (bpayments.bankid = bank.id) "
                          "left outer join contacts on (bpayments.partnerid = contacts.autoinc) "
                          "left outer join currencies on (bpayments.currencyid = currencies.id) "
                          "where bpayments.summa <> 0 order by ") +
           (orderBy.isEmpty() ? QString() : orderBy + QStringLiteral(", ")) + QStringLiteral("bpayments.id");
}

TfrmChooseBpayment::TfrmChooseBpayment(QWidget* owner) : TForm(owner, QStringLiteral("frmChooseBpayment"))
{
    SetCaption(QStringLiteral("Select Payment Order"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    // Takes a member function pointer, so that one lambda can create and connect each of the three
    // buttons.
    const auto button = [this, bar](const char* name, const char* text, void (TfrmChooseBpayment::*click)()) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(QLatin1String(text));
        connect(b, &QToolButton::clicked, this, [this, click] { (this->*click)(); });
        bar->addWidget(b);
        return b;
    };
    btnEdit = button("btnEdit", "Edit", &TfrmChooseBpayment::btnEditClick);
    btnRefresh = button("btnRefresh", "Refresh", &TfrmChooseBpayment::btnRefreshClick);
    btnHelp = button("btnHelp", "Help", &TfrmChooseBpayment::btnHelpClick);
    bar->addStretch();
    layout->addLayout(bar);

    FSource = new TDataSource(this);
    Grid = new TDBGrid(this, QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    Grid->SetIncSearch(true);
    Grid->SetDataSource(FSource);
    ApplySharedGridStyles(*Grid, TGridStyleSet::Normal, false);
    for (const TChooseBpaymentColumn& c : ChooseBpaymentColumns)
        Grid->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), QLatin1String(c.Caption), c.Width);
    Grid->ColumnByName(QStringLiteral("colDate"))->SetKind(TColumnKind::ckDate);
    TGridColumn* amount = Grid->ColumnByName(QStringLiteral("colSumma"));
    amount->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    amount->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // "Added to File": ticked only for a true flag; an empty one counts as not.
    TGridColumn* sent = Grid->ColumnByName(QStringLiteral("colSent"));
    sent->SetKind(TColumnKind::ckCheck);
    // The footer counts rows by their ID and shows the count under the company column.
    TGridSummary count;
    count.Kind = TSummaryKind::skCount;
    count.FieldName = QStringLiteral("ID");
    count.ColumnName = QStringLiteral("colCompany");
    Grid->AddSummary(count);
    Grid->SetFooterVisible(true);
    // Sorting goes through a new query, which is why the handler passes on the column's field and
    // direction.
    Grid->OnSort = [this](TGridColumn* column, bool descending) {
        SortOrders(column->FieldName(), descending);
    };
    Grid->OnDblClick = [this](TDBGrid*) { btnEditClick(); };
    Grid->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            btnEditClick();
            handled = true;
        } else if (key->key() == Qt::Key_Escape) {
            CloseWithoutChoice();
            handled = true;
        }
    };
    layout->addWidget(Grid, 1);
    AddHelpKey(this, [this] { btnHelpClick(); });
    resize(727, 347);

    if (Data)
        Data->TranslateForm(this, QLatin1String(ChooseBpaymentSection));
    // Read here and not at showing, so Loaded, RowCount and LocateOrder already work on a window
    // that has not been shown. The empty order lists the rows by id.
    ReadOrders(QString());
    // A new showing starts without a choice.
    if (frmMain)
        frmMain->ChosenPaymentOrderId = 0;
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms.ini"));
    Grid->RestoreLayout(LayoutPath()); // a missing or unreadable layout keeps the designed one
    CreateForm();
}

// FList is destroyed after this body but before the base class deletes the child widgets. Without
// the detaching, the source would point at a freed query in between.
TfrmChooseBpayment::~TfrmChooseBpayment()
{
    // The grid lets go of the list before the list goes.
    FSource->SetDataSet(nullptr);
}

QString TfrmChooseBpayment::LayoutPath() const
{
    return RegisterPrivateFolder() + QLatin1String(ChooseBpaymentLayoutFile);
}

// The source is detached first because the reset frees the query it points at. When there is no
// database or the read fails, FList stays null, which Loaded reports, and the window still opens
// with an empty grid.
void TfrmChooseBpayment::ReadOrders(const QString& orderBy)
{
    FSource->SetDataSet(nullptr);
    FList.reset();
    if (!Data || !Data->database)
        return;
    try {
        FList = OpenOwnQuery(*Data->database, PaymentOrderChooserSql(orderBy));
        FSource->SetDataSet(FList.get());
    } catch (const EDatabaseFailure& e) {
        // Nothing offered, so nothing is chosen from a list that was not read.
        LogProblem(e);
    }
}

void TfrmChooseBpayment::SortOrders(const QString& field, bool descending)
{
    const QString order = ChooseBpaymentOrderOf(field);
    if (order.isEmpty())
        return;
    // Reading again frees the old query together with its position, so the current row is
    // remembered by ID. 0 means that there was no row to return to; a row that has gone in the
    // meantime is simply not found.
    const int current =
        FList && !FList->IsEmpty() ? FList->FieldByName(QStringLiteral("ID"))->AsInteger() : 0;
    ReadOrders(order + (descending ? QStringLiteral(" desc") : QString()));
    if (current != 0)
        LocateOrder(current);
}

void TfrmChooseBpayment::FormShow()
{
    Grid->SortBy(Grid->ColumnByName(QStringLiteral("colDate")));
}

void TfrmChooseBpayment::FormClose(TCloseAction& action)
{
    try {
        Grid->SaveLayout(LayoutPath());
    } catch (const Exception& e) {
        // The layout is a convenience: the window closes all the same.
        LogProblem(e);
    }
    // Hidden and not freed, so the caller can still read ChosenId and ChosenPartnerKind after the
    // window has closed.
    action = TCloseAction::caHide;
}

// A list that could not be read counts 0 rows just like an empty one; Loaded tells the two apart.
int TfrmChooseBpayment::RowCount() const
{
    return FList ? FList->RecordCount() : 0;
}

bool TfrmChooseBpayment::LocateOrder(int id)
{
    return FList && FList->Locate(QStringLiteral("ID"), id);
}

void TfrmChooseBpayment::Finish()
{
    // A modal caller gets mrOk only with a non-zero ChosenId, so the id has to be set or cleared
    // before this runs.
    if (IsModal())
        SetModalResult(ChosenId != 0 ? mrOk : mrCancel);
    else
        Close();
}

void TfrmChooseBpayment::btnEditClick()
{
    // With no rows ChosenId is left alone; in a fresh window it is 0, so Enter on an empty list
    // ends as a cancel.
    if (FList && !FList->IsEmpty()) {
        ChosenId = FList->FieldByName(QStringLiteral("ID"))->AsInteger();
        ChosenPartnerKind = FList->FieldByName(QStringLiteral("CUSTOMERVENDOR"))->AsInteger();
        if (frmMain) {
            frmMain->ChosenPaymentOrderId = ChosenId;
            frmMain->ChosenPaymentOrderPartnerKind = ChosenPartnerKind;
        }
    }
    Finish();
}

void TfrmChooseBpayment::CloseWithoutChoice()
{
    // Only the id is cleared, so the partner kind means something only beside a non-zero id.
    ChosenId = 0;
    if (frmMain)
        frmMain->ChosenPaymentOrderId = 0;
    Finish();
}

void TfrmChooseBpayment::btnRefreshClick()
{
    // The shared payment-order tables belong to the bank files' windows, which read their own rows;
    // the list here stays the one read when the window was made.
}

void TfrmChooseBpayment::btnHelpClick()
{
    ::ShowHelpTopic(QStringLiteral("75"));
}
