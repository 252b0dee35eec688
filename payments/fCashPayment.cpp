/*
 * Runs the cash payment window: it shows stored payments one at a time, switches between viewing
 * and editing, and prints them. A move in the list or a search by transaction places tblPayments1
 * on a payment, and doScroll then brings the partner, prepayment, lines, totals and buttons in
 * line with it. PaymentKind decides the filter, captions and partner lists. FormState,
 * SwitchingMode, SuppressScroll and Saving keep handlers quiet while the window changes its own
 * fields. The rest of the program reaches the window through a TDocumentEditor that makes it when
 * first needed.
 */
#include "payments/fCashPayment.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uCodeRegisters.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "payments/fBankCashPaymentCopy.h"
#include "payments/fLinkedDocuments.h"
#include "payments/uBankPayment.h"
#include "payments/uCashPaymentShow.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uUi.h"
#include "app/uMainRoutines.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

// Set by the window's constructor and cleared by its destructor; the editor below tests it before
// asking the window anything that needs no window.
TfrmCashPayment* frmCashPayment = nullptr;
// May be null, so the code here tests it before each use and works without a list.
TCashPaymentList* CashPaymentList = nullptr;

namespace {

const QString CashPaymentSection = QStringLiteral("Payment");
// The partner field when the amount's sign does not fit the partner kind (the books' colour value
// holds red in its low byte).
const QColor CashPartnerWarningColour(CashPaymentWarningColour & 0xFF, (CashPaymentWarningColour >> 8) & 0xFF,
                                      (CashPaymentWarningColour >> 16) & 0xFF);
// The read-only prepayment caption.
const QColor CashPaymentViewCaptionColour(236, 236, 236);

// The program's localization; a plain one where none was made.
const TLocalization& CashWindowLocalization()
{
    return PaymentWindowLocalization();
}

// The company database is open (the window is made at start, before the login opens it).
bool CashWindowDatabaseOpen()
{
    return Data && Data->database && Data->database->Connected();
}

// The main window's partner and desk lists by their list-view names.
TTable* CashWindowList(const char* name)
{
    // Gives null without Data or for a name not listed here; ListSource then makes no source and
    // the field keeps the list it had.
    if (!Data)
        return nullptr;
    const QLatin1String n(name);
    if (n == QLatin1String("layGrid_Customers"))
        return Data->tblCustomers;
    if (n == QLatin1String("layGrid_VendorsTaxCollectors"))
        return Data->tblVendors;
    if (n == QLatin1String("layGrid_VendorsOnly"))
        return Data->tblVendorsOnly;
    if (n == QLatin1String("layGrid_TaxCollectors"))
        return Data->tblTaxCollectors;
    if (n == QLatin1String("layGrid_Cash2"))
        return Data->tblCash;
    return nullptr;
}

// The window behind the dispatch: made with the main window as owner when first needed.
class TCashPaymentEditor : public TDocumentEditor {
public:
    // The result of new is not stored here because the constructor puts the window into
    // frmCashPayment itself.
    TfrmCashPayment& Window() const
    {
        if (!frmCashPayment)
            new TfrmCashPayment(frmMain);
        return *frmCashPayment;
    }
    // Questions about the window do not make it: a window never made is idle, hidden and of kind 0.
    bool Busy() const override { return frmCashPayment && frmCashPayment->Editing(); }
    void Show() override { Window().Show(); }
    bool Minimized() const override
    {
        return frmCashPayment && frmCashPayment->WindowState() == TWindowState::wsMinimized;
    }
    void Restore() override { Window().SetWindowState(TWindowState::wsNormal); }
    void BringToFront() override { Window().BringToFront(); }
    void ClearListFilter() override
    {
        if (CashPaymentList)
            CashPaymentList->ClearGridFilter();
    }
    // Lands on the payment of the batch, in its kind, and shows it.
    bool Locate(int batchId) override { return Window().LocateBatch(batchId); }
    void Refresh() override
    {
        // doScroll switches to view mode, so a payment being edited must not be refreshed.
        if (!Window().Editing())
            Window().doScroll();
    }
    void SetPrevNext() override { Window().SetPrevNext(); }
    bool AnyVisible() const override
    {
        // An open list counts as well, even when the payment window itself is hidden or was never
        // made.
        return (frmCashPayment && frmCashPayment->isVisible()) ||
               (CashPaymentList && CashPaymentList->ListVisible());
    }
    void ShowNewOnly() override { Window().ShowNewOnly(); }
    int PaymentKind() const override
    {
        // FormCreate holds kind 3 for a moment before it sets kind 0, so 3 is reported as 0.
        return frmCashPayment && frmCashPayment->PaymentKind != 3 ? frmCashPayment->PaymentKind : 0;
    }
    void SetPaymentKind(int kind) override { Window().SetPaymentKind(kind); }
    // Another company was opened: the next showing forgets the desks and currency chosen last.
    void ClearListReloadFlag() override
    {
        // FormShow reads the flag and clears it; a window never made has nothing to forget.
        if (frmCashPayment)
            frmCashPayment->CompanyChanged = true;
    }
};

} // namespace

// One editor object serves the whole run. It holds no data of its own, so it stays valid when the
// window is destroyed and made again.
TDocumentEditor* TfrmCashPayment::DocumentEditor()
{
    static TCashPaymentEditor editor;
    return &editor;
}

// Builds the window in a fixed order: the bars and header come before the wiring that connects to
// their controls, and LayOutBody needs the panel from BuildHeader and btnOK from BuildBars.
// CreateForm comes last, when all controls exist.
TfrmCashPayment::TfrmCashPayment(QWidget* owner)
    : TfrmPaymentWindow(
          owner, QStringLiteral("frmCashPayment"), QLatin1String(LockKind::Cash),
          {CashPaymentWorking::Header, CashPaymentWorking::Items, CashPaymentWorking::Lines, "ID"})
{
    // Set first, so that a call through the editor during the building finds this window and does
    // not make a second one.
    frmCashPayment = this;
    CopyDialog = new TfrmBankCashPaymentCopy(this);
    tmrToAvoidButtonDoubleClick =
        new TTimer(this, QStringLiteral("tmrToAvoidButtonDoubleClick"), 1000, false);
    // The timer switches itself off at its first tick, so each start gives one tick.
    tmrToAvoidButtonDoubleClick->OnTimer = [](TTimer* timer) { timer->SetEnabled(false); };

    BuildBars();
    BuildHeader();
    BuildGrids();
    WireHeaderFields();
    WireItemsAndCopies();
    WirePaymentPosting();
    LayOutBody(findChild<QWidget*>(QStringLiteral("HeaderPanel")), false, btnOK);
    CreateForm();
}

TfrmCashPayment::~TfrmCashPayment()
{
    // The global is cleared only if it still names this window; a newer one stays registered.
    if (frmCashPayment == this)
        frmCashPayment = nullptr;
    ReleaseControls();
}

void TfrmCashPayment::NotAvailable(const char* what) const
{
    // The command's own work comes with a later piece; it says so rather than doing nothing.
    Say(T(QLatin1String(what)));
}

// Creates the buttons with English captions; FormCreate has the form translated later. The object
// names are set because the code and the translation can find controls by them.
void TfrmCashPayment::BuildBars()
{
    auto* bars = new QWidget(this);
    bars->setObjectName(QStringLiteral("Bars"));
    auto* row = new QHBoxLayout(bars);
    row->setContentsMargins(0, 0, 0, 0);
    btnNew = AddBarButton(bars, row, "btnNew", "New", [this] { btnAddNewClick(); });
    btnSaveAndNew =
        AddBarButton(bars, row, "btnSaveAndNew", "Save + Add New", [this] { btnSaveAndNewClick(); });
    // The button starts hidden. Both its face and the first entry of its menu run the same
    // command.
    btnSaveAndNew->hide();
    auto* saveAndNewMenu = new QMenu(btnSaveAndNew);
    btnSaveAndNew2 = saveAndNewMenu->addAction(QStringLiteral("Save and Add New"));
    btnSaveAndNew2->setObjectName(QStringLiteral("btnSaveAndNew2"));
    connect(btnSaveAndNew2, &QAction::triggered, this, [this] { btnSaveAndNewClick(); });
    // This window imports no payment orders: the entry stays hidden.
    btnBImport2 = saveAndNewMenu->addAction(QStringLiteral("Import"));
    btnBImport2->setObjectName(QStringLiteral("btnBImport2"));
    btnBImport2->setVisible(false);
    connect(saveAndNewMenu, &QMenu::aboutToShow, this, [this] { popSaveAndNewPopup(); });
    btnSaveAndNew->setMenu(saveAndNewMenu);
    btnSaveAndNew->setPopupMode(QToolButton::MenuButtonPopup);
    btnEdit = AddBarButton(bars, row, "btnEdit", "Edit", [this] { btnEditClick(); });
    btnOpen = AddBarButton(bars, row, "btnOpen", "Open", [this] { btnOpenClick(); });
    btnPrev = AddBarButton(bars, row, "btnPrev", "Previous", [this] { btnPrevClick(); });
    btnNext = AddBarButton(bars, row, "btnNext", "Next", [this] { btnNextClick(); });
    btnSave = AddBarButton(bars, row, "btnSave", "Save (Ctrl+S)", [this] { btnSaveClick(); });
    btnCancel = AddBarButton(bars, row, "btnCancel", "Cancel", [this] { btnCancelClick(); });
    btnDelete = AddBarButton(bars, row, "btnDelete", "Delete", [this] { btnDeleteClick(); });
    // Print and Preview sit in a widget of their own so that SetPaymentKind can show or hide them
    // in one step.
    PrintBar = new QWidget(bars);
    PrintBar->setObjectName(QStringLiteral("PrintBar"));
    auto* printRow = new QHBoxLayout(PrintBar);
    printRow->setContentsMargins(0, 0, 0, 0);
    // The button's face prints with the dialog, while the menu prints at once or saves a PDF. All
    // the ways, with Preview, go through btnDoPrintClick, which saves an edited payment first.
    btnPrint = AddBarButton(PrintBar, printRow, "btnPrint", "Print",
                            [this] { btnDoPrintClick(TCashOrderOutput::Print); });
    auto* printMenu = new QMenu(btnPrint);
    QAction* printNow = printMenu->addAction(QStringLiteral("Print"));
    printNow->setObjectName(QStringLiteral("dxBarButton2"));
    connect(printNow, &QAction::triggered, this, [this] { btnDoPrintClick(TCashOrderOutput::PrintNow); });
    QAction* printPdf = printMenu->addAction(QStringLiteral("Save As PDF"));
    printPdf->setObjectName(QStringLiteral("dxBarButton4"));
    connect(printPdf, &QAction::triggered, this, [this] { btnDoPrintClick(TCashOrderOutput::Pdf); });
    btnPrint->setMenu(printMenu);
    btnPrint->setPopupMode(QToolButton::MenuButtonPopup);
    btnPreview = AddBarButton(PrintBar, printRow, "btnPreview", "Preview",
                              [this] { btnDoPrintClick(TCashOrderOutput::Preview); });
    row->addWidget(PrintBar);
    btnCopy = AddBarButton(bars, row, "btnCopy", "Copy payment", [this] { btnNewRecurringClick(); });
    btnRecurring =
        AddBarButton(bars, row, "btnRecurring", "Recurring payment", [this] { btnRecurringClick(); });
    btnBatch = AddBarButton(bars, row, "btnBatch", "<< Trx. 1 >>", [this] { btnBatchClick(); });
    btnRefresh = AddBarButton(bars, row, "btnRefresh", "Refresh", [this] { btnRefreshClick(); });
    btnHelp = AddBarButton(bars, row, "btnHelp", "Help", [this] { Action2Execute(); });
    row->addStretch();
    btnOK = new QToolButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setText(QStringLiteral("Process"));
    connect(btnOK, &QToolButton::clicked, this, [this] { btnOKClick(); });
    detailNavigation = new QWidget(this);
    detailNavigation->setObjectName(QStringLiteral("detailNavigation"));
    auto* lineBar = new QVBoxLayout(detailNavigation);
    lineBar->setContentsMargins(0, 0, 0, 0);
    auto* lineButtons = new QHBoxLayout;
    AddBarButton(detailNavigation, lineButtons, "btnInserNewRow", "New Item",
                 [this] { btnInserNewRowClick(); });
    AddBarButton(detailNavigation, lineButtons, "btnDelRow", "Delete row", [this] {
        btnDelRowClick();
    })->setToolTip(QStringLiteral("Delete selected row (from bottom table)"));
    lineBar->addLayout(lineButtons);
    lineBar->addStretch();
    // The line buttons belong to editing, so they start hidden; viewmodeClick hides them again.
    detailNavigation->hide();
    RightMargin = new QWidget(this);
    RightMargin->setObjectName(QStringLiteral("RightMargin"));
    RightMargin->setFixedWidth(9);
}

// Creates the header fields and places them in the grid. The desk and the notes are bound through
// srcHeader, so they follow whichever header, stored or working, that source is on.
void TfrmCashPayment::BuildHeader()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("HeaderPanel"));
    panel->setFixedHeight(169);
    auto* grid = new QGridLayout(panel);
    lblAA = new QLabel(QStringLiteral("Cash Account:"), panel);
    lblAA->setObjectName(QStringLiteral("lblAA"));
    lstCashAccount = new TDBLookupBox(panel, QStringLiteral("lstCashAccount"));
    lstCashAccount->SetDataSource(srcHeader);
    lstCashAccount->SetDataField(QStringLiteral("CASHID"));
    lblBalance = new QLabel(QStringLiteral("Cash Account Balance:"), panel);
    lblBalance->setObjectName(QStringLiteral("lblBalance"));
    lblBalance->hide();
    MakeBalanceDateAndAmount(panel);
    MakeCurrencyFields(panel);
    mem = new TDBEdit(panel, QStringLiteral("mem"));
    mem->SetDataSource(srcHeader);
    mem->SetDataField(QStringLiteral("COMMENT"));
    // Typed notes are limited to 50 characters.
    mem->setMaxLength(50);
    MakePartnerFields(panel);
    // A change of partner marks the payment as modified only when the user can have made it. While
    // the form opens or a new payment is being set up, the window fills the field itself and that
    // must not count.
    lookClient->OnChange = [this](TDBLookupBox*) {
        if (FormState != QLatin1String(CashPaymentState::OpeningForm) &&
            FormState != QLatin1String(CashPaymentState::Inserting) && Editing())
            Modified = true;
    };
    edtCustomerName = new QLineEdit(panel);
    edtCustomerName->setObjectName(QStringLiteral("edtCustomerName"));
    // The name is for display only; doScroll fills it from the partner's contact row and
    // StoredButtonsOff clears it.
    edtCustomerName->setReadOnly(true);
    MakeDebtFilter(panel);
    int r = 0;
    grid->addWidget(lblAA, r, 0);
    grid->addWidget(lstCashAccount, r, 1);
    grid->addWidget(lblBalance, r, 2);
    grid->addWidget(edtBalance, r, 3);
    ++r;
    grid->addWidget(new QLabel(QStringLiteral("Date:"), panel), r, 0);
    grid->addWidget(datDate, r, 1);
    grid->addWidget(new QLabel(QStringLiteral("Doc. No.:"), panel), r, 2);
    grid->addWidget(edtDocNr, r, 3);
    ++r;
    grid->addWidget(new QLabel(QStringLiteral("Amount:"), panel), r, 0);
    grid->addWidget(edtSum, r, 1);
    grid->addWidget(modeCustomerVendor, r, 2);
    auto* partner = new QHBoxLayout;
    partner->addWidget(lookClient);
    partner->addWidget(edtCustomerName, 1);
    grid->addLayout(partner, r, 3);
    ++r;
    grid->addWidget(new QLabel(QStringLiteral("Currency:"), panel), r, 0);
    grid->addWidget(edtCurrency, r, 1);
    grid->addWidget(new QLabel(QStringLiteral("Rate:"), panel), r, 2);
    grid->addWidget(edtRate, r, 3);
    ++r;
    grid->addWidget(new QLabel(QStringLiteral("Notes:"), panel), r, 0);
    grid->addWidget(mem, r, 1);
    grid->addWidget(DebtFilterCheckBox, r, 3);
    MakePrepaymentAndTotals();
}

// Adds the cash window's own columns and display rules to the grids that MakeGrids creates, so
// MakeGrids must run first: the columns looked up by name below are its work.
void TfrmCashPayment::BuildGrids()
{
    MakeGrids();
    // The second part of the format serves negative amounts: 1234.5 shows as 1,234.50 and -1234.5
    // as -1,234.50, with the separators of the locale.
    View1->ColumnByName(QStringLiteral("View1UNPAID"))->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    TGridColumn* partner = View1->AddColumn(QStringLiteral("View1PARTNERID"), QStringLiteral("PARTNERID"),
                                            QStringLiteral("Customer"), 120);
    partner->SetVisible(false);
    // View mode: the stored lines show the values calculated for them.
    const auto stored = [this](int row, char what, QString& text) {
        // When the grid is not on the stored lines, as while editing, the column's own text is
        // left as it is.
        if (srcItems->DataSet() != tblDetails1)
            return;
        // StoredShown is filled by tblDetails1CalcFields and keyed by the line's ID. A line
        // without an entry also keeps the column's own text.
        const auto it = StoredShown.find(View1->RowValue(row, QStringLiteral("ID")).toInt());
        if (it == StoredShown.end())
            return;
        // The letter picks the value: T the description, U the unpaid sum, D the deadline, which
        // is blank when it is 0, and any other letter, here K, an X.
        const TStoredPaymentSettlement& s = it->second;
        if (what == 'T')
            text = s.Description;
        else if (what == 'U')
            text = FormatFloat(QStringLiteral(",0.00;-,0.00"), s.Unpaid);
        else if (what == 'D')
            text = s.Deadline > 0 ? DateToStr(s.Deadline) : QString();
        else
            text = QStringLiteral("X");
    };
    // Each handler takes its own copy of stored, because the local lambda is gone once BuildGrids
    // returns.
    View1->ColumnByName(QStringLiteral("View1DESCRIPTION"))->OnGetDisplayText =
        [stored](TGridColumn*, int row, QString& text) { stored(row, 'T', text); };
    View1->ColumnByName(QStringLiteral("View1UNPAID"))->OnGetDisplayText =
        [stored](TGridColumn*, int row, QString& text) { stored(row, 'U', text); };
    View1->ColumnByName(QStringLiteral("View1DEADLINE2"))->OnGetDisplayText =
        [stored](TGridColumn*, int row, QString& text) { stored(row, 'D', text); };
    View1->ColumnByName(QStringLiteral("View1OK"))->OnGetDisplayText =
        [stored](TGridColumn*, int row, QString& text) { stored(row, 'K', text); };

    TGridColumn* division = View2->AddColumn(QStringLiteral("View2DIVISIONID"), QStringLiteral("DIVISIONID"),
                                             QStringLiteral("Department"), 70);
    // The column holds the division's ID and shows its CODE. Without Data there is no list to look
    // it up in.
    division->SetKind(TColumnKind::ckLookup);
    division->ListDataSet = Data ? Data->tblDivisions : nullptr;
    division->ListKeyField = QStringLiteral("ID");
    division->ListFieldName = QStringLiteral("CODE");
    View2->AddColumn(QStringLiteral("View2C"), QStringLiteral("EXPENSESUM"), QStringLiteral("C"), 24);
    View2->AddColumn(QStringLiteral("View2P"), QStringLiteral("PROJECTSUM"), QStringLiteral("P"), 24);
    View2->AddColumn(QStringLiteral("View2DECLARATIONDATE"), QStringLiteral("DeclarationDate"),
                     QStringLiteral("Declared"), 80);
}

// ---- Creation, showing, closing ----

void TfrmCashPayment::FormCreate()
{
    // Kind 3 stands only until SetPaymentKind(0) below sets the kind the window starts with; the
    // editor reports it as 0 in between.
    PaymentKind = 3;
    DebtFilterCheckBox->hide();
    CurrencyRefused = false;
    if (frmMain)
        SetPlacementFile(frmMain->PrivateFolder + QStringLiteral("forms2.ini"));
    if (Data)
        Data->TranslateForm(this, CashPaymentSection);
    // Called after TranslateForm, since it sets captions that it has already translated itself.
    SetPaymentKind(0);
    // The declaration date of account lines is a Polish rule.
    View2->ColumnByName(QStringLiteral("View2DECLARATIONDATE"))
        ->SetVisible(CashWindowLocalization().CountryCode() == QLatin1String("PL"));
    // This state keeps the partner field's OnChange from marking the payment as modified during
    // opening.
    FormState = QLatin1String(CashPaymentState::OpeningForm);
    CanProceed = true;
    resize(578, 560);
    LastDate = Date();
    OpenWorkingTables();
    ViewButtons();
    btnOK->setEnabled(false);
    btnOK->hide();
    // The window may be made before the database is open. In that case nothing is opened here, and
    // FormShow and FormActivate try again.
    if (CashWindowDatabaseOpen() && !tblPayments1->Active())
        opentablesClick();
}

void TfrmCashPayment::OpenWorkingTables()
{
    // Does nothing while both tables are open, since recreating them would drop the rows being
    // worked on. If either is closed, both are made anew. The working header is not made here but
    // in editmodeClick.
    if (!CashWindowDatabaseOpen() || (tblDetails->Active() && tblWith->Active()))
        return;
    for (const TTableDef* table : {&CashPaymentItemsDef(), &CashPaymentLinesDef()})
        RecreateCashPaymentWorkingTable(*Data->database, *table);
    tblDetails->Open();
    tblWith->Open();
}

// Prepares the window each time it is shown: lists and tables are opened if needed, the state left
// from the last company is dropped, and the fields are locked as for viewing.
void TfrmCashPayment::FormShow()
{
    if (Data)
        OpenLookupLists({Data->tblCash, Data->tblCustomers, Data->tblVendors, Data->tblVendorsOnly,
                         Data->tblTaxCollectors, Data->tblCurrencies});
    edtEttemaks->clear();
    OpenWorkingTables();
    if (CashWindowDatabaseOpen() && !tblPayments1->Active())
        opentablesClick();
    if (lookClient->isEnabled())
        lookClient->setFocus();
    // Reset after the field changes above, so that none of them counts as the user's.
    Modified = false;
    // The desks and the currency used last are IDs of the former company and would point to other
    // rows in the new one.
    if (CompanyChanged) {
        LastUsedCashID = QStringLiteral("0");
        LastUsedEqualizationID = QStringLiteral("0");
        LastCurrencyId = 0;
        CompanyChanged = false;
    }
    datDate->setEnabled(false);
    lstCashAccount->setEnabled(false);
    // The list is put on the shown payment first, because SetPrevNext works from the list's
    // focused row.
    if (CashPaymentList)
        CashPaymentList->FocusPayment(CurrentPaymentId());
    SetPrevNext();
    if (tblPayments1->Active() && !tblPayments1->IsEmpty()) {
        btnBatch->setEnabled(true);
        btnPrint->setEnabled(true);
        btnPreview->setEnabled(true);
    } else {
        StoredButtonsOff();
    }
    edtRate->setEnabled(false);
    edtSum->setEnabled(false);
    DebtFilterCheckBox->setChecked(lblDebtFilter.toInt() != 0);
    UpdateDimensionColumns();
}

void TfrmCashPayment::FormActivate()
{
    // While a payment is being edited activation leaves it alone.
    if (Editing())
        return;
    // The refresh ends quietly at its first failure: the window keeps what it showed.
    try {
        // Opens the stored tables if the database was not yet open when the window was made.
        if (CashWindowDatabaseOpen() && !tblPayments1->Active())
            opentablesClick();
        if (tblPayments1->Active() && !tblPayments1->IsEmpty()) {
            // The prepayment and the lines are read again first, so that the display below is
            // built from fresh rows.
            for (TTable* t : {tblPrePaid1, tblDetails1})
                if (t->Active())
                    t->Refresh();
            tblPayments1AfterScroll();
            doScroll();
            datDate->setEnabled(true);
        }
    } catch (const Exception& e) {
        qWarning().noquote() << "Refreshing the cash payment on activation failed:" << e.Message();
    }
    SetPrevNext();
    // An enabled New button means that no payment is in work, so the date is locked again.
    if (btnNew->isEnabled())
        datDate->setEnabled(false);
}

void TfrmCashPayment::WindowClosed()
{
    // The linked-documents pop-up goes with the window that filled it.
    if (frmTest && frmTest->Origin == QLatin1String("Cash"))
        frmTest->Close();
}

void TfrmCashPayment::FormKeyDown(QKeyEvent* key, bool& handled)
{
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    // The window's command keys come first; Enter and Tab reach the header path only when they are
    // not taken and Ctrl is not down.
    if (CommandKey(key)) {
        handled = true;
    } else if (key->key() == Qt::Key_F1) {
        Action2Execute();
        handled = true;
    } else if (!ctrl &&
               (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab)) {
        // The header's keyboard paths; the grids have their own.
        QWidget* focus = QApplication::focusWidget();
        for (QWidget* field : {static_cast<QWidget*>(datDate), static_cast<QWidget*>(edtDocNr),
                               static_cast<QWidget*>(edtSum)}) {
            // The focus may be on an inner part of a field, such as the editor within the date
            // field, so ancestors are tested too.
            if (!focus || (focus != field && !field->isAncestorOf(focus)))
                continue;
            if (QWidget* next = NextOnEnter(field)) {
                next->setFocus();
                handled = true;
            }
            // The focus can be in one field only, so the search ends here even if no next field
            // was found.
            break;
        }
    }
}

// Turns focus changes on the date and the amount into their enter and exit handlers. The event is
// always passed on to TForm, so the fields still get it.
bool TfrmCashPayment::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
        // A field's own drop-down, or another window, taking the focus is no leaving of the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool move = reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
        // Focus events may arrive at the date field's focus proxy, so both objects count as the
        // date.
        const bool date = watched == datDate || (watched && watched == datDate->focusProxy());
        if (move && date)
            type == QEvent::FocusIn ? datDateEnter() : datDateExit();
        else if (move && watched == edtSum)
            type == QEvent::FocusIn ? edtSumEnter() : edtSumExit();
    }
    return TForm::eventFilter(watched, event);
}

// ---- The kind ----

void TfrmCashPayment::SetPaymentKind(int kind)
{
    // Switches the whole window to one kind: desk list, partner kinds, captions, print buttons,
    // partner list and the filter of stored payments. It does not show a payment itself;
    // LocateBatch, for example, locates one and calls doScroll afterwards.
    PaymentKind = kind;
    const TCashPaymentKindSettings& s = CashPaymentKindSettings(kind);
    if (TDataSource* desks = ListSource("layGrid_Cash2"))
        lstCashAccount->SetListSource(desks, QStringLiteral("ID"), QStringLiteral("NAME"));
    modeCustomerVendor->clear();
    for (const TCashPartnerKindItem& item : s.PartnerKinds)
        modeCustomerVendor->addItem(T(QLatin1String(item.Text)), item.Value);
    // The item is found by its value and not by its position, since the kinds offer different sets
    // of items.
    modeCustomerVendor->setCurrentIndex(modeCustomerVendor->findData(s.PartnerKind));
    // The box is only switched off here; editmodeClick switches it on for a new payment if the
    // kind allows it.
    if (!s.PartnerKindEnabled)
        modeCustomerVendor->setEnabled(false);
    SetCaption(T(QLatin1String(s.Caption)));
    lblAA->setText(T(QLatin1String(s.DeskLabel)));
    lblBalance->setText(T(QLatin1String(s.BalanceLabel)));
    PrintBar->setVisible(s.PrintShown);
    btnCopy->setVisible(s.PrintShown);
    btnRecurring->setVisible(s.PrintShown);
    BindPartnerList(s.PartnerList);
    if (CashPaymentList)
        CashPaymentList->KindChanged(kind);
    // The old filter is taken off before the new text is set. Without an open database the table
    // stays unfiltered, as BuildCashPaymentFilter has to read the database.
    tblPayments1->SetFiltered(false);
    if (CashWindowDatabaseOpen()) {
        tblPayments1->SetFilter(BuildPaymentFilter());
        tblPayments1->SetFiltered(true);
    }
}

QString TfrmCashPayment::BuildPaymentFilter() const
{
    // Without a database the filter is made for an empty set of desks, so the caller still gets a
    // text.
    if (!CashWindowDatabaseOpen())
        return CashPaymentFilterOfDesks(PaymentKind, {}).Text;
    return BuildCashPaymentFilter(*Data->database, PaymentKind).Text;
}

int TfrmCashPayment::GetPartnerType(int contactId) const
{
    return Data && Data->database ? CashPartnerType(*Data->database, contactId) : 0;
}

// If the list does not exist yet, the partner field keeps its former one, but the name asked for
// is still recorded in the property.
void TfrmCashPayment::BindPartnerList(const char* listName)
{
    if (TDataSource* list = ListSource(listName))
        SetPartnerList(list);
    lookClient->setProperty("ListName", QLatin1String(listName));
}

TDataSource* TfrmCashPayment::ListSource(const char* listName)
{
    // The reference goes straight into the map, so a source made here is found at the next call.
    // While the program's list is missing the entry stays null, and the next call tries again.
    TDataSource*& source = FListSources[QLatin1String(listName)];
    if (!source)
        if (TTable* list = CashWindowList(listName))
            source = new TDataSource(list, this);
    return source;
}

// ---- Stored tables and modes ----

void TfrmCashPayment::viewmodeClick()
{
    // SwitchingMode makes tblPayments1AfterScroll and tblDetails1CalcFields return at once, so
    // that moving the controls to other tables does not trigger half-finished displays. It must be
    // cleared again at the end.
    SwitchingMode = true;
    if (CashPaymentList)
        CashPaymentList->ListEnabled(true);
    btnRefresh->setEnabled(false);
    View1->ColumnByName(QStringLiteral("View1PARTNERID"))->SetVisible(false);
    for (QWidget* w :
         {static_cast<QWidget*>(edtRate), static_cast<QWidget*>(edtDocNr), static_cast<QWidget*>(edtSum),
          static_cast<QWidget*>(edtCurrency), static_cast<QWidget*>(lookClient), static_cast<QWidget*>(mem),
          static_cast<QWidget*>(modeCustomerVendor), static_cast<QWidget*>(datDate),
          static_cast<QWidget*>(lstCashAccount), static_cast<QWidget*>(edtEttemaks),
          static_cast<QWidget*>(edtEttemaksSum)})
        w->setEnabled(false);
    // The fields are locked before they are bound to the stored tables, so nothing can be typed
    // into a stored payment.
    BindStored();
    SetViewLook();
    ViewModeButtons();
    btnOK->setEnabled(false);
    RightMargin->show();
    detailNavigation->hide();
    lblDoEdit = QStringLiteral("EI");
    SwitchingMode = false;
    SuppressScroll = false;
}

void TfrmCashPayment::editmodeClick()
{
    // Opens the fields for editing and binds them to the working tables, again under
    // SwitchingMode. The list is disabled so that the user cannot move to another payment
    // meanwhile.
    SwitchingMode = true;
    if (CashPaymentList)
        CashPaymentList->ListEnabled(false);
    btnRefresh->setEnabled(true);
    for (QWidget* w : {static_cast<QWidget*>(edtSum), static_cast<QWidget*>(mem),
                       static_cast<QWidget*>(datDate), static_cast<QWidget*>(lstCashAccount),
                       static_cast<QWidget*>(edtEttemaks), static_cast<QWidget*>(edtEttemaksSum)})
        w->setEnabled(true);
    edtDocNr->setEnabled(CashPaymentKindSettings(PaymentKind).DocNumberEditable);
    // The partner of a stored payment is not changed.
    const bool inserting = FormState == QLatin1String(CashPaymentState::Inserting);
    lookClient->setEnabled(inserting);
    modeCustomerVendor->setEnabled(inserting && CashPaymentKindSettings(PaymentKind).PartnerKindEnabled);
    // The working header is made on first use; one already open is kept with its contents.
    if (Data && Data->database && !tblPayments->Active()) {
        RecreateCashPaymentWorkingTable(*Data->database, CashPaymentHeaderDef());
        tblPayments->Open();
    }
    // Must follow the opening of tblPayments, as the fields are bound to it; the currency read
    // below then comes from the working header.
    BindWorking();
    ShowPartnerName();
    // The rate is typed only for a currency other than the base currency of the payment date.
    const TDateTime date = datDate->Date() > 0 ? datDate->Date() : Date();
    edtRate->setEnabled(Data && HeaderValue("CURRENCYID").toInt() != Data->GetBaseCurrencyId(date));
    SwitchingMode = false;
}

// Makes the prepayment fields read-only and gives them view colours; btnGridToEdit takes back
// both.
void TfrmCashPayment::btnGridToView()
{
    edtEttemaks->setReadOnly(true);
    edtEttemaksSum->setReadOnly(true);
    QPalette caption = edtEttemaks->palette();
    caption.setColor(QPalette::Base, CashPaymentViewCaptionColour);
    edtEttemaks->setPalette(caption);
    QPalette amount = edtEttemaksSum->palette();
    amount.setColor(QPalette::Base, amount.color(QPalette::Button));
    edtEttemaksSum->setPalette(amount);
}

void TfrmCashPayment::btnGridToEdit()
{
    edtEttemaks->setReadOnly(false);
    edtEttemaksSum->setReadOnly(false);
    for (QLineEdit* e : {edtEttemaks, edtEttemaksSum}) {
        QPalette p = e->palette();
        p.setColor(QPalette::Base, palette().color(QPalette::Base));
        e->setPalette(p);
    }
}

void TfrmCashPayment::UpdateDimensionColumns()
{
    if (!CashWindowDatabaseOpen())
        return;
    // The columns for departments, C and P are shown only when their tables have at least one row.
    // The count is taken at each showing of the window, so a first or last row changes the columns
    // the next time.
    const auto has = [](const char* table) {
        return Data->database
                   ->ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))
                   .toInt() > 0;
    };
    View2->ColumnByName(QStringLiteral("View2DIVISIONID"))->SetVisible(has("DIVISIONS"));
    View2->ColumnByName(QStringLiteral("View2C"))->SetVisible(has("EXPENSES"));
    View2->ColumnByName(QStringLiteral("View2P"))->SetVisible(has("PROJECTS"));
}

void TfrmCashPayment::StoredButtonsOff()
{
    TfrmPaymentWindow::StoredButtonsOff();
    // Nothing shown: no partner's name either (the last company's or kind's would stay otherwise).
    edtCustomerName->clear();
}

// ---- Where the window stands ----

bool TfrmCashPayment::LocateBatch(int batchId)
{
    // Finds the payment of a transaction, switches to its kind if needed and shows it. Returns
    // false for batch 0, for a transaction without a cash payment that is not deleted, and when
    // the payment cannot be located.
    if (!CashWindowDatabaseOpen() || batchId == 0)
        return false;
    // MIN returns one row even when nothing matches, with a null in it; that null is the sign of
    // no payment.
    const QVariant id = Data->database->ExecuteScalar(
        QStringLiteral("SELECT MIN(ID) FROM PAYMENTS WHERE BATCHID = ? AND BANKID = 0 AND ISDELETED = 0"),
        {batchId});
    if (id.isNull())
        return false;
    // The payment is shown in its own kind.
    const std::optional<int> kind = StoredCashPaymentKind(*Data->database, id.toInt());
    // The kind comes before the search because it sets the filter on tblPayments1; under the wrong
    // kind's filter the payment could not be found.
    if (kind && *kind != PaymentKind)
        SetPaymentKind(*kind);
    // The user's filter in the list might hide the payment, so it is cleared before the list is
    // asked to focus it.
    if (CashPaymentList)
        CashPaymentList->ClearGridFilter();
    // A payment stored after the table was read is missing from it, so one refresh and a second
    // try follow.
    if (!LocatePayment(id.toInt())) {
        tblPayments1->Refresh();
        if (!LocatePayment(id.toInt()))
            return false;
    }
    if (CashPaymentList)
        CashPaymentList->FocusPayment(id.toInt());
    doScroll();
    return true;
}

TPaymentWindowList* TfrmCashPayment::PaymentList() const
{
    return CashPaymentList;
}

QString TfrmCashPayment::StoredPaymentFilter() const
{
    return BuildPaymentFilter();
}

void TfrmCashPayment::NoPaymentLeft()
{
    btnGridToView();
}

void TfrmCashPayment::SetPrevNext()
{
    // Without a list the row is -1 of 0 rows; the same rule then decides both buttons.
    const TCashPaymentSteps steps = CashPaymentSteps(CashPaymentList ? CashPaymentList->FocusedRow() : -1,
                                                     CashPaymentList ? CashPaymentList->RowCount() : 0);
    btnPrev->setEnabled(steps.Previous);
    btnNext->setEnabled(steps.Next);
}

// ---- Showing a stored payment ----

void TfrmCashPayment::tblPayments1AfterScroll()
{
    if (SwitchingMode)
        return;
    // With nothing to show, the prepayment is emptied so that the one of the former payment does
    // not stay on screen.
    if (SuppressScroll || !tblPayments1->Active() || tblPayments1->IsEmpty() || !tblPrePaid1->Active()) {
        ClearPrepayment();
        return;
    }
    ShowStoredPrepayment(
        [this] { return tblPayments1->FieldByName(QStringLiteral("PARTNERTYPE"))->AsInteger() == 3; });
}

void TfrmCashPayment::tblDetails1CalcFields()
{
    // The old values are dropped before the early return, so lines of another payment are never
    // shown with them.
    StoredShown.clear();
    if (SwitchingMode || Saving || !Data || !Data->database || CurrentPaymentId() == 0)
        return;
    for (const TStoredPaymentSettlementLine& line :
         CashPaymentShownSettlements(*Data->database, CurrentPaymentId(), CashWindowLocalization(),
                                     [this](const QString& text) { return T(text); }))
        StoredShown[line.Id] = line.Shown;
}

// Shows the payment tblPayments1 stands on. The steps build on each other: view mode first, then
// partner kind and name, then prepayment and lines, and last the colour and totals that read those
// fields. With no payment left it empties the display.
void TfrmCashPayment::doScroll()
{
    datDate->setEnabled(true);
    // While scrolling is held off the method leaves here, before anything shown is changed.
    if (SuppressScroll)
        return;
    Modified = false;
    viewmodeClick();
    BeginScroll();
    const bool any = tblPayments1->Active() && !tblPayments1->IsEmpty();
    // The partner kind and list follow the partner's relation.
    const int partner = HeaderValue("PARTNERID").toInt();
    const auto contact =
        partner && Data && Data->database
            ? Data->database->ExecuteRows(
                  QStringLiteral("SELECT RelationType, Company FROM CONTACTS WHERE AutoInc = ?"), {partner})
            : std::vector<QVariantList>();
    const int relation = contact.empty() ? 0 : contact.front()[0].toInt();
    // Relation 1 selects the item with value 1 and any other relation, or a missing contact, the
    // one with value 0. A kind that does not offer the item gives -1 and the selection stays.
    const int item = modeCustomerVendor->findData(relation == 1 ? 1 : 0);
    if (item >= 0)
        modeCustomerVendor->setCurrentIndex(item);
    BindPartnerList(CashPaymentPartnerList(PaymentKind, relation == 1 ? 1 : 0));
    edtCustomerName->setText(contact.empty() ? QString() : contact.front()[1].toString());
    tblPayments1AfterScroll();
    // Fills StoredShown for the payment now shown; the grid's display handlers read it.
    tblDetails1CalcFields();
    TintPartnerField();
    btnGridToView();
    ShowBatchInfo();
    // Comes after the partner kind and the prepayment are set, because the totals are worked out
    // from both.
    RecalcTotals();
    ShownPaymentEditable();
    // A payment shown prints (also the first one saved after the kind had none).
    btnPrint->setEnabled(any);
    btnPreview->setEnabled(any);
    if (!any)
        StoredButtonsOff();
    afterOpenClick();
    datDate->setEnabled(false);
}

void TfrmCashPayment::ShowBatchInfo()
{
    // A payment without a transaction shows none, rather than the one of the payment shown before.
    const std::optional<TCashPaymentBatchButton> button =
        Data && Data->database
            ? CashPaymentBatchButton(*Data->database, PaymentKind, HeaderValue("BATCHID").toInt(),
                                     HeaderValue("BATCHINFO").toString())
            : std::nullopt;
    btnBatch->setText(button ? button->Caption : QString());
    btnBatch->setEnabled(button.has_value());
}

bool TfrmCashPayment::PartnerWarning() const
{
    // Uses the typed amount or the held one, so the warning can be given both while typing and
    // while viewing.
    const double amount = TypedOrHeldAmount();
    return CashPaymentPartnerWarning(modeCustomerVendor->currentData().toInt() == 1 ? 1 : 0, amount);
}

// The colour is set for the active, inactive and disabled states alike, because the field is
// disabled in view mode and the warning has to show there too.
void TfrmCashPayment::TintPartnerField()
{
    const bool warn = PartnerWarning();
    QPalette p = lookClient->palette();
    const QColor normal = warn ? CashPartnerWarningColour : palette().color(QPalette::Active, QPalette::Base);
    const QColor disabled =
        warn ? CashPartnerWarningColour : edtSum->palette().color(QPalette::Disabled, QPalette::Base);
    p.setColor(QPalette::Active, QPalette::Base, normal);
    p.setColor(QPalette::Inactive, QPalette::Base, normal);
    p.setColor(QPalette::Disabled, QPalette::Base, disabled);
    lookClient->setPalette(p);
    lookClient->setProperty("Warning", warn);
}

// Works out the total, the difference and the prepayment text from the fields and, while editing,
// from the sums of the working rows. If the amount field is locked during editing, the payment's
// amount is written from the rows instead.
void TfrmCashPayment::RecalcTotals()
{
    TBankPaymentTotalsInput in;
    in.Scrolling = FormState == QLatin1String(CashPaymentState::Scrolling);
    in.AmountText = edtSum->text();
    in.PrepaymentText = edtEttemaksSum->text();
    in.Vendor = modeCustomerVendor->currentData().toInt() == 1;
    // An equalization account's payment has no difference to settle.
    const int desk = HeaderValue("CASHID").toInt();
    const bool equalization =
        Data && Data->database &&
        Data->database->ExecuteScalar(QStringLiteral("SELECT CASHTYPE FROM CASH WHERE ID = ?"), {desk})
                .toInt() == 4;
    in.AmountEnabled = edtSum->isEnabled() && !equalization;
    // The working sums are read only while the fields are on the working header with a payment in
    // it; otherwise the amounts in the input keep their defaults.
    if (!in.Scrolling && Header() == tblPayments && tblPayments->Active() && !tblPayments->IsEmpty()) {
        // A new payment may have no amount yet; it is stored as 0 so that the header holds a
        // number from here on.
        if (tblPayments->FieldByName(QStringLiteral("SUMMA"))->IsNull()) {
            tblPayments->Edit();
            tblPayments->FieldByName(QStringLiteral("SUMMA"))->SetAsVariant(0.0);
            tblPayments->Post();
        }
        in.Summa = HeaderValue("SUMMA").toDouble();
        const TCashPaymentSums sums = WorkingCashPaymentSums(*Data->database);
        in.OpenItems = sums.OpenItems;
        in.AccountLines = sums.AccountLines;
    }
    const TBankPaymentTotals t = BankPaymentTotals(in);
    // During a scroll the prepayment field shows the stored text, so it is not overwritten.
    if (!in.Scrolling) {
        edtEttemaksSum->setText(t.PrepaymentText);
        // An amount that cannot be typed follows the rows.
        if (Editing() && !edtSum->isEnabled() && Header() == tblPayments && tblPayments->Active() &&
            !tblPayments->IsEmpty()) {
            // With open items of 100, account lines of 20 and a prepayment of 30, covered is 150.
            // The payment's amount becomes 150 for a customer and -150 for a vendor.
            const double covered = in.OpenItems + in.AccountLines + TypedPrepayment(t.PrepaymentText);
            tblPayments->Edit();
            tblPayments->FieldByName(QStringLiteral("SUMMA"))->SetAsVariant(in.Vendor ? -covered : covered);
            tblPayments->Post();
            // The desk's balance shown follows the amount the rows make.
            btnCheckBalanceClick();
        }
    }
    edtTotal->setText(t.Total);
    edtErinevus->setText(t.Difference);
}

// ---- Commands ----

void TfrmCashPayment::btnDoPrintClick(TCashOrderOutput output)
{
    // An edited payment prints as saved; a refused save prints nothing.
    if (btnSave->isEnabled()) {
        btnSaveClick();
        // The button is still enabled when the save was refused, which is how the refusal is
        // noticed here.
        if (btnSave->isEnabled())
            return;
    }
    if (!CashWindowDatabaseOpen() || CurrentPaymentId() == 0)
        return;
    PrintCashOrder(*this, *Data->database, CurrentPaymentId(), output,
                   [this](const QString& s) { return T(s); });
}

// Steps the list by one row, places tblPayments1 on the payment focused there and shows it. If the
// user is asked about unsaved changes and does not let the move go on, nothing happens.
void TfrmCashPayment::ShowPrevNext(bool previous)
{
    if (!AskSaveProceeds())
        return;
    const THourglass busy;
    btnPrev->setEnabled(true);
    btnNext->setEnabled(true);
    if (previous)
        edtRate->setEnabled(true);
    if (CashPaymentList) {
        // The list is first put on the payment shown, so the step starts from it and not from
        // wherever the list was.
        CashPaymentList->FocusPayment(CurrentPaymentId());
        const bool moved = CashPaymentList->MoveFocus(previous ? -1 : 1);
        if (moved) {
            const int id = CashPaymentList->FocusedPaymentId();
            bool found = id != 0 && LocatePayment(id);
            // The list can know a payment that the table has not read yet, so a refresh and a
            // second search come before it counts as missing.
            if (!found && id != 0) {
                tblPayments1->Refresh();
                found = LocatePayment(id);
            }
            // The stored lines and prepayment are read again, so that the display shows what other
            // workstations have changed.
            for (TTable* t : {tblDetails1, tblPrePaid1, tblWih1})
                if (t->Active())
                    t->Refresh();
            tblPayments1AfterScroll();
            // A payment without lines and without a prepayment is one whose lines another workstation
            // took away (or that is no longer there): say so and read everything again.
            const bool empty = !found || CashPaymentLostItsLines(*Data->database, id);
            if (CashPaymentList->RowCount() > 0 && empty) {
                Say(T(QLatin1String(CashPaymentsChangedText)));
                const THourglass refreshing;
                tblPayments1->Refresh();
                if (Data && Data->tblCPaymentDetails && Data->tblCPaymentDetails->Active())
                    Data->tblCPaymentDetails->Refresh();
                // The list reads its rows again after the tables, and the table is then moved to
                // the row the list has in focus, so both stand on the same payment.
                CashPaymentList->RefreshRows();
                if (const int focused = CashPaymentList->FocusedPaymentId())
                    LocatePayment(focused);
            }
        }
        // A step back that did not move leaves the display alone, while a step forward shows the
        // payment again in either case.
        if (moved || !previous)
            doScroll();
    } else if (!previous) {
        doScroll();
    }
    SetPrevNext();
    LastDate = datDate->Date();
    datDate->setEnabled(false);
    if (previous)
        edtRate->setEnabled(false);
}

void TfrmCashPayment::btnPrevClick()
{
    ShowPrevNext(true);
}

void TfrmCashPayment::btnNextClick()
{
    ShowPrevNext(false);
}

void TfrmCashPayment::Action2Execute()
{
    ::ShowHelpTopic(QLatin1String(CashPaymentKindSettings(PaymentKind).HelpTopic));
}

// ---- Header field reactions ----

QWidget* TfrmCashPayment::NextOnEnter(QWidget* from)
{
    // Gives the field that Enter or Tab leads to, skipping hidden and disabled ones: from the date
    // to the number, the amount or the partner, and from the amount to the partner, the notes or
    // the grid. Null means that the key keeps its usual effect.
    const auto can = [](QWidget* w) { return w->isVisible() && w->isEnabled(); };
    if (from == datDate) {
        if (can(edtDocNr))
            return edtDocNr;
        if (can(edtSum))
            return edtSum;
        return lookClient;
    }
    if (from == edtDocNr)
        return can(edtSum) ? static_cast<QWidget*>(edtSum) : static_cast<QWidget*>(lookClient);
    if (from == edtSum) {
        if (can(lookClient))
            return lookClient;
        if (can(mem))
            return mem;
        return View1;
    }
    return nullptr;
}

void TfrmCashPayment::datDateEnter()
{
    // Remembers the date on entering the field, with 0 for a header that has none.
    FDateOnEnter = HeaderValue("DATE").isValid() ? datDate->Date() : 0;
}

void TfrmCashPayment::datDateExit()
{
    if (!datDate->isEnabled() || Saving)
        return;
    // The period is checked only in these three states; while a new payment is still being set up,
    // the date is just remembered.
    const QString& s = FormState;
    const TDateTime date = TypedDate();
    if ((s == QLatin1String(CashPaymentState::Editing) || s == QLatin1String(CashPaymentState::Edited) ||
         s == QLatin1String(CashPaymentState::Inserted)) &&
        Data && !Data->IsDateInOpenPeriod(date)) {
        Say(T(QStringLiteral("Date is not in the active financial year. Can not use this date")));
        // The focus goes back to the date so that the user can correct it; the typed date stays in
        // the field.
        TakeFocusBack(datDate);
    }
    LastDate = date;
}

void TfrmCashPayment::edtSumEnter()
{
    // The partner kind and the amount are remembered as they were before the user typed.
    FPartnerKindOnEnter = modeCustomerVendor->currentData().toInt();
    FAmountOnEnter = HeaderValue("SUMMA").toDouble();
}

void TfrmCashPayment::edtSumExit()
{
    // The totals and the difference depend on the amount, so they are worked out again once it has
    // been typed.
    RecalcTotals();
}
