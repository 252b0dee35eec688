#pragma once
// The table and index rebuild of a company database: every table of the company structure keeps its
// key, gets its indexes made again from the structure (indexes the structure does not name are
// dropped), and has its key rebuilt from its rows; then the whole database is checked. Each table is
// one unit of work: a table that cannot be rebuilt keeps its indexes as they were, is listed, and
// the rebuild goes on with the next one. Only a database that passes the check afterwards is
// reported repaired.

#include <QString>
#include <QStringList>

class TData;
class TDatabase;

struct TRebuildTablesResult {
    bool InUse = false;    // another program has the company open: nothing was done
    bool Repaired = false; // every table rebuilt and the database passes the integrity check
    QStringList Failed;    // "TABLE: why", one per table that could not be rebuilt
    QStringList Problems;  // the integrity check's complaints afterwards
    QStringList Dropped;   // "TABLE.index" of the indexes the structure does not name
};

// Rebuilds the tables on a connection whose company the caller holds for itself alone, outside any
// transaction: on a company file an index too damaged to be dropped is taken out of the schema, the
// file compacted and the connection opened again (its datasets closed).
TRebuildTablesResult RebuildTables(TDatabase& db);

// The rebuild of the data module's company as the main and login windows run it: the company held
// for this program alone (refused, InUse, while another program has it open), the rebuild on it,
// and the company left closed for the caller to open again.
TRebuildTablesResult RebuildCompanyTables(TData& data);
