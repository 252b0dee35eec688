// The sales reports by partner, by document and by item for a year, as their window makes them (the
// rows with their currency totals), on companies of 50,000 and of 100,000 invoices of 3,000 customers
// over two years (2013 and 2014), shaped as a real company's books are (bench/bCompanyShape.h: the
// invoices not entered in date order, a few customers with many of them); each invoice has one or two
// open items and two lines, and carries the texts a saved invoice carries. Each report is measured
// beside its floor, in the same run and in turn with it: the plain grouped statements of the same
// figures, their rows stepped through without a list of values per row (for the partner layout the open
// items' amounts and the invoices' margins per partner and currency; for the document layout the year's
// invoices with their partners and open items' sums; for the item layout the year's lines per item and
// currency). Printed per report and size: the fastest run's processor time of the report and of its floor,
// their ratio, and for 100,000 invoices the growth of each against 50,000 (the machine may be loaded: the
// fastest runs' thread processor time is compared, the wall time is shown beside it).

#include "bench/bCompanyRows.h"
#include "bench/bCompanyShape.h"
#include "bench/reports/bFastestRun.h"
#include "platform/db/uRowReading.h"
#include "platform/rtl/uMath.h"
#include "reports/partners/uSalesReports.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <sqlite3.h>

namespace {

constexpr int SrepBenchCustomers = 3000;
constexpr int SrepBenchArticles = 200;

struct TSrepBench {
    QTemporaryDir Dir;
    TDatabase Db;
    int Eur = 0, Usd = 0;
};

// The company of the given number of invoices, made on first use.
TSrepBench& SrepBench(int invoices)
{
    static std::map<int, TSrepBench*> made;
    TSrepBench*& bench = made[invoices];
    if (!bench) {
        auto* b = bench = KeptForTheRun(new TSrepBench);
        b->Eur = OpenBenchCompany(b->Dir, b->Db);
        b->Usd = b->Db.ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'USD'")).toInt();
        if (!b->Usd) {
            b->Db.Execute(QStringLiteral("insert into CURRENCIES (CODE) values ('USD')"));
            b->Usd = int(b->Db.LastInsertId());
        }
        TTransaction tr(b->Db);
        for (int c = 0; c < SrepBenchCustomers; ++c)
            b->Db.Execute(
                QStringLiteral("insert into CONTACTS (AUTOINC, CUSTOMERNO, Company, RELATIONTYPE, "
                               "GROUPID) values (?, ?, ?, 0, ?)"),
                {100000 + c, QStringLiteral("C%1").arg(c), QStringLiteral("Customer %1").arg(c), 1 + c % 5});
        for (int a = 0; a < SrepBenchArticles; ++a)
            b->Db.Execute(QStringLiteral("insert into ARTICLES (ID, CODE, NAME, UNIT, TYPEID, GROUPID) "
                                         "values (?, ?, ?, 'pcs', ?, ?)"),
                          {1000 + a, QStringLiteral("A%1").arg(a), QStringLiteral("Article %1").arg(a), a % 2,
                           1 + a % 4});
        TBenchInserts inserts(b->Db);
        sqlite3_stmt* invoice = inserts.Prepare(
            "insert into INVOICES (ID, BILLNR, TRANSDATE, DEADLINE, PARTNERID, CURRENCYID, DIVISIONID, "
            "TOTALSUM, "
            "ROUND, SALESPROFIT, DOCDATE, NR, REFERENCENR, ADDRESS, USERNAME, firstline, TAXSUM, BATCHINFO) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'MA')");
        sqlite3_stmt* paid = inserts.Prepare("insert into PAID (DEADLINE, INVOICEID, BILLID, TOTALSUM, "
                                             "ROUNDSUM, TAXSUM, PARTNERID, CURRENCYID, BILLNR, DOCDATE) "
                                             "values (?, ?, 0, ?, ?, ?, ?, ?, ?, ?)");
        sqlite3_stmt* line = inserts.Prepare("insert into INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, "
                                             "PRICE, LSUM, DIVISIONID, DSALESPROFIT, DESCRIPTION, LTAXSUM, "
                                             "ACCOUNTID, TAXID) values (?, ?, ?, ?, ?, ?, ?, ?, ?, 2, 1)");
        const TDateTime first = EncodeDate(2013, 1, 1);
        for (int i = 1; i <= invoices; ++i) {
            const int partner = 100000 + BenchShapePartner(i, SrepBenchCustomers);
            const TDateTime date = first + BenchShapeDay(i, invoices);
            const int currency = i % 20 == 0 ? b->Usd : b->Eur;
            const double net = double(100 + (qint64(i) * 7919) % 100000) / 100;
            const double tax = RoundMoney(net * 20 / 100.0), round = i % 3 == 0 ? 0.01 : 0;
            const double total = net + tax + round, margin = RoundMoney(net * 15 / 100.0);
            const QByteArray day = DateToIsoText(date).toLatin1();
            sqlite3_bind_int(invoice, 1, i);
            TBenchInserts::Text(invoice, 2, QByteArray("I") + QByteArray::number(i));
            TBenchInserts::Text(invoice, 3, day);
            TBenchInserts::Text(invoice, 4, DateToIsoText(date + 14).toLatin1());
            sqlite3_bind_int(invoice, 5, partner);
            sqlite3_bind_int(invoice, 6, currency);
            sqlite3_bind_int(invoice, 7, 1 + i % 3);
            sqlite3_bind_double(invoice, 8, total);
            sqlite3_bind_double(invoice, 9, round);
            sqlite3_bind_double(invoice, 10, margin);
            TBenchInserts::Text(invoice, 11, day);
            sqlite3_bind_int(invoice, 12, i);
            TBenchInserts::Text(invoice, 13, QByteArray::number(1000000 + i));
            TBenchInserts::Text(invoice, 14,
                                QByteArray("Customer street ") + QByteArray::number(partner % 97) +
                                    ", 10115 Tallinn, Harju maakond, Estonia");
            TBenchInserts::Text(invoice, 15, QByteArray("desk") + QByteArray::number(i % 4));
            TBenchInserts::Text(invoice, 16,
                                QByteArray("Article ") + QByteArray::number(i % SrepBenchArticles));
            sqlite3_bind_double(invoice, 17, tax);
            TBenchInserts::Step(invoice);
            // Every fifth invoice is due in two parts.
            const int parts = i % 5 == 0 ? 2 : 1;
            const double firstTotal = parts == 1 ? total : RoundMoney(total * 50 / 100.0);
            const double firstTax = parts == 1 ? tax : RoundMoney(tax * 50 / 100.0);
            for (int k = 0; k < parts; ++k) {
                TBenchInserts::Text(paid, 1, DateToIsoText(date + 14 + 30 * k).toLatin1());
                sqlite3_bind_int(paid, 2, i);
                sqlite3_bind_double(paid, 3, k == 0 ? firstTotal : total - firstTotal);
                sqlite3_bind_double(paid, 4, k == 0 ? round : 0);
                sqlite3_bind_double(paid, 5, k == 0 ? firstTax : tax - firstTax);
                sqlite3_bind_int(paid, 6, partner);
                sqlite3_bind_int(paid, 7, currency);
                TBenchInserts::Text(paid, 8, QByteArray("I") + QByteArray::number(i));
                TBenchInserts::Text(paid, 9, day);
                TBenchInserts::Step(paid);
            }
            for (int k = 0; k < 2; ++k) {
                const double lineSum =
                    k == 0 ? RoundMoney(net * 60 / 100.0) : RoundMoney(net - RoundMoney(net * 60 / 100.0));
                sqlite3_bind_int(line, 1, i);
                sqlite3_bind_int(line, 2, 1000 + (i + k * 37) % SrepBenchArticles);
                sqlite3_bind_double(line, 3, 1 + k);
                sqlite3_bind_double(line, 4, lineSum / (1 + k));
                sqlite3_bind_double(line, 5, lineSum);
                sqlite3_bind_int(line, 6, 1 + (i + k) % 3);
                sqlite3_bind_double(line, 7, k == 0 ? margin : 0);
                TBenchInserts::Text(line, 8,
                                    QByteArray("Article ") +
                                        QByteArray::number((i + k * 37) % SrepBenchArticles) +
                                        " as ordered, delivered to the customer's warehouse");
                sqlite3_bind_double(line, 9, RoundMoney(lineSum * 20 / 100.0));
                TBenchInserts::Step(line);
            }
        }
        tr.Commit();
        b->Db.Execute(QStringLiteral("analyze"));
    }
    return *bench;
}

TTradeFilter SrepYear()
{
    return {EncodeDate(2014, 1, 1), EncodeDate(2014, 12, 31)};
}

const QVariantList SrepYearParams = {QStringLiteral("2014-01-01"), QStringLiteral("2014-12-31")};

// A floor statement's rows stepped through as the engine gives them, every value touched once: the
// statement's own cost, without a list of values made per row.
std::size_t SrepStep(TDatabase& db, const QString& sql)
{
    std::size_t rows = 0;
    double values = 0;
    ForEachRow(db, sql, SrepYearParams, [&](const TRowValues& r) {
        ++rows;
        for (size_t c = 0; c < r.size(); ++c)
            values += r.Kind(c) == TRowValues::vkText ? double(r.ByteSize(c)) : r.Float(c);
    });
    benchmark::DoNotOptimize(values);
    return rows;
}

// The floor of the partner layout: the open items' amounts per partner and currency, and the
// invoices' margins per partner and currency, each one plain grouped statement over the year's
// invoices.
std::size_t SrepPartnerFloor(TDatabase& db)
{
    const std::size_t amounts = SrepStep(
        db,
        QStringLiteral("select i.PARTNERID, i.CURRENCYID, sum(p.TOTALSUM - p.ROUNDSUM - p.TAXSUM), "
                       "sum(p.TAXSUM), sum(p.ROUNDSUM), sum(p.TOTALSUM) from INVOICES i join PAID p on "
                       "p.INVOICEID = i.ID where i.TRANSDATE >= ? and i.TRANSDATE <= ? group by i.PARTNERID, "
                       "i.CURRENCYID"));
    const std::size_t margins =
        SrepStep(db, QStringLiteral(
                         "select PARTNERID, CURRENCYID, sum(SALESPROFIT) from INVOICES where TRANSDATE >= ? "
                         "and TRANSDATE <= ? group by PARTNERID, CURRENCYID"));
    return amounts + margins;
}

// The floor of the document layout: the year's invoices with their partners and their open items'
// sums, in one statement.
std::size_t SrepDocumentFloor(TDatabase& db)
{
    return SrepStep(db, QStringLiteral("select i.ID, i.BILLNR, i.TRANSDATE, c.CUSTOMERNO, c.Company, "
                                       "i.CURRENCYID, sum(p.TOTALSUM - p.ROUNDSUM - p.TAXSUM), "
                                       "sum(p.TAXSUM), sum(p.ROUNDSUM), sum(p.TOTALSUM), "
                                       "i.SALESPROFIT from INVOICES i join CONTACTS c on c.AUTOINC = "
                                       "i.PARTNERID join PAID p on p.INVOICEID = i.ID where "
                                       "i.TRANSDATE >= ? and i.TRANSDATE <= ? group by i.ID"));
}

// The floor of the item layout: the year's lines summed per item and currency in one statement.
std::size_t SrepItemFloor(TDatabase& db)
{
    return SrepStep(db, QStringLiteral("select l.ARTICLEID, i.CURRENCYID, sum(l.QUANTITY), "
                                       "sum(l.PRICE), sum(l.LSUM), sum(l.DSALESPROFIT) from INVOICES i "
                                       "join INVOICEDETAILS l on l.INVOICEID = i.ID where i.TRANSDATE "
                                       ">= ? and i.TRANSDATE <= ? group by l.ARTICLEID, i.CURRENCYID"));
}

// The fastest runs of a report and of its floor, by layout and number of invoices.
std::map<std::pair<int, int>, std::pair<TFastestRun, TFastestRun>>& SrepRuns()
{
    static std::map<std::pair<int, int>, std::pair<TFastestRun, TFastestRun>> runs;
    return runs;
}

const char* const SrepLayoutNames[] = {"document", "partner", "item"};

// The report of a layout and its floor, run in turn on the company of state.range(0) invoices; the
// counters give their fastest runs, the ratio, and the growth against the company of half as many
// invoices when it ran before.
void SrepMeasure(benchmark::State& state, int layout)
{
    const int invoices = int(state.range(0));
    TSrepBench& b = SrepBench(invoices);
    auto& [report, floor] = SrepRuns()[{layout, invoices}];
    report = floor = TFastestRun();
    std::size_t rows = 0, floorRows = 0;
    double total = 0;
    for (auto _ : state) {
        report.Measure([&] {
            std::vector<TTradeCurrencyTotal> totals;
            if (layout == 0)
                rows = TradeDocumentRows(b.Db, TTradeSide::Sales, SrepYear(), &totals).size();
            else if (layout == 1)
                rows = TradePartnerRows(b.Db, TTradeSide::Sales, SrepYear(), &totals).size();
            else
                rows = TradeItemRows(b.Db, TTradeSide::Sales, SrepYear(), &totals).size();
            total = 0;
            for (const TTradeCurrencyTotal& t : totals)
                total += layout == 2 ? t.Summa : t.SummaKokku;
        });
        floor.Measure([&] {
            floorRows = layout == 0   ? SrepDocumentFloor(b.Db)
                        : layout == 1 ? SrepPartnerFloor(b.Db)
                                      : SrepItemFloor(b.Db);
        });
    }
    state.counters["rows"] = double(rows);
    state.counters["floor_rows"] = double(floorRows);
    state.counters["total"] = total;
    state.counters["cpu_ms"] = report.Cpu;
    state.counters["floor_cpu_ms"] = floor.Cpu;
    state.counters["cpu_ratio"] = report.Cpu / floor.Cpu;
    state.counters["wall_ms"] = report.Wall;
    state.counters["floor_wall_ms"] = floor.Wall;
    std::printf("sales report by %s, %d invoices: %.0f ms of processor time, floor %.0f ms, ratio %.2f",
                SrepLayoutNames[layout], invoices, report.Cpu, floor.Cpu, report.Cpu / floor.Cpu);
    if (const auto half = SrepRuns().find({layout, invoices / 2}); half != SrepRuns().end()) {
        const double growth = report.Cpu / half->second.first.Cpu;
        const double floorGrowth = floor.Cpu / half->second.second.Cpu;
        state.counters["cpu_growth_vs_half"] = growth;
        state.counters["floor_cpu_growth_vs_half"] = floorGrowth;
        std::printf("; twice the invoices: report %.2f times, floor %.2f times", growth, floorGrowth);
    }
    std::printf("\n");
    std::fflush(stdout);
}

void BM_SalesReportByPartnerYear(benchmark::State& state)
{
    SrepMeasure(state, 1);
}
BENCHMARK(BM_SalesReportByPartnerYear)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The document layout: one row per invoice with its open items' sums, then the currency totals.
void BM_SalesReportByDocumentYear(benchmark::State& state)
{
    SrepMeasure(state, 0);
}
BENCHMARK(BM_SalesReportByDocumentYear)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The item layout: one row per item and currency over the year's lines, then the currency totals.
void BM_SalesReportByItemYear(benchmark::State& state)
{
    SrepMeasure(state, 2);
}
BENCHMARK(BM_SalesReportByItemYear)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
