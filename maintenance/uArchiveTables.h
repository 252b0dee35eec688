#pragma once
// The period archive's tables: the register ARCHIVES and the thirteen twins whose names end in
// "_ARCHIVE". A twin begins with TABLEID (its own row number) and ARCHIVEID (the archive that moved
// the row), then mirrors its live table. Rows go between a live table and its twin by column name
// (case-blind): a column one side lacks is left out, and the live key (ID, for the stock rows
// Autoinc) travels like any other column, so every link between moved rows holds unchanged
// (ARTICLES_USAGE keeps pointing at the stock rows it names).
//
// Every routine writes in one unit of work that joins the caller's transaction; the caller opens
// it with its write claims (ledger/uWriteClaims.h).

#include <QString>
#include <QVariantList>
#include <vector>

class TDatabase;

// One live table and its twin.
struct TArchiveTwin {
    const char* Live;
    const char* Archive;
    const char* Key; // the live row's own key
};

// The thirteen twins, in the order a move writes them.
const std::vector<TArchiveTwin>& ArchiveTwins();
// The twin of a live table (case-blind), or nullptr.
const TArchiveTwin* FindArchiveTwin(const QString& liveTable);

// The columns that travel between the two tables: those both have, in the live table's order,
// without TABLEID and ARCHIVEID.
QStringList ArchiveSharedColumns(TDatabase& db, const TArchiveTwin& twin);

// Copies the live rows that `where` selects (a condition of the program's own on the live table,
// its values in params) into the twin under the archive; returns the rows copied. A row that is
// not there (a document's batch or open item deleted meanwhile) is simply not copied: no row of
// defaults ever stands for it.
int CopyRowsToArchive(TDatabase& db, const TArchiveTwin& twin, int archiveId, const QString& where,
                      const QVariantList& params = {});
// Copies the archive's twin rows that `where` selects back into the live table; returns the rows
// copied. The columns named in `exclude` (case-blind) are left to the live table's defaults.
int CopyRowsFromArchive(TDatabase& db, const TArchiveTwin& twin, int archiveId, const QString& where,
                        const QVariantList& params = {}, const QStringList& exclude = {});

// The same, the copied rows then deleted where they came from.
int MoveRowsToArchive(TDatabase& db, const TArchiveTwin& twin, int archiveId, const QString& where,
                      const QVariantList& params = {});
int MoveRowsFromArchive(TDatabase& db, const TArchiveTwin& twin, int archiveId, const QString& where,
                        const QVariantList& params = {}, const QStringList& exclude = {});

// PAID2.ISARCHIVED over the whole table: false everywhere, then true for a journal obligation
// (MODULE 'P') whose transaction is archived (PARENTID in BATCHES_ARCHIVE) and for a tax
// collector's item that an archived payment line settles (MODULEID 'T', its PAIDID). Those items
// stay in PAID2: a move back finds them there, and the flag keeps the editors off them meanwhile.
// Claims the open items (OpenItemsClaim) in the caller's unit of work.
void RecomputePaid2Archived(TDatabase& db);
