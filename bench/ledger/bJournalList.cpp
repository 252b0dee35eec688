// The journal list window on a company of a million journal lines (500,000 transactions of two
// lines, dated over ten years out of id order): the time until its first rows are painted, opening
// with the footer's count and totals read, scrolling to the end, and filtering by transaction code
// and a date range, each with the process's peak memory during the round. Its floor (the same name
// ending in _SQLite) reads the rows a list window shows, in its order, straight from SQLite.

#include "bench/bMain.h"
#include "bench/ledger/bPeakMemory.h"

#include "app/uCompanyTemplate.h"
#include "app/uData.h"
#include "ledger/fJournalEntryOpen.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/ui/uDBGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <sqlite3.h>

namespace {

constexpr int JournalListBenchBatches = 500000; // two lines each: a million journal lines
constexpr int JournalListBenchShown = 30;       // the rows a list window shows at once

struct TJournalListBench {
    QTemporaryDir Dir;
    QTemporaryDir Private;
    std::unique_ptr<TData> Data;
    int Code = 0;
};

// The company, made once: transactions entered day by day over 2005-2014, each up to three days
// before or after its neighbours in id order (so the list's order, newest first, is not the order
// of the ids); two codes in turn.
TJournalListBench& JournalListBench()
{
    static TJournalListBench* bench = [] {
        auto* b = KeptForTheRun(new TJournalListBench);
        SetCountryFormatSettings(QStringLiteral("EE"));
        const QString folder = b->Dir.filePath(QStringLiteral("company"));
        CreateCompanyDatabase(folder, QStringLiteral("EE"), 2014);
        b->Data = std::make_unique<TData>();
        b->Data->SetDatabaseDirectory(folder);
        b->Data->SetSessionActive(true);
        b->Data->PrivateFolder = b->Private.path();
        TDatabase& db = *b->Data->database;
        const auto codes = db.ExecuteRows(QStringLiteral("select ID from BATCHCODES order by ID limit 2"));
        const int currency =
            db.ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        b->Code = codes.back()[0].toInt();
        TTransaction tr(db);
        db.Execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO BATCHES (BATCHCODEID, NR, DOCUMENT, DATE, ISDELETED, METADATAID, "
                           "MODULEID, IMPORTED, CURRENCYID, CURRENCYRATE, TOTALSUM, MEMOLINE) "
                           "SELECT CASE WHEN i % 2 = 0 THEN %2 ELSE %3 END, i, 'D-' || i, "
                           "date('2005-01-01', '+' || (i * 3652 / %1 + (i * 7919) % 7) || ' days'), 0, 0, "
                           "'P', 0, %4, 1, "
                           "(i % 1000) + 0.5, 'Line ' || i FROM n")
                .arg(JournalListBenchBatches)
                .arg(codes.front()[0].toInt())
                .arg(b->Code)
                .arg(currency));
        db.Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, "
                                  "CURRENCYRATE, DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, MEMO, "
                                  "PROJECTSUM, EXPENSESUM, INVENTORY) "
                                  "SELECT B.ID, S.K, S.K, 1, B.CURRENCYID, 1, "
                                  "CASE WHEN S.K = 1 THEN B.TOTALSUM ELSE 0 END, "
                                  "CASE WHEN S.K = 2 THEN B.TOTALSUM ELSE 0 END, "
                                  "CASE WHEN S.K = 1 THEN B.TOTALSUM ELSE 0 END, "
                                  "CASE WHEN S.K = 2 THEN B.TOTALSUM ELSE 0 END, B.MEMOLINE, 0, 0, S.K "
                                  "FROM BATCHES B CROSS JOIN (SELECT 1 AS K UNION ALL SELECT 2) S"));
        tr.Commit();
        return b;
    }();
    return *bench;
}

// Reads what the grid shows of its rows [from, from + JournalListBenchShown).
void JournalListReadShown(TDBGrid& grid, int from)
{
    for (int row = from; row < from + JournalListBenchShown; ++row)
        for (TGridColumn* column : grid.Columns())
            benchmark::DoNotOptimize(grid.DisplayText(row, column));
}

// Lets the list paint its first rows, count them and read the footer's totals.
void JournalListWaitForTheCount(TfrmJournalEntryOpen& list)
{
    QElapsedTimer clock;
    clock.start();
    while (list.tblBatches->CountPending() && clock.elapsed() < 60000)
        QCoreApplication::processEvents();
}

// Runs one measured round per iteration on a list window made for it, the editor's cursor on its
// last transaction as the editor starts (or on its first with onFirst), and reports the peak memory
// of the last round (the whole process, and its growth during the round) and the rows listed.
void JournalListRun(benchmark::State& state, const std::function<void(TfrmJournalEntryOpen&)>& prepare,
                    const std::function<void(TfrmJournalEntryOpen&)>& round, bool onFirst = false)
{
    TJournalListBench& b = JournalListBench();
    double peak = 0;
    double before = 0;
    int listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.Data->tblEntriesMain->Close();
        b.Data->tblEntriesMain->Open();
        if (!onFirst)
            b.Data->tblEntriesMain->Last();
        auto list = std::make_unique<TfrmJournalEntryOpen>();
        list->resize(800, 600);
        prepare(*list);
        QCoreApplication::processEvents();
        BenchResetPeakResident();
        before = BenchPeakResidentMb();
        state.ResumeTiming();
        round(*list);
        QCoreApplication::processEvents(); // the grid paints what it shows
        state.PauseTiming();
        peak = BenchPeakResidentMb();
        listed = list->tblBatches->RecordCount();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["peak_growth_MB"] = peak - before;
    state.counters["rows_listed"] = listed;
}

// Times a list window from Show until the grid has painted its first rows: the paint runs inside
// the filter, so the clock stops when it is done. The window's own filter on the viewport (installed
// when it was made) still sees the paint.
class TJournalListFirstPaint : public QObject {
public:
    explicit TJournalListFirstPaint(TDBGrid& grid) : Grid(grid)
    {
        Grid.View()->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWidget* viewport = Grid.View()->viewport();
        if (PaintedMs >= 0 || watched != viewport || event->type() != QEvent::Paint)
            return false;
        viewport->removeEventFilter(this);
        QCoreApplication::sendEvent(viewport, event);
        PaintedMs = double(Clock.nsecsElapsed()) / 1e6;
        RowsPainted = Grid.Model()->rowCount();
        return true;
    }
    TDBGrid& Grid;
    QElapsedTimer Clock;
    double PaintedMs = -1;
    int RowsPainted = 0;
};

// The editor on the newest transaction, as it starts: the list shows until its first rows are
// painted (the time measured), then counts its rows and reads the footer's totals in the next turn
// (their time is the counter count_and_totals_ms).
void BM_JournalListPaintsItsFirstRows(benchmark::State& state)
{
    TJournalListBench& b = JournalListBench();
    double counted = 0;
    int painted = 0;
    int listed = 0;
    for (auto _ : state) {
        b.Data->tblEntriesMain->Close();
        b.Data->tblEntriesMain->Open();
        b.Data->tblEntriesMain->Last();
        auto list = std::make_unique<TfrmJournalEntryOpen>();
        list->resize(800, 600);
        QCoreApplication::processEvents();
        TJournalListFirstPaint probe(*list->Grid);
        probe.Clock.start();
        list->Show();
        while (probe.PaintedMs < 0 && probe.Clock.elapsed() < 60000)
            QCoreApplication::processEvents();
        state.SetIterationTime(probe.PaintedMs / 1000);
        painted = probe.RowsPainted;
        QElapsedTimer clock;
        clock.start();
        JournalListWaitForTheCount(*list);
        benchmark::DoNotOptimize(list->Grid->SummaryText(1));
        counted = double(clock.nsecsElapsed()) / 1e6;
        listed = list->tblBatches->RecordCount();
    }
    state.counters["rows_at_first_paint"] = painted;
    state.counters["count_and_totals_ms"] = counted;
    state.counters["rows_listed"] = listed;
}
BENCHMARK(BM_JournalListPaintsItsFirstRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Opening and reading the footer at once: the first rows, their count and the totals.
void BM_JournalListOpensWithItsFooter(benchmark::State& state)
{
    JournalListRun(
        state, [](TfrmJournalEntryOpen&) {},
        [](TfrmJournalEntryOpen& list) {
            list.Show();
            JournalListWaitForTheCount(list);
            list.Grid->SetFocusedRow(0);
            JournalListReadShown(*list.Grid, 0);
            benchmark::DoNotOptimize(list.Grid->SummaryText(0));
            benchmark::DoNotOptimize(list.Grid->SummaryText(1));
        });
}
BENCHMARK(BM_JournalListOpensWithItsFooter)->Unit(benchmark::kMillisecond)->Iterations(3);

// The editor on the oldest transaction: the list opens on its last rows.
void BM_JournalListOpensOnTheOldestTransaction(benchmark::State& state)
{
    JournalListRun(
        state, [](TfrmJournalEntryOpen&) {},
        [](TfrmJournalEntryOpen& list) {
            list.Show();
            JournalListReadShown(*list.Grid, list.Grid->FocusedRow() - JournalListBenchShown + 1);
        },
        true);
}
BENCHMARK(BM_JournalListOpensOnTheOldestTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_JournalListScrollsToTheEnd(benchmark::State& state)
{
    JournalListRun(
        state,
        [](TfrmJournalEntryOpen& list) {
            list.Show();
            JournalListWaitForTheCount(list);
        },
        [](TfrmJournalEntryOpen& list) {
            const int last = list.tblBatches->RecordCount() - 1;
            list.Grid->SetFocusedRow(last);
            list.Grid->View()->scrollToBottom();
            JournalListReadShown(*list.Grid, last - JournalListBenchShown + 1);
        });
}
BENCHMARK(BM_JournalListScrollsToTheEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_JournalListFiltersByCodeAndDates(benchmark::State& state)
{
    const int code = JournalListBench().Code;
    JournalListRun(
        state,
        [](TfrmJournalEntryOpen& list) {
            list.Show();
            JournalListWaitForTheCount(list);
        },
        [code](TfrmJournalEntryOpen& list) {
            list.SetGridFilter(
                QStringLiteral("BATCHCODEID = %1 and DATE >= '2014-01-01' and DATE <= '2014-03-31'")
                    .arg(code));
            JournalListWaitForTheCount(list);
            list.Grid->SetFocusedRow(0);
            JournalListReadShown(*list.Grid, 0);
            benchmark::DoNotOptimize(list.Grid->SummaryText(0));
            benchmark::DoNotOptimize(list.Grid->SummaryText(1));
        });
}
BENCHMARK(BM_JournalListFiltersByCodeAndDates)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_JournalListPaintsItsFirstRows_SQLite(benchmark::State& state)
{
    sqlite3* raw = static_cast<sqlite3*>(JournalListBench().Data->database->Handle());
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(
        raw,
        "SELECT ID, DATE, BATCHCODEID, NR, DOCUMENT, TOTALSUM, CURRENCYID, MEMOLINE FROM BATCHES "
        "WHERE MODULEID = 'P' AND (ISDELETED = 0 OR (ISDELETED > 0 AND "
        "(METADATAID IS NULL OR METADATAID = 0))) ORDER BY DATE DESC, ID DESC LIMIT 30",
        -1, &s, nullptr);
    for (auto _ : state) {
        while (sqlite3_step(s) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_int(s, 0));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}
BENCHMARK(BM_JournalListPaintsItsFirstRows_SQLite)->Unit(benchmark::kMillisecond);

} // namespace

ZOLBEK_WINDOW_BENCHMARK_MAIN()
