#include "mailing/fEditContract.h"

#include "app/fDialog.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uSettings.h"
#include "documents/sales/uInvoiceLines.h"
#include "mailing/uContractDates.h"
#include "mailing/uContractSave.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The schedule of the last contract saved in this run, for the next new one.
struct TEditContractSchedule {
    bool Set = false;
    int Recurrence = 1, TurnAround = 1;
    TDateTime NextIssueDate = EmptyDate;
};
TEditContractSchedule EditContractRemembered;

TDatabase& EditContractDb()
{
    return *Data->database;
}

QString EditContractDateText(TDateTime date)
{
    return ContractDateSet(date) ? DateToStr(date) : QString();
}

TDateTime EditContractDate(const QLineEdit* edit)
{
    TDateTime d = EmptyDate;
    return TryStrToDate(edit->text().trimmed(), d) ? d : EmptyDate;
}

int EditContractCodeId(const QString& sql, const QString& code)
{
    if (code.trimmed().isEmpty())
        return 0;
    return EditContractDb().ExecuteScalar(sql, {code.trimmed()}).toInt();
}

QString EditContractCode(const QString& sql, int id)
{
    return id == 0 ? QString() : EditContractDb().ExecuteScalar(sql, {id}).toString().trimmed();
}

void EditContractSelect(QComboBox* box, int id)
{
    const int index = box->findData(id);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

QString EditContractAmount(double value)
{
    return FormatFloat(QStringLiteral(",0.00;-,0.00"), value);
}

} // namespace

TfrmEditContract::TfrmEditContract(QWidget* owner) : TForm(owner, QStringLiteral("frmEditContract"))
{
    SetCaption(T(QStringLiteral("Recurring Invoice Card")));
    setMinimumSize(740, 400);
    auto* top = new QHBoxLayout;
    btnSaveAddNew = new QPushButton(T(QStringLiteral("Save && Add New")), this);
    btnSave = new QPushButton(T(QStringLiteral("Save")), this);
    btnSave->setToolTip(T(QStringLiteral("Save (Ctrl+S)")));
    btnCancel = new QPushButton(T(QStringLiteral("Cancel")), this);
    for (QPushButton* b : {btnSaveAddNew, btnSave, btnCancel})
        top->addWidget(b);
    top->addStretch();

    auto* form = new QFormLayout;
    cmbCustomer = new QComboBox(this);
    lblCustomerName = new QLabel(this);
    auto* customerRow = new QHBoxLayout;
    customerRow->addWidget(cmbCustomer);
    customerRow->addWidget(lblCustomerName);
    form->addRow(T(QStringLiteral("Customer:")), customerRow);
    edtStartDate = new QLineEdit(this);
    edtEndDate = new QLineEdit(this);
    edtContractNr = new QLineEdit(this);
    edtReference = new QLineEdit(this);
    edtReference->setReadOnly(true);
    edtNextIssueDate = new QLineEdit(this);
    cmbRecurrence = new QComboBox(this);
    cmbRecurrence->addItem(T(QStringLiteral("Kuu")), 1);
    cmbRecurrence->addItem(T(QStringLiteral("Kvartal")), 2);
    cmbRecurrence->addItem(T(QStringLiteral("Aasta")), 3);
    cmbTurnAround = new QComboBox(this);
    cmbTurnAround->addItem(T(QStringLiteral("Previous period")), 1);
    cmbTurnAround->addItem(T(QStringLiteral("Next period")), 2);
    cmbTurnAround->addItem(T(QStringLiteral("Current period")), 3);
    edtPaymentDay = new QLineEdit(this);
    cmbECondition = new QComboBox(this);
    cmbECondition->addItem(T(QStringLiteral("No usage")), 0);
    cmbECondition->addItem(T(QStringLiteral("Limited")), 1);
    cmbECondition->addItem(T(QStringLiteral("Full")), 2);
    cmbDivision = new QComboBox(this);
    cmbProject = new QComboBox(this);
    memComment1 = new QPlainTextEdit(this);
    memComment2 = new QPlainTextEdit(this);
    edtUserName = new QLineEdit(this);
    chkVat = new QCheckBox(this);
    chkVat->setTristate(true);
    cmbRound = new QComboBox(this);
    cmbRound->addItem(T(QStringLiteral("No rounding")), 0.0);
    cmbRound->addItem(QStringLiteral("0,05"), 0.05);
    cmbRound->addItem(QStringLiteral("0,10"), 0.10);
    cmbRound->addItem(QStringLiteral("1,00"), 1.00);
    lblRoundSum = new QLabel(this);
    lblNet = new QLabel(this);
    lblVat = new QLabel(this);
    lblTotal = new QLabel(this);
    form->addRow(T(QStringLiteral("Start Date:")), edtStartDate);
    form->addRow(T(QStringLiteral("End Date:")), edtEndDate);
    form->addRow(T(QStringLiteral("Document No.:")), edtContractNr);
    form->addRow(T(QStringLiteral("Reference No.:")), edtReference);
    form->addRow(T(QStringLiteral("Date for the next invoice:")), edtNextIssueDate);
    form->addRow(T(QStringLiteral("Recurrence:")), cmbRecurrence);
    form->addRow(T(QStringLiteral("Invoice for:")), cmbTurnAround);
    form->addRow(T(QStringLiteral("Invoice payment day:")), edtPaymentDay);
    form->addRow(T(QStringLiteral("Usage in e-invoice:")), cmbECondition);
    form->addRow(T(QStringLiteral("Department:")), cmbDivision);
    form->addRow(T(QStringLiteral("Project:")), cmbProject);
    form->addRow(T(QStringLiteral("Comment:")), memComment1);
    form->addRow(T(QStringLiteral("Comment 2:")), memComment2);
    form->addRow(T(QStringLiteral("Issued By:")), edtUserName);
    form->addRow(T(QStringLiteral("Applicable for VAT:")), chkVat);
    auto* roundRow = new QHBoxLayout;
    roundRow->addWidget(cmbRound);
    roundRow->addWidget(lblRoundSum);
    form->addRow(T(QStringLiteral("Rounding:")), roundRow);
    form->addRow(T(QStringLiteral("Total excl. VAT:")), lblNet);
    form->addRow(T(QStringLiteral("VAT Total:")), lblVat);
    form->addRow(T(QStringLiteral("Total:")), lblTotal);

    grdLines = new QTableWidget(0, colCount, this);
    grdLines->setHorizontalHeaderLabels({T(QStringLiteral("Item")), T(QStringLiteral("Description")),
                                         T(QStringLiteral("Unit")), T(QStringLiteral("Quantity")),
                                         T(QStringLiteral("Price")), T(QStringLiteral("Amount")),
                                         T(QStringLiteral("Discount %")), T(QStringLiteral("VAT Rate")),
                                         T(QStringLiteral("Department")), T(QStringLiteral("Account"))});
    auto* side = new QVBoxLayout;
    btnInsert = new QPushButton(QStringLiteral("+"), this);
    btnInsert->setToolTip(T(QStringLiteral("Insert new row")));
    btnDelete = new QPushButton(QStringLiteral("-"), this);
    btnDelete->setToolTip(T(QStringLiteral("Delete selected row")));
    btnUp = new QPushButton(QStringLiteral("^"), this);
    btnUp->setToolTip(T(QStringLiteral("Move selected row up")));
    btnDown = new QPushButton(QStringLiteral("v"), this);
    btnDown->setToolTip(T(QStringLiteral("Move selected row down")));
    for (QPushButton* b : {btnInsert, btnDelete, btnUp, btnDown})
        side->addWidget(b);
    side->addStretch();
    auto* lines = new QHBoxLayout;
    lines->addWidget(grdLines, 1);
    lines->addLayout(side);

    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(form);
    main->addLayout(lines, 1);

    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnSaveAddNew, &QPushButton::clicked, this, [this] { btnSaveAddNewClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Close(); });
    connect(btnInsert, &QPushButton::clicked, this, [this] { InsertLine(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteLine(); });
    connect(btnUp, &QPushButton::clicked, this, [this] { MoveLine(-1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { MoveLine(1); });
    connect(cmbCustomer, &QComboBox::activated, this,
            [this] { SetCustomer(cmbCustomer->currentData().toInt()); });
    connect(cmbRound, &QComboBox::activated, this, [this] { RecalcTotals(); });
    connect(chkVat, &QCheckBox::clicked, this, [this] { RecalcTotals(); });
    connect(grdLines, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (column == colItem) {
            const int id = EditContractCodeId(QStringLiteral("select ID from ARTICLES where CODE = ?"),
                                              grdLines->item(row, colItem)->text());
            if (id > 1)
                PickItem(row, id);
        } else if (column == colQuantity || column == colPrice || column == colDiscount || column == colVat) {
            RecalcTotals();
        }
    });
    FillLookups();
}

QString TfrmEditContract::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QStringLiteral("Contracts")) : text;
}

void TfrmEditContract::FillLookups()
{
    if (!Data || !Data->database)
        return;
    cmbCustomer->clear();
    cmbCustomer->addItem(QString(), 0);
    for (const QVariantList& r : EditContractDb().ExecuteRows(
             QStringLiteral("select AutoInc, CUSTOMERNO, Company from CONTACTS order by CUSTOMERNO")))
        cmbCustomer->addItem(r[1].toString().trimmed() + QStringLiteral(" - ") + r[2].toString().trimmed(),
                             r[0]);
    cmbDivision->clear();
    cmbDivision->addItem(QString(), 0);
    for (const QVariantList& r : EditContractDb().ExecuteRows(
             QStringLiteral("select ID, CODE from DIVISIONS where ID > 1 order by CODE")))
        cmbDivision->addItem(r[1].toString().trimmed(), r[0]);
    cmbProject->clear();
    cmbProject->addItem(QString(), 0);
    for (const QVariantList& r :
         EditContractDb().ExecuteRows(QStringLiteral("select ID, CODE from PROJECTS order by CODE")))
        cmbProject->addItem(r[1].toString().trimmed(), r[0]);
    cmbDivision->setVisible(cmbDivision->count() > 1);
    cmbProject->setVisible(cmbProject->count() > 1);
    FTaxes = ReadContractTaxes(EditContractDb());
}

void TfrmEditContract::NewContract()
{
    NewMode = true;
    TContract c;
    c.StartDate = StartOfTheMonth(Date());
    c.CurrencyId = Data->GetBaseCurrencyId(Date());
    c.VatTaxBound = GetUserSetting(EditContractDb(), QStringLiteral("vat_tax_bound")).trimmed().toInt();
    c.Round = Data->GetDefaultRounding();
    if (EditContractRemembered.Set) {
        c.Recurrence = EditContractRemembered.Recurrence;
        c.TurnAround = EditContractRemembered.TurnAround;
        c.NextIssueDate = EditContractRemembered.NextIssueDate;
    }
    c.Lines.push_back(TContractLine{});
    Contract = c;
    FillLookups();
    ShowContract();
}

bool TfrmEditContract::EditContract(int contractId)
{
    NewMode = false;
    Contract = LoadContract(EditContractDb(), contractId);
    FillLookups();
    ShowContract();
    return Contract.Id != 0;
}

void TfrmEditContract::ShowContract()
{
    EditContractSelect(cmbCustomer, Contract.PartnerId);
    lblCustomerName->setText(EditContractCode(
        QStringLiteral("select Company from CONTACTS where AutoInc = ?"), Contract.PartnerId));
    edtReference->setText(ContractReferenceText(EditContractDb(), Contract.PartnerId));
    edtStartDate->setText(EditContractDateText(Contract.StartDate));
    edtEndDate->setText(EditContractDateText(Contract.EndDate));
    edtContractNr->setText(Contract.ContractNr);
    edtNextIssueDate->setText(EditContractDateText(Contract.NextIssueDate));
    EditContractSelect(cmbRecurrence, Contract.Recurrence);
    EditContractSelect(cmbTurnAround, Contract.TurnAround);
    edtPaymentDay->setText(QString::number(Contract.PaymentDay));
    EditContractSelect(cmbECondition, Contract.ECondition1);
    EditContractSelect(cmbDivision, Contract.DivisionId);
    EditContractSelect(cmbProject, Contract.ProjectId);
    memComment1->setPlainText(Contract.Comment1);
    memComment2->setPlainText(Contract.Comment2);
    edtUserName->setText(Contract.UserName);
    chkVat->setCheckState(Contract.VatTaxBound == 2   ? Qt::Checked
                          : Contract.VatTaxBound == 1 ? Qt::Unchecked
                                                      : Qt::PartiallyChecked);
    const int round = cmbRound->findData(Contract.Round);
    cmbRound->setCurrentIndex(round >= 0 ? round : 0);
    ShowLines();
    RecalcTotals();
}

int TfrmEditContract::LineIndex(int row) const
{
    int shown = -1;
    for (int i = 0; i < int(Contract.Lines.size()); ++i)
        if (!Contract.Lines[i].Deleted && ++shown == row)
            return i;
    return -1;
}

void TfrmEditContract::ShowLines()
{
    const QSignalBlocker quiet(grdLines);
    grdLines->setRowCount(0);
    for (const TContractLine& l : Contract.Lines) {
        if (l.Deleted)
            continue;
        const int row = grdLines->rowCount();
        grdLines->insertRow(row);
        const QString item =
            l.ArticleId > 1
                ? EditContractCode(QStringLiteral("select CODE from ARTICLES where ID = ?"), l.ArticleId)
                : QString();
        const QString unit =
            l.ArticleId > 1
                ? EditContractCode(QStringLiteral("select UNIT from ARTICLES where ID = ?"), l.ArticleId)
                : QString();
        const QStringList cells{
            item,
            l.Description,
            unit,
            FormatFloat(QStringLiteral("0.###"), l.Quantity),
            FloatToStr(l.Price),
            EditContractAmount(l.LSum),
            FloatToStr(l.DiscountRate),
            EditContractCode(QStringLiteral("select CODE from TAXES where ID = ?"), l.TaxId),
            EditContractCode(QStringLiteral("select CODE from DIVISIONS where ID = ?"),
                             l.DivisionId > 1 ? l.DivisionId : 0),
            EditContractCode(QStringLiteral("select CODE from ACCOUNTS where ID = ?"), l.AccountId)};
        for (int c = 0; c < colCount; ++c) {
            auto* cell = new QTableWidgetItem(cells[c]);
            if (c == colUnit || c == colAmount)
                cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
            grdLines->setItem(row, c, cell);
        }
    }
}

void TfrmEditContract::Gather()
{
    Contract.PartnerId = cmbCustomer->currentData().toInt();
    Contract.StartDate = EditContractDate(edtStartDate);
    Contract.EndDate = EditContractDate(edtEndDate);
    Contract.ContractNr = edtContractNr->text();
    Contract.NextIssueDate = EditContractDate(edtNextIssueDate);
    Contract.Recurrence = cmbRecurrence->currentData().toInt();
    Contract.TurnAround = cmbTurnAround->currentData().toInt();
    Contract.PaymentDay = PaymentDayCellValue(edtPaymentDay->text());
    Contract.ECondition1 = cmbECondition->currentData().toInt();
    Contract.DivisionId = cmbDivision->currentData().toInt();
    Contract.ProjectId = cmbProject->currentData().toInt();
    Contract.Comment1 = memComment1->toPlainText();
    Contract.Comment2 = memComment2->toPlainText();
    Contract.UserName = edtUserName->text();
    Contract.VatTaxBound = chkVat->checkState() == Qt::Checked     ? 2
                           : chkVat->checkState() == Qt::Unchecked ? 1
                                                                   : 0;
    Contract.Round = cmbRound->currentData().toDouble();
    const auto text = [this](int row, int column) {
        const QTableWidgetItem* cell = grdLines->item(row, column);
        return cell ? cell->text() : QString();
    };
    for (int row = 0; row < grdLines->rowCount(); ++row) {
        const int i = LineIndex(row);
        if (i < 0)
            continue;
        TContractLine& l = Contract.Lines[i];
        l.ArticleId =
            EditContractCodeId(QStringLiteral("select ID from ARTICLES where CODE = ?"), text(row, colItem));
        l.Description = text(row, colDescription);
        l.Price = PriceCellValue(text(row, colPrice), l.Quantity);
        l.Quantity = QuantityCellValue(text(row, colQuantity), l.Price);
        l.DiscountRate = DiscountCellValue(text(row, colDiscount));
        l.TaxId =
            EditContractCodeId(QStringLiteral("select ID from TAXES where CODE = ?"), text(row, colVat));
        l.DivisionId = EditContractCodeId(QStringLiteral("select ID from DIVISIONS where CODE = ?"),
                                          text(row, colDepartment));
        l.AccountId = EditContractCodeId(QStringLiteral("select ID from ACCOUNTS where CODE = ?"),
                                         text(row, colAccount));
    }
}

void TfrmEditContract::RecalcTotals()
{
    Gather();
    const double net = ::RecalcTotals(Contract, FTaxes);
    const QSignalBlocker quiet(grdLines);
    for (int row = 0; row < grdLines->rowCount(); ++row)
        if (const int i = LineIndex(row); i >= 0 && grdLines->item(row, colAmount))
            grdLines->item(row, colAmount)->setText(EditContractAmount(Contract.Lines[i].LSum));
    lblNet->setText(FormatFloat(QStringLiteral("# ### ##0.00;-# ### ##0.00"), net));
    lblVat->setText(EditContractAmount(Contract.TaxSum));
    lblRoundSum->setText(EditContractAmount(Contract.RoundSum));
    lblTotal->setText(FormatFloat(QStringLiteral("# ### ##0.00;-# ### ##0.00"), Contract.TotalSum));
}

void TfrmEditContract::SetCustomer(int partnerId)
{
    EditContractSelect(cmbCustomer, partnerId);
    Contract.PartnerId = partnerId;
    lblCustomerName->setText(
        EditContractCode(QStringLiteral("select Company from CONTACTS where AutoInc = ?"), partnerId));
    edtReference->setText(ContractReferenceText(EditContractDb(), partnerId));
}

void TfrmEditContract::PickItem(int row, int articleId)
{
    Gather();
    const int i = LineIndex(row);
    const std::optional<TLineItem> item = LoadLineItem(EditContractDb(), articleId);
    if (i < 0 || !item)
        return;
    TContractLine& l = Contract.Lines[i];
    l.ArticleId = articleId;
    l.Description = item->Name;
    l.ArticleTypeId = item->TypeId;
    l.Price = item->SalesPrice;
    l.AccountId = item->ProfitAccountId.toInt();
    l.ItemStockAccountId = item->LossAccountId;
    l.TaxId = item->TaxId.toInt();
    if (Contract.DivisionId != 0)
        l.DivisionId = Contract.DivisionId;
    l.DiscountSum = 0;
    l.DiscountRate = ContractPickDiscount(EditContractDb(), Contract.PartnerId, articleId);
    ShowLines();
    RecalcTotals();
}

void TfrmEditContract::InsertLine()
{
    Gather();
    const int at =
        grdLines->currentRow() >= 0 ? LineIndex(grdLines->currentRow()) + 1 : int(Contract.Lines.size());
    Contract.Lines.insert(Contract.Lines.begin() + at, TContractLine{});
    ShowLines();
    RecalcTotals();
}

void TfrmEditContract::DeleteLine()
{
    const int i = LineIndex(grdLines->currentRow());
    if (i < 0)
        return;
    if (ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Are you sure you want to delete selected record?")), 0,
                   {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) != 1)
        return;
    Gather();
    Contract.Lines[i].Deleted = true;
    ShowLines();
    RecalcTotals();
}

void TfrmEditContract::MoveLine(int step)
{
    const int row = grdLines->currentRow();
    const int i = LineIndex(row), j = LineIndex(row + step);
    if (i < 0 || j < 0 || row + step < 0)
        return;
    Gather();
    std::swap(Contract.Lines[i], Contract.Lines[j]);
    ShowLines();
    grdLines->setCurrentCell(row + step, grdLines->currentColumn() >= 0 ? grdLines->currentColumn() : 0);
}

bool TfrmEditContract::Save(bool addNew)
{
    const THourglass hourglass;
    RecalcTotals();
    const TContractSaveResult r = SaveContract(
        EditContractDb(), Contract, {edtReference->text(), [this](const QString& t) { return T(t); }});
    if (!r.Saved) {
        ShowInMessageWindow(r.Message);
        if (r.LineIndex >= 0)
            for (int row = 0; row < grdLines->rowCount(); ++row)
                if (LineIndex(row) == r.LineIndex)
                    grdLines->setCurrentCell(row, r.FocusQuantity ? colQuantity : colItem);
        return false;
    }
    if (ContractDateSet(Contract.NextIssueDate))
        EditContractRemembered.NextIssueDate = Contract.NextIssueDate;
    EditContractRemembered.Recurrence = Contract.Recurrence;
    EditContractRemembered.TurnAround = Contract.TurnAround;
    EditContractRemembered.Set = true;
    if (addNew) {
        NewContract();
        cmbCustomer->setFocus();
    } else {
        SetModalResult(mrOk);
        Close();
    }
    return true;
}

bool TfrmEditContract::btnSaveClick()
{
    return Save(false);
}

bool TfrmEditContract::btnSaveAddNewClick()
{
    return Save(true);
}
