// A year's cash-flow classification over the shared company of a million journal lines, beside its
// floor in the same run: the plain sum of the money accounts' movements in that year. Two detail
// accounts are money accounts (line " RAHA"), one is excluded ("EI"), the rest are on one line per
// account type; every journal batch that touches a money account is classified. Printed: the
// classification's time, its ratio to the floor (of the means, and of the fastest rounds in wall and
// CPU time), its rows and the peak memory growth. REPORT_BENCH_LINES sets the journal's size.
//
// That floor reads the money accounts' entries only. The reports must also read, for each batch that
// moved cash, its other entries and share the cash over them by line (cash flow) or by account (cash
// income and expenditure): the fair floors do that in one plain statement each, and each report's
// figures are checked against its fair floor's.

#include "bench/reports/bFastestRun.h"
#include "bench/reports/bReportCompany.h"
#include "platform/db/uDatabase.h"
#include "reports/statements/uCashFlow.h"
#include "reports/statements/uCashRevenue.h"

#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace {

QStringList BenchCashAccounts;

TReportBench& CashBench()
{
    static TReportBench* bench = [] {
        TReportBench* b = &ReportBench();
        const auto line = [&](const QString& nr, int condition) {
            b->Db.Execute(
                QStringLiteral("insert into REPORTDESCS (REPORTID, NR, DESCRIPTION, TYPEID, FORMULA, "
                               "CONDITION, STYLE) values (2, ?, ?, 2, '', ?, 0)"),
                {nr, nr, condition});
            return int(b->Db.LastInsertId());
        };
        b->Db.Execute(QStringLiteral("delete from REPORTDESCS where REPORTID = 2"));
        const int cash = line(QStringLiteral(" RAHA"), 1);
        const int excluded = line(QStringLiteral("EI"), 5);
        int n = 0;
        for (const QVariantList& r : b->Db.ExecuteRows(QStringLiteral(
                 "select ID, TYPEID from ACCOUNTS where ISPARENT = 0 and ID > 1 order by ID"))) {
            int id = 0;
            if (n < 2) {
                id = cash;
                BenchCashAccounts << r[0].toString();
            } else if (n == 2) {
                id = excluded;
            } else {
                const QString nr = QStringLiteral("T%1").arg(r[1].toInt());
                id = b->Db
                         .ExecuteScalar(
                             QStringLiteral("select ID from REPORTDESCS where REPORTID = 2 and NR = ?"), {nr})
                         .toInt();
                if (id == 0)
                    id = line(nr, 1);
            }
            b->Db.Execute(QStringLiteral("update ACCOUNTS set CASHFLOWID = ? where ID = ?"), {id, r[0]});
            ++n;
        }
        b->Db.Execute(QStringLiteral("analyze"));
        return b;
    }();
    return *bench;
}

const TCashFlowPeriod CashYear = {EncodeDate(2014, 1, 1), EncodeDate(2014, 12, 31)};
double CashFloorMs = 0, ClassifyMs = 0, RevenueMs = 0;
// The fastest round of each in wall and thread CPU time: on a loaded machine the mean's ratio moves
// with the load, the fastest rounds' ratios much less.
TFastestRun CashFloorFastest, ClassifyFastest, RevenueFastest;

// A fair floor: its time and its figures by key.
struct TFairFloor {
    double Ms = 0;
    TFastestRun Fastest;
    std::map<QString, double> Sums;
};
TFairFloor LineFloor, AccountFloor;

void CashRatios(benchmark::State& state, double ms, const TFastestRun& run, const TFairFloor& fair)
{
    if (CashFloorMs > 0) {
        state.counters["ratio"] = ms / CashFloorMs;
        state.counters["fastest_ratio"] = run.Wall / CashFloorFastest.Wall;
        state.counters["cpu_ratio"] = run.Cpu / CashFloorFastest.Cpu;
    }
    if (fair.Sums.empty())
        return; // the fair floor was not run
    state.counters["fair_ratio"] = fair.Ms > 0 ? ms / fair.Ms : 0;
    state.counters["fair_fastest_ratio"] = run.Wall / fair.Fastest.Wall;
    state.counters["fair_cpu_ratio"] = run.Cpu / fair.Fastest.Cpu;
}

// The year's journal batches that moved cash, each one's other entries' share of that cash summed by
// key (an expression over the entry's account a). An entry off the cash and excluded lines takes its
// base amount, less the excluded entries' part in proportion (none when they leave nothing), and the
// batch's last such entry takes what the shares leave of the batch's net cash.
QString FairFloorSql(const QString& key)
{
    const QString base = QStringLiteral("(case when o.CREDIT <> 0 then o.CREDIT else -o.DEBIT end)");
    const QString part = QStringLiteral("(r.NR is null or (r.NR <> 'EI' and r.NR <> ' RAHA'))");
    const QString factor =
        QStringLiteral("(case when ei is null then 1 when coalesce(os, 0) = 0 then 0 else 1 + ei / os end)");
    return QStringLiteral(
               "select k, sum(base * %4 + case when id = lastid then net - %4 * coalesce(os, 0) else 0 "
               "end) from (select %1 as k, %5 as part, o.ID as id, %2 as base, sum(case when r.NR = ' "
               "RAHA' then o.DEBIT - o.CREDIT end) over w as net, sum(case when %5 then %2 end) over w as "
               "os, sum(case when r.NR = 'EI' then %2 end) over w as ei, max(case when %5 then o.ID end) "
               "over w as lastid from (select distinct e.BATCHID as id from ENTRIES e cross join BATCHES b "
               "where b.ID = e.BATCHID and e.ACCOUNTID in (%3) and b.\"DATE\" >= '2014-01-01' and "
               "b.\"DATE\" <= '2014-12-31' and b.MODULEID = 'P' and (b.METADATAID is null or "
               "b.METADATAID = 0)) c join ENTRIES o on o.BATCHID = c.id join ACCOUNTS a on a.ID = "
               "o.ACCOUNTID left join REPORTDESCS r on r.ID = a.CASHFLOWID window w as (partition by "
               "o.BATCHID)) where part group by k")
        .arg(key, base, BenchCashAccounts.join(QLatin1Char(',')), factor, part);
}

void RunFairFloor(benchmark::State& state, TFairFloor& floor, const QString& key)
{
    CashBench();
    if (qEnvironmentVariableIsSet("CASH_BENCH_TRACE"))
        for (const QVariantList& r :
             CashBench().Db.ExecuteRows(QStringLiteral("explain query plan ") + FairFloorSql(key)))
            std::fprintf(stderr, "    %s\n", qPrintable(r.value(3).toString()));
    ReportBenchRun(state, floor.Ms, [&](TReportBench& b) {
        floor.Fastest.Measure([&] {
            floor.Sums.clear();
            for (const QVariantList& r : b.Db.ExecuteRows(FairFloorSql(key)))
                floor.Sums[r.value(0).toString()] = r.value(1).toDouble();
        });
    });
}

// A report's figures against its fair floor's: each report row is at cents, so a key may differ by
// half a cent per row; a batch counted twice or left out differs by far more.
void CheckAgainstFloor(benchmark::State& state, const TFairFloor& floor,
                       const std::map<QString, double>& sums, double rows)
{
    if (floor.Sums.empty())
        return; // the fair floor was not run
    double worst = 0;
    for (const auto& [key, sum] : floor.Sums) {
        const auto it = sums.find(key);
        worst = std::max(worst, std::fabs((it == sums.end() ? 0 : it->second) - sum));
    }
    for (const auto& [key, sum] : sums)
        if (!floor.Sums.count(key))
            worst = std::max(worst, std::fabs(sum));
    state.counters["floor_max_diff"] = worst;
    if (qEnvironmentVariableIsSet("CASH_BENCH_TRACE"))
        for (const auto& [key, sum] : floor.Sums)
            std::fprintf(stderr, "%s floor %.2f report %.2f\n", qPrintable(key), sum,
                         sums.count(key) ? sums.at(key) : 0.0);
    if (worst > 0.005 * rows + 0.01)
        state.SkipWithError("the report's figures differ from its fair floor's");
}

// The floor first, so that the classification prints its ratio.
void BM_CashFlow_MoneyAccountsSum(benchmark::State& state)
{
    CashBench();
    ReportBenchRun(state, CashFloorMs, [](TReportBench& b) {
        CashFloorFastest.Measure([&] {
            benchmark::DoNotOptimize(b.Db.ExecuteRows(
                QStringLiteral(
                    "select e.ACCOUNTID, sum(e.DEBIT), sum(e.CREDIT) from ENTRIES e join BATCHES b on b.ID "
                    "= e.BATCHID where e.ACCOUNTID in (%1) and b.\"DATE\" >= '2014-01-01' and b.\"DATE\" "
                    "<= '2014-12-31' group by e.ACCOUNTID")
                    .arg(BenchCashAccounts.join(QLatin1Char(',')))));
        });
    });
}
BENCHMARK(BM_CashFlow_MoneyAccountsSum)->Unit(benchmark::kMillisecond)->Iterations(3);

// The fair floors, by cash-flow line and by account.
void BM_CashFlow_FairFloorByLine(benchmark::State& state)
{
    RunFairFloor(state, LineFloor, QStringLiteral("a.CASHFLOWID"));
}
BENCHMARK(BM_CashFlow_FairFloorByLine)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CashRevenue_FairFloorByAccount(benchmark::State& state)
{
    RunFairFloor(state, AccountFloor, QStringLiteral("a.CODE"));
}
BENCHMARK(BM_CashRevenue_FairFloorByAccount)->Unit(benchmark::kMillisecond)->Iterations(3);

// CASH_BENCH_TRACE prints each statement of a report with the time of the one before; set to "plan",
// with its query plan too.
void TraceStatements(TReportBench& b, TProfitRules& rules)
{
    if (!qEnvironmentVariableIsSet("CASH_BENCH_TRACE"))
        return;
    const bool plan = qEnvironmentVariable("CASH_BENCH_TRACE") == QLatin1String("plan");
    auto last = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    auto lastCpu = std::make_shared<double>(TFastestRun::CpuMs());
    rules.OnStatement = [&b, last, lastCpu, plan](const QString& sql, const QVariantList& params) {
        const double cpu = TFastestRun::CpuMs();
        std::fprintf(stderr, "%8.1f ms (%.1f ms CPU) before: %s\n", ReportBenchMs(*last), cpu - *lastCpu,
                     qPrintable(sql.left(100)));
        if (plan && !sql.startsWith(QLatin1String("UPDATE")))
            for (const QVariantList& r :
                 b.Db.ExecuteRows(QStringLiteral("explain query plan ") + sql, params))
                std::fprintf(stderr, "    %s\n", qPrintable(r.value(3).toString()));
        *last = std::chrono::steady_clock::now();
        *lastCpu = TFastestRun::CpuMs();
    };
}

void BM_CashFlow_ClassifyYear(benchmark::State& state)
{
    CashBench();
    ReportBenchRun(state, ClassifyMs, [](TReportBench& b) {
        TProfitRules rules = b.Rules;
        rules.Country = QStringLiteral("FI");
        TraceStatements(b, rules);
        ClassifyFastest.Measure([&] { ClassifyCashFlows(b.Db, rules, CashYear); });
    });
    TDatabase& db = CashBench().Db;
    const double rows =
        db.ExecuteScalar(QStringLiteral("select count(*) from memory.CashFlow1_Details")).toDouble();
    state.counters["rows"] = rows;
    std::map<QString, double> sums;
    for (const TCashFlowSum& s : ReadCashFlowSummary(db))
        if (s.CashFlowId)
            sums[QString::number(*s.CashFlowId)] = s.Summa;
    CheckAgainstFloor(state, LineFloor, sums, rows);
    CashRatios(state, ClassifyMs, ClassifyFastest, LineFloor);
}
BENCHMARK(BM_CashFlow_ClassifyYear)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CashRevenue_Year(benchmark::State& state)
{
    CashBench();
    ReportBenchRun(state, RevenueMs, [](TReportBench& b) {
        TProfitRules rules = b.Rules;
        rules.Country = QStringLiteral("FI");
        TraceStatements(b, rules);
        TCashRevenueRequest r;
        r.Period = CashYear;
        RevenueFastest.Measure([&] { BuildCashRevenue(b.Db, rules, r); });
    });
    TDatabase& db = CashBench().Db;
    std::map<QString, double> sums;
    for (const TCashRevenueTotal& t : ReadCashRevenueTotals(db, TCashRevenueRequest{}))
        sums[t.KontoKood] = t.Summa1;
    CheckAgainstFloor(state, AccountFloor, sums,
                      db.ExecuteScalar(QStringLiteral("select count(*) from memory.Ccrep")).toDouble());
    CashRatios(state, RevenueMs, RevenueFastest, AccountFloor);
}
BENCHMARK(BM_CashRevenue_Year)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
