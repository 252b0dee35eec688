#pragma once
// The stock moves of a saved sales invoice: its stock-item lines take goods out of stock ("MA"
// moves in ARTICLES_OUT, keyed by the invoice's ID and each line's FIRSTID), lines stored before are
// adjusted or reversed, lines deleted in the edit give their goods back, and Delete takes the whole
// invoice's issues back.
//
// Every routine joins the caller's transaction (the save's or the delete's, opened with its write
// claim) and never opens or commits one: a failure raises and the caller rolls everything back, so
// a repeated save returns the goods of deleted lines once. The article totals change by relative
// UPDATEs, so saves of other documents moving the same article at once all count.

#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"

#include <QString>
#include <functional>
#include <vector>

class TDatabase;
struct TDeletedStockLine;

// A save refused by the books (a message to show as it stands; nothing was kept once the caller
// rolls back).
ZOLBEK_EXCEPTION_CLASS(EInvoiceRefused, Exception)

namespace InvoiceStockText {
// %1: the line's position (HIDENLINENO), %2: its description.
inline const char* const NegativeQuantity =
    "Line %1 (%2) has a negative quantity of an inventory item. Inventory items can not be sold with a "
    "negative quantity. Can not save";
} // namespace InvoiceStockText

// The stored invoice whose moves are written.
struct TInvoiceStockDocument {
    int InvoiceId = 0;       // INVOICES.ID (stored)
    TDateTime TransDate = 0; // TRANSDATE: the date of every move of the invoice
    // The invoice's rate and the base currency's rule (uInvoiceAmounts.h), for the margin of a line
    // whose cost changes (LineSalesProfit); rate 0: the margin is LSUM less the cost.
    double Rate = 0;
    QString Country;
    TDateTime EuroDate = 0;
};

// The moves of the save, run after every INVOICEDETAILS row of the invoice has been written and every
// working line (memory.MINVOICEDETAILS) carries the FIRSTID of its stored row, and before the splits
// and the posting (which read the cost the lines end with).
//
// Reads the working lines of the invoice's working header in line order (ARTICLEID, ARTICLETYPEID,
// QUANTITY, LSUM, itemstockprice, itemstocksum, InventoryIncomplete, vanaartikkel, Original_*,
// OliInventoryIncomplete, FIRSTID), ARTICLES (METHODID, stock figures, LASTPURCHASEPRICE).
// For each stock-item line (ARTICLETYPEID 1):
// - a new line (vanaartikkel not 'X') is issued through StockIssueMove: when no old line carries the
//   article and the stock (before the issue) is short of what the document issues of it beyond what
//   it issued when the edit began, or the stock value is negative, the line is costed at the last
//   purchase price; a line that takes the last of the stock takes its whole remaining value;
// - an old line of an average-cost article (METHODID 2) whose quantity or cost changed is adjusted
//   by RemoveStockMoves; the move dates of old average-cost lines follow TRANSDATE;
// - an old line now of quantity 0 is reversed once (its move stays with zeros);
// then every deleted line is returned and its move deleted. A line whose cost changed gets the new
// itemstockprice, itemstocksum and dSALESPROFIT in its stored row and in its working line.
// Raises EInvoiceRefused (NegativeQuantity) for a stock-item line of negative quantity (only older
// data has one: the line cells refuse it), before anything is written; raises on every failure of a
// statement, a missing article included.
void WriteInvoiceStock(TDatabase& db, const TInvoiceStockDocument& document,
                       const std::vector<TDeletedStockLine>& deletedLines);

// Delete: every stock-item line of the stored invoice (INVOICEDETAILS) gives its goods back and its
// move row is deleted (a line whose stock is incomplete 'X' with quantity 0). Run before the lines
// are deleted. Writes ARTICLES and ARTICLES_OUT only.
void RemoveInvoiceStock(TDatabase& db, int invoiceId);

// The stored figures the save (withWorking: the items of the working stock lines too) and the delete
// of the invoice count with: each stock line's quantity, cost price and cost, its issue and its item's
// running figures (StoredStockLinesRefusal, documents/uDocumentSave.h). The refusal naming the invoice,
// the line and the field; empty when all may be counted with. invoiceId 0: a new invoice.
QString InvoiceStockFiguresRefusal(TDatabase& db, int invoiceId, bool withWorking,
                                   const std::function<QString(const QString&)>& translate);
