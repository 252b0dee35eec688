#pragma once
// Archiving an old financial year: the year's journal becomes one archive transaction per currency
// (rate -1, ISDELETED = the year's id, under the " AR" batch code), its settled documents are deleted
// with their lines, splits, stock moves and batches, and the documents still open stay with their
// batch marked (ISDELETED = METADATAID = the year's id), so that balance reports count their amounts
// once, through the archive transaction.
//
// The run is one unit of work on a company held exclusively from start to end: the backup archive
// first, then one transaction begun with the write claims, the figures taken before the first step,
// the steps in their fixed order, the figures again, and the commit only when they agree or the user
// agrees. Any error rolls the whole run back and names the step.
//
// Figures compared (all in whole cents):
// - per (account, currency) the debit and the credit sums of the year's live journal (batches not
//   held back) against the sums of the year's archive transactions, both sides, every account;
// - per currency the open sales and purchase debt at the year's end, the purchase debt with what is
//   owed to the tax collectors (YearDebtCents).
//
// Held back for the run (ISDELETED 31000): batches dated before the euro date in the base currency at
// rate 1 (journal, invoices, bills, payments). At the end they are live again, save those of modules
// 'O' and 'I', which get one special archive transaction per financial year (rate 1) and the mark.

#include "maintenance/uDebtTotals.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <map>
#include <utility>

class TDatabase;

namespace YearArchiveText {
inline const char* const Section = "FinancialYears";
inline const char* const ArchiveTransaction = "Archive Transaction";
inline const char* const ArchiveTransactionMemo = "Archive transaction";
inline const char* const ArchiveCode = " AR";
inline const char* const ArchiveWord = "AR";
inline const char* const Transaction = "Transaction";
inline const char* const Transactions = "Transactions";
inline const char* const BackupWords = "Backup Before Archiving";
inline const char* const BackupFolder = "Zolbek Archive";
} // namespace YearArchiveText

// The held-back mark; a year whose id reaches it cannot be archived (it would be read as the mark).
inline constexpr int YearArchiveHeldBack = 31000;

// The age rule: only a year that ended at least 18 months before now.
bool YearOldEnough(TDateTime yearEnd, TDateTime now);

// The text with \ / : * ? " < > | as blanks, blanks as "_", the Estonian letters õ ä ö ü as o a o u,
// "." and "," removed.
QString YearArchiveFileName(const QString& text);
// company + " - Backup Before Archiving " + code, made safe, + ".zip".
QString YearArchiveBackupName(const QString& companyName, const QString& yearCode);

// Makes the folder of the backups before archiving, and its parents, and leaves it to its owner alone
// (0700), an existing folder as well as a new one: the backups hold the books. Raises EOSError.
void MakeYearArchiveBackupFolder(const QString& folder);

// The answer of the three checks: Code 1 nothing found; otherwise the code of the first finding, its
// detail text and, for codes 7 and 8, the earliest entry date.
struct TAQueryResult {
    int Code = 1;
    QString Detail;
    QString Text2;
    TDateTime Date = 0;
};

// What the checks and the run need of the company's settings.
struct TYearArchiveYear {
    int PeriodId = 0;
    QString Code;
    TDateTime Start = 0;
    TDateTime End = 0;
};
struct TYearArchiveSetup {
    TDateTime EuroDate = 0;
    int BaseAtEuro = 0; // the base currency at the euro date
    int BaseAtEnd = 0;  // the base currency at the year's end
    // Translation in the section "FinancialYears"; unset: the text itself.
    std::function<QString(const QString&)> Translate;
};

// Codes 1, 7, 8, 10. Raises what the database raises.
TAQueryResult CheckPeriodStart(TDatabase& db, const TYearArchiveYear& year, const TYearArchiveSetup& setup);
// Codes 1, 14, 2, 4, 11, 12, 5, 9, 3, in that order of checking. Imported invoices whose totals differ
// from their open item are first repaired from it, in a transaction of their own.
TAQueryResult CheckDocuments(TDatabase& db, const TYearArchiveYear& year, const TYearArchiveSetup& setup,
                             const std::function<void(const QString& label)>& label = {});
// Codes 1, 15, 18, 19, 17, 16.
TAQueryResult CheckPayments(TDatabase& db, const TYearArchiveYear& year, const TYearArchiveSetup& setup);
// The message of a check's code (translated), empty for code 1.
QString CheckResultMessage(const TAQueryResult& result, const TYearArchiveSetup& setup);

// The debts in the old currency still open at any date: true when none.
bool EekDebtsSettled(TDatabase& db, bool sales);

// The debt total the year archive compares, in cents: the sales total, or the purchase total with the
// tax collectors' obligations and prepayments (maintenance/uDebtTotals.h).
qint64 YearDebtCents(TDatabase& db, TDebtSide side, TDateTime date, int currencyId);

// Per (account id, currency id): the debit and credit sums in cents.
using TYearBalances = std::map<std::pair<int, int>, std::pair<qint64, qint64>>;
// Per currency id: a debt total in cents.
using TYearDebts = std::map<int, qint64>;

// The progress bar of a step query: its position for the query's percent done, or -1 when the query
// does not move the bar in that step.
int YearArchiveQueryBar(const QString& query, const QString& stepCode, int percent);

struct TYearArchiveHooks {
    // Takes the company for this run alone (no other program or connection); false: refused. The
    // release runs on every way out. Unset: the caller holds it.
    std::function<bool()> HoldCompany;
    std::function<void()> ReleaseCompany;
    // The backup archive's full path; empty: none is made.
    QString BackupPath;
    // Asked when the backup failed (the error); false stops the run with nothing written.
    std::function<bool(const QString& error)> ProceedWithoutBackup;
    // The step code ("1.1" ... "11.2"), the label (translated) and the bar 0..100.
    std::function<void(const QString& stepCode, const QString& label, int percent)> Progress;
    // The difference report; true ("Jah") commits in spite of it.
    std::function<bool(const QString& report)> ConfirmDifferences;
    // Runs about every 50 ms while a step's statement works, and after each progress call, so that
    // the progress window keeps moving through a long statement; false (the user's Stop) stops the
    // run: the statement under way is stopped and everything is rolled back. Unset: none.
    std::function<bool()> Pump;
};

enum class TYearArchiveOutcome {
    Done,       // committed; the year is inactive
    NotSecured, // another program or connection has the company; nothing written
    NoBackup,   // the backup failed and the caller declined to go on; nothing written
    Failed,     // the figures differ and the user declined; rolled back
    Stopped,    // the user stopped the run (the pump said so); rolled back
};

struct TYearArchiveResult {
    TYearArchiveOutcome Outcome = TYearArchiveOutcome::Done;
    QString BackupPath;
    QString Report; // the difference report (Estonian), empty when the figures agree
    TYearBalances BalancesBefore, BalancesAfter;
    TYearDebts SalesBefore, SalesAfter, PurchasesBefore, PurchasesAfter;
    QList<int> ArchiveTransactions; // the archive transactions written, in writing order
};

// A step that fails: the run is rolled back; the step's code and the database's message.
class EYearArchiveStep : public std::exception {
public:
    EYearArchiveStep(QString step, QString message) : Step(std::move(step)), Message(std::move(message)) {}
    const char* what() const noexcept override { return "year archiving step failed"; }
    QString Step;
    QString Message;
};

// The whole run. Raises EYearArchiveStep (rolled back) for a failing step, EDatabaseError for a year
// id of 31000 or more.
TYearArchiveResult ArchiveYear(TDatabase& db, const TYearArchiveYear& year, const TYearArchiveSetup& setup,
                               const TYearArchiveHooks& hooks);
