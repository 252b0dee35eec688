// Importing a journal file of a million lines: reading it into the work table and running the
// import (both passes, the transaction's write), with the process's peak memory during the run.
// Its floor (the same name ending in _SQLite) inserts the same million ENTRIES rows through one
// prepared statement in one transaction.

#include "app/uCompanyTemplate.h"
#include "ledger/uImportRun.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormatSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <functional>
#include <sqlite3.h>
#include <string>

namespace {

constexpr int Lines = 1000000;
const char* const ImportBenchAccounts[] = {"1000", "2000", "3000", "4000"};

struct TImportBench {
    QTemporaryDir Dir;
    TDatabase Db;
    QString File;
    int Code = 0;
    int Currency = 0;
    int AccountIds[4] = {};
};

// The company, its accounts and the file (debits on three accounts, one closing credit), made once.
TImportBench& Bench()
{
    static TImportBench* bench = [] {
        auto* b = new TImportBench;
        SetCountryFormatSettings(QStringLiteral("EE"));
        const QString folder = b->Dir.filePath(QStringLiteral("company"));
        CreateCompanyDatabase(folder, QStringLiteral("EE"), 2014);
        b->Db.OpenCompanyFolder(folder);
        for (int i = 0; i < 4; ++i) {
            b->Db.Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                         "values (?, ?, 0, 0, 0)"),
                          {QLatin1String(ImportBenchAccounts[i]), QLatin1String(ImportBenchAccounts[i])});
            b->AccountIds[i] = int(b->Db.LastInsertId());
        }
        b->Code = b->Db.ExecuteScalar(QStringLiteral("select ID from BATCHCODES where CODE = ' PR'")).toInt();
        b->Currency =
            b->Db.ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        b->File = b->Dir.filePath(QStringLiteral("journal.txt"));
        QFile f(b->File);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("Cannot write the benchmark's file");
        QByteArray text = "transactiondate=20140506\r\nAccount\tDebit\tCredit\tDescription\r\n";
        qint64 total = 0;
        for (int i = 0; i < Lines - 1; ++i) {
            const qint64 cents = 1 + (qint64(i) * 7919) % 100000;
            total += cents;
            text += ImportBenchAccounts[i % 3];
            text += '\t' + QByteArray::number(cents / 100) + ',' +
                    QByteArray::number(cents % 100).rightJustified(2, '0');
            text += "\t\tSalary line " + QByteArray::number(i) + "\r\n";
            if (text.size() > (1 << 20)) {
                f.write(text);
                text.clear();
            }
        }
        text += "4000\t\t" + QByteArray::number(total / 100) + ',' +
                QByteArray::number(total % 100).rightJustified(2, '0') + "\tClosing\r\n";
        f.write(text);
        return b;
    }();
    return *bench;
}

// The peak resident memory of the process since the last reset, in MB.
double ImportBenchPeakMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Runs one measured round per iteration on an empty journal and reports the peak memory of the
// last round (the whole process, and its growth during the round).
void ImportBenchRun(benchmark::State& state, const std::function<void(TImportBench&)>& round)
{
    TImportBench& b = Bench();
    double peak = 0;
    double before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.Db.Execute(QStringLiteral("delete from ENTRIES"));
        b.Db.Execute(QStringLiteral("delete from BATCHES"));
        std::ofstream("/proc/self/clear_refs") << "5";
        before = ImportBenchPeakMb();
        state.ResumeTiming();
        round(b);
        state.PauseTiming();
        peak = ImportBenchPeakMb();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["peak_growth_MB"] = peak - before;
    state.SetItemsProcessed(state.iterations() * Lines);
}

void BM_ImportMillionLines(benchmark::State& state)
{
    ImportBenchRun(state, [&](TImportBench& b) {
        TImportWorkTable work;
        const TImportFileRead read = ReadImportFile(b.Db, work, b.File, QStringLiteral("EE"), false);
        TImportSource source{b.File, &work, BuildImportMapping(work)};
        source.Mapping[0].DestinationField = ImportDest::Account;
        source.Mapping[1].DestinationField = ImportDest::Debit;
        source.Mapping[2].DestinationField = ImportDest::Credit;
        source.Mapping[3].DestinationField = ImportDest::Description;
        const TImportResult r =
            ImportJournal(b.Db, source, {read.Date, b.Code, QStringLiteral("bench"), b.Currency, 1});
        if (!r.Imported)
            state.SkipWithError(r.Messages.join(QLatin1Char(' ')).toStdString().c_str());
        b.Db.Execute(QStringLiteral("drop table %1").arg(work.Table));
    });
}
BENCHMARK(BM_ImportMillionLines)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportMillionLines_SQLite(benchmark::State& state)
{
    ImportBenchRun(state, [](TImportBench& b) {
        sqlite3* raw = static_cast<sqlite3*>(b.Db.Handle());
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(
            raw,
            "insert into ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, CURRENCYRATE, "
            "DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, MEMO, PROJECTSUM, EXPENSESUM) "
            "values (1, ?, ?, 1, ?, 1, ?, ?, ?, ?, ?, 0, 0)",
            -1, &s, nullptr);
        TTransaction tr(b.Db);
        char memo[40];
        for (int i = 0; i < Lines; ++i) {
            const double amount = double(1 + (qint64(i) * 7919) % 100000) / 100;
            sqlite3_bind_int(s, 1, i + 1);
            sqlite3_bind_int(s, 2, b.AccountIds[i % 3]);
            sqlite3_bind_int(s, 3, b.Currency);
            sqlite3_bind_double(s, 4, amount);
            sqlite3_bind_double(s, 5, 0);
            sqlite3_bind_double(s, 6, amount);
            sqlite3_bind_double(s, 7, 0);
            const int n = std::snprintf(memo, sizeof memo, "Salary line %d", i);
            sqlite3_bind_text(s, 8, memo, n, SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        tr.Commit();
        sqlite3_finalize(s);
    });
}
BENCHMARK(BM_ImportMillionLines_SQLite)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
