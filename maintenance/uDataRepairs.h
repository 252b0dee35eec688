#pragma once
// The repair block of the data verification, in its two halves: records and links (run before the
// debt blocks), then files, balances and orphans (run after them). Each repair is a unit of work of
// its own (RunRepairStep): one that fails is rolled back alone and logged, and the next one runs.
// Findings that are only listed (unbalanced transactions, documents without a transaction) go to the
// log in every mode; the steps' headings and "...OK" lines in development mode only.
//
// Where the books keep what an older version of these repairs would have destroyed:
// - lines of invoices and bills are deleted for the article id 1 only while no article 1 exists;
// - open items of archived books (PAID2.ISARCHIVED) are never taken for orphans;
// - a payment line keeps its invoice or bill link when its open item cannot be found;
// - an open item takes its partner from the payments settling it, not from tax payment lines that
//   merely share its number;
// - a prepayment item is kept while an archived or payment-order line still names it;
// - a renamed duplicate account code fits its column;
// - healthy books come out unchanged: a missing stock figure of a service counts as 0, a settlement
//   line keeps its FIRSTID unset as the payment save leaves it, rounding keeps each batch balanced.

#include <QString>
#include <QStringList>
#include <functional>

class TDatabase;
class TVerificationLog;

struct TRepairOptions {
    QStringList TempFolders;         // the program's own folders for temporary files
    std::function<void()> Reconnect; // closes and opens the company's connection; empty: it stays
    QString InvoiceWindowCaption;    // the documents' names in the lists of documents without a transaction
    QString BillWindowCaption;
    QString CountryCode;        // "EE", "FI", ...
    int EuroBaseCurrencyId = 0; // the base currency in force on the euro date (Estonia)
};

// The first half after the table rebuild: batches, payments, splits, accounts, invoice lines,
// payment lines, depreciation, articles, open items' partners, divisions, prepayment dates,
// imported invoices.
void RepairRecordsAndLinks(TDatabase& db, const TVerificationLog& log);
// The second half: compaction, temporary files, edit locks, the balance and account checks, rounding
// of the journal, payment line links, orphans of every kind, prepayments, the euro-rate check.
void RepairFilesBalancesAndOrphans(TDatabase& db, const TVerificationLog& log, const TRepairOptions& options);

// Deletes the files of the folders that match one of the masks (case-blind); a file that cannot be
// deleted is skipped. Folders and links are never followed.
void DeleteFilesByMask(const QStringList& folders, const QStringList& masks);
