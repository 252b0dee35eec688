#pragma once
// The journal entry editor's working copy and small rules below the window: the memory copies of
// the transaction being edited (MBATCHES, one header row; ENTRIESMEM, its lines), the state texts
// other windows compare, and the rules of the line and header editors (amounts, rate, the Polish
// declaration fields, the batch codes offered, the line positions).
//
// A memory line's NR is its key in the grid: handed out once per edit and never reused, so a line
// keeps it while it moves. Its place is INVENTORY, kept 1..n; Autoinc is the memory row's own id
// (TJournalLine::Key), which pending splits refer to.

#include "ledger/uJournalSave.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

class TDatabase;
class TMemTable;

// The editor's state texts, as other windows compare them.
namespace JournalEntryText {
inline const char* const Yes = "YES";
inline const char* const No = "NO";
inline const char* const True = "TRUE";
inline const char* const False = "FALSE";
// The remembered batch code and company before anything was remembered.
inline const char* const NoRememberedCode = "viimatikandekood";
inline const char* const NoRememberedCompany = "viimatifirma";
inline const char* const LockKind = "GJOURNAL";
} // namespace JournalEntryText

// The structure of MBATCHES and ENTRIESMEM, for the editor's memory tables.
void DefineJournalMemoryTables(TMemTable& batches, TMemTable& lines);

// ToMem: the transaction into the memory tables, emptied first. The header row keeps the stored
// ID; a new transaction's is -1 until it is stored. Lines take NR and INVENTORY 1..n in the order
// given; their Key becomes the memory row's id.
void WriteJournalMemory(TDatabase& db, const TJournalHeader& header, std::vector<TJournalLine>& lines);
// The memory header, and updates of its editable fields.
TJournalHeader ReadJournalMemoryHeader(TDatabase& db);
void WriteJournalMemoryHeader(TDatabase& db, const TJournalHeader& header);
// The memory lines in grid order (by INVENTORY, then memory id).
std::vector<TJournalLine> ReadJournalMemoryLines(TDatabase& db);
// The largest memory NR (0 without lines).
int LargestJournalMemoryNr(TDatabase& db);
// Makes the memory lines what `lines` says, in that order: kept lines (by Key) get their new
// places, lines missing from it go, and new lines (Key 0) are added with the next NR after
// lineCounter (which moves on) and get their Key.
void StoreJournalMemoryLines(TDatabase& db, std::vector<TJournalLine>& lines, int& lineCounter);
// The empty line an edit starts with or the grid adds, its NR given.
void AppendJournalMemoryLine(TDatabase& db, const TJournalLine& line, int nr, int position);

// checkHidenRowNumbers: whether stored positions, read in position order, are exactly 1..n.
bool JournalPositionsDense(const std::vector<int>& positions);
std::vector<int> StoredJournalPositions(TDatabase& db, int batchId);

// An amount typed into Debit or Credit, in the whole cents the cell shows: 0 for text that is not a
// number or beyond 1 000 000 000.
double JournalAmount(const QVariant& typed);
// The rate text as kept: "1" for an empty text, text that is not a number or a rate above
// 100 000 000; otherwise the text as typed.
QString JournalRateText(const QString& typed);

// The Polish declaration fields of a line for its account: an account with a VAT type is
// declared on the transaction's date; any other is not declared (no date).
struct TJournalDeclaration {
    TDateTime Date = 0;
    int ShouldDeclared = 0;
};
TJournalDeclaration JournalDeclaration(int vatTypeId, TDateTime transactionDate);
int AccountVatType(TDatabase& db, int accountId);

// The codes the batch code list never offers: the other documents' system codes (" " and the
// translated code; the archive code also with two blanks).
QStringList JournalReservedBatchCodes(const std::function<QString(const QString&)>& translate);
bool JournalBatchCodeOffered(int id, const QString& code, const QStringList& reserved);
