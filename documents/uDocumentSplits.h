#pragma once
// The steps that the project and cost-centre splits of a purchase bill and of a sales invoice take
// alike (SPROJECTS and SEXPENSES rows of the document's split module, DETAILID = the line's FIRSTID):
// writing a row, removing a line's rows, bringing a line's pending split up to date, removing the
// rows of lines no longer on the document, linking the rows to the lines' journal entries after the
// posting, and removing them all on Delete. Which rows a line gets stays with each kind's own writer.
//
// Every routine joins the caller's transaction and raises on every failure.

#include "documents/uDocumentTables.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <functional>
#include <vector>

class TDatabase;
struct TAllocationRequest;
struct TAllocationRow;

// The saved document as its split rows carry it.
struct TDocumentSplitHeader {
    int Module = 0;     // SplitModule
    int DocumentId = 0; // the stored header's ID (DOCUMENTID)
    TDateTime TransDate = 0;
    QString Number;
    QString PartnerName;
};

// A stored split row.
struct TDocumentSplitRow {
    const char* Table = "SPROJECTS";
    int AccountId = 0;
    int DetailId = 0;
    int GroupId = 0;
    double Percent = 0, Quantity = 0, Summa = 0;
    bool FromInventory = false; // a stock line's cost of goods (FROMINVENTORY 'Y')
    QString Description;
};

// One share of a stock line's cost of goods: the share of its quantity and the negative share of
// its cost value.
struct TCostOfGoodsShare {
    double Quantity = 0;
    double Summa = 0;
};
// The cost-of-goods rows of a stock line split by these percents: quantity × percent / 100 and
// −(stock sum × percent / 100), each in hundredths; the last share takes what the rounding left, so
// that the rows add up to −stock sum.
std::vector<TCostOfGoodsShare> DocumentCostOfGoodsShares(double quantity, double stockSum,
                                                         const std::vector<double>& percents);

// How a kind of document splits its lines.
struct TDocumentSplitRules {
    // 1: a line's amount goes to its projects as it is and to its cost centres negated (sales);
    // -1: the mirror (purchases).
    int ProjectSign = 1;
    // Stock lines carry projects, each share followed by a row of its cost of goods (sales); else a
    // stock line carries none and loses its project rows when projects are set in the lines.
    bool StockCarriesProjects = true;
};

// The saved document as the split writer takes it.
struct TDocumentSplitWrite {
    TDocumentSplitHeader Header;
    int HeaderProjectId = 0;              // the header's PROJECTID; 0: none
    bool ProjectLeftHeader = false;       // the edit removed the header's project (edit mode InHeader)
    bool ProjectsInLines = false;         // the edit set projects in the lines (edit mode InLines)
    std::function<double(double)> ToBase; // a line amount in the base currency
};
// Runs before the posting, the lines' FIRSTIDs those of the stored rows. Reads the working lines of
// the tables (AUTOINC, FIRSTID, ACCOUNTID, DESCRIPTION, QUANTITY, LSUM, PROJECTSUM, EXPENSESUM,
// ARTICLETYPEID; with stock projects also itemstocksum and the item's COSTACCOUNTID), the memory
// buffers of the module (by AUTOINC) and the registers. With a header project the document's project
// rows are replaced by one 100 % row per line (and a stock line's cost-of-goods row); otherwise each
// line with a project sum has its rows replaced by its pending split (rows all 0 left out), a line of
// project sum 0 loses its rows when projects are set in the lines, and every line when the header
// project was removed. Cost centres likewise, without the header's project. The rows of lines no
// longer on the document go, and the memory buffers of deletedSplitLines (working ids) are dropped.
// Raises Exception(SplitText::NoProjects / NoCostCenters) when a line with a split sum has nothing to
// allocate to.
void WriteDocumentSplits(TDatabase& db, const TDocumentTables& tables, const TDocumentSplitRules& rules,
                         const TDocumentSplitWrite& write, const std::vector<int>& deletedSplitLines);

// A split amount to hundredths by the rounding of money.
double DocumentSplitHundredths(double value);

void InsertDocumentSplitRow(TDatabase& db, const TDocumentSplitHeader& header, const TDocumentSplitRow& row);
// The rows of the table (SPROJECTS, SEXPENSES) of one line.
void DeleteDocumentLineSplits(TDatabase& db, int module, const char* table, int firstId);

// The line's pending split brought up to date (the rows saved in the edit, else its stored shares
// laid over the open register entries) with the request's amount and quantity, then kept in the
// buffer, as the split dialog's Save would keep it. Raises Exception(SplitText::NoProjects /
// NoCostCenters) when there is nothing to allocate to.
std::vector<TAllocationRow> DocumentPendingSplit(TDatabase& db, const TAllocationRequest& request);

// The rows of the document whose DETAILID is none of the kept FIRSTIDs (lines no longer on it).
void DeleteDocumentDroppedSplits(TDatabase& db, const TDocumentSplitHeader& header,
                                 const std::vector<int>& kept);

// After the posting: every split row of the document's stored lines (by FIRSTID) whose ENTRYID
// differs from the line's gets the line's ENTRYID, the unit of its item and the document's ID.
void LinkDocumentSplits(TDatabase& db, const TDocumentTables& tables, int module, int id);

// Delete: the split rows of the document (its DOCUMENTID, and those of its stored lines' FIRSTIDs).
void RemoveDocumentSplits(TDatabase& db, const TDocumentTables& tables, int module, int id);
