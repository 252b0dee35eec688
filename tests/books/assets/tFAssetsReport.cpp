// The fixed-asset report's figures on both engines: one fixture of assets and runs around a period,
// each asset's ten amounts by hand, the account it is shown under, the sums per account, and the
// two refusals at their limits.

#include "assets/uFAssetsReport.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>
#include <map>

namespace fassets_report_test {

const QString Suffix = QStringLiteral("_t");

class FAssetsReportTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        if (IsSkipped())
            return;
        Db().ExecuteScript(
            QStringLiteral("DELETE FROM FASSETS; DELETE FROM AMORT; DELETE FROM AMORTDETAIL;"));
        Machines = Account("2110", "Machinery");
        Vehicles = Account("2120", "Vehicles");
        // Runs: Jan-Feb before, Mar-Apr across the start, May inside, Jun-Jul across the end.
        Run[0] = AddRun("2014-01-01", "2014-02-28");
        Run[1] = AddRun("2014-03-01", "2014-04-30");
        Run[2] = AddRun("2014-05-01", "2014-05-31");
        Run[3] = AddRun("2014-06-01", "2014-07-31");

        const int lathe = Asset("Lathe", "2013-06-01", "2014-05-15", 1200, 100, Machines);
        Line(0, lathe, 20, Machines);
        Line(1, lathe, 20, Machines);
        Line(2, lathe, 20, Machines);
        const int van = Asset("Van", "2014-04-10", nullptr, 3000, 50, Machines, "2014-05-01");
        Line(2, van, 30, Machines);
        // Its account moves in the last month: shown under the new one.
        const int truck = Asset("Truck", "2013-01-01", nullptr, 5000, 0, Vehicles);
        Line(0, truck, 100.10, Machines);
        Line(1, truck, 100.20, Machines);
        Line(2, truck, 50, Machines);
        Line(3, truck, 60, Vehicles);
        Asset("Chair", "2014-02-01", nullptr, 400, 10, Machines); // no run line at all
        const int gift = Asset("Gift", "2013-05-01", nullptr, 0, 0, Vehicles);
        Line(0, gift, 15, Vehicles);
        // Absent: written off before, acquired after, no acquisition date, started before the euro.
        const int desk = Asset("Old desk", "2012-01-01", "2014-03-15", 700, 0, Machines);
        Line(0, desk, 70, Machines);
        Asset("Future press", "2014-07-05", nullptr, 900, 0, Machines);
        Asset("Undated", nullptr, nullptr, 900, 0, Machines);
        Asset("Pre-euro", "2010-05-01", nullptr, 800, 0, Machines, "2010-06-01");
    }
    int Account(const char* code, const char* name)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES (?, ?, 1, 0)"),
            {QLatin1String(code), QLatin1String(name)});
        return int(Db().LastInsertId());
    }
    int AddRun(const char* start, const char* end)
    {
        Db().Execute(QStringLiteral("INSERT INTO AMORT (PeriodStart, PeriodEnd, TOTALSUM) VALUES (?, ?, 0)"),
                     {QLatin1String(start), QLatin1String(end)});
        return int(Db().LastInsertId());
    }
    int Asset(const char* name, const char* purchased, const char* ended, double price, double priceStart,
              int account, const char* start = "2013-01-01")
    {
        const auto date = [](const char* d) { return d ? QVariant(QLatin1String(d)) : QVariant(); };
        Db().Execute(
            QStringLiteral("INSERT INTO FASSETS (NAME, PURCHASED, START, \"END\", PRICE, PRICESTART, "
                           "ASSETACCOUNTID) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {QLatin1String(name), date(purchased), date(start), date(ended), price, priceStart, account});
        return int(Db().LastInsertId());
    }
    void Line(int run, int asset, double amount, int account)
    {
        Db().Execute(QStringLiteral("INSERT INTO AMORTDETAIL (AMORTID, ASSETID, PERIODSUM, ASSETACCOUNTID) "
                                    "VALUES (?, ?, ?, ?)"),
                     {Run[run], asset, amount, account});
    }
    TFAssetsReportQuery Query(const char* start = "2014-04-01", const char* end = "2014-06-30")
    {
        TFAssetsReportQuery q;
        q.Start = QDate::fromString(QLatin1String(start), Qt::ISODate);
        q.End = QDate::fromString(QLatin1String(end), Qt::ISODate);
        q.Estonian = true;
        return q;
    }
    static QString Amounts(const TFAssetsReportAmounts& a)
    {
        QStringList cells;
        for (double v : {a.CostStart, a.Additions, a.Disposals, a.CostEnd, a.DeprStart, a.DeprPeriod,
                         a.DeprDisposed, a.DeprEnd, a.ValueStart, a.ValueEnd})
            cells << QString::number(v, 'f', 2);
        return cells.join(QLatin1Char(' '));
    }
    QStringList Lines(const TFAssetsReportQuery& q)
    {
        BuildFAssetsReport(Db(), q, Suffix);
        QStringList out;
        for (const TFAssetsReportLine& l : FAssetsReportLines(Db(), Suffix))
            out << l.AccountCode + QLatin1Char('|') + l.Name + QLatin1Char('|') + Amounts(l.Amounts);
        return out;
    }
    void TearDown() override
    {
        if (company)
            DropFAssetsReportTables(Db(), Suffix);
        EngineCompanyTest::TearDown();
    }
    int Machines = 0, Vehicles = 0;
    int Run[4] = {};
};

TEST_P(FAssetsReportTest, FiguresOfEachAssetByHand)
{
    // cost: start, added, disposed, end | depreciation: start, period, disposed, end | value: start, end
    EXPECT_EQ(
        Lines(Query()),
        (QStringList{
            // No run line: under no account; its carried-in 10.00 is depreciation at the start.
            QStringLiteral("|Chair|400.00 0.00 0.00 400.00 10.00 0.00 0.00 10.00 390.00 390.00"),
            // Written off inside: cost out again, all depreciation with its carried-in 100 given
            // back, 0 at the end; Mar-Apr across the start counts at the start.
            QStringLiteral("2110|Lathe|1200.00 0.00 1200.00 0.00 140.00 20.00 160.00 0.00 1060.00 0.00"),
            // Acquired inside: an addition; its carried-in 50 is depreciation of the period.
            QStringLiteral("2110|Van|0.00 3000.00 0.00 3000.00 0.00 80.00 0.00 80.00 0.00 2920.00"),
            // No cost at the start: value 0 there, though depreciated.
            QStringLiteral("2120|Gift|0.00 0.00 0.00 0.00 15.00 0.00 0.00 15.00 0.00 0.00"),
            // Under the last month's account; Jun-Jul across the end counts nowhere.
            QStringLiteral("2120|Truck|5000.00 0.00 0.00 5000.00 200.30 50.00 0.00 250.30 4799.70 4749.70"),
        }));
}

TEST_P(FAssetsReportTest, SummaryRowsAreTheSumsOfTheDetail)
{
    BuildFAssetsReport(Db(), Query(), Suffix);
    std::map<int, TFAssetsReportAmounts> sums;
    for (const TFAssetsReportLine& l : FAssetsReportLines(Db(), Suffix)) {
        TFAssetsReportAmounts& s = sums[l.AccountId];
        double* to[] = {&s.CostStart,  &s.Additions,    &s.Disposals, &s.CostEnd,    &s.DeprStart,
                        &s.DeprPeriod, &s.DeprDisposed, &s.DeprEnd,   &s.ValueStart, &s.ValueEnd};
        const double from[] = {l.Amounts.CostStart,    l.Amounts.Additions, l.Amounts.Disposals,
                               l.Amounts.CostEnd,      l.Amounts.DeprStart, l.Amounts.DeprPeriod,
                               l.Amounts.DeprDisposed, l.Amounts.DeprEnd,   l.Amounts.ValueStart,
                               l.Amounts.ValueEnd};
        for (int k = 0; k < 10; ++k)
            *to[k] += from[k];
    }
    const std::vector<TFAssetsReportAccount> accounts = FAssetsReportAccounts(Db(), Suffix);
    QStringList infos;
    for (const TFAssetsReportAccount& a : accounts) {
        infos << a.AccountInfo;
        EXPECT_EQ(Amounts(a.Amounts), Amounts(sums[a.AccountId])) << a.AccountInfo.toStdString();
    }
    EXPECT_EQ(infos,
              (QStringList{QString(), QStringLiteral("2110 Machinery"), QStringLiteral("2120 Vehicles")}));
    EXPECT_EQ(Amounts(accounts[2].Amounts),
              QStringLiteral("5000.00 0.00 0.00 5000.00 215.30 50.00 0.00 265.30 4799.70 4749.70"));
}

TEST_P(FAssetsReportTest, AChosenAccountIsTheAssetsOwn)
{
    TFAssetsReportQuery q = Query();
    q.AccountId = Vehicles;
    EXPECT_EQ(Lines(q).size(), 2);
    EXPECT_TRUE(Lines(q).join(QLatin1Char(' ')).contains(QLatin1String("|Gift|")));
    // Outside Estonia the asset started before the changeover is listed as well.
    q = Query();
    q.Estonian = false;
    EXPECT_TRUE(Lines(q).join(QLatin1Char(' ')).contains(QLatin1String("|Pre-euro|")));
    EXPECT_FALSE(Lines(Query()).join(QLatin1Char(' ')).contains(QLatin1String("|Pre-euro|")));
}

TEST_P(FAssetsReportTest, RefusalsAtTheirLimits)
{
    struct Case {
        const char* Start;
        const char* End;
        bool Estonian;
        TFAssetsReportRefusal Refusal;
    };
    const Case cases[] = {
        {"2010-12-31", "2014-06-30", true, TFAssetsReportRefusal::BeforeEuro},
        {"2011-01-01", "2014-06-30", true, TFAssetsReportRefusal::None},
        {"2010-12-31", "2014-06-30", false, TFAssetsReportRefusal::None},
        {"2014-04-01", "2014-07-31", true, TFAssetsReportRefusal::None}, // the end of the latest run
        {"2014-04-01", "2014-08-01", true, TFAssetsReportRefusal::NoRuns},
    };
    for (const Case& c : cases) {
        TFAssetsReportQuery q = Query(c.Start, c.End);
        q.Estonian = c.Estonian;
        EXPECT_EQ(CheckFAssetsReport(Db(), q), c.Refusal) << c.Start << " " << c.End;
    }
    Db().Execute(QStringLiteral("DELETE FROM AMORT"));
    EXPECT_EQ(CheckFAssetsReport(Db(), Query()), TFAssetsReportRefusal::NoRuns);
}

INSTANTIATE_TEST_SUITE_P(Engines, FAssetsReportTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace fassets_report_test
