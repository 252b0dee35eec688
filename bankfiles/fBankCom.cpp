/*
 * Shows the payment orders of a bank account, lets the user tick, add, edit and delete them, and
 * writes the ticked ones to a payment file. Rows holds the orders as last read; ShowRows copies
 * them into tblMemMain, which feeds the grid, and a tick travels back through AfterPost to
 * WriteToPay, which updates the database, Rows and the total. FFilling tells the window's own
 * writes from the user's, so code that fills the table or sets the account must set it. Nearly
 * every action ends in btnRefreshClick, which replaces Rows and so makes pointers into it invalid.
 */
#include "bankfiles/fBankCom.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "app/fWindowRoutines.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/uReportFiles.h"
#include "app/uSettings.h"
#include "bankfiles/fBankComDetails.h"
#include "bankfiles/fBankComTransferHelper.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uIniFile.h"
#include "platform/os/uFolders.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

// Points to the window created last, and is null once that window is destroyed.
TfrmBankCom* frmBankCom = nullptr;

namespace {

// Uses the same pattern as the grid's SUMMA column and footer, so the total below the list reads
// like the amounts in it: thousands grouped, two decimals.
QString BankComListMoney(double value)
{
    return FormatFloat(QStringLiteral(",0.00;-,0.00"), value);
}

} // namespace

TfrmBankCom::TfrmBankCom(QWidget* owner) : TForm(owner, QStringLiteral("frmBankCom"))
{
    frmBankCom = this;
    SetCaption(QStringLiteral("Payment Orders"));
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    layout->addLayout(toolbar);
    // Takes the member pointer by reference, so one call creates the button, stores it in its
    // field and places it in the given row.
    const auto button = [&](QPushButton*& b, const char* name, const char* text, QHBoxLayout* row) {
        b = new QPushButton(QLatin1String(text), this);
        b->setObjectName(QLatin1String(name));
        row->addWidget(b);
    };
    button(btnNew, "btnNew", "New", toolbar);
    button(btnEdit, "btnEdit", "Edit", toolbar);
    button(btnDelete, "btnDelete", "Delete", toolbar);
    button(btnExcel, "btnExcel", "Excel", toolbar);
    button(btnRefresh, "btnRefresh", "", toolbar);
    // The button has no caption; its picture says what it does.
    btnRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnRefresh->setToolTip(QStringLiteral("Refresh"));
    button(dxBarButton1, "dxBarButton1", "Help", toolbar);
    toolbar->addStretch();
    btnNew->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));

    auto* head = new QHBoxLayout;
    layout->addLayout(head);
    auto* bankLabel = new QLabel(QStringLiteral("Bank Account:"), this);
    bankLabel->setObjectName(QStringLiteral("lblBank"));
    head->addWidget(bankLabel);
    lstBank = new TDBLookupBox(this, QStringLiteral("lstBank"));
    head->addWidget(lstBank);
    auto* currencyLabel = new QLabel(QStringLiteral("Currency:"), this);
    currencyLabel->setObjectName(QStringLiteral("lblCurrency"));
    head->addWidget(currencyLabel);
    edtCurrency = new QLineEdit(this);
    edtCurrency->setObjectName(QStringLiteral("edtCurrency"));
    edtCurrency->setReadOnly(true);
    head->addWidget(edtCurrency);
    head->addStretch();

    // MEMBPAYMENTS: the orders as last read, the tick the only column the user changes.
    tblMemMain = new TMemTable(QStringLiteral("MEMBPAYMENTS"), this);
    tblMemMain->SetName(QStringLiteral("tblMemMain"));
    tblMemMain->AddFieldDef(QStringLiteral("ID"), ftInteger);
    tblMemMain->AddFieldDef(QStringLiteral("BANKID"), ftInteger);
    tblMemMain->AddFieldDef(QStringLiteral("DATE"), ftDate);
    tblMemMain->AddFieldDef(QStringLiteral("PARTNERID"), ftInteger);
    tblMemMain->AddFieldDef(QStringLiteral("SUMMA"), ftFloat);
    // One character: X for ticked and - for not ticked, the same two values the check column below
    // is given.
    tblMemMain->AddFieldDef(QStringLiteral("DOPAY"), ftString, 1);
    tblMemMain->AddFieldDef(QStringLiteral("SENT"), ftBoolean);
    tblMemMain->AddFieldDef(QStringLiteral("DOCNO"), ftInteger);
    // Runs after each Post, including those of ShowRows and WriteToPay. Without the FFilling test,
    // loading the list would write every order back to the database.
    tblMemMain->AfterPost = [this](TDataSet*) {
        if (FFilling)
            return;
        // A tick of the grid: written through once the grid has finished its own write.
        const int id = tblMemMain->FieldByName(QStringLiteral("ID"))->AsInteger();
        const bool ticked =
            tblMemMain->FieldByName(QStringLiteral("DOPAY"))->AsString() == QLatin1String("X");
        // The id and tick are read now and passed by value, because another row may be current
        // when the timer fires. The delay matters since WriteToPay can rebuild this very table,
        // which must not happen in the middle of its Post. With the window as context, the call is
        // dropped if the window is gone.
        QTimer::singleShot(0, this, [this, id, ticked] { WriteToPay(id, ticked); });
    };
    // Has no database yet; FormCreate assigns it. The grid column only needs the object to exist.
    FPartners = new TQuery(this);
    OpenGrid = new TDBGrid(this, QStringLiteral("OpenGrid"));
    OpenGrid->SetDataSource(new TDataSource(tblMemMain, this));
    OpenGrid->SetIncSearch(false);
    TGridColumn* date = OpenGrid->AddColumn(QStringLiteral("OpenGridDATE"), QStringLiteral("DATE"),
                                            QStringLiteral("Date"), 80);
    date->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TGridColumn* vendor = OpenGrid->AddColumn(QStringLiteral("OpenGridPARTNERID"),
                                              QStringLiteral("PARTNERID"), QStringLiteral("Vendor"), 200);
    // The stored PARTNERID is shown as the Company of the contact whose AutoInc equals it.
    vendor->SetKind(TColumnKind::ckLookup);
    vendor->ListDataSet = FPartners;
    vendor->ListKeyField = QStringLiteral("AutoInc");
    vendor->ListFieldName = QStringLiteral("Company");
    OpenGrid->AddColumn(QStringLiteral("OpenGridDOCNO"), QStringLiteral("DOCNO"), QStringLiteral("Doc No."),
                        70);
    TGridColumn* sum = OpenGrid->AddColumn(QStringLiteral("OpenGridSUMMA"), QStringLiteral("SUMMA"),
                                           QStringLiteral("Sum"), 90);
    sum->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    sum->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TGridColumn* toPay = OpenGrid->AddColumn(QStringLiteral("OpenGridDOPAY"), QStringLiteral("DOPAY"),
                                             QStringLiteral("To Pay"), 50);
    toPay->SetKind(TColumnKind::ckCheck);
    toPay->ValueChecked = QStringLiteral("X");
    toPay->ValueUnchecked = QStringLiteral("-");
    // Posts at the click itself, so the tick reaches AfterPost without the user first leaving the
    // row.
    toPay->SetImmediatePost(true);
    TGridColumn* sent = OpenGrid->AddColumn(QStringLiteral("OpenGridSENT"), QStringLiteral("SENT"),
                                            QStringLiteral("Paid"), 50);
    sent->SetKind(TColumnKind::ckCheck);
    // Only the tick may be changed in the grid; the other fields are changed through the editor.
    for (TGridColumn* c : OpenGrid->Columns())
        c->SetReadOnly(c != toPay);
    TGridSummary count;
    count.Kind = TSummaryKind::skCount;
    count.FieldName = QStringLiteral("ID");
    count.ColumnName = QStringLiteral("OpenGridDATE");
    OpenGrid->AddSummary(count);
    TGridSummary total;
    total.FieldName = QStringLiteral("SUMMA");
    total.Format = QStringLiteral(",0.00;-,0.00");
    OpenGrid->AddSummary(total);
    OpenGrid->SetFooterVisible(true);
    // Leaves the background alone unless an order is being highlighted, and then colours only the
    // row for which RowColor gives a valid colour.
    OpenGrid->OnCellStyle = [this](TDBGrid*, int row, TGridColumn*, QColor& background, QColor&, QFont&) {
        if (HighlightedPaymentOrderId != 0 && RowColor(row).isValid())
            background = RowColor(row);
    };
    // Calls the handler directly, so the button's enabled state has to be tested here; it is off
    // while the list is empty.
    OpenGrid->OnDblClick = [this](TDBGrid*) {
        if (btnEdit->isEnabled())
            btnEditClick();
    };
    layout->addWidget(OpenGrid);

    auto* footer = new QHBoxLayout;
    layout->addLayout(footer);
    auto* sumLabel = new QLabel(QStringLiteral("Total To Pay:"), this);
    sumLabel->setObjectName(QStringLiteral("lblSum"));
    footer->addWidget(sumLabel);
    edtSum = new QLineEdit(this);
    edtSum->setObjectName(QStringLiteral("edtSum"));
    edtSum->setReadOnly(true);
    footer->addWidget(edtSum);
    footer->addStretch();
    button(btnOK, "btnOK", "Create transaction", footer);
    setMinimumSize(300, 250);

    connect(btnNew, &QPushButton::clicked, this, [this] { btnNewClick(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnExcel, &QPushButton::clicked, this, [this] { btnExcelClick(); });
    connect(dxBarButton1, &QPushButton::clicked, this, [this] { dxBarButton1Click(); });
    AddHelpKey(this, [this] { dxBarButton1Click(); });
    // Limits the drop-down to active accounts. The filter works on ACTIVEIN, so the query of
    // FBanks must go on selecting that field.
    lstBank->OnInitPopup = [](TDBLookupBox* box) { box->ListFilter = QStringLiteral("ACTIVEIN = 1"); };
    lstBank->OnCloseUp = [this](TDBLookupBox*) { cxExtLookupComboBox1PropertiesCloseUp(); };
    // SetBankId changes the key with FFilling set and leaves the reload to its caller; any other
    // change reloads the list here.
    lstBank->OnChange = [this](TDBLookupBox*) {
        if (!FFilling)
            lstBankExit();
    };
    // Stands last because FormCreate works on the lookup box, the grid and FPartners built above.
    CreateForm();
}

TfrmBankCom::~TfrmBankCom()
{
    // Another window may have taken the global pointer since, and closing this one must not clear
    // it.
    if (frmBankCom == this)
        frmBankCom = nullptr;
}

QString TfrmBankCom::Tr(const QString& text) const
{
    return Data ? Data->TranslateText(text, QStringLiteral("PaymentOrders")) : text;
}

QString TfrmBankCom::UserName() const
{
    return frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("USERNAME")) : QString();
}

// Only a stored "-" denies. Any other value, and a session without the login object, leaves the
// action open.
bool TfrmBankCom::RightDenied() const
{
    return frmUserLogin && frmUserLogin->UserValue(QStringLiteral("PAYMENTORDERSE")) == QLatin1String("-");
}

// Without Data the function returns before Lock and FBanks are created, which is why FormShow and
// btnRefreshClick also return early in that case.
void TfrmBankCom::FormCreate()
{
    HighlightedPaymentOrderId = 0;
    if (!Data)
        return;
    Data->TranslateForm(this, QStringLiteral("PaymentOrders"));
    SetPlacementFile(Data->PrivateFolder + QStringLiteral("forms2.ini"));
    Lock = new TDocumentLock(QLatin1String(LockKind::PaymentOrder), Data->database, this);
    FBanks = new TQuery(Data->database, this);
    FBanks->SetSQL(
        QStringLiteral("select ID, BANKNAME, BANKACCOUNTNR, CURRENCYID, ACTIVEIN from BANK order by ID"));
    lstBank->SetListSource(new TDataSource(FBanks, this), QStringLiteral("ID"),
                           QStringLiteral("BANKNAME;BANKACCOUNTNR"));
    // The list's columns as the bank register names them, not by their fields.
    if (TGridView* view = lstBank->ListView()) {
        // Captions go by position, so their order must match the fields BANKNAME;BANKACCOUNTNR
        // given to SetListSource. The loop stops at the shorter of the two lists.
        QList<TGridView::TColumn>& columns = view->Columns();
        const char* const captions[] = {"Name", "Account"};
        for (qsizetype n = 0; n < columns.size() && n < 2; ++n)
            columns[n].Caption = Tr(QLatin1String(captions[n]));
    }
    FPartners->SetDatabase(Data->database);
    FPartners->SetSQL(QStringLiteral("select AutoInc, Company from CONTACTS"));
    // A missing or unreadable layout keeps the designed one; none is read while developing.
    if (!QFileInfo::exists(QDir(ProgramFolder()).filePath(QStringLiteral("development.txt"))) &&
        !LayoutPath().isEmpty())
        OpenGrid->RestoreLayout(LayoutPath());
}

// An empty result means there is no place for a layout, and both the restore and the save are then
// skipped.
QString TfrmBankCom::LayoutPath() const
{
    return Data && !Data->PrivateFolder.isEmpty()
               ? QDir(Data->PrivateFolder).filePath(QStringLiteral("grid_openBankCom.ini"))
               : QString();
}

// An empty choice converts to 0, which is used throughout the window for no account chosen.
int TfrmBankCom::BankId() const
{
    return lstBank->KeyValue().toInt();
}

// Sets the account without reloading the orders, so callers follow it with btnRefreshClick. It
// ends with FFilling false whatever it was before, so it must not be called while ShowRows is
// filling the table.
void TfrmBankCom::SetBankId(int bankId)
{
    FFilling = true;
    // A bank account added while the window stood open is read in before it is chosen.
    if (bankId != 0 && FBanks->Active() && !FBanks->Locate(QStringLiteral("ID"), bankId)) {
        FBanks->Close();
        FBanks->Open();
    }
    if (bankId != 0)
        lstBank->SetKeyValue(bankId);
    else
        lstBank->ClearKey();
    FFilling = false;
    ShowCurrency();
}

void TfrmBankCom::ShowCurrency()
{
    // The inner join gives no row for an account without a known currency, and the field is then
    // blank, just as it is with no account chosen.
    edtCurrency->setText(
        BankId() == 0 || !Data
            ? QString()
            : Data->database
                  ->ExecuteScalar(QStringLiteral("select c.CODE from BANK b join CURRENCIES c on "
                                                 "c.ID = b.CURRENCYID where b.ID = ?"),
                                  {BankId()})
                  .toString()
                  .trimmed());
}

void TfrmBankCom::FormShow()
{
    if (!Data)
        return;
    FBanks->Close();
    // Opened before SetBankId, which looks the account up only in an active query.
    FBanks->Open();
    // The bank account last chosen; a stored text that is no number leaves the field empty.
    int stored = 0;
    if (!PlacementFile().isEmpty()) {
        try {
            stored = TMemIniFile(PlacementFile())
                         .ReadString(Name(), QStringLiteral("lblBankValue"), QString())
                         .toInt();
        } catch (const EInOutError& e) {
            qWarning().noquote() << "Reading the window's placement failed:" << e.Message();
        }
    }
    SetBankId(stored);
    btnRefreshClick();
    // Another part of the program can ask for one order to be opened. The request is copied and
    // cleared first, because btnEditClick stays in a modal editor and a later showing would
    // otherwise open the order again.
    if (BankComOpenId != 0) {
        const int id = BankComOpenId;
        BankComOpenId = 0;
        // The account is cleared so that the list is not limited to the stored one, which may not
        // be the order's own.
        SetBankId(0);
        btnRefreshClick();
        FocusOrder(id);
        // FocusOrder falls back to the first row when the order is not listed, so without this
        // test the editor could open a different order.
        if (CurrentId() == id)
            btnEditClick();
    }
}

void TfrmBankCom::FormCloseQuery(bool& canClose)
{
    // Closing is never refused here; what follows only stores settings.
    canClose = true;
    if (PlacementFile().isEmpty())
        return;
    try {
        TMemIniFile ini(PlacementFile());
        // Read back by FormShow under the same key. The values reach the disk only with
        // UpdateFile.
        ini.WriteString(Name(), QStringLiteral("lblBankValue"), QString::number(BankId()));
        ini.WriteString(Name(), QStringLiteral("edtCurrency"), edtCurrency->text());
        ini.UpdateFile();
    } catch (const EInOutError& e) {
        // The choice is a convenience of the next opening; the window closes all the same.
        qWarning().noquote() << "Storing the bank account failed:" << e.Message();
    }
}

// Runs on every close, so a lock still held is given up. Lock is null when the window was created
// without Data.
void TfrmBankCom::FormClose(TCloseAction& action)
{
    if (Lock)
        Lock->Release();
    if (!LayoutPath().isEmpty()) {
        try {
            OpenGrid->SaveLayout(LayoutPath());
        } catch (const EInOutError& e) {
            // The window still closes; the next one shows the designed layout.
            LogProblem(e);
        }
    }
    // The window frees itself after closing, and its destructor then clears frmBankCom.
    action = TCloseAction::caFree;
}

void TfrmBankCom::btnRefreshClick()
{
    if (!Data)
        return;
    // Taken before the table is rebuilt, since the focused row is lost with it; FocusOrder returns
    // to the same order at the end, or to the first row if it has gone.
    const int current = CurrentId();
    Rows = ListPaymentOrders(*Data->database, BankId());
    const QString country = Localization ? Localization->Country : QString();
    // A payment file can be made only for one chosen account and only for the two countries
    // btnOKClick handles.
    btnOK->setVisible(BankId() != 0 && (country == QLatin1String("EE") || country == QLatin1String("FI")));
    btnEdit->setEnabled(!Rows.empty());
    btnDelete->setEnabled(!Rows.empty());
    ShowRows();
    // Follows the new Rows, because the total is added up from them and not from the grid.
    btnCalcSumClick();
    FocusOrder(current);
}

void TfrmBankCom::ShowRows()
{
    // Restores the former value on leaving, also when an exception passes through, so a failed
    // fill does not leave later ticks ignored.
    const QScopedValueRollback<bool> filling(FFilling, true);
    // Read again each time, so that a contact added or renamed meanwhile shows its current name in
    // the Vendor column.
    if (FPartners->Database()) {
        FPartners->Close();
        FPartners->Open();
    }
    tblMemMain->CreateTable(true);
    tblMemMain->Open();
    // Keeps the grid from following every appended row; it updates once when the controls are
    // enabled again.
    tblMemMain->DisableControls();
    for (const TPaymentOrderListRow& o : Rows) {
        tblMemMain->Append();
        tblMemMain->FieldByName(QStringLiteral("ID"))->SetAsInteger(o.Id);
        tblMemMain->FieldByName(QStringLiteral("BANKID"))->SetAsInteger(o.BankId);
        tblMemMain->FieldByName(QStringLiteral("DATE"))->SetAsDateTime(o.Date);
        tblMemMain->FieldByName(QStringLiteral("PARTNERID"))->SetAsInteger(o.PartnerId);
        tblMemMain->FieldByName(QStringLiteral("SUMMA"))->SetAsFloat(o.Summa);
        // Written as one of the two values the check column knows, whatever other text the order
        // may hold.
        tblMemMain->FieldByName(QStringLiteral("DOPAY"))
            ->SetAsString(o.ToPay() ? QStringLiteral("X") : QStringLiteral("-"));
        tblMemMain->FieldByName(QStringLiteral("SENT"))->SetAsBoolean(o.Sent);
        tblMemMain->FieldByName(QStringLiteral("DOCNO"))->SetAsInteger(o.DocNo);
        tblMemMain->Post();
    }
    tblMemMain->EnableControls();
    tblMemMain->First();
}

// An invalid colour means no colouring. The row is matched by its ID value and not by its position
// in Rows.
QColor TfrmBankCom::RowColor(int row) const
{
    // The order whose fault is being told shows light red.
    if (HighlightedPaymentOrderId == 0 || row < 0 ||
        OpenGrid->RowValue(row, QStringLiteral("ID")).toInt() != HighlightedPaymentOrderId)
        return {};
    return QColor(255, 202, 202);
}

void TfrmBankCom::Paint()
{
    // Only queues a repaint. The grid redraws when the message window or the helper dialog next
    // runs the event loop, and asks OnCellStyle again for each cell.
    OpenGrid->View()->viewport()->update();
}

void TfrmBankCom::btnCalcSumClick()
{
    edtSum->setText(BankComListMoney(PaymentOrdersToPay(Rows)));
}

// Searches the grid's rows one by one and gives -1 for an order not listed or a table not yet
// open.
int TfrmBankCom::RowOf(int orderId) const
{
    if (!tblMemMain->Active())
        return -1;
    for (int n = 0; n < tblMemMain->RecordCount(); ++n)
        if (OpenGrid->RowValue(n, QStringLiteral("ID")).toInt() == orderId)
            return n;
    return -1;
}

// Gives 0 when no row is focused, as before the first fill or with an empty list.
int TfrmBankCom::CurrentId() const
{
    const int row = OpenGrid->FocusedRow();
    return row >= 0 && tblMemMain->Active() ? OpenGrid->RowValue(row, QStringLiteral("ID")).toInt() : 0;
}

// The pointer leads into Rows and is valid only until the next btnRefreshClick. Handlers that may
// refresh copy the row first.
const TPaymentOrderListRow* TfrmBankCom::CurrentRow() const
{
    const int id = CurrentId();
    const auto found =
        std::find_if(Rows.begin(), Rows.end(), [id](const TPaymentOrderListRow& o) { return o.Id == id; });
    return id != 0 && found != Rows.end() ? &*found : nullptr;
}

// Falls back to the first row, so the order asked for is not certain to be focused; a caller that
// depends on it compares CurrentId() afterwards.
void TfrmBankCom::FocusOrder(int orderId)
{
    const int row = RowOf(orderId);
    if (row >= 0)
        OpenGrid->SetFocusedRow(row);
    else if (!Rows.empty())
        OpenGrid->SetFocusedRow(0);
}

// Writes the tick for a grid row directly, without a Post of the table, so WriteToPay is what
// brings the grid's value up to date.
void TfrmBankCom::OpenGridDOPAYPropertiesEditValueChanged(int row, bool ticked)
{
    if (row >= 0 && tblMemMain->Active() && row < tblMemMain->RecordCount())
        WriteToPay(OpenGrid->RowValue(row, QStringLiteral("ID")).toInt(), ticked);
}

// Goes from the database to Rows, then to the grid and the total, so nothing on screen claims a
// tick the database did not take.
void TfrmBankCom::WriteToPay(int orderId, bool ticked)
{
    auto listed = std::find_if(Rows.begin(), Rows.end(),
                               [orderId](const TPaymentOrderListRow& o) { return o.Id == orderId; });
    // The call comes through a timer, so the list may have been read again and the order may no
    // longer be in it.
    if (listed == Rows.end() || !Data)
        return;
    if (!SetPaymentOrderToPay(*Data->database, orderId, ticked)) {
        // The document number is read before btnRefreshClick, which replaces Rows and makes this
        // iterator invalid.
        ShowInMessageWindow(Tr(QStringLiteral("Document")) + QLatin1Char(' ') +
                            QString::number(listed->DocNo) + QLatin1Char(' ') +
                            Tr(QStringLiteral("has been deleted by another user. Editing is impossible")));
        btnRefreshClick();
        return;
    }
    listed->DoPay = ticked ? QStringLiteral("X") : QStringLiteral("-");
    // The grid's row shows the tick as written (a tick of the grid is there already).
    {
        // The Post below triggers AfterPost; without FFilling it would schedule another WriteToPay
        // for the same tick.
        const QScopedValueRollback<bool> filling(FFilling, true);
        if (tblMemMain->Locate(QStringLiteral("ID"), orderId) &&
            tblMemMain->FieldByName(QStringLiteral("DOPAY"))->AsString() != listed->DoPay) {
            tblMemMain->Edit();
            tblMemMain->FieldByName(QStringLiteral("DOPAY"))->SetAsString(listed->DoPay);
            tblMemMain->Post();
        }
    }
    btnCalcSumClick();
}

void TfrmBankCom::cxExtLookupComboBox1PropertiesCloseUp()
{
    ShowCurrency();
    btnRefreshClick();
}

void TfrmBankCom::lstBankExit()
{
    // The currency depends only on the account, so it is updated here and not on each refresh of
    // the list.
    ShowCurrency();
    btnRefreshClick();
}

// Shared by New and Edit. For Edit the order must already stand in Data->tblMemMain and be locked,
// which btnEditClick sees to.
void TfrmBankCom::ShowEditor(bool newOrder)
{
    TfrmBankComDetails* editor = frmBankComDetails ? frmBankComDetails : new TfrmBankComDetails(this);
    editor->NewOrder = newOrder;
    // Only a new order takes over the account chosen in the list; an existing one has its own.
    editor->PreselectedBankId = newOrder ? BankId() : 0;
    editor->ShowModal();
    const int saved = editor->SavedOrderId;
    const int savedBank = editor->SavedBankId;
    // An id of 0 means nothing was saved, so the list and the chosen account stay as they were.
    if (saved == 0)
        return;
    // After a save: the order's own bank account chosen, the list read again, the order focused.
    SetBankId(savedBank);
    btnRefreshClick();
    FocusOrder(saved);
}

void TfrmBankCom::btnNewClick()
{
    if (RightDenied()) {
        ShowInMessageWindow(Data->TranslateText(
            QStringLiteral("You don't have the permission to add new documents"), QStringLiteral("Data")));
        return;
    }
    ShowEditor(true);
}

// Reads the order again, locks it, places it in the shared table and opens the editor. Each step
// that fails ends the edit before the editor is shown.
void TfrmBankCom::btnEditClick()
{
    if (RightDenied()) {
        ShowInMessageWindow(Data->TranslateText(
            QStringLiteral("You don't have the permission to edit documents"), QStringLiteral("Data")));
        return;
    }
    const TPaymentOrderListRow* current = CurrentRow();
    if (!current)
        return;
    // Copied because btnRefreshClick below replaces Rows, while the message still needs the
    // document number.
    const TPaymentOrderListRow listed = *current;
    // The list may be old, so the order is read from the database; an Id of 0 in the result means
    // that it no longer exists.
    const TPaymentOrderListRow order = ReadPaymentOrderRow(*Data->database, listed.Id);
    if (order.Id == 0) {
        ShowInMessageWindow(Tr(QStringLiteral("Document")) + QLatin1Char(' ') +
                            QString::number(listed.DocNo) + QLatin1Char(' ') +
                            Tr(QStringLiteral("has been deleted by another user. Editing is impossible")));
        btnRefreshClick();
        return;
    }
    LockedPaymentOrderId = order.Id;
    if (!Lock->Lock(order.Id, UserName()))
        return;
    // The order as stored now goes to the editor.
    TMemTable* m = Data->tblMemMain;
    if (!m->Active())
        m->Open();
    // This is the table in Data, not the window's own table of the same name. It is emptied so
    // that the edited order is its only row.
    while (!m->IsEmpty())
        m->Delete();
    m->Append();
    // A field the table does not define is passed over without an error.
    const auto put = [m](const char* field, const QVariant& value) {
        if (TField* f = m->FindField(QLatin1String(field)))
            f->SetAsVariant(value);
    };
    put("ID", order.Id);
    put("BANKID", order.BankId);
    put("PERIODID", order.PeriodId);
    put("PARTNERID", order.PartnerId);
    put("CURRENCYID", order.CurrencyId);
    put("CURRENCYRATE", order.CurrencyRate);
    put("SUMMA", order.Summa);
    put("DOPAY", order.DoPay);
    put("SENT", order.Sent);
    put("DOCNO", order.DocNo);
    put("COMMENT", order.Comment);
    put("REFERENCENR", order.ReferenceNr);
    put("ACCOUNTNR", order.AccountNr);
    if (TField* f = m->FindField(QStringLiteral("DATE")))
        f->SetAsDateTime(order.Date);
    m->Post();
    ShowEditor(false);
    // The editor released its own lock row; the keep-alive stops with it.
    Lock->Release();
}

// Tests for existence and for a lock before asking, so the user is not asked to confirm a deletion
// that cannot happen.
void TfrmBankCom::btnDeleteClick()
{
    if (RightDenied()) {
        ShowInMessageWindow(Data->TranslateText(
            QStringLiteral("You don't have the permission to delete documents"), QStringLiteral("Data")));
        return;
    }
    const TPaymentOrderListRow* current = CurrentRow();
    if (!current)
        return;
    const TPaymentOrderListRow listed = *current;
    // Built once, as the order can be found missing both before the question and during the
    // deletion.
    const QString gone = Tr(QStringLiteral("Document")) + QLatin1Char(' ') + QString::number(listed.DocNo) +
                         QLatin1Char(' ') +
                         Tr(QStringLiteral("has been deleted by another user. Editing is impossible"));
    if (ReadPaymentOrderRow(*Data->database, listed.Id).Id == 0) {
        ShowInMessageWindow(gone);
        btnRefreshClick();
        return;
    }
    if (!Lock->CanDelete(listed.Id))
        return;
    // The result 1 stands for the first button, Delete; any other result leaves the order in
    // place.
    if (ShowDialog(Tr(QStringLiteral("Confirmation...")),
                   Tr(QStringLiteral("Are you sure you want to delete selected payment order?")), 0,
                   {Tr(QStringLiteral("Delete")), Tr(QStringLiteral("Cancel"))}) != 1)
        return;
    try {
        // Another user can open or delete the order while the question stands on the screen, so
        // both outcomes are handled again here.
        const TPaymentOrderDeleteResult result = DeletePaymentOrder(*Data->database, listed.Id);
        if (result.Refusal == TPaymentOrderDeleteRefusal::Gone)
            ShowInMessageWindow(gone);
        else if (result.Refusal == TPaymentOrderDeleteRefusal::Locked)
            ShowInMessageWindow(
                Data->TranslateText(QStringLiteral("Another user ("), QStringLiteral("Data")) +
                result.Holder +
                Data->TranslateText(
                    QStringLiteral(") is currently editing selected document. Deletion is impossible"),
                    QStringLiteral("Data")));
    } catch (const Exception& e) {
        ShowInMessageWindow(Tr(QStringLiteral("Unable to delete payment order. Technical error")) +
                            QLatin1Char('\n') + e.Message());
    }
    // Done after a refusal or an error too, so the list shows what the database now holds.
    btnRefreshClick();
}

// Returns true only after the workbook has been written; a cancelled dialog and a failed export
// both give false.
bool TfrmBankCom::btnExcelClick()
{
    TFileDialogOptions options;
    options.DefaultExt = QStringLiteral("xlsx");
    options.Filter = QStringLiteral("Excel Workbook (*.xlsx)|*.xlsx");
    // The member, when set, takes precedence. The :: is needed because the member hides the
    // function of the same name.
    options.InitialDir = !DesktopFolder.isEmpty() ? DesktopFolder : ::DesktopFolder();
    // The caption and date go through CleanFileName because a date text may contain characters,
    // such as a slash, that a file name cannot hold.
    options.FileName = QDir(options.InitialDir)
                           .filePath(CleanFileName(Caption() + QLatin1Char(' ') + DateToStr(Date())) +
                                     QStringLiteral(".xlsx"));
    if (!TModalHub::SaveFileDialog(options))
        return false;
    const QString path = WithSheetExtension(options.FileName);
    try {
        OpenGrid->ExportToXlsx(path);
    } catch (const EInOutError& e) {
        LogProblem(e);
        ShowInMessageWindow(e.Message());
        return false;
    }
    OpenWithDesktop(path, {QStringLiteral("file")});
    return true;
}

void TfrmBankCom::dxBarButton1Click()
{
    ShowHelpTopic(QStringLiteral("17"));
}

// Chooses by the same countries that make the button visible; for any other country nothing
// happens.
void TfrmBankCom::btnOKClick()
{
    const QString country = Localization ? Localization->Country : QString();
    if (country == QLatin1String("EE"))
        CreateFileEE();
    else if (country == QLatin1String("FI"))
        CreateFileFI();
}

void TfrmBankCom::CreateFileEE()
{
    CreateFile(QStringLiteral("EE"));
}

void TfrmBankCom::CreateFileFI()
{
    CreateFile(QStringLiteral("FI"));
}

// The row is coloured only while ShowInMessageWindow runs: the id is set before it and cleared
// after it, each time followed by a repaint.
void TfrmBankCom::Highlighted(int orderId, const QString& message)
{
    HighlightedPaymentOrderId = orderId;
    Paint();
    ShowInMessageWindow(message);
    HighlightedPaymentOrderId = 0;
    Paint();
}

// Reloads the orders, asks for a file name, prepares the transfer and then saves it. Cancelling
// the dialog or a refusal in the preparation ends the work before SaveCreditTransfer is called.
void TfrmBankCom::CreateFile(const QString& country)
{
    // The file holds the orders as they stand now, not as the list was last read.
    btnRefreshClick();
    // Covers a list with nothing ticked as well as ticked orders that add up to 0.
    if (PaymentOrdersToPay(Rows) == 0) {
        ShowInMessageWindow(Tr(QLatin1String(CreditTransferText::ZeroTotal)));
        return;
    }
    if (BankId() == 0)
        return;
    TDatabase& db = *Data->database;
    // Takes the first that is available: the window's own folder setting, the main window's
    // desktop folder, then the one the system reports.
    const QString desktop = !DesktopFolder.isEmpty() ? DesktopFolder
                            : frmMain                ? frmMain->GetDesktopFolder()
                                      : QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Taken once, so the date in the file name and the time in the request come from the same
    // moment. A valid Now replaces the clock.
    const QDateTime now = Now.isValid() ? Now : QDateTime::currentDateTime();
    QString company = GetUserSetting(db, QStringLiteral("company-name"));
    // Keeps the company part of the file name from being empty.
    if (company.isEmpty())
        company = QStringLiteral("0");
    TFileDialogOptions options;
    options.Title = Tr(QStringLiteral("Save the payment file"));
    options.Filter = Tr(QStringLiteral("Payment file")) + QStringLiteral(" (*.xml)|*.xml");
    options.InitialDir = desktop;
    options.FileName = MakeFileName(company, Tr(QLatin1String(CreditTransferText::Payment)), now.date(),
                                    desktop, QStringLiteral("xml"));
    if (!TModalHub::SaveFileDialog(options))
        return;
    // A name typed without a full path is placed on the desktop and not in the program's current
    // folder.
    const QString path = QFileInfo(options.FileName).isAbsolute() ? options.FileName
                                                                  : QDir(desktop).filePath(options.FileName);

    TCreditTransferRequest request;
    request.BankId = BankId();
    request.Country = country;
    // The ticked orders are copied, and the same copies go to both the preparation and the save,
    // so a refresh of Rows does not change what is being paid.
    for (const TPaymentOrderListRow& o : Rows)
        if (o.ToPay())
            request.Ticked.push_back(o);
    request.Now = now;
    // Gives a number from 0 to 999, as the upper bound is exclusive.
    request.Random = int(QRandomGenerator::global()->bounded(1000));
    request.Translate = [this](const QString& text) { return Tr(text); };
    request.TranslatePayment = [](const QString& text) {
        return Data ? Data->TranslateText(text, QStringLiteral("Payment")) : text;
    };
    // Lets the user shorten a description, with the order's row coloured while the dialog is open.
    // Only Tag 2 accepts the text, which is then trimmed; otherwise the description stays
    // unchanged and false is returned.
    request.Shorten = [this](int orderId, QString& description) {
        HighlightedPaymentOrderId = orderId;
        Paint();
        TfrmBankComTransferHelper helper;
        helper.MaxLength = CreditTransferDescriptionLimit;
        helper.SetText(description);
        helper.ShowModal();
        HighlightedPaymentOrderId = 0;
        Paint();
        if (helper.Tag != 2)
            return false;
        description = helper.ResultText.trimmed();
        return true;
    };
    try {
        const TCreditTransferRun run = PrepareCreditTransfer(db, request);
        if (run.Outcome == TCreditTransferOutcome::Refused) {
            // Shows the message with the order concerned coloured in the list; nothing has been
            // saved at this point.
            Highlighted(run.OrderId, run.Message);
            return;
        }
        if (run.Outcome == TCreditTransferOutcome::Cancelled)
            return;
        // An empty text means success. The list is read again before the message, so the user
        // already sees the orders' new state behind it.
        const QString refusal = SaveCreditTransfer(db, run, request.Ticked, path, request.Translate);
        btnRefreshClick();
        ShowInMessageWindow(refusal.isEmpty() ? Tr(QLatin1String(CreditTransferText::Created)) : refusal);
    } catch (const Exception& e) {
        // The technical cause goes to the log and the user gets a general text. The list is read
        // again because the error alone does not tell what was stored before it.
        qWarning().noquote() << "Writing the payment file failed:" << e.ClassName() << e.Message();
        btnRefreshClick();
        ShowInMessageWindow(Tr(QLatin1String(CreditTransferText::Failed)));
    }
}
