#pragma once
// The company's one bank statement worklist: BIMPORT (one row per entry, in file order), the proposed
// settlements BIMPORTDETAILS and their splits BIMPORTPROJECTS, and the statement header. Every
// workstation sees the same worklist, and only one statement is in it at a time. Each change (import,
// deleting an entry, clearing) is one unit of work that first claims the worklist ("BIMPORT") and
// then re-checks under the claim what it relies on, so two workstations importing at once give one
// worklist and a failure leaves the worklist as it was. The header is kept in the company's settings,
// so it returns with the worklist on every workstation; "BImport.ini" beside a company file is written
// too for tools that read it, and a missing one never touches the proposals.

#include "bankfiles/uCamtReader.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class TDatabase;

inline constexpr const char* BankImportClaim = "BIMPORT";
inline constexpr const char* BankImportIniName = "BImport.ini";

namespace BankImportText {
inline const char* const WorklistNotEmpty =
    "Before you can import next statement all records must be approved or cleared";
inline const char* const Imported = "Imported %s records.";
inline const char* const Ignored = "Ignored %s records which have been already imported.";
inline const char* const EntryGone = "The record has already been deleted";
} // namespace BankImportText

// The matching of one new entry (filled by the matching of entries to open items): it either deletes
// the row and answers false, or keeps it and answers true. Runs inside the import's unit of work. While
// it is empty every entry stays as read.
extern std::function<bool(TDatabase& database, int entryId)> BankImportMatchHook;
// An entry the import stored: its row's id and what the reader read, which the row holds as it is.
struct TBankImportWritten {
    int Id = 0;
    const TCamtEntry* Entry = nullptr;
};
// Told once per import before its first entry is matched (inside its unit of work), with the entries
// it stored in file order, so the matching may read what every entry compares with once and take the
// entries from here rather than reading them back.
extern std::function<void(TDatabase& database, const std::vector<TBankImportWritten>& written)>
    BankImportMatchBegin;
// Told once per import after its last entry is matched, before the unit of work ends: what the
// matching kept back to write at once is written.
extern std::function<void(TDatabase& database)> BankImportMatchEnd;

struct TBankImportOutcome {
    QString Refusal;  // empty when the statement was stored
    int Read = 0;     // entries of the file
    int Imported = 0; // of those, the ones stored that the matching kept (the others were met before)
};

// Stores what the reader read as the new worklist: refused while the worklist has rows (re-checked under
// the claim), and when a value does not fit its column. An entry the books hold already from another
// file (an intraday report, the day's statement), by its bank's reference, side, amount and booking
// date counted, is not stored (read, not imported); the matching drops those its own reference finds.
// fileName is the statement file's name without folder; iniPath the header file's path ("BImport.ini" in the
// company folder), empty for none. progress(done, total) is told after each entry matched.
TBankImportOutcome ImportStatement(TDatabase& database, const TCamtRead& read, const QString& fileName,
                                   const QString& iniPath,
                                   const std::function<void(int done, int total)>& progress = {});

int BankImportRowCount(TDatabase& database);

// The statement's bank account: the own account with the header's number in the header's currency;
// 0 when there is none.
int StatementBankId(TDatabase& db, const QString& account, const QString& currencyCode);
// The BANK rows of the same own account as bankId (its number and currency: a company may list its
// account more than once). A bank's references are the bank's per account: an entry is met before
// only on a payment of one of these.
std::vector<int> AccountBankIds(TDatabase& db, int bankId);
// Whether a payment's BANKID is one of ids. Checked on the rows a reference finds: a condition on the
// bank in the statement could lead the database to walk the account's every payment.
bool OfAccount(const std::vector<int>& ids, const QVariant& bankId);

// The header of the statement in the worklist: from the company's settings, or, for a worklist stored
// before the header was kept there, from the ini file; empty fields when neither has it.
TStatementHeader LoadStatementHeader(TDatabase& database, const QString& iniPath);

// Deletes the entry with its proposals and their splits; false when another workstation deleted it first.
bool DeleteBankImportEntry(TDatabase& database, int entryId);

// Empties the worklist and its header; the ini file is removed after the commit (a failure ignored).
void ClearBankImport(TDatabase& database, const QString& iniPath);
