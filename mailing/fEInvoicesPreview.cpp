/*
 * Shows the invoices of one batch in a read-only table and writes them to a single file on
 * request. SetBatch has to come first: it keeps a copy of the batch, fills the labels, grid and
 * footer from it and enables the create button only when there are rows. btnApproveClick then
 * works on that copy, not on the grid. It refuses a batch with an invoice lacking a reference
 * number; otherwise it hands the batch to WriteEInvoiceBatch, names the file and closes the
 * window. A writing error is logged and shown, and the window stays open.
 */
#include "mailing/fEInvoicesPreview.h"

#include "app/fMain.h"
#include "app/uData.h"
#include "mailing/fMailingButtons.h"
#include "app/uProblemLog.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/os/uFolders.h"
#include "platform/ui/uUi.h"
#include "platform/ui/uModalHub.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The part after the semicolon formats negative amounts, so they carry a leading minus with the
// same grouping and two decimals.
QString EInvoicesPreviewAmount(double value)
{
    return FormatFloat(QStringLiteral(",0.00;-,0.00"), value);
}

} // namespace

TfrmEInvoicesPreview::TfrmEInvoicesPreview(QWidget* owner)
    : TForm(owner, QStringLiteral("frmEInvoicesPreview"))
{
    SetCaption(QStringLiteral("Preview for summary file of E-Invoices"));
    setMinimumSize(400, 300);
    auto* layout = new QVBoxLayout(this);
    lblPeriod = new QLabel(this);
    lblPeriod->setObjectName(QStringLiteral("lblPeriod"));
    lblBank = new QLabel(this);
    lblBank->setObjectName(QStringLiteral("lblBank"));
    layout->addWidget(lblPeriod);
    layout->addWidget(lblBank);
    // SetBatch fills the ten columns by position, so the headers here and its list of cells must
    // keep the same order and number.
    grdInvoices = new QTableWidget(0, 10, this);
    grdInvoices->setObjectName(QStringLiteral("grdInvoices"));
    grdInvoices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdInvoices->setHorizontalHeaderLabels(
        {T(QStringLiteral("Invoice Date")), T(QStringLiteral("Invoice No.")), T(QStringLiteral("Customer")),
         T(QStringLiteral("Invoice Total")), T(QStringLiteral("Debt")), T(QStringLiteral("Balance Due")),
         T(QStringLiteral("Deadline")), T(QStringLiteral("Business ID")), T(QStringLiteral("Reference No.")),
         T(QStringLiteral("Bank Account"))});
    layout->addWidget(grdInvoices);
    lblFooter = new QLabel(this);
    lblFooter->setObjectName(QStringLiteral("lblFooter"));
    layout->addWidget(lblFooter);
    // The buttons are taken from the result by index, in the order of this list; a button added in
    // between shifts the indexes below.
    const auto buttons = AddMailingButtons(this, layout,
                                           {{"btnApprove", T(QStringLiteral("Create File"))},
                                            {"btnClose", T(QStringLiteral("Close"))},
                                            {"btnHelp", QStringLiteral("Help")}});
    btnApprove = buttons[0];
    btnClose = buttons[1];
    btnHelp = buttons[2];
    AddMailingHelp(this, btnHelp, QStringLiteral("201401251020"));
    connect(btnApprove, &QPushButton::clicked, this, [this] { btnApproveClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { Close(); });
    for (const QKeySequence& key : {QKeySequence(QStringLiteral("Ctrl+S")), QKeySequence(Qt::Key_F10)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, [this] {
            // The shortcut does not pass through the button, so the disabled state of an empty
            // batch has to be checked here as well.
            if (btnApprove->isEnabled())
                btnApproveClick();
        });
    if (Data)
        Data->TranslateForm(this, QStringLiteral("EInvoicesPreview"));
}

QString TfrmEInvoicesPreview::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QStringLiteral("EInvoicesPreview")) : text;
}

void TfrmEInvoicesPreview::SetBatch(const TEInvoiceBatch& batch, const QString& periodText)
{
    FBatch = batch;
    lblPeriod->setText(T(QStringLiteral("Period:")) + QLatin1Char(' ') + periodText);
    lblBank->setText(T(QStringLiteral("Bank:")) + QLatin1Char(' ') + batch.BankName);
    // Setting the count outright lets a second call with fewer rows drop the surplus; setItem
    // below replaces and frees the cells that remain.
    grdInvoices->setRowCount(int(batch.Rows.size()));
    const QString dateFormat = FormatSettings().ShortDateFormat;
    for (int r = 0; r < int(batch.Rows.size()); ++r) {
        const TEInvoiceBatchRow& row = batch.Rows[size_t(r)];
        const TEInvoice& e = row.Invoice;
        const QStringList cells{FormatDateTime(dateFormat, e.DocDate),
                                e.BillNr,
                                e.CustomerName,
                                EInvoicesPreviewAmount(e.TotalSum),
                                EInvoicesPreviewAmount(e.DebtBalance),
                                EInvoicesPreviewAmount(row.BalanceDue),
                                FormatDateTime(dateFormat, e.DueDate),
                                e.CustomerRegNr,
                                e.ReferenceNr,
                                e.CustomerAccount};
        for (int c = 0; c < cells.size(); ++c)
            grdInvoices->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    const TEInvoiceBatchSums sums = EInvoiceBatchSums(batch);
    // All eight texts go in with a single arg call, so a percent sign inside a translated text is
    // not taken for a placeholder.
    lblFooter->setText(QStringLiteral("%1: %2   %3: %4   %5: %6   %7: %8")
                           .arg(T(QStringLiteral("Invoice Total")), EInvoicesPreviewAmount(sums.TotalSum),
                                T(QStringLiteral("Balance Due")), EInvoicesPreviewAmount(sums.BalanceDue),
                                T(QStringLiteral("Debt")), EInvoicesPreviewAmount(sums.Debt),
                                T(QStringLiteral("Count")), QString::number(sums.Count)));
    btnApprove->setEnabled(!batch.Rows.empty());
}

void TfrmEInvoicesPreview::btnApproveClick()
{
    if (FBatch.FirstWithoutReference != 0) {
        TModalHub::ShowMessage(T(QLatin1String(EInvoiceBatchText::NoReference)) + QLatin1Char('\r') +
                               T(QLatin1String(EInvoiceBatchText::ResaveInvoice)));
        // Grid row r is FBatch.Rows[r], because SetBatch fills them in that order; the found
        // invoice is selected to show which one needs saving again.
        for (int r = 0; r < int(FBatch.Rows.size()); ++r)
            if (FBatch.Rows[size_t(r)].Id == FBatch.FirstWithoutReference)
                grdInvoices->selectRow(r);
        return;
    }
    const QString folder =
        !FilesFolder.isEmpty() ? FilesFolder : (frmMain ? frmMain->GetDesktopFolder() : DesktopFolder());
    try {
        // Lives only inside the try block, so it is gone before a message is shown.
        THourglass hourglass;
        const std::function<QString()> ids =
            NewId ? NewId : std::function<QString()>([] { return NewEInvoiceId(); });
        // Assigned only when the call returns; after an exception WrittenFile keeps its earlier
        // value.
        WrittenFile =
            WriteEInvoiceBatch(FBatch, folder, Date(), ids, [this](const QString& text) { return T(text); });
    } catch (const EModalUnanswered&) {
        // Passed on to the caller instead of being logged and shown like the errors handled below.
        throw;
    } catch (const Exception& e) {
        // The window stays open; no file is said to be saved.
        LogProblem(e);
        TModalHub::ShowMessage(e.Message());
        return;
    }
    TModalHub::ShowMessage(
        T(QLatin1String(EInvoiceBatchText::Saved)).replace(QStringLiteral("%s"), WrittenFile));
    Close();
}
