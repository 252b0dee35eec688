/*
 * Runs user-defined reports from their stored formulas to the printout, and works the forms that
 * pick accounts, edit a report, list the reports and open them from the main window. SetUp stores
 * two reports, Margin and Costs only, on which most checks rest. Run windows find their report by
 * name, put the results into a memory table of their own and send a layout to the recording host.
 * Modal questions are answered from a queue that has to be filled before the click that asks.
 */
#include "app/fMain.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "platform/db/uDatabase.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "reports/statements/fAccountsForReports.h"
#include "reports/statements/fUserReport.h"
#include "reports/statements/fUserReportManager.h"
#include "reports/statements/fUserReports.h"
#include "reports/statements/uUserReports.h"
#include "tests/app/tMainFixture.h"
#include "tests/app/reports/tRecordingHost.h"
#include "tests/support/tReportFixture.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Run windows of user reports on the report company; the host prints PDF files into the test's
// folder and records the layouts sent out.
class UserReportWindowTest : public ReportCompanyTest {
protected:
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        out.Install(company->Rules);
        // An ASSERT in a lambda leaves only the lambda: a failed save is reported as fatal, but
        // SetUp itself goes on to the next report.
        const auto save = [this](const char* name, std::vector<TUserReportLine> lines) {
            TUserReportDraft d;
            d.Name = QLatin1String(name);
            d.Lines = std::move(lines);
            RenumberUserReportLines(d.Lines);
            ASSERT_TRUE(SaveUserReport(Db(), d, {}));
        };
        // A line marked "-" instead of the default "X" is left out of a one-period printout and
        // shown in a comparison of two periods, as the Costs line of Margin proves below.
        const auto line = [](const char* no, const char* description, const char* formula,
                             const char* show = "X") {
            TUserReportLine l;
            l.LineNo = QLatin1String(no);
            l.Description = QLatin1String(description);
            l.Calculation = QLatin1String(formula);
            l.Show = QLatin1String(show);
            return l;
        };
        save("Margin", {line("1", "Revenue", "[9R1K]"), line("2", "Costs", "[9C1D]", "-"), line("", "", ""),
                        line("3", "Margin", "[1R]-[2R]"),
                        line("4", "Margin in department D1", "[9R1K(D1)]-[9C1D(D1)]")});
        save("Costs only", {line("1", "Costs", "[9C1D]")});
    }
    void TearDown() override
    {
        out.Uninstall();
        ReportCompanyTest::TearDown();
    }
    // The window is given only the report's name and opens even when no such report is stored; a
    // missing report shows up when it is run.
    std::unique_ptr<TfrmUserReport> Open(const char* name)
    {
        auto window = std::make_unique<TfrmUserReport>(nullptr, Db(), host, QLatin1String(name));
        window->SetDefaultCloseAction(TCloseAction::caHide);
        window->Show();
        return window;
    }
    // The printout's lines without the blanks around them and without empty lines.
    QString PdfText()
    {
        // Padding and empty lines are dropped so that the golden text depends on the words and
        // their order, not on the horizontal position in the page.
        QString lines;
        for (const QString& l : out.PdfText().split(QLatin1Char('\n')))
            lines += l.trimmed().isEmpty() ? QString() : l.trimmed() + QLatin1Char('\n');
        return lines;
    }
    // The text against tests/app/reports/golden/<name>; ZOLBEK_UPDATE_GOLDEN writes the file instead.
    void ExpectGolden(const QString& text, const QString& name)
    {
        // ZOLBEK_SOURCE_DIR must name the source tree; when it is unset the variable reads as
        // empty and the path starts at the file system's root.
        const QString path =
            qEnvironmentVariable("ZOLBEK_SOURCE_DIR") + QStringLiteral("/tests/app/reports/golden/") + name;
        QFile f(path);
        // Being set is enough, whatever the value. The text is then written and not compared, so
        // such a run proves nothing about the printout.
        if (qEnvironmentVariableIsSet("ZOLBEK_UPDATE_GOLDEN")) {
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text.toUtf8());
            return;
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(text.toStdString(), QString::fromUtf8(f.readAll()).toStdString()) << name.toStdString();
    }
    // Reads one result of the window's last run. Column and table names cannot be bound as SQL
    // parameters and are put into the text; the line number is bound as a string. MemoryTable
    // turns the common name into that window's own table.
    QVariant Cell(TfrmUserReport& w, const QString& column, int lineNo)
    {
        return TDatabase::MemoryDatabase()->ExecuteScalar(
            QStringLiteral("select %1 from %2 where LINENO = ?")
                .arg(column, w.MemoryTable(QStringLiteral("TBL_MEM_FOR_REPORT"))),
            {QString::number(lineNo)});
    }

    TRecordingReportHost out;
    QTemporaryDir& dir = out.dir;
    TReportHost& host = out.host;
    // outputs holds the names of the layouts sent out, "rep" for one period and "rep2" for two,
    // not the destinations.
    QStringList &messages = out.messages, &outputs = out.reports;
};

TEST_P(UserReportWindowTest, PrintsOneAndTwoPeriods)
{
    auto w = Open("Margin");
    EXPECT_EQ(w->Caption(), QLatin1String("Margin"));
    // The first open of a run: from the first of January to today, no comparison.
    EXPECT_EQ(w->datFrom->Date(), TReportCompany::Day(2014, 1, 1));
    EXPECT_EQ(w->datTo->Date(), TReportCompany::Day(2014, 6, 30));
    EXPECT_FALSE(w->Comparison());
    EXPECT_TRUE(w->edtDivision->isEnabled());
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_EQ(outputs, QStringList{"rep"});
    const QString one = PdfText();
    EXPECT_FALSE(one.contains(QLatin1String("Costs")));
    ExpectGolden(one, QStringLiteral("UserReportOnePeriod.txt"));

    // Both comparison dates are set here, which makes the run a comparison: the layout changes to
    // rep2 and the Costs line appears.
    w->datFrom->SetDate(TReportCompany::Day(2014, 1, 1));
    w->datTo->SetDate(TReportCompany::Day(2014, 12, 31));
    w->datFrom2->SetDate(TReportCompany::Day(2013, 1, 1));
    w->datTo2->SetDate(TReportCompany::Day(2013, 12, 31));
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_EQ(outputs.last(), QLatin1String("rep2"));
    const QString two = PdfText();
    EXPECT_TRUE(two.contains(QLatin1String("Costs")));
    EXPECT_TRUE(two.contains(QLatin1String("% - raise")));
    ExpectGolden(two, QStringLiteral("UserReportTwoPeriods.txt"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

    // Clearing one comparison date goes back to one period.
    w->datTo2->SetDate(EmptyDate);
    w->btnOKClick();
    EXPECT_EQ(outputs.last(), QLatin1String("rep"));
}

TEST_P(UserReportWindowTest, RunWindowsKeepTheirResultsApartAndAReportRenamedStops)
{
    auto margin = Open("Margin");
    auto costs = Open("Costs only");
    // Only the costs window is limited to a department, so a filter shared between the windows
    // would change the figures of margin.
    costs->edtDivision->SetKeyValue(company->Department2);
    margin->btnOKClick();
    costs->btnOKClick();
    // Margin runs before and after costs. With a common result table, the last run would have
    // overwritten the costs that are read below.
    margin->btnOKClick();
    EXPECT_NE(margin->MemoryTable(QStringLiteral("TBL_MEM_FOR_REPORT")),
              costs->MemoryTable(QStringLiteral("TBL_MEM_FOR_REPORT")));
    EXPECT_EQ(Cell(*margin, QStringLiteral("DESCRIPTION"), 1).toString(), QLatin1String("Revenue"));
    EXPECT_EQ(Cell(*margin, QStringLiteral("TOTALSUM"), 1).toString(), QLatin1String("400"));
    EXPECT_EQ(Cell(*costs, QStringLiteral("DESCRIPTION"), 1).toString(), QLatin1String("Costs"));
    EXPECT_EQ(Cell(*costs, QStringLiteral("TOTALSUM"), 1).toString(), QLatin1String("120.55"));
    EXPECT_EQ(outputs.size(), 3);

    // The report is renamed in the database behind the open window. The next run looks up the old
    // name, fails with a message and sends nothing, so outputs stays at three.
    Db().Execute(QStringLiteral("update USER_REPORTS set NAME = 'Renamed' where NAME = 'Margin'"));
    margin->btnOKClick();
    EXPECT_EQ(outputs.size(), 3);
    EXPECT_EQ(messages, QStringList{"Report not found: Margin"});
    EXPECT_FALSE(margin->Busy());
}

TEST_P(UserReportWindowTest, ParametersAreKeptPerReportUnderACleanedName)
{
    {
        // The name holds path characters. In the parameter file's name each slash becomes a space
        // while the dots stay, so "../Q/1" gives "params.. Q 1.ini" and the file remains in the
        // test's folder.
        auto w = Open("../Q/1");
        w->datFrom->SetDate(TReportCompany::Day(2013, 2, 1));
        w->edtDivision->SetKeyValue(company->Department2);
        // Closing is what writes the parameters, so it has to come before the check for the file.
        EXPECT_TRUE(w->Close());
    }
    const QString file = dir.filePath(QStringLiteral("params.. Q 1.ini"));
    ASSERT_TRUE(QFile::exists(file));
    // The host now reports a later open, so the window restores the kept values instead of taking
    // the defaults.
    host.IsFirstOpenInRun = [](const QString&) { return false; };
    auto again = Open("../Q/1");
    EXPECT_EQ(again->datFrom->Date(), TReportCompany::Day(2013, 2, 1));
    EXPECT_EQ(again->edtDivision->KeyValue().toInt(), company->Department2);
    EXPECT_FALSE(again->Comparison());
}

TEST_P(UserReportWindowTest, PickerOffersRevenueAndCostAccountsOnly)
{
    TfrmAccountsForReports picker(nullptr, Db());
    QStringList codes;
    for (int i = 0; i < picker.edtAccount->count(); ++i)
        codes << picker.edtAccount->itemText(i);
    EXPECT_TRUE(codes.contains(QLatin1String("9R1")));
    EXPECT_TRUE(codes.contains(QLatin1String("9C1")));
    for (const char* balance : {"9A1", "9A2", "9L1", "9P1", "9A"})
        EXPECT_FALSE(codes.contains(QLatin1String(balance))) << balance;
    EXPECT_TRUE(picker.edtDivision->isEnabled());

    // Account and department are joined into a formula term: 9C1 with D2 gives [9C1D(D2)], and 9R1
    // alone gives [9R1K]. A department without an account is refused with its own message. A null
    // Message means that none may appear.
    const struct {
        const char* Account;
        const char* Division;
        const char* Result;
        const char* Message;
    } cases[] = {
        {"", "D1", "",
         "You can select the deparment only when the account is selected. Please select the account, or "
         "clear the department selection"},
        {"", "", "", "No account selected"},
        {"9C1", "D2", "[9C1D(D2)]", nullptr},
        {"9R1", "", "[9R1K]", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Account);
        messages.clear();
        // One picker serves all cases, so the result of the previous case is cleared; otherwise a
        // refused case could show an old term.
        picker.Result.clear();
        picker.edtAccount->setCurrentIndex(picker.edtAccount->findText(QLatin1String(c.Account)));
        picker.edtDivision->setCurrentIndex(picker.edtDivision->findText(QLatin1String(c.Division)));
        picker.btnAddClick();
        EXPECT_EQ(picker.Result, QLatin1String(c.Result));
        EXPECT_EQ(messages, c.Message ? QStringList{QLatin1String(c.Message)} : QStringList{});
    }
}

TEST_P(UserReportWindowTest, EditorAndListKeepTheReports)
{
    // The hub is shared by the whole process. Queued mode answers questions without a user, and
    // the reset drops what an earlier test left; both are undone at the end.
    TModalHub::SetQueued(true);
    TModalHub::Reset();
    const int margin =
        Db().ExecuteScalar(QStringLiteral("select ID from USER_REPORTS where NAME = 'Margin'")).toInt();
    {
        TfrmUserReports editor(nullptr, Db(), margin);
        editor.SetDefaultCloseAction(TCloseAction::caHide);
        EXPECT_EQ(editor.edtName->text(), QLatin1String("Margin"));
        // SetUp passed five lines, but the blank one is not among the rows, so the row index is
        // the line number less one until a line is inserted.
        ASSERT_EQ(editor.grdLines->rowCount(), 4);
        // Insert on the first line: the new line is second and numbered past the largest.
        editor.grdLines->setCurrentCell(0, 0);
        editor.btnInsertClick();
        ASSERT_EQ(editor.grdLines->rowCount(), 5);
        // The new line takes 5, one past the largest number, and the line after it is still 2.
        // Numbers do not follow the position, so formulas that refer to existing lines keep their
        // meaning.
        EXPECT_EQ(editor.grdLines->item(1, TfrmUserReports::ColLineNo)->text(), QLatin1String("5"));
        EXPECT_EQ(editor.grdLines->item(2, TfrmUserReports::ColLineNo)->text(), QLatin1String("2"));
        // Enter on a line: its formula is checked; a failing one keeps the focus, a sound one moves on
        // and, on the last line, adds one.
        editor.grdLines->item(1, TfrmUserReports::ColCalculation)->setText(QStringLiteral("[3R]*2"));
        editor.grdLines->setCurrentCell(1, TfrmUserReports::ColLineNo);
        EXPECT_FALSE(editor.LineKey());
        EXPECT_EQ(editor.grdLines->currentRow(), 1);
        ASSERT_EQ(messages.size(), 2);
        EXPECT_EQ(messages.last(), QLatin1String("Formula error"));
        editor.grdLines->item(1, TfrmUserReports::ColCalculation)->setText(QStringLiteral("[1R]*2"));
        EXPECT_TRUE(editor.LineKey());
        EXPECT_EQ(editor.grdLines->currentRow(), 2);
        // Row 4 is the last of five, so a sound line here adds a sixth and moves to it. That row
        // is deleted again below to get back to five.
        editor.grdLines->setCurrentCell(4, TfrmUserReports::ColShow);
        EXPECT_TRUE(editor.LineKey());
        ASSERT_EQ(editor.grdLines->rowCount(), 6);
        EXPECT_EQ(editor.grdLines->currentRow(), 5);
        editor.grdLines->setCurrentCell(5, 0);
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
        editor.btnDeleteClick();
        messages.clear();
        // Another report's name in other letters is refused and the editor stays.
        editor.edtName->setText(QStringLiteral("COSTS ONLY"));
        EXPECT_FALSE(editor.btnSaveClick());
        EXPECT_EQ(messages, QStringList{"You already have a report with this name"});
        // The inserted line holds its number and stays; delete asks first.
        ASSERT_EQ(editor.grdLines->rowCount(), 5);
        editor.grdLines->setCurrentCell(1, 0);
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
        editor.btnDeleteClick();
        ASSERT_EQ(editor.grdLines->rowCount(), 4);
        EXPECT_EQ(editor.grdLines->item(1, TfrmUserReports::ColLineNo)->text(), QLatin1String("2"));
        // The apostrophe does not survive saving: the list further down shows the name as "Margin
        // s".
        editor.edtName->setText(QStringLiteral("Margin's"));
        editor.cbPosition->setCurrentIndex(editor.cbPosition->findData(4));
        EXPECT_TRUE(editor.btnSaveClick());
    }
    // Saving replaces the stored lines. Appending would leave more than the four lines now in the
    // editor.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select count(*) from USER_REPORTS_DETAIL where PARENT_ID = ?"),
                           {margin})
            .toInt(),
        4);

    TfrmUserReportManager list(nullptr, Db());
    list.SetDefaultCloseAction(TCloseAction::caHide);
    list.Show();
    ASSERT_EQ(list.grdReports->rowCount(), 2);
    EXPECT_EQ(list.grdReports->item(0, 0)->text(), QLatin1String("Costs only"));
    EXPECT_EQ(list.grdReports->item(1, 0)->text(), QLatin1String("Margin s"));
    EXPECT_EQ(list.grdReports->item(1, 1)->text(), QLatin1String("4"));
    // Deleting from the bottom up keeps the remaining row's index valid. Each deletion asks once
    // and uses up one queued answer.
    for (int row : {1, 0}) {
        list.grdReports->setCurrentCell(row, 0);
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
        list.btnDeleteClick();
    }
    EXPECT_EQ(list.grdReports->rowCount(), 0);
    EXPECT_FALSE(list.btnEdit->isEnabled());
    EXPECT_FALSE(list.btnDelete->isEnabled());
    // Deleting a report takes its lines along, so no detail row is left without a parent.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from USER_REPORTS_DETAIL")).toInt(), 0);
    TModalHub::SetQueued(false);
    TModalHub::Reset();
}

// The editor's close box asks Save, Don't Save or Cancel: a refused save and Cancel keep the editor and
// what was typed, Don't Save closes leaving the stored report, Save stores it and closes.
TEST_P(UserReportWindowTest, TheCloseQuestionKeepsTheEditorUnlessSavedOrDropped)
{
    TModalHub::SetQueued(true);
    const int margin =
        Db().ExecuteScalar(QStringLiteral("select ID from USER_REPORTS where NAME = 'Margin'")).toInt();
    // The cases share one stored report, so their order matters: the first three must leave the
    // name as Margin, and only the last changes it.
    const struct {
        const char* Name;
        const char* Button;
        const char* Typed;
        bool Closes;
        const char* Stored;
        const char* Message;
    } cases[] = {
        {"Save, refused", "btn0", "COSTS ONLY", false, "Margin", "You already have a report with this name"},
        {"Cancel", "btn2", "Margin 2", false, "Margin", nullptr},
        {"Don't Save", "btn1", "Margin 2", true, "Margin", nullptr},
        {"Save", "btn0", "Margin 2", true, "Margin 2", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TfrmUserReports editor(nullptr, Db(), margin);
        editor.SetDefaultCloseAction(TCloseAction::caHide);
        editor.Show();
        editor.edtName->setText(QLatin1String(c.Typed));
        messages.clear();
        // The reset clears the texts shown in the previous case, so exactly one question is
        // expected. It comes before QueueAnswer because it would drop a waiting answer too.
        TModalHub::Reset();
        TModalHub::QueueAnswer(TModalAnswer::Press(QLatin1String(c.Button)));
        EXPECT_EQ(editor.Close(), c.Closes);
        EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QStringLiteral("Do you want to save changes?")});
        EXPECT_EQ(messages, c.Message ? QStringList{QLatin1String(c.Message)} : QStringList{});
        // Saved may be true only where the stored name changed, which is the last case; a refused
        // save does not count.
        EXPECT_EQ(editor.Saved, QLatin1String(c.Stored) != QLatin1String("Margin"));
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select NAME from USER_REPORTS where ID = ?"), {margin})
                      .toString(),
                  QLatin1String(c.Stored));
        if (!c.Closes) {
            EXPECT_TRUE(editor.isVisible());
            EXPECT_EQ(editor.edtName->text(), QLatin1String(c.Typed));
        }
    }
    TModalHub::SetQueued(false);
    TModalHub::Reset();
}

INSTANTIATE_TEST_SUITE_P(Engines, UserReportWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// The main window's user-report commands open the list once and a run window per report.
class UserReportCommandsTest : public TMainWindowFixture {
protected:
    // The base creates the company first, since the main window is opened on its folder. The
    // user-report commands are then connected to that window, before a test calls them.
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        ConnectUserReports(*Main);
    }
};

TEST_F(UserReportCommandsTest, ListOnceAndARunWindowPerReport)
{
    // The second call must find the list already open and not create another.
    Main->menUserReportsClick();
    Main->menUserReportsClick();
    int lists = 0;
    for (TForm* owned : Main->findChildren<TForm*>())
        lists += owned->Name() == QLatin1String("frmUserReportManager");
    EXPECT_EQ(lists, 1);

    // The reports get no lines: opening a run window needs only the name. POSITION is quoted
    // because it is also a word of SQL.
    Data->database->Execute(
        QStringLiteral("INSERT INTO USER_REPORTS (NAME, \"POSITION\") VALUES ('Margins', 1), "
                       "('Costs', 2)"));
    Main->OpenUserReport(QStringLiteral("Margins"));
    Main->OpenUserReport(QStringLiteral("Costs"));
    QStringList captions;
    for (TForm* owned : Main->findChildren<TForm*>())
        if (owned->Name() == QLatin1String("frmUserReport"))
            captions << owned->Caption();
    // Sorting makes the comparison independent of the order in which the main window holds its
    // child forms.
    captions.sort();
    EXPECT_EQ(captions, (QStringList{"Costs", "Margins"}));
}

} // namespace
