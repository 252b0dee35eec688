#pragma once
// Moving the settled documents of one month and one currency into the archive twins, and bringing an
// archive back. Each way is one unit of work on the company held exclusively from start to end (no
// other program has it open meanwhile): the backup archive first, then the transaction, begun with
// the write claims (ARCHIVES, the open items, the journal, the settings: the shared order), the
// figures of the balance check taken inside it before and after (maintenance/uArchiveCheck.h), and
// the commit only when they agree. A refusal, a failed check or an error rolls everything back.
//
// Into the archive, by kind (each when its flag is set), in this order:
// - invoices whose open item is settled: r(total) = r(received), = r(cash), or = r(received) +
//   r(cash), in whole cents, received being the payment lines of module 'I' (live and archived, every
//   line counted); stock not incomplete ("X"); TRANSDATE in the month; the open item in the currency;
// - bills alike, received being what their open item records as paid;
// - journal transactions (module 'P') of the month in the currency with no obligation in PAID2 still
//   open; the obligations stay in PAID2, marked ISARCHIVED;
// - bank payments (partner known) and cash payments of the month in the currency that have lines and
//   settle no item still open outside invoices and bills; the items their lines settle (a
//   prepayment's) go along, save a tax collector's, which stay in PAID2, marked;
// with their lines, open items, stock rows, splits, journal batch and entries. The archive gets its
// document list and its archive transaction (maintenance/uArchiveTransaction.h). A month with
// nothing to move writes nothing.
//
// Back from the archive: every row the archive holds returns to its live table with its ID, the
// general journals' entries renumbered 1..n, the unused temporary and bank columns of the invoices and
// the lines' MEMORYID of the bills left to the live defaults; the archive transaction and the register
// row are deleted and the PAID2 marks recomputed. Besides the figures, the check compares each open item
// of the documents that come back with what their payments paid (the payment lines live and archived,
// the payment orders' lines and the document's cash payment): one out of step fails the run, named.

#include "maintenance/uArchiveCheck.h"
#include "maintenance/uArchiveTransaction.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TDatabase;

namespace ArchiveMoveText {
inline const char* const Section = "Archive";
inline const char* const NotSecured =
    "The program was unable to secure your database. Archiving is not possible. Please make sure no other "
    "users are connected to the database, restart your computer, and then try again.";
inline const char* const NotSecuredBack =
    "The program was unable to secure your database. Archiving is not possible. Please make sure no other "
    "users are connected to the database, restart your computer, and then try again";
inline const char* const NoBackup =
    "The program was unable to make automatic backup from your data. The process is long and if "
    "interrupted by computer restart, your database might corrupt. Are you sure you want to proceed "
    "without the backup?";
inline const char* const Failed = "Archiving failed. Please restart your computer, make sure other users are "
                                  "not connected to the database and try again.";
inline const char* const NothingFound = "No records found to archive";
// %1 the kind (Invoice, Bill), %2 its number, %3 what its open item records as paid, %4 what its
// payments and cash payment paid.
inline const char* const ItemOutOfStep = "%1 %2: its open item records %3 as paid, its payments %4";
inline const char* const Exists = "Archive already exists in the selected period. Can not save";
inline const char* const NotFound = "The archive %1 is not stored";
inline const char* const Invoice = "Invoice";
inline const char* const Bill = "Bill";
inline const char* const GeneralJournal = "General Journal";
inline const char* const BankJournal = "Bank Journal";
inline const char* const CashJournal = "Cash Journal";
inline const char* const ProcessingInvoices = "Processing Invoices:";
inline const char* const ProcessingBills = "Processing Bills:";
inline const char* const ProcessingGeneralJournals = "Processing General Journals:";
inline const char* const ProcessingBankJournals = "Processing Bank Journals:";
inline const char* const ProcessingCashJournals = "Processing Cash Journals:";
inline const char* const Validating = "Validating:";
inline const char* const CheckingBalances = "Checking balances:";
inline const char* const Refreshing = "Refreshing database:";
} // namespace ArchiveMoveText

// The archive as the window defines it; the period end is always the last day of the start's month.
struct TArchiveDefinition {
    TDateTime PeriodStart = 0;
    int CurrencyId = 0;
    QString Notes;
    bool Invoices = true;
    bool Bank = true;
    bool Cash = true;
    bool Bills = true;
    bool GeneralJournals = true;
};

// What the run asks of its caller.
struct TArchiveRunHooks {
    // Takes the company for this program alone; false when another program has it open. Released by
    // ReleaseCompany on every way out. Unset: the caller holds it already.
    std::function<bool()> HoldCompany;
    std::function<void()> ReleaseCompany;
    // Where the backup archive "backup_yyyy mm dd - hh nn.zip" is written (the company's folder);
    // empty: none is made.
    QString BackupFolder;
    TDateTime Now = 0;
    // Asked when the backup could not be made (the error); false stops the run, nothing written.
    std::function<bool(const QString& error)> ProceedWithoutBackup;
    // Progress: the caption (translated), the position and the maximum.
    std::function<void(const QString& caption, int position, int maximum)> Progress;
    // The test mode of the move: the figures are taken and shown but not compared, and the unit is
    // left to the caller's own transaction (which the caller must have begun; it rolls it back).
    bool LeaveOpen = false;
};

enum class TArchiveOutcome {
    Done,         // committed
    NothingFound, // nothing to move; nothing written
    NotSecured,   // another program has the company; nothing written
    Refused,      // the definition is refused under the claim (Message); nothing written
    NoBackup,     // the backup failed and the caller declined to go on; nothing written
    Failed,       // the figures differ; rolled back
    LeftOpen,     // test mode: written in the caller's transaction, not committed
};

struct TArchiveRunResult {
    TArchiveOutcome Outcome = TArchiveOutcome::Done;
    QString Message; // translated, for the outcomes that tell the user something
    int ArchiveId = 0;
    QStringList Documents; // "Invoice: 06.03.2014; 12", in the order moved (or brought back)
    QString BackupPath;    // the backup archive made, empty when none
    TArchiveTransaction Transaction;
    TArchiveFigures Before, After;
    std::vector<TArchiveDifference> Differences;
    // Back from the archive: the documents whose open item's paid amount is not what their payments
    // paid (ItemOutOfStep lines); any fails the run.
    QStringList OpenItemsOutOfStep;
};

// Raises what the database raises (the unit rolled back first); the other failures are outcomes.
TArchiveRunResult MoveIntoArchive(TDatabase& db, const TArchiveDefinition& definition,
                                  const TArchiveRunHooks& hooks = {});
TArchiveRunResult BringBackArchive(TDatabase& db, int archiveId, const TArchiveRunHooks& hooks = {});
