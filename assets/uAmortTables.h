#pragma once
// The memory copies of one depreciation run while it is made or edited: memory.MAMORT (its one run
// row, ID -1 until the run is written) and memory.MAMORTDETAIL (its lines), with the fields of AMORT
// and AMORTDETAIL, and on each line lookupPrice: the asset's current PRICE, shown beside the line's
// own and never written back.

#include <QString>

class TDatabase;
struct TTableDef;

namespace AmortWorking {
inline const char* const Run = "MAMORT";
inline const char* const Lines = "MAMORTDETAIL";
inline constexpr int NewRunId = -1;
} // namespace AmortWorking

const TTableDef& AmortWorkingRunDef();
const TTableDef& AmortWorkingLinesDef();

// Creates each memory table that does not exist yet; with emptyRows empties both (lines first).
void PrepareAmortWorkingTables(TDatabase& database, bool emptyRows);

// Sets every memory line's lookupPrice to its asset's PRICE now (NULL for an asset gone); with
// missingOnly, only that of the lines without one.
void RefreshAmortLookupPrices(TDatabase& database, bool missingOnly = false);
