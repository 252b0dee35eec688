#include "mailer/fYrvaMain.h"
#include "platform/os/uMessages.h"
#include "platform/rtl/uIniFile.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"
#include "tests/mailer/tYrvaFixture.h"
#include "tests/support/tWaitFor.h"
#include "tests/platform/net/tMimeReader.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

namespace {

// Zolbek's main window as the mailer reaches it: records what arrives.
class TYrvaStandIn {
public:
    TYrvaStandIn()
        : FEndpoint(QStringLiteral("TYrvaStandIn"), [this](unsigned msg, qintptr, qintptr) {
              Messages << msg;
              return qintptr(0);
          })
    {
    }
    QString Handle() const { return QString::number(FEndpoint.Handle()); }
    QList<unsigned> Messages;

private:
    TMessageEndpoint FEndpoint;
};

} // namespace

class YrvaWindowTest : public YrvaEngineTest {
protected:
    void SetUp() override
    {
        YrvaEngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        TModalHub::SetQueued(true);
        TModalHub::Reset();
    }
    void TearDown() override
    {
        TModalHub::Reset();
        YrvaEngineTest::TearDown();
    }

    TYrvaStart Start(const QString& handle)
    {
        TYrvaStart start;
        start.Arguments = {company->Argument(), handle};
        start.ProgramFolder = programFolder.path();
        start.PrivateFolder = company->PrivateFolder();
        start.Send = Settings();
        start.Hooks = Hooks();
        start.Hooks.Sleep = [](int) {};
        return start;
    }

    QTemporaryDir programFolder; // no "yrva.ini": every text and the pause at their defaults
};

TEST_P(YrvaWindowTest, ARunShowsItsProgressEndsWithItsMessageAndTellsZolbek)
{
    TSmtpTestServer server({});
    Queue(server.Port(), 0, 0);
    Db().Execute(QStringLiteral("UPDATE yrva SET STATUS = 2 WHERE INVOICEID = ?"), {FirstInvoice + 2});
    TYrvaStandIn zolbek;
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    TVrenkZolbekYRVAMainForm window(Start(zolbek.Handle()));
    EXPECT_EQ(window.HandleMessage(YrvaQueryMessage, 0, 0), 1);
    ASSERT_EQ(window.StatusRows().size(), 2u) << "a row already sent is not listed";

    ASSERT_TRUE(WaitForCondition([&] { return !window.Sending() && !zolbek.Messages.isEmpty(); }));

    EXPECT_EQ(window.EndCode(), yeFinished);
    EXPECT_EQ(window.ProgressText(), QStringLiteral("Finished (2/3)"));
    EXPECT_EQ(window.ButtonCaption(), QStringLiteral("Close"));
    EXPECT_EQ(window.StatusCellText(0), QStringLiteral("Sent"));
    EXPECT_EQ(window.StatusCellText(1), QStringLiteral("Sent"));
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QStringLiteral("E-Mail sending finished")});
    EXPECT_EQ(zolbek.Messages, QList<unsigned>{YrvaSentMessage});
    EXPECT_EQ(window.HandleMessage(YrvaQueryMessage, 0, 0), 2);
    EXPECT_EQ(server.Messages().size(), 2);
    window.lblShowInfoClick();
    EXPECT_FALSE(window.DetailsShown());
    EXPECT_EQ(window.height(), 127);
}

TEST_P(YrvaWindowTest, AFailedRowIsListedAsFailedAndTheEndSaysSo)
{
    TSmtpTestServer server({});
    Queue(server.Port(), 0, 0);
    Db().Execute(QStringLiteral("UPDATE yrva SET RCPTADDRESS = 'refused@client.ee'"));
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    TVrenkZolbekYRVAMainForm window(Start(QStringLiteral("not a handle")));
    ASSERT_TRUE(WaitForCondition([&] { return !window.Sending(); }));
    EXPECT_EQ(window.EndCode(), yeSomeFailed);
    EXPECT_EQ(window.StatusCellText(2), QStringLiteral("Failed"));
    EXPECT_EQ(TModalHub::ShownTexts(),
              QStringList{QStringLiteral("E-Mail sending finished, some e-mails were not sent")});
    for (const TRowState& row : Rows())
        EXPECT_EQ(row.Status, ysPending);
}

TEST_P(YrvaWindowTest, WithoutASettingsRowTheWindowClosesSilently)
{
    TSmtpTestServer server({});
    Queue(server.Port(), 0, 0);
    Db().Execute(QStringLiteral("DELETE FROM yrva WHERE STATUS = 999"));
    TVrenkZolbekYRVAMainForm window(Start(QString()));
    window.Show();
    ASSERT_TRUE(WaitForCondition([&] { return !window.isVisible(); }, 5000));
    EXPECT_FALSE(window.Sending());
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    EXPECT_TRUE(server.Commands().isEmpty());
    for (const TRowState& row : Rows())
        EXPECT_EQ(row.Status, ysPending);
}

// Zolbek's stop closes the window at once, with no message; the close box alone does nothing.
TEST_P(YrvaWindowTest, TheStopMessageClosesAtOnceAndTheCloseBoxWaits)
{
    TSmtpTestServer server({});
    Queue(server.Port(), 0, 0);
    TYrvaStart start = Start(QString());
    start.Hooks.Sleep = [](int) { QThread::msleep(20); };
    TVrenkZolbekYRVAMainForm window(start);
    window.Show();
    EXPECT_FALSE(window.Close()) << "the close box while sending does nothing";
    EXPECT_TRUE(window.isVisible());
    window.HandleMessage(YrvaStopMessage, 0, 0);
    ASSERT_TRUE(WaitForCondition([&] { return !window.isVisible(); }, 5000));
    EXPECT_TRUE(window.WaitForThread(10000));
    ProcessMessages();
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    EXPECT_EQ(window.EndCode(), yeAborted);
}

TEST_P(YrvaWindowTest, AbortingMarksTheRowsNotSentAsAborted)
{
    TSmtpTestServer server({});
    Queue(server.Port(), 0, 0);
    TYrvaStart start = Start(QString());
    std::atomic<int> slept{0};
    start.Hooks.Sleep = [&](int) {
        ++slept;
        QThread::msleep(5);
    };
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    TVrenkZolbekYRVAMainForm window(start);
    ASSERT_TRUE(WaitForCondition([&] { return slept > 12; })); // in the second mail's pause
    window.StopClick();
    ASSERT_TRUE(WaitForCondition([&] { return !window.Sending(); }));
    EXPECT_EQ(window.EndCode(), yeAborted);
    EXPECT_EQ(window.ProgressText(), QStringLiteral("Aborted (1/3)"));
    EXPECT_EQ(window.StatusCellText(0), QStringLiteral("Sent"));
    EXPECT_EQ(window.StatusCellText(1), QStringLiteral("Aborted"));
    EXPECT_EQ(window.StatusCellText(2), QStringLiteral("Aborted"));
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QStringLiteral("E-Mail sending aborted")});
}

// A mail server whose certificate only the installation's "CaFile" vouches for: refused without it,
// used with it.
TEST_P(YrvaWindowTest, TheInstallationsCaFileIsTrusted)
{
    TTestCertificate certificate;
    const TSmtpServerOptions options = YrvaTlsServer(certificate, true, false);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        TSmtpTestServer server(options);
        Queue(server.Port(), 1, 3);
        TIniFile settings(programFolder.filePath(QStringLiteral("sets.ini")));
        settings.WriteString(QStringLiteral("Online"), QStringLiteral("CaFile"),
                             named ? certificate.CertFile() : QString());
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        TVrenkZolbekYRVAMainForm window(Start(QString()));
        ASSERT_TRUE(WaitForCondition([&] { return !window.Sending(); }));
        EXPECT_EQ(window.EndCode(), named ? yeFinished : yeSomeFailed);
        EXPECT_EQ(server.Messages().size(), named ? 3 : 0);
        EXPECT_EQ(server.LoggedIn(), named);
        TModalHub::Reset();
    }
}

// Two copies of one company (the same rows, the same company id, as a copied folder or a restore
// beside the original has them) send their mails under Message-IDs of their own, and each mail keeps
// its id when it is sent again.
TEST_P(YrvaWindowTest, CopiesOfACompanySendMessageIdsOfTheirOwn)
{
    TSmtpTestServer server({});
    std::vector<int> rowIds;
    for (int copy = 0; copy < 2; ++copy) {
        if (copy == 1) {
            company = std::make_unique<TYrvaTestCompany>(GetParam());
            for (int i = 0; i < 3; ++i)
                Db().Execute(QStringLiteral("INSERT INTO INVOICES (ID, BILLNR) VALUES (?, ?)"),
                             {FirstInvoice + i, QString::number(1001 + i)});
            Db().Execute(QStringLiteral("DELETE FROM USERSETTINGS WHERE NAME = 'unique-id'"));
            Db().Execute(
                QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE) VALUES ('unique-id', 'CO77')"));
        }
        Queue(server.Port(), 0, 0);
        if (copy == 0)
            rowIds = MailRowIds();
        else
            ASSERT_EQ(MailRowIds(), rowIds) << "the copies' rows are alike";
        for (int run = 0; run < 2; ++run) {
            TModalHub::QueueAnswer(TModalAnswer::Ok());
            TYrvaStart start = Start(QString());
            start.Send.MessageKey.clear(); // each run makes its own, as the program does
            TVrenkZolbekYRVAMainForm window(start);
            ASSERT_TRUE(WaitForCondition([&] { return !window.Sending(); }));
            EXPECT_EQ(window.EndCode(), yeFinished);
            Db().Execute(QStringLiteral("UPDATE yrva SET STATUS = 1 WHERE STATUS = 2"));
        }
    }
    ASSERT_EQ(server.Messages().size(), 12);
    EXPECT_EQ(Arrived(server).size(), 6)
        << "each mail keeps its id when sent again, and no two mails share one";
}

// Another company's mailer on this computer does not keep this company's mails from going.
TEST_P(YrvaWindowTest, AnotherCompanysMailerDoesNotStopThisOne)
{
    TSmtpTestServer server({});
    Queue(server.Port(), 0, 0);
    QTemporaryDir otherFolder;
    const TYrvaCompany other = YrvaCompanyOfArgument(
        GetParam() == TCompanyEngine::Server
            ? YrvaServerArgument(company->Company().Login.Host, company->Company().Login.Port,
                                 company->Company().Login.Database + QStringLiteral("_copy"))
            : otherFolder.path(),
        company->PrivateFolder());
    ASSERT_TRUE(other.Valid);
    TNamedMutex held(YrvaCompanyMutexName(other));
    ASSERT_TRUE(held.TryAcquire());
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    TVrenkZolbekYRVAMainForm window(Start(QString()));
    EXPECT_TRUE(window.Sending());
    ASSERT_TRUE(WaitForCondition([&] { return !window.Sending(); }));
    EXPECT_EQ(window.EndCode(), yeFinished);
    EXPECT_EQ(server.Messages().size(), 3);
}

// A row another mailer is sending is listed as "Sending..." and left to it; the rest go.
TEST_P(YrvaWindowTest, ARowAnotherMailerSendsIsListedAsSendingAndLeftToIt)
{
    TSmtpTestServer server({});
    Queue(server.Port(), 0, 0);
    const std::vector<int> ids = MailRowIds();
    ASSERT_TRUE(
        ClaimYrvaRow(Db(), ids[0], QStringLiteral("ws2.1"), QStringLiteral("K2"), DefaultClaimTimeout));
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    TVrenkZolbekYRVAMainForm window(Start(QString()));
    ASSERT_EQ(window.StatusRows().size(), 3u);
    EXPECT_EQ(window.StatusCellText(0), QStringLiteral("Sending..."));
    ASSERT_TRUE(WaitForCondition([&] { return !window.Sending(); }));
    EXPECT_EQ(window.EndCode(), yeFinished);
    EXPECT_EQ(window.StatusCellText(0), QStringLiteral("Sending..."));
    EXPECT_EQ(window.StatusCellText(1), QStringLiteral("Sent"));
    EXPECT_EQ(window.ProgressText(), QStringLiteral("Finished (2/3)"));
    EXPECT_EQ(server.Messages().size(), 2);
    EXPECT_EQ(Rows()[0].Status, ysSending);
}

TEST_P(YrvaWindowTest, ASecondMailerOnTheCompanyEndsAtOnce)
{
    TSmtpTestServer server({});
    Queue(server.Port(), 0, 0);
    TNamedMutex first(YrvaCompanyMutexName(company->Company()));
    ASSERT_TRUE(first.TryAcquire());
    TVrenkZolbekYRVAMainForm window(Start(QString()));
    window.Show();
    EXPECT_FALSE(window.Sending());
    ASSERT_TRUE(WaitForCondition([&] { return !window.isVisible(); }, 5000));
    EXPECT_TRUE(server.Commands().isEmpty());
}

// A fixed window with the system menu and a minimise button, no maximise button.
TEST(YrvaWindowFrame, MinimiseButtonOnly)
{
    TModalHub::SetQueued(true);
    TModalHub::Reset();
    QTemporaryDir programFolder;
    TYrvaStart start;
    start.ProgramFolder = programFolder.path();
    start.PrivateFolder = programFolder.path();
    TVrenkZolbekYRVAMainForm window(start);
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint))
        << "without it the window system adds its own buttons";
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    TModalHub::Reset();
}

INSTANTIATE_TEST_SUITE_P(Engines, YrvaWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// The program itself, killed (SIGKILL) at each point of a three-mail run where a crash matters and
// run again: every mail arrives, twice only when the kill fell between the server's answer and the
// commit (and then with one Message-ID), and a row is sent exactly when its invoice is.
class YrvaProgramTest : public YrvaEngineTest {
protected:
    // runtimeFolder: the runtime folder of another user (empty: the tests'); startAt: the moment (ms
    // since the epoch) at which the program opens its window.
    std::unique_ptr<QProcess> StartProgram(int killAt, int pauseMs = 1, const QString& runtimeFolder = {},
                                           qint64 startAt = 0)
    {
        auto yrva = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("YRVA_TEST_UNATTENDED"), QStringLiteral("1"));
        env.insert(QStringLiteral("YRVA_TEST_PAUSE_MS"), QString::number(pauseMs));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
        if (killAt > 0)
            env.insert(QStringLiteral("YRVA_TEST_KILL_AT"), QString::number(killAt));
        else
            env.remove(QStringLiteral("YRVA_TEST_KILL_AT"));
        if (!runtimeFolder.isEmpty())
            env.insert(QStringLiteral("ZOLBEK_RUNTIME_DIR"), runtimeFolder);
        if (startAt > 0)
            env.insert(QStringLiteral("YRVA_TEST_START_AT"), QString::number(startAt));
        yrva->setProcessEnvironment(env);
        yrva->start(QStringLiteral(YRVA_PROGRAM), {company->Argument(), QStringLiteral("0")});
        EXPECT_TRUE(yrva->waitForStarted(10000));
        return yrva;
    }
    int RunProgram(int killAt, QProcess::ExitStatus& status)
    {
        const std::unique_ptr<QProcess> yrva = StartProgram(killAt);
        EXPECT_TRUE(yrva->waitForFinished(60000))
            << QString::fromUtf8(yrva->readAllStandardError()).toStdString();
        status = yrva->exitStatus();
        return yrva->exitCode();
    }

    void SetUp() override
    {
        YrvaEngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The private folder as the program finds it: the user's data folder "zolbek/".
        const QString mine = dataHome.filePath(QStringLiteral("zolbek/"));
        QDir().mkpath(mine);
        for (const char* name : {"zolbek.ini", "secret.key"})
            QFile::copy(company->PrivateFolder() + QLatin1String(name), mine + QLatin1String(name));
    }

    QTemporaryDir dataHome;
};

// A mailer killed with a row claimed leaves the row to its claim: a run at once passes it over, a run
// after the claim time-out takes it over and sends it under the Message-ID it had.
TEST_P(YrvaProgramTest, KilledAtAnyPointAndRunAgainEachMailArrivesOnce)
{
    // The points of a three-mail run: claim, connect, send, sent, recorded for the first mail; claim,
    // send, sent, recorded for each later one.
    int killAt = 1;
    for (;; ++killAt) {
        SCOPED_TRACE(killAt);
        TSmtpTestServer server({});
        QueueUnsent(server.Port());
        QProcess::ExitStatus status;
        const int first = RunProgram(killAt, status);
        const bool killed = status == QProcess::CrashExit;
        if (killed) {
            const int claimed =
                Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM yrva WHERE STATUS = 3")).toInt();
            const QString claimedKey =
                Db().ExecuteScalar(QStringLiteral("SELECT SPARAM3 FROM yrva WHERE STATUS = 3")).toString();
            EXPECT_EQ(RunProgram(0, status), yeFinished);
            EXPECT_EQ(
                Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM yrva WHERE STATUS = 3")).toInt(),
                claimed)
                << "a fresh claim is left to its sender";
            AgeClaims(DefaultClaimTimeout);
            EXPECT_EQ(RunProgram(0, status), yeFinished);
            if (claimed > 0) {
                bool resentUnderItsId = false;
                for (const QByteArray& message : server.Messages())
                    resentUnderItsId =
                        resentUnderItsId ||
                        ParseMime(message).Headers.value("message-id").contains(claimedKey.toLatin1());
                EXPECT_TRUE(resentUnderItsId);
            }
        } else {
            EXPECT_EQ(first, yeFinished);
        }
        EXPECT_EQ(status, QProcess::NormalExit);

        for (const TRowState& row : Rows()) {
            EXPECT_EQ(row.Status, ysSent);
            EXPECT_FALSE(row.InvoiceSent.isEmpty());
        }
        const QMap<QByteArray, int> arrived = Arrived(server);
        ASSERT_EQ(arrived.size(), 3);
        // The "sent" points: between the server's answer and the record.
        const int duplicated = killAt == 4 ? 0 : killAt == 8 ? 1 : killAt == 12 ? 2 : -1;
        int i = 0;
        for (const int id : MailRowIds()) {
            int count = 0;
            for (auto it = arrived.cbegin(); it != arrived.cend(); ++it)
                if (it.key().contains(QStringLiteral(".%1@firma.ee>").arg(id).toLatin1()))
                    count += it.value();
            EXPECT_EQ(count, i == duplicated ? 2 : 1) << id;
            ++i;
        }
        if (!killed)
            break;
    }
    EXPECT_EQ(killAt, 14) << "the run has thirteen points; each was killed at once";
}

// Two users (or two workstations) start a mailer on the company at the same millisecond: the
// computer's lock cannot keep them apart, the claims do, and every mail arrives once. Each pauses 10 x 20 ms
// before a mail, so that both are still at work when the other starts.
TEST_P(YrvaProgramTest, TwoMailersStartedTogetherSendEachMailOnce)
{
    constexpr int mails = 20;
    TSmtpTestServer server({});
    Queue(server.Port(), 0, 0, QStringLiteral("secret"), mails);
    QTemporaryDir firstUser, secondUser;
    const qint64 startAt = QDateTime::currentMSecsSinceEpoch() + 1500;
    const std::unique_ptr<QProcess> first = StartProgram(0, 20, firstUser.path(), startAt);
    const std::unique_ptr<QProcess> second = StartProgram(0, 20, secondUser.path(), startAt);
    for (QProcess* yrva : {first.get(), second.get()}) {
        ASSERT_TRUE(yrva->waitForFinished(120000))
            << QString::fromUtf8(yrva->readAllStandardError()).toStdString();
        EXPECT_EQ(yrva->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(yrva->exitCode(), yeFinished);
    }
    EXPECT_EQ(server.Messages().size(), mails);
    ExpectEachArrivedOnce(server, mails);
    for (const TRowState& row : Rows()) {
        EXPECT_EQ(row.Status, ysSent);
        EXPECT_FALSE(row.InvoiceSent.isEmpty());
    }
}

TEST_P(YrvaProgramTest, ASecondMailerStartedOnTheCompanyEndsAtOnceAndEachMailGoesOnce)
{
    TSmtpTestServer server({});
    Queue(server.Port(), 0, 0);
    // The first run pauses 10 x 150 ms before each mail, so the second starts while it works.
    const std::unique_ptr<QProcess> first = StartProgram(0, 150);
    QThread::msleep(500);
    const std::unique_ptr<QProcess> second = StartProgram(0);
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(first->state(), QProcess::Running) << "the second mailer ended only after the first";
    ASSERT_TRUE(first->waitForFinished(60000))
        << QString::fromUtf8(first->readAllStandardError()).toStdString();
    EXPECT_EQ(first->exitCode(), yeFinished);

    ExpectEachArrivedOnce(server, 3);
    EXPECT_EQ(server.Commands().filter(QRegularExpression(QStringLiteral("^(EHLO|HELO) "))).size(), 1)
        << "one sender connected";
    for (const TRowState& row : Rows())
        EXPECT_EQ(row.Status, ysSent);
}

TEST(YrvaProgram, ABadCompanyArgumentClosesAtOnce)
{
    QProcess yrva;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("YRVA_TEST_UNATTENDED"), QStringLiteral("1"));
    yrva.setProcessEnvironment(env);
    yrva.start(QStringLiteral(YRVA_PROGRAM), {QStringLiteral("/no/such/company"), QStringLiteral("0")});
    ASSERT_TRUE(yrva.waitForFinished(30000));
    EXPECT_EQ(yrva.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(yrva.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, YrvaProgramTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
