#pragma once
// The company database at its current structure version: every table, its fields in table order,
// keys and indexes, written once here and used to create new companies and to check old ones.

#include "platform/db/uSchema.h"

#include <QString>
#include <QStringList>
#include <vector>

class TDatabase;

inline const QString CompanyStructureVersion = QStringLiteral("2014.020");

// Every table of a company database (live tables, archive twins, scratch, lock, log and queue
// tables). Built on first use; throws EDatabaseError if the built-in definition text is malformed.
const std::vector<TTableDef>& CompanyTables();

// The definition of one company table by name (case-insensitive), or nullptr.
const TTableDef* FindCompanyTable(const QString& name);

// Statements run after the tables exist. A table with two engine-numbered columns keeps the second
// as INTEGER; a trigger numbers it from the first when a writer leaves it empty. A settings row
// inserted with ID 0 gets a fresh ID, as the original engine gave it.
QStringList CompanySchemaTriggers();
// The same rules on a database server (its triggers set the row before it is stored).
QStringList ServerCompanySchemaTriggers();

// An index of part of a table's rows, which the table definitions do not describe: its name in the
// database and the statement that makes it (both engines take it alike).
struct TCompanyPartialIndex {
    QString Name;
    QString Sql;
    QString Version; // the structure step from which a company has it
};
// The partial indexes of a table, made with the table and given to older companies by a structure
// step. PAID: the items still open (total unequal to paid), which the payments and the statement
// import read rather than every item the company has had; a statement is answered from it when its
// own conditions state the index's condition.
std::vector<TCompanyPartialIndex> CompanyPartialIndexes(const QString& table);

// The statements that make a company table's indexes as the structure at `version` has them: the
// definition's indexes and the table's partial indexes from their step on. Every path that makes or
// remakes a company table (a new company, an upgrade's made or rebuilt table, a restore, a rebuild
// of the indexes) makes them here, so none drops what another keeps. An index already there stays.
QStringList CompanyIndexSql(const TTableDef& table, const QString& version);
// Runs CompanyIndexSql on the database, inside the caller's transaction.
void CreateCompanyIndexes(TDatabase& db, const TTableDef& table, const QString& version);

// Parses table definitions written in the engine notation used by this unit, e.g.
//   ACCOUNTS
//     ID AUTOINC, CODE CHAR(8), CASHFLOWID INTEGER =0
//     @key ID
//     @index CODEIDX: CODE
//     @index InvoiceIdx nocase: INVOICEID
// A table whose key is composite and that also has an AUTOINC column keeps the AUTOINC column as
// its primary key (the engine numbers it) and the composite key as a unique index "PrimaryIndex".
std::vector<TTableDef> ParseTableDefinitions(const QString& text);
