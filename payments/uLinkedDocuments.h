#pragma once
// What opening a row of the linked-documents pop-up does: the decision by the row's type, the
// user's rights and whether the target editor is busy. The window carries it out.

#include "ledger/uTaxObligations.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

class TDatabase;

enum class TLinkedOpenAction { None, OpenBank, OpenCash, OpenPaymentOrder, OpenInvoice, OpenBill };

struct TLinkedOpenInput {
    QString Type;        // "BANK", "CASH", "BANKCOM", "INV", "BILL", "ETTEM_B", "ETTEM_C"
    bool IsBank = false; // ETTEM rows: the prepayment's payment is a bank payment
    int CashType = 0;    // CASH rows: the desk's CASHTYPE (4 an equalization desk)
    int PartnerType = 0; // CASH rows: 1 customer, 2 vendor, 3 tax account
    QString Origin;      // the word of the window that filled the pop-up
    int CurrentCashKind = 0;
    std::function<QString(const char* field)> Right; // the user's USERS field; "-" refuses
    std::function<bool(char letter)> Busy;           // B bank, C cash, M invoice, O bill
};

struct TLinkedOpenDecision {
    TLinkedOpenAction Action = TLinkedOpenAction::None;
    QString Message;       // untranslated (section "IB"); empty for none
    bool StayOpen = false; // a missing right leaves the pop-up with its rows
    char BringForward = 0; // the busy editor to bring forward, 0 none
    QString Question;      // asked before opening; anything but OK opens nothing
    int SetCashKind = -1;  // the cash editor's kind to set first; -1 leaves it
};

TLinkedOpenDecision DecideLinkedOpen(const TLinkedOpenInput& in);

// ---- The payments that settled a document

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
