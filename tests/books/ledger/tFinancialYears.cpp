/*
 * Checks the chain of financial years at two levels: first the functions that work on a list in
 * memory, with no database, then the write-back of such a list to a company on each engine. A list
 * is a working copy: it is loaded, edited so that neighbours follow the change, checked as a
 * sequence, and stored together with the list it was loaded from. That second list lets the
 * write-back notice changes made meanwhile on another connection. Batches belong to a year by
 * their date, so storing years also moves their links, or is refused when a removed year would
 * leave a batch behind.
 */
#include "ledger/uFinancialYears.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uFormat.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/uCompanyFixture.h"

#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <thread>

namespace {

TDateTime YD(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

TFinancialYear Year(int id, TDateTime start, TDateTime finish, int transactionId = 0)
{
    // The code stays empty here. The sequence rule looks at dates, so lists built straight from
    // this helper can still be checked; a test that compares codes needs RecomputeYearCodes first.
    TFinancialYear y;
    y.Id = id;
    y.Start = start;
    y.Finish = finish;
    y.TransactionId = transactionId;
    return y;
}

// Calendar years from `first` to `last`, ids 1, 2, ...
TYearList CalendarYears(int first, int last)
{
    TYearList years;
    for (int y = first; y <= last; ++y)
        years.push_back(Year(y - first + 1, YD(y, 1, 1), YD(y, 12, 31)));
    RecomputeYearCodes(years);
    return years;
}

QString Dates(const TYearList& years)
{
    QStringList out;
    for (const TFinancialYear& y : years)
        out << QStringLiteral("%1 %2..%3").arg(y.Code, DateToIsoText(y.Start), DateToIsoText(y.Finish));
    return out.join(QStringLiteral(", "));
}

TEST(FinancialYearsChain, SequenceRule)
{
    struct Case {
        const char* Name;
        TYearList Years;
        bool Valid;
    };
    // Two rules show in the cases. Each year starts the day after the one before it ends:
    // 2013-12-31 followed by 2014-01-01 passes, followed by 2015-01-01 it leaves a gap. And a year
    // spans at least two days: 1 to 1 January fails, 1 to 2 January passes. A year of 18 months
    // passes as well, and so does an empty list.
    const Case cases[] = {
        {"no years", {}, true},
        {"one year", CalendarYears(2014, 2014), true},
        {"calendar years", CalendarYears(2013, 2015), true},
        {"a gap",
         {Year(1, YD(2013, 1, 1), YD(2013, 12, 31)), Year(2, YD(2015, 1, 1), YD(2015, 12, 31))},
         false},
        {"an overlap",
         {Year(1, YD(2013, 1, 1), YD(2013, 12, 31)), Year(2, YD(2013, 6, 1), YD(2014, 5, 31))},
         false},
        {"a shared end",
         {Year(1, YD(2013, 1, 1), YD(2013, 12, 31)), Year(2, YD(2013, 6, 1), YD(2013, 12, 31)),
          Year(3, YD(2014, 1, 1), YD(2014, 12, 31))},
         false},
        {"a year ending before it starts, not the last",
         {Year(1, YD(2013, 12, 31), YD(2013, 1, 1)), Year(2, YD(2013, 1, 2), YD(2013, 12, 31))},
         false},
        {"a long and a short year",
         {Year(1, YD(2013, 1, 1), YD(2014, 6, 30)), Year(2, YD(2014, 7, 1), YD(2014, 12, 31))},
         true},
        // The latest year is held to the rule as well.
        {"the latest year ending before it starts",
         {Year(1, YD(2013, 1, 1), YD(2013, 12, 31)), Year(2, YD(2014, 1, 1), YD(2014, 12, 31)),
          Year(3, YD(2015, 1, 1), YD(2014, 12, 31))},
         false},
        {"the latest year repeated",
         {Year(1, YD(2013, 1, 1), YD(2013, 12, 31)), Year(2, YD(2014, 1, 1), YD(2014, 12, 31)),
          Year(3, YD(2014, 1, 1), YD(2014, 12, 31))},
         false},
        {"two years ending on the latest date",
         {Year(1, YD(2013, 1, 1), YD(2013, 12, 31)), Year(2, YD(2014, 1, 1), YD(2014, 12, 31)),
          Year(3, YD(2014, 7, 1), YD(2014, 12, 31))},
         false},
        {"an only year of one day", {Year(1, YD(2014, 1, 1), YD(2014, 1, 1))}, false},
        {"an only year of two days", {Year(1, YD(2014, 1, 1), YD(2014, 1, 2))}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsYearSequenceValid(c.Years), c.Valid);
    }
}

TEST(FinancialYearsChain, NewYearIsPlacedAtAnEndOrRefused)
{
    struct Case {
        const char* Name;
        TYearList Years;
        TDateTime Start, Finish;         // entered
        TDateTime WantStart, WantFinish; // stored; 0 when refused
        const char* Refusal;
    };
    // A year is added only outside the chain, and its inner end is moved to close the gap. With
    // the last year ending on 2015-12-31, an entered start of 2017-03-01 becomes 2016-01-01;
    // before a first year starting on 2013-01-01, an entered end of 2010-12-31 becomes 2012-12-31.
    // A single shared day already counts as an overlap. In an empty list the dates stay as
    // entered.
    const Case cases[] = {
        {"after the last, spanning the year between", CalendarYears(2013, 2015), YD(2017, 3, 1),
         YD(2017, 12, 31), YD(2016, 1, 1), YD(2017, 12, 31), ""},
        {"wholly before the first", CalendarYears(2013, 2015), YD(2010, 1, 1), YD(2010, 12, 31),
         YD(2010, 1, 1), YD(2012, 12, 31), ""},
        {"the next year as offered", CalendarYears(2013, 2015), YD(2016, 1, 1), YD(2016, 12, 31),
         YD(2016, 1, 1), YD(2016, 12, 31), ""},
        {"the first year of an empty table as entered",
         {},
         YD(2020, 4, 1),
         YD(2021, 3, 31),
         YD(2020, 4, 1),
         YD(2021, 3, 31),
         ""},
        // Over an existing year: placing it would have made it end before it starts.
        {"the second half of the last year", CalendarYears(2013, 2014), YD(2014, 7, 1), YD(2014, 12, 31), 0,
         0, YearText::Overlaps},
        {"the last year repeated", CalendarYears(2013, 2014), YD(2014, 1, 1), YD(2014, 12, 31), 0, 0,
         YearText::Overlaps},
        {"inside the chain", CalendarYears(2013, 2015), YD(2014, 3, 1), YD(2014, 9, 30), 0, 0,
         YearText::Overlaps},
        {"one day into the last year", CalendarYears(2013, 2014), YD(2014, 12, 31), YD(2015, 12, 31), 0, 0,
         YearText::Overlaps},
        {"the day after the last year", CalendarYears(2013, 2014), YD(2015, 1, 1), YD(2015, 12, 31),
         YD(2015, 1, 1), YD(2015, 12, 31), ""},
        {"one day into the first year", CalendarYears(2013, 2014), YD(2012, 1, 1), YD(2013, 1, 1), 0, 0,
         YearText::Overlaps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TYearList years = c.Years;
        QString refusal;
        // Returns where the new year went, which may be the front of the list, or -1 on a refusal.
        const int at = AddYear(years, c.Start, c.Finish, true, &refusal);
        EXPECT_EQ(refusal, QLatin1String(c.Refusal));
        if (!refusal.isEmpty()) {
            EXPECT_EQ(at, -1);
            EXPECT_EQ(years, c.Years);
            continue;
        }
        ASSERT_EQ(years.size(), c.Years.size() + 1);
        const TFinancialYear& y = years.at(size_t(at));
        EXPECT_TRUE(y.IsNew());
        EXPECT_EQ(DateToIsoText(y.Start), DateToIsoText(c.WantStart));
        EXPECT_EQ(DateToIsoText(y.Finish), DateToIsoText(c.WantFinish));
        EXPECT_TRUE(IsYearSequenceValid(years)) << Dates(years).toStdString();
    }
    // Two new years get distinct temporary ids that no stored year can carry.
    TYearList years = CalendarYears(2013, 2013);
    AddYear(years, YD(2014, 1, 1), YD(2014, 12, 31), true);
    AddYear(years, YD(2015, 1, 1), YD(2015, 12, 31), false);
    EXPECT_EQ(Dates(years), QStringLiteral("2013 2013-01-01..2013-12-31, 2014 2014-01-01..2014-12-31, "
                                           "2015 2015-01-01..2015-12-31"));
    EXPECT_LT(years[1].Id, 0);
    EXPECT_LT(years[2].Id, years[1].Id);
    EXPECT_FALSE(years[2].Active);

    // The offered dates: after the last year, or from tomorrow without one.
    TDateTime start = 0, finish = 0;
    // The day passed in plays no part when there are years: 2014-05-06 lies inside the chain and
    // the offer is still the year after 2015. The empty list uses it: from the next day,
    // 2014-05-07, to the day before its anniversary, 2015-05-06.
    DefaultNewYear(CalendarYears(2013, 2015), YD(2014, 5, 6), start, finish);
    EXPECT_EQ(DateToIsoText(start) + DateToIsoText(finish), QStringLiteral("2016-01-012016-12-31"));
    DefaultNewYear({}, YD(2014, 5, 6), start, finish);
    EXPECT_EQ(DateToIsoText(start) + DateToIsoText(finish), QStringLiteral("2014-05-072015-05-06"));
}

TEST(FinancialYearsChain, EditMovesTheNeighbours)
{
    struct Case {
        const char* Name;
        int Index;
        TDateTime Start, Finish;
        const char* Want;
    };
    // The edited year gets its entered dates and the neighbour's touching end follows: an end of
    // 2015-06-30 makes the next year start on 2015-07-01, and a start of 2015-03-01 makes the
    // previous one end on 2015-02-28. The neighbours' far ends stay. Codes are rebuilt from the
    // years of start and end: 2014/15, or 2012/14 across three.
    const Case cases[] = {
        {"middle year ends later", 1, YD(2014, 1, 1), YD(2015, 6, 30),
         "2013 2013-01-01..2013-12-31, 2014/15 2014-01-01..2015-06-30, 2015 2015-07-01..2015-12-31"},
        {"middle year starts later", 1, YD(2014, 2, 1), YD(2014, 12, 31),
         "2013/14 2013-01-01..2014-01-31, 2014 2014-02-01..2014-12-31, 2015 2015-01-01..2015-12-31"},
        {"first year: only the next moves", 0, YD(2012, 7, 1), YD(2014, 3, 31),
         "2012/14 2012-07-01..2014-03-31, 2014 2014-04-01..2014-12-31, 2015 2015-01-01..2015-12-31"},
        {"last year: only the previous moves", 2, YD(2015, 3, 1), YD(2016, 2, 29),
         "2013 2013-01-01..2013-12-31, 2014/15 2014-01-01..2015-02-28, 2015/16 2015-03-01..2016-02-29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TYearList years = CalendarYears(2013, 2015);
        // Marked closed so that the check after the change can show that an edit opens the year
        // again.
        years[size_t(c.Index)].Closed = 1;
        int index = c.Index;
        EXPECT_TRUE(ChangeYear(years, index, c.Start, c.Finish, true));
        EXPECT_EQ(Dates(years), QLatin1String(c.Want));
        EXPECT_EQ(years[size_t(index)].Closed, 0);
        EXPECT_TRUE(IsYearSequenceValid(years));
    }
    // Nothing changed: nothing done; the active state alone is a change.
    TYearList years = CalendarYears(2013, 2015);
    int index = 1;
    EXPECT_FALSE(ChangeYear(years, index, YD(2014, 1, 1), YD(2014, 12, 31), true));
    EXPECT_TRUE(ChangeYear(years, index, YD(2014, 1, 1), YD(2014, 12, 31), false));
    EXPECT_FALSE(years[1].Active);
    EXPECT_EQ(Dates(years), Dates(CalendarYears(2013, 2015)));

    // A change that would swallow a neighbour, or end before it starts, is refused; a neighbour
    // keeping two days is not swallowed.
    struct Refusal {
        const char* Name;
        int Index;
        TDateTime Start, Finish;
        const char* Text;
    };
    // The neighbour must keep two days. Ending on 2015-12-30 would leave the next year 2015-12-31
    // alone and is refused; ending on 2015-12-29 leaves it 30 and 31 December and passes. In the
    // other direction a start of 2014-01-03 leaves the previous year 1 and 2 January.
    const Refusal refusals[] = {
        {"middle year ends with the next", 1, YD(2014, 1, 1), YD(2015, 12, 31), YearText::Overlaps},
        {"middle year leaves the next one day", 1, YD(2014, 1, 1), YD(2015, 12, 30), YearText::Overlaps},
        {"middle year leaves the next two days", 1, YD(2014, 1, 1), YD(2015, 12, 29), ""},
        {"last year starts with the previous", 2, YD(2014, 1, 1), YD(2015, 12, 31), YearText::Overlaps},
        {"last year leaves the previous two days", 2, YD(2014, 1, 3), YD(2015, 12, 31), ""},
        {"first year ends before it starts", 0, YD(2013, 6, 1), YD(2013, 6, 1), YearText::StartAfterEnd},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(CheckYearChange(CalendarYears(2013, 2015), r.Index, r.Start, r.Finish),
                  QLatin1String(r.Text));
    }

    // End years are the first and the last, the ones with a neighbour on one side at most. An
    // empty list has none, even for index 0.
    EXPECT_TRUE(IsEndYear(years, 0));
    EXPECT_FALSE(IsEndYear(years, 1));
    EXPECT_TRUE(IsEndYear(years, 2));
    EXPECT_FALSE(IsEndYear({}, 0));
}

TEST(FinancialYearsChain, BoundsAndEditorDateRules)
{
    TYearList years = CalendarYears(2011, 2014);
    // A transaction id other than 0 marks a year as archived. Here 2011 and 2012 are, so the
    // archived bounds run from 2011-01-01 to 2012-12-31 inside the overall ones.
    years[0].TransactionId = 7;
    years[1].TransactionId = 9;
    const TYearBounds b = ComputeYearBounds(years, YD(2030, 1, 1));
    EXPECT_EQ(b.MinStart, YD(2011, 1, 1));
    EXPECT_EQ(b.MaxFinish, YD(2014, 12, 31));
    EXPECT_EQ(b.ArchivedMinStart, YD(2011, 1, 1));
    EXPECT_EQ(b.ArchivedMaxFinish, YD(2012, 12, 31));
    // Without years both bounds fall back to the day passed in, with the time cut off: the added
    // 0.5 is noon. The archived end has no such fallback and is 0.
    const TYearBounds none = ComputeYearBounds({}, YD(2014, 5, 6) + 0.5);
    EXPECT_EQ(none.MinStart, YD(2014, 5, 6));
    EXPECT_EQ(none.MaxFinish, YD(2014, 5, 6));
    EXPECT_EQ(none.ArchivedMaxFinish, 0);

    struct Case {
        TDateTime Start, Finish, Archived;
        const char* Refusal;
    };
    // The limit is on finish minus start. From 2012-01-01, in a leap year, to 2013-07-12 that is
    // 366 + 192 = 558 and passes; a day more is refused. A year may start on the day after the
    // archived end but not on it, and 0 means that nothing is archived.
    const Case cases[] = {
        {YD(2012, 1, 1), YD(2013, 7, 12), 0, ""}, // 558 days
        {YD(2012, 1, 1), YD(2013, 7, 13), 0, YearText::TooLong},
        {YD(2012, 1, 1), YD(2012, 1, 1), 0, YearText::StartAfterEnd},
        {YD(2012, 2, 1), YD(2012, 1, 1), 0, YearText::StartAfterEnd},
        {YD(2011, 12, 31), YD(2012, 12, 31), YD(2011, 12, 31), YearText::BeforeArchived},
        {YD(2012, 1, 1), YD(2012, 12, 31), YD(2011, 12, 31), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DateToIsoText(c.Start).toStdString() + " " + DateToIsoText(c.Finish).toStdString());
        EXPECT_EQ(CheckYearDates(c.Start, c.Finish, c.Archived), QLatin1String(c.Refusal));
    }
}

// Every case runs on a company folder and on a company database on a server. The years are stored
// without ids, as the program stores them, so that the server numbers the added ones after them.
class FinancialYearsTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        company = std::make_unique<TEngineCompany>(GetParam(), QStringLiteral("EE"));
        Db().ExecuteScript(QStringLiteral("DELETE FROM PERIODS; DELETE FROM BATCHES;"));
        y2013 = AddYear("2013", 0, 1);
        y2014 = AddYear("2014", 1, 0);
        y2015 = AddYear("2015", 1, 0);
    }
    TDatabase& Db() { return company->Db(); }
    // Shares its name with the list function and hides it inside the fixture and its tests, which
    // is why they write ::AddYear for the list. This one inserts a row and returns the id the
    // database gave it.
    int AddYear(const char* year, int active, int closed)
    {
        const QString y = QLatin1String(year);
        Db().Execute(QStringLiteral("INSERT INTO PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED, "
                                    "transactionid) VALUES (?, ?, ?, ?, ?, 0, 0)"),
                     {y, y + QStringLiteral("-01-01"), y + QStringLiteral("-12-31"), active, closed});
        return int(Db().LastInsertId());
    }
    int AddBatch(const char* date, QVariant periodId) { return AddBatchOn(Db(), date, periodId); }
    // Takes the connection as a parameter so that another workstation's thread can insert through
    // its own. An empty QVariant as the period stores null, a batch without a year.
    static int AddBatchOn(TDatabase& db, const char* date, QVariant periodId)
    {
        db.Execute(QStringLiteral("INSERT INTO BATCHES (BATCHCODEID, NR, DATE, PERIODID, ISDELETED) VALUES "
                                  "(1, 1, ?, ?, 0)"),
                   {QLatin1String(date), periodId});
        return int(db.LastInsertId());
    }
    // A batch's year; -1 when it has none.
    int Link(int batch)
    {
        const QVariant v =
            Db().ExecuteScalar(QStringLiteral("SELECT PERIODID FROM BATCHES WHERE ID = ?"), {batch});
        return v.isNull() ? -1 : v.toInt();
    }
    QStringList Snapshot(const char* sql) { return RowsAsText(Db(), QLatin1String(sql)); }
    QStringList Books()
    {
        // Ids are included, so a year deleted and inserted again under a new id counts as a
        // change, and so does a batch linked elsewhere.
        return Snapshot("SELECT ID, CODE, START, FINISH, ACTIVE, CLOSED FROM PERIODS ORDER BY ID") +
               Snapshot("SELECT ID, PERIODID FROM BATCHES ORDER BY ID");
    }
    // The first year removed, 2014 ending mid-2015, a year added after 2015's new end.
    TYearList Edited(const TYearList& loaded)
    {
        // Index 1 is 2014 only while 2013 is still in the list, so the change comes before the
        // erase. From three calendar years this leaves 2014/15 up to 2015-06-30, 2015 from
        // 2015-07-01 and a new 2016: one year removed, two changed, one added.
        TYearList years = loaded;
        int index = 1;
        ChangeYear(years, index, YD(2014, 1, 1), YD(2015, 6, 30), true);
        years.erase(years.begin()); // 2013
        ::AddYear(years, YD(2016, 1, 1), YD(2016, 12, 31), true);
        return years;
    }

    std::unique_ptr<TEngineCompany> company;
    int y2013 = 0, y2014 = 0, y2015 = 0;
};

TEST_P(FinancialYearsTest, WriteBackStoresTheCopyAndRelinksEveryBatch)
{
    const TYearList loaded = LoadYears(Db());
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].Code, QStringLiteral("2013"));
    EXPECT_EQ(loaded[0].Closed, 1);
    EXPECT_EQ(DateToIsoText(loaded[2].Finish), QStringLiteral("2015-12-31"));
    const int wrongLink = AddBatch("2015-03-01", y2015);    // moves into 2014/15
    const int outside = AddBatch("2017-01-05", y2015);      // lies in no year
    // Its date lies outside 2013, so removing the year it is linked to does not hold up the
    // write-back; dates decide, not links.
    const int lateIn2015 = AddBatch("2015-12-31", y2013);   // wrong before, 2015 after
    const int newYear = AddBatch("2016-02-29", QVariant()); // none before, the added year after
    const int kept = AddBatch("2015-07-01", y2015);         // stays in 2015

    const TYearList working = Edited(loaded);
    ASSERT_TRUE(IsYearSequenceValid(working));
    EXPECT_EQ(WriteBackYears(Db(), loaded, working), TYearsWriteOutcome::Written);
    EXPECT_FALSE(Db().InTransaction());

    EXPECT_EQ(Snapshot("SELECT CODE, START, FINISH, ACTIVE, CLOSED FROM PERIODS ORDER BY FINISH"),
              (QStringList{"2014/15|2014-01-01|2015-06-30|1|0", "2015|2015-07-01|2015-12-31|1|0",
                           "2016|2016-01-01|2016-12-31|1|0"}));
    const int added =
        Db().ExecuteScalar(QStringLiteral("SELECT ID FROM PERIODS WHERE CODE = '2016'")).toInt();
    // The added year trades its temporary negative id for one the table hands out, and the batch
    // of 2016-02-29 must point to that one.
    EXPECT_GT(added, y2015);
    EXPECT_EQ(Link(wrongLink), y2014);
    // No year holds 2017-01-05, so the link is cleared rather than left on 2015. The date was in
    // no year before either, so the write-back does not refuse it.
    EXPECT_EQ(Link(outside), -1);
    EXPECT_EQ(Link(lateIn2015), y2015);
    EXPECT_EQ(Link(newYear), added);
    EXPECT_EQ(Link(kept), y2015);

    // Written as loaded again: nothing changes.
    const QStringList books = Books();
    // Loaded again, because the first list no longer matches the stored years and would be
    // refused.
    const TYearList again = LoadYears(Db());
    EXPECT_EQ(WriteBackYears(Db(), again, again), TYearsWriteOutcome::Written);
    EXPECT_EQ(Books(), books);
}

TEST_P(FinancialYearsTest, AFailingWriteChangesNothing)
{
    AddBatch("2015-03-01", y2015);
    AddBatch("2017-01-05", y2015);
    AddBatch("2013-02-01", y2013);
    const TYearList loaded = LoadYears(Db());
    // 2013 kept, so the failure may come at the relinking as well as at every year's write.
    TYearList working = Edited(loaded);
    ::AddYear(working, YD(2013, 1, 1), YD(2013, 12, 31), false);
    ASSERT_TRUE(IsYearSequenceValid(working));
    const QStringList before = Books();
    int failures = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        // A cap, so that a failure coming back at each n ends the test instead of looping.
        ASSERT_LT(n, 50);
        TDatabase::FailNthWriteForTests(n);
        try {
            EXPECT_EQ(WriteBackYears(Db(), loaded, working), TYearsWriteOutcome::Written);
            TDatabase::FailNthWriteForTests(0);
            EXPECT_NE(Books(), before);
            break;
        } catch (const EEngineError& e) {
            TDatabase::FailNthWriteForTests(0);
            EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure) << e.Message().toStdString();
            ++failures;
            EXPECT_FALSE(Db().InTransaction());
            // The n - 1 writes that had succeeded before the failing one must be undone too.
            EXPECT_EQ(Books(), before);
        }
    }
    // One year deleted, two changed, two added, the batches re-linked.
    EXPECT_EQ(failures, 6);
    EXPECT_EQ(LoadYears(Db()).size(), 4u);
}

TEST_P(FinancialYearsTest, RefusalsLeaveTheBooksAsTheyWere)
{
    // Another workstation changes a year between the load and the write-back.
    const TYearList loaded = LoadYears(Db());
    TDatabase other;
    company->Connect(other);
    // Dates and ids stay the same; a changed active flag alone is enough to refuse the write-back.
    other.Execute(QStringLiteral("UPDATE PERIODS SET ACTIVE = 0 WHERE ID = ?"), {y2015});
    // Taken after the other workstation's change, so the comparison shows that this change is
    // still there and not overwritten.
    const QStringList changed = Books();
    EXPECT_EQ(WriteBackYears(Db(), loaded, Edited(loaded)), TYearsWriteOutcome::ChangedElsewhere);
    EXPECT_EQ(Books(), changed);
    // ... or adds one ...
    const TYearList reloaded = LoadYears(Db());
    other.Execute(QStringLiteral("INSERT INTO PERIODS (CODE, START, FINISH, ACTIVE) VALUES "
                                 "('2016', '2016-01-01', '2016-12-31', 1)"));
    const QStringList added = Books();
    EXPECT_EQ(WriteBackYears(Db(), reloaded, reloaded), TYearsWriteOutcome::ChangedElsewhere);
    EXPECT_EQ(Books(), added);
    // ... or removes one.
    other.Execute(QStringLiteral("DELETE FROM PERIODS WHERE CODE = '2016'"));
    const TYearList current = LoadYears(Db());
    other.Execute(QStringLiteral("DELETE FROM PERIODS WHERE ID = ?"), {y2013});
    const QStringList removed = Books();
    EXPECT_EQ(WriteBackYears(Db(), current, current), TYearsWriteOutcome::ChangedElsewhere);
    EXPECT_EQ(Books(), removed);
    other.Close();

    // Loaded again, the copy writes on top of the other workstation's years.
    const int batch = AddBatch("2015-03-01", y2015);
    const TYearList now = LoadYears(Db());
    TYearList edited = now;
    // 2013 is gone by now, so 2014 stands at index 0.
    int index = 0;
    ASSERT_TRUE(ChangeYear(edited, index, YD(2014, 1, 1), YD(2015, 6, 30), true));
    EXPECT_EQ(WriteBackYears(Db(), now, edited), TYearsWriteOutcome::Written);
    EXPECT_EQ(Snapshot("SELECT CODE, START, FINISH, ACTIVE FROM PERIODS ORDER BY FINISH"),
              (QStringList{"2014/15|2014-01-01|2015-06-30|1", "2015|2015-07-01|2015-12-31|0"}));
    EXPECT_EQ(Link(batch), y2014);
}

TEST_P(FinancialYearsTest, ABrokenChainIsNeverStored)
{
    const TYearList loaded = LoadYears(Db());
    // Copies that only the latest year breaks: repeated, or ending before it starts.
    TYearList repeated = loaded;
    // The id below zero makes it a new year, as AddYear would, but it is pushed in without the
    // overlap check that AddYear makes.
    repeated.push_back(Year(-1, YD(2015, 1, 1), YD(2015, 12, 31)));
    TYearList inverted = loaded;
    inverted.push_back(Year(-1, YD(2016, 1, 1), YD(2015, 12, 31)));
    const QStringList before = Books();
    for (const TYearList* working : {&repeated, &inverted}) {
        SCOPED_TRACE(Dates(*working).toStdString());
        EXPECT_EQ(WriteBackYears(Db(), loaded, *working), TYearsWriteOutcome::InvalidSequence);
        EXPECT_FALSE(Db().InTransaction());
        EXPECT_EQ(Books(), before);
    }
}

TEST_P(FinancialYearsTest, ARemovedYearMustNotLeaveABatchOutsideEveryYear)
{
    const TYearList current = LoadYears(Db());
    TYearList withoutFirst(current.begin() + 1, current.end());
    AddBatch("2013-04-01", y2013);
    const QStringList before = Books();
    EXPECT_EQ(WriteBackYears(Db(), current, withoutFirst), TYearsWriteOutcome::BatchInRemovedYear);
    EXPECT_EQ(Books(), before);
    // A new year holding the date may take its place.
    TYearList replaced = withoutFirst;
    ::AddYear(replaced, YD(2013, 1, 1), YD(2013, 12, 31), false);
    // The refused try wrote nothing, so current still matches the table and can be used again.
    EXPECT_EQ(WriteBackYears(Db(), current, replaced), TYearsWriteOutcome::Written);
    // The old row is gone: the new 2013 has an id of its own, and the batch is linked to it.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM PERIODS WHERE ID = ?"), {y2013}).toInt(), 0);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT P.CODE FROM BATCHES B JOIN PERIODS P ON P.ID = B.PERIODID "
                                          "WHERE B.DATE = '2013-04-01'"))
            .toString(),
        QStringLiteral("2013"));
}

TEST_P(FinancialYearsTest, ABatchSavedMeanwhileOnAnotherWorkstationIsSeenByTheCheck)
{
    // The other workstation saves a batch dated in the year about to be removed: the write-back
    // waits for it and then refuses, instead of leaving the batch in a year that is gone.
    const TYearList current = LoadYears(Db());
    const TYearList withoutFirst(current.begin() + 1, current.end());
    // Opened once the other workstation has its batch inserted but not committed; this is the
    // moment the write-back has to start.
    std::latch claimed(1);
    int saved = 0;
    QString failure;
    std::thread workstation([&] {
        // Remembers whether the latch is still to be opened. Without a release in the handler a
        // failed connection would leave the main thread waiting forever, and a second release
        // would take the latch below zero, which std::latch forbids.
        bool waiting = true;
        try {
            TDatabase other;
            company->Connect(other);
            TTransaction unit(other);
            // Claimed before the insert and held until the commit, this is what the write-back has
            // to wait for.
            other.ClaimWrites(QStringLiteral("BATCHES"));
            saved = AddBatchOn(other, "2013-04-01", y2013);
            claimed.count_down();
            waiting = false;
            // Long enough for the write-back to reach its checks if it did not wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            unit.Commit();
        } catch (const Exception& e) {
            failure = e.Message();
            if (waiting)
                claimed.count_down();
        }
    });
    claimed.wait();
    // 0 means that no batch was stored; saved is set before the latch opens, so it can be read
    // here. The thread is joined before FAIL, which returns from the test: destroying a thread
    // that is still joinable ends the program.
    if (saved == 0) {
        workstation.join();
        FAIL() << failure.toStdString();
    }
    // Starts with a value that the check below rejects, and an exception is kept as text so that
    // the join is reached in either case.
    TYearsWriteOutcome outcome = TYearsWriteOutcome::Written;
    QString error;
    try {
        outcome = WriteBackYears(Db(), current, withoutFirst);
    } catch (const Exception& e) {
        error = e.Message();
    }
    workstation.join();
    EXPECT_TRUE(failure.isEmpty() && error.isEmpty()) << failure.toStdString() << error.toStdString();
    EXPECT_EQ(outcome, TYearsWriteOutcome::BatchInRemovedYear);
    EXPECT_EQ(LoadYears(Db()), current);
    EXPECT_EQ(Link(saved), y2013);
}

TEST_P(FinancialYearsTest, BatchesInsideAndOutsideTheDates)
{
    AddBatch("2013-01-15", y2013);
    AddBatch("2015-12-20", y2015);
    EXPECT_TRUE(YearHasBatches(Db(), YD(2013, 1, 1), YD(2013, 12, 31)));
    EXPECT_FALSE(YearHasBatches(Db(), YD(2014, 1, 1), YD(2014, 12, 31)));
    // Both ends count as inside: a range of the single day 2015-12-20 finds the batch of that day.
    EXPECT_TRUE(YearHasBatches(Db(), YD(2015, 12, 20), YD(2015, 12, 20)));

    struct Case {
        const char* Name;
        TDateTime StoredStart, StoredFinish, Start, Finish;
        bool Refused;
    };
    // A stored date is given when the edited year holds that end of the chain, and 0 means this
    // side is not compared. With batches on 2013-01-15 and 2015-12-20, a start of 2013-01-15 keeps
    // the first inside while 2013-01-16 leaves it out; an end of 2015-12-20 keeps the second while
    // 2015-12-19 does not. A middle year passes 0 twice, as its neighbours take over the dates it
    // gives up.
    const Case cases[] = {
        {"earliest start moved past a batch", YD(2013, 1, 1), 0, YD(2013, 2, 1), YD(2013, 12, 31), true},
        {"earliest start moved before the batch", YD(2013, 1, 1), 0, YD(2013, 1, 15), YD(2013, 12, 31),
         false},
        {"earliest start moved earlier", YD(2013, 1, 1), 0, YD(2012, 7, 1), YD(2013, 12, 31), false},
        {"latest end moved before a batch", 0, YD(2015, 12, 31), YD(2015, 1, 1), YD(2015, 12, 19), true},
        {"latest end moved, no batch after it", 0, YD(2015, 12, 31), YD(2015, 1, 1), YD(2015, 12, 20), false},
        {"a single year shortened at both ends, a batch before the start", YD(2013, 1, 1), YD(2015, 12, 31),
         YD(2013, 1, 16), YD(2015, 12, 30), true},
        {"a single year shortened at both ends, no batch outside", YD(2013, 1, 1), YD(2015, 12, 31),
         YD(2013, 1, 15), YD(2015, 12, 20), false},
        {"a middle year is never compared", 0, 0, YD(2014, 6, 1), YD(2014, 7, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ShortensPastBatches(Db(), c.StoredStart, c.StoredFinish, c.Start, c.Finish), c.Refused);
    }
}

TEST_P(FinancialYearsTest, ArchiveTransactionsOfAYear)
{
    // The ids are fixed so the result can be written out. Of the four batches the first two share
    // code 5 and an ISDELETED of 1, the values asked for below; the third differs in the code and
    // the fourth in ISDELETED, so both must be left out.
    Db().ExecuteScript(
        QStringLiteral("DELETE FROM CURRENCIES;"
                       "INSERT INTO CURRENCIES (ID, CODE) VALUES (1, 'EUR'), (2, 'USD');"
                       "INSERT INTO BATCHES (ID, BATCHCODEID, NR, ISDELETED, CURRENCYID) VALUES"
                       " (10, 5, 2, 1, 1), (11, 5, 3, 1, 2), (12, 6, 4, 1, 1), (13, 5, 5, 2, 1);"));
    // A translated code text is a value, never SQL.
    const auto rows = OpenArchiveTransactions(Db(), 1, 5, QStringLiteral("A'R"));
    QStringList seen;
    for (rows->First(); !rows->Eof(); rows->Next())
        seen << rows->FieldByName(QStringLiteral("TRANSACTIONID"))->AsString() + QLatin1Char('|') +
                    rows->FieldByName(QStringLiteral("transaction"))->AsString() + QLatin1Char('|') +
                    rows->FieldByName(QStringLiteral("CURRENCY"))->AsString();
    // The transaction text is the code text, two spaces and the batch number, and the apostrophe
    // in it comes back as it was passed.
    EXPECT_EQ(seen, (QStringList{"10|A'R  2|EUR", "11|A'R  3|USD"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, FinancialYearsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
