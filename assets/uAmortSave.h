#pragma once
// Saving, posting and deleting a depreciation run.
//
// Save: the period checks and each line's required fields; then every split the run must carry is
// recomputed silently into the split memory (a split that finds no project or cost centre open on
// the run's start refuses before anything is written); then one unit of work under the run's claims
// (AssetClaims, then the journal's BATCHES, then the settings for a first batch code): the lock and
// the run read again, the run written, later runs re-chained from each changed VALUEAFTER, the lines
// written anew (each its new AUTO_ID, its FIRSTID kept or taken from it), the asset cards of the
// assets whose latest run it is, the batch and its entries, and the split rows. A failure leaves the
// books, the memory copy and the split memory as they were.
//
// Posting: one batch of module "V" per run, kept for the run's life (its id and number survive every
// re-save; a run saved without qualifying assets loses it). Lines that share department, expense
// account and accumulated account form a group, in the order of their lowest FIRSTID; the k-th group
// gives the debit entry 2k-1 (expense, its department, 1 when none; DETAILID the group's lowest
// FIRSTID) and the credit entry 2k (accumulated depreciation, department 1), both of the group's sum
// in cents.
//
// Split rows (module 6): projects carry -(PERIODSUM x percent / 100), cost centres +, both in four
// decimals by the rounding of money; DETAILID is the line's FIRSTID, ENTRYID the FIRSTID of its
// group's debit entry, DOCUMENTID the run's batch. A line with PERIODSUM 0 has none.

#include "assets/uAmortRun.h"

#include <QString>
#include <map>

class TDatabase;

struct TAmortSaveRequest {
    bool IsNew = false;
    int LockRunId = 0; // the run id the lock was taken for
    bool NoQualifyingAssets = false;
    bool HeaderRed = false; // the run is saved NOTOK "X"
};

struct TAmortSaveResult {
    QString Refusal; // untranslated; empty: saved
    int Line = 0;    // the memory line a RequiredFields refusal opens the editor on
    bool FocusStart = false;
    int RunId = 0;
    bool Saved() const { return Refusal.isEmpty(); }
};

TAmortSaveResult SaveAmortRun(TDatabase& database, const TAmortContext& context,
                              const TAmortSaveRequest& request);

// The delete checks that need no answer (the right, the run there, the latest run); the lock is
// judged by AmortLockFreeForDelete and the question by the window. Empty when it may go.
QString AmortDeleteRefusal(TDatabase& database, const TAmortContext& context, int runId);
// Deletes the latest run in one unit: its batch and entries, its split rows, its lines and the run;
// each asset's card set back from its latest remaining line (cleared when none). Refuses (the text
// answered) when it is gone or no longer the latest, or, given the window's lock, when another
// workstation took a live lock since the window asked (LockedDeleteAfter, its user in *holder).
QString DeleteAmortRun(TDatabase& database, int runId, TDocumentLock* lock = nullptr,
                       QString* holder = nullptr);

// Cancel: the module's split memory dropped.
void DropAmortSplitMemory(TDatabase& database);

// Moves the saved memory split rows of module 6 from each old line key to its new one; each row is
// moved once, whatever the keys (memory keys and stored keys come from different counters).
void RekeySavedSplits(TDatabase& database, const std::map<int, int>& newKeyOfOld);

// The split dialog's request for a memory line of the memory run: module 6, quantity 1, the line's
// charge (negative for projects), the asset's name, the run's start.
struct TAllocationRequest AmortSplitRequest(TDatabase& database, const TAmortLine& line, bool projects,
                                            bool newRun);

// The id of the batch code of depreciation batches (amort-batchcodeid), made (" FA") when missing.
int AmortBatchCode(TDatabase& database, const TAmortContext& context);
