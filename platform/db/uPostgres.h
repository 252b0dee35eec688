#pragma once
// The database server engine behind TDatabase, on libpq. Included only by the layer's .cpp files.

#include "platform/db/uDatabase.h"
#include "platform/db/uDbEngine.h"

#include <memory>
#include <optional>
#include <vector>

// Connects; raises EEngineError naming the server (never the password) when it cannot.
std::unique_ptr<TDatabaseEngine> ConnectServer(const TServerLogin& login);

// The server process that serves the connection of a server engine.
qint64 ServerBackendPid(TDatabaseEngine& engine);

// The layer's SQL functions in the database of a server connection's engine (see TServerFunctions):
// whether they are there at the program's version, and their making in schema public at that
// version inside the caller's transaction.
bool HasDatabaseFunctions(TDatabaseEngine& engine);
void CreateDatabaseFunctions(TDatabaseEngine& engine);

// Statements that take no values and return no rows, sent in one round trip (dbinternal::ExecuteTogether).
void RunTogether(TDatabaseEngine& engine, const QStringList& statements);

// What the layer asks the server's catalogue (uPgCatalog.cpp) beyond uPgCatalog.h:
// - the names under which the server keeps a table called name, to look it up by (a comparison by
//   lower() would not use the catalogue's index, and its Unicode lower() costs a new session its first
//   use of ICU): folded as the layer folds a quoted name, and as the server folds an unquoted one (A
//   to Z alone);
QVariantList ServerRelationNames(const QString& name);
// - an unquoted name as the server keeps it: A to Z folded to a to z, nothing else;
QString ServerFoldedName(const QString& name);
// - a table's columns (as ServerColumns) and its indexes (as ServerIndexes) in one round trip;
std::vector<TColumnInfo> ServerColumnsAndIndexes(TDatabase& db, const QString& table,
                                                 std::vector<TIndexInfo>& indexes);
// - the statements that note a table's declared types (NoteDeclaredTypes);
QStringList DeclaredTypeNotes(const TTableDef& table, const QString& schema = {});
// - a memory table's (name without "memory.") rows of that catalogue question, which the engine keeps
//   while nothing its session runs may have changed them: only that session can change the table.
std::optional<std::vector<QVariantList>> KeptMemoryCatalog(TDatabaseEngine& engine, const QString& table);
void KeepMemoryCatalog(TDatabaseEngine& engine, const QString& table, std::vector<QVariantList> rows);
