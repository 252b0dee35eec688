#pragma once
// Backups of a company: one zip archive whose "company.db" is a consistent copy of the company's
// database (a file company's by the engine's online copy, a server company's tables read in one
// snapshot into a fresh file, so an archive restores into either kind), beside the company folder's
// own files and a few extra files. An archive takes its name only after it was read back whole;
// then the `LOG` row and `last-backup` are written in one transaction, and a failure there removes
// the archive again, so a failed backup leaves neither.

#include "app/uAddCompany.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <functional>

class TDatabase;
struct TTableDef;
struct TFormatSettings;

inline const char* const BackupFolderName = "Zolbek Backup";
// The entry that holds the company's database in every archive.
inline const char* const ArchiveDatabaseEntry = "company.db";
// The masks of the company folder's own files: the manual backup and the backup on exit. The database
// files of the engine (the database, its log, the lock) never match: the database goes in as a copy.
inline const char* const ManualBackupMasks = "*.blb;*.dat;*.idx;*.txt;*.ini;*.rtm";
inline const char* const ExitBackupMasks = "*.dat;*.idx;*.blb;*.lck;*.rtm";

// The backup folder: the documents folder + "Zolbek Backup/", made with its missing parents when
// missing, readable by its owner only (0700). Raises EInOutError when it cannot be made.
QString CompanyBackupFolders();

// The files of the company folder (directly in it) matching the masks (";" between them), sorted by
// name, without the engine's own database, log and lock files.
QStringList CompanyFolderFiles(const QString& companyFolder, const QString& masks);
// The extra files a backup takes along when they exist: the problem log and the crash log of the
// private folder, the company's pictures and mail footer.
QStringList BackupExtraFiles(const QString& privateFolder, const QString& companyFolder);

// What an archive is made of.
struct TBackupContents {
    QString CompanyFolder;       // the folder whose own files (Masks) go along; may be empty
    TDatabase* Server = nullptr; // a server company's connection: its tables become "company.db"
    QString Masks;
    QStringList ExtraFiles; // full paths; missing ones are skipped
};

// The contents of an archive of the open company: a server company's tables, or the company folder
// with the masks' files.
TBackupContents CompanyBackupContents(TDatabase& db, const QString& masks);

// Writes the archive at archivePath (replacing a file of that name) with "company.db" first, then the
// masks' files, then the extra files; one entry per name, so an extra file whose name is taken (the
// company folder's own "ProblemLog.txt") stays out. The archive is written under a temporary name, read back
// and checked, and only then renamed (mode 0600). progress(index) runs before each company file. Raises
// EInOutError or EDatabaseError; nothing is left at archivePath or beside it then.
void WriteBackupArchive(const TBackupContents& contents, const QString& archivePath,
                        const std::function<void(int index)>& progress = {});

// Makes the database copy that goes into an archive as "company.db": a file company's database by the
// engine's online copy, a server company's every table read in one snapshot.
void CopyCompanyDatabase(const TBackupContents& contents, const QString& targetFile);

// The `LOG` row of a backup: NAME is the archive's file name (with "--manualy" for a manual backup),
// COMPUTER and USERNAME the keys of the rotation (ExitBackupKey); a manual backup's begin with "_".
struct TBackupLogRow {
    QString Name;
    QString Computer;
    QString User;
};
// The 8-character keys of the rotation, and the "_" keys of a manual backup (cut to the column).
QString ExitBackupKey(const QString& name);
QString ManualBackupKey(const QString& name);

// Writes the archive and, in one transaction, the `LOG` row and `last-backup` := lastBackupText;
// the archive takes its final name inside that transaction, and a failed commit removes it. A
// `LOG` name longer than its column is refused (EDatabaseError) before anything is written.
void MakeBackup(TDatabase& db, const TBackupContents& contents, const QString& archivePath,
                const TBackupLogRow& log, const QString& lastBackupText,
                const std::function<void(int index)>& progress = {});

// The backup on exit falls due when the stored date plus the interval (days; "0", missing or not a
// positive number: 7) has been reached by now, or when the stored date lies more than a day after
// now. A missing `last-backup` ("0") asks for the defaults to be written instead of a backup; an
// unreadable one counts as today and is written back.
enum class TExitBackupDue { WriteDefaults, NotDue, Due };
struct TExitBackupDecision {
    TExitBackupDue Due = TExitBackupDue::NotDue;
    bool RewriteLastBackup = false; // the stored text was not a date: today is written back
};
TExitBackupDecision ExitBackupDue(const QString& lastBackup, const QString& backupDays, TDateTime now,
                                  const TFormatSettings& settings);
// The number of exit archives kept per computer and user: `backupcount`, at least 10.
int ExitBackupsKept(const QString& backupCount);
// The archive's name of the backup on exit: the cleaned company name + " " + "yyyy mm dd" + ".zip".
QString ExitBackupFileName(const QString& companyName, TDateTime now);
// The proposed name of a manual backup: cleaned company name + " " + "dd mm yyyy - h nn" + ".zip".
QString ManualBackupFileName(const QString& companyName, TDateTime now);
// True for a `LOG` name the rotation may delete: a bare "*.zip" file name (no folder, not "." or "..").
bool IsRotatableArchiveName(const QString& name);

// The language backup: the subfolder of the backup folder, and the archive's name there:
// "Languages_" + country code + "_" + "yyyy-mm-dd_hh-nn" + ".zip".
inline const char* const LanguageBackupFolderName = "Languages";
QString LanguageBackupFileName(const QString& countryCode, TDateTime now);
// Writes an archive of the language tables (the "*.db" files directly in languageFolder), each a
// consistent copy by the engine's online copy under its bare name; the archive is read back before it
// takes its name (mode 0600). Raises EInOutError or EDatabaseError; nothing is left at archivePath
// or beside it then. Returns the number of tables archived.
int WriteLanguageBackup(const QString& languageFolder, const QString& archivePath);

// After a backup on exit: the rows of this computer and user whose archive is gone from the backup
// folder are removed; then, while more than `kept` rows remain, the oldest archives (and their ".info"
// files) are deleted and their rows removed. Only bare "*.zip" names of the backup folder are ever
// deleted; rows of other computers, users and manual backups are left alone. Returns the names of the
// archives deleted.
QStringList RotateExitBackups(TDatabase& db, const QString& backupFolder, const QString& computerKey,
                              const QString& userKey, int kept);

// The backup on exit (or on a change of company) of a company folder, as one routine over plain values.
struct TExitBackupRun {
    QString CompanyFolder;
    QString PrivateFolder;
    QString BackupFolder;
    QString CompanyName;
    QString ComputerName; // as the system reports it; the rotation's key is its first 8 characters
    QString UserName;
    TDateTime Now = 0;
    // Takes the company for itself (no other program has it open); false when another holds it.
    std::function<bool()> HoldExclusive;
    // After the archive and its `LOG` row: the upload hand-off of the archive's full path.
    std::function<void(const QString& archivePath)> HandOver;
};
enum class TExitBackupOutcome { DefaultsWritten, NotDue, Busy, Made };
// Reads `last-backup`, `backupdays` and `backupcount`; writes the defaults on the first run; when due
// and the company is free, makes the archive (MakeBackup), hands it over, then rotates. Raises on a
// failure of the archive or of its record (nothing of the backup then remains).
TExitBackupOutcome RunExitBackup(TDatabase& db, const TExitBackupRun& run, const TFormatSettings& settings);
