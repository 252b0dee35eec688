// A depreciation run's calculation on the memory copy: the period of a new run, the months it
// charges, each method's charge and its cap, which assets enter, the lines carried from the
// previous run, the method 3 base, and the re-chaining of later runs.

#include "assets/uAmortRun.h"
#include "assets/uAmortTables.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tRows.h"
#include "tests/support/uCompanyFixture.h"

#include <gtest/gtest.h>

namespace amort_run_test {

// Each test starts from emptied asset, run and line tables, adds rows through the helpers, lets
// the calculation fill the memory copy and compares that copy or the stored rows as text. The
// helpers write plain SQL, so a stored run or line holds just what the test gives it and nothing
// the calculation worked out. GoogleTest builds a new fixture object, and with it a new company,
// for each test.
class AmortRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Any row left in these tables could enter a run or an expected list. Without amort_period
        // the tests begin on the default length, until Months sets one.
        Db().ExecuteScript(
            QStringLiteral("DELETE FROM FASSETS; DELETE FROM AMORT; DELETE FROM AMORTDETAIL; "
                           "DELETE FROM FAssetGroups; DELETE FROM PERIODS; DELETE FROM USERSETTINGS "
                           "WHERE NAME = 'amort_period';"));
        // Two adjoining years let a run in 2014 look back at December 2013 for the value at the
        // year's start, and give the period cases a year end to stop at.
        Year("2013-01-01", "2013-12-31");
        Year("2014-01-01", "2014-12-31");
        // An asset without earlier depreciation takes its method and accounts from its group, so
        // method 1 and expense account 61 turn up in the expected lines.
        Db().Execute(
            QStringLiteral("INSERT INTO FAssetGroups (ID, COSTACCOUNTID, AMORTACCOUNTID, ASSETACCOUNTID, "
                           "METHODID) VALUES (7, 61, 62, 63, 1)"));
    }
    TDatabase& Db() { return company.Db(); }
    void Year(const char* start, const char* finish)
    {
        Db().Execute(QStringLiteral("INSERT INTO PERIODS (START, FINISH, ACTIVE) VALUES (?, ?, 1)"),
                     {QLatin1String(start), QLatin1String(finish)});
    }
    // With the defaults a straight-line month is 12000 x 20 % / 12 = 200. A null end is stored as
    // NULL, which means not written off.
    int Asset(const char* start, const char* end = nullptr, double price = 12000, int group = 7)
    {
        Db().Execute(QStringLiteral("INSERT INTO FASSETS (NAME, PRICE, PRICESTART, START, \"END\", GROUPID, "
                                    "FIRSTPERCENT) VALUES ('a', ?, 0, ?, ?, ?, 20)"),
                     {price, QLatin1String(start), end ? QVariant(QLatin1String(end)) : QVariant(), group});
        return int(Db().LastInsertId());
    }
    // LastPeriodID is -1 on each run made here, even when the test stores several, so code under
    // test can't find the neighbouring runs through that column.
    int Run(const char* start, const char* end)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO AMORT (PeriodStart, PeriodEnd, LastPeriodID, NOTOK) VALUES (?, ?, "
                           "-1, '-')"),
            {QLatin1String(start), QLatin1String(end)});
        return int(Db().LastInsertId());
    }
    // The value before is worked out as after + sum, so 200 and 11800 give 12000 and the line
    // agrees with itself. Accounts 1, 2 and 3 differ from the group's 61 to 63, which shows
    // whether a later line was carried or newly filled.
    void Line(int run, int asset, int method, double percent, double sum, double after)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO AMORTDETAIL (AMORTID, ASSETID, METHODID, PERCENT, PERIODSUM, "
                           "VALUEBEFORE, VALUEAFTER, PRICE, LOSSACCOUNTID, AMORTACCOUNTID, ASSETACCOUNTID) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, 12000, 1, 2, 3)"),
            {run, asset, method, percent, sum, after + sum, after});
    }
    // Null leaves the setting missing, which is a case of its own beside an unreadable value.
    void Months(const char* value)
    {
        Db().Execute(QStringLiteral("DELETE FROM USERSETTINGS WHERE NAME = 'amort_period'"));
        if (value)
            Db().Execute(QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE) VALUES ('amort_period', ?)"),
                         {QLatin1String(value)});
    }
    // The length goes through AmortPeriodMonths first, so one text checks both how the setting is
    // read and the period that follows from it.
    QString Period()
    {
        const TAmortPeriod p = NewAmortPeriod(Db(), AmortPeriodMonths(Db()));
        return p.Start.toString(Qt::ISODate) + QStringLiteral("..") + p.End.toString(Qt::ISODate);
    }
    QStringList MemoryLines()
    {
        return RowsAsText(
            Db(), QStringLiteral("SELECT ASSETID, METHODID, PERCENT, VALUEBEFORE, PERIODSUM, "
                                 "VALUEAFTER, LOSSACCOUNTID FROM memory.MAMORTDETAIL ORDER BY ASSETID"));
    }
    // CountryKind 1 turns on the rule that leaves out assets started before 2011; a default
    // context takes them in.
    TAmortContext Estonia() const
    {
        TAmortContext c;
        c.CountryKind = 1;
        return c;
    }
    TTempCompany company;
};

TEST_F(AmortRunTest, NewRunPeriods)
{
    struct TCase {
        const char* Name;
        const char* Setting; // amort_period
        const char* LatestEnd;
        const char* Period;
    };
    // The new run starts the day after the latest end and runs for the set number of months, but
    // stops at the year's end: three months from 2014-11-01 would reach January, so it ends on
    // 2014-12-31. A missing, unreadable or zero setting counts as one month.
    const TCase cases[] = {
        {"a month after January", "1", "2014-01-31", "2014-02-01..2014-02-28"},
        {"a month after April", "1", "2014-04-30", "2014-05-01..2014-05-31"},
        {"a quarter", "3", "2014-03-31", "2014-04-01..2014-06-30"},
        {"a year", "12", "2013-12-31", "2014-01-01..2014-12-31"},
        {"a quarter across the year end", "3", "2014-10-31", "2014-11-01..2014-12-31"},
        {"missing setting", nullptr, "2014-01-31", "2014-02-01..2014-02-28"},
        {"odd setting", "x", "2014-01-31", "2014-02-01..2014-02-28"},
        {"zero", "0", "2014-01-31", "2014-02-01..2014-02-28"},
    };
    Asset("2013-01-01");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The latest end decides the period, so a run ending 2014-10-31 left from one case would
        // spoil the next, which expects to follow 2014-01-31.
        Db().Execute(QStringLiteral("DELETE FROM AMORT"));
        Months(c.Setting);
        Run("2013-01-01", c.LatestEnd);
        EXPECT_EQ(Period(), QLatin1String(c.Period));
    }

    // A financial year from July: twelve months end with it.
    Db().Execute(QStringLiteral("DELETE FROM AMORT"));
    Year("2015-07-01", "2016-06-30");
    Months("12");
    // This run ends the day before the added year opens, so twelve months from 2015-07-01 fill
    // that year exactly and nothing is cut off.
    const int june = Run("2014-07-01", "2015-06-30");
    const TAmortPeriod year = NewAmortPeriod(Db(), 12);
    EXPECT_EQ(year.Start, QDate(2015, 7, 1));
    EXPECT_EQ(year.End, QDate(2016, 6, 30));
    EXPECT_EQ(year.LastPeriodId, june);
    EXPECT_TRUE(year.InYear);

    // The first run starts with the month of the earliest start, of an asset written off since too.
    Db().Execute(QStringLiteral("DELETE FROM AMORT; DELETE FROM FASSETS"));
    Asset("2014-05-20");
    // This asset has the earliest start, 2014-03-15, and is taken back to the first of its month.
    // Were written-off assets passed over, the run would begin on 2014-05-01.
    Asset("2014-03-15", "2014-04-01");
    Months("1");
    const TAmortPeriod first = NewAmortPeriod(Db(), 1);
    // -1 stands for no previous run, so there are no lines to carry.
    EXPECT_EQ(first.LastPeriodId, -1);
    EXPECT_EQ(first.Start, QDate(2014, 3, 1));
    EXPECT_EQ(first.End, QDate(2014, 3, 31));

    // No financial year holds the start: New refuses it.
    Db().Execute(QStringLiteral("UPDATE FASSETS SET START = '2019-02-02'"));
    // AMORT is still empty, so the start comes from the assets, now all in February 2019, while
    // the last year ends on 2016-06-30.
    EXPECT_FALSE(NewAmortPeriod(Db(), 1).InYear);
}

// Pure date functions, so no company is needed.
TEST(AmortRunLines, MonthsAndPeriodChecks)
{
    EXPECT_EQ(AmortMonths(QDate(2014, 1, 1), QDate(2014, 1, 31)), 1);
    EXPECT_EQ(AmortMonths(QDate(2015, 7, 1), QDate(2016, 6, 30)), 12);
    // Both end months count, also across a year end: November, December and January make 3.
    EXPECT_EQ(AmortMonths(QDate(2014, 11, 1), QDate(2015, 1, 31)), 3);
    EXPECT_TRUE(AmortStartOk(QDate(2014, 3, 1)));
    EXPECT_FALSE(AmortStartOk(QDate(2014, 3, 2)));
    // The last day follows the calendar: 29 February in 2016, 28 February in 2014, so the 27th is
    // refused below.
    EXPECT_TRUE(AmortEndOk(QDate(2016, 2, 29)));
    EXPECT_FALSE(AmortEndOk(QDate(2014, 2, 27)));
}

// Each case puts one line straight into the memory copy, calculates it and reads it back. That
// gives full control over the value before and the typed amount, which a line built from an asset
// would not.
TEST_F(AmortRunTest, EachMethodsChargeItsCapAndNeverBelowZero)
{
    struct TCase {
        const char* Name;
        int Method;
        // Typed goes into PERIODSUM before the calculation. Methods 1 and 3 replace it with their
        // own charge; the others keep it, rounded to the cent and held between 0 and the value
        // before.
        double Percent, Typed, Before;
        double Cost, StartValue; // the asset's: method 3 starts from their difference
        double Sum, After;
    };
    // Straight-line gives 12000 x 20 % / 12 = 200, and with only 150 left the charge is 150.
    // Proportional gives 10000 x 25 % / 12 = 208.33, leaving 9791.67. A typed 0.125 rounds up to
    // 0.13, leaving 99.87. A value before of -200 stays at -200 with no charge.
    const TCase cases[] = {
        {"straight-line", 1, 20, 0, 10000, 12000, 0, 200.00, 9800.00},
        {"capped at the value before", 1, 20, 0, 150, 12000, 0, 150.00, 0},
        {"equal to the value before", 1, 20, 0, 200, 12000, 0, 200.00, 0},
        {"a cent under the charge", 1, 20, 0, 199.99, 12000, 0, 199.99, 0},
        {"proportional", 3, 25, 0, 10000, 10000, 0, 208.33, 9791.67},
        {"typed amount, the half cent", 2, 30, 0.125, 100, 12000, 0, 0.13, 99.87},
        {"typed amount past the value", 2, 0, 150.01, 150, 12000, 0, 150.00, 0},
        {"any other method is typed", 9, 10, 12.5, 100, 12000, 0, 12.50, 87.50},
        {"fully depreciated", 1, 20, 0, 0, 12000, 0, 0, 0},
        // Depreciation to start above the cost, as older versions stored it: nothing is charged.
        {"straight-line from below zero", 1, 20, 0, -200, 1000, 1200, 0, -200},
        {"proportional from below zero", 3, 20, 0, -200, 1000, 1200, 0, -200},
        {"typed amount below zero", 2, 0, -5, 100, 12000, 0, 0, 100},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Db().Execute(QStringLiteral("DELETE FROM FASSETS"));
        const int asset = Asset("2014-01-01", nullptr, c.Cost);
        // No WHERE is needed, since the table was emptied and holds only this case's asset.
        Db().Execute(QStringLiteral("UPDATE FASSETS SET PRICESTART = ?"), {c.StartValue});
        // The period is given as start, end, previous run and whether a financial year holds it.
        // With -1 as previous run nothing is carried in beside the line added next.
        LoadNewAmortRun(Db(), {}, {QDate(2014, 1, 1), QDate(2014, 1, 31), -1, true});
        Db().Execute(QStringLiteral("INSERT INTO memory.MAMORTDETAIL (AMORTID, ID, ASSETID, METHODID, PRICE, "
                                    "PERCENT, PERIODSUM, VALUEBEFORE) VALUES (-1, 1, ?, ?, 12000, ?, ?, ?)"),
                     {asset, c.Method, c.Percent, c.Typed, c.Before});
        CalcAmortMemoryLines(Db());
        const TAmortLine l = AmortMemoryLine(Db(), 1);
        EXPECT_DOUBLE_EQ(l.PeriodSum, c.Sum);
        EXPECT_DOUBLE_EQ(l.ValueAfter, c.After);
        // A percent has no meaning for a typed amount, so the 30 and the 10 given in the cases
        // come back as 0.
        if (c.Method != 1 && c.Method != 3) {
            EXPECT_EQ(l.Percent, 0);
        }
    }
    // Empty fields count as 0.
    LoadNewAmortRun(Db(), {}, {QDate(2014, 1, 1), QDate(2014, 1, 31), -1, true});
    // The line has a price and a percent that would charge 1000 x 12 % / 12 = 10, but its missing
    // value before counts as 0 and caps the charge at 0. The 0 is written back, so HasValueBefore
    // is true afterwards.
    Db().Execute(QStringLiteral("INSERT INTO memory.MAMORTDETAIL (AMORTID, ID, ASSETID, METHODID, PRICE, "
                                "PERCENT) VALUES (-1, 1, 1, 1, 1000, 12)"));
    CalcAmortMemoryLine(Db(), 1);
    const TAmortLine empty = AmortMemoryLine(Db(), 1);
    EXPECT_TRUE(empty.HasValueBefore);
    EXPECT_EQ(empty.PeriodSum, 0);
}

TEST_F(AmortRunTest, WhichAssetsEnterAndWhatTheirLinesStartWith)
{
    const int inUse = Asset("2014-01-10");
    // Written off on 15 March, inside the run's month, it still enters and is charged the full
    // 200, as is the asset that started in the middle of January.
    const int writtenOffInside = Asset("2014-02-01", "2014-03-15");
    Asset("2014-01-01", "2014-02-28"); // written off before the run
    Asset("2014-04-01");               // starts after it
    const int beforeEuro = Asset("2010-05-01", nullptr, 6000);
    // An asset depreciated before: its card's copy of its latest line.
    Db().Execute(
        QStringLiteral("UPDATE FASSETS SET METHODID = 3, PERCENT = 25, VALUEAFTER = 5000, DIVISIONID = 4, "
                       "LOSSACCOUNTID = 71, AMORTACCOUNTID = 72, ASSETACCOUNTID = 73 WHERE ID = ?"),
        {beforeEuro});
    // The December line ends at 5000, which serves both as the card's latest value and as the
    // value at the start of 2014.
    const int earlier = Run("2013-12-01", "2013-12-31");
    Line(earlier, beforeEuro, 3, 25, 100, 5000);

    LoadNewAmortRun(Db(), Estonia(), {QDate(2014, 3, 1), QDate(2014, 3, 31), -1, true});
    // The result tells whether no asset qualified, so false means that lines were made.
    EXPECT_FALSE(UpdateAmortAssets(Db(), Estonia()));
    // Estonia from 2011 takes only assets started since; the rest charge a whole month.
    EXPECT_EQ(MemoryLines(),
              (QStringList{QStringLiteral("%1|1|20|12000|200|11800|61").arg(inUse),
                           QStringLiteral("%1|1|20|12000|200|11800|61").arg(writtenOffInside)}));

    TAmortContext elsewhere;
    LoadNewAmortRun(Db(), elsewhere, {QDate(2014, 3, 1), QDate(2014, 3, 31), -1, true});
    // Method, department and expense account come from the card (3, 4 and 71), not from group 7,
    // because this asset has been depreciated before.
    UpdateAmortAssets(Db(), elsewhere);
    // The later depreciation starts from the card: 5000 before, proportional on the value at the
    // year's start (the line of December 2013): 5000 x 25 % / 12 = 104.17.
    EXPECT_EQ(
        RowsAsText(
            Db(),
            QStringLiteral("SELECT METHODID, VALUEBEFORE, VALUELASTYEAR, PERIODSUM, VALUEAFTER, DIVISIONID, "
                           "LOSSACCOUNTID FROM memory.MAMORTDETAIL WHERE ASSETID = ?"),
            {beforeEuro}),
        QStringList{QStringLiteral("3|5000|5000|104.17|4895.83|4|71")});

    // No asset qualifies.
    LoadNewAmortRun(Db(), Estonia(), {QDate(2009, 1, 1), QDate(2009, 1, 31), -1, true});
    // January 2009 lies before the earliest start, 2010-05-01, so nothing enters and the result
    // turns true.
    EXPECT_TRUE(UpdateAmortAssets(Db(), Estonia()));
}

TEST_F(AmortRunTest, CarriedLinesKeepATypedAmountAndRecomputeTheRest)
{
    const int straight = Asset("2014-01-01");
    const int typed = Asset("2014-01-01");
    // Written off on the last day of January: it belongs to the January run but must drop out of
    // February's carried lines.
    const int gone = Asset("2014-01-01", "2014-01-31");
    const int january = Run("2014-01-01", "2014-01-31");
    Line(january, straight, 1, 20, 200, 11800);
    Line(january, typed, 2, 0, 55.5, 1000);
    Line(january, gone, 1, 20, 200, 11800);
    // Passing january as the previous run is what brings its lines in; UpdateAmortAssets then
    // settles which of them stay.
    LoadNewAmortRun(Db(), {}, {QDate(2014, 2, 1), QDate(2014, 2, 28), january, true});
    UpdateAmortAssets(Db(), {});
    // The straight-line charge is still 200, from the price and not from the 11800 left, and the
    // typed 55.5 is repeated. Expense account 1 shows that the accounts came from the January line
    // and not from the group.
    EXPECT_EQ(MemoryLines(), (QStringList{QStringLiteral("%1|1|20|11800|200|11600|1").arg(straight),
                                          QStringLiteral("%1|2|0|1000|55.5|944.5|1").arg(typed)}));
    // Loading a stored run: its own lines as stored, those of assets out of its period left out.
    Db().Execute(QStringLiteral("UPDATE FASSETS SET START = '2014-02-01' WHERE ID = ?"), {typed});
    // With its start moved to February the typed asset's line is left out of January, while the
    // asset written off on 31 January is still shown.
    ASSERT_TRUE(LoadStoredAmortRun(Db(), january));
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT ASSETID FROM memory.MAMORTDETAIL ORDER BY ASSETID")),
              (QStringList{QString::number(straight), QString::number(gone)}));
    EXPECT_FALSE(LoadStoredAmortRun(Db(), 999));
}

// The chain keeps each later run's charge and moves only the values around it, whatever the
// method, so a typed 50 stays 50.
TEST_F(AmortRunTest, RechainingRewritesLaterRunsKeepingTheirCharge)
{
    const int asset = Asset("2014-01-01");
    const int other = Asset("2014-01-01");
    const int r1 = Run("2014-01-01", "2014-01-31");
    const int r2 = Run("2014-02-01", "2014-02-28");
    const int r3 = Run("2014-03-01", "2014-03-31");
    Line(r1, asset, 1, 20, 200, 11800);
    Line(r2, asset, 1, 20, 200, 11600);
    Line(r3, asset, 2, 0, 50, 11550);
    Line(r2, other, 1, 20, 200, 11600);
    // Both cards get the same value, so a change that touched the other asset's card would show at
    // the end.
    Db().Execute(QStringLiteral("UPDATE FASSETS SET LASTAMORTDATE = '2014-03-31', VALUEAFTER = 11550"));
    // The new value after is passed in, and the given run's own line is not rewritten: r1 keeps
    // 11800 while r2 starts from 11700.10. Then 11700.10 - 200 = 11500.10, and less 50 is
    // 11450.10, which also goes to the card.
    RechainAmortRuns(Db(), r1, asset, 11700.10);
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("SELECT AMORTID, VALUEBEFORE, PERIODSUM, VALUEAFTER FROM AMORTDETAIL "
                                        "WHERE ASSETID = ? ORDER BY AMORTID"),
                         {asset}),
              (QStringList{QStringLiteral("%1|12000|200|11800").arg(r1),
                           QStringLiteral("%1|11700.1|200|11500.1").arg(r2),
                           QStringLiteral("%1|11500.1|50|11450.1").arg(r3)}));
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT VALUEAFTER FROM FASSETS ORDER BY ID")),
              (QStringList{QStringLiteral("11450.1"), QStringLiteral("11550")}));
}

} // namespace amort_run_test
