// The journal editor and its list on a company whose newest transaction has 100,000 lines (and an
// older one two): the editor opening on the large transaction beside reading its lines straight
// from SQLite (its floor), and the list opened from the editor over the large and over the small
// transaction, which should take the same time.

#include "bench/bMain.h"

#include "app/uCompanyTemplate.h"
#include "app/uData.h"
#include "ledger/fJournalEntry.h"
#include "ledger/fJournalEntryOpen.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/ui/uDBGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

namespace {

constexpr int JournalEditorBenchLines = 100000;
constexpr int JournalEditorBenchShown = 30; // the lines an editor window shows at once

struct TJournalEditorBench {
    QTemporaryDir Dir;
    QTemporaryDir Private;
    std::unique_ptr<TData> Data;
    int Large = 0;
    int Small = 0;
};

// The company, made once: a two-line transaction, then the large one (the newest, where the editor
// opens).
TJournalEditorBench& JournalEditorBench()
{
    static TJournalEditorBench* bench = [] {
        auto* b = KeptForTheRun(new TJournalEditorBench);
        SetCountryFormatSettings(QStringLiteral("EE"));
        const QString folder = b->Dir.filePath(QStringLiteral("company"));
        CreateCompanyDatabase(folder, QStringLiteral("EE"), 2014);
        b->Data = std::make_unique<TData>();
        b->Data->SetDatabaseDirectory(folder);
        b->Data->SetSessionActive(true);
        b->Data->PrivateFolder = b->Private.path() + QLatin1Char('/');
        TDatabase& db = *b->Data->database;
        const int code =
            db.ExecuteScalar(QStringLiteral("select ID from BATCHCODES order by ID limit 1")).toInt();
        const int currency =
            db.ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        TTransaction tr(db);
        db.Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) VALUES "
                                  "('1010', 'Bank', 0, 0, 0), ('3010', 'Sales', 0, 0, 0)"));
        const int bank =
            db.ExecuteScalar(QStringLiteral("select ID from ACCOUNTS where CODE = '1010'")).toInt();
        const int sales =
            db.ExecuteScalar(QStringLiteral("select ID from ACCOUNTS where CODE = '3010'")).toInt();
        const auto batch = [&](int nr, const QString& date, int lines) {
            db.Execute(QStringLiteral("INSERT INTO BATCHES (BATCHCODEID, NR, DOCUMENT, DATE, ISDELETED, "
                                      "METADATAID, MODULEID, IMPORTED, CURRENCYID, CURRENCYRATE, TOTALSUM, "
                                      "MEMOLINE) VALUES (?, ?, ?, ?, 0, 0, 'P', 0, ?, 1, ?, 'Line 1')"),
                       {code, nr, QStringLiteral("D-%1").arg(nr), date, currency, lines / 2});
            const int id = db.ExecuteScalar(QStringLiteral("select max(ID) from BATCHES")).toInt();
            // Pairs of a debit of 1.00 and a credit of 1.00, so that the transaction balances.
            db.Execute(QStringLiteral(
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, "
                           "CURRENCYRATE, DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, MEMO, PROJECTSUM, "
                           "EXPENSESUM, INVENTORY, FIRSTID) "
                           "SELECT ?, i, CASE WHEN i % 2 = 1 THEN ? ELSE ? END, 1, ?, 1, "
                           "CASE WHEN i % 2 = 1 THEN 1 ELSE 0 END, CASE WHEN i % 2 = 0 THEN 1 ELSE 0 END, "
                           "CASE WHEN i % 2 = 1 THEN 1 ELSE 0 END, CASE WHEN i % 2 = 0 THEN 1 ELSE 0 END, "
                           "'Line ' || i, 0, 0, i, 0 FROM n")
                           .arg(lines),
                       {id, bank, sales, currency});
            return id;
        };
        b->Small = batch(1, QStringLiteral("2014-03-01"), 2);
        b->Large = batch(2, QStringLiteral("2014-03-02"), JournalEditorBenchLines);
        tr.Commit();
        return b;
    }();
    return *bench;
}

// Reads what the editor's grid shows of its first lines and its totals.
void JournalEditorReadShown(TfrmJournalEntry& editor)
{
    TDBGrid& grid = *editor.cxEntries;
    for (int row = 0; row < JournalEditorBenchShown; ++row)
        for (TGridColumn* column : grid.Columns())
            if (column->Visible())
                benchmark::DoNotOptimize(grid.DisplayText(row, column));
    benchmark::DoNotOptimize(editor.sDebit->text());
}

// The editor window made and shown on the large transaction, its lines and totals read.
void BM_JournalEditorOpensOnALargeTransaction(benchmark::State& state)
{
    TJournalEditorBench& b = JournalEditorBench();
    int lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.Data->tblEntriesMain->Close();
        b.Data->tblEntries->Close();
        state.ResumeTiming();
        auto editor = std::make_unique<TfrmJournalEntry>();
        editor->Show();
        JournalEditorReadShown(*editor);
        QCoreApplication::processEvents(); // the grid paints what it shows
        state.PauseTiming();
        lines = editor->cxEntries->DataSet()->RecordCount();
        editor.reset();
        delete frmJournalEntryOpen;
        state.ResumeTiming();
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_JournalEditorOpensOnALargeTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);

// Its floor: every line of the transaction read in position order straight from SQLite.
void BM_JournalEditorOpensOnALargeTransaction_SQLite(benchmark::State& state)
{
    TJournalEditorBench& b = JournalEditorBench();
    sqlite3* raw = static_cast<sqlite3*>(b.Data->database->Handle());
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(raw,
                       "SELECT BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, CURRENCYRATE, DEBITCURRENCY, "
                       "CREDITCURRENCY, DEBIT, CREDIT, MEMO, ID, FIRSTID, PROJECTSUM, EXPENSESUM, INVENTORY "
                       "FROM ENTRIES WHERE BATCHID = ? ORDER BY BATCHID, ID",
                       -1, &s, nullptr);
    sqlite3_bind_int(s, 1, b.Large);
    int lines = 0;
    for (auto _ : state) {
        lines = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < 16; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(s, c));
            ++lines;
        }
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    state.counters["lines"] = lines;
}
BENCHMARK(BM_JournalEditorOpensOnALargeTransaction_SQLite)->Unit(benchmark::kMillisecond);

// The editor's Open over the transaction it shows (the large or the small one): the list window
// shown on its rows. The time should not grow with the shown transaction's lines.
void JournalListOpenRun(benchmark::State& state, bool large)
{
    TJournalEditorBench& b = JournalEditorBench();
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = std::make_unique<TfrmJournalEntry>();
        editor->Show();
        editor->LocateBatch(large ? b.Large : b.Small);
        editor->checkvaluts();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        editor->btnOpenClick();
        TDBGrid& grid = *frmJournalEntryOpen->Grid;
        for (int row = 0; row < 2; ++row)
            for (TGridColumn* column : grid.Columns())
                benchmark::DoNotOptimize(grid.DisplayText(row, column));
        QCoreApplication::processEvents();
        state.PauseTiming();
        editor.reset();
        delete frmJournalEntryOpen;
        state.ResumeTiming();
    }
}

void BM_JournalListOpensOverALargeTransaction(benchmark::State& state)
{
    JournalListOpenRun(state, true);
}
BENCHMARK(BM_JournalListOpensOverALargeTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_JournalListOpensOverASmallTransaction(benchmark::State& state)
{
    JournalListOpenRun(state, false);
}
BENCHMARK(BM_JournalListOpensOverASmallTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

ZOLBEK_WINDOW_BENCHMARK_MAIN()
