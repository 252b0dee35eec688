/*
 * Finds the archive's batch and hands it to the journal printout, or returns a message when there
 * is none.
 */
#include "maintenance/fArchiveTransactionPrint.h"

#include "maintenance/uArchiveTransaction.h"

QString RunArchiveTransactionPrint(TJournalPrint& print, TDatabase& db, int archiveId,
                                   TJournalPrintSetup setup, TJournalPrintAction action, const QString& path)
{
    const int batchId = ArchiveTransactionBatch(db, archiveId);
    if (batchId == 0) {
        const QString text = QLatin1String(ArchiveTransactionText::NotFound);
        return setup.Translate ? setup.Translate(text) : text;
    }
    // The setup is a copy, so the caller's own rate choice stays as it was.
    setup.ShowRate = false;
    return RunJournalPrint(print, db, batchId, setup, action, path);
}
