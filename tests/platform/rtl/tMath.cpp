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

// The one rounding of money: halves away from zero on the amount as typed (15 significant digits),
// the same for a credit as for its debit.
TEST(Math, RoundMoneyIsSymmetricAndExactOnDecimalHalves)
{
    struct Case {
        double value, step, expected;
    };
    const Case cases[] = {
        {4.725, 0.01, 4.73},   // binary 4.72499999...
        {-4.725, 0.01, -4.73}, //
        {1.005, 0.01, 1.01},   // binary 1.00499999...
        {-1.005, 0.01, -1.01},
        {2.675, 0.01, 2.68},
        {0.125, 0.01, 0.13},
        {0.005, 0.01, 0.01},
        {-0.005, 0.01, -0.01},
        {0.0049999, 0.01, 0.0},
        {0.001, 0.01, 0.0},
        {-0.004, 0.01, 0.0},
        {3 * 1.115, 0.01, 3.35}, // 3.3449999... in binary
        {-3 * 1.115, 0.01, -3.35},
        {0.1 + 0.2, 0.01, 0.3},
        {1.0 / 3, 0.01, 0.33},
        {-2.0 / 3, 0.01, -0.67},
        {999999999999.995, 0.01, 1000000000000.0}, // 15 digits, a half
        {999999999999.994, 0.01, 999999999999.99},
        {-999999999999.995, 0.01, -1000000000000.0},
        {123456789012.345, 0.01, 123456789012.35},
        {12.024, 0.05, 12.0}, // the rounding steps
        {12.025, 0.05, 12.05},
        {-12.025, 0.05, -12.05},
        {12.05, 0.1, 12.1},
        {-12.05, 0.1, -12.1},
        {12.5, 1, 13},
        {-12.5, 1, -13},
        {12.0004999, 0.001, 12.0},
        {1.0005, 0.001, 1.001}, // a quantity's step
        {4.725, 0, 4.73},       // a step of 0 is a cent
        {4.725, -0.01, 4.73},
        {1e300, 0.01, 1e300}, // whole steps already
        {1e-300, 0.01, 0.0},
        {0.0, 0.01, 0.0},
        {12.345, 0.03, 12.36}, // a step that is no 1/n: 411.5 steps
    };
    for (const Case& c : cases) {
        const double rounded = RoundMoney(c.value, c.step);
        EXPECT_EQ(rounded, c.expected) << c.value << " to " << c.step;
        EXPECT_FALSE(std::signbit(rounded) && rounded == 0) << "negative zero from " << c.value;
    }
    EXPECT_EQ(MoneyCents(4.725), 473);
    EXPECT_EQ(MoneyCents(-4.725), -473);
    EXPECT_EQ(MoneyCents(999999999999.99), 99999999999999);
}

// Every amount of cents from -10 to 10 with a half cent added rounds away from zero, and a value a
// hair off the half is not taken for one.
TEST(Math, RoundMoneyOnEveryHalfCentAndNearIt)
{
    for (int cents = -1000; cents <= 1000; ++cents) {
        const double half = (cents + (cents < 0 ? -0.5 : 0.5)) / 100;
        const double away = (cents + (cents < 0 ? -1 : 1)) / 100.0;
        EXPECT_EQ(RoundMoney(half), away) << half;
        EXPECT_EQ(RoundMoney(-half), -away) << -half;
        const double below = (cents + (cents < 0 ? -0.4999 : 0.4999)) / 100;
        EXPECT_EQ(RoundMoney(below), cents / 100.0) << below;
    }
}

TEST(Math, RoundMoneyRefusesWhatIsNoNumber)
{
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()})
        EXPECT_THROW(RoundMoney(bad), EInvalidOp) << bad;
    EXPECT_THROW(RoundMoney(1, std::numeric_limits<double>::quiet_NaN()), EInvalidOp);
    EXPECT_THROW(MoneyCents(1e300), EInvalidOp);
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
