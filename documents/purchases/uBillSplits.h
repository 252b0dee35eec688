#pragma once
// The project and cost-object splits of a saved purchase bill (SPROJECTS and SEXPENSES rows of
// module SplitModule::Bill, DETAILID = the line's FIRSTID): each split line's stored rows replaced by
// its pending split (the rows saved in the edit, else rebuilt from its stored shares), the header
// project's 100 % rows, the rows of lines removed in the edit deleted; after the posting, the rows
// linked to the lines' journal entries. Delete removes all of them.
//
// Every routine joins the caller's transaction (never opens or commits one) and raises on every
// failure; the memory buffers (memory.SAVEPROJECTS, memory.SAVEEXPENSES) roll back with it.

#include "documents/sales/uInvoiceAmounts.h"
#include "documents/sales/uInvoiceWorking.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <vector>

class TDatabase;

// The saved bill as its split rows carry it.
struct TBillSplitDocument {
    int BillId = 0; // BILLS.ID (stored); every row written carries it as DOCUMENTID
    TDateTime TransDate = 0;
    QString BillNr;
    QString PartnerName;     // the vendor's name as shown
    int HeaderProjectId = 0; // the header's PROJECTID; 0: none
    // How projects were set during the edit (the edit copy's mode, changed by the header editor).
    TProjectMode EditMode = TProjectMode::None;
    // The line amounts in the base currency: CalcCurrency of LSUM.
    TInvoiceCurrency Currency;
};

// Runs after the lines are written (their FIRSTIDs in the working lines) and before the posting.
// Reads the working lines (memory.MBILLDETAILS), the memory buffers of module 1 (by AUTOINC) and the
// registers. Projects (amount: −CalcCurrency(LSUM)): with a header project every non-stock line gets
// one 100 % row; otherwise each non-stock line with a project sum has its rows replaced by its split
// (rows all 0 left out); a line of project sum 0 and every stock line lose their rows when the edit
// mode is InLines, and every line when the header project was removed (InHeader). Cost objects
// (amount: +CalcCurrency(LSUM)) likewise for every line, stock lines included, without header mode.
// The stored rows of the bill whose DETAILID is no longer a line's FIRSTID go (a line removed in the
// edit), and the memory buffers of deletedSplitLines (working ids) are dropped.
// Raises Exception(SplitText::NoProjects / NoCostCenters) when a line with a split sum has nothing to
// allocate to.
void WriteBillSplits(TDatabase& db, const TBillSplitDocument& document,
                     const std::vector<int>& deletedSplitLines);

// After the posting: every split row of the bill's stored lines (BILLDETAILS by FIRSTID) whose
// ENTRYID differs from the line's gets the line's ENTRYID, the unit of its item (ARTICLES.UNIT) and
// the bill's ID.
void LinkBillSplits(TDatabase& db, int billId);

// Delete: the split rows of the bill (its DOCUMENTID, and those of its stored lines' FIRSTIDs).
void RemoveBillSplits(TDatabase& db, int billId);

// ClearWorkingSplits: the bill rows (module 1) of the four memory split tables.
void ClearBillWorkingSplits(TDatabase& db);
