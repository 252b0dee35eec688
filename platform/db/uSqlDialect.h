#pragma once
// The layer's SQL as the database server takes it. Statements are written once, in the form the
// company file's engine runs; a server connection hands each one through here first:
// - placeholders: '?' and ':name' become $1, $2, ... (a name used twice is one value, numbered by
//   its first appearance), "::" casts and text inside literals and comments stay as they are;
// - names: a quoted name is folded to lower case, as the server folds unquoted ones, so "ENTRIES"
//   and entries are one table as they are in the file engine;
// - ROUND is the layer's own rounding of money, COLLATE NOCASE the layer's case-blind collation;
//   upper, lower, occurs, julianday and strftime (%Y %m %d %H %M %S %f %j; 'now' is UTC) are the
//   layer's server functions of the same meaning (zolbek_<name>), as are zolbek_rowkey, zolbek_tid
//   and zolbek_lastval, each qualified with the schema that holds them (TServerFunctions); x [NOT] LIKE p
//   becomes a case-blind ILIKE under the server's Unicode collation (the server takes a backslash in p as an
//   escape, the file engine does not);
// - memory.X is a table of the connection's own temporary schema (memory tables are per
//   connection on a server); an index name loses the prefix (an index lives with its table); a
//   memory table's definition gives its text columns no length limit, as the file engine enforces
//   none: a working copy holds what was typed whole on both engines, and the save that stores it
//   refuses, naming the field, what the stored column cannot hold;
// - an index's columns sort missing values first going up (NULLS FIRST, DESC NULLS LAST), as the
//   file engine's do, so the datasets' orders walk the index;
// - in table definitions, an AutoInc row key becomes an identity column and the declared types the
//   server lacks become their nearest: BLOB and GRAPHIC bytea, BOOLEAN smallint (the layer keeps
//   booleans as 0/1), UNSIGNED SMALLINT integer.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct TServerStatement {
    QByteArray Sql;        // UTF-8 with $n placeholders
    int ParamCount = 0;    // values the statement takes
    QStringList Names;     // the name behind each $n, empty for a '?'
    bool RowWrite = false; // INSERT, UPDATE or DELETE (also inside WITH)
};

// Where a connection finds the layer's server functions: in the company database's schema public
// (made with the company or by its structure upgrade), or in the session's temporary schema, made
// when the connection opens a database that lacks them (an older company before its upgrade, a
// database the program only passes through). The server never looks for a function in the
// temporary schema unless the name says so, hence the qualified names.
enum class TServerFunctions { Session, Database };

// The statements of sql (separated by ';' outside literals and comments), translated.
std::vector<TServerStatement> TranslateForServer(const QString& sql,
                                                 TServerFunctions functions = TServerFunctions::Session);

// Names of the layer's own objects on the server.
inline const char* const ServerNoCaseCollation = "zolbek_nocase";
inline const char* const ServerLikeCollation = "COLLATE \"und-x-icu\"";
