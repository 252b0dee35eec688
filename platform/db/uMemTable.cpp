/*
 * Makes and drops tables in the attached memory schema. A TMemTable gathers field and index
 * definitions that CreateTable later turns into a table, while SelectIntoMemory derives the
 * columns from a query and copies its rows, and DropMemoryTable removes the result. The two free
 * functions need no TMemTable, only a connection, and they reduce the given name to its bare table
 * part before working on it.
 */
#include "platform/db/uMemTable.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/db/uSqlite.h"

using namespace dbinternal;

namespace {

QString MemoryName(const QString& tableName)
{
    // The schema written by the caller is discarded, so the drops below act on the memory schema
    // whatever prefix the name carries.
    QString schema, name;
    SplitTableName(tableName, schema, name);
    return QStringLiteral("memory.") + name;
}

} // namespace

TMemTable::TMemTable(QObject* parent) : TTable(parent) {}

TMemTable::TMemTable(const QString& tableName, QObject* parent) : TTable(parent)
{
    SetTableName(tableName);
}

TMemTable::~TMemTable() = default;

TDatabase* TMemTable::DefaultDatabase() const
{
    return TDatabase::MemoryTablesDatabase();
}

void TMemTable::AddFieldDef(const QString& name, TFieldType type, int size, bool required)
{
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.Required = required;
    // Definitions only pile up here; they reach the database at the next CreateTable that really
    // makes the table.
    FFieldDefs.push_back(def);
}

void TMemTable::CreateTable(bool dropExisting)
{
    if (TableName().trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: Missing table name").arg(Name()));
    TDatabase* db = Database() ? Database() : DefaultDatabase();
    if (dropExisting) {
        Close();
        db->Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QualifiedTableName()));
    } else if (db->TableExists(SchemaTableName())) {
        // A table already there keeps its columns and rows, even where they differ from the
        // current definitions.
        return;
    }
    TTableDef def;
    QString schema, name;
    SplitTableName(SchemaTableName(), schema, name);
    def.Name = name;
    def.Fields = FFieldDefs;
    def.Indexes = FIndexDefs;
    CreateTableFromDef(*db, def, QStringLiteral("memory"));
}

void SelectIntoMemory(TDatabase* db, const QString& tableName, const QString& selectSql,
                      const QVariantList& params)
{
    if (!db)
        throw EDatabaseError(QStringLiteral("Database is not connected"));
    const QString target = QualifiedName(MemoryName(tableName));
    // Drop, creation and fill form one unit. As the drop comes first, selectSql cannot read the
    // target's former rows.
    TTransaction tr(db);
    db->Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(target));
    if (db->IsServer()) {
        // The server makes the table from the statement's own column types.
        db->Execute(QStringLiteral("CREATE TABLE %1 AS %2").arg(target, selectSql), params);
        tr.Commit();
        return;
    }
    // The new table keeps the declared types of the columns it copies (VARCHAR(40), DATE, ...), so
    // its fields read back with the same types and sizes.
    QStringList columns;
    {
        // Prepared only to describe its columns, so no values are bound and no row is fetched.
        Stmt s(db, selectSql);
        QStringList names;
        for (int c = 0; c < s.ColumnCount(); ++c) {
            const QString name = QString::fromUtf8(sqlite3_column_name(s.Get(), c));
            QString unique = name;
            // Column names clash regardless of case: ID, id, ID become ID, id_1, ID_2.
            for (int k = 1; names.contains(unique, Qt::CaseInsensitive); ++k)
                unique = QStringLiteral("%1_%2").arg(name).arg(k);
            names << unique;
            // Null for an expression such as COUNT(*), whose column is then made without a type.
            const char* decl = sqlite3_column_decltype(s.Get(), c);
            columns << (Quote(unique) + (decl ? QLatin1Char(' ') + QString::fromUtf8(decl) : QString()));
        }
    }
    if (columns.isEmpty())
        throw EDatabaseError(QStringLiteral("The statement returns no columns: %1").arg(selectSql));
    db->Execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(target, columns.join(QStringLiteral(", "))));
    // Values go in by position, so renamed columns still receive theirs.
    db->Execute(QStringLiteral("INSERT INTO %1 %2").arg(target, selectSql), params);
    tr.Commit();
}

void DropMemoryTable(TDatabase* db, const QString& tableName)
{
    if (!db)
        throw EDatabaseError(QStringLiteral("Database is not connected"));
    db->Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QualifiedName(MemoryName(tableName))));
}
