#include "platform/db/uSqlite.h"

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

void ReadBack(sqlite3* db, const QString& table, const QStringList& columns, qint64 rowId,
              std::vector<QVariant>& values)
{
    QStringList cols;
    for (const auto& c : columns)
        cols << Quote(c);
    Stmt s(db,
           QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(cols.join(QStringLiteral(", ")), table));
    s.Bind(1, rowId);
    if (s.Step()) {
        values.resize(size_t(columns.size()));
        for (int i = 0; i < columns.size(); ++i)
            values[size_t(i)] = s.Value(i);
    }
}

[[noreturn]] void RaiseRowGone(const QString& owner)
{
    throw EDatabaseError(QStringLiteral("%1: Record has been changed or deleted by another user").arg(owner));
}

} // namespace

qint64 InsertRowByKey(sqlite3* db, const QString& table, const QStringList& columns,
                      std::vector<QVariant>& values)
{
    QStringList cols;
    QStringList marks;
    QVariantList params;
    for (int i = 0; i < columns.size() && size_t(i) < values.size(); ++i) {
        if (IsNullValue(values[size_t(i)]))
            continue;
        cols << Quote(columns[i]);
        marks << QStringLiteral("?");
        params << values[size_t(i)];
    }
    {
        Stmt s(db, cols.isEmpty()
                       ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                       : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        s.Bind(params);
        s.Run();
    }
    const qint64 rowId = sqlite3_last_insert_rowid(db);
    ReadBack(db, table, columns, rowId, values);
    return rowId;
}

void UpdateRowByKey(sqlite3* db, const QString& table, const QStringList& columns, qint64 rowId,
                    std::vector<QVariant>& values, const std::vector<bool>& changed, const QString& owner)
{
    QStringList sets;
    QVariantList params;
    for (int i = 0; i < columns.size() && size_t(i) < values.size(); ++i) {
        if (size_t(i) >= changed.size() || !changed[size_t(i)])
            continue;
        sets << Quote(columns[i]) + QStringLiteral(" = ?");
        params << values[size_t(i)];
    }
    if (!sets.isEmpty()) {
        params << rowId;
        Stmt s(
            db,
            QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(table, sets.join(QStringLiteral(", "))));
        s.Bind(params);
        s.Run();
        if (sqlite3_changes(db) == 0)
            RaiseRowGone(owner);
    }
    ReadBack(db, table, columns, rowId, values);
}

void DeleteRowByKey(sqlite3* db, const QString& table, qint64 rowId, const QString& owner)
{
    Stmt s(db, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(table));
    s.Bind(1, rowId);
    s.Run();
    if (sqlite3_changes(db) == 0)
        RaiseRowGone(owner);
}

} // namespace dbinternal
