#include "reports/statements/uFinancialStatements.h"
#include "app/uData.h"
#include "ledger/uAccounts.h"
#include "reports/statements/uStatementLines.h"
#include "tests/support/tRace.h"
#include "tests/support/tReportRace.h"
#include "tests/support/tReportFixtureStatements.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace {

using K = TReportCompany;

// ---- Layout lines ------------------------------------------------------------------------------

TEST(StatementLines, SplitFormulaKeepsTheSignAcrossTerms)
{
    struct Case {
        const char* Formula;
        QStringList Codes;
        QString Minus; // one letter per term: "+" or "-"
    } cases[] = {
        {"#100+#110-#120", {"100", "110", "120"}, "++-"},
        {"#1-#2#3", {"1", "2", "3"}, "+--"}, // the sign is not reset
        {"x#1", {"1"}, "+"},                 // text before the first "#" is no term
        {"-#10", {"10"}, "-"},
        {"#10 + #20", {"10 ", "20"}, "++"}, // a blank after a sign joins no term
        {"##+#", {"", "", ""}, "+++"},      // empty codes
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        const auto terms = SplitFormula(QLatin1String(c.Formula));
        ASSERT_TRUE(terms) << c.Formula;
        QStringList codes;
        QString minus;
        for (const TFormulaTerm& t : *terms) {
            codes << t.Code;
            minus += t.Minus ? QLatin1Char('-') : QLatin1Char('+');
        }
        EXPECT_EQ(codes, c.Codes) << c.Formula;
        EXPECT_EQ(minus, c.Minus) << c.Formula;
    }
    EXPECT_TRUE(SplitFormula(QStringLiteral("#a").repeated(MaxFormulaTerms)));
    EXPECT_FALSE(SplitFormula(QStringLiteral("#a").repeated(MaxFormulaTerms + 1)));
}

TEST(StatementLines, FormulaCheckFindsMissingCodesAndWarnsOfOtherOperators)
{
    const QStringList codes = {QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("a")};
    struct Case {
        const char* Formula;
        bool Valid;
        QStringList NotFound;
        int Warnings;
    } cases[] = {
        {"", true, {}, 0},
        {"#10+#20", true, {}, 0},
        {"#10*#20", true, {}, 1}, // a shift warns, yet saves
        {"#10+#99", false, {"99"}, 0},
        {"-#10", false, {"-"}, 0},         // a leading "-" is looked up as the code "-"
        {"#10 + #20", false, {"10 +"}, 1}, // the blank before the second "#" is no operator
        {"a", false, {"aa"}, 0},           // no "#": the whole text, its first character doubled
        {"##10", true, {}, 0},             // a "#" after a "#" completes no term
    };
    for (const Case& c : cases) {
        const TFormulaCheck check = CheckLayoutFormula(QLatin1String(c.Formula), codes);
        QStringList notFound;
        int warnings = 0;
        for (const TFormulaProblem& p : check.Problems)
            p.Kind == TFormulaProblem::NotFound ? void(notFound << p.Code) : void(++warnings);
        EXPECT_EQ(check.Valid, c.Valid) << c.Formula;
        EXPECT_EQ(notFound, c.NotFound) << c.Formula;
        EXPECT_EQ(warnings, c.Warnings) << c.Formula;
    }
    EXPECT_FALSE(CheckLayoutFormula(QStringLiteral("#a").repeated(MaxFormulaTerms + 1), codes).Valid);
}

std::vector<TPassLine>
PassLines(std::initializer_list<std::tuple<const char*, const char*, std::optional<double>>> rows)
{
    std::vector<TPassLine> lines;
    for (const auto& [nr, formula, value] : rows)
        lines.push_back({QLatin1String(nr), QLatin1String(formula), value});
    return lines;
}

TEST(StatementLines, FormulaPasses)
{
    // A forward reference waits for the next pass; terms on account lines are read at once.
    auto lines = PassLines(
        {{"1", "#3-#2", std::nullopt}, {"2", "", 5.0}, {"3", "#2+#4", std::nullopt}, {"4", "", -2.5}});
    TPassResult first = ProcessLines(lines);
    EXPECT_TRUE(first.SawFormula);
    EXPECT_EQ(first.Evaluated, 1);
    ASSERT_TRUE(RunFormulaPasses(lines));
    EXPECT_DOUBLE_EQ(*lines[2].Value, 2.5);
    EXPECT_DOUBLE_EQ(*lines[0].Value, -2.5);

    // A minus before a negative value, a leading minus, the sign kept across terms.
    lines = PassLines({{"a", "", -3.0},
                       {"b", "", 2.0},
                       {"x", "#b-#a", std::nullopt},
                       {"y", "-#a", std::nullopt},
                       {"z", "#b-#b#b", std::nullopt}});
    ASSERT_TRUE(RunFormulaPasses(lines));
    EXPECT_DOUBLE_EQ(*lines[2].Value, 5);
    EXPECT_DOUBLE_EQ(*lines[3].Value, 3);
    EXPECT_DOUBLE_EQ(*lines[4].Value, -2);

    // A cycle, a code naming no line, and a term that never finds a value beside one that does: the
    // passes end with the failure.
    lines = PassLines({{"1", "#2", std::nullopt}, {"2", "#1", std::nullopt}});
    EXPECT_FALSE(RunFormulaPasses(lines));
    lines = PassLines({{"1", "", 4.0}, {"2", "#1+#9", std::nullopt}});
    EXPECT_FALSE(RunFormulaPasses(lines));
    lines = PassLines({{"1", "", 4.0}, {"2", "#1+#3", std::nullopt}, {"3", "#3", std::nullopt}});
    EXPECT_FALSE(RunFormulaPasses(lines));

    // No formula at all: one pass; a formula without a term is left as it stands.
    lines = PassLines({{"1", "", 4.0}, {"2", "12", 7.0}});
    EXPECT_TRUE(RunFormulaPasses(lines));
    EXPECT_DOUBLE_EQ(*lines[1].Value, 7);

    // A formula line with accounts lends its account total until it is evaluated.
    lines = PassLines({{"1", "#2", std::nullopt}, {"2", "#3", 10.0}, {"3", "", 1.0}});
    ASSERT_TRUE(RunFormulaPasses(lines));
    EXPECT_DOUBLE_EQ(*lines[0].Value, 10);
    EXPECT_DOUBLE_EQ(*lines[1].Value, 1);
}

TEST(StatementLines, ConditionsHideBeforeRounding)
{
    struct Case {
        int Condition;
        int TypeId;
        double Value;
        bool WithoutDigits;
        std::optional<double> Printed; // none: hidden
        bool Blank = false;            // kept without an amount
    } cases[] = {
        {lcAlways, ltAccounts, 0, false, 0.0},
        {lcNotZero, ltAccounts, 0, false, std::nullopt},
        {lcPositive, ltAccounts, 0, false, std::nullopt},
        {lcNegative, ltAccounts, 0, false, std::nullopt},
        {lcNotZero, ltAccounts, 0.004, false, 0.0}, // tested before rounding
        {lcPositive, ltAccounts, 0.01, false, 0.01},
        {lcPositive, ltAccounts, -0.01, false, std::nullopt},
        {lcNegative, ltAccounts, -0.01, false, -0.01},
        {lcNever, ltAccounts, 5, false, std::nullopt},
        // The money rounding: halves away from zero, on the amount as shown (1.005 is 1.00499... in
        // binary, 4.725 is 4.72499...), a negative the mirror of its positive.
        {lcAlways, ltAccounts, 2.5, true, 3.0},
        {lcAlways, ltAccounts, 3.5, true, 4.0},
        {lcAlways, ltAccounts, -2.5, true, -3.0},
        {lcAlways, ltAccounts, 2.4999, true, 2.0},
        {lcAlways, ltFormula, 1.005, false, 1.01},
        {lcAlways, ltFormula, -1.005, false, -1.01},
        {lcAlways, ltFormula, 4.725, false, 4.73},
        {lcAlways, ltFormula, -4.725, false, -4.73},
        {lcAlways, ltFormula, 3 * 1.115, false, 3.35},
        {lcAlways, ltFormula, 4.7249, false, 4.72},
        {lcAlways, ltAccounts, 1.235, false, 1.24},
        {lcAlways, ltEmpty, 7, false, std::nullopt, true},
    };
    for (const Case& c : cases) {
        TStatementLine line;
        line.Nr = QStringLiteral("1");
        line.Condition = c.Condition;
        line.TypeId = c.TypeId;
        const auto kept = KeepAndRoundLines({line}, {{line.Nr, {}, c.Value}}, c.WithoutDigits);
        const bool shown = c.Printed || c.Blank;
        ASSERT_EQ(kept.size(), shown ? 1u : 0u) << c.Condition << " " << c.Value;
        if (c.Printed) {
            EXPECT_DOUBLE_EQ(*kept[0].Value, *c.Printed) << c.Value;
        }
        if (c.Blank) {
            EXPECT_FALSE(kept[0].Value);
        }
    }
}

// ---- On the report company -------------------------------------------------------------------

class FinancialStatementsTest : public ReportCompanyTest {
protected:
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        if (company)
            layouts = std::make_unique<TStatementLayouts>(*company);
    }
    std::unique_ptr<TStatementLayouts> layouts;

    double Side(const QString& account, TDateTime from, TDateTime to, bool debitSide)
    {
        const TDebitCredit s = company->Sum(
            [&](const TReportEntry& e) { return e.Account == account && e.Date >= from && e.Date <= to; });
        return debitSide ? s.Debit - s.Credit : s.Credit - s.Debit;
    }
    TFinancialRequest Balance(TDateTime date, std::optional<TDateTime> comparison = {})
    {
        TFinancialRequest r;
        r.ReportId = slBalanceSheet;
        r.Main.To = date;
        if (comparison)
            r.Comparison = TFinancialPeriod{0, *comparison};
        r.CurrencyId = company->Eur;
        return r;
    }
    TFinancialRequest Income(TDateTime from, TDateTime to)
    {
        TFinancialRequest r;
        r.ReportId = slIncomeStatement;
        r.Main = {from, to};
        r.CurrencyId = company->Eur;
        return r;
    }
};

std::optional<double> Value(const TPeriodFigures& f, const char* nr)
{
    for (const TPeriodLine& l : f.Lines)
        if (l.Line.Nr == QLatin1String(nr))
            return l.Value;
    return std::nullopt;
}
bool Printed(const TPeriodFigures& f, const char* nr)
{
    return std::any_of(f.Lines.begin(), f.Lines.end(),
                       [&](const TPeriodLine& l) { return l.Line.Nr == QLatin1String(nr); });
}

TEST_P(FinancialStatementsTest, BalanceSheetLinesAreTheirAccountsAndBalance)
{
    const int y = company->FirstYear;
    for (const TDateTime date : {K::Day(y, 12, 31), K::Day(y + 1, 6, 30), K::Day(y + 1, 3, 14)}) {
        SCOPED_TRACE(DateToIsoText(date).toStdString());
        const TFinancialStatement s = ComputeFinancialStatement(Db(), company->Rules, Balance(date));
        ASSERT_TRUE(s.Ok);
        const TPeriodFigures& f = s.Main;
        EXPECT_NEAR(*Value(f, "A1"), Side(QStringLiteral("9A1"), 0, date, true), 0.001);
        EXPECT_NEAR(*Value(f, "A2"),
                    Side(QStringLiteral("9A2"), 0, date, true) + Side(QStringLiteral("9_1"), 0, date, true),
                    0.001);
        EXPECT_NEAR(*Value(f, "L1"), Side(QStringLiteral("9L1"), 0, date, false), 0.001);
        // The profit accounts' own entries stay off their lines: the profit rows carry them.
        const TDateTime start = K::Day(YearOf(date), 1, 1);
        const double current =
            Side(QStringLiteral("9R1"), start, date, false) + Side(QStringLiteral("9C1"), start, date, false);
        const double previous = Side(QStringLiteral("9R1"), 0, start - 1, false) +
                                Side(QStringLiteral("9C1"), 0, start - 1, false) +
                                Side(QStringLiteral("9P2"), 0, date, false);
        EXPECT_NEAR(*Value(f, "P1"), current, 0.001);
        EXPECT_NEAR(*Value(f, "P2"), previous, 0.001);
        EXPECT_NEAR(*Value(f, "AT"), *Value(f, "LT"), 0.001);
        EXPECT_FALSE(Value(f, "A")); // a heading prints no amount
        EXPECT_FALSE(Printed(f, "Z"));
        // Each account of the drill-down adds up to its line.
        double a2 = 0;
        for (const TStatementAccountRow& a : s.Accounts) {
            EXPECT_NE(a.AccountId, company->Account.at(QStringLiteral("9P2")));
            if (a.LineId == layouts->Balance[QStringLiteral("A2")])
                a2 += a.Summa2;
        }
        EXPECT_NEAR(a2, *Value(f, "A2"), 0.001);
    }
}

// The balance sheet at a date takes the entries of that very date and none of the next day; at the
// year's end the current result becomes the previous periods' result on the next day.
TEST_P(FinancialStatementsTest, TheBalanceDateTakesItsOwnDaysEntriesAndNotTheNextDays)
{
    const int y = company->FirstYear + 1;
    const TDateTime d = K::Day(y, 9, 30);
    const auto entry = [](TDateTime date, const char* account, double debit, double credit) {
        TReportEntry e;
        e.Date = date;
        e.Account = QLatin1String(account);
        e.Debit = debit;
        e.Credit = credit;
        return e;
    };
    company->Batch({entry(d, "9A1", 1.11, 0), entry(d, "9R1", 0, 1.11)});
    company->Batch({entry(d + 1, "9A1", 2.22, 0), entry(d + 1, "9L1", 0, 2.22)});
    const struct {
        const char* Name;
        TDateTime Date;
        double A1, L1, P1, P2;
    } cases[] = {
        {"the day before", d - 1, 1800, 590, 279.45, 600},
        {"the balance date", d, 1801.11, 590, 280.56, 600},
        {"the day after", d + 1, 1803.33, 592.22, 280.56, 600},
        {"the year's last day", K::Day(y - 1, 12, 31), 1500, 500, 700, 0},
        {"the next year's first day", K::Day(y, 1, 1), 1400, 500, 0, 600},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        const TFinancialStatement s = ComputeFinancialStatement(Db(), company->Rules, Balance(k.Date));
        ASSERT_TRUE(s.Ok);
        EXPECT_DOUBLE_EQ(*Value(s.Main, "A1"), k.A1);
        EXPECT_DOUBLE_EQ(*Value(s.Main, "L1"), k.L1);
        EXPECT_DOUBLE_EQ(*Value(s.Main, "P1"), k.P1);
        EXPECT_DOUBLE_EQ(*Value(s.Main, "P2"), k.P2);
        EXPECT_DOUBLE_EQ(*Value(s.Main, "AT"), *Value(s.Main, "LT"));
    }
    // The entries behind the figure at the balance date: its own day's, not the next day's.
    double behind = 0;
    for (const TStatementEntry& e :
         ReadStatementEntries(Db(), company->Rules, Balance(d), company->Account.at(QStringLiteral("9A1")))) {
        EXPECT_LE(e.Date, d);
        behind += e.Summa2.value_or(0);
    }
    EXPECT_NEAR(behind, 1801.11, 0.001);
}

TEST_P(FinancialStatementsTest, IncomeStatementResultIsTheCurrentProfitRow)
{
    const int y = company->FirstYear + 1;
    const TDateTime to = K::Day(y, 6, 30);
    const TFinancialStatement income =
        ComputeFinancialStatement(Db(), company->Rules, Income(K::Day(y, 1, 1), to));
    const TFinancialStatement balance = ComputeFinancialStatement(Db(), company->Rules, Balance(to));
    ASSERT_TRUE(income.Ok && balance.Ok);
    EXPECT_NEAR(*Value(income.Main, "R"), Side(QStringLiteral("9R1"), K::Day(y, 1, 1), to, false), 0.001);
    EXPECT_NEAR(*Value(income.Main, "C"), Side(QStringLiteral("9C1"), K::Day(y, 1, 1), to, false), 0.001);
    EXPECT_NEAR(*Value(income.Main, "RES"), *Value(balance.Main, "P1"), 0.001);
    EXPECT_NEAR(*Value(income.Main, "RES"), 279.45, 0.001);

    // One department, and Poland's costs on the debit side.
    TFinancialRequest r = Income(K::Day(y, 1, 1), to);
    r.DivisionId = company->Department2;
    TFinancialStatement d = ComputeFinancialStatement(Db(), company->Rules, r);
    EXPECT_NEAR(*Value(d.Main, "R"), 0, 0.001);
    EXPECT_NEAR(*Value(d.Main, "C"), -120.55, 0.001);
    TProfitRules polish = company->Rules;
    polish.Country = QStringLiteral("PL");
    d = ComputeFinancialStatement(Db(), polish, r);
    EXPECT_NEAR(*Value(d.Main, "C"), 120.55, 0.001);
    EXPECT_NEAR(d.Accounts.front().Summa2, 120.55, 0.001);
}

TEST_P(FinancialStatementsTest, ProfitRows)
{
    const int y = company->FirstYear;
    // A comparison date in the year before gets its own rows; the dividend posted on the previous
    // periods' account itself counts in its row.
    const TFinancialStatement s =
        ComputeFinancialStatement(Db(), company->Rules, Balance(K::Day(y + 1, 6, 30), K::Day(y, 12, 31)));
    ASSERT_TRUE(s.Ok);
    ASSERT_EQ(s.Main.ProfitRows.size(), 2u);
    EXPECT_NEAR(s.Main.ProfitRows[0].Amount, 279.45, 0.001);
    EXPECT_NEAR(s.Main.ProfitRows[1].Amount, 600, 0.001);
    EXPECT_NEAR(s.Other.ProfitRows[0].Amount, 700, 0.001);
    EXPECT_NEAR(s.Other.ProfitRows[1].Amount, 0, 0.001);

    // Two profit accounts on one line print their sum there.
    TStatementLayouts::Tie(*company, QStringLiteral("9P2"), layouts->Balance[QStringLiteral("P1")]);
    TFinancialStatement two = ComputeFinancialStatement(Db(), company->Rules, Balance(K::Day(y + 1, 6, 30)));
    EXPECT_NEAR(*Value(two.Main, "P1"), 879.45, 0.001);
    EXPECT_NEAR(*Value(two.Main, "P2"), 0, 0.001);

    // A setting naming no account adds no row.
    Db().Execute(QStringLiteral("UPDATE USERSETTINGS SET VALUE = '999999' WHERE NAME = 'cppa'"));
    two = ComputeFinancialStatement(Db(), company->Rules, Balance(K::Day(y + 1, 6, 30)));
    ASSERT_EQ(two.Main.ProfitRows.size(), 1u);
    EXPECT_EQ(two.Main.ProfitRows[0].Code, QStringLiteral("9P2"));
}

// Outside Estonia the profit rows come from the accounts' own scan: they equal the profit routine's
// figures at every date, a period's first and last day included.
TEST_P(FinancialStatementsTest, SharedScanProfitEqualsTheProfitRoutine)
{
    const int y = company->FirstYear;
    for (const TDateTime date : {K::Day(y, 1, 1), K::Day(y, 2, 28), K::Day(y, 12, 31), K::Day(y + 1, 1, 1),
                                 K::Day(y + 1, 3, 15), K::Day(y + 1, 12, 31)}) {
        SCOPED_TRACE(DateToIsoText(date).toStdString());
        const TFinancialStatement s = ComputeFinancialStatement(Db(), company->Rules, Balance(date));
        ASSERT_EQ(s.Main.ProfitRows.size(), 2u);
        const auto routine = [&](const char* code, int kind) {
            return TData::RoundCents(GetAccountBalance(Db(), company->Rules, QLatin1String(code), 0,
                                                       K::Day(YearOf(date), 1, 1), date, kind, company->Eur));
        };
        EXPECT_NEAR(s.Main.ProfitRows[0].Amount, routine("9P1", 1), 0.001);
        EXPECT_NEAR(s.Main.ProfitRows[1].Amount, routine("9P2", 7), 0.001);
    }
}

TEST_P(FinancialStatementsTest, ComparisonMergesPerLineWithBlanks)
{
    const int y = company->FirstYear;
    // Z shows only where it is not zero: give it an account with an entry in the second year.
    TStatementLayouts::Tie(*company, QStringLiteral("9_1"), layouts->Balance[QStringLiteral("Z")]);
    const TFinancialStatement s =
        ComputeFinancialStatement(Db(), company->Rules, Balance(K::Day(y + 1, 6, 30), K::Day(y, 12, 31)));
    ASSERT_TRUE(s.Ok);
    QStringList order;
    for (const TStatementSummaryRow& r : s.Summary)
        order << r.Nr;
    EXPECT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("A A1 A2 AT L1 LT P1 P2 Z"));
    const TStatementSummaryRow& z = s.Summary.back();
    EXPECT_FALSE(z.Summa1); // hidden in the comparison
    EXPECT_NEAR(*z.Summa2, 10, 0.001);
    EXPECT_NEAR(*s.Summary[1].Summa1, 1500, 0.001);
    EXPECT_NEAR(*s.Summary[1].Summa2, 1800, 0.001);

    // The entries behind an account add up to its figures in both columns.
    const int account = company->Account.at(QStringLiteral("9A1"));
    double main = 0, other = 0;
    for (const TStatementEntry& e : ReadStatementEntries(
             Db(), company->Rules, Balance(K::Day(y + 1, 6, 30), K::Day(y, 12, 31)), account)) {
        main += e.Summa2.value_or(0);
        other += e.Summa1.value_or(0);
    }
    EXPECT_NEAR(main, 1800, 0.001);
    EXPECT_NEAR(other, 1500, 0.001);
}

// The printed rows of a statement as text: each line's code and its two amounts.
QString StatementText(const TFinancialStatement& s)
{
    QString text;
    const auto amount = [](const std::optional<double>& v) {
        return v ? QString::number(*v, 'f', 2) : QString();
    };
    for (const TStatementSummaryRow& r : s.Summary)
        text += QStringLiteral("%1 %2 %3\n").arg(r.Nr, amount(r.Summa1), amount(r.Summa2));
    return text;
}

// Another workstation's sale of 50.00 dated in both columns, saved before any statement of a run:
// every line, total and profit row of both columns shows the books before it or after it.
TEST_P(FinancialStatementsTest, ASaveDuringARunShowsInAllItsFiguresOrInNone)
{
    const int y = company->FirstYear;
    struct Case {
        const char* Name;
        TFinancialRequest Request;
    };
    TFinancialRequest income = Income(K::Day(y + 1, 1, 1), K::Day(y + 1, 6, 30));
    income.Comparison = TFinancialPeriod{K::Day(y, 1, 1), K::Day(y + 1, 6, 30)};
    const Case cases[] = {{"balance sheet", Balance(K::Day(y + 1, 6, 30), K::Day(y + 1, 3, 31))},
                          {"income statement", income}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TOtherWorkstationSave sale(*company, K::Day(y + 1, 2, 1), QStringLiteral("9A1"),
                                   QStringLiteral("9R1"), 50);
        TProfitRules rules = company->Rules;
        ExpectEveryRunReadsOneStateOfTheBooks(sale, StatementHookOf(rules), [&] {
            return StatementText(ComputeFinancialStatement(Db(), rules, c.Request));
        });
    }
}

TEST_P(FinancialStatementsTest, UnevaluableLayoutFails)
{
    AddStatementLine(Db(), 0, QStringLiteral("X1"), ltFormula, QStringLiteral("#X2"));
    AddStatementLine(Db(), 0, QStringLiteral("X2"), ltFormula, QStringLiteral("#X1"));
    const int y = company->FirstYear;
    EXPECT_FALSE(
        ComputeFinancialStatement(Db(), company->Rules, Income(K::Day(y, 1, 1), K::Day(y, 12, 31))).Ok);
    EXPECT_TRUE(ComputeFinancialStatement(Db(), company->Rules, Balance(K::Day(y, 12, 31))).Ok);
}

TEST_P(FinancialStatementsTest, StartChecksOfTheChart)
{
    EXPECT_FALSE(AccountWithoutLine(Db()));
    EXPECT_FALSE(AccountWithForeignLine(Db()));
    const int cashFlowLine = AddStatementLine(Db(), 2, QStringLiteral("CF"), 2);
    struct Case {
        QVariant Line;
        bool Without, Foreign;
    } cases[] = {{QVariant(), true, true},
                 {-1, false, true},
                 {cashFlowLine, false, true},
                 {layouts->Income[QStringLiteral("R")], false, false}};
    for (const Case& c : cases) {
        Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET REPORTDESCID = ? WHERE ID = ?"),
                     {c.Line, company->Account.at(QStringLiteral("9A1"))});
        EXPECT_EQ(AccountWithoutLine(Db()), c.Without) << c.Line.toString().toStdString();
        EXPECT_EQ(AccountWithForeignLine(Db()), c.Foreign) << c.Line.toString().toStdString();
    }
    // A summary account needs no line.
    Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET REPORTDESCID = ? WHERE ID = ?"),
                 {layouts->Balance[QStringLiteral("A1")], company->Account.at(QStringLiteral("9A1"))});
    Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET REPORTDESCID = NULL WHERE ID = ?"),
                 {company->Account.at(QStringLiteral("9A"))});
    EXPECT_FALSE(AccountWithoutLine(Db()));
}

// The chart checks on a company made from its template, whose top-level accounts store 0 as their
// parent: an account saved by the card, then left without a line (0 as a template stores it, or empty
// as older data may hold) or on a line of the cash-flow layout. An account under a parent needs none.
class StartChecksOfATemplateTest : public ::testing::TestWithParam<TCompanyEngine> {};

TEST_P(StartChecksOfATemplateTest, FireOnTopLevelAccountsStoredWithParentZero)
{
    if (GetParam() == TCompanyEngine::Server) {
        ZOLBEK_REQUIRE_TEST_SERVER();
    }
    TEngineCompany company(GetParam());
    TDatabase& db = company.Db();
    EXPECT_FALSE(AccountWithoutLine(db));
    EXPECT_FALSE(AccountWithForeignLine(db));
    TAccountValues v;
    v.Code = QStringLiteral("Z1");
    v.Name = QStringLiteral("Loose");
    v.ReportDescId =
        db.ExecuteScalar(QStringLiteral("SELECT MIN(ID) FROM REPORTDESCS WHERE REPORTID = 1")).toInt();
    v.CashFlowId =
        db.ExecuteScalar(QStringLiteral("SELECT MIN(ID) FROM REPORTDESCS WHERE REPORTID = 2")).toInt();
    const int account = SaveAccount(db, v);
    ASSERT_EQ(
        db.ExecuteScalar(QStringLiteral("SELECT PARENTID FROM ACCOUNTS WHERE ID = ?"), {account}).toInt(), 0);
    EXPECT_FALSE(AccountWithoutLine(db));
    EXPECT_FALSE(AccountWithForeignLine(db));
    struct Case {
        QVariant Line;
        bool Without, Foreign;
    } cases[] = {{0, true, true}, {QVariant(), true, true}, {-1, false, true}, {v.CashFlowId, false, true}};
    for (const Case& c : cases) {
        db.Execute(QStringLiteral("UPDATE ACCOUNTS SET REPORTDESCID = ? WHERE ID = ?"), {c.Line, account});
        EXPECT_EQ(AccountWithoutLine(db), c.Without) << c.Line.toString().toStdString();
        EXPECT_EQ(AccountWithForeignLine(db), c.Foreign) << c.Line.toString().toStdString();
    }
    const int parent =
        db.ExecuteScalar(QStringLiteral("SELECT MIN(ID) FROM ACCOUNTS WHERE ISPARENT = 1")).toInt();
    db.Execute(QStringLiteral("UPDATE ACCOUNTS SET PARENTID = ? WHERE ID = ?"), {parent, account});
    EXPECT_FALSE(AccountWithoutLine(db));
    EXPECT_FALSE(AccountWithForeignLine(db));
}

INSTANTIATE_TEST_SUITE_P(Engines, StartChecksOfATemplateTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(FinancialStatementsTest, LineSaveChecksTogetherAndWritesOnlyWhenAllPass)
{
    TStatementLine line;
    line.ReportId = slBalanceSheet;
    line.Nr = QStringLiteral("A1"); // taken in the balance sheet
    line.TypeId = ltFormula;
    line.Formula = QStringLiteral("#A1+#99");
    const int before = Db().ExecuteScalar(QStringLiteral("select count(*) from REPORTDESCS")).toInt();
    TLineSaveResult r = SaveStatementLine(Db(), line, true);
    EXPECT_FALSE(r.Saved);
    EXPECT_TRUE(r.CodeTaken);
    EXPECT_FALSE(r.Formula.Valid);
    line.Nr.clear();
    r = SaveStatementLine(Db(), line, true);
    EXPECT_TRUE(r.NoCode && !r.Formula.Valid && !r.CodeTaken);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from REPORTDESCS")).toInt(), before);

    // The same code in the other layout saves; a line saved with its own code saves.
    line.ReportId = slIncomeStatement;
    line.Nr = QStringLiteral("A1");
    line.Formula = QStringLiteral("#R*#C");
    r = SaveStatementLine(Db(), line, true);
    ASSERT_TRUE(r.Saved);
    EXPECT_EQ(r.Formula.Problems.size(), 1u); // the warning only
    line.Id = r.Id;
    line.Description = QStringLiteral("Changed");
    EXPECT_TRUE(SaveStatementLine(Db(), line, false).Saved);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select FORMULA from REPORTDESCS where ID = ?"), {line.Id})
                  .toString()
                  .trimmed(),
              QString());

    // The n-th write failing keeps nothing.
    TStatementLine fresh;
    fresh.ReportId = slBalanceSheet;
    fresh.Nr = QStringLiteral("NEW");
    TDatabase::FailNthWriteForTests(1);
    EXPECT_ANY_THROW(SaveStatementLine(Db(), fresh, true));
    TDatabase::FailNthWriteForTests(0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from REPORTDESCS where NR = 'NEW'")).toInt(),
              0);
}

TEST_P(FinancialStatementsTest, TwoWorkstationsSavingOneCodeKeepOne)
{
    const TNumbersTaken taken =
        TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, 3,
                          [](TDatabase& db, int w) -> std::optional<int> {
                              TStatementLine line;
                              line.ReportId = slBalanceSheet;
                              line.Nr = QStringLiteral("RACE");
                              line.Description = QString::number(w);
                              const TLineSaveResult r = SaveStatementLine(db, line, true);
                              return r.Saved ? std::optional<int>(r.Id) : std::nullopt;
                          });
    EXPECT_EQ(taken.Numbers.size(), 1u);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select count(*) from REPORTDESCS where NR = 'RACE'")).toInt(), 1);
}

TEST_P(FinancialStatementsTest, LineDeleteRefusesWhileUsed)
{
    // Tied to an account and used by AT's formula: the balance sheet shows both refusals.
    const auto never = [] { return false; };
    TLineDeleteResult r = DeleteStatementLine(Db(), layouts->Balance[QStringLiteral("A1")], never);
    EXPECT_TRUE(r.TiedToAccounts);
    EXPECT_EQ(r.UsedBy, QStringList{QStringLiteral("AT")});
    // The income statement stops at the first.
    r = DeleteStatementLine(Db(), layouts->Income[QStringLiteral("R")], never);
    EXPECT_TRUE(r.TiedToAccounts);
    EXPECT_TRUE(r.UsedBy.isEmpty());
    // A code inside a longer code is no use of it.
    const int one = AddStatementLine(Db(), 1, QStringLiteral("1"), ltFormula);
    AddStatementLine(Db(), 1, QStringLiteral("10"), ltFormula, QStringLiteral("#10+#11"));
    EXPECT_TRUE(LinesUsingCode(Db(), 1, QStringLiteral("1")).isEmpty());
    EXPECT_EQ(LinesUsingCode(Db(), 1, QStringLiteral("10")), QStringList{QStringLiteral("10")});
    // Refused confirmation deletes nothing; confirmed it deletes.
    EXPECT_FALSE(DeleteStatementLine(Db(), one, never).Deleted);
    EXPECT_TRUE(DeleteStatementLine(Db(), one, [] { return true; }).Deleted);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select count(*) from REPORTDESCS where ID = ?"), {one}).toInt(),
        0);
    // A code with an apostrophe is bound, not written into the statement.
    EXPECT_TRUE(LinesUsingCode(Db(), 1, QStringLiteral("x') or (1=1")).isEmpty());
    TStatementLine tied;
    tied.Id = layouts->Balance[QStringLiteral("A1")];
    EXPECT_TRUE(LineTypeLocked(Db(), tied));
    tied.Id = layouts->Balance[QStringLiteral("Z")];
    EXPECT_FALSE(LineTypeLocked(Db(), tied));
}

// A line's delete with the n-th write failing keeps the line; another workstation that ties an account
// to the line on its own connection while the question is open has the delete refused, the line kept.
TEST_P(FinancialStatementsTest, LineDeleteWithAFailingWriteOrAfterAnotherWorkstation)
{
    const int z = layouts->Balance[QStringLiteral("Z")];
    const int account = company->Account.at(QStringLiteral("9_1"));
    const QVariant tiedBefore =
        Db().ExecuteScalar(QStringLiteral("select REPORTDESCID from ACCOUNTS where ID = ?"), {account});
    const auto lines = [&] {
        return Db()
            .ExecuteScalar(QStringLiteral("select count(*) from REPORTDESCS where ID = ?"), {z})
            .toInt();
    };
    TDatabase other;
    company->Connect(other);
    const TLineDeleteResult r = DeleteStatementLine(Db(), z, [&] {
        other.Execute(QStringLiteral("update ACCOUNTS set REPORTDESCID = ? where ID = ?"), {z, account});
        return true;
    });
    other.Close();
    EXPECT_FALSE(r.Deleted);
    EXPECT_TRUE(r.TiedToAccounts);
    EXPECT_EQ(lines(), 1);

    Db().Execute(QStringLiteral("update ACCOUNTS set REPORTDESCID = ? where ID = ?"), {tiedBefore, account});
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        bool deleted = false;
        TDatabase::FailNthWriteForTests(n);
        try {
            deleted = DeleteStatementLine(Db(), z, [] { return true; }).Deleted;
        } catch (const Exception&) {
        }
        TDatabase::FailNthWriteForTests(0);
        if (deleted)
            break;
        EXPECT_EQ(lines(), 1);
        ASSERT_LT(n, 10);
    }
    EXPECT_EQ(lines(), 0);
}

class EstonianFinancialStatementsTest : public EstonianReportCompanyTest {};

TEST_P(EstonianFinancialStatementsTest, EuroViewCountsTheCopiesBeforeTheChangeover)
{
    TStatementLayouts layouts(*company);
    TFinancialRequest r;
    r.ReportId = slBalanceSheet;
    r.Main.To = K::Day(2010, 12, 31);
    r.CurrencyId = company->Eur;
    TFinancialStatement s = ComputeFinancialStatement(Db(), company->Rules, r);
    ASSERT_TRUE(s.Ok);
    EXPECT_NEAR(*Value(s.Main, "A1"), 1500, 0.001);
    EXPECT_NEAR(*Value(s.Main, "AT"), *Value(s.Main, "LT"), 0.001);
    r.CurrencyId = company->Eek;
    s = ComputeFinancialStatement(Db(), company->Rules, r);
    EXPECT_NEAR(*Value(s.Main, "A1"),
                std::round(1000 * 15.6466 * 100) / 100 + std::round(500 * 15.6466 * 100) / 100, 0.001);
    // Across the changeover in euros: the copies before it and everything from it on.
    r.CurrencyId = company->Eur;
    r.Main.To = K::Day(2011, 3, 31);
    s = ComputeFinancialStatement(Db(), company->Rules, r);
    EXPECT_NEAR(*Value(s.Main, "A1"), 1900, 0.001);
    EXPECT_NEAR(*Value(s.Main, "AT"), *Value(s.Main, "LT"), 0.001);
}

INSTANTIATE_TEST_SUITE_P(Engines, FinancialStatementsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
INSTANTIATE_TEST_SUITE_P(Engines, EstonianFinancialStatementsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
