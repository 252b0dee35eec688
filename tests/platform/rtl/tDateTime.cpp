#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"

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
    EXPECT_EQ(EncodeDate(2011, 1, 1), 40544.0);
    EXPECT_EQ(DateToIsoText(45292), QStringLiteral("2024-01-01"));
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
}

TEST(DateTime, TimeBeforeEpochCountsForward)
{
    TDateTime v = 0;
    ASSERT_TRUE(TryIsoTextToDateTime(QStringLiteral("1899-12-29 06:00:00.000"), v));
    EXPECT_DOUBLE_EQ(v, -1.25);
    EXPECT_EQ(DateTimeToIsoText(v), QStringLiteral("1899-12-29 06:00:00.000"));
    EXPECT_EQ(DateTimeToIsoText(EncodeDate(2026, 12, 13) + EncodeTime(13, 5, 7, 9)),
              QStringLiteral("2026-12-13 13:05:07.009"));
}
