#pragma once
// Datasets on a database server connection: how a table's rows are told apart and written there.
// Included only by the layer's .cpp files.
//
// The row key: the file engine gives every row its rowid; on the server a table's row key is its
// AutoInc (identity) column, else its one whole-number primary key column, else the row's physical
// place (ctid, as a number). A row found by its place moves when it is updated: the dataset then
// settles on the row's new place as the write returns it.

#include "platform/db/uDatabase.h"
#include "platform/db/uDbEngine.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace dbinternal {

struct TServerRowKey {
    QString Select = QStringLiteral("rowid"); // the key as a whole number in a select list
    QString Column = QStringLiteral("rowid"); // the key in conditions and orders
    QString Mark = QStringLiteral("?");       // a bound key value compared with Column
};

// The row key of a table with these columns on a server.
TServerRowKey ServerRowKey(const std::vector<TColumnInfo>& columns);

// Row writes on a server table through its row key: an insert writes the values that are not
// null and an update the changed ones; each gives back the row as stored (defaults, identity) and
// its key. A row that is gone raises EDatabaseError naming owner.
class ServerRowWriter {
public:
    void Reset(TDatabaseEngine* engine, const QString& qualifiedTable, const QStringList& columns,
               const TServerRowKey& key);
    qint64 Insert(TRowValues& values);
    // Returns the row's key after the write (a row found by its place has a new one).
    qint64 Update(qint64 rowId, TRowValues& values, const std::vector<bool>& changed, const QString& owner);
    void Delete(qint64 rowId, const QString& owner);

private:
    // Runs a write returning the columns and the key; false when it touched no row.
    bool Write(const QString& sql, const QVariantList& params, TRowValues& values, qint64& rowId);
    TDatabaseEngine* FEngine = nullptr;
    QString FTable;
    QStringList FColumns;
    QString FReturning;
    TServerRowKey FKey;
};

} // namespace dbinternal
