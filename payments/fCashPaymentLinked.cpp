// TfrmCashPayment: the partner's card and the documents linked to the shown payment.
#include "payments/fCashPayment.h"

#include "app/fMain.h"
#include "app/uData.h"
#include "payments/fPaymentPartner.h"
#include "payments/uBankPayment.h"
#include "payments/uSettledDocuments.h"
#include "platform/db/uDatabase.h"

#include <QComboBox>
#include <QLineEdit>

void TfrmCashPayment::paintboxPartnerClick()
{
    // Nothing while no name is shown.
    if (!Data || !Data->database || edtCustomerName->text().trimmed().isEmpty())
        return;
    // The partner is read from the payment's header, but the last argument comes from the combo
    // box: item data 1 passes true, any other value false.
    OpenPaymentPartnerCard(*Data->database, HeaderValue("PARTNERID").toInt(),
                           modeCustomerVendor->currentData().toInt() == 1);
}

void TfrmCashPayment::btnInvoicesAndBillsClick()
{
    if (!Data || !Data->database)
        return;
    TPaymentLinksRequest request;
    // The payment and the requested line travel together, so both must describe the payment shown
    // at the moment of the click.
    request.PaymentId = CurrentPaymentId();
    request.RequestedLine = LinkTargetId;
    request.PrepaymentType = QStringLiteral("ETTEM_C");
    request.CallerKind = QStringLiteral("Cash");
    request.PrepaymentAmount = TypedPrepayment();
    request.Translate = [this](const QString& text) { return T(text); };
    // Captures nothing from this window and tests frmMain when called. Module 'C' with batch 12
    // calls OpenDocumentById("C", 12).
    request.OpenTransaction = [](char module, int batchId) {
        if (frmMain)
            frmMain->OpenDocumentById(QString(QLatin1Char(module)), batchId);
    };
    ShowPaymentLinks(*Data->database, request);
}
