/*
 * Checks the invoice arithmetic from a single rounded amount up to the printed total. A line is
 * recalculated first; its rounded net and its own VAT are then added to the group of its rate, the
 * groups give the document's VAT, and the totals add this to the net sum before the rounding step
 * is applied. Payments, currency conversion and the text of an amount are checked on their own.
 * The tests call plain functions with no database and share no state, so they need no order.
 */
#include "documents/sales/uInvoiceAmounts.h"
#include "platform/rtl/uExceptions.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace InvoiceRounding;

// Every rounding of the amounts is the one of money: halves away from zero on the amount as typed,
// the same on both sides of zero, and nothing lifted that is below a half.
TEST(InvoiceRounding, HalvesAwayFromZeroOnBothSides)
{
    // Got is computed while the table is built, so a call that raised would end the test before
    // the loop compares the first row.
    struct Case {
        const char* What;
        double Got, Expected;
    };
    // As a double, 3 * 1.115 lies just below 3.345, so rounding the bare product would give 3.34;
    // the expected 3.35 needs a small allowance at the half. The rows just under a half limit that
    // allowance: 0.1249995 is 0.0000005 short of 0.125 and still has to give 0.12. Steps follow
    // the same rule on their multiples: 12.025 lies halfway between 12.00 and 12.05 and goes to
    // 12.05, -12.025 to -12.05.
    const Case cases[] = {
        {"line cents, 3 x 1.115 = 3.345 (binary 3.34499..)", LineCents(3 * 1.115), 3.35},
        {"line cents, -3 x 1.115", LineCents(-3 * 1.115), -3.35},
        {"line cents, 0.125", LineCents(0.125), 0.13},
        {"line cents, -0.125", LineCents(-0.125), -0.13},
        {"line cents, 0.12499", LineCents(0.12499), 0.12},
        {"line cents, 0.1249995 is below the half", LineCents(0.1249995), 0.12},
        {"VAT cents, 4.725", VatCents(4.725), 4.73},
        {"VAT cents, -4.725", VatCents(-4.725), -4.73},
        {"VAT cents, 0.004995 is below the half", VatCents(0.004995), 0.0},
        {"cents, 1.005", Cents(1.005), 1.01},
        {"cents, -1.005", Cents(-1.005), -1.01},
        {"cents, 0.004992 is below the half", Cents(0.004992), 0.0},
        {"step 0 is cents", ToStep(0, 12.345), 12.35},
        {"step 0.05, 12.02", ToStep(0.05, 12.02), 12.0},
        {"step 0.05, 12.025", ToStep(0.05, 12.025), 12.05},
        {"step 0.05, -12.025", ToStep(0.05, -12.025), -12.05},
        {"step 0.1, 12.05", ToStep(0.1, 12.05), 12.1},
        {"step 1, 12.5", ToStep(1, 12.5), 13.0},
        {"step 1, -12.5", ToStep(1, -12.5), -13.0},
        {"step 1, 12.49", ToStep(1, 12.49), 12.0},
        {"step 0.001, 105.0004", ToStep(0.001, 105.0004), 105.0},
        {"add percent", AddPercent(20, 87.5), 105.0},
    };
    // EXPECT_DOUBLE_EQ tolerates four units in the last place, so a result may differ from its
    // literal in the last bits, but a wrong cent fails.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.Got, c.Expected) << c.What;
}

// NaN, an infinity and a finite amount too large for cents have to raise EInvalidOp, in the
// rounding functions as well as in the callers that round, so that such a value does not end up in
// a line, a total or a text.
TEST(InvoiceRounding, AValueThatCannotBeRoundedRaises)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_THROW(LineCents(nan), EInvalidOp);
    EXPECT_THROW(VatCents(inf), EInvalidOp);
    EXPECT_THROW(ToStep(0.05, nan), EInvalidOp);
    EXPECT_THROW(Cents(-inf), EInvalidOp);
    TInvoiceLineAmounts line;
    // Both factors are finite, but their product 1e400 is past the largest double, about 1.8e308,
    // and becomes infinity, so checking the typed values alone would not be enough.
    line.Quantity = 1e200;
    line.Price = 1e200;
    EXPECT_THROW(RecalcInvoiceLineFull(line, TLineEntry::Net), EInvalidOp);
    TInvoiceTotalsInput totals;
    totals.VatTotal = nan;
    EXPECT_THROW(InvoiceTotals(totals), EInvalidOp);
    totals.VatTotal = 1e300; // no whole number of cents
    EXPECT_THROW(InvoiceTotals(totals), EInvalidOp);
    // The text is rounded to cents too (999.996 prints as 1 000,00), so an amount the totals
    // refuse has to raise here as well.
    EXPECT_THROW(InvoiceMoneyText(1e300, QLatin1Char(',')), EInvalidOp);
}

// One row of the line table: In is recalculated and then compared with the fields after
// SalesPrice, which stand in the order of the checks in the loop.
struct InvoiceLineCase {
    const char* What;
    TInvoiceLineAmounts In;
    // True runs RecalcInvoiceLineFull, false RecalcInvoiceLine; the two differ in what they do to
    // the VAT of a line without a rate.
    bool Full;
    TLineEntry Entry;
    // Passed on only when Full is false: the price for a line that has none, 9.99 in the defaults
    // row.
    double SalesPrice;
    // Expected.
    double Quantity, Price, LSum, LTaxSum, LTax, LTotal;
};

// An empty optional is not the same as 0 here: with quantity and price empty the defaults row gets
// 1 and 9.99, while a quantity of 0 stays 0. LTaxSum is not set, as it is a result of the
// recalculation.
TInvoiceLineAmounts InvoiceLine(std::optional<double> quantity, std::optional<double> price, double discount,
                                std::optional<double> rate, std::optional<double> lsum = {}, double ltax = 0,
                                double ltotal = 0)
{
    TInvoiceLineAmounts line;
    line.Quantity = quantity;
    line.Price = price;
    line.DiscountRate = discount;
    line.TaxRate = rate;
    line.LSum = lsum;
    line.LTax = ltax;
    line.LTotal = ltotal;
    return line;
}

TEST(InvoiceLineAmounts, NetAndGrossEntryWithAndWithoutARate)
{
    const TLineEntry net = TLineEntry::Net, gross = TLineEntry::Gross;
    // Net entry works down from the price: 100 less 12.5 % is 87.5, VAT 17.5, total 105. Gross
    // entry works back from the total: 100 / 1.2 gives a net of 83.33, VAT is the other 16.67, and
    // the price is the rounded net over the quantity, 83.33 / 3. LTaxSum is the net with VAT left
    // unrounded, 9.99 * 1.2 = 11.988, where LTotal has 11.99.
    const InvoiceLineCase cases[] = {
        {"3 x 1.115", InvoiceLine(3, 1.115, 0, {}), true, net, 0, 3, 1.115, 3.35, 3.35, 0, 0},
        {"discount 12.5 at 20 %", InvoiceLine(1, 100, 12.5, 20), true, net, 0, 1, 100, 87.5, 105, 17.5, 105},
        {"defaults: quantity 1, the item's price", InvoiceLine({}, {}, 0, 20), false, net, 9.99, 1, 9.99,
         9.99, 11.988, 2.0, 11.99},
        {"a net sum already there is kept, to cents", InvoiceLine(2, 5, 0, {}, 7.777), false, net, 0, 2, 5,
         7.78, 7.78, 0, 0},
        {"gross entry, total 100 at 20 %, quantity 3", InvoiceLine(3, 0, 0, 20, 0, 0, 100), true, gross, 0, 3,
         83.33 / 3, 83.33, 0, 16.67, 100},
        {"gross entry, quantity 0 gives price 0", InvoiceLine(0, 5, 0, 20, 0, 0, 100), true, gross, 0, 0, 0,
         83.33, 0, 16.67, 100},
        {"no tax code: VAT kept by the line recalc", InvoiceLine(1, 10, 0, {}, {}, 3, 44), false, net, 0, 1,
         10, 10, 10, 3, 44},
        {"no tax code: VAT 0 after the full recalc", InvoiceLine(1, 10, 0, {}, {}, 3, 44), true, net, 0, 1,
         10, 10, 10, 0, 44},
    };
    for (const InvoiceLineCase& c : cases) {
        SCOPED_TRACE(c.What);
        // The recalculation writes into the line it is given, so each row works on a copy of its
        // constant input.
        TInvoiceLineAmounts line = c.In;
        // The last two rows start from the same line without a rate, with VAT 3 and total 44: the
        // line recalc leaves the 3, the full one sets it to 0, and both leave the total alone.
        if (c.Full)
            RecalcInvoiceLineFull(line, c.Entry);
        else
            RecalcInvoiceLine(line, c.SalesPrice, c.Entry);
        // A value left empty shows up as -1, which no row expects, so it fails the comparison
        // instead of being dereferenced.
        EXPECT_DOUBLE_EQ(line.Quantity.value_or(-1), c.Quantity);
        EXPECT_NEAR(line.Price.value_or(-1), c.Price, 1e-9);
        EXPECT_NEAR(line.LSum.value_or(-1), c.LSum, 1e-9);
        // An expected LTaxSum of 0 means that the row does not check it, as in the two gross entry
        // rows.
        if (c.LTaxSum != 0) {
            EXPECT_NEAR(line.LTaxSum, c.LTaxSum, 1e-9);
        }
        EXPECT_NEAR(line.LTax, c.LTax, 1e-9);
        EXPECT_NEAR(line.LTotal, c.LTotal, 1e-9);
    }
}

TEST(InvoiceVatTotal, PerRateOnTheNetSums)
{
    // Two lines of 0.02 at 20 %: each line's VAT is 0.00, the document's 0.01.
    TInvoiceLineAmounts small = InvoiceLine(1, 0.02, 0, 20);
    RecalcInvoiceLineFull(small, TLineEntry::Net);
    EXPECT_DOUBLE_EQ(small.LTax, 0);
    // The values are, in order, whether the code is in TAXES, the rate, the tax type and the net
    // sum; a fifth, where given, is the lines' own VAT. 20 % of 0.04 is 0.008 and rounds up to
    // 0.01, while each line's 0.004 rounds to 0.
    const TVatGroup twenty{true, 20, 1, 0.04};
    struct Case {
        const char* What;
        std::vector<TVatGroup> Groups;
        // The VAT choice: the same group gives 0.01 with 2 and nothing with 1 or 0.
        int Bound;
        double Expected;
    };
    // A group that adds nothing must not stop the ones after it: 9 % of 100 still gives 9, and 20
    // % of 10 gives 2. The credit row is 20 % of -10.03, that is -2.006, rounded away from zero to
    // -2.01.
    const Case cases[] = {
        {"0.01 on two 0.02 lines", {twenty}, 2, 0.01},
        {"not applicable for VAT (1)", {twenty}, 1, 0},
        {"not chosen (0)", {twenty}, 0, 0},
        {"type 6 adds nothing", {{true, 20, VatSpecialTaxType, 100}, {true, 9, 1, 100}}, 2, 9},
        {"a code not in TAXES adds nothing", {{false, 0, 0, 100}, {true, 20, 1, 10}}, 2, 2},
        {"credit lines", {{true, 20, 1, -10.03}}, 2, -2.01},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(InvoiceVatTotal(c.Groups, c.Bound), c.Expected) << c.What;
}

// The same goods on a credit document: every line, each rate's VAT and the total exactly negated
// (the goods of 29.92 were credited as -29.89 when halves of negative amounts went up).
TEST(InvoiceCreditDocument, TheSameLinesNegatedGiveExactlyTheNegatedAmounts)
{
    struct Goods {
        double Quantity, Price, Rate;
        double LSum, LTax; // of the debit
    };
    // Each product is a half cent: 2.225 gives 2.23, 1.235 gives 1.24 and 5 * 4.725 = 23.625 gives
    // 23.63. The VAT follows from the rounded net, as 20 % of 2.23 = 0.446 gives 0.45.
    const Goods goods[] = {
        {1, 2.225, 20, 2.23, 0.45}, {1, 1.235, 20, 1.24, 0.25}, {5, 4.725, 9, 23.63, 2.13}};
    // Builds the document from empty groups at each call, so the debit leaves nothing behind for
    // the credit.
    const auto document = [&goods](double sign) {
        TVatGroup twenty{true, 20, 1, 0, 0}, nine{true, 9, 1, 0, 0};
        double net = 0;
        for (const Goods& g : goods) {
            SCOPED_TRACE(g.Price * sign);
            // The sign goes on the quantity and the price stays positive, so a negative amount
            // first arises in the line's product.
            TInvoiceLineAmounts line = InvoiceLine(sign * g.Quantity, g.Price, 0, g.Rate);
            RecalcInvoiceLineFull(line, TLineEntry::Net);
            EXPECT_DOUBLE_EQ(*line.LSum, sign * g.LSum);
            EXPECT_DOUBLE_EQ(line.LTax, sign * g.LTax);
            (g.Rate == 20 ? twenty : nine).NetSum += *line.LSum;
            // The document's net and the rate's group add the same rounded line sums; adding
            // unrounded products here would let NetSum and the base of the VAT drift apart.
            net += *line.LSum;
        }
        EXPECT_DOUBLE_EQ(VatGroupAmount(twenty, VatTaxBoundYes), sign * 0.69); // 20 % of 3.47
        EXPECT_DOUBLE_EQ(VatGroupAmount(nine, VatTaxBoundYes), sign * 2.13);   // 9 % of 23.63
        TInvoiceTotalsInput in;
        in.NetSum = net;
        // The rates give 0.69 + 2.13 = 2.82, one cent less than the lines' own 0.45 + 0.25 + 2.13
        // = 2.83.
        in.VatTotal = InvoiceVatTotal({twenty, nine}, VatTaxBoundYes);
        return InvoiceTotals(in);
    };
    const TInvoiceTotals debit = document(1), credit = document(-1);
    EXPECT_DOUBLE_EQ(debit.NetSum, 27.10);
    EXPECT_DOUBLE_EQ(debit.TaxSum, 2.82);
    EXPECT_DOUBLE_EQ(debit.TotalSum, 29.92);
    EXPECT_DOUBLE_EQ(credit.NetSum, -27.10);
    EXPECT_DOUBLE_EQ(credit.TaxSum, -2.82);
    EXPECT_DOUBLE_EQ(credit.TotalSum, -29.92);
}

// Lines typed gross keep their gross: two lines of 10.00 at 20 % are 8.33 + 1.67 each and the
// document 16.66 + 3.34 = 20.00, also with a rounding step (they were stored as 19.99: 20 % of 16.66).
// Typing prices the rate's VAT stays on the rate's net sum.
TEST(InvoiceGrossEntry, LinesTypedGrossKeepTheirGrossInTheTotal)
{
    TVatGroup twenty{true, 20, 1, 0, 0};
    double gross = 0;
    for (int i = 0; i < 2; ++i) {
        // Only the total of 10 counts as typed. The price and net of 0 are replaced: 10 / 1.2
        // gives a net of 8.33, which leaves 1.67 as VAT.
        TInvoiceLineAmounts line = InvoiceLine(1, 0, 0, 20, 0, 0, 10);
        RecalcInvoiceLineFull(line, TLineEntry::Gross);
        EXPECT_DOUBLE_EQ(*line.LSum, 8.33);
        EXPECT_DOUBLE_EQ(line.LTax, 1.67);
        EXPECT_DOUBLE_EQ(*line.LSum + line.LTax, 10.0);
        twenty.NetSum += *line.LSum;
        // The lines' own VAT is summed beside the net, because gross entry takes the rate's VAT
        // from this sum and net entry from NetSum.
        twenty.LineVat += line.LTax;
        gross += line.LTaxSum;
    }
    // The same group gives 2 * 1.67 = 3.34 for gross entry but 20 % of 16.66 = 3.332, so 3.33, for
    // net entry. The VAT choice and the special tax type still suppress the VAT of lines typed
    // gross.
    EXPECT_DOUBLE_EQ(InvoiceVatTotal({twenty}, VatTaxBoundYes, TLineEntry::Gross), 3.34);
    EXPECT_DOUBLE_EQ(InvoiceVatTotal({twenty}, VatTaxBoundYes, TLineEntry::Net), 3.33);
    EXPECT_DOUBLE_EQ(InvoiceVatTotal({twenty}, 1, TLineEntry::Gross), 0);
    EXPECT_DOUBLE_EQ(
        InvoiceVatTotal({{true, 20, VatSpecialTaxType, 16.66, 3.34}}, VatTaxBoundYes, TLineEntry::Gross), 0);
    // 20.00 is a multiple of 0.05 and of 1, so no step may leave a rounding amount. A total taken
    // from GrossSum would be 19.99 at step 0.
    for (const double step : {0.0, 0.05, 1.0}) {
        SCOPED_TRACE(step);
        TInvoiceTotalsInput in;
        in.GrossSum = gross; // 19.992: the lines' nets with VAT unrounded
        in.NetSum = twenty.NetSum;
        in.VatTotal = InvoiceVatTotal({twenty}, VatTaxBoundYes, TLineEntry::Gross);
        in.RoundStep = step;
        const TInvoiceTotals totals = InvoiceTotals(in);
        EXPECT_DOUBLE_EQ(totals.TotalSum, 20.0);
        EXPECT_DOUBLE_EQ(totals.RoundSum, 0);
    }
}

// Each line keeps its own VAT; a cent moves, one per line at most, only where those do not add up to
// the rate's VAT (lines' own VAT of 1.006 and 1.266 made 2.28 against the rate's 2.27). Partly
// cancelling lines were shared by their nets: 10.00 and -8.97 printed 2.04 and -1.83.
TEST(InvoiceVatShares, EachLineItsOwnVatACentMovedWhereTheyDoNotAddUp)
{
    struct Case {
        const char* What;
        double Vat;
        std::vector<double> Nets;
        std::vector<double> Expected;
    };
    // Own VAT of 5.03 and 6.33 is 1.006 and 1.266, rounded 1.01 and 1.27, a cent above 2.27; both
    // were rounded up by 0.004, so the larger line gives it. Equal lines leave it to the first.
    // With 33.34, -16.67 and -16.66 the cent goes where the result stays nearest the exact VAT:
    // -3.334 becomes -3.34. A single line takes the given VAT even where 20 % of it would be
    // something else, 1.39 on 15.44.
    const Case cases[] = {
        {"2.27 over 5.03 and 6.33: the larger line gives the cent", 2.27, {5.03, 6.33}, {1.01, 1.26}},
        {"the credit of it", -2.27, {-5.03, -6.33}, {-1.01, -1.26}},
        {"a single line takes the whole", 1.39, {15.44}, {1.39}},
        {"own VAT adds up: nothing moves", 0.6, {1, 1, 1}, {0.2, 0.2, 0.2}},
        {"three rounded up against the rate: the first gives a cent",
         0.08,
         {0.13, 0.13, 0.13},
         {0.02, 0.03, 0.03}},
        {"a line of 0 takes nothing", 2.0, {10, 0}, {2.0, 0}},
        {"a discount line below 0", 1.8, {10, -1}, {2.0, -0.2}},
        {"discount 10.00 and -8.97", 0.21, {10, -8.97}, {2.0, -1.79}},
        {"return 100.00 and -99.96", 0.01, {100, -99.96}, {20.0, -19.99}},
        {"return -99.96 first", 0.01, {-99.96, 100}, {-19.99, 20.0}},
        {"two returns nearly cancelling: the furthest return takes the cent",
         0,
         {33.34, -16.67, -16.66},
         {6.67, -3.34, -3.33}},
        {"partly cancelling, own VAT adds up", 0.02, {0.05, 0.05, 0.05, -0.05}, {0.01, 0.01, 0.01, -0.01}},
        {"nets that cancel: each its own VAT", 0, {10, -10}, {2.0, -2.0}},
        {"nets that cancel, a VAT left: to the largest", 0.01, {-5, 10, -5}, {-1.0, 2.01, -1.0}},
        {"no lines", 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::vector<double> got = VatShares(c.Vat, c.Nets, 20);
        // Fatal, unlike the checks below, because the loop indexes Expected by the size of the
        // result.
        ASSERT_EQ(got.size(), c.Expected.size());
        double sum = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i], c.Expected[i]) << i;
            sum += got[i];
        }
        // A tolerance is needed here: cents added in binary can leave a tiny remainder, which
        // EXPECT_DOUBLE_EQ would not accept next to an expected 0.
        EXPECT_NEAR(sum, c.Vat, 1e-9);
    }
}

TEST(InvoiceTotals, RoundingStepsPaidAndDue)
{
    struct Case {
        const char* What;
        TInvoiceTotalsInput In;
        TInvoiceTotals Expected;
    };
    const auto in = [](double gross, double net, double vat, double step) {
        TInvoiceTotalsInput input;
        input.GrossSum = gross;
        input.NetSum = net;
        input.VatTotal = vat;
        input.RoundStep = step;
        return input;
    };
    // With no payment shown before, the whole 50 counts as new: Paid is 50 and Due 120 - 50 = 70.
    TInvoiceTotalsInput cash = in(120, 100, 20, 0);
    cash.CashPayment = 50;
    // The 30 in cash was already shown, so it is not counted again: Paid is 100 + 50 = 150 and Due
    // 240 - 150 = 90.
    TInvoiceTotalsInput paid = in(240, 200, 40, 0);
    paid.CashPayment = 30;
    paid.ShownCashPayment = 30;
    paid.OpenItemPaid = 100;
    paid.ArchivedPaid = 50;
    // Copied once the other payments are set, so only the cash differs: 40 - 30 adds 10, Paid is
    // 160 and Due 80.
    TInvoiceTotalsInput cashChanged = paid;
    cashChanged.CashPayment = 40; // edited since it was shown: the difference counts as paid
    TInvoiceTotalsInput empty;
    // Expected values read net, VAT, rounding, total, paid, due. In the row with gross 12.072 both
    // ways of rounding end at 12.05; only the rounding amount of 0 shows that 10.04 + 2.01 was the
    // start.
    const Case cases[] = {
        {"step 0.05", in(12.024, 10.02, 2.00, 0.05), {10.02, 2.00, -0.02, 12.00, 0, 12.00}},
        {"no rounding", in(12.024, 10.02, 2.00, 0), {10.02, 2.00, 0, 12.02, 0, 12.02}},
        {"step 0.1, a half goes up", in(12.05, 10.05, 2.0, 0.1), {10.05, 2.0, 0.05, 12.1, 0, 12.1}},
        {"step 1, 12.50 up", in(12.5, 10.5, 2.0, 1), {10.5, 2.0, 0.5, 13, 0, 13}},
        {"step 1, 12.49 down", in(12.49, 10.49, 2.0, 1), {10.49, 2.0, -0.49, 12, 0, 12}},
        {"credit invoice", in(-12.024, -10.02, -2.00, 0.05), {-10.02, -2.00, 0.02, -12.00, 0, -12.00}},
        {"step 0.05 from net + VAT, not from the lines' unrounded gross",
         in(12.072, 10.04, 2.01, 0.05),
         {10.04, 2.01, 0, 12.05, 0, 12.05}},
        {"cash 50 of 120, nothing on the open item", cash, {100, 20, 0, 120, 50, 70}},
        {"100 paid, 50 archived", paid, {200, 40, 0, 240, 150, 90}},
        {"cash payment edited", cashChanged, {200, 40, 0, 240, 160, 80}},
        {"no lines", empty, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const TInvoiceTotals got = InvoiceTotals(c.In);
        EXPECT_DOUBLE_EQ(got.NetSum, c.Expected.NetSum);
        EXPECT_DOUBLE_EQ(got.TaxSum, c.Expected.TaxSum);
        EXPECT_DOUBLE_EQ(got.RoundSum, c.Expected.RoundSum);
        // -0.0 compares equal to 0, so the check above cannot see it; only the sign bit tells them
        // apart.
        EXPECT_FALSE(std::signbit(got.RoundSum) && got.RoundSum == 0) << "a negative zero";
        EXPECT_DOUBLE_EQ(got.TotalSum, c.Expected.TotalSum);
        EXPECT_DOUBLE_EQ(got.Paid, c.Expected.Paid);
        EXPECT_DOUBLE_EQ(got.Due, c.Expected.Due);
    }
}

TEST(InvoiceCalcCurrency, PerCountryAroundTheEuroDate)
{
    const TDateTime euro = EncodeDate(2011, 1, 1);
    struct Case {
        const char* What;
        const char* Country;
        TDateTime Date;
        int Currency, Base;
        double Rate, Amount, Expected;
    };
    // The country and the date choose the direction: 100 * 15.6466 = 1564.66 the day before the
    // euro date, 130 / 1.3 = 100 on it. FI divides even ten years earlier, 100.005 / 1.25 =
    // 80.004, so 80. A rate of 0 must not be divided by, and UK returns the amount without even
    // rounding it to cents.
    const Case cases[] = {
        {"base currency, any rate", "EE", euro, 2, 2, 7.5, 12.345, 12.35},
        {"EE, EUR before the euro date: times the rate", "EE", euro - 1, 2, 1, 15.6466, 100, 1564.66},
        {"EE, USD on the euro date: by the rate", "EE", euro, 3, 2, 1.3, 130, 100},
        {"EE, a rate of 0: the amount to cents", "EE", euro, 3, 2, 0, 12.345, 12.35},
        {"FI: by the rate", "FI", euro - 3650, 3, 2, 1.25, 100.005, 80},
        {"PL: times the rate", "PL", euro, 2, 4, 4.3, 100.01, 430.04},
        {"UK keeps the amount", "UK", euro, 2, 5, 0.9, 12.345, 12.345},
    };
    for (const Case& c : cases) {
        const TInvoiceCurrency currency{c.Currency, c.Base, c.Rate, QLatin1String(c.Country), c.Date, euro};
        EXPECT_DOUBLE_EQ(CalcCurrency(currency, c.Amount), c.Expected) << c.What;
    }
    // 1e10 / 1e-300 overflows to infinity, which has to raise like any other amount that cannot be
    // rounded.
    EXPECT_THROW(CalcCurrency({3, 2, 1e-300, QStringLiteral("FI"), euro, euro}, 1e10), EInvalidOp);
}

TEST(InvoiceCalcCurrency, SalesProfitAgainstTheStockCost)
{
    // The cost goes the opposite way to an amount: where amounts are divided by the rate it is
    // multiplied, 60 * 1.25 = 75, and the other way round 60 / 4 = 15. A rate of 0 leaves the cost
    // as it is.
    EXPECT_DOUBLE_EQ(LineSalesProfit(100, 60, 0, TRateWay::Divide), 40);
    EXPECT_DOUBLE_EQ(LineSalesProfit(100, 60, 1.25, TRateWay::Divide), 25); // 60 EUR = 75 USD
    EXPECT_DOUBLE_EQ(LineSalesProfit(100, 60, 4, TRateWay::Multiply), 85);  // 60 PLN = 15 EUR
    EXPECT_DOUBLE_EQ(LineSalesProfit(100, 60, 4, TRateWay::Keep), 40);
}

TEST(InvoiceMoneyText, GroupsOfThreeSeparatedByBlanks)
{
    // Rounding comes before grouping and before the sign: 999.996 becomes 1000.00 and so gains a
    // group, and -0.001 becomes 0 and loses its minus.
    const std::pair<double, const char*> cases[] = {{0, "0,00"},
                                                    {150, "150,00"},
                                                    {999.996, "1 000,00"},
                                                    {1234567.5, "1 234 567,50"},
                                                    {-1234.5, "-1 234,50"},
                                                    {-0.001, "0,00"},
                                                    {123456, "123 456,00"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(InvoiceMoneyText(value, QLatin1Char(',')), QLatin1String(text)) << value;
}

} // namespace
