#pragma once
// The payments that settled a sales invoice or a purchase bill: the bank and cash payment lines and
// the payment-order lines booked against the document's open item (PAID). Both document kinds list
// them alike; what opens a listed payment is the linked-documents pop-up's.

#include "ledger/uTaxObligations.h"

#include <QString>
#include <cstddef>
#include <vector>

class TDatabase;

// A payment line booked against a document's open item, and the journal batch of its payment.
struct TSettlingPayment {
    TLinkedDocument Row; // "BANK" (the payment's BANKID not 0) or "CASH"
    int BatchId = 0;     // PAYMENTS.BATCHID
    // The module letter of the payment's editor: 'B' bank, 'C' cash.
    char Letter() const { return Row.Type == QLatin1String("BANK") ? 'B' : 'C'; }
};

// The bank and cash payment lines of an open item (a PAID id) in line order; none for 0. A line with
// TAXENTRY true is a VAT line and not listed (NULL counts as false); a line of a tax obligation
// (MODULEID 'T') names a PAID2 row, whose id may equal the open item's, and is not listed either.
// Raises when the rows cannot be read.
std::vector<TSettlingPayment> OpenItemPayments(TDatabase& db, int openItemId);
// The payment-order lines of an open item as "BANKCOM" rows (the order's id, "Makseko.", no date),
// with the same exclusions.
std::vector<TLinkedDocument> OpenItemPaymentOrders(TDatabase& db, int openItemId);

// What a document's payments command does: none found (then whether the document was paid on itself
// with a payment type), one (open it), several (the pop-up).
enum class TDocumentPaymentsDecision { NoneFound, PaidOnDocument, OpenOne, ShowList };
TDocumentPaymentsDecision DecideDocumentPayments(std::size_t rows, double cashPayment);
