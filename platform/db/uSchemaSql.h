#pragma once
// SQL for table definitions: create a table with its indexes, check an existing one against its
// definition and add the fields a newer structure has. Declared types keep type and size readable
// back (VARCHAR(40), DATE, TIMESTAMP, BOOLEAN, ...) while giving the right storage affinity.

#include "platform/db/uSchema.h"

#include <QString>
#include <QStringList>
#include <vector>

class TDatabase;

// The declared SQL type of a field ("VARCHAR(40)", "REAL", ...).
QString DeclaredType(const TFieldDef& field);
// The field type and size a declared type stands for; columns of unknown declaration read as ftMemo
// (text), INTEGER as ftInteger.
TFieldType FieldTypeFromDeclared(const QString& declaredType, int* size = nullptr);
// A value as an SQL literal (for DEFAULT clauses only: program-made values, never user input).
QString SqlLiteral(const QVariant& value);
// Quotes a name for SQL: "NAME" (a schema prefix "memory." stays outside the quotes).
QString QuoteName(const QString& name);

// CREATE TABLE and CREATE INDEX statements; schema "memory" puts them into the memory database.
QString CreateTableSql(const TTableDef& table, const QString& schema = {});
QStringList CreateIndexSql(const TTableDef& table, const QString& schema = {});
// Creates the table and its indexes in one transaction.
void CreateTableFromDef(TDatabase& db, const TTableDef& table, const QString& schema = {});

struct TSchemaProblem {
    enum Kind { MissingTable, MissingField, TypeMismatch, SizeMismatch, MissingIndex };
    Kind Problem;
    QString Table;
    QString Field;  // or the index name
    QString Detail; // "VARCHAR(40) expected, VARCHAR(20) found"
};

// What differs between the database and the definition (nothing when they agree).
std::vector<TSchemaProblem> CheckTable(TDatabase& db, const TTableDef& table, const QString& schema = {});
// Adds the definition's missing fields and indexes (structure upgrade); returns the names added.
QStringList AddMissingFields(TDatabase& db, const TTableDef& table, const QString& schema = {});
