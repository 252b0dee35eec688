// Speed of the grid over a large table: the footer while a row is typed into. The floor (the same
// name ending in _SQLite) is one aggregate over the same rows in plain SQLite.

#include "bench/bMain.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int Rows = 100000;

TDatabase& Company()
{
    static QTemporaryDir dir;
    static TDatabase* db = [] {
        auto* d = new TDatabase();
        d->OpenCompanyFolder(dir.path());
        d->Execute(QStringLiteral("CREATE TABLE LINES (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                  "ACCOUNTID INTEGER, MEMO VARCHAR(30), DEBIT FLOAT, CREDIT FLOAT)"));
        d->Execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO LINES (ACCOUNTID, MEMO, DEBIT, CREDIT) "
                           "SELECT i % 50, 'line ' || i, i * 0.01, 0 FROM n")
                .arg(Rows));
        return d;
    }();
    return *db;
}

// A field assignment in a row being edited, with a sum and a count in the footer, up to the
// footer showing the new total.
void BM_FooterFollowsTyping(benchmark::State& state)
{
    TTable tbl(&Company(), QStringLiteral("LINES"));
    tbl.Open();
    TDataSource source(&tbl);
    TDBGrid grid;
    grid.resize(600, 300);
    grid.AddColumn(QStringLiteral("colMemo"), QStringLiteral("MEMO"), QStringLiteral("Memo"));
    grid.AddColumn(QStringLiteral("colDebit"), QStringLiteral("DEBIT"), QStringLiteral("Debit"));
    grid.SetDataSource(&source);
    grid.AddSummary({TSummaryKind::skSum, QStringLiteral("DEBIT"), {}, QStringLiteral("0.00")});
    grid.AddSummary({TSummaryKind::skCount, QString(), QStringLiteral("colMemo"), {}});
    grid.SetFooterVisible(true);
    tbl.Edit();
    TField* debit = tbl.FieldByName(QStringLiteral("DEBIT"));
    int i = 0;
    for (auto _ : state) {
        debit->SetAsFloat(++i);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(grid.SummaryText(0));
    }
    tbl.Cancel();
}
BENCHMARK(BM_FooterFollowsTyping)->Unit(benchmark::kMillisecond);

void BM_FooterFollowsTyping_SQLite(benchmark::State& state)
{
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(static_cast<sqlite3*>(Company().Handle()), "SELECT SUM(DEBIT), COUNT(*) FROM LINES",
                       -1, &s, nullptr);
    for (auto _ : state) {
        sqlite3_step(s);
        benchmark::DoNotOptimize(sqlite3_column_double(s, 0));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}
BENCHMARK(BM_FooterFollowsTyping_SQLite)->Unit(benchmark::kMillisecond);

} // namespace

ZOLBEK_WINDOW_BENCHMARK_MAIN()
