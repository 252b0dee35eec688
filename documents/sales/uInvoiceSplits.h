#pragma once
// The project and cost-centre splits of a saved sales invoice (SPROJECTS and SEXPENSES rows of module
// SplitModule::Invoice, DETAILID = the line's FIRSTID): each split line's stored rows replaced by its
// pending split (the rows saved in the edit, else rebuilt from its stored shares, as the split dialog
// would give them), the cost of goods of a stock line carried to its projects as negative rows, the
// header project's 100 % rows, the rows of lines deleted in the edit removed; after the posting, the
// rows linked to the lines' journal entries. Delete removes all of them.
//
// Every routine joins the caller's transaction (never opens or commits one) and raises on every
// failure; the memory buffers (memory.SAVEPROJECTS, memory.SAVEEXPENSES) roll back with it.

#include "documents/sales/uInvoiceAmounts.h"
#include "documents/sales/uInvoiceWorking.h"
#include "documents/uDocumentSplits.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <vector>

class TDatabase;

// The saved invoice as its split rows carry it.
struct TInvoiceSplitDocument {
    int InvoiceId = 0; // INVOICES.ID (stored); every row written carries it as DOCUMENTID
    TDateTime TransDate = 0;
    QString BillNr;
    QString PartnerName;     // the customer's name as shown
    int HeaderProjectId = 0; // the header's PROJECTID; 0: none
    // How projects were set during the edit (the edit copy's mode, changed by the header editor).
    TProjectMode EditMode = TProjectMode::None;
    // The line amounts in the base currency: CalcCurrency of LSUM.
    TInvoiceCurrency Currency;
};

// The cost-of-goods rows of a stock line split by these percents (DocumentCostOfGoodsShares).
std::vector<TCostOfGoodsShare> InvoiceCostOfGoodsShares(double quantity, double stockSum,
                                                        const std::vector<double>& percents);

// Runs after the stock moves (the lines' cost is final) and before the posting. Reads the working
// lines (memory.MINVOICEDETAILS: AUTOINC, FIRSTID, ACCOUNTID, description, QUANTITY, LSUM,
// PROJECTSUM, EXPENSESUM, ARTICLEID, ARTICLETYPEID, itemstocksum; their FIRSTIDs already those of
// the stored rows), the memory buffers of module 0 (by AUTOINC), the registers (PROJECTS, EXPENSES,
// for a split not opened in the edit) and ARTICLES.COSTACCOUNTID (the stock account).
// Projects: with a header project, the invoice's project rows are replaced by one 100 % row per line
// and, for a stock line (ARTICLETYPEID 1), a 100 % cost-of-goods row of −itemstocksum; otherwise
// each line with a project sum has its rows replaced by its pending split (rows all 0 left out), a
// stock line's shares each followed by a cost-of-goods row (FROMINVENTORY 'Y'); a line of project
// sum 0 loses its stored rows when the edit mode is InLines, and every line when the header project
// was removed (InHeader). Cost centres likewise, with the negated line amount, no header mode and no
// cost-of-goods rows. The rows of lines no longer on the invoice go (deletedSplitLines: the working
// ids of deleted lines with splits, whose memory buffers are dropped too).
// Raises Exception(SplitText::NoProjects / NoCostCenters) when a line with a split sum has nothing to
// allocate to.
void WriteInvoiceSplits(TDatabase& db, const TInvoiceSplitDocument& document,
                        const std::vector<int>& deletedSplitLines);

// After the posting: every split row of the invoice's stored lines (INVOICEDETAILS by FIRSTID) whose
// ENTRYID differs from the line's gets the line's ENTRYID, the unit of its item (ARTICLES.UNIT) and
// the invoice's ID.
void LinkInvoiceSplits(TDatabase& db, int invoiceId);

// Delete: the split rows of the invoice (its DOCUMENTID, and those of its stored lines' FIRSTIDs).
void RemoveInvoiceSplits(TDatabase& db, int invoiceId);
