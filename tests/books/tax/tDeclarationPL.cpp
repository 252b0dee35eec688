// The Polish VAT-7 declaration's model and computation: the settings read as numbers, period
// proposals (the latest declaration by end date, its position 55 carried to 37), declared totals,
// the line formulas of one pass, the shipped definition (layout, enterable positions, formulas), and
// computing a month from the journal on both engines (entries by their declaration date, the sales
// VAT accounts met by 16 + 18 + 20, a summary without s37 keeping the carried amount) with its
// monitoring report.

#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "tax/uDeclarationDefinitions.h"
#include "tax/uDeclarationPL.h"
#include "tests/support/tServerCompany.h"

#include <QDir>
#include <map>

#include <gtest/gtest.h>

namespace {

// Cuts the text to YYYY-MM-DD, used for stored dates, for comparisons and in failure messages.
QString PlDate(TDateTime date)
{
    return DateToIsoText(date).left(10);
}

// Builds a row from position and amount pairs. Amounts are in cents, so {48, 50000} is 500.00;
// Stored further down takes whole units instead. Positions not given stay 0.
TDeclarationPL PlRow(std::initializer_list<std::pair<int, int64_t>> cents, int definitionId = 1)
{
    TDeclarationPL row;
    row.DefinitionId = definitionId;
    for (const auto& [n, value] : cents)
        row.SetLine(n, value);
    return row;
}

// The two readers treat the same text differently: "0" is one month but payer type 0, so a period
// can never be empty. Blanks around a number are ignored, and "1.5" is not taken as 1 for the
// payer type.
TEST(PolishDeclarationSettings, NonNumbersReadAsOneMonthAndPayerTypeZero)
{
    const struct {
        const char* Setting;
        int Months, PayerType;
    } cases[] = {{"", 1, 0},    {"abc", 1, 0}, {"0", 1, 0},    {"1", 1, 1},
                 {" 2 ", 2, 2}, {"3", 3, 3},   {"12", 12, 12}, {"1.5", 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Setting);
        EXPECT_EQ(PolishPeriodMonths(QLatin1String(c.Setting)), c.Months);
        EXPECT_EQ(PolishPayerType(QLatin1String(c.Setting)), c.PayerType);
    }
}

TEST(PolishDeclarationTotals, DeclaredTotalByPositions37_48And50)
{
    // The total is 48 + 37 unless 50 is above 0, in which case it is 37 - 50 and 48 is ignored:
    // 100.00 - 300.00 = -200.00, whatever 48 holds. Position 24 is no part of the output VAT,
    // hence 100 + 2000 + 30000 = 32100. A definition other than 1 gives zeros throughout, the
    // decisive position included.
    const struct {
        const char* Name;
        TDeclarationPL Row;
        int64_t Total;
        int Decisive;
        int64_t OutputVat;
    } cases[] = {
        {"48 = 500, 37 = 100", PlRow({{48, 50000}, {37, 10000}}), 60000, 48, 0},
        {"50 = 300, 37 = 100", PlRow({{50, 30000}, {37, 10000}, {48, 99900}}), -20000, 50, 0},
        {"all 0", PlRow({}), 0, 48, 0},
        {"50 a cent above 0", PlRow({{50, 1}, {48, 700}}), -1, 50, 0},
        {"50 below 0 counts as not above", PlRow({{50, -100}, {48, 700}}), 700, 48, 0},
        {"output VAT 16 + 18 + 20", PlRow({{16, 100}, {18, 2000}, {20, 30000}, {24, 5}}), 0, 48, 32100},
        {"definition 2", PlRow({{48, 50000}, {16, 100}}, 2), 0, 0, 0},
        {"no definition", PlRow({{48, 50000}}, 0), 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDeclaredTotalPL total = ComputeDeclaredTotal(c.Row);
        EXPECT_EQ(total.TotalCents, c.Total);
        EXPECT_EQ(total.DecisiveLineNo, c.Decisive);
        EXPECT_EQ(total.OutputVatCents, c.OutputVat);
    }
}

// Makes a layout with editors on positions 10 to 55, as the shipped definition has, and fills in
// just the formulas a test needs. A given position must lie between 1 and PolishLineCount, because
// it indexes the slots unchecked.
TVat7Layout PlLayout(std::initializer_list<std::tuple<int, const char*, int>> given)
{
    TVat7Layout layout;
    layout.Layout = 1;
    for (int n = 1; n <= PolishLineCount; ++n) {
        // Slots are stored from 0 while positions count from 1, so position n sits at n - 1.
        layout.Slots[size_t(n - 1)].LineNo = n;
        layout.Slots[size_t(n - 1)].HasEditor = n >= 10 && n <= 55;
    }
    for (const auto& [n, calculation, canEnter] : given) {
        layout.Slots[size_t(n - 1)].Calculation = QLatin1String(calculation);
        layout.Slots[size_t(n - 1)].CanEnter = canEnter;
    }
    return layout;
}

TEST(PolishDeclarationFormulas, OnePassSeesLowerResultsAndEarlierHigherValues)
{
    // 45 reads 44, which a formula of the same pass has just set, and 46, not yet recomputed.
    const TVat7Layout layout = PlLayout({{44, "select LineNo43 * 2 as Result", 0},
                                         {45, "SELECT LineNo37+LineNo38+LineNo44+lineno46 AS \"Result\"", 0},
                                         {46, "select 1000 as Result", 0},
                                         {5, "select 77 as Result", 0}}); // no editor: not evaluated
    // The row holds cents while formulas calculate in whole units: "select 1000" becomes 100000,
    // and the 100 in position 46 enters the sum for 45 as 1.00.
    TDeclarationPL row = PlRow({{37, 10000}, {38, 150}, {43, 2525}, {46, 100}, {5, 1}});
    // No value means the pass reached its end; otherwise the result is the position at which it
    // stopped.
    EXPECT_EQ(EvaluateLineFormulas(layout, row), std::nullopt);
    EXPECT_EQ(row.Line(44), 5050);
    // 100.00 + 1.50 + 50.50 + 1.00 = 153.00. With the new 46 it would be 1152.00, so this sum
    // fixes the order of evaluation.
    EXPECT_EQ(row.Line(45), 10000 + 150 + 5050 + 100);
    EXPECT_EQ(row.Line(46), 100000);
    EXPECT_EQ(row.Line(5), 1);

    // A head that is not "select ... as Result", an unknown name or a division by zero stops the
    // pass at its position; the positions before it keep their new values.
    for (const char* bad : {"LineNo37 + 1", "select LineNo61 as Result", "select Position37 as Result",
                            "select 1 / LineNo12 as Result", "select (LineNo37 as Result"}) {
        SCOPED_TRACE(bad);
        // Position 12 is not set and so is 0, which is what makes the division above fail.
        TDeclarationPL r = PlRow({{37, 100}});
        EXPECT_EQ(EvaluateLineFormulas(PlLayout({{20, "select 5 as Result", 0}, {30, bad, 0}}), r), 30);
        EXPECT_EQ(r.Line(20), 500);
    }
    // A result is kept to the cent, halves away from zero.
    TDeclarationPL half = PlRow({});
    // 4.725 is 472.5 cents and goes to 473; -1.005 is -100.5 cents and goes to -101. A binary
    // double cannot hold 1.005 exactly and lies just below it, so simple scaling and rounding
    // could lose the half cent.
    EXPECT_EQ(EvaluateLineFormulas(
                  PlLayout({{20, "select 4.725 as Result", 0}, {30, "select -1.005 as Result", 0}}), half),
              std::nullopt);
    EXPECT_EQ(half.Line(20), 473);
    EXPECT_EQ(half.Line(30), -101);
    // No layout: nothing runs.
    TDeclarationPL r = PlRow({});
    EXPECT_EQ(EvaluateLineFormulas(TVat7Layout(), r), std::nullopt);
}

// Opens the definitions from the program folder's Forms_PL directory, so these tests check the
// files as delivered and fail when a formula or position in them changes.
class PolishDefinitions : public ::testing::Test {
protected:
    void SetUp() override
    {
        OpenDeclarationDefinitions(definitions, QDir(TTempCompany::ProgramFolder()).filePath("Forms_PL"));
    }
    TDatabase definitions;
};

TEST_F(PolishDefinitions, OneDefinitionOfTheVat7_14LayoutWithItsPositionsAndFormulas)
{
    const auto rows = ReadDeclarationDefinitions(definitions);
    // Asserted rather than expected, because front() on an empty list is undefined.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().Id, 1);
    EXPECT_EQ(rows.front().Name, QStringLiteral("VAT-7"));
    // The form covers 2013 and 2014; a later period has no definition, so New refuses it.
    const struct {
        // A period has to lie wholly inside the covered years: the one from December 2014 to
        // January 2015 begins in time but ends too late and gets 0.
        TDateTime Begin, End;
        int Id;
    } covers[] = {{EncodeDate(2013, 1, 1), EncodeDate(2013, 1, 31), 1},
                  {EncodeDate(2014, 10, 1), EncodeDate(2014, 12, 31), 1},
                  {EncodeDate(2014, 12, 1), EncodeDate(2015, 1, 31), 0},
                  {EncodeDate(2015, 1, 1), EncodeDate(2015, 1, 31), 0},
                  {EncodeDate(2012, 12, 1), EncodeDate(2012, 12, 31), 0}};
    for (const auto& c : covers)
        EXPECT_EQ(PolishDefinitionFor(definitions, c.Begin, c.End), c.Id) << PlDate(c.Begin).toStdString();

    const TVat7Layout layout = LoadLineDefinitions(definitions, 1);
    EXPECT_EQ(layout.Layout, 1);
    // Computed positions such as 36, 45, 48, 50 and 55 are absent, so the user cannot type over a
    // formula's result.
    EXPECT_EQ(layout.Enterable(), (std::vector<int>{14, 33, 34, 37, 38, 43, 44, 46, 47, 49, 51, 52, 53, 54}));
    // Enter moves to the next enterable position, from the last one to the first.
    EXPECT_EQ(NextEnterablePosition(layout, 44), 46);
    EXPECT_EQ(NextEnterablePosition(layout, 54), 14);
    // The start need not be enterable itself: the search takes the next higher enterable position.
    EXPECT_EQ(NextEnterablePosition(layout, 5), 14);
    for (const TVat7LineSlot& slot : layout.Slots) {
        SCOPED_TRACE(slot.LineNo);
        EXPECT_EQ(slot.HasEditor, slot.LineNo >= 10 && slot.LineNo <= 55);
        if (slot.LineNo >= 10 && slot.LineNo <= 55) {
            EXPECT_EQ(slot.LineNoText, QString::number(slot.LineNo));
        }
        EXPECT_LE(slot.Calculation.size(), 100); // the definitions' column
    }

    // The shipped formulas: 36 output, 45 input, 48 payable, 50 excess, 55 carried forward.
    TDeclarationPL payable = PlRow({{16, 1000},
                                    {18, 2000},
                                    {20, 30000},
                                    {24, 400},
                                    {33, 100},
                                    {37, 5000},
                                    {40, 1000},
                                    {42, 9000},
                                    {46, 500},
                                    {51, 0}});
    EXPECT_EQ(EvaluateLineFormulas(layout, payable), std::nullopt);
    EXPECT_EQ(payable.Line(36), 33500);
    EXPECT_EQ(payable.Line(45), 15000);
    EXPECT_EQ(payable.Line(48), 33500 - 15000 - 500);
    EXPECT_EQ(payable.Line(50), 0);
    EXPECT_EQ(payable.Line(55), 0);
    // The opposite case: 36 is 10000 and 45 is 5000 + 9000 = 14000, so 48 is 0 and 50 is 4000. Of
    // that, 2000 is taken in 51, which leaves 2000 to carry in 55.
    TDeclarationPL excess = PlRow({{20, 10000}, {37, 5000}, {42, 9000}, {51, 2000}});
    EXPECT_EQ(EvaluateLineFormulas(layout, excess), std::nullopt);
    EXPECT_EQ(excess.Line(48), 0);
    EXPECT_EQ(excess.Line(50), 4000);
    EXPECT_EQ(excess.Line(55), 2000);
    // 50 is above 0, so the total is 5000 - 4000.
    EXPECT_EQ(ComputeDeclaredTotal(excess).TotalCents, 1000);

    // Definition 2 has no editors; any other id has no layout.
    EXPECT_EQ(LoadLineDefinitions(definitions, 2).Layout, 2);
    EXPECT_TRUE(LoadLineDefinitions(definitions, 2).Enterable().empty());
    EXPECT_EQ(LoadLineDefinitions(definitions, 7).Layout, 0);
}

// Runs its tests against a company with the Polish setting on the engine given as parameter. The
// company is created in SetUp, so Db and the insert helpers can be used only after that.
class PolishDeclarationTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        company = std::make_unique<TEngineCompany>(GetParam(), QStringLiteral("PL"));
    }
    // The setting is static and outlives the test object, so it is put back to 0 here instead of
    // reaching the next test.
    void TearDown() override { TDatabase::FailNthWriteForTests(0); }
    TDatabase& Db() { return company->Db(); }

    int Insert(const QString& sql, const QVariantList& values)
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // Stores a declaration of definition 1 without a batch and returns its id. Amounts are in
    // whole units, unlike those of PlRow: {55, 321} is read back as 32100 cents. The total stays 0
    // whatever the lines say.
    int Stored(TDateTime begin, TDateTime end, const std::map<int, double>& lines)
    {
        const int id =
            Insert(QStringLiteral("insert into TAXDECLARATION (STARTDATE, ENDDATE, DECLARATIONID, "
                                  "BatchID, batchinfo, redbatch, TOTALSUM) values (?, ?, 1, 0, '', "
                                  "'-', 0)"),
                   {PlDate(begin), PlDate(end)});
        for (const auto& [n, value] : lines)
            Db().Execute(QStringLiteral("insert into TAXDECLARATION_DETAILS (PARENTID, LINENO, TOTALSUMNUM) "
                                        "values (?, ?, ?)"),
                         {id, QString::number(n), value});
        return id;
    }

    std::unique_ptr<TEngineCompany> company;
};

INSTANTIATE_TEST_SUITE_P(Engines, PolishDeclarationTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(PolishDeclarationTest, PeriodProposalsAndTheCarriedPosition37)
{
    const TDateTime financialStart = EncodeDate(2014, 1, 1);
    // The first declaration: the month in which the financial period begins, nothing carried.
    TPolishPeriodProposal first = ProposeNextPeriod(Db(), EncodeDate(2014, 1, 15), QStringLiteral("3"));
    EXPECT_TRUE(first.First);
    EXPECT_EQ(first.LatestId, 0);
    EXPECT_EQ(first.Begin, EncodeDate(2014, 1, 1));
    EXPECT_EQ(first.End, EncodeDate(2014, 1, 31));
    EXPECT_EQ(NewPolishDeclaration(Db(), first, 1, QStringLiteral("US-TAX")).Line(37), 0);

    // The latest is the one with the latest end date, whatever its id.
    const int latest = Stored(EncodeDate(2014, 1, 1), EncodeDate(2014, 1, 31), {{55, 321}, {37, 9}});
    Stored(EncodeDate(2013, 12, 1), EncodeDate(2013, 12, 31), {{55, 999}});
    // A longer setting runs to the end of the calendar quarter or year, not for a number of
    // months: with "3", February ends on 31 March and April on 30 June. A number that is not a
    // supported length, here "5", gives one month. The day picked does not matter, as 17 April
    // starts the period on the 1st, and February 2012 ends on the 29th.
    const struct {
        const char* Setting;
        TDateTime Chosen; // the month the user picks (the proposal for all but the last rows)
        TDateTime Begin, End;
    } cases[] = {
        {"", 0, EncodeDate(2014, 2, 1), EncodeDate(2014, 2, 28)},
        {"abc", 0, EncodeDate(2014, 2, 1), EncodeDate(2014, 2, 28)},
        {"1", 0, EncodeDate(2014, 2, 1), EncodeDate(2014, 2, 28)},
        {"3", 0, EncodeDate(2014, 2, 1), EncodeDate(2014, 3, 31)},
        {"12", 0, EncodeDate(2014, 2, 1), EncodeDate(2014, 12, 31)},
        {"5", 0, EncodeDate(2014, 2, 1), EncodeDate(2014, 2, 28)},
        {"3", EncodeDate(2014, 4, 17), EncodeDate(2014, 4, 1), EncodeDate(2014, 6, 30)},
        {"3", EncodeDate(2014, 3, 2), EncodeDate(2014, 3, 1), EncodeDate(2014, 3, 31)},
        {"12", EncodeDate(2014, 4, 9), EncodeDate(2014, 4, 1), EncodeDate(2014, 12, 31)},
        {"1", EncodeDate(2012, 2, 3), EncodeDate(2012, 2, 1), EncodeDate(2012, 2, 29)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "setting '" << c.Setting << "' chosen " << PlDate(c.Chosen).toStdString());
        const TPolishPeriodProposal proposal =
            ProposeNextPeriod(Db(), financialStart, QLatin1String(c.Setting));
        EXPECT_FALSE(proposal.First);
        EXPECT_EQ(proposal.LatestId, latest);
        EXPECT_EQ(proposal.Begin, EncodeDate(2014, 2, 1));
        // A Chosen of 0 means the user left the proposal as it was.
        const TPolishPeriodProposal chosen =
            ChoosePolishPeriod(proposal, c.Chosen ? c.Chosen : proposal.Begin);
        // Compared as date text, so a time of day in either value plays no part and a failure is
        // readable.
        EXPECT_EQ(PlDate(chosen.Begin), PlDate(c.Begin));
        EXPECT_EQ(PlDate(chosen.End), PlDate(c.End));
    }

    // The new row: the collector by its customer number (bound, so a quote is only a character),
    // all positions 0 but 37, carried from 55 of the latest.
    const int office =
        Insert(QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, ISTAXCOLLECTOR) values "
                              "(?, 'Urząd Skarbowy', 1)"),
               {QStringLiteral("US'1")});
    // Has the same number but is not flagged as a tax collector, so a lookup by number alone could
    // return the wrong contact.
    Insert(
        QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, ISTAXCOLLECTOR) values ('US''1', 'x', 0)"),
        {});
    const TPolishPeriodProposal proposal = ProposeNextPeriod(Db(), financialStart, QString());
    const TDeclarationPL row = NewPolishDeclaration(Db(), proposal, 1, QStringLiteral("US'1"));
    EXPECT_EQ(row.TaxId, office);
    // An id of 0 marks a declaration that has not been stored yet.
    EXPECT_EQ(row.Id, 0);
    EXPECT_EQ(row.DefinitionId, 1);
    EXPECT_EQ(row.Line(37), 32100);
    int64_t others = 0;
    // Absolute values are added so that a positive and a negative amount cannot cancel out and
    // hide each other.
    for (int n = 1; n <= PolishLineCount; ++n)
        others += n == 37 ? 0 : std::llabs(row.Line(n));
    EXPECT_EQ(others, 0);
    // An unknown collector number gives id 0 and does not prevent the new row.
    EXPECT_EQ(NewPolishDeclaration(Db(), proposal, 1, QStringLiteral("nobody")).TaxId, 0);
}

TEST_P(PolishDeclarationTest, LoadedDeclarationsAndTheWorkingTable)
{
    const int a = Stored(EncodeDate(2014, 1, 1), EncodeDate(2014, 1, 31), {{37, 12.5}, {48, 600}, {60, 1}});
    // One position is past the last and one is no number. Loading has to get through both and
    // still deliver the amounts of the valid positions.
    Db().Execute(
        QStringLiteral("insert into TAXDECLARATION_DETAILS (PARENTID, LINENO, TOTALSUMNUM) values (?, "
                       "'61', 5), (?, 'x', 6)"),
        {a, a});
    Db().Execute(QStringLiteral("update TAXDECLARATION set TOTALSUM = 612.5, redbatch = 'X', BatchID = 7, "
                                "batchinfo = 'DE - 4', TaxID = 3 where ID = ?"),
                 {a});
    // Module 'D' ties the payment to a declaration. The 200 is expected back as 20000 cents,
    // separate from the total of 61250.
    Db().Execute(
        QStringLiteral("insert into PAID2 (PARENTID, MODULE, PAID, TOTALSUM) values (?, 'D', 200, 612.5)"),
        {a});
    // The other declaration's amount is not the first's; a journal batch's tax obligation with the
    // second's id is no payment of it.
    const int b = Stored(EncodeDate(2014, 2, 1), EncodeDate(2014, 2, 28), {{48, 7}});
    Db().Execute(
        QStringLiteral("insert into PAID2 (PARENTID, MODULE, PAID, TOTALSUM) values (?, 'P', 50, 50)"), {b});
    const std::vector<TDeclarationPL> rows = LoadDeclarations(Db());
    // Asserted because the lines below index both rows; the January declaration is expected before
    // the February one.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Id, a);
    EXPECT_EQ(rows[1].Id, b);
    const TDeclarationPL& r = rows[0];
    EXPECT_EQ(r.DefinitionId, 1);
    EXPECT_EQ(r.Begin, EncodeDate(2014, 1, 1));
    EXPECT_EQ(r.End, EncodeDate(2014, 1, 31));
    EXPECT_EQ(r.BatchId, 7);
    EXPECT_EQ(r.BatchInfo, QStringLiteral("DE - 4"));
    EXPECT_EQ(r.RedBatch, QStringLiteral("X"));
    EXPECT_EQ(r.TaxId, 3);
    EXPECT_EQ(r.TotalSumCents, 61250);
    EXPECT_EQ(r.AlreadyPaidCents, 20000);
    EXPECT_EQ(r.Line(37), 1250);
    EXPECT_EQ(r.Line(48), 60000);
    EXPECT_EQ(r.Line(60), 100);
    EXPECT_EQ(rows[1].AlreadyPaidCents, 0);
    EXPECT_EQ(rows[1].Line(48), 700);
    EXPECT_EQ(rows[1].Line(37), 0);

    EXPECT_EQ(ReloadDeclaration(Db(), b)->End, EncodeDate(2014, 2, 28));
    // A declaration read again alone has the amounts and payment it has among all.
    for (const TDeclarationPL& loaded : rows) {
        // Loading the whole list and reloading one row have to agree, or a declaration would
        // change its figures just by being refreshed.
        const std::optional<TDeclarationPL> again = ReloadDeclaration(Db(), loaded.Id);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->Lines, loaded.Lines);
        EXPECT_EQ(again->AlreadyPaidCents, loaded.AlreadyPaidCents);
    }
    EXPECT_FALSE(ReloadDeclaration(Db(), b + 100).has_value());

    // The working table the window binds to holds the same values, a new row under id 0.
    TDeclarationPL fresh = r;
    fresh.Id = 0;
    // 1234567890.12 in cents is beyond 32 bits, so a narrower integer or a lossy conversion on the
    // way through the table would show.
    fresh.SetLine(55, 123456789012);
    WritePolishWorkingRow(Db(), r);
    WritePolishWorkingRow(Db(), fresh);
    fresh.SetLine(1, -5);
    // A second write under id 0 replaces the first: the count stays 2, and the row read back has
    // the -5 in position 1.
    WritePolishWorkingRow(Db(), fresh);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from memory.MTAXDECLARATIONSPL")).toInt(),
              2);
    const std::optional<TDeclarationPL> back = ReadPolishWorkingRow(Db(), 0);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Lines, fresh.Lines);
    EXPECT_EQ(back->BatchInfo, r.BatchInfo);
    EXPECT_EQ(back->End, r.End);
    EXPECT_EQ(ReadPolishWorkingRow(Db(), a)->Line(37), 1250);
    EXPECT_FALSE(ReadPolishWorkingRow(Db(), 999).has_value());
    // The table is removed again once the last read from it is done.
    DropMemoryTable(&Db(), QLatin1String(PolishDeclarationTable));
}

// Adds a small journal for March 2014 to the base company. The amounts are picked so that a wrong
// date rule, rate or account shows up in a position or in the report's row count.
class PolishJournalTest : public PolishDeclarationTest {
protected:
    void SetUp() override
    {
        PolishDeclarationTest::SetUp();
        // A skip in the base's SetUp leaves that function alone, so it has to be checked here
        // before anything uses the company.
        if (IsSkipped())
            return;
        OpenDeclarationDefinitions(definitions, QDir(TTempCompany::ProgramFolder()).filePath("Forms_PL"));
        // Accounts come before taxes, because a tax row stores the ids of its sales and purchase
        // VAT accounts.
        revenue = Account("P700");
        cost = Account("P400");
        vatOut = Account("P221");
        vatIn = Account("P222");
        t23 = Tax("P23", 23, 1, vatOut, vatIn);
        t8 = Tax("P8", 8, 1, vatOut, vatIn);
        t0 = Tax("P0", 0, 1, 0, 0);
        // Has the same rate 0 as t0; the tax type 2 is what sends its sale to position 10.
        exempt = Tax("PZW", 0, 2, 0, 0);
        germany = Insert(QStringLiteral("insert into COMBO (Type, Value1, ValueFloat, CODE, Deleted) values "
                                        "('country', 'DE', 1, 'DE', '-')"),
                         {});
        // March 2014. A sale dated in February but declared on 2 March counts; one dated in March
        // but declared on 1 April does not.
        const int sales = Batch("2014-03-10");
        // VAT is booked as its own entry, to the cent: 23 % of 1000.40 is 230.092, booked as
        // 230.09.
        Entry(sales, "M", revenue, 0, 1000.40, t23, 0, "2014-03-10");
        Entry(sales, "M", vatOut, 0, 230.09, 0, t23, "2014-03-10");
        Entry(sales, "M", revenue, 0, 100, t8, 0, "2014-03-10");
        Entry(sales, "M", vatOut, 0, 8, 0, t8, "2014-03-10");
        Entry(sales, "M", revenue, 0, 50, exempt, 0, "2014-03-10");
        Entry(sales, "M", revenue, 0, 300, t0, 0, "2014-03-10", germany, 1);
        // The batch date is in February and the entries' declaration date in March, so a filter on
        // the batch date would lose 200 and 46.
        const int early = Batch("2014-02-27");
        Entry(early, "M", revenue, 0, 200, t23, 0, "2014-03-02");
        Entry(early, "M", vatOut, 0, 46, 0, t23, "2014-03-02");
        const int late = Batch("2014-03-20");
        // The reverse case: taking it in by its batch date would raise position 19 by 999.
        Entry(late, "M", revenue, 0, 999, t23, 0, "2014-04-01");
        Entry(late, "M", vatOut, 0, 229.77, 0, t23, "2014-04-01");
        // Batch writes 'M' into the header here too; the entries are what carry the purchase
        // module 'O'.
        const int bills = Batch("2014-03-12");
        Entry(bills, "O", cost, 600, 0, t23, 0, "2014-03-12");
        Entry(bills, "O", vatIn, 138, 0, 0, t23, "2014-03-12");
    }
    int Account(const char* code)
    {
        return Insert(
            QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values (?, ?, 1, "
                           "0, 0)"),
            {QLatin1String(code), QLatin1String(code)});
    }
    int Tax(const char* code, double rate, int type, int sales, int purchases)
    {
        return Insert(QStringLiteral("insert into TAXES (CODE, NAME, TAX, SALESACCOUNTID, PURCHASEACCOUNTID, "
                                     "TAXTYPEID) values (?, ?, ?, ?, ?, ?)"),
                      {QLatin1String(code), QLatin1String(code), rate, sales, purchases, type});
    }
    // A braced list is evaluated from left to right, so the counter is raised before the document
    // text reads it: the first batch has number 1 and document FV/1.
    int Batch(const char* date)
    {
        return Insert(
            QStringLiteral(
                "insert into BATCHES (NR, DATE, MODULEID, ISDELETED, DOCUMENT) values (?, ?, 'M', 0, ?)"),
            {++batches, QLatin1String(date), QStringLiteral("FV/%1").arg(batches)});
    }
    // The declaration date is given apart from the batch date so that the two can differ. Ids and
    // article types of 0 are stored as null, meaning the entry has none.
    void Entry(int batch, const char* module, int account, double debit, double credit, int taxId, int vatId,
               const char* declared, int country = 0, int articleType = 0)
    {
        Db().Execute(
            QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DEBIT, CREDIT, MODULEID, TAXID, "
                           "VATID, DeclarationDate, COUNTRY_ID, ARTICLETYPEID) values (?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?)"),
            {batch, ++entries, account, debit, credit, QLatin1String(module),
             taxId ? QVariant(taxId) : QVariant(), vatId ? QVariant(vatId) : QVariant(),
             QLatin1String(declared), country ? QVariant(country) : QVariant(),
             articleType ? QVariant(articleType) : QVariant()});
    }

    // The definitions are a database of their own, apart from the company's, and the computation
    // is given both.
    TDatabase definitions;
    int revenue = 0, cost = 0, vatOut = 0, vatIn = 0, t23 = 0, t8 = 0, t0 = 0, exempt = 0, germany = 0;
    int batches = 0, entries = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, PolishJournalTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(PolishJournalTest, AMonthComputedByTheDefinitionThenItsFormulas)
{
    TDeclarationPL row;
    row.DefinitionId = 1;
    row.Begin = EncodeDate(2014, 3, 1);
    row.End = EncodeDate(2014, 3, 31);
    row.SetLine(37, 10000); // carried over: the summary has no s37
    row.SetLine(46, 500);   // typed
    // A stale amount; 1200.00 in its place shows that computed positions are overwritten, not
    // added to.
    row.SetLine(19, 1);     // computed anew
    ComputeFromDefinition(Db(), definitions, row);
    // Positions are in whole zloty, though held in cents: 1000.40 + 200 gives 1200 in 19, and
    // 230.09 + 46 = 276.09 gives 276 in 20. Position 35 adds up the sales, 50 + 100 + 1200 + 300 =
    // 1650. The purchase of 600 with 138 VAT fills 41 and 42, and the typed 46 is left alone.
    const std::map<int, int64_t> computed = {{10, 5000},  {11, 0},   {13, 0},      {15, 0},      {16, 0},
                                             {17, 10000}, {18, 800}, {19, 120000}, {20, 27600},  {21, 30000},
                                             {22, 0},     {23, 0},   {24, 0},      {35, 165000}, {37, 10000},
                                             {39, 0},     {40, 0},   {41, 60000},  {42, 13800},  {46, 500}};
    for (const auto& [n, cents] : computed)
        EXPECT_EQ(row.Line(n), cents) << "position " << n;
    // The detail table is temporary and must be gone after the computation.
    EXPECT_FALSE(Db().TableExists(QStringLiteral("memory.KDDetails")));

    // The formulas run second because they read what the computation has just set: 36 = 800 +
    // 27600 = 28400, 45 = 23800, and 48 = 28400 - 23800 - 500 = 4100.
    ASSERT_EQ(EvaluateLineFormulas(LoadLineDefinitions(definitions, 1), row), std::nullopt);
    EXPECT_EQ(row.Line(36), 28400);
    EXPECT_EQ(row.Line(45), 10000 + 13800);
    EXPECT_EQ(row.Line(48), 28400 - 23800 - 500);
    EXPECT_EQ(row.Line(50), 0);
    const TDeclaredTotalPL total = ComputeDeclaredTotal(row);
    // 50 is 0, so the total is 48 plus the carried 37.
    EXPECT_EQ(total.TotalCents, 10000 + 4100);
    // 16 + 18 + 20 against the sales VAT accounts' 284.09: whole zloty apart only.
    EXPECT_EQ(total.OutputVatCents, 28400);

    // The monitoring report: the details again, then the report's nine columns by position.
    TQuery report(&Db());
    // Preparing the report builds the detail table again and returns the query that reads it, so
    // the table has to stay until the report is closed.
    report.SetSQL(PreparePolishMonitoringReport(Db(), definitions, row));
    report.Open();
    QStringList names;
    // Lowercased so that the check covers names and order but not the case an engine reports them
    // in.
    for (const QString& name : report.FieldNames())
        names << name.toLower();
    EXPECT_EQ(names, (QStringList{"jrknr", "rida", "dokument2", "kuupaev", "deklarkuupaev", "kanne", "viide",
                                  "summa", "vat"}));
    std::map<QString, std::pair<double, double>> groups;
    int rows = 0;
    for (; !report.Eof(); report.Next(), ++rows) {
        // Groups the rows by their position label, adding net and VAT amounts separately.
        auto& g = groups[report.FieldByName(QStringLiteral("rida"))->AsString()];
        g.first += report.FieldByName(QStringLiteral("summa"))->AsFloat();
        g.second += report.FieldByName(QStringLiteral("vat"))->AsFloat();
    }
    report.Close();
    // Six sales entries, two from the February batch and two from the bill; the two declared in
    // April are missing.
    EXPECT_EQ(rows, 10);
    // The report keeps the cents that the declaration rounds off: 1200.40 here against 1200 in
    // position 19.
    EXPECT_NEAR(groups[QStringLiteral("Poz. 19/20")].first, 1200.40, 1e-9);
    EXPECT_NEAR(groups[QStringLiteral("Poz. 19/20")].second, 276.09, 1e-9);
    EXPECT_NEAR(groups[QStringLiteral("Poz. 41/42")].first, 600, 1e-9);
    EXPECT_NEAR(groups[QStringLiteral("Poz. 41/42")].second, 138, 1e-9);
    EXPECT_NEAR(groups[QStringLiteral("Poz. 21")].first, 300, 1e-9);
    // Dropped after Close, as the query reads from it.
    DropMemoryTable(&Db(), QStringLiteral("KDDetails"));
}

// With definition 0 the computation has to return without touching the row: the 5 cents in 37
// survive and 19 stays 0.
TEST_P(PolishJournalTest, APeriodWithoutDefinitionComputesNothing)
{
    TDeclarationPL row;
    row.DefinitionId = 0;
    row.Begin = EncodeDate(2015, 3, 1);
    row.End = EncodeDate(2015, 3, 31);
    row.SetLine(37, 5);
    ComputeFromDefinition(Db(), definitions, row);
    EXPECT_EQ(row.Line(37), 5);
    EXPECT_EQ(row.Line(19), 0);
}

} // namespace
