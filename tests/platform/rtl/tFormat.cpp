/*
 * Checks how numbers, dates and times become text, by pattern and by the fixed short forms. Most
 * tables run the same value through explicit Estonian and British settings, which separates what
 * the pattern dictates from what the country supplies. Other tests cover the general number form,
 * values around the epoch and input that must throw. The last test leaves the explicit settings
 * aside and switches the shared defaults, which it must return to Estonian for whatever runs after
 * it.
 */
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"

#include "tests/platform/rtl/tRtlSupport.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(FormatFloat, PatternsUnderEstonianAndBritishSettings)
{
    const TFormatSettings ee = Country("EE");
    const TFormatSettings uk = Country("UK");
    struct Case {
        const char* pattern;
        double value;
        const char* estonian;
        const char* british;
    };
    // Semicolons separate the sections for positive, negative and zero values. The section for
    // zero is chosen by the rounded result, so 0.001 under two decimals prints "none". An empty
    // negative section falls back to the first one with a minus sign added. A comma asks for the
    // country's thousands separator, while blanks in a pattern are literal: they look the same in
    // both columns and vanish when no digit stands before them, as 5.5 shows. Digits beyond the
    // placeholders go in front of the first one, so 123456789012 becomes "123456 789 012".
    const Case cases[] = {
        {"0.00;-0.00", 1234.567, "1234,57", "1234.57"},
        {"0.00;-0.00", -1234.567, "-1234,57", "-1234.57"},
        {"0.00;-0.00", -0.001, "0,00", "0.00"}, // rounds to zero: never "-0.00"
        {"0.00;-0.00", 1.005, "1,01", "1.01"},  // shown digits round half away from zero
        {"0.00", 2.675, "2,68", "2.68"},
        {"0.00", -0.004, "0,00", "0.00"},
        {"0.00", -7.5, "-7,50", "-7.50"},
        {"#,##0.00", 1234567.891, "1 234 567,89", "1,234,567.89"},
        {"#,##0.00", 123, "123,00", "123.00"},
        {"#,##0.00", -1234.5, "-1 234,50", "-1,234.50"},
        {"#,##0.00", 0, "0,00", "0.00"},
        {",0.00;-,0.00", 1234.5, "1 234,50", "1,234.50"},
        {"# ### ##0.000", 1234567, "1 234 567,000", "1 234 567.000"},
        {"# ### ##0.000", 5.5, "5,500", "5.500"},
        {"# ### ##0.000", 123456789012.0, "123456 789 012,000", "123456 789 012.000"},
        {"### ##0.00;-### ##0.00", -1234.5, "-1 234,50", "-1 234.50"},
        {"### ##0.00;-### ##0.00", 999.999, "1 000,00", "1 000.00"},
        {"### ##0.00;-### ##0.00", 12, "12,00", "12.00"},
        {"# ### ##0.00;-# ### ##0.00", -0.5, "-0,50", "-0.50"},
        {"#0.00", 0.5, "0,50", "0.50"},
        {"#0.00", 7, "7,00", "7.00"},
        {"0", 2.5, "3", "3"},
        {"0", -2.5, "-3", "-3"},
        {"0", 0.4, "0", "0"},
        {"0.###", 1.5, "1,5", "1.5"},
        {"0.###", 2, "2", "2"},
        {"0.###", 1.23456, "1,235", "1.235"},
        {"#.##", 0.5, ",5", ".5"},
        {"#", 0, "", ""},
        {"#0-", 5, "5-", "5-"},
        {"'Sum: '0.00\" EUR\"", 3, "Sum: 3,00 EUR", "Sum: 3.00 EUR"},
        {"0.00;-0.00;'none'", 0.001, "none", "none"},
        {"0.00;;'none'", -2, "-2,00", "-2.00"},
        {"0.00E+00", 12345, "1,23E+04", "1.23E+04"},
        {"0.00E-00", 0.00012345, "1,23E-04", "1.23E-04"},
        {"0.0E+0", 0, "0,0E+0", "0.0E+0"},
        {"", 0.1 + 0.2, "0,3", "0.3"},
    };
    for (const Case& c : cases) {
        const QString pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(FormatFloat(pattern, c.value, ee), QString::fromUtf8(c.estonian))
            << c.pattern << " " << c.value;
        EXPECT_EQ(FormatFloat(pattern, c.value, uk), QString::fromUtf8(c.british))
            << c.pattern << " " << c.value;
    }
}

TEST(FormatFloat, GeneralFormKeepsFifteenDigits)
{
    const TFormatSettings ee = Country("EE");
    struct Case {
        double value;
        const char* text;
    };
    // Plain notation ends where the number would need more than 15 digits before the separator, so
    // 999999999999999 stays as it is and 1e15 turns to "1E15". At the small end 0.0001 is still
    // plain and 0.00001 is not. The exponent carries no plus sign and no padding. 0.1 + 0.2 prints
    // as "0,3" because its error lies beyond the fifteenth digit.
    const Case cases[] = {
        {1234.5, "1234,5"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3, "0,333333333333333"},
        {100, "100"},
        {0, "0"},
        {-0.0, "0"},
        {0.0001, "0,0001"},
        {0.00001, "1E-5"},
        {-1.5e-7, "-1,5E-7"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {123456789012345678.0, "1,23456789012346E17"},
        {-2.675, "-2,675"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStr(c.value, ee), QString::fromUtf8(c.text)) << c.value;
    EXPECT_EQ(FloatToStr(1234.5, Country("UK")), QStringLiteral("1234.5"));
}

TEST(FormatFloat, FloatToStrFForms)
{
    const TFormatSettings ee = Country("EE");
    const TFormatSettings uk = Country("UK");
    EXPECT_EQ(FloatToStrF(1234.567, ffFixed, 15, 2, ee), QStringLiteral("1234,57"));
    EXPECT_EQ(FloatToStrF(-0.001, ffFixed, 15, 2, ee), QStringLiteral("0,00"));
    EXPECT_EQ(FloatToStrF(1234567.5, ffNumber, 15, 2, uk), QStringLiteral("1,234,567.50"));
    // In the exponent form the two numbers mean significant digits and exponent digits: four
    // digits of 1.2345 give 1.235, and the exponent is padded to two.
    EXPECT_EQ(FloatToStrF(1234.5, ffExponent, 4, 2, uk), QStringLiteral("1.235E+03"));
    // 1e20 has 21 digits before the point, more than the precision of 15, so the fixed form gives
    // way to the exponent form and the two decimals are ignored.
    EXPECT_EQ(FloatToStrF(1e20, ffFixed, 15, 2, uk), QStringLiteral("1.00000000000000E+20"));
    EXPECT_EQ(FloatToStrF(0.00001, ffGeneral, 15, 0, uk), QStringLiteral("1E-5"));
    // This number is -(2^53 + 1), which a double cannot hold. A detour through floating point
    // would change its last digit.
    EXPECT_EQ(IntToStr(-9007199254740993LL), QStringLiteral("-9007199254740993"));
}

TEST(FormatDateTime, PatternsUnderEstonianAndBritishSettings)
{
    const TFormatSettings ee = Country("EE");
    const TFormatSettings uk = Country("UK");
    // Day 13 cannot be mistaken for a month, and the minute, second and millisecond are single
    // digits, so missing padding shows up.
    const TDateTime sunday = EncodeDate(2026, 12, 13) + EncodeTime(14, 5, 7, 9);
    struct Case {
        const char* pattern;
        const char* estonian;
        const char* british;
    };
    // "/" stands for the country's date separator, while "-" and "." are copied as they are. "mm"
    // means the month unless it follows an hour, and "nn" is always minutes. A marker such as
    // am/pm switches the hour to the twelve-hour clock, so 14 prints as 2. Quoted text is copied
    // without being read as a pattern, which is why the quoted "mm" survives.
    const Case cases[] = {
        {"yyyy-mm-dd", "2026-12-13", "2026-12-13"},
        {"yyyy mm dd - hh nn", "2026 12 13 - 14 05", "2026 12 13 - 14 05"},
        {"dd mm yyyy - h nn", "13 12 2026 - 14 05", "13 12 2026 - 14 05"},
        {"yymmddhhnnsszzz", "261213140507009", "261213140507009"},
        {"dd.mm.yyyy hh:mm:ss", "13.12.2026 14:05:07", "13.12.2026 14:05:07"}, // mm after hh: minutes
        {"yyyy-mm-dd_hh-nn", "2026-12-13_14-05", "2026-12-13_14-05"},
        {"d.m.yy", "13.12.26", "13.12.26"},
        {"dd/mm/yyyy", "13.12.2026", "13/12/2026"},
        {"ddddd", "13.12.2026", "13/12/2026"},
        {"dddddd", "13. detsember 2026", "13 December 2026"},
        {"dddd ddd, mmmm mmm", "pühapäev P, detsember dets", "Sunday Sun, December Dec"},
        {"t|tt", "14:05|14:05:07", "14:05|14:05:07"},
        {"yyyy-mm-dd tt", "2026-12-13 14:05:07", "2026-12-13 14:05:07"},
        {"hh:nn:ss.zzz", "14:05:07.009", "14:05:07.009"},
        {"h:nn am/pm", "2:05 pm", "2:05 pm"},
        {"hh:nn AMPM", "02:05 PM", "02:05 PM"},
        {"h A/P", "2 P", "2 P"},
        {"c", "13.12.2026 14:05:07", "13/12/2026 14:05:07"},
        {"'yyyy:' yyyy \"mm\"", "yyyy: 2026 mm", "yyyy: 2026 mm"},
    };
    for (const Case& c : cases) {
        const QString pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(FormatDateTime(pattern, sunday, ee), QString::fromUtf8(c.estonian)) << c.pattern;
        EXPECT_EQ(FormatDateTime(pattern, sunday, uk), QString::fromUtf8(c.british)) << c.pattern;
    }
    // Half past midnight is hour 0, which the twelve-hour clock writes as 12.
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh am/pm"), EncodeTime(0, 30, 0, 0), uk),
              QStringLiteral("12 am"));
}

TEST(FormatDateTime, ShortFormsAndTheEpoch)
{
    const TFormatSettings fi = Country("FI");
    const TFormatSettings pl = Country("PL");
    const TDateTime day = EncodeDate(2026, 1, 5);
    EXPECT_EQ(DateToStr(day, fi), QStringLiteral("5.1.2026"));
    EXPECT_EQ(DateToStr(day, pl), QStringLiteral("2026-01-05"));
    // Finnish needs the inflected month name in a full date, "tammikuuta" and not "tammikuu".
    EXPECT_EQ(FormatDateTime(QStringLiteral("dddddd"), day, fi), QString::fromUtf8("5. tammikuuta 2026"));
    EXPECT_EQ(DateTimeToStr(day, fi), QStringLiteral("5.1.2026")); // midnight shows no time
    EXPECT_EQ(DateTimeToStr(day + EncodeTime(8, 0, 0, 0), pl), QStringLiteral("2026-01-05 08:00:00"));
    // Milliseconds are cut off, not rounded. Rounding up would turn the last moment of the day
    // into midnight.
    EXPECT_EQ(TimeToStr(EncodeTime(23, 59, 59, 999), fi), QStringLiteral("23:59:59"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd dddd"), 0, fi),
              QStringLiteral("1899-12-30 lauantai"));
    // Before the epoch the time still counts forward from midnight.
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), -1.25, fi),
              QStringLiteral("1899-12-29 06:00"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd"), EncodeDate(9999, 12, 31), fi),
              QStringLiteral("9999-12-31"));
    // The empty date must format without throwing. The test asks only for some text and leaves its
    // wording open.
    EXPECT_FALSE(FormatDateTime(QStringLiteral("yyyy-mm-dd"), EmptyDate, fi).isEmpty());
    // NaN and a number far outside the calendar have no date parts, so they raise an error instead
    // of giving a made-up text.
    EXPECT_THROW(FormatDateTime(QStringLiteral("yyyy"), std::nan(""), fi), EConvertError);
    EXPECT_THROW(FormatDateTime(QStringLiteral("yyyy"), 1e300, fi), EConvertError);
}

TEST(FormatSettings, CountrySwitchChangesWhatTheDefaultsUse)
{
    // The defaults are shared by the whole process. A destructor restores them even when an ASSERT
    // below returns from the test early, and other tests that pass no settings depend on that.
    struct RestoreEstonian {
        ~RestoreEstonian() { SetCountryFormatSettings(QStringLiteral("EE")); }
    } restore;
    const TDateTime day = EncodeDate(2026, 1, 5);
    // These two checks run before the first switch, so they rely on Estonian settings already
    // being in force.
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5), QStringLiteral("1 234,50"));
    EXPECT_EQ(DateToStr(day), QStringLiteral("05.01.2026"));
    struct Case {
        const char* code;
        const char* amount;
        const char* date;
    };
    // The lower-case "uk" shows that the code is matched without regard to case.
    const Case cases[] = {
        {"uk", "1,234.50", "05/01/2026"},
        {"FI", "1 234,50", "5.1.2026"},
        {"PL", "1 234,50", "2026-01-05"},
        {"EE", "1 234,50", "05.01.2026"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetCountryFormatSettings(QString::fromLatin1(c.code)));
        EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5), QString::fromUtf8(c.amount)) << c.code;
        EXPECT_EQ(DateToStr(day), QString::fromUtf8(c.date)) << c.code;
        EXPECT_EQ(FormatSettings().LongTimeFormat, QStringLiteral("hh:nn:ss")) << c.code;
    }
    // British settings are chosen first because their "." differs from the Estonian ",". If the
    // refused code reset anything to Estonian, the last check would notice.
    ASSERT_TRUE(SetCountryFormatSettings(QStringLiteral("UK")));
    EXPECT_FALSE(SetCountryFormatSettings(QStringLiteral("SE")));
    EXPECT_EQ(FormatSettings().DecimalSeparator, QLatin1Char('.'));
}
