#include "platform/db/uSqliteBackup.h"

#include "platform/rtl/uExceptions.h"

#include <QFile>

#include <sqlite3.h>

namespace {

// Closes an engine connection on every way out.
struct TSqliteBackupHandle {
    sqlite3* Db = nullptr;
    ~TSqliteBackupHandle()
    {
        if (Db)
            sqlite3_close_v2(Db);
    }
};

[[noreturn]] void SqliteBackupFail(const QString& file, sqlite3* db, const QString& what)
{
    const QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    throw EDatabaseError(QStringLiteral("Cannot copy the database \"%1\": %2 (%3)").arg(file, what, detail));
}

void SqliteBackupCopy(const QString& source, const QString& target)
{
    TSqliteBackupHandle from, to;
    if (sqlite3_open_v2(QFile::encodeName(source).constData(), &from.Db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        SqliteBackupFail(source, from.Db, QStringLiteral("cannot open it"));
    sqlite3_busy_timeout(from.Db, 10000);
    if (sqlite3_open_v2(QFile::encodeName(target).constData(), &to.Db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        SqliteBackupFail(target, to.Db, QStringLiteral("cannot create the copy"));
    // One step copies every page under one read transaction of the source: one snapshot.
    sqlite3_backup* backup = sqlite3_backup_init(to.Db, "main", from.Db, "main");
    if (!backup)
        SqliteBackupFail(target, to.Db, QStringLiteral("cannot start the copy"));
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        SqliteBackupFail(source, to.Db, QStringLiteral("the copy did not finish"));
    // The copy keeps the source's write-ahead mode in its header; the rollback journal makes the file
    // whole on its own, which is what an archive needs.
    char* error = nullptr;
    if (sqlite3_exec(to.Db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        throw EDatabaseError(QStringLiteral("Cannot copy the database \"%1\": %2").arg(target, text));
    }
    if (sqlite3_close_v2(to.Db) != SQLITE_OK)
        SqliteBackupFail(target, to.Db, QStringLiteral("cannot close the copy"));
    to.Db = nullptr;
}

} // namespace

void SnapshotDatabaseFile(const QString& source, const QString& target)
{
    QFile::remove(target);
    try {
        SqliteBackupCopy(source, target);
    } catch (...) {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(target + QLatin1String(suffix));
        throw;
    }
}
