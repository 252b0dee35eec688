#pragma once
// Restoring a company from a backup archive. The archive is checked whole before anything of the
// company changes: every entry a plain file under a bare name, every CRC right, "company.db" a
// database the engine opens without integrity complaints, with its settings table and a structure
// version this program can upgrade. The new folder is built beside the company folder (the kept files
// of the company folder, then the archive's entries) and takes the company folder's place in one
// step; the old folder stays beside it under a dated name. An interrupted exchange (a crash between
// its two renames where the one-step exchange is not available) leaves a marker that
// FinishInterruptedRestore completes or undoes, so the company is always whole: the old or the new.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <functional>

class TDatabase;

// Why an archive is refused; the company is unchanged in every case.
enum class TRestoreRefusal {
    None,
    NotAnArchive, // not a zip archive, or damaged (a CRC, a truncated file)
    UnsafeEntry,  // a folder part, "..", a link, a device or another non-file entry
    NoDatabase,   // no "company.db"
    NotACompany,  // "company.db" is no database, fails its check, or has no settings table
    NewerVersion, // made by a newer program
};

struct TRestoreCheck {
    TRestoreRefusal Refusal = TRestoreRefusal::None;
    QString Detail; // what was found, for the problem log
};

// The masks of the entries a restore takes into the company folder, in this order; "company.db"
// always. Others (".ini", ".lck", ...) stay in the archive.
inline const char* const RestoreEntryMasks = "*.dat;*.idx;*.blb;*.txt;*.zip;*.rtm;*.jpg;*.bmp;*.rtf";
// The company folder's files that the restore does not carry over into the new folder.
inline const char* const RestoreReplacedMasks = "*.dat;*.idx;*.blb;*.lck;*.rtm;*.jpg;*.bmp";

// Checks the archive as a company backup without writing anything but a scratch folder of its own
// (removed again).
TRestoreCheck CheckBackupArchive(const QString& archivePath);

// The refusal's text for the user.
QString RestoreRefusalText(TRestoreRefusal refusal);

// Restores the archive into the company folder: the caller holds the company exclusively (no
// connection open on it). Returns the check's refusal (nothing changed) or None when the restore is
// done; the old folder's new name is put into keptFolder. Raises EInOutError or EDatabaseError on a
// failure of the file system; the company folder is then as it was.
TRestoreCheck RestoreCompanyFolder(const QString& archivePath, const QString& companyFolder,
                                   QString* keptFolder = nullptr);

// Completes or undoes a restore that stopped between its renames; nothing when none did. Called
// before a company folder is opened. Returns true when it had something to do.
bool FinishInterruptedRestore(const QString& companyFolder);

// The dated name the old folder keeps: "<folder> before restore yyyy-mm-dd hhnnss" (a number added
// when taken).
QString KeptFolderName(const QString& companyFolder, TDateTime now);

// Tests: runs before each step of RestoreCompanyFolder with its number (1, 2, ...), so a test can
// stop the process there; and whether the one-step exchange is used (off: the two renames and the
// marker).
void SetRestoreStepHookForTests(std::function<void(int step)> hook);
void UseRenameExchangeForTests(bool use);
