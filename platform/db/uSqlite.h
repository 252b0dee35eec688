#pragma once
// The database layer's own helpers over the SQLite C API. Included only by the layer's .cpp files:
// nothing outside platform/db sees engine types.

#include "platform/db/uDatabase.h"

#include <sqlite3.h>

#include <QString>
#include <QVariant>
#include <exception>
#include <vector>

namespace dbinternal {

sqlite3* Handle(TDatabase* db);

// A missing value: an invalid or a null QVariant.
inline bool IsNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Raises EEngineError for a failed engine call; a missing table becomes ErrTableNotFound.
[[noreturn]] void RaiseEngineError(sqlite3* db, int rc, const QString& sql);

void BindValue(sqlite3_stmt* stmt, int index, const QVariant& value);
void BindAll(sqlite3_stmt* stmt, const QVariantList& params);
QVariant ColumnValue(sqlite3_stmt* stmt, int column);

// A prepared statement, taken from the connection's cache and given back (reset) when done.
class Stmt {
public:
    Stmt(TDatabase* db, const QString& sql);
    Stmt(sqlite3* db, const QString& sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& Bind(const QVariantList& params)
    {
        BindAll(FStmt, params);
        return *this;
    }
    void Bind(int index, const QVariant& value) { BindValue(FStmt, index, value); }
    // True while a row is available; raises on an error.
    bool Step();
    // Runs to the end, ignoring rows.
    void Run();
    QVariant Value(int column) const { return ColumnValue(FStmt, column); }
    int ColumnCount() const { return sqlite3_column_count(FStmt); }
    sqlite3_stmt* Get() const { return FStmt; }
    const QString& Sql() const { return FSql; }

private:
    void Prepare();
    sqlite3* FDb;
    sqlite3_stmt* FStmt = nullptr;
    QString FSql;
    bool FCached = false;
};

// True when the statement writes rows (INSERT, UPDATE, DELETE, REPLACE).
bool IsRowWrite(sqlite3_stmt* stmt);

// An exception raised inside an SQL callback (row filter) waits here until the engine call
// returns, then is raised again in the caller.
void StorePendingException(std::exception_ptr e);
void RethrowPendingException();

// Row writes through a table's row key. columns name the table column behind each value; an
// insert writes the values that are not null and reads the row back (AutoInc, defaults), an update
// writes the changed values and reads the row back. A row that is gone raises EDatabaseError
// naming owner.
qint64 InsertRowByKey(sqlite3* db, const QString& table, const QStringList& columns,
                      std::vector<QVariant>& values);
void UpdateRowByKey(sqlite3* db, const QString& table, const QStringList& columns, qint64 rowId,
                    std::vector<QVariant>& values, const std::vector<bool>& changed, const QString& owner);
void DeleteRowByKey(sqlite3* db, const QString& table, qint64 rowId, const QString& owner);
[[noreturn]] void RaiseReadOnly(const QString& owner);

// Values of number kinds (bool included) and of whole-number kinds.
bool IsNumericVariant(const QVariant& v);
bool IsIntegerVariant(const QVariant& v);

// Registers the layer's own SQL functions on a new connection.
void RegisterLayerFunctions(sqlite3* db);

// Text helpers.
QString Quote(const QString& name); // "NAME"
// Splits "memory.X" / "memory\X" / "X" into schema ("main" or "memory") and name.
void SplitTableName(const QString& qualified, QString& schema, QString& name);
QString QualifiedName(const QString& qualified); // memory."X" or "X"

} // namespace dbinternal
