/*
 * Keeps an in-memory list of queue lines in step with a file that another program also appends to.
 * File access goes through Retrying, which turns a busy or locked file into waits and at last into
 * false, so that the caller can log and carry on. A finished line stays in the list with a suffix
 * and is filtered out when the file is rewritten. Merging only appends, so an index taken before a
 * merge still names the same line after it. Line parsing and the path checks are free functions
 * without state.
 */
#include "uploader/uRuvikQueue.h"

#include "platform/os/uUploadQueueFile.h"
#include "platform/rtl/uExceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

// Works from left to right and returns early. "A|/b/x.zip|20240131120000|EE|0" gives the label
// "A", the info path "/b/x.info", endpoint 0 and noon of 31 January 2024.
TUploadQueueRecord ParseQueueLine(const QString& line)
{
    TUploadQueueRecord r;
    const QStringList parts = line.split(UploadQueueSeparator);
    if (parts.size() < 2)
        return r;
    r.OwnerLabel = parts.value(0).trimmed();
    r.ArchivePath = parts.value(1).trimmed();
    const QFileInfo archive(r.ArchivePath);
    r.ArchiveFileName = archive.fileName();
    // Only the last extension is cut: "a.b.zip" gives "a.b.info".
    r.InfoFileName = archive.completeBaseName() + QStringLiteral(".info");
    if (!r.ArchiveFileName.isEmpty())
        r.InfoFilePath = archive.path() + QLatin1Char('/') + r.InfoFileName;
    if (parts.size() < 3)
        return r;
    r.QueueTimeText = parts.value(2).trimmed();
    if (parts.size() < 4)
        return r;
    r.CountryCode = parts.value(3).trimmed();
    if (parts.size() < 5) {
        // The default 0 would name a real endpoint, so a missing field has to become -1.
        r.EndpointNumber = -1;
        return r;
    }
    bool ok = false;
    // Further separators are joined back in, so "0|x" fails as a number instead of passing as 0.
    r.EndpointNumber = parts.mid(4).join(UploadQueueSeparator).trimmed().toInt(&ok);
    if (!ok) {
        r.EndpointNumber = -1;
        return r;
    }
    const QString& t = r.QueueTimeText;
    // toInt alone would accept signs and blanks, such as "+1" for a month, so each character is
    // checked first.
    const bool digits =
        t.size() == 14 && std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    TDateTime date = 0;
    TDateTime time = 0;
    if (digits && TryEncodeDate(t.mid(0, 4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt(), date) &&
        TryEncodeTime(t.mid(8, 2).toInt(), t.mid(10, 2).toInt(), t.mid(12, 2).toInt(), 0, time))
        r.QueueTime = date + time;
    return r;
}

QString UnsafeArchiveReason(const QString& archivePath, const QString& backupFolder, bool& missing)
{
    missing = false;
    const QFileInfo archive(archivePath);
    // A path that cleanPath would change is refused: "/b/../c/x.zip" cleans to "/c/x.zip".
    if (archivePath.isEmpty() || !QDir::isAbsolutePath(archivePath) ||
        QDir::cleanPath(archivePath) != archivePath || archivePath.contains(QStringLiteral("/../")))
        return QStringLiteral("Not a full path");
    // The length test refuses a file named just ".zip".
    if (!archive.fileName().endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) ||
        archive.fileName().size() <= 4)
        return QStringLiteral("Not a backup archive (*.zip)");
    // The folder compared as the file system resolves it, so a link to a folder elsewhere is no way out.
    const QString folder = QFileInfo(archive.absolutePath()).canonicalFilePath();
    const QString backup = QFileInfo(backupFolder).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist; without the empty tests two
    // such folders would compare equal.
    if (folder.isEmpty() || backup.isEmpty() || folder != backup)
        return QStringLiteral("Not in the backup folder");
    // exists() follows links, so a link to nothing reports false. The link test keeps it from
    // counting as missing, and it is refused below.
    if (!archive.exists() && !archive.isSymLink()) {
        missing = true;
        return {};
    }
    if (archive.isSymLink() || !archive.isFile())
        return QStringLiteral("Not a regular file");
    return {};
}

bool InfoFileUsable(const QString& infoPath)
{
    const QFileInfo info(infoPath);
    return !info.isSymLink() && (!info.exists() || info.isFile());
}

TUploadQueue::TUploadQueue(QString queueFile, TQueueFileHooks hooks)
    : FQueueFile(std::move(queueFile)), FHooks(std::move(hooks))
{
}

void TUploadQueue::Log(const QString& message) const
{
    if (FHooks.Log)
        FHooks.Log(message);
}

// Only EInOutError is retried; other exceptions pass to the caller. Six failures sleep 2+4+6+8+10
// = 30 seconds in total, besides the lock waits. The attempt may run several times, so it must
// bear repeating.
bool TUploadQueue::Retrying(const std::function<void()>& attempt)
{
    for (int n = 1; n <= Attempts; ++n) {
        try {
            attempt();
            return true;
        } catch (const EInOutError&) {
            // Zolbek's append holds the lock, or the file is busy: the caller logs once all failed.
            if (n == Attempts)
                break;
            if (FHooks.Sleep)
                FHooks.Sleep(n * RetryStepMs);
            else
                QThread::msleep(ulong(n * RetryStepMs));
        }
    }
    return false;
}

bool TUploadQueue::LoadFromFileToList()
{
    if (!QFile::exists(FQueueFile))
        return false;
    bool present = true;
    const bool read = Retrying([&] { present = ReadUploadQueue(FQueueFile, FList, LockWaitMs); });
    if (!read) {
        Log(QStringLiteral("Cannot read upload queue file (LoadFromFileToList)"));
        return false;
    }
    return present;
}

void TUploadQueue::Merge(const QStringList& fileLines)
{
    const QLatin1String suffix(QueueDoneSuffix);
    for (const QString& line : fileLines) {
        // The suffix is stripped before comparing; otherwise a line finished here but still in the
        // file would be added and uploaded again.
        const bool held = std::any_of(FList.begin(), FList.end(), [&](const QString& mine) {
            const QString text = mine.endsWith(suffix) ? mine.left(mine.size() - suffix.size()) : mine;
            return text.compare(line, Qt::CaseInsensitive) == 0;
        });
        if (!held)
            FList << line;
    }
}

QStringList TUploadQueue::Unfinished() const
{
    QStringList lines;
    for (const QString& line : FList)
        if (!line.contains(QLatin1String(QueueDoneSuffix)))
            lines << line;
    return lines;
}

void TUploadQueue::SyncFromFileToList()
{
    if (!QFile::exists(FQueueFile))
        return;
    if (!Retrying([&] {
            QStringList lines;
            if (ReadUploadQueue(FQueueFile, lines, LockWaitMs))
                Merge(lines);
        }))
        Log(QStringLiteral("Cannot read from upload queue file (SyncFromFileToList)"));
}

void TUploadQueue::SaveFromListToFile()
{
    if (!QFile::exists(FQueueFile))
        return;
    if (!Retrying([&] {
            // The list's unfinished lines replace the file's content without a merge, unlike in
            // FinishEntry.
            RewriteUploadQueue(
                FQueueFile, [&](QStringList& lines) { lines = Unfinished(); }, false, LockWaitMs);
        }))
        Log(QStringLiteral("Cannot write to upload queue file (SaveFromListToFile)"));
}

void TUploadQueue::FinishEntry(int index)
{
    // Can run again on each retry: a line already marked is left alone, and an index outside the
    // list is ignored.
    const auto mark = [&] {
        if (index >= 0 && index < FList.size() && !FList[index].contains(QLatin1String(QueueDoneSuffix)))
            FList[index] += QLatin1String(QueueDoneSuffix);
    };
    if (!QFile::exists(FQueueFile)) {
        mark();
        return;
    }
    const bool rewritten = Retrying([&] {
        RewriteUploadQueue(
            FQueueFile,
            [&](QStringList& lines) {
                // The order matters: merging first takes in lines appended since the last read,
                // and marking before Unfinished drops this entry from what is written.
                Merge(lines);
                mark();
                lines = Unfinished();
            },
            false, LockWaitMs);
    });
    if (!rewritten) {
        // The entry is finished in this run all the same; the next run meets it again.
        mark();
        Log(QStringLiteral("Cannot write to upload queue file (SaveFromListToFile)"));
    }
}
