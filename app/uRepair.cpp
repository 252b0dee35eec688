/*
 * Judges whether a company's SQLite file is usable and mends it in rising steps, on copies.
 * CheckCompanyFile runs cheap tests before the integrity check. RepairCompanyDatabase takes the
 * folder lock, copies the file with its log into a temporary folder, tries a reindex and, failing
 * that, RebuildInto; Replace swaps in a file that passed, and an incomplete rebuild is only set
 * aside. A TRepairResult gathers the outcome, which the report functions turn into text. A mended
 * database has to be checkpointed and closed before its file moves, because it moves without its
 * log.
 */
#include "app/uRepair.h"

#include "app/uCompanyFolder.h"

#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/os/uFolders.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <limits>

namespace {

// SQLite finds a log by the database's name plus this suffix, so a copied or renamed database
// keeps its log only if both names change alike.
const QString WalSuffix = QStringLiteral("-wal");

QString DatabaseFile(const QString& folder)
{
    return QDir(folder).filePath(QLatin1String(CompanyDatabaseFileName));
}

// An exception during the check counts as a failure, since damage can stop the check itself.
// detail is written only on failure and keeps its old value when the check passes.
bool Passes(TDatabase& db, QString* detail = nullptr)
{
    try {
        const QStringList problems = db.IntegrityProblems();
        if (detail && !problems.isEmpty())
            *detail = problems.first();
        return problems.isEmpty();
    } catch (const Exception& e) {
        if (detail)
            *detail = e.Message();
        return false;
    }
}

// The database file with its write-ahead log, which holds committed work not yet in the file.
bool CopyWithLog(const QString& from, const QString& to)
{
    // A source that does not exist is skipped without failing, so a database with no log copies
    // well. The target is removed first because QFile::copy refuses to overwrite, and a stale log
    // beside a new copy would be taken for its own.
    for (const QString& suffix : {QString(), WalSuffix}) {
        QFile::remove(to + suffix);
        if (QFileInfo::exists(from + suffix) && !QFile::copy(from + suffix, to + suffix))
            return false;
    }
    return true;
}

bool MoveWithLog(const QString& from, const QString& to)
{
    for (const QString& suffix : {QString(), WalSuffix})
        if (QFileInfo::exists(from + suffix) && !QFile::rename(from + suffix, to + suffix))
            return false;
    return true;
}

// A name in the company folder that is not taken yet: "company-<what>-yyyymmdd-hhnnss.db".
QString AsideName(const QString& folder, const QString& what)
{
    const QString stamp = FormatDateTime(QStringLiteral("yyyymmdd-hhnnss"), Now());
    QString name = QDir(folder).filePath(QStringLiteral("company-%1-%2.db").arg(what, stamp));
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = QDir(folder).filePath(QStringLiteral("company-%1-%2-%3.db").arg(what, stamp).arg(n));
    return name;
}

bool HasSqliteHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The text has 15 characters and the sixteenth byte is a zero, so the length is given
    // outright; without it the array would end before the zero. A file shorter than 16 bytes gives
    // a shorter array and fails.
    return file.read(16) == QByteArray("SQLite format 3\0", 16);
}

// Copies one table's rows. A table that cannot be read at once is copied row by row as far as
// its rows can be reached; false when any row was left behind.
bool CopyRows(TDatabase& target, const QString& table, QStringList& log)
{
    const QString q = QuoteName(table);
    try {
        // Both databases hold a table of this name, so main and old must be spelled out. The
        // statement commits alone, so a failure takes back its own rows and the walk below starts
        // from an empty table.
        target.Execute(QStringLiteral("INSERT INTO main.%1 SELECT * FROM old.%1").arg(q));
        return true;
    } catch (const Exception& e) {
        log << QStringLiteral("Table %1 cannot be read in full: %2").arg(table, e.Message());
    }
    qint64 last = std::numeric_limits<qint64>::min();
    int saved = 0;
    try {
        // Each pass asks for one row beyond last, and a count of 0 ends the walk. With one row per
        // statement, a damaged page costs only the statement that meets it, and the rows saved
        // before it stay.
        while (target.Execute(
                   QStringLiteral(
                       "INSERT INTO main.%1 SELECT * FROM old.%1 WHERE rowid > ? ORDER BY rowid LIMIT 1")
                       .arg(q),
                   {last}) > 0) {
            last = target.ExecuteScalar(QStringLiteral("SELECT MAX(rowid) FROM main.%1").arg(q)).toLongLong();
            ++saved;
        }
    } catch (const Exception&) {
        // The rest of the table lies behind a damaged page.
    }
    log << QStringLiteral("Table %1: %2 rows could be read").arg(table).arg(saved);
    // The answer is false even when the walk reached the end, because the table could not be read
    // at once; RebuildInto then counts as incomplete.
    return false;
}

// Rebuilds every table of the damaged copy into a fresh file, then its indexes, triggers and
// views. True when nothing was left behind and the result passes the check.
bool RebuildInto(const QString& damaged, const QString& fresh, QStringList& log)
{
    TDatabase target;
    target.Open(fresh);
    // Each statement commits on its own: the engine rolls a whole transaction back when it meets a
    // damaged page, which would take the tables already copied with it. A fresh file that is
    // interrupted is thrown away, so it need not be written safely.
    target.ExecuteRows(QStringLiteral("PRAGMA synchronous = OFF"));
    target.Execute(QStringLiteral("ATTACH DATABASE ? AS old"), {damaged});
    bool complete = true;
    // Tables sort first, so the rows are in before indexes and triggers exist, and no trigger
    // fires during the copy. Automatic indexes have no sql text, and names beginning with sqlite_
    // belong to the engine, which makes those objects itself; the escape keeps the underscore from
    // matching any character.
    const auto objects = target.ExecuteRows(QStringLiteral(
        "SELECT type, name, sql FROM old.sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE "
        "'sqlite\\_%' ESCAPE '\\' ORDER BY CASE type WHEN 'table' THEN 0 ELSE 1 END, rowid"));
    for (const QVariantList& object : objects) {
        const QString type = object.value(0).toString();
        const QString name = object.value(1).toString();
        try {
            target.Execute(object.value(2).toString());
        } catch (const Exception& e) {
            log << QStringLiteral("%1 %2 cannot be made again: %3").arg(type, name, e.Message());
            complete = false;
            continue;
        }
        if (type == QLatin1String("table") && !CopyRows(target, name, log))
            complete = false;
    }
    // The AutoInc counters, so that no number is given out twice.
    try {
        if (target.TableExists(QStringLiteral("sqlite_sequence"))) {
            // The row copies have already made counter rows, which would otherwise stand beside
            // the old ones. The old counters matter when the highest rows were deleted: with rows
            // up to 7 and a counter of 9, the next number must be 10, not 8.
            target.Execute(QStringLiteral("DELETE FROM main.sqlite_sequence"));
            target.Execute(
                QStringLiteral("INSERT INTO main.sqlite_sequence SELECT name, seq FROM old.sqlite_sequence"));
        }
        const QVariant version = target.ExecuteScalar(QStringLiteral("PRAGMA old.user_version"));
        target.Execute(QStringLiteral("PRAGMA main.user_version = %1").arg(version.toLongLong()));
    } catch (const Exception& e) {
        log << QStringLiteral("The counters cannot be read: %1").arg(e.Message());
        complete = false;
    }
    target.Execute(QStringLiteral("DETACH DATABASE old"));
    QString detail;
    if (!Passes(target, &detail)) {
        log << QStringLiteral("The rebuilt database fails the check: %1").arg(detail);
        complete = false;
    }
    // Replace and the salvage step in RepairCompanyDatabase move this file without its log, so
    // every page must be in the file by now.
    target.ExecuteRows(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    target.Close();
    return complete;
}

// Folds the log into the file and closes, so the file alone is the database.
void Finish(TDatabase& db)
{
    db.ExecuteRows(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    db.Close();
}

// Puts the repaired file in place of the original, which is kept under another name.
bool Replace(const QString& folder, const QString& repaired, TRepairResult& result)
{
    const QString original = DatabaseFile(folder);
    const QString aside = AsideName(folder, QStringLiteral("damaged"));
    if (!MoveWithLog(original, aside)) {
        result.Log << QStringLiteral("The damaged file cannot be put aside");
        return false;
    }
    // This index belongs to the log that has just moved away; the engine makes a new one when
    // needed.
    QFile::remove(original + QStringLiteral("-shm"));
    QFile::remove(repaired + WalSuffix);
    if (!QFile::rename(repaired, original)) {
        // The original name is free again at this point, so the damaged database and its log go
        // back, and KeptOriginal stays empty.
        MoveWithLog(aside, original);
        result.Log << QStringLiteral("The repaired file cannot be put in place");
        return false;
    }
    result.KeptOriginal = aside;
    // The rebuilt file was made under the umask; it holds the same books as the original.
    TightenCompanyFolderModes(folder);
    return true;
}

} // namespace

TCompanyFileState CheckCompanyFile(const QString& folder, QString* detail)
{
    const QString file = DatabaseFile(folder);
    const QFileInfo info(file);
    if (!info.isFile())
        return TCompanyFileState::Missing;
    // SQLite opens a zero-byte file as a valid empty database, so the integrity check would call
    // it sound.
    if (info.size() == 0)
        return TCompanyFileState::Empty;
    if (!HasSqliteHeader(file))
        return TCompanyFileState::NotADatabase;
    QTemporaryDir work;
    const QString copy = QDir(work.path()).filePath(QStringLiteral("check.db"));
    if (!work.isValid() || !CopyWithLog(file, copy)) {
        if (detail)
            *detail = QStringLiteral("The database file cannot be read");
        return TCompanyFileState::Damaged;
    }
    try {
        TDatabase db;
        db.Open(copy, false);
        return Passes(db, detail) ? TCompanyFileState::Sound : TCompanyFileState::Damaged;
    } catch (const EEngineError& e) {
        if (detail)
            *detail = e.Message();
        // The first 16 bytes can be right while the rest of the header is wrong; the engine then
        // refuses with this text. Any other engine error counts as damage.
        return e.Message().contains(QLatin1String("file is not a database")) ? TCompanyFileState::NotADatabase
                                                                             : TCompanyFileState::Damaged;
    } catch (const Exception& e) {
        if (detail)
            *detail = e.Message();
        return TCompanyFileState::Damaged;
    }
}

TRepairResult RepairCompanyDatabase(const QString& folder)
{
    TRepairResult result;
    const QString original = DatabaseFile(folder);
    const QFileInfo info(original);
    if (!info.isFile() || info.size() == 0 || !HasSqliteHeader(original)) {
        result.Log << QStringLiteral("There is no database to repair in %1").arg(folder);
        return result;
    }
    // hold stays in scope until the return. It is declared before work, so the temporary folder is
    // removed first, while hold still exists.
    const auto hold = TryLockExclusive(folder);
    if (!hold) {
        result.InUse = true;
        result.Log << QStringLiteral("Another program has the company open");
        return result;
    }
    // Beside the original, so that the repaired file moves into place by a rename.
    QTemporaryDir work(QDir(folder).filePath(QStringLiteral("repair-XXXXXX")));
    const QString copy = QDir(work.path()).filePath(QStringLiteral("copy.db"));
    if (!work.isValid() || !CopyWithLog(original, copy)) {
        result.Log << QStringLiteral("The database cannot be copied for the repair");
        return result;
    }

    try {
        TDatabase db;
        db.Open(copy, false);
        QString detail;
        if (Passes(db, &detail)) {
            result.Log << QStringLiteral("The database passes the integrity check");
            result.Repaired = result.WasSound = true;
            return result;
        }
        result.Log << QStringLiteral("Integrity check: %1").arg(detail);
        // An index that disagrees with its table can be made anew from the rows without losing
        // data. A failure is only logged, since the check that follows decides whether the full
        // rebuild is needed.
        try {
            db.Execute(QStringLiteral("REINDEX"));
            result.Log << QStringLiteral("Indexes rebuilt");
        } catch (const Exception& e) {
            result.Log << QStringLiteral("Rebuilding the indexes failed: %1").arg(e.Message());
        }
        if (Passes(db, &detail)) {
            Finish(db);
            result.Repaired = Replace(folder, copy, result);
            return result;
        }
        Finish(db);
    } catch (const Exception& e) {
        result.Log << QStringLiteral("The copy cannot be opened: %1").arg(e.Message());
    }

    const QString fresh = QDir(work.path()).filePath(QStringLiteral("rebuilt.db"));
    bool complete = false;
    try {
        complete = RebuildInto(copy, fresh, result.Log);
    } catch (const Exception& e) {
        result.Log << QStringLiteral("The tables cannot be rebuilt: %1").arg(e.Message());
    }
    if (complete) {
        result.Log << QStringLiteral("Tables rebuilt into a fresh file");
        result.Repaired = Replace(folder, fresh, result);
        return result;
    }
    // Even a failed rebuild may hold whole tables, so the file is moved out before the temporary
    // folder deletes itself. Salvaged stays empty if the rename fails, and the report then names
    // no file.
    if (QFileInfo::exists(fresh)) {
        const QString salvaged = AsideName(folder, QStringLiteral("salvaged"));
        QFile::remove(fresh + WalSuffix);
        if (QFile::rename(fresh, salvaged)) {
            result.Salvaged = salvaged;
            TightenCompanyFolderModes(folder);
        }
    }
    return result;
}

QStringList CompanyBackupFolders(const QString& folder)
{
    QStringList folders{QDir::toNativeSeparators(QDir(folder).absolutePath())};
    const QString documents = DocumentsFolder();
    if (!documents.isEmpty())
        folders << QDir::toNativeSeparators(QDir(documents).filePath(QStringLiteral("Zolbek Backup")));
    return folders;
}

QString DamagedReport(const QString& folder, const std::function<QString(const QString&)>& translate)
{
    return translate(QStringLiteral("Your database is permanently damaged. Please create a new database, and "
                                    "restore the last working backup you have.")) +
           QLatin1Char('\n') + translate(QStringLiteral("Backups are kept in:")) + QLatin1Char(' ') +
           CompanyBackupFolders(folder).join(QStringLiteral(", "));
}

// Repaired comes first and also covers a database that was sound all along. InUse comes before the
// closing text, which calls the database damaged.
QString RepairReport(const TRepairResult& result, const QString& folder,
                     const std::function<QString(const QString&)>& translate)
{
    if (result.Repaired)
        return translate(QStringLiteral("Repairing completed. Please try to log in"));
    if (result.InUse)
        return translate(QStringLiteral("The database was not repaired, because another user is using it. "
                                        "Please make sure nobody is using this database and try again."));
    QString text = DamagedReport(folder, translate);
    if (!result.Salvaged.isEmpty())
        text += QLatin1Char('\n') + translate(QStringLiteral("The data that could still be read is in:")) +
                QLatin1Char(' ') + QDir::toNativeSeparators(result.Salvaged);
    return text;
}

// repair is called only once the first show has returned, so a show that waits for OK holds the
// work back until then.
bool RepairWithReport(const QString& folder, const std::function<TRepairResult()>& repair,
                      const std::function<void(const QString&)>& show,
                      const std::function<QString(const QString&)>& translate)
{
    show(translate(QStringLiteral("Zolbek will repair the database as it is corrupted. Please make sure "
                                  "nobody is using this database before you click OK.")) +
         QLatin1Char(' ') +
         translate(QStringLiteral("After you hit OK, please wait until the work is completed.")));
    const TRepairResult result = repair();
    show(RepairReport(result, folder, translate));
    return result.Repaired;
}
