// The income statement and the balance sheet over a company of a million journal lines spread over
// the chart of accounts, three departments and two financial years, each beside its floor in the
// same run: the grouped sum of the journal lines by account without the date join. Printed: the
// balance sheet at a date alone and with a comparison date, and a year's income statement, with
// their ratios to the floor and the peak memory growth of each round.
//
// Then the profit routine's figures for every account of the chart over the balance sheet's period,
// asked one account at a time (GetAccountBalance) and all at once (GetAccountBalances), beside their
// floor: every account's sums over the same dates in one grouped statement joined to BATCHES. One
// account's figure (the revenue and cost accounts' result) is also measured alone, beside its own
// floor: the two types' sums over the same dates in one plain statement; the calls one account at a
// time are set beside that floor once per call too.

#include "app/uCompanyTemplate.h"
#include "bench/bMain.h"
#include "bench/reports/bReportCompany.h"
#include "bench/ledger/bPeakMemory.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormatSettings.h"
#include "reports/statements/uFinancialStatements.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <sqlite3.h>

namespace {

using TFinBench = TReportBench;

// The shared company with the two statements' layouts added once: one line per account type and
// code's first digit, a total per layout.
TFinBench& FinBench()
{
    static TFinBench* bench = [] {
        TFinBench* b = &ReportBench();
        const auto addLine = [&](int report, const QString& nr, int type, const QString& formula) {
            b->Db.Execute(
                QStringLiteral("insert into REPORTDESCS (REPORTID, NR, DESCRIPTION, TYPEID, FORMULA, "
                               "CONDITION, STYLE) values (?, ?, ?, ?, ?, 2, 0)"),
                {report, nr, nr, type, formula});
            return int(b->Db.LastInsertId());
        };
        for (const QVariantList& r : b->Db.ExecuteRows(
                 QStringLiteral("select ID, TYPEID, CODE from ACCOUNTS where ID > 1 order by ID"))) {
            const int type = r[1].toInt();
            const QString nr = QStringLiteral("T%1_%2").arg(type).arg(r[2].toString().left(1));
            const int report = type < 2 ? 1 : 0;
            int id =
                b->Db
                    .ExecuteScalar(QStringLiteral("select ID from REPORTDESCS where REPORTID = ? and NR = ?"),
                                   {report, nr})
                    .toInt();
            if (id == 0)
                id = addLine(report, nr, 2, QString());
            b->Db.Execute(QStringLiteral("update ACCOUNTS set REPORTDESCID = ? where ID = ?"), {id, r[0]});
        }
        for (int report : {0, 1}) {
            QString formula;
            for (const QVariantList& r : b->Db.ExecuteRows(
                     QStringLiteral("select NR from REPORTDESCS where REPORTID = ? order by NR"), {report}))
                formula += QStringLiteral("+#") + r[0].toString();
            addLine(report, QStringLiteral("ZZ"), 3, formula.mid(1));
        }
        b->Db.Execute(QStringLiteral("analyze"));
        return b;
    }();
    return *bench;
}

// A round over the company with its layouts.
void FinBenchRun(benchmark::State& state, double& ms, const std::function<void(TFinBench&)>& round)
{
    FinBench();
    ReportBenchRun(state, ms, round);
}

double BalanceMs = 0, BalanceComparisonMs = 0, IncomeMs = 0, FloorMs = 0;

// The statements run as outside Estonia (the profit rows from the accounts' own scan) unless the
// benchmark's name says Estonia (the profit rows from the profit routine).
bool FinEstonia = false;

TFinancialRequest FinRequest(TFinBench& b, int reportId)
{
    TFinancialRequest r;
    r.ReportId = reportId;
    r.CurrencyId = b.Eur;
    if (reportId == slBalanceSheet)
        r.Main.To = EncodeDate(2014, 6, 30);
    else
        r.Main = {EncodeDate(2014, 1, 1), EncodeDate(2014, 12, 31)};
    return r;
}

// With FIN_BENCH_TRACE set, every statement of the profit routine is printed with the time since the
// one before; set to "plan", with its query plan.
void FinTrace(TFinBench& b, TProfitRules& rules, std::chrono::steady_clock::time_point& last)
{
    if (!qEnvironmentVariableIsSet("FIN_BENCH_TRACE"))
        return;
    const bool plan = qEnvironmentVariable("FIN_BENCH_TRACE") == QLatin1String("plan");
    rules.OnStatement = [&b, &last, plan](const QString& sql, const QVariantList& params) {
        std::fprintf(stderr, "%8.1f ms before: %s\n", ReportBenchMs(last), qPrintable(sql.left(120)));
        if (plan)
            for (const QVariantList& r :
                 b.Db.ExecuteRows(QStringLiteral("explain query plan ") + sql, params))
                std::fprintf(stderr, "    %s\n", qPrintable(r.value(3).toString()));
        last = std::chrono::steady_clock::now();
    };
}

void FinStatement(benchmark::State& state, double& ms,
                  const std::function<TFinancialRequest(TFinBench&)>& make)
{
    std::size_t lines = 0;
    FinBenchRun(state, ms, [&](TFinBench& b) {
        TProfitRules rules = b.Rules;
        if (!FinEstonia)
            rules.Country = QStringLiteral("FI");
        auto last = std::chrono::steady_clock::now();
        FinTrace(b, rules, last);
        lines = ComputeFinancialStatement(b.Db, rules, make(b)).Summary.size();
    });
    state.counters["lines"] = double(lines);
}

// The floor first, so that each statement prints its ratio.
void BM_Statements_GroupedSum(benchmark::State& state)
{
    FinBenchRun(state, FloorMs, [](TFinBench& b) {
        benchmark::DoNotOptimize(b.Db.ExecuteRows(
            QStringLiteral("select ACCOUNTID, sum(DEBIT), sum(CREDIT) from ENTRIES group by ACCOUNTID")));
    });
}
BENCHMARK(BM_Statements_GroupedSum)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BalanceSheetAtDate(benchmark::State& state)
{
    FinStatement(state, BalanceMs, [](TFinBench& b) { return FinRequest(b, slBalanceSheet); });
    state.counters["ratio"] = FloorMs > 0 ? BalanceMs / FloorMs : 0;
}
BENCHMARK(BM_BalanceSheetAtDate)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BalanceSheetWithComparison(benchmark::State& state)
{
    FinStatement(state, BalanceComparisonMs, [](TFinBench& b) {
        TFinancialRequest r = FinRequest(b, slBalanceSheet);
        r.Comparison = TFinancialPeriod{0, EncodeDate(2013, 12, 31)};
        return r;
    });
    state.counters["ratio"] = FloorMs > 0 ? BalanceComparisonMs / FloorMs : 0;
}
BENCHMARK(BM_BalanceSheetWithComparison)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IncomeStatementYear(benchmark::State& state)
{
    FinStatement(state, IncomeMs, [](TFinBench& b) { return FinRequest(b, slIncomeStatement); });
    state.counters["ratio"] = FloorMs > 0 ? IncomeMs / FloorMs : 0;
}
BENCHMARK(BM_IncomeStatementYear)->Unit(benchmark::kMillisecond)->Iterations(3);

double EstoniaMs = 0;
void BM_BalanceSheetAtDate_Estonia(benchmark::State& state)
{
    FinEstonia = true;
    FinStatement(state, EstoniaMs, [](TFinBench& b) { return FinRequest(b, slBalanceSheet); });
    FinEstonia = false;
    state.counters["ratio"] = FloorMs > 0 ? EstoniaMs / FloorMs : 0;
}
BENCHMARK(BM_BalanceSheetAtDate_Estonia)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Account balances ----------------------------------------------------------------------------

const TDateTime BalancesFrom = EncodeDate(2014, 1, 1);
const TDateTime BalancesTo = EncodeDate(2014, 6, 30);
double BalancesFloorMs = 0, BalancesEachMs = 0, BalancesBatchMs = 0, BalancesOneFloorMs = 0,
       BalancesOneMs = 0;
// The one-account routine's figures, for the batch to be checked against.
std::map<QString, double> BalancesEach;

std::vector<QString> FinAccountCodes(TFinBench& b)
{
    std::vector<QString> codes;
    for (const QVariantList& r : b.Db.ExecuteRows(QStringLiteral("select CODE from ACCOUNTS order by CODE")))
        codes.push_back(r[0].toString());
    return codes;
}

// A floor over the balances' window: one plain statement given the window's two dates.
void BalancesFloorRun(benchmark::State& state, double& ms, const QString& sql)
{
    FinBenchRun(state, ms, [&](TFinBench& b) {
        benchmark::DoNotOptimize(
            b.Db.ExecuteRows(sql, {DateToIsoText(BalancesFrom), DateToIsoText(BalancesTo)}));
    });
}

void BM_AccountBalances_GroupedSum(benchmark::State& state)
{
    BalancesFloorRun(
        state, BalancesFloorMs,
        QStringLiteral("select e.ACCOUNTID, sum(e.DEBIT), sum(e.CREDIT) from ENTRIES e join BATCHES h on "
                       "h.ID = e.BATCHID where h.\"DATE\" >= ? and h.\"DATE\" <= ? group by e.ACCOUNTID"));
}
BENCHMARK(BM_AccountBalances_GroupedSum)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of one ordinary account's figure: the revenue and cost accounts' sums in one statement.
void BM_AccountBalances_OneAccountSum(benchmark::State& state)
{
    BalancesFloorRun(
        state, BalancesOneFloorMs,
        QStringLiteral("select a.TYPEID, sum(e.DEBIT), sum(e.CREDIT) from ENTRIES e join BATCHES h "
                       "on h.ID = e.BATCHID join ACCOUNTS a on a.ID = e.ACCOUNTID where h.\"DATE\" "
                       ">= ? and h.\"DATE\" <= ? and a.TYPEID in (2, 3) group by a.TYPEID"));
}
BENCHMARK(BM_AccountBalances_OneAccountSum)->Unit(benchmark::kMillisecond)->Iterations(3);

// One ordinary account's figure, as a single balance asks it.
void BM_AccountBalances_OneAccount(benchmark::State& state)
{
    FinBenchRun(state, BalancesOneMs, [](TFinBench& b) {
        const QString code =
            b.Db.ExecuteScalar(QStringLiteral("select CODE from ACCOUNTS where ID = ?"), {b.OneAccount})
                .toString();
        TProfitRules rules = b.Rules;
        auto last = std::chrono::steady_clock::now();
        FinTrace(b, rules, last);
        benchmark::DoNotOptimize(GetAccountBalance(b.Db, rules, code, 0, BalancesFrom, BalancesTo, 1, b.Eur));
    });
    state.counters["ratio"] = BalancesOneFloorMs > 0 ? BalancesOneMs / BalancesOneFloorMs : 0;
    state.counters["ratio_all_accounts_floor"] = BalancesFloorMs > 0 ? BalancesOneMs / BalancesFloorMs : 0;
}
BENCHMARK(BM_AccountBalances_OneAccount)->Unit(benchmark::kMillisecond)->Iterations(3);

// One call per account, as a list of every account's balance asked it before the batch.
void BM_AccountBalances_EachAccount(benchmark::State& state)
{
    std::size_t calls = 0;
    FinBenchRun(state, BalancesEachMs, [&](TFinBench& b) {
        const std::vector<QString> codes = FinAccountCodes(b);
        calls = codes.size();
        TProfitRules rules = b.Rules;
        auto last = std::chrono::steady_clock::now();
        FinTrace(b, rules, last);
        for (const QString& code : codes)
            BalancesEach[code] = GetAccountBalance(b.Db, rules, code, 0, BalancesFrom, BalancesTo, 1, b.Eur);
    });
    state.counters["accounts"] = double(calls);
    state.counters["ms_per_call"] = calls > 0 ? BalancesEachMs / double(calls) : 0;
    state.counters["ratio"] = BalancesFloorMs > 0 ? BalancesEachMs / BalancesFloorMs : 0;
    // Beside one account's own floor once per call: each call sums the window again, as its floor does.
    state.counters["ratio_per_call"] =
        BalancesOneFloorMs > 0 && calls > 0 ? BalancesEachMs / (double(calls) * BalancesOneFloorMs) : 0;
}
BENCHMARK(BM_AccountBalances_EachAccount)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AccountBalances_OneBatch(benchmark::State& state)
{
    TAccountBalances figures;
    FinBenchRun(state, BalancesBatchMs, [&](TFinBench& b) {
        std::vector<TAccountBalanceAsk> asks;
        for (const QString& code : FinAccountCodes(b))
            asks.push_back({code, 1});
        TProfitRules rules = b.Rules;
        auto last = std::chrono::steady_clock::now();
        FinTrace(b, rules, last);
        figures = GetAccountBalances(b.Db, rules, asks, 0, BalancesFrom, BalancesTo, b.Eur);
    });
    for (const auto& [code, figure] : BalancesEach)
        if (std::abs(figures[{code, 1}] - figure) > 0.005)
            state.SkipWithError("The batch's figure differs from the one-account routine's");
    state.counters["ratio"] = BalancesFloorMs > 0 ? BalancesBatchMs / BalancesFloorMs : 0;
    state.counters["ratio_to_each"] = BalancesBatchMs > 0 ? BalancesEachMs / BalancesBatchMs : 0;
}
BENCHMARK(BM_AccountBalances_OneBatch)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
