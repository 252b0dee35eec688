#pragma once
// The uploader's side of the backup upload queue: the queue list in memory, its three file
// routines with their retries, the parsing of one line, and the rule that keeps a queued path inside
// the backup folder. The file itself is shared with Zolbek's append (platform/os/uUploadQueueFile.h):
// every read and rewrite holds the same lock.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <functional>

// Appended to a line of the queue list when its entry is finished; such lines never go back to the file.
inline const char* const QueueDoneSuffix = "<:***###***:>";
inline const char* const ArchiveContentType = "application/zip";
inline const char* const InfoContentType = "text/plain";

// One parsed queue line.
struct TUploadQueueRecord {
    QString QueueTimeText; // field 3
    QString OwnerLabel;    // field 1
    QString ArchivePath;   // field 2
    QString InfoFilePath;  // the archive's folder + InfoFileName
    QString ArchiveFileName;
    QString InfoFileName;    // ArchiveFileName with the extension ".info"
    TDateTime QueueTime = 0; // 0 when field 3 is not a valid yyyymmddhhnnss
    int EndpointNumber = 0;  // field 5; -1 when it is not a whole number
    QString CountryCode;     // field 4
    bool Done = false;
};

// Splits a line at "|": fields 1 to 4 trimmed, field 5 the rest of the line read as a whole number.
// A line without separators gives an empty record; a field that cannot be read leaves the fields
// filled so far and the queue time 0.
TUploadQueueRecord ParseQueueLine(const QString& line);

// Why a queued archive may not be touched, or an empty text when it may: the archive must be named
// "*.zip", lie directly in the backup folder (no "..", no link to elsewhere) and be a regular file
// when it exists. missing says whether it is absent.
QString UnsafeArchiveReason(const QString& archivePath, const QString& backupFolder, bool& missing);
// The same for the ".info" beside an archive already found safe: absent, or a regular file.
bool InfoFileUsable(const QString& infoPath);

// Sleep and log for the queue routines; both may be left empty (a plain wait, no log).
struct TQueueFileHooks {
    std::function<void(int ms)> Sleep;
    std::function<void(const QString& message)> Log;
};

class TUploadQueue {
public:
    // Each routine tries the file this many times; after failed attempt n it waits n x 2000 ms.
    static constexpr int Attempts = 6;
    static constexpr int RetryStepMs = 2000;
    // How long one attempt waits for Zolbek's append to let go of the lock.
    static constexpr int LockWaitMs = 1000;

    TUploadQueue(QString queueFile, TQueueFileHooks hooks);

    const QString& QueueFile() const { return FQueueFile; }
    void SetHooks(TQueueFileHooks hooks) { FHooks = std::move(hooks); }
    QStringList& List() { return FList; }
    const QStringList& List() const { return FList; }

    // Fills the list with every non-empty line of the file. False when the file is missing (nothing
    // logged) or could not be read in all attempts.
    bool LoadFromFileToList();
    // Adds the file's lines that the list does not hold yet (compared without regard to case, a
    // finished line by its text before the done suffix) at the end.
    void SyncFromFileToList();
    // Writes the lines not finished back over the file; a missing file is not made.
    void SaveFromListToFile();
    // Finishing the entry of list line index: re-read, done suffix, rewrite, in one hold of the
    // lock so that no line Zolbek appends meanwhile is lost.
    void FinishEntry(int index);

private:
    void Merge(const QStringList& fileLines);
    QStringList Unfinished() const;
    // Runs attempt until it returns without raising, at most Attempts times; false when all failed.
    bool Retrying(const std::function<void()>& attempt);
    void Log(const QString& message) const;

    QString FQueueFile;
    TQueueFileHooks FHooks;
    QStringList FList;
};
