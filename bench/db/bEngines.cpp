// The datasets on both engines, side by side: the same journal-like table of a million rows in a
// company file and on a database server (a throwaway one on 127.0.0.1, as the tests use), and the
// same operations on each. Argument 0 is the company file, 1 the server.

#include "bench/bMain.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/db/uTable.h"
#include "tests/support/tPgServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times TTable's opening, walking, searching, filtering and writing against one shared table per
// engine. The first benchmark to ask for an engine pays for filling it, outside its timed loop;
// later calls get the same database back. Each benchmark takes the engine from its first argument
// and ends as skipped when that engine could not be prepared. The reading benchmarks are
// registered before the two that write, because edits and appended rows stay in the shared table.
// Pseudo-random keys start from fixed seeds, so both engines are asked for the same sequence.
constexpr int Rows = 1000000;

TTableDef JournalDef()
{
    TTableDef def;
    def.Name = QStringLiteral("ENTRIES");
    def.Fields = {TFieldDef{QStringLiteral("ID"), ftAutoInc, 0, false, {}},
                  TFieldDef{QStringLiteral("BATCHID"), ftInteger, 0, true, {}},
                  TFieldDef{QStringLiteral("ACCOUNT"), ftString, 20, false, {}},
                  TFieldDef{QStringLiteral("DEBIT"), ftFloat, 0, false, 0.0},
                  TFieldDef{QStringLiteral("DATE"), ftDate, 0, false, {}},
                  TFieldDef{QStringLiteral("MEMO"), ftString, 40, false, {}}};
    // Up to four rows share a BATCHID, so ID as the second field settles their order within a
    // batch.
    def.Indexes = {
        TIndexDef{
            QStringLiteral("BATCHIDX"), {QStringLiteral("BATCHID"), QStringLiteral("ID")}, false, false},
        TIndexDef{QStringLiteral("ACCOUNTIDX"), {QStringLiteral("ACCOUNT")}, false, true}};
    return def;
}

// The books on each engine, filled once with the same rows; nullptr with why when unavailable.
TDatabase* Books(int engine, QString& why)
{
    // Declared before the databases, so at exit it is destroyed after them and the folder outlives
    // the open company file.
    static QTemporaryDir dir;
    static std::unique_ptr<TDatabase> books[2];
    static QString failure[2];
    // A kept failure message stops further attempts: later benchmarks on that engine are skipped
    // with the same reason instead of trying the setup again.
    if (!books[engine] && failure[engine].isEmpty()) {
        try {
            auto db = std::make_unique<TDatabase>();
            if (engine == 0) {
                db->OpenCompanyFolder(dir.path());
            } else {
                TPgServer& server = TPgServer::Instance();
                if (!server.Missing().isEmpty() || !server.Failure().isEmpty())
                    throw EDatabaseError(server.Missing() + server.Failure());
                db->OpenServer(server.NewDatabase());
            }
            CreateTableFromDef(*db, JournalDef());
            // The row numbers 1 to Rows come from a recursive query on the file and from
            // generate_series on the server. The bigint cast is needed there: i * 7919 passes the
            // 32-bit limit from i = 271182.
            const QString numbers =
                engine == 0 ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                             "WHERE i < %1) ")
                            : QStringLiteral("WITH n(i) AS (SELECT generate_series(1, %1)::bigint) ");
            // 7919 shares no factor with 50000, so the million rows spread evenly: each account
            // from 00000 to 49999 gets exactly 20 rows, scattered through the table. Row 1 gets
            // 07919 and row 7 gets 05433. The benchmarks that search by account rely on every such
            // key being present.
            const QString account = engine == 0 ? QStringLiteral("printf('%05d', (i * 7919) % 50000)")
                                                : QStringLiteral("lpad(((i * 7919) % 50000)::text, 5, '0')");
            // BATCHID is an integer division: rows 1 to 3 fall in batch 0, rows 4 to 7 in batch 1,
            // and the last row alone in batch 250000. The account expression is substituted last,
            // so its own percent signs go through no further arg call.
            db->Execute(
                (numbers + QStringLiteral("INSERT INTO ENTRIES (BATCHID, ACCOUNT, DEBIT, DATE, MEMO) "
                                          "SELECT i / 4, %2, i * 0.01, '2014-01-01', 'line ' || i FROM n"))
                    .arg(Rows)
                    .arg(account));
            if (engine == 1)
                db->Execute(QStringLiteral(
                    "VACUUM ANALYZE ENTRIES")); // as the server's autovacuum leaves a settled table
            TTable probe(db.get(), QStringLiteral("ENTRIES"));
            probe.Open(); // the server's catalogue must be there to open a table
            // Handed over only after every step has succeeded; an error earlier destroys the
            // half-made database and leaves the slot null.
            books[engine] = std::move(db);
        } catch (const EDatabaseError& e) {
            failure[engine] = e.Message();
        }
    }
    why = failure[engine];
    return books[engine].get();
}

// A macro because its return must leave the benchmark itself, before the timed loop starts. It
// declares why and db in the caller's scope.
#define ZOLBEK_BOOKS(state)                                                                                  \
    QString why;                                                                                             \
    TDatabase* db = Books(int(state.range(0)), why);                                                         \
    if (!db) {                                                                                               \
        state.SkipWithError(why.toUtf8().constData());                                                       \
        return;                                                                                              \
    }

// Opens the big table in its batch order and reads the first rows (the second argument: how many).
void BM_OpenAndWalk(benchmark::State& state)
{
    ZOLBEK_BOOKS(state);
    for (auto _ : state) {
        // Made anew in each iteration, so opening and destroying the table are part of the time.
        TTable tbl(db, QStringLiteral("ENTRIES"));
        tbl.SetIndexName(QStringLiteral("BATCHIDX"));
        tbl.Open();
        double sum = 0;
        for (int i = 0; i < state.range(1) && !tbl.Eof(); ++i, tbl.Next())
            sum += tbl.FieldByName(QStringLiteral("DEBIT"))->AsFloat();
        benchmark::DoNotOptimize(sum);
    }
}
// The pairs are engine, then rows. Comparing 40 with 10000 separates the cost of opening from the
// cost per row read.
BENCHMARK(BM_OpenAndWalk)
    ->Args({0, 40})
    ->Args({1, 40})
    ->Args({0, 10000})
    ->Args({1, 10000})
    ->Unit(benchmark::kMillisecond);

// Jumps to the last row in account order, steps back 40 rows and asks for the record count, all on
// a freshly opened table.
void BM_ScrollToTheEnd(benchmark::State& state)
{
    ZOLBEK_BOOKS(state);
    for (auto _ : state) {
        TTable tbl(db, QStringLiteral("ENTRIES"));
        tbl.SetIndexName(QStringLiteral("ACCOUNTIDX"));
        tbl.Open();
        tbl.Last();
        for (int i = 0; i < 40 && !tbl.Bof(); ++i)
            tbl.Prior();
        benchmark::DoNotOptimize(tbl.RecordCount());
    }
}
BENCHMARK(BM_ScrollToTheEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FilterAndCount(benchmark::State& state)
{
    ZOLBEK_BOOKS(state);
    quint32 seed = 7;
    for (auto _ : state) {
        // Unsigned arithmetic wraps at 32 bits by definition. From 7 the first value is
        // 3429651764, whose remainder by 50000 is 1764, so the first filter is ACCOUNT = '01764',
        // matching 20 rows.
        seed = seed * 1103515245u + 12345u;
        TTable tbl(db, QStringLiteral("ENTRIES"));
        tbl.SetIndexName(QStringLiteral("BATCHIDX"));
        tbl.SetFilter(QStringLiteral("ACCOUNT = '%1'").arg(seed % 50000, 5, 10, QLatin1Char('0')));
        tbl.SetFiltered(true);
        tbl.Open();
        benchmark::DoNotOptimize(tbl.RecordCount());
    }
}
BENCHMARK(BM_FilterAndCount)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The table is opened once, outside the loop, so an iteration times only the search by account and
// the position of the row found.
void BM_LocateAndPlace(benchmark::State& state)
{
    ZOLBEK_BOOKS(state);
    TTable tbl(db, QStringLiteral("ENTRIES"));
    tbl.SetIndexName(QStringLiteral("ACCOUNTIDX"));
    tbl.Open();
    quint32 seed = 11;
    for (auto _ : state) {
        seed = seed * 1103515245u + 12345u;
        if (!tbl.Locate(QStringLiteral("ACCOUNT"),
                        QStringLiteral("%1").arg(seed % 50000, 5, 10, QLatin1Char('0'))))
            state.SkipWithError("a key was not found");
        benchmark::DoNotOptimize(tbl.RecNo());
    }
}
BENCHMARK(BM_LocateAndPlace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// RecNo alone, each time on a row just found by Locate: the count of the rows before it.
void BM_RecNoAfterLocate(benchmark::State& state)
{
    ZOLBEK_BOOKS(state);
    TTable tbl(db, QStringLiteral("ENTRIES"));
    tbl.SetIndexName(QStringLiteral("ACCOUNTIDX"));
    tbl.Open();
    quint32 seed = 17;
    for (auto _ : state) {
        // Keeps the search out of the time, which leaves RecNo alone; the difference from
        // BM_LocateAndPlace is roughly the search.
        state.PauseTiming();
        seed = seed * 1103515245u + 12345u;
        if (!tbl.Locate(QStringLiteral("ACCOUNT"),
                        QStringLiteral("%1").arg(seed % 50000, 5, 10, QLatin1Char('0'))))
            state.SkipWithError("a key was not found");
        state.ResumeTiming();
        benchmark::DoNotOptimize(tbl.RecNo());
    }
}
BENCHMARK(BM_RecNoAfterLocate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EditAndPost(benchmark::State& state)
{
    ZOLBEK_BOOKS(state);
    TTable tbl(db, QStringLiteral("ENTRIES"));
    tbl.SetIndexName(QStringLiteral("BATCHIDX"));
    tbl.Open();
    quint32 seed = 13;
    for (auto _ : state) {
        seed = seed * 1103515245u + 12345u;
        // The remainder 0 to 999999 plus one gives an ID from 1 to 1000000. The first is 808643,
        // whose DEBIT becomes 642. The table is ordered by BATCHIDX, which does not begin with ID.
        tbl.Locate(QStringLiteral("ID"), qint64(seed % Rows) + 1);
        tbl.Edit();
        tbl.FieldByName(QStringLiteral("DEBIT"))->SetAsFloat(seed % 1000);
        tbl.Post();
    }
}
BENCHMARK(BM_EditAndPost)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Adds one row per iteration and leaves it there, so the table grows while this runs. Account
// 99999 and batch 1000000 lie beyond all filled values: the random account keys never meet these
// rows, but they sort last in both indexes, where a later BM_ScrollToTheEnd would land on them.
void BM_AppendAndPost(benchmark::State& state)
{
    ZOLBEK_BOOKS(state);
    TTable tbl(db, QStringLiteral("ENTRIES"));
    tbl.Open();
    for (auto _ : state) {
        tbl.Append();
        tbl.FieldByName(QStringLiteral("BATCHID"))->SetAsInteger(Rows);
        tbl.FieldByName(QStringLiteral("ACCOUNT"))->SetAsString(QStringLiteral("99999"));
        tbl.FieldByName(QStringLiteral("DEBIT"))->SetAsFloat(1);
        tbl.Post();
    }
}
BENCHMARK(BM_AppendAndPost)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

ZOLBEK_BENCHMARK_MAIN()
