#include "payments/fBankPayment.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/frames/fWindowDocumentEditor.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "ledger/uCodeRegisters.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "payments/fBankCashPaymentCopy.h"
#include "payments/fBankPaymentOpen.h"
// linked documents
#include "payments/fLinkedDocuments.h"
#include "payments/fPaymentStoredTables.h"
// end linked documents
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

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// payment orders
#include "payments/fChooseBpayment.h"
#include "payments/uPaymentImport.h"

#include <QAction>
#include <QMenu>
#include <memory>
// end payment orders

TfrmBankPayment* frmBankPayment = nullptr;

namespace {

const QString BankPaymentSection = QStringLiteral("Payment");
const char* const BankStartLoginMark = "DoInitbtnOpenLoginOnFormMain";
// The partner field shows an amount whose sign does not fit the partner kind in light red.
const QColor BankPaymentWrongSign(255, 128, 128);

// The window behind the dispatch: made with the main window as owner when first needed.
class TBankPaymentEditor : public TWindowDocumentEditor<TfrmBankPayment, TfrmBankPaymentOpen> {
public:
    TBankPaymentEditor() : TWindowDocumentEditor(frmBankPayment, frmBankPaymentOpen) {}
    void Refresh() override
    {
        if (Window().Editing())
            return;
        Window().doScroll();
    }
    void ShowNewOnly() override { Window().ShowNewOnly(); }
    void ClickNew() override
    {
        if (Window().btnNew->isEnabled())
            Window().btnAddNewClick();
    }
    void ClickOpen() override
    {
        if (Window().btnOpen->isEnabled())
            Window().btnOpenClick();
    }
    // Another company was opened: the next showing forgets the last bank account chosen.
    void ClearListReloadFlag() override
    {
        if (frmBankPayment)
            frmBankPayment->CompanyChanged = true;
    }
};

} // namespace

void BankPaymentStartHandOff()
{
    if (!Data)
        return;
    // The login waited for the last window; it runs once, here.
    if (Data->lblAreAllFormsCreated == QLatin1String(BankStartLoginMark) && frmMain &&
        frmMain->StartHooks.OpenLogin)
        frmMain->StartHooks.OpenLogin();
    Data->lblAreAllFormsCreated = QStringLiteral("True");
}

TDocumentEditor* TfrmBankPayment::DocumentEditor()
{
    static TBankPaymentEditor editor;
    return &editor;
}

TfrmBankPayment::TfrmBankPayment(QWidget* owner) : TForm(owner, QStringLiteral("frmBankPayment"))
{
    frmBankPayment = this;
    TDatabase* db = Data ? Data->database : nullptr;
    LockTag = QLatin1String(LockKind::Bank);
    Lock = new TDocumentLock(LockTag, db, this);
    Lock->ShowMessage = [this](const QString& text) { Say(text); };
    // payment save
    SaveCommand = [this] { return SavePaymentCommand(); };

    const TStoredPaymentTables stored =
        MakeStoredPaymentTables(this, "tblSettlements", "tblPrepayments", "tblWith1");
    tblPayments1 = stored.Payments;
    srcStored = stored.Source;
    tblSettlements = stored.Settlements;
    tblPrepayments = stored.Prepayment;
    tblWith1 = stored.Lines;
    tblTempPayments = new TMemTable(QLatin1String(BankPaymentWorking::Header), this);
    tblTempPayments->SetName(QStringLiteral("tblTempPayments"));
    tblTempDetails = new TMemTable(QLatin1String(BankPaymentWorking::Items), this);
    tblTempDetails->SetName(QStringLiteral("tblTempDetails"));
    tblTempDetails->SetIndexFieldNames(QStringLiteral("DEADLINE;ID"));
    tblTempWith = new TMemTable(QLatin1String(BankPaymentWorking::Lines), this);
    tblTempWith->SetName(QStringLiteral("tblTempWith"));
    tblTempWith->SetIndexFieldNames(QStringLiteral("AUTOINC"));
    srcHeader = new TDataSource(tblPayments1, this);
    srcItems = new TDataSource(tblSettlements, this);
    srcLines = new TDataSource(tblWith1, this);

    CopyDialog = new TfrmBankCashPaymentCopy(this);
    tmrToDoCalcAfterUserEnteredSum =
        new TTimer(this, QStringLiteral("tmrToDoCalcAfterUserEnteredSum"), 200, false);
    tmrToDoCalcAfterUserEnteredSum->OnTimer = [this](TTimer*) { tmrToDoCalcAfterUserEnteredSumTimer(); };

    auto* layout = new QVBoxLayout(this);
    BuildBars();
    BuildHeader();
    BuildGrids();
    layout->addWidget(findChild<QWidget*>(QStringLiteral("Bars")));
    layout->addWidget(findChild<QWidget*>(QStringLiteral("HeaderPanel")));
    auto* body = new QHBoxLayout;
    auto* grids = new QVBoxLayout;
    grids->addWidget(View1, 1);
    auto* prepayment = new QHBoxLayout;
    prepayment->addWidget(new QLabel(QStringLiteral("(prepayment)"), this));
    prepayment->addWidget(edtEttemaks, 1);
    prepayment->addWidget(edtEttemaksSum);
    prepayment->addWidget(lblPrepaymentLink);
    grids->addLayout(prepayment);
    grids->addWidget(View2, 1);
    auto* totals = new QHBoxLayout;
    totals->addStretch();
    totals->addWidget(new QLabel(QStringLiteral("Amount total:"), this));
    totals->addWidget(edtTotal);
    totals->addWidget(new QLabel(QStringLiteral("Amount difference:"), this));
    totals->addWidget(edtErinevus);
    grids->addLayout(totals);
    body->addLayout(grids, 1);
    body->addWidget(detailNavigation);
    body->addWidget(RightMargin);
    layout->addLayout(body, 1);
    resize(578, 560);
    // The window is never made smaller than its editors need.
    setMinimumSize(593, 480);
    SetKeyPreview(true);
    // payment posting
    WirePaymentPosting();
    // end payment posting
    // payment orders
    WirePaymentOrders();
    // end payment orders
    // linked documents
    WireLinkedDocuments();
    // end linked documents
    CreateForm();
}

TfrmBankPayment::~TfrmBankPayment()
{
    if (frmBankPayment == this)
        frmBankPayment = nullptr;
    ReleasePaymentWindowControls(View1, View2, lookClient);
}

QString TfrmBankPayment::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, BankPaymentSection) : text;
}

void TfrmBankPayment::Say(const QString& text) const
{
    ShowInMessageWindow(text);
}

QString TfrmBankPayment::UserName() const
{
    return frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("USERNAME")) : QString();
}

void TfrmBankPayment::BuildBars()
{
    auto* bars = new QWidget(this);
    bars->setObjectName(QStringLiteral("Bars"));
    auto* row = new QHBoxLayout(bars);
    row->setContentsMargins(0, 0, 0, 0);
    const auto button = [this, row](const char* name, const char* text, std::function<void()> click) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(QLatin1String(text));
        b->setProperty("Tag", 1);
        connect(b, &QToolButton::clicked, this, [click] { click(); });
        row->addWidget(b);
        return b;
    };
    btnNew = button("btnNew", "New", [this] { btnAddNewClick(); });
    btnSaveAndNew = button("btnSaveAndNew", "Save and Add New", [this] { btnSaveAndNewClick(); });
    btnEdit = button("btnEdit", "Edit", [this] { btnEditClick(); });
    btnOpen = button("btnOpen", "Open", [this] { btnOpenClick(); });
    btnPrev = button("btnPrev", "Previous", [this] { btnPrevClick(); });
    btnNext = button("btnNext", "Next", [this] { btnNextClick(); });
    btnSave = button("btnSave", "Save (Ctrl+S)", [this] { btnSaveClick(); });
    btnCancel = button("btnCancel", "Cancel", [this] { btnCancelClick(); });
    // payment save
    btnDelete = button("btnDelete", "Delete", [this] { btnDeleteClick(); });
    btnBatch = button("btnBatch", "<< Trx. 1 >>", [] {});
    btnRefresh = button("btnRefresh", "Refresh", [this] { btnRefreshClick(); });
    btnPrint = button("btnPrint", "Print", [] {});
    btnPreview = button("btnPreview", "Preview", [] {});
    btnOK = button("btnOK", "Process", [this] { btnOKClick(); });
    row->addStretch();
    detailNavigation = new QWidget(this);
    detailNavigation->setObjectName(QStringLiteral("detailNavigation"));
    detailNavigation->hide();
    auto* itemBar = new QVBoxLayout(detailNavigation);
    btnNewItem = new QToolButton(detailNavigation);
    btnNewItem->setObjectName(QStringLiteral("btnNewItem"));
    btnNewItem->setText(QStringLiteral("New Item"));
    connect(btnNewItem, &QToolButton::clicked, this, [this] { doAppendWith(); });
    itemBar->addWidget(btnNewItem);
    itemBar->addStretch();
    RightMargin = new QWidget(this);
    RightMargin->setObjectName(QStringLiteral("RightMargin"));
    RightMargin->setFixedWidth(9);
}

void TfrmBankPayment::BuildHeader()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("HeaderPanel"));
    auto* grid = new QGridLayout(panel);
    lstBankAccount = new TDBLookupBox(panel, QStringLiteral("lstBankAccount"));
    lstBankAccount->SetDataSource(srcHeader);
    lstBankAccount->SetDataField(QStringLiteral("BANKID"));
    if (Data && Data->tblBanks) {
        auto* banks = new TDataSource(Data->tblBanks, this);
        lstBankAccount->SetListSource(banks, QStringLiteral("ID"), QStringLiteral("BANKNAME"));
    }
    lstBankAccount->OnCloseUp = [this](TDBLookupBox*) { lstBankAccountCloseUp(); };
    lstBankAccount->OnInitPopup = [this](TDBLookupBox*) {
        FRememberedCurrency = HeaderValue("CURRENCYID").toInt();
        UpdateBankListFilter();
    };
    edtBalance = new QLineEdit(panel);
    edtBalance->setObjectName(QStringLiteral("edtBalance"));
    edtBalance->setReadOnly(true);
    edtBalance->hide();
    datDate = new TDBDateEdit(panel, QStringLiteral("datDate"));
    datDate->SetDataSource(srcHeader);
    datDate->SetDataField(QStringLiteral("DATE"));
    datDate->OnInvalidText = [](TDBDateEdit* edit, const QString&) { edit->SetDate(Date()); };
    datDate->OnChange = [this](TDBDateEdit*) { datDateChanged(); };
    datDate->installEventFilter(this);
    edtDocNr = new TDBEdit(panel, QStringLiteral("edtDocNr"));
    edtDocNr->SetDataSource(srcHeader);
    edtDocNr->SetDataField(QStringLiteral("DOCNO"));
    edtDocNr->setMaxLength(16);
    edtSum = new TDBEdit(panel, QStringLiteral("edtSum"));
    edtSum->SetDataSource(srcHeader);
    edtSum->SetDataField(QStringLiteral("SUMMA"));
    connect(edtSum, &QLineEdit::editingFinished, this, [this] { edtSumChanged(); });
    edtSum->installEventFilter(this);
    modeCustomerVendor = new QComboBox(panel);
    modeCustomerVendor->setObjectName(QStringLiteral("modeCustomerVendor"));
    modeCustomerVendor->addItems({QStringLiteral("Customer"), QStringLiteral("Vendor or tax account")});
    connect(modeCustomerVendor, qOverload<int>(&QComboBox::activated), this,
            [this] { modeCustomerVendorCloseUp(); });
    lookClient = new TDBLookupBox(panel, QStringLiteral("lookClient"));
    lookClient->SetDataSource(srcHeader);
    lookClient->SetDataField(QStringLiteral("PARTNERID"));
    if (Data && Data->tblCustomers && Data->tblVendors) {
        FCustomerList = new TDataSource(Data->tblCustomers, this);
        FVendorList = new TDataSource(Data->tblVendors, this);
    }
    BindPartnerList();
    connect(modeCustomerVendor, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { BindPartnerList(); });
    lookClient->OnInitPopup = [this](TDBLookupBox*) { PartnerLookupOpen = true; };
    lookClient->OnCloseUp = [this](TDBLookupBox*) { ApplyPartnerChoice(); };
    // A partner typed into the box changes the key without the list: the items follow it too.
    lookClient->OnChange = [this](TDBLookupBox*) {
        if (!PartnerLookupOpen)
            ApplyPartnerChoice();
    };
    edtCurrency = new TDBLookupBox(panel, QStringLiteral("edtCurrency"));
    edtCurrency->SetDataSource(srcHeader);
    edtCurrency->SetDataField(QStringLiteral("CURRENCYID"));
    if (Data && Data->tblCurrencies)
        edtCurrency->SetListSource(new TDataSource(Data->tblCurrencies, this), QStringLiteral("ID"),
                                   QStringLiteral("CODE"));
    edtCurrency->SetReadOnly(true);
    edtRate = new TDBEdit(panel, QStringLiteral("edtRate"));
    edtRate->SetDataSource(srcHeader);
    edtRate->SetDataField(QStringLiteral("CURRENCYRATE"));
    edtRate->installEventFilter(this);
    connect(edtRate, &QLineEdit::editingFinished, this, [this] { edtRateChanged(); });
    DebtFilterCheckBox = new QCheckBox(QStringLiteral("Show all debts"), panel);
    DebtFilterCheckBox->setObjectName(QStringLiteral("DebtFilterCheckBox"));
    DebtFilterCheckBox->hide();
    connect(DebtFilterCheckBox, &QCheckBox::toggled, this, [this] { DebtFilterChanged(); });
    int r = 0;
    const auto put = [&](const char* caption, QWidget* w, int column) {
        grid->addWidget(new QLabel(QLatin1String(caption), panel), r, column);
        grid->addWidget(w, r, column + 1);
    };
    put("Bank Account:", lstBankAccount, 0);
    put("Bank Account Balance:", edtBalance, 2);
    ++r;
    put("Date:", datDate, 0);
    put("Doc. No.:", edtDocNr, 2);
    ++r;
    put("Amount:", edtSum, 0);
    grid->addWidget(modeCustomerVendor, r, 2);
    grid->addWidget(lookClient, r, 3);
    ++r;
    put("Currency:", edtCurrency, 0);
    put("Rate:", edtRate, 2);
    ++r;
    grid->addWidget(DebtFilterCheckBox, r, 3);

    edtEttemaks = new QLineEdit(this);
    edtEttemaks->setObjectName(QStringLiteral("edtEttemaks"));
    // The caption is stored behind the prepayment line's three-character mark.
    edtEttemaks->setMaxLength(ColumnSize("PAYMENTDETAILS", "DESCRIPTION") - 3);
    edtEttemaksSum = new QLineEdit(this);
    edtEttemaksSum->setObjectName(QStringLiteral("edtEttemaksSum"));
    edtEttemaksSum->setAlignment(Qt::AlignRight);
    connect(edtEttemaksSum, &QLineEdit::textEdited, this, [this] {
        if (!btnSave->isEnabled())
            return;
        if (CurrentState != QLatin1String(BankPaymentState::OpeningForm) &&
            CurrentState != QLatin1String(BankPaymentState::Opening) &&
            CurrentState != QLatin1String(BankPaymentState::Inserting))
            Modified = true;
        // The totals follow each key, but the field keeps what is being typed: writing the formatted
        // amount back would put the next digit after the decimals ("5" then "0" gave 5,00).
        edtEttemaksSum->setProperty("Typing", true);
        doCalcTotals();
        edtEttemaksSum->setProperty("Typing", false);
    });
    connect(edtEttemaksSum, &QLineEdit::editingFinished, this, [this] {
        if (btnSave->isEnabled() && edtEttemaksSumValidate())
            doCalcTotals();
    });
    lblPrepaymentLink = new QLabel(QStringLiteral("Click here to navigate to prepayment usages"), this);
    lblPrepaymentLink->setObjectName(QStringLiteral("lblPrepaymentLink"));
    edtTotal = new QLineEdit(this);
    edtTotal->setObjectName(QStringLiteral("edtTotal"));
    edtTotal->setReadOnly(true);
    edtErinevus = new QLineEdit(this);
    edtErinevus->setObjectName(QStringLiteral("edtErinevus"));
    edtErinevus->setReadOnly(true);
}

void TfrmBankPayment::BuildGrids()
{
    View1 = new TDBGrid(this, QStringLiteral("View1"));
    View1->SetDataSource(srcItems);
    View1->SetReadOnly(true);
    View1->AddColumn(QStringLiteral("View1DESCRIPTION"), QStringLiteral("DESCRIPTION"),
                     QStringLiteral("Description"), 200);
    View1->AddColumn(QStringLiteral("View1DEADLINE2"), QStringLiteral("DEADLINE2"),
                     QStringLiteral("Deadline"), 80);
    View1->AddColumn(QStringLiteral("View1UNPAID"), QStringLiteral("UNPAID"), QStringLiteral("Unpaid"), 80);
    // The stored lines show the amount in the payment currency (SUMMACURRENCY), the working ones SUMMA.
    View1
        ->AddColumn(QStringLiteral("View1SUMMACURRENCY"), QStringLiteral("SUMMACURRENCY"),
                    QStringLiteral("Amount"), 80)
        ->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    View1->AddColumn(QStringLiteral("View1SUMMA"), QStringLiteral("SUMMA"), QStringLiteral("Amount"), 80)
        ->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    View1->AddColumn(QStringLiteral("View1OK"), QStringLiteral("OK"), QStringLiteral(" "), 20);
    View2 = new TDBGrid(this, QStringLiteral("View2"));
    View2->SetDataSource(srcLines);
    View2->SetReadOnly(true);
    View2->AddColumn(QStringLiteral("View2DESCRIPTION"), QStringLiteral("DESCRIPTION"),
                     QStringLiteral("Description"), 200);
    View2
        ->AddColumn(QStringLiteral("View2QUANTITY"), QStringLiteral("QUANTITY"), QStringLiteral("Quantity"),
                    70)
        ->SetDisplayFormat(QStringLiteral(",0.000;-,0.000"));
    View2->AddColumn(QStringLiteral("View2PRICE"), QStringLiteral("PRICE"), QStringLiteral("Price"), 70);
    View2->AddColumn(QStringLiteral("View2SUMMA"), QStringLiteral("SUMMA"), QStringLiteral("Amount"), 80)
        ->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    TGridColumn* account = View2->AddColumn(QStringLiteral("View2ACCOUNTID"), QStringLiteral("ACCOUNTID"),
                                            QStringLiteral("GL Account"), 80);
    account->SetKind(TColumnKind::ckLookup);
    account->ListDataSet = Data ? Data->tblAccounts : nullptr;
    account->ListKeyField = QStringLiteral("ID");
    account->ListFieldName = QStringLiteral("CODE");
    View2->AddColumn(QStringLiteral("View2DIVISIONID"), QStringLiteral("DIVISIONID"),
                     QStringLiteral("Department"), 70);
    BuildLineColumns();
    BuildItemColumns();
}

// ---- Creation, showing, closing ----

void TfrmBankPayment::FormCreate()
{
    if (Data)
        Data->TranslateForm(this, BankPaymentSection);
    modeCustomerVendor->setItemText(0, T(QStringLiteral("Customer")));
    modeCustomerVendor->setItemText(1, T(QStringLiteral("Vendor or tax account")));
    CurrentState = QLatin1String(BankPaymentState::OpeningForm);
    SaveOk = true;
    CurrencyRefused = false;
    ShownDate = Date();
    BankPaymentStartHandOff();
    SetCaption(T(QStringLiteral("Bank Payment")));
    modeCustomerVendor->setCurrentIndex(0);
    if (Data && Data->database) {
        PrepareBankPaymentWorkingTables(*Data->database, false);
        ReopenWorking();
    }
    btnSave->setEnabled(false);
    btnCancel->setEnabled(false);
    btnOpen->setEnabled(true);
    btnPrev->setEnabled(true);
    btnNext->setEnabled(true);
    btnOK->setEnabled(false);
    if (Data && Data->database && !tblPayments1->Active())
        opentablesClick();
}

void TfrmBankPayment::ReopenWorking()
{
    for (TMemTable* t : {tblTempPayments, tblTempDetails, tblTempWith}) {
        if (t->Active())
            t->Refresh();
        else
            t->Open();
    }
}

void TfrmBankPayment::FormShow()
{
    // The shared lists the header's look-ups offer are read when the window first needs them.
    // After a company change they are read again: rows kept from the company before would offer its
    // bank accounts, or none.
    if (Data) {
        for (TTable* list : {Data->tblBanks, Data->tblCustomers, Data->tblVendors, Data->tblCurrencies}) {
            if (list && !list->Active())
                list->Open();
            else if (list && CompanyChanged)
                list->Refresh();
        }
    }
    edtEttemaks->clear();
    if (!tblPayments1->Active())
        opentablesClick();
    SetCaption(T(QStringLiteral("Bank Payment")));
    btnPrint->hide();
    btnPreview->hide();
    Modified = false;
    if (CompanyChanged) {
        lastusedbankid = QStringLiteral("0");
        LastUsedCurrency = 0;
        CompanyChanged = false;
    }
    if (!Editing()) {
        datDate->setEnabled(false);
        lstBankAccount->setEnabled(false);
    }
    SetPrevNext();
    if (!tblPayments1->IsEmpty()) {
        btnBatch->setEnabled(true);
    } else {
        StoredButtonsOff();
    }
    edtRate->setEnabled(false);
    DebtFilterCheckBox->setChecked(lblBankDebtFilter.toInt() != 0);
    ShowSplitColumns();
}

void TfrmBankPayment::FormCloseQuery(bool& canClose)
{
    SaveFailed = false;
    SaveOk = true;
    AskSave();
    canClose = SaveOk;
    SaveOk = true;
}

void TfrmBankPayment::FormClose(TCloseAction& action)
{
    (void)action;
    RightMargin->show();
    detailNavigation->hide();
    DebtFilterCheckBox->hide();
    lblBankDebtFilter = DebtFilterCheckBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (tblTempWith->Active()) {
        tblTempWith->CheckBrowseMode();
        if (Data && Data->database)
            Data->database->Execute(QStringLiteral("delete from memory.TEMP_WITHB"));
        tblTempWith->Refresh();
    }
    ReleaseLock();
    // linked documents
    CloseLinkedDocumentsOf(QStringLiteral("Bank"));
    // end linked documents
    if (NewUnsaved)
        viewmodeClick();
    btnSave->setEnabled(false);
    btnCancel->setEnabled(false);
    btnOpen->setEnabled(true);
    btnPrev->setEnabled(true);
    btnNext->setEnabled(true);
}

void TfrmBankPayment::FormKeyDown(QKeyEvent* key, bool& handled)
{
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (ctrl && key->key() == Qt::Key_S && btnSave->isEnabled()) {
        btnSaveClick();
        handled = true;
    } else if (key->key() == Qt::Key_F10 && btnSaveAndNew->isVisible() && btnSaveAndNew->isEnabled()) {
        btnSaveAndNewClick();
        handled = true;
    } else if (ctrl && key->key() == Qt::Key_N && btnNew->isEnabled()) {
        btnAddNewClick();
        handled = true;
    } else if (!ctrl &&
               (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Tab)) {
        // The header's keyboard paths; the grids have their own.
        QWidget* focus = QApplication::focusWidget();
        for (QWidget* field :
             {static_cast<QWidget*>(lstBankAccount), static_cast<QWidget*>(datDate),
              static_cast<QWidget*>(edtDocNr), static_cast<QWidget*>(edtSum), static_cast<QWidget*>(edtRate),
              static_cast<QWidget*>(modeCustomerVendor), static_cast<QWidget*>(lookClient),
              static_cast<QWidget*>(edtEttemaks), static_cast<QWidget*>(edtEttemaksSum)}) {
            if (!focus || (focus != field && !field->isAncestorOf(focus)))
                continue;
            if (field == lookClient && lookClient->DroppedDown())
                break;
            QWidget* next = NextOnEnter(field);
            if (next)
                next->setFocus();
            handled = next || field == lookClient;
            break;
        }
    }
}

// ---- Stored tables and modes ----

void TfrmBankPayment::opentablesClick()
{
    for (TTable* t : {tblPayments1, tblSettlements, tblPrepayments, tblWith1})
        t->SetDatabase(Data->database);
    tblPayments1->SetFilter(QStringLiteral("(CASHID=0) AND (ISDELETED = 0)"));
    tblPayments1->SetFiltered(true);
    tblPayments1->Open();
    // The window starts on the payment with the highest id.
    if (!tblPayments1->IsEmpty())
        tblPayments1->Last();
    for (TTable* t : {tblSettlements, tblPrepayments, tblWith1})
        if (!t->Active())
            t->Open();
    viewmodeClick();
    if (!tblPayments1->IsEmpty())
        tblPayments1AfterScroll();
    tblDetails1CalcFields();
}

void TfrmBankPayment::Button3Click()
{
    for (TTable* t : {tblSettlements, tblPrepayments, tblWith1, tblPayments1})
        t->Close();
}

void TfrmBankPayment::viewmodeClick()
{
    ModeSwitching = true;
    // payment orders
    ImportingOrderId = 0; // the imported payment saved or dropped
    // end payment orders
    if (frmBankPaymentOpen)
        frmBankPaymentOpen->ListEnabled(true);
    btnRefresh->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(edtRate), static_cast<QWidget*>(edtDocNr),
                       static_cast<QWidget*>(edtSum), static_cast<QWidget*>(edtCurrency),
                       static_cast<QWidget*>(lookClient), static_cast<QWidget*>(modeCustomerVendor),
                       static_cast<QWidget*>(datDate), static_cast<QWidget*>(edtEttemaks),
                       static_cast<QWidget*>(edtEttemaksSum), static_cast<QWidget*>(lstBankAccount)})
        w->setEnabled(false);
    ColourPartnerBySign();
    srcHeader->SetDataSet(tblPayments1);
    srcLines->SetDataSet(tblWith1);
    srcItems->SetDataSet(tblSettlements);
    View1->ColumnByName(QStringLiteral("View1SUMMACURRENCY"))->SetVisible(true);
    View1->ColumnByName(QStringLiteral("View1SUMMA"))->SetVisible(false);
    LockHeader();
    btnNew->setEnabled(true);
    btnEdit->setEnabled(true);
    btnOpen->setEnabled(true);
    lblPrepaymentLink->show();
    btnSave->setEnabled(false);
    btnCancel->setEnabled(false);
    btnPrev->setEnabled(true);
    btnNext->setEnabled(true);
    btnOK->hide();
    lblDoEdit = QStringLiteral("EI");
    ModeSwitching = false;
    Saving = false;
}

void TfrmBankPayment::editmodeClick()
{
    ModeSwitching = true;
    if (frmBankPaymentOpen)
        frmBankPaymentOpen->ListEnabled(false);
    btnRefresh->setEnabled(true);
    for (QWidget* w : {static_cast<QWidget*>(edtSum), static_cast<QWidget*>(modeCustomerVendor),
                       static_cast<QWidget*>(datDate), static_cast<QWidget*>(lstBankAccount),
                       static_cast<QWidget*>(edtEttemaks), static_cast<QWidget*>(edtEttemaksSum),
                       static_cast<QWidget*>(edtDocNr)})
        w->setEnabled(true);
    // The partner of a stored payment cannot be changed.
    const bool inserting = CurrentState == QLatin1String(BankPaymentState::Inserting);
    lookClient->setEnabled(inserting);
    modeCustomerVendor->setEnabled(inserting);
    ReopenWorking();
    srcHeader->SetDataSet(tblTempPayments);
    srcItems->SetDataSet(tblTempDetails);
    srcLines->SetDataSet(tblTempWith);
    View1->ColumnByName(QStringLiteral("View1SUMMACURRENCY"))->SetVisible(false);
    View1->ColumnByName(QStringLiteral("View1SUMMA"))->SetVisible(true);
    RateEditorRule();
    ModeSwitching = false;
}

void TfrmBankPayment::afterOpenClick()
{
    btnSave->setEnabled(false);
    btnCancel->setEnabled(false);
    btnOpen->setEnabled(true);
    SetPrevNext();
    btnOK->setEnabled(false);
    btnOK->hide();
    NewUnsaved = false;
}

void TfrmBankPayment::RateEditorRule()
{
    if (!Data || !Header() || !Header()->Active() || Header()->IsEmpty()) {
        edtRate->setEnabled(false);
        return;
    }
    const TDateTime date = datDate->Date() > 0 ? datDate->Date() : Date();
    edtRate->setEnabled(HeaderValue("CURRENCYID").toInt() != Data->GetBaseCurrencyId(date));
}

TDataSet* TfrmBankPayment::Header() const
{
    return srcHeader->DataSet();
}

QVariant TfrmBankPayment::HeaderValue(const char* field) const
{
    TDataSet* h = Header();
    if (!h || !h->Active() || h->IsEmpty())
        return {};
    TField* f = h->FieldByName(QLatin1String(field));
    return f->IsNull() ? QVariant() : f->AsVariant();
}

void TfrmBankPayment::SetHeaderValue(const char* field, const QVariant& value)
{
    TDataSet* h = Header();
    if (!h || !h->Active() || h->IsEmpty() || h != tblTempPayments)
        return;
    h->Edit();
    h->FieldByName(QLatin1String(field))->SetAsVariant(value);
    h->Post();
}

bool TfrmBankPayment::Editing() const
{
    return !btnNew->isEnabled();
}

int TfrmBankPayment::CurrentPaymentId() const
{
    return tblPayments1->Active() && !tblPayments1->IsEmpty()
               ? tblPayments1->FieldByName(QStringLiteral("ID"))->AsInteger()
               : 0;
}

bool TfrmBankPayment::IsViewLook() const
{
    return datDate->ReadOnly() && edtSum->isReadOnly();
}

void TfrmBankPayment::LockHeader()
{
    datDate->SetReadOnly(true);
    edtSum->setReadOnly(true);
    edtDocNr->setReadOnly(true);
    edtRate->setReadOnly(true);
    lstBankAccount->SetReadOnly(true);
    lookClient->SetReadOnly(true);
    edtBalance->hide();
    View1->SetReadOnly(true);
    View2->SetReadOnly(true);
    for (const char* name : {"View2C", "View2P"})
        View2->ColumnByName(QLatin1String(name))->ShowButtons = false;
}

void TfrmBankPayment::UpdateBankListFilter()
{
    // An edited payment moves only to an active account of its own currency. The list applies the
    // filter as it drops down, so it is set before, not only when the list opens.
    lstBankAccount->ListFilter = lblDoEdit == QLatin1String("JAH")
                                     ? QStringLiteral("(ACTIVEIN = 1) and (ID <> 1) and (CURRENCYID = %1)")
                                           .arg(HeaderValue("CURRENCYID").toInt())
                                     : QStringLiteral("(ACTIVEIN = 1) and (ID <> 1)");
}

void TfrmBankPayment::UnlockHeader()
{
    UpdateBankListFilter();
    datDate->SetReadOnly(false);
    edtSum->setReadOnly(false);
    edtDocNr->setReadOnly(false);
    edtRate->setReadOnly(false);
    lstBankAccount->SetReadOnly(false);
    lookClient->SetReadOnly(false);
    edtBalance->show();
    View1->SetReadOnly(false);
    View2->SetReadOnly(false);
    for (const char* name : {"View2C", "View2P"})
        View2->ColumnByName(QLatin1String(name))->ShowButtons = true;
    Modified = true;
}

void TfrmBankPayment::BindPartnerList()
{
    if (modeCustomerVendor->currentIndex() == 1) {
        if (FVendorList)
            lookClient->SetListSource(FVendorList, QStringLiteral("AutoInc"), QStringLiteral("CustomerNO"));
    } else if (FCustomerList) {
        lookClient->SetListSource(FCustomerList, QStringLiteral("AutoInc"), QStringLiteral("CUSTOMERNO"));
    }
}

double TfrmBankPayment::PartnerKindSign() const
{
    return modeCustomerVendor->currentIndex() == 1 ? -1 : 1;
}

void TfrmBankPayment::ColourPartnerBySign()
{
    // Money paid out to a customer or received from a vendor shows in light red; 0 never does.
    const double amount = BankPaymentStrToSum(edtSum->text()).value_or(HeaderValue("SUMMA").toDouble());
    const bool wrong = amount * PartnerKindSign() < 0;
    QPalette palette = lookClient->palette();
    palette.setColor(QPalette::Base, wrong ? BankPaymentWrongSign : edtSum->palette().color(QPalette::Base));
    lookClient->setPalette(palette);
    lookClient->setProperty("WrongSign", wrong);
}

void TfrmBankPayment::LockPartner()
{
    DebtFilterCheckBox->hide();
    lookClient->setEnabled(false);
    modeCustomerVendor->setEnabled(false);
}

void TfrmBankPayment::StoredButtonsOff()
{
    for (QToolButton* b : {btnDelete, btnEdit, btnOpen, btnNext, btnPrev, btnPreview, btnBatch, btnPrint})
        b->setEnabled(false);
    edtTotal->clear();
    edtErinevus->clear();
}

void TfrmBankPayment::ApplyEditButtons()
{
    btnNew->setEnabled(false);
    btnEdit->setEnabled(false);
    btnDelete->setEnabled(false);
    btnNew->hide();
    btnSaveAndNew->show();
    lblPrepaymentLink->hide();
    btnSave->setEnabled(true);
    btnCancel->setEnabled(true);
    btnOpen->setEnabled(false);
    btnPrev->setEnabled(false);
    btnNext->setEnabled(false);
    btnOK->setEnabled(true);
}

void TfrmBankPayment::ShowNewOnly()
{
    btnNew->show();
    btnSaveAndNew->hide();
}

// ---- Showing a stored payment ----

void TfrmBankPayment::tblPayments1AfterScroll()
{
    if (!tblPayments1->Active() || tblPayments1->IsEmpty() || Saving || ModeSwitching ||
        !tblPrepayments->Active())
        return;
    const THourglass busy;
    tblPrepayments->Refresh();
    tblPrepayments->First();
    if (tblPrepayments->IsEmpty()) {
        PrepaymentAmount = 0;
        edtEttemaks->clear();
        edtOldPaid = QStringLiteral("0");
        edtEttemaksSum->setText(FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), 0));
        edtEttemaksPaidId = QStringLiteral("0");
        return;
    }
    const QString description = tblPrepayments->FieldByName(QStringLiteral("DESCRIPTION"))->AsString();
    PrepaymentAmount = tblPrepayments->FieldByName(QStringLiteral("SUMMA"))->AsFloat();
    edtEttemaks->setText(description.mid(3));
    edtEttemaksSum->setText(FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), PrepaymentAmount));
    edtOldEttemaksSum = QString::number(PrepaymentAmount);
    const int paidId = tblPrepayments->FieldByName(QStringLiteral("PAIDID"))->AsInteger();
    edtEttemaksPaidId = QString::number(paidId);
    const int partner = tblPayments1->FieldByName(QStringLiteral("PARTNERID"))->AsInteger();
    const bool taxAccount =
        Data->database
            ->ExecuteScalar(QStringLiteral("select ISTAXCOLLECTOR from CONTACTS where AutoInc = ?"),
                            {partner})
            .toInt() != 0;
    const QVariant paid =
        Data->database->ExecuteScalar(taxAccount ? QStringLiteral("select PAID from PAID2 where ID = ?")
                                                 : QStringLiteral("select PAID from PAID where ID = ?"),
                                      {paidId});
    edtOldPaid = paid.isNull() ? QStringLiteral("0") : paid.toString();
}

void TfrmBankPayment::doScroll()
{
    datDate->setEnabled(true);
    if (Saving)
        return;
    Modified = false;
    if (CurrentState != QLatin1String(BankPaymentState::JustOpenedForm))
        LockHeader();
    CurrentState = QLatin1String(BankPaymentState::Scrolling);
    btnEdit->setEnabled(true);
    btnNew->setEnabled(true);
    btnNew->show();
    btnSaveAndNew->hide();
    lblPrepaymentLink->show();
    if (tblPayments1->Active())
        for (TTable* t : {tblSettlements, tblPrepayments, tblWith1})
            if (t->Active())
                t->Refresh();
    tblPayments1AfterScroll();
    tblDetails1CalcFields();
    // The partner kind follows the partner's relation.
    const int partner = HeaderValue("PARTNERID").toInt();
    const int relation =
        partner ? Data->database
                      ->ExecuteScalar(QStringLiteral("select RelationType from CONTACTS where AutoInc = ?"),
                                      {partner})
                      .toInt()
                : 0;
    modeCustomerVendor->setCurrentIndex(relation == 1 ? 1 : 0);
    ColourPartnerBySign();
    ShowBatchInfo();
    doCalcTotals();
    const QVariant date = HeaderValue("DATE");
    const bool open = date.isValid() && Data->IsDateInOpenPeriod(datDate->Date());
    btnEdit->setEnabled(open && !tblPayments1->IsEmpty());
    btnDelete->setEnabled(open && !tblPayments1->IsEmpty());
    afterOpenClick();
    datDate->setEnabled(false);
}

void TfrmBankPayment::ShowBatchInfo()
{
    const int batch = HeaderValue("BATCHID").toInt();
    const std::optional<TBankPaymentBatchInfo> info = BankPaymentBatchInfo(*Data->database, batch);
    if (!info) {
        btnBatch->setText(QString());
        btnBatch->setEnabled(false);
        return;
    }
    btnBatch->setText(info->Caption);
    btnBatch->setEnabled(true);
    btnEdit->setEnabled(!info->Imported);
}

// ---- Totals and amounts ----

double TfrmBankPayment::StrToSum(const QString& text)
{
    return BankPaymentStrToSum(text).value_or(0);
}

void TfrmBankPayment::doCalcTotals()
{
    TBankPaymentTotalsInput in;
    in.Scrolling = CurrentState == QLatin1String(BankPaymentState::Scrolling);
    in.AmountText = edtSum->text();
    in.PrepaymentText = edtEttemaksSum->text();
    in.Vendor = modeCustomerVendor->currentIndex() == 1;
    in.AmountEnabled = edtSum->isEnabled();
    if (!in.Scrolling && Header() == tblTempPayments && tblTempPayments->Active() &&
        !tblTempPayments->IsEmpty()) {
        if (tblTempPayments->FieldByName(QStringLiteral("SUMMA"))->IsNull())
            SetHeaderValue("SUMMA", 0.0);
        in.Summa = HeaderValue("SUMMA").toDouble();
        const TBankPaymentSums sums = WorkingBankPaymentSums(*Data->database);
        in.OpenItems = sums.OpenItems;
        in.AccountLines = sums.AccountLines;
    } else if (!in.Scrolling) {
        in.OpenItems = 0;
        in.AccountLines = 0;
    }
    const TBankPaymentTotals t = BankPaymentTotals(in);
    AmountDifference = t.AmountDifference;
    if (!in.Scrolling && !edtEttemaksSum->property("Typing").toBool())
        edtEttemaksSum->setText(t.PrepaymentText);
    edtTotal->setText(t.Total);
    edtErinevus->setText(t.Difference);
}

double TfrmBankPayment::CalcCurrency(double amount) const
{
    if (!Data || !Localization)
        return TData::RoundToStep(amount, 0.01);
    const TDateTime date = datDate->Date() > 0 ? datDate->Date() : Date();
    return BankPaymentCalcCurrency(*Localization, date, HeaderValue("CURRENCYID").toInt(),
                                   Data->GetBaseCurrencyId(date), HeaderValue("CURRENCYRATE").toDouble(),
                                   amount);
}

double TfrmBankPayment::CalcAccountBalance(int accountId, TDateTime date)
{
    TBankBalanceQuery q;
    q.AccountId = accountId;
    q.Date = date;
    q.CurrencyId = HeaderValue("CURRENCYID").toInt();
    q.BaseCurrencyOfDate = Data->GetBaseCurrencyId(date);
    q.Country = Localization ? Localization->CountryCode() : QString();
    q.EuroDate = Localization ? Localization->EuroDate : 0;
    q.BaseCurrencyOnEuro = Data->GetBaseCurrencyId(q.EuroDate);
    return BankAccountBalance(*Data->database, q);
}

void TfrmBankPayment::btnCheckBalanceClick()
{
    const int bank = HeaderValue("BANKID").toInt();
    const int account =
        Data->database->ExecuteScalar(QStringLiteral("select ACCOUNTID from BANK where ID = ?"), {bank})
            .toInt();
    if (account == 0) {
        // No general-ledger account: no balance, rather than the one of the account shown before.
        edtBalance->clear();
        return;
    }
    const double balance = CalcAccountBalance(account, datDate->Date() > 0 ? datDate->Date() : Date());
    const QVariant summa = HeaderValue("SUMMA");
    const int storedBank = tblPayments1->Active() && !tblPayments1->IsEmpty() && !IsNewPayment
                               ? tblPayments1->FieldByName(QStringLiteral("BANKID"))->AsInteger()
                               : bank;
    const double adjustment = BankBalanceAdjustment(
        Editing(), summa.isNull() ? std::nullopt : std::optional<double>(summa.toDouble()), NewUnsaved,
        storedBank != bank, EditStartAmount);
    const double shown = balance + adjustment;
    edtBalance->setText(shown == 0 ? QStringLiteral("0,00")
                                   : FormatFloat(QLatin1String(BankPaymentTotalFormat), shown));
}

// ---- New, Edit, Cancel ----

void TfrmBankPayment::btnAddNewClick()
{
    AddNewPayment();
}

void TfrmBankPayment::AddNewPayment()
{
    EditingStored = false;
    if (frmUserLogin && frmUserLogin->UserValue(QStringLiteral("BANKJOURNALSE")) == QLatin1String("-")) {
        Say(T(QStringLiteral("You do not have the permission to add new document")));
        return;
    }
    if (frmBankPaymentOpen)
        frmBankPaymentOpen->ClearGridFilter();
    AskSave();
    if (!SaveOk) {
        SaveOk = true;
        return;
    }
    CurrentState = QLatin1String(BankPaymentState::Inserting);
    lblDoEdit = QStringLiteral("EI");
    IsNewPayment = true;
    lblDatDealBeforeEdit.clear();
    if (lastusedbankid.isEmpty())
        lastusedbankid = QStringLiteral("0");
    EditStartAmount = 0;
    NewUnsaved = true;
    btnBatch->setEnabled(false);
    btnBatch->setText(QString());
    TNewBankPaymentSource source;
    source.LastUsedBankId = lastusedbankid.toInt();
    source.LastUsedCurrency = LastUsedCurrency;
    if (tblPayments1->Active() && !tblPayments1->IsEmpty())
        source.ShownPayment =
            std::make_pair(tblPayments1->FieldByName(QStringLiteral("BANKID"))->AsInteger(),
                           tblPayments1->FieldByName(QStringLiteral("CURRENCYID"))->AsInteger());
    const TDateTime date = NewPaymentDate(datDate->Date());
    ShownDate = date;
    TNewBankPaymentHeader header;
    header.Account = NewBankPaymentAccount(*Data->database, source);
    header.Date = date;
    // The period of the day the payment was started, whatever its date.
    header.PeriodId = Data->GetPeriodIdOfDate(Now());
    StartNewBankPayment(*Data->database, header);
    modeCustomerVendor->setCurrentIndex(0);
    DebtFilterCheckBox->show();
    editmodeClick();
    PrepaymentAmount = 0;
    edtEttemaks->clear();
    edtOldPaid = QStringLiteral("0");
    edtEttemaksSum->setText(FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), 0));
    edtEttemaksPaidId = QStringLiteral("0");
    CurrentState = QLatin1String(BankPaymentState::Inserted);
    UnlockHeader();
    ApplyEditButtons();
    Modified = false;
    RateEditorRule();
    // The balance shows with the header: the account's, with nothing added yet.
    btnCheckBalanceClick();
    RightMargin->hide();
    detailNavigation->show();
    FDoubleClickGuard = true;
    QTimer::singleShot(1000, this, [this] { FDoubleClickGuard = false; });
    ColourPartnerBySign();
    ItemsListed = false;
    ListedPartnerId = -1;
    if (DebtFilterCheckBox->isChecked()) {
        doEditMode();
        // Listing what the partner owes is no change of the new payment: untouched, it is still
        // dropped without a question.
        CurrentState = QLatin1String(BankPaymentState::Inserted);
        Modified = false;
    }
    doCalcTotals();
}

void TfrmBankPayment::btnEditClick()
{
    EditingStored = true;
    if (frmUserLogin && frmUserLogin->UserValue(QStringLiteral("BANKJOURNALSE")) == QLatin1String("-")) {
        Say(Data->TranslateText(QStringLiteral("You don't have the permission to edit documents"),
                                QStringLiteral("Data")));
        return;
    }
    if (!btnEdit->isEnabled() || CurrentPaymentId() == 0)
        return;
    // A payment before 2011 whose invoice or bill went to the archives stays as it is.
    if (PaymentSettlesArchivedItem(*Data->database, CurrentPaymentId(), datDate->Date())) {
        Say(T(QStringLiteral("Related document is archived, cannot edit")));
        return;
    }
    DebtFilterCheckBox->hide();
    if (frmBankPaymentOpen)
        frmBankPaymentOpen->ClearGridFilter();
    const int id = CurrentPaymentId();
    const bool started = StartShownPaymentEdit(
        *tblPayments1, id, HeaderValue("DOCNO").toString(),
        [this, id] { return StartBankPaymentEdit(*Data->database, *Lock, id, UserName()); },
        [this] {
            StoredButtonsOff();
            edtSum->clear();
        },
        [this](const QString& text) { return T(text); });
    if (!started)
        return;
    LockedPaymentId = id;
    CurrentState = QLatin1String(BankPaymentState::Editing);
    IsNewPayment = false;
    lblDatDealBeforeEdit = datDate->Text();
    lblDoEdit = QStringLiteral("JAH");
    const THourglass busy;
    editmodeClick();
    UnlockHeader();
    ApplyEditButtons();
    EditStartAmount = HeaderValue("SUMMA").toDouble();
    btnCheckBalanceClick();
    lookClient->SetReadOnly(true);
    // The partner's open items around the payment's own lines.
    doEditMode();
    ItemsListed = true;
    // A stored payment opened for editing always counts as changed.
    Modified = true;
    detailNavigation->show();
    RightMargin->hide();
    doCalcTotals();
}

void TfrmBankPayment::ReleaseLock()
{
    Lock->Release();
}

void TfrmBankPayment::AskSave()
{
    TPaymentLeave leave;
    leave.Modified = Modified;
    leave.SaveEnabled = btnSave->isEnabled();
    leave.NewUnsaved = NewUnsaved;
    leave.Save = [this] { btnSaveClick(); };
    leave.SaveFailed = [this] { return SaveFailed; };
    leave.CurrencyRefused = [this] { return CurrencyRefused; };
    leave.Drop = [this] { doCancelChanges(); };
    leave.Translate = [this](const QString& text) { return T(text); };
    if (!LeavePaymentInEdit(leave))
        SaveOk = false;
}

bool LeavePaymentInEdit(const TPaymentLeave& leave)
{
    bool dropped = false;
    bool refused = false;
    if (leave.Modified && leave.SaveEnabled) {
        const int answer =
            ShowDialog(leave.Translate(QStringLiteral("Document has been changed")),
                       leave.Translate(QStringLiteral("Do you want to save changes?")), 0,
                       {leave.Translate(QStringLiteral("Save")), leave.Translate(QStringLiteral("Cancel"))});
        if (answer == 1) {
            leave.Save();
            refused = leave.SaveFailed();
        } else {
            leave.Drop();
            dropped = true;
        }
    } else if (leave.NewUnsaved) {
        leave.Drop();
        dropped = true;
    }
    if (!dropped && leave.CurrencyRefused())
        leave.Drop();
    return !refused;
}

bool StartShownPaymentEdit(TTable& payments, int id, const QString& nr,
                           const std::function<TBankPaymentEditOutcome()>& start,
                           const std::function<void()>& noneLeft,
                           const std::function<QString(const QString&)>& translate)
{
    payments.Refresh();
    const bool stored = payments.Locate(QStringLiteral("ID"), id);
    const TBankPaymentEditOutcome outcome = stored ? start() : TBankPaymentEditOutcome::Deleted;
    if (outcome == TBankPaymentEditOutcome::Deleted) {
        if (payments.IsEmpty())
            noneLeft();
        ShowInMessageWindow(
            translate(QStringLiteral("Document")) + QLatin1Char(' ') + nr + QLatin1Char(' ') +
            translate(QStringLiteral("has been deleted by another user. Editing is impossible")));
    }
    return outcome == TBankPaymentEditOutcome::Started;
}

void TfrmBankPayment::doCancelChanges()
{
    NewUnsaved = false;
    CurrencyRefused = false;
    ReleaseLock();
    viewmodeClick();
    Modified = false;
}

void TfrmBankPayment::btnCancelClick()
{
    CurrentState = QLatin1String(BankPaymentState::Cancelling);
    doCancelChanges();
    edtRate->setEnabled(true);
    DebtFilterCheckBox->hide();
    ShownDate = datDate->Date();
    if (tblPayments1->Active() && !tblPayments1->IsEmpty()) {
        tblPayments1AfterScroll();
        doScroll();
    }
    datDate->setEnabled(false);
    edtRate->setEnabled(false);
    ReleaseLock();
    if (!tblPayments1->Active() || tblPayments1->IsEmpty()) {
        StoredButtonsOff();
        edtSum->clear();
        btnNew->show();
        btnSaveAndNew->hide();
        lblPrepaymentLink->hide();
    }
    RightMargin->show();
    detailNavigation->hide();
    CurrentState = QLatin1String(BankPaymentState::Ok);
}

void TfrmBankPayment::btnSaveClick()
{
    if (!btnSave->isEnabled())
        return;
    SaveFailed = true;
    if (!SaveCommand) {
        Say(T(QStringLiteral("Saving payments is not available in this version")));
        return;
    }
    SaveFailed = !SaveCommand();
}

void TfrmBankPayment::btnSaveAndNewClick()
{
    if (FDoubleClickGuard)
        return;
    btnOKClick();
}

void TfrmBankPayment::btnOKClick()
{
    btnSaveClick();
    if (!btnSave->isEnabled() && !SaveFailed)
        AddNewPayment();
}

// payment orders

void TfrmBankPayment::WirePaymentOrders()
{
    const auto importEntry = [this](QToolButton* owner, const char* name, void (TfrmBankPayment::*click)()) {
        auto* menu = new QMenu(owner);
        QAction* entry = menu->addAction(QStringLiteral("Import"));
        entry->setObjectName(QLatin1String(name));
        entry->setToolTip(QStringLiteral("Import Payment"));
        connect(entry, &QAction::triggered, this, [this, click] { (this->*click)(); });
        owner->setMenu(menu);
        owner->setPopupMode(QToolButton::MenuButtonPopup);
        return entry;
    };
    btnBImport = importEntry(btnNew, "btnBImport", &TfrmBankPayment::btnBImportClick);
    btnBImport2 = importEntry(btnSaveAndNew, "btnBImport2", &TfrmBankPayment::btnBImport2Click);
    // Filling the payment entered is for a new one only, never a stored one in edit.
    connect(btnSaveAndNew->menu(), &QMenu::aboutToShow, this,
            [this] { btnBImport2->setEnabled(!EditingStored); });
}

void TfrmBankPayment::btnBImportClick()
{
    CopyMode = false;
    ImportPayment();
}

void TfrmBankPayment::btnBImport2Click()
{
    if (EditingStored)
        return;
    CopyMode = true;
    ImportPayment();
}

void TfrmBankPayment::ImportPayment()
{
    if (!Data || !Data->database)
        return;
    if (!CopyMode) {
        // New may be refused (the right, or changes of the payment shown that could not be saved):
        // loading the order then would overwrite the payment shown, outside editing.
        const QString stateBefore = CurrentState;
        CurrentState.clear();
        AddNewPayment();
        const bool started = CurrentState == QLatin1String(BankPaymentState::Inserted);
        if (CurrentState.isEmpty())
            CurrentState = stateBefore;
        if (!started)
            return;
    }
    if (!Editing() || !IsNewPayment)
        return;
    if (PrepaymentAmount != 0 && StrToSum(edtOldPaid) != PrepaymentAmount) {
        Say(T(QStringLiteral("Prepayment of this document is in use in other payments. Can not delete")));
        return;
    }
    const auto chooser = std::make_unique<TfrmChooseBpayment>(this);
    chooser->ShowModal();
    const int chosen = chooser->ChosenId;
    const int partnerKind = chooser->ChosenPartnerKind;
    if (chosen != 0) {
        DebtFilterCheckBox->hide();
        LoadPaymentOrder(chosen, partnerKind);
    }
    SaveOk = true;
}

bool TfrmBankPayment::LoadPaymentOrder(int orderId, int partnerKind)
{
    TDatabase& db = *Data->database;
    modeCustomerVendor->setCurrentIndex(partnerKind != 0 ? 1 : 0);
    for (TMemTable* t : {tblTempPayments, tblTempDetails, tblTempWith})
        if (t->Active())
            t->CheckBrowseMode();
    TPaymentOrderLoad load;
    try {
        load = ::LoadPaymentOrder(db, orderId, TPaymentSavePlace());
    } catch (const Exception& e) {
        Say(e.Message());
        return false;
    }
    if (!load.Loaded) {
        Say(T(load.Message));
        return false;
    }
    // The order's lines are the payment's items: the partner's own listing must not replace them.
    const int partner =
        db.ExecuteScalar(
              QStringLiteral("select PARTNERID from %1").arg(QLatin1String(BankPaymentWorking::Header)))
            .toInt();
    ItemsListed = true;
    ListedPartnerId = partner;
    modeCustomerVendor->setCurrentIndex(load.PartnerKind != 0 ? 1 : 0);
    tblTempPayments->Refresh();
    tblTempDetails->Refresh();
    tblTempWith->Refresh();
    PrepaymentAmount = load.Prepayment;
    edtEttemaks->setText(load.PrepaymentCaption);
    edtOldPaid = QStringLiteral("0");
    edtEttemaksSum->setText(FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), load.Prepayment));
    edtEttemaksPaidId = QString::number(load.PrepaymentPaidId);
    CurrentState = QLatin1String(BankPaymentState::Editing);
    Modified = true;
    ColourPartnerBySign();
    RateEditorRule();
    doCalcTotals();
    // The save deletes the order in its own unit: a refused or failed save keeps both, and the
    // payment stays tied to the order until it is saved or dropped, so that a later Save of it
    // takes the order too (saved apart, the order could be paid a second time).
    ImportingOrderId = orderId;
    btnSaveClick();
    return !SaveFailed;
}

// end payment orders

bool TfrmBankPayment::doNewIfEmpty()
{
    static bool happened = false;
    if (CurrentState == QLatin1String(BankPaymentState::Deleting))
        happened = false;
    if (tblPayments1->RecordCount() <= 1 && IsViewLook() && HeaderValue("CASHID").toInt() == 0 &&
        HeaderValue("BANKID").toInt() == 0 && HeaderValue("DOCNO").toString().isEmpty() &&
        HeaderValue("SUMMA").toDouble() == 0 && HeaderValue("BATCHID").toInt() == 0 && !happened) {
        viewmodeClick();
        Modified = false;
        btnAddNewClick();
        happened = true;
    }
    return true;
}

// ---- Navigation and the list ----

bool TfrmBankPayment::UntouchedNew() const
{
    return (CurrentState == QLatin1String(BankPaymentState::JustOpenedForm) ||
            CurrentState == QLatin1String(BankPaymentState::Inserted)) &&
           !Modified;
}

TfrmBankPaymentOpen& TfrmBankPayment::List()
{
    if (!frmBankPaymentOpen)
        new TfrmBankPaymentOpen(frmMain ? static_cast<QWidget*>(frmMain) : parentWidget());
    return *frmBankPaymentOpen;
}

void TfrmBankPayment::SetPrevNext()
{
    btnPrev->setEnabled(true);
    btnNext->setEnabled(true);
    const int row = frmBankPaymentOpen ? frmBankPaymentOpen->FocusedRow() : -1;
    const int count = frmBankPaymentOpen ? frmBankPaymentOpen->RowCount() : 0;
    if (row <= 0)
        btnPrev->setEnabled(false);
    if (row < 0 || row >= count - 1)
        btnNext->setEnabled(false);
}

bool TfrmBankPayment::LocatePayment(int id)
{
    if (!tblPayments1->Active())
        opentablesClick();
    return tblPayments1->Locate(QStringLiteral("ID"), id);
}

bool TfrmBankPayment::LocateBatch(int batchId)
{
    if (!tblPayments1->Active())
        opentablesClick();
    if (frmBankPaymentOpen)
        frmBankPaymentOpen->ClearGridFilter();
    if (!tblPayments1->Locate(QStringLiteral("BATCHID"), batchId))
        return false;
    if (frmBankPaymentOpen)
        frmBankPaymentOpen->FocusPayment(CurrentPaymentId());
    return true;
}

void TfrmBankPayment::btnOpenClick()
{
    AskSave();
    if (!SaveOk) {
        SaveOk = true;
        return;
    }
    CurrentState = QLatin1String(BankPaymentState::Opened);
    TfrmBankPaymentOpen& list = List();
    list.FocusPayment(CurrentPaymentId());
    list.Show();
    datDate->setEnabled(false);
    edtRate->setEnabled(false);
}

void TfrmBankPayment::btnPrevClick()
{
    if (!UntouchedNew()) {
        AskSave();
        if (!SaveOk) {
            SaveOk = true;
            return;
        }
    } else {
        // A new payment nobody touched goes without a question.
        doCancelChanges();
    }
    const THourglass busy;
    List().StepRow(-1);
    ShownDate = datDate->Date();
}

void TfrmBankPayment::btnNextClick()
{
    if (!UntouchedNew()) {
        AskSave();
        if (!SaveOk) {
            SaveOk = true;
            return;
        }
    } else {
        doCancelChanges();
    }
    const THourglass busy;
    List().StepRow(1);
    ShownDate = datDate->Date();
}

void TfrmBankPayment::btnRefreshClick()
{
    const THourglass busy;
    btnRefreshDataClick();
}

void TfrmBankPayment::btnRefreshDataClick()
{
    if (frmMain)
        frmMain->btnRefreshAllClick();
    if (tblPayments1->Active())
        tblPayments1->Refresh();
}

// ---- Header fields ----

void TfrmBankPayment::lstBankAccountCloseUp()
{
    if (!Editing() || CurrentState == QLatin1String(BankPaymentState::Inserting))
        return;
    const int bank = lstBankAccount->KeyValue().toInt();
    if (IsNewPayment) {
        int currency =
            Data->database->ExecuteScalar(QStringLiteral("select CURRENCYID from BANK where ID = ?"), {bank})
                .toInt();
        if (currency == 0)
            currency = Data->GetBaseCurrencyId(datDate->Date());
        SetHeaderValue("CURRENCYID", currency);
    }
    RateEditorRule();
    if (HeaderValue("CURRENCYID").toInt() != FRememberedCurrency) {
        doCalcTotals();
        edtCurrencyChanged();
    }
    lstBankAccountExit();
}

void TfrmBankPayment::lstBankAccountExit()
{
    if (lstBankAccount->ReadOnly() || !Editing() ||
        CurrentState == QLatin1String(BankPaymentState::Inserting))
        return;
    const int bank = HeaderValue("BANKID").toInt();
    if (bank == 0)
        return;
    if (IsNewPayment) {
        const int currency =
            Data->database->ExecuteScalar(QStringLiteral("select CURRENCYID from BANK where ID = ?"), {bank})
                .toInt();
        if (currency != 0)
            SetHeaderValue("CURRENCYID", currency);
    }
    if (QString::number(bank) != lastusedbankid)
        btnCheckBalanceClick();
    lastusedbankid = QString::number(bank);
    LastUsedCurrency = HeaderValue("CURRENCYID").toInt();
    RateEditorRule();
}

void TfrmBankPayment::modeCustomerVendorCloseUp()
{
    if (lookClient->ReadOnly() || !Editing())
        return;
    ColourPartnerBySign();
    SetHeaderValue("PARTNERID", QVariant());
    if (DebtFilterCheckBox->isHidden() && tblTempDetails->Active() && !tblTempDetails->IsEmpty()) {
        Data->database->Execute(QStringLiteral("delete from memory.TEMP_PAYMENTDETAILSB"));
        tblTempDetails->Refresh();
    }
    DebtFilterCheckBox->show();
    if (DebtFilterCheckBox->isChecked())
        doEditMode();
    doCalcTotals();
}

void TfrmBankPayment::ApplyPartnerChoice()
{
    if (PartnerLookupOpen) {
        const QVariant partner = lookClient->KeyValue();
        if (partner.isValid() && !partner.isNull())
            SetHeaderValue("PARTNERID", partner.toInt());
    }
    PartnerLookupOpen = false;
    if (CurrentState != QLatin1String(BankPaymentState::OpeningForm) &&
        CurrentState != QLatin1String(BankPaymentState::Opening) &&
        CurrentState != QLatin1String(BankPaymentState::Inserting))
        Modified = true;
    ColourPartnerBySign();
    doCalcTotals();
    // The box has already written its key into the payment: the items listed tell what changed.
    if (Editing() && HeaderValue("PARTNERID").toInt() != ListedPartnerId)
        doEditMode();
}

void TfrmBankPayment::PutNewPartner(int partnerId)
{
    if (!Editing() || Header() != tblTempPayments)
        return;
    const int relation =
        Data->database
            ->ExecuteScalar(QStringLiteral("select RelationType from CONTACTS where AutoInc = ?"),
                            {partnerId})
            .toInt();
    modeCustomerVendor->setCurrentIndex(relation == 1 ? 1 : 0);
    SetHeaderValue("PARTNERID", partnerId);
    Modified = true;
    ColourPartnerBySign();
    doCalcTotals();
    doEditMode();
}

// ---- Account lines ----

void TfrmBankPayment::doAppendWith()
{
    if (!Editing() || !tblTempWith->Active())
        return;
    tblTempWith->CheckBrowseMode();
    const QString current = tblTempWith->IsEmpty()
                                ? QString()
                                : tblTempWith->FieldByName(QStringLiteral("DESCRIPTION"))->AsString();
    const int key = AppendWorkingBankLine(*Data->database, IsNewPayment ? 0 : LockedPaymentId,
                                          HeaderValue("COMMENT").toString(), current, Data->GetMachineId());
    tblTempWith->Refresh();
    tblTempWith->Locate(QStringLiteral("AUTOINC"), key);
    doCalcTotals();
}

void TfrmBankPayment::doCalc2()
{
    if (!tblTempWith->Active() || tblTempWith->IsEmpty())
        return;
    TField* quantity = tblTempWith->FieldByName(QStringLiteral("QUANTITY"));
    TField* price = tblTempWith->FieldByName(QStringLiteral("PRICE"));
    if (quantity->IsNull() || price->IsNull())
        return;
    tblTempWith->Edit();
    tblTempWith->FieldByName(QStringLiteral("summa"))
        ->SetAsVariant(BankLineAmount(quantity->AsFloat(), price->AsFloat()));
    tblTempWith->Post();
}

namespace {

// A typed factor of the current account line: stored as the line takes it, then the amount and totals.
void BankLineFactorEntered(TfrmBankPayment& window, const char* field, const char* other, bool isPrice,
                           const QString& text)
{
    TMemTable* lines = window.tblTempWith;
    if (!window.Editing() || !lines->Active() || lines->IsEmpty())
        return;
    const double otherValue = lines->FieldByName(QLatin1String(other))->AsFloat();
    const double value =
        isPrice ? BankLinePriceOfText(text, otherValue) : BankLineQuantityOfText(text, otherValue);
    lines->Edit();
    lines->FieldByName(QLatin1String(field))->SetAsVariant(TData::RoundToStep(value, isPrice ? 0.01 : 0.001));
    lines->Post();
    if (window.CurrentState != QLatin1String(BankPaymentState::OpeningForm) &&
        window.CurrentState != QLatin1String(BankPaymentState::Opening) &&
        window.CurrentState != QLatin1String(BankPaymentState::Inserting))
        window.Modified = true;
    window.doCalc2();
    window.doCalcTotals();
}

} // namespace

void TfrmBankPayment::View2QuantityEntered(const QString& text)
{
    BankLineFactorEntered(*this, "QUANTITY", "PRICE", false, text);
}

void TfrmBankPayment::View2PriceEntered(const QString& text)
{
    BankLineFactorEntered(*this, "PRICE", "QUANTITY", true, text);
}

void TfrmBankPayment::View2AccountChosen(int accountId)
{
    if (!Editing() || !tblTempWith->Active() || tblTempWith->IsEmpty())
        return;
    tblTempWith->Edit();
    tblTempWith->FieldByName(QStringLiteral("ACCOUNTID"))->SetAsVariant(accountId);
    if (Localization && Localization->CountryCode() == QLatin1String("PL") && accountId != 0) {
        const TBankLineDeclaration d = BankLineDeclaration(*Data->database, accountId, datDate->Date());
        TField* date = tblTempWith->FieldByName(QStringLiteral("DeclarationDate"));
        if (d.Date > 0)
            date->SetAsVariant(TData::DateToSql(d.Date));
        else
            date->Clear();
        tblTempWith->FieldByName(QStringLiteral("ShouldDeclared"))->SetAsVariant(d.ShouldDeclared);
    }
    tblTempWith->Post();
    Modified = true;
}

// ---- Copying ----

void TfrmBankPayment::btnNewReccurringClick()
{
    CopyMode = false;
    AddRecurringPayment();
}

void TfrmBankPayment::btnRecurringClick()
{
    if (EditingStored)
        return;
    CopyMode = true;
    AddRecurringPayment();
}

void TfrmBankPayment::AddRecurringPayment()
{
    if (!CopyMode) {
        AddNewPayment();
        if (!NewUnsaved)
            return;
    } else if (!Editing()) {
        return;
    }
    CopyDialog->datDate->SetDate(datDate->Date() > 0 ? datDate->Date() : Date());
    CopyDialog->BankMode = true;
    CopyDialog->ShowModal();
    if (CopyDialog->Cancelled)
        return;
    const THourglass busy;
    DebtFilterCheckBox->hide();
    const TBankPaymentCopySelection chosen = CopyDialog->Selection;
    CopyBankPaymentIntoWorking(*Data->database, chosen, CopyDialog->datDate->Date());
    ReopenWorking();
    modeCustomerVendor->setCurrentIndex(chosen.RelationType == 1 ? 1 : 0);
    ApplyPartnerChoice();
    RateEditorRule();
    doCalcTotals();
    // The copy may have moved the payment to another account and date.
    btnCheckBalanceClick();
    edtDocNr->setFocus();
}
