/*
 * Checks that the debt totals and account turnovers used to verify an archiving are right, and
 * that moving documents in and out of the archive leaves them alone. The fixture's helpers write
 * invoices, bills, open items, payments and postings straight into the tables with SQL. The tests
 * then take the figures at one fixed day in one currency, change the books, take them again and
 * compare. Amounts go in as currency units and come out as whole cents.
 */
#include "maintenance/uArchiveCheck.h"

#include "maintenance/uArchiveTables.h"
#include "maintenance/uArchiveTransaction.h"
#include "maintenance/uDebtTotals.h"
#include "tests/books/maintenance/tArchiveFixture.h"

#include <functional>

namespace {

// The day itself still counts: an invoice or payment of 31 March is in the figures, one of 1 April
// is not.
const TDateTime CheckDay = EncodeDate(2014, 3, 31);

} // namespace

// How a failed comparison shows a difference.
void PrintTo(const TArchiveDifference& d, std::ostream* os)
{
    *os << "{account " << d.AccountId << ", " << d.Figure << ", " << d.BeforeCents << " -> " << d.AfterCents
        << "}";
}

// The helpers are public because the case table's lambdas call them through an ArchiveCheckTest
// reference. The test bodies are classes derived from this one, and C++ gives them no protected
// access through a reference to the base.
class ArchiveCheckTest : public ArchiveBooksTest {
public:
    // The ids of a document and of its open item; a payment line needs both.
    struct TDoc {
        int Id = 0;
        int PaidId = 0;
    };
    // A currency of 0 stands for euros. The open item carries the full total even when part was
    // paid in cash, so the cash has to be taken off by the debt calculation. The item's deadline
    // lies after CheckDay, yet the invoice counts as debt: for a document it is TRANSDATE that
    // decides.
    TDoc Invoice(double total, const char* transDate, double cashPaid = 0, int currency = 0)
    {
        TDoc d;
        d.Id = Inserted("insert into INVOICES (PARTNERID, TRANSDATE, CASHPAYMENT, CURRENCYID, TOTALSUM) "
                        "values (?, ?, ?, ?, ?)",
                        {customer, QLatin1String(transDate), cashPaid, currency ? currency : eur, total});
        d.PaidId = Item(customer, total, "2014-04-15", currency, d.Id, 0);
        return d;
    }
    // The same for a vendor, with the document's id in the item's BILLID instead of INVOICEID.
    TDoc Bill(double total, const char* transDate, double cashPaid = 0)
    {
        TDoc d;
        d.Id = Inserted("insert into BILLS (PARTNERID, TRANSDATE, CASHPAYMENT, CURRENCYID, TOTALSUM) values "
                        "(?, ?, ?, ?, ?)",
                        {vendor, QLatin1String(transDate), cashPaid, eur, total});
        d.PaidId = Item(vendor, total, "2014-04-15", 0, 0, d.Id);
        return d;
    }
    // An open item; without an invoice or bill it is a prepayment's (deadline nullptr: none).
    int Item(int partner, double total, const char* deadline, int currency = 0, int invoice = 0, int bill = 0)
    {
        // A missing document is written as 0, a missing deadline as NULL.
        return Inserted("insert into PAID (PARTNERID, TOTALSUM, DEADLINE, CURRENCYID, INVOICEID, BILLID) "
                        "values (?, ?, ?, ?, ?, ?)",
                        {partner, total, deadline ? QVariant(QLatin1String(deadline)) : QVariant(),
                         currency ? currency : eur, invoice, bill});
    }
    int Line(int documentId, int paidId, const char* module, double amount, const char* date,
             const char* description = "")
    {
        const int payment = Inserted("insert into PAYMENTS (DATE, SUMMA, CURRENCYID) values (?, ?, ?)",
                                     {QLatin1String(date), amount, eur});
        return Inserted(
            "insert into PAYMENTDETAILS (PAYMENTID, INVOICEID, PAIDID, MODULEID, SUMMA, PAYMENTDATE, "
            "DESCRIPTION) values (?, ?, ?, ?, ?, ?, ?)",
            {payment, documentId, paidId, QLatin1String(module), amount, QLatin1String(date),
             QLatin1String(description)});
    }
    // A posted transaction of two entries, in euros.
    int Posting(const char* date, int debitAccount, int creditAccount, double amount, int currency = 0)
    {
        // The batch goes in first because both entries need its id. One statement then writes the
        // debit as entry 1 and the credit as entry 2 with the same amount, so the posting
        // balances. The batch's id is returned for finding the entries again.
        const int batch =
            Inserted("insert into BATCHES (NR, DATE, MODULEID, CURRENCYID) values (1, ?, 'I', ?)",
                     {QLatin1String(date), currency ? currency : eur});
        Exec("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, DEBIT, CREDIT, "
             "DEBITCURRENCY, "
             "CREDITCURRENCY) values (?, 1, ?, 1, ?, ?, 0, ?, 0), (?, 2, ?, 1, ?, 0, ?, 0, ?)",
             {batch, debitAccount, currency ? currency : eur, amount, amount, batch, creditAccount,
              currency ? currency : eur, amount, amount});
        return batch;
    }
    qint64 Sales() { return DebtTotalCents(Db(), TDebtSide::Sales, CheckDay, eur); }
    qint64 Purchases() { return DebtTotalCents(Db(), TDebtSide::Purchases, CheckDay, eur); }
};

// The debt at the date, in cents, case by case (the documents cleared between cases).
TEST_P(ArchiveCheckTest, DebtTotalsAtTheDate)
{
    // Books fills the emptied tables; the two sums are the debts expected afterwards, in cents.
    struct Case {
        const char* Name;
        std::function<void(ArchiveCheckTest&)> Books;
        qint64 Sales;
        qint64 Purchases;
    };
    // An invoice's or bill's debt is its open items less the cash part and the payment lines up to
    // the date. A prepayment counts with a minus, as money already received or paid. Each case
    // expects both sides, so an amount that lands on the wrong side shows too. The half cent case
    // wants 10.005 rounded up to 1001.
    const std::vector<Case> cases = {
        {"invoice fully received",
         [](ArchiveCheckTest& t) {
             // Paid on the very day of the check, so the line still counts: 100 - 100 = 0.
             const TDoc d = t.Invoice(100, "2014-03-10");
             t.Line(d.Id, d.PaidId, "I", 100, "2014-03-31");
         },
         0, 0},
        {"invoice paid in cash", [](ArchiveCheckTest& t) { t.Invoice(100, "2014-03-10", 100); }, 0, 0},
        {"part cash, part payment",
         [](ArchiveCheckTest& t) {
             const TDoc d = t.Invoice(100, "2014-03-10", 30);
             t.Line(d.Id, d.PaidId, "I", 70, "2014-03-20");
         },
         0, 0},
        {"open after a cash part and a payment: once, in sales",
         [](ArchiveCheckTest& t) {
             // 100 - 30 in cash - 50 by payment leaves 20.00, which is 2000 cents.
             const TDoc d = t.Invoice(100, "2014-03-10", 30);
             t.Line(d.Id, d.PaidId, "I", 50, "2014-03-20");
         },
         2000, 0},
        {"vendor's bill open after a cash part and a payment: once, in purchases",
         [](ArchiveCheckTest& t) {
             // 80 - 20 in cash - 30 by payment leaves 30.00, which is 3000 cents.
             const TDoc d = t.Bill(80, "2014-03-05", 20);
             t.Line(d.Id, d.PaidId, "B", 30, "2014-03-20");
         },
         0, 3000},
        {"invoice partly received",
         [](ArchiveCheckTest& t) {
             const TDoc d = t.Invoice(100, "2014-03-10");
             t.Line(d.Id, d.PaidId, "I", 40, "2014-03-20");
         },
         6000, 0},
        {"payment after the date",
         [](ArchiveCheckTest& t) {
             const TDoc d = t.Invoice(100, "2014-03-10");
             // Received one day after CheckDay, so at that day the whole 100 was still open.
             t.Line(d.Id, d.PaidId, "I", 100, "2014-04-01");
         },
         10000, 0},
        {"invoice after the date", [](ArchiveCheckTest& t) { t.Invoice(100, "2014-04-01"); }, 0, 0},
        {"invoice on the date", [](ArchiveCheckTest& t) { t.Invoice(100, "2014-03-31"); }, 10000, 0},
        {"invoice in another currency", [](ArchiveCheckTest& t) { t.Invoice(100, "2014-03-10", 0, t.usd); },
         0, 0},
        {"half cent", [](ArchiveCheckTest& t) { t.Invoice(10.005, "2014-03-10"); }, 1001, 0},
        {"two open item rows of one invoice, received once",
         [](ArchiveCheckTest& t) {
             // The items make 60 + 40 and the single line pays 100, so nothing is open. Taking the
             // line off once for each item would give 100 - 200 = -100, and using the invoice's
             // own total of 60 would give -40.
             const TDoc d = t.Invoice(60, "2014-03-10");
             t.Item(t.customer, 40, "2014-04-15", 0, d.Id, 0);
             t.Line(d.Id, d.PaidId, "I", 100, "2014-03-20");
         },
         0, 0},
        {"live and archived lines of one invoice both count",
         [](ArchiveCheckTest& t) {
             const TDoc d = t.Invoice(100, "2014-03-10");
             t.Line(d.Id, d.PaidId, "I", 50, "2014-03-20");
             // One of two equal lines moves to the archive table. Reading just the live table
             // would leave 5000 cents open.
             const int archived = t.Line(d.Id, d.PaidId, "I", 50, "2014-03-21");
             MoveRowsToArchive(t.Db(), *FindArchiveTwin(QStringLiteral("PAYMENTDETAILS")), 1,
                               QStringLiteral("ID = ?"), {archived});
         },
         0, 0},
        {"prepayment due by the date",
         [](ArchiveCheckTest& t) {
             // An item without a document is a prepayment. Its payment line has document 0, an
             // empty module and a description that starts with the ### mark.
             const int item = t.Item(t.customer, 80, "2014-03-15");
             t.Line(0, item, "", 80, "2014-03-15", "### advance");
         },
         -8000, 0},
        {"prepayment due after the date",
         [](ArchiveCheckTest& t) {
             // The money came in March, but the deadline in April is after CheckDay, so the
             // prepayment is not counted yet.
             const int item = t.Item(t.customer, 80, "2014-04-15");
             t.Line(0, item, "", 80, "2014-03-15", "### advance");
         },
         0, 0},
        {"prepayment without a deadline",
         [](ArchiveCheckTest& t) {
             // Without a deadline there is nothing to wait for, so it counts like one already due.
             const int item = t.Item(t.customer, 80, nullptr);
             t.Line(0, item, "", 80, "2014-03-15", "### advance");
         },
         -8000, 0},
        {"prepayment used up by a line without the mark",
         [](ArchiveCheckTest& t) {
             const int item = t.Item(t.customer, 80, "2014-03-15");
             t.Line(0, item, "", 80, "2014-03-15", "### advance");
             // The settling line has no ### mark and still has to count: 80 - 80 = 0.
             t.Line(0, item, "", -80, "2014-03-20", "settled");
         },
         0, 0},
        {"tax collector's line naming a prepayment's id",
         [](ArchiveCheckTest& t) {
             const int item = t.Item(t.customer, 80, "2014-03-15");
             // The line names the item's id and bears the mark, but its module T keeps it out;
             // otherwise the sales debt would be -5000.
             t.Line(0, item, "T", 50, "2014-03-15", "### tax");
         },
         0, 0},
        {"vendor's bill partly paid",
         [](ArchiveCheckTest& t) {
             const TDoc d = t.Bill(200, "2014-03-05");
             t.Line(d.Id, d.PaidId, "B", 50, "2014-03-20");
         },
         0, 15000},
        {"vendor's bill after the date", [](ArchiveCheckTest& t) { t.Bill(200, "2014-04-05"); }, 0, 0},
        {"vendor's prepayment",
         [](ArchiveCheckTest& t) {
             const int item = t.Item(t.vendor, 30, "2014-03-15");
             t.Line(0, item, "", 30, "2014-03-15", "### advance");
         },
         0, -3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The archive table is cleared too, since one case leaves a line there that could be
        // counted in a later one.
        for (const char* table :
             {"INVOICES", "BILLS", "PAID", "PAYMENTS", "PAYMENTDETAILS", "PAYMENTDETAILS_ARCHIVE"})
            Db().Execute(QStringLiteral("delete from %1").arg(QLatin1String(table)));
        c.Books(*this);
        EXPECT_EQ(Sales(), c.Sales);
        EXPECT_EQ(Purchases(), c.Purchases);
    }
}

// A settled invoice with its lines, open item, payment and postings moved into the archive (with
// the archive transaction), and back again, leaves the debt totals and every account's turnover as
// they were; the open documents keep their debt.
TEST_P(ArchiveCheckTest, MovingADocumentChangesNoFigure)
{
    const int bank = AddAccount(QStringLiteral("A150"));
    const TDoc settled = Invoice(100, "2014-03-10");
    Exec("insert into INVOICEDETAILS (INVOICEID, QUANTITY, PRICE, LSUM) values (?, 1, 100, 100)",
         {settled.Id});
    const int line = Line(settled.Id, settled.PaidId, "I", 100, "2014-03-20");
    // Line returns the id of the detail row, and the payment is needed as well to move both
    // tables.
    const int payment = Scalar("select PAYMENTID from PAYMENTDETAILS where ID = ?", {line}).toInt();
    const int invoiceBatch = Posting("2014-03-10", cash, sales, 100);
    const int paymentBatch = Posting("2014-03-20", bank, cash, 100);
    Exec("update INVOICES set BATCHID = ? where ID = ?", {invoiceBatch, settled.Id});
    // This invoice stays in the live tables with 50 - 20 = 30.00 open, and the bill below with
    // 70.00. They give the debt figures something to lose if a move touched too much.
    const TDoc open = Invoice(50, "2014-03-12");
    Line(open.Id, open.PaidId, "I", 20, "2014-03-25");
    Posting("2014-03-12", cash, sales, 50);
    Bill(70, "2014-03-05");
    Posting("2014-03-05", sales, bank, 70);

    const TArchiveFigures before = TakeArchiveFigures(Db(), CheckDay, eur);
    EXPECT_EQ(before.SalesDebtCents, 3000);
    EXPECT_EQ(before.PurchaseDebtCents, 7000);
    // Cash was debited 100 for the settled invoice and 50 for the open one, and credited 100 when
    // the money went to the bank.
    EXPECT_EQ(before.Balances.at(cash), (TAccountTurnover{15000, 10000}));

    const int archive = AddArchive(QStringLiteral("2014-03-01"), QStringLiteral("2014-03-31"));
    // One function for both directions, so rows come back by the same conditions that sent them
    // out. It returns the number of rows moved.
    const auto move = [&](const char* table, const char* where, const QVariantList& params, bool out) {
        const TArchiveTwin& twin = *FindArchiveTwin(QLatin1String(table));
        return out ? MoveRowsToArchive(Db(), twin, archive, QLatin1String(where), params)
                   : MoveRowsFromArchive(Db(), twin, archive, QLatin1String(where), params);
    };
    const auto moveAll = [&](bool out) {
        int moved = move("INVOICES", "ID = ?", {settled.Id}, out);
        moved += move("INVOICEDETAILS", "INVOICEID = ?", {settled.Id}, out);
        moved += move("PAID", "ID = ?", {settled.PaidId}, out);
        moved += move("PAYMENTS", "ID = ?", {payment}, out);
        moved += move("PAYMENTDETAILS", "PAYMENTID = ?", {payment}, out);
        moved += move("ENTRIES", "BATCHID IN (?, ?)", {invoiceBatch, paymentBatch}, out);
        moved += move("BATCHES", "ID IN (?, ?)", {invoiceBatch, paymentBatch}, out);
        return moved;
    };
    // Everything from the first move to the return of the rows is one database transaction.
    TTransaction unit(Db());
    // One row each from INVOICES, INVOICEDETAILS, PAID, PAYMENTS and PAYMENTDETAILS, four entries
    // and two batches make 11.
    EXPECT_EQ(moveAll(true), 11);
    // The moved entries no longer count in the live books, so this transaction has to put their
    // turnover back in sum; without it the comparison below would show the accounts of the moved
    // postings as changed.
    const TArchiveTransaction t = CreateArchiveTransaction(Db(), archive);
    RecomputePaid2Archived(Db());
    const TArchiveFigures after = TakeArchiveFigures(Db(), CheckDay, eur);
    EXPECT_EQ(CompareArchiveFigures(before, after), std::vector<TArchiveDifference>{});
    // The moved postings touched four account sides: cash debit, cash credit, sales credit and
    // bank debit.
    EXPECT_EQ(t.Entries, 4);

    // Back again: the rows return and the archive transaction goes.
    EXPECT_EQ(moveAll(false), 11);
    // With the original entries back, the archive transaction would count the same turnover a
    // second time, so it is deleted before the figures are taken.
    Exec("delete from ENTRIES where BATCHID = ?", {t.BatchId});
    Exec("delete from BATCHES where ID = ?", {t.BatchId});
    const TArchiveFigures back = TakeArchiveFigures(Db(), CheckDay, eur);
    unit.Commit();
    EXPECT_EQ(CompareArchiveFigures(before, back), std::vector<TArchiveDifference>{});
    EXPECT_EQ(back.Balances, before.Balances);
}

// The snapshot: every account with a turnover up to the date in the currency, both sides, in cents;
// a sum that rounds to 0.00 is no turnover.
TEST_P(ArchiveCheckTest, SnapshotPerAccountBothSides)
{
    // Neither this account nor the bank may appear in the euro snapshot, each for lack of a
    // turnover that counts.
    const int small = AddAccount(QStringLiteral("A300"));
    const int bank = AddAccount(QStringLiteral("A150"));
    Posting("2014-03-10", cash, sales, 100);
    Posting("2014-03-11", sales, cash, 40);
    // Rounds to 0.00 on both accounts, so it brings neither into the snapshot.
    Posting("2014-03-31", small, bank, 0.004);
    // One day after CheckDay, so it is left out.
    Posting("2014-04-01", bank, cash, 7);
    // In dollars, so it shows only in the second snapshot, as 900 cents on each side.
    Posting("2014-03-12", bank, cash, 9, usd);
    const TBalanceSnapshot snapshot = BalanceSnapshot(Db(), CheckDay, eur);
    // Cash has 100 in debit and 40 in credit, and sales the reverse. The sides are kept apart and
    // not netted to 60.
    const TBalanceSnapshot expected = {{cash, {10000, 4000}}, {sales, {4000, 10000}}};
    EXPECT_EQ(snapshot, expected);
    EXPECT_EQ(BalanceSnapshot(Db(), CheckDay, usd), (TBalanceSnapshot{{bank, {900, 0}}, {cash, {0, 900}}}));
}

// The check finds one cent off on one account, both sides of one account moved by the same sum, an
// account that appears, and a debt total that changed; the same books written in another order pass.
TEST_P(ArchiveCheckTest, CheckMatchesAccountsByIdInCents)
{
    const int bank = AddAccount(QStringLiteral("A150"));
    // Has no posting when the first figures are taken, so it can appear as a new account later.
    const int late = AddAccount(QStringLiteral("A900"));
    Posting("2014-03-10", cash, sales, 100);
    Posting("2014-03-11", sales, cash, 40);
    const int b = Posting("2014-03-12", bank, sales, 25);
    const TArchiveFigures before = TakeArchiveFigures(Db(), CheckDay, eur);

    // The same entries written again in the opposite order, under new ids.
    const auto rows =
        Db().ExecuteRows(QStringLiteral("select BATCHID, NR, ACCOUNTID, DEBIT, CREDIT from ENTRIES "
                                        "order by ID desc"));
    // The rows are already in memory in reverse order, so writing them again gives them other ids
    // and another sequence. The two currency amount columns are not restored, and the figures must
    // come out the same without them.
    Exec("delete from ENTRIES");
    for (const QVariantList& r : rows)
        Exec("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, DEBIT, CREDIT) values (?, "
             "?, ?, 1, ?, "
             "?, ?)",
             {r[0], r[1], r[2], eur, r[3], r[4]});
    EXPECT_EQ(CompareArchiveFigures(before, TakeArchiveFigures(Db(), CheckDay, eur)),
              std::vector<TArchiveDifference>{});

    // One cent off on one account.
    Exec("update ENTRIES set DEBIT = 25.01 where BATCHID = ? and ACCOUNTID = ?", {b, bank});
    EXPECT_EQ(CompareArchiveFigures(before, TakeArchiveFigures(Db(), CheckDay, eur)),
              (std::vector<TArchiveDifference>{{bank, "debit", 2500, 2501}}));
    // Put back, so that the last comparison shows just the changes that follow.
    Exec("update ENTRIES set DEBIT = 25 where BATCHID = ? and ACCOUNTID = ?", {b, bank});

    // Both sides of an account with both sides, moved by the same sum; an account that appears.
    Posting("2014-03-13", cash, late, 10);
    Posting("2014-03-13", late, cash, 10);
    // Inserted without a posting, so it changes the sales debt and no account.
    Invoice(5, "2014-03-13");
    const TArchiveFigures after = TakeArchiveFigures(Db(), CheckDay, eur);
    // The order is part of what is expected: accounts first, debit before credit, then the debt
    // total, which belongs to no account and is listed under 0. An account missing from the first
    // snapshot counts as 0 on both sides.
    const std::vector<TArchiveDifference> expected = {{cash, "debit", 10000, 11000},
                                                      {cash, "credit", 4000, 5000},
                                                      {late, "debit", 0, 1000},
                                                      {late, "credit", 0, 1000},
                                                      {0, "sales debt", 0, 500}};
    EXPECT_EQ(CompareArchiveFigures(before, after), expected);
}

// Runs each test above once on the file engine and once on the server engine, as the figures must
// not depend on which one holds the books.
INSTANTIATE_TEST_SUITE_P(Engines, ArchiveCheckTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
