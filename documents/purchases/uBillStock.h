#pragma once
// The stock receipts of a saved purchase bill: its stock-item lines bring goods into stock ("OA"
// moves in ARTICLES_IN, keyed by the bill's ID and each line's FIRSTID), lines stored before are
// corrected or zeroed, removed stored lines take their receipt back, and Delete takes the whole
// bill's receipts back.
//
// Every routine joins the caller's transaction (the save's or the delete's, opened with its write
// claim) and never opens or commits one: a failure raises and the caller rolls everything back, so a
// repeated save corrects the stock once. The article totals change by relative UPDATEs
// (app/uStockMoves.h), so two documents receiving one article at once both count.

#include "documents/purchases/uBillLines.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <vector>

class TDatabase;

// The stored bill whose receipts are written.
struct TBillStockDocument {
    int BillId = 0;          // BILLS.ID (stored)
    TDateTime TransDate = 0; // TRANSDATE: the date of every receipt of the bill
    // The bill's rate and the base currency's rule: a line's stock price and value are its PRICE and
    // LSUM in the base currency (each to cents; a rate of 0 only rounds).
    double Rate = 1;
    QString Country;
    TDateTime EuroDate = 0;
};

// A bill amount in the base currency as a stock receipt carries it.
double BillStockValue(const TBillStockDocument& document, double amount);

// The receipts of the save, run after every BILLDETAILS row of the bill has been written and every
// working line (memory.MBILLDETAILS) carries the FIRSTID of its stored row.
// For each stock-item line (ARTICLETYPEID 1):
// - a new line (vanaartikkel not 'X') is received through StockReceipt at its stock price and value;
// - a stored line of an average-cost article (METHODID 2) whose quantity (to 0.001) or stock value
//   changed is corrected by RemoveStockMoves; its receipt date follows TRANSDATE either way;
// - a stored line now of quantity 0 that was not corrected above is zeroed once (its row stays);
// - other stored lines (those of the other costing methods) keep their receipts.
// Then each removed stored line's receipt is taken back and its row deleted, and so is every other
// receipt row of the bill whose line (LINEID) is no longer on it (a removed line of another costing
// method, which the removed-line list does not carry). Raises on every failure of a statement, a
// missing article included.
void WriteBillStock(TDatabase& db, const TBillStockDocument& document,
                    const std::vector<TBillRemovedStockLine>& removedLines);

// Delete: every stock-item line of the stored bill (BILLDETAILS) takes its receipt back and its
// receipt row is deleted (a line whose stock is incomplete 'X' with quantity 0). Run before the lines
// are deleted. The lines are priced at the stored bill's rate and date (BILLS); the document gives the
// BillId and the base currency's rule. Writes ARTICLES and ARTICLES_IN only.
void RemoveBillStock(TDatabase& db, const TBillStockDocument& document);
