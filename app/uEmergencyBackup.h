#pragma once
// The emergency backup of a local company folder: a zip archive on the desktop the user can hand
// on when the program cannot open the company any more.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <functional>

struct TFormatSettings;

// The archive's file name: the cleaned company name, the short date, "_" and the first five
// characters of the long time, both cleaned of characters a file name cannot hold, and ".zip".
QString EmergencyBackupFileName(const QString& companyName, TDateTime now, const TFormatSettings& settings);

// The files of the company folder that go into the backup (no sub-folders), sorted by name.
QStringList EmergencyBackupFiles(const QString& companyFolder);

// Writes the archive: the files above, then "ProblemLog.txt" and "Zolbek.elf" of the private folder
// when they exist. progress(index) runs before each company file. Raises EInOutError on any failure;
// no half archive is left.
void MakeEmergencyBackup(const QString& companyFolder, const QString& privateFolder,
                         const QString& archivePath, const std::function<void(int index)>& progress = {});
