#include "platform/rtl/uTypedNumber.h"

#include "tests/platform/rtl/tRtlSupport.h"

#include <gtest/gtest.h>

namespace {

// What a reading gives, as one comparable text: the value, "empty", "no" or "ambiguous a|b".
std::string TypedNumberOutcome(const QString& text, const TFormatSettings& settings)
{
    const TTypedNumber r = ReadTypedNumber(text, settings);
    switch (r.Kind) {
    case TTypedNumberKind::Number:
        return QString::number(r.Value, 'g', 15).toStdString();
    case TTypedNumberKind::Empty:
        return "empty";
    case TTypedNumberKind::Ambiguous:
        return "ambiguous " + QString::number(r.GroupedValue, 'g', 15).toStdString() + "|" +
               QString::number(r.DecimalValue, 'g', 15).toStdString();
    case TTypedNumberKind::NoNumber:
        break;
    }
    return "no";
}

} // namespace

// Typed texts in the Estonian format (decimal ',', blanks group) and the English one (decimal '.',
// ',' groups), each with what both formats read.
TEST(TypedNumber, EstonianAndEnglishTexts)
{
    const TFormatSettings ee = Country("EE");
    const TFormatSettings uk = Country("UK");
    struct Case {
        const char* text;
        const char* estonian;
        const char* english;
    };
    const Case cases[] = {
        // The locale's own separator, and the other one where it can only be a decimal mark.
        {"1,5", "1.5", "1.5"},
        {"1.5", "1.5", "1.5"},
        {"1,1150", "1.115", "1.115"},
        {"1.1150", "1.115", "1.115"},
        {"0.115", "0.115", "0.115"},
        {"0,115", "0.115", "0.115"},
        {"1234.567", "1234.567", "1234.567"},
        {".5", "0.5", "0.5"},
        {",5", "0.5", "0.5"},
        {"5.", "5", "5"},
        {"-2,75", "-2.75", "-2.75"},
        {"+3", "3", "3"},
        {" 12 ", "12", "12"},
        // The format's own thousands mark once before exactly three digits: a group as much as a decimal
        // mark. A point is no thousands mark of the Estonian format, so there it is a decimal mark.
        {"1.115", "1.115", "1.115"},
        {"1,115", "1.115", "ambiguous 1115|1.115"},
        {"12.345", "12.345", "12.345"},
        {"-100.000", "-100", "-100"},
        {"-100,000", "-100", "ambiguous -100000|-100"},
        {"12,345", "12.345", "ambiguous 12345|12.345"},
        {"999,999", "999.999", "ambiguous 999999|999.999"},
        {"999.999", "999.999", "999.999"},
        {"1000.000", "1000", "1000"}, // four digits in front: no group
        {"1.11", "1.11", "1.11"},     // two digits after: no group
        // Groups: blanks, the other separator twice, or both separators (the right-most is decimal).
        {"1 234,56", "1234.56", "1234.56"},
        {"1 234.56", "1234.56", "1234.56"},
        {"1\u00a0234,5", "1234.5", "1234.5"},
        {"1.234.567", "1234567", "no"},
        {"1,234,567", "no", "1234567"},
        {"1.234,56", "1234.56", "1234.56"},
        {"1,234.56", "1234.56", "1234.56"},
        {"1.234.567,8", "1234567.8", "1234567.8"},
        {"1 234 567", "1234567", "1234567"},
        // Misplaced groups, two decimal marks, letters, no digits.
        {"1.23.456", "no", "no"},
        {"1,2,3", "no", "no"},
        {"1234.567,5", "no", "no"},
        {"1.234,5.6", "no", "no"},
        {"12 34", "no", "no"},
        {"1 2345", "no", "no"},
        {"1,234.5,6", "no", "no"},
        {"1.5,3", "no", "no"},
        {"abc", "no", "no"},
        {"12a", "no", "no"},
        {"1.5x", "no", "no"},
        {"-", "no", "no"},
        {".", "no", "no"},
        {"--1", "no", "no"},
        {"", "empty", "empty"},
        {"   ", "empty", "empty"},
        // Exponents; beyond a double and the words a double may print are no numbers.
        {"1e15", "1e+15", "1e+15"},
        {"2,5E-3", "0.0025", "0.0025"},
        {"2.5E-3", "0.0025", "0.0025"},
        {"1e", "no", "no"},
        {"1e999", "no", "no"},
        {"inf", "no", "no"},
        {"nan", "no", "no"},
        {"-Infinity", "no", "no"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(TypedNumberOutcome(text, ee), c.estonian) << "Estonian: " << c.text;
        EXPECT_EQ(TypedNumberOutcome(text, uk), c.english) << "English: " << c.text;
    }
}

TEST(TypedNumber, RefusalsNameTheField)
{
    const TFormatSettings ee = Country("EE");
    const TFormatSettings uk = Country("UK");
    const auto refusal = [&](const char* text, const TFormatSettings& settings) {
        const QString t = QString::fromUtf8(text);
        return TypedNumberRefusal(ReadTypedNumber(t, settings), t, QStringLiteral("Sales Price:"), {},
                                  settings);
    };
    EXPECT_EQ(refusal("abc", ee), QStringLiteral("Sales Price: \"abc\" is not a number"));
    EXPECT_EQ(refusal("", ee), QStringLiteral("Sales Price: \"\" is not a number"));
    EXPECT_EQ(refusal("1,115", uk),
              QStringLiteral("Sales Price: \"1,115\" may mean 1115 or 1.115; please type "
                             "the one you mean"));
    EXPECT_EQ(refusal("1,5", ee), QString());
    // The template is translated before the values go in.
    const QString translated = TypedNumberRefusal(
        ReadTypedNumber(QStringLiteral("x"), ee), QStringLiteral("x"), QStringLiteral("Hind"),
        [](const QString&) { return QStringLiteral("%1: \"%2\" ei ole arv"); }, ee);
    EXPECT_EQ(translated, QStringLiteral("Hind: \"x\" ei ole arv"));
}
