/*
 * Tests user reports from the single formula up to whole reports stored in a company. A formula
 * goes through two steps: SubstituteReferences replaces the bracketed references by numbers, and
 * EvaluateUserReportExpression computes the text that results. The first tests need no database,
 * as TFakeReferences answers the lookups from maps and logs them. Those on UserReportTest post
 * journal entries, save drafts, run or reopen them, and read the messages gathered by TUrSaid.
 * Expected journal sums come from the company's entries through Posted or from hand figures.
 */
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "reports/statements/uUserReports.h"
#include "tests/support/tRace.h"
#include "tests/support/tReportFixture.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace {

// ---- Substitution on its own ----------------------------------------------------------------------

// Answers from tables and records what was asked.
class TFakeReferences : public TUserReportReferences {
public:
    // Department ids by code; a code left out counts as missing.
    std::map<QString, int> Departments;
    std::map<QString, double> Lines;
    std::map<QString, double> Accounts; // by code + side
    // The lookups in the order they came, so a test can tell that a reference was resolved once or
    // not at all.
    QStringList Asked;
    bool Unpaired = false, Named = false;

    void BracketsUnpaired() override { Unpaired = true; }
    int DepartmentId(const QString& code) override
    {
        const auto it = Departments.find(code);
        // An id of 0 means that there is no such department; the substitution is then expected to
        // report it through DepartmentMissing.
        return it == Departments.end() ? 0 : it->second;
    }
    void DepartmentMissing(const QString& code) override { Asked << QStringLiteral("missing ") + code; }
    void DepartmentNamed() override { Named = true; }
    double LineValue(const QString& lineNo) override
    {
        Asked << QStringLiteral("line ") + lineNo;
        return Lines.count(lineNo) ? Lines.at(lineNo) : 0;
    }
    double AccountValue(const QString& code, QChar side, int departmentId) override
    {
        // Logged as code, side and department id, so "1000 D 0" is the debit side of 1000 without
        // a department.
        Asked << QStringLiteral("%1 %2 %3").arg(code, side).arg(departmentId);
        // The side arrives in upper case even for "[1000d]", so the keys of the map use capitals.
        const QString key = code + side;
        return Accounts.count(key) ? Accounts.at(key) : 0;
    }
};

TEST(UserReportSubstitution, ReferencesBecomeNumbers)
{
    // Holds both results of a formula, the substituted text and its value, so a failure shows
    // which of the two steps went wrong.
    struct Case {
        const char* Formula;
        const char* Expression;
        QStringList Asked;
        std::optional<double> Value; // none: the parse fails
    };
    // In the first case both references become 7 after a single lookup, and 7+7*2 is 7 + 14 = 21.
    // In "[3000K(02)]" the code 02 is looked up as id 12, hence "3000 K 12". The parser reads a
    // comma as a decimal sign and accepts a leading minus, but refuses a leading plus and a
    // division by 0.
    const Case cases[] = {
        // One lookup for a reference written twice.
        {"[1000D]+[1000D]*2", "7+7*2", {"1000 D 0"}, 21},
        // A negative value keeps its sign: 5 minus minus 3.
        {"5-[3000K]", "5--3", {"3000 K 0"}, 8},
        // Side letters in any case; other sides and none are worth 0 unasked.
        {"[1000d]+[5r]", "7+2.5", {"1000 D 0", "line 5"}, 9.5},
        {"[1000X]+[1000]", "0+0", {}, 0},
        // A department of its own; a missing one leaves the reference worth 0.
        {"[3000K(02)]", "4", {"3000 K 12"}, 4},
        {"[3000K(99)]", "0", {"missing 99"}, 0},
        // A department on a line reference is looked up and ignored.
        {"[5R(02)]", "2.5", {"line 5"}, 2.5},
        // Two references side by side join into one number.
        {"[1000D][1000D]", "77", {"1000 D 0"}, 77},
        {"1,5*[1000D]", "1,5*7", {"1000 D 0"}, 10.5},
        {"-[1000D]", "-7", {"1000 D 0"}, -7},
        {"+[1000D]", "+7", {"1000 D 0"}, std::nullopt},
        {"100/[4000D]", "100/0", {"4000 D 0"}, std::nullopt},
        {"no references", "no references", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Formula);
        // Made anew for each case, as the log and the flags would otherwise carry over.
        TFakeReferences refs;
        refs.Departments = {{QStringLiteral("02"), 12}};
        refs.Lines = {{QStringLiteral("5"), 2.5}};
        refs.Accounts = {{QStringLiteral("1000D"), 7}, {QStringLiteral("3000K"), -3}};
        // The fake's account map has no department in its key, so the value depends on the
        // formula: 4 where department 02 is named and -3 elsewhere.
        refs.Accounts[QStringLiteral("3000K")] =
            QLatin1String(c.Formula).contains(QLatin1String("(02)")) ? 4 : -3;
        const QString expression = SubstituteReferences(QLatin1String(c.Formula), refs);
        EXPECT_EQ(expression, QLatin1String(c.Expression));
        EXPECT_EQ(refs.Asked, c.Asked);
        EXPECT_FALSE(refs.Unpaired);
        double value = 0;
        // Evaluates the substituted text, so this also checks that the numbers were written in a
        // form the parser accepts.
        EXPECT_EQ(EvaluateUserReportExpression(expression, value), c.Value.has_value());
        if (c.Value) {
            EXPECT_DOUBLE_EQ(value, *c.Value);
        }
    }
}

TEST(UserReportSubstitution, UnpairedBracketsAreLeftToFailAndNeverLoop)
{
    // Some of these contain a well-formed pair, yet nothing in them may be looked up. In "]["
    // openings and closings are equal in number, so counting them would not be enough.
    for (const char* formula : {"[[1000D]]", "[1000D", "1000D]", "[1000D]]", "[1000D][", "]["}) {
        SCOPED_TRACE(formula);
        TFakeReferences refs;
        // The text must come back unchanged: the brackets left in it are what makes the evaluation
        // below fail.
        EXPECT_EQ(SubstituteReferences(QLatin1String(formula), refs), QLatin1String(formula));
        EXPECT_TRUE(refs.Unpaired);
        EXPECT_TRUE(refs.Asked.isEmpty());
        double value = 0;
        EXPECT_FALSE(EvaluateUserReportExpression(QLatin1String(formula), value));
    }
}

TEST(UserReportSubstitution, ValuesAreWrittenAsTheParserReadsThem)
{
    // The rows stand on both sides of the switch to exponent form: 0.00001 is written plainly and
    // 0.000001 as 1E-6, while 999999999999999 keeps its 15 digits and 1e15 becomes 1E15.
    const struct {
        double Value;
        const char* Text;
    } cases[] = {{0, "0"},
                 {-3, "-3"},
                 {1.5, "1.5"},
                 {123456.789, "123456.789"},
                 {1.0 / 3, "0.333333333333333"},
                 {0.00001, "0.00001"},
                 {0.000001, "1E-6"},
                 {-0.0000015, "-1.5E-6"},
                 {999999999999999, "999999999999999"},
                 {1e15, "1E15"},
                 {-2.5e20, "-2.5E20"}};
    for (const auto& c : cases) {
        EXPECT_EQ(UserReportValueText(c.Value), QLatin1String(c.Text)) << c.Text;
        double back = 0;
        ASSERT_TRUE(EvaluateUserReportExpression(UserReportValueText(c.Value), back)) << c.Text;
        // The tolerance is relative because the text holds 15 significant digits: for 1/3 the loss
        // is about 3E-16 and the limit about 3E-15. For 0 the limit is 0, so that value must come
        // back exactly.
        EXPECT_NEAR(back, c.Value, std::abs(c.Value) * 1e-14) << c.Text;
    }
}

TEST(UserReportPercent, ChangeAgainstTheComparison)
{
    // A whole percent in the user's number format; the two fixed texts as they stand.
    const auto pct = [](double p) {
        return FormatFloat(QStringLiteral("# ### ##0.00"), p) + QLatin1Char('%');
    };
    // The change is T1 / T2 * 100 - 100, so 120 against 100 gives 20, and -50 against -100 gives
    // -50. A zero on either side or opposite signs give the fixed "0.00%". Halves go to the even
    // number: 1.5 and 2.5 both become 2, and 3.5 becomes 4. A change of exactly 10000 is still
    // printed, while 10001 gives the capped text. In the last case the quotient overflows and must
    // end in the capped text too.
    const struct {
        double T1, T2;
        QString Text;
    } cases[] = {{120, 100, pct(20)},        {-50, -100, pct(-50)},    {100, 0, "0.00%"},
                 {0, 100, "0.00%"},          {100, -100, "0.00%"},     {-100, 100, "0.00%"},
                 {25000, 10, "10000%.."},    {10100, 100, pct(10000)}, {10101, 100, "10000%.."},
                 {101.5, 100, pct(2)},       {102.5, 100, pct(2)},     {103.5, 100, pct(4)},
                 {1e300, 1e-300, "10000%.."}};
    for (const auto& c : cases)
        EXPECT_EQ(UserReportPercentText(c.T1, c.T2), c.Text) << c.T1 << " " << c.T2;
}

// ---- Working lines -------------------------------------------------------------------------------

std::vector<TUserReportLine> UrLines(std::initializer_list<const char*> numbers)
{
    std::vector<TUserReportLine> lines;
    for (const char* n : numbers) {
        TUserReportLine l;
        l.LineNo = QLatin1String(n);
        l.Description = QStringLiteral("Line ") + l.LineNo;
        lines.push_back(l);
    }
    // Sets the places that UrNumbers checks, so a test starts from lines already in order.
    RenumberUserReportLines(lines);
    return lines;
}

// Returns the numbers in list order and checks on the way that the places run from 1 without a
// gap, so calling it after an edit is a check in itself.
QStringList UrNumbers(const std::vector<TUserReportLine>& lines)
{
    QStringList out;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].HidenLineNo, int(i) + 1);
        out << lines[i].LineNo;
    }
    return out;
}

TEST(UserReportLines, InsertDeleteAndMoveKeepThePlacesOneToN)
{
    auto lines = UrLines({"1", "2", "3"});
    // The new line goes below the given index and its new index is returned. Its number is the
    // highest whole number plus one, here 3 + 1 = 4, and not the number of its place.
    EXPECT_EQ(InsertUserReportLine(lines, 0), 1);
    EXPECT_EQ(UrNumbers(lines), (QStringList{"1", "4", "2", "3"}));
    EXPECT_EQ(lines[1].Show, QLatin1String("X"));
    // Numbers that are no whole numbers are passed over; with none the new line is "1".
    auto odd = UrLines({"A", "7.5", " 9 "});
    // "A" and "7.5" do not count, but " 9 " does despite its blanks, so the new line becomes 10.
    InsertUserReportLine(odd, 2);
    EXPECT_EQ(UrNumbers(odd).last(), QLatin1String("10"));
    auto none = UrLines({"A"});
    InsertUserReportLine(none, 0);
    EXPECT_EQ(UrNumbers(none), (QStringList{"A", "1"}));

    // Index 1 is the line "4" inserted above, so the list is back to its first state for the moves
    // below.
    EXPECT_TRUE(DeleteUserReportLine(lines, 1));
    EXPECT_EQ(UrNumbers(lines), (QStringList{"1", "2", "3"}));
    auto one = UrLines({"1"});
    // A report keeps at least one line, so deleting the last one is refused and the list stays as
    // it was.
    EXPECT_FALSE(DeleteUserReportLine(one, 0));
    EXPECT_EQ(one.size(), 1u);

    // The result is the index where the line ends up, and true moves it up. At the top or the
    // bottom the line stays and its own index comes back.
    EXPECT_EQ(MoveUserReportLine(lines, 0, true), 0);
    EXPECT_EQ(MoveUserReportLine(lines, 2, false), 2);
    EXPECT_EQ(MoveUserReportLine(lines, 0, false), 1);
    EXPECT_EQ(UrNumbers(lines), (QStringList{"2", "1", "3"}));
    EXPECT_EQ(MoveUserReportLine(lines, 2, true), 1);
    EXPECT_EQ(UrNumbers(lines), (QStringList{"2", "3", "1"}));
}

// ---- On the report company -----------------------------------------------------------------------

using K = TReportCompany;

// Collects the messages that the report functions would show to the user, in the order they were
// given.
struct TUrSaid {
    QStringList Messages;
    TUserReportMessages Sink()
    {
        TUserReportMessages m;
        // Captures this, so the object has to outlive the sink made from it.
        m.Show = [this](const QString& text) { Messages << text; };
        return m;
    }
};

// A line described by its number unless a description is given.
TUserReportLine UrLine(const char* no, const char* formula, const char* show = "X",
                       const char* description = nullptr)
{
    TUserReportLine l;
    l.LineNo = QLatin1String(no);
    l.Calculation = QLatin1String(formula);
    l.Show = QLatin1String(show);
    l.Description = description ? QLatin1String(description) : QStringLiteral("Line ") + l.LineNo;
    return l;
}

TUserReportDraft UrDraft(const char* name, std::vector<TUserReportLine> lines, int position = 0)
{
    // The Id keeps its default, so saving the draft makes a new report; a test that edits an
    // existing one sets the Id itself.
    TUserReportDraft d;
    d.Name = QLatin1String(name);
    d.Position = position;
    d.Lines = std::move(lines);
    RenumberUserReportLines(d.Lines);
    return d;
}

class UserReportTest : public ReportCompanyTest {
protected:
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        if (!company)
            return;
        // A summary revenue account 10 over 100, 1000 and 10A; 110 lies outside it.
        for (const char* code : {"10", "100", "1000", "10A", "110"}) {
            // Account 10 alone is inserted as a parent; the others are ordinary accounts, so what
            // 10 reports has to come from the accounts under it.
            Db().Execute(
                QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                               "VALUES (?, ?, 2, ?, 0)"),
                {QLatin1String(code), QLatin1String(code), QLatin1String(code) == QLatin1String("10")});
            // The row was inserted directly, so the company's own maps are brought into step with
            // it here.
            company->Account[QLatin1String(code)] = int(Db().LastInsertId());
            company->Type[QLatin1String(code)] = 2;
        }
        // Each amount has its own decimal place, so a sum shows which accounts went into it: 321
        // is 1 + 20 + 300, and a 4 in the thousands would mean that 110 got in.
        for (const auto& [code, amount] :
             {std::pair{"100", 1.0}, {"1000", 20.0}, {"10A", 300.0}, {"110", 4000.0}}) {
            TReportEntry e;
            e.Account = QLatin1String(code);
            e.Date = K::Day(2014, 8, 1);
            e.Credit = amount;
            // These credits belong to the first department, so a run for the second one must find
            // nothing under account 10.
            e.Division = company->Department1;
            TReportEntry other;
            other.Account = QStringLiteral("9A1");
            other.Debit = amount;
            company->Batch({e, other});
        }
    }
    // Computes the expected sums from the company's entries instead of through the report's
    // queries. Both ends of the period count, and a division of 0 takes in all departments. "9A"
    // is matched by its prefix, as it gathers the accounts below it; other codes must match
    // exactly.
    TDebitCredit Posted(const QString& account, TDateTime from, TDateTime to, int division = 0) const
    {
        return company->Sum([&](const TReportEntry& e) {
            return (e.Account == account ||
                    (account == QLatin1String("9A") && e.Account.startsWith(account))) &&
                   e.Date >= from && e.Date <= to && (division == 0 || e.Division == division);
        });
    }
    // Works on a copy, into which SaveUserReport writes the id returned here. The check is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    int Save(TUserReportDraft d)
    {
        TUrSaid said;
        EXPECT_TRUE(SaveUserReport(Db(), d, said.Sink()))
            << said.Messages.join(QLatin1Char('|')).toStdString();
        return d.Id;
    }
    // Puts both tables into text, "R" for reports and "L" for lines, so two equal snapshots mean
    // that a refused or failed write left nothing behind. ID comes last in the order of the lines,
    // which keeps the result stable when two lines share a place.
    QStringList Snapshot()
    {
        QStringList rows;
        for (const auto& r :
             Db().ExecuteRows(QStringLiteral("select ID, NAME, \"POSITION\", SHOW_DIVISIONS from "
                                             "USER_REPORTS order by ID")))
            rows << QStringLiteral("R %1 %2 %3 %4")
                        .arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString());
        for (const auto& r :
             Db().ExecuteRows(QStringLiteral("select PARENT_ID, LINENO, DESCRIPTION, CALCULATION, "
                                             "HIDENLINENO, SHOW, TOTALSUM from USER_REPORTS_DETAIL "
                                             "order by PARENT_ID, HIDENLINENO, ID")))
            rows << QStringLiteral("L %1 %2 %3 %4 %5 %6 %7")
                        .arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(),
                             r[4].toString(), r[5].toString(), r[6].toString());
        return rows;
    }
};

TEST_P(UserReportTest, AccountReferencesAreTheJournalsSumsInBothPeriods)
{
    const int d1 = company->Department1, d2 = company->Department2;
    // Each line isolates one form of reference, and the checks below read the rows by the same
    // order, counted from 0.
    Save(UrDraft("Sums", {UrLine("1", "[9R1K]"), UrLine("2", "[9R1D]"), UrLine("3", "[9C1D]"),
                          UrLine("4", "[9R1K(D1)]"), UrLine("5", "[9C1D(D2)]"), UrLine("6", "[9A D]"),
                          UrLine("7", "[9AD]"), UrLine("8", "[10K]"), UrLine("9", "[9C1K(D1)]"),
                          UrLine("10", "[3000K]")}));
    const TDateTime from1 = K::Day(2013, 1, 1), to1 = K::Day(2013, 12, 31);
    const TDateTime from2 = K::Day(2014, 1, 1), to2 = K::Day(2014, 12, 31);
    // The K side is credit minus debit and the D side debit minus credit, so the two references to
    // one account differ in sign.
    const auto side = [](TDebitCredit s, bool credit) {
        return credit ? s.Credit - s.Debit : s.Debit - s.Credit;
    };
    // 0 runs the report without a department; the other two pass through the window's choice.
    for (int chosen : {0, d1, d2}) {
        SCOPED_TRACE(chosen);
        TUrSaid said;
        const TUserReportResult r =
            RunUserReport(Db(), QStringLiteral("Sums"), {from1, to1, from2, to2, chosen}, said.Sink());
        ASSERT_EQ(r.End, TUserReportRunEnd::Done);
        EXPECT_TRUE(said.Messages.isEmpty()) << said.Messages.join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(r.Rows.size(), 10u);
        const std::pair<TDateTime, TDateTime> periods[] = {{from1, to1}, {from2, to2}};
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE(p);
            const auto [from, to] = periods[p];
            const auto value = [&](int i) {
                // Value belongs to the first period and Value2 to the comparison period. Both are
                // dereferenced, so a line without a value here would break the test's own
                // assumption that these formulas can be computed.
                return *(p == 0 ? r.Rows[size_t(i)].Value : r.Rows[size_t(i)].Value2);
            };
            EXPECT_NEAR(value(0), side(Posted("9R1", from, to, chosen), true), 0.001);
            EXPECT_NEAR(value(1), side(Posted("9R1", from, to, chosen), false), 0.001);
            EXPECT_NEAR(value(2), side(Posted("9C1", from, to, chosen), false), 0.001);
            // A department of its own wins over the window's.
            EXPECT_NEAR(value(3), side(Posted("9R1", from, to, d1), true), 0.001);
            EXPECT_NEAR(value(4), side(Posted("9C1", from, to, d2), false), 0.001);
            // The code is the text before the side letter, blank included: "9A " is no account.
            EXPECT_EQ(value(5), 0);
            EXPECT_NEAR(value(6), side(Posted("9A", from, to, chosen), false), 0.001);
            // The entries under account 10 are of August 2014 and of the first department. They
            // show up in the second period, and there for no department or the first one: 1 + 20 +
            // 300 = 321.
            const double ten = p == 1 && chosen != d2 ? 321 : 0;
            EXPECT_NEAR(value(7), ten, 0.001);
            EXPECT_EQ(value(8), 0);
            EXPECT_EQ(value(9), 0);
        }
        // The metadata batch (999 on 9R1 in 2014) never counts.
        if (chosen == 0) {
            // A hand figure, so this check does not rest on Posted.
            EXPECT_NEAR(*r.Rows[0].Value2, 400, 0.001);
        }
    }
}

TEST_P(UserReportTest, LinesReferToLinesAboveAndFailingLinesAreReportedOncePerPass)
{
    Save(UrDraft("Lines", {UrLine("1", "[9R1K]", "-"), UrLine("2", "[1R]*2+[3R]", "-"), UrLine("3", "[1R]+1"),
                           UrLine("H", ""), UrLine("4", "100/[9P1D]", "-"), UrLine("5", "[4R]+[1R]"),
                           UrLine("6", "100/([9C1D]-120.55)")}));
    const TDateTime from1 = K::Day(2013, 1, 1), to1 = K::Day(2013, 12, 31);
    {
        TUrSaid said;
        const TUserReportResult r = RunUserReport(Db(), QStringLiteral("Lines"), {from1, to1}, said.Sink());
        EXPECT_EQ(said.Messages, (QStringList{"Line not found: 3",
                                              "Unable to calculate the report as the error was found on the "
                                              "description line 4",
                                              "Line not found: 4"}));
        ASSERT_EQ(r.Rows.size(), 6u);
        EXPECT_EQ(r.Rows[1].TotalSum, QLatin1String("2000"));
        EXPECT_EQ(r.Rows[2].TotalSum, QLatin1String("1001"));
        // A line without a formula keeps its row, as a heading would, but has no amount and no
        // value.
        EXPECT_TRUE(r.Rows[3].TotalSum.isEmpty());
        EXPECT_FALSE(r.Rows[3].Value);
        EXPECT_EQ(r.Rows[4].Line.LineNo, QLatin1String("5"));
        EXPECT_EQ(r.Rows[4].TotalSum, QLatin1String("1000"));
        EXPECT_TRUE(r.Rows[4].Protsent.isEmpty());
    }
    {
        // Pass 2: the line below has its row from pass 1 and counts 0 silently; line 4, without a row,
        // is passed over; line 6 fails in this pass only and keeps its first value.
        TUrSaid said;
        const TUserReportResult r =
            RunUserReport(Db(), QStringLiteral("Lines"),
                          {from1, to1, K::Day(2014, 1, 1), K::Day(2014, 12, 31)}, said.Sink());
        const QString fails =
            QStringLiteral("Unable to calculate the report as the error was found on the description line ");
        EXPECT_EQ(said.Messages,
                  (QStringList{"Line not found: 3", fails + QLatin1Char('4'), "Line not found: 4",
                               "Line not found: 4", fails + QLatin1Char('6')}));
        ASSERT_EQ(r.Rows.size(), 6u);
        EXPECT_EQ(r.Rows[1].TotalSum2, QLatin1String("800"));
        EXPECT_EQ(r.Rows[2].TotalSum2, QLatin1String("401"));
        // 1001 against 401 is a change of 149.6 percent, which is rounded to 150.
        EXPECT_EQ(r.Rows[2].Protsent, FormatFloat(QStringLiteral("# ### ##0.00"), 150) + QLatin1Char('%'));
        EXPECT_TRUE(r.Rows[3].Protsent.isEmpty());
        EXPECT_EQ(r.Rows[4].TotalSum2, QLatin1String("400"));
        EXPECT_FALSE(r.Rows[5].TotalSum.isEmpty());
        EXPECT_TRUE(r.Rows[5].TotalSum2.isEmpty());
        // The comparison value is missing and the percentage falls back to the fixed text instead
        // of staying empty as it does on the heading.
        EXPECT_EQ(r.Rows[5].Protsent, QLatin1String("0.00%"));
    }
}

TEST_P(UserReportTest, RunRefusalsAndAReportThatIsGone)
{
    Save(UrDraft("Refusals", {UrLine("1", "[9R1K]")}));
    const TDateTime a = K::Day(2013, 1, 1), b = K::Day(2013, 12, 31);
    // The request lists the start and end of the period, then those of the comparison. A period of
    // a single day is valid, so only an end before its start is refused.
    const struct {
        TUserReportRequest Request;
        TUserReportRunEnd End;
        const char* Message;
    } cases[] = {
        {{b, a}, TUserReportRunEnd::PeriodReversed, "Period end date can not be earlier than the start date"},
        {{a, a}, TUserReportRunEnd::Done, nullptr},
        {{a, b, b, a},
         TUserReportRunEnd::ComparisonReversed,
         "Comparison period end date can not be earlier than the start date"},
        // One comparison date only: a single-period run.
        {{a, b, b, 0}, TUserReportRunEnd::Done, nullptr},
    };
    for (const auto& c : cases) {
        TUrSaid said;
        const TUserReportResult r = RunUserReport(Db(), QStringLiteral("Refusals"), c.Request, said.Sink());
        EXPECT_EQ(r.End, c.End);
        EXPECT_EQ(said.Messages, c.Message ? QStringList{QLatin1String(c.Message)} : QStringList{});
        // Both accepted requests are single-period runs, so the second amount has to be empty,
        // also where one comparison date was given.
        if (c.End == TUserReportRunEnd::Done) {
            EXPECT_TRUE(r.Rows.front().TotalSum2.isEmpty());
        }
    }
    // Every line failing, and no lines at all, end alike.
    Save(UrDraft("Broken", {UrLine("1", "1/0", "-")}));
    // The "-" is what lets 1/0 through the save above: on a shown line such a formula is refused.
    // The report then has one line, and that line fails.
    TUrSaid said;
    EXPECT_EQ(RunUserReport(Db(), QStringLiteral("Broken"), {a, b}, said.Sink()).End,
              TUserReportRunEnd::NoRows);
    // The last message is compared because the failing line has given its own message before it.
    EXPECT_EQ(said.Messages.last(), QLatin1String("No suitable transactions found in the period"));
    // Renamed while its window was open: the run stops instead of computing another report.
    Db().Execute(QStringLiteral("update USER_REPORTS set NAME = 'Other' where NAME = 'Refusals'"));
    said.Messages.clear();
    EXPECT_EQ(RunUserReport(Db(), QStringLiteral("Refusals"), {a, b}, said.Sink()).End,
              TUserReportRunEnd::ReportMissing);
    EXPECT_EQ(said.Messages, QStringList{"Report not found: Refusals"});
    // The name is a bound value, quote and all.
    EXPECT_EQ(RunUserReport(Db(), QStringLiteral("x' or '1'='1"), {a, b}, {}).End,
              TUserReportRunEnd::ReportMissing);
}

TEST_P(UserReportTest, SaveChecksTheNameTheLinesAndTheFormulas)
{
    const int costs = Save(UrDraft("Costs", {UrLine("1", "[9C1D]")}, 3));
    // "%2" stands twice in the text, and one call of arg with both values fills in both places.
    const auto lineRefused = [](const char* self, const char* body) {
        return QStringLiteral(
                   "On the row \"%1\" are referring to the row \"%2\". Row \"%2\" does not exist or is "
                   "located at the bottom. You can only refer rows that are located above from the "
                   "summary rows")
            .arg(QLatin1String(self), QLatin1String(body));
    };
    const struct {
        const char* Name;
        TUserReportDraft Draft;
        QStringList Messages; // empty: saved
    } cases[] = {
        {"same name in other case",
         UrDraft("COSTS", {UrLine("1", "")}),
         {"You already have a report with this name"}},
        {"empty name", UrDraft("", {UrLine("1", "")}), {"Please fill all required fields to save"}},
        {"a line without number",
         UrDraft("A", {UrLine("1", ""), UrLine("", "1")}),
         {"Please fill all required fields to save"}},
        {"numbers twice",
         UrDraft("A", {UrLine("1", ""), UrLine("1", "")}),
         {"To save, all line numbers have to be unique"}},
        {"shown line refers below",
         UrDraft("A", {UrLine("1", "[5R]"), UrLine("5", "1")}),
         {lineRefused("1", "5")}},
        {"refers to itself", UrDraft("A", {UrLine("1", "[1R]")}), {lineRefused("1", "1")}},
        {"missing department",
         UrDraft("A", {UrLine("1", "[9C1D(99)]")}),
         {"Department \"99\" not found. Can not save"}},
        {"bad formula",
         UrDraft("A", {UrLine("1", "[9C1D]"), UrLine("2", "2+")}),
         {"Unable to save the report as the error was found on the description line 2"}},
        {"unpaired brackets",
         UrDraft("A", {UrLine("1", "[[9C1D]]")}),
         {"Unable to save the report as the error was found on the description line 1"}},
        {"hidden line refers below", UrDraft("B", {UrLine("1", "[5R]", "-"), UrLine("5", "1")}), {}},
        {"hidden line unpaired", UrDraft("C", {UrLine("1", "[5R", "-")}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The save writes into the draft it is given and the cases are const, so a copy is saved.
        TUserReportDraft d = c.Draft;
        TUrSaid said;
        const QStringList before = Snapshot();
        const bool saved = SaveUserReport(Db(), d, said.Sink());
        EXPECT_EQ(said.Messages, c.Messages);
        EXPECT_EQ(saved, c.Messages.isEmpty());
        if (!saved) {
            // A refusal must leave both tables as they were, with no report row stored before a
            // line was found wrong.
            EXPECT_EQ(Snapshot(), before);
        }
    }
    // Its own name again, the quote turned into a blank, empty lines dropped (a number alone
    // keeps a line), a department of its own noted.
    TUserReportDraft d = UrDraft("Cost's",
                                 {UrLine("1", "[9C1D(D2)]"), UrLine("", "", "X", ""),
                                  UrLine("2", "", "X", ""), UrLine("3", "[1R]*2", "-")},
                                 0);
    // Turns the save into an edit of "Costs", so that report's own name does not count as taken.
    d.Id = costs;
    d.Name = QStringLiteral("Cost's");
    TUrSaid said;
    ASSERT_TRUE(SaveUserReport(Db(), d, said.Sink()));
    // The change is made in the caller's draft as well as in the table, so the window shows the
    // name that was stored.
    EXPECT_EQ(d.Name, QLatin1String("Cost s"));
    d.Name = QStringLiteral("Cost s");
    const auto row = Db().ExecuteRows(
        QStringLiteral("select NAME, \"POSITION\", SHOW_DIVISIONS from USER_REPORTS where ID = ?"), {costs});
    EXPECT_EQ(row.at(0).value(0).toString().trimmed(), QLatin1String("Cost s"));
    EXPECT_EQ(row.at(0).value(2).toString(), QLatin1String("-"));
    TUserReportDraft back;
    ASSERT_TRUE(OpenUserReportForEdit(Db(), costs, back));
    ASSERT_EQ(back.Lines.size(), 3u);
    EXPECT_EQ(UrNumbers(back.Lines), (QStringList{"1", "2", "3"}));
    // The value stored at the save is the one with the references at 0, not a sum from the
    // journal.
    EXPECT_EQ(back.Lines[0].TotalSum, QLatin1String("0"));
    EXPECT_EQ(back.Lines[2].Show, QLatin1String("-"));
    // Texts wider than their columns are cut to them, so both engines keep the same report.
    TUserReportDraft wide = UrDraft("A name far longer than thirty characters", {UrLine("12345678901", "1")});
    wide.Lines[0].Description = QString(120, QLatin1Char('d'));
    ASSERT_TRUE(SaveUserReport(Db(), wide, {}));
    TUserReportDraft wideBack;
    ASSERT_TRUE(OpenUserReportForEdit(Db(), wide.Id, wideBack));
    // The first 30 characters end in a blank, which is gone when the name is read back, so 29
    // remain.
    EXPECT_EQ(wideBack.Name, QLatin1String("A name far longer than thirty"));
    // The column holds 10 characters, so the eleventh is cut off.
    EXPECT_EQ(wideBack.Lines.at(0).LineNo, QLatin1String("1234567890"));
    EXPECT_EQ(wideBack.Lines.at(0).Description.size(), 110);
    // The only line stays even when empty, and then lacks its number.
    TUserReportDraft lone = UrDraft("Lone", {UrLine("", "", "X", "")});
    said.Messages.clear();
    EXPECT_FALSE(SaveUserReport(Db(), lone, said.Sink()));
    // Dropping empty lines stops at the last one; the draft keeps it and is then refused for the
    // missing number.
    EXPECT_EQ(lone.Lines.size(), 1u);
    EXPECT_EQ(said.Messages, QStringList{"Please fill all required fields to save"});
}

// The save judges a formula's form, not its value where every reference is 0: a ratio of lines is
// saved (and runs: (4000 - 321) / 4000 * 100 = 91.975), a fault of the formula itself is refused.
TEST_P(UserReportTest, SaveJudgesTheFormulasFormNotItsValueAtZeros)
{
    const QString refused =
        QStringLiteral("Unable to save the report as the error was found on the description line 4");
    // The first three formulas have no value when the lines are 0 but may have one with real
    // amounts, so they are saved with an empty TotalSum. "[3R]/([1R]+1)" is 0 / 1 and stores "0".
    // In the refused ones the fault is there whatever the references are worth.
    const struct {
        const char* Formula;
        bool Saved;
        const char* TotalSum; // the value at zeros stored with the line
    } cases[] = {
        {"([1R]-[3R])/[1R]*100", true, ""},
        {"100/[110K]", true, ""},
        {"LN([1R])", true, ""},
        {"[3R]/([1R]+1)", true, "0"},
        {"[1R]/0", false, ""},
        {"5/0", false, ""},
        {"SQRT(-4)", false, ""},
        {"[1R]/([3R]-[3R])", false, ""}, // a division by 0 whatever the lines hold
        {"([1R]-[3R])/[1R]*", false, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Formula);
        // A name of its own for each case, as a name already used would be refused for another
        // reason. "Ratio 1" is the first formula and is run below.
        const QByteArray name = QByteArray("Ratio ") + QByteArray::number(++n);
        TUserReportDraft d = UrDraft(name.constData(), {UrLine("1", "[110K]"), UrLine("2", "[10AK]"),
                                                        UrLine("3", "[10K]"), UrLine("4", c.Formula)});
        TUrSaid said;
        EXPECT_EQ(SaveUserReport(Db(), d, said.Sink()), c.Saved);
        EXPECT_EQ(said.Messages, c.Saved ? QStringList() : QStringList{refused});
        if (c.Saved) {
            // Read from the draft, so the save has to hand the stored value back to its caller.
            EXPECT_EQ(d.Lines[3].TotalSum, QLatin1String(c.TotalSum));
        }
    }
    TUrSaid said;
    const TUserReportResult r = RunUserReport(Db(), QStringLiteral("Ratio 1"),
                                              {K::Day(2014, 1, 1), K::Day(2014, 12, 31)}, said.Sink());
    ASSERT_EQ(r.End, TUserReportRunEnd::Done);
    ASSERT_EQ(r.Rows.size(), 4u);
    EXPECT_NEAR(*r.Rows[0].Value, 4000, 0.001);
    // Account 10 takes in 100, 1000 and 10A: 1 + 20 + 300.
    EXPECT_NEAR(*r.Rows[2].Value, 321, 0.001);
    EXPECT_NEAR(*r.Rows[3].Value, 91.975, 1e-9);
    // While editing, the ratio passes its line's check with no value at zeros.
    TUserReportCheck check;
    // Starts at a value that the check cannot give here, so the 0 expected below proves that it
    // was written.
    double value = -1;
    TUserReportDraft d = UrDraft("Edit", {UrLine("1", "[110K]"), UrLine("2", "[1R]/[1R]")});
    // At zeros this is 0 / 0. The line still passes, and HasValue tells the caller that the 0 in
    // value is not a result.
    EXPECT_TRUE(CheckUserReportLine(Db(), d.Lines, 1, {}, check, value));
    EXPECT_FALSE(check.HasValue);
    EXPECT_EQ(value, 0);
}

TEST_P(UserReportTest, PositionsOfferedAreTheFreeOnesAndTheReportsOwn)
{
    // Position 0 means that the report has none, so report C takes no place away. With 2 and 10
    // taken, seven of the places from 1 to 10 and the place 1 remain free.
    const int a = Save(UrDraft("A", {UrLine("1", "")}, 2));
    Save(UrDraft("B", {UrLine("1", "")}, 10));
    Save(UrDraft("C", {UrLine("1", "")}, 0));
    EXPECT_EQ(OfferedUserReportPositions(Db(), 0), (std::vector<int>{1, 3, 4, 5, 6, 7, 8, 9}));
    // A report's own position 2 is offered again, as it could otherwise not be saved where it
    // stands; 10 still belongs to B.
    EXPECT_EQ(OfferedUserReportPositions(Db(), a), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_P(UserReportTest, ChecksOfOneLineWhileEditing)
{
    auto lines = UrLines({"1", "2"});
    // Refers to the line below and names a department, so one check shows a failure and a noted
    // department together.
    lines[0].Calculation = QStringLiteral("[2R]+[9C1D(D1)]");
    TUrSaid said;
    std::vector<std::pair<int, bool>> painted;
    TUserReportCheck check;
    double value = -1;
    // The last argument is called to mark the line and again to unmark it. The mark has to be
    // taken off even though the check fails, which is why both calls are compared below.
    EXPECT_FALSE(CheckUserReportLine(Db(), lines, 0, said.Sink(), check, value,
                                     [&](int i, bool on) { painted.emplace_back(i, on); }));
    EXPECT_TRUE(check.Failed);
    EXPECT_TRUE(check.DepartmentNamed);
    EXPECT_EQ(said.Messages.size(), 1);
    EXPECT_EQ(painted, (std::vector<std::pair<int, bool>>{{0, true}, {0, false}}));
    lines[1].Calculation = QStringLiteral("[1R]*3+2");
    // A second object, so the flags of the failed check cannot show through.
    TUserReportCheck ok;
    EXPECT_TRUE(CheckUserReportLine(Db(), lines, 1, {}, ok, value));
    // References are worth 0 while a line is edited, so this is 0 * 3 + 2.
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(ok.Failed);
}

TEST_P(UserReportTest, SaveDeleteAndRenumberingChangeNothingWhenAWriteFails)
{
    const int kept = Save(UrDraft("Kept", {UrLine("1", "[9C1D]"), UrLine("2", "[1R]")}, 1));
    // Stored places with a gap, as an older program may leave them.
    Db().Execute(
        QStringLiteral("update USER_REPORTS_DETAIL set HIDENLINENO = HIDENLINENO * 5 where PARENT_ID = ?"),
        {kept});
    // Changes the name, the position and the number of lines, so the edit has to write to both
    // tables.
    TUserReportDraft edited =
        UrDraft("Kept again", {UrLine("1", "[9R1K]"), UrLine("2", "[1R]"), UrLine("3", "")}, 2);
    edited.Id = kept;
    const struct {
        const char* Name;
        std::function<void()> Act;
    } acts[] = {
        {"renumber",
         [&] {
             // Opening a report for editing closes the gaps in the stored places. With the places
             // at 5 and 10 it has something to write, so this act has writes that can be made to
             // fail.
             TUserReportDraft d;
             OpenUserReportForEdit(Db(), kept, d);
         }},
        {"new",
         [&] {
             // Built inside the act, so each attempt starts from a fresh draft and not from one
             // that a failed save has already changed.
             TUserReportDraft d = UrDraft("New", {UrLine("1", "[9C1D]"), UrLine("2", "")});
             SaveUserReport(Db(), d, {});
         }},
        {"edit",
         [&] {
             TUserReportDraft d = edited;
             SaveUserReport(Db(), d, {});
         }},
        {"delete", [&] { DeleteUserReport(Db(), kept); }},
    };
    // The acts run in order on the same tables: the renumbering needs the gap made above, and the
    // deletion comes last because the others need the report.
    for (const auto& act : acts) {
        const QStringList before = Snapshot();
        // Makes the first write fail, then the second, and so on until the act gets through
        // without meeting a failure. Every point at which it could break off is thus tried,
        // however many writes it makes.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << act.Name << ", write " << n);
            TDatabase::FailNthWriteForTests(n);
            try {
                act.Act();
            } catch (const EEngineError& e) {
                EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
                // The writes that succeeded before the failing one must be undone too.
                EXPECT_EQ(Snapshot(), before);
                continue;
            }
            // The act finished with fewer than n writes, so the failure is still armed and would
            // hit a later write.
            TDatabase::FailNthWriteForTests(0);
            // At least one attempt must have failed, or the act wrote nothing and the loop proved
            // nothing.
            EXPECT_GE(n, 2);
            // Shows that the successful attempt did change the tables, so the equal snapshots
            // before it carry some meaning.
            EXPECT_NE(Snapshot(), before);
            break;
        }
    }
    // "Kept" was deleted by the last act, and "New" was stored once despite the attempts that
    // failed.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from USER_REPORTS")).toInt(), 1);
}

TEST_P(UserReportTest, TwoWorkstationsSavingOneNameKeepOne)
{
    constexpr int Saves = 3;
    // The workers save through connections of their own, and the function returns the id of a
    // successful save or nothing for a refused one. As the drafts share one name, a single id may
    // come back from all the attempts.
    const TNumbersTaken taken = TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, Saves,
                                                  [&](TDatabase& db, int w) -> std::optional<int> {
                                                      TUserReportDraft d =
                                                          UrDraft("Same", {UrLine("1", "[9C1D]")});
                                                      d.Lines[0].Description = QString::number(w);
                                                      if (SaveUserReport(db, d, {}))
                                                          return d.Id;
                                                      return std::nullopt;
                                                  });
    // The losing saves must end as refusals and not as database errors.
    EXPECT_EQ(taken.Errors, 0);
    EXPECT_EQ(taken.Numbers.size(), 1u);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select count(*) from USER_REPORTS where upper(NAME) = 'SAME'"))
            .toInt(),
        1);
    // An edit of a report deleted meanwhile is refused, leaving no lines behind.
    TUserReportDraft d;
    // The draft is read while the report still exists, which puts it in the state of a window left
    // open during the deletion.
    ASSERT_TRUE(OpenUserReportForEdit(Db(), taken.Numbers.front(), d));
    DeleteUserReport(Db(), d.Id);
    TUrSaid said;
    EXPECT_FALSE(SaveUserReport(Db(), d, said.Sink()));
    EXPECT_EQ(said.Messages, QStringList{"Report not found: Same"});
    // The refused edit must not have stored its lines under the id of the deleted report.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from USER_REPORTS_DETAIL")).toInt(), 0);
    EXPECT_FALSE(OpenUserReportForEdit(Db(), d.Id, d));
}

// The plain tests above do not depend on an engine and run once; those on UserReportTest run on
// both.
INSTANTIATE_TEST_SUITE_P(Engines, UserReportTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
