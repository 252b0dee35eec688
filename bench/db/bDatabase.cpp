// Speed of the dataset layer on a journal-like table of a million rows.

#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/db/uTable.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int Rows = 1000000;

TTableDef JournalDef(const QString& name)
{
    TTableDef def;
    def.Name = name;
    def.Fields = {TFieldDef{QStringLiteral("ID"), ftAutoInc, 0, false, {}},
                  TFieldDef{QStringLiteral("BATCHID"), ftInteger, 0, true, {}},
                  TFieldDef{QStringLiteral("ACCOUNT"), ftString, 20, false, {}},
                  TFieldDef{QStringLiteral("DEBIT"), ftFloat, 0, false, 0.0},
                  TFieldDef{QStringLiteral("CREDIT"), ftFloat, 0, false, 0.0},
                  TFieldDef{QStringLiteral("DATE"), ftDate, 0, false, {}},
                  TFieldDef{QStringLiteral("MEMO"), ftString, 40, false, {}}};
    def.Indexes = {
        TIndexDef{
            QStringLiteral("BATCHIDX"), {QStringLiteral("BATCHID"), QStringLiteral("ID")}, false, false},
        TIndexDef{QStringLiteral("ACCOUNTIDX"), {QStringLiteral("ACCOUNT")}, false, true}};
    return def;
}

// The company folder with the million rows, built once per process.
TDatabase& Company()
{
    static QTemporaryDir dir;
    static TDatabase* db = [] {
        auto* d = new TDatabase();
        d->OpenCompanyFolder(dir.path());
        CreateTableFromDef(*d, JournalDef(QStringLiteral("ENTRIES")));
        d->Execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO ENTRIES (BATCHID, ACCOUNT, DEBIT, CREDIT, DATE, MEMO) "
                           "SELECT i / 4, printf('%05d', (i * 7919) % 50000), i * 0.01, 0, "
                           "date('2010-01-01', '+' || (i % 1500) || ' days'), 'line ' || i FROM n")
                .arg(Rows));
        return d;
    }();
    return *db;
}

void BM_OpenAndShowFirstRows(benchmark::State& state)
{
    TDatabase& db = Company();
    for (auto _ : state) {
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

void BM_WalkMillionRows(benchmark::State& state)
{
    TDatabase& db = Company();
    for (auto _ : state) {
        TTable tbl(&db, QStringLiteral("ENTRIES"));
        tbl.SetIndexName(QStringLiteral("BATCHIDX"));
        tbl.Open();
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
BENCHMARK(BM_WalkMillionRows)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LocateIndexedKey(benchmark::State& state)
{
    TDatabase& db = Company();
    TTable tbl(&db, QStringLiteral("ENTRIES"));
    tbl.SetIndexName(QStringLiteral("BATCHIDX"));
    tbl.Open();
    quint32 seed = 12345;
    for (auto _ : state) {
        seed = seed * 1103515245u + 12345u;
        const int batch = int(seed % (Rows / 4));
        if (!tbl.Locate(QStringLiteral("BATCHID"), batch))
            state.SkipWithError("not found");
    }
}
BENCHMARK(BM_LocateIndexedKey)->Unit(benchmark::kMicrosecond);

// A grid asks for the position of a located row: the rows before it are counted once.
void BM_LocateThenRecNo(benchmark::State& state)
{
    TDatabase& db = Company();
    TTable tbl(&db, QStringLiteral("ENTRIES"));
    tbl.SetIndexName(QStringLiteral("BATCHIDX"));
    tbl.Open();
    quint32 seed = 54321;
    for (auto _ : state) {
        seed = seed * 1103515245u + 12345u;
        const int batch = int(seed % (Rows / 4));
        tbl.Locate(QStringLiteral("BATCHID"), batch);
        benchmark::DoNotOptimize(tbl.RecNo());
    }
}
BENCHMARK(BM_LocateThenRecNo)->Unit(benchmark::kMillisecond);

void BM_Append100kInOneTransaction(benchmark::State& state)
{
    TDatabase& db = Company();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString name = QStringLiteral("INSERTS%1").arg(++round);
        CreateTableFromDef(db, JournalDef(name));
        TTable tbl(&db, name);
        tbl.Open();
        state.ResumeTiming();
        TTransaction tr(db);
        for (int i = 0; i < 100000; ++i) {
            tbl.Append();
            tbl.FieldByName(QStringLiteral("BATCHID"))->SetAsInteger(i / 4);
            tbl.FieldByName(QStringLiteral("ACCOUNT"))->SetAsString(QStringLiteral("1000"));
            tbl.FieldByName(QStringLiteral("DEBIT"))->SetAsFloat(i * 0.01);
            tbl.FieldByName(QStringLiteral("DATE"))->SetAsDateTime(EncodeDate(2014, 1, 1 + i % 28));
            tbl.Post();
        }
        tr.Commit();
        state.PauseTiming();
        tbl.Close();
        db.Execute(QStringLiteral("DROP TABLE ") + name);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Append100kInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FilteredOpen(benchmark::State& state)
{
    TDatabase& db = Company();
    for (auto _ : state) {
        TTable tbl(&db, QStringLiteral("ENTRIES"));
        tbl.SetIndexName(QStringLiteral("BATCHIDX"));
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
        tbl.SetFilter(QStringLiteral("DEBIT > 5000"));
        tbl.SetFiltered(true);
        tbl.Open();
        for (int i = 0; i < 40 && !tbl.Eof(); ++i)
            tbl.Next();
    }
}
BENCHMARK(BM_FilteredOpenFirstRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
