// The stock on a date of 2,000 inventory items over 1,000,000 moves (receipts and issues spread over
// two years, every item with a balance carried at the end of the first half year), as the inventory
// list and the inventory monitoring make it; beside it, in the same run, its floor: the plain grouped
// aggregate of the same moves per item. Time and peak memory growth in the counters.

#include "bench/bCompanyRows.h"
#include "bench/ledger/bPeakMemory.h"
#include "inventory/uStockOnDate.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <sqlite3.h>

namespace stock_reports_bench {

constexpr int StockBenchItems = 2000;
constexpr int StockBenchMoves = 1000000;
const TDateTime StockBenchDate = EncodeDate(2014, 12, 31);

struct TStockBench {
    QTemporaryDir Dir;
    TDatabase Db;
};

TStockBench& StockBench()
{
    static TStockBench* bench = [] {
        auto* b = KeptForTheRun(new TStockBench);
        OpenBenchCompany(b->Dir, b->Db);
        TTransaction tr(b->Db);
        for (int a = 0; a < StockBenchItems; ++a)
            b->Db.Execute(
                QStringLiteral("insert into ARTICLES (ID, CODE, NAME, UNIT, TYPEID, METHODID, LOSSACCOUNTID, "
                               "BALANCEDATE, BALANCEQUANTITY, BALANCESUM) values (?, ?, ?, 'pcs', 1, 2, ?, "
                               "'2013-06-30', 100, 1000)"),
                {1000 + a, QStringLiteral("A%1").arg(a, 5, 10, QLatin1Char('0')),
                 QStringLiteral("Item %1").arg(a), 1 + a % 7});
        TBenchInserts inserts(b->Db);
        sqlite3_stmt* in =
            inserts.Prepare("insert into ARTICLES_IN (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, "
                            "DOCUMENTDATE, QUANTITY, PRICE, LSUM, LINEID) values (?, 'OA', ?, ?, "
                            "?, 10, ?, 1)");
        sqlite3_stmt* out =
            inserts.Prepare("insert into ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, "
                            "DOCUMENTDATE, QUANTITY, PRICE, LSUM, LINEID) values (?, 'MA', ?, "
                            "?, ?, 10, ?, 1)");
        const TDateTime first = EncodeDate(2013, 1, 1);
        for (int i = 0; i < StockBenchMoves; ++i) {
            sqlite3_stmt* s = i % 3 == 0 ? out : in;
            const QByteArray day = DateToIsoText(first + i % 730).toLatin1();
            const double q = 1 + i % 5;
            // Items in a scattered order; the product is taken in 64 bits, where it cannot overflow.
            sqlite3_bind_int(s, 1, 1000 + int(qint64(i) * 7919 % StockBenchItems));
            sqlite3_bind_int(s, 2, i);
            TBenchInserts::Text(s, 3, day);
            sqlite3_bind_double(s, 4, q);
            sqlite3_bind_double(s, 5, q * 10.01);
            TBenchInserts::Step(s);
        }
        tr.Commit();
        b->Db.Execute(QStringLiteral("analyze"));
        return b;
    }();
    return *bench;
}

double StockListMs = 0, StockMonitoringMs = 0, StockPlainMs = 0;

void StockBenchRun(benchmark::State& state, double& ms, const std::function<double(TDatabase&)>& round)
{
    TStockBench& b = StockBench();
    round(b.Db); // unmeasured: the file's pages read once
    double growth = 0, total = 0, value = 0;
    int rounds = 0;
    for (auto _ : state) {
        BenchResetPeakResident();
        const double before = BenchPeakResidentMb();
        const auto start = std::chrono::steady_clock::now();
        value = round(b.Db);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++rounds;
        growth = BenchPeakResidentMb() - before;
    }
    ms = rounds > 0 ? total / rounds : 0;
    state.counters["peak_growth_MB"] = growth;
    state.counters["value"] = value;
}

double StockBenchList(TDatabase& db, bool byAccount)
{
    TStockOnDateQuery q;
    q.Date = StockBenchDate;
    q.ByAccount = byAccount;
    double value = 0;
    for (const TStockOnDate& s : StockListOnDate(db, q))
        value += s.Value;
    return value;
}

void BM_InventoryList(benchmark::State& state)
{
    StockBenchRun(state, StockListMs, [](TDatabase& db) { return StockBenchList(db, false); });
}
BENCHMARK(BM_InventoryList)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InventoryMonitoring(benchmark::State& state)
{
    StockBenchRun(state, StockMonitoringMs, [](TDatabase& db) {
        double value = 0;
        for (const TStockAccountGroup& g : StockAccountGroups([&db] {
                 TStockOnDateQuery q;
                 q.Date = StockBenchDate;
                 q.ByAccount = true;
                 return StockListOnDate(db, q);
             }()))
            value += g.Totals.Value;
        return value;
    });
}
BENCHMARK(BM_InventoryMonitoring)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the moves after the balance up to the date summed per item in one plain statement.
void BM_InventoryList_PlainAggregate(benchmark::State& state)
{
    StockBenchRun(state, StockPlainMs, [](TDatabase& db) {
        double value = 0;
        const QString d = DateToIsoText(StockBenchDate);
        for (const QVariantList& r : db.ExecuteRows(
                 QStringLiteral(
                     "select ARTICLEID, sum(V) from (select ARTICLEID, abs(LSUM) as V from ARTICLES_IN "
                     "where DOCUMENTDATE > '2013-06-30' and DOCUMENTDATE <= ? union all select "
                     "ARTICLEID, -abs(LSUM) from ARTICLES_OUT where DOCUMENTDATE > '2013-06-30' and "
                     "DOCUMENTDATE <= ?) s group by ARTICLEID"),
                 {d, d}))
            value += r[1].toDouble() + 1000;
        return value;
    });
    state.counters["list_ratio"] = StockPlainMs > 0 ? StockListMs / StockPlainMs : 0;
    state.counters["monitoring_ratio"] = StockPlainMs > 0 ? StockMonitoringMs / StockPlainMs : 0;
}
BENCHMARK(BM_InventoryList_PlainAggregate)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace stock_reports_bench
