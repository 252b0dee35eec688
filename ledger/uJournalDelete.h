#pragma once
// Which actions a stored journal transaction allows, and deleting one with everything that hangs on
// it: its tax obligations (PAID2, MODULE 'P'), its project and cost-object splits (module 4), its
// lines and its batch.
//
// A transaction may be edited while its financial year is active, it is no import and it is no
// archive batch; deleted while its year is active and not archived, it is no archive batch and no
// obligation of it carries a payment. Delete checks first (each refusal with its message, nothing
// changed), then asks, then deletes in one unit of work begun with a write, so the checks that
// another workstation can defeat meanwhile (a payment, the year closed or archived, a live edit
// lock, the transaction gone) are made again under the write lock. A lock not refreshed for 45 seconds is
// abandoned and goes.

#include "platform/rtl/uDateTime.h"

#include <QDateTime>
#include <QString>
#include <functional>

class TDatabase;

namespace JournalDeleteText {
inline const char* const Section = "frmJournalEntry";
inline const char* const NoRight = "You don't have the permission to delete documents"; // section "Data"
inline const char* const NoRightSection = "Data";
inline const char* const Archived = "This document is in archive, can not delete"; // shown untranslated
inline const char* const Paid = "This journal has a payment attached into it. Can not continue";
inline const char* const YearNotActive = "The transaction is not in an active financial year. Can not delete";
inline const char* const Document = "Document";
inline const char* const DeletedByOther = "has been deleted by another user. Editing is impossible";
inline const char* const LockedBefore = "Another user (";
inline const char* const LockedAfter = ") is currently editing selected document. Deletion is impossible";
inline const char* const ConfirmTitle = "Confirmation...";
inline const char* const Confirm = "Are you sure you want to delete selected transaction?";
inline const char* const DeleteButton = "Delete";
inline const char* const CancelButton = "Cancel";
} // namespace JournalDeleteText

// The editor's buttons for the shown transaction (checkvaluts, when it has a date). Navigation true:
// Open, Previous and Next are enabled; false: they stay as they are.
struct TJournalActions {
    bool Edit = false;
    bool Delete = false;
    bool Navigation = false;
};
TJournalActions JournalActions(TDatabase& db, TDateTime date, int imported, int batchCodeId,
                               int archiveBatchCodeId);

// Whether the date lies in an archived period: the first period (by id) holding it has an archive
// transaction.
bool IsJournalDateArchived(TDatabase& db, TDateTime date);

struct TJournalDeleteRequest {
    int BatchId = 0;
    QString Number;      // the number shown, for the message when it is gone
    QString DeleteRight; // the user's GENERALJOURNALSE ("-" denies)
    // The clock of the edit locks; the database's when unset.
    std::function<QDateTime()> Clock;
};

enum class TJournalDeleteOutcome {
    Deleted,
    Refused,  // Message says why; nothing changed
    Gone,     // another user deleted it: the window refreshes the journal and shows Message
    Declined, // the user answered Cancel
};

struct TJournalDeleteResult {
    TJournalDeleteOutcome Outcome = TJournalDeleteOutcome::Refused;
    QString Message; // translated, ready to show
};

// The question of the delete, translated.
struct TJournalDeleteQuestion {
    QString Title;
    QString Text;
    QString DeleteButton;
    QString CancelButton;
};
TJournalDeleteQuestion JournalDeleteQuestion();

// btnDeleteClick below the window: the right, the archive, a paid obligation, the transaction gone,
// its year not active, another user's live lock (an abandoned one is removed), then
// confirm(question) (true deletes), then the unit of work. Engine errors propagate and leave the transaction
// as it was.
TJournalDeleteResult
DeleteJournalTransaction(TDatabase& db, const TJournalDeleteRequest& request,
                         const std::function<bool(const TJournalDeleteQuestion&)>& confirm);
