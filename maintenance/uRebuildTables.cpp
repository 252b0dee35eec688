#include "maintenance/uRebuildTables.h"

#include "app/uCompanySchema.h"
#include "app/uData.h"
#include "app/uServerLogin.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uExceptions.h"

namespace {

// An index that carries the table's key (its primary key or a unique key of the table's
// definition): it goes with the table and is only rebuilt, never dropped.
bool IsKeyIndex(const TDatabase& db, const QString& index)
{
    if (db.IsServer())
        return index.endsWith(QLatin1String("_pkey"), Qt::CaseInsensitive) ||
               index.endsWith(QLatin1String("_key"), Qt::CaseInsensitive);
    return index.startsWith(QLatin1String("sqlite_autoindex_"), Qt::CaseInsensitive);
}

// Drops every index of the table but its key, makes the structure's indexes again and rebuilds
// the key from the rows, in one unit of work.
void RebuildOneTable(TDatabase& db, const TTableDef& table, TRebuildTablesResult& result)
{
    QStringList expected;
    for (const TIndexDef& index : table.Indexes)
        expected << (table.Name + QLatin1Char('_') + index.Name).toLower();
    for (const TCompanyPartialIndex& index : CompanyPartialIndexes(table.Name))
        expected << index.Name.toLower();
    TTransaction unit(db);
    db.ClaimWrites(table.Name);
    QStringList stray;
    for (const TIndexInfo& index : db.GetIndexes(table.Name)) {
        if (IsKeyIndex(db, index.Name))
            continue;
        if (!expected.contains(index.Name.toLower()))
            stray << table.Name + QLatin1Char('.') + index.Name;
        db.Execute(QStringLiteral("DROP INDEX %1").arg(QuoteName(index.Name)));
    }
    CreateCompanyIndexes(db, table, CompanyStructureVersion);
    db.Execute((db.IsServer() ? QStringLiteral("REINDEX TABLE %1") : QStringLiteral("REINDEX %1"))
                   .arg(QuoteName(table.Name)));
    unit.Commit();
    result.Dropped << stray;
}

// A company file's index whose pages are damaged cannot be dropped, as its pages cannot be freed.
// When the table's own rows read whole, its indexes' entries go from the schema instead (an index
// holds nothing the table does not) and the file is compacted into fresh pages, which leaves the
// damaged ones behind; the caller then makes the indexes again. The table's key is part of the table
// and stays. False when the table itself is damaged: then nothing is touched.
bool ForgetFileIndexes(TDatabase& db, const TTableDef& table, TRebuildTablesResult& result)
{
    try {
        db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM %1 NOT INDEXED").arg(QuoteName(table.Name)));
    } catch (const EDatabaseError&) {
        return false;
    }
    QStringList names;
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                            "AND tbl_name = ? COLLATE NOCASE"),
             {table.Name}))
        names << row.value(0).toString();
    if (names.isEmpty())
        return false;
    const QString file = db.FileName();
    db.ExecuteRows(QStringLiteral("PRAGMA writable_schema = ON"));
    try {
        TTransaction unit(db);
        for (const QString& name : names)
            db.Execute(QStringLiteral("DELETE FROM main.sqlite_master WHERE type = 'index' AND name = ?"),
                       {name});
        unit.Commit();
    } catch (...) {
        db.ExecuteRows(QStringLiteral("PRAGMA writable_schema = OFF"));
        throw;
    }
    db.ExecuteRows(QStringLiteral("PRAGMA writable_schema = OFF"));
    // The connection reads the schema afresh.
    db.Close();
    db.Open(file, false);
    try {
        db.Execute(QStringLiteral("VACUUM"));
    } catch (const EDatabaseError& e) {
        // Another damaged table keeps the file from being compacted; the indexes are made again all
        // the same, and the check afterwards reports the pages left behind.
        result.Failed << table.Name + QStringLiteral(": ") + e.Message();
    }
    return true;
}

} // namespace

TRebuildTablesResult RebuildTables(TDatabase& db)
{
    TRebuildTablesResult result;
    for (const TTableDef& table : CompanyTables()) {
        try {
            if (!db.TableExists(table.Name))
                continue;
            try {
                RebuildOneTable(db, table, result);
            } catch (const EDatabaseError&) {
                if (db.IsServer() || !ForgetFileIndexes(db, table, result))
                    throw;
                RebuildOneTable(db, table, result);
            }
        } catch (const Exception& e) {
            result.Failed << table.Name + QStringLiteral(": ") + e.Message();
        }
    }
    try {
        result.Problems = db.IntegrityProblems();
    } catch (const Exception& e) {
        result.Problems << e.Message();
    }
    result.Repaired = result.Failed.isEmpty() && result.Problems.isEmpty();
    return result;
}

TRebuildTablesResult RebuildCompanyTables(TData& data)
{
    TRebuildTablesResult result;
    const bool server = data.database->IsServer();
    try {
        if (server) {
            // The server's company lock lives with the connection: it stays open, and no other
            // session may be on the database.
            data.SetSessionActive(true);
            if (!data.HoldFolder(true) || OtherServerSessions(*data.database, 1000) > 0) {
                data.CloseUpgradeMarker();
                data.SetSessionActive(false);
                result.InUse = true;
                return result;
            }
        } else {
            data.SetSessionActive(false);
            if (!data.HoldFolder(true)) {
                result.InUse = true;
                return result;
            }
            data.SetSessionActive(true); // opens under the exclusive hold, which it keeps
        }
        data.CloseTables();
        result = RebuildTables(*data.database);
    } catch (const Exception& e) {
        // A file that cannot even be opened is not repaired here.
        result.Failed << e.Message();
        result.Repaired = false;
    }
    try {
        data.CloseUpgradeMarker();
        data.SetSessionActive(false);
    } catch (const Exception& e) {
        result.Failed << e.Message();
        result.Repaired = false;
    }
    return result;
}
