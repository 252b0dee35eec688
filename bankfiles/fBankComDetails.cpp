#include "bankfiles/fBankComDetails.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/uBankNumbers.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/fWindowRoutines.h"
#include "app/frames/fSaveChangesQuestion.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/uQuickAdd.h"
#include "documents/purchases/fVendor.h"
#include "documents/purchases/uVendors.h"
#include "documents/purchases/uBillLines.h"
#include "ledger/uTaxObligations.h"
#include "documents/fDocumentLinks.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBLookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

TfrmBankComDetails* frmBankComDetails = nullptr;

namespace {

// Columns of the upper grid.
enum { BankComVendor, BankComDescription, BankComDeadline, BankComUnpaid, BankComAmount, BankComOk };
// Columns of the lower grid.
enum {
    BankComLineDescription,
    BankComQuantity,
    BankComPrice,
    BankComLineAmount,
    BankComAccount,
    BankComDivision
};

QString BankComMoney(double value)
{
    return FormatFloat(QStringLiteral("# ### ##0.00;-# ### ##0.00"), value);
}

void BankComSetStyle(QWidget* field, bool wrong)
{
    QFont font = field->font();
    font.setBold(wrong);
    field->setFont(font);
    field->setStyleSheet(wrong ? QStringLiteral("color: red") : QString());
}

// The column names the grids' layout files know their columns by.
const char* const BankComUpperColumns[] = {"View1PARTNERID", "View1DESCRIPTION", "View1DEADLINE",
                                           "View1UNPAID",    "View1SUMMA",       "View1OK"};
const char* const BankComLowerColumns[] = {"View2DESCRIPTION", "View2QUANTITY",       "View2PRICE",
                                           "View2summa",       "View2account_lookup", "View2DIVISION"};

// A grid's column order and widths, one section per column as the other grids keep theirs. Which
// columns show stays the window's rule (the payee and division columns come and go with the data).
void BankComSaveLayout(const QTableWidget& grid, const char* const* names, const QString& path)
{
    TMemIniFile ini(path);
    for (const QString& section : ini.ReadSections())
        ini.EraseSection(section);
    const QHeaderView* header = grid.horizontalHeader();
    for (int c = 0; c < grid.columnCount(); ++c) {
        ini.WriteInteger(QLatin1String(names[c]), QStringLiteral("Index"), header->visualIndex(c));
        ini.WriteInteger(QLatin1String(names[c]), QStringLiteral("Width"), grid.columnWidth(c));
    }
    ini.UpdateFile();
}

void BankComRestoreLayout(QTableWidget& grid, const char* const* names, const QString& path)
{
    if (!QFile::exists(path))
        return;
    TMemIniFile ini(path);
    QHeaderView* header = grid.horizontalHeader();
    std::vector<std::pair<int, int>> order; // stored index, column
    for (int c = 0; c < grid.columnCount(); ++c) {
        const QString section = QLatin1String(names[c]);
        order.emplace_back(ini.ReadInteger(section, QStringLiteral("Index"), 1000 + c), c);
        const int width = ini.ReadInteger(section, QStringLiteral("Width"), 0);
        if (width > 0)
            grid.setColumnWidth(c, width);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int visual = 0; visual < int(order.size()); ++visual)
        header->moveSection(header->visualIndex(order[std::size_t(visual)].second), visual);
}

double BankComNumber(const QString& text)
{
    bool ok = false;
    const double value =
        QString(text).remove(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? value : std::nan("");
}

} // namespace

TfrmBankComDetails::TfrmBankComDetails(QWidget* owner) : TForm(owner, QStringLiteral("frmBankComDetails"))
{
    frmBankComDetails = this;
    SetCaption(QStringLiteral("Payment Order Details"));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QGridLayout;
    layout->addLayout(head);
    const auto label = [&](const char* name, const char* text, int row, int column) {
        auto* l = new QLabel(QLatin1String(text), this);
        l->setObjectName(QLatin1String(name));
        head->addWidget(l, row, column);
    };
    const auto edit = [&](const char* name, int row, int column, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(readOnly);
        head->addWidget(e, row, column);
        return e;
    };
    label("lblBankAccount", "From Bank Account:", 0, 0);
    lstBankAccount = new TDBLookupBox(this, QStringLiteral("lstBankAccount"));
    head->addWidget(lstBankAccount, 0, 1);
    edtBankAccount = edit("edtBankAccount", 0, 2, true);
    label("lblDocNo", "Doc. No.:", 1, 0);
    edtDocNo = edit("edtDocNo", 1, 1, true);
    label("lblDate", "Date:", 1, 2);
    datDate = edit("datDate", 1, 3, false);
    label("lblSum", "Total:", 2, 0);
    edtSum = edit("edtSum", 2, 1, true);
    label("lblCurrency", "Currency:", 2, 2);
    edtCurrency = edit("edtCurrency", 2, 3, true);
    label("lblRate", "Rate:", 2, 4);
    edtRate = edit("edtRate", 2, 5, true);
    modeCustomerVendor = new QComboBox(this);
    modeCustomerVendor->setObjectName(QStringLiteral("modeCustomerVendor"));
    modeCustomerVendor->addItems({QStringLiteral("Customer"), QStringLiteral("Vendor")});
    modeCustomerVendor->setCurrentIndex(1);
    modeCustomerVendor->setEnabled(false);
    head->addWidget(modeCustomerVendor, 3, 0);
    lookClient = new TDBLookupBox(this, QStringLiteral("lookClient"));
    head->addWidget(lookClient, 3, 1);
    edtCustomerName = new QLabel(this);
    edtCustomerName->setObjectName(QStringLiteral("edtCustomerName"));
    edtCustomerName->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline"));
    head->addWidget(edtCustomerName, 3, 2, 1, 2);
    label("lblToAccount", "To Bank Account:", 4, 0);
    mem = edit("mem", 4, 1, false);
    mem->setMaxLength(34);
    edtBankLabel = new QLabel(this);
    edtBankLabel->setObjectName(QStringLiteral("edtBankLabel"));
    edtBankLabel->setVisible(false);
    head->addWidget(edtBankLabel, 4, 2);
    label("lblReference", "Reference No.:", 5, 0);
    edtReference = edit("edtReference", 5, 1, false);
    DebtFilterCheckBox = new QCheckBox(QStringLiteral("Show all debts"), this);
    DebtFilterCheckBox->setObjectName(QStringLiteral("DebtFilterCheckBox"));
    head->addWidget(DebtFilterCheckBox, 5, 2);

    Grid1 = new QTableWidget(0, 6, this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setHorizontalHeaderLabels({QStringLiteral("Vendor"), QStringLiteral("Description"),
                                      QStringLiteral("Deadline"), QStringLiteral("Unpaid"),
                                      QStringLiteral("Amount"), QString()});
    layout->addWidget(Grid1);
    Grid2 = new QTableWidget(0, 6, this);
    Grid2->setObjectName(QStringLiteral("Grid2"));
    Grid2->setHorizontalHeaderLabels({QStringLiteral("Description"), QStringLiteral("Quantity"),
                                      QStringLiteral("Price"), QStringLiteral("Amount"),
                                      QStringLiteral("Account"), QStringLiteral("Division")});
    layout->addWidget(Grid2);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    const auto button = [&](QPushButton*& b, const char* name, const char* text) {
        b = new QPushButton(QLatin1String(text), this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
    };
    button(btnInsertNewRow, "btnInsertNewRow", "Insert new row (into bottom table)");
    button(btnDelRow, "btnDelRow", "Delete selected row (from bottom table)");
    buttons->addStretch();
    button(btnSave, "btnSave", "Save (Ctrl+S)");
    button(btnCancel, "btnCancel", "Cancel");
    button(btnHelp, "btnHelp", "Help");
    btnSave->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    setMinimumSize(641, 266);

    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { Action2Execute(); });
    AddHelpKey(this, [this] { Action2Execute(); });
    edtCustomerName->setCursor(Qt::PointingHandCursor);
    edtCustomerName->installEventFilter(this);
    connect(btnInsertNewRow, &QPushButton::clicked, this, [this] { btnInsertNewRowClick(); });
    connect(btnDelRow, &QPushButton::clicked, this, [this] { btnDelRowClick(); });
    connect(datDate, &QLineEdit::editingFinished, this, [this] { datDateExit(); });
    connect(mem, &QLineEdit::textChanged, this, [this] { memPropertiesChange(); });
    connect(mem, &QLineEdit::editingFinished, this, [this] {
        Header.AccountNr = mem->text();
        CheckAccountNumber();
    });
    connect(edtReference, &QLineEdit::textChanged, this, [this] {
        Header.ReferenceNr = edtReference->text();
        edtReferencePropertiesChange();
    });
    connect(DebtFilterCheckBox, &QCheckBox::toggled, this, [this] {
        ShowAllDebts = DebtFilterCheckBox->isChecked();
        if (!FFilling)
            DebtFilterCheckBoxPropertiesEditValueChanged();
    });
    lstBankAccount->OnCloseUp = [this](TDBLookupBox*) { lstBankAccountPropertiesCloseUp(); };
    lstBankAccount->OnInitPopup = [this](TDBLookupBox*) { lstBankAccountEnter(); };
    lookClient->OnInitPopup = [this](TDBLookupBox*) { lookClientPropertiesPopup(); };
    lookClient->OnCloseUp = [this](TDBLookupBox*) {
        if (!FPuttingPartner)
            lookClientPropertiesCloseUp();
    };
    connect(Grid1, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (FFilling || row < 0 || row >= int(Details.size()))
            return;
        if (column == BankComOk) {
            View1OKPropertiesEditValueChanged(row, Grid1->item(row, column)->checkState() == Qt::Checked);
        } else if (column == BankComAmount) {
            if (!View1SUMMAPropertiesValidate(row, BankComNumber(Grid1->item(row, column)->text())))
                ShowGrids();
        } else if (column == BankComDescription) {
            Details[std::size_t(row)].Description = Grid1->item(row, column)->text();
        }
    });
    connect(Grid2, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (FFilling || row < 0 || row >= int(With.size()))
            return;
        const QString text = Grid2->item(row, column)->text();
        if (column == BankComQuantity)
            View2QUANTITYPropertiesValidate(row, BankComNumber(text));
        else if (column == BankComPrice)
            View2PRICEPropertiesValidate(row, BankComNumber(text));
        else
            ReadGrid2();
    });
    CreateForm();
}

TfrmBankComDetails::~TfrmBankComDetails()
{
    if (frmBankComDetails == this)
        frmBankComDetails = nullptr;
}

QString TfrmBankComDetails::Tr(const QString& text) const
{
    return Data ? Data->TranslateText(text, QStringLiteral("Payment")) : text;
}

void TfrmBankComDetails::FormCreate()
{
    // The banks of the domestic account numbers; a read error keeps the lines read so far and the
    // label hidden.
    QFile codes(QDir(ProgramFolder()).filePath(QStringLiteral("bankcodes.txt")));
    if (codes.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&codes);
        while (!in.atEnd())
            BankCodes << in.readLine();
        edtBankLabel->setVisible(in.status() == QTextStream::Ok);
    }
    if (Data) {
        Data->TranslateForm(this, QStringLiteral("Payment"));
        modeCustomerVendor->setItemText(0, Tr(QStringLiteral("Customer")));
        modeCustomerVendor->setItemText(1, Tr(QStringLiteral("Vendor")));
        SetPlacementFile(Data->PrivateFolder + QStringLiteral("forms2.ini"));
    }
    // A missing or unreadable layout keeps the designed one; none is read while developing.
    if (QFileInfo::exists(QDir(ProgramFolder()).filePath(QStringLiteral("development.txt"))))
        return;
    try {
        if (!LayoutPath("grid_Payment21.ini").isEmpty())
            BankComRestoreLayout(*Grid1, BankComUpperColumns, LayoutPath("grid_Payment21.ini"));
        if (!LayoutPath("grid_Payment22.ini").isEmpty())
            BankComRestoreLayout(*Grid2, BankComLowerColumns, LayoutPath("grid_Payment22.ini"));
    } catch (const EInOutError& e) {
        LogProblem(e);
    }
}

QString TfrmBankComDetails::LayoutPath(const char* file) const
{
    return Data && !Data->PrivateFolder.isEmpty() ? QDir(Data->PrivateFolder).filePath(QLatin1String(file))
                                                  : QString();
}

void TfrmBankComDetails::LoadBanksAndPayees()
{
    if (!Data || !Data->database || FBanks)
        return;
    FBanks = new TQuery(Data->database, this);
    FBanks->SetSQL(QStringLiteral("select ID, BANKNAME, BANKACCOUNTNR, CURRENCYID from BANK order by ID"));
    FBanks->Open();
    lstBankAccount->SetListSource(new TDataSource(FBanks, this), QStringLiteral("ID"),
                                  QStringLiteral("BANKNAME"));
    // The main window's vendors-and-tax-collectors list, whose drop-down takes the quick-add strip;
    // a list of its own where there is no main window.
    if (TGridView* shared =
            frmMain ? frmMain->View(QStringLiteral("layGrid_VendorsTaxCollectors")) : nullptr) {
        lookClient->SetListView(shared);
        return;
    }
    FPayees = new TQuery(Data->database, this);
    FPayees->SetSQL(QStringLiteral("select AutoInc, CUSTOMERNO, Company from CONTACTS where RelationType = 1 "
                                   "order by CUSTOMERNO"));
    FPayees->Open();
    lookClient->SetListSource(new TDataSource(FPayees, this), QStringLiteral("AutoInc"),
                              QStringLiteral("CUSTOMERNO"));
}

void TfrmBankComDetails::FormShow()
{
    FArchiveBatchCodeId = -1;
    FSaving = false;
    FSaveSucceeded = true;
    FCancelled = false;
    FSaved = false;
    SavedOrderId = 0;
    SavedBankId = 0;
    FCounter = 0;
    FQuickAddAsked = false;
    FSavedDocuments.clear();
    Details.clear();
    With.clear();
    if (Today == 0)
        Today = Date();
    if (FBanks) {
        FBanks->Close();
        FBanks->Open();
    }
    if (FPayees) {
        FPayees->Close();
        FPayees->Open();
    }
    LoadBanksAndPayees();
    // "Show all debts" travels with the window's placement.
    if (!PlacementFile().isEmpty()) {
        try {
            ShowAllDebts =
                TMemIniFile(PlacementFile())
                    .ReadInteger(Name(), QStringLiteral("DebtFilterCheckBox"), ShowAllDebts ? 1 : 0) != 0;
        } catch (const EInOutError& e) {
            qWarning().noquote() << "Reading the window's placement failed:" << e.Message();
        }
    }
    DebtFilterCheckBox->setVisible(NewOrder);
    edtCustomerName->setVisible(!NewOrder);
    FFilling = true; // the stored state of the box, without building the list twice
    DebtFilterCheckBox->setChecked(ShowAllDebts);
    FFilling = false;
    Header = TPaymentOrderHeader();
    if (NewOrder) {
        lookClient->SetReadOnly(false);
        lstBankAccount->SetReadOnly(false);
        Header.Date = Today;
        Header.CurrencyRate = 1;
        Header.CurrencyId = Data ? Data->GetBaseCurrencyId(Today) : 0;
        if (PreselectedBankId != 0 && Data) {
            const TPaymentOrderBank bank = ReadPaymentOrderBank(*Data->database, PreselectedBankId);
            if (bank.Found) {
                Header.BankId = PreselectedBankId;
                Header.DocNo = bank.PaymentNr;
                Header.CurrencyId = bank.CurrencyId;
            }
        }
        ShowHeader();
        if (DebtFilterCheckBox->isChecked())
            btnDoEditModeClick();
    } else if (Data && Data->tblMemMain) {
        lookClient->SetReadOnly(true);
        lstBankAccount->SetReadOnly(true);
        TMemTable* order = Data->tblMemMain;
        if (!order->Active())
            order->Open();
        order->First();
        const auto value = [order](const char* field) { return order->FieldByName(QLatin1String(field)); };
        Header.Id = value("ID")->AsInteger();
        Header.BankId = value("BANKID")->AsInteger();
        Header.Date = value("DATE")->AsDateTime();
        Header.PartnerId = value("PARTNERID")->AsInteger();
        Header.CurrencyId = value("CURRENCYID")->AsInteger();
        Header.CurrencyRate = value("CURRENCYRATE")->AsFloat();
        Header.DocNo = value("DOCNO")->AsInteger();
        Header.ReferenceNr = value("REFERENCENR")->AsString().trimmed();
        Header.AccountNr = value("ACCOUNTNR")->AsString().trimmed();
        FCurrencyChanged = false;
        ShowHeader();
        btnDoEditModeClick();
    }
    Grid2->setColumnHidden(
        BankComDivision,
        !Data ||
            Data->database->ExecuteScalar(QStringLiteral("select COUNT(*) from DIVISIONS")).toInt() == 0);
    CheckAccountNumber();
    FShownState = NewOrder ? QString() : OrderState();
}

void TfrmBankComDetails::ShowHeader()
{
    const QSignalBlocker blockMem(mem);
    const QSignalBlocker blockReference(edtReference);
    lstBankAccount->SetKeyValue(Header.BankId != 0 ? QVariant(Header.BankId) : QVariant());
    edtBankAccount->setText(Header.BankId != 0 && Data
                                ? ReadPaymentOrderBank(*Data->database, Header.BankId).AccountNr
                                : QString());
    edtDocNo->setText(QString::number(Header.DocNo));
    datDate->setText(DateToStr(Header.Date));
    if (Data)
        Header.CurrencyCode = Data->database
                                  ->ExecuteScalar(QStringLiteral("select CODE from CURRENCIES where ID = ?"),
                                                  {Header.CurrencyId})
                                  .toString()
                                  .trimmed();
    edtCurrency->setText(Header.CurrencyCode);
    edtRate->setText(QString::number(Header.CurrencyRate));
    lookClient->SetKeyValue(Header.PartnerId != 0 ? QVariant(Header.PartnerId) : QVariant());
    edtCustomerName->setText(
        Header.PartnerId != 0 && Data
            ? Data->database
                  ->ExecuteScalar(QStringLiteral("select Company from CONTACTS where AutoInc = ?"),
                                  {Header.PartnerId})
                  .toString()
                  .trimmed()
            : QString());
    mem->setText(Header.AccountNr);
    edtReference->setText(Header.ReferenceNr);
    memPropertiesChange();
    edtReferencePropertiesChange();
}

TPaymentOrderListQuery TfrmBankComDetails::ListQuery() const
{
    TPaymentOrderListQuery q;
    q.OrderId = Header.Id;
    q.PartnerId = Header.PartnerId;
    q.CurrencyId = Header.CurrencyId;
    q.Date = Header.Date;
    q.ArchiveBatchCodeId = FArchiveBatchCodeId;
    return q;
}

void TfrmBankComDetails::lstBankAccountEnter()
{
    if (!Data || !NewOrder || !Localization)
        return;
    const TDateTime euro = Localization->EuroDate;
    const std::vector<int> ids = PaymentOrderBankIds(
        *Data->database, Today, euro, Data->GetBaseCurrencyId(euro), Data->GetBaseCurrencyId(euro - 1));
    QStringList list;
    for (int id : ids)
        list << QString::number(id);
    lstBankAccount->ListFilter =
        ids.empty() ? QString() : QStringLiteral("ID in (%1)").arg(list.join(QLatin1Char(',')));
}

void TfrmBankComDetails::lstBankAccountExit()
{
    lstBankAccount->ListFilter.clear();
}

void TfrmBankComDetails::lstBankAccountPropertiesCloseUp()
{
    const int bankId = lstBankAccount->KeyValue().toInt();
    if (bankId == 0 || !Data)
        return;
    Header.BankId = bankId;
    if (NewOrder) {
        const TPaymentOrderBank bank = ReadPaymentOrderBank(*Data->database, bankId);
        Header.DocNo = bank.PaymentNr;
        if (Header.CurrencyId != bank.CurrencyId)
            FCurrencyChanged = true;
        Header.CurrencyId = bank.CurrencyId;
    }
    ShowHeader();
    if (!FSaving && (DebtFilterCheckBox->isChecked() || DebtFilterCheckBox->isHidden()))
        doEditModeClick();
}

void TfrmBankComDetails::datDateExit()
{
    if (FSaving)
        return;
    TDateTime date = 0;
    if (!TryStrToDate(datDate->text().trimmed(), date) || date <= 0)
        date = Today;
    if (Data && !Data->IsDateInOpenPeriod(date)) {
        ShowInMessageWindow(Tr(QLatin1String(PaymentOrderSaveText::Period)));
        date = Today;
    }
    Header.Date = date;
    datDate->setText(DateToStr(date));
    if (DebtFilterCheckBox->isChecked() || DebtFilterCheckBox->isHidden())
        doEditModeClick();
}

void TfrmBankComDetails::lookClientPropertiesCloseUp()
{
    const int partnerId = lookClient->KeyValue().toInt();
    if (partnerId == 0)
        return;
    DebtFilterCheckBox->setVisible(false);
    edtCustomerName->setVisible(true);
    Details.clear();
    With.clear();
    Header.AccountNr.clear();
    Header.ReferenceNr.clear();
    SetPayee(partnerId, false);
    doEditModeClick();
    CheckAccountNumber();
}

// The payee's name, and its account and reference numbers: all of them when chosen from the list,
// only into empty fields when taken from a line.
void TfrmBankComDetails::SetPayee(int partnerId, bool fillEmptyOnly)
{
    Header.PartnerId = partnerId;
    if (!Data)
        return;
    const auto rows = Data->database->ExecuteRows(
        QStringLiteral("select Bank1, REFERENCENR from CONTACTS where AutoInc = ?"), {partnerId});
    if (!rows.empty()) {
        const QString bank1 = rows[0][0].toString().trimmed();
        const QString reference = rows[0][1].toString().trimmed();
        if (!fillEmptyOnly || Header.AccountNr.isEmpty())
            Header.AccountNr = bank1;
        if (!fillEmptyOnly || Header.ReferenceNr.isEmpty())
            Header.ReferenceNr = reference;
    }
    ShowHeader();
}

void TfrmBankComDetails::CheckAccountNumber()
{
    const QString number = mem->text().trimmed();
    BankComSetStyle(mem, !number.isEmpty() && !IsValidIban(number));
    memPropertiesChange();
}

void TfrmBankComDetails::memPropertiesChange()
{
    if (edtBankLabel->isHidden())
        return;
    const QString number = mem->text().trimmed();
    if (!number.isEmpty() && !IsValidIban(number)) {
        edtBankLabel->clear();
        return;
    }
    if (Localization && Localization->LanguageFile.compare(QStringLiteral("Eesti"), Qt::CaseInsensitive) == 0)
        edtBankLabel->setText(BankNameOfAccountNr(BankCodes, number));
}

void TfrmBankComDetails::edtReferencePropertiesChange()
{
    BankComSetStyle(edtReference, !BillReferenceValid(edtReference->text()));
}

void TfrmBankComDetails::DebtFilterCheckBoxPropertiesEditValueChanged()
{
    if (DebtFilterCheckBox->isHidden())
        return;
    if (DebtFilterCheckBox->isChecked()) {
        btnDoEditModeClick();
    } else {
        Details.clear();
        With.clear();
        btnFindSumAdvancedClick();
    }
}

void TfrmBankComDetails::doEditModeClick()
{
    if (!Data)
        return;
    if (FCurrencyChanged) {
        Details.clear();
        FCurrencyChanged = false;
    }
    if (FArchiveBatchCodeId < 0)
        FArchiveBatchCodeId = Data->GetUserSettingOrZero(QStringLiteral("archive-batchcodeid")).toInt();
    AddPaymentOrderOpenItems(*Data->database, ListQuery(), FSavedDocuments, Details, FCounter,
                             [this](const QString& text) { return Tr(text); });
    std::stable_sort(
        Details.begin(), Details.end(),
        [](const TPaymentOrderItem& a, const TPaymentOrderItem& b) { return a.Deadline < b.Deadline; });
    btnFindSumAdvancedClick();
}

void TfrmBankComDetails::btnDoEditModeClick()
{
    if (!Data)
        return;
    if (Header.Id != 0) {
        TPaymentOrderLines loaded = LoadOrderLines(*Data->database, Header.Id, Header.PartnerId, FCounter);
        Details = loaded.Items;
        With = loaded.AccountLines;
        FSavedDocuments = loaded.Documents;
    }
    doEditModeClick();
}

bool TfrmBankComDetails::VendorColumnShown() const
{
    return !Details.empty() && !lookClient->ReadOnly() && Header.PartnerId == 0;
}

void TfrmBankComDetails::AdoptLinePayee(int row)
{
    const TPaymentOrderItem line = Details[std::size_t(row)];
    SetPayee(line.PartnerId, true);
    With.clear();
    Details = ::AdoptLinePayee(*Data->database, ListQuery(), line, FCounter,
                               [this](const QString& text) { return Tr(text); });
    lookClient->SetReadOnly(true);
    DebtFilterCheckBox->setVisible(false);
    btnFindSumAdvancedClick();
}

void TfrmBankComDetails::View1OKPropertiesEditValueChanged(int row, bool ticked)
{
    if (row < 0 || row >= int(Details.size()))
        return;
    edtCustomerName->setVisible(true);
    DebtFilterCheckBox->setVisible(false);
    TPaymentOrderItem& item = Details[std::size_t(row)];
    if (!ticked) {
        item.Ok = false;
        item.Summa = 0;
        item.Unpaid = item.OldUnpaid;
    } else {
        TakeAccountFromLine(row);
        item.Ok = true;
        item.Summa = item.OldUnpaid;
        item.Unpaid = 0;
        if (VendorColumnShown()) {
            AdoptLinePayee(row);
            return;
        }
    }
    btnFindSumAdvancedClick();
}

bool TfrmBankComDetails::View1SUMMAPropertiesValidate(int row, double amount)
{
    if (row < 0 || row >= int(Details.size()))
        return false;
    TPaymentOrderItem& item = Details[std::size_t(row)];
    const double p = std::isfinite(amount) ? amount : 0;
    const QString refusal = PaymentOrderAmountRefusal(item.TotalSum, item.OldUnpaid, item.Nr, p,
                                                      [this](const QString& text) { return Tr(text); });
    if (!refusal.isEmpty()) {
        ShowInMessageWindow(refusal + QLatin1Char(' ') + Tr(QLatin1String(PaymentOrderText::PressEsc)));
        return false;
    }
    item.Summa = RoundMoney(p);
    item.Unpaid = RoundMoney(item.OldUnpaid - item.Summa);
    item.Ok = MoneyCents(item.Summa) != 0;
    if (item.Ok) {
        DebtFilterCheckBox->setVisible(false);
        if (VendorColumnShown()) {
            AdoptLinePayee(row);
            return true;
        }
    }
    btnFindSumAdvancedClick();
    return true;
}

void TfrmBankComDetails::TakeAccountFromLine(int row)
{
    if (!Data || row < 0 || row >= int(Details.size()))
        return;
    const TPaymentOrderItem& line = Details[std::size_t(row)];
    if (line.PartnerId == 0)
        return;
    try {
        const auto contact = Data->database->ExecuteRows(
            QStringLiteral(
                "select Bank1, REFERENCENR, COALESCE(ISTAXCOLLECTOR, 0) from CONTACTS where AutoInc = ?"),
            {line.PartnerId});
        if (contact.size() == 1 && contact[0][2].toInt() != 0) {
            if (!contact[0][0].toString().trimmed().isEmpty())
                Header.AccountNr = contact[0][0].toString().trimmed();
            if (!contact[0][1].toString().trimmed().isEmpty())
                Header.ReferenceNr = contact[0][1].toString().trimmed();
        } else {
            const auto bill = Data->database->ExecuteRows(
                QStringLiteral("select BANKACCOUNT, REFERENCENR from BILLS where ID = ?"), {line.InvoiceId});
            if (!bill.empty()) {
                const QString account = bill[0][0].toString().trimmed();
                if (!account.isEmpty())
                    Header.AccountNr =
                        AccountNrToIban(account).isEmpty() ? account : AccountNrToIban(account);
                if (!bill[0][1].toString().trimmed().isEmpty())
                    Header.ReferenceNr = bill[0][1].toString().trimmed();
            }
        }
    } catch (const Exception& e) {
        // Only fills the header's suggestions: a failure leaves them as they were, and is logged.
        qWarning().noquote() << "Reading a line's account number failed:" << e.Message();
    }
    ShowHeader();
    CheckAccountNumber();
}

void TfrmBankComDetails::View1DESCRIPTIONPropertiesButtonClick(int row)
{
    if (!Data || row < 0 || row >= int(Details.size()))
        return;
    try {
        const TPaymentOrderLineDocument document =
            PaymentOrderLineDocument(*Data->database, Details[std::size_t(row)]);
        if (document.Letter == QLatin1String("BILL")) {
            if (!ShowLinkedDocuments)
                return;
            TLinkedDocument bill;
            bill.Type = QStringLiteral("BILL");
            bill.Id = document.BillId;
            bill.BatchInfo = document.BatchInfo;
            bill.Date = document.Date;
            bill.Summa = document.Summa;
            ShowLinkedDocuments({QStringLiteral("Makstud arve"), QStringLiteral("BankCom"), {bill}, true});
        } else if (!document.Letter.isEmpty() && frmMain) {
            frmMain->OpenDocumentById(document.Letter, document.BatchId);
        }
    } catch (const Exception& e) {
        // Only a look at the document: the order being edited stays as it is; logged.
        qWarning().noquote() << "Opening a payment order line's document failed:" << e.Message();
    }
}

void TfrmBankComDetails::btnInsertNewRowClick()
{
    TPaymentOrderAccountLine line;
    const int current = Grid2->currentRow();
    if (current >= 0 && current < int(With.size()))
        line.Description = With[std::size_t(current)].Description;
    With.push_back(line);
    btnFindSumAdvancedClick();
    Grid2->setCurrentCell(int(With.size()) - 1, 0);
}

void TfrmBankComDetails::btnDelRowClick()
{
    const int row = Grid2->currentRow();
    if (row < 0 || row >= int(With.size()))
        return;
    const int answer =
        ShowDialog(Tr(QStringLiteral("Confirmation...")),
                   Tr(QStringLiteral("Are you sure you want to delete selected record #in bottom table?")), 0,
                   {Tr(QStringLiteral("Delete")), Tr(QStringLiteral("Cancel"))});
    if (answer != TfrmDialog::ButtonResult(0))
        return;
    With.erase(With.begin() + row);
    btnFindSumAdvancedClick();
}

void TfrmBankComDetails::View2QUANTITYPropertiesValidate(int row, double quantity)
{
    if (row < 0 || row >= int(With.size()))
        return;
    TPaymentOrderAccountLine& line = With[std::size_t(row)];
    line.Quantity = ClampOrderLineQuantity(quantity, line.Price);
    btnFindSumAdvancedClick();
}

void TfrmBankComDetails::View2PRICEPropertiesValidate(int row, double price)
{
    if (row < 0 || row >= int(With.size()))
        return;
    TPaymentOrderAccountLine& line = With[std::size_t(row)];
    line.Price = ClampOrderLinePrice(price, line.Quantity);
    btnFindSumAdvancedClick();
}

// The department as the line shows it: its name (its code when it has none); empty for none.
QString TfrmBankComDetails::BankComDivisionName(int divisionId) const
{
    if (divisionId <= 1 || !Data)
        return {};
    const auto rows = Data->database->ExecuteRows(
        QStringLiteral("select NAME, CODE from DIVISIONS where ID = ?"), {divisionId});
    if (rows.empty())
        return {};
    const QString name = rows[0][0].toString().trimmed();
    return name.isEmpty() ? rows[0][1].toString().trimmed() : name;
}

void TfrmBankComDetails::ReadGrid2()
{
    for (int row = 0; row < Grid2->rowCount() && row < int(With.size()); ++row) {
        TPaymentOrderAccountLine& line = With[std::size_t(row)];
        if (const QTableWidgetItem* cell = Grid2->item(row, BankComDivision);
            cell && cell->text().trimmed() != BankComDivisionName(line.DivisionId)) {
            // A department typed by its name or code; anything else is none.
            const QString typed = cell->text().trimmed();
            line.DivisionId =
                typed.isEmpty() || !Data
                    ? 0
                    : Data->database
                          ->ExecuteScalar(
                              QStringLiteral("select ID from DIVISIONS where ID <> 1 and (NAME = ? "
                                             "or CODE = ?) order by ID"),
                              {typed, typed})
                          .toInt();
        }
        if (const QTableWidgetItem* cell = Grid2->item(row, BankComLineDescription))
            line.Description = cell->text();
        if (const QTableWidgetItem* cell = Grid2->item(row, BankComAccount)) {
            const QString code = cell->text().trimmed();
            line.AccountId =
                code.isEmpty() || !Data
                    ? 0
                    : Data->database
                          ->ExecuteScalar(QStringLiteral("select ID from ACCOUNTS where CODE = ? and "
                                                         "COALESCE(ISPARENT, 0) = 0 and ID <> 1"),
                                          {code})
                          .toInt();
        }
    }
    btnFindSumAdvancedClick();
}

void TfrmBankComDetails::btnFindSumAdvancedClick()
{
    for (TPaymentOrderAccountLine& line : With)
        line.Summa = OrderLineAmount(line.Quantity, line.Price);
    Header.Summa = PaymentOrderTotal(Details, With);
    edtSum->setText(BankComMoney(Header.Summa));
    ShowGrids();
}

void TfrmBankComDetails::ShowGrids()
{
    FFilling = true;
    Grid1->setRowCount(int(Details.size()));
    const bool vendor = VendorColumnShown();
    Grid1->setColumnHidden(BankComVendor, !vendor);
    for (int row = 0; row < int(Details.size()); ++row) {
        const TPaymentOrderItem& i = Details[std::size_t(row)];
        const auto cell = [&](int column, const QString& text, bool editable) {
            auto* item = new QTableWidgetItem(text);
            if (!editable)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            Grid1->setItem(row, column, item);
        };
        cell(BankComVendor,
             vendor && Data
                 ? Data->database
                       ->ExecuteScalar(QStringLiteral("select Company from CONTACTS where AutoInc = ?"),
                                       {i.PartnerId})
                       .toString()
                       .trimmed()
                 : QString(),
             false);
        cell(BankComDescription, i.Description, true);
        cell(BankComDeadline, i.Deadline > 0 ? DateToStr(i.Deadline) : QString(), false);
        cell(BankComUnpaid, BankComMoney(i.Unpaid), false);
        cell(BankComAmount, BankComMoney(i.Summa), true);
        auto* tick = new QTableWidgetItem;
        tick->setFlags((tick->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        tick->setCheckState(i.Ok ? Qt::Checked : Qt::Unchecked);
        Grid1->setItem(row, BankComOk, tick);
    }
    Grid2->setRowCount(int(With.size()));
    for (int row = 0; row < int(With.size()); ++row) {
        const TPaymentOrderAccountLine& l = With[std::size_t(row)];
        const QString account =
            l.AccountId != 0 && Data
                ? Data->database
                      ->ExecuteScalar(QStringLiteral("select CODE from ACCOUNTS where ID = ?"), {l.AccountId})
                      .toString()
                      .trimmed()
                : QString();
        const QStringList texts{l.Description,
                                FormatFloat(QStringLiteral(",0.000;-,0.000"), l.Quantity),
                                FormatFloat(QStringLiteral(",0.00;-,0.00"), l.Price),
                                BankComMoney(l.Summa),
                                account,
                                BankComDivisionName(l.DivisionId)};
        for (int column = 0; column < texts.size(); ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            if (column == BankComLineAmount)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            Grid2->setItem(row, column, item);
        }
    }
    FFilling = false;
}

void TfrmBankComDetails::btnSaveClick()
{
    if (SaveOrder())
        Close();
}

bool TfrmBankComDetails::SaveOrder()
{
    if (!Data || FSaving)
        return false;
    FSaving = true;
    FSaveSucceeded = true;
    Header.AccountNr = mem->text().trimmed();
    Header.ReferenceNr = edtReference->text().trimmed();
    btnFindSumAdvancedClick();
    TPaymentOrderSaveContext context;
    context.User = frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("USERNAME")) : QString();
    context.Country = Localization ? Localization->CountryCode() : QString();
    context.EuroDate = Localization ? Localization->EuroDate : 0;
    context.Translate = [this](const QString& text) { return Tr(text); };
    TPaymentOrderHeader saved = Header;
    TPaymentOrderSaveResult result;
    try {
        result = SavePaymentOrder(*Data->database, saved, Details, With, context);
    } catch (const Exception& e) {
        result.Refusal = TPaymentOrderRefusal::Failed;
        result.Message = e.Message();
    }
    FSaving = false;
    if (!result.Saved) {
        FSaveSucceeded = false;
        ShowInMessageWindow(result.Message);
        if (result.Refusal == TPaymentOrderRefusal::NoBank || result.Refusal == TPaymentOrderRefusal::NoPayee)
            edtCustomerName->setVisible(result.Refusal != TPaymentOrderRefusal::NoPayee);
        if (result.Refusal == TPaymentOrderRefusal::Period)
            datDate->setFocus();
        return false;
    }
    Header = saved;
    FSaved = true;
    SavedOrderId = saved.Id;
    SavedBankId = saved.BankId;
    return true;
}

void TfrmBankComDetails::ReleaseLock()
{
    if (NewOrder || !Data || Header.Id == 0)
        return;
    try {
        ReleasePaymentOrderLock(*Data->database, Header.Id,
                                frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("USERNAME"))
                                             : QString());
    } catch (const Exception& e) {
        // The lock is abandoned after its 45 seconds in any case; logged.
        qWarning().noquote() << "Releasing a payment order's lock failed:" << e.Message();
    }
}

void TfrmBankComDetails::btnCancelClick()
{
    ReleaseLock();
    FCancelled = true;
    Close();
}

QString TfrmBankComDetails::OrderState() const
{
    QStringList parts{QString::number(Header.BankId),
                      QString::number(Header.Date, 'g', 17),
                      QString::number(Header.PartnerId),
                      QString::number(Header.CurrencyId),
                      QString::number(Header.CurrencyRate, 'g', 17),
                      mem->text().trimmed(),
                      edtReference->text().trimmed()};
    for (const TPaymentOrderItem& d : Details)
        parts << QStringLiteral("%1:%2:%3").arg(d.PaidId).arg(int(d.Ok)).arg(d.Summa, 0, 'g', 17);
    for (const TPaymentOrderAccountLine& w : With)
        parts << QStringLiteral("%1:%2:%3:%4:%5:%6")
                     .arg(w.Description)
                     .arg(w.AccountId)
                     .arg(w.DivisionId)
                     .arg(w.Quantity, 0, 'g', 17)
                     .arg(w.Price, 0, 'g', 17)
                     .arg(w.Summa, 0, 'g', 17);
    return parts.join(QLatin1Char('|'));
}

void TfrmBankComDetails::FormCloseQuery(bool& canClose)
{
    // A new order asks unless it was saved or cancelled; a stored one only when it was changed, so that
    // closing never drops an edit unasked.
    if (FSaved || FCancelled || (!NewOrder && OrderState() == FShownState))
        return;
    canClose = LeaveAfterSaveQuestion(AskToSaveChanges([this](const QString& text) { return Tr(text); },
                                                       {QStringLiteral("Document has been changed")}),
                                      [this] { return SaveOrder(); });
}

void TfrmBankComDetails::FormClose(TCloseAction& action)
{
    (void)action;
    DebtFilterCheckBox->setVisible(false);
    if (!PlacementFile().isEmpty()) {
        try {
            TMemIniFile ini(PlacementFile());
            ini.WriteInteger(Name(), QStringLiteral("DebtFilterCheckBox"), ShowAllDebts ? 1 : 0);
            ini.UpdateFile();
        } catch (const EInOutError& e) {
            // Only costs the box its state next time; logged.
            qWarning().noquote() << "Storing the window's placement failed:" << e.Message();
        }
    }
    if (!LayoutPath("grid_Payment21.ini").isEmpty()) {
        try {
            BankComSaveLayout(*Grid1, BankComUpperColumns, LayoutPath("grid_Payment21.ini"));
            BankComSaveLayout(*Grid2, BankComLowerColumns, LayoutPath("grid_Payment22.ini"));
        } catch (const EInOutError& e) {
            // The window still closes; the next showing has the designed layout.
            LogProblem(e);
        }
    }
    if (!FSaved)
        ReleaseLock();
    FSavedDocuments.clear();
    FQuickAddAsked = false;
}

void TfrmBankComDetails::Action2Execute()
{
    ShowHelpTopic(QStringLiteral("17"));
}

bool TfrmBankComDetails::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtCustomerName && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        PaintBoxVendorKlikkClick();
        return true;
    }
    return TForm::eventFilter(watched, event);
}

void TfrmBankComDetails::PaintBoxVendorKlikkClick()
{
    const int partner = Header.PartnerId;
    if (!Data || partner <= 1)
        return; // no payee chosen
    TVendorValues values;
    try {
        values = LoadVendor(*Data->database, partner);
    } catch (const Exception& e) {
        LogProblem(e);
        ShowInMessageWindow(e.Message());
        return;
    }
    if (values.Name.isEmpty() || !PartnerCardAllowed(true))
        return;
    if (!OpenVendorCard(values, false))
        return;
    // The payee again: its name as saved, and the numbers the order still lacks.
    Header.AccountNr = mem->text().trimmed();
    Header.ReferenceNr = edtReference->text().trimmed();
    SetPayee(partner, true);
    CheckAccountNumber();
}

void TfrmBankComDetails::lookClientPropertiesPopup()
{
    FQuickAddAsked = true;
    if (frmMain)
        frmMain->ShowQuickAddPanel(QStringLiteral("BANK_VENDOR"));
}

bool TfrmBankComDetails::TakesQuickAddedVendor() const
{
    return FQuickAddAsked && isVisible() && !lookClient->ReadOnly();
}

void TfrmBankComDetails::PutNewPartner(int partnerId)
{
    FQuickAddAsked = false;
    {
        const QScopedValueRollback<bool> putting(FPuttingPartner, true);
        lookClient->CloseUp(false);
    }
    if (FPayees && FPayees->Active()) {
        FPayees->Close();
        FPayees->Open();
    }
    lookClient->SetKeyValue(partnerId);
    lookClientPropertiesCloseUp();
}

void ChainPaymentOrderQuickAdd(TQuickAddHooks& hooks)
{
    hooks.PutPartner = [previous = hooks.PutPartner](int tag, int partnerId) {
        if (tag == 6 && frmBankComDetails && frmBankComDetails->TakesQuickAddedVendor())
            frmBankComDetails->PutNewPartner(partnerId);
        else if (previous)
            previous(tag, partnerId);
    };
}
