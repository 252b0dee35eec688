/*
 * Asks ComputeOpenItems for the vendors' open items on one fixed day and compares the amounts, the
 * overdue days and the bank details with hand figures. SetUp stacks two builders on the company
 * that the base class opens: debt books documents and payments, detail adds order lines and bank
 * data. A test books its documents first and queries afterwards through Obligations, so the cases
 * of a test share one set of books and are told apart by vendor. The suite runs against the file
 * engine and the server engine with the same expectations.
 */
#include "reports/partners/uOpenItems.h"
#include "tests/support/tReportFixture.h"
#include "tests/support/tReportFixtureDebt.h"
#include "tests/support/tReportFixtureDebtDetail.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

TDateTime ObligationDay(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// The day D of the tests. Dates are written as offsets in whole days from it, so d + 7 is 8 March
// 2014 and d - 10 is 19 February; a deadline of 0 is no offset but means none.
const TDateTime ObligationDate = ObligationDay(2014, 3, 1);

class PaymentObligationTest : public ReportCompanyTest {
protected:
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        // The base class can return without a company; dereferencing it below would then be
        // undefined behaviour.
        if (!company)
            return;
        // Has to exist before detail, which is built on it.
        debt = std::make_unique<TDebtCompany>(*company);
        detail = std::make_unique<TDebtDetailCompany>(*debt);
    }
    // The obligations as the payment obligation report asks for them.
    std::vector<TOpenItem> Obligations(TVendorDebtType type, int days, TPaymentOrders orders, int partner = 0)
    {
        TOpenItemRequest r;
        r.Date = ObligationDate;
        r.Side = TOpenItemSide::Vendors;
        r.DebtType = type;
        r.DaysToDeadline = days;
        // Keeps a prepayment in the list at N = -11 although it falls due 60 days after D.
        r.PrepaymentsWhateverDeadline = true;
        r.PaymentOrders = orders;
        // With 0 the list covers the vendors together; an id narrows it to one.
        r.PartnerId = partner;
        r.ArchiveBatchCode = archiveCode;
        // The order matters to the checks that read rows by index; the table of cases sorts its
        // amounts itself.
        return ComputeOpenItems(Db(), r, TOpenItemOrder::CurrencyDeadlineCompany);
    }
    // Declared before detail, so it is destroyed after it and detail does not outlive what it was
    // built on.
    std::unique_ptr<TDebtCompany> debt;
    std::unique_ptr<TDebtDetailCompany> detail;
    // Read when Obligations is called, so a test that books archive rows must set it before its
    // first query.
    int archiveCode = 0;
};

// Each case lists the unpaid amounts (sorted) of one vendor's rows.
TEST_P(PaymentObligationTest, DaysWindowTypesAndPaymentOrders)
{
    TDebtCompany& c = *debt;
    Db().Execute(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME) VALUES ('ARC', 'Archive')"));
    // Taken straight after the insert, before another insert can replace the last id.
    archiveCode = int(Db().LastInsertId());
    std::map<QString, int> p;
    // Makes the partner and files its id under the name. A second call with the same name would
    // make a second partner and overwrite the id, so a vendor with several documents is made once
    // and then read from p. An unknown name in p yields 0, so the names in the cases must match
    // these.
    const auto vendor = [&](const char* name) {
        return p[QLatin1String(name)] = c.Partner(QLatin1String(name), 1);
    };
    const TDateTime d = ObligationDate;

    // Deadlines around the window of N days: 7 days ahead, 8 days ahead, 10 days overdue, due on D.
    vendor("Window");
    // The amounts serve as labels: 7 is due in 7 days, 8 in 8 days, 10 is ten days overdue, 1 is
    // due on D and 3 has no deadline. The list of open amounts then tells which bills came
    // through.
    c.Document(p["Window"], d - 20, d + 7, 7, true);
    c.Document(p["Window"], d - 20, d + 8, 8, true);
    c.Document(p["Window"], d - 20, d - 10, 10, true);
    c.Document(p["Window"], d - 20, d, 1, true);
    c.Document(p["Window"], d - 20, 0, 3, true); // no deadline: always payable
    // A prepayment paid out, due long after D.
    const int pre = c.Prepayment(vendor("Prepaid"), d - 5, 40, false, d + 60);
    // Leaves 40 - 15 = 25 of the prepayment, which the list shows as -25 because it is in the
    // company's favour.
    c.Use(pre, d - 1, -15);
    // Dated after D; paid after D.
    c.Document(vendor("Later"), d + 1, d - 30, 100, true);
    const TDebtDocument paidLater = c.Document(vendor("PaidLater"), d - 20, d - 1, 100, true);
    c.Settle(paidLater, d + 1, 100);
    // Settled exactly: by payments, by cash, by both, by payments rounding to the cent.
    vendor("Settled");
    c.Settle(c.Document(p["Settled"], d - 20, d - 1, 100, true), d - 2, 100);
    c.Document(p["Settled"], d - 20, d - 1, 100, true, 100);
    c.Settle(c.Document(p["Settled"], d - 20, d - 1, 100, true, 60), d - 2, 40);
    // Leaves 0.004, which rounds to nothing, so the bill counts as settled. The 0.006 left on the
    // next vendor's bill rounds to 0.01 and stays.
    c.Settle(c.Document(p["Settled"], d - 20, d - 1, 100, true), d - 2, 99.996);
    // Paid to 0.006 short of the amount: a cent stays open.
    c.Settle(c.Document(vendor("JustOpen"), d - 20, d - 1, 100, true), d - 2, 99.994);
    // 100 with 40 by bank and 10 in cash.
    c.Settle(c.Document(vendor("Partly"), d - 20, d - 1, 100, true, 10), d - 2, 40);
    // Payment orders: two lines of 20 on a bill paid 40; one of 100; one of 30; none.
    const TDebtDocument ordered = c.Document(vendor("Ordered"), d - 20, d - 1, 100, true);
    // Together with the two order lines this catches a payment counted once per line: that would
    // leave 100 - 2 * 40 = 20 under Done, where 60 is expected. Under Undone the orders come off
    // as well: 60 - 20 - 20 = 20.
    c.Settle(ordered, d - 2, 40);
    detail->PaymentOrderLine(ordered, 20);
    detail->PaymentOrderLine(ordered, 20);
    detail->PaymentOrderLine(c.Document(vendor("FullOrder"), d - 20, d - 1, 100, true), 100);
    detail->PaymentOrderLine(c.Document(vendor("PartOrder"), d - 20, d - 1, 100, true), 30);
    // Tax obligations of the journal: paid in part and with an order line; of the archive's batch code;
    // booked after D.
    const TDebtDocument tax = c.TaxDebt(vendor("Collector"), d - 20, d - 5, 50);
    // Leaves 50 - 20 = 30, and 25 once the order line of 5 counts as paid.
    c.Settle(tax, d - 3, 20);
    detail->PaymentOrderLine(tax, 5);
    c.TaxDebt(vendor("ArcTax"), d - 20, d - 5, 50, archiveCode);
    c.TaxDebt(vendor("LateTax"), d + 1, d - 5, 50);
    const int taxPre = c.Prepayment(vendor("TaxPre"), d - 5, 30, false, d + 90, true);
    c.Use(taxPre, d - 1, -10, true);

    using T = TVendorDebtType;
    using O = TPaymentOrders;
    // Vendor is the key into p. An empty Open means that the vendor must have no row at all, which
    // is stronger than a row with nothing open.
    const struct {
        const char* Label;
        const char* Vendor;
        T Type;
        int Days;
        O Orders;
        std::vector<double> Open;
    } cases[] = {
        {"N = 7: due in 7 days in, 8 out; overdue and undated in",
         "Window",
         T::Bills,
         7,
         O::All,
         {1, 3, 7, 10}},
        {"N = 8 takes the day after", "Window", T::Bills, 8, O::All, {1, 3, 7, 8, 10}},
        {"N = 0: due on D or before", "Window", T::Bills, 0, O::All, {1, 3, 10}},
        {"N = -1: at least a day overdue", "Window", T::Bills, -1, O::All, {3, 10}},
        {"N = -10 equals the overdue days", "Window", T::Bills, -10, O::All, {3, 10}},
        {"N = -11: just past them", "Window", T::Bills, -11, O::All, {3}},
        {"a prepayment whatever its deadline", "Prepaid", T::Bills, -11, O::All, {-25}},
        {"a bill dated after D", "Later", T::Bills, 7, O::All, {}},
        {"a payment after D does not count", "PaidLater", T::Bills, 7, O::All, {100}},
        {"settled by payments, cash, both, to the cent", "Settled", T::Bills, 7, O::All, {}},
        {"short by more than half a cent", "JustOpen", T::Bills, 7, O::All, {0.01}},
        {"40 by bank and 10 in cash", "Partly", T::Bills, 7, O::All, {50}},
        {"done: each payment line once", "Ordered", T::Bills, 7, O::Done, {60}},
        {"done: no order, not listed", "Partly", T::Bills, 7, O::Done, {}},
        {"done: no prepayment", "Prepaid", T::Bills, 7, O::Done, {}},
        {"undone: orders count as paid", "Ordered", T::Bills, 7, O::Undone, {20}},
        {"undone: covered by an order", "FullOrder", T::Bills, 7, O::Undone, {}},
        {"undone: partly covered", "PartOrder", T::Bills, 7, O::Undone, {70}},
        {"all: orders do not count", "PartOrder", T::Bills, 7, O::All, {100}},
        {"a tax obligation of the journal", "Collector", T::Tax, 7, O::All, {30}},
        {"tax: done", "Collector", T::Tax, 7, O::Done, {30}},
        {"tax: undone", "Collector", T::Tax, 7, O::Undone, {25}},
        {"tax of the archive's batch code", "ArcTax", T::BillsAndTax, 7, O::All, {}},
        {"tax booked after D", "LateTax", T::BillsAndTax, 7, O::All, {}},
        {"a tax prepayment", "TaxPre", T::Tax, 0, O::All, {-20}},
        {"purchase debt: no tax row", "Collector", T::Bills, 7, O::All, {}},
        {"tax debt: no bill", "Partly", T::Tax, 7, O::All, {}},
        {"both types", "Collector", T::BillsAndTax, 7, O::All, {30}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Label);
        // Amounts are rounded to whole cents and divided by 100, which gives the same double as
        // the literal in the table, so an exact comparison works.
        std::vector<double> got;
        for (const TOpenItem& i : Obligations(k.Type, k.Days, k.Orders))
            if (i.PartnerId == p[QLatin1String(k.Vendor)])
                got.push_back(std::round(i.Open() * 100) / 100);
        std::sort(got.begin(), got.end());
        std::vector<double> want = k.Open;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }

    // The days: negative for days left, 0 on a prepayment; overdue first by deadline.
    const auto rows = Obligations(T::Bills, 7, O::All, p["Window"]);
    // Asserted because the lines below index the rows; the bill due in 8 days is the one left out.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_FALSE(rows[0].Overdue.has_value()); // no deadline first
    EXPECT_EQ(rows[1].Overdue, 10);
    EXPECT_EQ(rows[2].Overdue, 0);
    EXPECT_EQ(rows[3].Overdue, -7);
    const auto prepaid = Obligations(T::Bills, 7, O::All, p["Prepaid"]);
    ASSERT_EQ(prepaid.size(), 1u);
    EXPECT_EQ(prepaid[0].Overdue, 0);
}

// The bill's bank account and reference; a tax obligation's and a tax prepayment's are the
// collector's; a purchase prepayment has none.
TEST_P(PaymentObligationTest, BankAccountAndReference)
{
    TDebtCompany& c = *debt;
    const TDateTime d = ObligationDate;
    const int v = c.Partner(QStringLiteral("Vendor"), 1), t = c.Partner(QStringLiteral("Collector"), 1);
    // The vendor's own account and reference are decoys: its bill must show the data given to the
    // bill, and its prepayment must show none.
    detail->PartnerBank(v, QStringLiteral("EE00 VENDOR"), QStringLiteral("999"));
    detail->PartnerBank(t, QStringLiteral("EE12 1000 0000 0000 0000 0001 EXTRA"), QStringLiteral("12345"));
    detail->BillBank(c.Document(v, d - 5, d, 80, true), QStringLiteral("EE38 2200"),
                     QStringLiteral("1234561"));
    c.Prepayment(v, d - 5, 10, false);
    c.TaxDebt(t, d - 5, d, 50);
    c.Prepayment(t, d - 5, 30, false, 0, true);

    // Keyed by partner and by whether the row is a prepayment. The test books one row for each
    // such pair, so no row overwrites another.
    std::map<std::pair<int, bool>, std::pair<QString, QString>> seen;
    for (const TOpenItem& i : Obligations(TVendorDebtType::BillsAndTax, 7, TPaymentOrders::All))
        seen[{i.PartnerId, i.IsPrepayment()}] = {i.BankAccount, i.ReferenceNr};
    using S = std::pair<QString, QString>;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((seen[{v, false}]), (S{QStringLiteral("EE38 2200"), QStringLiteral("1234561")}));
    EXPECT_EQ((seen[{v, true}]), (S{}));
    // The collector's account is cut to 25 characters.
    const S collector{QStringLiteral("EE12 1000 0000 0000 0000 "), QStringLiteral("12345")};
    // The 25th character of the cut account is a blank, so the comparison is with the 24
    // characters left after trimming.
    EXPECT_EQ((seen[{t, false}]).first, collector.first.trimmed());
    EXPECT_EQ((seen[{t, false}]).second, collector.second);
    EXPECT_EQ((seen[{t, true}]).first, collector.first.trimmed());
}

INSTANTIATE_TEST_SUITE_P(Engines, PaymentObligationTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
