#pragma once
// The seam between TDatabase and an engine other than the company file's. Included only by the
// layer's .cpp files. The file engine stays wired in directly (its datasets walk its statements);
// a server engine serves the connection's core operations through this interface.

#include "platform/db/uRowValues.h"
#include "platform/db/uSchema.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class TDatabase;

class TDatabaseEngine {
public:
    virtual ~TDatabaseEngine() = default;
    // Called with each row that a statement returns.
    using TRowSink = std::function<void(const TRowValues&)>;
    // Runs the statements of sql, the values taken in order by their placeholders; each write of
    // rows passes TDatabase::CheckWriteForTests first. Returns the rows changed. A statement that
    // fails inside a transaction leaves the transaction as it was before that statement.
    virtual int Run(const QString& sql, const QVariantList& params, const TRowSink& onRow) = 0;
    virtual void Begin() = 0;
    // Begins a transaction whose statements all see the data as it stood at its start (the read
    // snapshot of TReadSnapshot), the snapshot taken at once.
    virtual void BeginSnapshot() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // The row key given by the last insert into a table with an AutoInc field (0 when none).
    virtual qint64 LastInsertId() = 0;
    // Rows changed by the last statement.
    virtual int Changes() const = 0;
    // True for a table of the database or (with "memory.") of the connection's own memory tables.
    virtual bool TableExists(const QString& table) = 0;
    // The server's name for the connection (host:port/database), for messages.
    virtual QString Name() const = 0;
    // True while the connection is known lost and not yet made again.
    virtual bool Lost() const = 0;
    // Runs after a lost connection was made again and the engine's own session set up; raising
    // refuses the new connection (see TDatabase::OpenServer).
    std::function<void()> AfterReconnect;
    // TDatabase::SetStatementPump's pump; unset: none.
    std::function<bool()> StatementPump;

    // A column of a statement's result: its name, the field type of its declared type (ftUnknown
    // for an expression), and the table column it comes from (empty for an expression; the table of
    // a memory table's column is "memory.X").
    struct TResultColumn {
        QString Name;
        TFieldType DataType = ftUnknown;
        int Size = 0;
        QString Table;
        QString Column;
    };
    // Runs one statement that returns rows, like Run, and describes its columns (also when it
    // gives no row). The datasets read through it: a window of rows per statement (LIMIT, keyset
    // conditions), so a big table is never read whole.
    virtual std::vector<TResultColumn> Select(const QString& sql, const QVariantList& params,
                                              const TRowSink& onRow) = 0;
    // Counts every row write of this connection (as the file engine's total changes), so a
    // dataset can tell whether rows it keeps may have changed by its own connection's hand.
    virtual qint64 TotalChanges() const = 0;
};

namespace dbinternal {
// While one lives, the statements of a write that TDatabase::CheckWriteForTests already counted
// (a dataset's Post or Delete) are not counted again.
struct TCountedWrite {
    TCountedWrite();
    ~TCountedWrite();
    TCountedWrite(const TCountedWrite&) = delete;
    TCountedWrite& operator=(const TCountedWrite&) = delete;
};
// The refusal of a statement that the connection's pump stopped, on either engine.
[[noreturn]] void RaiseStatementStopped(const QString& sql);
// The server engine behind a connection; nullptr for a company file (or no connection).
TDatabaseEngine* ServerEngine(const TDatabase* db);
// Runs statements that take no values and return no rows as one step: should one fail, none of
// them is kept, and a unit they run in goes on. On a server they go in one round trip.
void ExecuteTogether(TDatabase& db, const QStringList& statements);
// A table's columns (as TDatabase::GetColumns) and its indexes (as GetIndexes); on a server in one
// round trip.
std::vector<TColumnInfo> ColumnsAndIndexes(TDatabase& db, const QString& table,
                                           std::vector<TIndexInfo>& indexes);
} // namespace dbinternal
