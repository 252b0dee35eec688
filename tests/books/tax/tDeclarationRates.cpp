// The rates a declaration counts, on both engines: a new company of each country made from its
// template, a month of sales at every rate the template ships (a zero-rated sale to another member
// state and an export on invoice lines without an item, so without an item type), built from the
// shipped definition of its period and evaluated; the lines worked out by hand. A rate that no line
// of the period counts is named with its amount by the build; the rate changes are the boundaries.

#include "platform/db/uDatabase.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uDateTime.h"
#include "tax/uDeclarationCompute.h"
#include "tax/uDeclarationDefinitions.h"
#include "tax/uDeclarationReports.h"
#include "tests/support/tServerCompany.h"

#include <QDir>
#include <QMap>

#include <gtest/gtest.h>

namespace {

class DeclarationRatesTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void Start(const char* country)
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        FCountry = QLatin1String(country);
        company = std::make_unique<TEngineCompany>(GetParam(), FCountry);
        definitions = std::make_unique<TDatabase>();
        OpenDeclarationDefinitions(*definitions, QDir(TTempCompany::ProgramFolder())
                                                     .filePath(FCountry == QLatin1String("EE")
                                                                   ? QStringLiteral("Forms")
                                                                   : QStringLiteral("Forms_") + FCountry));
        revenue =
            Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) VALUES "
                                  "('R3000', 'R3000', 2, 0, 0)"));
        eu = Insert(QStringLiteral("INSERT INTO COMBO (Type, Value1, ValueFloat, CODE, Deleted) VALUES "
                                   "('country', 'DE', 1, 'DE', '-')"));
        abroad = Insert(QStringLiteral("INSERT INTO COMBO (Type, Value1, ValueFloat, CODE, Deleted) VALUES "
                                       "('country', 'US', 0, 'US', '-')"));
    }
    TDatabase& Db() { return company->Db(); }
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // The template's rate of that code.
    int Rate(const char* code)
    {
        const QVariant id = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM TAXES WHERE CODE = ?"),
                                               {QString::fromUtf8(code)});
        EXPECT_TRUE(id.isValid()) << "the template has no rate " << code;
        return id.toInt();
    }
    int AddRate(const char* code, double rate)
    {
        return Insert(QStringLiteral("INSERT INTO TAXES (CODE, NAME, TAX, SALESACCOUNTID, PURCHASEACCOUNTID, "
                                     "TAXTYPEID) VALUES (?, ?, ?, 0, 0, 1)"),
                      {QLatin1String(code), QLatin1String(code), rate});
    }
    // An invoice's turnover entry as the posting writes it; item type 0 is a line without an item.
    void Sale(const QString& date, int taxId, double amount, int country = 0, int itemType = 0)
    {
        const int batch = Insert(
            QStringLiteral("INSERT INTO BATCHES (NR, DATE, MODULEID, ISDELETED) VALUES (1, ?, 'M', 0)"),
            {date});
        Db().Execute(
            QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID, DEBIT, CREDIT, MODULEID, TAXID, "
                           "COUNTRY_ID, ARTICLETYPEID) VALUES (?, 1, ?, 0, ?, 'M', ?, ?, ?)"),
            {batch, revenue, amount, taxId, country ? QVariant(country) : QVariant(),
             itemType ? QVariant(itemType) : QVariant()});
    }
    TDeclarationBuildResult Build(TDateTime begin)
    {
        TDeclarationBuild build;
        build.Begin = begin;
        build.End = DateOf(EndOfTheMonth(begin));
        build.BaseCurrencyId = 1;
        build.Country = FCountry;
        const TDeclarationBuildResult result = BuildDeclarationFromDefinition(Db(), *definitions, build);
        TDeclarationEvaluation evaluation;
        evaluation.Begin = build.Begin;
        evaluation.End = build.End;
        EXPECT_EQ(EvaluateDeclarationLines(Db(), evaluation), std::nullopt);
        return result;
    }
    QMap<QString, double> Totals()
    {
        QMap<QString, double> totals;
        for (const QVariantList& row : Db().ExecuteRows(
                 QStringLiteral("SELECT LINENO, TOTALSUM FROM memory.MTAXDECLARATION_DETAILS"))) {
            const QString text = row.value(1).toString().trimmed();
            totals[row.value(0).toString()] = text.isEmpty() ? 0 : StrToFloatDef(text, -1e9);
        }
        return totals;
    }
    void ExpectTotals(const std::vector<std::pair<const char*, double>>& expected)
    {
        const auto totals = Totals();
        for (const auto& [line, value] : expected) {
            ASSERT_TRUE(totals.contains(QLatin1String(line))) << "no line " << line;
            EXPECT_NEAR(totals.value(QLatin1String(line)), value, 1e-9) << "line " << line;
        }
    }

    QString FCountry;
    std::unique_ptr<TEngineCompany> company;
    std::unique_ptr<TDatabase> definitions;
    int revenue = 0, eu = 0, abroad = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, DeclarationRatesTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// January 2026, by hand: 24 % 54.00 on line 1; 9 % 200 on line 2; 13 % 100 on line 2.1; 0 % to
// Germany 300 and to the USA 150 on lines without an item: line 3 = 450, 3.1 = 300, 3.1.1 = 300 (goods,
// as the zero rate says), 3.2 = 150; exempt 40 on line 8; the 25.00 without VAT on no line and named by
// nothing; 4 = 54 * 0.24 + 200 * 0.09 + 100 * 0.13 = 12.96 + 18 + 13 = 43.96 = 12.
TEST_P(DeclarationRatesTest, NewEstonianCompanyCountsEveryRateOfItsTemplate)
{
    Start("EE");
    const QString day = QStringLiteral("2026-01-15");
    Sale(day, Rate("24%"), 54);
    Sale(day, Rate("9%"), 200);
    Sale(day, Rate("13%"), 100);
    Sale(day, Rate("0%"), 300, eu);
    Sale(day, Rate("0%"), 150, abroad);
    Sale(day, Rate("Maksuvaba"), 40);
    Sale(day, Rate("KM-ta"), 25);
    Sale(QStringLiteral("2026-02-01"), Rate("24%"), 999); // the next month
    const TDeclarationBuildResult result = Build(EncodeDate(2026, 1, 1));
    EXPECT_EQ(result.DefinitionId, 16);
    EXPECT_TRUE(result.Uncounted.empty());
    ExpectTotals({{"1", 54},
                  {"1.1", 0},
                  {"2", 200},
                  {"2.1", 100},
                  {"3", 450},
                  {"3.1", 300},
                  {"3.1.1", 300},
                  {"3.2", 150},
                  {"4", 43.96},
                  {"5", 0},
                  {"8", 40},
                  {"12", 43.96}});
}

// A zero-rated sale to another member state on a line without an item is on line 3.1 and 3.1.1 in
// each Estonian set, the 2010 set's built-in amounts included; a service (item type 2) is on 3.1 only.
TEST_P(DeclarationRatesTest, ZeroRatedSaleWithoutAnItemTypeCountsWhereItsRatePutsIt)
{
    Start("EE");
    const int zero = Rate("0%");
    for (int year : {2013, 2019, 2026}) {
        SCOPED_TRACE(year);
        const QString day = QStringLiteral("%1-03-10").arg(year);
        Sale(day, zero, 300, eu);
        Sale(day, zero, 70, eu, 2);
        Sale(day, zero, 150, abroad);
        Build(EncodeDate(year, 3, 1));
        ExpectTotals({{"3", 520}, {"3.1", 370}, {"3.1.1", 300}, {"3.2", 150}});
    }
}

// The rate changes as boundaries: the last month of a set and the first of the next; a rate that no
// line of the month counts is named with its amount (all the month's sales at it) and left off the lines.
TEST_P(DeclarationRatesTest, RateThatNoLineCountsIsNamedWithItsAmount)
{
    struct TCase {
        const char* Country;
        int Year, Month;
        double Rate;
        const char* Line; // the line counting the rate; none: named as uncounted
        double Total;
    };
    const std::vector<TCase> cases = {
        {"EE", 2023, 12, 20, "1", 54},       {"EE", 2023, 12, 24, nullptr, 0},
        {"EE", 2024, 1, 22, "1.1", 54},      {"EE", 2024, 1, 20, nullptr, 0},
        {"FI", 2024, 8, 24, "301", 12.96},   {"FI", 2024, 8, 25.5, nullptr, 0},
        {"FI", 2024, 9, 25.5, "301", 13.77}, {"FI", 2024, 9, 24, nullptr, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2-%3 at %4")
                         .arg(c.Country)
                         .arg(c.Year)
                         .arg(c.Month)
                         .arg(c.Rate)
                         .toStdString());
        Start(c.Country);
        const int rate = AddRate("T-RATE", c.Rate);
        Sale(QStringLiteral("%1-%2-05").arg(c.Year).arg(c.Month, 2, 10, QLatin1Char('0')), rate, 50);
        Sale(QStringLiteral("%1-%2-06").arg(c.Year).arg(c.Month, 2, 10, QLatin1Char('0')), rate, 4.005);
        const TDeclarationBuildResult result = Build(EncodeDate(c.Year, c.Month, 1));
        if (c.Line) {
            EXPECT_TRUE(result.Uncounted.empty());
            ExpectTotals({{c.Line, c.Total}});
        } else {
            ASSERT_EQ(result.Uncounted.size(), 1u);
            EXPECT_EQ(result.Uncounted[0].Code, QStringLiteral("T-RATE"));
            EXPECT_DOUBLE_EQ(result.Uncounted[0].Rate, c.Rate);
            EXPECT_DOUBLE_EQ(result.Uncounted[0].Amount, 54.01); // 54.005, a half cent away from zero
        }
    }
}

// The Finnish monitoring report's first two columns are the turnover at the general rate and at the
// reduced rates of the entry's day, as lines 301 and 302 + 303 of the period's definition count them;
// a rate of another period is in neither.
TEST_P(DeclarationRatesTest, FinnishMonitoringReportColumnsAreThePeriodsRates)
{
    Start("FI");
    struct TCase {
        int Year, Month;
        double General, Reduced1, Reduced2, Other;
    };
    const TCase cases[] = {{2012, 3, 23, 13, 9, 24},
                           {2020, 3, 24, 14, 10, 23},
                           {2024, 8, 24, 14, 10, 25.5},
                           {2024, 9, 25.5, 14, 10, 24}};
    QMap<double, int> rates;
    for (double rate : {23.0, 13.0, 9.0, 24.0, 14.0, 10.0, 25.5})
        rates[rate] = AddRate(QStringLiteral("FI%1").arg(rate).toLatin1().constData(), rate);
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-%2").arg(c.Year).arg(c.Month).toStdString());
        const TDateTime begin = EncodeDate(c.Year, c.Month, 1);
        const TDateTime end = DateOf(EndOfTheMonth(begin));
        const QString day = QStringLiteral("%1-%2-10").arg(c.Year).arg(c.Month, 2, 10, QLatin1Char('0'));
        Sale(day, rates[c.General], 100);
        Sale(day, rates[c.Reduced1], 20);
        Sale(day, rates[c.Reduced2], 3);
        Sale(day, rates[c.Other], 1000);
        const TDefinitionMonitoring m =
            RunDefinitionMonitoring(Db(), CoveringDefinitionRow(*definitions, begin, end), begin, end, 1, {});
        double general = 0, reduced = 0;
        for (const TDefinitionMonitoringRow& r : m.Rows) {
            general += r.Sums[0];
            reduced += r.Sums[1];
        }
        EXPECT_NEAR(general, 100, 1e-9);
        EXPECT_NEAR(reduced, 23, 1e-9);
        DropDefinitionMonitoringTables(Db(), true);
    }
}

} // namespace
