#pragma once
// The archive transaction: the journal batch of module 'A' that an archive owns, so that every
// account keeps its balance and turnover in the live journal once the archive's batches are moved
// out. Its entries restate, per account, division and currency, the debit and the credit sums of
// the archive's archived entries (ENTRIES_ARCHIVE): a debit entry and a credit entry, never netted,
// each sum rounded to whole cents (the archived entries hold whole cents; the sum of their binary
// values does not). An empty or 0 division is restated on division 1. The batch code is the
// company's archive code (" AR", made on first use and kept in `archive-batchcodeid`); the number
// is the code's highest in the financial year of the archive's period start, plus one.

#include <QString>

class TDatabase;

namespace ArchiveTransactionText {
inline const char* const Section = "Archive";
inline const char* const Code = "AR";
inline const char* const CodeName = "Archive Transaction";
inline const char* const Memo = "Archive transaction";
inline const char* const SettingKey = "archive-batchcodeid";
inline const char* const NotStored = "The archive %1 is not stored";
inline const char* const HasTransaction = "The archive %1 already has its transaction %2";
inline const char* const NoYear = "No financial year holds %1";
inline const char* const TooLarge = "The archive transaction's sum on account %1 is past the journal's limit";
inline const char* const NotFound = "No transaction found. Please resave the document";
} // namespace ArchiveTransactionText

struct TArchiveTransaction {
    int BatchId = 0;
    int BatchCodeId = 0;
    int Nr = 0;
    QString BatchInfo; // "<code> - <number>", as ARCHIVES.BATCHINFO holds it
    int Entries = 0;
};

// Creates the transaction of the archive (ARCHIVES.AutoInc) and links the archive to it (BATCHID,
// BATCHINFO), in one unit of work joining the caller's, under the claims of ARCHIVES, BATCHES and
// USERSETTINGS (the code's setting), taken in that order before anything is read. Raises
// EDatabaseError when the archive is not stored, already has a stored transaction, its dates lie in
// no financial year, a text does not fit its column or a sum lies past the journal's limit.
TArchiveTransaction CreateArchiveTransaction(TDatabase& db, int archiveId);

// The archive's stored transaction: ARCHIVES.BATCHID when a module-'A' batch of that id is stored,
// else 0 (the printout then says ArchiveTransactionText::NotFound).
int ArchiveTransactionBatch(TDatabase& db, int archiveId);
