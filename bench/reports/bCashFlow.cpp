// A year's cash-flow classification over the shared company of a million journal lines, beside its
// floor in the same run: the plain sum of the money accounts' movements in that year. Two detail
// accounts are money accounts (line " RAHA"), one is excluded ("EI"), the rest are on one line per
// account type; every journal batch that touches a money account is classified. Printed: the
// classification's time, its ratio to the floor, its rows and the peak memory growth.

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

// The floor first, so that the classification prints its ratio.
void BM_CashFlow_MoneyAccountsSum(benchmark::State& state)
{
    CashBench();
    ReportBenchRun(state, CashFloorMs, [](TReportBench& b) {
        benchmark::DoNotOptimize(b.Db.ExecuteRows(
            QStringLiteral(
                "select e.ACCOUNTID, sum(e.DEBIT), sum(e.CREDIT) from ENTRIES e join BATCHES b on b.ID = "
                "e.BATCHID where e.ACCOUNTID in (%1) and b.\"DATE\" >= '2014-01-01' and b.\"DATE\" <= "
                "'2014-12-31' group by e.ACCOUNTID")
                .arg(BenchCashAccounts.join(QLatin1Char(',')))));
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
        if (qEnvironmentVariableIsSet("CASH_BENCH_TRACE"))
            rules.OnStatement = [&last](const QString& sql, const QVariantList&) {
                std::fprintf(stderr, "%8.1f ms before: %s\n", ReportBenchMs(last), qPrintable(sql.left(100)));
                last = std::chrono::steady_clock::now();
            };
        ClassifyCashFlows(b.Db, rules, CashYear);
    });
    state.counters["rows"] =
        CashBench()
            .Db.ExecuteScalar(QStringLiteral("select count(*) from memory.CashFlow1_Details"))
            .toDouble();
    state.counters["ratio"] = CashFloorMs > 0 ? ClassifyMs / CashFloorMs : 0;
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
        BuildCashRevenue(b.Db, rules, r);
    });
    state.counters["ratio"] = CashFloorMs > 0 ? RevenueMs / CashFloorMs : 0;
}
BENCHMARK(BM_CashRevenue_Year)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
