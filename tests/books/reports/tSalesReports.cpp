#include "reports/partners/uSalesReports.h"
#include "tests/books/reports/tPartnerReportFixture.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using S = TTradeSide;

class SalesReportsTest : public PartnerReportTest {
protected:
    TTradeFilter Period() const { return {company->From, company->To}; }

    // The documents of a side in the period, with the currency code the layout shows (a missing
    // currency row: empty, or left out when it is required).
    std::vector<const TTradeDoc*> Expected(S side, bool currencyRequired) const
    {
        std::vector<const TTradeDoc*> out;
        for (const TTradeDoc& d : company->Docs)
            if (d.Sales == (side == S::Sales) && d.Date >= company->From && d.Date <= company->To &&
                (!currencyRequired || !company->CurrencyCode(d.Currency).isEmpty()))
                out.push_back(&d);
        return out;
    }
    std::set<QString> Numbers(const std::vector<TTradeDocumentRow>& rows) const
    {
        std::set<QString> out;
        for (const auto& r : rows)
            out.insert(r.Nr);
        return out;
    }
};

// Per currency the document layout's totals are the PAID sums of the period's documents; the
// partner layout gives the same; the item layout's summa is the sum of their lines' LSUM. Sales
// leave out a document whose currency row is missing, purchases keep it with an empty code.
TEST_P(SalesReportsTest, CurrencyTotalsAreThePaidAndLineSumsOfThePeriod)
{
    for (S side : {S::Sales, S::Purchase}) {
        SCOPED_TRACE(side == S::Sales ? "sales" : "purchase");
        std::map<QString, TTradeCurrencyTotal> paid, lines;
        for (const TTradeDoc* d : Expected(side, side == S::Sales)) {
            TTradeCurrencyTotal& t = paid[company->CurrencyCode(d->Currency)];
            ++t.Count;
            for (const TTradePaid& p : d->Paid) {
                t.SummaKokku += p.Total;
                t.Kaibemaks += p.Tax;
                t.Ymardus += p.Round;
                t.KmtaSumma += p.Total - p.Round - p.Tax;
            }
        }
        for (const TTradeDoc* d : Expected(side, false))
            for (const TTradeLine& l : d->Lines) {
                const bool itemRow =
                    l.Item == company->Widget1 || l.Item == company->Widget2 || l.Item == company->Service;
                if (side == S::Sales || itemRow)
                    lines[company->CurrencyCode(d->Currency)].Summa += l.Sum;
            }
        const auto docTotals = TradeTotals(Db(), side, 0, Period());
        ASSERT_EQ(docTotals.size(), paid.size());
        for (const TTradeCurrencyTotal& t : docTotals) {
            const TTradeCurrencyTotal& e = paid.at(t.CurrencyCode);
            EXPECT_EQ(t.Count, e.Count) << t.CurrencyCode.toStdString();
            EXPECT_NEAR(t.SummaKokku, e.SummaKokku, 0.001);
            EXPECT_NEAR(t.Kaibemaks, e.Kaibemaks, 0.001);
            EXPECT_NEAR(t.Ymardus, e.Ymardus, 0.001);
            EXPECT_NEAR(t.KmtaSumma, e.KmtaSumma, 0.001);
        }
        for (const TTradeCurrencyTotal& t : TradeTotals(Db(), side, 1, Period())) {
            if (paid.count(t.CurrencyCode)) {
                EXPECT_NEAR(t.SummaKokku, paid.at(t.CurrencyCode).SummaKokku, 0.001);
            }
        }
        const auto itemTotals = TradeTotals(Db(), side, 2, Period());
        ASSERT_EQ(itemTotals.size(), lines.size());
        for (const TTradeCurrencyTotal& t : itemTotals)
            EXPECT_NEAR(t.Summa, lines.at(t.CurrencyCode).Summa, 0.001) << t.CurrencyCode.toStdString();
    }
    // Two currencies, two groups: nothing adds them up.
    const auto totals = TradeTotals(Db(), S::Sales, 0, Period());
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_EQ(totals[0].CurrencyCode, QStringLiteral("EUR"));
    EXPECT_EQ(totals[1].CurrencyCode, QStringLiteral("USD"));
    const auto bills = TradeDocumentRows(Db(), S::Purchase, Period());
    EXPECT_EQ(bills.front().CurrencyCode, QString())
        << "a bill of a missing currency row stays, without a code";
}

TEST_P(SalesReportsTest, DocumentRowsInOrderWithEmptyAmountsWithoutPaidRows)
{
    const auto rows = TradeDocumentRows(Db(), S::Sales, Period());
    QStringList order;
    for (const auto& r : rows)
        order << r.CurrencyCode + QLatin1Char(':') + r.Nr;
    EXPECT_EQ(order, (QStringList{"EUR:INV-2015-000123", "EUR:INV-0000011", "EUR:INV-3", "EUR:INV-4",
                                  "EUR:INV-6", "USD:USD-1", "USD:INV-5"}));
    const auto& first = rows[0];
    EXPECT_NEAR(*first.SummaKokku, 150, 0.001);
    EXPECT_NEAR(*first.KmtaSumma, 150 - 0.01 - 30, 0.001);
    EXPECT_NEAR(*first.Myygikate, 17, 0.001) << "the invoice's margin, not once per PAID row";
    EXPECT_EQ(first.CustomerNo, QStringLiteral("C01"));
    EXPECT_EQ(first.Company, QStringLiteral("Alpha Ltd"));
    const auto& unpaid = rows[3];
    EXPECT_FALSE(unpaid.SummaKokku.has_value());
    EXPECT_FALSE(unpaid.KmtaSumma.has_value());
    const auto bill = TradeDocumentRows(Db(), S::Purchase, Period());
    EXPECT_FALSE(bill.front().Myygikate.has_value()) << "purchases carry no margin";
}

// P, G, D and I on the document and partner layouts; H counts only in the item layout.
TEST_P(SalesReportsTest, FiltersAndTheirPrecedence)
{
    const auto& c = *company;
    struct Case {
        const char* Name;
        TTradeFilter Filter;
        std::set<QString> Numbers;
    };
    const TTradeFilter p = Period();
    const auto with = [&](auto change) {
        TTradeFilter f = p;
        change(f);
        return f;
    };
    const std::vector<Case> cases = {
        {"partner",
         with([&](TTradeFilter& f) { f.PartnerId = c.Alpha1; }),
         {"INV-2015-000123", "INV-0000011"}},
        {"group",
         with([&](TTradeFilter& f) { f.PartnerGroupId = c.CustomerGroup1; }),
         {"INV-2015-000123", "INV-0000011", "INV-3", "INV-5"}},
        {"partner over its group",
         with([&](TTradeFilter& f) {
             f.PartnerId = c.Alpha2;
             f.PartnerGroupId = c.CustomerGroup1;
         }),
         {"USD-1", "INV-6"}},
        {"department of the document",
         with([&](TTradeFilter& f) { f.DivisionId = c.Department2; }),
         {"INV-0000011", "INV-5"}},
        {"item, each document once",
         with([&](TTradeFilter& f) { f.ItemId = c.Widget1; }),
         {"INV-2015-000123", "INV-0000011"}},
        {"item group outside the item layout",
         with([&](TTradeFilter& f) { f.ItemGroupId = c.ItemGroup2; }),
         {"INV-2015-000123", "INV-0000011", "INV-3", "INV-4", "INV-6", "USD-1", "INV-5"}},
        {"last day in, day after out", {c.To, c.To + 1}, {"INV-5"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        const auto rows = TradeDocumentRows(Db(), S::Sales, k.Filter);
        EXPECT_EQ(Numbers(rows), k.Numbers);
        EXPECT_EQ(rows.size(), k.Numbers.size());
    }
    // The item kept for the partner layout: Alpha1's two invoices, each counted once (and Beta's
    // invoice of a missing currency row, which this layout keeps without a code).
    const auto partners =
        TradePartnerRows(Db(), S::Sales, with([&](TTradeFilter& f) { f.ItemId = c.Widget1; }));
    ASSERT_EQ(partners.size(), 2u);
    EXPECT_EQ(partners[1].PartnerId, c.Alpha1);
    EXPECT_NEAR(partners[1].SummaKokku, 150 + 72, 0.001);
}

// Partners are told apart by id: two customers of one name are two rows; a partner's margin counts
// each invoice once.
TEST_P(SalesReportsTest, PartnerRowsByIdInTotalOrder)
{
    const auto rows = TradePartnerRows(Db(), S::Sales, Period());
    QStringList seen;
    for (const auto& r : rows)
        seen << QStringLiteral("%1:%2:%3:%4").arg(r.CurrencyCode, r.CustNo, r.Company).arg(r.SummaKokku);
    EXPECT_EQ(seen, (QStringList{":C03:Beta Ltd:55", "EUR:C01:Alpha Ltd:222", "EUR:C03:Beta Ltd:36",
                                 "EUR:C02:Alpha Ltd:10", "EUR:C04:Gamma Ltd:0", "USD:C02:Alpha Ltd:240",
                                 "USD:C03:Beta Ltd:12"}));
    EXPECT_NEAR(rows[1].Myygikate, 17 + 12, 0.001);
    const auto vendors = TradePartnerRows(Db(), S::Purchase, Period());
    std::set<int> ids;
    for (const auto& r : vendors)
        ids.insert(r.PartnerId);
    EXPECT_EQ(ids, (std::set<int>{company->VendorA, company->VendorB}));
}

TEST_P(SalesReportsTest, ItemRows)
{
    const auto& c = *company;
    const auto rows = TradeItemRows(Db(), S::Sales, Period());
    const auto find = [&](const std::vector<TTradeItemRow>& in, const QString& currency, int item) {
        for (const auto& r : in)
            if (r.CurrencyCode == currency && r.ItemId == item)
                return &r;
        return static_cast<const TTradeItemRow*>(nullptr);
    };
    const TTradeItemRow* widget = find(rows, QStringLiteral("EUR"), c.Widget1);
    ASSERT_NE(widget, nullptr);
    EXPECT_NEAR(widget->Kogus, 5, 0.001);
    EXPECT_NEAR(*widget->Summa, 120, 0.001);
    EXPECT_NEAR(*widget->KeskmineHind(), 24, 0.001);
    EXPECT_TRUE(widget->MarginShown());
    // A service's margin is not printed but counts in its currency's footer.
    const TTradeItemRow* service = find(rows, QStringLiteral("EUR"), c.Service);
    ASSERT_NE(service, nullptr);
    EXPECT_FALSE(service->MarginShown());
    double margins = 0;
    for (const auto& r : rows)
        if (r.CurrencyCode == QLatin1String("EUR"))
            margins += r.Myygikate;
    EXPECT_NEAR(TradeTotals(Db(), S::Sales, 2, Period())[1].Myygikate, margins, 0.001);
    EXPECT_NEAR(margins, 24 + 14 + 2, 0.001);
    // Quantities adding up to 0: no average price.
    const TTradeItemRow* zero = find(rows, QStringLiteral("EUR"), c.Widget2);
    ASSERT_NE(zero, nullptr);
    EXPECT_NEAR(zero->Kogus, 0, 0.001);
    EXPECT_FALSE(zero->KeskmineHind().has_value());
    // Lines without an item: one row per currency, empty code and name.
    for (const char* currency : {"EUR", "USD"}) {
        const TTradeItemRow* none = find(rows, QLatin1String(currency), 0);
        ASSERT_NE(none, nullptr) << currency;
        EXPECT_EQ(none->ArticleCode, QString());
        EXPECT_EQ(none->Description, QString());
    }
    // Purchases leave such lines out and keep two items of one name apart.
    const auto bought = TradeItemRows(Db(), S::Purchase, Period());
    EXPECT_EQ(find(bought, QStringLiteral("EUR"), 0), nullptr);
    EXPECT_NE(find(bought, QStringLiteral("EUR"), c.Widget1), nullptr);
    EXPECT_NE(find(bought, QStringLiteral("EUR"), c.Widget2), nullptr);

    // The item group in the item layout, dropped under an item; the line's own department.
    TTradeFilter f = Period();
    f.ItemGroupId = c.ItemGroup2;
    for (const auto& r : TradeItemRows(Db(), S::Sales, f))
        EXPECT_EQ(r.ItemId, c.Widget2);
    f.ItemId = c.Widget1;
    for (const auto& r : TradeItemRows(Db(), S::Sales, f))
        EXPECT_EQ(r.ItemId, c.Widget1);
    f = Period();
    f.DivisionId = c.Department2;
    const auto d2 = TradeItemRows(Db(), S::Sales, f);
    const TTradeItemRow* d2Service = find(d2, QStringLiteral("EUR"), c.Service);
    ASSERT_NE(d2Service, nullptr) << "a line of the department on a document of another";
    EXPECT_NEAR(*d2Service->Summa, 60, 0.001);
}

// The partner layout sums the PAID rows and the margins in a statement of its own: under every filter
// and at both ends of the period its rows are the document layout's rows added up per partner, and
// its footer the sum of its rows. A credit note on the first day, an invoice on the day after the
// last, and an invoice of a partner without a contact row (the partner layout keeps it unnamed, the
// item layout leaves its lines out).
TEST_P(SalesReportsTest, PartnerRowsAddUpTheDocumentRowsUnderEveryFilter)
{
    auto& c = *company;
    const int d1 = c.Department1;
    c.Doc({true,
           0,
           QStringLiteral("CN-1"),
           c.From,
           c.Alpha1,
           c.Eur,
           d1,
           {{-30, -0.01, -5}},
           {{c.Widget1, -1, 25, -25, d1, -4}},
           -4});
    c.Doc({true,
           0,
           QStringLiteral("LATE-1"),
           c.To + 1,
           c.Beta,
           c.Eur,
           d1,
           {{70, 0, 10}},
           {{c.Widget1, 1, 60, 60, d1, 6}},
           6});
    const int stranger = 424242;
    c.Doc({true,
           0,
           QStringLiteral("NOCONTACT-1"),
           c.To,
           stranger,
           c.Eur,
           d1,
           {{11, 0, 1}},
           {{c.Service, 1, 10, 10, d1, 1}},
           1});

    const TTradeFilter p = Period();
    const auto with = [&](auto change) {
        TTradeFilter f = p;
        change(f);
        return f;
    };
    const struct {
        const char* Name;
        TTradeFilter Filter;
    } cases[] = {
        {"period", p},
        {"first day", {c.From, c.From}},
        {"last day", {c.To, c.To}},
        {"day after", {c.To + 1, c.To + 1}},
        {"partner", with([&](TTradeFilter& f) { f.PartnerId = c.Alpha1; })},
        {"group", with([&](TTradeFilter& f) { f.PartnerGroupId = c.CustomerGroup1; })},
        {"department", with([&](TTradeFilter& f) { f.DivisionId = c.Department2; })},
        {"item", with([&](TTradeFilter& f) { f.ItemId = c.Widget1; })},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        std::map<QString, TTradePartnerRow> expected;
        for (const TTradeDocumentRow& d : TradeDocumentRows(Db(), S::Sales, k.Filter)) {
            TTradePartnerRow& e = expected[d.CurrencyCode + QLatin1Char('/') + d.CustomerNo];
            e.KmtaSumma += d.KmtaSumma.value_or(0);
            e.Kaibemaks += d.Kaibemaks.value_or(0);
            e.Ymardus += d.Ymardus.value_or(0);
            e.SummaKokku += d.SummaKokku.value_or(0);
            e.Myygikate += d.Myygikate.value_or(0);
        }
        std::map<QString, TTradeCurrencyTotal> footers;
        std::size_t coded = 0;
        for (const TTradePartnerRow& r : TradePartnerRows(Db(), S::Sales, k.Filter)) {
            TTradeCurrencyTotal& t = footers[r.CurrencyCode];
            ++t.Count;
            t.SummaKokku += r.SummaKokku;
            t.Myygikate += r.Myygikate;
            if (r.CurrencyCode.isEmpty())
                continue; // the document layout leaves out a missing currency row
            ++coded;
            const QString key = r.CurrencyCode + QLatin1Char('/') + r.CustNo;
            ASSERT_TRUE(expected.count(key)) << key.toStdString();
            const TTradePartnerRow& e = expected.at(key);
            EXPECT_NEAR(r.KmtaSumma, e.KmtaSumma, 0.001) << key.toStdString();
            EXPECT_NEAR(r.Kaibemaks, e.Kaibemaks, 0.001) << key.toStdString();
            EXPECT_NEAR(r.Ymardus, e.Ymardus, 0.001) << key.toStdString();
            EXPECT_NEAR(r.SummaKokku, e.SummaKokku, 0.001) << key.toStdString();
            EXPECT_NEAR(r.Myygikate, e.Myygikate, 0.001) << key.toStdString();
        }
        EXPECT_EQ(coded, expected.size());
        const auto totals = TradeTotals(Db(), S::Sales, 1, k.Filter);
        EXPECT_EQ(totals.size(), footers.size());
        for (const TTradeCurrencyTotal& t : totals) {
            EXPECT_EQ(t.Count, footers[t.CurrencyCode].Count) << t.CurrencyCode.toStdString();
            EXPECT_NEAR(t.SummaKokku, footers[t.CurrencyCode].SummaKokku, 0.001);
            EXPECT_NEAR(t.Myygikate, footers[t.CurrencyCode].Myygikate, 0.001);
        }
    }

    // Hand figures: Alpha1 over the year with its credit note of the first day, the stranger unnamed.
    std::map<int, TTradePartnerRow> rows;
    for (const TTradePartnerRow& r : TradePartnerRows(Db(), S::Sales, p))
        if (r.CurrencyCode == QLatin1String("EUR"))
            rows[r.PartnerId] = r;
    EXPECT_NEAR(rows[c.Alpha1].SummaKokku, 150 + 72 - 30, 0.001);
    EXPECT_NEAR(rows[c.Alpha1].Kaibemaks, 30 + 12 - 5, 0.001);
    EXPECT_NEAR(rows[c.Alpha1].Ymardus, 0.01 - 0.01, 0.001);
    EXPECT_NEAR(rows[c.Alpha1].Myygikate, 17 + 12 - 4, 0.001);
    EXPECT_NEAR(rows[c.Beta].SummaKokku, 36, 0.001) << "the invoice of the day after is not counted";
    ASSERT_TRUE(rows.count(stranger));
    EXPECT_EQ(rows[stranger].Company, QString());
    EXPECT_NEAR(rows[stranger].SummaKokku, 11, 0.001);

    // The item layout by partner group: the lines of Alpha1's and Beta's documents of the year, per
    // currency; the stranger's line is never counted.
    std::map<QString, double> items;
    for (const TTradeItemRow& r :
         TradeItemRows(Db(), S::Sales, with([&](TTradeFilter& f) { f.PartnerGroupId = c.CustomerGroup1; })))
        items[r.CurrencyCode] += r.Summa.value_or(0);
    EXPECT_EQ(items, (std::map<QString, double>{{"", 50}, {"EUR", 60 + 60 + 60 + 30 - 25}, {"USD", 10}}));
    double serviceEur = 0;
    for (const TTradeItemRow& r : TradeItemRows(Db(), S::Sales, p))
        if (r.ItemId == c.Service && r.CurrencyCode == QLatin1String("EUR"))
            serviceEur += r.Summa.value_or(0);
    EXPECT_NEAR(serviceEur, 60 + 30 + 10, 0.001);
}

INSTANTIATE_TEST_SUITE_P(Engines, SalesReportsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST(SalesReportRules, NumberCuttingAndArchiveBoundary)
{
    EXPECT_EQ(CutDocumentNumber(QStringLiteral("INV-2015-000123")), QStringLiteral("...15-000123"));
    EXPECT_EQ(CutDocumentNumber(QStringLiteral("INV-0000011")), QStringLiteral("INV-0000011"));
    EXPECT_EQ(CutDocumentNumber(QStringLiteral("INV-00000012")), QStringLiteral("...-00000012"));
    const TDateTime end = EncodeDate(2013, 12, 31);
    EXPECT_TRUE(TradePeriodRefused(end, end));
    EXPECT_TRUE(TradePeriodRefused(end - 1, end));
    EXPECT_FALSE(TradePeriodRefused(end + 1, end));
    EXPECT_FALSE(TradePeriodRefused(end, 0)) << "no archived period";
}

} // namespace
