// The upload hand-off: the queue line and the ".info" file against golden files, and appends from
// another process while the uploader rewrites the queue.
#include "maintenance/uUploadQueue.h"
#include "tests/support/tChildTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray UploadGolden(const QString& name)
{
    QFile f(qEnvironmentVariable("ZOLBEK_SOURCE_DIR") + QStringLiteral("/tests/books/maintenance/upload/") +
            name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return f.readAll();
}

QByteArray UploadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TUploadQueueEntry UploadSampleEntry(const QString& folder)
{
    TUploadQueueEntry entry;
    entry.OwnerLabel = QStringLiteral(" Mets|& Põld OÜ ");
    entry.ArchivePath = folder + QStringLiteral("/Firma 2024 05 12.zip");
    entry.Context = UploadContextText(0);
    entry.CountryCode = QStringLiteral("EE");
    entry.QueueTime = EncodeDate(2024, 5, 12) + EncodeTime(7, 8, 9, 0);
    entry.CompanyName = QStringLiteral("Firma/Õ \"AS\"");
    entry.ComputerName = QStringLiteral("WORKSTATION-1");
    entry.ProgramVersion = QStringLiteral("2014.014");
    entry.DataPath = QStringLiteral("/home/anna/data/firma");
    entry.ShortDate = QStringLiteral("12.05.2024");
    entry.Counts.Batches = 12;
    entry.Counts.Entries = 40;
    entry.Counts.Invoices = 3; // every later count was not obtained
    return entry;
}

TEST(UploadQueue, LineAndInfoFileAsGolden)
{
    QTemporaryDir dir;
    const QString queue = dir.filePath("uploadq.ini");
    const TUploadQueueEntry entry = UploadSampleEntry(dir.path());
    // An existing info file keeps its other keys and gets these overwritten.
    QFile info(dir.filePath("Firma 2024 05 12.info"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write("[General]\nKept=yes\nCountry=FI\n");
    info.close();
    ASSERT_TRUE(WriteUploadQueueEntry(queue, entry));
    ASSERT_TRUE(WriteUploadQueueEntry(queue, entry)); // the same archive twice: two lines
    const QByteArray line = UploadGolden("queue-line.txt").replace("<folder>", dir.path().toUtf8());
    EXPECT_EQ(UploadFile(queue), line + line);
    EXPECT_EQ(QString::fromUtf8(UploadFile(info.fileName())).toStdString(),
              QString::fromUtf8(UploadGolden("firma.info")).toStdString());
    EXPECT_EQ(QFileInfo(queue).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(UploadContextText(1), "CompanyChange");
    EXPECT_EQ(UploadContextText(7), "unknown");

    // A queue that cannot be written: no line, the info file all the same.
    QDir().mkpath(dir.filePath("blocked/uploadq.ini"));
    QFile::remove(info.fileName());
    EXPECT_FALSE(WriteUploadQueueEntry(dir.filePath("blocked/uploadq.ini"), entry));
    EXPECT_TRUE(QFile::exists(info.fileName()));
}

// The child: appends ZOLBEK_UPLOAD_APPENDS lines naming archives "a0.zip", "a1.zip", ... of its folder.
TEST(UploadQueueChild, Append)
{
    const QString folder = qEnvironmentVariable("ZOLBEK_UPLOAD_APPENDS");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by UploadQueue.AppendsOfAnotherProcessDuringRewritesLoseNoLine";
    for (int i = 0; i < 1000; ++i) {
        TUploadQueueEntry entry = UploadSampleEntry(folder);
        entry.ArchivePath = folder + QStringLiteral("/a%1.zip").arg(i);
        ASSERT_TRUE(WriteUploadQueueEntry(folder + QStringLiteral("/uploadq.ini"), entry));
    }
}

TEST(UploadQueue, AppendsOfAnotherProcessDuringRewritesLoseNoLine)
{
    QTemporaryDir dir;
    const QString queue = dir.filePath("uploadq.ini");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZOLBEK_UPLOAD_APPENDS", dir.path());
    StartChildTest(child, QStringLiteral("UploadQueueChild.Append"), env);
    ASSERT_TRUE(child.waitForStarted());
    // The uploader's side: takes every other line as done, many times while the appends run.
    QStringList done;
    int rewrites = 0;
    while (child.state() != QProcess::NotRunning || rewrites == 0) {
        RewriteUploadQueue(queue, [&](QStringList& lines) {
            QStringList left;
            for (int i = 0; i < lines.size(); ++i)
                (i % 2 ? left : done) << lines[i];
            lines = left;
        });
        ++rewrites;
        child.waitForFinished(1);
    }
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    RewriteUploadQueue(queue, [&](QStringList& lines) { done << lines; });
    QSet<QString> archives;
    for (const QString& line : done)
        archives.insert(line.section('|', 1, 1));
    EXPECT_EQ(done.size(), 1000);
    EXPECT_EQ(archives.size(), 1000);
    EXPECT_GT(rewrites, 1);
}

} // namespace
