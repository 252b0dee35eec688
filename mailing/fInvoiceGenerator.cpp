#include "mailing/fInvoiceGenerator.h"

#include "app/fDialog.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "mailing/fContractLayouts.h"
#include "mailing/fContracts.h"
#include "mailing/fMailingButtons.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uUi.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmInvoiceGenerator::TfrmInvoiceGenerator(QWidget* owner, TDateTime upTo)
    : TForm(owner, QStringLiteral("frmInvoiceGenerator")), FUpTo(upTo)
{
    SetCaption(T(QStringLiteral("Invoice Generation")));
    setMinimumSize(400, 300);
    grdPreview = new QTableWidget(0, 8, this);
    grdPreview->setHorizontalHeaderLabels(
        {T(QStringLiteral("Selected")), T(QStringLiteral("Invoice Date")), T(QStringLiteral("Payment Date")),
         T(QStringLiteral("Customer")), T(QStringLiteral("Total Sum")), T(QStringLiteral("Recurrence")),
         T(QStringLiteral("Invoice for")), T(QStringLiteral("Document No."))});
    lblCount = new QLabel(this);
    lblTotal = new QLabel(this);
    btnApprove = new QPushButton(T(QStringLiteral("Create Invoices")), this);
    btnCancel = new QPushButton(T(QStringLiteral("Cancel")), this);
    btnHelp = new QPushButton(T(QStringLiteral("Help")), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    auto* footer = new QHBoxLayout;
    footer->addWidget(lblCount);
    footer->addWidget(lblTotal);
    footer->addStretch();
    footer->addWidget(btnApprove);
    footer->addWidget(btnCancel);
    footer->addWidget(btnHelp);
    auto* main = new QVBoxLayout(this);
    main->addWidget(grdPreview, 1);
    main->addLayout(footer);
    connect(btnApprove, &QPushButton::clicked, this, [this] { btnApproveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Close(); });
    connect(grdPreview, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == 0 && item->row() < int(Rows.size()))
            SetSelected(item->row(), item->checkState() == Qt::Checked);
    });
    AddMailingHelp(this, btnHelp, QStringLiteral("0"));
    const auto approve = [this] {
        if (btnApprove->isEnabled())
            btnApproveClick();
    };
    AddWindowKey(this, "actApprove", QKeySequence(Qt::CTRL | Qt::Key_S), approve);
    AddWindowKey(this, "actApproveF10", QKeySequence(Qt::Key_F10), approve);
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] { Close(); });
    KeepContractWindowPlacement(*this);
    RestoreContractGridLayout(*grdPreview, ColumnNames(), QStringLiteral("grid_invoicegen.ini"));
    DoQuePreview();
}

QStringList TfrmInvoiceGenerator::ColumnNames()
{
    return {QStringLiteral("colSelected"),        QStringLiteral("colNextIssueDate"),
            QStringLiteral("colNextPaymentDate"), QStringLiteral("colCustomer"),
            QStringLiteral("colTotalSum"),        QStringLiteral("colRecurrence"),
            QStringLiteral("colTurnAround"),      QStringLiteral("colContractNr")};
}

void TfrmInvoiceGenerator::FormClose(TCloseAction& action)
{
    (void)action;
    SaveContractGridLayout(*grdPreview, ColumnNames(), QStringLiteral("grid_invoicegen.ini"));
}

QString TfrmInvoiceGenerator::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QStringLiteral("Contracts")) : text;
}

void TfrmInvoiceGenerator::DoQuePreview()
{
    const THourglass hourglass;
    Rows =
        Data && Data->database ? ReadGeneratorPreview(*Data->database, FUpTo) : std::vector<TGeneratorRow>{};
    const QSignalBlocker quiet(grdPreview);
    grdPreview->setRowCount(0);
    for (const TGeneratorRow& r : Rows) {
        const int row = grdPreview->rowCount();
        grdPreview->insertRow(row);
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        tick->setCheckState(r.WillInvoice ? Qt::Checked : Qt::Unchecked);
        grdPreview->setItem(row, 0, tick);
        const QStringList cells{DateToStr(r.NextIssueDate),
                                DateToStr(r.NextPaymentDate),
                                r.Customer,
                                FormatFloat(QStringLiteral(",0.00;-,0.00"), r.TotalSum),
                                T(ContractRecurrenceText(r.Recurrence)),
                                T(ContractTurnAroundText(r.TurnAround)),
                                r.ContractNr};
        for (int c = 0; c < cells.size(); ++c) {
            auto* cell = new QTableWidgetItem(cells[c]);
            cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
            grdPreview->setItem(row, c + 1, cell);
        }
    }
    btnApprove->setEnabled(!Rows.empty());
    ShowFooter();
}

void TfrmInvoiceGenerator::SetSelected(int row, bool selected)
{
    if (row < 0 || row >= int(Rows.size()))
        return;
    Rows[row].WillInvoice = selected;
    const QSignalBlocker quiet(grdPreview);
    grdPreview->item(row, 0)->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
    ShowFooter();
}

void TfrmInvoiceGenerator::ShowFooter()
{
    const TGeneratorFooter f = GeneratorFooter(Rows);
    lblCount->setText(FormatFloat(QStringLiteral("#####"), f.Count));
    lblTotal->setText(FormatFloat(QStringLiteral(",0.00;-,0.00"), f.Total));
}

void TfrmInvoiceGenerator::btnApproveClick()
{
    if (FRunning || Rows.empty())
        return;
    if (ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Would you like to create invoices based on the list?")), 0,
                   {T(QStringLiteral("Yes")), T(QStringLiteral("Cancel"))}) != 1)
        return;
    FRunning = true;
    {
        const THourglass hourglass;
        setEnabled(false);
        TGeneratorContext context;
        context.Country = Localization ? Localization->CountryCode() : QString();
        context.EuroDate = Localization ? Localization->EuroDate : 0;
        context.BaseCurrencyOf = [](TDateTime day) { return Data->GetBaseCurrencyId(day); };
        context.Translate = [this](const QString& t) { return T(t); };
        context.DateText = [](TDateTime day) { return DateToStr(day); };
        LastRun = GenerateInvoices(*Data->database, Rows, context);
        setEnabled(true);
    }
    FRunning = false;
    ShowInMessageWindow(LastRun.Message);
    Close();
}
