/*
 * Picks the expression that identifies a server table's row, then builds and runs the single-row
 * statements that use it. Reset must come first, since it stores the engine, table, columns and
 * key that the writes share. Insert and Update pass their SQL through Write, which takes the
 * returned row apart; Delete runs its statement directly.
 */
#include "platform/db/uServerRows.h"
#include "platform/db/uSqlite.h"

namespace dbinternal {

TServerRowKey ServerRowKey(const std::vector<TColumnInfo>& columns)
{
    const TColumnInfo* key = nullptr;
    int primary = 0;
    for (const auto& c : columns) {
        if (c.DataType == ftAutoInc)
            return {Quote(c.Name), Quote(c.Name), QStringLiteral("?")};
        // Counts the primary key columns but keeps the first: a key over two columns ends with
        // primary at 2 and falls through to ctid.
        if (c.PrimaryKey && ++primary == 1)
            key = &c;
    }
    if (primary == 1 && (key->DataType == ftInteger || key->DataType == ftSmallint ||
                         key->DataType == ftLargeint || key->DataType == ftWord))
        return {Quote(key->Name), Quote(key->Name), QStringLiteral("?")};
    // Select gives the place as a number that fits the qint64 key, while conditions compare the
    // bare ctid with the bound number turned back by zolbek_tid.
    return {QStringLiteral("zolbek_rowkey(ctid)"), QStringLiteral("ctid"), QStringLiteral("zolbek_tid(?)")};
}

// The table name goes into the SQL as given, so it must arrive quoted; column names are quoted
// here.
void ServerRowWriter::Reset(TDatabaseEngine* engine, const QString& qualifiedTable,
                            const QStringList& columns, const TServerRowKey& key)
{
    FEngine = engine;
    FTable = qualifiedTable;
    FColumns = columns;
    FKey = key;
    QStringList returning;
    for (const auto& c : columns)
        returning << Quote(c);
    // The key must stay last, because Write reads it from the final position.
    returning << key.Select;
    FReturning = returning.join(QStringLiteral(", "));
}

bool ServerRowWriter::Write(const QString& sql, const QVariantList& params, TRowValues& values, qint64& rowId)
{
    bool found = false;
    const TCountedWrite counted;
    FEngine->Run(sql, params, [&](const TRowValues& row) {
        found = true;
        // With three columns the row has four values: 0 to 2 go to values, 3 is the key. Without a
        // row, both outputs keep what they held.
        rowId = row.Integer(row.size() - 1);
        values = row.Slice(0, row.size() - 1);
    });
    return found;
}

qint64 ServerRowWriter::Insert(TRowValues& values)
{
    QStringList names, marks;
    QVariantList params;
    for (qsizetype i = 0; i < FColumns.size(); ++i) {
        // Leaving a null out lets the column's default or identity apply; an explicit NULL would
        // override it.
        if (values.IsNull(size_t(i)))
            continue;
        names << Quote(FColumns[i]);
        marks << QStringLiteral("?");
        params << values[size_t(i)];
    }
    const QString sql =
        names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING %2").arg(FTable, FReturning)
                        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                              .arg(FTable, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                                   FReturning);
    qint64 rowId = 0;
    Write(sql, params, values, rowId);
    return rowId;
}

qint64 ServerRowWriter::Update(qint64 rowId, TRowValues& values, const std::vector<bool>& changed,
                               const QString& owner)
{
    QStringList sets;
    QVariantList params;
    for (qsizetype i = 0; i < FColumns.size(); ++i) {
        // Columns beyond the end of changed count as unchanged.
        if (size_t(i) >= changed.size() || !changed[size_t(i)])
            continue;
        sets << Quote(FColumns[i]) + QStringLiteral(" = ?");
        params << values[size_t(i)];
    }
    // Nothing assigned: the row is read back as it is (and must still be there).
    const QString sql = sets.isEmpty() ? QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
                                             .arg(FReturning, FTable, FKey.Column, FKey.Mark)
                                       : QStringLiteral("UPDATE %1 SET %2 WHERE %3 = %4 RETURNING %5")
                                             .arg(FTable, sets.join(QStringLiteral(", ")), FKey.Column,
                                                  FKey.Mark, FReturning);
    // Bound last, as the key's mark follows those of the SET list.
    params << rowId;
    if (!Write(sql, params, values, rowId))
        RaiseRowGone(owner);
    return rowId;
}

void ServerRowWriter::Delete(qint64 rowId, const QString& owner)
{
    const TCountedWrite counted;
    if (FEngine->Run(QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(FTable, FKey.Column, FKey.Mark),
                     {rowId}, {}) == 0)
        RaiseRowGone(owner);
}

} // namespace dbinternal
