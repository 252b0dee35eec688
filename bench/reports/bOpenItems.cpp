// Open items at a date on a company of 100,000 invoices (a few thousand archived), each paid by one
// or two payment lines spread over two years, with prepayments and their uses, beside the plain SQL
// sum of the same open amounts in the same run; and the same run again with an index on the payment
// lines' (PAIDID, MODULEID, PAYMENTDATE, SUMMA, SUMMACURRENCY), to see whether it pays.

#include "bench/bCompanyRows.h"
#include "bench/reports/bBenchSize.h"
#include "bench/bMain.h"
#include "reports/partners/uOpenItems.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>

namespace {

// Invoices and their PAID rows take the ids from 1 to this number, and the prepayments' PAID rows
// take the ids after it, so the two never collide at any size.
const int OpenItemBenchInvoices = PartnerBenchInvoices(100000);
// Customer c has the contact id 100000 + c, and invoice i goes to customer i % 500, so the
// invoices are dealt out evenly: 200 each when there are 100,000.
constexpr int OpenItemBenchCustomers = 500;

// Members are destroyed in reverse order, so with Dir declared before Db the database goes before
// the directory it was opened with.
struct TOpenItemBench {
    QTemporaryDir Dir;
    TDatabase Db;
};

// The company is made on the first call and the same one is returned to each later caller. All the
// benchmarks here read it, so one that changes the database has to undo the change before it ends.
TOpenItemBench& OpenItemBench()
{
    static TOpenItemBench* bench = [] {
        auto* b = KeptForTheRun(new TOpenItemBench);
        const int eur = OpenBenchCompany(b->Dir, b->Db);
        // One transaction holds all the rows; without it SQLite would commit each insert by
        // itself, and making the company would take far longer than measuring it.
        TTransaction tr(b->Db);
        for (int c = 0; c < OpenItemBenchCustomers; ++c)
            b->Db.Execute(QStringLiteral("insert into CONTACTS (AUTOINC, CUSTOMERNO, Company, RELATIONTYPE) "
                                         "values (?, ?, ?, 0)"),
                          {100000 + c, QStringLiteral("C%1").arg(c), QStringLiteral("Customer %1").arg(c)});
        TBenchInserts inserts(b->Db);
        sqlite3_stmt* invoice =
            inserts.Prepare("insert into INVOICES (ID, BILLNR, TRANSDATE, DEADLINE, PARTNERID, CURRENCYID, "
                            "TOTALSUM, CASHPAYMENT) values (?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite3_stmt* paid = inserts.Prepare(
            "insert into PAID (ID, DEADLINE, INVOICEID, BILLID, TOTALSUM, PARTNERID, CURRENCYID) "
            "values (?, ?, ?, 0, ?, ?, ?)");
        sqlite3_stmt* payment = inserts.Prepare("insert into PAYMENTS (ID, DOCNO, DATE, SUMMA, PARTNERID, "
                                                "CURRENCYID) values (?, ?, ?, ?, ?, ?)");
        sqlite3_stmt* line = inserts.Prepare(
            "insert into PAYMENTDETAILS (PAYMENTID, INVOICEID, PAIDID, ACCOUNTID, MODULEID, SUMMA, "
            "PAYMENTDATE, TAXENTRY, DESCRIPTION) values (?, ?, ?, ?, ?, ?, ?, 0, ?)");
        const auto text = TBenchInserts::Text;
        const auto step = TBenchInserts::Step;
        const TDateTime first = EncodeDate(2013, 1, 1);
        int paymentId = 0;
        // Writes one payment and its single line under a fresh id. The module decides the kind of
        // line: "I" marks a payment of an invoice, and null marks a line of a prepayment, which
        // then also gets the invoice id 0 from the caller.
        const auto pay = [&](int partner, TDateTime date, double amount, int invoiceId, int paidId,
                             const char* module, const char* description) {
            ++paymentId;
            const QByteArray day = DateToIsoText(date).toLatin1();
            sqlite3_bind_int(payment, 1, paymentId);
            text(payment, 2, QByteArray("P") + QByteArray::number(paymentId));
            text(payment, 3, day);
            sqlite3_bind_double(payment, 4, amount);
            sqlite3_bind_int(payment, 5, partner);
            sqlite3_bind_int(payment, 6, eur);
            step(payment);
            sqlite3_bind_int(line, 1, paymentId);
            sqlite3_bind_int(line, 2, invoiceId);
            sqlite3_bind_int(line, 3, paidId);
            // Account 0 is what the plain sum of the prepayments looks for, together with invoice
            // 0, so a prepayment line written with another account would drop out of that sum.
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
        for (int i = 1; i <= OpenItemBenchInvoices; ++i) {
            const int partner = 100000 + i % OpenItemBenchCustomers;
            // The dates run over 700 days, from 1 January 2013 to 1 December 2014. The report date
            // is day 545, so the invoices with i % 700 above 545 are dated after it and have to
            // stay out of the open items.
            const TDateTime date = first + (i % 700);
            // Totals lie between 1.00 and 1000.99 and are the same in every run: invoice 1 gets
            // (100 + 7919) / 100 = 80.19. The product is taken in 64 bits because it would pass
            // the range of int beyond some 271,000 invoices.
            const double total = double(100 + (qint64(i) * 7919) % 100000) / 100;
            const QByteArray day = DateToIsoText(date).toLatin1(), due = DateToIsoText(date + 14).toLatin1();
            sqlite3_bind_int(invoice, 1, i);
            text(invoice, 2, QByteArray("I") + QByteArray::number(i));
            text(invoice, 3, day);
            text(invoice, 4, due);
            sqlite3_bind_int(invoice, 5, partner);
            sqlite3_bind_int(invoice, 6, eur);
            sqlite3_bind_double(invoice, 7, total);
            // Every tenth invoice has 10.00 paid in cash. That part has no payment line, so the
            // payments below are made smaller by it and the plain sums subtract CASHPAYMENT
            // separately.
            sqlite3_bind_double(invoice, 8, i % 10 == 0 ? 10.0 : 0.0);
            step(invoice);
            sqlite3_bind_int(paid, 1, i);
            text(paid, 2, due);
            sqlite3_bind_int(paid, 3, i);
            sqlite3_bind_double(paid, 4, total);
            sqlite3_bind_int(paid, 5, partner);
            sqlite3_bind_int(paid, 6, eur);
            step(paid);
            // Most invoices paid in full within a month, some in two parts, some left open.
            if (i % 7 == 0)
                continue;
            // The second part is what the first leaves, less the cash, so the parts add up to the
            // total. Invoice 30 of 376.70 is paid 188.35 after 10 days and 178.35 after 40, which
            // with 10.00 in cash makes 376.70. When the report date falls between the two
            // payments, the invoice is open in part.
            if (i % 3 == 0) {
                pay(partner, date + 10, total / 2, i, i, "I", "part");
                pay(partner, date + 40, total - total / 2 - (i % 10 == 0 ? 10 : 0), i, i, "I", "rest");
            } else
                pay(partner, date + 20, total - (i % 10 == 0 ? 10 : 0), i, i, "I", "paid");
        }
        // A prepayment per customer, used in part.
        for (int c = 0; c < OpenItemBenchCustomers; ++c) {
            // A prepayment is a PAID row with invoice 0 and no deadline. Its lines point to it by
            // this id alone, as they name no invoice.
            const int id = OpenItemBenchInvoices + 1 + c;
            sqlite3_bind_int(paid, 1, id);
            sqlite3_bind_null(paid, 2);
            sqlite3_bind_int(paid, 3, 0);
            sqlite3_bind_double(paid, 4, 500);
            sqlite3_bind_int(paid, 5, 100000 + c);
            sqlite3_bind_int(paid, 6, eur);
            step(paid);
            // The advance of 500 is dated c days after the start and its use of 200 another 100
            // days later. At the report date customers 0 to 445 have 300 left, while the last 54
            // still have the whole 500, since their use comes later.
            pay(100000 + c, first + c, 500, 0, id, nullptr, "###advance");
            pay(100000 + c, first + c + 100, -200, 0, id, nullptr, "use");
        }
        tr.Commit();
        // Run once the tables are filled, so that SQLite's planner chooses its plans by their real
        // sizes.
        b->Db.Execute(QStringLiteral("analyze"));
        return b;
    }();
    return *bench;
}

double OpenItemBenchMs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

const TDateTime OpenItemBenchDate = EncodeDate(2014, 6, 30);
// These carry the last round's time from one benchmark to the next, which works because the
// library runs them in the order they are registered. When a filter leaves out the benchmark that
// sets a divisor, the divisor stays 0 and the ratio is shown as 0.
double OpenItemsMs = 0, PlainSumMs = 0, IndexedMs = 0;
double OpenItemsTotal = 0, PlainTotal = 0;

void BM_OpenItemsAtDate(benchmark::State& state)
{
    TOpenItemBench& b = OpenItemBench();
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TOpenItemRequest r;
        r.Date = OpenItemBenchDate;
        const auto items = ComputeOpenItems(b.Db, r);
        // The time is taken before the amounts are added up, so the loop below is not part of the
        // ratio.
        OpenItemsMs = OpenItemBenchMs(start);
        rows = items.size();
        // Reset in each round, or the total would grow with the number of iterations.
        OpenItemsTotal = 0;
        for (const TOpenItem& i : items)
            OpenItemsTotal += i.Open();
    }
    state.counters["rows"] = double(rows);
    state.counters["open_total"] = OpenItemsTotal;
}
BENCHMARK(BM_OpenItemsAtDate)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the open amount of the invoices and prepayments at the date as plain sums (a
// prepayment's open part is minus all its lines: the "###" line that made it and its uses).
void BM_OpenItemsAtDate_PlainSum(benchmark::State& state)
{
    TOpenItemBench& b = OpenItemBench();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QString d = DateToIsoText(OpenItemBenchDate);
        // The lines are summed by invoice before the join, so an invoice paid in two parts still
        // counts its total once. The left join and coalesce keep the invoices without a payment,
        // and the join to INVOICES leaves out the prepayments, whose invoice id is 0.
        const double documents =
            b.Db.ExecuteScalar(
                    QStringLiteral(
                        "select sum(p.TOTALSUM - coalesce(s.paid, 0) - i.CASHPAYMENT) from PAID p "
                        "join INVOICES i on i.ID = p.INVOICEID left join (select INVOICEID, sum(SUMMA) as "
                        "paid "
                        "from PAYMENTDETAILS where MODULEID = 'I' and PAYMENTDATE <= ? group by INVOICEID) s "
                        "on s.INVOICEID = i.ID where i.TRANSDATE <= ?"),
                    {d, d})
                .toDouble();
        // The sign is turned because a prepayment is owed to the customer. The rows made above
        // give 446 times -300 and 54 times -500, which is -160,800.
        const double prepayments =
            b.Db.ExecuteScalar(
                    QStringLiteral("select sum(-SUMMA) from PAYMENTDETAILS where ACCOUNTID = 0 and "
                                   "INVOICEID = 0 and PAYMENTDATE <= ?"),
                    {d})
                .toDouble();
        PlainTotal = documents + prepayments;
        PlainSumMs = OpenItemBenchMs(start);
    }
    state.counters["open_total"] = PlainTotal;
    // The open_total of this benchmark and of the one before are printed to be compared by eye; no
    // code checks that they agree.
    state.counters["ratio"] = PlainSumMs > 0 ? OpenItemsMs / PlainSumMs : 0;
}
BENCHMARK(BM_OpenItemsAtDate_PlainSum)->Unit(benchmark::kMillisecond)->Iterations(3);

// The debt summary at the date (the customer debts report): the same open items aged and summed per
// partner and currency, beside the plain sums above.
void BM_DebtSummaryAtDate(benchmark::State& state)
{
    TOpenItemBench& b = OpenItemBench();
    double ms = 0, debt = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TOpenItemRequest r;
        r.Date = OpenItemBenchDate;
        const auto summary = ComputeDebtSummary(b.Db, r);
        ms = OpenItemBenchMs(start);
        rows = summary.size();
        debt = 0;
        for (const TDebtSummaryRow& row : summary)
            debt += row.Debt;
    }
    state.counters["rows"] = double(rows);
    state.counters["debt_total"] = debt;
    // The divisor is the plain sum of the open amounts from the benchmark before, so the ageing
    // and the grouping by partner count wholly as the report's cost.
    state.counters["ratio"] = PlainSumMs > 0 ? ms / PlainSumMs : 0;
}
BENCHMARK(BM_DebtSummaryAtDate)->Unit(benchmark::kMillisecond)->Iterations(3);

// One customer's open items at the date (the debt detail or payment-term report of one customer),
// beside the plain sum of that customer's open amounts: the run reads what the customer owns.
void BM_OpenItemsOfOneCustomer(benchmark::State& state)
{
    TOpenItemBench& b = OpenItemBench();
    const QString d = DateToIsoText(OpenItemBenchDate);
    // The customer with c = 7: invoices 7, 507, 1007 and so on, and one prepayment with 300 left
    // at the date.
    constexpr int partner = 100007;
    double ms = 0, floorMs = 0, open = 0, plain = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        TOpenItemRequest r;
        r.Date = OpenItemBenchDate;
        r.PartnerId = partner;
        open = 0;
        for (const TOpenItem& i : ComputeOpenItems(b.Db, r))
            open += i.Open();
        ms = OpenItemBenchMs(start);
        start = std::chrono::steady_clock::now();
        // Payment lines are written without a partner, so both parts start from the customer's
        // PAID rows. The values are bound in the order of the question marks in the text, which
        // puts the subquery's date before the partner.
        plain =
            b.Db.ExecuteScalar(
                    QStringLiteral(
                        "select sum(p.TOTALSUM - coalesce((select sum(l.SUMMA) from PAYMENTDETAILS l "
                        "where l.INVOICEID = i.ID and l.MODULEID = 'I' and l.PAYMENTDATE <= ?), 0) - "
                        "i.CASHPAYMENT) from PAID p join INVOICES i on i.ID = p.INVOICEID where "
                        "p.PARTNERID = ? and i.TRANSDATE <= ?"),
                    {d, partner, d})
                .toDouble() +
            b.Db.ExecuteScalar(QStringLiteral("select sum(-l.SUMMA) from PAID p join PAYMENTDETAILS l on "
                                              "l.PAIDID = p.ID where p.PARTNERID = ? and p.INVOICEID = 0 and "
                                              "l.PAYMENTDATE <= ?"),
                               {partner, d})
                .toDouble();
        floorMs = OpenItemBenchMs(start);
    }
    state.counters["open"] = open;
    state.counters["plain_open"] = plain;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = floorMs > 0 ? ms / floorMs : 0;
}
BENCHMARK(BM_OpenItemsOfOneCustomer)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same open items with the candidate index in place (dropped again after).
void BM_OpenItemsAtDate_WithPaymentLineIndex(benchmark::State& state)
{
    TOpenItemBench& b = OpenItemBench();
    // Made outside the timed loop, so the cost of building the index is not in the result.
    b.Db.Execute(QStringLiteral("create index IDX_PAYMENTDETAILS_OPEN on PAYMENTDETAILS "
                                "(PAIDID, MODULEID, PAYMENTDATE, SUMMA, SUMMACURRENCY)"));
    // Gathers the statistics again, now with the new index, for the planner to weigh it.
    b.Db.Execute(QStringLiteral("analyze"));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TOpenItemRequest r;
        r.Date = OpenItemBenchDate;
        benchmark::DoNotOptimize(ComputeOpenItems(b.Db, r));
        IndexedMs = OpenItemBenchMs(start);
    }
    // The other benchmarks share this database and are meant to run without the index; left in
    // place, it would also make the create above fail on a repeated run.
    b.Db.Execute(QStringLiteral("drop index IDX_PAYMENTDETAILS_OPEN"));
    // Below 1 the index makes the report faster, above 1 slower.
    state.counters["ratio_to_unindexed"] = OpenItemsMs > 0 ? IndexedMs / OpenItemsMs : 0;
}
BENCHMARK(BM_OpenItemsAtDate_WithPaymentLineIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

ZOLBEK_BENCHMARK_MAIN()
