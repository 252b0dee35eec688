// A year's cash-flow classification over the shared company of a million journal lines, beside its
// floor in the same run: the plain sum of the money accounts' movements in that year. Two detail
// accounts are money accounts (line " RAHA"), one is excluded ("EI"), the rest are on one line per
// account type; every journal batch that touches a money account is classified. Printed: the
// classification's time, its ratio to the floor (of the means, and of the fastest rounds in wall and
// CPU time), its rows and the peak memory growth. REPORT_BENCH_LINES sets the journal's size.

#include "bench/reports/bFastestRun.h"
#include "bench/reports/bReportCompany.h"
#include "platform/db/uDatabase.h"
#include "reports/statements/uCashFlow.h"
#include "reports/statements/uCashRevenue.h"

#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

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

void CashRatios(benchmark::State& state, double ms, const TFastestRun& run)
{
    state.counters["ratio"] = CashFloorMs > 0 ? ms / CashFloorMs : 0;
    state.counters["fastest_ratio"] = run.Wall / CashFloorFastest.Wall;
    state.counters["cpu_ratio"] = run.Cpu / CashFloorFastest.Cpu;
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

void BM_CashFlow_ClassifyYear(benchmark::State& state)
{
    CashBench();
    ReportBenchRun(state, ClassifyMs, [](TReportBench& b) {
        TProfitRules rules = b.Rules;
        rules.Country = QStringLiteral("FI");
        auto last = std::chrono::steady_clock::now();
        double lastCpu = TFastestRun::CpuMs();
        // CASH_BENCH_TRACE prints each statement with the time of the one before; set to "plan", with
        // its query plan too.
        const bool plan = qEnvironmentVariable("CASH_BENCH_TRACE") == QLatin1String("plan");
        if (qEnvironmentVariableIsSet("CASH_BENCH_TRACE"))
            rules.OnStatement = [&b, &last, &lastCpu, plan](const QString& sql, const QVariantList& params) {
                const double cpu = TFastestRun::CpuMs();
                std::fprintf(stderr, "%8.1f ms (%.1f ms CPU) before: %s\n", ReportBenchMs(last),
                             cpu - lastCpu, qPrintable(sql.left(100)));
                if (plan && !sql.startsWith(QLatin1String("UPDATE")))
                    for (const QVariantList& r :
                         b.Db.ExecuteRows(QStringLiteral("explain query plan ") + sql, params))
                        std::fprintf(stderr, "    %s\n", qPrintable(r.value(3).toString()));
                last = std::chrono::steady_clock::now();
                lastCpu = TFastestRun::CpuMs();
            };
        ClassifyFastest.Measure([&] { ClassifyCashFlows(b.Db, rules, CashYear); });
    });
    state.counters["rows"] =
        CashBench()
            .Db.ExecuteScalar(QStringLiteral("select count(*) from memory.CashFlow1_Details"))
            .toDouble();
    CashRatios(state, ClassifyMs, ClassifyFastest);
}
BENCHMARK(BM_CashFlow_ClassifyYear)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CashRevenue_Year(benchmark::State& state)
{
    CashBench();
    ReportBenchRun(state, RevenueMs, [](TReportBench& b) {
        TProfitRules rules = b.Rules;
        rules.Country = QStringLiteral("FI");
        TCashRevenueRequest r;
        r.Period = CashYear;
        RevenueFastest.Measure([&] { BuildCashRevenue(b.Db, rules, r); });
    });
    CashRatios(state, RevenueMs, RevenueFastest);
}
BENCHMARK(BM_CashRevenue_Year)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
