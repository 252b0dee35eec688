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
