// The sales report by partner for a year, as its window makes it (the rows with their currency totals),
// on a company of 100,000 invoices of 3,000 customers over two years, each invoice with one or two open
// items and two lines; beside it, in the same run, its floor: the plain grouped sums of the same
// figures (the open items' amounts per partner and currency, the invoices' margins per partner). The
// document and item layouts are measured beside the same floor's kind of statement.
// Ratios are of the fastest runs (wall and thread CPU), the machine may be loaded.

#include "bench/bCompanyRows.h"
#include "bench/reports/bBenchSize.h"
#include "bench/reports/bFastestRun.h"
#include "platform/rtl/uMath.h"
#include "reports/partners/uSalesReports.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <sqlite3.h>

namespace {

const int SrepBenchInvoices = PartnerBenchInvoices(100000);
constexpr int SrepBenchCustomers = 3000;
constexpr int SrepBenchArticles = 200;

struct TSrepBench {
    QTemporaryDir Dir;
    TDatabase Db;
    int Eur = 0, Usd = 0;
};

TSrepBench& SrepBench()
{
    static TSrepBench* bench = [] {
        auto* b = KeptForTheRun(new TSrepBench);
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
        sqlite3_stmt* invoice = inserts.Prepare("insert into INVOICES (ID, BILLNR, TRANSDATE, DEADLINE, "
                                                "PARTNERID, CURRENCYID, DIVISIONID, TOTALSUM, ROUND, "
                                                "SALESPROFIT) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite3_stmt* paid = inserts.Prepare("insert into PAID (DEADLINE, INVOICEID, BILLID, TOTALSUM, "
                                             "ROUNDSUM, TAXSUM, PARTNERID, CURRENCYID) values (?, ?, 0, ?, "
                                             "?, ?, ?, ?)");
        sqlite3_stmt* line = inserts.Prepare("insert into INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, "
                                             "PRICE, LSUM, DIVISIONID, DSALESPROFIT) values (?, ?, ?, ?, "
                                             "?, ?, ?)");
        const TDateTime first = EncodeDate(2013, 1, 1);
        for (int i = 1; i <= SrepBenchInvoices; ++i) {
            const int partner = 100000 + (i * 7) % SrepBenchCustomers;
            const TDateTime date = first + (i % 730);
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
                TBenchInserts::Step(line);
            }
        }
        tr.Commit();
        b->Db.Execute(QStringLiteral("analyze"));
        return b;
    }();
    return *bench;
}

void SrepRatios(benchmark::State& state, const TFastestRun& report, const TFastestRun& floor)
{
    state.counters["report_ms"] = report.Wall;
    state.counters["floor_ms"] = floor.Wall;
    state.counters["ratio"] = report.Wall / floor.Wall;
    state.counters["cpu_ratio"] = report.Cpu / floor.Cpu;
}

TTradeFilter SrepYear()
{
    return {EncodeDate(2014, 1, 1), EncodeDate(2014, 12, 31)};
}

const QVariantList SrepYearParams = {QStringLiteral("2014-01-01"), QStringLiteral("2014-12-31")};

// The floor's statements: the open items' amounts per partner and currency, and the invoices' margins
// per partner and currency, each one plain grouped statement over the year's invoices.
double SrepFloor(TDatabase& db, std::size_t& rows)
{
    const auto amounts = db.ExecuteRows(
        QStringLiteral("select i.PARTNERID, i.CURRENCYID, sum(p.TOTALSUM - p.ROUNDSUM - p.TAXSUM), "
                       "sum(p.TAXSUM), sum(p.ROUNDSUM), sum(p.TOTALSUM) from INVOICES i join PAID p on "
                       "p.INVOICEID = i.ID where i.TRANSDATE >= ? and i.TRANSDATE <= ? group by i.PARTNERID, "
                       "i.CURRENCYID"),
        SrepYearParams);
    const auto margins = db.ExecuteRows(
        QStringLiteral("select PARTNERID, CURRENCYID, sum(SALESPROFIT) from INVOICES where TRANSDATE >= ? "
                       "and TRANSDATE <= ? group by PARTNERID, CURRENCYID"),
        SrepYearParams);
    rows = amounts.size() + margins.size();
    double total = 0;
    for (const QVariantList& r : amounts)
        total += r[5].toDouble();
    return total;
}

TFastestRun SrepPartner, SrepDocument, SrepItem, SrepFloorTime, SrepDocumentFloor, SrepItemFloor;

void BM_SalesReportByPartnerYear(benchmark::State& state)
{
    TSrepBench& b = SrepBench();
    std::size_t rows = 0;
    double total = 0;
    for (auto _ : state) {
        std::vector<TTradePartnerRow> partners;
        std::vector<TTradeCurrencyTotal> totals;
        SrepPartner.Measure(
            [&] { partners = TradePartnerRows(b.Db, TTradeSide::Sales, SrepYear(), &totals); });
        rows = partners.size();
        total = 0;
        for (const TTradeCurrencyTotal& t : totals)
            total += t.SummaKokku;
    }
    state.counters["rows"] = double(rows);
    state.counters["total"] = total;
}
BENCHMARK(BM_SalesReportByPartnerYear)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SalesReportByPartnerYear_PlainSum(benchmark::State& state)
{
    TSrepBench& b = SrepBench();
    std::size_t rows = 0;
    double total = 0;
    for (auto _ : state)
        SrepFloorTime.Measure([&] { total = SrepFloor(b.Db, rows); });
    state.counters["rows"] = double(rows);
    state.counters["total"] = total;
    SrepRatios(state, SrepPartner, SrepFloorTime);
}
BENCHMARK(BM_SalesReportByPartnerYear_PlainSum)->Unit(benchmark::kMillisecond)->Iterations(5);

// The document layout: one row per invoice with its open items' sums, then the currency totals.
void BM_SalesReportByDocumentYear(benchmark::State& state)
{
    TSrepBench& b = SrepBench();
    std::size_t rows = 0;
    for (auto _ : state)
        SrepDocument.Measure([&] {
            std::vector<TTradeCurrencyTotal> totals;
            rows = TradeDocumentRows(b.Db, TTradeSide::Sales, SrepYear(), &totals).size();
        });
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_SalesReportByDocumentYear)->Unit(benchmark::kMillisecond)->Iterations(5);

// Its floor: the year's invoices with their partners and their open items' sums, in one statement.
void BM_SalesReportByDocumentYear_PlainSum(benchmark::State& state)
{
    TSrepBench& b = SrepBench();
    std::size_t rows = 0;
    for (auto _ : state)
        SrepDocumentFloor.Measure([&] {
            rows = b.Db.ExecuteRows(
                           QStringLiteral("select i.ID, i.BILLNR, i.TRANSDATE, c.CUSTOMERNO, c.Company, "
                                          "i.CURRENCYID, sum(p.TOTALSUM - p.ROUNDSUM - p.TAXSUM), "
                                          "sum(p.TAXSUM), sum(p.ROUNDSUM), sum(p.TOTALSUM), "
                                          "i.SALESPROFIT from INVOICES i join CONTACTS c on c.AUTOINC = "
                                          "i.PARTNERID join PAID p on p.INVOICEID = i.ID where "
                                          "i.TRANSDATE >= ? and i.TRANSDATE <= ? group by i.ID"),
                           SrepYearParams)
                       .size();
        });
    state.counters["rows"] = double(rows);
    SrepRatios(state, SrepDocument, SrepDocumentFloor);
}
BENCHMARK(BM_SalesReportByDocumentYear_PlainSum)->Unit(benchmark::kMillisecond)->Iterations(5);

// The item layout: one row per item and currency over the year's lines, then the currency totals.
void BM_SalesReportByItemYear(benchmark::State& state)
{
    TSrepBench& b = SrepBench();
    std::size_t rows = 0;
    for (auto _ : state)
        SrepItem.Measure([&] {
            std::vector<TTradeCurrencyTotal> totals;
            rows = TradeItemRows(b.Db, TTradeSide::Sales, SrepYear(), &totals).size();
        });
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_SalesReportByItemYear)->Unit(benchmark::kMillisecond)->Iterations(5);

// Its floor: the year's lines summed per item and currency in one statement.
void BM_SalesReportByItemYear_PlainSum(benchmark::State& state)
{
    TSrepBench& b = SrepBench();
    std::size_t rows = 0;
    for (auto _ : state)
        SrepItemFloor.Measure([&] {
            rows = b.Db.ExecuteRows(
                           QStringLiteral("select l.ARTICLEID, i.CURRENCYID, sum(l.QUANTITY), "
                                          "sum(l.PRICE), sum(l.LSUM), sum(l.DSALESPROFIT) from INVOICES i "
                                          "join INVOICEDETAILS l on l.INVOICEID = i.ID where i.TRANSDATE "
                                          ">= ? and i.TRANSDATE <= ? group by l.ARTICLEID, i.CURRENCYID"),
                           SrepYearParams)
                       .size();
        });
    state.counters["rows"] = double(rows);
    SrepRatios(state, SrepItem, SrepItemFloor);
}
BENCHMARK(BM_SalesReportByItemYear_PlainSum)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
