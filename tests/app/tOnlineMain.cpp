// The main window's online services on the offscreen platform: the version check's thread and its
// end, the channel's links and their clicks, the manual check's messages, the error window and the
// report it lets go, the mailer's question, and a close that ends the threads.

#include "app/fError.h"
#include "app/uCrashReport.h"
#include "app/uInfoChannel.h"
#include "app/uMailerHandOver.h"
#include "app/uOnlineThreads.h"
#include "platform/db/uDatabase.h"
#include "platform/os/uProcess.h"
#include "platform/ui/uRibbon.h"
#include "tMainFixture.h"
#include "tOnlineFixture.h"
#include "tests/platform/net/tNetServers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>

namespace {

// Builds one message in the channel file's form. The version range takes in the program version
// the tests run with, so the message is not filtered out. The colour has red in its lowest byte:
// 0000FF is expected as pure red on the link, not blue.
QByteArray ChannelBlock(const char* id, const char* url)
{
    return QByteArray("<MESSAGE>\nID=") + id + "\nVERSION=2000.001-2099.999\nTITLE=Title " + id +
           "\nCOLOR=0000FF\nURL=" + url + "\n</MESSAGE>\n";
}

class OnlineMainTest : public TMainWindowFixture {
protected:
    // The base fixture comes first, since the company's folder is needed to make the window. The
    // window is built here without ConnectOnlineServices, so the tests call the online routines
    // themselves.
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        Main->SetPlacementFile(Main->PrivateFolder + QStringLiteral("zolbek.ini"));
        // The channel's address of the language table points at the test's server, never outside.
        ASSERT_NE(DataModule->LanguageDatabase, nullptr);
        // An UPDATE of a row that isn't there changes nothing and reports no error, so the address
        // is read back below before a test may go on.
        for (const auto& [key, value] : {std::pair{"URL_INFOCHANNEL_MAIN", Server.Url("/channel/")},
                                         std::pair{"INFOCHANNEL_FILENAME", QStringLiteral("ichannel.txt")}})
            DataModule->LanguageDatabase->Execute(
                QStringLiteral("UPDATE LANGUAGE SET Translated = ? WHERE Form = '#SYSTEM#' AND Original = ?"),
                {value, QLatin1String(key)});
        TProgramVersionInfo info;
        Main->GetProgramVersionInfo(info);
        // Stops the test here if the redirection did not take hold; otherwise a check could go to
        // the address the language table came with.
        ASSERT_EQ(info.IChnAddress, Server.Url("/channel/ichannel.txt"));
        // An empty answer for tests that don't care about the channel. A test that does sets the
        // route again with its own block.
        Server.SetRoute("/channel/ichannel.txt", {});
    }
    void TearDown() override
    {
        // Removes a handler that a test may have left installed, before the base fixture takes
        // down what it could refer to.
        SetCrashHandler({});
        TMainWindowFixture::TearDown();
    }
    // Writes sets.ini anew each time, so a second call replaces the first one's settings. CaFile
    // is put in every time, because without it the clients would not trust the test server's
    // certificate. The argument holds whole lines, each with its own line end, that fall under
    // [Online].
    void WriteSettings(const QByteArray& online)
    {
        QFile file(ProgramDir() + QStringLiteral("sets.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Online]\nCaFile=" + Certificate.CertFile().toUtf8() + "\n" + online);
    }
    // A failed ASSERT leaves only this helper; the calling test goes on.
    void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringList UpdaterArgs()
    {
        const QString path = ProgramDir() + QStringLiteral("drolm.args");
        QElapsedTimer timer;
        timer.start();
        while (!QFile::exists(path) && timer.elapsed() < 10000)
            QThread::msleep(20);
        QFile file(path);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   : QStringList();
    }
    // The channel's store with message A shown on the bottom link.
    void ShowOneMessage(const char* url)
    {
        // The file is put straight into the private folder, as if a check had just fetched it, so
        // no download is needed. StartInformationChannel processes it on a thread, and the link
        // may be looked at only after WaitIdle. A single message lands on link 5, the bottom one.
        WriteFile(Main->PrivateFolder + QStringLiteral("ichannel.txt"), ChannelBlock("A", url));
        Main->StartInformationChannel();
        ASSERT_TRUE(Main->OnlineThreads()->WaitIdle(10000));
        ASSERT_TRUE(Main->IChnLabel(5)->isVisibleTo(Main.get()));
    }

    // Must stay above Server, whose initializer takes its address; the order also keeps it alive
    // until the server is gone.
    TTestCertificate Certificate;
    THttpTestServer Server{QByteArray(), 0, &Certificate};
};

TEST_F(OnlineMainTest, ANewerVersionStartsTheUpdaterAndTheChannelShowsItsMessagesAfterwards)
{
    WriteSettings("UpdateBaseAddress=" + Server.Url("/update/").toUtf8() + "\n");
    // The updater has to be in the program folder under this name before the check starts.
    ASSERT_TRUE(QFile::copy(QStringLiteral(RECORD_ARGS_PROGRAM), ProgramDir() + QStringLiteral("drolm")));
    // The version file is named after the country, here ee, and 2099.001 is later than any version
    // the tests run with.
    Server.SetRoute("/update/zolbek_ee.txt", "[Zolbek]\nVersion=2099.001\n");
    Server.SetRoute("/channel/ichannel.txt", ChannelBlock("A", "https://news.test/a"));
    std::vector<int> uploaderStarts;
    // Records starts instead of making them, so the test can show that a pending update holds the
    // uploader back.
    Main->StartHooks.StartUploaderProgram = [&](int flag) { uploaderStarts.push_back(flag); };
    // Switched off first, so that finding it enabled below proves the check did it.
    Main->Command(QStringLiteral("VersiooniUuendamine"))->SetEnabled(false);

    Main->StartVersionCheck();
    ASSERT_TRUE(Main->OnlineThreads()->WaitIdle(20000));
    EXPECT_TRUE(Main->UpdatePending);
    // The second argument is the package beside the version file: the same base address and
    // country, with zip for txt.
    EXPECT_EQ(UpdaterArgs(), (QStringList{"hidden", Server.Url("/update/zolbek_ee.zip")}));
    EXPECT_TRUE(uploaderStarts.empty()); // not while an update waits
    EXPECT_TRUE(Main->Command(QStringLiteral("VersiooniUuendamine"))->Enabled());
    // The channel file came with the check and was processed after it: the file is gone, its checksum
    // kept, its message shown.
    EXPECT_FALSE(QFileInfo::exists(Main->PrivateFolder + QStringLiteral("ichannel.txt")));
    // An MD5 sum as hexadecimal text: 16 bytes give 32 characters.
    EXPECT_EQ(Main->IChnTxtFileMD5sum().size(), 32);
    QLabel* bottom = Main->IChnLabel(5);
    EXPECT_TRUE(bottom->isVisibleTo(Main.get()));
    EXPECT_EQ(bottom->text(), QStringLiteral("Title A"));
    EXPECT_TRUE(bottom->font().bold());
    EXPECT_EQ(bottom->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_FALSE(Main->IChnLabel(4)->isVisibleTo(Main.get()));
}

TEST_F(OnlineMainTest, AClickOpensOnlyWebAddressesAndMarksTheMessageRead)
{
    ShowOneMessage("https://news.test/a");
    // Made before the click, so that the opening is recorded and no browser is started.
    TDesktopOpenRecorder opened;
    Main->IChnLabelClick(Main->IChnLabel(5));
    EXPECT_EQ(opened.Targets(), QStringList{"https://news.test/a"});
    EXPECT_FALSE(Main->IChnLabel(5)->font().bold());
    // The click must also reach the store on disk, where state 2 is a read message. For an empty
    // list value(0) gives a default row, so a missing message fails the comparison instead of
    // reading past the end.
    QList<TIChnRow> rows;
    ASSERT_TRUE(LoadChannelStore(Main->PrivateFolder + QStringLiteral("ichannel.msg"), rows));
    EXPECT_EQ(rows.value(0).State, 2);
    // A hidden link is no message.
    Main->IChnLabelClick(Main->IChnLabel(1));
    EXPECT_EQ(opened.Targets().size(), 1);
}

TEST_F(OnlineMainTest, ALinkToAnythingButTheWebIsNotOpened)
{
    ShowOneMessage("file:///etc/passwd");
    TDesktopOpenRecorder opened;
    Main->IChnLabelClick(Main->IChnLabel(5));
    EXPECT_TRUE(opened.Targets().isEmpty());
    // The message still counts as read, though nothing was opened.
    EXPECT_FALSE(Main->IChnLabel(5)->font().bold());
}

TEST_F(OnlineMainTest, ADamagedStoreLeavesTheLinksAsTheyWere)
{
    ShowOneMessage("https://news.test/a");
    // Cuts the store off in the middle of a row, so that it can't be loaded. The links must then
    // keep what the last good load gave them, not go blank.
    WriteFile(Main->PrivateFolder + QStringLiteral("ichannel.msg"), "{\"format\":1,\"rows\":[{");
    Main->ShowChannelMessages(false);
    EXPECT_TRUE(Main->IChnLabel(5)->isVisibleTo(Main.get()));
    EXPECT_EQ(Main->IChnLabel(5)->text(), QStringLiteral("Title A"));
}

TEST_F(OnlineMainTest, TheManualCheckSaysWhatItFound)
{
    // The answer has to be queued before the call, because the check opens its message modally and
    // returns only after it is answered. The three steps that follow go from no update address,
    // through an address with neither version file nor updater in place, to a complete set-up with
    // the program's own version on the server.
    TModalHub::QueueAnswer(mrOk);
    Main->ZolbekVersionUpdate();
    EXPECT_EQ(TModalHub::ShownTexts(),
              QStringList{"Checking for updates is not set up in this installation"});

    WriteSettings("UpdateBaseAddress=" + Server.Url("/update/").toUtf8() + "\n");
    // Forgets the texts shown so far; the comparison below expects exactly one.
    TModalHub::Reset();
    TModalHub::QueueAnswer(mrOk);
    Main->ZolbekVersionUpdate();
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{"Update failed. Please re-install the program"});

    ASSERT_TRUE(QFile::copy(QStringLiteral(RECORD_ARGS_PROGRAM), ProgramDir() + QStringLiteral("drolm")));
    Server.SetRoute("/update/zolbek_ee.txt", "[Zolbek]\nVersion=" + QByteArray(TData::ProgramVersion) + "\n");
    TModalHub::Reset();
    TModalHub::QueueAnswer(mrOk);
    Main->ZolbekVersionUpdate();
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{"You are using the latest version"});
    EXPECT_FALSE(Main->UpdatePending);
}

TEST_F(OnlineMainTest, CloseDuringADownloadEndsTheThread)
{
    // The connection is made but the TLS greeting never comes, so the download hangs until
    // something ends it.
    TSilentServer silent;
    ASSERT_NE(silent.Port(), 0);
    WriteSettings(
        QStringLiteral("UpdateBaseAddress=https://localhost:%1/update/\n").arg(silent.Port()).toUtf8());
    Main->StartVersionCheck();
    // Gives the thread time to reach the silent server; the count of 1 shows it is still waiting
    // there when Close is called.
    QThread::msleep(300);
    EXPECT_EQ(Main->OnlineThreads()->Running(), 1);
    EXPECT_TRUE(Main->Close());
    // Close has to stop and wait for the thread itself: there is no WaitIdle here to help it.
    EXPECT_EQ(Main->OnlineThreads()->Running(), 0);
}

class ErrorWindowTest : public OnlineMainTest {
protected:
    void SetUp() override
    {
        OnlineMainTest::SetUp();
        Error = std::make_unique<TfrmError>();
        // The flag is a text, not a bool. It is set only after both windows have been made.
        DataModule->lblAreAllFormsCreated = QStringLiteral("True");
    }
    void TearDown() override
    {
        // The error window goes before the base fixture takes down the rest.
        Error.reset();
        OnlineMainTest::TearDown();
    }
    std::unique_ptr<TfrmError> Error;
};

TEST_F(ErrorWindowTest, SendingShowsTheReportFirstAndSendsExactlyThat)
{
    // A mail server that offers STARTTLS with the test's certificate, which the client trusts
    // through the CaFile that WriteSettings puts in.
    TSmtpServerOptions options;
    options.OfferStartTls = true;
    options.AuthMechanisms = {QStringLiteral("PLAIN")};
    options.Certificate = &Certificate;
    TSmtpTestServer smtp(options);
    WriteSettings(QStringLiteral("CrashReportMailbox=errors@maker.test\nCrashReportServer=localhost\n"
                                 "CrashReportPort=%1\nCrashReportUser=user\nCrashReportPassword=secret\n")
                      .arg(smtp.Port())
                      .toUtf8());
    QString details;
    // Runs while the error window is open, which happens inside ExceptionNotify below, so it has
    // to be queued first. The text is copied out to be checked after the window has closed.
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& window = static_cast<TfrmError&>(form);
        details = window.cxMemo1->toPlainText();
        EXPECT_FALSE(window.Close()); // the window-close command does not close it
        EXPECT_TRUE(window.lblAdditionalInformation->isHidden());
        window.btnSee->click();
        EXPECT_EQ(window.height(), TfrmError::DetailsShownHeight);
        window.btnSend->click();
        return mrNone;
    }));
    Main->lblInvoiceErrorForFMJ = QStringLiteral("Error"); // even so, the window shows
    Main->ExceptionNotify({QStringLiteral("EOops"), QStringLiteral("Something broke"), 0, false});
    // The mark set above neither holds the window back nor outlives the call.
    EXPECT_TRUE(Main->lblInvoiceErrorForFMJ.isEmpty());
    ASSERT_EQ(TModalHub::Shown().size(), 1);
    EXPECT_EQ(TModalHub::Shown()[0].FormName, QStringLiteral("frmError"));
    EXPECT_TRUE(details.startsWith(QLatin1String("Something broke\n\nDatabase: ")));
    EXPECT_TRUE(details.contains(QLatin1String("Version number: ") + QLatin1String(TData::ProgramVersion)));
    ASSERT_EQ(smtp.Messages().size(), 1);
    const QByteArray mail = smtp.Messages()[0];
    // The error's message becomes the subject, and the report's text is in the body. The password
    // from the settings must not be anywhere in the mail.
    EXPECT_TRUE(mail.contains("Subject: Something broke"));
    EXPECT_TRUE(mail.contains("Version number: 2014"));
    EXPECT_FALSE(mail.contains("secret"));

    // The next error opens with the details hidden; Close sends nothing.
    TModalHub::Reset();
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& window = static_cast<TfrmError&>(form);
        // The details opened for the first error must not stay open for the second.
        EXPECT_EQ(window.height(), TfrmError::DetailsHiddenHeight);
        EXPECT_FALSE(window.lblAdditionalInformation->isHidden()); // a file the program could not use
        window.Action1Execute();                                   // Ctrl+Alt+C
        EXPECT_FALSE(window.IsModal());
        return mrNone;
    }));
    Main->ExceptionNotify({QStringLiteral("EEngineError"), QStringLiteral("readonly"), 8, false});
    // Still the one mail from the first error.
    EXPECT_EQ(smtp.Messages().size(), 1);
}

TEST_F(ErrorWindowTest, SignalsAndKnownErrorsShowNoErrorWindow)
{
    {
        // The guard works for its block only. No answer is queued here, because no window may
        // open.
        TCrashSignalGuard guard(TCrashSignal::DisableException);
        Main->ExceptionNotify({QStringLiteral("EOops"), QStringLiteral("swallowed"), 0, false});
    }
    {
        // Under this signal a conversion error is shown as a plain message with its own text.
        TCrashSignalGuard guard(TCrashSignal::DateError);
        TModalHub::QueueAnswer(mrOk);
        Main->ExceptionNotify(
            {QStringLiteral("EConvertError"), QStringLiteral("'x' is not a valid date"), 0, false});
    }
    // Code 10 leads to the lost connection message, while the same exception class with code 8
    // opened the error window in the test above.
    TModalHub::QueueAnswer(mrOk);
    Main->ExceptionNotify({QStringLiteral("EEngineError"), QStringLiteral("disk I/O error"), 10, false});
    // Two texts for three errors: the swallowed one left nothing.
    EXPECT_EQ(TModalHub::ShownTexts(),
              (QStringList{"'x' is not a valid date",
                           "Connection to the database lost. Please restart the program to "
                           "try again"}));
    for (const TModalRequest& r : TModalHub::Shown())
        EXPECT_NE(r.FormName, QStringLiteral("frmError"));
}

TEST_F(OnlineMainTest, TheMailerIsAskedThroughTheButtonDialogAndSentInvoicesRefreshTheList)
{
    // Declared before the endpoint, whose handler reads it by reference. State 1 is a mailer that
    // is sending, so a question has to come.
    int state = 1;
    TMessageEndpoint mailer(QLatin1String(MailerWindowClass), [&](unsigned msg, qintptr, qintptr) -> qintptr {
        return msg == MailerQueryMessage ? state : 0;
    });
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // "No"
    EXPECT_FALSE(Main->ConfirmStopMailing(StopForCompanyChange));
    ASSERT_EQ(TModalHub::Shown().size(), 1);
    EXPECT_EQ(TModalHub::Shown()[0].Title, QStringLiteral("Confirmation..."));
    EXPECT_TRUE(TModalHub::Shown()[0].Text.startsWith(QLatin1String("E-mailing invoices is in progress.")));

    int refreshed = 0;
    Main->InvoiceListRefresh = [&] { ++refreshed; };
    // Counts once. The second call, made while the program is closing, must leave the list alone.
    Main->WMInvoicesSent();
    ProgramClosing = true;
    Main->WMInvoicesSent();
    // The flag is shared with the rest of the program, so it is put back for the tests that
    // follow.
    ProgramClosing = false;
    EXPECT_EQ(refreshed, 1);
}

TEST_F(OnlineMainTest, TheStatisticsGoOutOnceUnlessSwitchedOff)
{
    DataModule->LanguageDatabase->Execute(
        QStringLiteral(
            "UPDATE LANGUAGE SET Translated = ? WHERE Form = '#SYSTEM#' AND Original = 'URL_STATS'"),
        {Server.Url("/stats")});
    WriteSettings({}); // the test's certificate
    // An empty file is enough; its presence switches the statistics off, and no thread may be
    // started.
    WriteFile(ProgramDir() + QStringLiteral("nostats.txt"), {});
    Main->WMSendStats();
    EXPECT_EQ(Main->OnlineThreads()->Running(), 0);
    QFile::remove(ProgramDir() + QStringLiteral("nostats.txt"));
    Main->WMSendStats();
    ASSERT_TRUE(Main->OnlineThreads()->WaitIdle(10000));
    // One request in all, so the call made with the marker in place sent nothing.
    ASSERT_EQ(Server.Requests().size(), 1);
    EXPECT_TRUE(Server.Requests()[0].Path.startsWith("/stats?p2=")) << Server.Requests()[0].Path.constData();
    // With no other language chosen, country (p5) and language (p6) are both EE.
    EXPECT_TRUE(Server.Requests()[0].Path.contains("&p3=A&p5=EE&p6=EE&"))
        << Server.Requests()[0].Path.constData();
}

TEST_F(OnlineMainTest, ConnectingFillsTheStartHooksAndTheMessageEndpoint)
{
    Main->ConnectOnlineServices();
    EXPECT_NE(Main->MainWindowHandle(), 0u);
    EXPECT_TRUE(Main->StartHooks.StartVersionCheck);
    EXPECT_TRUE(Main->StartHooks.StartInformationChannel);
    EXPECT_TRUE(CrashHandlerInstalled());
    // Message 32817 from the mailer reaches the invoice list's hook.
    int refreshed = 0;
    Main->InvoiceListRefresh = [&] { ++refreshed; };
    // Delivered() only says the message was handed over. The hook runs when this thread processes
    // its events, hence the loop below, which gives up after 5 seconds.
    EXPECT_TRUE(PostMessageToHandle(Main->MainWindowHandle(), MailerSentMessage).Delivered());
    QElapsedTimer timer;
    timer.start();
    while (refreshed == 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(refreshed, 1);
    // The crash hook goes with the window.
    Main.reset();
    EXPECT_FALSE(CrashHandlerInstalled());
}

} // namespace
