/*
 * Reads, appends to and rewrites a text queue that holds one entry per line and is shared between
 * processes. The three operations on the file take the lock first and keep it until they return;
 * the lock object is declared before the file object, so it is destroyed after it. UploadQueueLine
 * builds lines without stray separators or line breaks, which lets UploadQueueLines split the file
 * at line ends alone. A missing queue is reported apart from an unreadable one, which raises
 * EInOutError.
 */
#include "platform/os/uUploadQueueFile.h"

#include "platform/os/uFileLock.h"
#include "platform/rtl/uExceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QFile::Permissions UploadQueueFileMode = QFile::ReadOwner | QFile::WriteOwner;

void UploadQueueFileLock(TFileLock& lock, const QString& queueFile, int lockWaitMs)
{
    if (!lock.Lock(UploadQueueLockPath(queueFile), TLockMode::Exclusive, lockWaitMs, true))
        throw EInOutError(
            QStringLiteral("Cannot lock the upload queue \"%1\": %2").arg(queueFile, lock.ErrorText()));
}

// Reads the queue while its lock is held; false when it is missing.
bool UploadQueueFileRead(const QString& queueFile, QStringList& lines)
{
    lines.clear();
    QFile in(queueFile);
    if (in.open(QIODevice::ReadOnly)) {
        lines = UploadQueueLines(in.readAll());
        // readAll returns what it got before an error, so a short read must be caught here, or a
        // rewrite would drop the entries behind it.
        if (in.error() == QFileDevice::NoError)
            return true;
    } else if (!in.exists()) {
        return false;
    }
    throw EInOutError(
        QStringLiteral("Cannot read the upload queue \"%1\": %2").arg(queueFile, in.errorString()));
}

} // namespace

QString UploadQueueLockPath(const QString& queueFile)
{
    // The lock needs a file of its own: a rewrite renames a new file over the queue, and a lock on
    // the replaced file would no longer guard the name.
    return QFileInfo(queueFile).absolutePath() + QLatin1Char('/') + QLatin1String(UploadQueueLockFileName);
}

QString UploadQueueField(const QString& text)
{
    QString clean = text;
    // The text "a|b" followed by CR LF becomes "a b" with two blanks behind it, which the trim
    // removes.
    clean.replace(u'\r', u' ').replace(u'\n', u' ').replace(UploadQueueSeparator, u' ');
    return clean.trimmed();
}

QString UploadQueueLine(const QStringList& fields)
{
    QStringList clean;
    for (const QString& field : fields)
        clean << UploadQueueField(field);
    return clean.join(UploadQueueSeparator);
}

QStringList UploadQueueLines(const QByteArray& data)
{
    QStringList lines;
    for (QString line : QString::fromUtf8(data).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // The piece after the last line end is empty and is dropped here; lines that are kept are
        // not trimmed.
        if (!line.trimmed().isEmpty())
            lines << line;
    }
    return lines;
}

void AppendUploadQueueLine(const QString& queueFile, const QString& line, int lockWaitMs)
{
    TFileLock lock;
    UploadQueueFileLock(lock, queueFile, lockWaitMs);
    QFile queue(queueFile);
    const QByteArray data = (line + QStringLiteral("\r\n")).toUtf8();
    // flush is checked because write may only fill QFile's buffer, and an error on closing would
    // go unseen.
    if (!queue.open(QIODevice::WriteOnly | QIODevice::Append, UploadQueueFileMode) ||
        queue.write(data) != data.size() || !queue.flush())
        throw EInOutError(
            QStringLiteral("Cannot write the upload queue \"%1\": %2").arg(queueFile, queue.errorString()));
}

bool ReadUploadQueue(const QString& queueFile, QStringList& lines, int lockWaitMs)
{
    TFileLock lock;
    UploadQueueFileLock(lock, queueFile, lockWaitMs);
    return UploadQueueFileRead(queueFile, lines);
}

bool RewriteUploadQueue(const QString& queueFile, const std::function<void(QStringList& lines)>& change,
                        bool createMissing, int lockWaitMs)
{
    TFileLock lock;
    UploadQueueFileLock(lock, queueFile, lockWaitMs);
    QStringList lines;
    if (!UploadQueueFileRead(queueFile, lines) && !createMissing)
        return false;
    // A missing queue arrives here as an empty list. If change raises, nothing has been written
    // yet.
    change(lines);
    QByteArray data;
    for (const QString& line : lines)
        data += (line + QStringLiteral("\r\n")).toUtf8();
    // QSaveFile writes a temporary file beside the queue, syncs it and renames it over the queue.
    QSaveFile out(queueFile);
    // The permissions are set before commit, so the new file has them when it takes the queue's
    // name.
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(UploadQueueFileMode) ||
        out.write(data) != data.size() || !out.commit())
        throw EInOutError(
            QStringLiteral("Cannot write the upload queue \"%1\": %2").arg(queueFile, out.errorString()));
    return true;
}
