// The bank payment window's links to other documents: the documents behind its lines and the
// prepayment's usages (the linked-documents pop-up), and the card of the payment's partner.
#include "payments/fBankPayment.h"

#include "app/fMain.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "documents/purchases/fVendor.h"
#include "documents/purchases/uVendors.h"
#include "documents/sales/fCustomer.h"
#include "documents/sales/uCustomers.h"
#include "ledger/uTaxObligations.h"
#include "payments/fLinkedDocuments.h"
#include "payments/uSettledDocuments.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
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
        if (!column || srcItems->DataSet() != tblSettlements ||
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
    // The area follows the partner the look-up shows (by its code), with the partner's name.
    if (auto* code = lookClient->findChild<QLineEdit*>())
        connect(code, &QLineEdit::textChanged, this, [this](const QString& text) {
            const int partner = text.isEmpty() ? 0 : HeaderValue("PARTNERID").toInt();
            QString name;
            if (partner > 0 && Data && Data->database)
                name = Data->database
                           ->ExecuteScalar(QStringLiteral("SELECT Company FROM CONTACTS WHERE AutoInc = ?"),
                                           {partner})
                           .toString()
                           .trimmed();
            if (name.isEmpty())
                name = text;
            paintboxPartner->setText(
                name.isEmpty() ? QString()
                               : QStringLiteral("<a href=\"partner\">%1</a>").arg(name.toHtmlEscaped()));
        });
}

void TfrmBankPayment::btnInvoicesAndBillsClick()
{
    if (!Data || !Data->database)
        return;
    const int paymentId = CurrentPaymentId();
    if (paymentId == 0)
        return; // nothing stored
    const int requested = RequestedLine;
    TSettledDocuments found;
    try {
        found = SettledDocuments(*Data->database, paymentId, requested, QStringLiteral("ETTEM_B"));
    } catch (const Exception& e) {
        LogProblem(e);
        Say(T(QLatin1String(SettledDocumentsText::NotRead)) + e.Message());
        return;
    }
    TLinkedDocumentsRequest request;
    request.Caption = found.Caption.isEmpty() ? QString() : T(found.Caption);
    request.CallerKind = QStringLiteral("Bank");
    switch (DecideSettled(found, requested, StrToSum(edtEttemaksSum->text()))) {
    case TSettledOutcome::OpenTransaction:
        if (OpenLinkedTransaction)
            OpenLinkedTransaction(found.OpenModule, found.OpenBatchId);
        return;
    case TSettledOutcome::SayNotUsedYet:
        Say(T(QLatin1String(SettledDocumentsText::NotUsedYet)));
        return;
    case TSettledOutcome::SayNoPrepayment:
        Say(T(QLatin1String(SettledDocumentsText::NoPrepayment)));
        return;
    case TSettledOutcome::Nothing:
        // An empty request closes the pop-up.
        if (ShowLinkedDocuments)
            ShowLinkedDocuments(request);
        return;
    case TSettledOutcome::OpenOne:
    case TSettledOutcome::ShowList:
        break;
    }
    if (!ShowLinkedDocuments) {
        Say(T(QStringLiteral("The linked documents are not available")));
        return;
    }
    request.Rows = found.Shown(requested);
    request.OpenAtOnce = request.Rows.size() == 1;
    ShowLinkedDocuments(request);
}

void TfrmBankPayment::paintboxPartnerClick()
{
    if (!Data || !Data->database)
        return;
    const int partner = HeaderValue("PARTNERID").toInt();
    if (partner <= 1)
        return; // no partner chosen
    const bool vendor = modeCustomerVendor->currentIndex() == 1;
    // The payment is not refreshed after the card: what it shows was stored with it.
    try {
        if (vendor) {
            const TVendorValues values = LoadVendor(*Data->database, partner);
            if (!values.Name.isEmpty() && PartnerCardAllowed(true))
                OpenVendorCard(values, false);
        } else {
            const TCustomerValues values = LoadCustomer(*Data->database, partner);
            if (!values.Name.isEmpty() && PartnerCardAllowed(false))
                OpenCustomerCard(values, false);
        }
    } catch (const Exception& e) {
        LogProblem(e);
        Say(e.Message());
    }
}
