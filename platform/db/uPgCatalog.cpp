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

// The rows of a catalogue query about one table: %1 in sql stands for the table's namespace, and its
// one value is the table's name.
std::vector<QVariantList> TableCatalogRows(TDatabase& db, const QString& table, const QString& sql)
{
    QString schema, name;
    dbinternal::SplitTableName(table, schema, name);
    return db.ExecuteRows(sql.arg(ServerNamespaceOf(schema)), {name});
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

std::vector<TColumnInfo> ServerColumns(TDatabase& db, const QString& table)
{
    const auto rows = TableCatalogRows(
        db, table,
        QStringLiteral(
            "SELECT a.attname, t.typname, a.atttypmod, pg_catalog.format_type(a.atttypid, a.atttypmod), "
            "a.attnotnull, a.attidentity <> '', pg_catalog.pg_get_expr(d.adbin, d.adrelid), "
            "pg_catalog.col_description(c.oid, a.attnum), "
            "COALESCE(a.attnum = ANY (k.indkey::int2[]), false) "
            "FROM pg_catalog.pg_class c "
            "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
            "JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
            "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum "
            "LEFT JOIN pg_catalog.pg_index k ON k.indrelid = c.oid AND k.indisprimary "
            "WHERE c.relnamespace = %1 AND c.relkind IN ('r', 'p') AND lower(c.relname) = lower(?) "
            "ORDER BY a.attnum"));
    std::vector<TColumnInfo> cols;
    for (const auto& row : rows) {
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

std::vector<TIndexInfo> ServerIndexes(TDatabase& db, const QString& table)
{
    const auto rows = TableCatalogRows(
        db, table,
        QStringLiteral(
            "SELECT x.relname, i.indisunique, a.attname, i.indoption[k.n - 1] & 1, COALESCE(l.collname, ''), "
            "pg_catalog.col_description(c.oid, a.attnum) "
            "FROM pg_catalog.pg_class c "
            "JOIN pg_catalog.pg_index i ON i.indrelid = c.oid "
            "JOIN pg_catalog.pg_class x ON x.oid = i.indexrelid "
            "CROSS JOIN LATERAL generate_series(1, i.indnkeyatts) AS k(n) "
            "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum = i.indkey[k.n - 1] "
            "LEFT JOIN pg_catalog.pg_collation l ON l.oid = i.indcollation[k.n - 1] "
            "WHERE c.relnamespace = %1 AND lower(c.relname) = lower(?) ORDER BY x.relname, k.n"));
    std::vector<TIndexInfo> result;
    for (const auto& row : rows) {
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

void NoteDeclaredTypes(TDatabase& db, const TTableDef& table, const QString& schema)
{
    if (!db.IsServer())
        return;
    const QString prefix = schema.compare(QLatin1String("memory"), Qt::CaseInsensitive) == 0
                               ? QStringLiteral("memory.")
                               : QString();
    for (const auto& f : table.Fields) {
        // COMMENT takes no bound value; the text is the layer's own type name and the schema's name.
        db.Execute(QStringLiteral("COMMENT ON COLUMN %1%2.%3 IS %4")
                       .arg(prefix, dbinternal::Quote(table.Name), dbinternal::Quote(f.Name),
                            SqlLiteral(DeclaredNote + DeclaredType(f) + DeclaredNameNote + f.Name)));
    }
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
