/*
 * Prepares the working tables of a document's editor and keeps the numbers of its stored lines.
 * Column lists are matched by name between a working definition and the stored table's definition,
 * and can then be given an alias for use in a query. For the numbering, the places read in line
 * order are tested for gaps and can be written back as a plain count in that same order. Nothing
 * is kept between calls, and no routine here starts or ends a transaction.
 */
#include "documents/uDocumentWorking.h"

#include "app/uCompanySchema.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uExceptions.h"

TFieldDef DocumentWorkingField(const char* name, TFieldType type, int size)
{
    TFieldDef field;
    field.Name = QLatin1String(name);
    field.DataType = type;
    field.Size = size;
    return field;
}

void DocumentWorkingTextsWhole(TTableDef& table)
{
    for (TFieldDef& field : table.Fields)
        if (field.DataType == ftString)
            field.Size = 0;
}

QStringList DocumentWorkingShared(const TTableDef& working, const char* stored,
                                  std::initializer_list<const char*> leftOut)
{
    const TTableDef* source = FindCompanyTable(QLatin1String(stored));
    // An unknown table stops here; an empty list would look like two tables with no column in
    // common.
    if (!source)
        throw EDatabaseFailure(
            QStringLiteral("The company structure has no table %1").arg(QLatin1String(stored)));
    QStringList shared;
    // The result follows the working table's field order, so one list can serve both sides of an
    // insert from a select.
    for (const TFieldDef& field : working.Fields)
        if (source->FindField(field.Name))
            shared << field.Name;
    for (const char* column : leftOut)
        shared.removeAll(QLatin1String(column));
    return shared;
}

QStringList DocumentAliasedColumns(const QStringList& columns, const QString& alias)
{
    QStringList aliased;
    for (const QString& column : columns)
        aliased << alias + column;
    return aliased;
}

QString DocumentStoredLineOrder(const QString& alias)
{
    return QStringLiteral("CASE WHEN %1HIDENLINENO IS NULL THEN 0 ELSE 1 END, %1HIDENLINENO, %1ID")
        .arg(alias);
}

void PrepareDocumentWorkingTables(TDatabase& db, std::initializer_list<const TTableDef*> tables,
                                  bool emptyRows)
{
    const QString memory = QStringLiteral("memory");
    // All the tables are created before the first is emptied, so a delete finds its table.
    for (const TTableDef* table : tables)
        if (!db.TableExists(memory + QLatin1Char('.') + table->Name))
            CreateTableFromDef(db, *table, memory);
    if (!emptyRows)
        return;
    for (const TTableDef* table : tables)
        db.Execute(QStringLiteral("delete from memory.%1").arg(table->Name));
}

std::vector<QVariantList> StoredDocumentLinePlaces(TDatabase& db, const TDocumentTables& tables, int id)
{
    return db.ExecuteRows(
        QStringLiteral("select ID, HIDENLINENO from %1 where %2 = ? order by %3")
            .arg(QLatin1String(tables.Lines), QLatin1String(tables.OwnId), DocumentStoredLineOrder()),
        {id});
}

bool DocumentLinePlacesDense(const std::vector<QVariantList>& places)
{
    // Places 1, 2, 4 fail at k = 2, where 4 is not 3; a document without lines counts as dense.
    for (size_t k = 0; k < places.size(); ++k)
        if (places[k][1].isNull() || places[k][1].toInt() != int(k) + 1)
            return false;
    return true;
}

void RenumberStoredDocumentLines(TDatabase& db, const TDocumentTables& tables,
                                 const std::vector<QVariantList>& places)
{
    int position = 0;
    for (const QVariantList& row : places)
        db.Execute(
            QStringLiteral("update %1 set HIDENLINENO = ? where ID = ?").arg(QLatin1String(tables.Lines)),
            {++position, row[0]});
}
