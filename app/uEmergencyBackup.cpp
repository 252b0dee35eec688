/*
 * Gathers one company folder's files into a zip in a single pass: the writer opens on the given
 * path, takes the files the masks select, then two extra files from a second folder, and is closed
 * last. The naming function stands apart, since the backup routine takes a finished path.
 */
#include "app/uEmergencyBackup.h"

#include "app/uMainRoutines.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/zip/uZip.h"

#include <QDir>
#include <QFileInfo>

QString EmergencyBackupFileName(const QString& companyName, TDateTime now, const TFormatSettings& settings)
{
    const QString date = CleanFileName(DateToStr(now, settings));
    // The cut comes after the cleaning, so the five characters are counted in the cleaned text.
    const QString time = CleanFileName(TimeToStr(now, settings)).left(5);
    return CleanFileName(companyName) + date + QLatin1Char('_') + time + QStringLiteral(".zip");
}

QStringList EmergencyBackupFiles(const QString& companyFolder)
{
    // The database file itself ("*.db") goes with the older engine's file kinds, or the backup
    // would hold no data.
    static const QStringList masks = {
        QStringLiteral("*.db"),  QStringLiteral("*.blb"), QStringLiteral("*.dat"), QStringLiteral("*.idx"),
        QStringLiteral("*.txt"), QStringLiteral("*.ini"), QStringLiteral("*.rtm")};
    QDir folder(companyFolder);
    folder.setNameFilters(masks);
    // Without the Hidden flag QDir would leave hidden files out of the listing.
    folder.setFilter(QDir::Files | QDir::Hidden);
    folder.setSorting(QDir::Name | QDir::IgnoreCase);
    QStringList files;
    for (const QString& name : folder.entryList())
        files << folder.filePath(name);
    return files;
}

void MakeEmergencyBackup(const QString& companyFolder, const QString& privateFolder,
                         const QString& archivePath, const std::function<void(int index)>& progress)
{
    TZipWriter zip(archivePath);
    zip.SetBaseFolder(companyFolder);
    const QStringList files = EmergencyBackupFiles(companyFolder);
    for (int i = 0; i < files.size(); ++i) {
        // The index is a position in the EmergencyBackupFiles list; the two extra files below are
        // not reported.
        if (progress)
            progress(i);
        zip.AddFile(files[i]);
    }
    for (const char* name : {"ProblemLog.txt", "Zolbek.elf"}) {
        const QString path = QDir(privateFolder).filePath(QLatin1String(name));
        if (QFileInfo::exists(path))
            zip.AddFile(path, QLatin1String(name));
    }
    zip.Close();
}
