#include "platform/rtl/uMath.h"
#include "platform/rtl/uExceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Math, RoundIsHalfToEvenOnTheBinaryValue)
{
    struct Case {
        double value;
        int64_t expected;
    };
    const Case cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {0.5, 0},
        {1.5, 2},
        {-0.5, 0},
        {2.4999, 2},
        {2.5001, 3},
        {-2.6, -3},
        {1.005 * 100, 100}, // 100.4999...
        {0.0, 0},
        {1e15 + 0.5, 1000000000000000},
        {-9.2233720368547758e18, INT64_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Round(c.value), c.expected) << c.value;
}

// The cents rounding the books use: Round((x + 0.00001) * 100) / 100.
TEST(Math, CentsRoundingWithTheSmallNudge)
{
    auto roundCents = [](double x) { return static_cast<double>(Round((x + 0.00001) * 100)) / 100; };
    EXPECT_EQ(roundCents(1.005), 1.01);
    EXPECT_EQ(roundCents(-1.005), -1.00);
    EXPECT_EQ(roundCents(2.675), 2.68);
    EXPECT_EQ(roundCents(0.125), 0.13);
}

TEST(Math, RoundAndTruncRefuseWhatNoIntegerHolds)
{
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       9.3e18, -9.3e18}) {
        EXPECT_THROW(Round(bad), EInvalidOp) << bad;
        EXPECT_THROW(Trunc(bad), EMathError) << bad;
    }
}

TEST(Math, TruncFracAndSameValue)
{
    EXPECT_EQ(Trunc(-2.7), -2);
    EXPECT_EQ(Trunc(2.7), 2);
    EXPECT_DOUBLE_EQ(Frac(-1.25), -0.25);
    EXPECT_DOUBLE_EQ(Frac(3.75), 0.75);
    EXPECT_TRUE(SameValue(0.1 + 0.2, 0.3));
    EXPECT_FALSE(SameValue(0.3, 0.3001));
    EXPECT_TRUE(SameValue(0.3, 0.3001, 0.001));
    EXPECT_TRUE(SameValue(1e20, 1e20 + 1e7));
}
