#include "platform/db/uSqlite.h"

#include <algorithm>

namespace dbinternal {

bool IsIntegerVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool IsNumericVariant(const QVariant& v)
{
    return IsIntegerVariant(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float ||
           v.typeId() == QMetaType::Bool;
}

void RaiseReadOnly(const QString& owner)
{
    throw EDatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(owner));
}

namespace {

[[noreturn]] void RaiseRowGone(const QString& owner)
{
    throw EDatabaseError(QStringLiteral("%1: Record has been changed or deleted by another user").arg(owner));
}

// Reads the row a write gave back (row key first) into values.
void TakeRow(const Stmt& s, int columns, std::vector<QVariant>& values)
{
    values.resize(size_t(columns));
    for (int i = 0; i < columns; ++i)
        values[size_t(i)] = s.Value(i + 1);
}

} // namespace

void RowWriter::Reset(sqlite3* db, const QString& schema, const QString& name, const QStringList& columns)
{
    FTable = QualifiedName(schema == QLatin1String("memory") ? QStringLiteral("memory.") + name : name);
    FColumns = columns;
    QStringList quoted;
    for (const auto& c : columns)
        quoted << Quote(c);
    FColumnList = quoted.join(QStringLiteral(", "));
    FInsertSql.clear();
    FUpdateSql.clear();
    // A trigger may change the row after the write (or skip it): then the row is read again.
    Stmt s(db, QStringLiteral("SELECT (SELECT COUNT(*) FROM %1.sqlite_master WHERE type = 'trigger' AND "
                              "tbl_name = ?1 COLLATE NOCASE) + (SELECT COUNT(*) FROM temp.sqlite_master "
                              "WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE)")
                   .arg(Quote(schema)));
    s.Bind(1, name);
    FReturning = s.Step() && sqlite3_column_int64(s.Get(), 0) == 0;
}

void RowWriter::ReadBack(sqlite3* db, qint64 rowId, std::vector<QVariant>& values) const
{
    Stmt s(db, QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid = ?").arg(FColumnList, FTable));
    s.Bind(1, rowId);
    if (s.Step())
        TakeRow(s, int(FColumns.size()), values);
}

qint64 RowWriter::Insert(sqlite3* db, std::vector<QVariant>& values)
{
    const int n = int(std::min<size_t>(size_t(FColumns.size()), values.size()));
    std::vector<bool> present(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        present[size_t(i)] = !IsNullValue(values[size_t(i)]);
    QString& sql = FInsertSql[present];
    if (sql.isEmpty()) {
        QStringList cols;
        QStringList marks;
        for (int i = 0; i < n; ++i)
            if (present[size_t(i)]) {
                cols << Quote(FColumns[i]);
                marks << QStringLiteral("?");
            }
        sql = cols.isEmpty()
                  ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(FTable)
                  : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(FTable, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        if (FReturning)
            sql += QStringLiteral(" RETURNING rowid, ") + FColumnList;
    }
    Stmt s(db, sql);
    int mark = 0;
    for (int i = 0; i < n; ++i)
        if (present[size_t(i)])
            s.Bind(++mark, values[size_t(i)]);
    if (FReturning) {
        qint64 rowId = 0;
        if (s.Step()) {
            rowId = sqlite3_column_int64(s.Get(), 0);
            TakeRow(s, int(FColumns.size()), values);
        }
        s.Run();
        return rowId;
    }
    s.Run();
    const qint64 rowId = sqlite3_last_insert_rowid(db);
    ReadBack(db, rowId, values);
    return rowId;
}

void RowWriter::Update(sqlite3* db, qint64 rowId, std::vector<QVariant>& values,
                       const std::vector<bool>& changed, const QString& owner)
{
    const int n = int(std::min({size_t(FColumns.size()), values.size(), changed.size()}));
    std::vector<bool> set(changed.begin(), changed.begin() + n);
    if (std::find(set.begin(), set.end(), true) == set.end()) {
        ReadBack(db, rowId, values);
        return;
    }
    QString& sql = FUpdateSql[set];
    if (sql.isEmpty()) {
        QStringList sets;
        for (int i = 0; i < n; ++i)
            if (set[size_t(i)])
                sets << Quote(FColumns[i]) + QStringLiteral(" = ?");
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(FTable, sets.join(QStringLiteral(", ")));
        if (FReturning)
            sql += QStringLiteral(" RETURNING rowid, ") + FColumnList;
    }
    Stmt s(db, sql);
    int mark = 0;
    for (int i = 0; i < n; ++i)
        if (set[size_t(i)])
            s.Bind(++mark, values[size_t(i)]);
    s.Bind(++mark, rowId);
    if (FReturning) {
        if (!s.Step())
            RaiseRowGone(owner);
        TakeRow(s, int(FColumns.size()), values);
        s.Run();
        return;
    }
    s.Run();
    if (sqlite3_changes(db) == 0)
        RaiseRowGone(owner);
    ReadBack(db, rowId, values);
}

void RowWriter::Delete(sqlite3* db, qint64 rowId, const QString& owner)
{
    Stmt s(db, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(FTable));
    s.Bind(1, rowId);
    s.Run();
    if (sqlite3_changes(db) == 0)
        RaiseRowGone(owner);
}

} // namespace dbinternal
