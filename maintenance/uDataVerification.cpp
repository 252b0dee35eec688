/*
 * Checks a company's books and repairs them step by step, writing findings to a log.
 * RunDataVerification takes the exclusive hold, supplies a reconnect where the connection may be
 * replaced, and passes control to RunVerificationSteps, which runs the chosen tasks in a fixed
 * order. The developer checks come first and only read, so they describe the books as they were
 * before a repair touches them. The steps share one TVerificationLog and one database reference,
 * and a failed step is meant to end alone, so later steps cannot assume that earlier ones
 * succeeded.
 */
#include "maintenance/uDataVerification.h"

#include "app/uData.h"
#include "app/uServerLogin.h"
#include "ledger/uWriteClaims.h"
#include "maintenance/uDebtRecalc.h"
#include "maintenance/uRebuildTables.h"
#include "maintenance/uTaxOpenItems.h"
#include "maintenance/uVerificationLog.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"

#include <QHash>

namespace {

// Turns a partner id into the company name for the "<>" lines of the partner checks. A null or
// empty id gives an empty text without a query, so that side of the line stays blank.
QString CompanyOf(TDatabase& db, const QVariant& partnerId)
{
    if (partnerId.isNull() || partnerId.toString().isEmpty())
        return {};
    return LogText(
        db.ExecuteScalar(QStringLiteral("SELECT COMPANY FROM CONTACTS WHERE AUTOINC = ?"), {partnerId}));
}

// D1: batches whose debit and credit sums differ as written, without rounding.
bool CheckDebitEqualsCredit(TDatabase& db, const TVerificationLog& log)
{
    bool found = false;
    // The sums start from ENTRIES, so a batch without lines does not appear here, and lines whose
    // batch is gone drop out in the join. The left join keeps a batch that has no code.
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral("SELECT s.DEBIT, s.CREDIT, b.NR, c.CODE, b.DATE FROM (SELECT BATCHID, SUM(DEBIT) "
                            "AS DEBIT, SUM(CREDIT) "
                            "AS CREDIT FROM ENTRIES GROUP BY BATCHID) s JOIN BATCHES b ON b.ID = s.BATCHID "
                            "LEFT JOIN BATCHCODES c ON c.ID = b.BATCHCODEID ORDER BY s.BATCHID"))) {
        const QString debit = LogText(row.value(0));
        const QString credit = LogText(row.value(1));
        // The two texts are compared, with no tolerance: debit 100 against credit 99.99 is
        // reported.
        if (debit == credit)
            continue;
        found = true;
        log.Line(log.T(QStringLiteral("Transaction is not in equilbrium")) + QLatin1Char(' ') +
                 LogText(row.value(2)) + QStringLiteral(" ; ") + LogText(row.value(3)) +
                 QStringLiteral(" ; ") + LogDate(row.value(4)) + QStringLiteral(" ; ") +
                 QStringLiteral(".  ") + log.T(QStringLiteral("Debit")) + QLatin1Char(' ') + debit +
                 QLatin1Char(' ') + log.T(QStringLiteral("Credit")) + QLatin1Char(' ') + credit);
    }
    return found;
}

// D2: payments whose transaction has no lines.
bool CheckPaymentTransactions(TDatabase& db, const TVerificationLog& log)
{
    bool found = false;
    // A payment with a null BATCHID is reported too, because the equality in the subquery is then
    // never true.
    for (const QVariantList& row : db.ExecuteRows(QStringLiteral(
             "SELECT BATCHINFO, DATE FROM PAYMENTS p WHERE NOT EXISTS (SELECT 1 FROM ENTRIES e WHERE "
             "e.BATCHID = p.BATCHID) ORDER BY ID"))) {
        found = true;
        log.Line(log.T(QStringLiteral("No transaction found")) + QLatin1Char(' ') + LogText(row.value(0)) +
                 QStringLiteral(" ; ") + LogDate(row.value(1)));
    }
    return found;
}

// D3: open items whose partner is not their document's.
bool CheckOpenItemPartners(TDatabase& db, const TVerificationLog& log)
{
    bool found = false;
    // Each half takes items linked to one kind of document, with the other link exactly 0. Items
    // with both links set, both 0, or a null in either column are in neither half. The left joins
    // keep an item whose document is gone; its document partner is then null.
    for (const QVariantList& row :
         db.ExecuteRows(QStringLiteral("SELECT p.PARTNERID, p.DOCDATE, d.PARTNERID, d.BATCHINFO FROM PAID p "
                                       "LEFT JOIN BILLS d ON d.ID = p.BILLID "
                                       "WHERE p.INVOICEID = 0 AND p.BILLID <> 0 "
                                       "UNION ALL SELECT p.PARTNERID, p.DOCDATE, d.PARTNERID, d.BATCHINFO "
                                       "FROM PAID p LEFT JOIN INVOICES d ON "
                                       "d.ID = p.INVOICEID WHERE p.INVOICEID <> 0 AND p.BILLID = 0"))) {
        if (LogText(row.value(0)) == LogText(row.value(2)))
            continue;
        found = true;
        log.Line(log.T(QStringLiteral("Failed:")) + QLatin1Char(' ') + LogText(row.value(3)) +
                 QLatin1Char(';') + LogDate(row.value(1)) + QStringLiteral(" ; ") +
                 CompanyOf(db, row.value(0)) + QStringLiteral("<>") + CompanyOf(db, row.value(2)));
    }
    return found;
}

// D4: payment lines against their open item and their payment.
bool CheckPaymentLinePartners(TDatabase& db, const TVerificationLog& log)
{
    bool found = false;
    // The item's partner comes from PAID and falls back to PAID_ARCHIVE; MIN keeps each subquery
    // to one value should an id occur twice. IS DISTINCT FROM 0 lets a null PAIDID through, which
    // a plain "<>" would drop, and such a line ends in the missing item branch.
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral("SELECT pd.PAIDID, pd.PAYMENTID, pd.DESCRIPTION, pd.PAYMENTDATE, pd.SUMMA, "
                            "COALESCE((SELECT MIN(p.PARTNERID) FROM PAID p WHERE p.ID = pd.PAIDID), "
                            "(SELECT MIN(a.PARTNERID) FROM PAID_ARCHIVE a WHERE a.ID = pd.PAIDID)), "
                            "(SELECT COUNT(*) FROM PAID p WHERE p.ID = pd.PAIDID) + "
                            "(SELECT COUNT(*) FROM PAID_ARCHIVE a WHERE a.ID = pd.PAIDID), "
                            "m.ID, m.PARTNERID, m.BATCHINFO, m.DATE, c.CUSTOMERNO "
                            "FROM PAYMENTDETAILS pd LEFT JOIN PAYMENTS m ON m.ID = pd.PAYMENTID "
                            "LEFT JOIN CONTACTS c ON c.AUTOINC = m.PARTNERID "
                            "WHERE COALESCE(pd.TAXENTRY, 0) = 0 AND pd.PAIDID IS DISTINCT FROM 0 AND "
                            "pd.INVOICEID IS NOT NULL "
                            "ORDER BY pd.ID"))) {
        // Existence is read from the row count, not from the partner, since an item that exists
        // may have a null partner. An id present in both tables counts 2 and is still found.
        const bool itemFound = row.value(6).toLongLong() > 0;
        const bool paymentFound = !row.value(7).isNull();
        // Partners can be compared only when both sides exist. A line that lacks both its item and
        // its payment is reported once, as a missing item.
        if (itemFound && paymentFound) {
            if (LogText(row.value(5)) == LogText(row.value(8)))
                continue;
            log.Line(QStringLiteral("Failed: ") + LogText(row.value(9)) + QLatin1Char(';') +
                     LogDate(row.value(10)) + QStringLiteral(" ; ") + CompanyOf(db, row.value(5)) +
                     QStringLiteral("<>") + CompanyOf(db, row.value(8)));
        } else if (itemFound) {
            log.Line(log.T(QStringLiteral("Missing ID in the Payment table:")) + QLatin1Char(' ') +
                     LogText(row.value(1)));
        } else {
            log.Line(log.T(QStringLiteral("Missing ID found in the Paid table:")) + QLatin1Char(' ') +
                     LogText(row.value(0)) + QStringLiteral(";  paymentdetail.paymentid = ") +
                     LogText(row.value(1)) + QStringLiteral(";  ") + LogText(row.value(2)) +
                     QStringLiteral("; ") + log.T(QStringLiteral("Date:")) + QLatin1Char(' ') +
                     LogDate(row.value(3)) + QStringLiteral("; ") + log.T(QStringLiteral("Total:")) +
                     QLatin1Char(' ') + LogText(row.value(4)) + QStringLiteral("; Partner=") +
                     LogText(row.value(11)));
        }
        // Reached by all three kinds of finding; only a line whose partners agree skips it through
        // the continue above.
        found = true;
    }
    return found;
}

// A developer check under its heading, "...OK" when it found nothing.
void DeveloperCheck(const TVerificationLog& log, const QString& heading, const std::function<bool()>& check)
{
    log.Line(log.T(heading));
    bool found = false;
    // The finding travels through the captured variable because the step's own result only tells
    // whether it ran through. Both are needed for the OK line: a check that broke off has not
    // shown that there is nothing to find.
    if (RunLooseStep(log, [&] { found = check(); }) && !found)
        log.Line(QLatin1String(VerificationText::Ok));
}

// These names are put straight into the DELETE text, so they must stay fixed literals. The tables
// are emptied, not dropped, and one that does not exist is skipped.
const char* const ScratchTables[] = {"TEMP", "TEMP_PAYMENTDETAILS", "TEMP_WITH", "TEMP_IDS", "TEMP_WITH2"};

} // namespace

void RunDeveloperChecks(TDatabase& db, const TVerificationLog& log)
{
    const QString rule = QStringLiteral("----------------------------------");
    log.Line(rule);
    log.Line(rule);
    DeveloperCheck(log, QStringLiteral("Verifying that Debit equals Credit"),
                   [&] { return CheckDebitEqualsCredit(db, log); });
    DeveloperCheck(log, QStringLiteral("Searching for valid payment transactions"),
                   [&] { return CheckPaymentTransactions(db, log); });
    DeveloperCheck(log, QStringLiteral("Checking that arve.partnerid = paid.partnerid"),
                   [&] { return CheckOpenItemPartners(db, log); });
    DeveloperCheck(log, QStringLiteral("Checking that makse.partnerid = paid.partnerid"),
                   [&] { return CheckPaymentLinePartners(db, log); });
}

void RunVerificationSteps(TDatabase& db, const TVerificationTasks& tasks,
                          const std::function<void(const QString&)>& logLine,
                          const TVerificationSettings& settings)
{
    const TVerificationLog log(logLine, settings.Translate, settings.Development);
    if (tasks.TestUser)
        RunDeveloperChecks(db, log);
    log.Line(log.T(QLatin1String(VerificationText::Started)));
    if (tasks.Technical) {
        // An incomplete rebuild is logged and the run goes on, so the repairs after it must cope
        // with tables that were not rebuilt.
        const TRebuildTablesResult rebuilt = RebuildTables(db);
        if (!rebuilt.Repaired)
            log.Error((rebuilt.Failed + rebuilt.Problems).join(QStringLiteral("; ")));
        RepairRecordsAndLinks(db, log);
        log.Line(log.T(QStringLiteral("Tables, records and links checked")));
    }
    // Debt comes between the two halves of the repairs because it can make a lost open item again
    // under the id its payment lines still name. The link and orphan repairs of the second half
    // then find that item instead of a gap.
    if (tasks.Customer)
        RecalculateDebt(db, TDebtKind::Invoices, log);
    if (tasks.Vendor) {
        RecalculateDebt(db, TDebtKind::Bills, log);
        TTaxItemsRebuilt rebuilt;
        // The counts are filled inside the step, so the line is written only if it ran through.
        // With 2 made, 1 corrected and 0 deleted it ends "2 made, 1 corrected, 0 deleted".
        if (RunLooseStep(log, [&] { rebuilt = RebuildTaxOpenItems(db); }))
            log.Line(log.T(QStringLiteral("Tax open items checked: %1 made, %2 corrected, %3 deleted"))
                         .arg(rebuilt.Made)
                         .arg(rebuilt.Corrected)
                         .arg(rebuilt.Deleted));
    }
    log.Heading(QStringLiteral("Clearing temporary tables"));
    // Runs whatever tasks are chosen. All the tables are emptied in one unit of work, so a failure
    // on one rolls back the others as well.
    if (RunRepairStep(db, log, QStringLiteral("TEMP"), [&] {
            for (const char* table : ScratchTables)
                if (db.TableExists(QLatin1String(table)))
                    db.Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        }))
        log.Ok();
    // This is a loose step, not a repair step, because the connection that would carry the unit of
    // work is itself closed here. The second half goes on using db, so the callback must leave
    // that same object open.
    if (settings.Repair.Reconnect) {
        log.Heading(QStringLiteral("Establishing database connection"));
        if (RunLooseStep(log, settings.Repair.Reconnect))
            log.Ok();
    }
    if (tasks.Technical) {
        RepairFilesBalancesAndOrphans(db, log, settings.Repair);
        log.Line(log.T(QStringLiteral("Files, balances and orphans checked")));
    }
    // Written even when single steps failed; their errors stand earlier in the log.
    log.Line(log.T(QLatin1String(VerificationText::Completed)));
}

TVerificationOutcome RunDataVerification(TData& data, const TVerificationTasks& tasks,
                                         const std::function<void(const QString&)>& logLine,
                                         TVerificationSettings settings)
{
    TVerificationOutcome outcome;
    // The session must be open before the database is asked whether it is a server.
    data.SetSessionActive(true);
    TDatabase& db = *data.database;
    const bool server = db.IsServer();
    // The hold is taken first and other sessions are counted only once it is granted, and only on
    // a server. A refusal comes before CloseTables and before any check or repair.
    if (!data.HoldFolder(true) || (server && OtherServerSessions(db, 1000) > 0)) {
        data.CloseUpgradeMarker();
        outcome.Refused = true;
        return outcome;
    }
    data.CloseTables();
    // On a company file the connection is made again under the hold, which the data module keeps
    // while it is exclusive; on a server the hold lives with the connection, which therefore stays.
    if (!settings.Repair.Reconnect && !server)
        settings.Repair.Reconnect = [&data] {
            // Closing and reopening goes through the data module, while db was bound before the
            // run, so data.database must remain the same object across both calls. The settings
            // are a copy, so the caller's own do not receive this callback.
            data.SetSessionActive(false);
            data.SetSessionActive(true);
        };
    try {
        RunVerificationSteps(db, tasks, logLine, settings);
    } catch (...) {
        // The marker is closed before the exception goes on, as on the normal way out; the caller
        // then gets the exception and no outcome.
        data.CloseUpgradeMarker();
        throw;
    }
    data.CloseUpgradeMarker();
    // Completed means that the steps reached their end, not that each repair succeeded.
    outcome.Completed = true;
    return outcome;
}
