// The uploader's window on the offscreen platform: refusals at start, a run to its end, the report
// of a failed run, the cancel from the tray menu in a slow transfer, Zolbek's messages, the texts.
#include "platform/os/uMessages.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uTrayIcon.h"
#include "platform/ui/uUi.h"
#include "tests/support/tWaitFor.h"
#include "tests/uploader/tRuvikFixture.h"
#include "uploader/fCancelDialog.h"
#include "uploader/fErrorDialog.h"
#include "uploader/fRuvikMain.h"
#include "uploader/uRuvikTexts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QAction>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

// Drives the main window inside the test process, with the fixture's clock, sleeps that return at
// once and modal dialogs answered from a queue. Open builds the window, which either refuses and
// leaves its close timer running or starts an upload on a thread; RunEnds waits until that upload
// is over. The tests then compare the log, the status text, the queue file, the store's PUTs and
// the dialogs recorded by TModalHub. An answer has to be queued before the step that opens its
// dialog.
class RuvikWindowTest : public RuvikTest {
protected:
    void SetUp() override
    {
        RuvikTest::SetUp();
        // The tests count the dialogs in Shown() from zero, so whatever an earlier test left in
        // the hub has to go first.
        TModalHub::SetQueued(true);
        TModalHub::Reset();
    }
    void TearDown() override
    {
        // The window's Now hook reads this fixture's clock, and its queue lies in the fixture's
        // folders. Left to the member's destructor, it would outlive RuvikTest::TearDown.
        window.reset();
        TModalHub::Reset();
        RuvikTest::TearDown();
    }
    // May be called repeatedly in one test. The new window is fully constructed before the
    // assignment destroys the previous one, so both exist for a moment; a reference from an
    // earlier call is dead afterwards.
    TfrmVrenkTarkvaraBackupUploaderMain& Open(QStringList arguments = {QStringLiteral("vrenkzolbek"),
                                                                       QStringLiteral("1")})
    {
        TRuvikStart start;
        start.Arguments = arguments;
        start.ProgramFolder = program;
        start.QueueFolder = backup;
        start.Hooks.Sleep = [](int) {};
        start.Hooks.Now = [this] { return clock; };
        start.ResultShowMs = 0;
        window = std::make_unique<TfrmVrenkTarkvaraBackupUploaderMain>(start);
        return *window;
    }
    // Also true for a start that was refused, since no upload is running then. After a real run it
    // has to come before any check of the final status text.
    bool RunEnds()
    {
        return WaitForCondition([this] { return !window->Uploading(); });
    }

    std::unique_ptr<TfrmVrenkTarkvaraBackupUploaderMain> window;
};

TEST_F(RuvikWindowTest, RefusalsAtStartCloseWithoutAWindow)
{
    // The first two cases have a filled queue, so only their arguments can cause the refusal; the
    // last two have accepted arguments, so only the queue can. "vrenk" alone is refused, while
    // "vrenktolvar" passes the argument check and gets as far as the empty queue.
    struct TCase {
        const char* name;
        QStringList arguments;
        QByteArray queue;   // empty: no queue file
        const char* logged; // nullptr: nothing logged
    } cases[] = {
        {"no arguments", {}, "M|x.zip|1|EE|1\r\n", "Incorrect parameters for program, exit"},
        {"another product", {"vrenk", "1"}, "M|x.zip|1|EE|1\r\n", "Incorrect parameters for program, exit"},
        {"no queue file", {"VrenkZolbek", "1"}, {}, nullptr},
        {"empty lines only",
         {"vrenktolvar", "1"},
         "\r\n \r\n",
         "No items found in upload queue file, program exit"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder. Without this, the "no queue file" case would find the file
        // written for the case before it.
        QFile::remove(QueueFile());
        if (!c.queue.isEmpty())
            RuvikWriteFile(QueueFile(), c.queue);
        Open(c.arguments);
        EXPECT_FALSE(window->Uploading());
        EXPECT_FALSE(window->Visible());
        EXPECT_TRUE(window->CloseTimer->Enabled());
        EXPECT_EQ(window->CloseTimer->Interval(), 1000);
        if (c.logged) {
            ASSERT_FALSE(window->Log().isEmpty());
            EXPECT_TRUE(window->Log().last().endsWith(QLatin1String(c.logged)))
                << window->Log().last().toStdString();
            EXPECT_TRUE(window->Log().last().startsWith(QStringLiteral("[10.06.2024 12:00] ")));
        } else {
            EXPECT_TRUE(window->Log().isEmpty());
        }
        int closed = 0;
        QObject::connect(window.get(), &TfrmVrenkTarkvaraBackupUploaderMain::Closed, [&] { ++closed; });
        // Runs the timer's handler directly instead of waiting out the 1000 ms. That one call must
        // emit Closed once, allow closing and leave the interval at 10000.
        window->CloseTimer->Fire();
        EXPECT_EQ(closed, 1);
        EXPECT_TRUE(window->MayClose());
        EXPECT_EQ(window->CloseTimer->Interval(), 10000);
    }
    // The window is still that of the last case, so this checks the product number that
    // "vrenktolvar" gives.
    EXPECT_EQ(window->ProductNumber(), 1);
}

// Without an upload address nothing can go: a failed run, whose error dialog with the log shows
// when the window was asked for, and in the tray mode only the log.
TEST_F(RuvikWindowTest, NoEndpointInTheSettingsIsAFailedRunThatSaysSo)
{
    // The host is in the allowed list, but the address is http. It is therefore dropped with its
    // own log line, which leaves no endpoint at all and leads to the second message, checked below
    // as the last one.
    WriteSettings(QStringLiteral("UploadEndpoint1=http://localhost/sign\nUploadHosts=localhost\n"));
    Queue(QStringLiteral("Firma"), 0);
    for (const char* mode : {"1", "0"}) {
        SCOPED_TRACE(mode);
        TModalHub::Reset();
        // The dialog already appears inside Open, so its answer must be waiting by then. With mode
        // "0" the answer has to stay unused.
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        Open({QStringLiteral("vrenkzolbek"), QLatin1String(mode)});
        EXPECT_FALSE(window->Uploading());
        EXPECT_TRUE(window->RunFailed());
        EXPECT_TRUE(window->CloseTimer->Enabled());
        EXPECT_TRUE(window->Log().join('\n').contains(
            QStringLiteral("not an https address, not used: http://localhost/sign")));
        EXPECT_TRUE(window->Log().last().endsWith(
            QStringLiteral("No upload endpoint in the settings (sets.ini, [Online]), program exit")));
        const QList<TModalRequest> shown = TModalHub::Shown();
        if (QLatin1String(mode) == QLatin1String("1")) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0].FormName, "frmErrorDialog");
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
        EXPECT_NE(window->StatusText(), QStringLiteral("Üleslaadimine õnnestunult tehtud!"));
        // The failed run leaves the entry in the file, which is also why one Queue call serves
        // both passes of the loop.
        EXPECT_EQ(FileLines().size(), 1);
    }
}

TEST_F(RuvikWindowTest, ARunToItsEndShowsSuccessAndCloses)
{
    Queue(QStringLiteral("Firma"), 0);
    Open();
    EXPECT_TRUE(window->Visible());
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(window->StatusText(), QStringLiteral("Üleslaadimine õnnestunult tehtud!"));
    EXPECT_TRUE(window->FileText().isEmpty());
    EXPECT_FALSE(window->ProgressBar->isVisible());
    EXPECT_TRUE(
        window->Log().last().endsWith(QStringLiteral("* Upload thread finished (WM_UPLOAD_FINISHED)")));
    EXPECT_TRUE(TModalHub::Shown().isEmpty());
    EXPECT_TRUE(FileLines().isEmpty());
    EXPECT_EQ(store->Puts().size(), 2);
    // Closing by the close box only hides until the close timer allows it.
    EXPECT_TRUE(window->CloseTimer->Enabled());
    int closed = 0;
    // Connected before Close, so that a Closed signal sent too early would be counted. The count
    // must stay 0 after Close and become 1 only when the timer fires.
    QObject::connect(window.get(), &TfrmVrenkTarkvaraBackupUploaderMain::Closed, [&] { ++closed; });
    window->Close();
    EXPECT_EQ(closed, 0);
    window->CloseTimer->Fire();
    EXPECT_EQ(closed, 1);
}

TEST_F(RuvikWindowTest, AFailedRunShowsTheErrorDialogWithTheLog)
{
    store->NoDigestPuts = 100;
    Queue(QStringLiteral("Firma"), 0);
    // The callback gets the live dialog while it is open, and its return value becomes the
    // dialog's result. It is queued before Open because the dialog comes up on its own when the
    // run fails. The button is found by its object name, so renaming "btnShowLog" breaks this
    // test.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto* button = form.findChild<QPushButton*>(QStringLiteral("btnShowLog"));
        button->click();
        EXPECT_EQ(button->text(), QStringLiteral("Peida lisainfo"));
        EXPECT_EQ(form.height(), 400);
        // The second click must fold the log away again and bring back the first caption, so the
        // button is a toggle.
        button->click();
        EXPECT_EQ(button->text(), QStringLiteral("Näita lisainfot"));
        return mrOk;
    }));
    Open();
    ASSERT_TRUE(RunEnds());
    const QList<TModalRequest> shown = TModalHub::Shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].FormName, "frmErrorDialog");
    EXPECT_TRUE(window->RunFailed());
    EXPECT_NE(window->StatusText(), QStringLiteral("Üleslaadimine õnnestunult tehtud!"));
    EXPECT_TRUE(window->CloseTimer->Enabled());
    EXPECT_EQ(FileLines().size(), 1);
}

TEST_F(RuvikWindowTest, CancelInASlowUploadEndsInASecondWithTheThreadJoined)
{
    store->SlowPut = true;
    Queue(QStringLiteral("Firma"), 0);
    Open();
    // The cancel has to meet a transfer in progress. Without this wait it could come before the
    // store has seen a PUT, and the abort of a running request would go untested.
    ASSERT_TRUE(WaitForCondition([this] { return !store->Puts().isEmpty(); }));
    // "Ei" keeps the upload going.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btnNo")));
    window->mnuCancelUploadsClick();
    EXPECT_TRUE(window->Uploading());
    EXPECT_FALSE(window->Cancelled());

    // Queued only after the first question was answered "Ei", so the second click on the menu gets
    // the "Jah" button.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btnYes")));
    QElapsedTimer took;
    took.start();
    window->mnuCancelUploadsClick();
    // The PUT is slow, so a return within a second shows that the transfer was aborted and not
    // waited out. A wait of 0 ms in the next check succeeds only if the thread has already ended.
    EXPECT_LT(took.elapsed(), 1000);
    EXPECT_TRUE(window->WaitForThread(0)) << "the thread has ended when the handler returns";
    EXPECT_TRUE(window->Cancelled());
    // Entry 0 is the question answered with "Ei", entry 1 the one answered with "Jah". With
    // value() a missing second dialog fails the comparison instead of stopping on a bad index.
    EXPECT_EQ(TModalHub::Shown().value(1).FormName, "frmCancelDialog");
    EXPECT_TRUE(window->Log().join('\n').contains(QStringLiteral("Backup file upload CANCELLED by user!")));
    // The thread's end alone does not settle the window. The status text is read only after
    // Uploading() has turned false as well.
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(window->StatusText(), QStringLiteral("Üleslaadimine katkestatud"));
    EXPECT_EQ(TModalHub::Shown().size(), 2) << "no error dialog after a cancel";
    EXPECT_EQ(FileLines().size(), 1) << "the entry stays queued";
    EXPECT_TRUE(window->CloseTimer->Enabled());
}

TEST_F(RuvikWindowTest, ZolbeksStopMessageAbortsAndClosesWithoutAQuestion)
{
    store->SlowPut = true;
    Queue(QStringLiteral("Firma"), 0);
    Open({QStringLiteral("vrenkzolbek"), QStringLiteral("0")});
    // Tray only; without a tray the window is the only sign of the uploader.
    EXPECT_EQ(window->Visible(), !TTrayIcon::Available());
    ASSERT_TRUE(WaitForCondition([this] { return !store->Puts().isEmpty(); }));
    // Zolbek's stop waits for the handler, which waits for the thread.
    const TMessageResult stop =
        SendMessageToClass(QLatin1String(RuvikWindowClass), RuvikStopMessage, 0, 0, 10000);
    EXPECT_TRUE(stop.Delivered());
    EXPECT_TRUE(window->StopRequested());
    EXPECT_TRUE(window->WaitForThread(0));
    ASSERT_TRUE(RunEnds());
    // Covers both dialogs: neither the cancel question nor the error report may appear, though the
    // upload was broken off.
    EXPECT_TRUE(TModalHub::Shown().isEmpty());
    EXPECT_TRUE(window->CloseTimer->Enabled());
    EXPECT_EQ(FileLines().size(), 1);
}

TEST_F(RuvikWindowTest, ShowMessageAndTrayMenuWithoutAnUpload)
{
    // No queue file exists, so this start is refused and the window stays hidden whether or not
    // there is a tray. The message below must still be able to show it.
    Open({QStringLiteral("vrenkzolbek"), QStringLiteral("0")});
    EXPECT_FALSE(window->Visible());
    EXPECT_TRUE(PostMessageToClass(QLatin1String(RuvikWindowClass), RuvikShowMessage).Delivered());
    // The message was posted, so it is handled only once events are processed. Checking Visible()
    // straight after the post would be too early.
    ASSERT_TRUE(WaitForCondition([this] { return window->Visible(); }));
    window->mnuCancelUploadsClick(); // nothing runs: no question
    EXPECT_TRUE(TModalHub::Shown().isEmpty());
    // Cancel counts as given even with nothing to stop: the flag is set and the close timer runs,
    // only the question is left out.
    EXPECT_TRUE(window->Cancelled());
    EXPECT_TRUE(window->CloseTimer->Enabled());
}

TEST_F(RuvikWindowTest, LanguageFileReplacesTextsByKeyWithoutCase)
{
    // One entry for each rule: a key in lower case, a key in upper case, and a key with an empty
    // value. MNU_SHOWINFO is left out, so its built-in text must remain.
    RuvikWriteFile(program + QStringLiteral("uploader.ini"),
                   "[lang]\r\ncpt_main=Backup upload\r\nMNU_CLOSE=Close\r\nBTN_HIDE_INFO=\r\n");
    // With "enableuploadlog.txt" beside the program every log line goes to "uplog.log" as well.
    RuvikWriteFile(program + QStringLiteral("enableuploadlog.txt"), {});
    // A queue with only an empty line ends the start with a single log line. That lets the whole
    // log file be compared byte for byte, including its time stamp and line end.
    RuvikWriteFile(QueueFile(), "\r\n");
    Open({QStringLiteral("vrenkzolbek"), QStringLiteral("1")});
    EXPECT_EQ(RuvikReadFile(backup + QStringLiteral("uplog.log")),
              "[10.06.2024 12:00] No items found in upload queue file, program exit\r\n");
    EXPECT_EQ(window->Caption(), QStringLiteral("Backup upload"));
    EXPECT_EQ(window->mnuCancelUploads->text(), QStringLiteral("Close"));
    EXPECT_EQ(window->btnHide->text(), QStringLiteral("Peida info"))
        << "an empty value keeps the built-in text";
    EXPECT_EQ(window->mnuShowUploaderWindow->text(), QStringLiteral("Näita infot"));
    EXPECT_EQ(window->StatusText(), QStringLiteral("Ei ole ühendatud"));
}

// The installation's "uploader.ini", as the build places it beside the program: every window and
// dialog of Ruvik in English, no key left at its Estonian built-in text.
TEST_F(RuvikWindowTest, TheShippedLanguageFileSpeaksEnglish)
{
    // The file comes from the build's output folder, not from a text in this test, so a key
    // missing there fails here.
    const QString shipped =
        QDir(qEnvironmentVariable("ZOLBEK_BIN_DIR")).filePath(QStringLiteral("uploader.ini"));
    ASSERT_TRUE(QFile::copy(shipped, program + QStringLiteral("uploader.ini"))) << shipped.toStdString();
    const TRuvikTexts texts(program);
    // The keys are listed by hand and not read from TRuvikTexts, so a text added there is covered
    // only once its key is added here. A translation spelled exactly like the built-in text would
    // fail as well.
    for (const char* key : {"CPT_MAIN",
                            "BTN_HIDE_INFO",
                            "MNU_SHOWINFO",
                            "MNU_CLOSE",
                            "LBL_TRAY_HINT",
                            "LBL_STATUS_NOT_CONNECTED",
                            "LBL_STATUS_SUCCESS",
                            "LBL_STATUS_TERMINATING",
                            "LBL_STATUS_TERMINATED",
                            "LBL_STATUS_FILE_UPLOADING",
                            "LBL_STATUS_WAITING_CONNECTION",
                            "LBL_STATUS_WAITING_RESPONSE",
                            "LBL_STATUS_AUTHENTING",
                            "LBL_STATUS_WAITING_AUTH_RESPONSE",
                            "LBL_STATUS_TERM_MORE",
                            "LBL_STATUS_OPENING_FILE",
                            "CPT_CANCELDIALOG",
                            "BTN_YES",
                            "BTN_NO",
                            "LBL_CANCEL1",
                            "LBL_CANCEL2",
                            "LBL_CANCEL3",
                            "LBL_ERROR1",
                            "LBL_ERROR2",
                            "BTN_SHOWMOREINFO",
                            "BTN_HIDEMOREINFO",
                            "BTN_CLOSE"})
        EXPECT_NE(texts.Text(QLatin1String(key)), TRuvikTexts::Default(QLatin1String(key))) << key;

    // With no entry to upload the window keeps its first status text, which is compared below as
    // "Not connected".
    RuvikWriteFile(QueueFile(), "\r\n");
    Open();
    EXPECT_EQ(window->Caption(), QStringLiteral("Vrenk backup upload"));
    EXPECT_EQ(window->btnHide->text(), QStringLiteral("Hide info"));
    EXPECT_EQ(window->mnuShowUploaderWindow->text(), QStringLiteral("Show info"));
    EXPECT_EQ(window->mnuCancelUploads->text(), QStringLiteral("Close"));
    EXPECT_EQ(window->StatusText(), QStringLiteral("Not connected"));

    // Both dialogs are built directly from the texts and never run as modal, so no answers are
    // queued for them.
    const TfrmCancelDialog cancel(texts);
    EXPECT_EQ(cancel.Caption(), QStringLiteral("Stop the backup upload?"));
    EXPECT_EQ(cancel.btnYes->text(), QStringLiteral("Yes"));
    EXPECT_EQ(cancel.btnNo->text(), QStringLiteral("No"));
    TfrmErrorDialog error(texts, {QStringLiteral("[10.06.2024 12:00] Upload failed")});
    EXPECT_EQ(error.lblError1->text(), QStringLiteral("The backup upload ran into problems"));
    EXPECT_EQ(error.btnShowLog->text(), QStringLiteral("Show more info"));
    // Calls the handler itself and goes through both states, since each caption comes from a key
    // of its own: BTN_HIDEMOREINFO when the log is open, BTN_SHOWMOREINFO when it is folded.
    error.btnShowLogClick();
    EXPECT_EQ(error.btnShowLog->text(), QStringLiteral("Hide more info"));
    error.btnShowLogClick();
    EXPECT_EQ(error.btnShowLog->text(), QStringLiteral("Show more info"));
    EXPECT_EQ(error.btnClose->text(), QStringLiteral("Close"));
}
