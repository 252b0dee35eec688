// The declaration's printouts as data: the Reports menu's rules, the line report, both monitoring
// reports over the fixture journal, the EU sales declaration's versions and periods over invoices
// written by the test, and the official form's places, amounts and page browsing.

#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "tax/uDeclarationDefinitions.h"
#include "tax/uDeclarationReports.h"
#include "tests/books/tax/tDeclarationFixture.h"
#include "tests/support/tServerCompany.h"

#include <QDir>
#include <QMap>

#include <gtest/gtest.h>

namespace {

// Checks the printed side of a tax declaration in two layers. The plain tests hand literal dates,
// totals and scripts to functions that need no database, while the parameterised ones write rows
// into a company database and read the reports back on the file and the server engine. Insert
// helpers return the new row's id, which the next insert or the report call takes. The EU sales
// tests must call Write before Run, because Run passes on the home country's id that Write stores.
// The monitoring tables live in the memory schema, so the test that uses them drops them first.
TDateTime D(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

TEST(DeclarationReportMenu, ItemsFollowCountryMethodAndBeginDate)
{
    struct Case {
        const char* country;
        int method;
        TDateTime begin;
        // The EU item's enabled state going in. The EE and FI rows pass the opposite of what they
        // expect, so a function that merely handed the state through would fail them; the LV rows
        // expect it back unchanged.
        bool before;
        bool report, declaration, eu;
    } cases[] = {
        {"EE", 2, D(2010, 3, 1), false, false, true, true},   // definition method hides "Report"
        {"EE", 1, D(2010, 3, 1), false, true, true, true},    // formula method shows it
        {"EE", 2, D(2010, 1, 1), true, false, true, false},   // begin month 1 before 2011
        {"EE", 2, D(2010, 12, 1), false, false, true, true},  // month 12
        {"EE", 2, D(2010, 12, 31), false, false, true, true}, // the day before 2011
        {"EE", 2, D(2011, 1, 1), false, false, true, true},   // from 2011 always
        {"EE", 2, D(2011, 2, 1), false, false, true, true},
        {"FI", 2, D(2010, 1, 1), false, true, false, true}, // FI: report always, no form
        {"LV", 2, D(2010, 1, 1), true, false, true, true},  // others keep the state
        {"LV", 2, D(2010, 3, 1), false, false, true, false},
    };
    // Several EE rows differ in nothing but the begin date, so the failure text carries the date
    // to tell them apart.
    for (const Case& c : cases) {
        const TDeclarationReportMenu m =
            DeclarationReportMenu(QLatin1String(c.country), c.method, c.begin, c.before);
        EXPECT_EQ(m.ReportVisible, c.report) << c.country << ' ' << DateToIsoText(c.begin).toStdString();
        EXPECT_EQ(m.DeclarationVisible, c.declaration) << c.country;
        EXPECT_EQ(m.EuEnabled, c.eu) << c.country << ' ' << DateToIsoText(c.begin).toStdString();
    }
}

TEST(DeclarationEuSales, VersionAndPeriod)
{
    // Each Estonian changeover is tested on both sides: 31.12.2009 still takes the 2004 version
    // and the next day the 2010 one, and the same again around 1.1.2011.
    EXPECT_EQ(ChooseEuSalesVersion("EE", D(2009, 12, 31)), TEuSalesVersion::Estonia2004);
    EXPECT_EQ(ChooseEuSalesVersion("EE", D(2010, 1, 1)), TEuSalesVersion::Estonia2010);
    EXPECT_EQ(ChooseEuSalesVersion("EE", D(2010, 12, 31)), TEuSalesVersion::Estonia2010);
    EXPECT_EQ(ChooseEuSalesVersion("EE", D(2011, 1, 1)), TEuSalesVersion::Estonia2011);
    // The same day as the line above, so the flag alone turns the 2011 version into the 2010 one.
    EXPECT_EQ(ChooseEuSalesVersion("EE", D(2011, 1, 1), true), TEuSalesVersion::Estonia2010); // printer twin
    EXPECT_EQ(ChooseEuSalesVersion("FI", D(2003, 1, 1)), TEuSalesVersion::Finland);
    // A country without an EU sales declaration gets None instead of falling back to another
    // country's version; ComputeEuSales answers None with no rows.
    EXPECT_EQ(ChooseEuSalesVersion("LV", D(2011, 1, 1)), TEuSalesVersion::None);

    struct Case {
        TEuSalesVersion version;
        TDateTime begin, end;
        // The expected bounds are kept apart from the printed text because the two can differ: for
        // June 2004 the period starts on 1 May, yet the text says 01.04.2004.
        TDateTime from, to;
        const char* text;
    } cases[] = {
        // March 2010: the whole first quarter.
        {TEuSalesVersion::Estonia2010, D(2010, 3, 1), D(2010, 3, 31), D(2010, 1, 1), D(2010, 3, 31),
         "01.01.2010 - 31.03.2010"},
        {TEuSalesVersion::Estonia2004, D(2008, 12, 1), D(2008, 12, 31), D(2008, 10, 1), D(2008, 12, 31),
         "01.10.2008 - 31.12.2008"},
        // The first quarter with EU returns starts on 1 May 2004.
        {TEuSalesVersion::Estonia2004, D(2004, 6, 1), D(2004, 6, 30), D(2004, 5, 1), D(2004, 6, 30),
         "01.04.2004 - 30.06.2004"},
        // An end month that does not end a quarter: the declaration's own period, not every invoice.
        {TEuSalesVersion::Estonia2010, D(2010, 3, 1), D(2010, 4, 30), D(2010, 3, 1), D(2010, 4, 30),
         "01.03.2010 - 30.04.2010"},
        {TEuSalesVersion::Estonia2004, D(2009, 1, 1), D(2009, 2, 28), D(2009, 1, 1), D(2009, 2, 28),
         "01.01.2009 - 28.02.2009"},
        {TEuSalesVersion::Estonia2011, D(2011, 3, 1), D(2011, 3, 31), D(2011, 3, 1), D(2011, 3, 31), "B - E"},
        {TEuSalesVersion::Finland, D(2011, 1, 1), D(2011, 3, 31), D(2011, 1, 1), D(2011, 3, 31), "B - E"},
    };
    // "B" and "E" are the caller's own begin and end texts. The Estonia2011 and Finland versions
    // print them as given, hence "B - E"; the two older versions format the dates themselves, even
    // where they fall back to the declaration's own period.
    for (const Case& c : cases) {
        const TEuSalesPeriod p =
            EuSalesPeriod(c.version, c.begin, c.end, QStringLiteral("B"), QStringLiteral("E"));
        // The first ten characters are the date part, so a time of day in either bound does not
        // decide the comparison.
        EXPECT_EQ(DateToIsoText(p.From).left(10), DateToIsoText(c.from).left(10)) << c.text;
        EXPECT_EQ(DateToIsoText(p.To).left(10), DateToIsoText(c.to).left(10)) << c.text;
        EXPECT_EQ(p.Text, QString::fromUtf8(c.text));
    }
    // The home country comes as setting text. Text that is not a number, or is empty, gives 0
    // instead of an error.
    EXPECT_EQ(EuHomeCountryId(QStringLiteral("7")), 7);
    EXPECT_EQ(EuHomeCountryId(QStringLiteral("seven")), 0);
    EXPECT_EQ(EuHomeCountryId(QString()), 0);
}

TEST(DeclarationOfficialForm, PlacesAndAmounts)
{
    const QMap<QString, QString> totals{
        {"1", "-150"}, {"2", "1500"}, {"3", "12,5"}, {"4", "7,25"}, {"5", ""}};
    const QMap<QString, QString> settings{
        {"company-regnr", "ABC"}, {"company-address", "Pikk 1"}, {"company-city", "Tallinn"}};
    TFormContext context;
    // The period begins after the euro date, which is what makes the amounts in the table below
    // come out with two decimals.
    context.Begin = D(2011, 3, 1);
    context.End = D(2011, 3, 31);
    context.EuroDate = D(2011, 1, 1);
    // The callback captures the map by reference, so the map has to outlive the context. It
    // returns nullopt for a line that does not exist, which is a different answer from an existing
    // line with an empty total.
    context.LineTotal = [&](const QString& l) -> std::optional<QString> {
        return totals.contains(l) ? std::optional<QString>(totals.value(l)) : std::nullopt;
    };
    context.Setting = [&](const QString& n) -> std::optional<QString> {
        return settings.contains(n) ? std::optional<QString>(settings.value(n)) : std::nullopt;
    };
    struct Case {
        // Selects where the text comes from. X takes a line's total and S a whole setting; S with
        // a digit takes one character of the setting, counted from 1, so S2 of "ABC" is "B" and S4
        // is past the end and empty. A type that is not known, such as ZZ, prints nothing.
        const char* type;
        const char* lineNo;
        // Decides whether an amount is printed at all. The sign settles 3 against 4: -150 is blank
        // under 3 and printed under 4, while 1500 is printed under 3 and blank under 4.
        int condition;
        const char* text;
    } cases[] = {
        {"X", "1", 0, "-150,00"},
        {"X", "1", 1, "-150,00"},
        {"X", "1", 2, "-150,00"},
        {"X", "1", 3, ""},
        {"X", "1", 4, "-150,00"},
        {"X", "1", 5, ""},
        {"X", "1", 6, ""},
        {"X", "2", 3, "1500,00"},
        {"X", "2", 4, ""},
        {"X", "3", 0, "12,50"},
        {"X", "4", 0, "7,25"},
        {"X", "5", 0, ""}, // empty total
        {"X", "9", 0, ""}, // no such line
        {"S", "company-regnr", 0, "ABC"},
        {"S2", "company-regnr", 0, "B"},
        {"S3", "company-regnr", 0, "C"},
        {"S4", "company-regnr", 0, ""},
        {"S5", "company-regnr", 0, ""},
        {"S", "missing", 0, ""},
        {"AA", "", 0, "Pikk 1  Tallinn  "},
        {"MM", "", 0, "Märts"},
        {"YY", "", 0, "2011"},
        {"ZZ", "1", 0, ""},
    };
    for (const Case& c : cases) {
        // A fresh position each time, so nothing carries over from the row before. Page, form and
        // coordinates keep their defaults because only the text is asked for here.
        TDefinitionPosition p;
        p.TypeId = QLatin1String(c.type);
        p.LineNo = QString::fromUtf8(c.lineNo);
        p.Condition = c.condition;
        EXPECT_EQ(FormPositionText(p, context), QString::fromUtf8(c.text))
            << c.type << ' ' << c.lineNo << ' ' << c.condition;
    }
    // Before the euro date amounts print as stored.
    context.Begin = D(2010, 12, 1);
    context.End = D(2010, 12, 31);
    TDefinitionPosition p;
    p.TypeId = QStringLiteral("X");
    p.LineNo = QStringLiteral("2");
    EXPECT_EQ(FormPositionText(p, context), QStringLiteral("1500"));
    p.TypeId = QStringLiteral("MM");
    EXPECT_EQ(FormPositionText(p, context), QStringLiteral("Detsember"));

    // PadDecimals either side of the euro date, with the separator at hand.
    const TDateTime euro = D(2011, 1, 1);
    // The euro date itself already counts as the euro period. Only missing places are added: "125"
    // gains the separator and two zeros, "12,5" one zero, "12,55" nothing, and an empty text stays
    // empty.
    EXPECT_EQ(PadDecimals("125", euro, euro, ','), QStringLiteral("125,00"));
    EXPECT_EQ(PadDecimals("12,5", euro, euro, ','), QStringLiteral("12,50"));
    EXPECT_EQ(PadDecimals("12,55", euro, euro, ','), QStringLiteral("12,55"));
    EXPECT_EQ(PadDecimals("12.5", euro, euro, '.'), QStringLiteral("12.50"));
    EXPECT_EQ(PadDecimals("", euro, euro, ','), QString());
    // A date value counts in days, so euro - 1 is the last day before the change and the text
    // comes back untouched.
    EXPECT_EQ(PadDecimals("125", euro - 1, euro, ','), QStringLiteral("125"));
    // Months outside 1 to 12 give an empty name; the numbers just below and just above the range
    // are tried.
    EXPECT_EQ(EstonianMonthName(0), QString());
    EXPECT_EQ(EstonianMonthName(13), QString());
}

TEST(DeclarationOfficialForm, PagePlacementsAndBrowsing)
{
    std::vector<TDefinitionPosition> positions(4);
    // Aggregate initialisation depends on the member order of TDefinitionPosition: the second
    // value is the line, then left, top, page and type, and the eighth is the form that the 15 in
    // the call below is matched with. Members of like type swapped in the struct would still
    // compile and put the values in the wrong places.
    positions[0] = {1, "2", 5.5, 1.25, 1, "X", "0", 15, 0};
    positions[1] = {2, "", 1.0, 0.5, 1, "YY", "0", 15, 0};
    positions[2] = {3, "2", 5.5, 2.0, 2, "X", "0", 15, 0};  // page 2
    positions[3] = {4, "2", 5.5, 1.25, 1, "X", "0", 14, 0}; // another form
    TFormContext context;
    context.Begin = D(2011, 3, 1);
    context.End = D(2011, 3, 31);
    context.EuroDate = D(2011, 1, 1);
    // Every line has the total 10, so a difference between the placements comes from the positions
    // and not from the data.
    context.LineTotal = [](const QString&) -> std::optional<QString> { return QStringLiteral("10"); };
    // Of the four positions, the third fails on the page and the fourth on the form. The two left
    // keep the order of the input, which the indexes below rely on.
    const std::vector<TFormPlacement> page1 = FormPagePlacements(positions, 15, 1, context);
    ASSERT_EQ(page1.size(), 2u);
    EXPECT_EQ(page1[0].Text, QStringLiteral("10,00"));
    // Amounts are aligned to the right; the year, which is plain text, is not.
    EXPECT_TRUE(page1[0].RightAligned);
    EXPECT_DOUBLE_EQ(page1[0].Left, 5.5);
    EXPECT_DOUBLE_EQ(page1[0].Top, 1.25);
    EXPECT_EQ(page1[1].Text, QStringLiteral("2011"));
    EXPECT_FALSE(page1[1].RightAligned);

    // Only Count is set, so the pager has to start on the first page by itself.
    TFormPager pager;
    pager.Count = 3;
    EXPECT_EQ(pager.Label(), QStringLiteral("1/3"));
    EXPECT_FALSE(pager.PrevEnabled());
    EXPECT_TRUE(pager.NextEnabled());
    pager.Next();
    pager.Next();
    pager.Next(); // stays on the last page
    EXPECT_EQ(pager.Label(), QStringLiteral("3/3"));
    EXPECT_FALSE(pager.NextEnabled());
    EXPECT_TRUE(pager.PrevEnabled());
    // One step back from 3/3 must show 2/3. Had the extra Next been counted past the end, this
    // step would only have returned to page 3.
    pager.Prev();
    EXPECT_EQ(pager.Label(), QStringLiteral("2/3"));
    // With a single page there is nothing to browse, so the label is empty and not "1/1".
    TFormPager single;
    single.Count = 1;
    EXPECT_FALSE(single.ButtonsVisible());
    EXPECT_EQ(single.Label(), QString());

    // Page images only from inside the definition folder.
    EXPECT_EQ(FormPageImagePath("/forms/EE", "kmd_1.png"), QStringLiteral("/forms/EE/kmd_1.png"));
    EXPECT_EQ(FormPageImagePath("/forms/EE", "img/kmd_1.png"), QStringLiteral("/forms/EE/img/kmd_1.png"));
    EXPECT_EQ(FormPageImagePath("/forms/EE", "../secret.png"), QString());
    // This name starts inside the folder but resolves to /forms/x.png, one level above it, so
    // looking at the start of the name is not enough; the whole path has to be resolved.
    EXPECT_EQ(FormPageImagePath("/forms/EE", "img/../../x.png"), QString());
    EXPECT_EQ(FormPageImagePath("/forms/EE", "/etc/passwd"), QString());
    // The backslash separates folders on Windows but is an ordinary character elsewhere; the name
    // is refused on every platform.
    EXPECT_EQ(FormPageImagePath("/forms/EE", "..\\x.png"), QString());
    // An empty name gives no path, not the folder itself.
    EXPECT_EQ(FormPageImagePath("/forms/EE", ""), QString());
}

TEST(DeclarationMonitoring, ReportAccountsPlaceholders)
{
    const QString script = QStringLiteral("x IN (#LINE1#) OR x IN (#LINE3_1#) OR x IN (#LINE2#) AND d >= "
                                          "'#BEGINDATE#' AND d <= '#ENDDATE#'");
    std::vector<TReportAccountLine> lines{{"1", 1, "12,15"}, {"3.1", 1, "40"}, {"2", 0, "7"}};
    TFilledReportAccounts f = FillReportAccountsScript(script, D(2014, 3, 1), D(2014, 3, 31), lines);
    EXPECT_TRUE(f.AnyList);
    EXPECT_EQ(f.Script,
              QStringLiteral("x IN (12,15) OR x IN (40) OR x IN (-1) AND d >= '2014-03-01' AND d <= "
                             "'2014-03-31'"));
    // A stored list reaches the script only as the numbers in it.
    lines = {{"1", 1, "12,15) OR 1=1 --"}, {"3.1", 1, ""}, {"2", 1, QString()}};
    // The list is taken apart at the commas and a piece counts only if the whole of it is a
    // number: "12" stays, "15) OR 1=1 --" is dropped. An empty and a null list both become -1.
    f = FillReportAccountsScript(script, D(2014, 3, 1), D(2014, 3, 31), lines);
    EXPECT_TRUE(f.AnyList);
    EXPECT_TRUE(f.Script.startsWith(QStringLiteral("x IN (12) OR x IN (-1) OR x IN (-1)")))
        << f.Script.toStdString();
    lines = {{"1", 1, "abc"}, {"3.1", 0, "40"}};
    f = FillReportAccountsScript(script, D(2014, 3, 1), D(2014, 3, 31), lines);
    EXPECT_FALSE(f.AnyList);
    EXPECT_FALSE(f.Script.contains(QLatin1Char('#'))) << f.Script.toStdString(); // line 2 is not there
}

// Rows are written with plain SQL, so a test decides exactly what is stored, empty totals
// included. The suite runs once for each engine listed at the end.
class DeclarationReportsTest : public EngineCompanyTest {
protected:
    // Returns the new declaration's id, which Line takes as its parent.
    int Declaration(const char* start, const char* end, int method, int batchId = 0)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO TAXDECLARATION (STARTDATE, ENDDATE, CALCMETHOD, BatchID) VALUES "
                           "(?, ?, ?, ?)"),
            {QLatin1String(start), QLatin1String(end), method, batchId});
        return int(Db().LastInsertId());
    }
    // The total is passed as text because it is compared as text later. The order goes to
    // HIDENLINENO and is independent of the line number and of the order of the inserts.
    void Line(int parent, const char* lineNo, int order, const char* total, const char* formula = "")
    {
        Db().Execute(QStringLiteral("INSERT INTO TAXDECLARATION_DETAILS (PARENTID, LINENO, DESCRIPTION, "
                                    "CALCULATION, TOTALSUM, HIDENLINENO) VALUES (?, ?, ?, ?, ?, ?)"),
                     {parent, QLatin1String(lineNo), QStringLiteral("Line ") + QLatin1String(lineNo),
                      QLatin1String(formula), QLatin1String(total), order});
    }
    // The id has to be read straight after the insert, before another statement on the same
    // connection can replace it.
    int Insert(const QString& sql, const QVariantList& values)
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
};

TEST_P(DeclarationReportsTest, LineReportInDisplayOrder)
{
    const int id = Declaration("2011-03-01", "2011-03-31", 2);
    // Written as 3.1, 1, 2 but numbered 3, 1, 2, so a report that returned the rows in insert
    // order would fail.
    Line(id, "3.1", 3, "40");
    Line(id, "1", 1, "1500");
    Line(id, "2", 2, "");
    Line(Declaration("2011-02-01", "2011-02-28", 2), "1", 1, "9"); // another declaration
    const std::vector<TDeclarationLineRow> rows = ReadDeclarationLineReport(Db(), id);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].LineNo, QStringLiteral("1"));
    EXPECT_EQ(rows[0].Total, QStringLiteral("1500"));
    // A line without a total stays blank in the report; it does not turn into 0.
    EXPECT_EQ(rows[1].Total, QString());
    EXPECT_EQ(rows[2].LineNo, QStringLiteral("3.1"));
    EXPECT_EQ(rows[2].Description, QStringLiteral("Line 3.1"));
}

TEST_P(DeclarationReportsTest, FormulaMethodListsTheFormulasAccountsOnce)
{
    TDeclarationJournal journal(Db(), QStringLiteral("EE"), 20, 9);
    journal.WriteMonth(2010, 3);
    const TDateTime begin = D(2010, 3, 1), end = D(2010, 3, 31);
    // T2410 named twice, T3100 once, a line token and a formula without tokens; T3000 appears only in
    // an account list, which the formula method does not read.
    const QStringList formulas{QStringLiteral("[T2410K]+[T2410D]"), QStringLiteral("[1R]*2"), QString(),
                               QStringLiteral("[T3100K]"), QStringLiteral("5")};
    // The codes come back without the brackets and the K or D at the end, which is why [T2410K]
    // and [T2410D] fall together into one T2410. The last argument names the closing batch to
    // leave out.
    const QStringList codes = MonitoringAccountCodes(Db(), formulas, begin, end, journal.Closing);
    EXPECT_EQ(codes, (QStringList{QStringLiteral("T2410"), QStringLiteral("T3100")}));

    // Takes the same period and closing batch as the call that found the codes. The rows are
    // expected by account, T2410 before T3100.
    const std::vector<TMonitoringEntry> entries =
        ReadMonitoringEntries(Db(), codes, begin, end, journal.Closing);
    ASSERT_EQ(entries.size(), 2u); // the sales VAT entry and the journal credit; not the closing batch
    EXPECT_EQ(entries[0].AccountCode, QStringLiteral("T2410"));
    EXPECT_DOUBLE_EQ(entries[0].Credit, 200.08);
    EXPECT_EQ(entries[1].AccountCode, QStringLiteral("T3100"));
    EXPECT_DOUBLE_EQ(entries[1].Credit, 250);
    EXPECT_EQ(DateToIsoText(entries[1].Date).left(10), QStringLiteral("2010-03-20"));
    // Without a closing batch its entries count too.
    EXPECT_EQ(ReadMonitoringEntries(Db(), codes, begin, end, 0).size(), 3u);
    // No account token at all: an empty report rather than a broken query.
    EXPECT_TRUE(MonitoringAccountCodes(Db(), {QStringLiteral("[1R]")}, begin, end, 0).isEmpty());
    EXPECT_TRUE(ReadMonitoringEntries(Db(), {}, begin, end, 0).empty());
    // A code is a value, never query text.
    EXPECT_TRUE(ReadMonitoringEntries(Db(), {QStringLiteral("x' OR '1'='1")}, begin, end, 0).empty());
}

TEST_P(DeclarationReportsTest, DefinitionMethodReadsTheReportTables)
{
    TDeclarationJournal journal(Db(), QStringLiteral("EE"), 20, 9);
    journal.WriteMonth(2010, 3);
    TDatabase definitions;
    OpenDeclarationDefinitions(definitions, QDir(TTempCompany::ProgramFolder()).filePath("Forms"));
    const TDateTime begin = D(2010, 3, 1), end = D(2010, 3, 31);
    const auto definition = CoveringDefinitionRow(definitions, begin, end);
    // The test stops here if no definition covers the month: RunDefinitionMonitoring answers a
    // missing definition with no rows, and Rows.front() further down needs at least one.
    ASSERT_TRUE(definition.has_value());
    // Adds up one column over all rows, because the expected figures are totals for the month and
    // not the values of single rows.
    auto sum = [](const TDefinitionMonitoring& m, std::size_t column) {
        double total = 0;
        for (const TDefinitionMonitoringRow& r : m.Rows)
            total += r.Sums[column];
        return total;
    };

    DropDefinitionMonitoringTables(Db(), true); // the memory tables outlive a company
    // No line gives an account list: only KDRepDetails.
    std::vector<TReportAccountLine> lines{{"1", 1, ""}, {"2", 0, QString::number(journal.JournalRevenue)}};
    TDefinitionMonitoring m = RunDefinitionMonitoring(Db(), definition, begin, end, 1, lines);
    EXPECT_FALSE(m.AccountDetails);
    EXPECT_FALSE(Db().TableExists(QStringLiteral("memory.KDRepAccountDetails")));
    EXPECT_NEAR(sum(m, 0), 900.40, 1e-9); // line 1: sales at 20 % less the credit note
    EXPECT_NEAR(sum(m, 1), 500, 1e-9);
    // Compares each row with the one before it by code, then date, then document. Equal neighbours
    // are allowed, since one document can give several rows.
    for (std::size_t at = 1; at < m.Rows.size(); ++at) {
        const TDefinitionMonitoringRow& a = m.Rows[at - 1];
        const TDefinitionMonitoringRow& b = m.Rows[at];
        EXPECT_LE(std::tie(a.Code, a.Date, a.Document), std::tie(b.Code, b.Date, b.Document));
    }
    EXPECT_EQ(m.Rows.front().Date, QStringLiteral("2010-03-12")); // T1510 of the bills comes first

    // Line 1 with its list: the journal's part joins the rows.
    lines[0].AccountIdList = QString::number(journal.JournalRevenue);
    // Runs again without dropping the tables first, so rows left from the first run must not be
    // added in. The total grows by the journal's 250 alone: 900.40 + 250 = 1150.40.
    m = RunDefinitionMonitoring(Db(), definition, begin, end, 1, lines);
    EXPECT_TRUE(m.AccountDetails);
    EXPECT_NEAR(sum(m, 0), 1150.40, 1e-9);

    // With false the details table stays; with true both tables go. The pair of calls pins down
    // that difference.
    DropDefinitionMonitoringTables(Db(), false);
    EXPECT_TRUE(Db().TableExists(QStringLiteral("memory.KDRepDetails")));
    DropDefinitionMonitoringTables(Db(), true);
    EXPECT_FALSE(Db().TableExists(QStringLiteral("memory.KDRepDetails")));
    EXPECT_FALSE(Db().TableExists(QStringLiteral("memory.KDRepAccountDetails")));
    // Without a definition the report is empty and does not fail, even though the lines still
    // carry an account list.
    EXPECT_TRUE(RunDefinitionMonitoring(Db(), std::nullopt, begin, end, 1, lines).Rows.empty());
}

// Adds countries, rates, items and invoices to the inherited helpers. The ids are 0 until Write
// has run.
class DeclarationEuSalesTest : public DeclarationReportsTest {
protected:
    // Countries, rates and items come first because customers and invoice lines store their ids.
    // The expected sums of both tests below rest on these rows, so a changed or added invoice can
    // alter them.
    void Write()
    {
        // The home country is marked as a member state like Germany and Finland, so only its id,
        // passed on by Run, can keep its sales out of the result.
        Home = Country("EE", 1);
        Germany = Country("DE", 1);
        Finland = Country("FI", 1);
        Usa = Country("US", 0);
        ZeroRate = Insert(
            QStringLiteral("INSERT INTO TAXES (CODE, NAME, TAX, TAXTYPEID) VALUES ('Z', 'Z', 0, 1)"), {});
        HighRate = Insert(
            QStringLiteral("INSERT INTO TAXES (CODE, NAME, TAX, TAXTYPEID) VALUES ('H', 'H', 20, 1)"), {});
        Goods = Insert(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, TYPEID) VALUES ('G', 'G', 1)"), {});
        Service =
            Insert(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, TYPEID) VALUES ('S', 'S', 2)"), {});
        const int de1 = Customer("DE123", Germany), de2 = Customer("DE123", Germany); // one VAT number
        const int fi = Customer("FI9", Finland), home = Customer("EE1", Home), us = Customer("US1", Usa);
        // March 2010: two goods lines of 10.40 (rate 1), one to each German customer.
        Invoice(de1, "2010-03-10", 1, 0, {{10.40, 1, Goods, ZeroRate}});
        Invoice(de2, "2010-03-11", 1, 0, {{10.40, 1, Goods, ZeroRate}});
        // February 2010 (same quarter): a triangular service to Finland and goods at a high rate.
        Invoice(fi, "2010-02-01", 2, 1, {{50, 2, Service, ZeroRate}, {100, 1, Goods, HighRate}});
        // Own country and a non-EU country never count.
        Invoice(home, "2010-03-10", 1, 0, {{1000, 1, Goods, ZeroRate}});
        // The 1000 is far larger than the other sums, so a sale counted by mistake shows at once
        // in the totals.
        Invoice(us, "2010-03-10", 1, 0, {{1000, 1, Goods, ZeroRate}});
        // April 2010 and March 2011.
        Invoice(de1, "2010-04-05", 1, 0, {{7, 2, Service, ZeroRate}});
        // The rate of 2 makes a multiplied sum differ from a divided one: 30 becomes 15 when
        // divided and would be 60 when multiplied.
        Invoice(fi, "2011-03-15", 2, 0, {{30, 1, Goods, ZeroRate}, {20, 2, Service, ZeroRate}});
        Invoice(fi, "2011-03-16", 2, 1, {{40, 1, Goods, ZeroRate}});
    }
    // The second argument goes to ValueFloat and marks a member state: 1 inside the EU, 0 outside.
    // The returned id is what a customer row refers to.
    int Country(const char* code, int eu)
    {
        return Insert(QStringLiteral("INSERT INTO COMBO (Type, Value1, ValueFloat, CODE, Deleted) VALUES "
                                     "('country', ?, ?, ?, '-')"),
                      {QLatin1String(code), eu, QLatin1String(code)});
    }
    // The VAT number also serves as customer number and name. Two customers may share it, which is
    // how the merging of their sales is tested.
    int Customer(const char* vat, int country)
    {
        return Insert(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, Company, VATREG, Country_id) VALUES "
                                     "(?, ?, ?, ?)"),
                      {QLatin1String(vat), QLatin1String(vat), QLatin1String(vat), country});
    }
    // Listed in the order of the braces in the calls: sum, item type, item, rate. The type is
    // stored on the invoice line itself, apart from the type on the item's own row.
    struct InvLine {
        double sum;
        int type, article, tax;
    };
    // The transaction date and the document date are always equal, so these tests do not show
    // which of them a report selects by. The delivery type belongs to the invoice, so a triangular
    // delivery (1) covers all its lines.
    void Invoice(int partner, const char* date, double rate, int delivery, std::vector<InvLine> lines)
    {
        const int id =
            Insert(QStringLiteral("INSERT INTO INVOICES (NR, TRANSDATE, DOCDATE, PARTNERID, CURRENCYRATE, "
                                  "DELIVERYTYPEID) VALUES (1, ?, ?, ?, ?, ?)"),
                   {QLatin1String(date), QLatin1String(date), partner, rate, delivery});
        for (const InvLine& l : lines)
            Db().Execute(QStringLiteral("INSERT INTO INVOICEDETAILS (INVOICEID, ARTICLEID, TAXID, LSUM, "
                                        "ARTICLETYPEID) VALUES (?, ?, ?, ?, ?)"),
                         {id, l.article, l.tax, l.sum, l.type});
    }
    // The fourth value of the request is the euro date, from which the sums are divided by the
    // rate in the Estonian versions. Home is still 0 if Write has not been called.
    std::vector<TEuSalesRow> Run(TEuSalesVersion version, TDateTime begin, TDateTime end)
    {
        return ComputeEuSales(Db(), {version, begin, end, D(2011, 1, 1), Home});
    }
    int Home = 0, Germany = 0, Finland = 0, Usa = 0, ZeroRate = 0, HighRate = 0, Goods = 0, Service = 0;
};

TEST_P(DeclarationEuSalesTest, VersionsAggregateByCountryAndVatNumber)
{
    Write();
    // March 2010: the quarter; 10.40 twice rounds per line to 20, one row for the shared VAT number;
    // the triangular service counts as triangular, the high-rate goods count in 2010 as well.
    std::vector<TEuSalesRow> rows = Run(TEuSalesVersion::Estonia2010, D(2010, 3, 1), D(2010, 3, 31));
    ASSERT_EQ(rows.size(), 2u);
    // The rows are expected by country code, so Germany comes before Finland.
    EXPECT_EQ(rows[0].Country, QStringLiteral("DE"));
    EXPECT_EQ(rows[0].VatNumber, QStringLiteral("DE123"));
    EXPECT_DOUBLE_EQ(rows[0].Goods, 20);
    EXPECT_EQ(rows[1].Country, QStringLiteral("FI"));
    EXPECT_DOUBLE_EQ(rows[1].Triangular, 100 + 200); // × rate 2, both lines triangular
    // The service of the triangular invoice must leave this column, or its 50 × 2 = 100 would be
    // declared twice.
    EXPECT_DOUBLE_EQ(rows[1].Services, 0);

    // The same lines with the 2011 rules (rounded sums): 20.80 gives 21.
    rows = Run(TEuSalesVersion::Estonia2011, D(2010, 3, 1), D(2010, 3, 31));
    ASSERT_EQ(rows.size(), 1u); // March only, zero rate only
    EXPECT_DOUBLE_EQ(rows[0].Goods, 21);

    // March 2011: divided by the rate from the euro date on.
    rows = Run(TEuSalesVersion::Estonia2011, D(2011, 3, 1), D(2011, 3, 31));
    ASSERT_EQ(rows.size(), 1u);
    // Two invoices to the same customer form one row, each sum divided by the rate 2: goods 30 / 2
    // = 15, services 20 / 2 = 10, triangular 40 / 2 = 20.
    EXPECT_DOUBLE_EQ(rows[0].Goods, 15);
    EXPECT_DOUBLE_EQ(rows[0].Services, 10);
    EXPECT_DOUBLE_EQ(rows[0].Triangular, 20);

    // March to April 2010: its own period, not the whole database.
    rows = Run(TEuSalesVersion::Estonia2010, D(2010, 3, 1), D(2010, 4, 30));
    // Only the German number remains, because the Finnish invoice of February is outside the
    // period. Goods are still rounded line by line, 10 + 10, and the 7 is the service of April.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].Goods, 20);
    EXPECT_DOUBLE_EQ(rows[0].Services, 7);

    // The oldest version reads goods items only (by the item's type).
    rows = Run(TEuSalesVersion::Estonia2004, D(2010, 3, 1), D(2010, 3, 31));
    ASSERT_EQ(rows.size(), 2u);
    // This version takes the whole quarter but rounds the sum and not each line: 20.80 gives 21
    // where the 2010 version gives 20. Of the February invoice only the goods count, 100 × 2 =
    // 200, without the service.
    EXPECT_DOUBLE_EQ(rows[0].Goods, 21);
    EXPECT_DOUBLE_EQ(rows[1].Triangular, 200);

    // Finland: codes 0 goods, 3 triangular goods, 4 services (a triangular service too).
    rows = Run(TEuSalesVersion::Finland, D(2010, 1, 1), D(2010, 3, 31));
    // The high-rate goods are left out, so only the service remains of the February invoice. Its
    // sum is divided by the rate even before the euro date: 50 / 2 = 25. Sums keep their cents,
    // hence 20.80.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Code, 0);
    EXPECT_DOUBLE_EQ(rows[0].Sum, 20.80);
    EXPECT_EQ(rows[1].Code, 4);
    EXPECT_DOUBLE_EQ(rows[1].Sum, 25);
    rows = Run(TEuSalesVersion::Finland, D(2011, 3, 1), D(2011, 3, 31));
    // Here one customer gets a row for each code, in the order of the codes, where the Estonian
    // versions put the same figures in the columns of one row.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Code, 0);
    EXPECT_DOUBLE_EQ(rows[0].Sum, 15);
    EXPECT_EQ(rows[1].Code, 3);
    EXPECT_DOUBLE_EQ(rows[1].Sum, 20);
    EXPECT_EQ(rows[2].Code, 4);
    EXPECT_DOUBLE_EQ(rows[2].Sum, 10);
    EXPECT_TRUE(Run(TEuSalesVersion::None, D(2011, 3, 1), D(2011, 3, 31)).empty());
}

TEST_P(DeclarationEuSalesTest, FinnishLinesAreCentsHalvesAwayFromZero)
{
    Write();
    // May 2011: lines of 4.725 and 1.005 to Germany give 4.73 + 1.01; a credited 4.725 to Finland
    // gives -4.73.
    Invoice(Customer("DE7", Germany), "2011-05-10", 1, 0,
            {{4.725, 1, Goods, ZeroRate}, {1.005, 1, Goods, ZeroRate}});
    // The negative half tells the rounding rules apart: away from zero gives -4.73, while rounding
    // halves up would give -4.72.
    Invoice(Customer("FI7", Finland), "2011-05-11", 1, 0, {{-4.725, 1, Goods, ZeroRate}});
    const std::vector<TEuSalesRow> rows = Run(TEuSalesVersion::Finland, D(2011, 5, 1), D(2011, 5, 31));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Country, QStringLiteral("DE"));
    // The unrounded lines add up to 5.73, so 5.74 proves that each line is rounded before the sum.
    // 1.005 is stored slightly below its decimal value, so a plain multiply and round can lose its
    // cent. The comparison is exact, with no tolerance for a remainder left by adding doubles.
    EXPECT_EQ(rows[0].Sum, 5.74);
    EXPECT_EQ(rows[1].Country, QStringLiteral("FI"));
    EXPECT_EQ(rows[1].Sum, -4.73);
}

INSTANTIATE_TEST_SUITE_P(Engines, DeclarationReportsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
// The derived suite inherits the helpers but not the engine list of its base; GoogleTest needs a
// line for each suite, or its tests are not run on either engine.
INSTANTIATE_TEST_SUITE_P(Engines, DeclarationEuSalesTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
