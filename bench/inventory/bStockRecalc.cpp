// The stock re-calculation over 250,000, 500,000 and 1,000,000 moves of every document kind (opening
// balance, inventory In and Out, bills, invoices, production; 2,000 items over one year), each posted
// as the check expects; the time of each stage, the peak memory growth per thousand moves, and beside
// it the floor: a plain pass reading the issues in date order and updating each one's move. Each run
// also times the floor on its own company and prints its ratio to it, and its growth against the run
// of half as many moves (when that ran before it in the same program).

#include "app/uCompanyTemplate.h"
#include "bench/bMain.h"
#include "bench/ledger/bPeakMemory.h"
#include "inventory/uStockRecalc.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormatSettings.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>
#include <sqlite3.h>

namespace stock_recalc_bench {

constexpr int RecalcBenchItems = 2000;
constexpr int RecalcBenchLines = 5; // per document

struct TRecalcBench {
    QTemporaryDir Dir;
    TDatabase Db;
    int Moves = 0;
};

class TRecalcBenchWriter {
public:
    explicit TRecalcBenchWriter(TDatabase& db) : FRaw(static_cast<sqlite3*>(db.Handle())) {}
    ~TRecalcBenchWriter()
    {
        for (auto& [sql, s] : FStatements)
            sqlite3_finalize(s);
    }
    // Runs a statement with the values bound in order (ints, doubles, texts by their type).
    template <typename... Values> void Run(const char* sql, Values... values)
    {
        sqlite3_stmt*& s = FStatements[sql];
        if (!s && sqlite3_prepare_v2(FRaw, sql, -1, &s, nullptr) != SQLITE_OK)
            qFatal("prepare failed: %s", sqlite3_errmsg(FRaw));
        int at = 0;
        (Bind(s, ++at, values), ...);
        if (sqlite3_step(s) != SQLITE_DONE)
            qFatal("step failed: %s", sqlite3_errmsg(FRaw));
        sqlite3_reset(s);
    }

private:
    static void Bind(sqlite3_stmt* s, int at, int v) { sqlite3_bind_int(s, at, v); }
    static void Bind(sqlite3_stmt* s, int at, double v) { sqlite3_bind_double(s, at, v); }
    static void Bind(sqlite3_stmt* s, int at, const char* v)
    {
        sqlite3_bind_text(s, at, v, -1, SQLITE_TRANSIENT);
    }
    sqlite3* FRaw;
    std::map<const char*, sqlite3_stmt*> FStatements;
};

// Every document kind in turn: of ten documents two In, two bills, two Out, three invoices and one
// production; receipts of 10, issues of 3, production of one from four materials.
TRecalcBench& RecalcBench(int moves)
{
    static std::map<int, std::unique_ptr<TRecalcBench>> made;
    auto& bench = made[moves];
    if (bench)
        return *bench;
    bench = std::make_unique<TRecalcBench>();
    TRecalcBench& b = *bench;
    b.Moves = moves;
    SetCountryFormatSettings(QStringLiteral("EE"));
    const QString folder = b.Dir.filePath(QStringLiteral("company"));
    CreateCompanyDatabase(folder, QStringLiteral("EE"), 2014);
    b.Db.OpenCompanyFolder(folder);
    TTransaction unit(b.Db);
    TRecalcBenchWriter w(b.Db);
    const int stock = 900001, cost = 900002;
    w.Run("insert into ACCOUNTS (ID, CODE, NAME, TYPEID, ISPARENT) values (?, 'BS', 'Stock', 0, 0)", stock);
    w.Run("insert into ACCOUNTS (ID, CODE, NAME, TYPEID, ISPARENT) values (?, 'BC', 'Cost', 3, 0)", cost);
    for (int a = 0; a < RecalcBenchItems; ++a) {
        const QByteArray code = QStringLiteral("B%1").arg(a, 5, 10, QLatin1Char('0')).toLatin1();
        w.Run("insert into ARTICLES (ID, CODE, NAME, UNIT, TYPEID, METHODID, LOSSACCOUNTID, COSTACCOUNTID, "
              "LASTPURCHASEPRICE, STOCKQUANTITY, STOCKPRICE, STOCKTOTAL) values (?, ?, ?, 'pcs', 1, 2, ?, ?, "
              "10, 0, "
              "0, 0)",
              1000 + a, code.constData(), code.constData(), stock, cost);
    }
    int docId = 0, lineId = 0, entryId = 0, batchId = 0;
    const auto batch = [&](const QByteArray& day) {
        ++batchId;
        w.Run("insert into BATCHES (ID, NR, DATE, MODULEID, ISDELETED) values (?, ?, ?, 'L', 0)", batchId,
              batchId, day.constData());
        return batchId;
    };
    const auto entry = [&](int batchOf, int account, double debit, double credit, int invoiceLine, int detail,
                           bool inventoryLink) {
        ++entryId;
        w.Run("insert into ENTRIES (ID, BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, CURRENCYRATE, DEBIT, "
              "CREDIT, "
              "DEBITCURRENCY, CREDITCURRENCY, INVOICE_INVENTORY, DETAILID, INVENTORY_ACCOUNTID, INVENTORY, "
              "INVENTORY_DIVISIONID) values (?, ?, ?, ?, 1, 1, 1, ?, ?, ?, ?, nullif(?, 0), ?, nullif(?, 0), "
              "nullif(?, 0), nullif(?, 0))",
              entryId, batchOf, entryId, account, debit, credit, debit, credit, invoiceLine, detail,
              inventoryLink ? cost : 0, inventoryLink ? stock : 0, inventoryLink ? 1 : 0);
        return entryId;
    };
    const auto inventoryLine = [&](int doc, int item, double q, double price) {
        ++lineId;
        w.Run("insert into INVENTORYDETAILS (INVENTORYID, ID, ARTICLEID, DESCRIPTION, QUANTITY, PRICE, LSUM, "
              "DIVISIONID, ACCOUNTID, FIRSTID, ARTICLETYPEID) values (?, ?, ?, 'Item', ?, ?, ?, 1, ?, ?, 1)",
              doc, lineId, item, q, price, q * price, q < 0 || price == 0 ? stock : cost, lineId);
        return lineId;
    };
    // The opening balance.
    w.Run("insert into INVENTORY (ID, DATE, TYPEID, BATCHINFO) values (?, '2014-01-01', 4, 'BB')", ++docId);
    for (int a = 0; a < RecalcBenchItems; ++a)
        inventoryLine(docId, 1000 + a, 100, 10);
    const int documents = (moves - RecalcBenchItems) / RecalcBenchLines;
    for (int d = 0; d < documents; ++d) {
        const QByteArray day = DateToIsoText(EncodeDate(2014, 1, 2) + d * 360.0 / documents).toLatin1();
        const int kind = d % 10;
        const int id = ++docId;
        const auto item = [&](int k) { return 1000 + (d * RecalcBenchLines + k * 7919) % RecalcBenchItems; };
        if (kind < 2) {
            w.Run("insert into INVENTORY (ID, DATE, TYPEID, BATCHINFO) values (?, ?, 1, 'IN')", id,
                  day.constData());
            for (int k = 0; k < RecalcBenchLines; ++k)
                inventoryLine(id, item(k), 10, 10.5);
        } else if (kind < 4) {
            w.Run("insert into BILLS (ID, DOCDATE, TRANSDATE, CURRENCYRATE, BATCHID, TOTALSUM) values (?, ?, "
                  "?, 1, 0, "
                  "0)",
                  id, day.constData(), day.constData());
            for (int k = 0; k < RecalcBenchLines; ++k) {
                ++lineId;
                w.Run("insert into BILLDETAILS (ID, BILLID, ARTICLEID, QUANTITY, PRICE, LSUM, FIRSTID, "
                      "ARTICLETYPEID) "
                      "values (?, ?, ?, 10, 11, 110, ?, 1)",
                      lineId, id, item(k), lineId);
            }
        } else if (kind < 6) {
            const int b = batch(day);
            w.Run("insert into INVENTORY (ID, DATE, TYPEID, BATCHID, BATCHINFO) values (?, ?, 2, ?, 'OUT')",
                  id, day.constData(), b);
            for (int k = 0; k < RecalcBenchLines; ++k)
                inventoryLine(id, item(k), 3, 10);
            entry(b, cost, 30.0 * RecalcBenchLines, 0, 0, 0, true);
            entry(b, stock, 0, 30.0 * RecalcBenchLines, 0, 0, true);
        } else if (kind < 9) {
            const int b = batch(day);
            w.Run("insert into INVOICES (ID, DOCDATE, TRANSDATE, BATCHID, BATCHINFO, BILLNR, CURRENCYRATE, "
                  "TOTALSUM) "
                  "values (?, ?, ?, ?, 'MA', 'A', 1, 0)",
                  id, day.constData(), day.constData(), b);
            for (int k = 0; k < RecalcBenchLines; ++k) {
                const int line = ++lineId;
                const int credit = entry(b, stock, 0, 30, line, 0, false);
                entry(b, cost, 30, 0, line, 0, false);
                w.Run("insert into INVOICEDETAILS (ID, INVOICEID, ARTICLEID, QUANTITY, PRICE, LSUM, "
                      "ARTICLETYPEID, "
                      "ITEMSTOCKPRICE, ITEMSTOCKSUM, FIRSTID, ENTRYID, DESCRIPTION) values (?, ?, ?, 3, 20, "
                      "60, 1, "
                      "10, 30, ?, ?, 'Sold')",
                      line, id, item(k), line, credit);
            }
        } else {
            const int b = batch(day);
            w.Run("insert into INVENTORY (ID, DATE, TYPEID, BATCHID, BATCHINFO) values (?, ?, 3, ?, 'PROD')",
                  id, day.constData(), b);
            const int output = inventoryLine(id, item(0), 1, 0);
            w.Run("update INVENTORYDETAILS set PRICE = 40, LSUM = 40, ACCOUNTID = ? where ID = ?", stock,
                  output);
            int firstMaterial = 0;
            for (int k = 1; k < RecalcBenchLines; ++k) {
                const int line = inventoryLine(id, item(k), -1, 10);
                if (!firstMaterial)
                    firstMaterial = line;
            }
            entry(b, stock, 40, 0, 0, output, false);
            entry(b, stock, 0, 40, 0, firstMaterial, false);
        }
    }
    unit.Commit();
    b.Db.Execute(QStringLiteral("analyze"));
    return b;
}

TRecalcOptions RecalcBenchOptions()
{
    TRecalcOptions o;
    o.Start = EncodeDate(2014, 1, 1);
    o.Estonian = true;
    o.EuroDate = EncodeDate(2011, 1, 1);
    o.Convert = [](int, TDateTime, double rate, double amount) { return rate != 0 ? amount / rate : amount; };
    return o;
}

// The plain pass of the floor, rolled back; its milliseconds.
double RecalcFloorMs(TRecalcBench& b)
{
    const auto start = std::chrono::steady_clock::now();
    TTransaction unit(b.Db);
    for (const QVariantList& r : b.Db.ExecuteRows(QStringLiteral(
             "select DOCUMENTTYPE, DOCUMENTID, LINEID, QUANTITY from ARTICLES_OUT order by DOCUMENTDATE")))
        b.Db.Execute(
            QStringLiteral("update ARTICLES_OUT set LSUM = ? where DOCUMENTTYPE = ? and DOCUMENTID = ? "
                           "and LINEID = ?"),
            {r[3].toDouble() * 10, r[0], r[1], r[2]});
    unit.Rollback();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The first run's time at each size, for the growth of the next.
std::map<int, double>& RecalcRunMs()
{
    static std::map<int, double> runs;
    return runs;
}

void BM_StockRecalc(benchmark::State& state)
{
    TRecalcBench& b = RecalcBench(int(state.range(0)));
    double check = 0, opening = 0, replay = 0, total = 0, growth = 0;
    for (auto _ : state) {
        BenchResetPeakResident();
        const double before = BenchPeakResidentMb();
        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        auto stageStart = start;
        QString stage;
        const auto ms = [](clock::time_point a, clock::time_point z) {
            return std::chrono::duration<double, std::milli>(z - a).count();
        };
        TStockRunHooks hooks;
        hooks.Progress = [&](const QString& bar, const QString&, int, int) {
            if (bar.isEmpty() || bar == stage)
                return;
            const auto now = clock::now();
            if (stage == QLatin1String("Step 1/3"))
                check = ms(stageStart, now);
            else if (stage == QLatin1String("Step 2/3"))
                opening = ms(stageStart, now);
            stage = bar;
            stageStart = now;
        };
        const TStockRecalcResult r = RunStockRecalc(b.Db, RecalcBenchOptions(), hooks);
        const auto end = clock::now();
        if (r.Outcome != TStockRecalcOutcome::Ended)
            state.SkipWithError(("the run did not end: " + r.Report.left(500)).toStdString().c_str());
        replay = ms(stageStart, end);
        total = ms(start, end);
        growth = BenchPeakResidentMb() - before;
    }
    const double floor = RecalcFloorMs(b);
    auto& runs = RecalcRunMs();
    runs.emplace(b.Moves, total);
    state.counters["moves"] = b.Moves;
    state.counters["floor_ms"] = floor;
    state.counters["ratio_to_floor"] = total / floor;
    if (const auto half = runs.find(b.Moves / 2); half != runs.end())
        state.counters["growth_vs_half"] = total / half->second;
    state.counters["rebuild_check_ms"] = check;
    state.counters["opening_ms"] = opening;
    state.counters["replay_writeback_ms"] = replay;
    state.counters["us_per_move"] = total * 1000 / b.Moves;
    state.counters["peak_growth_MB"] = growth;
    state.counters["KB_per_1000_moves"] = growth * 1024 * 1000 / b.Moves;
}
BENCHMARK(BM_StockRecalc)
    ->Arg(250000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The floor: the issues read in date order, each one's move updated by its document and line.
void BM_StockRecalc_Floor(benchmark::State& state)
{
    TRecalcBench& b = RecalcBench(int(state.range(0)));
    double total = 0;
    for (auto _ : state)
        total = RecalcFloorMs(b);
    state.counters["moves"] = b.Moves;
    state.counters["us_per_move"] = total * 1000 / b.Moves;
}
BENCHMARK(BM_StockRecalc_Floor)
    ->Arg(250000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace stock_recalc_bench

ZOLBEK_BENCHMARK_MAIN()
