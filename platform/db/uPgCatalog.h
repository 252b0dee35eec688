#pragma once
// What a database server's catalogue says about the tables of a server connection, in the terms the
// company file gives: declared types as the layer writes them ("VARCHAR(40)", "FLOAT", "DATE"), the
// field type they stand for, the AutoInc row key, defaults as SQL text and indexes by name.
//
// The server stores some declared types as another (BOOLEAN as SMALLINT, GRAPHIC as BYTEA, DOUBLE
// PRECISION and FLOAT alike) and folds names to lower case: NoteDeclaredTypes keeps each field's
// declared type and name as the column's comment, and the catalogue reads both back from there. A
// column without the note (a table made by plain SQL) reads as the commoner type (SMALLINT, BLOB,
// FLOAT, INTEGER) under its lower-case name.

#include "platform/db/uDatabase.h"

#include <QStringList>
#include <vector>

// The namespace of a table name's schema, as SQL: the connection's temporary schema for "memory".
QString ServerNamespaceOf(const QString& schema);
// Tables of the connection's schema ("main") or of its own memory tables ("memory"), by name.
QStringList ServerTableNames(TDatabase& db, const QString& schema);
// The columns of a table in table order; none for a table that does not exist.
std::vector<TColumnInfo> ServerColumns(TDatabase& db, const QString& table);
// The indexes of a table, by name; a case-blind index is one whose first field uses the layer's
// case-blind collation.
std::vector<TIndexInfo> ServerIndexes(TDatabase& db, const QString& table);
// What the server can check without extensions: every table of the schema can be read through, and
// every index is valid (a failed concurrent build leaves an invalid one). Empty when all pass.
QStringList ServerIntegrityProblems(TDatabase& db);
// On a server connection, notes the declared type and name of each field of table; nothing on a
// company file, which keeps both itself.
void NoteDeclaredTypes(TDatabase& db, const TTableDef& table, const QString& schema = {});

// The layer's SQL functions (rounding, texts, dates, row keys) in a server company database's schema
// public, made with the company and by its structure upgrade, so that a connection need not make its
// own. True when the database has them at the program's version; false on a company file.
bool HasServerFunctions(TDatabase& db);
// Makes them there inside the caller's transaction, unless they are there at the program's version;
// true when they are there afterwards. A login that may not create in schema public makes nothing
// and gets false: its connections go on making their session's own, as before.
bool CreateServerFunctions(TDatabase& db);
