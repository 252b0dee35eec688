#include "payments/fBankPayment.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/uMainRoutines.h"
#include "app/fMainCommands.h"
#include "app/frames/fWindowDocumentEditor.h"
#include "app/fUserLogin.h"
#include "app/uCodeRegisters.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "payments/fBankCashPaymentCopy.h"
#include "payments/fBankPaymentOpen.h"
// linked documents
#include "payments/fLinkedDocuments.h"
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

TfrmBankPayment::TfrmBankPayment(QWidget* owner)
    : TfrmPaymentWindow(
          owner, QStringLiteral("frmBankPayment"), QLatin1String(LockKind::Bank),
          {BankPaymentWorking::Header, BankPaymentWorking::Items, BankPaymentWorking::Lines, "AUTOINC"})
{
    frmBankPayment = this;
    CopyDialog = new TfrmBankCashPaymentCopy(this);
    tmrToDoCalcAfterUserEnteredSum =
        new TTimer(this, QStringLiteral("tmrToDoCalcAfterUserEnteredSum"), 200, false);
    tmrToDoCalcAfterUserEnteredSum->OnTimer = [this](TTimer*) { tmrToDoCalcAfterUserEnteredSumTimer(); };

    BuildBars();
    BuildHeader();
    BuildGrids();
    LayOutBody(findChild<QWidget*>(QStringLiteral("HeaderPanel")), true, nullptr);
    resize(578, 560);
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
    ReleaseControls();
}

void TfrmBankPayment::BuildBars()
{
    auto* bars = new QWidget(this);
    bars->setObjectName(QStringLiteral("Bars"));
    auto* row = new QHBoxLayout(bars);
    row->setContentsMargins(0, 0, 0, 0);
    // The bar's captions are translated with the window.
    const auto button = [this, row](const char* name, const char* text, std::function<void()> click) {
        QToolButton* b = AddBarButton(this, row, name, text, std::move(click));
        b->setProperty("Tag", 1);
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
    MakeBalanceDateAndAmount(panel);
    datDate->OnChange = [this](TDBDateEdit*) { datDateChanged(); };
    connect(edtSum, &QLineEdit::editingFinished, this, [this] { edtSumChanged(); });
    MakePartnerFields(panel);
    modeCustomerVendor->addItems({QStringLiteral("Customer"), QStringLiteral("Vendor or tax account")});
    connect(modeCustomerVendor, qOverload<int>(&QComboBox::activated), this,
            [this] { modeCustomerVendorCloseUp(); });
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
    MakeCurrencyFields(panel);
    edtRate->installEventFilter(this);
    connect(edtRate, &QLineEdit::editingFinished, this, [this] { edtRateChanged(); });
    MakeDebtFilter(panel);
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

    MakePrepaymentAndTotals();
    connect(edtEttemaksSum, &QLineEdit::textEdited, this, [this] {
        if (!btnSave->isEnabled())
            return;
        if (FormState != QLatin1String(PaymentWindowState::OpeningForm) &&
            FormState != QLatin1String(PaymentWindowState::Opening) &&
            FormState != QLatin1String(PaymentWindowState::Inserting))
            Modified = true;
        // The totals follow each key, but the field keeps what is being typed: writing the formatted
        // amount back would put the next digit after the decimals ("5" then "0" gave 5,00).
        edtEttemaksSum->setProperty("Typing", true);
        RecalcTotals();
        edtEttemaksSum->setProperty("Typing", false);
    });
    connect(edtEttemaksSum, &QLineEdit::editingFinished, this, [this] {
        if (btnSave->isEnabled() && edtEttemaksSumValidate())
            RecalcTotals();
    });
}

void TfrmBankPayment::BuildGrids()
{
    MakeGrids();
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
    FormState = QLatin1String(PaymentWindowState::OpeningForm);
    CanProceed = true;
    CurrencyRefused = false;
    LastDate = Date();
    BankPaymentStartHandOff();
    SetCaption(T(QStringLiteral("Bank Payment")));
    modeCustomerVendor->setCurrentIndex(0);
    if (Data && Data->database) {
        PrepareBankPaymentWorkingTables(*Data->database, false);
        ReopenWorking();
    }
    ViewButtons();
    btnOK->setEnabled(false);
    if (Data && Data->database && !tblPayments1->Active())
        opentablesClick();
}

void TfrmBankPayment::FormShow()
{
    if (Data)
        OpenLookupLists({Data->tblBanks, Data->tblCustomers, Data->tblVendors, Data->tblCurrencies});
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
    DebtFilterCheckBox->setChecked(lblDebtFilter.toInt() != 0);
    ShowSplitColumns();
}

void TfrmBankPayment::FormKeyDown(QKeyEvent* key, bool& handled)
{
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (CommandKey(key)) {
        handled = true;
    } else if (key->key() == Qt::Key_F1) {
        ShowHelpTopic(QStringLiteral("3"));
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

void TfrmBankPayment::Button3Click()
{
    for (TTable* t : {tblDetails1, tblPrePaid1, tblWih1, tblPayments1})
        t->Close();
}

void TfrmBankPayment::viewmodeClick()
{
    SwitchingMode = true;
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
    BindStored();
    LockHeader();
    ViewModeButtons();
    lblDoEdit = QStringLiteral("EI");
    SwitchingMode = false;
    Saving = false;
}

void TfrmBankPayment::editmodeClick()
{
    SwitchingMode = true;
    if (frmBankPaymentOpen)
        frmBankPaymentOpen->ListEnabled(false);
    btnRefresh->setEnabled(true);
    for (QWidget* w : {static_cast<QWidget*>(edtSum), static_cast<QWidget*>(modeCustomerVendor),
                       static_cast<QWidget*>(datDate), static_cast<QWidget*>(lstBankAccount),
                       static_cast<QWidget*>(edtEttemaks), static_cast<QWidget*>(edtEttemaksSum),
                       static_cast<QWidget*>(edtDocNr)})
        w->setEnabled(true);
    // The partner of a stored payment cannot be changed.
    const bool inserting = FormState == QLatin1String(PaymentWindowState::Inserting);
    lookClient->setEnabled(inserting);
    modeCustomerVendor->setEnabled(inserting);
    ReopenWorking();
    BindWorking();
    RateEditorRule();
    SwitchingMode = false;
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

void TfrmBankPayment::SetHeaderValue(const char* field, const QVariant& value)
{
    TDataSet* h = Header();
    if (!h || !h->Active() || h->IsEmpty() || h != tblPayments)
        return;
    h->Edit();
    h->FieldByName(QLatin1String(field))->SetAsVariant(value);
    h->Post();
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
            SetPartnerList(FVendorList);
    } else if (FCustomerList) {
        SetPartnerList(FCustomerList);
    }
}

double TfrmBankPayment::PartnerKindSign() const
{
    return modeCustomerVendor->currentIndex() == 1 ? -1 : 1;
}

void TfrmBankPayment::ColourPartnerBySign()
{
    // Money paid out to a customer or received from a vendor shows in light red; 0 never does.
    const double amount = TypedOrHeldAmount();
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

// ---- Showing a stored payment ----

void TfrmBankPayment::tblPayments1AfterScroll()
{
    if (!tblPayments1->Active() || tblPayments1->IsEmpty() || Saving || SwitchingMode ||
        !tblPrePaid1->Active())
        return;
    const THourglass busy;
    ShowStoredPrepayment([this] {
        const int partner = tblPayments1->FieldByName(QStringLiteral("PARTNERID"))->AsInteger();
        return Data->database
                   ->ExecuteScalar(QStringLiteral("select ISTAXCOLLECTOR from CONTACTS where AutoInc = ?"),
                                   {partner})
                   .toInt() != 0;
    });
}

void TfrmBankPayment::doScroll()
{
    datDate->setEnabled(true);
    if (Saving)
        return;
    Modified = false;
    if (FormState != QLatin1String(PaymentWindowState::JustOpenedForm))
        LockHeader();
    BeginScroll();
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
    RecalcTotals();
    ShownPaymentEditable();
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

void TfrmBankPayment::RecalcTotals()
{
    TBankPaymentTotalsInput in;
    in.Scrolling = FormState == QLatin1String(PaymentWindowState::Scrolling);
    in.AmountText = edtSum->text();
    in.PrepaymentText = edtEttemaksSum->text();
    in.Vendor = modeCustomerVendor->currentIndex() == 1;
    in.AmountEnabled = edtSum->isEnabled();
    if (!in.Scrolling && Header() == tblPayments && tblPayments->Active() && !tblPayments->IsEmpty()) {
        if (tblPayments->FieldByName(QStringLiteral("SUMMA"))->IsNull())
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
    const int storedBank = tblPayments1->Active() && !tblPayments1->IsEmpty() && !NewPaymentMode
                               ? tblPayments1->FieldByName(QStringLiteral("BANKID"))->AsInteger()
                               : bank;
    const double adjustment = BankBalanceAdjustment(
        Editing(), summa.isNull() ? std::nullopt : std::optional<double>(summa.toDouble()), IsNewPayment,
        storedBank != bank, AmountBeforeEdit);
    const double shown = balance + adjustment;
    ShowBalance(shown);
}

// ---- New, Edit, Cancel ----

void TfrmBankPayment::AddNewPayment()
{
    if (!MayStartNew())
        return;
    FormState = QLatin1String(PaymentWindowState::Inserting);
    lblDoEdit = QStringLiteral("EI");
    NewPaymentMode = true;
    lblDatDealBeforeEdit.clear();
    if (lastusedbankid.isEmpty())
        lastusedbankid = QStringLiteral("0");
    AmountBeforeEdit = 0;
    IsNewPayment = true;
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
    LastDate = date;
    TNewBankPaymentHeader header;
    header.Account = NewBankPaymentAccount(*Data->database, source);
    header.Date = date;
    // The period of the day the payment was started, whatever its date.
    header.PeriodId = Data->GetPeriodIdOfDate(Now());
    StartNewBankPayment(*Data->database, header);
    modeCustomerVendor->setCurrentIndex(0);
    DebtFilterCheckBox->show();
    editmodeClick();
    ClearPrepayment();
    FormState = QLatin1String(PaymentWindowState::Inserted);
    UnlockHeader();
    EditModeButtons();
    Modified = false;
    RateEditorRule();
    // The balance shows with the header: the account's, with nothing added yet.
    btnCheckBalanceClick();
    RightMargin->hide();
    detailNavigation->show();
    FDoubleClickGuard = true;
    QTimer::singleShot(1000, this, [this] { FDoubleClickGuard = false; });
    ColourPartnerBySign();
    ItemsLoaded = false;
    ListedPartnerId = -1;
    ListDebtsOfNew();
}

void TfrmBankPayment::btnEditClick()
{
    const bool started = StartStoredEdit("BANKJOURNALSE", [this] {
        return StartBankPaymentEdit(*Data->database, *Lock, CurrentPaymentId(), UserName(),
                                    PaymentWindowLocalization(),
                                    [this](const QString& text) { return T(text); });
    });
    if (!started)
        return;
    const THourglass busy;
    editmodeClick();
    UnlockHeader();
    EditModeButtons();
    AmountBeforeEdit = HeaderValue("SUMMA").toDouble();
    btnCheckBalanceClick();
    lookClient->SetReadOnly(true);
    // The partner's open items around the payment's own lines.
    doEditMode();
    ItemsLoaded = true;
    // A stored payment opened for editing always counts as changed.
    Modified = true;
    detailNavigation->show();
    RightMargin->hide();
    RecalcTotals();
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
            [this] { btnBImport2->setEnabled(!EditingExisting); });
}

void TfrmBankPayment::btnBImportClick()
{
    CopyMode = false;
    ImportPayment();
}

void TfrmBankPayment::btnBImport2Click()
{
    if (EditingExisting)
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
        const QString stateBefore = FormState;
        FormState.clear();
        AddNewPayment();
        const bool started = FormState == QLatin1String(PaymentWindowState::Inserted);
        if (FormState.isEmpty())
            FormState = stateBefore;
        if (!started)
            return;
    }
    if (!Editing() || !NewPaymentMode)
        return;
    // What the prepayment paid when it was shown, kept as the program wrote it (not typed).
    if (PrepaymentAmount != 0 && edtOldPaid.toDouble() != PrepaymentAmount) {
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
    CanProceed = true;
}

bool TfrmBankPayment::LoadPaymentOrder(int orderId, int partnerKind)
{
    TDatabase& db = *Data->database;
    modeCustomerVendor->setCurrentIndex(partnerKind != 0 ? 1 : 0);
    for (TMemTable* t : {tblPayments, tblDetails, tblWith})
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
    ItemsLoaded = true;
    ListedPartnerId = partner;
    modeCustomerVendor->setCurrentIndex(load.PartnerKind != 0 ? 1 : 0);
    tblPayments->Refresh();
    tblDetails->Refresh();
    tblWith->Refresh();
    PrepaymentAmount = load.Prepayment;
    edtEttemaks->setText(load.PrepaymentCaption);
    edtOldPaid = QStringLiteral("0");
    edtEttemaksSum->setText(FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), load.Prepayment));
    edtEttemaksPaidId = QString::number(load.PrepaymentPaidId);
    FormState = QLatin1String(PaymentWindowState::Editing);
    Modified = true;
    ColourPartnerBySign();
    RateEditorRule();
    RecalcTotals();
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
    if (FormState == QLatin1String(PaymentWindowState::Deleting))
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
    return (FormState == QLatin1String(PaymentWindowState::JustOpenedForm) ||
            FormState == QLatin1String(PaymentWindowState::Inserted)) &&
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

void TfrmBankPayment::StepPayment(int step)
{
    if (!UntouchedNew()) {
        if (!AskSaveProceeds())
            return;
    } else {
        // A new payment nobody touched goes without a question.
        doCancelChanges();
    }
    const THourglass busy;
    List().StepRow(step);
    LastDate = datDate->Date();
}

void TfrmBankPayment::btnPrevClick()
{
    StepPayment(-1);
}

void TfrmBankPayment::btnNextClick()
{
    StepPayment(1);
}

TPaymentWindowList* TfrmBankPayment::PaymentList() const
{
    return frmBankPaymentOpen;
}

bool TfrmBankPayment::ShowPaymentList()
{
    TfrmBankPaymentOpen& list = List();
    list.FocusPayment(CurrentPaymentId());
    list.Show();
    return true;
}

QString TfrmBankPayment::StoredPaymentFilter() const
{
    return QStringLiteral("(CASHID=0) AND (ISDELETED = 0)");
}

void TfrmBankPayment::WindowClosed()
{
    // linked documents
    CloseLinkedDocumentsPopUp(QStringLiteral("Bank"));
    // end linked documents
}

void TfrmBankPayment::ListAfterSave(bool newPayment)
{
    if (frmBankPaymentOpen && newPayment)
        frmBankPaymentOpen->ReadRows();
}

void TfrmBankPayment::ListAfterDelete()
{
    if (frmBankPaymentOpen)
        frmBankPaymentOpen->ReadRows();
}

void TfrmBankPayment::NoPaymentLeftAfterDelete()
{
    edtErinevus->setText(FormatFloat(QLatin1String(BankPaymentTotalFormat), 0));
}

// ---- Header fields ----

void TfrmBankPayment::lstBankAccountCloseUp()
{
    if (!Editing() || FormState == QLatin1String(PaymentWindowState::Inserting))
        return;
    const int bank = lstBankAccount->KeyValue().toInt();
    if (NewPaymentMode) {
        int currency =
            Data->database->ExecuteScalar(QStringLiteral("select CURRENCYID from BANK where ID = ?"), {bank})
                .toInt();
        if (currency == 0)
            currency = Data->GetBaseCurrencyId(datDate->Date());
        SetHeaderValue("CURRENCYID", currency);
    }
    RateEditorRule();
    if (HeaderValue("CURRENCYID").toInt() != FRememberedCurrency) {
        RecalcTotals();
        edtCurrencyChanged();
    }
    lstBankAccountExit();
}

void TfrmBankPayment::lstBankAccountExit()
{
    if (lstBankAccount->ReadOnly() || !Editing() || FormState == QLatin1String(PaymentWindowState::Inserting))
        return;
    const int bank = HeaderValue("BANKID").toInt();
    if (bank == 0)
        return;
    if (NewPaymentMode) {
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
    if (DebtFilterCheckBox->isHidden() && tblDetails->Active() && !tblDetails->IsEmpty()) {
        Data->database->Execute(QStringLiteral("delete from memory.TEMP_PAYMENTDETAILSB"));
        tblDetails->Refresh();
    }
    DebtFilterCheckBox->show();
    if (DebtFilterCheckBox->isChecked())
        doEditMode();
    RecalcTotals();
}

void TfrmBankPayment::ApplyPartnerChoice()
{
    if (PartnerLookupOpen) {
        const QVariant partner = lookClient->KeyValue();
        if (partner.isValid() && !partner.isNull())
            SetHeaderValue("PARTNERID", partner.toInt());
    }
    PartnerLookupOpen = false;
    if (FormState != QLatin1String(PaymentWindowState::OpeningForm) &&
        FormState != QLatin1String(PaymentWindowState::Opening) &&
        FormState != QLatin1String(PaymentWindowState::Inserting))
        Modified = true;
    ColourPartnerBySign();
    RecalcTotals();
    // The box has already written its key into the payment: the items listed tell what changed.
    if (Editing() && HeaderValue("PARTNERID").toInt() != ListedPartnerId)
        doEditMode();
}

void TfrmBankPayment::PutNewPartner(int partnerId)
{
    if (!Editing() || Header() != tblPayments)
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
    RecalcTotals();
    doEditMode();
}

// ---- Account lines ----

void TfrmBankPayment::doAppendWith()
{
    if (!Editing() || !tblWith->Active())
        return;
    tblWith->CheckBrowseMode();
    const QString current =
        tblWith->IsEmpty() ? QString() : tblWith->FieldByName(QStringLiteral("DESCRIPTION"))->AsString();
    const int key = AppendWorkingBankLine(*Data->database, NewPaymentMode ? 0 : LockedPaymentId,
                                          HeaderValue("COMMENT").toString(), current, Data->GetMachineId());
    tblWith->Refresh();
    tblWith->Locate(QStringLiteral("AUTOINC"), key);
    RecalcTotals();
}

void TfrmBankPayment::doCalc2()
{
    if (!tblWith->Active() || tblWith->IsEmpty())
        return;
    TField* quantity = tblWith->FieldByName(QStringLiteral("QUANTITY"));
    TField* price = tblWith->FieldByName(QStringLiteral("PRICE"));
    if (quantity->IsNull() || price->IsNull())
        return;
    tblWith->Edit();
    tblWith->FieldByName(QStringLiteral("summa"))
        ->SetAsVariant(BankLineAmount(quantity->AsFloat(), price->AsFloat()));
    tblWith->Post();
}

namespace {

// A typed factor of the current account line: stored as the line takes it, then the amount and totals.
void BankLineFactorEntered(TfrmBankPayment& window, const char* field, bool isPrice, const QString& text)
{
    TMemTable* lines = window.tblWith;
    if (!window.Editing() || !lines->Active() || lines->IsEmpty())
        return;
    QVariant value = text;
    if (!window.View2FactorValue(isPrice, value))
        return;
    lines->Edit();
    lines->FieldByName(QLatin1String(field))->SetAsVariant(value);
    lines->Post();
    if (window.FormState != QLatin1String(PaymentWindowState::OpeningForm) &&
        window.FormState != QLatin1String(PaymentWindowState::Opening) &&
        window.FormState != QLatin1String(PaymentWindowState::Inserting))
        window.Modified = true;
    window.doCalc2();
    window.RecalcTotals();
}

} // namespace

void TfrmBankPayment::View2QuantityEntered(const QString& text)
{
    BankLineFactorEntered(*this, "QUANTITY", false, text);
}

void TfrmBankPayment::View2PriceEntered(const QString& text)
{
    BankLineFactorEntered(*this, "PRICE", true, text);
}

void TfrmBankPayment::View2AccountChosen(int accountId)
{
    if (!Editing() || !tblWith->Active() || tblWith->IsEmpty())
        return;
    tblWith->Edit();
    tblWith->FieldByName(QStringLiteral("ACCOUNTID"))->SetAsVariant(accountId);
    if (Localization && Localization->CountryCode() == QLatin1String("PL") && accountId != 0) {
        const TBankLineDeclaration d = BankLineDeclaration(*Data->database, accountId, datDate->Date());
        TField* date = tblWith->FieldByName(QStringLiteral("DeclarationDate"));
        if (d.Date > 0)
            date->SetAsVariant(TData::DateToSql(d.Date));
        else
            date->Clear();
        tblWith->FieldByName(QStringLiteral("ShouldDeclared"))->SetAsVariant(d.ShouldDeclared);
    }
    tblWith->Post();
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
    if (EditingExisting)
        return;
    CopyMode = true;
    AddRecurringPayment();
}

void TfrmBankPayment::AddRecurringPayment()
{
    if (!CopyMode) {
        AddNewPayment();
        if (!IsNewPayment)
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
    RecalcTotals();
    // The copy may have moved the payment to another account and date.
    btnCheckBalanceClick();
    edtDocNr->setFocus();
}
