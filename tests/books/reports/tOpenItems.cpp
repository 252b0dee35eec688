/*
 * Checks the open items report and the debt summary against amounts worked out by hand or by a
 * plain sum in the fixture. A test body writes partners, documents, payments and prepayments
 * through the debt fixture, runs a report for a chosen day, and compares the rows it returns. Most
 * expectations depend on which side of that day a posting falls, so the dates of the data and of
 * the request have to be changed together. The parameterized tests need a company database and run
 * once per engine; the archive boundary test at the end needs none.
 */
#include "reports/partners/uOpenItems.h"
#include "tests/support/tReportFixture.h"
#include "tests/support/tReportFixtureDebt.h"
#include "platform/rtl/uMath.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

namespace {

TDateTime DebtDay(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// The day D that the comments in the tests speak of. Data is placed around it, so moving it
// changes open amounts, overdue days and age columns alike.
const TDateTime DebtMay20 = DebtDay(2014, 5, 20);

// Adds debt data to the company that the base fixture sets up. Being a member of the derived
// class, debt is destroyed before the base's own members, which suits an object built from
// *company.
class OpenItemsTest : public ReportCompanyTest {
protected:
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        // debt stays null here, while the parameterized tests dereference it in their first line.
        // That works as long as the base SetUp has skipped or failed fatally, since googletest
        // then does not run the test body.
        if (!company)
            return;
        debt = std::make_unique<TDebtCompany>(*company);
    }
    // Runs the open items report for one side and one day. The optional callback gets the request
    // after the common fields are filled, so it can add filters or override what was set here.
    std::vector<TOpenItem> Items(TOpenItemSide side, TDateTime d,
                                 std::function<void(TOpenItemRequest&)> more = {})
    {
        TOpenItemRequest r;
        r.Date = d;
        r.Side = side;
        r.ArchiveBatchCode = archiveCode;
        // A default-constructed std::function tests false; calling it would throw
        // std::bad_function_call.
        if (more)
            more(r);
        return ComputeOpenItems(Db(), r);
    }
    std::unique_ptr<TDebtCompany> debt;
    // Read when Items is called, so a test that needs an archive code must set it before its first
    // report. It stays 0 in tests that create no such code.
    int archiveCode = 0;
};

// The open amounts of one partner's rows, in the order listed.
std::vector<double> OpenOf(const std::vector<TOpenItem>& items, int partner)
{
    // Amounts are rounded to cents so that the tests can compare whole vectors with EXPECT_EQ. A
    // row that is open by zero would still add an entry, so an expected empty list means that the
    // partner has no row at all.
    std::vector<double> out;
    for (const TOpenItem& i : items)
        if (i.PartnerId == partner)
            out.push_back(std::round(i.Open() * 100) / 100);
    return out;
}

// Writes all the data first, under a separate partner for nearly every situation, then reads it
// back through a table of cases. A new situation should get its own partner, because a case
// expects the complete list of its partner's open amounts.
TEST_P(OpenItemsTest, EdgeCasesOfBothSides)
{
    TDebtCompany& c = *debt;
    const auto C = TOpenItemSide::Customers;
    const auto V = TOpenItemSide::Vendors;
    Db().Execute(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME) VALUES ('ARC', 'Archive')"));
    // Has to be read straight after the insert, before the calls below add further rows. The id
    // serves twice: as the batch of the ArcTax debt and as the archive code in the requests.
    archiveCode = int(Db().LastInsertId());
    const int group = c.Group(QStringLiteral("G1")), other = c.Group(QStringLiteral("G2"));
    const int vendorGroup = c.Group(QStringLiteral("V1"), 1);
    std::map<QString, int> p;
    // Creates a partner and keeps its id under its name for the cases below. Type 0 is used for
    // customers, 1 for vendors and 2 for both. Looking up a misspelt name in p would quietly
    // insert id 0.
    const auto partner = [&](const char* name, int type, int g = 0) {
        return p[QLatin1String(name)] = c.Partner(QLatin1String(name), type, g);
    };

    // An invoice paid 60 before D and 40 after it.
    const TDebtDocument partly =
        c.Document(partner("Partly", 0), DebtDay(2014, 5, 1), DebtDay(2014, 5, 10), 100);
    // On D the open amount is 100 - 60 = 40. From 25 May it is 100 - 60 - 40 = 0 and the row is
    // gone.
    c.Settle(partly, DebtDay(2014, 5, 5), 60);
    c.Settle(partly, DebtDay(2014, 5, 25), 40);
    // Settled to the cent though the unrounded sums differ: by payments, and by payments with cash.
    const TDebtDocument cents =
        c.Document(partner("Cents", 0), DebtDay(2014, 5, 1), DebtDay(2014, 5, 10), 100);
    // 60.004 + 39.999 = 100.003, which leaves -0.003 open. That rounds to zero cents, so no row is
    // expected.
    c.Settle(cents, DebtDay(2014, 5, 2), 60.004);
    c.Settle(cents, DebtDay(2014, 5, 3), 39.999);
    const TDebtDocument cash =
        c.Document(p["Cents"], DebtDay(2014, 5, 1), DebtDay(2014, 5, 10), 100, false, 30);
    // Cash counts as settled too: 30 + 70.001 = 100.001, again within the cent.
    c.Settle(cash, DebtDay(2014, 5, 3), 70.001);
    // Dated after D.
    c.Document(partner("Later", 0), DebtDay(2014, 5, 21), DebtDay(2014, 5, 1), 100);
    // Overpaid.
    const TDebtDocument over = c.Document(partner("Over", 0), DebtDay(2014, 5, 1), DebtDay(2014, 5, 10), 100);
    c.Settle(over, DebtDay(2014, 5, 2), 120);
    // Archived invoice paid by an archived and by a current payment.
    const TDebtDocument archived = c.Document(partner("Archived", 0), DebtDay(2013, 11, 1),
                                              DebtDay(2013, 11, 10), 100, false, 0, 0, true);
    // Both payments reduce the invoice: 100 - 30 - 50 = 20. Counting just one of them would give
    // 70 or 50.
    c.Settle(archived, DebtDay(2013, 11, 20), 30, true);
    c.Settle(archived, DebtDay(2014, 2, 1), 50);
    // Prepayments: partly used before D, fully used, due after D.
    const int part = c.Prepayment(partner("Prepaid", 0), DebtDay(2014, 5, 1), 100, true);
    // Uses are written with a negative amount, unlike the positive payments given to Settle. The
    // open part on D is 100 - 30 = 70, reported as -70 because a prepayment reduces the debt; the
    // use of 30 May does not count yet.
    c.Use(part, DebtDay(2014, 5, 10), -30);
    c.Use(part, DebtDay(2014, 5, 30), -30);
    const int full = c.Prepayment(partner("Used", 0), DebtDay(2014, 5, 1), 100, true);
    c.Use(full, DebtDay(2014, 5, 10), -100);
    // Received on 1 May but with a deadline of 21 May. It is expected to be absent on D and to
    // show as -100 from the deadline day.
    c.Prepayment(partner("NotYet", 0), DebtDay(2014, 5, 1), 100, true, DebtDay(2014, 5, 21));
    // Bills: an empty module code counts in the archive only.
    const TDebtDocument billArc =
        c.Document(partner("BillArc", 1), DebtDay(2014, 5, 1), DebtDay(2014, 6, 1), 100, true);
    // This line and the one for BillCur differ in the archive flag alone, with the same empty
    // module code. Here the 40 counts and leaves 60; for BillCur it does not, and the full 100
    // stays open.
    c.Settle(billArc, DebtDay(2014, 5, 2), 40, true, QString());
    const TDebtDocument billCur =
        c.Document(partner("BillCur", 1), DebtDay(2014, 5, 1), DebtDay(2014, 6, 1), 100, true);
    c.Settle(billCur, DebtDay(2014, 5, 2), 40, false, QString());
    // Tax debts: a plain one paid in part, one in a batch of the archive's code, one posted after D.
    const TDebtDocument tax =
        c.TaxDebt(partner("Collector", 1), DebtDay(2014, 4, 1), DebtDay(2014, 4, 20), 50);
    c.Settle(tax, DebtDay(2014, 4, 25), 20);
    // Same dates and amount as a plain tax debt, but its batch equals the request's archive code,
    // which is what keeps it out of the list.
    c.TaxDebt(partner("ArcTax", 1), DebtDay(2014, 4, 1), DebtDay(2014, 4, 20), 50, archiveCode);
    // Due long before D but posted on 21 May, so the posting date decides and not the due date.
    c.TaxDebt(partner("LateTax", 1), DebtDay(2014, 5, 21), DebtDay(2014, 4, 20), 50);
    // The vendor side's own: a bill paid in part, one overpaid, an archived one, a vendor prepayment,
    // a tax prepayment used in part.
    const TDebtDocument bill =
        c.Document(partner("BillPartly", 1), DebtDay(2014, 5, 1), DebtDay(2014, 5, 10), 100, true);
    c.Settle(bill, DebtDay(2014, 5, 5), 60);
    c.Settle(bill, DebtDay(2014, 5, 25), 40);
    const TDebtDocument billOver =
        c.Document(partner("BillOver", 1), DebtDay(2014, 5, 1), DebtDay(2014, 5, 10), 100, true);
    c.Settle(billOver, DebtDay(2014, 5, 2), 120);
    const TDebtDocument billOld =
        c.Document(partner("BillOld", 1), DebtDay(2013, 11, 1), DebtDay(2013, 11, 10), 100, true, 0, 0, true);
    c.Settle(billOld, DebtDay(2013, 11, 20), 30, true);
    c.Settle(billOld, DebtDay(2014, 2, 1), 50);
    const int vendorPre = c.Prepayment(partner("VendorPre", 1), DebtDay(2014, 5, 1), 100, false);
    c.Use(vendorPre, DebtDay(2014, 5, 10), -30);
    const int taxPre = c.Prepayment(partner("TaxPre", 1), DebtDay(2014, 5, 1), 100, false, 0, true);
    // The tax flag is given to the prepayment and to its use alike. The open part is 100 - 40 =
    // 60, shown as -60.
    c.Use(taxPre, DebtDay(2014, 5, 10), -40, true);
    c.Document(partner("VendorInGroup", 1, vendorGroup), DebtDay(2014, 5, 1), DebtDay(2014, 5, 10), 13, true);
    // Groups: a member, one of another group, one without.
    c.Document(partner("InGroup", 0, group), DebtDay(2014, 5, 1), DebtDay(2014, 5, 10), 11);
    c.Prepayment(p["InGroup"], DebtDay(2014, 5, 1), 5, true);
    c.Document(partner("OtherGroup", 0, other), DebtDay(2014, 5, 1), DebtDay(2014, 5, 10), 12);
    c.Prepayment(p["OtherGroup"], DebtDay(2014, 5, 1), 6, true);
    // Customer and vendor at once: invoice, bill, a prepayment received and one paid out.
    const int both = partner("Both", 2);
    c.Document(both, DebtDay(2014, 5, 1), DebtDay(2014, 5, 10), 70);
    c.Document(both, DebtDay(2014, 5, 1), DebtDay(2014, 5, 10), 80, true);
    c.Prepayment(both, DebtDay(2014, 5, 1), 7, true);
    c.Prepayment(both, DebtDay(2014, 5, 1), 8, false);

    // Open lists all rows expected for the partner, in free order. Group 0 stands for no group
    // filter.
    struct TCase {
        const char* Label;
        TOpenItemSide Side;
        const char* Partner;
        TDateTime Date;
        std::vector<double> Open;
        int Group = 0;
    };
    const std::vector<TCase> cases = {
        {"paid 60 of 100 by D", C, "Partly", DebtMay20, {40}},
        {"paid in full after the second payment", C, "Partly", DebtDay(2014, 5, 25), {}},
        {"settled to the cent by payments, or with cash", C, "Cents", DebtMay20, {}},
        {"an invoice after D", C, "Later", DebtMay20, {}},
        {"the invoice shows on its own date", C, "Later", DebtDay(2014, 5, 21), {100}},
        {"overpaid stays negative", C, "Over", DebtMay20, {-20}},
        {"archived and current payments both count", C, "Archived", DebtMay20, {20}},
        {"prepayment less its use before D", C, "Prepaid", DebtMay20, {-70}},
        {"prepayment fully used", C, "Used", DebtMay20, {}},
        {"prepayment due after D", C, "NotYet", DebtMay20, {}},
        {"prepayment on its deadline", C, "NotYet", DebtDay(2014, 5, 21), {-100}},
        {"archived bill line without module counts", V, "BillArc", DebtMay20, {60}},
        {"current bill line without module does not", V, "BillCur", DebtMay20, {100}},
        {"tax debt paid in part", V, "Collector", DebtMay20, {30}},
        {"tax debt of the archive's batch code", V, "ArcTax", DebtMay20, {}},
        {"tax debt posted after D", V, "LateTax", DebtMay20, {}},
        {"bill paid 60 of 100 by D", V, "BillPartly", DebtMay20, {40}},
        {"overpaid bill", V, "BillOver", DebtMay20, {-20}},
        {"archived bill, archived and current payments", V, "BillOld", DebtMay20, {20}},
        {"vendor prepayment less its use", V, "VendorPre", DebtMay20, {-70}},
        {"tax prepayment less its use", V, "TaxPre", DebtMay20, {-60}},
        {"vendor group member", V, "VendorInGroup", DebtMay20, {13}, vendorGroup},
        {"vendor of no group chosen", V, "BillOver", DebtMay20, {}, vendorGroup},
        {"group member: documents and prepayments", C, "InGroup", DebtMay20, {11, -5}, group},
        {"another group is absent", C, "OtherGroup", DebtMay20, {}, group},
        {"without group chosen", C, "OtherGroup", DebtMay20, {12, -6}},
        {"both kinds: customer side", C, "Both", DebtMay20, {70, -7}},
        {"both kinds: vendor side", V, "Both", DebtMay20, {80, -8}},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Label);
        const auto items = Items(k.Side, k.Date, [&](TOpenItemRequest& r) { r.GroupId = k.Group; });
        std::vector<double> got = OpenOf(items, p[QLatin1String(k.Partner)]), want = k.Open;
        // Both lists are sorted, so these cases say nothing about the order in which the report
        // returns its rows.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }

    // The row's own columns: settled and days of a document, the prepayment's payment.
    const auto items = Items(C, DebtMay20);
    const auto row = std::find_if(items.begin(), items.end(),
                                  [&](const TOpenItem& i) { return i.PartnerId == p["Partly"]; });
    ASSERT_NE(row, items.end());
    // Only the payment up to D is in the column; the 40 of 25 May is not.
    EXPECT_DOUBLE_EQ(row->Settled, 60);
    // Due on 10 May and reported on 20 May, hence 10 days.
    EXPECT_EQ(row->Overdue, 10);
    EXPECT_EQ(row->Id, partly.DocId);
    EXPECT_EQ(row->CurrencyCode, QStringLiteral("EUR"));
    const auto pre = std::find_if(items.begin(), items.end(),
                                  [&](const TOpenItem& i) { return i.PartnerId == p["Prepaid"]; });
    ASSERT_NE(pre, items.end());
    EXPECT_EQ(pre->PrepaymentId, part);
    // A prepayment carries no overdue days, even though this one is 19 days old on D.
    EXPECT_EQ(pre->Overdue, 0);
    EXPECT_EQ(pre->TransDate, DebtDay(2014, 5, 1));
    EXPECT_TRUE(pre->Nr.startsWith(QLatin1String("P-")));

    // One partner asked reads only that partner's items and lines: the rows are those the whole
    // list holds for the partner, on each side (bills and tax debts), with the archive.
    const auto rowsOf = [](const std::vector<TOpenItem>& list, int partner) {
        std::vector<QString> out;
        for (const TOpenItem& i : list)
            if (i.PartnerId == partner)
                out.push_back(QStringLiteral("%1/%2 %3 %4 %5 %6 %7 %8")
                                  .arg(i.PrepaymentId)
                                  .arg(i.Id)
                                  .arg(i.Nr, DateToIsoText(i.TransDate))
                                  .arg(i.Summa)
                                  .arg(i.Settled)
                                  .arg(i.Cash)
                                  .arg(int(i.Tax)));
        return out;
    };
    for (TOpenItemSide side : {C, V}) {
        const auto whole = Items(side, DebtMay20);
        // Every partner is asked on both sides, also where it has nothing. Both lists are then
        // empty, and the size check below proves that the filtered report returned no rows of
        // others.
        for (const auto& [name, id] : p) {
            SCOPED_TRACE(name.toStdString() + (side == C ? " customers" : " vendors"));
            // The id is copied into a capture of its own because C++17 does not let a lambda
            // capture a structured binding directly.
            const auto one = Items(side, DebtMay20, [id = id](TOpenItemRequest& r) { r.PartnerId = id; });
            EXPECT_EQ(rowsOf(one, id), rowsOf(whole, id));
            EXPECT_EQ(one.size(), rowsOf(one, id).size());
        }
    }
}

// Compares the report with the fixture's own sums from OpenAt at several dates, per partner and
// currency. It then holds the summary against the same sums, so an error shared by both reports
// would still be seen.
TEST_P(OpenItemsTest, OpenAmountsArePlainSumsAtEveryDate)
{
    TDebtCompany& c = *debt;
    const int a = c.Partner(QStringLiteral("Alpha"), 0), b = c.Partner(QStringLiteral("Beta"), 0);
    const int v = c.Partner(QStringLiteral("Vend"), 1), t = c.Partner(QStringLiteral("Tax"), 1);
    // Documents in two currencies, paid in parts across the dates, in cash, archived or current.
    for (int i = 0; i < 6; ++i) {
        const int partner = i % 2 ? a : b;
        // The loop index spreads the variants: 0 and 3 are in dollars and the rest in euros, 0 is
        // archived, 3 has 12.50 paid in cash.
        const TDebtDocument d =
            c.Document(partner, DebtDay(2014, 1 + i, 5), DebtDay(2014, 1 + i, 20), 100.10 + i * 17.33, false,
                       i == 3 ? 12.5 : 0, i % 3 ? company->Eur : company->Usd, i == 0);
        c.Settle(d, DebtDay(2014, 2 + i, 1), 40 + i, i == 0);
        // Together with the first payment this leaves 40 open, less any cash. For i = 1 the
        // invoice is 117.43 and the payments 41 + 36.43 = 77.43; for i = 3 the cash brings the
        // rest down to 27.50.
        if (i % 2)
            c.Settle(d, DebtDay(2014, 3 + i, 1), 60.10 + i * 17.33 - 40 - i);
        const TDebtDocument bill =
            c.Document(v, DebtDay(2014, 1 + i, 6), DebtDay(2014, 2 + i, 1), 50 + i, true);
        c.Settle(bill, DebtDay(2014, 2 + i, 10), 20);
    }
    const TDebtDocument tax = c.TaxDebt(t, DebtDay(2014, 2, 1), DebtDay(2014, 2, 20), 99);
    c.Settle(tax, DebtDay(2014, 3, 1), 33);
    const int pre = c.Prepayment(a, DebtDay(2014, 2, 1), 250, true);
    c.Use(pre, DebtDay(2014, 4, 1), -100);
    // The two uses add up to the full 250, so from 1 June this prepayment has nothing left open.
    c.Use(pre, DebtDay(2014, 6, 1), -150);
    const int vpre = c.Prepayment(v, DebtDay(2014, 3, 1), 40, false);
    c.Use(vpre, DebtDay(2014, 5, 1), -15);

    // OpenAt keys its sums by currency id while the reports give the code as text. The at() lookup
    // below throws if a currency turns up that is not listed here.
    const std::map<int, QString> codes = {{company->Eur, QStringLiteral("EUR")},
                                          {company->Usd, QStringLiteral("USD")}};
    // 1 May and 1 June are themselves days of payments and prepayment uses, so they also test that
    // a posting counts on its own day.
    for (const TDateTime d : {DebtDay(2014, 1, 31), DebtDay(2014, 3, 15), DebtDay(2014, 5, 1),
                              DebtDay(2014, 6, 1), DebtDay(2014, 12, 31)}) {
        SCOPED_TRACE(DateToIsoText(d).toStdString());
        std::map<std::pair<int, QString>, double> got, want;
        for (const auto side : {TOpenItemSide::Customers, TOpenItemSide::Vendors})
            for (const TOpenItem& i : Items(side, d))
                got[{i.PartnerId, i.CurrencyCode}] += i.Open();
        for (const auto& [key, amount] : c.OpenAt(d))
            want[{key.first, codes.at(key.second)}] += amount;
        // Must come before the lookups: got[key] inserts a zero for a missing key, which would
        // hide a difference in size.
        ASSERT_EQ(got.size(), want.size());
        for (const auto& [key, amount] : want)
            EXPECT_NEAR(got[key], amount, 0.005) << key.first << " " << key.second.toStdString();

        // The summary: each line is its partner's open amount in that currency, the debt its columns'
        // sum, and a currency's totals the sums of its lines.
        TOpenItemRequest r;
        r.Date = d;
        std::map<QString, double> totals;
        for (const TDebtSummaryRow& row : ComputeDebtSummary(Db(), r)) {
            EXPECT_NEAR(row.Debt, row.Prepayment + row.NotDue + row.Days1to7 + row.Days8to14 + row.Over14,
                        0.005);
            // The extra parentheses keep the comma inside the braces from splitting the macro's
            // arguments.
            EXPECT_NEAR(row.Debt, (want[{row.PartnerId, row.CurrencyCode}]), 0.005);
            totals[row.CurrencyCode] += row.Debt;
        }
        std::map<QString, double> itemTotals;
        for (const TOpenItem& i : Items(TOpenItemSide::Customers, d))
            itemTotals[i.CurrencyCode] += i.Open();
        // Totals can agree although the summary leaves out partners that even out, since those
        // would add nothing.
        for (const auto& [code, amount] : itemTotals)
            EXPECT_NEAR(totals[code], amount, 0.005);
    }
}

// A payment counts from its own day: the report of the day before still shows what it settles, the
// report of its day does not; on both sides, for documents, tax debts and prepayments, and in the
// debt summary (a partner whose items even out on that day drops out).
TEST_P(OpenItemsTest, APaymentCountsFromItsOwnDay)
{
    TDebtCompany& c = *debt;
    const TDateTime paid = DebtMay20;
    const int buyer = c.Partner(QStringLiteral("Buyer"), 0), seller = c.Partner(QStringLiteral("Seller"), 1),
              board = c.Partner(QStringLiteral("Board"), 1);
    c.Settle(c.Document(buyer, DebtDay(2014, 5, 1), DebtDay(2014, 5, 10), 100), paid, 100);
    // The buyer's debt the day before is 100 + 50 - 40 = 110. On the day itself 50 - 20 = 30
    // remains, the new prepayment gives -30 and the old one is used up, so the sum is zero and the
    // buyer leaves the summary.
    c.Settle(c.Document(buyer, DebtDay(2014, 5, 2), DebtDay(2014, 5, 10), 50), paid, 20);
    c.Prepayment(buyer, paid, 30, true);
    c.Use(c.Prepayment(buyer, DebtDay(2014, 5, 3), 40, true), paid, -40);
    c.Settle(c.Document(seller, DebtDay(2014, 5, 1), DebtDay(2014, 6, 1), 80, true), paid, 80);
    // With the bill of 80 paid on the same day, the seller is left with this prepayment alone,
    // which makes a summary line of -25.
    c.Prepayment(seller, paid, 25, false);
    c.Settle(c.TaxDebt(board, DebtDay(2014, 4, 1), DebtDay(2014, 4, 20), 60), paid, 60);

    // The amounts have to be written in ascending order, because only the computed lists are
    // sorted before the comparison.
    const struct {
        const char* Name;
        TDateTime Date;
        std::vector<double> Buyer, Seller, Board;
        std::map<int, double> Debts; // the summary's lines, by partner
    } cases[] = {
        {"the day before", paid - 1, {-40, 50, 100}, {80}, {60}, {{buyer, 110}, {seller, 80}, {board, 60}}},
        {"the payment's own day", paid, {-30, 30}, {-25}, {}, {{seller, -25}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        const auto sorted = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        const auto vendors = Items(TOpenItemSide::Vendors, k.Date);
        EXPECT_EQ(sorted(OpenOf(Items(TOpenItemSide::Customers, k.Date), buyer)), k.Buyer);
        EXPECT_EQ(sorted(OpenOf(vendors, seller)), k.Seller);
        EXPECT_EQ(sorted(OpenOf(vendors, board)), k.Board);
        std::map<int, double> debts;
        // The map keeps one amount per partner. That is enough because no partner here has
        // postings on both sides; otherwise the second side would overwrite the first.
        for (const auto side : {TOpenItemSide::Customers, TOpenItemSide::Vendors}) {
            TOpenItemRequest r;
            r.Date = k.Date;
            r.Side = side;
            for (const TDebtSummaryRow& row : ComputeDebtSummary(Db(), r))
                debts[row.PartnerId] = RoundMoney(row.Debt);
        }
        EXPECT_EQ(debts, k.Debts);
    }
}

TEST_P(OpenItemsTest, AgesAtTheirBoundariesAndTheWorkedExample)
{
    TDebtCompany& c = *debt;
    // One customer per boundary, due that many days before D.
    const std::vector<int> days = {0, 1, 7, 8, 14, 15, -1};
    std::map<int, int> partnerOfDays;
    for (int n : days) {
        const int p = c.Partner(QStringLiteral("Days %1").arg(n, 3, 10, QLatin1Char('0')), 0);
        partnerOfDays[p] = n;
        // The amount 10 + n differs for each partner. For n = 7 the invoice is due on 13 May and
        // 17 must land in Days1to7; for n = 8 it is 18, in Days8to14.
        c.Document(p, DebtDay(2014, 4, 1), DebtMay20 - n, 10 + n);
    }
    // Debt 50: 100 overdue 10 days paid 30, and a prepayment whose open part is -20.
    const int w = c.Partner(QStringLiteral("Worked"), 0);
    const TDebtDocument doc = c.Document(w, DebtDay(2014, 4, 1), DebtMay20 - 10, 100);
    c.Settle(doc, DebtDay(2014, 5, 1), 30);
    const int pre = c.Prepayment(w, DebtDay(2014, 5, 1), 50, true);
    c.Use(pre, DebtDay(2014, 5, 2), -30);
    // A partner whose invoice and prepayment cancel out is left out.
    const int zero = c.Partner(QStringLiteral("Zero"), 0);
    c.Document(zero, DebtDay(2014, 4, 1), DebtMay20, 25);
    c.Prepayment(zero, DebtDay(2014, 5, 1), 25, true);

    TOpenItemRequest r;
    r.Date = DebtMay20;
    const auto rows = ComputeDebtSummary(Db(), r);
    int seen = 0;
    for (const TDebtSummaryRow& row : rows) {
        EXPECT_NE(row.PartnerId, zero);
        if (row.PartnerId == w) {
            EXPECT_NEAR(row.Debt, 50, 0.001);
            // The prepayment has its own column and is not set off against an age column, so
            // Days8to14 keeps the full 100 - 30 = 70 and just the debt comes to 50.
            EXPECT_NEAR(row.Prepayment, -20, 0.001);
            EXPECT_NEAR(row.Days8to14, 70, 0.001);
            EXPECT_NEAR(row.NotDue + row.Days1to7 + row.Over14, 0, 0.001);
            ++seen;
            continue;
        }
        // at() throws on a partner not set up above, so an unexpected row ends the test instead of
        // passing unseen.
        const int n = partnerOfDays.at(row.PartnerId);
        SCOPED_TRACE(n);
        const double amount = 10 + n;
        const std::vector<double> want = {n <= 0 ? amount : 0, n >= 1 && n <= 7 ? amount : 0,
                                          n >= 8 && n <= 14 ? amount : 0, n > 14 ? amount : 0};
        EXPECT_EQ((std::vector<double>{row.NotDue, row.Days1to7, row.Days8to14, row.Over14}), want);
        ++seen;
    }
    // The loop checks only rows that are present, so this count catches a missing one: seven
    // boundary partners and the worked example.
    EXPECT_EQ(seen, int(days.size()) + 1);
}

// Most document amounts equal their days overdue, which makes the expected lists readable. The
// exceptions are 1, due on D itself, 2, due two days later, 3, without a due date, and 4, dated
// after D.
TEST_P(OpenItemsTest, DaysWindowOfThePaymentTermReport)
{
    TDebtCompany& c = *debt;
    const int p = c.Partner(QStringLiteral("Term"), 0);
    // Due 5, 6, 0 and -2 days before D, none; one dated after D though long overdue; a prepayment.
    c.Document(p, DebtDay(2014, 4, 1), DebtDay(2014, 5, 15), 5);
    c.Document(p, DebtDay(2014, 4, 1), DebtDay(2014, 5, 14), 6);
    c.Document(p, DebtDay(2014, 4, 1), DebtMay20, 1);
    c.Document(p, DebtDay(2014, 4, 1), DebtDay(2014, 5, 22), 2);
    // A due date of 0 means none. The amount 3 is in none of the expected lists, so such a
    // document stays out of the window even at -3.
    c.Document(p, DebtDay(2014, 4, 1), 0, 3);
    c.Document(p, DebtDay(2014, 5, 21), DebtDay(2014, 1, 1), 4);
    // Shows as -7 in each case: the window applies to documents and does not filter prepayments.
    c.Prepayment(p, DebtDay(2014, 5, 1), 7, true);

    // The limit is strict. With 5 the document 5 days overdue is left out, with 4 it comes in. One
    // due on D has 0 days, so it needs -1, and the one due in two days has -2 and needs -3.
    const struct {
        int N;
        std::vector<double> Open;
    } cases[] = {{5, {6, -7}}, {4, {5, 6, -7}}, {0, {5, 6, -7}}, {-1, {1, 5, 6, -7}}, {-3, {1, 2, 5, 6, -7}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.N);
        const auto items = Items(TOpenItemSide::Customers, DebtMay20, [&](TOpenItemRequest& r) {
            r.OverdueMoreThan = k.N;
            r.PartnerId = p;
        });
        std::vector<double> got = OpenOf(items, p), want = k.Open;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
    const auto six =
        Items(TOpenItemSide::Customers, DebtMay20, [&](TOpenItemRequest& r) { r.OverdueMoreThan = 5; });
    // Prepayments pass the window whatever the limit, so the first document has to be looked for.
    const auto sixDays =
        std::find_if(six.begin(), six.end(), [](const TOpenItem& i) { return !i.IsPrepayment(); });
    ASSERT_NE(sixDays, six.end());
    EXPECT_EQ(sixDays->Overdue, 6);
}

// Two partners with one name must keep separate lines, and a run broken off by an exception must
// not spoil the next one on the same database.
TEST_P(OpenItemsTest, SameNamesStayApartAndAFailedStatementLeavesTheNextRunWhole)
{
    TDebtCompany& c = *debt;
    const int first = c.Partner(QStringLiteral("Twin"), 0), second = c.Partner(QStringLiteral("Twin"), 0);
    c.Document(first, DebtDay(2014, 4, 1), DebtDay(2014, 5, 1), 10);
    c.Document(second, DebtDay(2014, 4, 1), DebtDay(2014, 5, 1), 20);
    TOpenItemRequest r;
    r.Date = DebtMay20;
    const auto whole = ComputeDebtSummary(Db(), r);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_NE(whole[0].PartnerId, whole[1].PartnerId);

    // Breaks the summary at its first statement, then at its second, and so on up to the
    // thirteenth. The run therefore has to report at least 13 statements; if it comes to need
    // fewer, the EXPECT_THROW fails and this limit must be lowered.
    for (int n = 1; n <= 13; ++n) {
        SCOPED_TRACE(n);
        int count = 0;
        r.OnStatement = [&](const QString&, const QVariantList&) {
            if (++count == n)
                throw std::runtime_error("statement failed");
        };
        EXPECT_THROW(ComputeDebtSummary(Db(), r), std::runtime_error);
        // The hook refers to count and n, which live for one pass of the loop, so it is removed
        // before the repeat run and before they go away.
        r.OnStatement = {};
        const auto again = ComputeDebtSummary(Db(), r);
        ASSERT_EQ(again.size(), 2u);
        // Anything left behind by the broken run would show as a wrong row count or a sum other
        // than 10 + 20. Adding the two avoids relying on their order.
        EXPECT_DOUBLE_EQ(again[0].Debt + again[1].Debt, 30);
    }
}

// The comparison is strict: with the archive ending on 31 December 2013, that day itself does not
// count as before the end, while 30 December does.
TEST(OpenItemsArchive, TheArchiveEndItselfRuns)
{
    const TDateTime end = DebtDay(2013, 12, 31);
    EXPECT_FALSE(IsBeforeArchiveEnd(end, end));
    EXPECT_TRUE(IsBeforeArchiveEnd(end - 1, end));
    EXPECT_FALSE(IsBeforeArchiveEnd(end - 100, 0)); // no archived period
}

// Runs each TEST_P above once per engine, with CompanyEngineName supplying the name suffix. The
// plain archive test is not repeated.
INSTANTIATE_TEST_SUITE_P(Engines, OpenItemsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
