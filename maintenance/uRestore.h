#pragma once
// Restoring a company from a backup archive. The archive is checked whole before anything of the
// company changes: every entry a plain file under a bare name, every CRC right, "company.db" a
// database the engine opens without integrity complaints, with its settings table and a structure
// version this program can upgrade. The new folder is built beside the company folder (the kept files
// of the company folder, then the archive's entries) and takes the company folder's place in one
// step; the old folder stays beside it under a dated name. An interrupted exchange (a crash between
// its two renames where the one-step exchange is not available) leaves a marker that
// FinishInterruptedRestore completes or undoes, so the company is always whole: the old or the new.

// The marker, its completion on open (FinishInterruptedRestore) and the old folder's dated name
// (KeptFolderName) are the core's, as every open of a company folder runs them.
#include "app/uRestoreMarker.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <functional>

class TDatabase;
struct TAddedCompany;
struct TServerLogin;

// Why an archive is refused; the company is unchanged in every case.
enum class TRestoreRefusal {
    None,
    NotAnArchive, // not a zip archive, or damaged (a CRC, a truncated file)
    UnsafeEntry,  // a folder part, "..", a link, a device or another non-file entry
    NoDatabase,   // no "company.db"
    NotACompany,  // "company.db" is no database, fails its check, or has no settings table
    NewerVersion, // made by a newer program
    Busy,         // another program or workstation has the company open
    Restoring,    // another restore of the company is running on the server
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

// Restores the archive as a new company on this computer, listed under name in the company list of
// privateFolder (its folder below "data/" named after it): the archive is checked as for a restore,
// then its entries (those a restore takes) are added as a company is added: all or nothing, with
// the folder and file modes of a company, a fresh unique id and the name in its own settings. The
// open company is not touched. Returns the check's refusal (nothing made), or None with the new
// company in added. Raises ECompanyRefused (an empty name, a list that cannot be read), EInOutError
// or EDatabaseError; nothing of the new company is left behind then.
TRestoreCheck RestoreAsNewCompany(const QString& archivePath, const QString& privateFolder,
                                  const QString& name, const QString& countryCode,
                                  TAddedCompany* added = nullptr);

// Restores the archive into the company database of login on its server, from the server computer:
// the archive is checked as for a folder; a new database is made as a company is added and filled
// with the archive's tables at their structure version (an older one is upgraded when the company is
// opened); then, in one server transaction, the company's database takes a dated name and the new one
// the company's, so the company is the old one or the new one, whole. Refused as Busy while any
// connection is on the company's database (the caller closes its own first). The new databases an
// earlier restore of the company left when it was killed are dropped first. The old database's new
// name is put into keptDatabase. Raises EDatabaseError or EInOutError on a failure; the new database
// is dropped again and the company is as it was.
TRestoreCheck RestoreServerCompany(const QString& archivePath, const TServerLogin& login,
                                   QString* keptDatabase = nullptr);
// The dated name the old database keeps: at most 63 characters, ending "_before_restore_yyyymmdd_hhnnss".
QString KeptServerDatabaseName(const QString& database, TDateTime now);

// Tests: runs before each step of RestoreCompanyFolder with its number (1, 2, ...), so a test can
// stop the process there; and whether the one-step exchange is used (off: the two renames and the
// marker).
void SetRestoreStepHookForTests(std::function<void(int step)> hook);
void UseRenameExchangeForTests(bool use);
