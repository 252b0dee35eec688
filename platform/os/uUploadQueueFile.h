#pragma once
// The backup upload queue "uploadq.ini" shared by Zolbek (which appends one line per archive) and the
// uploader (which rewrites it without the entries it has finished). Both change the file only while
// holding the lock file "uploadq.lock" beside it exclusively, so an append never falls between the
// uploader's read and its rewrite. A rewrite goes to a synced temporary file renamed over the queue,
// so a crash leaves the old queue or the new one whole. The file is UTF-8, lines ended by CR LF, and
// readable by its owner only.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

inline const char* const UploadQueueFileName = "uploadq.ini";
inline const char* const UploadQueueLockFileName = "uploadq.lock";
// The queue time of a line, in the format of FormatDateTime.
inline const char* const UploadQueueTimeFormat = "yyyymmddhhnnss";
constexpr QChar UploadQueueSeparator = u'|';
// How long an append waits for the uploader's rewrite.
constexpr int UploadQueueLockWaitMs = 10000;

// The lock file beside a queue file.
QString UploadQueueLockPath(const QString& queueFile);

// A field as it goes into a line: a line break or "|" would start another entry or field, so each
// becomes a blank; trimmed.
QString UploadQueueField(const QString& text);
// The line of the fields (each made safe by UploadQueueField), without its line end.
QString UploadQueueLine(const QStringList& fields);
// The non-empty lines of a queue file's content (CR LF or LF).
QStringList UploadQueueLines(const QByteArray& data);

// Appends one line under the queue's lock; the file is made (0600) when missing. Raises EInOutError
// when the lock or the file cannot be had.
void AppendUploadQueueLine(const QString& queueFile, const QString& line,
                           int lockWaitMs = UploadQueueLockWaitMs);

// Reads the queue's lines under the queue's lock. False when the queue is missing. Raises EInOutError
// when the lock or the file cannot be had.
bool ReadUploadQueue(const QString& queueFile, QStringList& lines, int lockWaitMs = UploadQueueLockWaitMs);

// Runs change on the queue's lines under the queue's lock and writes back what it leaves. A missing
// queue is made only with createMissing; else nothing runs and the answer is false. Raises
// EInOutError when the lock or the file cannot be had (the queue is then unchanged).
bool RewriteUploadQueue(const QString& queueFile, const std::function<void(QStringList& lines)>& change,
                        bool createMissing = true, int lockWaitMs = UploadQueueLockWaitMs);
