#pragma once
// The stock receipts of a saved purchase bill: its stock-item lines bring goods into stock ("OA"
// moves in ARTICLES_IN, keyed by the bill's ID and each line's FIRSTID), lines stored before are
// corrected or zeroed, removed stored lines take their receipt back, and Delete takes the whole
// bill's receipts back.
//
// A receipt of an article of the layer (FIFO) method is a layer: its row keeps what was received and
// what of it is left (QUANTITYLEFT, LSUMLEFT); the article's running figures move with it as with
// any receipt. The layer follows its line: a changed quantity, price or date rewrites it, a removed
// line or a deleted bill removes it. The article's issues take the layers in the order they were received
// (date, then row), so what a layer has given out is the part of all issues of the article that the layers
// before it do not cover; goods given out cannot be taken back, and a change that would take back more than
// is left of the layer is refused naming the line and the item (EBillStockRefused).
//
// Every routine joins the caller's transaction (the save's or the delete's, opened with its write
// claim) and never opens or commits one: a failure raises and the caller rolls everything back, so a
// repeated save corrects the stock once. The article totals change by relative UPDATEs
// (app/uStockMoves.h), so two documents receiving one article at once both count.

#include "documents/purchases/uBillLines.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"

#include <QString>
#include <functional>
#include <vector>

class TDatabase;

// Goods of the bill already issued would be taken back: the message names the line and the item.
ZOLBEK_EXCEPTION_CLASS(EBillStockRefused, Exception)

namespace BillStockText {
// %1 the line's position, %2 its text.
inline const char* const Line = "Line %1 (%2)";
inline const char* const RemovedLine = "A removed line";
// %1 the line (Line or RemovedLine), %2 the quantity issued, %3 the quantity received, %4 the item's
// code.
inline const char* const Issued =
    "%1: %2 of the %3 received of item %4 have already been issued and can not be taken back";
} // namespace BillStockText

// The stored bill whose receipts are written.
struct TBillStockDocument {
    int BillId = 0;          // BILLS.ID (stored)
    TDateTime TransDate = 0; // TRANSDATE: the date of every receipt of the bill
    // The bill's rate and the base currency's rule: a line's stock price and value are its PRICE and
    // LSUM in the base currency (each to cents; a rate of 0 only rounds).
    double Rate = 1;
    QString Country;
    TDateTime EuroDate = 0;
    // Translates the refusal's texts; the texts themselves when unset.
    std::function<QString(const QString&)> Translate;
};

// A bill amount in the base currency as a stock receipt carries it.
double BillStockValue(const TBillStockDocument& document, double amount);

// The receipts of the save, run after every BILLDETAILS row of the bill has been written and every
// working line (memory.MBILLDETAILS) carries the FIRSTID of its stored row.
// For each stock-item line (ARTICLETYPEID 1):
// - a new line (vanaartikkel not 'X') is received through StockReceipt at its stock price and value;
// - a stored line of an average-cost article (METHODID 2) whose quantity (to 0.001) or stock value
//   changed is corrected by RemoveStockMoves; its receipt date follows TRANSDATE either way;
// - a stored line of an average-cost article now of quantity 0 that was not corrected above is
//   zeroed once (its row stays);
// - a stored line of a layer article rewrites its layer when its quantity, stock price or date
//   changed (quantity 0 keeps the row with zeros); refused when the new quantity is below what the
//   layer has given out.
// Then each removed stored line's receipt is taken back and its row deleted, and so is every other
// receipt row of the bill whose line (LINEID) is no longer on it (a removed line of a layer article,
// which the removed-line list does not carry; refused when the layer has given out anything). Raises
// EBillStockRefused for goods already issued, and on every failure of a statement, a missing article
// included.
void WriteBillStock(TDatabase& db, const TBillStockDocument& document,
                    const std::vector<TBillRemovedStockLine>& removedLines);

// Delete: every stock-item line of the stored bill (BILLDETAILS) takes its receipt back and its
// receipt row is deleted (a line whose stock is incomplete 'X' with quantity 0); a layer that has
// given out anything refuses (EBillStockRefused). Run before the lines are deleted. The lines are priced at
// the stored bill's rate and date (BILLS); the document gives the BillId and the base currency's rule. Writes
// ARTICLES and ARTICLES_IN only.
void RemoveBillStock(TDatabase& db, const TBillStockDocument& document);

// The stored figures the save (withWorking: the items of the working stock lines too) and the delete
// of the bill count with: its rate, each stock line's quantity, price and amount, its receipt and its
// item's running figures (StoredStockLinesRefusal, documents/uDocumentSave.h). The refusal naming the
// bill, the line and the field; empty when all may be counted with. billId 0: a new bill.
QString BillStockFiguresRefusal(TDatabase& db, int billId, bool withWorking,
                                const std::function<QString(const QString&)>& translate);
