#pragma once
// Approving the worklist: every fully matched entry (MATCHVALUE 1) becomes a saved bank payment of
// the statement's own bank account, dated on its booking day, numbered by its document, carrying its
// bank reference, its amount signed as on the statement (money in positive), on the customer or the
// vendor side as its PARTNERTYPE says, in the statement's currency: at rate 1, or at the fixed 15.6466
// kroons to the euro on a day before the euro (any other day whose base currency was not the
// statement's is refused, its rate unknown). Its lines come from the
// entry's proposals:
//   'I' / 'B' / 'T' an open item settled (PAID, or PAID2 for 'T'), with the item's own partner for 'T';
//   'E' a prepayment, a new open item of the partner (PAID2 for a tax collector);
//   'W' an account line with its division, declaration and its project and cost-centre splits.
// The payment is written, settled and posted (" BP" transaction) by the bank payment's own save, so it
// is checked and posted as one typed by hand; the entry leaves the worklist in the same unit of work.
//
// Each entry is one unit: the worklist claimed, then the payment's subjects and the payment orders.
// Under the claims the entry is read again (still there and matched), no payment may carry its bank
// reference yet, its date lies in an open period, every account the posting needs is set, its lines
// equal its amount by the sign rules and every item is still open for its line. Each payment order a
// line names is released once before the payment settles the items: its lines give back what they
// reserved ('T' lines to PAID2) and the order is deleted. A refused entry is left in the worklist with
// MATCHVALUE 0 and named in the outcome; a database failure leaves the entry and the books as they
// were and ends the run.

#include "payments/uPaymentSave.h"

#include <QString>
#include <QStringList>
#include <functional>

class TDatabase;

namespace StatementApprovalText {
inline const char* const CloseBankPayments =
    "To approve bank statement, please close the Bank Payments window";
inline const char* const Question = "Would you like to create bank payments for correctly matched lines?";
inline const char* const Approved = "%s records approved";
inline const char* const NoBank = "Unable to find a bank with account used in statement";
inline const char* const Processing = "Processing data, please wait...";
// %1 the bank reference.
inline const char* const ReferenceUsed = "A bank payment with the bank reference %1 exists already";
inline const char* const NoPartner = "Customer / Vendor not selected. Can not save";
inline const char* const NotApproved = "These records were not approved:";
inline const char* const NoRate =
    "The statement's currency was not the base currency on the entry's date and its rate is not known";
} // namespace StatementApprovalText

enum class TEntryApprovalOutcome {
    Approved,
    Skipped, // no longer in the worklist or no longer matched
    Refused, // left with MATCHVALUE 0; Message says why
    Failed,  // the database failed: nothing changed; Message says what
};
struct TEntryApproval {
    TEntryApprovalOutcome Outcome = TEntryApprovalOutcome::Skipped;
    QString Message;
    int PaymentId = 0;
};

// Approves one entry in one unit of work. base holds what the bank payment's save needs of the
// program (user, country, changeover, localization, translation); its place is the bank payment's.
TEntryApproval ApproveStatementEntry(TDatabase& db, int entryId, int bankId, const TPaymentSaveContext& base);

struct TStatementApproval {
    int Approved = 0;
    QStringList Refused; // "<partner or description>: <why>", in worklist order
    QString Failure;     // the database failure that ended the run; empty when none
};

// Every matched entry in worklist order; progress(done, total) after each entry.
TStatementApproval ApproveStatement(TDatabase& db, int bankId, const TPaymentSaveContext& base,
                                    const std::function<void(int done, int total)>& progress = {});
