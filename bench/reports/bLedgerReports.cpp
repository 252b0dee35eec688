// The ledger reports over a company of a million journal lines spread over the chart of accounts,
// three departments and two financial years, each beside its floor in the same run:
// - a year's statement of accounts beside the plain grouped sum of the year's journal lines by
//   account (joined to their transactions by the date range), printing the ratio, and beside
//   ledger-cli's balance of the same postings when `ledger` is on PATH (skipped otherwise);
// - the general ledger for the year of an account as busy as any beside its lines read by plain SQL;
// - the same general ledger for the last half of the year and for the year, each in turns with its
//   floor (the account's opening sum and its lines of the range by plain SQL, stepped through without
//   a list of values per row), in thread processor time, with the growth from the half year;
// - the statement and its floor measured in turns, round after round, with the spread of their ratios
//   (on a loaded machine the rounds of one benchmark and of the next see different loads);
// with the process's peak memory growth of each round (a copy of the journal would show as some
// hundred MB).

#include "bench/bMain.h"
#include "bench/reports/bFastestRun.h"
#include "bench/reports/bReportCompany.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uRowReading.h"
#include "platform/rtl/uMath.h"
#include "reports/statements/uLedgerReports.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const TDateTime LedgerBenchYearStart = EncodeDate(2014, 1, 1);
const TDateTime LedgerBenchYearEnd = EncodeDate(2014, 12, 31);
double StatementMs = 0, StatementFloorMs = 0, LedgerMs = 0, LedgerFloorMs = 0;
// The balance-sheet accounts' year-end balances (debit less credit) of the last statement, by code,
// but the profit accounts'.
std::map<QString, double> StatementEndings;

// Prints each statement's time before it and its text's start when LEDGER_BENCH_TRACE is set.
TProfitRules TracedRules(const TReportBench& b, std::chrono::steady_clock::time_point& last)
{
    TProfitRules rules = b.Rules;
    if (qEnvironmentVariableIsSet("LEDGER_BENCH_TRACE"))
        rules.OnStatement = [&last](const QString& sql, const QVariantList&) {
            std::fprintf(stderr, "%8.1f ms before: %s\n", ReportBenchMs(last), qPrintable(sql.left(300)));
            last = std::chrono::steady_clock::now();
        };
    return rules;
}

void BM_StatementOfAccountsYear(benchmark::State& state)
{
    std::size_t rows = 0;
    ReportBenchRun(state, StatementMs, [&](TReportBench& b) {
        auto last = std::chrono::steady_clock::now();
        const TStatementOfAccounts statement = ComputeStatementOfAccounts(
            b.Db, TracedRules(b, last),
            {LedgerBenchYearStart, LedgerBenchYearEnd, {}, 0, b.Eur, false, false});
        rows = statement.Rows.size();
        // The profit accounts' rows show the results gathered, not their own postings.
        const int current = ProfitAccountSettingId(b.Db, "cppa"),
                  previous = ProfitAccountSettingId(b.Db, "pppa");
        StatementEndings.clear();
        for (const TStatementRow& row : statement.Rows)
            if (row.TypeId < 2 && !row.IsParent && row.AccountId != current && row.AccountId != previous)
                StatementEndings[row.Code] += row.EndingDebit - row.EndingCredit;
    });
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_StatementOfAccountsYear)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the year's journal lines summed by account, joined to their transactions by the date.
void StatementFloor(TReportBench& b)
{
    benchmark::DoNotOptimize(b.Db.ExecuteRows(
        QStringLiteral("select e.ACCOUNTID, sum(e.DEBIT), sum(e.CREDIT) from ENTRIES e"
                       " join BATCHES b on b.ID = e.BATCHID where b.\"DATE\" >= ? and b.\"DATE\" <= ?"
                       " group by e.ACCOUNTID"),
        {DateToIsoText(LedgerBenchYearStart), DateToIsoText(LedgerBenchYearEnd)}));
}

void BM_StatementOfAccountsYear_GroupedSum(benchmark::State& state)
{
    ReportBenchRun(state, StatementFloorMs, StatementFloor);
    state.counters["statement_ratio"] = StatementFloorMs > 0 ? StatementMs / StatementFloorMs : 0;
}
BENCHMARK(BM_StatementOfAccountsYear_GroupedSum)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor and the statement in turns, one pair a round: the ratio of each round (wall and thread
// CPU time), their lowest, middle and highest, and the ratio of the fastest runs.
void BM_StatementOfAccountsYear_InTurns(benchmark::State& state)
{
    TReportBench& b = ReportBench();
    const TStatementRequest request{LedgerBenchYearStart, LedgerBenchYearEnd, {}, 0, b.Eur, false, false};
    StatementFloor(b); // unmeasured: both read the file's pages once before the rounds
    benchmark::DoNotOptimize(ComputeStatementOfAccounts(b.Db, b.Rules, request));
    TFastestRun fastestStatement, fastestFloor;
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        TFastestRun statement, floor; // one run each: this round's times
        floor.Measure([&] { StatementFloor(b); });
        statement.Measure(
            [&] { benchmark::DoNotOptimize(ComputeStatementOfAccounts(b.Db, b.Rules, request)); });
        wall.push_back(statement.Wall / floor.Wall);
        cpu.push_back(statement.Cpu / floor.Cpu);
        for (auto [into, run] :
             {std::pair{&fastestStatement, &statement}, std::pair{&fastestFloor, &floor}}) {
            into->Wall = std::min(into->Wall, run->Wall);
            into->Cpu = std::min(into->Cpu, run->Cpu);
        }
    }
    const auto spread = [&](std::vector<double> ratios, const char* name) {
        if (ratios.empty())
            return;
        std::sort(ratios.begin(), ratios.end());
        state.counters[std::string(name) + "_min"] = ratios.front();
        state.counters[std::string(name) + "_mid"] = ratios[ratios.size() / 2];
        state.counters[std::string(name) + "_max"] = ratios.back();
    };
    spread(wall, "ratio");
    spread(cpu, "cpu_ratio");
    state.counters["statement_ms"] = fastestStatement.Wall;
    state.counters["floor_ms"] = fastestFloor.Wall;
    state.counters["fastest_ratio"] = fastestStatement.Wall / fastestFloor.Wall;
    state.counters["fastest_cpu_ratio"] = fastestStatement.Cpu / fastestFloor.Cpu;
}
BENCHMARK(BM_StatementOfAccountsYear_InTurns)->Unit(benchmark::kMillisecond)->Iterations(9);

// The same postings as a ledger-cli journal, one transaction a batch, the accounts named by code.
QString LedgerCliJournal(TReportBench& b)
{
    const QString path = b.Dir.filePath(QStringLiteral("journal.ledger"));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        qFatal("cannot write %s", qPrintable(path));
    QTextStream out(&file);
    int batch = -1;
    for (const QVariantList& r :
         b.Db.ExecuteRows(QStringLiteral("select b.ID, b.\"DATE\", a.CODE, e.DEBIT - e.CREDIT from ENTRIES e"
                                         " join BATCHES b on b.ID = e.BATCHID join ACCOUNTS a on a.ID = "
                                         "e.ACCOUNTID order by b.ID, e.NR"))) {
        if (r[0].toInt() != batch) {
            batch = r[0].toInt();
            out << '\n' << r[1].toString().left(10).replace(QLatin1Char('-'), QLatin1Char('/')) << " bench\n";
        }
        out << "    A:" << r[2].toString() << "  " << QString::number(r[3].toDouble(), 'f', 2) << '\n';
    }
    return path;
}

// ledger-cli's balance of every account over the same postings, beside the statement of the year.
// The balance-sheet accounts' balances are compared with the statement's year-end balances.
void BM_StatementOfAccountsYear_LedgerCli(benchmark::State& state)
{
    const QString ledger = QStandardPaths::findExecutable(QStringLiteral("ledger"));
    if (ledger.isEmpty()) {
        state.SkipWithError("skipped: ledger-cli (`ledger`) is not on PATH");
        return;
    }
    const QString journal = LedgerCliJournal(ReportBench());
    double ms = 0;
    QByteArray output;
    for (auto _ : state) {
        QProcess process;
        const auto start = std::chrono::steady_clock::now();
        process.start(ledger,
                      {QStringLiteral("-f"), journal, QStringLiteral("balance"), QStringLiteral("--flat"),
                       QStringLiteral("--no-total"), QStringLiteral("--balance-format"),
                       QStringLiteral("%(account)\t%(quantity(scrub(display_total)))\n")});
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            qFatal("ledger failed: %s", process.readAllStandardError().constData());
        ms = ReportBenchMs(start);
        output = process.readAllStandardOutput();
    }
    std::map<QString, double> balances;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 2 && parts[0].startsWith("A:"))
            balances[QString::fromUtf8(parts[0].mid(2))] = parts[1].toDouble();
    }
    int differing = 0;
    for (const auto& [code, ending] : StatementEndings)
        if (RoundMoney(balances[code]) != RoundMoney(ending)) {
            std::fprintf(stderr, "account %s: statement %.2f, ledger-cli %.2f\n", qPrintable(code), ending,
                         balances[code]);
            ++differing;
        }
    state.counters["ledger_cli_ms"] = ms;
    state.counters["ledger_cli_over_statement"] = StatementMs > 0 ? ms / StatementMs : 0;
    state.counters["balances_compared"] = double(StatementEndings.size());
    state.counters["balances_differing"] = double(differing);
}
BENCHMARK(BM_StatementOfAccountsYear_LedgerCli)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GeneralLedgerOneAccountYear(benchmark::State& state)
{
    std::size_t lines = 0;
    ReportBenchRun(state, LedgerMs, [&](TReportBench& b) {
        TGeneralLedgerRequest request{LedgerBenchYearStart, LedgerBenchYearEnd, {}, 0, b.Eur, true};
        request.Account = LedgerAccountChoice(b.Db, b.OneAccount);
        auto last = std::chrono::steady_clock::now();
        lines = ComputeGeneralLedger(b.Db, TracedRules(b, last), request).Lines.size();
    });
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_GeneralLedgerOneAccountYear)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the account's lines of the year read by plain SQL, in date order, found through the
// account (the cross join keeps the planner from walking the year's transactions instead).
void BM_GeneralLedgerOneAccountYear_PlainLines(benchmark::State& state)
{
    ReportBenchRun(state, LedgerFloorMs, [](TReportBench& b) {
        benchmark::DoNotOptimize(b.Db.ExecuteRows(
            QStringLiteral("select b.\"DATE\", b.NR, b.DOCUMENT, e.DIVISIONID, e.MEMO, e.DEBIT, e.CREDIT"
                           " from ENTRIES e cross join BATCHES b on b.ID = e.BATCHID where e.ACCOUNTID = ?"
                           " and b.\"DATE\" >= ? and b.\"DATE\" <= ? order by b.\"DATE\", b.NR"),
            {b.OneAccount, DateToIsoText(LedgerBenchYearStart), DateToIsoText(LedgerBenchYearEnd)}));
    });
    state.counters["ledger_ratio"] = LedgerFloorMs > 0 ? LedgerMs / LedgerFloorMs : 0;
}
BENCHMARK(BM_GeneralLedgerOneAccountYear_PlainLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of the general ledger of a range: the account's sums before it and its lines in it, each
// one plain statement, the rows stepped through as the engine gives them.
std::size_t GeneralLedgerFloor(TReportBench& b, TDateTime from, TDateTime to)
{
    std::size_t rows = 0;
    double values = 0;
    const auto step = [&](const TRowValues& r) {
        ++rows;
        for (size_t c = 0; c < r.size(); ++c)
            values += r.Kind(c) == TRowValues::vkText ? double(r.ByteSize(c)) : r.Float(c);
    };
    ForEachRow(
        b.Db,
        QStringLiteral("select sum(e.DEBIT), sum(e.CREDIT) from ENTRIES e cross join BATCHES b on b.ID = "
                       "e.BATCHID where e.ACCOUNTID = ? and b.\"DATE\" < ?"),
        {b.OneAccount, DateToIsoText(from)}, step);
    ForEachRow(b.Db,
               QStringLiteral("select b.\"DATE\", b.NR, b.DOCUMENT, e.DIVISIONID, e.MEMO, e.DEBIT, e.CREDIT"
                              " from ENTRIES e cross join BATCHES b on b.ID = e.BATCHID where e.ACCOUNTID = ?"
                              " and b.\"DATE\" >= ? and b.\"DATE\" <= ? order by b.\"DATE\", b.NR"),
               {b.OneAccount, DateToIsoText(from), DateToIsoText(to)}, step);
    benchmark::DoNotOptimize(values);
    return rows;
}

// The general ledger of the account for the last state.range(0) months of the year and its floor, in
// turns; the fastest runs' processor time, the ratio, and the growth against the half year.
void BM_GeneralLedgerOneAccount_InTurns(benchmark::State& state)
{
    static std::map<int, std::pair<TFastestRun, TFastestRun>> runs;
    const int months = int(state.range(0));
    TReportBench& b = ReportBench();
    const TDateTime from = IncMonth(LedgerBenchYearEnd + 1, -months);
    TGeneralLedgerRequest request{from, LedgerBenchYearEnd, {}, 0, b.Eur, true};
    request.Account = LedgerAccountChoice(b.Db, b.OneAccount);
    GeneralLedgerFloor(b, from, LedgerBenchYearEnd); // unmeasured: the file's pages read once
    auto& [report, floor] = runs[months];
    std::size_t lines = 0, floorRows = 0;
    for (auto _ : state) {
        report.Measure([&] { lines = ComputeGeneralLedger(b.Db, b.Rules, request).Lines.size(); });
        floor.Measure([&] { floorRows = GeneralLedgerFloor(b, from, LedgerBenchYearEnd); });
    }
    state.counters["lines"] = double(lines);
    state.counters["floor_rows"] = double(floorRows);
    state.counters["cpu_ms"] = report.Cpu;
    state.counters["floor_cpu_ms"] = floor.Cpu;
    state.counters["cpu_ratio"] = report.Cpu / floor.Cpu;
    std::printf("general ledger, %zu lines: %.1f ms of processor time, floor %.1f ms, ratio %.2f", lines,
                report.Cpu, floor.Cpu, report.Cpu / floor.Cpu);
    if (const auto half = runs.find(months / 2); half != runs.end() && months / 2 > 0) {
        state.counters["cpu_growth_vs_half"] = report.Cpu / half->second.first.Cpu;
        state.counters["floor_cpu_growth_vs_half"] = floor.Cpu / half->second.second.Cpu;
        std::printf("; twice the lines: report %.2f times, floor %.2f times",
                    report.Cpu / half->second.first.Cpu, floor.Cpu / half->second.second.Cpu);
    }
    std::printf("\n");
    std::fflush(stdout);
}
BENCHMARK(BM_GeneralLedgerOneAccount_InTurns)->Arg(6)->Arg(12)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

ZOLBEK_BENCHMARK_MAIN()
