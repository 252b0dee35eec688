#include "app/uProfitFigures.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "app/uData.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/uCompanyFixture.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace {

TDateTime Day(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// An Estonian company with three financial years around the euro changeover (1 January 2011) and a
// journal that holds every kind of entry the changeover rules tell apart.
class ProfitFiguresTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetClockForTests(Day(2012, 6, 30) + EncodeTime(12, 0, 0, 0));
        MakeCompany();
        Db().Execute(QStringLiteral("DELETE FROM PERIODS"));
        for (int year : {2010, 2011, 2012})
            Db().Execute(
                QStringLiteral("INSERT INTO PERIODS (CODE, START, FINISH, ACTIVE, transactionid) "
                               "VALUES (?, ?, ?, 1, 0)"),
                {QString::number(year), DateToIsoText(Day(year, 1, 1)), DateToIsoText(Day(year, 12, 31))});
        eur = Id(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'"));
        eek = Id(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EEK'"));
        usd = Id(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'USD'"));
        revenue = Id(QStringLiteral("SELECT MIN(ID) FROM ACCOUNTS WHERE TYPEID = 2 AND ISPARENT = 0"));
        cost = Id(QStringLiteral("SELECT MIN(ID) FROM ACCOUNTS WHERE TYPEID = 3 AND ISPARENT = 0"));
        previousId = Id(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = 'pppa'"));
        const TProfitAccountCodes codes = ReadProfitAccountCodes(Db());
        cppa = codes.Current;
        pppa = codes.Previous;

        // Kroons before the changeover, with their euro copies at rate 1.
        Entry(Day(2010, 6, 15), revenue, eek, 1, 0, 1564.66);
        Entry(Day(2010, 6, 15), revenue, eur, 1, 0, 100);
        Entry(Day(2010, 9, 1), cost, eek, 1, 312.93, 0);
        Entry(Day(2010, 9, 1), cost, eur, 1, 20, 0);
        // Euros after it, a dollar bill (40 euros), an archive entry at rate -1.
        Entry(Day(2011, 3, 10), revenue, eur, 1, 0, 200);
        Entry(Day(2011, 3, 10), cost, usd, 0.8, 40, 0, 50, 0);
        Entry(Day(2011, 12, 31), revenue, eur, -1, 10, 0);
        Entry(Day(2011, 5, 5), revenue, eur, 1, 0, 7, 0, 7, 2);
        Entry(Day(2011, 5, 5), revenue, eur, 1, 0, 999, 0, 999, 1, 5); // a metadata batch
        Entry(Day(2012, 1, 1), revenue, eur, 1, 0, 50);
        Entry(Day(2012, 2, 1), revenue, eur, 1, 0, 300);
        Entry(Day(2012, 2, 1), cost, eur, 1, 100, 0);
        // The previous-period profit account's own postings.
        Entry(Day(2011, 1, 1), previousId, eur, 1, 0, 1000);
        Entry(Day(2012, 1, 1), previousId, eur, 1, 5, 0);

        rules.Country = QStringLiteral("EE");
        rules.EuroDate = Day(2011, 1, 1);
        rules.BaseCurrencyCode = [this](TDateTime d) {
            return rules.Country == QLatin1String("EE") && d < Day(2011, 1, 1) ? QStringLiteral("EEK")
                                                                               : QStringLiteral("EUR");
        };
        rules.OnStatement = [this](const QString& sql, const QVariantList& params) {
            QStringList values;
            for (const QVariant& v : params)
                values << v.toString();
            statements << sql + QStringLiteral(" | ") + values.join(QLatin1Char(','));
        };
    }
    void TearDown() override { ResetClockForTests(); }

    virtual void MakeCompany() { company = std::make_unique<TTempCompany>(QStringLiteral("EE")); }
    virtual TDatabase& Db() { return company->Db(); }
    int Id(const QString& sql) { return Db().ExecuteScalar(sql).toInt(); }

    // One batch with one entry; the document-currency amounts default to the base amounts.
    void Entry(TDateTime date, int account, int currency, double rate, double debit, double credit,
               double debitCurrency = -1, double creditCurrency = -1, int division = 1, int metadata = 0)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO BATCHES (BATCHCODEID, NR, DATE, METADATAID, MODULEID, CURRENCYID, "
                           "CURRENCYRATE) VALUES (1, 1, ?, ?, 'P', ?, ?)"),
            {DateToIsoText(date), metadata, currency, rate});
        Db().Execute(
            QStringLiteral(
                "INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, CURRENCYRATE, "
                "DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT) VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {Db().LastInsertId(), account, division, currency, rate,
             debitCurrency < 0 ? debit : debitCurrency, creditCurrency < 0 ? credit : creditCurrency, debit,
             credit});
    }

    double Balance(const QString& code, TDateTime d1, TDateTime d2, int kind, int currency, int division = 0)
    {
        return GetAccountBalance(Db(), rules, code, division, d1, d2, kind, currency);
    }

    std::unique_ptr<TTempCompany> company;
    TProfitRules rules;
    QStringList statements;
    int eur = 0, eek = 0, usd = 0, revenue = 0, cost = 0, previousId = 0;
    QString cppa, pppa;
};

// Each amount counts once in the currency asked for: kroons alone, or euros (their copies at rate 1
// before the changeover, rate -1 archive entries, other currencies' base amounts after it).
TEST_F(ProfitFiguresTest, ProfitAcrossTheEuroChangeoverCountsEachAmountOnce)
{
    struct Case {
        const char* Name;
        bool Previous;
        TDateTime D1, D2;
        int Kind;
        const char* Currency;
        int Division;
        double Result;
    };
    const Case cases[] = {
        // The current year in euros: 200 + 7 - 10 revenue, 40 cost; the metadata batch never counts.
        {"cppa 2011 EUR", false, Day(2011, 1, 1), Day(2011, 12, 31), 1, "EUR", 0, 157},
        {"cppa 2011 EUR division 2", false, Day(2011, 1, 1), Day(2011, 12, 31), 1, "EUR", 2, 7},
        {"cppa 2011 EUR end excluded", false, Day(2011, 1, 1), Day(2011, 12, 31), 6, "EUR", 0, 167},
        {"cppa 2011 debit", false, Day(2011, 1, 1), Day(2011, 12, 31), 2, "EUR", 0, 50},
        {"cppa 2011 credit", false, Day(2011, 1, 1), Day(2011, 12, 31), 3, "EUR", 0, 207},
        // 2010 in kroons leaves the euro copies out; in euros only they count.
        {"cppa 2010 EEK", false, Day(2010, 1, 1), Day(2010, 12, 31), 1, "EEK", 0, 1251.73},
        {"cppa 2010 EUR", false, Day(2010, 1, 1), Day(2010, 12, 31), 1, "EUR", 0, 80},
        {"cppa 2010 EUR end excluded", false, Day(2010, 1, 1), Day(2010, 12, 31), 6, "EUR", 0, 80},
        // Across the changeover in euros: the copies, the euros and the archive entry.
        {"cppa 2010-2011 EUR", false, Day(2010, 1, 1), Day(2011, 12, 31), 1, "EUR", 0, 277},
        {"cppa 2012 EUR end excluded", false, Day(2012, 1, 1), Day(2012, 6, 30), 6, "EUR", 0, 250},
        // Everything before 2012 in euros (307 - 10 revenue, 20 + 40 cost) and the account's own
        // postings up to the report date (1000 - 5) or before the window (1000).
        {"pppa 2012 EUR to date", true, Day(2012, 1, 1), Day(2012, 6, 30), 7, "EUR", 0, 1232},
        {"pppa 2012 EUR opening", true, Day(2012, 1, 1), Day(2012, 6, 30), 1, "EUR", 0, 1237},
        {"pppa 2012 EUR with the end excluded", true, Day(2012, 1, 1), Day(2012, 6, 30), 6, "EUR", 0, 245},
        {"pppa 2012 own debit", true, Day(2012, 1, 1), Day(2012, 6, 30), 4, "EUR", 0, 5},
        {"pppa 2012 own credit", true, Day(2012, 1, 1), Day(2012, 6, 30), 5, "EUR", 0, 0},
        {"cppa own debit is none", false, Day(2012, 1, 1), Day(2012, 6, 30), 4, "EUR", 0, 0},
        // Everything before 2011 in kroons; the euro posting of 2011 is no kroon amount.
        {"pppa 2011 EEK to date", true, Day(2011, 1, 1), Day(2011, 6, 30), 7, "EEK", 0, 1251.73},
        {"pppa 2011 EEK opening", true, Day(2011, 1, 1), Day(2011, 6, 30), 1, "EEK", 0, 1251.73},
        {"an unknown kind", false, Day(2011, 1, 1), Day(2011, 12, 31), 9, "EUR", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int currency = QLatin1String(c.Currency) == QLatin1String("EUR") ? eur : eek;
        EXPECT_NEAR(Balance(c.Previous ? pppa : cppa, c.D1, c.D2, c.Kind, currency, c.Division), c.Result,
                    1e-9);
    }
}

TEST_F(ProfitFiguresTest, StatementTextsOfTheChangeoverForms)
{
    Balance(pppa, Day(2012, 1, 1), Day(2012, 6, 30), 7, eur);
    ASSERT_EQ(statements.size(), 3);
    const QString euroWindow = QStringLiteral(
        "((batches.\"DATE\" <= :U and (((entries.currencyrate = 1 or entries.currencyrate = -1) and "
        "entries.currencyid = :E and batches.\"DATE\" >= :X) or (entries.currencyrate = 1 and "
        "entries.currencyid = :E "
        "and batches.\"DATE\" < :X))) or (batches.\"DATE\" >= :X and batches.\"DATE\" <= :U and "
        "COALESCE(entries.currencyid, 0) <> :E)) and not (COALESCE(entries.currencyid, 0) = :K and "
        "COALESCE(entries.currencyrate, 0) = 1)))");
    EXPECT_EQ(
        statements[0],
        QStringLiteral(
            "select sum(entries.debit) as debit, sum(entries.credit) as credit from entries join batches "
            "on (entries.batchid = batches.id) join accounts on (entries.accountid = accounts.id) where "
            "accounts.typeid = 2 and (batches.metadataid IS NULL or batches.metadataid = 0) and "
            "((batches.\"DATE\" >= :L and ") +
            euroWindow + QStringLiteral(" | 1900-01-01,2011-12-31,%1,2011-01-01,%2").arg(eur).arg(eek));
    // The account's own postings: the same window on a date the planner does not take first.
    QString ownWindow = euroWindow;
    ownWindow.replace(QStringLiteral("batches.\"DATE\""),
                      QStringLiteral("COALESCE(batches.\"DATE\", batches.\"DATE\")"));
    EXPECT_EQ(
        statements[2],
        QStringLiteral(
            "select sum(entries.debit) as debit, sum(entries.credit) as credit from entries join batches "
            "on (batches.id = entries.batchid) join accounts on (accounts.id = entries.accountid) where "
            "((COALESCE(batches.\"DATE\", batches.\"DATE\") > :L and ") +
            ownWindow +
            QStringLiteral(
                " and accounts.code = :CODE and (batches.metadataid IS NULL or batches.metadataid = 0) "
                "| 1900-01-01,2012-06-30,%1,2011-01-01,%2,%3")
                .arg(eur)
                .arg(eek)
                .arg(pppa));

    // A window that starts before the changeover, in euros as a document currency.
    statements.clear();
    Balance(cppa, Day(2010, 1, 1), Day(2011, 12, 31), 1, eur, 3);
    EXPECT_EQ(statements[1],
              QStringLiteral(
                  "select sum(entries.debitcurrency) as debit, sum(entries.creditcurrency) as credit from "
                  "entries join batches on (entries.batchid = batches.id) join accounts on "
                  "(entries.accountid = accounts.id) where accounts.typeid = 3 and (batches.metadataid IS "
                  "NULL or batches.metadataid = 0) and ((batches.\"DATE\" <= :U and batches.\"DATE\" >= :L) "
                  "and ((entries.currencyrate = 1 or entries.currencyrate = -1) and entries.currencyid = "
                  ":E)) and entries.currencyid = :C and entries.divisionid = :DIV "
                  "| 2011-12-31,2010-01-01,%1,%1,3")
                  .arg(eur));

    // From the changeover on: the plain window and the changeover's own bound.
    statements.clear();
    Balance(cppa, Day(2011, 1, 1), Day(2011, 12, 31), 6, eur);
    EXPECT_TRUE(statements[0].endsWith(
        QStringLiteral(" and ((batches.\"DATE\" >= :L and batches.\"DATE\" < :U and batches.\"DATE\" >= :X)) "
                       "| 2011-01-01,2011-12-31,2011-01-01")));
}

// Outside Estonia the window is plain: every entry in it counts, whatever its currency and rate.
TEST_F(ProfitFiguresTest, OutsideEstoniaThePlainWindow)
{
    rules.Country = QStringLiteral("FI");
    EXPECT_NEAR(Balance(cppa, Day(2010, 1, 1), Day(2010, 12, 31), 1, eur), 1564.66 + 100 - 312.93 - 20, 1e-9);
    EXPECT_NEAR(Balance(cppa, Day(2011, 1, 1), Day(2011, 12, 31), 6, eur, 2), 7, 1e-9);
    ASSERT_FALSE(statements.isEmpty());
    EXPECT_TRUE(statements.last().endsWith(
        QStringLiteral(" and batches.\"DATE\" >= :L and batches.\"DATE\" < :U and entries.divisionid = :DIV "
                       "| 2011-01-01,2011-12-31,2")));
    // The previous-period profit account of the first year has no earlier period: its window is the
    // open start alone, and its own postings before the window start.
    EXPECT_NEAR(Balance(pppa, Day(2010, 3, 1), Day(2010, 6, 30), 1, eur), 0, 1e-9);
}

// A window open at its start, in a currency that is neither of the changeover's, still ends at its
// upper bound.
TEST_F(ProfitFiguresTest, AnOpenWindowInAnotherCurrencyKeepsItsUpperBound)
{
    Balance(pppa, Day(2011, 1, 1), Day(2011, 6, 30), 8, usd);
    ASSERT_EQ(statements.size(), 3);
    EXPECT_TRUE(statements[0].endsWith(
        QStringLiteral("and ((batches.\"DATE\" >= :L and batches.\"DATE\" <= :U)) | 1900-01-01,2010-12-31")));
}

TEST_F(ProfitFiguresTest, BalancedBooksGiveExactlyZero)
{
    auto company2 = std::make_unique<TTempCompany>(QStringLiteral("FI"), 2014);
    company.swap(company2);
    revenue = Id(QStringLiteral("SELECT MIN(ID) FROM ACCOUNTS WHERE TYPEID = 2 AND ISPARENT = 0"));
    cost = Id(QStringLiteral("SELECT MIN(ID) FROM ACCOUNTS WHERE TYPEID = 3 AND ISPARENT = 0"));
    rules.Country = QStringLiteral("FI");
    for (int account : {revenue, cost}) {
        Entry(Day(2014, 3, 1), account, eur, 1, 0.1, 0);
        Entry(Day(2014, 3, 1), account, eur, 1, 0.2, 0);
        Entry(Day(2014, 3, 2), account, eur, 1, 0, 0.3);
    }
    const QString current = ReadProfitAccountCodes(Db()).Current;
    EXPECT_EQ(Balance(current, Day(2014, 1, 1), Day(2014, 12, 31), 1, eur), 0.0);
    // Kind 6 keeps the residue of the binary sums.
    EXPECT_NE(Balance(current, Day(2014, 1, 1), Day(2014, 12, 31), 6, eur), 0.0);
}

TEST_F(ProfitFiguresTest, PeriodsResultOfTheCurrentAndThePreviousPeriods)
{
    struct Case {
        const char* Name;
        const char* Country;
        bool Previous;
        TDateTime Date;
        double Result;
    };
    const Case cases[] = {
        // The whole period, metadata batches included.
        {"cppa 2011", "EE", false, Day(2011, 6, 30), 200 + 7 + 999 - 10 - 40},
        {"cppa 2011 plain", "FI", false, Day(2011, 6, 30), 200 + 7 + 999 - 10 - 40},
        // Before the changeover in kroons: the euro copies left out.
        {"cppa 2010", "EE", false, Day(2010, 6, 30), 1564.66 - 312.93},
        // Everything before 2012 in euros; 2012's own entries, its first day included, stay out.
        {"pppa 2012", "EE", true, Day(2012, 3, 1), 100 + 200 - 10 + 7 + 999 - 20 - 40},
        {"pppa 2012 plain", "FI", true, Day(2012, 3, 1),
         1564.66 + 100 + 200 - 10 + 7 + 999 - 312.93 - 20 - 40},
        {"pppa 2011", "EE", true, Day(2011, 1, 1), 0 + 100 - 20},
        {"pppa 2010", "EE", true, Day(2010, 5, 1), 0},
        {"no period", "EE", false, Day(2009, 5, 1), 0},
        {"the empty date", "EE", false, EmptyDate, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        rules.Country = QLatin1String(c.Country);
        EXPECT_NEAR(GetPeriodsResult(Db(), rules, c.Previous ? pppa : cppa, c.Date), c.Result, 1e-9);
    }
    statements.clear();
    EXPECT_EQ(GetPeriodsResult(Db(), rules, QStringLiteral("1000"), Day(2011, 6, 30)), 0);
    EXPECT_TRUE(statements.isEmpty());
}

// The profit accounts' codes are read on every call: a changed setting counts at once.
TEST_F(ProfitFiguresTest, AChangedProfitAccountSettingCountsAtOnce)
{
    const double before = Balance(pppa, Day(2012, 1, 1), Day(2012, 6, 30), 4, eur);
    EXPECT_EQ(before, 5);
    Db().Execute(QStringLiteral("UPDATE USERSETTINGS SET VALUE = ? WHERE NAME = 'pppa'"), {revenue});
    EXPECT_NE(ReadProfitAccountCodes(Db()).Previous, pppa);
    EXPECT_EQ(Balance(pppa, Day(2012, 1, 1), Day(2012, 6, 30), 4, eur), 0);
}

// The same journal on either engine, with an asset and a liability entry of the second department.
class ProfitBatchTest : public ProfitFiguresTest, public ::testing::WithParamInterface<TCompanyEngine> {
protected:
    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        ProfitFiguresTest::SetUp();
    }
    void MakeCompany() override { engine = std::make_unique<TEngineCompany>(GetParam()); }
    TDatabase& Db() override { return engine->Db(); }
    std::unique_ptr<TEngineCompany> engine;
};

// The batch gives every figure the one-account routine gives: accounts of every type, a summary
// account, both profit accounts and a code outside the chart, every kind, over windows before, across
// and after the changeover and open at the start, in kroons, euros and dollars, for all departments
// and for one.
TEST_P(ProfitBatchTest, EveryFigureEqualsTheOneAccountRoutine)
{
    const auto codeOf = [this](const char* where) {
        return Db()
            .ExecuteScalar(
                QStringLiteral("SELECT MIN(CODE) FROM ACCOUNTS WHERE %1").arg(QLatin1String(where)))
            .toString();
    };
    const int asset = Id(QStringLiteral("SELECT MIN(ID) FROM ACCOUNTS WHERE TYPEID = 0 AND ISPARENT = 0"));
    const int liability =
        Id(QStringLiteral("SELECT MIN(ID) FROM ACCOUNTS WHERE TYPEID = 1 AND ISPARENT = 0"));
    Entry(Day(2011, 3, 10), asset, eur, 1, 70, 0, -1, -1, 2);
    Entry(Day(2011, 3, 10), liability, eur, 1, 0, 70, -1, -1, 2);
    QStringList codes = {codeOf("TYPEID = 0 AND ISPARENT = 0"),
                         codeOf("TYPEID = 1 AND ISPARENT = 0"),
                         codeOf("TYPEID = 2 AND ISPARENT = 0"),
                         codeOf("TYPEID = 3 AND ISPARENT = 0"),
                         codeOf("ISPARENT = 1"),
                         cppa,
                         pppa,
                         QStringLiteral("no such account")};
    ASSERT_FALSE(codes.contains(QString()));
    codes.removeDuplicates();
    std::vector<TAccountBalanceAsk> asks;
    for (const QString& code : codes)
        for (int kind = 0; kind <= 9; ++kind)
            asks.push_back({code, kind});
    const std::pair<TDateTime, TDateTime> windows[] = {{Day(2010, 3, 1), Day(2010, 6, 30)},
                                                       {Day(2010, 1, 1), Day(2011, 12, 31)},
                                                       {Day(2011, 1, 1), Day(2011, 12, 31)},
                                                       {Day(2012, 1, 1), Day(2012, 6, 30)},
                                                       {OpenWindowStart(), Day(2011, 6, 30)}};
    for (const auto& [d1, d2] : windows)
        for (const int currency : {eek, eur, usd})
            for (const int division : {0, 2}) {
                SCOPED_TRACE(QStringLiteral("%1 - %2 currency %3 department %4")
                                 .arg(DateToIsoText(d1), DateToIsoText(d2))
                                 .arg(currency)
                                 .arg(division)
                                 .toStdString());
                const TAccountBalances batch =
                    GetAccountBalances(Db(), rules, asks, division, d1, d2, currency);
                ASSERT_EQ(batch.size(), asks.size());
                for (const TAccountBalanceAsk& ask : asks) {
                    const double one = Balance(ask.Code, d1, d2, ask.Kind, currency, division);
                    EXPECT_NEAR(batch.at({ask.Code, ask.Kind}), one, 1e-9)
                        << ask.Code.toStdString() << " kind " << ask.Kind;
                    EXPECT_EQ(TData::RoundCents(batch.at({ask.Code, ask.Kind})), TData::RoundCents(one));
                }
            }

    // The whole chart costs what one account costs: the ordinary accounts share one statement, the
    // previous-period profit account adds its widened window and its own postings.
    asks.clear();
    for (const QVariantList& r : Db().ExecuteRows(QStringLiteral("SELECT CODE FROM ACCOUNTS")))
        asks.push_back({r.value(0).toString(), 1});
    statements.clear();
    const TAccountBalances chart =
        GetAccountBalances(Db(), rules, asks, 0, Day(2012, 1, 1), Day(2012, 6, 30), eur);
    EXPECT_EQ(statements.size(), 3);
    EXPECT_NEAR(chart.at({cppa, 1}), 250, 1e-9);
    EXPECT_NEAR(chart.at({pppa, 1}), 1237, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Engines, ProfitBatchTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
