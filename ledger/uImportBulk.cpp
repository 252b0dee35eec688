#include "ledger/uImportBulk.h"

#include "app/uCompanySchema.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"

#include <algorithm>

namespace {

// SQLite binds at most 32766 values per statement, a server 65535; a batch stays well below.
constexpr int ImportBulkMaxValues = 8000;
constexpr int ImportBulkMaxRows = 200;

QString ImportBulkSql(const QString& table, const QStringList& columns, int rows, const QString& returning)
{
    QString one = QStringLiteral("(");
    for (int c = 0; c < columns.size(); ++c)
        one += c ? QStringLiteral(", ?") : QStringLiteral("?");
    one += QLatin1Char(')');
    QStringList all;
    all.reserve(rows);
    for (int r = 0; r < rows; ++r)
        all << one;
    QString sql = QStringLiteral("insert into %1 (%2) values %3")
                      .arg(table, columns.join(QStringLiteral(", ")), all.join(QStringLiteral(", ")));
    if (!returning.isEmpty())
        sql += QStringLiteral(" returning ") + returning;
    return sql;
}

} // namespace

TImportBulkInsert::TImportBulkInsert(TDatabase& db, QString table, QStringList columns, QString returning)
    : FDb(db), FTable(std::move(table)), FColumns(std::move(columns)), FReturning(std::move(returning))
{
    FBatchRows =
        std::clamp(ImportBulkMaxValues / int(std::max<qsizetype>(1, FColumns.size())), 1, ImportBulkMaxRows);
    FValues.reserve(FBatchRows * FColumns.size());
}

void TImportBulkInsert::Add(const QVariantList& row)
{
    Q_ASSERT(row.size() == FColumns.size());
    FValues.append(row);
    if (++FPending == FBatchRows)
        Flush();
}

void TImportBulkInsert::Add(QVariantList&& row)
{
    Q_ASSERT(row.size() == FColumns.size());
    // The values are moved when the list is the caller's alone.
    FValues.append(std::move(row));
    if (++FPending == FBatchRows)
        Flush();
}

void TImportBulkInsert::Flush()
{
    if (FPending == 0)
        return;
    QString sql;
    if (FPending == FBatchRows) {
        if (FFullSql.isEmpty())
            FFullSql = ImportBulkSql(FTable, FColumns, FBatchRows, FReturning);
        sql = FFullSql;
    } else {
        sql = ImportBulkSql(FTable, FColumns, FPending, FReturning);
    }
    if (FReturning.isEmpty())
        FDb.Execute(sql, FValues);
    else
        FReturned = FDb.ExecuteRows(sql, FValues);
    FPending = 0;
    FValues.clear();
}

TRowsUpdate::TRowsUpdate(TDatabase& db, QString table, QString work, QStringList keys, QStringList columns)
    : FDb(db), FTable(std::move(table)), FWork(std::move(work)), FKeyDefs(std::move(keys)),
      FColumnDefs(std::move(columns))
{
    for (const QString& k : FKeyDefs)
        FKeys << k.section(QLatin1Char(' '), 0, 0);
    for (const QString& c : FColumnDefs)
        FColumns << c.section(QLatin1Char(' '), 0, 0);
}

void TRowsUpdate::Add(const QVariantList& key, const QVariantList& values)
{
    if (key.size() != FKeys.size() || values.size() != FColumns.size())
        throw EDatabaseError(QStringLiteral("An update of %1 with %2 keys and %3 values")
                                 .arg(FTable)
                                 .arg(key.size())
                                 .arg(values.size()));
    // Whole numbers by their value whatever their type (an id read from a row or held in a line).
    const auto whole = [](const QVariant& k) {
        switch (k.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
        }
    };
    qsizetype* at = nullptr;
    bool added = false;
    if (key.size() == 1 && whole(key[0])) {
        // The usual key, one id: looked up by its number without a text made of it.
        const auto [found, inserted] = FRowOfId.try_emplace(key[0].toLongLong(), qsizetype(FRows.size()));
        at = &found->second;
        added = inserted;
    } else {
        QByteArray keyText;
        for (const QVariant& k : key) {
            if (whole(k)) {
                const qint64 v = k.toLongLong();
                keyText.append(reinterpret_cast<const char*>(&v), sizeof v);
            } else {
                keyText += k.toString().toUtf8();
            }
            keyText += '\x1f';
        }
        const auto found = FRowOfKey.find(keyText);
        added = found == FRowOfKey.end();
        at = added ? &*FRowOfKey.insert(keyText, qsizetype(FRows.size())) : &*found;
    }
    if (!added) {
        QVariantList& row = FRows[size_t(*at)];
        for (qsizetype c = 0; c < values.size(); ++c)
            if (!values[c].isNull())
                row[key.size() + c] = values[c];
        return;
    }
    QVariantList& row = FRows.emplace_back();
    row.reserve(key.size() + values.size());
    row.append(key);
    row.append(values);
}

void TRowsUpdate::Flush()
{
    if (FRows.empty())
        return;
    const QString work = QStringLiteral("memory.") + FWork;
    if (!FMade) {
        FDb.Execute(QStringLiteral("DROP TABLE IF EXISTS ") + work);
        const std::vector<TTableDef> defs =
            ParseTableDefinitions(FWork + QLatin1Char('\n') + QStringLiteral("  ") +
                                  (FKeyDefs + FColumnDefs).join(QStringLiteral(", ")));
        CreateTableFromDef(FDb, defs.front(), QStringLiteral("memory"));
        FMade = true;
    }
    const QStringList all = FKeys + FColumns;
    TImportBulkInsert insert(FDb, work, all);
    for (QVariantList& r : FRows)
        insert.Add(std::move(r));
    insert.Flush();
    // Only the rows whose values differ from what they hold are written.
    QStringList sets, where, differs;
    for (const QString& c : FColumns) {
        sets << QStringLiteral("%1 = coalesce(w.%1, %2.%1)").arg(c, FTable);
        differs << QStringLiteral("(w.%1 is not null and w.%1 is distinct from %2.%1)").arg(c, FTable);
    }
    for (const QString& k : FKeys)
        where << QStringLiteral("%1.%2 = w.%2").arg(FTable, k);
    FDb.Execute(QStringLiteral("update %1 set %2 from %3 w where %4 and (%5)")
                    .arg(FTable, sets.join(QStringLiteral(", ")), work, where.join(QStringLiteral(" and ")),
                         differs.join(QStringLiteral(" or "))));
    FDb.Execute(QStringLiteral("delete from ") + work);
    FRows.clear();
    FRowOfKey.clear();
    FRowOfId.clear();
}
