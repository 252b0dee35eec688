/*
 * Makes a company with a large journal once in the process and times rounds of work over it.
 * ReportBench builds the database on its first call and gives the same one to each later caller,
 * and ReportBenchRun passes it to the round it is given. As the rounds share one database, a round
 * that writes to it changes what the later ones read. The mean time goes out through a reference,
 * so that a report's benchmark can leave it for its floor's benchmark to divide by.
 */
#include "bench/reports/bReportCompany.h"

#include "bench/bCompanyRows.h"
#include "bench/ledger/bPeakMemory.h"

#include <cstdio>
#include <sqlite3.h>

namespace {
// REPORT_BENCH_LINES when set (to measure how a report grows with the lines), else a million.
const int ReportBenchLines = qEnvironmentVariableIntValue("REPORT_BENCH_LINES") > 0
                                 ? qEnvironmentVariableIntValue("REPORT_BENCH_LINES")
                                 : 1000000;
// Has to be even: debit and credit lines alternate with the same amount, so an odd number would
// leave each batch out of balance.
constexpr int ReportBenchLinesPerBatch = 4;

} // namespace

// The company and its journal, made once: balanced batches of four lines, dated over 2013 and
// 2014, on the chart's detail accounts in turn.
TReportBench& ReportBench()
{
    static TReportBench* bench = [] {
        auto* b = KeptForTheRun(new TReportBench);
        b->Eur = OpenBenchCompany(b->Dir, b->Db);
        b->Db.Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE, transactionid) "
                                     "values ('2013', '2013-01-01', '2013-12-31', 1, 0)"));
        for (const char* code : {"D1", "D2"})
            b->Db.Execute(QStringLiteral("insert into DIVISIONS (CODE, NAME, ISDELETED) values (?, ?, 0)"),
                          {QLatin1String(code), QLatin1String(code)});
        std::vector<int> accounts;
        for (const QVariantList& r : b->Db.ExecuteRows(
                 QStringLiteral("select ID from ACCOUNTS where ISPARENT = 0 and ID > 1 order by ID")))
            accounts.push_back(r[0].toInt());
        b->Accounts = int(accounts.size());
        // The lines are dealt to the accounts in turn, so the line counts of two accounts differ
        // by one at most and the middle one stands for the others. The chart needs at least one
        // detail account here.
        b->OneAccount = accounts[accounts.size() / 2];
        b->Rules.Country = QStringLiteral("EE");
        b->Rules.EuroDate = EncodeDate(2011, 1, 1);
        b->Rules.BaseCurrencyCode = [](TDateTime d) {
            return d < EncodeDate(2011, 1, 1) ? QStringLiteral("EEK") : QStringLiteral("EUR");
        };

        const int code = b->Db.ExecuteScalar(QStringLiteral("select min(ID) from BATCHCODES")).toInt();
        std::vector<int> divisions;
        for (const QVariantList& r :
             b->Db.ExecuteRows(QStringLiteral("select ID from DIVISIONS order by ID")))
            divisions.push_back(r[0].toInt());
        TBenchInserts inserts(b->Db);
        sqlite3_stmt* batch = inserts.Prepare(
            "insert into BATCHES (ID, BATCHCODEID, NR, DOCUMENT, DATE, METADATAID, MODULEID, "
            "CURRENCYID, CURRENCYRATE, ISDELETED) values (?, ?, ?, 'bench', ?, 0, 'P', ?, 1, 0)");
        sqlite3_stmt* entry = inserts.Prepare(
            "insert into ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, CURRENCYRATE, "
            "DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, MEMO) values (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)");
        TTransaction tr(b->Db);
        const TDateTime first = EncodeDate(2013, 1, 1);
        // Rounds down to whole batches: 1,000,003 lines asked for give 250,000 batches and
        // 1,000,000 lines.
        const int batches = ReportBenchLines / ReportBenchLinesPerBatch;
        char memo[32];
        int line = 0;
        for (int i = 0; i < batches; ++i) {
            // Both years have 365 days, so batch index 729 falls on 31 December 2014 and 730
            // starts again at 1 January 2013. The batches are therefore not in date order by id,
            // and a report has to sort or search for its range.
            const QByteArray date = DateToIsoText(first + (i % 730)).toLatin1();
            sqlite3_bind_int(batch, 1, i + 1);
            sqlite3_bind_int(batch, 2, code);
            sqlite3_bind_int(batch, 3, i + 1);
            TBenchInserts::Text(batch, 4, date);
            sqlite3_bind_int(batch, 5, b->Eur);
            TBenchInserts::Step(batch);
            // Amounts lie between 0.01 and 1000.00; index 1 gives 7920 / 100 = 79.20. The 64-bit
            // product matters when more lines are asked for: at two million, the last index times
            // 7919 is about 3.96 thousand million, past the range of int.
            const double amount = double(1 + (qint64(i) * 7919) % 100000) / 100;
            // The line number runs on from batch to batch, unlike n, so the accounts and divisions
            // are gone through to their end and not just their first four.
            for (int n = 0; n < ReportBenchLinesPerBatch; ++n, ++line) {
                const bool debit = n % 2 == 0;
                sqlite3_bind_int(entry, 1, i + 1);
                sqlite3_bind_int(entry, 2, n + 1);
                sqlite3_bind_int(entry, 3, accounts[std::size_t(line) % accounts.size()]);
                sqlite3_bind_int(entry, 4, divisions[std::size_t(line) % divisions.size()]);
                sqlite3_bind_int(entry, 5, b->Eur);
                sqlite3_bind_double(entry, 6, debit ? amount : 0);
                sqlite3_bind_double(entry, 7, debit ? 0 : amount);
                sqlite3_bind_double(entry, 8, debit ? amount : 0);
                sqlite3_bind_double(entry, 9, debit ? 0 : amount);
                const int size = std::snprintf(memo, sizeof memo, "Line %d", line);
                // SQLite has to take its own copy, as the buffer is written over for the next
                // line. The longest memo, "Line " and ten digits, fits the buffer, so the size
                // returned is the size written.
                sqlite3_bind_text(entry, 10, memo, size, SQLITE_TRANSIENT);
                TBenchInserts::Step(entry);
            }
        }
        tr.Commit();
        b->Db.Execute(QStringLiteral("analyze"));
        return b;
    }();
    return *bench;
}

double ReportBenchMs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One unmeasured round, then one measured round per iteration, with the peak memory growth of the last;
// ms is the measured rounds' mean.
void ReportBenchRun(benchmark::State& state, double& ms, const std::function<void(TReportBench&)>& round)
{
    TReportBench& b = ReportBench();
    round(b); // unmeasured: the rounds compare with the file's pages already read once
    double growth = 0, total = 0;
    int rounds = 0;
    for (auto _ : state) {
        // The peak only rises, so without the reset a round would show no growth after an earlier
        // one that used more. Both memory calls before the round stay outside its time.
        BenchResetPeakResident();
        const double before = BenchPeakResidentMb();
        const auto start = std::chrono::steady_clock::now();
        round(b);
        total += ReportBenchMs(start);
        ++rounds;
        growth = BenchPeakResidentMb() - before;
    }
    // Without a measured round the mean is 0, which the callers' ratios test for before they
    // divide.
    ms = rounds > 0 ? total / rounds : 0;
    state.counters["peak_growth_MB"] = growth;
}
