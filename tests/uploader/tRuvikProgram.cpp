// The uploader program itself as a child: a run to its end, one copy of it at a time, Zolbek's stop.
#include "platform/os/uMessages.h"
#include "tests/uploader/tRuvikFixture.h"
#include "uploader/fRuvikMain.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

// Runs the built uploader as a real child process against a temporary home and the fixture's
// store. A test first fills the queue or the settings, then calls Start, and judges the run by its
// exit code, by the queue lines left and by what reached the store. Start records each process in
// the children list, which TearDown clears before the base fixture is taken down.
class RuvikProgramTest : public RuvikTest {
protected:
    void SetUp() override
    {
        RuvikTest::SetUp();
        // The program finds its queue in the documents folder of its home, and its settings beside itself.
        home = root.filePath(QStringLiteral("home"));
        backup = home + QStringLiteral("/Documents/Zolbek Backup/");
        ASSERT_TRUE(QDir().mkpath(backup));
        ASSERT_TRUE(QFile::copy(QStringLiteral(RUVIK_PROGRAM), program + QStringLiteral("ruvik")));
    }
    void TearDown() override
    {
        // A failed ASSERT leaves its test early, perhaps with a child still running. Such a child
        // is killed and waited for here, before the base teardown.
        for (QProcess* p : children) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
        RuvikTest::TearDown();
    }
    // Changes only the child's environment, not that of the test process. The reference stays
    // valid until TearDown, which deletes the process, so callers must not delete it.
    QProcess& Start(const QStringList& arguments)
    {
        auto* p = new QProcess;
        children << p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("ZOLBEK_RUNTIME_DIR"), qEnvironmentVariable("ZOLBEK_RUNTIME_DIR"));
        p->setProcessEnvironment(env);
        p->start(program + QStringLiteral("ruvik"), arguments);
        EXPECT_TRUE(p->waitForStarted());
        return *p;
    }

    QString home;
    QList<QProcess*> children;
};

TEST_F(RuvikProgramTest, ARunUploadsTheQueueAndEnds)
{
    clock = Now(); // the program reads the real clock: a fresh entry
    Queue(QStringLiteral("Firma"), 0);
    QProcess& ruvik = Start({QStringLiteral("VRENKZOLBEK"), QStringLiteral("0")});
    ASSERT_TRUE(ruvik.waitForFinished(60000));
    EXPECT_EQ(ruvik.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ruvik.exitCode(), 0);
    EXPECT_EQ(store->Puts().size(), 2);
    EXPECT_TRUE(FileLines().isEmpty());
    EXPECT_FALSE(QFile::exists(backup + QStringLiteral("Firma.info")));
}

TEST_F(RuvikProgramTest, TwoStartsAtOnceLeaveOneAndZolbeksStopEndsIt)
{
    // The slow PUT keeps the surviving program busy long enough to be seen running and then
    // stopped in mid-transfer.
    store->SlowPut = true;
    QueueLine(QStringLiteral("Mets"), backup + QStringLiteral("Firma.zip"), Now());
    RuvikWriteFile(backup + QStringLiteral("Firma.zip"), RuvikArchiveBytes(1));
    QProcess& first = Start({QStringLiteral("vrenkzolbek"), QStringLiteral("1")});
    QProcess& second = Start({QStringLiteral("vrenkzolbek"), QStringLiteral("1")});
    const QDeadlineTimer deadline(20000);
    // No event loop runs here, so the process states change only inside waitForFinished. The two
    // are polled in turn for 20 ms each, until one has ended or 20 s are over.
    while (first.state() != QProcess::NotRunning && second.state() != QProcess::NotRunning &&
           !deadline.hasExpired())
        first.waitForFinished(20) || second.waitForFinished(20);
    // Either start may win. If neither has ended, "ended" is the second one, still running, and
    // the next ASSERT stops the test.
    QProcess& left = first.state() == QProcess::NotRunning ? second : first;
    QProcess& ended = first.state() == QProcess::NotRunning ? first : second;
    ASSERT_EQ(ended.state(), QProcess::NotRunning);
    EXPECT_EQ(ended.exitCode(), 0);
    ASSERT_EQ(left.state(), QProcess::Running);
    // The one left uploads; Zolbek's stop (sent, waited for) aborts it and the program ends.
    const QDeadlineTimer putSeen(20000);
    while (store->Puts().isEmpty() && !putSeen.hasExpired())
        QThread::msleep(10);
    ASSERT_EQ(store->Puts().size(), 1);
    const TMessageResult stop =
        SendMessageToClass(QLatin1String(RuvikWindowClass), RuvikStopMessage, 0, 0, 10000);
    EXPECT_TRUE(stop.Delivered());
    ASSERT_TRUE(left.waitForFinished(15000));
    EXPECT_EQ(left.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FileLines().size(), 1) << "the stopped entry stays queued";
    // Still one PUT: the stopped upload was not tried again.
    EXPECT_EQ(store->Puts().size(), 1);
}

TEST_F(RuvikProgramTest, WithoutArgumentsItEndsByItself)
{
    QueueLine(QStringLiteral("Mets"), backup + QStringLiteral("Firma.zip"), Now());
    QProcess& ruvik = Start({});
    ASSERT_TRUE(ruvik.waitForFinished(20000));
    EXPECT_EQ(ruvik.exitCode(), 0);
    EXPECT_EQ(FileLines().size(), 1);
    EXPECT_TRUE(store->Requests().isEmpty());
}

TEST_F(RuvikProgramTest, WithoutAnUploadAddressItEndsAsAFailureAndLogsWhy)
{
    // No UploadEndpoint line is written, only the hosts. The exit code must then be 1, unlike the
    // 0 of a start without arguments, and still with a normal exit.
    WriteSettings(QStringLiteral("UploadHosts=localhost\n"));
    clock = Now();
    Queue(QStringLiteral("Firma"), 0);
    QProcess& ruvik = Start({QStringLiteral("VRENKZOLBEK"), QStringLiteral("0")});
    ASSERT_TRUE(ruvik.waitForFinished(20000));
    EXPECT_EQ(ruvik.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ruvik.exitCode(), 1);
    EXPECT_TRUE(
        QString::fromUtf8(ruvik.readAllStandardError()).contains(QStringLiteral("No upload endpoint")));
    EXPECT_EQ(FileLines().size(), 1);
}
