#pragma once
// The structure changes of the upgrade steps, as data. Each step's tables, added, widened or dropped
// columns and indexes are listed once here; the DDL for each engine is made from the structure
// they give. The structure at any older version is the current company structure with the later
// steps' changes undone, so a step brings each table it touches to the structure at its own version:
// a missing table is created, columns missing at the end are added, and a table whose columns
// differ otherwise (a widened or moved column, an added engine-numbered column) is rebuilt keeping
// its rows.

#include "platform/db/uSchema.h"

#include <QString>
#include <QStringList>
#include <vector>

class TDatabase;

struct TStructureChange {
    enum TKind {
        AddField,        // the column is added (its definition is the current one)
        RedefineField,   // the column's type or width changes; Before is the older definition
        DropField,       // the column goes; Before is the column as it was
        AddIndex,        // the index is added (its definition is the current one)
        CreateTable,     // the table is created where missing
        ServerFunctions, // a server database gets the layer's SQL functions in its schema public
    };
    QString Version;
    TKind Kind = AddField;
    QString Table;
    QString Name;     // field or index
    TFieldDef Before; // RedefineField, DropField
    QString After;    // RedefineField, DropField: the field the older column stood after (empty: at the end)
};

// Every step's structure changes, oldest step first. Throws EDatabaseError when a change names a
// table, field or index that the company structure does not have.
const std::vector<TStructureChange>& StructureChanges();

// The tables of a company database at a structure version ("" or "2004.001" ... the current one; a
// sub-step letter reads as the step before it): the current tables with every later change undone.
// An index whose fields are not all there yet is left out.
std::vector<TTableDef> StructureAtVersion(const QString& version);
// The tables a step's changes name, in the order named.
QStringList TablesChangedBy(const QString& version);

// Brings one table to a definition, the table as the structure at `version` has it: creates it
// when missing, adds the columns missing at its end, and otherwise rebuilds it keeping the rows of
// every column both have. Creates the definition's missing indexes and the engine-numbering triggers
// of the table; a table it makes or rebuilds also gets the partial indexes due at `version`. Runs
// inside the caller's transaction.
void BringTableToStructure(TDatabase& db, const TTableDef& table, const QString& version);
// Brings every table the step of `version` changes to the structure at that version, and makes the
// layer's SQL functions in a server database when the step brings them.
void ApplyStructureChanges(TDatabase& db, const QString& version);
// Creates every table of the structure at `version` in an empty database, with its indexes and
// triggers, and on a server the layer's SQL functions from their step on (a database as an older
// program left it).
void CreateStructureAtVersion(TDatabase& db, const QString& version);
