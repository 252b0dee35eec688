// The declaration's printouts read back as text on both engines, from declarations the test writes:
// the line report, both monitoring reports, the EU sales declaration of March 2010, the monitoring PDF
// (its cleaned name on the desktop, refused while the file is held) and the official form view
// (amounts at their places, page browsing, Print printing every page that has lines and showing page 1
// again).

#include "platform/db/uDatabase.h"
#include "platform/os/uFileLock.h"
#include "platform/report/uReportEngine.h"
#include "platform/report/uReportOutput.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "tax/fDeclarationPrint.h"
#include "tax/uDeclarationDefinitions.h"
#include "tests/app/reports/tReportOutput.h"
#include "tests/books/tax/tDeclarationFixture.h"
#include "tests/support/tPdfText.h"
#include "tests/support/tServerCompany.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <gtest/gtest.h>

namespace {

// Renders the report and joins the texts of its pages in order, one text per line. Nothing marks a
// page break, so a golden file compares the text and its order but not where a page ends.
QString DeclPrintTestText(TppReport& report)
{
    QString text;
    for (const TppPage& page : RenderReport(report))
        text += page.Texts().join(QLatin1Char('\n')) + QLatin1Char('\n');
    return text;
}

// The tests share one input, which Declaration fills and each test then adjusts between printouts.
// Declaration has to run before Line, because Line files its row under input.DeclarationId.
class DeclarationPrintTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip raised in the base SetUp leaves only that function, so without this check the
        // lines below would go on to use Db().
        if (IsSkipped())
            return;
        SetCountryFormatSettings(QStringLiteral("EE"));
        SetProgramFolderForTests(TTempCompany::ProgramFolder());
        input.Db = &Db();
        input.Country = QStringLiteral("EE");
        input.CompanyName = QStringLiteral("Test Company");
        // A fixed print time keeps the golden texts the same from run to run.
        input.PrintedAt = EncodeDate(2014, 6, 30) + EncodeTime(12, 0, 0, 0);
        // The periods of March 2010 lie before this date, those of 2011, 2014 and 2026 after it.
        input.EuroDate = EncodeDate(2011, 1, 1);
        input.KindName = QString::fromUtf8(EstonianDeclarationName);
        // Stands in for the program's output. Every destination is recorded, but only reports not
        // bound for PDF are turned into text, so the size of texts counts those reports while
        // destinations counts all of them.
        output = [this](TppReport& report, const QString& destination) {
            destinations << destination;
            if (destination == QLatin1String("PDF"))
                report.Print();
            else
                texts << DeclPrintTestText(report);
        };
    }
    void TearDown() override
    {
        // The folder override is set in SetUp and outlives the fixture object, so it is cleared
        // here for the tests that follow.
        SetProgramFolderForTests({});
        EngineCompanyTest::TearDown();
    }
    // Stores a declaration and copies the same method, batch and period into input, so that the
    // printout and the stored row agree. A second call points input at the new declaration, and
    // later Line calls belong to that one.
    int Declaration(const char* start, const char* end, int method, int batchId = 0)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO TAXDECLARATION (STARTDATE, ENDDATE, CALCMETHOD, BatchID) VALUES "
                           "(?, ?, ?, ?)"),
            {QLatin1String(start), QLatin1String(end), method, batchId});
        // The id has to be read before any other insert on this connection replaces it.
        input.DeclarationId = int(Db().LastInsertId());
        input.CalcMethod = method;
        input.ClosingBatchId = batchId;
        TryIsoTextToDateTime(QLatin1String(start), input.Begin);
        TryIsoTextToDateTime(QLatin1String(end), input.End);
        return input.DeclarationId;
    }
    // The total is handed over as text, so a test can give a decimal comma ("900,40"), a whole
    // number ("500") or nothing at all (""). The order goes to HIDENLINENO, apart from the line
    // number, which may be text such as "3.1".
    void Line(const char* lineNo, int order, const char* total, const char* description = "")
    {
        Db().Execute(QStringLiteral("INSERT INTO TAXDECLARATION_DETAILS (PARENTID, LINENO, DESCRIPTION, "
                                    "TOTALSUM, HIDENLINENO) VALUES (?, ?, ?, ?, ?)"),
                     {input.DeclarationId, QLatin1String(lineNo), QString::fromUtf8(description),
                      QLatin1String(total), order});
    }
    // The printouts read the shipped Estonian definitions.
    void UseShippedForms(TDatabase& definitions)
    {
        input.FormsFolder = QDir(TTempCompany::ProgramFolder()).filePath(QStringLiteral("Forms"));
        OpenDeclarationDefinitions(definitions, input.FormsFolder);
        // Only the pointer is kept, so the caller's database must stay open for as long as the
        // test prints.
        input.Definitions = &definitions;
    }
    // Every place of the shipped form of the period prints its text where it says.
    void ShippedFormPlaces(TDatabase& definitions, const std::map<QString, QString>& settings,
                           const char* begin, const char* end, const char* year);
    TDeclarationPrintInput input;
    TDeclarationReports reports;
    TDeclarationOutput output;
    QStringList destinations, texts;
};

// One journal month feeds three printouts in turn; input is changed between them, so their order
// matters, and texts.last() is the report just made.
TEST_P(DeclarationPrintTest, LineAndMonitoringReportsReadBack)
{
    TDeclarationJournal journal(Db(), QStringLiteral("EE"), 20, 9);
    journal.WriteMonth(2010, 3);
    Declaration("2010-03-01", "2010-03-31", 1, journal.Closing);
    Line("1", 1, "900,40", "20% sales");
    Line("2", 2, "500", "9% sales");
    Line("3.1", 3, "", "EU supplies");
    PrintDeclarationLineReport(reports, input, output);
    ASSERT_EQ(texts.size(), 1);
    ExpectReportGolden(texts.last(), QStringLiteral("declLines.txt"));

    // The formula method: T2410 named twice is listed once, without the closing batch.
    input.Formulas = {QStringLiteral("[T2410K]-[T2410D]"), QStringLiteral("[1R]"),
                      QStringLiteral("[T3100K]")};
    PrintDeclarationMonitoring(reports, input, output);
    ExpectReportGolden(texts.last(), QStringLiteral("declMonitoring.txt"));

    // The definition method of the shipped 2010 set, line 1 with the journal's revenue account.
    TDatabase definitions;
    OpenDeclarationDefinitions(definitions, QDir(TTempCompany::ProgramFolder()).filePath("Forms"));
    input.Definitions = &definitions;
    // Only the input switches to method 2; the stored TAXDECLARATION row keeps the 1 it was
    // inserted with.
    input.CalcMethod = 2;
    input.AccountLines = {{"1", 1, QString::number(journal.JournalRevenue)}, {"2", 1, ""}, {"3", 1, ""}};
    PrintDeclarationMonitoring(reports, input, output);
    ExpectReportGolden(texts.last(), QStringLiteral("declMonitoring2010.txt"));
    EXPECT_FALSE(Db().TableExists(QStringLiteral("memory.KDRepDetails"))); // dropped after the screen
    // One entry for each of the three print calls above, none of them sent elsewhere.
    EXPECT_EQ(destinations, (QStringList{"SCREEN", "SCREEN", "SCREEN"}));
}

// The golden text decides which sales are reported. The two DE999 sales of 10.40 fall on January
// 15 and March 31, near both ends of the first quarter; the sale of 1000 on April 1 is one day
// past it. The February sale differs by its article type 2, and the US buyer by a country whose
// ValueFloat is 0 where EE and DE have 1.
TEST_P(DeclarationPrintTest, EuSalesOfMarch2010CoverTheQuarter)
{
    // Returns the new row's id, which the later rows need as their country, partner, tax or
    // invoice reference.
    auto insert = [&](const QString& sql, const QVariantList& values) {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    };
    const QString combo = QStringLiteral("INSERT INTO COMBO (Type, Value1, ValueFloat, CODE, Deleted) VALUES "
                                         "('country', ?, ?, ?, '-')");
    input.HomeCountryId = insert(combo, {"EE", 1, "EE"});
    const int germany = insert(combo, {"DE", 1, "DE"});
    const int usa = insert(combo, {"US", 0, "US"});
    const int tax =
        insert(QStringLiteral("INSERT INTO TAXES (CODE, NAME, TAX, TAXTYPEID) VALUES ('Z', 'Z', 0, 1)"), {});
    const QString contact =
        QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, Company, VATREG, Country_id) VALUES (?, ?, ?, ?)");
    const int de = insert(contact, {"D1", "D1", "DE999", germany});
    const int us = insert(contact, {"U1", "U1", "US1", usa});
    // The elements of a braced list in a range-for must all have one type, so each sum is written
    // as a double: 1000 in place of 1000.0 would not compile.
    for (const auto& [partner, date, sum, type] :
         {std::tuple{de, "2010-01-15", 10.40, 1}, std::tuple{de, "2010-03-31", 10.40, 1},
          std::tuple{de, "2010-02-01", 99.5, 2}, std::tuple{de, "2010-04-01", 1000.0, 1},
          std::tuple{us, "2010-03-01", 500.0, 1}}) {
        // Each sale becomes an invoice, which carries the date and the partner, with a single
        // detail row that carries the sum and the article type.
        const int invoice =
            insert(QStringLiteral("INSERT INTO INVOICES (NR, TRANSDATE, PARTNERID, CURRENCYRATE, "
                                  "DELIVERYTYPEID) VALUES (1, ?, ?, 1, 0)"),
                   {QLatin1String(date), partner});
        insert(QStringLiteral("INSERT INTO INVOICEDETAILS (INVOICEID, TAXID, LSUM, ARTICLETYPEID) VALUES "
                              "(?, ?, ?, ?)"),
               {invoice, tax, sum, type});
    }
    // The declaration itself covers March only, so the January and February sales can reach the
    // report only if the printing code widens the period.
    Declaration("2010-03-01", "2010-03-31", 2);
    ASSERT_TRUE(PrintDeclarationEuSales(reports, input, output));
    ExpectReportGolden(texts.last(), QStringLiteral("declEuSales2010.txt"));
    // With the same data and period, another country gets false, and the unchanged count of texts
    // shows that no report was rendered.
    input.Country = QStringLiteral("LV");
    EXPECT_FALSE(PrintDeclarationEuSales(reports, input, output));
    EXPECT_EQ(texts.size(), 1);
}

TEST_P(DeclarationPrintTest, MonitoringPdfHasACleanNameAndWaitsForAHeldFile)
{
    Declaration("2010-03-01", "2010-03-31", 1);
    QTemporaryDir desktop;
    // Swaps the base name for one full of characters that do not belong in a file name. The slash
    // and the colon become spaces and the star leaves nothing behind, so "../Tax:Report*" ends up
    // as ".. Tax Report.pdf".
    input.Translate = [](const QString& text) {
        return text == QLatin1String(MonitoringPdfBaseName) ? QStringLiteral("../Tax:Report*") : text;
    };
    const QString path = MonitoringPdfPath(desktop.path(), QStringLiteral("../Tax:Report*"));
    EXPECT_EQ(path, desktop.path() + QStringLiteral("/.. Tax Report.pdf")); // stays in the folder
    QStringList shown;
    // Collects the messages that would be shown to the user, so the test can tell a silent success
    // from a refusal.
    const auto show = [&](const QString& text) { shown << text; };
    ASSERT_TRUE(MonitoringReportAsPdf(reports, input, desktop.path(), output, show));
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_TRUE(shown.isEmpty());
    // Hidden files are listed too, so a lock or temporary file left beside the PDF would fail the
    // test.
    EXPECT_EQ(QDir(desktop.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(path).fileName()});

    // A viewer holding the file: the message, and nothing written.
    const qint64 size = QFileInfo(path).size();
    // The exclusive lock plays the other program that has the PDF open.
    TFileLock viewer;
    ASSERT_TRUE(viewer.Lock(path, TLockMode::Exclusive));
    // Emptied so that the check after the refused call proves the report never reached the output,
    // not just that the file kept its size.
    destinations.clear();
    EXPECT_FALSE(MonitoringReportAsPdf(reports, input, desktop.path(), output, show));
    EXPECT_EQ(shown, QStringList{QString::fromUtf8(MonitoringPdfLockedText)});
    EXPECT_TRUE(destinations.isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), size);
    viewer.Unlock();
    // With the lock gone the same call succeeds over the existing file, and destinations then
    // holds this one print alone.
    EXPECT_TRUE(MonitoringReportAsPdf(reports, input, desktop.path(), output, show));
    EXPECT_EQ(destinations, QStringList{QStringLiteral("PDF")});
}

TEST_P(DeclarationPrintTest, OfficialFormPlacesAmountsAndPrintsPageOne)
{
    QTemporaryDir forms;
    // 60 by 85 is close to the proportions of an A4 page (210 by 297).
    QImage blank(60, 85, QImage::Format_RGB32);
    blank.fill(Qt::white);
    for (const char* name : {"p1.png", "p2.png", "p3.png"})
        ASSERT_TRUE(blank.save(forms.filePath(QLatin1String(name))));
    // ASSERT_TRUE returns from the function it stands in, so the lambda must return void. The file
    // closes at the end of each call, which completes it before the definitions are built from it.
    auto write = [&](const char* name, const QString& text) {
        QFile f(forms.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    };
    // Form 20 is valid from 2010 to 2099 and names three page images, which gives the "1/3" on the
    // pager below.
    write("declarations.tsv", QStringLiteral("20\tKäibedeklaratsioon\t2010-01-01\t2099-12-31\tp1.png p2.png "
                                             "p3.png\t-\t-\t-\t-\t-\n"));
    write("calculations.tsv", QStringLiteral("20\t1\t1\tSales\t\t1\t0\t0\n"));
    // The checks below rely on the line or setting name, then left and top in inches, the page and
    // the type. The last row is the only place on page 2, and page 3 has none. Type S2 prints the
    // second character of its setting, so "ABC" gives "B".
    write("positions.tsv", QStringLiteral("1\t1\t5.5\t1.25\t1\tX\t0\t20\t0\n"
                                          "2\t2\t5.5\t2\t1\tX\t0\t20\t4\n"
                                          "3\tcompany-regnr\t1\t3\t1\tS2\t0\t20\t0\n"
                                          "4\t\t1\t0.5\t1\tMM\t0\t20\t0\n"
                                          "5\t\t3\t0.5\t2\tYY\t0\t20\t0\n"));
    // Turns the three text files into the definitions database that is opened next, so all of them
    // must be written by now.
    WriteDeclarationDefinitions(forms.path(), forms.filePath(QLatin1String(DeclarationDefinitionsFileName)));
    TDatabase definitions;
    OpenDeclarationDefinitions(definitions, forms.path());
    input.Definitions = &definitions;
    input.FormsFolder = forms.path();
    input.Setting = [](const QString& name) -> std::optional<QString> {
        if (name == QLatin1String("company-regnr"))
            return QStringLiteral("ABC");
        // Every other setting is reported as absent, not as an empty text.
        return std::nullopt;
    };
    // March 2011 is what the MM and YY places turn into "Märts" and "2011".
    Declaration("2011-03-01", "2011-03-31", 2);
    Line("1", 1, "1500");
    Line("2", 2, "-150");

    TDeclarationFormView view;
    // Finds the form for the input's period and starts the pager at page 1. The page itself is
    // drawn by Button3Click, which leaves it as the single entry of Shown.
    view.btnGenerateClick(input);
    ASSERT_TRUE(view.Form.Found());
    EXPECT_EQ(view.Pager.Label(), QStringLiteral("1/3"));
    view.Button3Click(input);
    ASSERT_EQ(view.Shown.size(), 1u);
    // Each text at its place: inches from the corner of the page area inside the 12.7 mm margins.
    auto at = [&](const QString& text) -> QRectF {
        // Returns the place of the first text that matches exactly, so each text looked up has to
        // be unique on the page.
        for (const TppDrawCommand& c : view.Shown[0].Commands)
            if (c.Kind == TppDrawKind::Text && c.Text == text)
                return c.Rect;
        // A function that returns a value cannot use ASSERT, so the failure is recorded and an
        // empty rectangle returned; the test carries on to its other checks.
        ADD_FAILURE() << "no text " << text.toStdString();
        return {};
    };
    const QRectF amount = at(QStringLiteral("1500,00"));
    // Amounts are right-aligned, so the place gives their right edge: 12.7 + 5.5 × 25.4 = 152.4
    // mm, with the top at 12.7 + 1.25 × 25.4 = 44.45 mm.
    EXPECT_NEAR(amount.right(), 12.7 + 5.5 * 25.4, 0.01);
    EXPECT_NEAR(amount.top(), 12.7 + 1.25 * 25.4, 0.01);
    const QRectF negative = at(QStringLiteral("-150,00")); // condition 4
    EXPECT_NEAR(negative.top(), 12.7 + 2 * 25.4, 0.01);
    // Other texts start at their place, so here the left edge counts: 12.7 + 25.4 = 38.1 mm.
    EXPECT_NEAR(at(QStringLiteral("B")).left(), 12.7 + 25.4, 0.01);
    EXPECT_NEAR(at(QStringLiteral("Märts")).top(), 12.7 + 0.5 * 25.4, 0.01);
    EXPECT_TRUE(std::any_of(view.Shown[0].Commands.begin(), view.Shown[0].Commands.end(),
                            [](const TppDrawCommand& c) { return c.Kind == TppDrawKind::Image; }));

    // Paging redraws by itself: Shown holds page 2 without another Button3Click.
    view.btnNextPageClick(input);
    EXPECT_EQ(view.Pager.Label(), QStringLiteral("2/3"));
    EXPECT_TRUE(view.Shown[0].Texts().contains(QStringLiteral("2011")));

    // Print from page 2: page 1, the only one with lines, goes to the printer; the viewer shows page 1
    // afterwards.
    std::vector<TppPageList> printed;
    // SetPrinterCapture hands back the capture it replaces. It must be put back before printed
    // goes out of scope, because the lambda holds a reference to it.
    const TPrinterCapture previous =
        SetPrinterCapture([&](const QString&, int, const TppPageList& pages) { printed.push_back(pages); });
    view.PrintDeclarationClick(input, false);
    SetPrinterCapture(previous);
    ASSERT_EQ(printed.size(), 1u);
    // Page 2 carries the year but no declaration line, and page 3 has no places, so neither is
    // sent.
    ASSERT_EQ(printed[0].size(), 1u);
    EXPECT_TRUE(printed[0][0].Texts().contains(QStringLiteral("1500,00")));
    EXPECT_EQ(view.Pager.Page, 1);
    EXPECT_TRUE(view.Shown[0].Texts().contains(QStringLiteral("1500,00")));

    // The all-pages print: one job of three pages, the shown page kept.
    view.btnNextPageClick(input);
    // The earlier job is dropped, or the count of one job below would be two. The view has just
    // moved to page 2, so a print that jumped back to page 1 would show up in the pager check.
    printed.clear();
    SetPrinterCapture([&](const QString&, int, const TppPageList& pages) { printed.push_back(pages); });
    view.Trkiaruanne1Click(input, false);
    SetPrinterCapture(previous);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].size(), 3u);
    EXPECT_EQ(view.Pager.Page, 2);
    EXPECT_TRUE(view.Shown[0].Texts().contains(QStringLiteral("2011")));

    // A page image outside the definition folder is refused.
    view.Form.Pages[view.Pager.Page - 1] = QStringLiteral("../p1.png");
    // Pager.Page counts from 1 and Pages from 0, so the line above changes the image of the page
    // now shown, and redrawing it has to throw.
    EXPECT_THROW(view.Button3Click(input), EInOutError);
}

// The shipped Estonian form of a month: every line of its definition has a place, and every place
// prints its text where it says (amounts right-aligned at LEFT, the rest from LEFT), in inches from
// the corner of the printed area. The authority's page images are not shipped: blank A4 pages.
TEST_P(DeclarationPrintTest, ShippedFormPrintsEachPositionAtItsPlace)
{
    TDatabase definitions;
    UseShippedForms(definitions);
    // The names match the places of type S in the shipped form; a place naming a setting not
    // listed here makes settings.at throw in ShippedFormPlaces.
    const std::map<QString, QString> settings{
        {"company-name", "Kala AS"},        {"company-regnr", "10203040"}, {"company-vatcode", "EE100200300"},
        {"company-address", "Narva mnt 5"}, {"company-city", "Tallinn"},   {"company-index", "10117"}};
    input.Setting = [&settings](const QString& name) -> std::optional<QString> {
        const auto at = settings.find(name);
        return at == settings.end() ? std::nullopt : std::optional<QString>(at->second);
    };
    // Each pass stores a declaration of its own, so the lines of 2014 do not mix with those of
    // 2026, and the trace names the year in any failure.
    for (const bool latest : {false, true}) {
        SCOPED_TRACE(latest ? "2026" : "2014");
        ShippedFormPlaces(definitions, settings, latest ? "2026-03-01" : "2014-03-01",
                          latest ? "2026-03-31" : "2014-03-31", latest ? "2026" : "2014");
    }
}

// The shipped form of March 2026: the corrections (lines 10 and 11) are on page 2, so Print sends
// both pages as one job; the printout read back from its PDF holds every amount on its page.
TEST_P(DeclarationPrintTest, ShippedFormPrintsEveryPageThatHasLines)
{
    TDatabase definitions;
    UseShippedForms(definitions);
    // No company data is needed, since only the amounts are checked.
    input.Setting = [](const QString&) -> std::optional<QString> { return std::nullopt; };
    Declaration("2026-03-01", "2026-03-31", 2);
    Line("1", 1, "54");
    Line("4", 2, "12,96");
    Line("10", 3, "25");
    Line("11", 4, "5");
    // The amounts fit together: 12,96 is 24% of 54, and 12,96 + 25 - 5 = 32,96.
    Line("12", 5, "32,96");
    TDeclarationFormView view;
    std::vector<TppPageList> printed;
    const TPrinterCapture previous =
        SetPrinterCapture([&](const QString&, int, const TppPageList& pages) { printed.push_back(pages); });
    // Called without btnGenerateClick first: Print finds the form for the period itself.
    view.PrintDeclarationClick(input, false);
    SetPrinterCapture(previous);
    ASSERT_EQ(printed.size(), 1u);
    ASSERT_EQ(printed[0].size(), 2u);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("form.pdf"));
    WritePdfFile(printed[0], pdf);
    const QStringList pages = PdfFileText(pdf).split(QLatin1Char('\f'));
    // Pages are split at form feeds, and one after the last page adds an empty piece, so there may
    // be more than two.
    ASSERT_GE(pages.size(), 2);
    for (const char* amount : {"54,00", "12,96", "32,96"})
        EXPECT_TRUE(pages[0].contains(QLatin1String(amount))) << amount << " on page 1";
    for (const char* amount : {"25,00", "5,00"})
        EXPECT_TRUE(pages[1].contains(QLatin1String(amount))) << amount << " on page 2";
    EXPECT_EQ(view.Pager.Page, 1);
}

// Works in two steps: it gives every line of the form its own amount, then draws page after page
// and looks up each place of the definition among the drawn texts. It returns void because ASSERT
// needs that, and a fatal failure here ends only this call.
void DeclarationPrintTest::ShippedFormPlaces(TDatabase& definitions,
                                             const std::map<QString, QString>& settings, const char* begin,
                                             const char* end, const char* year)
{
    Declaration(begin, end, 2);
    TDeclarationFormView view;
    // Comes before the lines are stored because their numbers are read by view.Form.Id. The
    // amounts still show up, as each Button3Click below reads the declaration anew.
    view.btnGenerateClick(input);
    ASSERT_TRUE(view.Form.Found());
    std::map<QString, QString> totals; // each line its own amount, so a text names its line
    int order = 0;
    for (const TDefinitionLine& line : ReadDefinitionLines(definitions, view.Form.Id)) {
        ++order;
        // The first line gets 1001, the second 1002 and so on, printed as "1001,00" and "1002,00".
        // Equal amounts would let a text at the wrong line's place pass.
        const QString total = QString::number(1000 + order);
        Line(line.LineNo.toUtf8().constData(), order, total.toUtf8().constData());
        totals[line.LineNo] = total + QStringLiteral(",00");
    }
    // Guards against a definition that is empty or nearly so, for which the loops below would
    // check next to nothing.
    ASSERT_GT(order, 10);

    std::set<QString> placedLines;
    int places = 0;
    for (int page = 1; page <= view.Pager.Count; ++page) {
        // Sets the page directly instead of paging, so Button3Click is needed to redraw.
        view.Pager.Page = page;
        view.Button3Click(input);
        ASSERT_EQ(view.Shown.size(), 1u);
        const TppPage& shown = view.Shown[0];
        // A4 in millimetres, margins included.
        EXPECT_NEAR(shown.Width, 210, 0.5);
        EXPECT_NEAR(shown.Height, 297, 0.5);
        EXPECT_FALSE(std::any_of(shown.Commands.begin(), shown.Commands.end(),
                                 [](const TppDrawCommand& c) { return c.Kind == TppDrawKind::Image; }));
        for (const TDefinitionPosition& p : ReadDefinitionPositions(definitions)) {
            // The read returns the places of all forms and pages, so those of other forms and
            // pages are passed over.
            if (p.Uid != view.Form.Id || p.Page != page)
                continue;
            ++places;
            const QString type = p.TypeId;
            QString expected;
            if (type == QLatin1String("X")) {
                // A place naming a line the form lacks gets an empty text from the map, which the
                // ASSERT below reports.
                expected = totals[p.LineNo];
                placedLines.insert(p.LineNo);
            } else if (type == QLatin1String("S"))
                expected = settings.at(p.LineNo);
            else if (type == QLatin1String("AA"))
                expected = QStringLiteral("Narva mnt 5  Tallinn  10117");
            else if (type == QLatin1String("MM"))
                expected = QString::fromUtf8("Märts");
            else if (type == QLatin1String("YY"))
                expected = QLatin1String(year);
            // A type with no branch above also leaves the text empty, so a new place type in the
            // definitions fails here until its expected text is added.
            ASSERT_FALSE(expected.isEmpty()) << "place " << p.Id << " of type " << type.toStdString();
            const bool right = type == QLatin1String("X");
            // Places are in inches from the corner of the printed area: 25.4 mm to the inch, plus
            // the 12.7 mm margin.
            const double x = 12.7 + p.Left * 25.4, y = 12.7 + p.Top * 25.4;
            // One drawn text must meet all the conditions at once: the exact wording, the aligned
            // edge and the top within 0.01 mm, and a right edge inside the right margin, at 210 -
            // 12.7 = 197.3 mm.
            EXPECT_TRUE(std::any_of(shown.Commands.begin(), shown.Commands.end(),
                                    [&](const TppDrawCommand& c) {
                                        return c.Kind == TppDrawKind::Text && c.Text == expected &&
                                               std::abs((right ? c.Rect.right() : c.Rect.left()) - x) <
                                                   0.01 &&
                                               std::abs(c.Rect.top() - y) < 0.01 &&
                                               c.Rect.right() <= shown.Width - 12.7 + 0.01;
                                    }))
                << "place " << p.Id << " (" << expected.toStdString() << ") on page " << page;
        }
    }
    EXPECT_GT(places, 0);
    std::set<QString> lines;
    for (const auto& [lineNo, text] : totals)
        lines.insert(lineNo);
    // Comparing whole sets names the lines that have no place on any page, which the loop over
    // places cannot notice.
    EXPECT_EQ(placedLines, lines); // every amount of the declaration has its place
}

// The TEST_P bodies run only through this instantiation, each of them once per engine, with
// CompanyEngineName supplying the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Engines, DeclarationPrintTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
