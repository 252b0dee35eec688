/*
 * Carries rows between live tables and their archive twins by building INSERT ... SELECT and
 * DELETE statements from the columns both sides have. The public copy and move functions only fix
 * the direction; ArchiveTablesMove runs ArchiveTablesCopy and then deletes the source rows with
 * the same condition. The condition arrives as SQL text with its parameters apart. PAID2 has no
 * twin: its rows stay put and RecomputePaid2Archived derives their mark from the archive tables,
 * so it has to run after the rows have moved.
 */
#include "maintenance/uArchiveTables.h"

#include "ledger/uWriteClaims.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"

namespace {

QString ArchiveTablesList(const QStringList& columns)
{
    QStringList quoted;
    for (const QString& c : columns)
        quoted << QuoteName(c);
    return quoted.join(QStringLiteral(", "));
}

// Copies by the shared column names; the archive side's rows carry the archive's id.
int ArchiveTablesCopy(TDatabase& db, const TArchiveTwin& twin, int archiveId, bool out, const QString& where,
                      const QVariantList& params, const QStringList& exclude = {})
{
    QStringList shared = ArchiveSharedColumns(db, twin);
    // An excluded column is left out of the INSERT, so the target's default fills it; after a move
    // its archived value is gone.
    for (const QString& c : exclude)
        shared.removeIf([&c](const QString& s) { return s.compare(c, Qt::CaseInsensitive) == 0; });
    // The same list names the target columns and the selected ones, which keeps values and columns
    // paired whatever order the two tables declare them in.
    const QString columns = ArchiveTablesList(shared);
    const QString live = QLatin1String(twin.Live), archive = QLatin1String(twin.Archive);
    TTransaction unit(db);
    int copied = 0;
    if (out) {
        // The archive id is bound first because its placeholder stands in the SELECT list, ahead
        // of those in the condition. The single arg call fills all four places at once, so a
        // percent sign within the condition is not taken for a place marker.
        copied = db.Execute(QStringLiteral("INSERT INTO %1 (ARCHIVEID, %2) SELECT ?, %2 FROM %3 WHERE %4")
                                .arg(archive, columns, live, where),
                            QVariantList{archiveId} + params);
    } else {
        // The parentheses keep an OR in the condition inside this archive: without them, "ID = ?
        // OR ID = ?" would also match the second ID in other archives.
        copied =
            db.Execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE ARCHIVEID = ? AND (%4)")
                           .arg(live, columns, archive, where),
                       QVariantList{archiveId} + params);
    }
    unit.Commit();
    return copied;
}

int ArchiveTablesMove(TDatabase& db, const TArchiveTwin& twin, int archiveId, bool out, const QString& where,
                      const QVariantList& params, const QStringList& exclude = {})
{
    // Copy and delete belong to one unit: committed apart, a failure between them would leave the
    // rows in both tables.
    TTransaction unit(db);
    const int copied = ArchiveTablesCopy(db, twin, archiveId, out, where, params, exclude);
    // The condition is evaluated again here, after the copy, so it must still select the same
    // rows; one that tests the target table's contents could delete a different set.
    if (out)
        db.Execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(QLatin1String(twin.Live), where), params);
    else
        db.Execute(QStringLiteral("DELETE FROM %1 WHERE ARCHIVEID = ? AND (%2)")
                       .arg(QLatin1String(twin.Archive), where),
                   QVariantList{archiveId} + params);
    unit.Commit();
    return copied;
}

} // namespace

const std::vector<TArchiveTwin>& ArchiveTwins()
{
    // Built once and kept until the program ends, so the pointers FindArchiveTwin hands out stay
    // valid.
    static const std::vector<TArchiveTwin> twins = {
        {"BATCHES", "BATCHES_ARCHIVE", "ID"},
        {"ENTRIES", "ENTRIES_ARCHIVE", "ID"},
        {"INVOICES", "INVOICES_ARCHIVE", "ID"},
        {"INVOICEDETAILS", "INVOICEDETAILS_ARCHIVE", "ID"},
        {"BILLS", "BILLS_ARCHIVE", "ID"},
        {"BILLDETAILS", "BILLDETAILS_ARCHIVE", "ID"},
        {"PAID", "PAID_ARCHIVE", "ID"},
        {"PAYMENTS", "PAYMENTS_ARCHIVE", "ID"},
        {"PAYMENTDETAILS", "PAYMENTDETAILS_ARCHIVE", "ID"},
        {"SPROJECTS", "SPROJECTS_ARCHIVE", "ID"},
        {"SEXPENSES", "SEXPENSES_ARCHIVE", "ID"},
        {"ARTICLES_IN", "ARTICLES_IN_ARCHIVE", "Autoinc"},
        {"ARTICLES_OUT", "ARTICLES_OUT_ARCHIVE", "Autoinc"},
    };
    return twins;
}

const TArchiveTwin* FindArchiveTwin(const QString& liveTable)
{
    for (const TArchiveTwin& t : ArchiveTwins())
        if (liveTable.compare(QLatin1String(t.Live), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

QStringList ArchiveSharedColumns(TDatabase& db, const TArchiveTwin& twin)
{
    const QStringList archived = db.GetFieldNames(QLatin1String(twin.Archive));
    QStringList shared;
    for (const QString& c : db.GetFieldNames(QLatin1String(twin.Live))) {
        // ARCHIVEID is written by the copy itself; listing it here as well would name it twice in
        // the INSERT.
        if (c.compare(QLatin1String("TABLEID"), Qt::CaseInsensitive) == 0 ||
            c.compare(QLatin1String("ARCHIVEID"), Qt::CaseInsensitive) == 0)
            continue;
        // A column found on one side only is dropped silently, and a move then loses its value
        // with the deleted row.
        if (archived.contains(c, Qt::CaseInsensitive))
            shared << c;
    }
    return shared;
}

int CopyRowsToArchive(TDatabase& db, const TArchiveTwin& twin, int archiveId, const QString& where,
                      const QVariantList& params)
{
    return ArchiveTablesCopy(db, twin, archiveId, true, where, params);
}

int CopyRowsFromArchive(TDatabase& db, const TArchiveTwin& twin, int archiveId, const QString& where,
                        const QVariantList& params, const QStringList& exclude)
{
    return ArchiveTablesCopy(db, twin, archiveId, false, where, params, exclude);
}

int MoveRowsToArchive(TDatabase& db, const TArchiveTwin& twin, int archiveId, const QString& where,
                      const QVariantList& params)
{
    return ArchiveTablesMove(db, twin, archiveId, true, where, params);
}

int MoveRowsFromArchive(TDatabase& db, const TArchiveTwin& twin, int archiveId, const QString& where,
                        const QVariantList& params, const QStringList& exclude)
{
    return ArchiveTablesMove(db, twin, archiveId, false, where, params, exclude);
}

void RecomputePaid2Archived(TDatabase& db)
{
    TTransaction unit(db);
    // The claim is taken before either update reads the flags it decides on.
    db.ClaimWrites(QLatin1String(OpenItemsClaim));
    // Only rows whose flag changes are written, so a recompute that finds the flags right writes
    // nothing.
    const QString archived = QStringLiteral(
        "CASE WHEN (MODULE = 'P' AND PARENTID IN (SELECT ID FROM BATCHES_ARCHIVE)) OR "
        "ID IN (SELECT PAIDID FROM PAYMENTDETAILS_ARCHIVE WHERE MODULEID = 'T') THEN 1 ELSE 0 END");
    // A null flag counts as set here and as unset in the next update, so either way it ends as 0
    // or 1. The CASE also turns an unknown IN result, as a null PAIDID can give, into 0.
    db.Execute(QStringLiteral("UPDATE PAID2 SET ISARCHIVED = 0 WHERE COALESCE(ISARCHIVED, 1) <> 0 AND %1 = 0")
                   .arg(archived));
    db.Execute(QStringLiteral("UPDATE PAID2 SET ISARCHIVED = 1 WHERE COALESCE(ISARCHIVED, 0) = 0 AND %1 = 1")
                   .arg(archived));
    unit.Commit();
}
