// The ledger reports over a company of a million journal lines spread over the chart of accounts,
// three departments and two financial years, each beside its floor in the same run:
// - a year's statement of accounts beside the plain grouped sum of the journal lines by account
//   (no date join), printing the ratio;
// - one account's general ledger for the year beside that account's plain sum;
// with the process's peak memory growth of each round (a copy of the journal would show as some
// hundred MB).

#include "app/uCompanyTemplate.h"
#include "bench/bMain.h"
#include "bench/reports/bReportCompany.h"
#include "bench/ledger/bPeakMemory.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormatSettings.h"
#include "reports/statements/uLedgerReports.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>

namespace {

const TDateTime LedgerBenchYearStart = EncodeDate(2014, 1, 1);
const TDateTime LedgerBenchYearEnd = EncodeDate(2014, 12, 31);
double StatementMs = 0, StatementFloorMs = 0, LedgerMs = 0, LedgerFloorMs = 0;

void BM_StatementOfAccountsYear(benchmark::State& state)
{
    std::size_t rows = 0;
    ReportBenchRun(state, StatementMs, [&](TReportBench& b) {
        TProfitRules rules = b.Rules;
        auto last = std::chrono::steady_clock::now();
        if (qEnvironmentVariableIsSet("LEDGER_BENCH_TRACE"))
            rules.OnStatement = [&last](const QString& sql, const QVariantList&) {
                std::fprintf(stderr, "%8.1f ms before: %s\n", ReportBenchMs(last), qPrintable(sql.left(90)));
                last = std::chrono::steady_clock::now();
            };
        rows = ComputeStatementOfAccounts(
                   b.Db, rules, {LedgerBenchYearStart, LedgerBenchYearEnd, {}, 0, b.Eur, false, false})
                   .Rows.size();
    });
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_StatementOfAccountsYear)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the journal lines summed by account, no date join.
void BM_StatementOfAccountsYear_GroupedSum(benchmark::State& state)
{
    ReportBenchRun(state, StatementFloorMs, [](TReportBench& b) {
        benchmark::DoNotOptimize(b.Db.ExecuteRows(
            QStringLiteral("select ACCOUNTID, sum(DEBIT), sum(CREDIT) from ENTRIES group by ACCOUNTID")));
    });
    state.counters["statement_ratio"] = StatementFloorMs > 0 ? StatementMs / StatementFloorMs : 0;
}
BENCHMARK(BM_StatementOfAccountsYear_GroupedSum)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GeneralLedgerOneAccountYear(benchmark::State& state)
{
    std::size_t lines = 0;
    ReportBenchRun(state, LedgerMs, [&](TReportBench& b) {
        TGeneralLedgerRequest request{LedgerBenchYearStart, LedgerBenchYearEnd, {}, 0, b.Eur, true};
        request.Account = LedgerAccountChoice(b.Db, b.OneAccount);
        TProfitRules rules = b.Rules;
        auto last = std::chrono::steady_clock::now();
        if (qEnvironmentVariableIsSet("LEDGER_BENCH_TRACE"))
            rules.OnStatement = [&last](const QString& sql, const QVariantList&) {
                std::fprintf(stderr, "%8.1f ms before: %s\n", ReportBenchMs(last), qPrintable(sql.left(300)));
                last = std::chrono::steady_clock::now();
            };
        lines = ComputeGeneralLedger(b.Db, rules, request).Lines.size();
    });
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_GeneralLedgerOneAccountYear)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the account's lines summed, no date join.
void BM_GeneralLedgerOneAccountYear_PlainSum(benchmark::State& state)
{
    ReportBenchRun(state, LedgerFloorMs, [](TReportBench& b) {
        benchmark::DoNotOptimize(b.Db.ExecuteRows(
            QStringLiteral("select sum(DEBIT), sum(CREDIT) from ENTRIES where ACCOUNTID = ?"),
            {b.OneAccount}));
    });
    state.counters["ledger_ratio"] = LedgerFloorMs > 0 ? LedgerMs / LedgerFloorMs : 0;
}
BENCHMARK(BM_GeneralLedgerOneAccountYear_PlainSum)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

ZOLBEK_BENCHMARK_MAIN()
