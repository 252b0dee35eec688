#pragma once
// The payments that settled a purchase bill: the bank and cash payment lines booked against the
// bill's open item (PAID), then the payment-order lines of the same open item, without VAT lines and
// without the lines of a tax obligation. Archived open items and lines are not listed.

#include "ledger/uTaxObligations.h"

#include <vector>

class TDatabase;

namespace BillPaymentsText {
inline const char* const Caption = "Invoice payments";
inline const char* const CallerKind = "Bills";
inline const char* const PaidOnBill = "The bill is paid using Payment Type on the bill";
inline const char* const NoPayments = "No payments found";
// While the linked-documents pop-up is not connected.
inline const char* const Unavailable = "The payments of this bill are not available";
inline const char* const NotRead = "The payments of this bill were not read: ";
} // namespace BillPaymentsText

struct TBillPaymentsList {
    // "BANK" or "CASH" rows in line order, then "BANKCOM" rows (payment orders) in line order.
    std::vector<TLinkedDocument> Rows;
    double CashPayment = 0; // the bill's immediate payment (CASHPAYMENT)
};

// The payments of the stored bill; none for id 0 or a bill without an open item. Raises when the
// rows cannot be read.
TBillPaymentsList BillPayments(TDatabase& db, int billId);
