/*
 * Checks the date arithmetic on TDateTime, a floating-point count of days from 1899-12-30 whose
 * fraction is the time of day. Known serials and ISO texts pin down the scale, and the later tests
 * build on EncodeDate and EncodeTime to check parts, month steps, day differences and the exchange
 * with Qt types. Values below zero get cases of their own, because there the fraction still counts
 * forward from midnight. One test replaces the shared clock and has to put it back.
 */
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"

#include <QDateTime>
#include <gtest/gtest.h>

TEST(DateTime, EpochAndEmptyDateRoundTrip)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(DateToIsoText(0), QStringLiteral("1899-12-30"));
    for (TDateTime v : {0.0, EmptyDate, 1.0, -1.0, 45000.0, EncodeDate(2024, 2, 29)}) {
        TDateTime back = 12345;
        ASSERT_TRUE(TryIsoTextToDateTime(DateToIsoText(v), back)) << DateToIsoText(v).toStdString();
        EXPECT_EQ(back, v);
    }
}

TEST(DateTime, KnownSerials)
{
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
    // The distance from the line above is 4018 days: 11 * 365 = 4015, plus the leap days of 2000,
    // 2004 and 2008.
    EXPECT_EQ(EncodeDate(2011, 1, 1), 40544.0);
    EXPECT_EQ(DateToIsoText(45292), QStringLiteral("2024-01-01"));
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
}

TEST(DateTime, TimeBeforeEpochCountsForward)
{
    TDateTime v = 0;
    ASSERT_TRUE(TryIsoTextToDateTime(QStringLiteral("1899-12-29 06:00:00.000"), v));
    // The whole part -1 names the day 1899-12-29 and the size of the fraction, 0.25, is 06:00.
    // Rounding down to -2 would give the wrong day.
    EXPECT_DOUBLE_EQ(v, -1.25);
    EXPECT_EQ(DateTimeToIsoText(v), QStringLiteral("1899-12-29 06:00:00.000"));
    EXPECT_EQ(DateTimeToIsoText(EncodeDate(2026, 12, 13) + EncodeTime(13, 5, 7, 9)),
              QStringLiteral("2026-12-13 13:05:07.009"));
}

TEST(DateTime, PartsAndWeekdays)
{
    const TDateTime sunday = EncodeDate(2026, 12, 13) + 0.75;
    EXPECT_EQ(YearOf(sunday), 2026);
    EXPECT_EQ(MonthOf(sunday), 12);
    EXPECT_EQ(DayOf(sunday), 13);
    // DayOfWeek counts from Sunday = 1 to Saturday = 7, DayOfTheWeek from Monday = 1 to Sunday =
    // 7.
    EXPECT_EQ(DayOfWeek(sunday), 1);
    EXPECT_EQ(DayOfTheWeek(sunday), 7);
    EXPECT_EQ(DayOfWeek(0), 7); // 1899-12-30 was a Saturday
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2026, 12, 14)), 1);
    // This day is serial -6, where a plain remainder by 7 would be negative.
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1); // before the epoch too
}

TEST(DateTime, MonthArithmeticClampsTheDay)
{
    struct Case {
        int y, m, d, months, ey, em, ed;
    };
    // The day is cut to the length of the target month only when needed. Going back 13 months from
    // 2026-01-15 crosses two year ends to 2024-12-15, and 14 months on from 2026-11-30 gives
    // 2028-01-30.
    const Case cases[] = {
        {2024, 1, 31, 1, 2024, 2, 29},    {2026, 1, 31, 1, 2026, 2, 28},   {2026, 3, 31, -1, 2026, 2, 28},
        {2026, 1, 15, -13, 2024, 12, 15}, {2026, 11, 30, 14, 2028, 1, 30}, {2026, 5, 31, 0, 2026, 5, 31},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IncMonth(EncodeDate(c.y, c.m, c.d), c.months), EncodeDate(c.ey, c.em, c.ed))
            << c.y << "-" << c.m << "-" << c.d << " " << c.months;
    const TDateTime noon = EncodeDate(2026, 1, 31) + 0.5;
    EXPECT_EQ(IncMonth(noon), EncodeDate(2026, 2, 28) + 0.5);
    EXPECT_EQ(IncDay(noon, -31), EncodeDate(2025, 12, 31) + 0.5);
    EXPECT_EQ(StartOfTheMonth(noon), EncodeDate(2026, 1, 1));
    EXPECT_EQ(DateTimeToIsoText(EndOfTheMonth(EncodeDate(2024, 2, 3))),
              QStringLiteral("2024-02-29 23:59:59.999"));
}

TEST(DateTime, DaysBetweenCountsWholeDays)
{
    const TDateTime day = EncodeDate(2026, 3, 1);
    // Midnight lies between the two moments, but they are only 0.2 days apart, so no whole day has
    // passed.
    EXPECT_EQ(DaysBetween(day + 0.9, day + 1.1), 0);
    EXPECT_EQ(DaysBetween(day + 2.5, day), 2);
    EXPECT_EQ(DaysBetween(day, day + 2.5), 2);
    EXPECT_EQ(DaysBetween(EncodeDate(2027, 3, 1), day), 365);
    // -1.25 is 1899-12-29 06:00, 0.5 is 1899-12-30 12:00: one day and six hours apart.
    EXPECT_EQ(DaysBetween(-1.25, 0.5), 1);
}

TEST(DateTime, ClockCanBeFixed)
{
    const TDateTime moment = EncodeDate(2026, 6, 15) + EncodeTime(10, 30, 0, 0);
    SetClockForTests(moment);
    EXPECT_EQ(Now(), moment);
    EXPECT_EQ(Date(), EncodeDate(2026, 6, 15));
    EXPECT_DOUBLE_EQ(Time(), EncodeTime(10, 30, 0, 0));
    // EXPECT checks do not leave the test when they fail, so a mismatch above still lets this
    // reset run.
    ResetClockForTests();
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

TEST(DateTime, QtConversions)
{
    const TDateTime moment = EncodeDate(2026, 12, 13) + EncodeTime(14, 5, 7, 9);
    EXPECT_EQ(DateToQDate(moment), QDate(2026, 12, 13));
    EXPECT_EQ(DateTimeToQDateTime(moment), QDateTime(QDate(2026, 12, 13), QTime(14, 5, 7, 9)));
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(DateTimeToQDateTime(moment)), moment);
    EXPECT_EQ(QDateToDate(QDate(1899, 12, 30)), 0.0);
    // The empty date is "no date" on the Qt side and back.
    EXPECT_FALSE(DateToQDate(EmptyDate).isValid());
    EXPECT_FALSE(DateTimeToQDateTime(EmptyDate).isValid());
    EXPECT_EQ(QDateToDate(QDate()), EmptyDate);
    EXPECT_EQ(QDateTimeToDateTime(QDateTime()), EmptyDate);
}
