// Importing a journal file of a million lines: reading it into the work table and running the
// import (both passes, the transaction's write), with the process's peak memory during the run.
// Its floor (the same name ending in _SQLite) inserts the same million ENTRIES rows through one
// prepared statement in one transaction.
//
// Then the figures over the imported journal through the program's balance routine
// (GetAccountBalance): for every account of the chart, and for the two profit accounts it serves,
// beside the plain aggregate (one SUM by account over the same rows) on the same database in the
// same run; the aggregate's round prints both ratios.

#include "bench/bMain.h"
#include "app/uCompanyTemplate.h"
#include "bench/ledger/bPeakMemory.h"
#include "app/uProfitFigures.h"
#include "ledger/uImportRun.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormatSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <sqlite3.h>
#include <string>

namespace {

constexpr int Lines = 1000000;
const char* const ImportBenchAccounts[] = {"1000", "2000", "3000", "4000"};
// Cost (3) and revenue (2) accounts carry two thirds of the lines, so the profit sums have work.
const int ImportBenchAccountTypes[] = {0, 3, 2, 0};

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
        auto* b = KeptForTheRun(new TImportBench);
        SetCountryFormatSettings(QStringLiteral("EE"));
        const QString folder = b->Dir.filePath(QStringLiteral("company"));
        CreateCompanyDatabase(folder, QStringLiteral("EE"), 2014);
        b->Db.OpenCompanyFolder(folder);
        for (int i = 0; i < 4; ++i) {
            b->Db.Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                         "values (?, ?, ?, 0, 0)"),
                          {QLatin1String(ImportBenchAccounts[i]), QLatin1String(ImportBenchAccounts[i]),
                           ImportBenchAccountTypes[i]});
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
        BenchResetPeakResident();
        before = BenchPeakResidentMb();
        state.ResumeTiming();
        round(b);
        state.PauseTiming();
        peak = BenchPeakResidentMb();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["peak_growth_MB"] = peak - before;
    state.SetItemsProcessed(state.iterations() * Lines);
}

// Reads the file and imports it as the window would, with the columns mapped in order.
TImportResult ImportBenchJournal(TImportBench& b)
{
    TImportWorkTable work;
    const TImportFileRead read = ReadImportFile(b.Db, work, b.File, QStringLiteral("EE"), false);
    TImportSource source{b.File, &work, BuildImportMapping(work)};
    source.Mapping[0].DestinationField = ImportDest::Account;
    source.Mapping[1].DestinationField = ImportDest::Debit;
    source.Mapping[2].DestinationField = ImportDest::Credit;
    source.Mapping[3].DestinationField = ImportDest::Description;
    const TImportResult r =
        ImportJournal(b.Db, source, {read.Date, b.Code, QStringLiteral("bench"), b.Currency, 1});
    b.Db.Execute(QStringLiteral("drop table %1").arg(work.Table));
    return r;
}

void BM_ImportMillionLines(benchmark::State& state)
{
    ImportBenchRun(state, [&](TImportBench& b) {
        const TImportResult r = ImportBenchJournal(b);
        if (!r.Imported)
            state.SkipWithError(r.Messages.join(QLatin1Char(' ')).toStdString().c_str());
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

// The imported journal under the balance rounds; imported again when the floor's rows replaced it.
bool ImportBenchJournalReady(TImportBench& b)
{
    const qint64 rows = b.Db.ExecuteScalar(QStringLiteral("select count(*) from ENTRIES e join BATCHES h on "
                                                          "h.ID = e.BATCHID where h.DOCUMENT = 'bench'"))
                            .toLongLong();
    if (rows == Lines)
        return true;
    b.Db.Execute(QStringLiteral("delete from ENTRIES"));
    b.Db.Execute(QStringLiteral("delete from BATCHES"));
    return ImportBenchJournal(b).Imported;
}

// The bench over the imported journal; nullptr, the round skipped, when it could not be imported.
TImportBench* ImportBenchWithJournal(benchmark::State& state)
{
    TImportBench& b = Bench();
    if (ImportBenchJournalReady(b))
        return &b;
    state.SkipWithError("The journal was not imported");
    return nullptr;
}

// The window of the figures: the financial year of the import.
const TDateTime ImportBenchYearStart = EncodeDate(2014, 1, 1);
const TDateTime ImportBenchYearEnd = EncodeDate(2014, 12, 31);

TProfitRules ImportBenchRules()
{
    TProfitRules rules;
    rules.Country = QStringLiteral("EE");
    rules.EuroDate = EncodeDate(2011, 1, 1);
    rules.BaseCurrencyCode = [](TDateTime d) {
        return d < EncodeDate(2011, 1, 1) ? QStringLiteral("EEK") : QStringLiteral("EUR");
    };
    return rules;
}

// The routine's rounds in milliseconds and the profit they gave, for the aggregate's round to
// print the ratios and check the figure.
double ImportBenchEveryAccountMs = 0;
double ImportBenchProfitAccountsMs = 0;
double ImportBenchRoutineProfit = 0;

double ImportBenchMs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Every account of the chart asked of the routine, as a list of all balances would ask it. Its
// figure is that of the revenue and cost accounts whatever ordinary account it is given, so every
// call sums the whole window again.
void BM_AccountBalancesRoutine(benchmark::State& state)
{
    TImportBench* journal = ImportBenchWithJournal(state);
    if (!journal)
        return;
    TImportBench& b = *journal;
    const TProfitRules rules = ImportBenchRules();
    QStringList codes;
    for (const QVariantList& r : b.Db.ExecuteRows(QStringLiteral("select CODE from ACCOUNTS order by CODE")))
        codes << r[0].toString();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const QString& code : codes) {
            const double figure = GetAccountBalance(b.Db, rules, code, 0, ImportBenchYearStart,
                                                    ImportBenchYearEnd, 1, b.Currency);
            if (code == QLatin1String(ImportBenchAccounts[0]))
                ImportBenchRoutineProfit = figure;
        }
        ImportBenchEveryAccountMs = ImportBenchMs(start);
    }
    state.counters["accounts"] = double(codes.size());
    state.counters["ms_per_call"] = ImportBenchEveryAccountMs / std::max<qsizetype>(1, codes.size());
}
BENCHMARK(BM_AccountBalancesRoutine)->Unit(benchmark::kMillisecond)->Iterations(1);

// What the balance sheet asks of the routine: the current-period profit account (kind 1) and the
// previous-period one (kind 7) on the year's last day.
void BM_ProfitAccountsRoutine(benchmark::State& state)
{
    TImportBench* journal = ImportBenchWithJournal(state);
    if (!journal)
        return;
    TImportBench& b = *journal;
    const TProfitRules rules = ImportBenchRules();
    const TProfitAccountCodes codes = ReadProfitAccountCodes(b.Db);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double current = GetAccountBalance(b.Db, rules, codes.Current, 0, ImportBenchYearStart,
                                                 ImportBenchYearEnd, 1, b.Currency);
        GetAccountBalance(b.Db, rules, codes.Previous, 0, ImportBenchYearStart, ImportBenchYearEnd, 7,
                          b.Currency);
        ImportBenchProfitAccountsMs = ImportBenchMs(start);
        if (std::abs(current - ImportBenchRoutineProfit) > 0.005)
            state.SkipWithError("The profit accounts' figure differs from the other accounts'");
    }
}
BENCHMARK(BM_ProfitAccountsRoutine)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor: every account's debit and credit over the same window in one grouped statement; the
// profit of the revenue and cost accounts from it must equal the routine's.
void BM_AccountBalances_SQLite(benchmark::State& state)
{
    TImportBench* journal = ImportBenchWithJournal(state);
    if (!journal)
        return;
    TImportBench& b = *journal;
    double ms = 0;
    double profit = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<QVariantList> rows = b.Db.ExecuteRows(
            QStringLiteral("select a.TYPEID, sum(e.DEBIT), sum(e.CREDIT) from ENTRIES e join BATCHES h on "
                           "h.ID = e.BATCHID join ACCOUNTS a on a.ID = e.ACCOUNTID where h.\"DATE\" >= ? "
                           "and h.\"DATE\" <= ? group by e.ACCOUNTID"),
            {DateToIsoText(ImportBenchYearStart), DateToIsoText(ImportBenchYearEnd)});
        ms = ImportBenchMs(start);
        profit = 0;
        for (const QVariantList& r : rows)
            if (r[0].toInt() == 2 || r[0].toInt() == 3)
                profit += r[2].toDouble() - r[1].toDouble();
    }
    if (std::abs(profit - ImportBenchRoutineProfit) > 0.005)
        state.SkipWithError("The routine's profit differs from the aggregate's");
    state.counters["every_account_ratio"] = ms > 0 ? ImportBenchEveryAccountMs / ms : 0;
    state.counters["profit_accounts_ratio"] = ms > 0 ? ImportBenchProfitAccountsMs / ms : 0;
}
BENCHMARK(BM_AccountBalances_SQLite)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

ZOLBEK_BENCHMARK_MAIN()
