// The invoice window's payments of the shown invoice (the caption under the totals).
#include "documents/sales/fInvoice.h"

#include "app/uData.h"
#include "app/uProblemLog.h"
#include "documents/sales/uInvoicePayments.h"
#include "ledger/uTaxObligations.h"
#include "platform/rtl/uExceptions.h"

// Collects the payments of the stored invoice and either says a message, opens the one payment
// document, or passes the rows to the linked documents pop-up.
void TfrmInvoice::btnPaymentsClick()
{
    const int id = StoredDocumentId();
    // Zero means there is no stored invoice to look up.
    if (id == 0)
        return;
    TInvoicePaymentsList list;
    try {
        list = InvoicePayments(*Data->database, id);
    } catch (const Exception& e) {
        LogProblem(e);
        Say(T(QLatin1String(InvoicePaymentsText::NotRead)) + e.Message());
        return;
    }
    // The decision sees only the row count and the payment made on the invoice itself.
    switch (DecideInvoicePayments(list.Rows.size(), list.CashPayment)) {
    case TInvoicePaymentsDecision::NoneFound:
        Say(T(QLatin1String(InvoicePaymentsText::NoPayments)));
        return;
    case TInvoicePaymentsDecision::PaidOnInvoice:
        Say(T(QLatin1String(InvoicePaymentsText::PaidOnInvoice)));
        return;
    case TInvoicePaymentsDecision::OpenOne: {
        // When the opener is unset or returns false, the payment still goes to the pop-up below.
        const TInvoicePayment& only = list.Rows.front();
        if (OpenPaymentDocument && OpenPaymentDocument(only.Letter(), only.BatchId))
            return;
        break; // the pop-up opens it, when it is there
    }
    case TInvoicePaymentsDecision::ShowList:
        break;
    }
    if (!ShowLinkedDocuments) {
        Say(T(QLatin1String(InvoicePaymentsText::Unavailable)));
        return;
    }
    TLinkedDocumentsRequest request;
    request.Caption = T(QLatin1String(InvoicePaymentsText::Caption));
    request.CallerKind = QLatin1String(InvoicePaymentsText::CallerKind);
    for (const TInvoicePayment& payment : list.Rows)
        request.Rows.push_back(payment.Row);
    // One row asks the pop-up to open it directly; two or more leave the choice to the user.
    request.OpenAtOnce = request.Rows.size() == 1;
    ShowLinkedDocuments(request);
}
