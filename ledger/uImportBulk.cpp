/*
 * Writes many rows with few statements. TImportBulkInsert queues values in one flat list and sends
 * a multi-row insert whenever a batch is full. TRowsUpdate gathers changes by key, merges those
 * for the same key, loads them through TImportBulkInsert into a work table in memory and applies
 * them with a single UPDATE. In both, rows short of a full batch wait until Flush is called.
 */
#include "ledger/uImportBulk.h"

#include "app/uCompanySchema.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"

#include <algorithm>
#include <utility>

namespace {

// SQLite binds at most 32766 values per statement, a server 65535; a batch stays well below.
constexpr int ImportBulkMaxValues = 8000;
// Caps narrow tables: up to 40 columns this limit decides, beyond that the limit on values does.
constexpr int ImportBulkMaxRows = 200;

// Two columns and three rows give "values (?, ?), (?, ?), (?, ?)"; the values must be bound row by
// row in column order.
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
    // Counted from the member, since the parameter has been moved from.
    FBatchRows = BatchRows(FColumns.size());
}

int TImportBulkInsert::BatchRows(qsizetype columns)
{
    // 12 columns would allow 666 rows and are cut to 200; 100 columns give 80. No columns count as
    // one, which avoids a division by zero, and even a very wide row gets a batch of one.
    return std::clamp(ImportBulkMaxValues / int(std::max<qsizetype>(1, columns)), 1, ImportBulkMaxRows);
}

void TImportBulkInsert::Add(const QVariantList& row)
{
    Q_ASSERT(row.size() == FColumns.size());
    if (FPending == 0)
        FValues.reserve(FBatchRows * FColumns.size());
    // Appends the elements of the row, not the row as one value, so the list matches the
    // placeholders.
    FValues.append(row);
    if (++FPending == FBatchRows)
        Flush();
}

void TImportBulkInsert::Add(QVariantList&& row)
{
    Q_ASSERT(row.size() == FColumns.size());
    // The values are moved when the list is the caller's alone.
    if (FPending == 0)
        FValues.reserve(FBatchRows * FColumns.size());
    FValues.append(std::move(row));
    if (++FPending == FBatchRows)
        Flush();
}

void TImportBulkInsert::AddRows(QVariantList&& rows)
{
    const qsizetype width = FColumns.size();
    Q_ASSERT(width > 0 && rows.size() % width == 0);
    // A whole batch with nothing queued before it is written as it was given.
    if (FPending == 0 && rows.size() == FBatchRows * width) {
        // Nothing is pending, so the queue is empty and can be replaced without losing values.
        FValues = std::move(rows);
        FPending = FBatchRows;
        Flush();
        return;
    }
    // Otherwise the rows go in one at a time, and a batch may fill up and be sent in the middle of
    // them.
    for (qsizetype r = 0; r < rows.size() / width; ++r) {
        if (FPending == 0)
            FValues.reserve(FBatchRows * width);
        for (qsizetype c = 0; c < width; ++c)
            FValues.append(std::move(rows[r * width + c]));
        if (++FPending == FBatchRows)
            Flush();
    }
}

void TImportBulkInsert::Flush()
{
    if (FPending == 0)
        return;
    QString sql;
    // The text for a full batch is built once and reused; a shorter batch needs its own number of
    // placeholders.
    if (FPending == FBatchRows) {
        if (FFullSql.isEmpty())
            FFullSql = ImportBulkSql(FTable, FColumns, FBatchRows, FReturning);
        sql = FFullSql;
    } else {
        sql = ImportBulkSql(FTable, FColumns, FPending, FReturning);
    }
    // Each statement replaces the rows returned by the one before, so a caller has to collect them
    // between batches.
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
    // A definition starts with the column's name; the first word is kept for the statements and
    // the full text for creating the work table.
    for (const QString& k : FKeyDefs)
        FKeys << k.section(QLatin1Char(' '), 0, 0);
    for (const QString& c : FColumnDefs)
        FColumns << c.section(QLatin1Char(' '), 0, 0);
    FChunkRows = TImportBulkInsert::BatchRows(FKeys.size() + FColumns.size());
}

void TRowsUpdate::Add(QVariantList key, QVariantList values)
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
        const auto [found, inserted] = FRowOfId.try_emplace(key[0].toLongLong(), FHeld);
        at = &found->second;
        added = inserted;
    } else {
        // Each part marked by its kind and length, so that no two keys give the same bytes; a short
        // key (a move code and two ids) stays within the string's own room.
        std::string keyText;
        for (const QVariant& k : key) {
            if (whole(k)) {
                const qint64 v = k.toLongLong();
                // The number's size picks the marker, not its type, so 7 held as an int or as a
                // 64-bit value gives the same bytes.
                if (v == qint32(v)) {
                    const qint32 v32 = qint32(v);
                    keyText += '\1';
                    keyText.append(reinterpret_cast<const char*>(&v32), sizeof v32);
                } else {
                    keyText += '\2';
                    keyText.append(reinterpret_cast<const char*>(&v), sizeof v);
                }
            } else {
                // The length keeps the parts apart: "ab", "c" and "a", "bc" would otherwise join
                // to the same text.
                const QByteArray text = k.toString().toUtf8();
                const qint32 size = qint32(text.size());
                keyText += '\3';
                keyText.append(reinterpret_cast<const char*>(&size), sizeof size);
                keyText.append(text.constData(), size_t(text.size()));
            }
        }
        const auto [found, inserted] = FRowOfKey.try_emplace(std::move(keyText), FHeld);
        at = &found->second;
        added = inserted;
    }
    const qsizetype width = key.size() + values.size();
    // The key is already held, so its row is merged in place: a later value wins, while a null
    // leaves the earlier one. With 200 rows to a chunk, one key and two values, row 405 is row 5
    // of chunk 2, and its values begin at 5 * 3 + 1 = 16.
    if (!added) {
        QVariant* row = FChunks[size_t(*at / FChunkRows)].data() + (*at % FChunkRows) * width + key.size();
        for (qsizetype c = 0; c < values.size(); ++c)
            if (!values[c].isNull())
                row[c] = std::move(values[c]);
        return;
    }
    // Row numbers run on across the chunks, so a new chunk starts exactly when the last one is
    // full.
    if (FHeld % FChunkRows == 0)
        FChunks.emplace_back().reserve(FChunkRows * width);
    QVariantList& chunk = FChunks.back();
    for (QVariant& k : key)
        chunk.append(std::move(k));
    for (QVariant& v : values)
        chunk.append(std::move(v));
    ++FHeld;
}

void TRowsUpdate::Flush()
{
    if (FHeld == 0)
        return;
    const QString work = QStringLiteral("memory.") + FWork;
    // The work table and the UPDATE text are made on the first flush and used again by later ones.
    if (!FMade) {
        FDb.Execute(QStringLiteral("DROP TABLE IF EXISTS ") + work);
        const std::vector<TTableDef> defs =
            ParseTableDefinitions(FWork + QLatin1Char('\n') + QStringLiteral("  ") +
                                  (FKeyDefs + FColumnDefs).join(QStringLiteral(", ")));
        CreateTableFromDef(FDb, defs.front(), QStringLiteral("memory"));
        // Only the rows whose values differ from what they hold are written.
        QStringList sets, where, differs;
        for (const QString& c : FColumns) {
            // A null in the work table means "leave as it is", so this update cannot set a column
            // to null.
            sets << QStringLiteral("%1 = coalesce(w.%1, %2.%1)").arg(c, FTable);
            differs << QStringLiteral("(w.%1 is not null and w.%1 is distinct from %2.%1)").arg(c, FTable);
        }
        for (const QString& k : FKeys)
            where << QStringLiteral("%1.%2 = w.%2").arg(FTable, k);
        FUpdateSql = QStringLiteral("update %1 set %2 from %3 w where %4 and (%5)")
                         .arg(FTable, sets.join(QStringLiteral(", ")), work,
                              where.join(QStringLiteral(" and ")), differs.join(QStringLiteral(" or ")));
        FMade = true;
    }
    // The rows leave the holder before they are written: a failed write leaves it empty, not
    // holding rows its lookups no longer find.
    std::vector<QVariantList> chunks = std::exchange(FChunks, {});
    FHeld = 0;
    FRowOfKey.clear();
    FRowOfId.clear();
    // It has the same columns as the chunks and so the same batch size: full chunks are passed on
    // whole, and a shorter last one goes out with insert.Flush, which must come before the UPDATE.
    TImportBulkInsert insert(FDb, work, FKeys + FColumns);
    for (QVariantList& chunk : chunks)
        insert.AddRows(std::move(chunk));
    insert.Flush();
    FDb.Execute(FUpdateSql);
    // Emptied so that the next flush applies only its own rows.
    FDb.Execute(QStringLiteral("delete from ") + work);
}
