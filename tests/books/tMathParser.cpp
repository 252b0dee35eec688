/*
 * Runs formulas through TMathParser and checks the value, the failure flag and the error codes
 * reported. RunFormula makes a new parser for each formula, sets the handlers and the text before
 * Parse, and copies the outcome afterwards, so nothing carries over between table rows. Syntax
 * errors reach OnParseError with a code, while math errors and exceptions thrown by OnGetVar only
 * set ParseFailed. The last test keeps one parser for two formulas to show that a failure replaces
 * the earlier result.
 */
#include "app/uMathParser.h"
#include "platform/rtl/uExceptions.h"

#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>

namespace {

struct TRun {
    // Needed beside the result, because a failed parse gives 0 and 0 is also a valid value.
    bool Failed;
    long double Result;
    QList<int> Errors; // the codes OnParseError was told
};

// Without getVar the parser has no source for names, so a formula that contains one fails with
// code 3.
TRun RunFormula(const QString& formula, TMathParser::TGetVarEvent getVar = {})
{
    TMathParser parser;
    TRun run;
    parser.OnParseError = [&run](TMathParser*, int code) { run.Errors << code; };
    parser.OnGetVar = std::move(getVar);
    parser.ParseString = formula;
    parser.Parse();
    run.Failed = parser.ParseFailed;
    run.Result = parser.ParseResult;
    return run;
}

TEST(MathParser, ValuesPrecedenceAndAssociativity)
{
    struct Case {
        const char* Formula;
        long double Result;
    };
    // MOD rounds its operands to whole numbers: 3.5 becomes 4, so 7 mod 3.5 is 3. It groups from
    // the left, (7 MOD 3) MOD 2 = 1, where grouping from the right would give 0.
    const Case cases[] = {
        {"2+3*4", 14},
        {"10-4-3", 3},
        {"7 MOD 3 MOD 2", 1},
        {"-7 MOD 3", -1},
        {"7 MOD 2.5", 1},
        {"7 mod 3.5", 3},
        {"(-2)*(-2)", 4},
        {".5+1", 1.5L},
        {"1e3", 1000},
        {"1E+02", 100},
        {"2.5e-1", 0.25L},
        {"4 MOD 5 * 3", 12},
        {"ABS(-3)", 3},
        {"abs(-3)", 3},
        {"ROUND(2.5)", 3}, // the money rounding: halves away from zero, on the decimal value
        {"ROUND(3.5)", 4},
        {"ROUND(-2.5)", -3},
        {"ROUND(0.5)", 1},
        {"ROUND(-0.5)", -1},
        {"ROUND(2.4999)", 2},
        {"ROUND(4.725*100)", 473},
        {"ROUND(-1.005*100)", -101},
        {"ROUND(999999999.5)", 1000000000},
        {"TRUNC(-2.7)", -2},
        {"SQR(3)", 9},
        {"SQRT(16)", 4},
        {"1+(2+(3+(4+5)))", 15},
        {"((((((((((((1))))))))))))", 1},
        {"-(2+3)*2", -10},
        {"  8 / 4 / 2 ", 1},
        {"EXP(0)+LN(1)+SIN(0)+COS(0)+ATAN(0)", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Formula);
        const TRun run = RunFormula(QLatin1String(c.Formula));
        EXPECT_FALSE(run.Failed);
        EXPECT_EQ(run.Result, c.Result);
        EXPECT_TRUE(run.Errors.isEmpty());
    }
    // Right-associative power through the exponential: 2^(3^2).
    const TRun power = RunFormula(QStringLiteral("2^3^2"));
    EXPECT_FALSE(power.Failed);
    // Grouping from the left would give 64. The tolerance is there because the exponential does
    // not hit 512 exactly.
    EXPECT_NEAR(double(power.Result), 512, 1e-12);
}

TEST(MathParser, ErrorCodesFailWithZeroAndAreReported)
{
    struct Case {
        const char* Formula;
        int Code; // 0: a math error, which is not reported
    };
    // The nesting limit (code 1) also depends on what is pending: three nested sums pass in the
    // table above, and a fourth fails here. 7 MOD 0.4 fails because 0.4 rounds to a divisor of 0.
    // In -2^2 the minus belongs to the base, and a negative base cannot be raised through the
    // logarithm.
    const Case cases[] = {
        {"--2", 3},
        {"2*MOD", 3},
        {"", 3},
        {"2+", 3},
        {"2*)", 3},
        {"3 4", 4},
        {"1.2.3", 4},
        {"3 * 4 MOD 5", 4},
        {"(1+2)(3)", 4},
        {"2 x", 4},
        {"SQRT 4", 5},
        {"ABS", 5},
        {"(1+2", 6},
        {"(1 2)", 6},
        {"ABS(1", 6},
        {"1e", 7},
        {"1E+", 7},
        {"1e9999", 7},
        {"(((((((((((((1)))))))))))))", 1},
        {"1+(2+(3+(4+(5+6))))", 1},
        {"7 MOD 0.4", 0},
        {"-2^2", 0},
        {"0^2", 0},
        {"1/0", 0},
        {"LN(0)", 0},
        {"EXP(11357)", 0},
        {"SQRT(-1)", 0},
        {"ROUND(1e10)", 0},
        {"TRUNC(-1e10)", 0},
        {"!", 0},
        {"1/0+2", 0},                // the parse goes on after a math error; its values are discarded
        {"1e4000*1e4000*1e4000", 0}, // an overflow to infinity
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Formula);
        const TRun run = RunFormula(QLatin1String(c.Formula));
        EXPECT_TRUE(run.Failed);
        EXPECT_EQ(run.Result, 0);
        // The whole list is compared, so a syntax error must be reported exactly once.
        EXPECT_EQ(run.Errors, c.Code ? QList<int>{c.Code} : QList<int>{});
    }
}

TEST(MathParser, NamesComeFromOnGetVar)
{
    QStringList asked;
    auto supplyX = [&asked](TMathParser*, const QString& name, long double& value, bool& found) {
        asked << name;
        // For other names found is left untouched, which the parser takes as unknown.
        if (name == QLatin1String("x")) {
            value = 5;
            found = true;
        }
    };
    EXPECT_EQ(RunFormula(QStringLiteral("2*x")).Errors, QList<int>{3});
    const TRun run = RunFormula(QStringLiteral("2*x"), supplyX);
    EXPECT_FALSE(run.Failed);
    EXPECT_EQ(run.Result, 10);
    // The name in the case it was written; a function name with more letters is a name.
    const TRun unknown = RunFormula(QStringLiteral("Abs1(2) + X_2"), supplyX);
    // The list spans both runs with this handler. X_2 is absent because the parse stops at the
    // unknown Abs1.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("x"), QStringLiteral("Abs1")}));
    EXPECT_TRUE(unknown.Failed);
    EXPECT_EQ(unknown.Errors, QList<int>{3});
}

TEST(MathParser, AFailingOnGetVarFailsTheParseInsteadOfLeavingTheLastResult)
{
    TMathParser parser;
    int reported = 0;
    parser.OnParseError = [&reported](TMathParser*, int) { ++reported; };
    parser.ParseString = QStringLiteral("6*7");
    parser.Parse();
    ASSERT_FALSE(parser.ParseFailed);
    // A result other than 0 is needed first, so that the 0 expected later cannot be a leftover.
    ASSERT_EQ(parser.ParseResult, 42);

    parser.OnGetVar = [](TMathParser*, const QString&, long double&, bool&) {
        throw EDatabaseError(QStringLiteral("lost connection"));
    };
    parser.ParseString = QStringLiteral("1+y");
    // The exception stays inside Parse, so callers have to look at ParseFailed; OnParseError is
    // not told either.
    EXPECT_NO_THROW(parser.Parse());
    EXPECT_TRUE(parser.ParseFailed);
    EXPECT_EQ(parser.ParseResult, 0);
    EXPECT_EQ(reported, 0);
}

} // namespace
