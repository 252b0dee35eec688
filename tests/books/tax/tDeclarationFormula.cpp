// The line formula processor and the period proposals: tokens of every kind as a table, a token
// repeated once computed, the built-in amounts' rounding at the half unit (both signs), the declaration's own
// closing batch left out of account tokens, collection mode, the sound forms of an unmatched "[" and
// of a negative value; the next period, its stretching and the first declaration's lowest date.

#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormatSettings.h"
#include "tax/uDeclarationCompute.h"
#include "tax/uDeclarationFormula.h"
#include "tests/books/tax/tDeclarationFixture.h"
#include "tests/support/uCompanyFixture.h"

#include <QMap>

#include <gtest/gtest.h>

namespace {

class DeclarationFormulaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        journal = std::make_unique<TDeclarationJournal>(company.Db(), QStringLiteral("EE"), 20, 9);
        journal->WriteMonth(2014, 1);
        // Totals and token values are in the locale's number format (a decimal comma here).
        savedSettings = FormatSettings();
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        lines = {{QStringLiteral("3.1"), QStringLiteral("12,5")},
                 {QStringLiteral("4"), QString()},
                 {QStringLiteral("5"), QStringLiteral("-5")}};
    }
    void TearDown() override { FormatSettings() = savedSettings; }
    TDeclarationFormulaContext Context(const QString& current = QStringLiteral("9"))
    {
        TDeclarationFormulaContext context;
        context.Begin = EncodeDate(2014, 1, 1);
        context.End = EncodeDate(2014, 1, 31);
        context.ClosingBatchId = journal->Closing;
        context.CurrentLineNo = current;
        context.LineTotal = [this](const QString& no) -> std::optional<QString> {
            ++lookups;
            if (!lines.contains(no))
                return std::nullopt;
            return lines.value(no);
        };
        context.LineNotFound = [this](const QString& no) { missing << no; };
        return context;
    }
    TFormulaExpansion Expand(const QString& formula, const QString& current = QStringLiteral("9"))
    {
        return ExpandDeclarationFormula(company.Db(), formula, Context(current));
    }

    TFormatSettings savedSettings;
    TTempCompany company;
    std::unique_ptr<TDeclarationJournal> journal;
    QMap<QString, QString> lines;
    QStringList missing;
    int lookups = 0;
};

TEST_F(DeclarationFormulaTest, TokensOfEveryKind)
{
    struct TCase {
        const char* Formula;
        const char* Current;
        const char* Expanded;
    } cases[] = {
        {"100*0.2", "1", "100*0.2"},       // no brackets: unchanged
        {"[3.1R]*2", "1", "12,5*2"},       // a line's total
        {"[3.1r]", "1", "12,5"},           // the kind letter is case-blind
        {"[arvetesumma]", "1", "0"},       // lower case is a token of kind "a"
        {"[ARVETESUMMA]", "4", "0"},       // line 4 has no built-in amount
        {"[ARVETESUMMA]", "2", "700"},     // 500 + 200
        {"[xARVETESUMMAy]", "3.2", "400"}, // whatever else the token holds
        {"[4R]+1", "1", "0+1"},            // an empty total is 0
        {"[4R]-[5R]", "1", "0-(-5)"},      // a negative value goes in parenthesised
        {"[T3000X]", "1", "0"},            // any other kind is 0
        {"[]", "1", "0"},                  // an empty token
        {"5]+3", "1", "0+3"},              // a "]" without "[" starts its token at the start
        {"[T3100K]", "1", "250"},          // credit movement of the period
        {"[T3100D]", "1", "(-250)"},       // debit movement
        {"[T2410K]", "1", "200,08"},       // the closing batch's debit of 200.08 is left out
        {"[T9999K]", "1", "0"},            // an unknown account
    };
    for (const TCase& c : cases) {
        const TFormulaExpansion expansion = Expand(QLatin1String(c.Formula), QLatin1String(c.Current));
        EXPECT_FALSE(expansion.Failed) << c.Formula;
        EXPECT_EQ(expansion.Text, QLatin1String(c.Expanded)) << c.Formula;
    }
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_EQ(EvaluateDeclarationFormula(Expand(QStringLiteral("100-[5R]")).Text), 105.0);
    EXPECT_EQ(EvaluateDeclarationFormula(Expand(QStringLiteral("[3.1R]*2")).Text), 25.0);
}

TEST_F(DeclarationFormulaTest, RepeatedTokenIsComputedOnceAndAMissingLineIsToldAndCountsZero)
{
    EXPECT_EQ(Expand(QStringLiteral("[3.1R]+[3.1R]*[3.1R]")).Text, QStringLiteral("12,5+12,5*12,5"));
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(Expand(QStringLiteral("[7R]+1")).Text, QStringLiteral("0+1"));
    EXPECT_EQ(missing, QStringList{QStringLiteral("7")});
}

TEST_F(DeclarationFormulaTest, AnUnmatchedBracketEndsAsTheLinesError)
{
    for (const char* formula : {"[1R", "2+[3.1R]+[", "]["}) {
        const TFormulaExpansion expansion = Expand(QLatin1String(formula));
        EXPECT_TRUE(expansion.Failed) << formula;
    }
    // The closing bracket is sought among the 999 characters from the opening one.
    const QString far = QStringLiteral("[") + QString(998, QLatin1Char('1')) + QStringLiteral("R]");
    EXPECT_TRUE(Expand(far).Failed);
    const QString near = QStringLiteral("[") + QString(996, QLatin1Char('1')) + QStringLiteral("R]");
    EXPECT_FALSE(Expand(near).Failed);
    // A line with such a formula stops the evaluation of the declaration, naming the line.
    ResetWorkingDeclaration(company.Db());
    company.Db().Execute(QStringLiteral("INSERT INTO memory.MTAXDECLARATION (BatchID) VALUES (0)"));
    company.Db().Execute(
        QStringLiteral("INSERT INTO memory.MTAXDECLARATION_DETAILS (PARENTID, LINENO, CALCULATION, "
                       "HIDENLINENO, CanEnter) VALUES (1, '1', '2+3', 1, 0), (1, '5', '[1R', 2, 0), "
                       "(1, '6', '1', 3, 0)"));
    TDeclarationEvaluation evaluation;
    evaluation.Begin = EncodeDate(2014, 1, 1);
    evaluation.End = EncodeDate(2014, 1, 31);
    EXPECT_EQ(EvaluateDeclarationLines(company.Db(), evaluation), QStringLiteral("5"));
    EXPECT_EQ(DeclarationLineTotal(company.Db(), QStringLiteral("1")), 5);
    EXPECT_EQ(DeclarationLineTotal(company.Db(), QStringLiteral("6")), 0); // not reached
}

TEST_F(DeclarationFormulaTest, CollectionModeGathersAccountCodes)
{
    QStringList collected;
    TDeclarationFormulaContext context = Context();
    context.CollectedAccounts = &collected;
    EXPECT_EQ(ExpandDeclarationFormula(company.Db(), QStringLiteral("[3R]+[4110D]+[4110K]"), context).Text,
              QStringLiteral("0+0+0"));
    EXPECT_EQ(collected, (QStringList{QStringLiteral("4110"), QStringLiteral("4110")}));
    EXPECT_TRUE(missing.isEmpty());
}

TEST(DeclarationBuiltInAmount, RoundsToWholeUnitsHalvesAwayFromZero)
{
    // The net credit of sales at 20 % as line 1 declares it, in whole units; a net debit counts
    // negative and mirrors its credit.
    struct TCase {
        double NetCredit;
        double Line1;
    } cases[] = {{100.50, 101}, {100.49, 100},   {100.499, 100},   {101.4989, 101}, {0, 0},
                 {0.5, 1},      {-0.5, -1},      {2.5, 3},         {-2.5, -3},      {-100.50, -101},
                 {-0.49, 0},    {100.4995, 100}, {-100.4995, -100}};
    for (const TCase& c : cases) {
        TTempCompany company;
        TDatabase& db = company.Db();
        db.Execute(QStringLiteral("INSERT INTO TAXES (CODE, TAX) VALUES ('T20', 20)"));
        const int tax = int(db.LastInsertId());
        db.Execute(QStringLiteral("INSERT INTO BATCHES (NR, DATE, MODULEID) VALUES (1, '2014-01-10', 'M')"));
        db.Execute(QStringLiteral(
                       "INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID, DEBIT, CREDIT, MODULEID, TAXID) VALUES "
                       "(?, 1, 1, ?, ?, 'M', ?)"),
                   {db.LastInsertId(), c.NetCredit < 0 ? -c.NetCredit : 0.0,
                    c.NetCredit > 0 ? c.NetCredit : 0.0, tax});
        EXPECT_EQ(DeclarationBuiltInAmount(db, QStringLiteral("1"), EncodeDate(2014, 1, 1),
                                           EncodeDate(2014, 1, 31)),
                  c.Line1)
            << c.NetCredit;
    }
}

TEST(DeclarationPeriods, ProposalsStretchingAndTheFirstDate)
{
    struct TCase {
        std::optional<TDateTime> Latest;
        int Setting;
        const char* Country;
        TDateTime Begin, End;
        bool First;
    } cases[] = {
        {std::nullopt, 0, "EE", EncodeDate(2014, 1, 1), EncodeDate(2014, 1, 31), true},
        {EncodeDate(2014, 1, 31), 3, "FI", EncodeDate(2014, 2, 1), EncodeDate(2014, 3, 31), false},
        {EncodeDate(2014, 6, 30), 12, "FI", EncodeDate(2014, 7, 1), EncodeDate(2014, 12, 31), false},
        {EncodeDate(2014, 6, 30), 3, "EE", EncodeDate(2014, 7, 1), EncodeDate(2014, 7, 31),
         false}, // EE: monthly
        {EncodeDate(2014, 12, 31), 3, "FI", EncodeDate(2015, 1, 1), EncodeDate(2015, 3, 31), false},
        {EncodeDate(2014, 2, 28), 3, "FI", EncodeDate(2014, 3, 1), EncodeDate(2014, 3, 31), false},
        {EncodeDate(2015, 1, 31), 1, "FI", EncodeDate(2015, 2, 1), EncodeDate(2015, 2, 28), false},
        {EncodeDate(2015, 10, 31), 3, "FI", EncodeDate(2015, 11, 1), EncodeDate(2015, 12, 31), false},
    };
    for (const TCase& c : cases) {
        const TDeclarationPeriod period = StretchDeclarationPeriod(
            ProposeNextPeriod(c.Latest, EncodeDate(2014, 1, 15), c.Setting, QLatin1String(c.Country)));
        EXPECT_EQ(period.Begin, c.Begin) << DateToIsoText(period.Begin).toStdString();
        EXPECT_EQ(period.End, c.End) << DateToIsoText(period.End).toStdString();
        EXPECT_EQ(period.First, c.First);
    }
    EXPECT_EQ(ClampFirstDeclarationDate(EncodeDate(2009, 11, 15)), EncodeDate(2010, 1, 1));
    EXPECT_EQ(ClampFirstDeclarationDate(EncodeDate(2009, 12, 31)), EncodeDate(2010, 1, 1));
    EXPECT_EQ(ClampFirstDeclarationDate(EncodeDate(2010, 1, 1)), EncodeDate(2010, 1, 1));
    EXPECT_EQ(ClampFirstDeclarationDate(EncodeDate(2010, 1, 2)), EncodeDate(2010, 1, 2));
}

TEST(DeclarationAccountLists, OnlyWholeNumbersReachAStatement)
{
    EXPECT_EQ(ParseAccountIdList(QStringLiteral("12,15,40")), (std::vector<int>{12, 15, 40}));
    EXPECT_EQ(ParseAccountIdList(QStringLiteral("12,,1) OR (1=1,x, 7 ")), (std::vector<int>{12, 7}));
    EXPECT_EQ(ParseAccountIdList(QString()), std::vector<int>{});
    EXPECT_EQ(JoinAccountIdList({3, 4}), QStringLiteral("3,4"));
}

} // namespace
