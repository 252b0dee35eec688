// Speed of the dataset layer on a journal-like table of a million rows. Each figure of the layer
// has a plain-SQLite floor beside it (the same name ending in _SQLite): the same rows read or
// written through one prepared statement, measured in the same run.

#include "bench/bMain.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/db/uSchemaSql.h"
#include "platform/db/uTable.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// Times opening, walking, locating, counting, filtering and appending through TTable and TQuery,
// with plain SQLite loops over the same data next to many of the cases. The benchmarks share one
// lazily built database from Company(), and Raw() hands its connection to the SQLite side, so both
// sides see the same tables and indexes. ENTRIES and WIDE are filled once and then only read; the
// append benchmarks create tables of their own and drop them again, so the row counts the other
// cases check stay true. Paired lookups start NextSeed() from the same seed and therefore ask for
// the same keys in the same order.
constexpr int Rows = 1000000;
constexpr int QueryRows = 100000;
// ID plus C1 to C40. The loops that build WIDE start at 1 and stop below this value, and the
// SQLite side of the first-rows query reads this many columns.
constexpr int QueryColumns = 41;

// Takes the name as a parameter because the append benchmarks need fresh tables of the same shape
// as ENTRIES. The order of the fields matters: the SQLite loops read columns by number from
// "SELECT rowid, *", where rowid is 0, ACCOUNT is 4 and DEBIT is 5. A field inserted before DEBIT
// shifts those numbers.
TTableDef JournalDef(const QString& name)
{
    TTableDef def;
    def.Name = name;
    def.Fields = {TFieldDef{QStringLiteral("ID"), ftAutoInc, 0, false, {}},
                  TFieldDef{QStringLiteral("BATCHID"), ftInteger, 0, true, {}},
                  TFieldDef{QStringLiteral("ACCOUNTID"), ftInteger, 0, false, {}},
                  TFieldDef{QStringLiteral("ACCOUNT"), ftString, 20, false, {}},
                  TFieldDef{QStringLiteral("DEBIT"), ftFloat, 0, false, 0.0},
                  TFieldDef{QStringLiteral("CREDIT"), ftFloat, 0, false, 0.0},
                  TFieldDef{QStringLiteral("DATE"), ftDate, 0, false, {}},
                  TFieldDef{QStringLiteral("MEMO"), ftString, 40, false, {}}};
    def.Indexes = {
        TIndexDef{
            QStringLiteral("BATCHIDX"), {QStringLiteral("BATCHID"), QStringLiteral("ID")}, false, false},
        TIndexDef{QStringLiteral("ACCOUNTIDIDX"), {QStringLiteral("ACCOUNTID")}, false, false},
        TIndexDef{QStringLiteral("ACCOUNTIDX"), {QStringLiteral("ACCOUNT")}, false, true}};
    return def;
}

// The company folder with the million rows and a wide table of 100,000 rows, built once.
TDatabase& Company()
{
    static QTemporaryDir dir;
    // The lambda runs on the first call only, and later calls return the same object. The folder
    // is declared first because the lambda needs its path.
    static TDatabase* db = [] {
        auto* d = new TDatabase();
        d->OpenCompanyFolder(dir.path());
        CreateTableFromDef(*d, JournalDef(QStringLiteral("ENTRIES")));
        // For i from 1 to 1,000,000, BATCHID is i / 4 in whole numbers: batch 0 gets three rows (1
        // to 3), batches 1 to 249,999 get four each, and batch 250,000 gets the last row alone. As
        // 7919 shares no factor with 500 or 50,000, the accounts are scattered yet even: 2,000
        // rows for each ACCOUNTID and 20 for each ACCOUNT. A single arg() fills only the lowest
        // marker, %1, so the %05d meant for SQLite's printf passes through; a second arg() would
        // replace part of it.
        d->Execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO ENTRIES (BATCHID, ACCOUNTID, ACCOUNT, DEBIT, CREDIT, DATE, MEMO) "
                           "SELECT i / 4, (i * 7919) % 500, printf('%05d', (i * 7919) % 50000), i * 0.01, 0, "
                           "date('2010-01-01', '+' || (i % 1500) || ' days'), 'line ' || i FROM n")
                .arg(Rows));
        QStringList cols{QStringLiteral("ID INTEGER PRIMARY KEY")};
        QStringList values;
        for (int c = 1; c < QueryColumns; ++c) {
            // Each third column is text and the others are numbers. The values appended below must
            // follow the same test, because the INSERT names no columns and matches them by
            // position.
            cols << QStringLiteral("C%1 %2").arg(c).arg(c % 3 == 0 ? QStringLiteral("VARCHAR(20)")
                                                                   : QStringLiteral("FLOAT"));
            // Only %1 is the marker, so ".5" stays behind it: C1 holds i * 1.5 and C40 holds i *
            // 40.5. C3 holds 'text 1', 'text 2' and so on, a different value in each row, which
            // the Locate benchmark relies on.
            values << (c % 3 == 0 ? QStringLiteral("'text ' || i") : QStringLiteral("i * %1.5").arg(c));
        }
        d->Execute(QStringLiteral("CREATE TABLE WIDE (%1)").arg(cols.join(QStringLiteral(", "))));
        d->Execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO WIDE SELECT i, %2 FROM n")
                .arg(QueryRows)
                .arg(values.join(QStringLiteral(", "))));
        return d;
    }();
    return *db;
}

// Calls Company() first, so a statement prepared through it finds the tables already built.
sqlite3* Raw()
{
    return static_cast<sqlite3*>(Company().Handle());
}

// A prepared statement of the floor benchmarks.
struct Prepared {
    sqlite3_stmt* S = nullptr;
    // The length -1 makes SQLite read the text up to its terminating zero. The tables named in it
    // must exist by now, since preparing resolves them.
    explicit Prepared(const char* sql) { sqlite3_prepare_v2(Raw(), sql, -1, &S, nullptr); }
    // Ends the statement with the scope. Finalizing a null handle does nothing.
    ~Prepared() { sqlite3_finalize(S); }
};

// Steps the seed in place; the unsigned product wraps modulo 2^32, which is well defined. From 777
// the next value is 2732865806, so the first id drawn by the query lookups is 1 + 65806 = 65807.
quint32 NextSeed(quint32& seed)
{
    seed = seed * 1103515245u + 12345u;
    return seed;
}

void BM_OpenAndShowFirstRows(benchmark::State& state)
{
    TDatabase& db = Company();
    for (auto _ : state) {
        // Constructed inside the loop, so each pass pays for the opening as well as for the rows.
        TTable tbl(&db, QStringLiteral("ENTRIES"));
        tbl.SetIndexName(QStringLiteral("BATCHIDX"));
        tbl.Open();
        double sum = 0;
        for (int i = 0; i < 40 && !tbl.Eof(); ++i, tbl.Next())
            sum += tbl.FieldByName(QStringLiteral("DEBIT"))->AsFloat();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_OpenAndShowFirstRows)->Unit(benchmark::kMillisecond);

void BM_OpenLastAndCount(benchmark::State& state)
{
    TDatabase& db = Company();
    for (auto _ : state) {
        TTable tbl(&db, QStringLiteral("ENTRIES"));
        tbl.SetIndexName(QStringLiteral("ACCOUNTIDX"));
        tbl.Open();
        tbl.Last();
        benchmark::DoNotOptimize(tbl.RecordCount());
    }
}
BENCHMARK(BM_OpenLastAndCount)->Unit(benchmark::kMillisecond);

void BM_RecordCount(benchmark::State& state)
{
    TDatabase& db = Company();
    TTable tbl(&db, QStringLiteral("ENTRIES"));
    tbl.Open();
    for (auto _ : state) {
        // Inside the loop, so the figure covers the refresh and the count together.
        tbl.Refresh();
        if (tbl.RecordCount() != Rows)
            state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_RecordCount)->Unit(benchmark::kMillisecond);

void BM_RecordCount_SQLite(benchmark::State& state)
{
    Prepared s("SELECT COUNT(*) FROM ENTRIES");
    for (auto _ : state) {
        sqlite3_step(s.S);
        benchmark::DoNotOptimize(sqlite3_column_int64(s.S, 0));
        // Rewinds the statement so that the next pass runs the count again instead of stepping
        // past its single row.
        sqlite3_reset(s.S);
    }
}
BENCHMARK(BM_RecordCount_SQLite)->Unit(benchmark::kMillisecond);

void BM_WalkMillionRows(benchmark::State& state)
{
    TDatabase& db = Company();
    for (auto _ : state) {
        TTable tbl(&db, QStringLiteral("ENTRIES"));
        tbl.SetIndexName(QStringLiteral("BATCHIDX"));
        tbl.Open();
        // The fields are looked up once before the walk, which keeps the search by name out of the
        // cost per row. The same pointers give the values of whichever row is current.
        TField* debit = tbl.FieldByName(QStringLiteral("DEBIT"));
        TField* account = tbl.FieldByName(QStringLiteral("ACCOUNT"));
        double sum = 0;
        qint64 chars = 0;
        int n = 0;
        for (tbl.First(); !tbl.Eof(); tbl.Next()) {
            sum += debit->AsFloat();
            chars += account->AsString().size();
            ++n;
        }
        if (n != Rows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
// The pass count is fixed at two; otherwise the library would choose it from the running time.
BENCHMARK(BM_WalkMillionRows)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WalkMillionRows_SQLite(benchmark::State& state)
{
    // The ORDER BY gives the rows in the order of BATCHIDX, so both walks visit the table in index
    // order rather than in storage order.
    Prepared s("SELECT rowid, * FROM ENTRIES ORDER BY BATCHID, ID, rowid");
    for (auto _ : state) {
        double sum = 0;
        qint64 chars = 0;
        int n = 0;
        while (sqlite3_step(s.S) == SQLITE_ROW) {
            sum += sqlite3_column_double(s.S, 5);
            // Called before the byte count so that the count refers to the UTF-8 text. Each
            // ACCOUNT is five ASCII digits, so bytes here and QString characters in the dataset
            // walk both add up to 5,000,000.
            sqlite3_column_text(s.S, 4);
            chars += sqlite3_column_bytes(s.S, 4);
            ++n;
        }
        sqlite3_reset(s.S);
        if (n != Rows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_WalkMillionRows_SQLite)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LocateIndexedKey(benchmark::State& state)
{
    TDatabase& db = Company();
    TTable tbl(&db, QStringLiteral("ENTRIES"));
    tbl.SetIndexName(QStringLiteral("BATCHIDX"));
    tbl.Open();
    quint32 seed = 12345;
    for (auto _ : state) {
        // The remainder is taken unsigned, so it is never negative and lies in 0 to 249,999. Each
        // of those batches exists, so a miss is a real error.
        const int batch = int(NextSeed(seed) % (Rows / 4));
        if (!tbl.Locate(QStringLiteral("BATCHID"), batch))
            state.SkipWithError("not found");
    }
}
BENCHMARK(BM_LocateIndexedKey)->Unit(benchmark::kMicrosecond);

// The floor finds the row and reads its values, as Locate must to make it current.
void BM_LocateIndexedKey_SQLite(benchmark::State& state)
{
    // Several rows share a batch, and the order with LIMIT 1 picks the first of them: batch 3
    // covers rows 12 to 15 and yields row 12.
    Prepared s("SELECT rowid, * FROM ENTRIES WHERE BATCHID = ? ORDER BY BATCHID, ID, rowid LIMIT 1");
    quint32 seed = 12345;
    for (auto _ : state) {
        const int batch = int(NextSeed(seed) % (Rows / 4));
        sqlite3_bind_int(s.S, 1, batch);
        if (sqlite3_step(s.S) != SQLITE_ROW)
            state.SkipWithError("not found");
        for (int c = 0; c < sqlite3_column_count(s.S); ++c)
            sqlite3_column_text(s.S, c);
        // Needed before the next pass, because SQLite refuses to bind a value to a statement that
        // is still in the middle of its rows.
        sqlite3_reset(s.S);
    }
}
BENCHMARK(BM_LocateIndexedKey_SQLite)->Unit(benchmark::kMicrosecond);

// A grid asks for the position of a located row.
void BM_LocateThenRecNo(benchmark::State& state)
{
    TDatabase& db = Company();
    TTable tbl(&db, QStringLiteral("ENTRIES"));
    tbl.SetIndexName(QStringLiteral("BATCHIDX"));
    tbl.Open();
    quint32 seed = 54321;
    for (auto _ : state) {
        const int batch = int(NextSeed(seed) % (Rows / 4));
        tbl.Locate(QStringLiteral("BATCHID"), batch);
        // Asked right after each Locate, so the time covers both finding the row and working out
        // its position.
        benchmark::DoNotOptimize(tbl.RecNo());
    }
}
BENCHMARK(BM_LocateThenRecNo)->Unit(benchmark::kMillisecond);

// The floor counts the rows before the key through the index.
void BM_LocateThenRecNo_SQLite(benchmark::State& state)
{
    // For batch 3 this counts rows 1 to 11, so the first row of the batch stands twelfth. The work
    // grows with the batch number, as all earlier index entries are counted.
    Prepared s("SELECT COUNT(*) FROM ENTRIES WHERE BATCHID < ?");
    quint32 seed = 54321;
    for (auto _ : state) {
        const int batch = int(NextSeed(seed) % (Rows / 4));
        sqlite3_bind_int(s.S, 1, batch);
        sqlite3_step(s.S);
        benchmark::DoNotOptimize(sqlite3_column_int64(s.S, 0));
        sqlite3_reset(s.S);
    }
}
BENCHMARK(BM_LocateThenRecNo_SQLite)->Unit(benchmark::kMillisecond);

void BM_Append100kInOneTransaction(benchmark::State& state)
{
    TDatabase& db = Company();
    int round = 0;
    for (auto _ : state) {
        // Creating and opening the table stays outside the measured time, as do closing and
        // dropping it below.
        state.PauseTiming();
        const QString name = QStringLiteral("INSERTS%1").arg(++round);
        CreateTableFromDef(db, JournalDef(name));
        TTable tbl(&db, name);
        tbl.Open();
        state.ResumeTiming();
        // One transaction covers all 100,000 rows, so the cost of a commit is paid once rather
        // than for each row. The commit itself is timed.
        TTransaction tr(db);
        for (int i = 0; i < 100000; ++i) {
            tbl.Append();
            tbl.FieldByName(QStringLiteral("BATCHID"))->SetAsInteger(i / 4);
            tbl.FieldByName(QStringLiteral("ACCOUNT"))->SetAsString(QStringLiteral("1000"));
            tbl.FieldByName(QStringLiteral("DEBIT"))->SetAsFloat(i * 0.01);
            // The day cycles through 1 to 28: i = 27 gives the 28th and i = 28 the 1st again.
            tbl.FieldByName(QStringLiteral("DATE"))->SetAsDateTime(EncodeDate(2014, 1, 1 + i % 28));
            tbl.Post();
        }
        tr.Commit();
        state.PauseTiming();
        // Closed before the drop, since SQLite will not drop a table that a statement on the same
        // connection is still reading.
        tbl.Close();
        db.Execute(QStringLiteral("DROP TABLE ") + name);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Append100kInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Append100kInOneTransaction_SQLite(benchmark::State& state)
{
    TDatabase& db = Company();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString name = QStringLiteral("RAWINSERTS%1").arg(++round);
        CreateTableFromDef(db, JournalDef(name));
        const QByteArray sql =
            QStringLiteral("INSERT INTO %1 (BATCHID, ACCOUNT, DEBIT, CREDIT, DATE) VALUES (?, ?, ?, 0, ?)")
                .arg(name)
                .toUtf8();
        state.ResumeTiming();
        {
            // Prepared only after its table was created, and inside the measured time. The
            // enclosing block finalizes it before the table is dropped.
            Prepared s(sql.constData());
            TTransaction tr(db);
            // Ten characters of date and the terminating zero.
            char date[11];
            for (int i = 0; i < 100000; ++i) {
                sqlite3_bind_int(s.S, 1, i / 4);
                sqlite3_bind_text(s.S, 2, "1000", 4, SQLITE_STATIC);
                sqlite3_bind_double(s.S, 3, i * 0.01);
                std::snprintf(date, sizeof date, "2014-01-%02d", 1 + i % 28);
                // SQLITE_TRANSIENT makes SQLite copy the text, because the buffer is overwritten
                // on the next row. The constant account above can be bound without a copy.
                sqlite3_bind_text(s.S, 4, date, 10, SQLITE_TRANSIENT);
                sqlite3_step(s.S);
                sqlite3_reset(s.S);
            }
            tr.Commit();
        }
        state.PauseTiming();
        db.Execute(QStringLiteral("DROP TABLE ") + name);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Append100kInOneTransaction_SQLite)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FilteredOpen(benchmark::State& state)
{
    TDatabase& db = Company();
    for (auto _ : state) {
        TTable tbl(&db, QStringLiteral("ENTRIES"));
        tbl.SetIndexName(QStringLiteral("BATCHIDX"));
        // Each of the two accounts has 20 rows, so at most 40 of the million pass. DEBIT is i *
        // 0.01, so the second condition only excludes rows up to about number 10,000.
        tbl.SetFilter(QStringLiteral("(ACCOUNT = '01234' or ACCOUNT = '04321') and DEBIT > 100"));
        tbl.SetFiltered(true);
        tbl.Open();
        int n = 0;
        for (; !tbl.Eof(); tbl.Next())
            ++n;
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(tbl.RecordCount());
    }
}
BENCHMARK(BM_FilteredOpen)->Unit(benchmark::kMillisecond);

void BM_FilteredOpenFirstRows(benchmark::State& state)
{
    TDatabase& db = Company();
    for (auto _ : state) {
        TTable tbl(&db, QStringLiteral("ENTRIES"));
        // DEBIT rises with the row number, so about the first half million rows fail the filter.
        // The figure shows what reaching the first matches costs when they lie deep in the table.
        tbl.SetFilter(QStringLiteral("DEBIT > 5000"));
        tbl.SetFiltered(true);
        tbl.Open();
        for (int i = 0; i < 40 && !tbl.Eof(); ++i)
            tbl.Next();
    }
}
BENCHMARK(BM_FilteredOpenFirstRows)->Unit(benchmark::kMillisecond);

// The rows of one account in the batch order, as a ledger card reads them.
void BM_FilterOnAccount(benchmark::State& state)
{
    TDatabase& db = Company();
    for (auto _ : state) {
        TTable tbl(&db, QStringLiteral("ENTRIES"));
        tbl.SetIndexName(QStringLiteral("BATCHIDX"));
        // Matches 2,000 rows spread over the whole table. The filter is on one indexed column and
        // the order on another, so an index on either alone does not serve both.
        tbl.SetFilter(QStringLiteral("ACCOUNTID = 123"));
        tbl.SetFiltered(true);
        tbl.Open();
        double sum = 0;
        for (; !tbl.Eof(); tbl.Next())
            sum += tbl.FieldByName(QStringLiteral("DEBIT"))->AsFloat();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FilterOnAccount)->Unit(benchmark::kMillisecond);

void BM_FilterOnAccount_SQLite(benchmark::State& state)
{
    Prepared s("SELECT rowid, * FROM ENTRIES WHERE ACCOUNTID = ? ORDER BY BATCHID, ID, rowid");
    for (auto _ : state) {
        sqlite3_bind_int(s.S, 1, 123);
        double sum = 0;
        while (sqlite3_step(s.S) == SQLITE_ROW)
            sum += sqlite3_column_double(s.S, 5);
        sqlite3_reset(s.S);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FilterOnAccount_SQLite)->Unit(benchmark::kMillisecond);

// A query of 100,000 rows and 41 columns: the first rows shown.
void BM_QueryFirstRows(benchmark::State& state)
{
    TDatabase& db = Company();
    for (auto _ : state) {
        TQuery q(&db);
        q.SetSQL(QStringLiteral("SELECT * FROM WIDE ORDER BY ID"));
        q.Open();
        double sum = 0;
        for (int i = 0; i < 40 && !q.Eof(); ++i, q.Next())
            sum += q.FieldByName(QStringLiteral("C1"))->AsFloat();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_QueryFirstRows)->Unit(benchmark::kMillisecond);

void BM_QueryFirstRows_SQLite(benchmark::State& state)
{
    for (auto _ : state) {
        // Prepared inside the loop, so compiling the query is timed here just as opening the
        // TQuery is on the dataset side.
        Prepared s("SELECT * FROM WIDE ORDER BY ID");
        double sum = 0;
        for (int i = 0; i < 40 && sqlite3_step(s.S) == SQLITE_ROW; ++i)
            for (int c = 0; c < QueryColumns; ++c)
                sum += sqlite3_column_double(s.S, c);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_QueryFirstRows_SQLite)->Unit(benchmark::kMillisecond);

// Locate on a value of the open query, once all its rows were read.
void BM_QueryLocate(benchmark::State& state)
{
    TDatabase& db = Company();
    TQuery q(&db);
    q.SetSQL(QStringLiteral("SELECT * FROM WIDE ORDER BY ID"));
    q.Open();
    q.Locate(QStringLiteral("C3"), QStringLiteral("text 1")); // every row read, as the figure before
    quint32 seed = 777;
    for (auto _ : state) {
        // IDs start at 1, so the remainder 0 to 99,999 is moved up by one. Each drawn id has its
        // 'text' value in C3.
        const int id = 1 + int(NextSeed(seed) % QueryRows);
        if (!q.Locate(QStringLiteral("C3"), QStringLiteral("text %1").arg(id)))
            state.SkipWithError("not found");
    }
}
BENCHMARK(BM_QueryLocate)->Unit(benchmark::kMicrosecond);

// The floor finds the row by its key through the table's primary key.
void BM_QueryLocate_SQLite(benchmark::State& state)
{
    Prepared s("SELECT * FROM WIDE WHERE ID = ?");
    // The same seed as the dataset side, so both look for the same rows in the same order, there
    // by the text in C3 and here by ID.
    quint32 seed = 777;
    for (auto _ : state) {
        const int id = 1 + int(NextSeed(seed) % QueryRows);
        sqlite3_bind_int(s.S, 1, id);
        if (sqlite3_step(s.S) != SQLITE_ROW)
            state.SkipWithError("not found");
        sqlite3_reset(s.S);
    }
}
BENCHMARK(BM_QueryLocate_SQLite)->Unit(benchmark::kMicrosecond);

// FieldByName on a row of 41 fields, the way loops over rows call it; the floor is the field by
// its position.
void BM_FieldByName(benchmark::State& state)
{
    TDatabase& db = Company();
    TQuery q(&db);
    // Ten rows keep the opening small, and it happens before the timed loop. The loop never moves
    // to another row, so only the field access and the conversion are measured.
    q.SetSQL(QStringLiteral("SELECT * FROM WIDE WHERE ID <= 10"));
    q.Open();
    double sum = 0;
    for (auto _ : state)
        sum += q.FieldByName(QStringLiteral("C40"))->AsFloat();
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FieldByName)->Unit(benchmark::kNanosecond);

void BM_FieldByName_Floor(benchmark::State& state)
{
    TDatabase& db = Company();
    TQuery q(&db);
    q.SetSQL(QStringLiteral("SELECT * FROM WIDE WHERE ID <= 10"));
    q.Open();
    double sum = 0;
    for (auto _ : state)
        sum += q.Fields(40)->AsFloat();
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FieldByName_Floor)->Unit(benchmark::kNanosecond);

} // namespace

ZOLBEK_BENCHMARK_MAIN()
