// Short statements one after another, as a document save runs them: on the company file (argument
// 0) and on a throwaway database server (1, on 127.0.0.1 as the tests use). Each iteration is one
// batch of small inserts and reads by key, in one transaction, each on its own, or in short units of
// two; the rate counter gives statements per second. Then what a window's opening asks of the
// database beside its rows: a table opened (its columns and indexes) and a memory table made.

#include "bench/bMain.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/db/uTable.h"
#include "tests/support/tPgServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int Statements = 10000;

// Each benchmark's cases: the file engine (0) and the server (1), in real time, each run untimed for
// half a second first: otherwise the program's first case alone pays its cold caches and first page
// faults, and reads slower than the same work later.
void OnBothEngines(benchmark::internal::Benchmark* b)
{
    b->Arg(0)->Arg(1)->UseRealTime()->MinWarmUpTime(0.5);
}

// An empty table on each engine, made once; nullptr with why when the engine is unavailable.
TDatabase* Books(int engine, QString& why)
{
    static TDatabase* books[2] = {nullptr, nullptr};
    static QString failure[2];
    if (!books[engine] && failure[engine].isEmpty()) {
        static QTemporaryDir* dir = KeptForTheRun(new QTemporaryDir);
        TDatabase* db = KeptForTheRun(new TDatabase);
        try {
            if (engine == 0) {
                db->OpenCompanyFolder(dir->path());
            } else {
                TPgServer& server = TPgServer::Instance();
                if (!server.Missing().isEmpty() || !server.Failure().isEmpty())
                    throw EDatabaseError(server.Missing() + server.Failure());
                db->OpenServer(server.NewDatabase());
            }
            db->Execute(QStringLiteral("CREATE TABLE LINES (ID INTEGER PRIMARY KEY, DOCID INTEGER NOT NULL, "
                                       "NAME VARCHAR(40), AMOUNT FLOAT)"));
            books[engine] = db;
        } catch (const EDatabaseError& e) {
            failure[engine] = e.Message();
        }
    }
    why = failure[engine];
    return books[engine];
}

// Inserts a batch of lines and reads each back by its key, the same two texts every time.
void InsertAndRead(TDatabase& db, int first)
{
    for (int i = first; i < first + Statements / 2; ++i) {
        db.Execute(QStringLiteral("INSERT INTO LINES (ID, DOCID, NAME, AMOUNT) VALUES (?, ?, ?, ?)"),
                   {i, i / 10, QStringLiteral("line %1").arg(i), i * 0.01});
        benchmark::DoNotOptimize(
            db.ExecuteScalar(QStringLiteral("SELECT NAME FROM LINES WHERE ID = ?"), {i}).toString());
    }
}

// Runs batch on the engine of the benchmark's argument once per iteration, in one transaction
// (rolled back) or each statement on its own (the rows deleted untimed).
template <class Batch> void Measure(benchmark::State& state, bool inTransaction, Batch batch)
{
    QString why;
    TDatabase* db = Books(int(state.range(0)), why);
    if (!db)
        return state.SkipWithError(why.toStdString().c_str());
    for (auto _ : state) {
        if (inTransaction) {
            TTransaction tr(db);
            batch(*db);
            tr.Rollback();
        } else {
            batch(*db);
            state.PauseTiming();
            db->Execute(QStringLiteral("DELETE FROM LINES"));
            state.ResumeTiming();
        }
    }
    state.counters["statements"] =
        benchmark::Counter(double(state.iterations()) * Statements, benchmark::Counter::kIsRate);
}

void BM_StatementsInOneTransaction(benchmark::State& state)
{
    Measure(state, true, [](TDatabase& db) { InsertAndRead(db, 0); });
}
BENCHMARK(BM_StatementsInOneTransaction)->Apply(OnBothEngines)->Unit(benchmark::kMillisecond);

void BM_StatementsEachOnItsOwn(benchmark::State& state)
{
    Measure(state, false, [](TDatabase& db) { InsertAndRead(db, 0); });
}
BENCHMARK(BM_StatementsEachOnItsOwn)->Apply(OnBothEngines)->Unit(benchmark::kMillisecond);

// Texts that differ each time (a value written into the text): nothing kept is used again, so
// what keeping costs shows here.
void BM_DistinctTextsInOneTransaction(benchmark::State& state)
{
    Measure(state, true, [](TDatabase& db) {
        for (int i = 0; i < Statements; ++i)
            benchmark::DoNotOptimize(
                db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM LINES WHERE DOCID = %1").arg(i))
                    .toInt());
    });
}
BENCHMARK(BM_DistinctTextsInOneTransaction)->Apply(OnBothEngines)->Unit(benchmark::kMillisecond);

// Units of one write and one read, as a small save: what a unit's start and end cost.
void BM_ShortUnits(benchmark::State& state)
{
    Measure(state, false, [](TDatabase& db) {
        for (int i = 0; i < Statements / 2; ++i) {
            TTransaction tr(db);
            db.Execute(QStringLiteral("INSERT INTO LINES (ID, DOCID, NAME, AMOUNT) VALUES (?, ?, ?, ?)"),
                       {i, i / 10, QStringLiteral("line %1").arg(i), i * 0.01});
            benchmark::DoNotOptimize(
                db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM LINES WHERE DOCID = ?"), {i / 10})
                    .toInt());
            tr.Commit();
        }
    });
}
BENCHMARK(BM_ShortUnits)->Apply(OnBothEngines)->Unit(benchmark::kMillisecond);

// A table opened and closed again: its columns and indexes read from the database each time.
void BM_OpenTable(benchmark::State& state)
{
    QString why;
    TDatabase* db = Books(int(state.range(0)), why);
    if (!db)
        return state.SkipWithError(why.toStdString().c_str());
    TTable table;
    table.SetDatabase(db);
    table.SetTableName(QStringLiteral("LINES"));
    table.SetIndexFieldNames(QStringLiteral("DOCID"));
    for (auto _ : state) {
        table.Open();
        table.Close();
    }
    state.counters["opens"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenTable)->Apply(OnBothEngines)->Unit(benchmark::kMicrosecond);

// A working table of 30 fields and two indexes made in memory and dropped, as a document window
// makes its lines' table.
void BM_MakeMemoryTable(benchmark::State& state)
{
    QString why;
    TDatabase* db = Books(int(state.range(0)), why);
    if (!db)
        return state.SkipWithError(why.toStdString().c_str());
    TTableDef def;
    def.Name = QStringLiteral("BENCHLINES");
    def.Fields.push_back({QStringLiteral("ID"), ftAutoInc, 0, false, {}});
    for (int i = 1; i < 30; ++i)
        def.Fields.push_back(
            {QStringLiteral("F%1").arg(i), i % 3 == 0 ? ftString : ftFloat, i % 3 == 0 ? 40 : 0, false, {}});
    def.Indexes.push_back({QStringLiteral("F1IDX"), {QStringLiteral("F1")}, false, false});
    def.Indexes.push_back(
        {QStringLiteral("F3IDX"), {QStringLiteral("F3"), QStringLiteral("ID")}, false, false});
    for (auto _ : state) {
        CreateTableFromDef(*db, def, QStringLiteral("memory"));
        db->Execute(QStringLiteral("DROP TABLE memory.BENCHLINES"));
    }
    state.counters["tables"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MakeMemoryTable)->Apply(OnBothEngines)->Unit(benchmark::kMicrosecond);

} // namespace

ZOLBEK_BENCHMARK_MAIN()
