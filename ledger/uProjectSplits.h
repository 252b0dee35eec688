#pragma once
// Project and cost-centre splits of document lines, below the split dialog.
//
// A line's split is prepared in the working memory table (memory.SPROJECTS or memory.SEXPENSES),
// edited there, and committed to the saved memory table (memory.SAVEPROJECTS, memory.SAVEEXPENSES);
// the document writes its own split rows from the saved table when it is saved. The memory rows of a
// line are told apart by the module number and the line's memory id (DETAILID); the company tables
// (SPROJECTS, SEXPENSES, and for contracts and bank statements CONTRACTPROJECTS and BIMPORTPROJECTS)
// key the line by its stored id. The memory tables carry the company tables' names, so they are
// always named with their schema.
//
// Every routine runs its statements on the connection it is given; inside a save that is the
// save's own unit of work, so the memory rows roll back with the books.

#include "ledger/uAllocation.h"
#include "ledger/uJournalSave.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <functional>
#include <vector>

class TDatabase;

// Module numbers of split rows.
namespace SplitModule {
constexpr int Invoice = 0;
constexpr int Bill = 1;
constexpr int BankPayment = 2;
constexpr int CashPayment = 3;
constexpr int Journal = 4;
constexpr int Inventory = 5;
constexpr int Depreciation = 6;
constexpr int Contract = 10;
constexpr int BankStatement = 22;
} // namespace SplitModule

namespace SplitText {
inline const char* const NoProjects = "No projects found";
inline const char* const NoCostCenters = "No cost centers found";
inline const char* const OneProject = "You can allocate only one project at the time";
inline const char* const OneCostCenter = "You can allocate only one cost center at the time";
} // namespace SplitText

// What the depreciation window tells the dialog about a depreciation line (module 6).
struct TDepreciationSplitState {
    bool NewRun = false;   // a new run is being prepared (not yet saved)
    int PreviousRunId = 0; // AMORT.ID of the run before it
    int AssetId = 0;       // the asset of the line being split
};

// The line whose split is prepared.
struct TAllocationRequest {
    bool ProjectMode = true; // false: cost centres
    int Module = 0;
    double LineAmount = 0;
    double LineQuantity = 0;
    QString Description;
    int MemoryLineId = 0;
    int StoredLineId = 0;
    TDateTime Date = 0;                   // the document date; a depreciation line's run start
    TDepreciationSplitState Depreciation; // module 6 only

    TAllocationLine Line() const { return {LineQuantity, LineAmount}; }
};

// "memory.SPROJECTS" / "memory.SEXPENSES" and "memory.SAVEPROJECTS" / "memory.SAVEEXPENSES".
QString WorkingSplitTable(bool projectMode);
QString SavedSplitTable(bool projectMode);

// Creates the working and saved memory tables of the mode when they are missing.
void EnsureSplitMemoryTables(TDatabase& db, bool projectMode);

// Whether an end date leaves a register entry open on the date: no end date (empty, or the empty
// date -700000), or an end on or after it.
bool SplitEntryOpen(const QVariant& ended, TDateTime date);

// Prepares the line's working rows and returns them (ordered by id): the rows saved earlier in this
// run when there are any; else one row per register entry open on the date, with the line's stored
// shares laid over them (a share of an entry no longer offered comes as a row without a name). For
// a depreciation line of a new run without shares, the shares of the asset's line of the previous
// run are taken, their amounts recomputed from the line amount. Empty when there is nothing to
// allocate.
std::vector<TAllocationRow> PrepareAllocation(TDatabase& db, const TAllocationRequest& request);

// Stores edited working rows (by id) back into the working table.
void UpdateWorkingRows(TDatabase& db, bool projectMode, const std::vector<TAllocationRow>& rows);

// Commits the line's working rows: its saved rows are replaced by copies of them.
void CommitAllocation(TDatabase& db, bool projectMode, int module, int memoryLineId);

// The saved rows of a line, ordered by id.
std::vector<TAllocationRow> SavedAllocation(TDatabase& db, bool projectMode, int module, int memoryLineId);

// Drops the working and saved memory rows of a line, of both modes (a line deleted from its
// document).
void ForgetLineSplits(TDatabase& db, int module, int memoryLineId);

// ---- The journal's splits ----

// The amount a journal line allocates, in the base currency: credit − debit to projects, debit −
// credit to cost centres (so revenue allocates positively to projects and cost to cost centres).
// The base amounts are converted as the save converts them.
double JournalSplitAmount(const TJournalLine& line, const TJournalSaveContext& context, bool projectMode);

// The request of a journal line's split: module 4, quantity 1, the line's description.
TAllocationRequest JournalSplitRequest(bool projectMode, const TJournalLine& line, double amount,
                                       int memoryLineId, TDateTime date);

// The lines as the editor holds them when Save is pressed, with their memory ids (one per line,
// in the same order), and the stored ids (FIRSTID) of lines deleted during the edit.
struct TJournalSplitEdit {
    std::vector<TJournalLine> Lines;
    std::vector<int> MemoryIds;
    std::vector<int> DeletedFirstIds;
};

// The memory id of each stored line: the save drops empty lines and keeps the others in order, so
// the stored lines are matched to the edited ones in order by account and amounts (and, for a line
// that was stored before, its id). Raises when a stored line has no match.
std::vector<int> JournalStoredMemoryIds(const TJournalSplitEdit& edit,
                                        const std::vector<TJournalLine>& stored);

// Writes the splits of a saved journal transaction (inside the save's unit of work, after its lines
// got their FIRSTID). For projects, then cost centres: every line with a split sum has its pending
// split brought up to date (the rows saved in this edit, else rebuilt from its stored shares); every
// line with pending rows has its stored rows replaced by them (rows with percent, quantity and amount
// all 0 are not written); a line without pending rows keeps its stored rows. The stored rows of
// lines no longer in the transaction (deleted, or dropped as empty) go.
void WriteJournalSplits(TDatabase& db, const TJournalHeader& header, const std::vector<TJournalLine>& stored,
                        const std::vector<int>& memoryIds, const std::vector<int>& deletedFirstIds);

using TJournalAfterWrite = std::function<void(const TJournalHeader&, const std::vector<TJournalLine>&)>;

// The split writer for SaveJournal's afterWrite, on the save's connection.
TJournalAfterWrite JournalSplitWriter(TDatabase& db, TJournalSplitEdit edit);

// Removes the stored splits of a deleted journal transaction (in the delete's unit of work).
void RemoveJournalSplits(TDatabase& db, int batchId);
