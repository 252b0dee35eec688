/*
 * Pins down how a date is mapped to a financial period and to the base currency in force on it.
 * One fixture fills PERIODS with a closed year, a gap and open years and asks through the data
 * object; the other inserts its years into a file or a server company and calls functions that
 * take the database. Both expect id 0 and bound 0 for a date in no period, and an empty text when
 * there is no earlier period.
 */
#include "app/uLocalization.h"
#include "app/uPeriods.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uFormat.h"
#include "tests/support/tDataFixture.h"
#include "tests/support/tServerCompany.h"

namespace {

TDateTime D(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// 2013 closed and archived, 2014 open, 2015 in no period, 2016 open.
class PeriodsTest : public DataTest {
protected:
    // The base set-up has to run first, because the script needs its company. Old rows are deleted
    // so that the ids 1 to 3 are free and the tests can name them.
    void SetUp() override
    {
        DataTest::SetUp();
        company->Db().ExecuteScript(
            QStringLiteral("delete from PERIODS;"
                           "insert into PERIODS (ID, START, FINISH, ACTIVE, TRANSACTIONID) values"
                           " (1, '2013-01-01', '2013-12-31', 0, 7),"
                           " (2, '2014-01-01', '2014-12-31', 1, 0),"
                           " (3, '2016-01-01', '2016-12-31', 1, 0);"));
        data->SetSessionActive(true);
    }
};

TEST_F(PeriodsTest, DateToPeriodOnTheBoundsAndOutside)
{
    struct Case {
        TDateTime Date;
        int Id;
        TDateTime Start, Finish;
        bool Open;
    };
    // Adding 0.75 makes it 18:00 on the last day. FINISH is stored as a bare date, so comparing
    // the raw value with it would put that evening outside 2014; the time of day must not count.
    const Case cases[] = {
        {D(2014, 1, 1), 2, D(2014, 1, 1), D(2014, 12, 31), true},
        {D(2014, 12, 31) + 0.75, 2, D(2014, 1, 1), D(2014, 12, 31), true},
        {D(2013, 12, 31), 1, D(2013, 1, 1), D(2013, 12, 31), false},
        {D(2015, 6, 1), 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DateToStr(c.Date).toStdString());
        EXPECT_EQ(data->GetPeriodIdOfDate(c.Date), c.Id);
        const TData::TPeriodBounds bounds = data->GetPeriodBounds(c.Date);
        EXPECT_EQ(bounds.Start, c.Start);
        EXPECT_EQ(bounds.Finish, c.Finish);
        EXPECT_EQ(data->IsDateInOpenPeriod(c.Date), c.Open);
        EXPECT_EQ(data->GetPeriodStart(c.Date), c.Id ? c.Start : D(2014, 5, 6)); // today when none
    }
    // A document without a date yet is not refused for its period.
    EXPECT_TRUE(data->IsDateInOpenPeriod(EmptyDate));
}

TEST_F(PeriodsTest, RangesAndPairsOfDates)
{
    EXPECT_TRUE(data->IsRangeInOnePeriod(D(2014, 1, 1), D(2014, 12, 31)));
    // Both dates lie in 2014, but a range whose ends are reversed is still refused.
    EXPECT_FALSE(data->IsRangeInOnePeriod(D(2014, 12, 31), D(2014, 1, 1)));
    EXPECT_FALSE(data->IsRangeInOnePeriod(D(2013, 12, 31), D(2014, 1, 1)));
    EXPECT_TRUE(data->AreDatesInSamePeriod(D(2014, 1, 1), D(2014, 12, 31)));
    EXPECT_FALSE(data->AreDatesInSamePeriod(D(2013, 12, 31), D(2014, 1, 1)));
    // A date in no period is an error here, not a plain false: 2015 has no row.
    EXPECT_THROW(data->AreDatesInSamePeriod(D(2014, 3, 1), D(2015, 3, 1)), EConvertError);
}

TEST_F(PeriodsTest, PeriodTexts)
{
    EXPECT_EQ(data->GetPeriodStartText(DateToStr(D(2014, 5, 6))), DateToStr(D(2014, 1, 1)));
    // A text with a time (12:00) is accepted and the answer is a bare date; a closed period
    // answers like an open one.
    EXPECT_EQ(data->GetPeriodStartText(DateTimeToStr(D(2013, 5, 6) + 0.5)), DateToStr(D(2013, 1, 1)));
    EXPECT_EQ(data->GetPeriodEndText(DateToStr(D(2014, 5, 6))), DateToStr(D(2014, 12, 31)));
    // 2015 has no period, so the answer is today, 6 May 2014, and not the date passed in.
    EXPECT_EQ(data->GetPeriodStartText(DateToStr(D(2015, 5, 6))), DateToStr(D(2014, 5, 6)));
    EXPECT_THROW(data->GetPeriodEndText(QStringLiteral("not a date")), EConvertError);

    // The flag picks the bound: true gives the start, false the finish. From 2016 the previous
    // period is 2014, across the gap, and not the calendar year before.
    EXPECT_EQ(data->GetPreviousPeriodDate(DateToStr(D(2016, 5, 6)), true), DateToStr(D(2014, 1, 1)));
    EXPECT_EQ(data->GetPreviousPeriodDate(DateToStr(D(2014, 5, 6)), false), DateToStr(D(2013, 12, 31)));
    EXPECT_EQ(data->GetPreviousPeriodDate(DateToStr(D(2013, 5, 6)), true), QString());
}

TEST_F(PeriodsTest, ArchivedPeriods)
{
    data->tblPeriods->Open();
    // The search leaves the table's cursor on the row it found, here ID 1, and at the end after a
    // miss, so callers may read the period's fields straight after a hit.
    EXPECT_TRUE(IsDateInArchivedPeriod(data->tblPeriods, D(2013, 12, 31)));
    EXPECT_EQ(data->tblPeriods->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    EXPECT_FALSE(IsDateInArchivedPeriod(data->tblPeriods, D(2014, 1, 1)));
    EXPECT_FALSE(IsDateInArchivedPeriod(data->tblPeriods, D(2015, 1, 1)));
    EXPECT_TRUE(data->tblPeriods->Eof());
    EXPECT_EQ(GetLastArchivedPeriodEnd(), D(2013, 12, 31));
    // 2013 stays closed (ACTIVE 0) but loses its transaction number. The result drops to 0, so it
    // is that number, not the closed state, that marks a period as archived.
    company->Db().Execute(QStringLiteral("update PERIODS set TRANSACTIONID = 0"));
    EXPECT_EQ(GetLastArchivedPeriodEnd(), 0);
}

TEST_F(PeriodsTest, BaseCurrencyOfADate)
{
    // The lookups below follow changes made through this object, as the later switch of country
    // shows.
    TLocalization localization;
    localization.Country = QStringLiteral("EE");
    localization.EuroDate = D(2011, 1, 1);
    // A code that is not in the table gives a null value, which toInt() turns into 0.
    auto idOf = [this](const char* code) {
        return company->Db()
            .ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = ?"), {QLatin1String(code)})
            .toInt();
    };
    const int eek = idOf("EEK");
    const int eur = idOf("EUR");
    // Without this a missing EEK would be 0, the same value that stands for no base currency, and
    // the comparisons below would prove little.
    ASSERT_NE(eek, 0);
    ASSERT_NE(eur, eek);
    EXPECT_EQ(data->GetBaseCurrencyId(D(2010, 12, 31)), eek);
    // The changeover day itself already belongs to the euro; the day before is still in kroons.
    EXPECT_EQ(data->GetBaseCurrencyId(D(2011, 1, 1)), eur);
    EXPECT_TRUE(data->IsBaseCurrency(eur, D(2014, 5, 6)));
    EXPECT_FALSE(data->IsBaseCurrency(eek, D(2014, 5, 6)));
    // The lookup ignores letter case, and an unknown code gives 0.
    EXPECT_EQ(data->GetCurrencyIdByCode(QStringLiteral("eur")), eur);
    EXPECT_EQ(data->GetCurrencyIdByCode(QStringLiteral("XYZ")), 0);
    // The code as stored, in its stored letter case.
    company->Db().Execute(QStringLiteral("update CURRENCIES set CODE = 'Eur' where ID = ?"), {eur});
    EXPECT_EQ(data->GetBaseCurrencyCodeOfDate(D(2014, 5, 6)), QStringLiteral("Eur"));
    // A country without a base currency.
    localization.Country = QStringLiteral("SE");
    EXPECT_EQ(data->GetBaseCurrencyId(D(2014, 5, 6)), 0);
    EXPECT_EQ(data->GetBaseCurrencyCodeOfDate(D(2014, 5, 6)), QString());
}

// The reads of the years on a company folder and on a company database on a server.
class PeriodReadsTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        // Asked before the company is made, and for the server engine alone, so the file runs need
        // no server.
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        company = std::make_unique<TEngineCompany>(GetParam(), QStringLiteral("EE"));
        Db().Execute(QStringLiteral("delete from PERIODS"));
        for (const char* year : {"2013", "2014", "2016"}) {
            const QString y = QLatin1String(year);
            Db().Execute(
                QStringLiteral(
                    "insert into PERIODS (START, FINISH, ACTIVE, TRANSACTIONID) values (?, ?, ?, 0)"),
                {y + QStringLiteral("-01-01"), y + QStringLiteral("-12-31"),
                 y == QLatin1String("2013") ? 0 : 1});
            // The database assigns the ids, so each is taken right after its insert. The order is
            // fixed: ids[0] is 2013, ids[1] is 2014 and ids[2] is 2016.
            ids << int(Db().LastInsertId());
        }
    }
    TDatabase& Db() { return company->Db(); }
    std::unique_ptr<TEngineCompany> company;
    QList<int> ids;
};

TEST_P(PeriodReadsTest, DateToYearOnTheBoundsAndOutside)
{
    struct Case {
        TDateTime Date;
        int Year; // index into ids, -1 for none
        bool Open;
    };
    // The two dates without a period differ in kind: 2015 falls in the gap between rows, 2017
    // after the last one.
    const Case cases[] = {
        {D(2014, 1, 1), 1, true},   {D(2014, 12, 31) + 0.75, 1, true}, {D(2013, 12, 31), 0, false},
        {D(2015, 6, 1), -1, false}, {D(2017, 1, 1), -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DateToStr(c.Date).toStdString());
        EXPECT_EQ(GetPeriodIdOfDate(Db(), c.Date), c.Year < 0 ? 0 : ids[c.Year]);
        EXPECT_EQ(IsDateInOpenPeriod(Db(), c.Date), c.Open);
        const TPeriodBounds bounds = GetPeriodBounds(Db(), c.Date);
        // Each period is a calendar year, so its start follows from the date: 31 December 2014 at
        // 18:00 gives 1 January 2014.
        EXPECT_EQ(bounds.Start, c.Year < 0 ? 0 : EncodeDate(YearOf(c.Date), 1, 1));
    }
    EXPECT_TRUE(IsRangeInOnePeriod(Db(), D(2014, 1, 1), D(2014, 12, 31)));
    EXPECT_FALSE(IsRangeInOnePeriod(Db(), D(2013, 12, 31), D(2014, 1, 1)));
    EXPECT_EQ(GetPreviousPeriodDate(Db(), DateToStr(D(2016, 5, 6)), true), DateToStr(D(2014, 1, 1)));
    // 2013 is the first period, so asking for the finish of the one before gives an empty text.
    EXPECT_EQ(GetPreviousPeriodDate(Db(), DateToStr(D(2013, 5, 6)), false), QString());
    EXPECT_EQ(GetPeriodBoundText(Db(), DateToStr(D(2016, 5, 6)), true), DateToStr(D(2016, 1, 1)));
}

// Runs the test once for each engine, so both must give the same answers from the same rows.
INSTANTIATE_TEST_SUITE_P(Engines, PeriodReadsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
