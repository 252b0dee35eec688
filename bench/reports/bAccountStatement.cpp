// The account statement of one customer over a year, on a company of 100,000 invoices of 500
// customers (about 200 each over two years, paid in one or two parts, some left open), each customer
// with a prepayment that takes new money and is used; beside it, in the same run, the plain SQL that
// reads the rows the statement is made of, and the open-item engine for the customer at the end.
// The ratio is of the fastest of ten runs (wall and thread CPU), the machine may be loaded; the
// statement and its floor are also taken in turns, round after round, with the spread of their ratios.
// ACST_BENCH_PLAN prints the statement's query plan.

#include "bench/bCompanyRows.h"
#include "bench/reports/bBenchSize.h"
#include "bench/reports/bFastestRun.h"
#include "reports/partners/uAccountStatement.h"
#include "reports/partners/uOpenItems.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>

namespace {

const int AcstBenchInvoices = PartnerBenchInvoices(100000);
constexpr int AcstBenchCustomers = 500;
constexpr int AcstBenchPartner = 100007;

struct TAcstBench {
    QTemporaryDir Dir;
    TDatabase Db;
    int Eur = 0;
};

TAcstBench& AcstBench()
{
    static TAcstBench* bench = [] {
        auto* b = KeptForTheRun(new TAcstBench);
        b->Eur = OpenBenchCompany(b->Dir, b->Db);
        TTransaction tr(b->Db);
        for (int c = 0; c < AcstBenchCustomers; ++c)
            b->Db.Execute(QStringLiteral("insert into CONTACTS (AUTOINC, CUSTOMERNO, Company, RELATIONTYPE) "
                                         "values (?, ?, ?, 0)"),
                          {100000 + c, QStringLiteral("C%1").arg(c), QStringLiteral("Customer %1").arg(c)});
        TBenchInserts inserts(b->Db);
        sqlite3_stmt* invoice =
            inserts.Prepare("insert into INVOICES (ID, BILLNR, TRANSDATE, DEADLINE, PARTNERID, CURRENCYID, "
                            "TOTALSUM, CASHPAYMENT) values (?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite3_stmt* paid = inserts.Prepare("insert into PAID (ID, DEADLINE, INVOICEID, BILLID, TOTALSUM, "
                                             "PARTNERID, CURRENCYID) values (?, ?, ?, 0, ?, ?, ?)");
        sqlite3_stmt* payment = inserts.Prepare("insert into PAYMENTS (ID, DOCNO, DATE, SUMMA, PARTNERID, "
                                                "CURRENCYID) values (?, ?, ?, ?, ?, ?)");
        sqlite3_stmt* line =
            inserts.Prepare("insert into PAYMENTDETAILS (PAYMENTID, INVOICEID, PAIDID, ACCOUNTID, MODULEID, "
                            "SUMMA, PAYMENTDATE, TAXENTRY, DESCRIPTION) values (?, ?, ?, ?, ?, ?, ?, 0, ?)");
        const auto text = TBenchInserts::Text;
        const auto step = TBenchInserts::Step;
        const TDateTime first = EncodeDate(2013, 1, 1);
        int paymentId = 0;
        const auto pay = [&](int partner, TDateTime date, double amount, int invoiceId, int paidId,
                             const char* module, const char* description) {
            ++paymentId;
            const QByteArray day = DateToIsoText(date).toLatin1();
            sqlite3_bind_int(payment, 1, paymentId);
            text(payment, 2, QByteArray("P") + QByteArray::number(paymentId));
            text(payment, 3, day);
            sqlite3_bind_double(payment, 4, amount);
            sqlite3_bind_int(payment, 5, partner);
            sqlite3_bind_int(payment, 6, b->Eur);
            step(payment);
            sqlite3_bind_int(line, 1, paymentId);
            sqlite3_bind_int(line, 2, invoiceId);
            sqlite3_bind_int(line, 3, paidId);
            sqlite3_bind_int(line, 4, module ? 1 : 0);
            if (module)
                text(line, 5, module);
            else
                sqlite3_bind_null(line, 5);
            sqlite3_bind_double(line, 6, amount);
            text(line, 7, day);
            text(line, 8, description);
            step(line);
        };
        for (int i = 1; i <= AcstBenchInvoices; ++i) {
            const int partner = 100000 + i % AcstBenchCustomers;
            const TDateTime date = first + (i % 700);
            const double total = double(100 + (qint64(i) * 7919) % 100000) / 100;
            const QByteArray day = DateToIsoText(date).toLatin1(), due = DateToIsoText(date + 14).toLatin1();
            sqlite3_bind_int(invoice, 1, i);
            text(invoice, 2, QByteArray("I") + QByteArray::number(i));
            text(invoice, 3, day);
            text(invoice, 4, due);
            sqlite3_bind_int(invoice, 5, partner);
            sqlite3_bind_int(invoice, 6, b->Eur);
            sqlite3_bind_double(invoice, 7, total);
            sqlite3_bind_double(invoice, 8, i % 10 == 0 ? 10.0 : 0.0);
            step(invoice);
            sqlite3_bind_int(paid, 1, i);
            text(paid, 2, due);
            sqlite3_bind_int(paid, 3, i);
            sqlite3_bind_double(paid, 4, total);
            sqlite3_bind_int(paid, 5, partner);
            sqlite3_bind_int(paid, 6, b->Eur);
            step(paid);
            if (i % 7 == 0)
                continue;
            const double cash = i % 10 == 0 ? 10 : 0;
            if (i % 3 == 0) {
                pay(partner, date + 10, total / 2, i, i, "I", "part");
                pay(partner, date + 40, total - total / 2 - cash, i, i, "I", "rest");
            } else
                pay(partner, date + 20, total - cash, i, i, "I", "paid");
        }
        // A prepayment per customer: made early, new money a year later, used twice.
        for (int c = 0; c < AcstBenchCustomers; ++c) {
            const int id = AcstBenchInvoices + 1 + c;
            const TDateTime made = first + c % 300;
            sqlite3_bind_int(paid, 1, id);
            text(paid, 2, DateToIsoText(made).toLatin1());
            sqlite3_bind_int(paid, 3, 0);
            sqlite3_bind_double(paid, 4, 500);
            sqlite3_bind_int(paid, 5, 100000 + c);
            sqlite3_bind_int(paid, 6, b->Eur);
            step(paid);
            pay(100000 + c, made, 500, 0, id, nullptr, "###advance");
            pay(100000 + c, made + 100, -200, 0, id, nullptr, "use");
            pay(100000 + c, made + 400, 300, 0, id, nullptr, "###more");
            pay(100000 + c, made + 450, -350, 0, id, nullptr, "use");
        }
        tr.Commit();
        b->Db.Execute(QStringLiteral("analyze"));
        return b;
    }();
    return *bench;
}

const TDateTime AcstBenchFrom = EncodeDate(2014, 1, 1), AcstBenchTo = EncodeDate(2014, 12, 31);
TFastestRun AcstTime, AcstPlainTime;
double AcstClosing = 0;

TAccountStatementRequest AcstRequest(TAcstBench& b)
{
    TAccountStatementRequest r;
    r.PartnerId = AcstBenchPartner;
    r.CurrencyId = b.Eur;
    r.From = AcstBenchFrom;
    r.To = AcstBenchTo;
    if (qEnvironmentVariableIsSet("ACST_BENCH_PLAN"))
        r.OnStatement = [&b](const QString& sql, const QVariantList& params) {
            static bool shown = false;
            if (std::exchange(shown, true))
                return;
            for (const QVariantList& row :
                 b.Db.ExecuteRows(QStringLiteral("explain query plan ") + sql, params))
                std::fprintf(stderr, "%s %s\n", qPrintable(row.value(1).toString()),
                             qPrintable(row.value(3).toString()));
        };
    return r;
}

void BM_AccountStatementYear(benchmark::State& state)
{
    TAcstBench& b = AcstBench();
    std::size_t items = 0, payments = 0;
    for (auto _ : state) {
        const TAccountStatementRequest r = AcstRequest(b);
        TAccountStatement s;
        AcstTime.Measure([&] { s = ComputeAccountStatement(b.Db, r); });
        items = s.Alg.size() + s.Kaive.size();
        payments = s.Maksed.size() + s.Maksed2.size();
        AcstClosing = s.Closing;
    }
    state.counters["items"] = double(items);
    state.counters["payments"] = double(payments);
    state.counters["closing"] = AcstClosing;
}
BENCHMARK(BM_AccountStatementYear)->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor: the rows the statement is made of, read by plain SQL: the customer's invoices up to the
// end with their open items, their settlement lines up to the end with the payments' sources, and the
// movements of the customer's prepayments up to the end.
std::size_t AcstFloor(TAcstBench& b)
{
    const QString d = DateToIsoText(AcstBenchTo);
    const QVariantList args = {AcstBenchPartner, b.Eur, d};
    std::size_t rows =
        b.Db.ExecuteRows(QStringLiteral("select i.ID, i.BILLNR, i.TRANSDATE, i.CASHPAYMENT, p.TOTALSUM "
                                        "from INVOICES i join PAID p on p.INVOICEID = i.ID where "
                                        "i.PARTNERID = ? and i.CURRENCYID = ? and i.TRANSDATE <= ?"),
                         args)
            .size();
    rows += b.Db.ExecuteRows(QStringLiteral("select l.INVOICEID, l.PAYMENTID, l.SUMMA, l.PAYMENTDATE, "
                                            "y.BANKID, y.CASHID from INVOICES i join PAYMENTDETAILS l on "
                                            "l.INVOICEID = i.ID left join PAYMENTS y on y.ID = l.PAYMENTID "
                                            "where i.PARTNERID = ? and i.CURRENCYID = ? and l.MODULEID = "
                                            "'I' and l.PAYMENTDATE <= ?"),
                             args)
                .size();
    rows += b.Db.ExecuteRows(QStringLiteral("select l.PAIDID, l.PAYMENTID, l.SUMMA, l.DESCRIPTION, "
                                            "l.PAYMENTDATE, y.DOCNO from PAID p join PAYMENTDETAILS l on "
                                            "l.PAIDID = p.ID left join PAYMENTS y on y.ID = l.PAYMENTID "
                                            "where p.INVOICEID = 0 and p.BILLID = 0 and p.PARTNERID = ? "
                                            "and p.CURRENCYID = ? and l.PAYMENTDATE <= ?"),
                             args)
                .size();
    return rows;
}

void BM_AccountStatementYear_PlainSum(benchmark::State& state)
{
    TAcstBench& b = AcstBench();
    std::size_t rows = 0;
    for (auto _ : state)
        AcstPlainTime.Measure([&] { rows = AcstFloor(b); });
    state.counters["rows"] = double(rows);
    state.counters["statement_ms"] = AcstTime.Wall;
    state.counters["floor_ms"] = AcstPlainTime.Wall;
    state.counters["ratio"] = AcstTime.Wall / AcstPlainTime.Wall;
    state.counters["cpu_ratio"] = AcstTime.Cpu / AcstPlainTime.Cpu;
}
BENCHMARK(BM_AccountStatementYear_PlainSum)->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor and the statement in turns, one pair a round: on a loaded machine the rounds of one
// benchmark and of the next see different loads. The ratio of each round (wall and thread CPU), their
// lowest, middle and highest, and the ratio of the fastest runs.
void BM_AccountStatementYear_InTurns(benchmark::State& state)
{
    TAcstBench& b = AcstBench();
    const TAccountStatementRequest request = AcstRequest(b);
    TFastestRun fastestStatement, fastestFloor;
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        TFastestRun statement, floor; // this round's times
        floor.Measure([&] { benchmark::DoNotOptimize(AcstFloor(b)); });
        statement.Measure([&] { benchmark::DoNotOptimize(ComputeAccountStatement(b.Db, request)); });
        wall.push_back(statement.Wall / floor.Wall);
        cpu.push_back(statement.Cpu / floor.Cpu);
        for (auto [into, run] :
             {std::pair{&fastestStatement, &statement}, std::pair{&fastestFloor, &floor}}) {
            into->Wall = std::min(into->Wall, run->Wall);
            into->Cpu = std::min(into->Cpu, run->Cpu);
        }
    }
    const auto spread = [&](std::vector<double> ratios, const char* name) {
        std::sort(ratios.begin(), ratios.end());
        state.counters[std::string(name) + "_min"] = ratios.front();
        state.counters[std::string(name) + "_mid"] = ratios[ratios.size() / 2];
        state.counters[std::string(name) + "_max"] = ratios.back();
    };
    spread(wall, "ratio");
    spread(cpu, "cpu_ratio");
    state.counters["statement_ms"] = fastestStatement.Wall;
    state.counters["floor_ms"] = fastestFloor.Wall;
    state.counters["fastest_ratio"] = fastestStatement.Wall / fastestFloor.Wall;
}
BENCHMARK(BM_AccountStatementYear_InTurns)->Unit(benchmark::kMillisecond)->Iterations(31);

// The open-item engine for the customer at the end: what the statement's closing balance must equal.
void BM_AccountStatementYear_OpenItems(benchmark::State& state)
{
    TAcstBench& b = AcstBench();
    double open = 0;
    for (auto _ : state) {
        TOpenItemRequest r;
        r.Date = AcstBenchTo;
        r.PartnerId = AcstBenchPartner;
        open = 0;
        for (const TOpenItem& i : ComputeOpenItems(b.Db, r))
            open += i.Open();
    }
    state.counters["open"] = open;
    state.counters["closing_difference"] = AcstClosing - open;
}
BENCHMARK(BM_AccountStatementYear_OpenItems)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
