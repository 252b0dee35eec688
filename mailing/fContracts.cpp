#include "mailing/fContracts.h"

#include "app/fDialog.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "mailing/fEditContract.h"
#include "mailing/fInvoiceGenerator.h"
#include "mailing/uContractDates.h"
#include "mailing/uContractSave.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uUi.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

QString ContractRecurrenceText(int recurrence)
{
    switch (recurrence) {
    case 1:
        return QStringLiteral("Month");
    case 2:
        return QStringLiteral("Quarter");
    case 3:
        return QStringLiteral("Year");
    default:
        return QString();
    }
}

QString ContractTurnAroundText(int turnAround)
{
    switch (turnAround) {
    case 1:
        return QStringLiteral("Previous period");
    case 2:
        return QStringLiteral("Next period");
    case 3:
        return QStringLiteral("Current period");
    default:
        return QString();
    }
}

QString ContractEConditionText(int condition)
{
    switch (condition) {
    case 0:
        return QStringLiteral("No usage");
    case 1:
        return QStringLiteral("Limited");
    case 2:
        return QStringLiteral("Full");
    default:
        return QString();
    }
}

TfrmContracts::TfrmContracts(QWidget* owner) : TForm(owner, QStringLiteral("frmContracts"))
{
    SetCaption(T(QStringLiteral("Recurring Invoices")));
    // One list at a time: closing it frees it.
    SetDefaultCloseAction(TCloseAction::caFree);
    setMinimumSize(400, 300);
    auto* bar = new QHBoxLayout;
    btnNew = new QPushButton(T(QStringLiteral("New")), this);
    btnEdit = new QPushButton(T(QStringLiteral("Edit")), this);
    btnDel = new QPushButton(T(QStringLiteral("Delete")), this);
    for (QPushButton* b : {btnNew, btnEdit, btnDel})
        bar->addWidget(b);
    bar->addStretch();
    grdContracts = new QTableWidget(0, 12, this);
    grdContracts->setHorizontalHeaderLabels(
        {T(QStringLiteral("Next Invoice")), T(QStringLiteral("Customer ")), T(QStringLiteral("Total Sum")),
         T(QStringLiteral("Recurrence")), T(QStringLiteral("Invoice for")), T(QStringLiteral("Payment Day")),
         T(QStringLiteral("Usage in e-invoice")), T(QStringLiteral("Reference No.")),
         T(QStringLiteral("Document No.")), T(QStringLiteral("Start Date")), T(QStringLiteral("End Date")),
         T(QStringLiteral("Department"))});
    grdContracts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdContracts->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(T(QStringLiteral("Generate invoices up to:")), this));
    edtUpTo = new QLineEdit(this);
    bottom->addWidget(edtUpTo);
    btnPreview = new QPushButton(T(QStringLiteral("Preview")), this);
    bottom->addWidget(btnPreview);
    bottom->addStretch();
    auto* main = new QVBoxLayout(this);
    main->addLayout(bar);
    main->addWidget(grdContracts, 1);
    main->addLayout(bottom);
    Card = new TfrmEditContract(this);

    connect(btnNew, &QPushButton::clicked, this, [this] { btnEditOrNewClick(false); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditOrNewClick(true); });
    connect(btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
    connect(btnPreview, &QPushButton::clicked, this, [this] { btnGeneratePreviewClick(); });
    connect(edtUpTo, &QLineEdit::returnPressed, btnPreview, qOverload<>(&QWidget::setFocus));
    connect(grdContracts, &QTableWidget::cellDoubleClicked, this, [this] {
        if (btnEdit->isEnabled())
            btnEditOrNewClick(true);
    });
    ReadRows();
}

QString TfrmContracts::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QStringLiteral("Contracts")) : text;
}

void TfrmContracts::FormShow()
{
    edtUpTo->setText(DateToStr(Date()));
    ReadRows();
}

void TfrmContracts::ReadRows()
{
    const int focused = FocusedId();
    grdContracts->setRowCount(0);
    if (Data && Data->database) {
        for (const QVariantList& r : Data->database->ExecuteRows(
                 QStringLiteral("select K.ID, K.NextIssueDate, C.Company, K.TotalSum, K.Recurrence, "
                                "K.TurnAround, K.PaymentDay, "
                                "K.ECondition1, C.REFERENCENR, K.ContractNr, K.StartDate, K.EndDate, D.CODE "
                                "from CONTRACTS K left "
                                "join CONTACTS C on C.AutoInc = K.PartnerID left join DIVISIONS D on D.ID = "
                                "K.DivisionID order by "
                                "K.ID"))) {
            const auto date = [](const QVariant& v) {
                const TDateTime d = ContractStoredDate(v);
                return ContractDateSet(d) ? DateToStr(d) : QString();
            };
            const QString base = r[8].toString().trimmed();
            const QStringList cells{date(r[1]),
                                    r[2].toString().trimmed(),
                                    FormatFloat(QStringLiteral(",0.00;-,0.00"), r[3].toDouble()),
                                    T(ContractRecurrenceText(r[4].toInt())),
                                    T(ContractTurnAroundText(r[5].toInt())),
                                    r[6].toString(),
                                    T(ContractEConditionText(r[7].toInt())),
                                    base.isEmpty() ? QString() : TData::AddReferenceCheckDigit(base),
                                    r[9].toString(),
                                    date(r[10]),
                                    date(r[11]),
                                    r[12].toString().trimmed()};
            const int row = grdContracts->rowCount();
            grdContracts->insertRow(row);
            for (int c = 0; c < cells.size(); ++c) {
                auto* cell = new QTableWidgetItem(cells[c]);
                cell->setData(Qt::UserRole, r[0]);
                grdContracts->setItem(row, c, cell);
            }
        }
    }
    btnEdit->setEnabled(grdContracts->rowCount() > 0);
    btnDel->setEnabled(grdContracts->rowCount() > 0);
    if (!Locate(focused) && grdContracts->rowCount() > 0)
        grdContracts->setCurrentCell(0, 0);
}

int TfrmContracts::FocusedId() const
{
    const int row = grdContracts->currentRow();
    return row >= 0 && grdContracts->item(row, 0) ? grdContracts->item(row, 0)->data(Qt::UserRole).toInt()
                                                  : 0;
}

bool TfrmContracts::Locate(int contractId)
{
    for (int row = 0; row < grdContracts->rowCount(); ++row)
        if (contractId != 0 && grdContracts->item(row, 0)->data(Qt::UserRole).toInt() == contractId) {
            grdContracts->setCurrentCell(row, 0);
            return true;
        }
    return false;
}

bool TfrmContracts::Allowed()
{
    if (frmUserLogin && frmUserLogin->UserValue(QStringLiteral("INVOICESE")) == QLatin1String("-")) {
        ShowInMessageWindow(Data->TranslateText(
            QStringLiteral("You don't have the permission to edit documents"), QStringLiteral("Data")));
        return false;
    }
    return true;
}

void TfrmContracts::btnEditOrNewClick(bool edit)
{
    if (!Allowed())
        return;
    if (edit) {
        if (!Card->EditContract(FocusedId()))
            return;
    } else {
        Card->NewContract();
    }
    Card->ShowModal();
    const int id = Card->Contract.Id;
    ReadRows();
    Locate(id);
}

void TfrmContracts::btnDelClick()
{
    const int id = FocusedId();
    if (id == 0 || !Allowed())
        return;
    if (ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Are you sure you want to delete selected recurring invoice?")), 0,
                   {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) != 1)
        return;
    const THourglass hourglass;
    try {
        DeleteContract(*Data->database, id);
    } catch (const Exception& e) {
        ShowInMessageWindow(e.Message());
    }
    ReadRows();
}

void TfrmContracts::btnGeneratePreviewClick()
{
    TDateTime upTo = 0;
    if (!TryStrToDate(edtUpTo->text().trimmed(), upTo)) {
        ShowInMessageWindow(T(QStringLiteral("Please select the date")));
        return;
    }
    if (!Allowed())
        return;
    TfrmInvoiceGenerator generator(nullptr, upTo);
    generator.ShowModal();
    ReadRows();
}
