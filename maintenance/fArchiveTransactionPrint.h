#pragma once
// The archive transaction's printout (the archive window's "<<Trx>>"): the journal's printout
// "General Ledger Transaction" of the archive's batch and its entries, without the rate, with the
// footer's company and print time. An archive without a stored transaction prints nothing and says
// "No transaction found. Please resave the document".

#include "ledger/fJournalPrint.h"

class TDatabase;

// Prints the transaction of the archive (ARCHIVES.AutoInc) to the action's device; returns the
// message to show (translated), empty when it printed.
QString RunArchiveTransactionPrint(TJournalPrint& print, TDatabase& db, int archiveId,
                                   TJournalPrintSetup setup, TJournalPrintAction action,
                                   const QString& path = {});
