#include "platform/db/uPgCatalog.h"
#include "platform/db/uPostgres.h"
#include "platform/db/uSchemaSql.h"
#include "platform/db/uSqlDialect.h"
#include "platform/db/uSqlite.h"

#include <QHash>

#include <QRegularExpression>

namespace {

// The comment that keeps a column's declared type and name: the server stores some types as others
// (BOOLEAN as a small integer, CURRENCY as a float) and folds names to lower case, while the layer
// reports both as declared, as the file engine does. "declared <type> as <name>".
const QString DeclaredNote = QStringLiteral("declared ");
const QString DeclaredNameNote = QStringLiteral(" as ");

// The declared type and name a column's comment keeps; false when it keeps none.
bool ReadDeclaredNote(const QString& note, QString& type, QString& name)
{
    if (!note.startsWith(DeclaredNote))
        return false;
    type = note.mid(DeclaredNote.size());
    const qsizetype as = type.lastIndexOf(DeclaredNameNote);
    if (as >= 0) {
        name = type.mid(as + DeclaredNameNote.size());
        type.truncate(as);
    }
    return true;
}

// The declared type of a column from the server's type name and modifier.
QString DeclaredOf(const QString& typeName, int typeMod, const QString& formatted)
{
    if (typeName == u"varchar" || typeName == u"bpchar")
        return typeMod >= 4 ? QStringLiteral("VARCHAR(%1)").arg(typeMod - 4) : QStringLiteral("VARCHAR");
    static const QHash<QString, QString> plain = {
        {QStringLiteral("text"), QStringLiteral("TEXT")},
        {QStringLiteral("int2"), QStringLiteral("SMALLINT")},
        {QStringLiteral("int4"), QStringLiteral("INTEGER")},
        {QStringLiteral("int8"), QStringLiteral("BIGINT")},
        {QStringLiteral("float4"), QStringLiteral("REAL")},
        {QStringLiteral("float8"), QStringLiteral("FLOAT")},
        {QStringLiteral("numeric"), QStringLiteral("NUMERIC")},
        {QStringLiteral("bool"), QStringLiteral("BOOLEAN")},
        {QStringLiteral("date"), QStringLiteral("DATE")},
        {QStringLiteral("time"), QStringLiteral("TIME")},
        {QStringLiteral("timestamp"), QStringLiteral("TIMESTAMP")},
        {QStringLiteral("bytea"), QStringLiteral("BLOB")},
    };
    return plain.value(typeName, formatted.toUpper());
}

// The server shows a default with its cast ("'X'::character varying", "'-1'::integer"); the file
// engine shows the literal alone.
QVariant DefaultOf(const QVariant& expression)
{
    if (expression.isNull())
        return {};
    static const QRegularExpression cast(
        QStringLiteral("^\\(?('(?:[^']|'')*'|-?[0-9.]+)\\)?::[a-z ]+(\\(\\d+\\))?$"));
    const QString text = expression.toString();
    const auto m = cast.match(text);
    if (!m.hasMatch())
        return text;
    const QString literal = m.captured(1);
    // A quoted number is a number in the file engine's text.
    static const QRegularExpression number(QStringLiteral("^'(-?[0-9.]+)'$"));
    const auto n = number.match(literal);
    return n.hasMatch() && !text.contains(QLatin1String("char")) && !text.contains(QLatin1String("text"))
               ? n.captured(1)
               : literal;
}

} // namespace

QString ServerNamespaceOf(const QString& schema)
{
    return schema.compare(QLatin1String("memory"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("pg_my_temp_schema()")
               : QStringLiteral("(SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema())");
}

QString ServerFoldedName(const QString& name)
{
    QString ascii = name;
    for (QChar& c : ascii)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    return ascii;
}

QVariantList ServerRelationNames(const QString& name)
{
    return {name.toLower(), ServerFoldedName(name)};
}

QStringList ServerTableNames(TDatabase& db, const QString& schema)
{
    QStringList names;
    for (const auto& row : db.ExecuteRows(
             QStringLiteral("SELECT relname FROM pg_catalog.pg_class WHERE relnamespace = %1 AND relkind IN "
                            "('r', 'p') ORDER BY relname")
                 .arg(ServerNamespaceOf(schema))))
        names << row.value(0).toString();
    return names;
}

namespace {

// The catalogue's account of a table's columns (part 0, in table order) and of its indexes' fields
// (part 1, by index name and place), in one statement: the values of each part sit in its own
// columns, the other part's are null. %1 stands for the table's namespace; its values are the
// table's names as the server keeps them, twice. A column's default and note are read by key for
// its row alone: col_description runs a function of its own per row, and a join with pg_attrdef
// reads the defaults of every table.
const char* const TableCatalogSql =
    "SELECT 0, a.attnum, NULL::name, a.attname, t.typname, a.atttypmod, "
    "pg_catalog.format_type(a.atttypid, a.atttypmod), a.attnotnull, a.attidentity <> '', "
    "(SELECT pg_catalog.pg_get_expr(d.adbin, d.adrelid) FROM pg_catalog.pg_attrdef d "
    "WHERE d.adrelid = c.oid AND d.adnum = a.attnum), "
    "(SELECT n.description FROM pg_catalog.pg_description n WHERE n.objoid = c.oid AND "
    "n.classoid = 'pg_catalog.pg_class'::pg_catalog.regclass AND n.objsubid = a.attnum), "
    "COALESCE(a.attnum = ANY (k.indkey::int2[]), false), "
    "NULL::name, NULL::bool, NULL::name, NULL::int, NULL::name, NULL::text "
    "FROM pg_catalog.pg_class c "
    "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
    "JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
    "LEFT JOIN pg_catalog.pg_index k ON k.indrelid = c.oid AND k.indisprimary "
    "WHERE c.relnamespace = %1 AND c.relkind IN ('r', 'p') AND c.relname IN (?, ?) "
    "UNION ALL "
    "SELECT 1, k.n::int, x.relname, NULL::name, NULL::name, NULL::int, NULL::text, NULL::bool, NULL::bool, "
    "NULL::text, NULL::text, NULL::bool, "
    "x.relname, i.indisunique, "
    "(SELECT a.attname FROM pg_catalog.pg_attribute a WHERE a.attrelid = i.indrelid AND a.attnum = k.att), "
    "i.indoption[k.n::int - 1] & 1, "
    "CASE WHEN i.indcollation[k.n::int - 1] = 0 THEN '' ELSE (SELECT l.collname FROM "
    "pg_catalog.pg_collation l WHERE l.oid = i.indcollation[k.n::int - 1]) END, "
    "CASE WHEN k.att > 0 THEN (SELECT n.description FROM pg_catalog.pg_description n WHERE "
    "n.objoid = i.indrelid AND n.classoid = 'pg_catalog.pg_class'::pg_catalog.regclass AND "
    "n.objsubid = k.att) END "
    "FROM pg_catalog.pg_index i "
    "JOIN pg_catalog.pg_class x ON x.oid = i.indexrelid "
    "CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(att, n) "
    "WHERE i.indrelid IN (SELECT c.oid FROM pg_catalog.pg_class c WHERE c.relnamespace = %1 AND "
    "c.relname IN (?, ?)) AND k.n <= i.indnkeyatts "
    "ORDER BY 1, 3, 2";

// Where each part's values begin in a row of TableCatalogSql, and how many there are.
constexpr qsizetype ColumnPartAt = 3, ColumnPartSize = 9, IndexPartAt = 12, IndexPartSize = 6;

std::vector<TColumnInfo> ColumnsFromRows(const std::vector<QVariantList>& rows)
{
    std::vector<TColumnInfo> cols;
    for (const auto& all : rows) {
        if (all.value(0).toInt() != 0)
            continue;
        const QVariantList row = all.mid(ColumnPartAt, ColumnPartSize);
        TColumnInfo c;
        c.Name = row.value(0).toString();
        c.DeclaredType = DeclaredOf(row.value(1).toString(), row.value(2).toInt(), row.value(3).toString());
        QString declaredName;
        if (ReadDeclaredNote(row.value(7).toString(), c.DeclaredType, declaredName) &&
            declaredName.compare(c.Name, Qt::CaseInsensitive) == 0)
            c.Name = declaredName;
        c.DataType = FieldTypeFromDeclared(c.DeclaredType, &c.Size);
        c.NotNull = row.value(4).toLongLong() != 0;
        c.Default = DefaultOf(row.value(6));
        c.PrimaryKey = row.value(8).toLongLong() != 0;
        // The identity column is the table's AutoInc field, as an AUTOINCREMENT key is in the file,
        // which reports that key as nullable (the engine fills it).
        if (row.value(5).toLongLong() != 0) {
            c.DataType = ftAutoInc;
            c.NotNull = false;
        }
        cols.push_back(c);
    }
    return cols;
}

std::vector<TIndexInfo> IndexesFromRows(const std::vector<QVariantList>& rows)
{
    std::vector<TIndexInfo> result;
    for (const auto& all : rows) {
        if (all.value(0).toInt() != 1)
            continue;
        const QVariantList row = all.mid(IndexPartAt, IndexPartSize);
        const QString index = row.value(0).toString();
        if (result.empty() || result.back().Name != index) {
            result.push_back({});
            result.back().Name = index;
            result.back().Unique = row.value(1).toLongLong() != 0;
            result.back().CaseInsensitive = row.value(4).toString() == QLatin1String(ServerNoCaseCollation);
        }
        // A key that is an expression has no field name; it stays out of the list.
        QString field = row.value(2).toString(), type, declaredName;
        if (ReadDeclaredNote(row.value(5).toString(), type, declaredName) &&
            declaredName.compare(field, Qt::CaseInsensitive) == 0)
            field = declaredName;
        if (!row.value(2).isNull())
            result.back().Fields << field + (row.value(3).toLongLong() != 0 ? QStringLiteral(" DESC")
                                                                            : QString());
    }
    return result;
}

std::vector<QVariantList> TableCatalogRows(TDatabase& db, const QString& table)
{
    QString schema, name;
    dbinternal::SplitTableName(table, schema, name);
    // A memory table's rows are the session's own to change: kept by its engine while it has them.
    TDatabaseEngine* memory = schema.compare(QLatin1String("memory"), Qt::CaseInsensitive) == 0
                                  ? dbinternal::ServerEngine(&db)
                                  : nullptr;
    if (memory)
        if (auto kept = KeptMemoryCatalog(*memory, name))
            return std::move(*kept);
    const QVariantList names = ServerRelationNames(name);
    auto rows =
        db.ExecuteRows(QString::fromLatin1(TableCatalogSql).arg(ServerNamespaceOf(schema)), names + names);
    if (memory && !rows.empty())
        KeepMemoryCatalog(*memory, name, rows);
    return rows;
}

} // namespace

std::vector<TColumnInfo> ServerColumns(TDatabase& db, const QString& table)
{
    return ColumnsFromRows(TableCatalogRows(db, table));
}

std::vector<TColumnInfo> ServerColumnsAndIndexes(TDatabase& db, const QString& table,
                                                 std::vector<TIndexInfo>& indexes)
{
    const auto rows = TableCatalogRows(db, table);
    indexes = IndexesFromRows(rows);
    return ColumnsFromRows(rows);
}

std::vector<TIndexInfo> ServerIndexes(TDatabase& db, const QString& table)
{
    return IndexesFromRows(TableCatalogRows(db, table));
}

QStringList ServerIntegrityProblems(TDatabase& db)
{
    QStringList problems;
    for (const QString& table : ServerTableNames(db, QStringLiteral("main"))) {
        try {
            db.ExecuteRows(QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(dbinternal::Quote(table)));
        } catch (const EDatabaseError& e) {
            problems << QStringLiteral("Table %1 cannot be read: %2").arg(table, e.Message());
        }
    }
    for (const auto& row : db.ExecuteRows(
             QStringLiteral(
                 "SELECT x.relname FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class x ON x.oid = "
                 "i.indexrelid "
                 "WHERE x.relnamespace = %1 AND NOT (i.indisvalid AND i.indisready) ORDER BY x.relname")
                 .arg(ServerNamespaceOf(QStringLiteral("main")))))
        problems << QStringLiteral("Index %1 is not valid").arg(row.value(0).toString());
    return problems;
}

QStringList DeclaredTypeNotes(const TTableDef& table, const QString& schema)
{
    const QString prefix = schema.compare(QLatin1String("memory"), Qt::CaseInsensitive) == 0
                               ? QStringLiteral("memory.")
                               : QString();
    QStringList notes;
    for (const auto& f : table.Fields) {
        // COMMENT takes no bound value; the text is the layer's own type name and the schema's name.
        notes << QStringLiteral("COMMENT ON COLUMN %1%2.%3 IS %4")
                     .arg(prefix, dbinternal::Quote(table.Name), dbinternal::Quote(f.Name),
                          SqlLiteral(DeclaredNote + DeclaredType(f) + DeclaredNameNote + f.Name));
    }
    return notes;
}

void NoteDeclaredTypes(TDatabase& db, const TTableDef& table, const QString& schema)
{
    if (db.IsServer())
        dbinternal::ExecuteTogether(db, DeclaredTypeNotes(table, schema));
}

bool HasServerFunctions(TDatabase& db)
{
    TDatabaseEngine* engine = dbinternal::ServerEngine(&db);
    return engine && HasDatabaseFunctions(*engine);
}

bool CreateServerFunctions(TDatabase& db)
{
    TDatabaseEngine* engine = dbinternal::ServerEngine(&db);
    if (!engine)
        return false;
    if (HasDatabaseFunctions(*engine))
        return true;
    if (!db.ExecuteScalar(QStringLiteral("SELECT has_schema_privilege('public', 'CREATE')")).toBool())
        return false;
    CreateDatabaseFunctions(*engine);
    return true;
}
