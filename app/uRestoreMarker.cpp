/*
 * Brings a company folder back to one whole state after a restore that stopped part-way, and makes
 * the names such a restore uses. FinishInterruptedRestore reads the marker, judges by the folders
 * and the stamp it finds how far the restore came, and goes forward or back from there. The marker
 * goes last, so when a step raises, the next open tries again.
 */
#include "app/uRestoreMarker.h"

#include "platform/os/uRenameExchange.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/zip/uZip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

// cleanPath drops a closing slash, which would leave fileName empty: /books/acme/ gives
// /books/.acme.restore.
QString RestoreMarkerPath(const QString& companyFolder)
{
    const QFileInfo info(QDir::cleanPath(companyFolder));
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".restore");
}

// A bare file name: no folder part, not "." or "..", nothing a file name cannot hold.
bool IsRestoreBareName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0)) &&
           name != QLatin1String(".") && name != QLatin1String("..") && TZipReader::IsSafeEntryName(name);
}

void RemoveRestoreFolder(const QString& folder)
{
    if (!folder.isEmpty() && QFileInfo(folder).isDir() && !QDir(folder).removeRecursively())
        throw EInOutError(QStringLiteral("Cannot remove the folder \"%1\"").arg(folder));
}

void RenameRestoreFolder(const QString& from, const QString& to)
{
    if (!QDir().rename(from, to))
        throw EInOutError(QStringLiteral("Cannot rename \"%1\" to \"%2\"").arg(from, to));
}

QString KeptFolderName(const QString& companyFolder, TDateTime now)
{
    const QString base = QDir::cleanPath(companyFolder) + QStringLiteral(" before restore ") +
                         FormatDateTime(QStringLiteral("yyyy-mm-dd hhnnss"), now);
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QStringLiteral(" (%1)").arg(n);
    return name;
}

bool FinishInterruptedRestore(const QString& companyFolder)
{
    const QString folder = QDir::cleanPath(QFileInfo(companyFolder).absoluteFilePath());
    const QString marker = RestoreMarkerPath(folder);
    QFile file(marker);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    file.close();
    const QString parent = QFileInfo(folder).absolutePath() + QLatin1Char('/');
    // The marker's first line names the new folder, its second the old one's dated name. A line
    // that is absent or not a bare name gives an empty path, which isDir treats as no folder.
    const QString staging = lines.size() >= 1 && IsRestoreBareName(lines[0]) ? parent + lines[0] : QString();
    const QString kept = lines.size() >= 2 && IsRestoreBareName(lines[1]) ? parent + lines[1] : QString();
    const auto isDir = [](const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); };

    if (!isDir(folder) && isDir(staging) &&
        QFileInfo::exists(QDir(staging).filePath(QLatin1String(RestoreStampName))))
        RenameRestoreFolder(staging, folder); // stopped between the two renames: the new one goes in
    else if (!isDir(folder) && isDir(kept))
        RenameRestoreFolder(kept, folder); // the new one is not whole: the old one comes back
    const bool exchanged =
        isDir(folder) && QFileInfo::exists(QDir(folder).filePath(QLatin1String(RestoreStampName)));
    if (exchanged) {
        if (isDir(staging)) // the old folder, exchanged into the staging name
            RenameRestoreFolder(staging, kept.isEmpty() ? KeptFolderName(folder, Now()) : kept);
        // The stamp goes only after the old folder has its dated name. Without the stamp, a next
        // run would take the staging folder for an unfinished one and delete it, and the old books
        // with it.
        QFile::remove(QDir(folder).filePath(QLatin1String(RestoreStampName)));
    } else {
        RemoveRestoreFolder(staging); // an unfinished new folder
    }
    // The folder is synced before the marker is removed, so that a power cut does not leave the
    // marker gone and the renames undone.
    SyncFolder(QFileInfo(folder).absolutePath());
    QFile::remove(marker);
    SyncFolder(QFileInfo(folder).absolutePath());
    return true;
}
