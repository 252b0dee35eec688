#include "assets/uAmortRun.h"

#include "app/uEditLocks.h"
#include "app/uPeriods.h"
#include "app/uSettings.h"
#include "assets/uAmortTables.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uRowReading.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uStoredDate.h"
#include "platform/rtl/uTimer.h"

#include <cmath>
#include <utility>

namespace {

const char* const AmortRunLineColumns =
    "ID, ASSETID, PRICE, VALUEBEFORE, VALUEAFTER, PERCENT, PERIODSUM, VALUELASTYEAR, METHODID, DIVISIONID, "
    "LOSSACCOUNTID, AMORTACCOUNTID, ASSETACCOUNTID, EXPENSESUM, PROJECTSUM, FIRSTID, AUTO_ID";

TAmortLine AmortRunLineOf(const TRowValues& v)
{
    TAmortLine l;
    l.Id = int(v.Integer(0));
    l.AssetId = int(v.Integer(1));
    l.Price = v.Float(2);
    l.HasValueBefore = !v.IsNull(3);
    l.ValueBefore = v.Float(3);
    l.ValueAfter = v.Float(4);
    l.Percent = v.Float(5);
    l.PeriodSum = v.Float(6);
    l.ValueLastYear = v.Float(7);
    l.HasMethod = !v.IsNull(8);
    l.MethodId = int(v.Integer(8));
    l.DivisionId = int(v.Integer(9));
    l.LossAccountId = int(v.Integer(10));
    l.AmortAccountId = int(v.Integer(11));
    l.AssetAccountId = int(v.Integer(12));
    l.ExpenseSum = v.Float(13);
    l.ProjectSum = v.Float(14);
    l.FirstId = int(v.Integer(15));
    l.AutoId = int(v.Integer(16));
    return l;
}

QVariant AmortRunId(int id)
{
    return id == 0 ? QVariant() : QVariant(id);
}

// New memory lines, one per row of `select` (its columns in the order of AmortRunNewColumns after
// the first two, the asset's price now last): each the next memory id in the order of the select's `order`,
// and a split key of its own that no stored line has (the stored keys are positive). One statement for all
// lines.
const char* const AmortRunNewColumns =
    "AMORTID, ID, AUTO_ID, ASSETID, PRICE, VALUEBEFORE, VALUEAFTER, METHODID, PERCENT, PERIODSUM, "
    "VALUELASTYEAR, DIVISIONID, LOSSACCOUNTID, AMORTACCOUNTID, ASSETACCOUNTID, EXPENSESUM, PROJECTSUM, "
    "lookupPrice";

void AmortRunInsertLines(TDatabase& db, const QString& select, const QString& order,
                         const QVariantList& params)
{
    const int base =
        db.ExecuteScalar(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM memory.MAMORTDETAIL")).toInt();
    const QString number = QStringLiteral("%1 + ROW_NUMBER() OVER (ORDER BY %2)").arg(base).arg(order);
    db.Execute(QStringLiteral("INSERT INTO memory.MAMORTDETAIL (%1) SELECT -1, %2, -(%2), %3")
                   .arg(QLatin1String(AmortRunNewColumns), number, select),
               params);
}

// The written-off condition of an asset in use during the run (written off after it, within it, or
// never), and the Estonian changeover's.
QString AmortRunInUse(const TAmortContext& c, QDate start, QVariantList& params, const QString& alias)
{
    QString sql = QStringLiteral(" AND (%1\"END\" IS NULL OR %1\"END\" >= ?)").arg(alias);
    params << AmortDateValue(start);
    if (c.CountryKind == 1 && start >= c.EuroDate) {
        sql += QStringLiteral(" AND %1START >= ?").arg(alias);
        params << AmortDateValue(c.EuroDate);
    }
    return sql;
}

bool AmortRunLockLive(TDatabase& db, const TDocumentLock& lock, const QVariant& timeout)
{
    TDateTime refreshed = 0;
    if (!TEditLocks::ReadStoredTime(timeout.toString(), refreshed, db.IsServer()))
        return false;
    const auto elapsedMs = std::llround((lock.Locks.Now() - refreshed) * 86400000.0);
    return elapsedMs < qint64(TEditLocks::AbandonSeconds) * 1000;
}

// Reads every run lock: a live one refuses (its holder given); an abandoned one of the run (or of
// any run when `all`) is removed.
bool AmortRunLocksFree(TDatabase& db, const TDocumentLock& lock, int runId, bool all, QString* holder)
{
    const auto rows =
        db.ExecuteRows(QStringLiteral("SELECT ARVE_ID, USER_ID, TIMEOUT FROM INUSE WHERE TUNNUS = ?"),
                       {QLatin1String(LockKind::Depreciation)});
    for (const QVariantList& r : rows)
        if (AmortRunLockLive(db, lock, r[2])) {
            if (holder)
                *holder = r[1].toString().trimmed();
            return false;
        }
    for (const QVariantList& r : rows)
        if (all || r[0].toInt() == runId) {
            if (r[2].isNull())
                db.Execute(
                    QStringLiteral("DELETE FROM INUSE WHERE TUNNUS = ? AND ARVE_ID = ? AND TIMEOUT IS NULL"),
                    {QLatin1String(LockKind::Depreciation), r[0]});
            else
                db.Execute(
                    QStringLiteral("DELETE FROM INUSE WHERE TUNNUS = ? AND ARVE_ID = ? AND TIMEOUT = ?"),
                    {QLatin1String(LockKind::Depreciation), r[0], r[2]});
        }
    return true;
}

} // namespace

QVariant AmortDateValue(QDate date)
{
    return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant();
}

QDate AmortDate(const QVariant& value)
{
    return StoredDate(value);
}

int AmortPeriodMonths(TDatabase& db)
{
    bool ok = false;
    const int months = GetUserSetting(db, QStringLiteral("amort_period")).trimmed().toInt(&ok);
    return ok && months >= 1 && months <= 12 ? months : 1;
}

int AmortMonths(QDate start, QDate end)
{
    return end.month() < start.month() ? end.month() - start.month() + 13 : end.month() - start.month() + 1;
}

bool AmortStartOk(QDate start)
{
    return start.isValid() && start.day() == 1;
}

bool AmortEndOk(QDate end)
{
    return end.isValid() && end.addDays(1).month() != end.month();
}

TAmortPeriod NewAmortPeriod(TDatabase& db, int months)
{
    TAmortPeriod p;
    const auto latest =
        db.ExecuteRows(QStringLiteral("SELECT ID, PeriodEnd FROM AMORT ORDER BY ID DESC LIMIT 1"));
    if (!latest.empty()) {
        const QDate last = AmortDate(latest.front()[1]);
        p.LastPeriodId = latest.front()[0].toInt();
        p.Start = last.addDays(1);
        p.End = last.addMonths(months); // a shorter month gives its last day
    } else {
        const QDate first = AmortDate(db.ExecuteScalar(QStringLiteral("SELECT MIN(START) FROM FASSETS")));
        if (!first.isValid())
            return p;
        p.Start = QDate(first.year(), first.month(), 1);
        p.End = p.Start.addMonths(months).addDays(-1);
    }
    const auto intoYear = [&] {
        if (IsRangeInOnePeriod(db, QDateToDate(p.Start), QDateToDate(p.End)))
            return;
        const TPeriodBounds year = GetPeriodBounds(db, QDateToDate(p.Start));
        if (year.Finish != 0)
            p.End = DateToQDate(year.Finish);
    };
    intoYear();
    if (months != 1) {
        const int quarterEnd = (p.End.month() + 2) / 3 * 3;
        p.End = QDate(p.End.year(), quarterEnd, 1);
    }
    intoYear();
    p.End = QDate(p.End.year(), p.End.month(), p.End.daysInMonth());
    p.InYear = GetPeriodIdOfDate(db, QDateToDate(p.Start)) != 0;
    return p;
}

std::vector<TAmortLine> AmortMemoryLines(TDatabase& db)
{
    // Read into the lines as they come (a run of thousands of assets).
    std::vector<TAmortLine> lines;
    ForEachRow(db,
               QStringLiteral("SELECT %1 FROM memory.MAMORTDETAIL ORDER BY ID")
                   .arg(QLatin1String(AmortRunLineColumns)),
               {}, [&lines](const TRowValues& v) { lines.push_back(AmortRunLineOf(v)); });
    return lines;
}

TAmortLine AmortMemoryLine(TDatabase& db, int memoryId)
{
    TAmortLine line;
    bool read = false;
    ForEachRow(db,
               QStringLiteral("SELECT %1 FROM memory.MAMORTDETAIL WHERE ID = ?")
                   .arg(QLatin1String(AmortRunLineColumns)),
               {memoryId}, [&](const TRowValues& v) {
                   if (!std::exchange(read, true))
                       line = AmortRunLineOf(v);
               });
    return line;
}

void WriteAmortMemoryLine(TDatabase& db, const TAmortLine& l)
{
    db.Execute(QStringLiteral("UPDATE memory.MAMORTDETAIL SET ASSETID = ?, PRICE = ?, VALUEBEFORE = ?, "
                              "VALUEAFTER = ?, PERCENT = ?, PERIODSUM = ?, VALUELASTYEAR = ?, METHODID = ?, "
                              "DIVISIONID = ?, LOSSACCOUNTID = ?, AMORTACCOUNTID = ?, ASSETACCOUNTID = ?, "
                              "EXPENSESUM = ?, PROJECTSUM = ? WHERE ID = ?"),
               {l.AssetId, l.Price, l.HasValueBefore ? QVariant(l.ValueBefore) : QVariant(), l.ValueAfter,
                l.Percent, l.PeriodSum, l.ValueLastYear, l.HasMethod ? QVariant(l.MethodId) : QVariant(),
                AmortRunId(l.DivisionId), l.LossAccountId, l.AmortAccountId, l.AssetAccountId, l.ExpenseSum,
                l.ProjectSum, l.Id});
}

TAmortRunHeader AmortMemoryRun(TDatabase& db)
{
    TAmortRunHeader h;
    const auto rows = db.ExecuteRows(QStringLiteral(
        "SELECT ID, PeriodStart, PeriodEnd, LastPeriodID, BATCHID, BATCHINFO, NOTOK FROM memory.MAMORT"));
    if (rows.empty())
        return h;
    const QVariantList& v = rows.front();
    h.Id = v[0].toInt();
    h.Start = AmortDate(v[1]);
    h.End = AmortDate(v[2]);
    h.LastPeriodId = v[3].isNull() ? -1 : v[3].toInt();
    h.BatchId = v[4].toInt();
    h.BatchInfo = v[5].toString();
    h.NotOk = v[6].toString();
    return h;
}

void CalcAmortMemoryLines(TDatabase& db, int memoryId)
{
    const TAmortRunHeader run = AmortMemoryRun(db);
    if (!run.Start.isValid() || !run.End.isValid())
        return;
    const double months = AmortMonths(run.Start, run.End);
    const QString only = memoryId != 0 ? QStringLiteral(" AND ID = %1").arg(memoryId) : QString();
    // Method 3's base: the value after the asset's last line in a run that ended before the financial
    // year of the run's end began; the asset's cost less its depreciation to start when none did.
    const QDate yearStart = DateToQDate(GetPeriodStart(db, QDateToDate(run.End)));
    db.Execute(
        QStringLiteral(
            "UPDATE memory.MAMORTDETAIL AS m SET VALUELASTYEAR = COALESCE((SELECT d.VALUEAFTER FROM "
            "AMORTDETAIL d JOIN AMORT a ON a.ID = d.AMORTID WHERE d.ASSETID = m.ASSETID AND a.PeriodEnd < ? "
            "ORDER BY a.PeriodEnd DESC, a.ID DESC LIMIT 1), (SELECT COALESCE(f.PRICE, 0) - "
            "COALESCE(f.PRICESTART, 0) FROM FASSETS f WHERE f.ID = m.ASSETID), 0) WHERE METHODID = 3") +
            only,
        {AmortDateValue(yearStart)});
    // The charge of the months, rounded as money; a typed amount for any method but 1 and 3. Never
    // below zero, never past the value before (a value before below zero charges nothing), so the
    // last period ends at exactly 0. One pass over the lines: every column is written from the line's
    // values before it, the charge and its cap written out where they are used.
    const QString before = QStringLiteral("COALESCE(VALUEBEFORE, 0)");
    const QString charge = QStringLiteral(
        "ROUND(CASE WHEN METHODID = 1 THEN COALESCE(PRICE, 0) * (COALESCE(PERCENT, 0) / 12 * ?) / 100 WHEN "
        "METHODID = 3 THEN COALESCE(VALUELASTYEAR, 0) * (COALESCE(PERCENT, 0) / 12 * ?) / 100 ELSE "
        "COALESCE(PERIODSUM, 0) END, 2)");
    const QString capped =
        QStringLiteral("CASE WHEN %1 < 0 THEN 0 WHEN ROUND(%1, 2) > ROUND(%2, 2) THEN CASE WHEN %2 > 0 THEN "
                       "%2 ELSE 0 END ELSE %1 END")
            .arg(charge, before);
    const QString sql =
        QStringLiteral("UPDATE memory.MAMORTDETAIL SET VALUEBEFORE = %1, PRICE = COALESCE(PRICE, 0), "
                       "VALUELASTYEAR = COALESCE(VALUELASTYEAR, 0), PERCENT = CASE WHEN METHODID IN "
                       "(1, 3) THEN COALESCE(PERCENT, 0) ELSE 0 END, PERIODSUM = %2, VALUEAFTER = "
                       "ROUND(%1 - (%2), 2) WHERE 1 = 1")
            .arg(before, capped) +
        only;
    // The months for every place the charge is written out.
    db.Execute(sql, QVariantList(sql.count(QLatin1Char('?')), months));
}

void CalcAmortMemoryLine(TDatabase& db, int memoryId)
{
    if (memoryId != 0)
        CalcAmortMemoryLines(db, memoryId);
}

void LoadNewAmortRun(TDatabase& db, const TAmortContext& c, const TAmortPeriod& p)
{
    PrepareAmortWorkingTables(db, true);
    db.Execute(
        QStringLiteral("INSERT INTO memory.MAMORT (ID, PeriodStart, PeriodEnd, LastPeriodID, TOTALSUM, "
                       "BATCHID, BATCHINFO, NOTOK) VALUES (-1, ?, ?, ?, 0, 0, ' ', '-')"),
        {AmortDateValue(p.Start), AmortDateValue(p.End), p.LastPeriodId});
    if (p.LastPeriodId <= 0)
        return;
    // Carried: the previous run's lines of assets still in use (an asset written off inside the run
    // is charged for it).
    // Each keeps the previous line's method, rate, department and accounts, starts from its value
    // after, and keeps a typed amount (method 2).
    QVariantList params{p.LastPeriodId};
    const QString inUse = AmortRunInUse(c, p.Start, params, QStringLiteral("f."));
    AmortRunInsertLines(
        db,
        QStringLiteral(
            "d.ASSETID, COALESCE(d.PRICE, 0), COALESCE(d.VALUEAFTER, 0), 0, d.METHODID, "
            "COALESCE(d.PERCENT, 0), CASE WHEN d.METHODID = 2 THEN COALESCE(d.PERIODSUM, 0) ELSE 0 "
            "END, 0, NULLIF(d.DIVISIONID, 0), COALESCE(d.LOSSACCOUNTID, 0), COALESCE(d.AMORTACCOUNTID, "
            "0), COALESCE(d.ASSETACCOUNTID, 0), 0, 0, f.PRICE FROM AMORTDETAIL d JOIN FASSETS f ON f.ID = "
            "d.ASSETID WHERE d.AMORTID = ?") +
            inUse,
        QStringLiteral("d.ID"), params);
}

bool LoadStoredAmortRun(TDatabase& db, int runId)
{
    PrepareAmortWorkingTables(db, true);
    const auto run =
        db.ExecuteRows(QStringLiteral("SELECT PeriodStart, PeriodEnd FROM AMORT WHERE ID = ?"), {runId});
    if (run.empty())
        return false;
    db.Execute(
        QStringLiteral("INSERT INTO memory.MAMORT (ID, PeriodStart, PeriodEnd, LastPeriodID, TOTALSUM, "
                       "BATCHID, BATCHINFO, NOTOK) SELECT ID, PeriodStart, PeriodEnd, LastPeriodID, "
                       "TOTALSUM, BATCHID, BATCHINFO, NOTOK FROM AMORT WHERE ID = ?"),
        {runId});
    const QDate start = AmortDate(run.front()[0]), end = AmortDate(run.front()[1]);
    // The lines of assets still in use in the run's period; the others leave the run at its save.
    const QString columns = QStringLiteral(
        "AMORTID, ASSETID, ID, \"END\", LASTAMORT, VALUEBEFORE, VALUEAFTER, METHODID, PERCENT, PERIODSUM, "
        "DIVISIONID, LOSSACCOUNTID, AMORTACCOUNTID, ASSETACCOUNTID, PRICE, EXPENSESUM, PROJECTSUM, FIRSTID, "
        "AUTO_ID, VALUELASTYEAR");
    QStringList aliased;
    for (const QString& column : columns.split(QStringLiteral(", ")))
        aliased << QStringLiteral("d.") + column;
    db.Execute(
        QStringLiteral("INSERT INTO memory.MAMORTDETAIL (%1) SELECT %2 FROM AMORTDETAIL d JOIN FASSETS f "
                       "ON f.ID = d.ASSETID WHERE d.AMORTID = ? AND (f.\"END\" IS NULL OR f.\"END\" >= ?) "
                       "AND f.START <= ? ORDER BY d.ID")
            .arg(columns, aliased.join(QStringLiteral(", "))),
        {runId, AmortDateValue(start), AmortDateValue(end)});
    // A line of the asset's first run takes the asset's cost and starting value as they are now.
    db.Execute(
        QStringLiteral(
            "UPDATE memory.MAMORTDETAIL SET PRICE = (SELECT f.PRICE FROM FASSETS f WHERE f.ID = ASSETID), "
            "VALUEBEFORE = (SELECT COALESCE(f.PRICE, 0) - COALESCE(f.PRICESTART, 0) FROM FASSETS f WHERE "
            "f.ID = ASSETID) WHERE NOT EXISTS (SELECT 1 FROM AMORTDETAIL e WHERE e.ASSETID = "
            "memory.MAMORTDETAIL.ASSETID AND e.AMORTID < ?)"),
        {runId});
    return true;
}

bool UpdateAmortAssets(TDatabase& db, const TAmortContext& c)
{
    const TAmortRunHeader run = AmortMemoryRun(db);
    QVariantList params{AmortDateValue(run.End)};
    const QString qualifying =
        QStringLiteral("f.START <= ?") + AmortRunInUse(c, run.Start, params, QStringLiteral("f."));
    const bool none = !db.ExecuteScalar(QStringLiteral("SELECT 1 FROM FASSETS f WHERE ") + qualifying +
                                            QStringLiteral(" LIMIT 1"),
                                        params)
                           .isValid();
    // A first depreciation (no line of the asset in any run) starts from the cost less the
    // depreciation to start and takes its group's method and accounts with the asset's first rate;
    // a later one starts from the card's copy of the asset's latest line. An asset without a method
    // takes the country's, with no rate, amount or base.
    const int countryMethod = c.CountryKind == 1 ? 1 : c.CountryKind == 3 ? 3 : 0;
    const QString noMethod = QStringLiteral("COALESCE(f.METHODID, 0) = 0");
    const QString grouped = QStringLiteral("f.FIRSTRUN = 1 AND g.ID IS NOT NULL");
    AmortRunInsertLines(
        db,
        QStringLiteral(
            "f.ID, COALESCE(f.PRICE, 0), CASE WHEN f.FIRSTRUN = 1 THEN COALESCE(f.PRICE, 0) - "
            "COALESCE(f.PRICESTART, 0) ELSE COALESCE(f.VALUEAFTER, 0) END, 0, CASE WHEN %1 THEN g.METHODID "
            "WHEN "
            "%2 THEN %3 ELSE f.METHODID END, CASE WHEN %1 THEN COALESCE(f.FIRSTPERCENT, 0) WHEN %2 THEN 0 "
            "ELSE "
            "COALESCE(f.PERCENT, 0) END, CASE WHEN %2 THEN 0 ELSE COALESCE(f.PERIODSUM, 0) END, CASE WHEN %2 "
            "THEN 0 ELSE COALESCE(f.VALUELASTYEAR, 0) END, CASE WHEN f.FIRSTRUN = 1 THEN NULL ELSE "
            "NULLIF(f.DIVISIONID, 0) END, CASE WHEN f.FIRSTRUN = 1 THEN COALESCE(g.COSTACCOUNTID, 0) ELSE "
            "COALESCE(f.LOSSACCOUNTID, 0) END, CASE WHEN f.FIRSTRUN = 1 THEN COALESCE(g.AMORTACCOUNTID, 0) "
            "ELSE COALESCE(f.AMORTACCOUNTID, 0) END, CASE WHEN f.FIRSTRUN = 1 THEN "
            "COALESCE(g.ASSETACCOUNTID, "
            "0) ELSE COALESCE(f.ASSETACCOUNTID, 0) END, 0, 0, f.PRICE FROM (SELECT f.ID, f.PRICE, "
            "f.PRICESTART, "
            "f.VALUEAFTER, f.METHODID, f.PERCENT, f.PERIODSUM, f.VALUELASTYEAR, f.FIRSTPERCENT, f.GROUPID, "
            "f.DIVISIONID, f.LOSSACCOUNTID, f.AMORTACCOUNTID, f.ASSETACCOUNTID, CASE WHEN EXISTS (SELECT 1 "
            "FROM AMORTDETAIL e WHERE e.ASSETID = f.ID) THEN 0 ELSE 1 END AS FIRSTRUN FROM FASSETS f WHERE "
            "%4 AND NOT EXISTS (SELECT 1 FROM memory.MAMORTDETAIL m WHERE m.ASSETID = f.ID)) f LEFT JOIN "
            "FAssetGroups g ON g.ID = f.GROUPID")
            .arg(grouped, noMethod)
            .arg(countryMethod)
            .arg(qualifying),
        QStringLiteral("f.ID"), params);
    CalcAmortMemoryLines(db);
    // The lines made here took their asset's price as they were read; those of a stored run take it now.
    RefreshAmortLookupPrices(db, true);
    return none;
}

void FlagCarriedAmortSplits(TDatabase& db)
{
    const TAmortRunHeader run = AmortMemoryRun(db);
    if (run.LastPeriodId <= 0)
        return;
    const QVariant start = AmortDateValue(run.Start);
    for (const QVariantList& v : db.ExecuteRows(
             QStringLiteral(
                 "SELECT d.ASSETID, d.PROJECTSUM, d.EXPENSESUM, d.FIRSTID FROM AMORTDETAIL d WHERE "
                 "d.AMORTID = ?"),
             {run.LastPeriodId})) {
        const QVariant firstId = v[3];
        const bool projects =
            v[1].toDouble() != 0 &&
            db.ExecuteScalar(
                  QStringLiteral("SELECT 1 FROM SPROJECTS s JOIN PROJECTS p ON p.ID = s.GROUPID WHERE "
                                 "s.DETAILID = ? AND s.MODULEID = ? AND s.FROMINVENTORY IS DISTINCT "
                                 "FROM 'Y' AND (p.ENDED >= ? OR p.ENDED IS NULL)"),
                  {firstId, SplitModule::Depreciation, start})
                .isValid();
        const bool costs =
            v[2].toDouble() != 0 &&
            db.ExecuteScalar(
                  QStringLiteral("SELECT 1 FROM SEXPENSES s JOIN EXPENSES e ON e.ID = s.GROUPID WHERE "
                                 "s.DETAILID = ? AND s.MODULEID = ? AND (e.ENDED >= ? OR e.ENDED IS "
                                 "NULL)"),
                  {firstId, SplitModule::Depreciation, start})
                .isValid();
        if (projects)
            db.Execute(QStringLiteral("UPDATE memory.MAMORTDETAIL SET PROJECTSUM = -1 WHERE ASSETID = ?"),
                       {v[0]});
        if (costs)
            db.Execute(QStringLiteral("UPDATE memory.MAMORTDETAIL SET EXPENSESUM = -1 WHERE ASSETID = ?"),
                       {v[0]});
    }
}

void RechainAmortRuns(TDatabase& db, int runId, int assetId, double valueAfter)
{
    const auto later = db.ExecuteRows(
        QStringLiteral(
            "SELECT d.ID, d.PERIODSUM, a.PeriodEnd FROM AMORTDETAIL d JOIN AMORT a ON a.ID = d.AMORTID "
            "WHERE d.AMORTID > ? AND d.ASSETID = ? ORDER BY d.AMORTID"),
        {runId, assetId});
    double running = valueAfter, before = valueAfter;
    for (const QVariantList& v : later) {
        before = running;
        running = RoundMoney(before - v[1].toDouble());
        db.Execute(QStringLiteral("UPDATE AMORTDETAIL SET VALUEBEFORE = ?, VALUEAFTER = ? WHERE ID = ?"),
                   {before, running, v[0]});
    }
    // The card copies the asset's latest line: it follows when that line was rewritten.
    if (!later.empty())
        db.Execute(QStringLiteral("UPDATE FASSETS SET VALUEBEFORE = ?, VALUEAFTER = ? WHERE ID = ? AND "
                                  "LASTAMORTDATE = ?"),
                   {before, running, assetId, AmortDateValue(AmortDate(later.back()[2]))});
}

bool AmortRunNeedsResave(TDatabase& db, int runId)
{
    const auto run = db.ExecuteRows(QStringLiteral("SELECT NOTOK FROM AMORT WHERE ID = ?"), {runId});
    if (run.empty())
        return false;
    if (run.front()[0].toString() == QLatin1String("X"))
        return true;
    qint64 lines = 0, assets = 0;
    for (const QVariantList& v : db.ExecuteRows(
             QStringLiteral(
                 "SELECT d.PRICE, f.PRICE FROM AMORTDETAIL d LEFT JOIN FASSETS f ON f.ID = d.ASSETID "
                 "WHERE d.AMORTID = ?"),
             {runId})) {
        lines += MoneyCents(v[0].toDouble());
        assets += MoneyCents(v[1].toDouble());
    }
    return lines != assets;
}

bool TakeAmortLock(TDatabase& db, TDocumentLock& lock, int runId, const QString& user, QString* holder)
{
    lock.Release();
    TTransaction unit(db);
    // Under the claim, two workstations never both find the company's run lock free.
    db.ClaimWrites(QStringLiteral("INUSE"));
    if (!AmortRunLocksFree(db, lock, runId, true, holder))
        return false;
    if (!lock.Lock(runId, user))
        return false;
    try {
        unit.Commit();
    } catch (...) {
        lock.Deamon->SetEnabled(false); // the row went with the unit
        throw;
    }
    return true;
}

bool AmortLockFreeForDelete(TDatabase& db, TDocumentLock& lock, int runId, QString* holder)
{
    TTransaction unit(db);
    db.ClaimWrites(QStringLiteral("INUSE"));
    if (!AmortRunLocksFree(db, lock, runId, false, holder))
        return false;
    unit.Commit();
    return true;
}

namespace {

TAmortBegin AmortRunRefused(const char* text)
{
    TAmortBegin b;
    b.Refusal = QLatin1String(text);
    return b;
}

} // namespace

TAmortBegin BeginNewAmortRun(TDatabase& db, const TAmortContext& c, TDocumentLock& lock, int shownRunId)
{
    if (c.Right == QLatin1String("-"))
        return AmortRunRefused(AmortText::NoRightNew);
    if (db.ExecuteScalar(QStringLiteral("SELECT ID FROM AMORT WHERE NOTOK = 'X'")).isValid())
        return AmortRunRefused(AmortText::PriorNotOkNew);
    TAmortBegin b;
    if (!TakeAmortLock(db, lock, shownRunId, c.User, &b.Holder)) {
        b.Refusal = QLatin1String(AmortText::LockedAfter);
        return b;
    }
    const auto refuse = [&](const char* text) {
        lock.Release();
        return AmortRunRefused(text);
    };
    if (!db.ExecuteScalar(QStringLiteral("SELECT ID FROM FASSETS")).isValid())
        return refuse(AmortText::NoAssets);
    const TAmortPeriod period = NewAmortPeriod(db, AmortPeriodMonths(db));
    // A run no financial year holds could not be posted; the user adds the year first.
    if (!period.InYear)
        return refuse(AmortText::NoYear);
    try {
        // The previous run's lines are the only stored ones a new run reads the FIRSTID of (for their
        // splits); a line an older version left without one takes its AUTO_ID.
        if (period.LastPeriodId > 0)
            db.Execute(QStringLiteral(
                           "UPDATE AMORTDETAIL SET FIRSTID = AUTO_ID WHERE AMORTID = ? AND FIRSTID IS NULL"),
                       {period.LastPeriodId});
        LoadNewAmortRun(db, c, period);
        FlagCarriedAmortSplits(db);
        b.HeaderRed = period.LastPeriodId > 0 && AmortRunNeedsResave(db, period.LastPeriodId);
        b.NoQualifyingAssets = UpdateAmortAssets(db, c);
    } catch (...) {
        lock.Release();
        throw;
    }
    return b;
}

TAmortBegin BeginEditAmortRun(TDatabase& db, const TAmortContext& c, TDocumentLock& lock, int runId)
{
    if (c.Right == QLatin1String("-"))
        return AmortRunRefused(AmortText::NoRightEdit);
    const auto run = db.ExecuteRows(QStringLiteral("SELECT PeriodStart FROM AMORT WHERE ID = ?"), {runId});
    if (run.empty()) {
        TAmortBegin b = AmortRunRefused(AmortText::DeletedAfter);
        return b;
    }
    if (db.ExecuteScalar(QStringLiteral("SELECT ID FROM AMORT WHERE ID < ? AND NOTOK = 'X'"), {runId})
            .isValid())
        return AmortRunRefused(AmortText::PriorNotOkEdit);
    TAmortBegin b;
    if (!TakeAmortLock(db, lock, runId, c.User, &b.Holder)) {
        b.Refusal = QLatin1String(AmortText::LockedAfter);
        return b;
    }
    try {
        db.Execute(QStringLiteral("UPDATE AMORTDETAIL SET FIRSTID = AUTO_ID WHERE FIRSTID IS NULL"));
        if (!LoadStoredAmortRun(db, runId)) {
            lock.Release();
            TAmortBegin gone = AmortRunRefused(AmortText::DeletedAfter);
            gone.DeletedStart = AmortDate(run.front()[0]);
            return gone;
        }
        b.NoQualifyingAssets = UpdateAmortAssets(db, c);
    } catch (...) {
        lock.Release();
        throw;
    }
    return b;
}

std::vector<int> AmortRunIds(TDatabase& db)
{
    std::vector<int> ids;
    for (const QVariantList& v : db.ExecuteRows(QStringLiteral("SELECT ID FROM AMORT ORDER BY ID")))
        ids.push_back(v[0].toInt());
    return ids;
}
