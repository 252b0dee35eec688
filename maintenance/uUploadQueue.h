#pragma once
// The hand-off of a new backup archive to the uploader: one line appended to the upload queue
// "uploadq.ini" of the backup folder and an ".info" file beside the archive. The queue file itself
// (its lock, line format and rewrite) is one code with the uploader's: platform/os/uUploadQueueFile.h.

#include "app/uMainRoutines.h"
#include "platform/os/uUploadQueueFile.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>

struct TUploadQueueEntry {
    QString OwnerLabel;  // cleaned like a file name, so it cannot add a field
    QString ArchivePath; // full path
    QString Context;     // "ProgramExit", "CompanyChange" or "unknown"
    QString CountryCode;
    TDateTime QueueTime = 0;
    // For the ".info" file.
    QString CompanyName;
    QString ComputerName;
    QString ProgramVersion;
    QString DataPath;
    QString ShortDate; // the queue time in the short date format
    TTableRecordCounts Counts;
};

// The context text of a backup on exit's reason: 0 program exit, 1 company change.
QString UploadContextText(int reason);

// The queue line without its line end: owner | archive | yyyymmddhhnnss | country | "1".
QString UploadQueueEntryLine(const TUploadQueueEntry& entry);
// The ".info" file's path: the archive's with its extension replaced.
QString UploadInfoPath(const QString& archivePath);

// Appends the line to queueFile under the queue's lock (the file is made when missing), then writes
// the ".info" file. A queue that cannot be written leaves no line and the info file is still
// written; an info file that cannot be written is left as far as it got. Returns false when either
// failed (nothing is shown: the archive stays in the backup folder all the same).
bool WriteUploadQueueEntry(const QString& queueFile, const TUploadQueueEntry& entry);
