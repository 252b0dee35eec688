/*
 * Archives one financial year: the checks look for what would block it, and ArchiveYear then does
 * the work in one transaction. TYearArchiver sums the year's lines into archive transactions,
 * deletes settled documents and marks the batches of open ones. Its steps share BATCHES.ISDELETED
 * as their state: below 1 is live, a period id means archived with that year, and
 * YearArchiveHeldBack sets a batch aside during the run. Balances and debts are taken before and
 * after, and a difference needs a confirmation. ArchiveYear does not call the checks itself.
 */
#include "maintenance/uYearArchive.h"

#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "ledger/uWriteClaims.h"
#include "maintenance/uBackup.h"
#include "maintenance/uDebtTotals.h"
#include "platform/db/uDatabase.h"
#include "platform/os/uFolders.h"
#include "platform/os/uOSError.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uStoredDate.h"

#include <QScopeGuard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <set>
#include <sys/stat.h>

namespace {

QString YearArchiveTr(const TYearArchiveSetup& setup, const QString& text)
{
    return setup.Translate ? setup.Translate(text) : text;
}
QString YearArchiveTr(const TYearArchiveSetup& setup, const char* text)
{
    return YearArchiveTr(setup, QLatin1String(text));
}

QString YearArchiveSql(TDateTime date)
{
    return TData::DateToSql(date);
}

// Amounts are compared as whole cents, which keeps floating point remains out of the tests for
// equality. A SUM over no rows is NULL in SQL and counts as 0 here, so a document without payment
// lines is compared as paid 0.
qint64 YearArchiveCents(const QVariant& v)
{
    return v.isNull() || !v.isValid() ? 0 : MoneyCents(v.toDouble());
}

QString YearArchiveDate(const QVariant& v)
{
    const TDateTime day = StoredDay(v);
    return day == 0 ? QString() : DateToStr(day);
}

// "(document: nr, date: d)"
QString YearArchiveDocumentDetail(const TYearArchiveSetup& setup, const QVariant& number,
                                  const QVariant& date)
{
    return QStringLiteral("(") + YearArchiveTr(setup, "document") + QStringLiteral(": ") +
           number.toString().trimmed() + QStringLiteral(", ") + YearArchiveTr(setup, "date") +
           QStringLiteral(": ") + YearArchiveDate(date) + QStringLiteral(")");
}

// Code 1 means that nothing was found; the other codes choose the text in CheckResultMessage. Date
// is not set here, so codes 7 and 8, whose text shows it, are filled in by CheckPeriodStart
// itself.
TAQueryResult YearArchiveFound(int code, const QString& detail = {})
{
    TAQueryResult r;
    r.Code = code;
    r.Detail = detail;
    return r;
}

} // namespace

// True when the year ended at least 18 months ago. For a year ending 31.12.2010 and today
// 30.06.2012 the limit is 30.12.2010, so the year is too young; on 01.07.2012 the limit is
// 01.01.2011 and it passes.
bool YearOldEnough(TDateTime yearEnd, TDateTime now)
{
    return !(DateOf(yearEnd) > IncMonth(now, -18));
}

// Characters that file names may not hold become spaces first, so that the next replacement turns
// them into underscores as well: "A/B" gives "A_B". Dots and commas are dropped without a
// substitute. "Õun & Ko. OÜ" so ends as "Oun_&_Ko_OU".
QString YearArchiveFileName(const QString& text)
{
    QString s = text;
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        s.replace(c, QLatin1Char(' '));
    s.replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString from = QStringLiteral("õäöüÕÄÖÜ"), to = QStringLiteral("oaouOAOU");
    for (int i = 0; i < from.size(); ++i)
        s.replace(from[i], to[i]);
    s.remove(QLatin1Char('.'));
    s.remove(QLatin1Char(','));
    return s;
}

QString YearArchiveBackupName(const QString& companyName, const QString& yearCode)
{
    // The extension is added after the cleaning, which would otherwise remove its dot.
    return YearArchiveFileName(companyName + QStringLiteral(" - ") +
                               QLatin1String(YearArchiveText::BackupWords) + QLatin1Char(' ') + yearCode) +
           QStringLiteral(".zip");
}

void MakeYearArchiveBackupFolder(const QString& folder)
{
    MakeOwnerOnlyFolder(folder);
    // An existing folder keeps what others may read; this one is tightened as a new one is made.
    const QByteArray name = QFile::encodeName(QDir::cleanPath(QDir(folder).absolutePath()));
    struct stat st {};
    // The mask 077 covers the rights of the group and of others: mode 0755 leaves 055 and is
    // tightened to 0700, while 0700 leaves 0 and needs no chmod. A chmod that is refused raises,
    // so the caller does not go on with a folder others can read.
    if (::stat(name.constData(), &st) == 0 && (st.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0)
        throw EOSError(QStringLiteral("Cannot set the access rights of \"%1\": %2")
                           .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
}

// Places a query's own 0 to 100 percent within the part of the bar its step has. For "qSaldod" in
// step 1.2, 0 gives 20 and 100 gives 100 / 1.25 + 20 = 100; for "q2" in step 7.2 the range is 25
// to 50. The result -1 leaves the bar where it is, which also holds for a pair of query and step
// not listed.
int YearArchiveQueryBar(const QString& query, const QString& stepCode, int percent)
{
    const auto is = [&](const char* q, const char* step) {
        return query == QLatin1String(q) && stepCode == QLatin1String(step);
    };
    if (is("qSaldod", "1.2"))
        return int(percent / 1.25) + 20;
    if (is("q", "2"))
        return percent;
    if (is("q2", "5.1"))
        return percent < 100 ? percent / 4 : -1;
    if (is("q2", "5.2"))
        return percent < 100 ? percent / 4 + 50 : -1;
    if (is("q2", "7.1") || is("q2", "8.1"))
        return percent / 4;
    if (is("q2", "7.2") || is("q2", "8.2"))
        return percent / 4 + 25;
    if (is("qSaldod2", "11.1"))
        return percent / 2;
    return -1;
}

// ---- The checks -------------------------------------------------------------------------------

TAQueryResult CheckPeriodStart(TDatabase& db, const TYearArchiveYear& year, const TYearArchiveSetup& setup)
{
    // Gives 10 when no entry counts, 8 when entries lie before the year, 7 when the year itself
    // has no batch, else 1. With 7 and 8 the date is that of the earliest entry, which the message
    // names as the place to start: with an entry of 15.03.2010, archiving 2011 gives 8 and that
    // date.
    TAQueryResult r;
    r.Date = year.End;
    // The earliest live entry, the held-back documents (base currency at rate 1 before the euro date)
    // not counted.
    const QVariant first = db.ExecuteScalar(
        QStringLiteral("SELECT MIN(b.DATE) FROM ENTRIES e JOIN BATCHES b ON b.ID = e.BATCHID "
                       "WHERE COALESCE(b.ISDELETED, 0) < 1 AND NOT (b.CURRENCYRATE = 1 AND "
                       "b.CURRENCYID = ? AND b.DATE < ?)"),
        {setup.BaseAtEuro, YearArchiveSql(setup.EuroDate)});
    const TDateTime earliest = StoredDay(first);
    if (earliest < 1)
        return YearArchiveFound(10);
    r.Date = earliest;
    if (DateOf(year.Start) > earliest) {
        r.Code = 8;
        return r;
    }
    // Reached only when no counted entry is older than the year's start. Any batch dated in the
    // year is enough here, whatever its ISDELETED; both end dates belong to the year.
    if (!db.ExecuteScalar(QStringLiteral("SELECT ID FROM BATCHES WHERE DATE >= ? AND DATE <= ? LIMIT 1"),
                          {YearArchiveSql(year.Start), YearArchiveSql(year.End)})
             .isValid()) {
        r.Code = 7;
        return r;
    }
    r.Code = 1;
    return r;
}

TAQueryResult CheckDocuments(TDatabase& db, const TYearArchiveYear& year, const TYearArchiveSetup& setup,
                             const std::function<void(const QString&)>& label)
{
    // The checks run in a fixed order and the first finding is returned, so a later problem shows
    // only once the earlier ones are settled. Code 1 at the end means that every check passed.
    const QString s = YearArchiveSql(year.Start), e = YearArchiveSql(year.End);
    const auto say = [&](const char* text) {
        if (label)
            label(YearArchiveTr(setup, text));
    };
    // 1-2. Invoices and bills whose journal lines are missing or name no account.
    const auto noAccount = [&](const char* table) {
        // Both joins are outer ones, so a document without journal lines is found as well as one
        // whose line names an unknown account. There is one row per such line: a document with two
        // of them is listed twice.
        QString detail;
        for (const QVariantList& row : db.ExecuteRows(
                 QStringLiteral("SELECT d.BATCHINFO, d.DOCDATE FROM %1 d LEFT OUTER JOIN ENTRIES e ON "
                                "e.BATCHID = d.BATCHID LEFT OUTER JOIN ACCOUNTS a ON a.ID = e.ACCOUNTID "
                                "WHERE d.DOCDATE >= ? AND d.DOCDATE <= ? AND a.ID IS NULL ORDER BY d.ID")
                     .arg(QLatin1String(table)),
                 {s, e}))
            detail += QStringLiteral(" ") + row[0].toString().trimmed() + QStringLiteral(" (") +
                      YearArchiveDate(row[1]) + QStringLiteral(")");
        return detail;
    };
    say("Checking bill transactions...");
    if (QString d = noAccount("BILLS"); !d.isEmpty())
        return YearArchiveFound(14, d);
    say("Checking invoice transactions...");
    if (QString d = noAccount("INVOICES"); !d.isEmpty())
        return YearArchiveFound(14, d);
    // 3. Depreciation runs of the year without batch or to be saved again.
    say("Checking amortization transactions...");
    const auto runs = db.ExecuteRows(
        QStringLiteral("SELECT PERIODSTART, PERIODEND FROM AMORT WHERE PERIODSTART >= ? AND PERIODEND <= ? "
                       "AND (COALESCE(BATCHID, 0) = 0 OR NOTOK = 'X') ORDER BY PERIODSTART"),
        {s, e});
    if (!runs.empty())
        return YearArchiveFound(2, QStringLiteral("(") + YearArchiveDate(runs[0][0]) + QStringLiteral(" - ") +
                                       YearArchiveDate(runs[0][1]) + QStringLiteral(")"));
    // 4. Invoices of the year without batch.
    say("Checking invoice transactions...");
    // The test is on the joined batch and not on BATCHID, so a document pointing at a batch that
    // no longer exists counts like one with no batch at all.
    const auto withoutBatch = [&](const char* table) {
        return db.ExecuteRows(QStringLiteral("SELECT d.BILLNR, d.DOCDATE FROM %1 d LEFT OUTER JOIN BATCHES b "
                                             "ON b.ID = d.BATCHID WHERE b.ID IS NULL AND d.DOCDATE >= ? "
                                             "AND d.DOCDATE <= ? ORDER BY d.ID")
                                  .arg(QLatin1String(table)),
                              {s, e});
    };
    if (const auto rows = withoutBatch("INVOICES"); !rows.empty())
        return YearArchiveFound(4, YearArchiveDocumentDetail(setup, rows[0][0], rows[0][1]));
    // 5. Invoices (of any year) whose rounded total differs from their open item; imported ones are
    // repaired from the open item first.
    const QString differs = QStringLiteral(
        "SELECT i.BILLNR, i.DOCDATE FROM INVOICES i LEFT OUTER JOIN PAID p ON p.INVOICEID = i.ID "
        "WHERE p.ROUNDSUM IS NULL OR ROUND(COALESCE(i.ROUNDSUM, 0) * 100, 0) <> ROUND(p.ROUNDSUM * 100, 0) "
        "ORDER BY i.ID");
    // The repair is a unit of its own and is committed before the query runs again, so the
    // corrected invoices stay corrected even when this check or a later one ends with a finding.
    // It touches only invoices of imported batches; any other invoice that differs goes straight
    // into the second query and gives code 11.
    if (!db.ExecuteRows(differs).empty()) {
        TTransaction repair(db);
        db.ClaimWrites(QStringLiteral("INVOICES"));
        db.Execute(QStringLiteral(
            "UPDATE INVOICES SET TOTALSUM = (SELECT MIN(p.TOTALSUM) FROM PAID p WHERE p.INVOICEID = "
            "INVOICES.ID), ROUNDSUM = (SELECT MIN(p.ROUNDSUM) FROM PAID p WHERE p.INVOICEID = INVOICES.ID) "
            "WHERE BATCHID IN (SELECT ID FROM BATCHES WHERE IMPORTED = 1) AND EXISTS (SELECT 1 FROM PAID p "
            "WHERE p.INVOICEID = INVOICES.ID AND ROUND(p.TOTALSUM * 100, 0) <> ROUND(COALESCE("
            "INVOICES.TOTALSUM, 0) * 100, 0))"));
        repair.Commit();
        if (const auto rows = db.ExecuteRows(differs); !rows.empty())
            return YearArchiveFound(11, YearArchiveDocumentDetail(setup, rows[0][0], rows[0][1]));
    }
    // 6. Two invoices of the year with one number and date.
    if (const auto rows = db.ExecuteRows(
            QStringLiteral("SELECT BILLNR, DOCDATE FROM INVOICES WHERE TRANSDATE >= ? AND TRANSDATE <= ? "
                           "GROUP BY BILLNR, DOCDATE HAVING COUNT(ID) > 1 ORDER BY MIN(ID)"),
            {s, e});
        !rows.empty())
        return YearArchiveFound(12, YearArchiveDocumentDetail(setup, rows[0][0], rows[0][1]));
    // 7. Bills of the year without batch.
    say("Checking bill transactions...");
    if (const auto rows = withoutBatch("BILLS"); !rows.empty())
        return YearArchiveFound(5, YearArchiveDocumentDetail(setup, rows[0][0], rows[0][1]));
    // 8. Bank payments up to the year's end without batch.
    say("Checking payment transactions...");
    if (const auto rows = db.ExecuteRows(
            QStringLiteral("SELECT p.DOCNO, p.DATE FROM PAYMENTS p LEFT OUTER JOIN BATCHES b ON b.ID = "
                           "p.BATCHID WHERE p.BANKID > 0 AND p.DATE <= ? AND b.ID IS NULL ORDER BY p.ID"),
            {e});
        !rows.empty())
        return YearArchiveFound(9, YearArchiveDocumentDetail(setup, rows[0][0], rows[0][1]));
    // 9. Journal batches of the year out of balance (in cents).
    say("Checking transaction balances...");
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral("SELECT b.ID, b.NR, b.DATE, c.CODE, SUM(e.DEBIT), SUM(e.CREDIT) FROM ENTRIES e "
                            "JOIN BATCHES b ON b.ID = e.BATCHID LEFT OUTER JOIN BATCHCODES c ON c.ID = "
                            "b.BATCHCODEID WHERE b.DATE >= ? AND b.DATE <= ? GROUP BY b.ID, b.NR, b.DATE, "
                            "c.CODE ORDER BY b.ID"),
             {s, e})) {
        // Sides are summed over the whole batch before they are compared: debits of 33.33, 33.33
        // and 33.34 against a credit of 100.00 are 10000 cents on both sides and pass.
        if (YearArchiveCents(row[4]) == YearArchiveCents(row[5]))
            continue;
        QString detail = QStringLiteral("(") + YearArchiveTr(setup, "transaction") + QStringLiteral(": ");
        if (!row[3].isNull())
            detail += row[3].toString().trimmed() + QStringLiteral(" - ");
        detail += row[1].toString() + QStringLiteral(", ") + YearArchiveTr(setup, "date") +
                  QStringLiteral(": ") + YearArchiveDate(row[2]) + QStringLiteral(")");
        return YearArchiveFound(3, detail);
    }
    return YearArchiveFound(1);
}

TAQueryResult CheckPayments(TDatabase& db, const TYearArchiveYear& year, const TYearArchiveSetup& setup)
{
    // Overpayment is tested on absolute amounts, so a credit of -50.00 paid with -60.00 is found
    // too. The inner queries must keep their IS NOT NULL: in SQL, NOT IN over a list with a NULL
    // in it is never true, and one payment line without an item would hide every overpayment.
    const QString s = YearArchiveSql(year.Start), e = YearArchiveSql(year.End);
    // 1. Bank payments whose bank does not exist.
    if (const auto rows = db.ExecuteRows(
            QStringLiteral("SELECT p.DOCNO, p.DATE FROM PAYMENTS p LEFT OUTER JOIN BANK k ON k.ID = p.BANKID "
                           "WHERE COALESCE(p.CASHID, 0) = 0 AND k.ID IS NULL ORDER BY p.ID"));
        !rows.empty())
        return YearArchiveFound(15, YearArchiveDocumentDetail(setup, rows[0][0], rows[0][1]));
    // 2. Overpaid tax obligations of the year; items paid in another currency are left out.
    if (const auto rows = db.ExecuteRows(
            QStringLiteral(
                "SELECT MODULE, BILLNR, DOCDATE FROM PAID2 WHERE ROUND(ABS(PAID) * 100, 0) > "
                "ROUND(ABS(TOTALSUM) * 100, 0) AND DOCDATE >= ? AND DOCDATE <= ? AND MODULE IN ('D', 'P') "
                "AND ID NOT IN (SELECT PAIDID FROM PAYMENTDETAILS WHERE SUMMA <> SUMMACURRENCY AND "
                "COALESCE(TAXENTRY, 0) <> 0 AND PAIDID IS NOT NULL) ORDER BY ID"),
            {s, e});
        !rows.empty()) {
        const bool declaration = rows[0][0].toString() == QLatin1String("D");
        const QString detail =
            declaration
                ? QStringLiteral("(") + YearArchiveTr(setup, "VAT declaration") + QStringLiteral(": ") +
                      YearArchiveTr(setup, "date") + QStringLiteral(": ") + YearArchiveDate(rows[0][2]) +
                      QStringLiteral(", ") + rows[0][1].toString().trimmed() + QStringLiteral(")")
                : QStringLiteral("(") + YearArchiveTr(setup, "Tax account usage in general ledger") +
                      QStringLiteral(": ") + rows[0][1].toString().trimmed() + QStringLiteral(", ") +
                      YearArchiveTr(setup, "date") + QStringLiteral(": ") + YearArchiveDate(rows[0][2]) +
                      QStringLiteral(")");
        return YearArchiveFound(declaration ? 18 : 19, detail);
    }
    // 3. Overpaid invoices and bills of the year.
    const QString overpaid = QStringLiteral(
        "SELECT d.BILLNR, p.DOCDATE FROM PAID p JOIN %1 d ON d.ID = p.%2 WHERE ROUND(ABS(p.PAID) * 100, 0) > "
        "ROUND(ABS(p.TOTALSUM) * 100, 0) AND p.DOCDATE >= ? AND p.DOCDATE <= ? AND p.ID NOT IN (SELECT "
        "PAIDID FROM PAYMENTDETAILS WHERE SUMMA <> SUMMACURRENCY AND COALESCE(TAXENTRY, 0) = 0 AND PAIDID "
        "IS NOT NULL) ORDER BY p.ID");
    if (const auto rows =
            db.ExecuteRows(overpaid.arg(QStringLiteral("INVOICES"), QStringLiteral("INVOICEID")), {s, e});
        !rows.empty())
        return YearArchiveFound(17, YearArchiveDocumentDetail(setup, rows[0][0], rows[0][1]));
    if (const auto rows =
            db.ExecuteRows(overpaid.arg(QStringLiteral("BILLS"), QStringLiteral("BILLID")), {s, e});
        !rows.empty())
        return YearArchiveFound(16, YearArchiveDocumentDetail(setup, rows[0][0], rows[0][1]));
    return YearArchiveFound(1);
}

QString CheckResultMessage(const TAQueryResult& result, const TYearArchiveSetup& setup)
{
    const auto tr = [&](const char* t) { return YearArchiveTr(setup, t); };
    const QString cr(QChar(13));
    // The text is the finding, its detail, a carriage return and what to do next.
    const auto msg = [&](const char* found, const char* then) {
        return tr(found) + QStringLiteral(" ") + result.Detail + cr + tr(then);
    };
    const char* resave = "Cannot continue with archiving, please re-save this document";
    const char* resaveDelete = "Cannot continue with archiving, please re-save or delete this document";
    const char* overpaid = "Debt overpayment is not allowed";
    switch (result.Code) {
    case 2:
        return msg("An amortization record found that has no transaction or has incorrect values", resave);
    case 3:
        return msg("Found a transaction not in balance", resave);
    case 4:
        return msg("Found an invoice with no transaction", resaveDelete);
    case 5:
        return msg("Found a bill with no transaction", resaveDelete);
    case 7:
    case 8:
        return tr("Please start archiving from the oldest period containing documents:") +
               QStringLiteral(" ") + DateToStr(result.Date);
    case 9:
        return msg("Found a payment with no transaction", resaveDelete);
    case 10:
        return tr("No documents found for archiving in selected period");
    case 11:
        return msg("Found an incorrect invoice", resaveDelete);
    case 12:
        return msg("Found an invoice with duplicate number", resave);
    case 14:
        // No space is put before the detail, since the list of CheckDocuments starts each of its
        // documents with one.
        return tr("Transaction found with a non-existing account:") + result.Detail + cr + tr(resave);
    case 15:
        return msg("Found an incorrect payment", resave);
    case 16:
        return msg("Found a bill with incorrect payment", overpaid);
    case 17:
        return msg("Found an invoice with incorrect payment", overpaid);
    case 18:
    case 19:
        return msg("Found an incorrect payoff", overpaid);
    // Code 1 and codes without a text of their own give an empty string, which a caller can take
    // as nothing to report.
    default:
        return QString();
    }
}

bool EekDebtsSettled(TDatabase& db, bool sales)
{
    // Without a currency EEK in the books there can be no debt in it, so that counts as settled.
    const int eek = GetCurrencyIdByCode(db, QStringLiteral("EEK"));
    if (eek <= 0)
        return true;
    return YearDebtCents(db, sales ? TDebtSide::Sales : TDebtSide::Purchases, EncodeDate(2036, 1, 1), eek) ==
           0;
}

qint64 YearDebtCents(TDatabase& db, TDebtSide side, TDateTime date, int currencyId)
{
    // Purchases take in the tax obligations besides the bills: bills of 100.00 and taxes of 20.00
    // give 12000. The run compares its figures before and after through this one function, so a
    // change here moves both sides alike.
    const qint64 documents = DebtTotalCents(db, side, date, currencyId);
    return side == TDebtSide::Sales ? documents : documents + TaxObligationDebtCents(db, date, currencyId);
}

// ---- The run ----------------------------------------------------------------------------------

namespace {

// Holds what the steps of one run hand to each other. BalancesAndCode sets FCodeId, which the
// archive transactions, step 5.2 and Settle need; steps 5.2 and 6 collect FPaid2 for Settle;
// TakeDebtsBefore fixes the currencies for Report. The methods therefore work only in the order
// ArchiveYear calls them. Year, setup, hooks and result are kept by reference and must outlive the
// object. It opens and ends no transaction of its own; that is ArchiveYear's part.
class TYearArchiver {
public:
    TYearArchiver(TDatabase& db, const TYearArchiveYear& year, const TYearArchiveSetup& setup,
                  const TYearArchiveHooks& hooks, TYearArchiveResult& result)
        : FDb(db), FYear(year), FSetup(setup), FHooks(hooks), FResult(result), S(YearArchiveSql(year.Start)),
          E(YearArchiveSql(year.End)), P(year.PeriodId)
    {
    }

    // The code is set before the body runs, because ArchiveYear names it when the body fails.
    // Bodies that cover a further step, such as 3, 5.2 or 6.2, set FStep themselves on the way.
    void Step(const char* code, const std::function<void()>& body)
    {
        FStep = QLatin1String(code);
        body();
    }
    const QString& CurrentStep() const { return FStep; }

    // Every call is also a point where the user can stop the run: a Pump that returns false raises
    // EStatementStopped, which ArchiveYear answers with a rollback. Code after a call may thus
    // never be reached, so work that must happen together has to rely on the transaction. Only the
    // pointer of the label is kept, so labels must be string literals or live as long.
    void Progress(const char* label, int percent)
    {
        FLabel = label;
        if (FHooks.Progress)
            FHooks.Progress(FStep, YearArchiveTr(FSetup, label), percent);
        if (FHooks.Pump && !FHooks.Pump())
            throw EStatementStopped(QStringLiteral("The year archiving was stopped at step %1").arg(FStep));
    }
    // A step query's progress, fed per statement: when it starts (0) and when it has run (100), the
    // bar placed as the step's table says for that query.
    void QueryProgress(const char* query, int percent)
    {
        // FStep has to hold the right step before a query starts, since the bar is looked up by
        // query name and step together. With -1 Progress is not called, so there is no stop point
        // either.
        const int bar = YearArchiveQueryBar(QLatin1String(query), FStep, percent);
        if (bar >= 0)
            Progress(FLabel, bar);
    }
    template <typename F> auto Query(const char* query, F statement)
    {
        QueryProgress(query, 0);
        auto rows = statement();
        QueryProgress(query, 100);
        return rows;
    }

    // The condition is put into the statement as text and may use the aliases e and b; its values
    // come through the parameters, in the order of their question marks. Pairs of account and
    // currency with 0.00 on both sides are left out, which Report does not notice, since it reads
    // a missing pair as 0 and 0.
    TYearBalances JournalBalances(const QString& where, const QVariantList& params)
    {
        TYearBalances out;
        for (const QVariantList& r : FDb.ExecuteRows(
                 QStringLiteral(
                     "SELECT e.ACCOUNTID, e.CURRENCYID, SUM(e.DEBIT), SUM(e.CREDIT) FROM ENTRIES e "
                     "JOIN BATCHES b ON b.ID = e.BATCHID WHERE %1 GROUP BY e.ACCOUNTID, e.CURRENCYID")
                     .arg(where),
                 params)) {
            const qint64 d = YearArchiveCents(r[2]), c = YearArchiveCents(r[3]);
            if (d != 0 || c != 0)
                out[{r[0].toInt(), r[1].toInt()}] = {d, c};
        }
        return out;
    }

    TYearDebts Debts(TDebtSide side)
    {
        TYearDebts out;
        for (const int currency : FDebtCurrencies)
            out[currency] = YearDebtCents(FDb, side, FYear.End, currency);
        return out;
    }

    void TakeDebtsBefore()
    {
        // Has to run before the first change. The list of currencies is fixed here and used again
        // for the figures afterwards, so a currency whose last open item the run deletes is still
        // compared and does not just vanish from the report.
        for (const QVariantList& r : FDb.ExecuteRows(QStringLiteral(
                 "SELECT CURRENCYID FROM PAID UNION SELECT CURRENCYID FROM PAID_ARCHIVE UNION SELECT "
                 "CURRENCYID FROM PAID2 ORDER BY 1")))
            if (!r[0].isNull())
                FDebtCurrencies.push_back(r[0].toInt());
        FResult.SalesBefore = Debts(TDebtSide::Sales);
        FResult.PurchasesBefore = Debts(TDebtSide::Purchases);
    }

    // 1.1: documents before the euro date in the base currency at rate 1 are held back.
    void HoldBack()
    {
        Progress("Calculating balances", 5);
        // The three values serve both statements, which must keep the order mark, date, currency.
        // The mark lies above every period id ArchiveYear accepts, so a batch set aside cannot be
        // taken for one archived with a year. As it is not below 1 either, the balances, the
        // archive transactions and step 5.1 pass these batches over; Settle decides what becomes
        // of them.
        const QVariantList params{YearArchiveHeldBack, YearArchiveSql(FSetup.EuroDate), FSetup.BaseAtEuro};
        FDb.Execute(QStringLiteral("UPDATE BATCHES SET ISDELETED = ? WHERE DATE < ? AND CURRENCYRATE = 1 AND "
                                   "CURRENCYID = ? AND COALESCE(ISDELETED, 0) < 1 AND MODULEID = 'P'"),
                    params);
        int bar = 10;
        for (const char* table : {"INVOICES", "BILLS", "PAYMENTS"}) {
            FDb.Execute(
                QStringLiteral("UPDATE BATCHES SET ISDELETED = ? WHERE DATE < ? AND COALESCE(ISDELETED, "
                               "0) < 1 AND ID IN (SELECT BATCHID FROM %1 WHERE CURRENCYRATE = 1 AND "
                               "CURRENCYID = ?)")
                    .arg(QLatin1String(table)),
                params);
            Progress("Calculating balances", bar);
            bar += 5;
        }
    }

    // 1.2: the balances before, and the archive transactions' batch code.
    void BalancesAndCode()
    {
        Progress("Calculating balances", 20);
        // Taken after HoldBack on purpose: the archive transactions leave out the batches set
        // aside, so these must be missing from the balances before as well, or Report would find a
        // difference.
        FResult.BalancesBefore = Query("qSaldod", [&] {
            return JournalBalances(
                QStringLiteral("b.DATE >= ? AND b.DATE <= ? AND COALESCE(b.ISDELETED, 0) < 1"), {S, E});
        });
        QString code;
        FindUserSetting(FDb, QStringLiteral("archive-batchcodeid"), code);
        FCodeId = code.trimmed().toInt();
        // A saved id is used again only while its batch code still exists. An empty or unreadable
        // setting becomes 0 and a stale id is set to 0, and either way a new code is made and its
        // id saved for the next year's run.
        if (FCodeId > 0 &&
            !FDb.ExecuteScalar(QStringLiteral("SELECT ID FROM BATCHCODES WHERE ID = ?"), {FCodeId}).isValid())
            FCodeId = 0;
        if (FCodeId <= 0) {
            FDb.Execute(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME, ISDELETED) VALUES (?, ?, 0)"),
                        {QStringLiteral(" ") + YearArchiveTr(FSetup, YearArchiveText::ArchiveCode),
                         YearArchiveTr(FSetup, YearArchiveText::ArchiveTransaction)});
            FCodeId = int(FDb.LastInsertId());
            SetUserSetting(FDb, QStringLiteral("archive-batchcodeid"), QString::number(FCodeId));
        }
        Progress("Calculating balances", 100);
    }

    // 2 and 3: one archive transaction per currency of the year.
    void ArchiveTransactions()
    {
        Progress("Currency check", 0);
        QList<int> currencies;
        // The currencies come from the lines and not from the batches, so a batch with lines in
        // two currencies feeds two archive transactions.
        for (const QVariantList& r : Query("q", [&] {
                 return FDb.ExecuteRows(
                     QStringLiteral(
                         "SELECT DISTINCT e.CURRENCYID FROM ENTRIES e JOIN BATCHES b ON b.ID = e.BATCHID "
                         "WHERE b.DATE >= ? AND b.DATE <= ? AND COALESCE(b.ISDELETED, 0) < 1 "
                         "ORDER BY 1"),
                     {S, E});
             }))
            currencies << r[0].toInt();
        Progress("Currency check", 100);
        FStep = QStringLiteral("3");
        Progress("Creating archive transaction", 0);
        const int eek = GetCurrencyIdByCode(FDb, QStringLiteral("EEK"));
        int n = 0;
        for (const int currency : currencies) {
            TDateTime date = FYear.End;
            // A year that reaches the euro date or goes past it gets its EEK transaction dated the
            // day before. With a euro date of 01.01.2011 and a year ending 31.03.2011, that one is
            // dated 31.12.2010 and the others 31.03.2011.
            if (eek > 0 && currency == eek && DateOf(FYear.End) >= FSetup.EuroDate)
                date = FSetup.EuroDate - 1;
            // The rate -1 tells the year's own archive transactions from the special ones written
            // with rate 1; Settle picks them by it for the balances afterwards.
            const int batch = WriteArchiveBatch(P, date, currency, -1);
            // Runs once per currency on the same row, so with several currencies the id of the
            // last transaction remains, beside the plural word.
            FDb.Execute(
                QStringLiteral("UPDATE PERIODS SET TRANSACTIONID = ?, \"transaction\" = ? WHERE ID = ?"),
                {batch,
                 YearArchiveTr(FSetup, currencies.size() < 2 ? YearArchiveText::Transaction
                                                             : YearArchiveText::Transactions),
                 P});
            // The batch just written carries the period id in ISDELETED, so the test for live
            // batches keeps its lines out of the sums for the next currency.
            WriteArchiveLines(batch, currency, -1,
                              QStringLiteral("e.CURRENCYID = ? AND b.DATE >= ? AND b.DATE <= ? AND "
                                             "COALESCE(b.ISDELETED, 0) < 1"),
                              {currency, S, E});
            FResult.ArchiveTransactions << batch;
            Progress("Creating archive transaction", ++n * 100 / int(currencies.size()));
        }
        Progress("Creating archive transaction", 100);
    }

    int WriteArchiveBatch(int periodId, TDateTime date, int currency, double rate)
    {
        // Numbers run per batch code and period: with 1 and 2 taken the next is 3, and the first
        // is 1. The number is also kept in FNr, from where WriteArchiveLines takes it for the
        // memo, so the batch must be written before its lines. The period id goes in twice, as the
        // period and as the archive mark in ISDELETED.
        const int nr = FDb.ExecuteScalar(QStringLiteral("SELECT COALESCE(MAX(NR), 0) FROM BATCHES WHERE "
                                                        "BATCHCODEID = ? AND PERIODID = ?"),
                                         {FCodeId, periodId})
                           .toInt() +
                       1;
        // The label is the program's own; it is cut to its column as the journal shows it.
        const QString document = (YearArchiveTr(FSetup, YearArchiveText::ArchiveTransaction) +
                                  QLatin1Char(' ') + QString::number(nr))
                                     .left(16);
        FDb.Execute(
            QStringLiteral("INSERT INTO BATCHES (BATCHCODEID, NR, DOCUMENT, DATE, PERIODID, CURRENCYON, "
                           "ISDELETED, METADATAID, MODULEID, IMPORTED, CURRENCYID, CURRENCYRATE, TOTALSUM) "
                           "VALUES (?, ?, ?, ?, ?, 0, ?, 0, 'P', 0, ?, ?, 0)"),
            {FCodeId, nr, document, YearArchiveSql(date), periodId, periodId, currency, rate});
        const int id = int(FDb.LastInsertId());
        FNr[id] = nr;
        return id;
    }

    // The lines: per (account code, account, division, tax flag) a debit line and a credit line, each
    // when its side is not 0.00.
    void WriteArchiveLines(int batch, int currency, double rate, const QString& where,
                           const QVariantList& params)
    {
        const QString memo = YearArchiveTr(FSetup, YearArchiveText::ArchiveTransactionMemo) +
                             QLatin1Char(' ') + YearArchiveTr(FSetup, YearArchiveText::ArchiveWord) +
                             QStringLiteral(" - ") + QString::number(FNr[batch]);
        int nr = 0;
        for (const QVariantList& g : FDb.ExecuteRows(
                 QStringLiteral(
                     "SELECT a.CODE, e.ACCOUNTID, e.DIVISIONID, COALESCE(e.TAXENTRY, 0), SUM(e.DEBIT), "
                     "SUM(e.DEBITCURRENCY), SUM(e.CREDIT), SUM(e.CREDITCURRENCY) FROM ENTRIES e JOIN "
                     "BATCHES b ON b.ID = e.BATCHID LEFT OUTER JOIN ACCOUNTS a ON a.ID = e.ACCOUNTID "
                     "WHERE %1 GROUP BY a.CODE, e.ACCOUNTID, e.DIVISIONID, COALESCE(e.TAXENTRY, 0) "
                     "ORDER BY a.CODE, e.ACCOUNTID, e.DIVISIONID, COALESCE(e.TAXENTRY, 0)")
                     .arg(where),
                 params)) {
            // A missing division becomes division 1. The grouping comes before this, so lines with
            // NULL, 0 and 1 as division stay separate lines, all booked on division 1.
            const int division = g[2].isNull() || g[2].toInt() == 0 ? 1 : g[2].toInt();
            const auto line = [&](double debit, double debitCurrency, double credit, double creditCurrency) {
                FDb.Execute(
                    QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, "
                                   "CURRENCYRATE, DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, MEMO, "
                                   "TAXENTRY) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {batch, ++nr, g[1], division, currency, rate, debitCurrency, creditCurrency, debit,
                     credit, memo, g[3].toInt() != 0 ? 1 : 0});
                // The lasting line id is the row's own, known once it is stored.
                const qint64 id = FDb.LastInsertId();
                FDb.Execute(QStringLiteral("UPDATE ENTRIES SET FIRSTID = ? WHERE ID = ?"), {id, id});
            };
            // Debit and credit are written as two lines and never netted: an account with 100.00
            // debit and 40.00 credit keeps both figures. Report compares each side by itself, so a
            // single line of 60.00 would show up as two differences. A side is also written when
            // only its currency amount is not 0.00.
            const double debit = RoundMoney(g[4].toDouble()), debitCurrency = RoundMoney(g[5].toDouble());
            const double credit = RoundMoney(g[6].toDouble()), creditCurrency = RoundMoney(g[7].toDouble());
            if (MoneyCents(debit) != 0 || MoneyCents(debitCurrency) != 0)
                line(debit, debitCurrency, 0, 0);
            if (MoneyCents(credit) != 0 || MoneyCents(creditCurrency) != 0)
                line(0, 0, credit, creditCurrency);
        }
    }

    void MarkBatch(const QVariant& batch)
    {
        // The batch and its lines stay stored, but with the period id in ISDELETED it no longer
        // counts as live. Settle later copies the mark to the invoices, bills and payments. A NULL
        // batch matches no row, so a document without a batch changes nothing here; the same goes
        // for DeleteBatch.
        FDb.Execute(QStringLiteral("UPDATE BATCHES SET ISDELETED = ?, METADATAID = ? WHERE ID = ?"),
                    {P, P, batch});
    }
    void DeleteBatch(const QVariant& batch)
    {
        FDb.Execute(QStringLiteral("DELETE FROM ENTRIES WHERE BATCHID = ?"), {batch});
        FDb.Execute(QStringLiteral("DELETE FROM BATCHES WHERE ID = ?"), {batch});
    }
    // The callers give the kind of document as a number: 0 invoice, 1 bill, 2 bank payment, 3 cash
    // payment, 4 journal, 5 inventory, 6 depreciation. For 4 and 6 the second argument is the
    // batch id, for the others the id of the document itself.
    void DeleteSplits(int module, const QVariant& document)
    {
        for (const char* table : {"SEXPENSES", "SPROJECTS"})
            FDb.Execute(QStringLiteral("DELETE FROM %1 WHERE MODULEID = ? AND DOCUMENTID = ?")
                            .arg(QLatin1String(table)),
                        {module, document});
    }

    // 4: the assets take the last run's values; every run up to the end goes.
    void Depreciation()
    {
        Progress("Fixed assets and amortization", 5);
        const auto runs = FDb.ExecuteRows(
            QStringLiteral("SELECT ID, BATCHID FROM AMORT WHERE PERIODEND <= ? ORDER BY PERIODEND, ID"), {E});
        if (runs.empty()) {
            Progress("Fixed assets and amortization", 100);
            return;
        }
        // The runs are ordered by their end, then by id, so the last row is the latest run. The
        // assets must be updated before the loop, because the statement reads that run's detail
        // lines, which the loop deletes.
        const QVariant last = runs.back()[0];
        Progress("Fixed assets and amortization", 20);
        // PRICESTART becomes the depreciation reached so far: a price of 1000.00 with a value of
        // 700.00 after the run gives 300.00. START moves to the day after the year's end. Assets
        // that are not in the last run keep their values.
        FDb.Execute(QStringLiteral("UPDATE FASSETS SET PRICESTART = PRICE - (SELECT MIN(d.VALUEAFTER) FROM "
                                   "AMORTDETAIL d WHERE d.AMORTID = ? AND d.ASSETID = FASSETS.ID), START = ? "
                                   "WHERE ID IN (SELECT ASSETID FROM AMORTDETAIL WHERE AMORTID = ?)"),
                    {last, YearArchiveSql(FYear.End + 1), last});
        Progress("Fixed assets and amortization", 30);
        int n = 0;
        for (const QVariantList& run : runs) {
            DeleteSplits(6, run[1]);
            DeleteBatch(run[1]);
            FDb.Execute(QStringLiteral("DELETE FROM AMORTDETAIL WHERE AMORTID = ?"), {run[0]});
            FDb.Execute(QStringLiteral("DELETE FROM AMORT WHERE ID = ?"), {run[0]});
            Progress("Fixed assets and amortization", ++n * 100 / int(runs.size()));
        }
    }

    // 5.1: the year's journal transactions without tax lines go.
    void JournalWithoutTax()
    {
        Progress("GL transactions", 0);
        // The archive transactions written just before are of module 'P' too, but their ISDELETED
        // holds the period id and keeps them out. Batches without lines are not taken here; Settle
        // clears them away at the end.
        const auto batches = Query("q2", [&] {
            return FDb.ExecuteRows(
                QStringLiteral(
                    "SELECT b.ID FROM BATCHES b WHERE b.DATE >= ? AND b.DATE <= ? AND b.MODULEID = 'P' "
                    "AND COALESCE(b.ISDELETED, 0) < 1 AND EXISTS (SELECT 1 FROM ENTRIES e WHERE "
                    "e.BATCHID = b.ID) AND NOT EXISTS (SELECT 1 FROM ENTRIES e WHERE e.BATCHID = b.ID AND "
                    "COALESCE(e.TAXENTRY, 0) <> 0) ORDER BY b.ID"),
                {S, E});
        });
        Progress("GL transactions", 25);
        int n = 0;
        for (const QVariantList& b : batches) {
            DeleteSplits(4, b[0]);
            DeleteBatch(b[0]);
            Progress("GL transactions", 25 + ++n * 25 / int(batches.size()));
        }
        Progress("GL transactions", 50);
    }

    // 5.2: journal transactions with tax lines up to the end: kept and marked while any of their
    // obligations is open at the end (each obligation and each payment line counted once), else gone
    // with their obligations flagged.
    void JournalWithTax()
    {
        FStep = QStringLiteral("5.2");
        Progress("GL transactions", 50);
        // There is no start date and batches marked by earlier years are taken again, so one that
        // stayed for an open obligation can go once this is paid. The archive transactions have to
        // be left out by their batch code, since their lines carry the tax flag as well.
        const auto batches = Query("q2", [&] {
            return FDb.ExecuteRows(
                QStringLiteral(
                    "SELECT b.ID FROM BATCHES b WHERE b.DATE <= ? AND b.MODULEID = 'P' AND "
                    "COALESCE(b.BATCHCODEID, 0) <> ? AND COALESCE(b.ISDELETED, 0) <> ? AND EXISTS (SELECT 1 "
                    "FROM ENTRIES e WHERE e.BATCHID = b.ID AND COALESCE(e.TAXENTRY, 0) <> 0) ORDER BY b.ID"),
                {E, FCodeId, YearArchiveHeldBack});
        });
        Progress("GL transactions", 75);
        const QString items =
            QStringLiteral("SELECT q.ID FROM PAID2 q WHERE q.DETAILID IN (SELECT e.ID FROM ENTRIES "
                           "e WHERE e.BATCHID = ? AND COALESCE(e.TAXENTRY, 0) <> 0)");
        int n = 0;
        for (const QVariantList& b : batches) {
            // Both sums are NULL, and so 0, for a batch without obligations, which therefore
            // counts as settled. An obligation of 120.00 with 100.00 paid by the end compares
            // 12000 with 10000 and the batch is kept; an overpaid one is kept as well, since the
            // figures must be equal.
            const qint64 total = YearArchiveCents(FDb.ExecuteScalar(
                QStringLiteral("SELECT SUM(TOTALSUM) FROM PAID2 WHERE ID IN (%1)").arg(items), {b[0]}));
            const qint64 paid = YearArchiveCents(FDb.ExecuteScalar(
                QStringLiteral("SELECT SUM(SUMMA) FROM PAYMENTDETAILS WHERE PAYMENTDATE <= ? AND "
                               "COALESCE(TAXENTRY, 0) <> 0 AND PAIDID IN (%1)")
                    .arg(items),
                {E, b[0]}));
            if (total != paid) {
                MarkBatch(b[0]);
            } else {
                // Flagging comes first, because the condition finds the obligations through the
                // batch's lines, which DeleteBatch removes.
                FlagPaid2(QStringLiteral("ID IN (%1)").arg(items), {b[0]});
                DeleteSplits(4, b[0]);
                DeleteBatch(b[0]);
            }
            Progress("GL transactions", 75 + ++n * 25 / int(batches.size()));
        }
        Progress("GL transactions", 100);
    }

    // The obligations of this run's settled documents; the finish deletes exactly these.
    void FlagPaid2(const QString& where, const QVariantList& params)
    {
        // The rows are flagged and not yet deleted, since LineSettled still reads their totals in
        // steps 9 and 10. The ids are noted apart from the flag, as ISARCHIVED alone would not
        // tell this run's rows from those flagged before.
        for (const QVariantList& r :
             FDb.ExecuteRows(QStringLiteral("SELECT ID FROM PAID2 WHERE %1").arg(where), params))
            FPaid2.insert(r[0].toInt());
        FDb.Execute(QStringLiteral("UPDATE PAID2 SET ISARCHIVED = 1 WHERE %1").arg(where), params);
    }

    // 6: VAT declarations up to the end: an unpaid one stays with its batch marked, a paid one goes.
    void Declarations()
    {
        Progress("Tax declarations", 0);
        const auto declarations = FDb.ExecuteRows(
            QStringLiteral(
                "SELECT t.ID, t.BATCHID, (SELECT SUM(q.TOTALSUM) FROM PAID2 q WHERE q.PARENTID = t.ID AND "
                "q.MODULE = 'D') FROM TAXDECLARATION t WHERE t.ENDDATE <= ? ORDER BY t.ID"),
            {E});
        int n = 0;
        for (const QVariantList& d : declarations) {
            const qint64 paid = YearArchiveCents(FDb.ExecuteScalar(
                QStringLiteral(
                    "SELECT SUM(pd.SUMMA) FROM PAYMENTDETAILS pd JOIN PAID2 q ON q.ID = pd.PAIDID WHERE "
                    "pd.INVOICEID = ? AND COALESCE(pd.TAXENTRY, 0) <> 0 AND q.MODULE = 'D' AND "
                    "pd.PAYMENTDATE <= ?"),
                {d[0], E}));
            // The id is read as a floating point number and rounded to a whole one. NULL becomes
            // 0, for which a paid declaration is deleted without touching the journal.
            const QVariant batch =
                d[1].isNull() ? QVariant(0) : QVariant(qint64(std::llround(d[1].toDouble())));
            if (paid != YearArchiveCents(d[2])) {
                MarkBatch(batch);
            } else {
                FlagPaid2(QStringLiteral("MODULE = 'D' AND PARENTID = ?"), {d[0]});
                if (batch.toLongLong() > 0)
                    DeleteBatch(batch);
                DeleteDeclaration(d[0]);
            }
            Progress("Tax declarations", ++n * 100 / int(declarations.size()));
        }
        // Declarations without a TAXID up to the end go without a look at payments. The query runs
        // after the loop above and sees only what that loop left.
        for (const QVariantList& d : FDb.ExecuteRows(
                 QStringLiteral("SELECT ID FROM TAXDECLARATION WHERE ENDDATE <= ? AND COALESCE(TAXID, 0) "
                                "= 0"),
                 {E}))
            DeleteDeclaration(d[0]);
        Progress("Tax declarations", 100);
    }
    void DeleteDeclaration(const QVariant& id)
    {
        FDb.Execute(QStringLiteral("DELETE FROM TAXDECLARATION_DETAILS WHERE PARENTID = ?"), {id});
        FDb.Execute(QStringLiteral("DELETE FROM TAXDECLARATION WHERE ID = ?"), {id});
    }

    // 6.1: each stock item's balance carried to the year's end, once.
    void StockBalances()
    {
        Progress("Inventory balances", 0);
        // Quantity or value in, less the same out, each by its absolute amount within the year; %1
        // stands in the text twice and is filled at both places. Has to run before steps 6.2, 7
        // and 8, which delete the moves summed here.
        const QString moves =
            QStringLiteral("COALESCE((SELECT SUM(ABS(%1)) FROM ARTICLES_IN m WHERE m.ARTICLEID = ARTICLES.ID "
                           "AND m.DOCUMENTDATE >= "
                           "? AND m.DOCUMENTDATE <= ?), 0) - COALESCE((SELECT SUM(ABS(%1)) FROM ARTICLES_OUT "
                           "m WHERE m.ARTICLEID = "
                           "ARTICLES.ID AND m.DOCUMENTDATE >= ? AND m.DOCUMENTDATE <= ?), 0)");
        // An old balance of 5 with 10 in and 4 out during the year becomes 11. The date written
        // here is also the guard: an item already carried to this end or beyond is passed over, so
        // the moves are not added twice. The values are the year's two dates four times, in and
        // out for quantity and for value, then the end twice.
        FDb.Execute(
            QStringLiteral("UPDATE ARTICLES SET BALANCEQUANTITY = COALESCE(BALANCEQUANTITY, 0) + %1, "
                           "BALANCESUM = COALESCE(BALANCESUM, 0) + %2, BALANCEDATE = ? WHERE TYPEID = 1 AND "
                           "(BALANCEDATE IS NULL OR BALANCEDATE < ?)")
                .arg(moves.arg(QStringLiteral("m.QUANTITY")), moves.arg(QStringLiteral("m.LSUM"))),
            {S, E, S, E, S, E, S, E, E, E});
        Progress("Inventory balances", 50);
    }

    // 6.2: every inventory document up to the end goes with its stock moves.
    void InventoryDocuments()
    {
        FStep = QStringLiteral("6.2");
        const auto documents = FDb.ExecuteRows(
            QStringLiteral("SELECT ID, BATCHID FROM INVENTORY WHERE DATE <= ? ORDER BY ID"), {E});
        int n = 0;
        for (const QVariantList& d : documents) {
            // Unlike the other documents these need no test for payment. They go whatever year
            // they are from, as long as they are dated up to the end.
            FDb.Execute(QStringLiteral("DELETE FROM INVENTORYDETAILS WHERE INVENTORYID = ?"), {d[0]});
            FDb.Execute(QStringLiteral("DELETE FROM INVENTORY WHERE ID = ?"), {d[0]});
            DeleteBatch(d[1]);
            DeleteSplits(5, d[0]);
            DeleteStock("LV", "LS", d[0]);
            Progress("Inventory balances", 50 + ++n * 50 / int(documents.size()));
        }
        Progress("Inventory balances", 100);
    }
    void DeleteStock(const char* outType, const char* inType, const QVariant& document)
    {
        // Document ids are unique only together with their type, so both are needed to find the
        // moves. Inventory uses one type for going out and another for coming in, while invoices
        // and bills use the same type in both tables.
        FDb.Execute(QStringLiteral("DELETE FROM ARTICLES_OUT WHERE DOCUMENTTYPE = ? AND DOCUMENTID = ?"),
                    {QLatin1String(outType), document});
        FDb.Execute(QStringLiteral("DELETE FROM ARTICLES_IN WHERE DOCUMENTTYPE = ? AND DOCUMENTID = ?"),
                    {QLatin1String(inType), document});
    }

    // 7 and 8: invoices and bills up to the end, paid in full by their cash payment and the payment lines
    // up to the end (live and archived, every line counted), go; the others stay with their batch marked.
    void Documents(bool sales)
    {
        const char* label = sales ? "Invoices" : "Bills";
        FStep = QLatin1String(sales ? "7.1" : "8.1");
        Progress(label, 0);
        // For bills, lines with the tax flag are not counted as payment of the bill. The condition
        // is put into both halves of the union below, live and archived lines, and so must use
        // only columns that both tables have.
        const QString lines = sales ? QStringLiteral("MODULEID = 'I'")
                                    : QStringLiteral("MODULEID = 'B' AND COALESCE(TAXENTRY, 0) = 0");
        const QString table = sales ? QStringLiteral("INVOICES") : QStringLiteral("BILLS");
        FStep = QLatin1String(sales ? "7.2" : "8.2");
        Progress(label, 25);
        // Takes documents of earlier years too, including those marked then, so one paid since can
        // go now. Documents set aside by HoldBack are left out, but a document whose batch is
        // missing is taken, as its ISDELETED reads as 0.
        const auto documents = Query("q2", [&] {
            return FDb.ExecuteRows(
                QStringLiteral(
                    "SELECT d.ID, d.TOTALSUM, d.CASHPAYMENT, d.BATCHID, (SELECT SUM(x.SUMMA) FROM (SELECT "
                    "SUMMA FROM PAYMENTDETAILS WHERE INVOICEID = d.ID AND %2 AND PAYMENTDATE <= ? UNION ALL "
                    "SELECT SUMMA FROM PAYMENTDETAILS_ARCHIVE WHERE INVOICEID = d.ID AND %2 AND "
                    "PAYMENTDATE <= ?) x) FROM %1 d LEFT OUTER JOIN BATCHES b ON b.ID = d.BATCHID WHERE "
                    "d.TRANSDATE <= ? AND COALESCE(b.ISDELETED, 0) <> ? ORDER BY d.ID")
                    .arg(table, lines),
                {E, E, E, YearArchiveHeldBack});
        });
        Progress(label, 50);
        int n = 0;
        for (const QVariantList& d : documents) {
            // A total of 120.00 with 20.00 in cash and 100.00 in payment lines gives 2000 + 10000
            // = 12000 and is settled. The comparison keeps the sign and asks for equality, so an
            // overpaid document stays.
            const bool settled = YearArchiveCents(d[2]) + YearArchiveCents(d[4]) == YearArchiveCents(d[1]);
            if (!settled) {
                MarkBatch(d[3]);
            } else {
                FDb.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                .arg(sales ? QStringLiteral("INVOICEDETAILS") : QStringLiteral("BILLDETAILS"),
                                     sales ? QStringLiteral("INVOICEID") : QStringLiteral("BILLID")),
                            {d[0]});
                FDb.Execute(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(table), {d[0]});
                // The open item is only flagged: steps 9 and 10 still look up its total to judge
                // the payments. Settle deletes the flagged rows.
                FDb.Execute(QStringLiteral("UPDATE PAID SET ISARCHIVED = 1 WHERE %1 = ?")
                                .arg(sales ? QStringLiteral("INVOICEID") : QStringLiteral("BILLID")),
                            {d[0]});
                DeleteSplits(sales ? 0 : 1, d[0]);
                DeleteBatch(d[3]);
                DeleteStock(sales ? "MA" : "OA", sales ? "MA" : "OA", d[0]);
            }
            Progress(label, 50 + int(std::lround(++n * 100.0 / double(documents.size()))) / 2);
        }
        Progress(label, 100);
    }

    // The payment lines of an item up to the end, live and archived, every line counted.
    qint64 PaidUpToEnd(const QVariant& paidId, bool tax)
    {
        const QString taxTest =
            tax ? QStringLiteral("COALESCE(TAXENTRY, 0) <> 0") : QStringLiteral("COALESCE(TAXENTRY, 0) = 0");
        // UNION ALL is essential: a plain UNION would merge two payments of 50.00 into one and
        // find 50.00 paid and not 100.00. Lines flagged by step 9 are still in the live table and
        // are counted in step 10.
        return YearArchiveCents(FDb.ExecuteScalar(
            QStringLiteral(
                "SELECT SUM(x.SUMMA) FROM (SELECT SUMMA FROM PAYMENTDETAILS WHERE PAIDID = ? AND "
                "PAYMENTDATE <= ? AND %1 UNION ALL SELECT SUMMA FROM PAYMENTDETAILS_ARCHIVE WHERE PAIDID "
                "= ? AND PAYMENTDATE <= ? AND %1) x")
                .arg(taxTest),
            {paidId, E, paidId, E}));
    }

    // Whether one line of a payment leaves it settled (9 and 10).
    bool LineSettled(const QVariantList& l, bool bank)
    {
        // The columns are read by position and must match the SELECT in Payments: invoice,
        // account, open item, tax flag, module. The rules below are tried in order and the first
        // that applies decides; a false keeps the whole payment, not just this line.
        const int invoice = l[0].toInt(), account = l[1].toInt();
        const QVariant paidId = l[2];
        const bool tax = l[3].toInt() != 0;
        const QString module = l[4].toString();
        // 1. A document settled by several lines keeps its payments.
        if (invoice > 0 &&
            FDb.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM PAYMENTDETAILS WHERE INVOICEID = ? AND "
                                             "COALESCE(MODULEID, '') = ? AND COALESCE(ACCOUNTID, 0) = 0"),
                              {invoice, module})
                    .toInt() >= 2)
            return false;
        // 2. A prepayment.
        if (invoice < 1 && account < 1)
            return false;
        // 3. A document's open item: held back, or not paid in full by the end.
        if (!tax && invoice > 0) {
            const auto item = FDb.ExecuteRows(
                QStringLiteral(
                    "SELECT p.DOCDATE, p.CURRENCYRATE, p.CURRENCYID, p.TOTALSUM, i.CASHPAYMENT FROM PAID p "
                    "LEFT OUTER JOIN INVOICES i ON i.ID = p.INVOICEID AND p.INVOICEID > 0 WHERE p.ID = ?"),
                {paidId});
            // An item that does not exist leaves nothing open, so the line counts as settled.
            if (item.empty())
                return true;
            const QVariantList& p = item[0];
            // The same test HoldBack makes: an item from before the euro date, in the base
            // currency at rate 1. Its payment is kept, as the document is not settled by this run.
            if (DateOf(FYear.End) >= FSetup.EuroDate && StoredDay(p[0]) > 0 &&
                StoredDay(p[0]) < FSetup.EuroDate && p[1].toDouble() == 1 &&
                p[2].toInt() == FSetup.BaseAtEuro)
                return false;
            const qint64 total = YearArchiveCents(p[3]);
            const qint64 paid = PaidUpToEnd(paidId, false) + (bank ? 0 : YearArchiveCents(p[4]));
            // Signs are ignored, so an item of -50.00 and lines of 50.00 match. An item with a
            // total of 0 is settled whatever was paid.
            return total == 0 || std::llabs(total) == std::llabs(paid);
        }
        // 4. A tax line: its obligation paid by the end.
        if (tax) {
            const auto item = FDb.ExecuteRows(
                QStringLiteral("SELECT MODULE, TOTALSUM, PAID FROM PAID2 WHERE ID = ?"), {paidId});
            if (item.empty())
                return true;
            const qint64 paid = PaidUpToEnd(paidId, true);
            // For a journal obligation in a bank payment the yardstick is what has been paid in
            // all, not the total owed. With 60.00 of 100.00 paid, all of it by the end, the line
            // is settled; if the other 40.00 was paid after the end, 100.00 stands against 60.00
            // and the payment stays.
            const bool journal = bank && item[0][0].toString() == QLatin1String("P");
            return std::llabs(YearArchiveCents(journal ? item[0][2] : item[0][1])) == std::llabs(paid);
        }
        return true;
    }

    void Payments(bool bank)
    {
        FStep = QLatin1String(bank ? "9" : "10");
        const char* label = bank ? "Bank payments" : "Cash payments";
        Progress(label, 0);
        const auto payments = FDb.ExecuteRows(
            QStringLiteral(
                "SELECT p.ID, p.BATCHID FROM PAYMENTS p LEFT OUTER JOIN BATCHES b ON b.ID = p.BATCHID "
                "WHERE p.%1 > 0 AND p.DATE <= ? AND COALESCE(b.ISDELETED, 0) <> ? ORDER BY p.ID")
                .arg(bank ? QStringLiteral("BANKID") : QStringLiteral("CASHID")),
            {E, YearArchiveHeldBack});
        int n = 0;
        for (const QVariantList& p : payments) {
            // A payment without lines stays true and is deleted. Otherwise the first line that is
            // not settled ends the loop and keeps the payment.
            bool settled = true;
            for (const QVariantList& l : FDb.ExecuteRows(
                     QStringLiteral(
                         "SELECT COALESCE(INVOICEID, 0), COALESCE(ACCOUNTID, 0), PAIDID, COALESCE(TAXENTRY, "
                         "0), COALESCE(MODULEID, '') FROM PAYMENTDETAILS WHERE PAYMENTID = ? ORDER BY ID"),
                     {p[0]}))
                if (!(settled = LineSettled(l, bank)))
                    break;
            if (settled) {
                FDb.Execute(QStringLiteral("DELETE FROM PAYMENTS WHERE ID = ?"), {p[0]});
                // The lines are flagged and left in place until Settle, because LineSettled sums
                // and counts the lines of an item across payments. Deleting them here would make
                // the result for a later payment depend on the order of the loop.
                FDb.Execute(QStringLiteral("UPDATE PAYMENTDETAILS SET ISARCHIVED = 1 WHERE PAYMENTID = ?"),
                            {p[0]});
                DeleteSplits(bank ? 2 : 3, p[0]);
                DeleteBatch(p[1]);
            } else {
                MarkBatch(p[1]);
            }
            Progress(label, ++n * 100 / int(payments.size()));
        }
        Progress(label, 100);
    }

    // The special archive transactions of the held-back 'O' and 'I' batches, one per financial year.
    void MakeSpecialTransaction()
    {
        // Must run while the batches still carry the mark for being set aside, since both this
        // query and the lines below select by it.
        for (const QVariantList& y : FDb.ExecuteRows(
                 QStringLiteral(
                     "SELECT b.PERIODID, MIN(p.FINISH) FROM BATCHES b LEFT OUTER JOIN PERIODS p ON p.ID = "
                     "b.PERIODID WHERE b.ISDELETED = ? AND b.MODULEID IN ('O', 'I') GROUP BY b.PERIODID "
                     "ORDER BY b.PERIODID"),
                 {YearArchiveHeldBack})) {
            // Batches of no year are carried by the archived year.
            const bool known = !y[0].isNull() && StoredDay(y[1]) > 0;
            const int year = known ? y[0].toInt() : P;
            const TDateTime finish = known ? StoredDay(y[1]) : FYear.End;
            // Written with rate 1 and not -1, so Settle leaves these transactions out of the
            // balances afterwards. That matches the balances before, where the batches set aside
            // were missing too.
            const int batch = WriteArchiveBatch(year, finish, FSetup.BaseAtEuro, 1);
            FDb.Execute(QStringLiteral("UPDATE BATCHES SET ISDELETED = ? WHERE ID = ?"), {year, batch});
            // NULL equals no parameter in SQL, so batches without a period need a condition of
            // their own.
            if (known)
                WriteArchiveLines(
                    batch, FSetup.BaseAtEuro, 1,
                    QStringLiteral("b.ISDELETED = ? AND b.MODULEID IN ('O', 'I') AND b.PERIODID = ?"),
                    {YearArchiveHeldBack, year});
            else
                WriteArchiveLines(
                    batch, FSetup.BaseAtEuro, 1,
                    QStringLiteral("b.ISDELETED = ? AND b.MODULEID IN ('O', 'I') AND b.PERIODID IS NULL"),
                    {YearArchiveHeldBack});
        }
    }

    // 11.1: the held-back batches settled, the flagged rows and the empty batches gone, the marks copied,
    // the archive transactions' balances taken.
    void Settle()
    {
        Progress("Checking balances...", 0);
        // HoldBack took only batches that were live, so 0 puts these back as they were. They end
        // the run as live batches, while those of modules 'O' and 'I' are summed up and then
        // marked as archived. The special transactions come between the two, because the mark they
        // select by is overwritten right after them.
        FDb.Execute(
            QStringLiteral("UPDATE BATCHES SET ISDELETED = 0 WHERE ISDELETED = ? AND COALESCE(MODULEID, '') "
                           "NOT IN ('O', 'I')"),
            {YearArchiveHeldBack});
        if (FDb.ExecuteScalar(
                   QStringLiteral("SELECT COUNT(*) FROM BATCHES WHERE ISDELETED = ? AND MODULEID IN ('O', "
                                  "'I')"),
                   {YearArchiveHeldBack})
                .toInt() > 0)
            MakeSpecialTransaction();
        FDb.Execute(QStringLiteral("UPDATE BATCHES SET ISDELETED = ?, METADATAID = ? WHERE ISDELETED = ? AND "
                                   "MODULEID IN ('O', 'I')"),
                    {P, P, YearArchiveHeldBack});
        // Only flagged rows whose ids this run collected are deleted; obligations flagged earlier
        // stay. PAID and PAYMENTDETAILS below lose every flagged row.
        for (const int id : FPaid2)
            FDb.Execute(QStringLiteral("DELETE FROM PAID2 WHERE ID = ? AND COALESCE(ISARCHIVED, 0) <> 0"),
                        {id});
        FDb.Execute(QStringLiteral("DELETE FROM PAID WHERE COALESCE(ISARCHIVED, 0) <> 0"));
        FDb.Execute(QStringLiteral("DELETE FROM PAYMENTDETAILS WHERE COALESCE(ISARCHIVED, 0) <> 0"));
        FDb.Execute(QStringLiteral("DELETE FROM BATCHES WHERE BATCHCODEID IS NULL AND DATE IS NULL AND "
                                   "COALESCE(MODULEID, '') = '' AND PERIODID IS NULL"));
        // Batches the steps left without lines, within the archived span.
        FDb.Execute(
            QStringLiteral("DELETE FROM BATCHES WHERE ID >= 1 AND DATE <= ? AND NOT EXISTS (SELECT 1 FROM "
                           "ENTRIES e WHERE e.BATCHID = BATCHES.ID)"),
            {E});
        // Runs after the deletions, so only documents that stayed get the mark of their batch. It
        // covers batches archived with any year, not just this one.
        for (const char* table : {"INVOICES", "BILLS", "PAYMENTS"})
            FDb.Execute(
                QStringLiteral("UPDATE %1 SET ISDELETED = (SELECT b.ISDELETED FROM BATCHES b WHERE b.ID = "
                               "%1.BATCHID) WHERE BATCHID IN (SELECT ID FROM BATCHES WHERE ISDELETED > 0)")
                    .arg(QLatin1String(table)));
        Progress("Checking balances", 0);
        // The archive transactions of the year, wherever the old currency's one is dated.
        FResult.BalancesAfter = Query("qSaldod2", [&] {
            return JournalBalances(
                QStringLiteral("b.BATCHCODEID = ? AND b.ISDELETED = ? AND b.CURRENCYRATE = -1"),
                {FCodeId, P});
        });
    }

    // 11.2: the figures compared; the Estonian report of what differs.
    QString Report()
    {
        FStep = QStringLiteral("11.2");
        Progress("Checking balances", 50);
        QString report;
        const QString cr(QChar(13));
        // Keys of both sides are gathered, so an account found on one side only is compared with 0
        // and 0 and reported. One account can give two lines, one per side.
        std::set<std::pair<int, int>> keys;
        for (const auto& [k, v] : FResult.BalancesBefore)
            keys.insert(k);
        for (const auto& [k, v] : FResult.BalancesAfter)
            keys.insert(k);
        for (const auto& k : keys) {
            const auto before =
                FResult.BalancesBefore.count(k) ? FResult.BalancesBefore.at(k) : std::pair<qint64, qint64>{};
            const auto after =
                FResult.BalancesAfter.count(k) ? FResult.BalancesAfter.at(k) : std::pair<qint64, qint64>{};
            if (before.first != after.first)
                report += QStringLiteral("Erinevus saldodes (deebet)") + cr;
            if (before.second != after.second)
                report += QStringLiteral("Erinevus saldodes (kreedit)") + cr;
        }
        Progress("Checking balances", 100);
        FResult.SalesAfter = Debts(TDebtSide::Sales);
        FResult.PurchasesAfter = Debts(TDebtSide::Purchases);
        // Walking through the figures before is enough, since both maps are filled from the same
        // list of currencies. The words hold letters outside ASCII and must be read as UTF-8.
        const auto debts = [&](const TYearDebts& before, const TYearDebts& after, const char* words) {
            for (const auto& [currency, cents] : before) {
                const qint64 now = after.count(currency) ? after.at(currency) : 0;
                if (now != cents)
                    report += QString::fromUtf8(words) + QStringLiteral("enne ") +
                              FloatToStr(double(cents) / 100) + QStringLiteral("  pärast ") +
                              FloatToStr(double(now) / 100) + cr;
            }
        };
        debts(FResult.SalesBefore, FResult.SalesAfter, "Erinevus müügivõlgnevustes: ");
        debts(FResult.PurchasesBefore, FResult.PurchasesAfter, "Erinevus ostuvõlgnevustes: ");
        return report;
    }

    // Before the commit: the base-currency amounts of archived lines made equal, the year inactive.
    void Close()
    {
        FStep = QStringLiteral("11.2");
        Progress("Finishing archiving...", 100);
        // Only currency amounts change here, and the comparison in Report rests on DEBIT and
        // CREDIT, so the figures already confirmed still hold. Rows whose amounts agree are not
        // written.
        FDb.Execute(QStringLiteral(
                        "UPDATE ENTRIES SET DEBITCURRENCY = DEBIT, CREDITCURRENCY = CREDIT WHERE "
                        "CURRENCYID = ? AND BATCHID IN (SELECT ID FROM BATCHES WHERE ISDELETED > 0) AND "
                        "(COALESCE(DEBITCURRENCY, 0) <> COALESCE(DEBIT, 0) OR COALESCE(CREDITCURRENCY, 0) <> "
                        "COALESCE(CREDIT, 0))"),
                    {FSetup.BaseAtEnd});
        FDb.Execute(QStringLiteral("UPDATE PERIODS SET ACTIVE = 0 WHERE ID = ?"), {P});
    }

private:
    TDatabase& FDb;
    const TYearArchiveYear& FYear;
    const TYearArchiveSetup& FSetup;
    const TYearArchiveHooks& FHooks;
    TYearArchiveResult& FResult;
    const QString S, E;
    const int P;
    // Stays "none" until the first Step, so an error in the claims or in TakeDebtsBefore is
    // reported under that word.
    QString FStep = QStringLiteral("none");
    const char* FLabel = "";
    int FCodeId = 0;
    // Batch id to the number it was given, for the memo of its lines.
    std::map<int, int> FNr;
    std::set<int> FPaid2;
    std::vector<int> FDebtCurrencies;
};

// Lets go of the company on every way out of ArchiveYear, exceptions included. Without a
// HoldCompany hook Take succeeds and nothing is released; after a refused hold nothing is released
// either.
class TYearArchiveHold {
public:
    explicit TYearArchiveHold(const TYearArchiveHooks& hooks) : FHooks(hooks) {}
    bool Take()
    {
        FHeld = !FHooks.HoldCompany || FHooks.HoldCompany();
        return FHeld;
    }
    ~TYearArchiveHold()
    {
        if (FHeld && FHooks.HoldCompany && FHooks.ReleaseCompany)
            FHooks.ReleaseCompany();
    }

private:
    const TYearArchiveHooks& FHooks;
    bool FHeld = false;
};

} // namespace

TYearArchiveResult ArchiveYear(TDatabase& db, const TYearArchiveYear& year, const TYearArchiveSetup& setup,
                               const TYearArchiveHooks& hooks)
{
    // The id is written into ISDELETED as the mark. An id of 0 or less would read as live there,
    // and one from YearArchiveHeldBack up could be mistaken for a batch set aside. The test comes
    // before the hold and the backup, so a refusal leaves everything as it was.
    if (year.PeriodId <= 0 || year.PeriodId >= YearArchiveHeldBack)
        throw EDatabaseError(
            QStringLiteral(
                "The financial year %1 cannot be archived: its id %2 is out of the archive's range")
                .arg(year.Code)
                .arg(year.PeriodId));
    TYearArchiveResult result;
    // Declared before the transaction and so destroyed after it: the company is released only when
    // the unit has ended.
    TYearArchiveHold hold(hooks);
    if (!hold.Take()) {
        result.Outcome = TYearArchiveOutcome::NotSecured;
        return result;
    }
    // The backup is made before the transaction begins, so it holds the books as they were. An
    // empty path skips it.
    if (!hooks.BackupPath.isEmpty()) {
        try {
            WriteBackupArchive(CompanyBackupContents(db, QStringLiteral("*.dat;*.idx;*.blb;*.rtm")),
                               hooks.BackupPath, [&](int index) {
                                   if (hooks.Progress)
                                       hooks.Progress(QStringLiteral("none"),
                                                      YearArchiveTr(setup, "Creating backup..."),
                                                      std::min(index * 10, 100));
                               });
            // Set only after the archive is written, so an empty path in the result tells that the
            // run went on without a backup.
            result.BackupPath = hooks.BackupPath;
        } catch (const Exception& e) {
            // Without the hook a failed backup ends the run, as a refusal does; nothing has been
            // changed by then.
            if (!hooks.ProceedWithoutBackup || !hooks.ProceedWithoutBackup(e.Message())) {
                result.Outcome = TYearArchiveOutcome::NoBackup;
                return result;
            }
        }
    }

    // The user's Stop is heard once, at the run's own points or in a long statement's wait; from
    // then on every point ends the run without asking again (a statement whose cancel came too late
    // finishes, and the next point must not wait for a second Stop).
    TYearArchiveHooks heard = hooks;
    bool stopped = false;
    if (hooks.Pump)
        heard.Pump = [&stopped, &hooks] {
            if (!stopped)
                stopped = !hooks.Pump();
            return !stopped;
        };
    // Gets the wrapped hooks and keeps a reference to them, so they are declared before it and
    // live longer. The database is given the same pump, and a stop heard in either place counts in
    // both.
    TYearArchiver run(db, year, setup, heard, result);
    TTransaction unit(db);
    db.SetStatementPump(heard.Pump);
    // The pump refers to local variables of this function and must not outlive it. The guard is
    // declared after the unit, so when an exception leaves the function the pump is gone before
    // the unit is destroyed.
    const auto unpump = qScopeGuard([&db] { db.SetStatementPump({}); });
    try {
        db.ClaimWrites(QStringLiteral("AMORT"));
        db.ClaimWrites(QStringLiteral("FASSETS"));
        db.ClaimWrites(QStringLiteral("INVENTORY"));
        db.ClaimWrites(QStringLiteral("INVOICES"));
        db.ClaimWrites(QStringLiteral("BILLS"));
        db.ClaimWrites(QStringLiteral("PAYMENTS"));
        db.ClaimWrites(QStringLiteral("TAXDECLARATION"));
        db.ClaimWrites(QLatin1String(OpenItemsClaim));
        db.ClaimWrites(QStringLiteral("BATCHES"));
        db.ClaimWrites(QStringLiteral("USERSETTINGS"));
        run.TakeDebtsBefore();
        // The order matters from here on. Setting aside comes before the balances, the archive
        // transactions are summed before steps 4 to 10 delete lines, and documents are judged
        // before the payments. Settle comes last, as it deletes the flagged rows the steps before
        // it still read.
        run.Step("1.1", [&] { run.HoldBack(); });
        run.Step("1.2", [&] { run.BalancesAndCode(); });
        run.Step("2", [&] { run.ArchiveTransactions(); });
        run.Step("4", [&] { run.Depreciation(); });
        run.Step("5.1", [&] {
            run.JournalWithoutTax();
            run.JournalWithTax();
        });
        run.Step("6", [&] { run.Declarations(); });
        run.Step("6.1", [&] {
            run.StockBalances();
            run.InventoryDocuments();
        });
        run.Step("7.1", [&] { run.Documents(true); });
        run.Step("8.1", [&] { run.Documents(false); });
        run.Step("9", [&] { run.Payments(true); });
        run.Step("10", [&] { run.Payments(false); });
        run.Step("11.1", [&] { run.Settle(); });
        result.Report = run.Report();
        // An empty report is committed without a question. With differences and no hook to confirm
        // them the run counts as refused: all is rolled back, and the result still carries the
        // report for the caller to show.
        if (!result.Report.isEmpty() &&
            !(hooks.ConfirmDifferences && hooks.ConfirmDifferences(result.Report))) {
            unit.Rollback();
            result.Outcome = TYearArchiveOutcome::Failed;
            return result;
        }
        run.Close();
        unit.Commit();
    } catch (const EYearArchiveStep&) {
        throw;
    } catch (const EStatementStopped&) {
        // A stop is an outcome and not an error, so it has a handler of its own ahead of the
        // general one and nothing is raised.
        unit.Rollback();
        result.Outcome = TYearArchiveOutcome::Stopped;
        return result;
    } catch (const Exception& e) {
        unit.Rollback();
        // The engine's message is passed on together with the step that was running, which is why
        // each step sets its code before it works.
        throw EYearArchiveStep(run.CurrentStep(), e.Message());
    }
    result.Outcome = TYearArchiveOutcome::Done;
    return result;
}
