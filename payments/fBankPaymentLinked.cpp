// The bank payment window's links to other documents: the documents behind its lines and the
// prepayment's usages (the linked-documents pop-up), and the card of the payment's partner.
#include "payments/fBankPayment.h"

#include "app/fMain.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "payments/fLinkedDocuments.h"
#include "payments/fPaymentPartner.h"
#include "payments/uSettledDocuments.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

void TfrmBankPayment::WireLinkedDocuments()
{
    OpenLinkedTransaction = [](char module, int batchId) {
        if (frmMain)
            frmMain->OpenDocumentById(QString(QLatin1Char(module)), batchId);
    };
    // View mode: a click on a settlement line's description lists the documents behind the line.
    View1->OnCellClick = [this](TDBGrid*, int row, TGridColumn* column) {
        if (!column || srcItems->DataSet() != tblDetails1 ||
            column->objectName().compare(QLatin1String("View1DESCRIPTION"), Qt::CaseInsensitive) != 0)
            return;
        RequestedLine = View1->RowValue(row, QStringLiteral("ID")).toInt();
        btnInvoicesAndBillsClick();
    };
    lblPrepaymentLink->setText(
        QStringLiteral("<a href=\"usages\">%1</a>").arg(lblPrepaymentLink->text().toHtmlEscaped()));
    connect(lblPrepaymentLink, &QLabel::linkActivated, this, [this] {
        RequestedLine = SettledPrepaymentUsages;
        btnInvoicesAndBillsClick();
    });
    paintboxPartner = new QLabel(this);
    paintboxPartner->setObjectName(QStringLiteral("paintboxPartner"));
    connect(paintboxPartner, &QLabel::linkActivated, this, [this] { paintboxPartnerClick(); });
    if (auto* top = qobject_cast<QVBoxLayout*>(layout()))
        top->insertWidget(1, paintboxPartner); // below the tool bars, above the header
    // The area names the partner whose code the look-up shows. The code changes before the header's
    // partner is written (typing, then Tab) and before the shown header is switched: the name is read
    // by the code among the partners of the chosen kind, once the change is done (queued).
    if (auto* code = lookClient->findChild<QLineEdit*>())
        connect(
            code, &QLineEdit::textChanged, this, [this, code] { ShowPartnerLink(code->text()); },
            Qt::QueuedConnection);
}

void TfrmBankPayment::ShowPartnerLink(const QString& code)
{
    QString name;
    if (!code.isEmpty() && Data && Data->database) {
        const int partner = HeaderValue("PARTNERID").toInt();
        const bool vendors = modeCustomerVendor->currentIndex() == 1;
        name = Data->database
                   ->ExecuteScalar(QStringLiteral("SELECT Company FROM CONTACTS WHERE CUSTOMERNO = ? AND "
                                                  "(RELATIONTYPE = ? OR RELATIONTYPE = 2) ORDER BY "
                                                  "CASE WHEN AutoInc = ? THEN 0 ELSE 1 END, AutoInc"),
                                   {code, vendors ? 1 : 0, partner})
                   .toString()
                   .trimmed();
    }
    if (name.isEmpty())
        name = code;
    paintboxPartner->setText(
        name.isEmpty() ? QString() : QStringLiteral("<a href=\"partner\">%1</a>").arg(name.toHtmlEscaped()));
}

void TfrmBankPayment::btnInvoicesAndBillsClick()
{
    if (!Data || !Data->database)
        return;
    TPaymentLinksRequest request;
    request.PaymentId = CurrentPaymentId();
    request.RequestedLine = RequestedLine;
    request.PrepaymentType = QStringLiteral("ETTEM_B");
    request.CallerKind = QStringLiteral("Bank");
    request.PrepaymentAmount = TypedPrepayment();
    request.Translate = [this](const QString& text) { return T(text); };
    request.OpenTransaction = OpenLinkedTransaction;
    ShowPaymentLinks(*Data->database, request);
}

void TfrmBankPayment::paintboxPartnerClick()
{
    if (Data && Data->database)
        OpenPaymentPartnerCard(*Data->database, HeaderValue("PARTNERID").toInt(),
                               modeCustomerVendor->currentIndex() == 1);
}
