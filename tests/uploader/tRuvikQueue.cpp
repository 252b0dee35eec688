// The uploader's queue: parsing a line, the file routines with their retries under Zolbek's lock,
// appends of another process during rewrites, and a rewrite killed at any moment.
#include "platform/os/uFileLock.h"
#include "tests/uploader/tRuvikFixture.h"
#include "tests/support/tChildTest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <csignal>

namespace {

QStringList RuvikQueueLines(const char* prefix, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("Mets|/b/%1%2.zip|20240610120000|EE|1").arg(QLatin1String(prefix)).arg(i);
    return lines;
}

QByteArray RuvikQueueText(const QStringList& lines)
{
    QByteArray text;
    for (const QString& line : lines)
        text += (line + QStringLiteral("\r\n")).toUtf8();
    return text;
}

} // namespace

TEST(RuvikQueue, ParseQueueLine)
{
    const struct {
        const char* line;
        const char* owner;
        const char* archive;
        const char* info;
        TDateTime time;
        int endpoint;
        const char* country;
    } cases[] = {
        {" Mets OÜ |/b/Firma 2024.zip| 20240229235959 | EE |1", "Mets OÜ", "/b/Firma 2024.zip",
         "/b/Firma 2024.info", EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 0), 1, "EE"},
        {"M|/b/a.b.zip|20240610120000|FI| 2 ", "M", "/b/a.b.zip", "/b/a.b.info",
         EncodeDate(2024, 6, 10) + EncodeTime(12, 0, 0, 0), 2, "FI"},
        {"M|/b/a.zip|20230229120000|EE|1", "M", "/b/a.zip", "/b/a.info", 0, 1, "EE"}, // no 29 February
        {"M|/b/a.zip|2024061012000|EE|1", "M", "/b/a.zip", "/b/a.info", 0, 1, "EE"},  // 13 digits
        {"M|/b/a.zip|2024-06-10 12|EE|1", "M", "/b/a.zip", "/b/a.info", 0, 1, "EE"},
        {"M|/b/a.zip|20240610120000|EE|x", "M", "/b/a.zip", "/b/a.info", 0, -1, "EE"},
        {"M|/b/a.zip|20240610120000|EE", "M", "/b/a.zip", "/b/a.info", 0, -1, "EE"},
        {"no separators at all", "", "", "", 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const TUploadQueueRecord r = ParseQueueLine(QString::fromUtf8(c.line));
        EXPECT_EQ(r.OwnerLabel, QString::fromUtf8(c.owner));
        EXPECT_EQ(r.ArchivePath, QString::fromUtf8(c.archive));
        EXPECT_EQ(r.InfoFilePath, QString::fromUtf8(c.info));
        EXPECT_DOUBLE_EQ(r.QueueTime, c.time);
        EXPECT_EQ(r.EndpointNumber, c.endpoint);
        EXPECT_EQ(r.CountryCode, QString::fromUtf8(c.country));
    }
}

TEST_F(RuvikTest, ListRoutinesKeepFinishedLinesOutAndRetryALockedFile)
{
    TUploadQueue queue(QueueFile(),
                       {[this](int ms) { sleeps << ms; }, [this](const QString& m) { log << m; }});
    EXPECT_FALSE(queue.LoadFromFileToList()) << "no queue file";
    EXPECT_TRUE(log.isEmpty());
    queue.SaveFromListToFile();
    EXPECT_FALSE(QFile::exists(QueueFile())) << "a missing queue is never made by the uploader";

    RuvikWriteFile(QueueFile(), "\r\n  \r\n\r\n");
    ASSERT_TRUE(queue.LoadFromFileToList());
    EXPECT_TRUE(queue.List().isEmpty()) << "only empty lines: an empty queue";

    RuvikWriteFile(QueueFile(), "A|/b/1.zip|1|EE|1\r\nA|/b/1.zip|1|EE|1\nB|/b/2.zip|1|EE|1\r\n");
    ASSERT_TRUE(queue.LoadFromFileToList());
    EXPECT_EQ(queue.List().size(), 3) << "duplicates kept";
    queue.FinishEntry(2);
    // Zolbek appends; a line that differs only in case counts as held, and goes with the rewrite.
    AppendUploadQueueLine(QueueFile(), QStringLiteral("C|/b/3.zip|1|EE|1"));
    AppendUploadQueueLine(QueueFile(), QStringLiteral("a|/B/1.ZIP|1|ee|1"));
    queue.SyncFromFileToList();
    EXPECT_EQ(queue.List().size(), 4);
    EXPECT_EQ(queue.List().value(3), "C|/b/3.zip|1|EE|1");
    queue.FinishEntry(0);
    EXPECT_EQ(FileLines(), (QStringList{"A|/b/1.zip|1|EE|1", "C|/b/3.zip|1|EE|1"}));
    EXPECT_EQ(QFileInfo(QueueFile()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);

    // Zolbek holds the lock throughout: six attempts, pauses of n x 2 s between them, then the log.
    TFileLock zolbek;
    ASSERT_TRUE(zolbek.Lock(UploadQueueLockPath(QueueFile()), TLockMode::Exclusive));
    sleeps.clear();
    queue.FinishEntry(1);
    EXPECT_EQ(sleeps, (QList<int>{2000, 4000, 6000, 8000, 10000}));
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot write to upload queue file (SaveFromListToFile)")));
    EXPECT_TRUE(queue.List().value(1).endsWith(QLatin1String(QueueDoneSuffix))) << "finished in this run";
    sleeps.clear();
    EXPECT_FALSE(queue.LoadFromFileToList());
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot read upload queue file (LoadFromFileToList)")));
    zolbek.Unlock();
    EXPECT_EQ(FileLines().size(), 2) << "the file is unchanged while the lock is held";
}

// The child of AppendsOfAnotherProcessDuringFinishingLoseNoLine: Zolbek's append, 1,000 times.
TEST(RuvikQueueChild, Append)
{
    const QString queue = qEnvironmentVariable("RUVIK_TEST_APPENDS");
    if (queue.isEmpty())
        GTEST_SKIP() << "run by AppendsOfAnotherProcessDuringFinishingLoseNoLine";
    for (int i = 0; i < 1000; ++i)
        AppendUploadQueueLine(
            queue,
            UploadQueueLine({QStringLiteral("Mets"), QStringLiteral("/b/a%1.zip").arg(i),
                             QStringLiteral("20240610120000"), QStringLiteral("EE"), QStringLiteral("1")}));
}

TEST_F(RuvikTest, AppendsOfAnotherProcessDuringFinishingLoseNoLine)
{
    RuvikWriteFile(QueueFile(), {});
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RUVIK_TEST_APPENDS"), QueueFile());
    StartChildTest(child, QStringLiteral("RuvikQueueChild.Append"), env);
    ASSERT_TRUE(child.waitForStarted());
    TUploadQueue queue(QueueFile(), {});
    int finished = 0;
    int rounds = 0;
    // The uploader finishes every entry it holds, re-reading the file each time.
    for (bool last = false; !last;) {
        last = child.state() == QProcess::NotRunning;
        queue.SyncFromFileToList();
        for (int i = 0; i < queue.List().size(); ++i)
            if (!queue.List()[i].endsWith(QLatin1String(QueueDoneSuffix))) {
                queue.FinishEntry(i);
                ++finished;
            }
        ++rounds;
        // A pause between rounds, as an uploader has between uploads, until the child has appended
        // again: however loaded the machine, the child's waiting append gets its turn.
        const QByteArray mine = RuvikReadFile(QueueFile());
        while (child.state() != QProcess::NotRunning && RuvikReadFile(QueueFile()) == mine)
            child.waitForFinished(5);
    }
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    QSet<QString> archives;
    for (const QString& line : queue.List())
        archives.insert(line.section(u'|', 1, 1));
    EXPECT_EQ(finished, 1000);
    EXPECT_EQ(archives.size(), 1000);
    EXPECT_TRUE(FileLines().isEmpty());
    EXPECT_GT(rounds, 2);
}

// The child of KilledDuringRewritesLeavesTheOldOrTheNewQueue: rewrites the queue between two
// contents for ever, as the uploader's save does.
TEST(RuvikQueueChild, Rewrite)
{
    const QString file = qEnvironmentVariable("RUVIK_TEST_REWRITES");
    if (file.isEmpty())
        GTEST_SKIP() << "run by KilledDuringRewritesLeavesTheOldOrTheNewQueue";
    TUploadQueue queue(file, {});
    for (int round = 0;; ++round) {
        queue.List() = round % 2 ? RuvikQueueLines("a", 400) : RuvikQueueLines("b", 250);
        queue.SaveFromListToFile();
    }
}

TEST_F(RuvikTest, KilledDuringRewritesLeavesTheOldOrTheNewQueue)
{
    const QByteArray a = RuvikQueueText(RuvikQueueLines("a", 400));
    const QByteArray b = RuvikQueueText(RuvikQueueLines("b", 250));
    QRandomGenerator random(20240610);
    for (int kill = 0; kill < 25; ++kill) {
        SCOPED_TRACE(kill);
        RuvikWriteFile(QueueFile(), a);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RUVIK_TEST_REWRITES"), QueueFile());
        StartChildTest(child, QStringLiteral("RuvikQueueChild.Rewrite"), env);
        ASSERT_TRUE(child.waitForStarted());
        // Until the child has rewritten at least once, then a random moment of its rewrites.
        QElapsedTimer waited;
        waited.start();
        while (RuvikReadFile(QueueFile()) == a && waited.elapsed() < 10000)
            QThread::usleep(200);
        QThread::usleep(random.bounded(1, 30000));
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        const QByteArray left = RuvikReadFile(QueueFile());
        EXPECT_TRUE(left == a || left == b) << left.size();
        // The lock died with the child: Zolbek appends at once.
        EXPECT_NO_THROW(AppendUploadQueueLine(QueueFile(), QStringLiteral("Z|/b/z.zip|1|EE|1"), 0));
    }
    // The temporary files of the killed rewrites stay beside the queue; they are never read as it.
    for (const QString& name : QDir(backup).entryList(QDir::Files))
        if (name.startsWith(QLatin1String(UploadQueueFileName) + QLatin1Char('.')))
            QFile::remove(backup + name);
}
