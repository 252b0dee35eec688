// The income statement and the balance sheet over a company of a million journal lines spread over
// the chart of accounts, three departments and two financial years, each beside its floor in the
// same run: the grouped sum of the journal lines by account without the date join. Printed: the
// balance sheet at a date alone and with a comparison date, and a year's income statement, with
// their ratios to the floor and the peak memory growth of each round.

#include "app/uCompanyTemplate.h"
#include "bench/bMain.h"
#include "bench/ledger/bPeakMemory.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormatSettings.h"
#include "reports/statements/uFinancialStatements.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>

namespace {

constexpr int FinBenchLines = 1000000;
constexpr int FinBenchLinesPerBatch = 4;

struct TFinBench {
    QTemporaryDir Dir;
    TDatabase Db;
    TProfitRules Rules;
    int Eur = 0;
    int OneAccount = 0;
    int Accounts = 0;
};

// The company and its journal, made once: balanced batches of four lines, dated over 2013 and
// 2014, on the chart's detail accounts in turn.
TFinBench& FinBench()
{
    static TFinBench* bench = [] {
        auto* b = new TFinBench;
        SetCountryFormatSettings(QStringLiteral("EE"));
        const QString folder = b->Dir.filePath(QStringLiteral("company"));
        CreateCompanyDatabase(folder, QStringLiteral("EE"), 2014);
        b->Db.OpenCompanyFolder(folder);
        b->Db.Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE, transactionid) "
                                     "values ('2013', '2013-01-01', '2013-12-31', 1, 0)"));
        for (const char* code : {"D1", "D2"})
            b->Db.Execute(QStringLiteral("insert into DIVISIONS (CODE, NAME, ISDELETED) values (?, ?, 0)"),
                          {QLatin1String(code), QLatin1String(code)});
        b->Eur = b->Db.ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        std::vector<int> accounts;
        for (const QVariantList& r : b->Db.ExecuteRows(
                 QStringLiteral("select ID from ACCOUNTS where ISPARENT = 0 and ID > 1 order by ID")))
            accounts.push_back(r[0].toInt());
        b->Accounts = int(accounts.size());
        b->OneAccount = accounts[accounts.size() / 2];
        b->Rules.Country = QStringLiteral("EE");
        b->Rules.EuroDate = EncodeDate(2011, 1, 1);
        b->Rules.BaseCurrencyCode = [](TDateTime d) {
            return d < EncodeDate(2011, 1, 1) ? QStringLiteral("EEK") : QStringLiteral("EUR");
        };

        sqlite3* raw = static_cast<sqlite3*>(b->Db.Handle());
        sqlite3_stmt* batch = nullptr;
        sqlite3_stmt* entry = nullptr;
        const int code = b->Db.ExecuteScalar(QStringLiteral("select min(ID) from BATCHCODES")).toInt();
        std::vector<int> divisions;
        for (const QVariantList& r :
             b->Db.ExecuteRows(QStringLiteral("select ID from DIVISIONS order by ID")))
            divisions.push_back(r[0].toInt());
        sqlite3_prepare_v2(
            raw,
            "insert into BATCHES (ID, BATCHCODEID, NR, DOCUMENT, DATE, METADATAID, MODULEID, "
            "CURRENCYID, CURRENCYRATE, ISDELETED) values (?, ?, ?, 'bench', ?, 0, 'P', ?, 1, 0)",
            -1, &batch, nullptr);
        sqlite3_prepare_v2(
            raw,
            "insert into ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, CURRENCYRATE, "
            "DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, MEMO) values (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)",
            -1, &entry, nullptr);
        TTransaction tr(b->Db);
        const TDateTime first = EncodeDate(2013, 1, 1);
        const int batches = FinBenchLines / FinBenchLinesPerBatch;
        char memo[32];
        int line = 0;
        for (int i = 0; i < batches; ++i) {
            const QByteArray date = DateToIsoText(first + (i % 730)).toLatin1();
            sqlite3_bind_int(batch, 1, i + 1);
            sqlite3_bind_int(batch, 2, code);
            sqlite3_bind_int(batch, 3, i + 1);
            sqlite3_bind_text(batch, 4, date.constData(), int(date.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(batch, 5, b->Eur);
            sqlite3_step(batch);
            sqlite3_reset(batch);
            const double amount = double(1 + (qint64(i) * 7919) % 100000) / 100;
            for (int n = 0; n < FinBenchLinesPerBatch; ++n, ++line) {
                const bool debit = n % 2 == 0;
                sqlite3_bind_int(entry, 1, i + 1);
                sqlite3_bind_int(entry, 2, n + 1);
                sqlite3_bind_int(entry, 3, accounts[std::size_t(line) % accounts.size()]);
                sqlite3_bind_int(entry, 4, divisions[std::size_t(line) % divisions.size()]);
                sqlite3_bind_int(entry, 5, b->Eur);
                sqlite3_bind_double(entry, 6, debit ? amount : 0);
                sqlite3_bind_double(entry, 7, debit ? 0 : amount);
                sqlite3_bind_double(entry, 8, debit ? amount : 0);
                sqlite3_bind_double(entry, 9, debit ? 0 : amount);
                const int size = std::snprintf(memo, sizeof memo, "Line %d", line);
                sqlite3_bind_text(entry, 10, memo, size, SQLITE_TRANSIENT);
                sqlite3_step(entry);
                sqlite3_reset(entry);
            }
        }
        tr.Commit();
        sqlite3_finalize(batch);
        sqlite3_finalize(entry);
        // Layouts: one line per account type and code's first digit, a total per layout.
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

double FinBenchMs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One measured round per iteration, with the peak memory growth of the last.
void FinBenchRun(benchmark::State& state, double& ms, const std::function<void(TFinBench&)>& round)
{
    TFinBench& b = FinBench();
    double growth = 0;
    for (auto _ : state) {
        BenchResetPeakResident();
        const double before = BenchPeakResidentMb();
        const auto start = std::chrono::steady_clock::now();
        round(b);
        ms = FinBenchMs(start);
        growth = BenchPeakResidentMb() - before;
    }
    state.counters["peak_growth_MB"] = growth;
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

void FinStatement(benchmark::State& state, double& ms,
                  const std::function<TFinancialRequest(TFinBench&)>& make)
{
    std::size_t lines = 0;
    FinBenchRun(state, ms, [&](TFinBench& b) {
        TProfitRules rules = b.Rules;
        if (!FinEstonia)
            rules.Country = QStringLiteral("FI");
        auto last = std::chrono::steady_clock::now();
        if (qEnvironmentVariableIsSet("FIN_BENCH_TRACE"))
            rules.OnStatement = [&last](const QString& sql, const QVariantList&) {
                std::fprintf(stderr, "%8.1f ms before: %s\n", FinBenchMs(last), qPrintable(sql.left(120)));
                last = std::chrono::steady_clock::now();
            };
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

} // namespace
