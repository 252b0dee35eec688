#pragma once
// The payments that settled a sales invoice: the bank and cash payment lines booked against the
// invoice's open item (PAID), without the payments' VAT lines. Archived open items and payment lines
// are not listed.

#include "ledger/uTaxObligations.h"

#include <QString>
#include <vector>

class TDatabase;

namespace InvoicePaymentsText {
inline const char* const Caption = "Invoice payments";
inline const char* const CallerKind = "Invoices";
inline const char* const PaidOnInvoice = "The invoice is paid using Payment Type on the invoice";
inline const char* const NoPayments = "No payments found";
// While the linked-documents pop-up is not connected.
inline const char* const Unavailable = "The payments of this invoice are not available";
inline const char* const NotRead = "The payments of this invoice were not read: ";
} // namespace InvoicePaymentsText

// A payment line and what opens its payment.
struct TInvoicePayment {
    TLinkedDocument Row; // Type "BANK" (BANKID not 0) or "CASH"
    int BatchId = 0;     // the payment's journal batch (PAYMENTS.BATCHID)
    // The module letter of the payment's editor: 'B' bank, 'C' cash.
    char Letter() const { return Row.Type == QLatin1String("BANK") ? 'B' : 'C'; }
};

struct TInvoicePaymentsList {
    std::vector<TInvoicePayment> Rows;
    double CashPayment = 0; // the invoice's immediate payment (CASHPAYMENT)
};

// The payment lines of the stored invoice's open item in line order; none for id 0 or an invoice
// without an open item. A line with TAXENTRY true is a VAT line and not listed (NULL counts as
// false); a line of a tax obligation (MODULEID 'T') names a PAID2 row, whose id may equal the open
// item's, and is not listed either. Raises when the rows cannot be read.
TInvoicePaymentsList InvoicePayments(TDatabase& db, int invoiceId);

// What the command does with the rows: none (then whether the invoice was paid on itself), one
// (open it), several (the pop-up).
enum class TInvoicePaymentsDecision { NoneFound, PaidOnInvoice, OpenOne, ShowList };
TInvoicePaymentsDecision DecideInvoicePayments(std::size_t rows, double cashPayment);
