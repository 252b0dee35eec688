#pragma once
// The database layer's own helpers over the SQLite C API. Included only by the layer's .cpp files:
// nothing outside platform/db sees engine types.

#include "platform/db/uDatabase.h"
#include "platform/db/uRowValues.h"

#include <sqlite3.h>

#include <QString>
#include <QVariant>
#include <exception>
#include <unordered_map>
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
// A value given to an SQL function or read from a column.
QVariant ValueToVariant(sqlite3_value* v);
// The columns [first, first + count) of the statement's current row, in one block.
TRowValues ReadRowValues(sqlite3_stmt* stmt, int first, int count);
// The values given to an SQL function.
TRowValues ReadRowValues(sqlite3_value** values, int count);
// Binds value i of row without copying it: the row must stay unchanged until the statement is reset.
void BindRowValue(sqlite3_stmt* stmt, int index, const TRowValues& row, size_t i);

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

// Row writes through a table's row key. Columns name the table column behind each value; an
// insert writes the values that are not null and gives back the row as stored (AutoInc, defaults),
// an update writes the changed values and gives back the row. A row that is gone raises
// EDatabaseError naming owner. One statement is kept prepared per set of columns written (until
// Reset or Finalize) and binds the row's values as they are. A table without triggers gets its row
// back from the write itself: an insert whose columns are described works the stored row out from
// the values written, the row key and the columns' affinities (the engine's RETURNING costs a
// statement journal per row), and reads it back when a value might be stored otherwise.
class RowWriter {
public:
    RowWriter() = default;
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;
    ~RowWriter() { Finalize(); }
    // schema is "main" or "memory"; name is the bare table name; info describes the columns (in the
    // same order) when known.
    void Reset(sqlite3* db, const QString& schema, const QString& name, const QStringList& columns,
               const std::vector<TColumnInfo>* info = nullptr);
    qint64 Insert(sqlite3* db, TRowValues& values);
    void Update(sqlite3* db, qint64 rowId, TRowValues& values, const std::vector<bool>& changed,
                const QString& owner);
    void Delete(sqlite3* db, qint64 rowId, const QString& owner);
    // Lets go of the prepared statements (the connection is closing or the table changes).
    void Finalize();

private:
    struct Prepared {
        QString Sql;
        sqlite3_stmt* Handle = nullptr;
    };
    // The prepared statement of p on db, ready to bind.
    sqlite3_stmt* Statement(sqlite3* db, Prepared& p);
    void ReadBack(sqlite3* db, qint64 rowId, TRowValues& values) const;
    // Binds the values of the columns FKey names, in order; returns the number bound.
    int BindWritten(sqlite3_stmt* stmt, const TRowValues& values) const;
    // Turns the values just inserted into the row as stored; false when one might be stored
    // otherwise than can be told here (the row is then read back).
    bool StoredRow(qint64 rowId, TRowValues& values) const;
    enum class Affinity : quint8 { Text, Numeric, Integer, Real, Blob };
    struct ColumnRule {
        Affinity Kind = Affinity::Blob;
        bool RowKey = false;     // the INTEGER PRIMARY KEY: the row key itself
        bool HasDefault = false; // a column left out takes its default
    };
    std::vector<ColumnRule> FRules; // empty when the columns are not described
    sqlite3* FDb = nullptr;
    QString FTable; // qualified
    QStringList FColumns;
    QString FColumnList; // "A", "B", ...
    bool FReturning = false;
    std::unordered_map<std::vector<bool>, Prepared> FInsert;
    std::unordered_map<std::vector<bool>, Prepared> FUpdate;
    std::vector<bool> FKey; // the columns of the write at hand (kept to spare an allocation per row)
};
[[noreturn]] void RaiseReadOnly(const QString& owner);
// A row to update or delete is no longer there.
[[noreturn]] void RaiseRowGone(const QString& owner);

// Values of number kinds (bool included) and of whole-number kinds.
bool IsNumericVariant(const QVariant& v);
bool IsIntegerVariant(const QVariant& v);

// Reads to the end the results of this thread's queries that are still being read; called before
// any other statement runs. While a file connection's statement pump runs on this thread (inside
// the engine's progress handler, where no connection may be used), it raises EDatabaseError instead.
void FinishPendingReads();
bool& FilePumpRunning();

// Registers the layer's own SQL functions on a new connection.
void RegisterLayerFunctions(sqlite3* db);

// Text helpers.
QString Quote(const QString& name); // "NAME"
// Splits "memory.X" / "memory\X" / "X" into schema ("main" or "memory") and name.
void SplitTableName(const QString& qualified, QString& schema, QString& name);
QString QualifiedName(const QString& qualified); // memory."X" or "X"

} // namespace dbinternal
