#pragma once
// Deleting a stored bank or cash payment with everything it wrote: what it settled is given back to
// the open items (PAID, and PAID2 for tax obligations), its prepayment's own open item goes, then the
// splits of its account lines, its journal transaction, its lines and the payment itself
// (payments/uPaymentPosting.h, uPaymentSplits.h).
//
// The refusals come first, in order: the user's right, a settled document gone from a payment dated
// before 2011 (archived), the payment gone, a settled open item lying in the period archive (named
// with its archive: ArchivedItemRefusal), its prepayment used by other payments, another user's
// live edit lock (an abandoned one is removed). Then the question, then one unit of work begun with
// the write claim, in which the existence, the prepayment and the lock are checked again; a failure
// leaves the payment as it was.

#include "payments/uPaymentSave.h"

#include <QDateTime>
#include <QString>
#include <functional>

class TDatabase;

namespace PaymentDeleteText {
inline const char* const NoRight = "You don't have the permission to delete documents";
inline const char* const Archived = "Related document is archived, cannot edit";
inline const char* const Document = "Document";
inline const char* const DeletedByOther = "has been deleted by another user. Editing is impossible";
inline const char* const PrepaymentUsed =
    "Prepayment of this document is in use in other payments. Can not delete";
inline const char* const LockedBefore = "Another user (";
inline const char* const LockedAfter = ") is currently editing selected document. Deletion is impossible";
inline const char* const ConfirmTitle = "Confirmation...";
inline const char* const Confirm = "Are you sure you want to delete selected payment?";
inline const char* const DeleteButton = "Delete";
inline const char* const CancelButton = "Cancel";
} // namespace PaymentDeleteText

struct TPaymentDeleteRequest {
    TPaymentSavePlace Place;
    int PaymentId = 0;
    QString Number;      // the number shown, for the message when it is gone
    QString DeleteRight; // the user's BANKJOURNALSE, or CASHJOURNALSE for a cash payment ("-" denies)
    // The clock of the edit locks; the database's when unset.
    std::function<QDateTime()> Clock;
    // Translates a text of the window; the text itself when unset.
    std::function<QString(const QString&)> Translate;
};

enum class TPaymentDeleteOutcome {
    Deleted,
    Refused,  // Message says why; nothing changed
    Gone,     // another user deleted it: the window refreshes and shows Message
    Declined, // the user answered Cancel
};

struct TPaymentDeleteResult {
    TPaymentDeleteOutcome Outcome = TPaymentDeleteOutcome::Refused;
    QString Message; // translated, ready to show
};

struct TPaymentDeleteQuestion {
    QString Title;
    QString Text;
    QString DeleteButton;
    QString CancelButton;
};

// doDeletePayment below the window: the refusals, then confirm(question) (true deletes; unset
// declines), then the unit of work. Engine errors propagate and leave the payment as it was.
TPaymentDeleteResult DeletePayment(TDatabase& db, const TPaymentDeleteRequest& request,
                                   const std::function<bool(const TPaymentDeleteQuestion&)>& confirm);
