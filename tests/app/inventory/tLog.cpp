// The maintenance window on both engines through its handlers: the two modes, the re-calculation's
// refusals, a run on the company held alone (refused while another workstation has it), the data
// verification's questions and its hook, the memo's print table and the table scan's file.

#include "app/fDialog.h"
#include "inventory/fLog.h"
#include "inventory/uStockRecalc.h"
#include "platform/db/uDatabase.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/report/fReportPreview.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tDataFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace log_window_test {

// Each test gets a new maintenance window on a new session of the engine under test and calls its
// handlers directly or clicks its buttons. Messages are gathered in the base class's list, and
// questions are answered from a queue filled before the click. The program folder is an empty
// temporary one, so a test decides which files lie beside the program.
class LogWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        SetCountryFormatSettings(QStringLiteral("EE"));
        EngineWindowTest::SetUp();
        // When the base SetUp has stopped there is no company to open a window on; window stays
        // null, which TearDown allows for.
        if (Stopped())
            return;
        // Set before the window is made, because the window looks for "development.txt" there as
        // it is constructed.
        SetProgramFolderForTests(program.path());
        SetClockForTests(EncodeDate(2014, 6, 30) + EncodeTime(12, 0, 0, 0));
        UseEstonianRules();
        window = std::make_unique<TfrmLog>();
    }
    void TearDown() override
    {
        // The window goes first, while the session it works on is still there.
        window.reset();
        // The runner is global and a test's lambda refers to that test's locals, so it must not
        // stay set when a test ends early.
        DataVerificationRunner() = nullptr;
        ResetClockForTests();
        SetProgramFolderForTests({});
        EngineWindowTest::TearDown();
    }
    void Show(bool inventory)
    {
        // The label's text chooses the mode: "Inventory" for the re-calculation, empty for the
        // data verification. It has to be set before Show, which sets up the caption and the
        // fields from it.
        window->lblInventoryOrDataCheck->setText(inventory ? QStringLiteral("Inventory") : QString());
        window->Show();
    }
    // An empty memo gives a list with one empty line, so first() and last() can be used without
    // asking.
    QStringList Memo() const { return window->mem->toPlainText().split(u'\n'); }

    QTemporaryDir program;
    std::unique_ptr<TfrmLog> window;
};

TEST_P(LogWindowTest, TheModesAndTheStartDate)
{
    Show(true);
    EXPECT_EQ(window->Caption(), QStringLiteral("Inventory re-calculation"));
    // isHidden() asks for the widget's own state, whatever its parents' state is, so it tells a
    // field the mode has hidden from one that is merely not on screen.
    EXPECT_TRUE(window->chkCustomer->isHidden());
    EXPECT_FALSE(window->edtDate->isHidden());
    // The template's single active year.
    EXPECT_EQ(window->edtDate->text(), DateToStr(EncodeDate(2014, 1, 1)));
    // Nothing has run yet, so there is no log to print; a finished run enables the button.
    EXPECT_FALSE(window->btnPrint->isEnabled());
    window->Hide();

    Show(false);
    EXPECT_EQ(window->Caption(), QStringLiteral("Data Verification"));
    EXPECT_FALSE(window->chkCustomer->isHidden());
    EXPECT_TRUE(window->chkAccountMisuse->isHidden());
    EXPECT_TRUE(window->chkTestUser->isHidden());
    EXPECT_TRUE(window->edtDate->isHidden());

    // Esc closes only while Close is enabled.
    window->btnExit->setEnabled(false);
    // The handler is called directly, as the key would call it; with Close disabled it has to do
    // nothing, so that a window that may not be closed stays open.
    window->actCancelExecute();
    EXPECT_TRUE(window->Visible());
    window->btnExit->setEnabled(true);
    window->actCancelExecute();
    EXPECT_FALSE(window->Visible());
}

TEST_P(LogWindowTest, StartRefusesAndChangesNothing)
{
    Show(true);
    // The cases run in order on one company and one window, so rows added by one are still there
    // for the next; each Setup therefore also sets the date that leads to its own refusal.
    struct {
        const char* Name;
        std::function<void()> Setup;
        QString Message;
    } cases[] = {
        {"no date", [&] { window->edtDate->setText(QStringLiteral("32.13.2014")); },
         QStringLiteral("Invalid date")},
        {"an inactive year",
         [&] {
             // A start of 1 June 2013 lies within this period, so the date is valid and only the
             // year's inactive state is left to refuse it.
             Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE) values ('2013', "
                                         "'2013-01-01', '2013-12-31', 0)"));
             window->edtDate->setText(DateToStr(EncodeDate(2013, 6, 1)));
         },
         QLatin1String(StockRecalcText::InactiveYear)},
        {"an archived month",
         [&] {
             // The start is a month before the archived one, so it is not the start date itself
             // that is archived: re-calculating from 1 January would have to pass through
             // February.
             Db().Execute(
                 QStringLiteral("insert into ARCHIVES (PERIODSTART, PERIODEND) values ('2014-02-01', "
                                "'2014-02-28')"));
             window->edtDate->setText(DateToStr(EncodeDate(2014, 1, 1)));
         },
         QLatin1String(StockRecalcText::Archived)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        messages.clear();
        c.Setup();
        window->btnStartClick();
        // Exactly one message: the first refusal ends the attempt, and the later checks are not
        // reached.
        EXPECT_EQ(messages, QStringList{c.Message});
        EXPECT_FALSE(Memo().contains(QStringLiteral("Started")));
        // The user must be able to correct the date and press Start again.
        EXPECT_TRUE(window->btnStart->isEnabled());
    }
}

// A run on the company held alone: the moves made again, the items re-costed, and the company
// connected and shared again after it; while another workstation has the company it is refused.
TEST_P(LogWindowTest, ARunHoldsTheCompanyAlone)
{
    // The stock fields are zero although the opening balance is 4 pieces worth 10, so a run that
    // really re-costs the item can be told from one that was refused.
    Db().Execute(
        QStringLiteral("insert into ARTICLES (CODE, NAME, UNIT, TYPEID, METHODID, STOCKQUANTITY, "
                       "STOCKTOTAL, STOCKPRICE, LASTPURCHASEPRICE, BALANCEDATE, BALANCEQUANTITY, BALANCESUM) "
                       "values ('X', 'X', 'pcs', 1, 2, 0, 0, 0, 0, '2013-12-31', 4, 10)"));
    Show(true);
    {
        // Both ways of holding the company live only in this block; its end lets go of the company
        // before the second try.
        std::unique_ptr<TOtherProgram> other;
        TDatabase otherConnection;
        if (GetParam() == TCompanyEngine::File) {
            // With the file engine the company must be held by another process; with the server a
            // second connection is enough.
            other = std::make_unique<TOtherProgram>(session.Data()->DatabaseDirectory());
            // The other program reports "open" once it has the company; pressing Start before that
            // could find the company free.
            ASSERT_EQ(other->Output(), QStringLiteral("open"));
        } else {
            session.Connect(otherConnection);
        }
        window->btnStartClick();
        EXPECT_EQ(messages, QStringList{QLatin1String(StockRecalcText::OtherUser)});
        // Still 0 and not 4: the refusal came before any item was touched.
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select STOCKQUANTITY from ARTICLES where CODE = 'X'"))
                      .toDouble(),
                  0);
    }
    // Taking the company alone must not cost this window its own connection, even when the attempt
    // is refused.
    EXPECT_TRUE(Db().Connected());
    messages.clear();
    window->btnStartClick();
    EXPECT_EQ(messages, QStringList{});
    // Only the line's end is compared, as other text may stand before the word.
    EXPECT_TRUE(Memo().first().endsWith(QStringLiteral("Started")));
    EXPECT_TRUE(Memo().last().endsWith(QStringLiteral("Ended")));
    // The opening balance is dated before the start and there are no moves after it, so its sum,
    // 10, is the whole stock value.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select STOCKTOTAL from ARTICLES where CODE = 'X'")).toDouble(),
        10);
    EXPECT_TRUE(Db().Connected());
    // The marker must be given back after the run, or the company would not be shared again.
    EXPECT_FALSE(session.Data()->UpgradeMarkerHeld());
    EXPECT_TRUE(window->btnStart->isEnabled());
    EXPECT_TRUE(window->btnPrint->isEnabled());
    EXPECT_TRUE(window->barProgress->isHidden());
}

TEST_P(LogWindowTest, TheDataVerificationAsksThenRunsItsHook)
{
    Show(false);
    // No box is ticked, so the window stops before it asks anything; no answer is queued for this
    // click.
    window->btnStartClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(LogText::NoTask)});

    window->chkVendor->setChecked(true);
    // "No": nothing.
    messages.clear();
    // Queued before the click, because the question is modal and the click does not return until
    // it is answered.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // "No"
    window->btnStartClick();
    EXPECT_EQ(messages, QStringList{});
    // No run set: told, nothing changed.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // "Yes"
    // No runner is set at this point, so even a "Yes" ends in a message, and Start stays enabled.
    window->btnStartClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(LogText::VerificationMissing)});
    EXPECT_TRUE(window->btnStart->isEnabled());

    TDataVerificationTasks given;
    int runs = 0;
    // The lambda writes to this test's locals by reference, so it is taken away at the end, before
    // they go.
    DataVerificationRunner() = [&](const TDataVerificationTasks& tasks) {
        given = tasks;
        ++runs;
    };
    messages.clear();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // "Yes"
    window->btnStartClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(LogText::OtherUsersWarning)});
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(given.Vendor);
    // The tasks follow the boxes: only the vendor box was ticked.
    EXPECT_FALSE(given.Customer);
    // A finished verification leaves Start and the boxes disabled, unlike the refused attempts
    // above, which leave Start ready for another try.
    EXPECT_FALSE(window->btnStart->isEnabled());
    EXPECT_FALSE(window->chkVendor->isEnabled());
    // After the run: Close, Print and Preview are back.
    EXPECT_TRUE(window->btnExit->isEnabled());
    EXPECT_TRUE(window->btnPrint->isEnabled());
    EXPECT_TRUE(window->btnPreview->isEnabled());
    DataVerificationRunner() = nullptr;
}

TEST_P(LogWindowTest, AbortAsksFirst)
{
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // "No"
    window->btnAbortClick();
    // No run is going on here: the handler only sets a flag, and only after "Yes".
    EXPECT_FALSE(window->AbortRequested);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // "Yes"
    window->btnAbortClick();
    EXPECT_TRUE(window->AbortRequested);
}

// The memo to the print table: one row with the whole memo, none for an empty memo.
TEST_P(LogWindowTest, TheMemoToItsPrintTable)
{
    const auto rows = [&] {
        return Db().ExecuteScalar(QStringLiteral("select count(*) from memory.TEMP_LOG")).toInt();
    };
    window->Button1Click();
    // With an empty memo the table is there but without a row; the query itself would fail if the
    // table were missing.
    EXPECT_EQ(rows(), 0);
    window->mem->setPlainText(QStringLiteral("one\ntwo"));
    window->Button1Click();
    EXPECT_EQ(rows(), 1);
    // The line break must survive, as the memo is stored as one text and not as a row for each
    // line.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select MEMO from memory.TEMP_LOG")).toString(),
              QStringLiteral("one\ntwo"));
    // The preview is captioned as the window is, in either mode.
    for (const bool inventory : {true, false}) {
        Show(inventory);
        // Filled after Show, so the preview has a memo to print in both modes.
        window->mem->setPlainText(QStringLiteral("one\ntwo"));
        window->btnPreviewClick();
        TppPreview* preview = window->Report()->Preview();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->Caption(), window->Caption());
        // The caption must also be printed on the first page, not only stand on the preview
        // window.
        EXPECT_TRUE(preview->Pages().at(0).Texts().contains(window->Caption()));
        preview->Close();
        window->Hide();
    }
}

// The table scan: "Database is OK" on sound tables; broken rows written column by column into
// "error_log.txt", as the golden file holds them.
TEST_P(LogWindowTest, TheTableScanWritesItsFile)
{
    // Set up before the first click: it records what would be opened on the desktop, so no real
    // program starts.
    TDesktopOpenRecorder desktop;
    window->btnLabuClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(LogText::DatabaseOk)});
    EXPECT_TRUE(desktop.Targets().isEmpty());

    Db().Execute(
        QStringLiteral("insert into PAID (DEADLINE, INVOICEID, TOTALSUM, DOCDATE, BILLNR) values (NULL, 5, "
                       "12.5, '2014-03-04', 'A-1')"));
    // ENTRYID is NULL here, which is what makes this row a broken one; the next test sets it to 0
    // and the scan then finds nothing.
    Db().Execute(
        QStringLiteral("insert into BILLDETAILS (BILLID, DESCRIPTION, QUANTITY, PRICE, LSUM, ENTRYID) values "
                       "(3, 'Screws', 2, 1.25, 2.5, NULL)"));
    Db().Execute(
        QStringLiteral("insert into INVOICES (DOCDATE, TOTALSUM, BILLNR) values ('2014-03-04', 10, 'ok')"));
    messages.clear();
    window->btnLabuClick();
    EXPECT_EQ(messages, QStringList{});
    const QString path = QDir(session.Data()->PrivateFolder).filePath(QStringLiteral("error_log.txt"));
    // The file is opened once, after the scan, and not for each broken row. An assertion, because
    // the rest reads that file.
    ASSERT_EQ(desktop.Targets(), QStringList{path});
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Opened without Text mode, so the line ends are compared byte for byte.
    const QByteArray text = written.readAll();
    QFile golden(qEnvironmentVariable("ZOLBEK_SOURCE_DIR") +
                 QStringLiteral("/tests/app/inventory/golden/tableScan.txt"));
    // Only the file engine's run writes the golden, and it returns without comparing; the server's
    // run is still compared with it, so a difference between the engines shows even while
    // updating.
    if (qEnvironmentVariableIsSet("ZOLBEK_UPDATE_GOLDEN") && GetParam() == TCompanyEngine::File) {
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
        golden.write(text);
        return;
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    EXPECT_EQ(text.toStdString(), golden.readAll().toStdString());
}

// The scan as a developer reaches it: its button shows only with "development.txt" beside the program;
// a click writes "error_log.txt" anew (an earlier scan's file is replaced, not added to) and opens it,
// or, with nothing broken, says "Database is OK" and opens nothing.
TEST_P(LogWindowTest, TheTableScanRunsFromItsButtonInDeveloperMode)
{
    Show(true);
    EXPECT_TRUE(window->btnLabu->isHidden());
    // The flag file is looked for when the window is made, so the old window goes and a new one is
    // built once the file exists.
    window.reset();
    QFile flag(QDir(program.path()).filePath(QStringLiteral("development.txt")));
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    // The file is left empty: that it exists is enough.
    flag.close();
    window = std::make_unique<TfrmLog>();
    Show(true);
    ASSERT_TRUE(window->btnLabu->isVisible());

    const QString path = QDir(session.Data()->PrivateFolder).filePath(QStringLiteral("error_log.txt"));
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    // Longer than the new report, so if the file were written over without being emptied, a tail
    // of x's would be left for the check below to find.
    earlier.write(QByteArray(4000, 'x'));
    earlier.close();
    Db().Execute(
        QStringLiteral("insert into BILLDETAILS (BILLID, DESCRIPTION, QUANTITY, PRICE, LSUM, ENTRYID) values "
                       "(3, 'Screws', 2, 1.25, 2.5, NULL)"));
    TDesktopOpenRecorder desktop;
    // A real click on the button, where the test before called its handler: this also proves that
    // the two are connected.
    QTest::mouseClick(window->btnLabu, Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{});
    EXPECT_EQ(desktop.Targets(), QStringList{path});
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.startsWith(" ===BILLEDETAILS==== \r\nID = ")) << text.left(60).toStdString();
    EXPECT_TRUE(text.contains("\r\nDESCRIPTION = Screws\r\n"));
    EXPECT_TRUE(text.endsWith("\r\n\r\n\r\n\r\n")) << "two empty lines after the row, then the closing line";
    EXPECT_FALSE(text.contains("xxxx"));

    // 0 is enough to make the row sound, as the scan objects to the missing value and not to an
    // entry that does not exist.
    Db().Execute(QStringLiteral("update BILLDETAILS set ENTRYID = 0"));
    QTest::mouseClick(window->btnLabu, Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{QLatin1String(LogText::DatabaseOk)});
    // The recorder keeps the first opening, so an unchanged list means that the second click
    // opened nothing.
    EXPECT_EQ(desktop.Targets(), QStringList{path});
}

INSTANTIATE_TEST_SUITE_P(Engines, LogWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace log_window_test
