/*
 * Runs the cash revenue report against a company set up for the test and checks its rows and
 * totals. A test posts documents, payments and journal batches through the books helper, builds
 * the report for a period, reads it back and compares account, text and signed amount. Building
 * fills database tables that the later reads depend on, so the build has to come first and the
 * tables stay until teardown drops them. Money received is expected as positive and money paid out
 * as negative.
 */
#include "reports/statements/uCashRevenue.h"
#include "tests/support/tReportFixtureCash.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using K = TReportCompany;
using L = TCashFlowBooks::TDocLine;
using PL = TCashFlowBooks::TPayLine;

// Rounds to whole cents so that amounts can be compared with ==. A sum such as 0.1 + 0.2 is not
// equal to 0.3 as a double, but 30 / 100 gives the same double as the literal 0.3.
double RevenueCents(double v)
{
    return std::round(v * 100) / 100;
}

// Fixture for the general cases. The base class provides the company, and the books are built on
// top of it, so their setup follows the base setup and the report tables go before the base
// teardown.
class CashRevenueTest : public ReportCompanyTest {
protected:
    void TearDown() override
    {
        // GoogleTest calls TearDown even after SetUp skipped or failed, and then there may be no
        // company to take a database from.
        if (company)
            DropCashRevenueTables(Db());
        ReportCompanyTest::TearDown();
    }
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before company is dereferenced below.
        if (IsSkipped() || HasFatalFailure())
            return;
        books = std::make_unique<TCashFlowBooks>(*company);
    }
    // Builds and reads the report with one and the same request. Both ends of the period count, so
    // passing the same day twice reports that day; account 0 leaves the rows unrestricted by
    // account.
    std::vector<TCashRevenueRow> Run(TDateTime from, TDateTime to, int account = 0)
    {
        TCashRevenueRequest r;
        r.Period = {from, to};
        r.AccountId = account;
        BuildCashRevenue(Db(), company->Rules, r);
        return ReadCashRevenueRows(Db(), r);
    }
    // (account code, text, signed amount) of the rows in id order of their document lines.
    static std::vector<std::tuple<QString, QString, double>> Texts(std::vector<TCashRevenueRow> rows)
    {
        // Sorts the function's own copy, as rows is taken by value. The text is the last key,
        // which settles the order of rows that share both account and Id.
        std::sort(rows.begin(), rows.end(), [](const TCashRevenueRow& a, const TCashRevenueRow& b) {
            return std::tie(a.KontoKood, a.Id, a.ReaKirjeldus) < std::tie(b.KontoKood, b.Id, b.ReaKirjeldus);
        });
        std::vector<std::tuple<QString, QString, double>> out;
        for (const TCashRevenueRow& r : rows)
            out.emplace_back(r.KontoKood, r.ReaKirjeldus, RevenueCents(r.Summa1));
        return out;
    }
    // Adds the amounts as they were read and rounds only the sum, so cents lost or gained across
    // the rows still show.
    static double Total(const std::vector<TCashRevenueRow>& rows)
    {
        double s = 0;
        for (const TCashRevenueRow& r : rows)
            s += r.Summa1;
        return RevenueCents(s);
    }
    std::unique_ptr<TCashFlowBooks> books;
};

using Row = std::tuple<QString, QString, double>;

// The payment documents' rows: each settled line's gross share, the payment line's first row
// taking what the cents left.
TEST_P(CashRevenueTest, PaymentsShareOverTheSettledLines)
{
    // Paid is positive for invoices and bills alike; the direction shows only in the signs of
    // Rows. A line holds account, net sum, VAT and text, so three lines of 1 + 0.2 make a document
    // of 3.60. Paying 1.00 gives 0.333 a line, rounded to 0.33, and the missing 0.01 makes the
    // first row 0.34.
    struct Case {
        const char* Name;
        bool Bill;
        std::vector<L> Lines;
        double Paid;
        int Through; // 0 cash desk, 1 bank
        std::vector<Row> Rows;
    } cases[] = {
        {"0.34/0.33/0.33",
         false,
         {{"KR", 1, 0.2, QStringLiteral("One")},
          {"KR", 1, 0.2, QStringLiteral("Two")},
          {"KR", 1, 0.2, QStringLiteral("Three")}},
         1,
         0,
         {{"KR", "One", 0.34}, {"KR", "Two", 0.33}, {"KR", "Three", 0.33}}},
        // Two lines alike in text, net sum and account are one row; the rounding gives it the rest.
        {"collapsing lines",
         false,
         {{"KR", 1, 0.2, QStringLiteral("Same")},
          {"KR", 1, 0.2, QStringLiteral("Same")},
          {"KR2", 1, 0.2, QStringLiteral("Other")}},
         3.6,
         1,
         {{"KR", "Same", 2.4}, {"KR2", "Other", 1.2}}},
        {"vendor payment", true, {{"KE", 50, 10, QStringLiteral("Goods")}}, 60, 0, {{"KE", "Goods", -60}}},
        {"half of a bill", true, {{"KE", 50, 10, QStringLiteral("Goods")}}, 30, 1, {{"KE", "Goods", -30}}},
    };
    int day = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A day of its own for each case keeps the documents of earlier cases, which stay in the
        // database, out of this case's one-day report.
        const TDateTime date = K::Day(2014, 5, day++);
        const auto doc = books->Document(c.Bill, date, c.Lines);
        // A payment line that settles a document carries its kind, Id and PaidId and no account
        // code. The lines without a document, in the tests below, give an account code instead.
        std::vector<PL> lines = {{QLatin1String(c.Bill ? "B" : "I"), doc.Id, doc.PaidId, nullptr, c.Paid}};
        books->Payment(date, c.Through == 0 ? 0 : books->Bank, !c.Bill, lines,
                       c.Bill ? books->Vendor : books->Customer);
        const auto rows = Run(date, date);
        auto expected = c.Rows;
        auto got = Texts(rows);
        // Both sides are sorted by the whole tuple, so the order in which the report returns its
        // rows does not matter.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
        EXPECT_NEAR(Total(rows), c.Bill ? -c.Paid : c.Paid, 0.001); // the rows add up to the payment
    }
}

// All postings share one day, so a single report has to tell them apart. The transfer and the
// payment through OtherBank must add nothing to the six expected rows.
TEST_P(CashRevenueTest, TransfersJournalsAndDocumentsPaidOnTheSpot)
{
    const TDateTime date = K::Day(2014, 7, 1);
    // From the bank to the cash desk: no row.
    std::vector<PL> transfer = {{QString(), 0, 0, "KC", 100}};
    books->Payment(date, books->Bank, false, transfer, books->Vendor);
    // Another line of a cash document, and a bank outside the money accounts.
    std::vector<PL> other = {{QString(), 0, 0, "KE", 12.5, QStringLiteral("Fee")}};
    books->Payment(date, 0, false, other, books->Vendor);
    std::vector<PL> outside = {{QString(), 0, 0, "KE", 7, QStringLiteral("Elsewhere")}};
    books->Payment(date, books->OtherBank, false, outside, books->Vendor);
    // A journal batch with an excluded entry.
    const int journal = books->Batch("P", date, {{"KC", 100, 0}, {"KR", 0, 120}, {"KI", 20, 0}}, nullptr,
                                     QStringLiteral("J-7"));
    // Thirds of 0.10 paid on the spot: the last cent goes to one line; a bill on the spot is negative.
    books->Document(false, date,
                    {{"KR", 0.10, 0, QStringLiteral("a")},
                     {"KR", 0.10, 0, QStringLiteral("b")},
                     {"KR2", 0.10, 0, QStringLiteral("c")}},
                    0.10);
    books->Document(true, date, {{"KE", 10, 2, QStringLiteral("Spot bill")}}, 12);
    // The journal credits KR with 120 but moves only 100 on KC, and the KR row is expected to be
    // 100, with no row for the 20 on KI. In the spot invoice, 0.10 over three equal lines gives
    // 0.03 each, and the remaining 0.01 makes line a 0.04.
    const auto rows = Run(date, date);
    std::vector<Row> expected = {{"KE", "Fee", -12.5}, {"KE", "Spot bill", -12}, {"KR", "", 100},
                                 {"KR", "a", 0.04},    {"KR", "b", 0.03},        {"KR2", "c", 0.03}};
    auto got = Texts(rows);
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    for (const TCashRevenueRow& r : rows)
        if (r.Kumbon == QLatin1String("P")) {
            // The journal row names its batch's document, number and date and its account.
            EXPECT_EQ(r.RelationType, 4);
            EXPECT_EQ(r.DocNo, QStringLiteral("J-7"));
            EXPECT_EQ(r.ArveNr,
                      Db().ExecuteScalar(QStringLiteral("SELECT NR FROM BATCHES WHERE ID = ?"), {journal})
                          .toString());
            EXPECT_EQ(r.Date, date);
            EXPECT_EQ(r.ArveKuupaev, date);
            EXPECT_EQ(r.KontoKood, QStringLiteral("KR"));
            EXPECT_EQ(
                r.KontoNimi,
                Db().ExecuteScalar(QStringLiteral("SELECT NAME FROM ACCOUNTS WHERE CODE = 'KR'")).toString());
        }

    // With an account chosen, only its rows.
    const auto kr2 = Run(date, date, books->Acc("KR2"));
    // Stops the test here on a wrong count, since kr2[0] below would read past the end of an empty
    // vector.
    ASSERT_EQ(kr2.size(), 1u);
    EXPECT_EQ(kr2[0].KontoKood, QStringLiteral("KR2"));
}

// With a source for every movement and no excluded account, the report totals the money accounts'
// net change.
TEST_P(CashRevenueTest, TotalIsTheMoneyAccountsChange)
{
    const TDateTime from = K::Day(2014, 8, 1), to = K::Day(2014, 8, 31);
    // Three identical entries of 11.11 balance the 33.33. If the report merged them without adding
    // them up, the total would be off by 22.22.
    books->Batch("P", K::Day(2014, 8, 2),
                 {{"KC", 0, 33.33}, {"KE", 11.11, 0}, {"KE", 11.11, 0}, {"KE", 11.11, 0}});
    // The invoice comes to 120 + 40 = 160, and the 77.77 paid splits into 58.3275 and 19.4425, so
    // the shares need rounding that still adds up to the payment.
    const auto inv = books->Document(false, K::Day(2014, 8, 3), {{"KR", 100, 20}, {"KR2", 33.33, 6.67}});
    std::vector<PL> pay = {{QStringLiteral("I"), inv.Id, inv.PaidId, nullptr, 77.77}};
    books->Payment(K::Day(2014, 8, 4), books->Bank, true, pay, books->Customer);
    books->Document(true, K::Day(2014, 8, 5), {{"KE", 10, 2}}, 12);
    books->Document(false, K::Day(2014, 8, 6), {{"KR", 20, 4}, {"KR2", 10, 0}}, 17);
    std::vector<PL> other = {{QString(), 0, 0, "KL", 250}};
    books->Payment(K::Day(2014, 8, 7), 0, true, other, books->Customer);
    const auto rows = Run(from, to);
    // One term for each posting above, in order: journal, invoice payment, spot bill, spot invoice
    // and the receipt on KL, 299.44 in all.
    const double change = -33.33 + 77.77 - 12 + 17 + 250;
    EXPECT_NEAR(Total(rows), change, 0.001);
    // Reads the totals from the build that Run has just made, so the request must name the same
    // period and no account.
    const auto totals = ReadCashRevenueTotals(Db(), TCashRevenueRequest{{from, to}});
    double sum = 0;
    for (const TCashRevenueTotal& t : totals)
        sum += t.Summa1;
    EXPECT_NEAR(sum, change, 0.001);
}

// A dollar payment of 20.00 posted at 0.81 moved 16.20 euros, and a dollar invoice of 36.54 paid on
// the spot moved the 29.60 its cash entry holds: the rows are those euros, adding up to the money
// accounts' change of 45.80.
TEST_P(CashRevenueTest, ForeignMoneyIsCountedInBaseCurrency)
{
    const TDateTime date = K::Day(2014, 9, 15);
    // The 0 means nothing is paid on the spot; the payment posted next settles the invoice in
    // dollars at the same rate.
    const auto inv =
        books->Document(false, date, {{"KR", 20, 0, QStringLiteral("Dollars")}}, 0, company->Usd, 0.81);
    std::vector<PL> pay = {{QStringLiteral("I"), inv.Id, inv.PaidId, nullptr, 20}};
    books->Payment(date, books->Bank, true, pay, books->Customer, QStringLiteral("USD"), 0.81);
    const auto spot = books->Document(false, date, {{"KR2", 30.45, 6.09, QStringLiteral("Spot")}}, 36.54,
                                      company->Usd, 0.81);
    // The cash entry as the invoice posted it: 36.54 dollars at 0.81, to the cent.
    Db().Execute(QStringLiteral("UPDATE ENTRIES SET DEBIT = 29.60 WHERE BATCHID = ? AND ACCOUNTID = ?"),
                 {spot.BatchId, books->Acc("KC")});
    const auto rows = Run(date, date);
    auto got = Texts(rows);
    std::sort(got.begin(), got.end());
    const std::vector<Row> expected = {{"KR", "Dollars", 16.2}, {"KR2", "Spot", 29.6}};
    EXPECT_EQ(got, expected);
    EXPECT_NEAR(Total(rows), 16.20 + 29.60, 0.001);
}

// A share of a total of 0, or a conversion at a rate of 0, has no defined value. The test sets
// both up by editing stored invoices and requires that no NaN, infinity or NULL comes out; it does
// not fix the amounts.
TEST_P(CashRevenueTest, ZeroTotalsGiveNoShare)
{
    const TDateTime date = K::Day(2014, 9, 9);
    const auto doc = books->Document(false, date, {{"KR", 10, 2, QStringLiteral("x")}});
    Db().Execute(QStringLiteral("UPDATE INVOICES SET TOTALSUM = 0 WHERE ID = ?"), {doc.Id});
    std::vector<PL> lines = {{QStringLiteral("I"), doc.Id, doc.PaidId, nullptr, 12}};
    books->Payment(date, 0, true, lines, books->Customer);
    const auto spot = books->Document(false, date, {{"KR2", 8, 0, QStringLiteral("y")}}, 8);
    Db().Execute(QStringLiteral("UPDATE INVOICES SET CURRENCYRATE = 0 WHERE ID = ?"), {spot.Id});
    const auto rows = Run(date, date);
    for (const TCashRevenueRow& r : rows)
        EXPECT_FALSE(std::isnan(r.Summa1) || std::isinf(r.Summa1));
    // NULL is looked for in the table itself, because it may pass for an ordinary number once read
    // into a double.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.Ccrep WHERE summa1 IS NULL")).toInt(),
        0);
}

// The same order of setup and teardown as in the fixture above, on the Estonian company.
class EstonianCashRevenueTest : public EstonianReportCompanyTest {
protected:
    void TearDown() override
    {
        if (company)
            DropCashRevenueTables(Db());
        EstonianReportCompanyTest::TearDown();
    }
    void SetUp() override
    {
        EstonianReportCompanyTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        books = std::make_unique<TCashFlowBooks>(*company);
    }
    std::unique_ptr<TCashFlowBooks> books;
};

// The invoice dates from before Estonia's change to the euro on 1 January 2011 and the payment
// from after it. The period covers only January, so the row is there because of the payment's
// date.
TEST_P(EstonianCashRevenueTest, KroonInvoicePaidInEurosIsConverted)
{
    // 100 euros at the fixed rate of 15.6466 kroons is 1564.66 kroons, so converting back must
    // give 100.00 for both the row's share and the payment sum.
    const double kroons = std::round(100 * 15.6466 * 100) / 100;
    const auto inv = books->Document(false, K::Day(2010, 12, 20), {{"KR", kroons, 0, QStringLiteral("Old")}});
    std::vector<PL> pay = {{QStringLiteral("I"), inv.Id, inv.PaidId, nullptr, kroons}};
    books->Payment(K::Day(2011, 1, 10), 0, true, pay, books->Customer);
    TCashRevenueRequest r;
    r.Period = {K::Day(2011, 1, 1), K::Day(2011, 1, 31)};
    BuildCashRevenue(Db(), company->Rules, r);
    const auto rows = ReadCashRevenueRows(Db(), r);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0].Summa1, 100, 0.001);
    EXPECT_NEAR(rows[0].MakseSumma, 100, 0.001);
}

// Runs the tests of the fixture once on the file engine and once on the server engine, with the
// engine's name in the test name.
INSTANTIATE_TEST_SUITE_P(Engines, CashRevenueTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
INSTANTIATE_TEST_SUITE_P(Engines, EstonianCashRevenueTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
