// A depreciation run of 1,000, 2,000 and 4,000 assets (half carried from the previous run, half
// entering for their first depreciation; straight-line and proportional groups): New and Save, as
// the run window does them, beside the floor: the same run's rows read and written by plain SQL
// and committed (the run, its lines computed from the assets, the asset cards and the batch with its
// entries).
// The counters give the fastest of the runs of each in wall time and in thread processor time, the
// ratio of the two (run_to_floor, cpu_run_to_floor) and the run's growth from half the assets
// (growth_for_2x_assets, cpu_growth_for_2x_assets); the processor time is what counts on a loaded
// machine.

#include "app/uCompanyTemplate.h"
#include "app/uEditLocks.h"
#include "assets/uAmortSave.h"
#include "bench/bMain.h"
#include "bench/reports/bFastestRun.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormatSettings.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <memory>

namespace amort_run_bench {

constexpr int AmortBenchRepeats = 3;

struct TAmortBench {
    QTemporaryDir Dir;
    TDatabase Db;
    int Assets = 0;
};

TAmortContext AmortBenchContext()
{
    TAmortContext c;
    c.CountryKind = 1;
    c.User = QStringLiteral("bench");
    c.BaseCurrencyId = 1;
    return c;
}

// New and Save of the next run; its run id.
int AmortBenchRun(TDatabase& db)
{
    TDocumentLock lock(QLatin1String(LockKind::Depreciation), &db);
    const int latest = db.ExecuteScalar(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM AMORT")).toInt();
    const TAmortContext c = AmortBenchContext();
    const TAmortBegin b = BeginNewAmortRun(db, c, lock, latest);
    if (!b.Refusal.isEmpty())
        qFatal("New refused: %s", qPrintable(b.Refusal));
    const TAmortSaveResult r =
        SaveAmortRun(db, c, {true, lock.DocumentId(), b.NoQualifyingAssets, b.HeaderRed});
    if (!r.Saved())
        qFatal("Save refused: %s", qPrintable(r.Refusal));
    lock.Release();
    return r.RunId;
}

// A company whose January run is saved; the assets of the second half start in February.
TAmortBench& AmortBench(int assets)
{
    static std::map<int, std::unique_ptr<TAmortBench>> made;
    auto& bench = made[assets];
    if (bench)
        return *bench;
    bench = std::make_unique<TAmortBench>();
    TAmortBench& b = *bench;
    b.Assets = assets;
    SetCountryFormatSettings(QStringLiteral("EE"));
    const QString folder = b.Dir.filePath(QStringLiteral("company"));
    CreateCompanyDatabase(folder, QStringLiteral("EE"), 2014);
    b.Db.OpenCompanyFolder(folder);
    {
        TTransaction unit(b.Db);
        b.Db.ExecuteScript(QStringLiteral(
            "DELETE FROM PERIODS; INSERT INTO PERIODS (START, FINISH, ACTIVE) VALUES ('2014-01-01', "
            "'2014-12-31', 1); INSERT INTO FAssetGroups (ID, Description, METHODID, COSTACCOUNTID, "
            "AMORTACCOUNTID, ASSETACCOUNTID, Percent) VALUES (1, 'Machines', 1, 61, 62, 63, 20); INSERT INTO "
            "FAssetGroups (ID, Description, METHODID, COSTACCOUNTID, AMORTACCOUNTID, ASSETACCOUNTID, "
            "Percent) "
            "VALUES (2, 'Buildings', 3, 64, 65, 66, 25)"));
        for (int k = 0; k < assets; ++k)
            b.Db.Execute(QStringLiteral("INSERT INTO FASSETS (NAME, PRICE, PRICESTART, PURCHASED, START, "
                                        "GROUPID, FIRSTPERCENT) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         {QStringLiteral("Asset %1").arg(k), 1000.0 + k * 7.31, k % 5 == 0 ? 100.0 : 0.0,
                          k < assets / 2 ? QStringLiteral("2014-01-10") : QStringLiteral("2014-02-10"),
                          k < assets / 2 ? QStringLiteral("2014-01-01") : QStringLiteral("2014-02-01"),
                          1 + k % 2, k % 2 == 0 ? 20.0 : 25.0});
        unit.Commit();
    }
    b.Db.Execute(QStringLiteral("ANALYZE"));
    AmortBenchRun(b.Db);
    return b;
}

std::map<int, TFastestRun>& AmortBenchTimes()
{
    static std::map<int, TFastestRun> times;
    return times;
}

// New and Save of the February run, deleted again outside the time.
void AmortRunBench(benchmark::State& state, int assets)
{
    TAmortBench& b = AmortBench(assets);
    TFastestRun fastest;
    for (auto _ : state) {
        int run = 0;
        fastest.Measure([&] { run = AmortBenchRun(b.Db); });
        state.PauseTiming();
        const QString refusal = DeleteAmortRun(b.Db, run);
        if (!refusal.isEmpty())
            qFatal("Delete refused: %s", qPrintable(refusal));
        state.ResumeTiming();
    }
    AmortBenchTimes()[assets] = fastest;
    state.counters["assets"] = assets;
    state.counters["fastest_ms"] = fastest.Wall;
    state.counters["cpu_ms"] = fastest.Cpu;
    state.counters["us_per_asset"] = fastest.Wall * 1000 / assets;
    const auto half = AmortBenchTimes().find(assets / 2);
    if (half != AmortBenchTimes().end()) {
        state.counters["growth_for_2x_assets"] = fastest.Wall / half->second.Wall;
        state.counters["cpu_growth_for_2x_assets"] = fastest.Cpu / half->second.Cpu;
    }
}

// The floor: the February run's rows by plain SQL in one unit, committed as the run's are, then
// taken away again outside the time (the asset cards from a copy kept before).
void AmortRunFloorBench(benchmark::State& state, int assets)
{
    TAmortBench& b = AmortBench(assets);
    TDatabase& db = b.Db;
    TFastestRun fastest;
    for (auto _ : state) {
        state.PauseTiming();
        db.ExecuteScript(
            QStringLiteral("DROP TABLE IF EXISTS temp.floorassets; CREATE TEMP TABLE floorassets AS "
                           "SELECT * FROM FASSETS;"));
        state.ResumeTiming();
        qint64 run = 0, batch = 0;
        fastest.Measure([&] {
            TTransaction unit(db);
            db.Execute(QStringLiteral("INSERT INTO AMORT (PeriodStart, PeriodEnd, LastPeriodID, TOTALSUM, "
                                      "BATCHID, BATCHINFO, NOTOK) VALUES ('2014-02-01', '2014-02-28', 1, 0, "
                                      "0, ' ', '-')"));
            run = db.LastInsertId();
            db.Execute(
                QStringLiteral(
                    "INSERT INTO AMORTDETAIL (AMORTID, ASSETID, VALUEBEFORE, VALUEAFTER, METHODID, PERCENT, "
                    "PERIODSUM, LOSSACCOUNTID, AMORTACCOUNTID, ASSETACCOUNTID, PRICE, VALUELASTYEAR) SELECT "
                    "?, "
                    "f.ID, v.BEFORE, ROUND(v.BEFORE - v.CHARGE, 2), g.METHODID, f.FIRSTPERCENT, v.CHARGE, "
                    "g.COSTACCOUNTID, g.AMORTACCOUNTID, g.ASSETACCOUNTID, f.PRICE, v.BEFORE FROM FASSETS f "
                    "JOIN "
                    "FAssetGroups g ON g.ID = f.GROUPID JOIN (SELECT ID, COALESCE(VALUEAFTER, PRICE - "
                    "PRICESTART) AS BEFORE, ROUND(PRICE * FIRSTPERCENT / 12 / 100, 2) AS CHARGE FROM "
                    "FASSETS) v "
                    "ON v.ID = f.ID WHERE f.START <= '2014-02-28'"),
                {run});
            db.Execute(QStringLiteral("UPDATE AMORTDETAIL SET FIRSTID = AUTO_ID WHERE AMORTID = ?"), {run});
            db.Execute(
                QStringLiteral(
                    "UPDATE FASSETS SET LASTAMORT = '01.02.2014 - 28.02.2014', LASTAMORTDATE = '2014-02-28', "
                    "VALUELASTYEAR = d.VALUELASTYEAR, VALUEBEFORE = d.VALUEBEFORE, VALUEAFTER = "
                    "d.VALUEAFTER, "
                    "METHODID = d.METHODID, PERCENT = d.PERCENT, PERIODSUM = d.PERIODSUM, LOSSACCOUNTID = "
                    "d.LOSSACCOUNTID, AMORTACCOUNTID = d.AMORTACCOUNTID, ASSETACCOUNTID = d.ASSETACCOUNTID "
                    "FROM "
                    "AMORTDETAIL d WHERE d.AMORTID = ? AND d.ASSETID = FASSETS.ID"),
                {run});
            db.Execute(
                QStringLiteral("INSERT INTO BATCHES (MODULEID, NR, DATE, CURRENCYRATE, TOTALSUM) VALUES "
                               "('V', 2, '2014-02-28', 1, 0)"));
            batch = db.LastInsertId();
            for (const char* side : {"LOSSACCOUNTID, SUM(PERIODSUM), 0", "AMORTACCOUNTID, 0, SUM(PERIODSUM)"})
                db.Execute(
                    QStringLiteral("INSERT INTO ENTRIES (BATCHID, ACCOUNTID, DEBIT, CREDIT) SELECT ?, %1 "
                                   "FROM AMORTDETAIL WHERE AMORTID = ? GROUP BY LOSSACCOUNTID, "
                                   "AMORTACCOUNTID")
                        .arg(QLatin1String(side)),
                    {batch, run});
            unit.Commit();
        });
        state.PauseTiming();
        {
            TTransaction undo(db);
            db.Execute(QStringLiteral("DELETE FROM ENTRIES WHERE BATCHID = ?"), {batch});
            db.Execute(QStringLiteral("DELETE FROM BATCHES WHERE ID = ?"), {batch});
            db.Execute(QStringLiteral("DELETE FROM AMORTDETAIL WHERE AMORTID = ?"), {run});
            db.Execute(QStringLiteral("DELETE FROM AMORT WHERE ID = ?"), {run});
            db.ExecuteScript(
                QStringLiteral("DELETE FROM FASSETS; INSERT INTO FASSETS SELECT * FROM temp.floorassets;"));
            undo.Commit();
        }
        state.ResumeTiming();
    }
    state.counters["assets"] = assets;
    state.counters["fastest_ms"] = fastest.Wall;
    state.counters["cpu_ms"] = fastest.Cpu;
    const auto run = AmortBenchTimes().find(assets);
    if (run != AmortBenchTimes().end()) {
        state.counters["run_to_floor"] = run->second.Wall / fastest.Wall;
        state.counters["cpu_run_to_floor"] = run->second.Cpu / fastest.Cpu;
    }
    static std::map<int, double> floors;
    floors[assets] = fastest.Cpu;
    if (const auto half = floors.find(assets / 2); half != floors.end())
        state.counters["floor_cpu_growth_for_2x_assets"] = fastest.Cpu / half->second;
}

// Each size's run, then its floor (the floor's counter divides by the run's time).
const bool AmortBenchRegistered = [] {
    for (const int assets : {1000, 2000, 4000}) {
        const std::string name = "BM_AmortRun_" + std::to_string(assets);
        benchmark::RegisterBenchmark(name.c_str(), AmortRunBench, assets)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark((name + "_Floor").c_str(), AmortRunFloorBench, assets)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    return true;
}();

} // namespace amort_run_bench

ZOLBEK_BENCHMARK_MAIN()
