/*
 * Turns table definitions into SQL and compares them with what a database holds. DeclaredType and
 * FieldTypeFromDeclared are a pair: the type names written into a table are chosen so that the
 * field types can be read back from them. CreateTableFromDef joins the statements of
 * CreateTableSql and CreateIndexSql, CheckTable reports differences without changing anything, and
 * AddMissingFields brings an older table up to its definition inside one transaction. The schema
 * argument matters only when it is "memory"; other names lead to unprefixed SQL.
 */
#include "platform/db/uSchemaSql.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uPgCatalog.h"
#include "platform/db/uPostgres.h"
#include "platform/db/uSqlite.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

namespace {

QString Prefix(const QString& schema)
{
    return schema.compare(QLatin1String("memory"), Qt::CaseInsensitive) == 0 ? QStringLiteral("memory.")
                                                                             : QString();
}

// The plain, unquoted name for the lookup calls of TDatabase, such as "memory.Items"; the SQL
// builders use Prefix and quote the name themselves.
QString TableFor(const QString& schema, const QString& name)
{
    return Prefix(schema).isEmpty() ? name : QStringLiteral("memory.") + name;
}

bool IsTextField(const TTableDef& table, const QString& name)
{
    const TFieldDef* f = table.FindField(name);
    return f && (f->DataType == ftString || f->DataType == ftMemo);
}

// The field of an AutoInc type, which becomes the row key.
const TFieldDef* AutoIncField(const TTableDef& table)
{
    // The first AutoInc field wins. The pointer refers into table.Fields, and CreateTableSql
    // relies on that to recognise the field by its address.
    for (const auto& f : table.Fields)
        if (f.DataType == ftAutoInc)
            return &f;
    return nullptr;
}

} // namespace

QString QuoteName(const QString& name)
{
    return dbinternal::QualifiedName(name);
}

// Each name must be one that FieldTypeFromDeclared maps back to the same type, or a freshly
// created table would no longer match its definition. ftAutoInc is the exception: it is written as
// INTEGER, which reads back as ftInteger, because SQLite accepts AUTOINCREMENT only on an INTEGER
// PRIMARY KEY.
QString DeclaredType(const TFieldDef& field)
{
    switch (field.DataType) {
    case ftString:
        return field.Size > 0 ? QStringLiteral("VARCHAR(%1)").arg(field.Size) : QStringLiteral("VARCHAR");
    case ftMemo:
        return QStringLiteral("TEXT");
    case ftSmallint:
        return QStringLiteral("SMALLINT");
    case ftInteger:
    case ftAutoInc:
        return QStringLiteral("INTEGER");
    case ftWord:
        return QStringLiteral("UNSIGNED SMALLINT");
    case ftLargeint:
        return QStringLiteral("BIGINT");
    case ftBoolean:
        return QStringLiteral("BOOLEAN");
    case ftFloat:
        return QStringLiteral("FLOAT");
    case ftCurrency:
        // REAL storage like every amount; the name tells money apart for the grids.
        return QStringLiteral("DOUBLE PRECISION");
    case ftDate:
        return QStringLiteral("DATE");
    case ftTime:
        return QStringLiteral("TIME");
    case ftDateTime:
        return QStringLiteral("TIMESTAMP");
    case ftBlob:
        return QStringLiteral("BLOB");
    case ftGraphic:
        return QStringLiteral("GRAPHIC");
    case ftUnknown:
        break;
    }
    return {};
}

// Works from the exact names to the loose ones, ignoring case and outer spaces. " varchar(40) "
// gives ftString with size 40; size is set to 0 for a declaration without a length.
TFieldType FieldTypeFromDeclared(const QString& declaredType, int* size)
{
    if (size)
        *size = 0;
    const QString t = declaredType.trimmed().toUpper();
    static const QRegularExpression sized(
        QStringLiteral("^(N?VARCHAR|N?CHAR|CHARACTER|VARYING CHARACTER|STRING)\\s*\\(\\s*(\\d+)\\s*\\)$"));
    // Only a sized text type has a parenthesis: the others skip the pattern (a query of many columns
    // types each one).
    const auto m = t.contains(QLatin1Char('(')) ? sized.match(t) : QRegularExpressionMatch();
    if (m.hasMatch()) {
        if (size)
            *size = m.captured(2).toInt();
        return ftString;
    }
    // The exact names must come before the substring rules at the end: "UNSIGNED SMALLINT"
    // contains INT and would otherwise become ftInteger.
    if (t == QLatin1String("VARCHAR") || t == QLatin1String("CHAR") || t == QLatin1String("STRING"))
        return ftString;
    if (t == QLatin1String("TEXT") || t == QLatin1String("MEMO") || t == QLatin1String("CLOB"))
        return ftMemo;
    if (t == QLatin1String("SMALLINT"))
        return ftSmallint;
    if (t == QLatin1String("UNSIGNED SMALLINT") || t == QLatin1String("WORD"))
        return ftWord;
    if (t == QLatin1String("INTEGER") || t == QLatin1String("INT"))
        return ftInteger;
    if (t == QLatin1String("BIGINT") || t == QLatin1String("LARGEINT"))
        return ftLargeint;
    if (t == QLatin1String("AUTOINC"))
        return ftAutoInc;
    if (t == QLatin1String("BOOLEAN") || t == QLatin1String("BOOL"))
        return ftBoolean;
    if (t == QLatin1String("FLOAT") || t == QLatin1String("REAL") || t == QLatin1String("NUMERIC") ||
        t.startsWith(QLatin1String("DECIMAL")))
        return ftFloat;
    // DOUBLE PRECISION is what DeclaredType writes for ftCurrency, so a DOUBLE column reads as
    // money and not as ftFloat.
    if (t.startsWith(QLatin1String("DOUBLE")) || t == QLatin1String("MONEY") ||
        t == QLatin1String("CURRENCY"))
        return ftCurrency;
    if (t == QLatin1String("DATE"))
        return ftDate;
    if (t == QLatin1String("TIME"))
        return ftTime;
    if (t == QLatin1String("TIMESTAMP") || t == QLatin1String("DATETIME"))
        return ftDateTime;
    if (t == QLatin1String("BLOB") || t == QLatin1String("BYTES"))
        return ftBlob;
    if (t == QLatin1String("GRAPHIC"))
        return ftGraphic;
    // Other declarations by the engine's affinity rules.
    if (t.contains(QLatin1String("INT")))
        return ftInteger;
    // INT is tested before CHAR and TEXT, as in SQLite. An unsized NVARCHAR ends here as ftMemo,
    // while TINYINT has already become ftInteger.
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) ||
        t.contains(QLatin1String("TEXT")))
        return ftMemo;
    if (t.contains(QLatin1String("BLOB")))
        return ftBlob;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
        t.contains(QLatin1String("DOUB")))
        return ftFloat;
    // An empty declaration ends here too.
    return ftUnknown;
}

QString SqlLiteral(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    // Without this case a boolean would reach the default branch and become the text 'true'
    // instead of the stored 1.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (dbinternal::IsIntegerVariant(value))
        return QString::number(value.toLongLong());
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits bring back the same double when the text is read: 0.1 is written
        // as 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return QLatin1Char('\'') + value.toDate().toString(Qt::ISODate) + QLatin1Char('\'');
    default: {
        // Doubling the quotes keeps the text one literal: driver's becomes 'driver''s'.
        QString s = value.toString();
        s.replace(QLatin1Char('\''), QLatin1String("''"));
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    }
    }
}

namespace {

// A required ftString of size 40 with the default "new" gives the quoted name, then VARCHAR(40)
// NOT NULL DEFAULT 'new'. The row key returns early, so its Required and Default are not written.
QString ColumnSql(const TFieldDef& f, bool rowKey)
{
    QString sql = dbinternal::Quote(f.Name) + QLatin1Char(' ') + DeclaredType(f);
    if (rowKey)
        return sql + QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    if (f.Required)
        sql += QStringLiteral(" NOT NULL");
    if (f.Default.isValid() && !f.Default.isNull())
        sql += QStringLiteral(" DEFAULT ") + SqlLiteral(f.Default);
    return sql;
}

// The index ByDate of the table Orders is created as Orders_ByDate. CheckTable searches for the
// same name, so a change here makes the indexes of existing databases count as missing.
QString IndexName(const TTableDef& table, const TIndexDef& index)
{
    // Index names are unique per database in SQLite but per table in the program's structure.
    return table.Name + QLatin1Char('_') + index.Name;
}

QString IndexSql(const TTableDef& table, const TIndexDef& index, const QString& schema)
{
    QStringList cols;
    for (const auto& field : index.Fields) {
        QString name = field.trimmed();
        bool desc = false;
        // The direction must be cut off before the name is quoted and looked up: "Created DESC"
        // becomes Created, 5 being the length of " DESC".
        if (name.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
            desc = true;
            name.chop(5);
            name = name.trimmed();
        }
        QString col = dbinternal::Quote(name);
        // SQL wants COLLATE before DESC, so the order of these two additions matters.
        if (index.CaseInsensitive && IsTextField(table, name))
            col += QStringLiteral(" COLLATE NOCASE");
        if (desc)
            col += QStringLiteral(" DESC");
        cols << col;
    }
    // SQLite takes the schema on the index name and not on the table after ON, which is looked up
    // in the same schema. IF NOT EXISTS lets AddMissingFields run the whole list on a table that
    // already has some of the indexes.
    return QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2%3 ON %4 (%5)")
        .arg(index.Unique ? QStringLiteral("UNIQUE ") : QString(), Prefix(schema),
             dbinternal::Quote(IndexName(table, index)), dbinternal::Quote(table.Name),
             cols.join(QStringLiteral(", ")));
}

} // namespace

QString CreateTableSql(const TTableDef& table, const QString& schema)
{
    if (table.Name.trimmed().isEmpty() || table.Fields.empty())
        throw EDatabaseError(QStringLiteral("A table needs a name and fields"));
    const TFieldDef* autoInc = AutoIncField(table);
    QStringList parts;
    // f is a reference into table.Fields, so comparing addresses finds exactly the one AutoInc
    // field; a copy in the loop would never match.
    for (const auto& f : table.Fields)
        parts << ColumnSql(f, &f == autoInc);
    // With an AutoInc field the row key is that field; a differing primary key stays unique.
    const bool pkIsAutoInc =
        autoInc && (table.PrimaryKey.isEmpty() ||
                    (table.PrimaryKey.size() == 1 &&
                     table.PrimaryKey.first().compare(autoInc->Name, Qt::CaseInsensitive) == 0));
    // A table has one primary key. With an AutoInc field ID, a key of ID adds nothing here, while
    // a key of Code and Year becomes UNIQUE over those two; without an AutoInc field the same key
    // becomes PRIMARY KEY.
    if (!table.PrimaryKey.isEmpty() && !pkIsAutoInc) {
        QStringList keys;
        for (const auto& k : table.PrimaryKey)
            keys << dbinternal::Quote(k.trimmed());
        parts << (autoInc ? QStringLiteral("UNIQUE (%1)") : QStringLiteral("PRIMARY KEY (%1)"))
                     .arg(keys.join(QStringLiteral(", ")));
    }
    // There is no IF NOT EXISTS, so creating a table that is already there fails instead of
    // passing unnoticed.
    return QStringLiteral("CREATE TABLE %1%2 (%3)")
        .arg(Prefix(schema), dbinternal::Quote(table.Name), parts.join(QStringLiteral(", ")));
}

QStringList CreateIndexSql(const TTableDef& table, const QString& schema)
{
    QStringList list;
    for (const auto& index : table.Indexes)
        list << IndexSql(table, index, schema);
    return list;
}

void CreateTableFromDef(TDatabase& db, const TTableDef& table, const QString& schema)
{
    // One step, on a server in one round trip: the table, its indexes and its declared types.
    QStringList statements{CreateTableSql(table, schema)};
    // The indexes follow the table in the list because they refer to it.
    statements << CreateIndexSql(table, schema);
    if (db.IsServer())
        statements << DeclaredTypeNotes(table, schema);
    dbinternal::ExecuteTogether(db, statements);
}

// Names are compared without case. Columns and indexes that the definition lacks are ignored, and
// Required, Default and the primary key are not compared, so an empty result does not mean that
// the table is identical.
std::vector<TSchemaProblem> CheckTable(TDatabase& db, const TTableDef& table, const QString& schema)
{
    std::vector<TSchemaProblem> problems;
    const QString name = TableFor(schema, table.Name);
    // Columns and indexes in one question; only a table without columns may not be there at all.
    std::vector<TIndexInfo> indexInfo;
    const auto columns = dbinternal::ColumnsAndIndexes(db, name, indexInfo);
    if (columns.empty() && !db.TableExists(name)) {
        problems.push_back({TSchemaProblem::MissingTable, table.Name, {}, QStringLiteral("table missing")});
        return problems;
    }
    for (const auto& f : table.Fields) {
        const TColumnInfo* found = nullptr;
        for (const auto& c : columns)
            if (c.Name.compare(f.Name, Qt::CaseInsensitive) == 0)
                found = &c;
        if (!found) {
            problems.push_back(
                {TSchemaProblem::MissingField, table.Name, f.Name, QStringLiteral("field missing")});
            continue;
        }
        const QString expected = DeclaredType(f);
        // The size is looked at only when the types agree, so a field yields at most one problem.
        // VARCHAR(40) defined and VARCHAR(30) found is a SizeMismatch.
        if (found->DataType != f.DataType) {
            problems.push_back({TSchemaProblem::TypeMismatch, table.Name, f.Name,
                                QStringLiteral("%1 expected, %2 found").arg(expected, found->DeclaredType)});
        } else if (f.DataType == ftString && found->Size != f.Size) {
            problems.push_back({TSchemaProblem::SizeMismatch, table.Name, f.Name,
                                QStringLiteral("%1 expected, %2 found").arg(expected, found->DeclaredType)});
        }
    }
    QStringList indexes;
    for (const auto& i : indexInfo)
        indexes << i.Name;
    // An index is checked by name alone, not by its fields or uniqueness. It is searched for under
    // its full name but reported under the name from the definition.
    for (const auto& index : table.Indexes) {
        const QString wanted = IndexName(table, index);
        if (!indexes.contains(wanted, Qt::CaseInsensitive))
            problems.push_back(
                {TSchemaProblem::MissingIndex, table.Name, index.Name, QStringLiteral("index missing")});
    }
    return problems;
}

// Returns the names of the fields added, which is all of them when the table had to be created.
// Columns already present keep their type and size even if the definition differs.
QStringList AddMissingFields(TDatabase& db, const TTableDef& table, const QString& schema)
{
    QStringList added;
    const QString name = TableFor(schema, table.Name);
    // Commit is reached only after all steps have succeeded; an exception on the way leaves the
    // function without it.
    TTransaction tr(db);
    if (!db.TableExists(name)) {
        CreateTableFromDef(db, table, schema);
        for (const auto& f : table.Fields)
            added << f.Name;
        tr.Commit();
        return added;
    }
    const QStringList present = db.GetFieldNames(name);
    for (const auto& f : table.Fields) {
        if (present.contains(f.Name, Qt::CaseInsensitive))
            continue;
        // SQLite cannot add a primary key column to an existing table, so this stops the whole
        // update, columns added earlier in the loop included.
        if (f.DataType == ftAutoInc)
            throw EDatabaseError(QStringLiteral("The AutoInc field '%1' cannot be added to the table '%2'")
                                     .arg(f.Name, table.Name));
        // The engine adds a NOT NULL column only with a default; without one the column stays nullable.
        TFieldDef column = f;
        // Rows already in the table need a value for the new column. A required ftInteger with
        // default 0 is added as INTEGER NOT NULL DEFAULT 0, without a default as plain INTEGER.
        // The change is made on a copy, so the definition stays as it was.
        if (column.Required && (!column.Default.isValid() || column.Default.isNull()))
            column.Required = false;
        db.Execute(QStringLiteral("ALTER TABLE %1%2 ADD COLUMN %3")
                       .arg(Prefix(schema), dbinternal::Quote(table.Name), ColumnSql(column, false)));
        added << f.Name;
    }
    // Run after the columns, since an index may cover one just added, and also when no field was
    // missing, which restores a lost index. The returned list does not mention indexes.
    for (const auto& sql : CreateIndexSql(table, schema))
        db.Execute(sql);
    NoteDeclaredTypes(db, table, schema);
    tr.Commit();
    return added;
}
