// The stock re-calculation over 250,000, 500,000 and 1,000,000 moves of every document kind (opening
// balance, inventory In and Out, bills, invoices, production; 2,000 items over one year), each posted
// as the check expects and with its moves as the saves leave them, every issue costed at 10 the unit
// (the price the editor took) while the running average is dearer: a first run re-costs every issue
// and writes it back ("much changed"), a second run finds the books right ("already right"). For
// each: the time of each stage, the peak memory growth per thousand moves, and beside it the floor: a
// plain pass reading the issues in date order and updating each one's move; for the much changed
// run also a fair floor, which writes in plain SQL the lines, entries and invoices the re-costing of
// every issue must write beside the moves. Each run also times the
// floor on its own company and prints its ratio to it, and its growth against the run of half as many
// moves (when that ran before it in the same program); at the end a table of the much changed runs
// by processor time: size, time, fair floor, ratio, growth per doubling. The companies are kept between runs
// when ZOLBEK_BENCH_COMPANIES names a folder (bench/bCompanyCache.h).

#include "app/uCompanyTemplate.h"
#include "bench/bCompanyCache.h"
#include "bench/bMain.h"
#include "bench/ledger/bPeakMemory.h"
#include "inventory/uStockRecalc.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormatSettings.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace stock_recalc_bench {

// The process's processor time: on a shared machine the wall clock also counts the waits for a core.
double CpuMsNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

constexpr int RecalcBenchItems = 2000;
constexpr int RecalcBenchLines = 5; // per document

struct TRecalcBench {
    QTemporaryDir Dir;
    TDatabase Db;
    int Moves = 0;
    bool Recalculated = false; // a first run has re-costed its issues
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
TRecalcBench& RecalcBench(int moves, bool withMoves = true)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<TRecalcBench>> made;
    auto& bench = made[std::pair(moves, withMoves)];
    if (bench)
        return *bench;
    bench = std::make_unique<TRecalcBench>();
    TRecalcBench& b = *bench;
    b.Moves = moves;
    SetCountryFormatSettings(QStringLiteral("EE"));
    const QString folder = b.Dir.filePath(QStringLiteral("company"));
    // Named for what the filling below writes: a change to it wants a new name.
    const QString kept = QStringLiteral("stock-recalc-1-%1%2")
                             .arg(moves)
                             .arg(withMoves ? QString() : QStringLiteral("-nomoves"));
    if (BenchOpenKeptCompany(kept, folder, b.Db))
        return b;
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
    // A line's move as its save writes it: absolute figures, saved on the document's day.
    const auto move = [&](bool receipt, const char* type, int doc, const QByteArray& day, int item, double q,
                          double price, double sum, int line) {
        if (!withMoves)
            return;
        if (receipt)
            w.Run("insert into ARTICLES_IN (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, QUANTITY, "
                  "PRICE, "
                  "LSUM, QUANTITYLEFT, LSUMLEFT, DATESAVED, LINEID) values (?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?)",
                  item, type, doc, day.constData(), q, price, sum, day.constData(), line);
        else
            w.Run("insert into ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, QUANTITY, "
                  "PRICE, LSUM, QUANTITYDIFFERENCE, DATESAVED, LINEID) values (?, ?, ?, ?, ?, ?, ?, 0, ?, ?)",
                  item, type, doc, day.constData(), q, price, sum, day.constData(), line);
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
        move(true, "LS", docId, "2014-01-01", 1000 + a, 100, 10, 1000,
             inventoryLine(docId, 1000 + a, 100, 10));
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
                move(true, "LS", id, day, item(k), 10, 10.5, 105, inventoryLine(id, item(k), 10, 10.5));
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
                move(true, "OA", id, day, item(k), 10, 11, 110, lineId);
            }
        } else if (kind < 6) {
            const int b = batch(day);
            w.Run("insert into INVENTORY (ID, DATE, TYPEID, BATCHID, BATCHINFO) values (?, ?, 2, ?, 'OUT')",
                  id, day.constData(), b);
            for (int k = 0; k < RecalcBenchLines; ++k)
                move(false, "LV", id, day, item(k), 3, 10, 30, inventoryLine(id, item(k), 3, 10));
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
                move(false, "MA", id, day, item(k), 3, 10, 30, line);
            }
        } else {
            const int b = batch(day);
            w.Run("insert into INVENTORY (ID, DATE, TYPEID, BATCHID, BATCHINFO) values (?, ?, 3, ?, 'PROD')",
                  id, day.constData(), b);
            const int output = inventoryLine(id, item(0), 1, 0);
            w.Run("update INVENTORYDETAILS set PRICE = 40, LSUM = 40, ACCOUNTID = ? where ID = ?", stock,
                  output);
            move(true, "LS", id, day, item(0), 1, 40, 40, output);
            int firstMaterial = 0;
            for (int k = 1; k < RecalcBenchLines; ++k) {
                const int line = inventoryLine(id, item(k), -1, 10);
                move(false, "LV", id, day, item(k), 1, 10, 10, line);
                if (!firstMaterial)
                    firstMaterial = line;
            }
            entry(b, stock, 40, 0, 0, output, false);
            entry(b, stock, 0, 40, 0, firstMaterial, false);
        }
    }
    unit.Commit();
    b.Db.Execute(QStringLiteral("analyze"));
    BenchKeepCompany(kept, folder, b.Db);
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

// The fair floor of a much changed run: the plain floor writes only the issues' moves, while a run
// that re-costs every issue must also write what follows from each cost. Here the least statements
// that write the same rows and columns, one per kind of write, rolled back: every issue's move, its
// invoice or inventory line, its journal entries (amounts and memo), every invoice's profit, and the
// produced item's line and receipt. Its milliseconds.
double RecalcFairFloorMs(TRecalcBench& b)
{
    const auto start = std::chrono::steady_clock::now();
    TTransaction unit(b.Db);
    for (
        const char* sql : {
            "update ARTICLES_OUT set PRICE = 10.25, LSUM = round(QUANTITY * 10.25, 2)",
            "update INVOICEDETAILS set ITEMSTOCKPRICE = 10.25, ITEMSTOCKSUM = round(QUANTITY * 10.25, 2), "
            "dSALESPROFIT = round(LSUM - QUANTITY * 10.25, 2) where ARTICLETYPEID = 1",
            "update INVOICES set SALESPROFIT = round(SALESPROFIT + 1.25, 2)",
            "update INVENTORYDETAILS set PRICE = 10.25, LSUM = round(QUANTITY * 10.25, 2) where INVENTORYID "
            "in "
            "(select ID from INVENTORY where TYPEID in (2, 3))",
            "update ARTICLES_IN set PRICE = 41, LSUM = 41 where DOCUMENTTYPE = 'LS' and DOCUMENTID in "
            "(select "
            "ID from INVENTORY where TYPEID = 3)",
            "update ENTRIES set DEBIT = case when DEBIT <> 0 then DEBIT + 1.25 else DEBIT end, DEBITCURRENCY "
            "= case when DEBIT <> 0 then DEBIT + 1.25 else DEBITCURRENCY end, CREDIT = case when CREDIT <> 0 "
            "then CREDIT + 1.25 else CREDIT end, CREDITCURRENCY = case when CREDIT <> 0 then CREDIT + 1.25 "
            "else CREDITCURRENCY end, MEMO = 'Sold   3 pcs*  10.25' where INVOICE_INVENTORY is not null or "
            "BATCHID in (select BATCHID from INVENTORY where TYPEID in (2, 3))",
        })
        b.Db.Execute(QLatin1String(sql));
    unit.Rollback();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Each case's time at each size, for the growth of the next.
std::map<std::pair<int, int>, double>& RecalcRunMs()
{
    static std::map<std::pair<int, int>, double> runs;
    return runs;
}
std::map<std::pair<int, int>, double>& RecalcRunCpuMs()
{
    static std::map<std::pair<int, int>, double> runs;
    return runs;
}

struct TRecalcTimes {
    double Check = 0, Opening = 0, Replay = 0, Total = 0, GrowthMb = 0;
    double CpuCheck = 0, CpuOpening = 0, CpuReplay = 0, CpuTotal = 0;
};

// With STOCK_RECALC_PROFILE set, each run prints the statements that took the most time (the
// engine's own count of nanoseconds per statement text): where a cut is worth making.
class TStatementProfile {
public:
    explicit TStatementProfile(TDatabase& db) : FRaw(static_cast<sqlite3*>(db.Handle()))
    {
        if (!std::getenv("STOCK_RECALC_PROFILE"))
            return;
        FOn = true;
        sqlite3_trace_v2(FRaw, SQLITE_TRACE_PROFILE, &TStatementProfile::Traced, this);
    }
    ~TStatementProfile()
    {
        if (!FOn)
            return;
        sqlite3_trace_v2(FRaw, 0, nullptr, nullptr);
        std::vector<std::pair<std::string, std::pair<double, int>>> rows(FTimes.begin(), FTimes.end());
        std::sort(rows.begin(), rows.end(),
                  [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
        double total = 0;
        for (const auto& row : rows)
            total += row.second.first;
        std::fprintf(stderr, "%9.1f ms in all statements\n", total);
        for (size_t k = 0; k < rows.size() && k < 60; ++k)
            std::fprintf(stderr, "%9.1f ms %8d x  %s\n", rows[k].second.first, rows[k].second.second,
                         rows[k].first.c_str());
    }

private:
    static int Traced(unsigned, void* self, void* statement, void* nanoseconds)
    {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        auto& [ms, count] =
            static_cast<TStatementProfile*>(self)->FTimes[std::string(sql ? sql : "?").substr(0, 160)];
        ms += double(*static_cast<sqlite3_int64*>(nanoseconds)) / 1e6;
        ++count;
        return 0;
    }
    sqlite3* FRaw;
    bool FOn = false;
    std::map<std::string, std::pair<double, int>> FTimes;
};

// One run of the re-calculation, its stages timed.
TRecalcTimes TimedRecalc(TRecalcBench& b, benchmark::State& state)
{
    const TStatementProfile profile(b.Db);
    TRecalcTimes t;
    BenchResetPeakResident();
    const double before = BenchPeakResidentMb();
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const double cpuStart = CpuMsNow();
    auto stageStart = start;
    double cpuStageStart = cpuStart;
    QString stage;
    const auto ms = [](clock::time_point a, clock::time_point z) {
        return std::chrono::duration<double, std::milli>(z - a).count();
    };
    TStockRunHooks hooks;
    hooks.Progress = [&](const QString& bar, const QString&, int, int) {
        if (bar.isEmpty() || bar == stage)
            return;
        const auto now = clock::now();
        const double cpuNow = CpuMsNow();
        if (stage == QLatin1String("Step 1/3")) {
            t.Check = ms(stageStart, now);
            t.CpuCheck = cpuNow - cpuStageStart;
        } else if (stage == QLatin1String("Step 2/3")) {
            t.Opening = ms(stageStart, now);
            t.CpuOpening = cpuNow - cpuStageStart;
        }
        stage = bar;
        stageStart = now;
        cpuStageStart = cpuNow;
    };
    const TStockRecalcResult r = RunStockRecalc(b.Db, RecalcBenchOptions(), hooks);
    const auto end = clock::now();
    const double cpuEnd = CpuMsNow();
    if (r.Outcome != TStockRecalcOutcome::Ended)
        state.SkipWithError(("the run did not end: " + r.Report.left(500)).toStdString().c_str());
    b.Recalculated = true;
    t.Replay = ms(stageStart, end);
    t.Total = ms(start, end);
    t.CpuReplay = cpuEnd - cpuStageStart;
    t.CpuTotal = cpuEnd - cpuStart;
    t.GrowthMb = BenchPeakResidentMb() - before;
    return t;
}

// The much changed runs for the closing table: size, processor time, the fair floor's, their growth.
struct TRecalcSummaryRow {
    int Moves = 0;
    double Cpu = 0, Floor = 0, Growth = 0;
};
class TRecalcSummary {
public:
    void Add(const TRecalcSummaryRow& row) { FRows.push_back(row); }
    ~TRecalcSummary()
    {
        if (FRows.empty())
            return;
        std::fprintf(stdout, "\n%-28s %9s %10s %10s %6s %8s\n", "report", "size", "CPU ms", "floor ms",
                     "ratio", "growth");
        for (const TRecalcSummaryRow& r : FRows) {
            char growth[16] = "-";
            if (r.Growth > 0)
                std::snprintf(growth, sizeof growth, "%.2f", r.Growth);
            std::fprintf(stdout, "%-28s %9d %10.0f %10.0f %6.2f %8s\n", "stock re-calculation", r.Moves,
                         r.Cpu, r.Floor, r.Cpu / r.Floor, growth);
        }
    }

private:
    std::vector<TRecalcSummaryRow> FRows;
};
TRecalcSummary& RecalcSummary()
{
    static TRecalcSummary summary;
    return summary;
}

// The case's counters: its stages, its ratio to the floor and its growth against half the moves, by
// the wall clock and by processor time.
void RecalcCounters(benchmark::State& state, TRecalcBench& b, int kase, const TRecalcTimes& t)
{
    const double cpuFloorStart = CpuMsNow();
    const double floor = RecalcFloorMs(b);
    const double cpuFloor = CpuMsNow() - cpuFloorStart;
    auto& runs = RecalcRunMs();
    runs.emplace(std::pair(kase, b.Moves), t.Total);
    auto& cpuRuns = RecalcRunCpuMs();
    cpuRuns.emplace(std::pair(kase, b.Moves), t.CpuTotal);
    state.counters["moves"] = b.Moves;
    state.counters["floor_ms"] = floor;
    state.counters["ratio_to_floor"] = t.Total / floor;
    state.counters["cpu_floor_ms"] = cpuFloor;
    state.counters["cpu_ratio_to_floor"] = t.CpuTotal / cpuFloor;
    // Only a much changed run re-costs every issue: its fair floor writes what that costs beside the moves.
    if (kase == 0) {
        const double cpuFairStart = CpuMsNow();
        const double fair = RecalcFairFloorMs(b);
        const double cpuFair = CpuMsNow() - cpuFairStart;
        state.counters["fair_floor_ms"] = fair;
        state.counters["ratio_to_fair_floor"] = t.Total / fair;
        state.counters["cpu_fair_floor_ms"] = cpuFair;
        state.counters["cpu_ratio_to_fair_floor"] = t.CpuTotal / cpuFair;
        const auto half = cpuRuns.find(std::pair(kase, b.Moves / 2));
        RecalcSummary().Add(
            {b.Moves, t.CpuTotal, cpuFair, half != cpuRuns.end() ? t.CpuTotal / half->second : 0});
    }
    if (const auto half = runs.find(std::pair(kase, b.Moves / 2)); half != runs.end())
        state.counters["growth_vs_half"] = t.Total / half->second;
    if (const auto half = cpuRuns.find(std::pair(kase, b.Moves / 2)); half != cpuRuns.end())
        state.counters["cpu_growth_vs_half"] = t.CpuTotal / half->second;
    state.counters["rebuild_check_ms"] = t.Check;
    state.counters["opening_ms"] = t.Opening;
    state.counters["replay_writeback_ms"] = t.Replay;
    state.counters["cpu_rebuild_check_ms"] = t.CpuCheck;
    state.counters["cpu_opening_ms"] = t.CpuOpening;
    state.counters["cpu_replay_writeback_ms"] = t.CpuReplay;
    state.counters["us_per_move"] = t.Total * 1000 / b.Moves;
    state.counters["peak_growth_MB"] = t.GrowthMb;
    state.counters["KB_per_1000_moves"] = t.GrowthMb * 1024 * 1000 / b.Moves;
}

// A case's run on its company; `first`: the company's first run, else one after a first.
void RecalcCase(benchmark::State& state, bool withMoves, bool first, int kase)
{
    TRecalcBench& b = RecalcBench(int(state.range(0)), withMoves);
    if (first && b.Recalculated)
        state.SkipWithError("the company was re-calculated before");
    if (!first && !b.Recalculated)
        TimedRecalc(b, state);
    TRecalcTimes t;
    for (auto _ : state)
        t = TimedRecalc(b, state);
    RecalcCounters(state, b, kase, t);
}

// Much changed: the company as the saves left it, every issue re-costed and written back.
void BM_StockRecalc(benchmark::State& state)
{
    RecalcCase(state, true, true, 0);
}
BENCHMARK(BM_StockRecalc)
    ->Arg(250000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Already right: a second run on the company a first run left.
void BM_StockRecalc_AlreadyRight(benchmark::State& state)
{
    RecalcCase(state, true, false, 1);
}
// No moves stored (the data this benchmark generated before): the rebuild writes every one.
void BM_StockRecalc_NoMovesStored(benchmark::State& state)
{
    RecalcCase(state, false, true, 2);
}
BENCHMARK(BM_StockRecalc_NoMovesStored)
    ->Arg(250000)
    ->Arg(500000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK(BM_StockRecalc_AlreadyRight)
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
