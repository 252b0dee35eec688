#include "ledger/uImportBulk.h"

#include "platform/db/uDatabase.h"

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
