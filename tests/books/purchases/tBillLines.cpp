// The lines and totals of a bill in editing: the line arithmetic and the typed cells, the VAT total
// per rate and the totals, the reference check, the line order commands, choosing an article and
// the removed stored stock lines, and the declaring month of a line.

#include "documents/purchases/uBillLines.h"
#include "documents/purchases/uBillSplits.h"
#include "documents/purchases/uBillWorking.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tPrinters.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <tuple>
#include <cmath>

namespace {

// One row of the amounts test. Quantity, Price and Rate are optional because they go straight into
// the optional inputs of a line, so a row can leave the rate out altogether. The last four fields
// are the expected results: net sum, gross sum, VAT and total.
struct TBillLineCase {
    const char* Name;
    std::optional<double> Quantity, Price, Rate;
    double LSum, LTaxSum, LTax, LTotal;
};

} // namespace

// Each line is rounded as it is written: the net sum to cents with halves away from zero (so a credit
// line is its debit negated), the gross sum to 0.001, VAT per line.
TEST(BillLineAmounts, EachLineIsRoundedAsWritten)
{
    // The gross sum is built on the already rounded net sum: 3 x 10.005 is 30.015, the net becomes
    // 30.02, and 30.02 x 1.2 gives 36.024, whereas the unrounded net would give 36.018. VAT of
    // 6.004 then becomes 6.00. In the small row, 0.03 x 0.2 is 0.006, which rounds up to 0.01 and
    // makes the total 0.04.
    const TBillLineCase cases[] = {
        {"3 x 10.005 at 20", 3, 10.005, 20, 30.02, 36.024, 6.00, 36.02},
        {"-3 x 10.005 at 20: the credit of it", -3, 10.005, 20, -30.02, -36.024, -6.00, -36.02},
        {"no rate", 3, 10.005, std::nullopt, 30.02, 30.02, 0, 0},
        {"0.03 at 20", 1, 0.03, 20, 0.03, 0.036, 0.01, 0.04},
        {"service returned", -2, 5, 0, -10, -10, 0, -10},
    };
    for (const TBillLineCase& c : cases) {
        TInvoiceLineAmounts line;
        line.Quantity = c.Quantity;
        line.Price = c.Price;
        line.TaxRate = c.Rate;
        RecalcBillLineFull(line, TLineEntry::Net);
        EXPECT_NEAR(*line.LSum, c.LSum, 1e-9) << c.Name;
        EXPECT_NEAR(line.LTaxSum, c.LTaxSum, 1e-9) << c.Name;
        EXPECT_NEAR(line.LTax, c.LTax, 1e-9) << c.Name;
        EXPECT_NEAR(line.LTotal, c.LTotal, 1e-9) << c.Name;
    }
    // An empty price takes the default given (the line's own article's last purchase price).
    TInvoiceLineAmounts empty;
    // Quantity is left empty as well and takes 1, so the net sum is 1 x 12.5. The default price
    // arrives as an argument, so the calculation itself needs no database.
    RecalcBillLine(empty, 12.5, TLineEntry::Net);
    EXPECT_EQ(*empty.Quantity, 1);
    EXPECT_EQ(*empty.Price, 12.5);
    EXPECT_EQ(*empty.LSum, 12.5);
}

TEST(BillLineCells, OutOfRangeValuesResetAndAStockItemRefusesANegativeQuantity)
{
    // Type 1 is a stock item and type 2 a service here. Two limits are tested apart: 100000001
    // comes with price 0, so the limit on the quantity itself must catch it, while 50000 is a
    // valid quantity whose product decides: 50000 x 20000.01 is 1000000500, but 50000 x 19999.99
    // is 999999500. A reset gives 0, whereas a refusal hands back the typed -2. A decimal comma is
    // read like a point.
    const struct {
        const char* Typed;
        double Price;
        int Type;
        TBillCell Outcome;
        double Value;
    } quantities[] = {
        {"100000000", 1, 2, TBillCell::Accepted, 100000000},
        {"100000001", 0, 2, TBillCell::Reset, 0},
        {"-100000001", 0, 2, TBillCell::Reset, 0},
        {"50000", 20000.01, 2, TBillCell::Reset, 0}, // the product is above 999999999.99
        {"50000", 19999.99, 2, TBillCell::Accepted, 50000},
        {"abc", 1, 2, TBillCell::Reset, 0},
        {"", 1, 2, TBillCell::Reset, 0},
        {"-2", 5, 2, TBillCell::Accepted, -2},
        {"-2", 5, 1, TBillCell::Refused, -2},
        {"2,5", 5, 1, TBillCell::Accepted, 2.5},
    };
    for (const auto& c : quantities) {
        const TBillCellValue v = BillQuantityCell(QLatin1String(c.Typed), c.Price, c.Type);
        EXPECT_EQ(v.Outcome, c.Outcome) << c.Typed;
        EXPECT_EQ(v.Value, c.Value) << c.Typed;
    }
    // A price may not be negative, unlike the quantity of a service. 100000000.01 at quantity 1 is
    // far below the product limit, so its reset comes from the limit on the price itself. In the
    // row 20000.01 x 50000 the price is within its own limit and the product is not.
    const struct {
        const char* Typed;
        double Quantity;
        TBillCell Outcome;
        double Value;
    } prices[] = {
        {"-5", 1, TBillCell::Reset, 0},
        {"0", 1, TBillCell::Accepted, 0},
        {"100000000", 1, TBillCell::Accepted, 100000000},
        {"100000000.01", 1, TBillCell::Reset, 0},
        {"20000.01", 50000, TBillCell::Reset, 0},
        {"x", 1, TBillCell::Reset, 0},
    };
    for (const auto& c : prices) {
        const TBillCellValue v = BillPriceCell(QLatin1String(c.Typed), c.Quantity);
        EXPECT_EQ(v.Outcome, c.Outcome) << c.Typed;
        EXPECT_EQ(v.Value, c.Value) << c.Typed;
    }
}

TEST(BillTotals, AForeignVendorKeepsATypedVatTotalAndADomesticOneRecomputesIt)
{
    // The same input is reused to the end of the test and each step changes a field or two, so the
    // order of the steps matters: a value set earlier, such as the typed VAT of 7, still applies
    // later.
    TBillTotalsInput in;
    in.NetSum = 100;
    in.TaxSum = 7; // typed
    in.VatByRate = 20;
    in.RoundSum = 0.4;
    // The same request gives two results. For the foreign vendor the typed 7 stays and the total
    // is 100 + 7 + 0.4. For the domestic one the VAT computed per rate replaces it: 100 + 20 +
    // 0.4.
    in.Request = TVatTotalRequest::Recompute;
    in.Domestic = false;
    TBillTotals t = BillTotals(in);
    EXPECT_EQ(t.TaxSum, 7);
    EXPECT_NEAR(t.TotalSum, 107.4, 1e-9);
    in.Domestic = true;
    t = BillTotals(in);
    EXPECT_EQ(t.TaxSum, 20);
    EXPECT_NEAR(t.TotalSum, 120.4, 1e-9);
    // Without a request the typed 7 stays even though the vendor is still domestic, so it is the
    // request that starts a recomputation and not the kind of vendor alone.
    in.Request = TVatTotalRequest::None;
    EXPECT_EQ(BillTotals(in).TaxSum, 7);
    in.Domestic = false;
    // Zero also applies to a foreign vendor, for whom Recompute changed nothing.
    in.Request = TVatTotalRequest::Zero;
    EXPECT_EQ(BillTotals(in).TaxSum, 0);
    // No lines: net 0, the total is the rounding amount.
    in.NetSum.reset();
    in.Request = TVatTotalRequest::Zero;
    t = BillTotals(in);
    EXPECT_EQ(t.NetSum, 0);
    EXPECT_NEAR(t.TotalSum, 0.4, 1e-9);
    EXPECT_NEAR(t.Due, 0.4, 1e-9);
}

// The immediate payment typed now replaces the one stored in the open item.
TEST(BillTotals, AStoredCashPaymentOf10ChangedTo15MovesPaidAndDueBy5)
{
    TBillTotalsInput in;
    in.NetSum = 100;
    // The open item already contains the stored immediate payment, so the shown 10 is taken off
    // before the typed amount is added: 30 - 10 + 10 + 5 archived is 35, and with 15 typed it is
    // 30 - 10 + 15 + 5 = 40. Without that step the immediate payment would count twice.
    in.OpenItemPaid = 30; // the stored 10 and 20 of a payment
    in.ArchivedPaid = 5;
    in.ShownCashPayment = 10;
    in.CashPayment = 10;
    const TBillTotals before = BillTotals(in);
    EXPECT_EQ(before.Paid, 35);
    EXPECT_EQ(before.Due, 65);
    in.CashPayment = 15;
    const TBillTotals after = BillTotals(in);
    EXPECT_EQ(after.Paid, 40);
    EXPECT_EQ(after.Due, 60);
    // An empty open item sum is a case of its own. The archived 5 and the shown 10 are still set
    // in the input but no longer enter the result: paid is the typed 15, and due is 100 - 15.
    in.OpenItemPaid.reset(); // nothing on the open item: the immediate payment is what is paid
    EXPECT_EQ(BillTotals(in).Paid, 15);
    EXPECT_EQ(BillTotals(in).Due, 85);
}

TEST(BillTotals, ADomesticBillWithoutVatLinesTakesNoVatTotal)
{
    // The arguments after the domestic flag are the sum with VAT, the net sum and the VAT total
    // asked for. A domestic bill whose first two sums agree to the cent accepts a VAT total of 0
    // but not 10. With 120 against 100 there is VAT on the lines and 10 is accepted. A foreign
    // bill is not held to this.
    EXPECT_FALSE(BillVatTotalAllowed(true, 100, 100, 10));
    EXPECT_TRUE(BillVatTotalAllowed(true, 100, 100, 0));
    EXPECT_TRUE(BillVatTotalAllowed(true, 120, 100, 10));
    EXPECT_TRUE(BillVatTotalAllowed(false, 100, 100, 10));
    EXPECT_FALSE(BillVatTotalAllowed(true, 100.004, 100, 10)); // below a cent is no VAT
}

TEST(BillReference, TheCheckDigitFollowsThe731Rule)
{
    // The digits before the last are weighted 7, 3, 1 from the right, and the last digit fills the
    // sum up to the next ten. For 123 that is 2 x 7 + 1 x 3 = 17, so the check digit is 3. For 13
    // it is 7 and again 3, which also rules out 10. A lone digit has nothing to check, and a
    // leading space is refused rather than trimmed.
    const struct {
        const char* Text;
        bool Valid;
    } cases[] = {{"123", true}, {"124", false}, {"12A", false}, {"5", false},
                 {"", false},   {"13", true},   {"10", false},  {" 123", false}};
    for (const auto& c : cases)
        EXPECT_EQ(BillReferenceValid(QLatin1String(c.Text)), c.Valid) << c.Text;
}

TEST(BillDeclaration, TheDeclaredDateFollowsTheAccountAndADomesticNotTaxableLineIsNotDeclared)
{
    const TDateTime doc = EncodeDate(2014, 6, 1), deadline = EncodeDate(2014, 6, 15);
    // DeclaredBy 0 declares nothing, 2 takes the deadline, and both 1 and the otherwise unlisted 7
    // take the document date. Domestic lines of tax type 5 or 2 are not declared whatever
    // DeclaredBy says, but type 5 on a foreign bill is, and so is a domestic line without a tax
    // type. An undeclared line has date 0 together with Should 0.
    const struct {
        bool Domestic;
        std::optional<int> TaxType, DeclaredBy;
        TDateTime Date;
        int Should;
    } cases[] = {
        {true, 1, 0, 0, 0},         {true, 1, 1, doc, 1},
        {true, 1, 2, deadline, 1},  {true, 1, 7, doc, 1},
        {true, 5, 2, 0, 0},         {true, 2, 1, 0, 0},
        {false, 5, 2, deadline, 1}, {true, std::nullopt, 2, deadline, 1},
    };
    for (const auto& c : cases) {
        const TBillDeclaration d = BillDeclaration(c.Domestic, c.TaxType, c.DeclaredBy, doc, deadline);
        EXPECT_EQ(d.Date, c.Date) << c.Domestic << c.TaxType.value_or(-1) << c.DeclaredBy.value_or(-1);
        EXPECT_EQ(d.Should, c.Should);
    }
}

namespace {

// The working lines of a new bill with VAT rates of 20 % (one of them "VAT special") and articles.
class BillLinesTest : public EngineCompanyTest {
protected:
    // A skip in the base SetUp leaves only that function, so this one would carry on and use the
    // database. The check has to come before the first call of Db().
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        if (IsSkipped())
            return;
        PrepareBillWorkingTables(Db(), true);
        // A first article, so that none of the test's takes the empty article's id 1.
        Insert(QStringLiteral("insert into ARTICLES (CODE, NAME) values ('', '')"));
        // The header comes before any line because its key is what Line and the insert command
        // pass to attach lines to this bill.
        bill = AppendWorkingBillHeader(Db(), {QStringLiteral("ws-7"), EncodeDate(2014, 5, 6), 1, 0});
        // The account columns are chosen to tell a wrong lookup apart. This rate has 1, the id
        // that counts as no account, for sales and 33 for purchases, while noPurchase has 30 for
        // sales and 1 for purchases. A check that read the sales account would give the opposite
        // answer for both.
        vat20 = Insert(QStringLiteral("insert into TAXES (CODE, TAX, TAXTYPEID, SALESACCOUNTID, "
                                      "PURCHASEACCOUNTID) values ('20', 20, 1, 1, 33)"));
        // It has the same 20 % as vat20 and differs in the tax type, so a sum that leaves it out
        // must be looking at the type and not at the percentage.
        special = Insert(QStringLiteral("insert into TAXES (CODE, TAX, TAXTYPEID, SALESACCOUNTID, "
                                        "PURCHASEACCOUNTID) values ('S', 20, 6, 30, 33)"));
        noPurchase = Insert(QStringLiteral("insert into TAXES (CODE, TAX, TAXTYPEID, SALESACCOUNTID, "
                                           "PURCHASEACCOUNTID) values ('NP', 9, 1, 30, 1)"));
        // A complete article that passes all the article checks: a service with a cost account, a
        // rate that has a purchase account, and a last purchase price. It refers to vat20, so that
        // rate must be inserted first.
        service = Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, TYPEID, METHODID, LOSSACCOUNTID, "
                                        "TAXID, LASTPURCHASEPRICE, ACTIVEIN) values "
                                        "('SV', 'Cleaning', 2, 0, 44, ?, 12.5, 2)"),
                         {vat20});
    }
    // The new key is read directly after the insert, because another insert in between would
    // replace it.
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // Appends a line and then sets its net sum, rate and description. The description is the line
    // number as text. The VAT columns are not set here, so a test that needs them must write them
    // itself. A null QVariant as taxId stores NULL, a line without a rate.
    int Line(int number, double lsum, QVariant taxId)
    {
        const int key = AppendWorkingBillLine(Db(), bill, number);
        Db().Execute(QStringLiteral("update memory.MBILLDETAILS set LSUM = ?, TAXID = ?, DESCRIPTION = ? "
                                    "where AUTOINC = ?"),
                     {lsum, taxId, QString::number(number), key});
        return key;
    }
    // Gives each line as "description|number" in display order. The key breaks ties between equal
    // numbers, so the result is the same on both engines.
    QStringList Order()
    {
        return RowsAsText(Db(), QStringLiteral("select DESCRIPTION, HIDENLINENO from memory.MBILLDETAILS "
                                               "order by HIDENLINENO, AUTOINC"));
    }
    int bill = 0, vat20 = 0, special = 0, noPurchase = 0, service = 0;
};

// Each TEST_P of this fixture runs once on the file engine and once on the server engine, so an
// expected text must hold for both.
INSTANTIATE_TEST_SUITE_P(Engines, BillLinesTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace

TEST_P(BillLinesTest, VatIsRoundedOncePerRateAndTheSpecialTypeAndUnknownRatesAddNothing)
{
    // A bill without lines gives 0 rather than a null or an error.
    EXPECT_EQ(SumBillVatByRate(Db()), 0);
    Line(1, 0.03, vat20);
    Line(2, 0.03, vat20);
    EXPECT_NEAR(SumBillVatByRate(Db()), 0.01, 1e-9); // the lines' own VAT would add to 0.02
    // Three ways to add nothing: a rate of the special type, a line without a rate, and a rate id
    // that has no row in TAXES. The sum must stay at 0.01 after all three.
    Line(3, 100, special);
    Line(4, 50, QVariant());
    Line(5, 50, 9999);
    EXPECT_NEAR(SumBillVatByRate(Db()), 0.01, 1e-9);
    // A missing purchase account does not keep a rate out of the sum: 10 at 9 % is 0.90, added to
    // the 0.01 of the 20 % group.
    Line(6, 10, noPurchase);
    EXPECT_NEAR(SumBillVatByRate(Db()), 0.91, 1e-9);
}

// Lines typed by their totals keep them: two lines of 10.00 at 20 % are a VAT total of 3.34 and a
// bill of 20.00 (20 % of the net 16.66 made 19.99). A credit bill of the same goods negated has
// exactly the negated lines, VAT and total (29.92 against -29.89 before).
TEST_P(BillLinesTest, GrossLinesKeepTheirTotalAndACreditBillMirrorsItsDebit)
{
    // Calculates the amounts as the editor's entry mode would and stores all of them, since the
    // VAT sum in gross mode depends on more than LSUM. The amounts come in by value, so the
    // caller's copy is left as typed.
    const auto line = [&](TInvoiceLineAmounts amounts, int tax, TLineEntry entry) {
        RecalcBillLineFull(amounts, entry);
        const int key = Line(1, *amounts.LSum, tax);
        Db().Execute(QStringLiteral("update memory.MBILLDETAILS set QUANTITY = ?, PRICE = ?, LTAXSUM = ?, "
                                    "LTAX = ?, LTOTAL = ? where AUTOINC = ?"),
                     {*amounts.Quantity, *amounts.Price, amounts.LTaxSum, amounts.LTax, amounts.LTotal, key});
    };
    // Puts the net sum of the stored lines and their VAT per rate through BillTotals. The entry
    // mode must match the one the lines were calculated with, otherwise the VAT total does not fit
    // them.
    const auto totals = [&](TLineEntry entry) {
        TBillTotalsInput in;
        in.NetSum =
            Db().ExecuteScalar(QStringLiteral("select sum(LSUM) from memory.MBILLDETAILS")).toDouble();
        in.Request = TVatTotalRequest::Recompute;
        in.VatByRate = SumBillVatByRate(Db(), entry);
        return BillTotals(in);
    };
    for (int i = 0; i < 2; ++i) {
        TInvoiceLineAmounts typed;
        typed.Quantity = 1;
        typed.TaxRate = 20;
        // The total is typed and the price left empty, so the calculation runs backwards: 10 / 1.2
        // gives a net of 8.33 and leaves 1.67 as VAT. Two such lines are 16.66 and 3.34, which add
        // up to 20.00. In net mode the same lines give 16.66 x 0.2 = 3.332, so 3.33.
        typed.LTotal = 10;
        line(typed, vat20, TLineEntry::Gross);
    }
    EXPECT_NEAR(SumBillVatByRate(Db(), TLineEntry::Gross), 3.34, 1e-9);
    EXPECT_NEAR(SumBillVatByRate(Db(), TLineEntry::Net), 3.33, 1e-9);
    EXPECT_DOUBLE_EQ(totals(TLineEntry::Gross).TotalSum, 20);

    for (const double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign);
        Db().Execute(QStringLiteral("delete from memory.MBILLDETAILS"));
        // The net products all end on half a cent, where the rounding direction shows: 2.225,
        // 1.235 and 5 x 4.725 = 23.625. The first two share a rate, so their VAT total is 3.47 x
        // 0.2 = 0.694, hence 0.69, although the lines' own VAT adds up to 0.70. noPurchase serves
        // here for its 9 %.
        for (const auto& [quantity, price, rate, tax] : {std::tuple{1.0, 2.225, 20.0, vat20},
                                                         {1.0, 1.235, 20.0, vat20},
                                                         {5.0, 4.725, 9.0, noPurchase}}) {
            TInvoiceLineAmounts priced;
            // The sign goes on the quantity and the price stays positive, as on a real credit
            // line, where a negative price would be reset.
            priced.Quantity = sign * quantity;
            priced.Price = price;
            priced.TaxRate = rate;
            line(priced, tax, TLineEntry::Net);
        }
        EXPECT_EQ(
            RowsAsText(Db(), QStringLiteral("select LSUM, LTAX from memory.MBILLDETAILS order by AUTOINC")),
            sign > 0 ? (QStringList{QStringLiteral("2.23|0.45"), QStringLiteral("1.24|0.25"),
                                    QStringLiteral("23.63|2.13")})
                     : (QStringList{QStringLiteral("-2.23|-0.45"), QStringLiteral("-1.24|-0.25"),
                                    QStringLiteral("-23.63|-2.13")}));
        const TBillTotals got = totals(TLineEntry::Net);
        EXPECT_DOUBLE_EQ(got.NetSum, sign * 27.10);
        EXPECT_DOUBLE_EQ(got.TaxSum, sign * 2.82); // 0.69 at 20 % and 2.13 at 9 %
        EXPECT_DOUBLE_EQ(got.TotalSum, sign * 29.92);
    }
}

// An empty price takes the last purchase price of the line's own article, whatever else was chosen.
TEST_P(BillLinesTest, AnEmptyPriceTakesTheLinesOwnArticlesLastPurchasePrice)
{
    // Its price of 99 would show up in the line if the default came from the article added last
    // instead of the line's own one.
    const int other =
        Insert(QStringLiteral("insert into ARTICLES (CODE, LASTPURCHASEPRICE) values ('OT', 99)"));
    const int key = Line(1, 0, vat20);
    Db().Execute(
        QStringLiteral("update memory.MBILLDETAILS set ARTICLEID = ?, PRICE = NULL, QUANTITY = NULL, "
                       "LSUM = NULL where AUTOINC = ?"),
        {service, key});
    // All three inputs are NULL, so the quantity becomes 1 and the price 12.5. The VAT of 2.5
    // comes from the rate that Line has put on the line.
    CompleteBillWorkingLine(Db(), key, TLineEntry::Net);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select QUANTITY, PRICE, LSUM, LTAX from memory.MBILLDETAILS")),
              QStringList{"1|12.5|12.5|2.5"});
    EXPECT_NE(other, service);
}

TEST_P(BillLinesTest, InsertMoveAndDeleteKeepTheLinesNumberedOneToN)
{
    const int a = Line(1, 0, QVariant()), b = Line(2, 0, QVariant()), c = Line(3, 0, QVariant());
    const auto describe = [this](int key, const char* text) {
        Db().Execute(QStringLiteral("update memory.MBILLDETAILS set DESCRIPTION = ? where AUTOINC = ?"),
                     {QLatin1String(text), key});
    };
    describe(a, "a");
    describe(b, "b");
    describe(c, "c");
    // The new line takes the number after its anchor and the lines below move down by one, which
    // is why b and c become 3 and 4. The returned key is that of the new line.
    describe(InsertBillLineBelow(Db(), bill, a), "new");
    EXPECT_EQ(Order(), (QStringList{"a|1", "new|2", "b|3", "c|4"}));
    const int end = InsertBillLineBelow(Db(), bill, c);
    describe(end, "end");
    EXPECT_EQ(Order(), (QStringList{"a|1", "new|2", "b|3", "c|4", "end|5"}));
    // The first line cannot go up nor the last one down, and the answer is false with the order
    // unchanged. A move that succeeds swaps the numbers of two neighbours.
    EXPECT_FALSE(MoveBillLine(Db(), a, -1));
    EXPECT_FALSE(MoveBillLine(Db(), end, +1));
    EXPECT_TRUE(MoveBillLine(Db(), b, -1));
    EXPECT_EQ(Order(), (QStringList{"a|1", "b|2", "new|3", "c|4", "end|5"}));
    EXPECT_TRUE(MoveBillLine(Db(), a, +1));
    EXPECT_EQ(Order(), (QStringList{"b|1", "a|2", "new|3", "c|4", "end|5"}));
    // The false answer is not a failure: the result holds a removed stock line to be listed, and
    // this line is none. The next check shows that it is gone and the lines after it have closed
    // up.
    EXPECT_FALSE(DeleteBillLine(Db(), a));
    EXPECT_EQ(Order(), (QStringList{"b|1", "new|2", "c|3", "end|4"}));
    // Removing the last line renumbers nothing: the gap stays where a number was taken off.
    Db().Execute(QStringLiteral("update memory.MBILLDETAILS set HIDENLINENO = 7 where AUTOINC = ?"), {c});
    // At 7, c is now the last line, and its old number 3 is free. No line follows it, so nothing
    // is renumbered and end keeps 4.
    DeleteBillLine(Db(), c);
    EXPECT_EQ(Order(), (QStringList{"b|1", "new|2", "end|4"}));
}

TEST_P(BillLinesTest, ALineWithoutNumberCountsZeroWhenALineIsInsertedAfterIt)
{
    const int key = AppendWorkingBillLine(Db(), bill, 0);
    Db().Execute(QStringLiteral("update memory.MBILLDETAILS set HIDENLINENO = NULL, DESCRIPTION = 'first' "
                                "where AUTOINC = ?"),
                 {key});
    Db().Execute(QStringLiteral("update memory.MBILLDETAILS set DESCRIPTION = 'new' where AUTOINC = ?"),
                 {InsertBillLineBelow(Db(), bill, key)});
    // Sorted by key rather than with Order(), so the result does not depend on where an engine
    // places NULL. The anchor keeps its NULL, and the new line gets 0 + 1.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select DESCRIPTION, HIDENLINENO from memory.MBILLDETAILS "
                                              "order by AUTOINC")),
              (QStringList{"first|<null>", "new|1"}));
}

TEST_P(BillLinesTest, AServiceTakesItsNameAccountPriceAndTheBillsDivision)
{
    const int key = Line(1, 0, QVariant());
    // The quantity is set beforehand to show that choosing an article recalculates the line: 2 x
    // 12.5 is 25, with VAT of 5 at the article's own rate.
    Db().Execute(QStringLiteral("update memory.MBILLDETAILS set QUANTITY = 2 where AUTOINC = ?"), {key});
    TBillArticleInput in;
    in.LineKey = key;
    in.ArticleId = service;
    in.HeaderDivisionId = 5;
    EXPECT_TRUE(ApplyBillArticle(Db(), in).isEmpty());
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("select ARTICLEID, DESCRIPTION, ARTICLETYPEID, PRICE, LSUM, LTAX, "
                                        "ACCOUNTID, TAXID, DIVISIONID, InventoryIncomplete "
                                        "from memory.MBILLDETAILS")),
        (QStringList{QStringLiteral("%1|Cleaning|2|12.5|25|5|44|%2|5|-").arg(service).arg(vat20)}));
    // A foreign bill converts the price (kind 3 at the bill's rate); a bill without division gives 1.
    in.BaseCurrency = false;
    // The article's 12.5 becomes 6.25 before the line is calculated, so the sum follows the
    // converted price: 2 x 6.25 = 12.5.
    in.ConvertPrice = [](double price) { return price / 2; };
    in.HeaderDivisionId = 0;
    ApplyBillArticle(Db(), in);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select PRICE, LSUM, DIVISIONID from memory.MBILLDETAILS")),
              (QStringList{"6.25|12.5|1"}));
}

TEST_P(BillLinesTest, RefusedArticlesPutTheLineBackOnTheEmptyArticle)
{
    const int key = Line(1, 0, QVariant());
    Db().Execute(QStringLiteral("update memory.MBILLDETAILS set DESCRIPTION = 'typed' where AUTOINC = ?"),
                 {key});
    // Each of the three articles lacks one thing: this one its method (-1), the next its cost
    // account (1), the last a purchase account on its rate. Each thus leads to its own message.
    const int noMethod = Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, TYPEID, METHODID, "
                                               "LOSSACCOUNTID) values ('NM', 'No method', 1, -1, 44)"));
    const int noAccount = Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, TYPEID, METHODID, "
                                                "LOSSACCOUNTID) values ('NA', 'No account', 2, 0, 1)"));
    const int noVatAccount =
        Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, TYPEID, LOSSACCOUNTID, TAXID, "
                              "LASTPURCHASEPRICE) values ('NV', 'No VAT account', 2, 44, ?, 10)"),
               {noPurchase});
    TBillArticleInput in;
    in.LineKey = key;
    const auto line = [&] {
        return RowsAsText(Db(),
                          QStringLiteral("select ARTICLEID, DESCRIPTION, TAXID from memory.MBILLDETAILS"));
    };
    in.ArticleId = noMethod;
    EXPECT_EQ(ApplyBillArticle(Db(), in),
              QStringList{"You can not use the item before you have set the item type in the maintenance"});
    EXPECT_EQ(line(), QStringList{"1|typed|<null>"}); // the description stays
    in.ArticleId = noAccount;
    EXPECT_EQ(ApplyBillArticle(Db(), in), QStringList{QLatin1String(BillNoCostAccountText)});
    // Unlike the refusal before it, this one also clears the typed description.
    EXPECT_EQ(line(), QStringList{"1||<null>"});
    // The check tests the rate the line takes and its purchase account (the sales account of vat20 is 1).
    in.ArticleId = service;
    EXPECT_TRUE(ApplyBillArticle(Db(), in).isEmpty());
    in.ArticleId = noVatAccount;
    EXPECT_EQ(ApplyBillArticle(Db(), in), QStringList{QLatin1String(BillNoVatAccountText)});
    // Here the line keeps the article and its name, and just the rate falls back to 1. A message
    // in the answer therefore does not by itself mean that the article was put back.
    EXPECT_EQ(line(), (QStringList{QStringLiteral("%1|No VAT account|1").arg(noVatAccount)}));
}

TEST_P(BillLinesTest, AStoredLineKeepsItsArticleAndOnlyAStoredAverageCostStockLineIsListedWhenRemoved)
{
    const int average =
        Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, TYPEID, METHODID, LOSSACCOUNTID) "
                              "values ('AV', 'Average', 1, 2, 44)"));
    const int fifo =
        Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, TYPEID, METHODID, LOSSACCOUNTID) "
                              "values ('FI', 'Fifo', 1, 1, 44)"));
    // Makes a stock line whose "X" in vanaartikkel marks it as already stored. The Original_
    // columns hold the quantity, price and total it was stored with, and FIRSTID its stored id.
    const auto line = [&](int article, const char* stored, int firstId) {
        const int key = Line(firstId, 10, QVariant());
        Db().Execute(
            QStringLiteral("update memory.MBILLDETAILS set ARTICLEID = ?, ARTICLETYPEID = 1, "
                           "vanaartikkel = ?, FIRSTID = ?, Original_quantity = 2, Original_price = 5.5, "
                           "Original_total = 11 where AUTOINC = ?"),
            {article, QLatin1String(stored), firstId, key});
        return key;
    };
    const int storedAverage = line(average, "X", 1);
    const int newAverage = line(average, "", 2);
    const int storedFifo = line(fifo, "X", 3);
    line(average, "X", 4);

    TBillArticleInput in;
    in.LineKey = storedAverage;
    in.ArticleId = service;
    // One message comes back and the article stays, because a stored line may not change its
    // article.
    EXPECT_EQ(ApplyBillArticle(Db(), in).size(), 1);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select ARTICLEID from memory.MBILLDETAILS where AUTOINC = ?"),
                           {storedAverage})
            .toInt(),
        average);

    // The listed values come from the Original_ columns and FIRSTID, not from the amounts now on
    // the line: Line wrote a net sum of 10, but the total here is the stored 11.
    const std::optional<TBillRemovedStockLine> removed = DeleteBillLine(Db(), storedAverage);
    ASSERT_TRUE(removed);
    EXPECT_EQ(
        QStringList({removed->ArticleId, removed->LineId, removed->Quantity, removed->Price, removed->Total}),
        (QStringList{QString::number(average), "1", "2", "5.5", "11"}));
    // Each of these two misses one condition: the first has the average cost method but was never
    // stored, the second was stored but its article uses method 1.
    EXPECT_FALSE(DeleteBillLine(Db(), newAverage));
    EXPECT_FALSE(DeleteBillLine(Db(), storedFifo));
}

TEST_P(BillLinesTest, TheArticleListHoldsTheArticlesActiveOnBills)
{
    // The value goes into the statement as text because a bound "NULL" would be a string and not a
    // null. The code is bound as usual and names the value it was made with.
    for (const char* active : {"0", "1", "2", "3", "NULL"})
        Insert(
            QStringLiteral("insert into ARTICLES (CODE, ACTIVEIN) values (?, %1)").arg(QLatin1String(active)),
            {QStringLiteral("A%1").arg(QLatin1String(active))});
    QStringList codes;
    for (const QVariantList& row : Db().ExecuteRows(BillArticleListSql()))
        codes << row[1].toString().trimmed();
    codes.removeAll(QStringLiteral("SV"));
    EXPECT_TRUE(codes.contains(QStringLiteral("A1")));
    EXPECT_TRUE(codes.contains(QStringLiteral("A2")));
    EXPECT_FALSE(codes.contains(QStringLiteral("A0")));
    EXPECT_FALSE(codes.contains(QStringLiteral("A3")));
}

// A purchase line goes to projects negated and to cost objects as it is, under the bill's module.
TEST(BillSplits, TheRequestNegatesTheAmountForProjectsOnly)
{
    // The order is the working line's key, the stored line's id, the description, the quantity and
    // the amount. The two ids differ so that a mix-up between them would show.
    const TBillSplitLine line{7, 701, QStringLiteral("boards"), 2, 100};
    const TAllocationRequest projects = BillSplitRequest(true, line, EncodeDate(2014, 5, 6));
    const TAllocationRequest costs = BillSplitRequest(false, line, EncodeDate(2014, 5, 6));
    EXPECT_EQ(projects.LineAmount, -100);
    EXPECT_EQ(costs.LineAmount, 100);
    for (const TAllocationRequest& r : {projects, costs}) {
        EXPECT_EQ(r.Module, SplitModule::Bill);
        EXPECT_EQ(r.MemoryLineId, 7);
        EXPECT_EQ(r.StoredLineId, 701);
        EXPECT_EQ(r.LineQuantity, 2);
        EXPECT_EQ(r.Description, QStringLiteral("boards"));
    }
    EXPECT_TRUE(projects.ProjectMode);
    EXPECT_FALSE(costs.ProjectMode);
}

// Removing a split line drops its memory rows at once and lists a saved line for the save; a line
// without split sums touches nothing, and the stored rows stay until the save. Emptying the working
// splits leaves other modules' rows alone.
TEST_P(BillLinesTest, ARemovedSplitLineForgetsItsMemoryRowsAndIsListedWhenSaved)
{
    for (const bool projectMode : {true, false})
        EnsureSplitMemoryTables(Db(), projectMode);
    // Empties the four tables for both modes, since the counts below expect no rows but the test's
    // own.
    for (const char* table : {"SPROJECTS", "SEXPENSES", "SAVEPROJECTS", "SAVEEXPENSES"})
        Db().Execute(QStringLiteral("delete from memory.%1").arg(QLatin1String(table)));
    const struct {
        int FirstId;
        double ProjectSum, ExpenseSum;
        bool Listed;
    } cases[] = {
        {801, 100, 0, true},  // saved, split to projects
        {802, 0, -5, true},   // saved, split to cost objects only
        {0, 100, 100, false}, // never saved: nothing stored to remove
        {803, 0, 0, false},   // saved without a split: no split deletion
    };
    std::vector<int> keys;
    for (const auto& c : cases) {
        const int key = Line(int(keys.size()) + 1, 100, QVariant());
        keys.push_back(key);
        Db().Execute(
            QStringLiteral("update memory.MBILLDETAILS set FIRSTID = ?, PROJECTSUM = ?, EXPENSESUM = ? "
                           "where AUTOINC = ?"),
            {c.FirstId, c.ProjectSum, c.ExpenseSum, key});
        // One row per table and line, so 4 is the count of an untouched line in memoryRows and 0
        // that of a cleared one.
        for (const char* table : {"SPROJECTS", "SEXPENSES", "SAVEPROJECTS", "SAVEEXPENSES"})
            Db().Execute(QStringLiteral("insert into memory.%1 (MODULEID, DETAILID, SUMMA) values (?, ?, 1)")
                             .arg(QLatin1String(table)),
                         {SplitModule::Bill, key});
    }
    // The saved line's stored rows, and another module's memory rows under the same line key.
    for (const char* table : {"SPROJECTS", "SEXPENSES"})
        Db().Execute(
            QStringLiteral("insert into %1 (MODULEID, DETAILID) values (?, 801)").arg(QLatin1String(table)),
            {SplitModule::Bill});
    // It has the same line key as the first case and differs in the module alone, so a deletion by
    // key without the module would take it too. The last check finds it still there.
    Db().Execute(
        QStringLiteral("insert into memory.SAVEPROJECTS (MODULEID, DETAILID, SUMMA) values (?, ?, 1)"),
        {SplitModule::Invoice, keys[0]});
    const auto memoryRows = [&](int key) {
        int rows = 0;
        for (const char* table : {"SPROJECTS", "SEXPENSES", "SAVEPROJECTS", "SAVEEXPENSES"})
            rows += Db().ExecuteScalar(QStringLiteral("select count(*) from memory.%1 where MODULEID = ? and "
                                                      "DETAILID = ?")
                                           .arg(QLatin1String(table)),
                                       {SplitModule::Bill, key})
                        .toInt();
        return rows;
    };
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::optional<int> listed = ForgetBillLineSplits(Db(), keys[i]);
        EXPECT_EQ(listed.has_value(), cases[i].Listed) << i;
        EXPECT_EQ(listed.value_or(0), cases[i].Listed ? cases[i].FirstId : 0) << i;
        // Either sum is enough, and a negative one counts as well. The line that was never saved
        // loses its memory rows like the others although it is not listed: clearing depends on the
        // sums, listing also on a stored id.
        const bool split = cases[i].ProjectSum != 0 || cases[i].ExpenseSum != 0;
        EXPECT_EQ(memoryRows(keys[i]), split ? 0 : 4) << i;
    }
    EXPECT_FALSE(ForgetBillLineSplits(Db(), 999999)); // no such line
    for (const char* table : {"SPROJECTS", "SEXPENSES"})
        EXPECT_EQ(
            Db().ExecuteScalar(
                    QStringLiteral("select count(*) from %1 where DETAILID = 801").arg(QLatin1String(table)))
                .toInt(),
            1)
            << table;

    // By now the line without split sums is the one bill line that still has rows, so it shows
    // whether the clearing works.
    ClearBillWorkingSplits(Db());
    EXPECT_EQ(memoryRows(keys[3]), 0);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select count(*) from memory.SAVEPROJECTS where MODULEID = ?"),
                           {SplitModule::Invoice})
            .toInt(),
        1);
}
