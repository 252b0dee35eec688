/*
 * Checks how text becomes numbers, dates and times, mostly by running tables of input and expected
 * result through the Try forms. Those report success by their return value and hand the value back
 * through a reference, while the plain forms throw EConvertError and the Def forms return the
 * caller's fallback. The settings that Country returns decide the decimal separator and the order
 * of the date parts. Round trips then feed the output of the formatters back into the parsers, so
 * a change on either side shows up here.
 */
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"

#include "tests/platform/rtl/tRtlSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Fixes the clock on a known day for the years that dates without a full year take.
class ConvertTest : public ::testing::Test {
protected:
    // The dates without a full year below have 2026 written into their expected results, so they
    // hold only while this clock is in force. The setting outlives the test object, which is why
    // TearDown has to undo it.
    void SetUp() override { SetClockForTests(EncodeDate(2026, 6, 15) + EncodeTime(10, 0, 0, 0)); }
    void TearDown() override { ResetClockForTests(); }
};

} // namespace

TEST(Convert, FloatsReadOnlyTheSettingsSeparator)
{
    const TFormatSettings ee = Country("EE");
    const TFormatSettings uk = Country("UK");
    struct Case {
        const char* text;
        bool estonianOk;
        bool britishOk;
        double value;
    };
    // One value serves both countries because a row accepted by either must give the same number.
    // Blanks around the number are allowed, but a blank inside it is not, so "1 234" fails even
    // though Estonian output groups thousands that way. "1e999" has valid syntax but exceeds what
    // a double can hold.
    const Case cases[] = {
        {"12,5", true, false, 12.5}, {"12.5", false, true, 12.5}, {" -1500 ", true, true, -1500},
        {"+3", true, true, 3},       {"1e3", true, true, 1000},   {"2E-2", true, true, 0.02},
        {"5", true, true, 5},        {"", false, false, 0},       {"abc", false, false, 0},
        {"1 234", false, false, 0},  {"1e", false, false, 0},     {"--1", false, false, 0},
        {"1e999", false, false, 0},  {"12a", false, false, 0},    {"-", false, false, 0},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        for (const auto& [settings, ok] : {std::pair{ee, c.estonianOk}, std::pair{uk, c.britishOk}}) {
            // The start value is one that no row expects. It proves that a refused text leaves the
            // caller's variable untouched.
            double v = -99;
            EXPECT_EQ(TryStrToFloat(text, v, settings), ok) << c.text;
            if (ok) {
                EXPECT_DOUBLE_EQ(v, c.value) << c.text;
            } else {
                EXPECT_EQ(v, -99) << c.text;
            }
        }
    }
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral(",5"), ee), 0.5);
    EXPECT_DOUBLE_EQ(StrToFloatDef(QStringLiteral("x"), 7.5, ee), 7.5);
    try {
        StrToFloat(QStringLiteral("abc"), ee);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'abc' is not a valid floating point value"));
    }
    // What FloatToStr writes reads back to the same number.
    for (double v : {0.1 + 0.2, -1234.5678, 1e-7, 123456789.125})
        EXPECT_DOUBLE_EQ(StrToFloat(FloatToStr(v, ee), ee), v);
}

TEST(Convert, Integers)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // A leading blank is accepted but a trailing one is not, unlike the float reader, which takes
    // " -1500 ". Both "$" and "0x" introduce hexadecimal digits, and "0x" with no digits after it
    // fails. 2147483648 is one more than INT32_MAX and must be refused, not wrapped to a negative
    // number.
    const Case cases[] = {
        {"42", true, 42},
        {" -7", true, -7},
        {"$FF", true, 255},
        {"0x10", true, 16},
        {"-2147483648", true, INT32_MIN},
        {"2147483647", true, INT32_MAX},
        {"2147483648", false, 0},
        {"12 ", false, 0},
        {"1.5", false, 0},
        {"", false, 0},
        {"0x", false, 0},
        {"-", false, 0},
    };
    for (const Case& c : cases) {
        int v = -99;
        EXPECT_EQ(TryStrToInt(QString::fromUtf8(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(StrToIntDef(QStringLiteral("x"), 3), 3);
    EXPECT_THROW(StrToInt(QStringLiteral("x")), EConvertError);
}

TEST_F(ConvertTest, DatesFollowTheShortDateFormat)
{
    struct Case {
        const char* country;
        const char* text;
        int year, month, day; // year 0: not a date
    };
    // The two-digit window fits a start fifty years before the fixed clock: 2026 - 50 = 1976, so
    // 76 gives 1976 while 75 gives 2075. Dates need the separator of their country, and the whole
    // text must be used up, so a trailing "x" fails.
    const Case cases[] = {
        {"EE", "13.12.2026", 2026, 12, 13}, {"EE", "5.1", 2026, 1, 5},    // no year: this year
        {"EE", "05.01.26", 2026, 1, 5},     {"EE", "1.2.75", 2075, 2, 1}, // two-digit years: 1976 .. 2075
        {"EE", "1.2.76", 1976, 2, 1},       {"EE", " 13 . 12 . 2026 ", 2026, 12, 13},
        {"EE", "31.02.2026", 0, 0, 0},      {"EE", "2026-12-13", 0, 0, 0},
        {"EE", "13.12.2026x", 0, 0, 0},     {"EE", "13", 0, 0, 0},
        {"FI", "5.1.2026", 2026, 1, 5},     {"PL", "2026-12-13", 2026, 12, 13},
        {"PL", "13.12.2026", 0, 0, 0},      {"UK", "13/12/2026", 2026, 12, 13},
        {"UK", "29/2/2024", 2024, 2, 29},
    };
    for (const Case& c : cases) {
        TDateTime v = -1;
        const bool ok = TryStrToDate(QString::fromUtf8(c.text), v, Country(c.country));
        EXPECT_EQ(ok, c.year != 0) << c.country << " " << c.text;
        // Rows that expect a refusal carry 0, 0, 0, which must not reach EncodeDate.
        if (ok && c.year) {
            EXPECT_EQ(v, EncodeDate(c.year, c.month, c.day)) << c.country << " " << c.text;
        }
    }
    try {
        StrToDate(QStringLiteral("x"));
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'x' is not a valid date"));
    }
    // The epoch survives the round trip through the short date text in every country.
    for (const char* code : {"EE", "FI", "PL", "UK"}) {
        const TFormatSettings s = Country(code);
        // Whole days are exact in a double, so plain equality is enough here.
        EXPECT_EQ(StrToDate(DateToStr(0, s), s), 0.0) << code;
        EXPECT_EQ(StrToDate(DateToStr(EncodeDate(2024, 2, 29), s), s), EncodeDate(2024, 2, 29)) << code;
    }
}

TEST_F(ConvertTest, TimesAndDateTimes)
{
    const TFormatSettings ee = Country("EE");
    auto time = [&](const char* text, TDateTime& v) { return TryStrToTime(QString::fromUtf8(text), v, ee); };
    TDateTime v = 0;
    ASSERT_TRUE(time("14:05", v));
    EXPECT_DOUBLE_EQ(v, EncodeTime(14, 5, 0, 0));
    ASSERT_TRUE(time("14:05:07,5", v));
    // The digits after the decimal separator are a count of milliseconds, not a fraction: ",5"
    // means 5 ms, not half a second.
    EXPECT_DOUBLE_EQ(v, EncodeTime(14, 5, 7, 5));
    ASSERT_TRUE(time("2:05 PM", v));
    EXPECT_DOUBLE_EQ(v, EncodeTime(14, 5, 0, 0));
    // An hour may stand alone when a marker follows it, and 12 am is hour 0.
    ASSERT_TRUE(time("12 am", v));
    EXPECT_DOUBLE_EQ(v, 0);
    // "13:00 PM" fails because a marker limits the hour to the twelve-hour clock, and "14:"
    // because a separator must be followed by minutes.
    for (const char* bad : {"25:00", "14:60", "13:00 PM", "14:", "x", ""})
        EXPECT_FALSE(time(bad, v)) << bad;
    EXPECT_THROW(StrToTime(QStringLiteral("25:00"), ee), EConvertError);

    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("13.12.2026 14:05:07"), ee),
                     EncodeDate(2026, 12, 13) + EncodeTime(14, 5, 7, 0));
    EXPECT_EQ(StrToDateTime(QStringLiteral("13.12.2026"), ee), EncodeDate(2026, 12, 13));
    // Without a date part the result is the bare day fraction, which as a full moment lies on day
    // 0, 1899-12-30.
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("14:05"), ee), EncodeTime(14, 5, 0, 0));
    EXPECT_THROW(StrToDateTime(QStringLiteral("13.12.2026 x"), ee), EConvertError);
    // What DateTimeToStr writes reads back.
    const TDateTime moment = EncodeDate(2026, 12, 13) + EncodeTime(8, 9, 10, 0);
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(moment, ee), ee), moment);
}
