#pragma once
// The state of a company's database file and its repair with what the engine offers, until the
// maintenance rebuild of the books exists.
//
// The repair works on a copy and never writes into the original: an integrity check; when it
// fails, a rebuild of the indexes; when that is not enough, a rebuild of every table into a fresh
// file. A result replaces the original only when every row of every table could be read and the
// result passes the integrity check; the original is then kept beside it under a new name. A table
// that can no longer be read in full leaves the original in place (the rows that could be read are
// kept in a separate file), and the repair says that it did not succeed.

#include <QString>
#include <QStringList>
#include <functional>

enum class TCompanyFileState {
    Sound,        // the file passes the integrity check
    Missing,      // no database file in the folder
    Empty,        // a zero-byte file
    NotADatabase, // not a database file (its header is gone)
    Damaged       // a database that fails the integrity check
};

// Reads the whole database of the company folder on a copy, so the file itself is never written.
// detail receives the engine's first complaint.
TCompanyFileState CheckCompanyFile(const QString& folder, QString* detail = nullptr);

struct TRepairResult {
    bool Repaired = false; // the company's database passes the integrity check now
    bool InUse = false;    // another program has the company open: nothing was done
    bool WasSound = false; // nothing needed mending
    QString KeptOriginal;  // the damaged file, put aside when a repaired one replaced it
    QString Salvaged;      // the rows still readable, when the repair could not complete
    QStringList Log;       // what was done, for the problem log
};

// Repairs the database of the company folder. The caller closes its own connection first; the
// folder is held exclusively while the repair runs.
TRepairResult RepairCompanyDatabase(const QString& folder);

// Where backups of the company lie: the company folder (the backups made before an upgrade) and
// the user's backup folder.
QStringList CompanyBackupFolders(const QString& folder);

// The texts a repair ends with (translate: the "Main" translation of a text): "Repairing
// completed. Please try to log in" only when the database passes the check; otherwise why not and,
// for a damaged database, where the backups are.
QString RepairReport(const TRepairResult& result, const QString& folder,
                     const std::function<QString(const QString&)>& translate);
// The repair as the user sees it: show tells that it starts, repair runs it, show tells how it
// ended. True when the database passes the check afterwards.
bool RepairWithReport(const QString& folder, const std::function<TRepairResult()>& repair,
                      const std::function<void(const QString&)>& show,
                      const std::function<QString(const QString&)>& translate);
// The text for a database that cannot be repaired at all, with where the backups are.
QString DamagedReport(const QString& folder, const std::function<QString(const QString&)>& translate);
