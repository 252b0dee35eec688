#pragma once
// The documents behind a bank or cash payment's lines, for the linked-documents pop-up: the invoice
// or bill a settlement line pays, the payment that created a prepayment the line uses, and the later
// payments that used this payment's own prepayment; a line of a tax obligation names its transaction
// (a journal entry, or a VAT declaration's) instead of adding a row.

#include "ledger/uTaxObligations.h"

#include <QString>
#include <cstddef>
#include <vector>

class TDatabase;

namespace SettledDocumentsText {
// Captions and messages, untranslated (section "Payment").
inline const char* const PaidInvoice = "Paid invoice";
inline const char* const CreatingPrepayment = "Creating prepayment";
inline const char* const PrepaymentUsage = "Prepayment usage";
inline const char* const NotUsedYet = "This prepayment is not yet used in any payment";
inline const char* const NoPrepayment = "No prepayment found";
inline const char* const NotRead = "The linked documents were not read: ";
} // namespace SettledDocumentsText

// The request of the payment prepayment link: the usages of the payment's prepayment, no line.
inline constexpr int SettledPrepaymentUsages = -1;

struct TSettledRow {
    TLinkedDocument Row;
    int LineId = 0; // the payment's own line the row belongs to (the pop-up's IDD)
};

struct TSettledDocuments {
    std::vector<TSettledRow> Rows; // in line order
    QString Caption;               // untranslated; empty when nothing set it
    int Usages = 0;                // the rows listing later uses of the payment's prepayment lines
    // A requested line of a tax obligation: the transaction to open, 'P' (journal entry) or 'D' (a VAT
    // declaration's), and its batch id; 0 when the line is not one or its document is gone.
    char OpenModule = 0;
    int OpenBatchId = 0;
    // The rows the pop-up shows: the requested line's, or every row for the prepayment usages.
    std::vector<TLinkedDocument> Shown(int requestedLine) const;
};

// The documents of the payment's lines (a PAYMENTDETAILS line id, or SettledPrepaymentUsages);
// prepaymentType is the row type of a prepayment ("ETTEM_B" for the bank payment window, "ETTEM_C"
// for the cash one). Deleted invoices and bills add no row; nothing for payment id 0. Raises when the
// rows cannot be read.
TSettledDocuments SettledDocuments(TDatabase& db, int paymentId, int requestedLine,
                                   const QString& prepaymentType);

// What the window does with them.
enum class TSettledOutcome {
    Nothing,         // no row: the pop-up is closed, nothing said
    OpenTransaction, // OpenModule and OpenBatchId
    OpenOne,         // the one shown row opens at once
    ShowList,        // the pop-up shows the rows
    SayNotUsedYet,   // usages asked, none, the payment has a prepayment
    SayNoPrepayment  // usages asked, none, the payment has no prepayment
};
TSettledOutcome DecideSettled(const TSettledDocuments& found, int requestedLine, double prepaymentAmount);
