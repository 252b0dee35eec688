#pragma once
// Stock moves of document lines: pricing an issue, recording a receipt, changing or removing the
// move of one line, and totalling an article's moves. Every routine that writes a move row moves the
// article's running figures (ARTICLES) with it, for every costing method. Invoices ("MA"), bills
// ("OA") and inventory documents ("LS" receipt, "LV" issue) call them inside the transaction of
// their save; each routine joins the caller's transaction, so the move row and the article change
// commit together or not at all, and every failure (a missing article included) reaches the caller.
//
// Quantities carry 3 decimals (Round(q x 1000) / 1000, halves to even) and values 2. An article
// keeps its running stock quantity, value and average price in ARTICLES; the change is one relative
// UPDATE computed from the row as it stands when the statement runs, so two workstations posting
// moves of one article at once both count.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariant>

class TDatabase;

// The "Item Type" column's code of an item kind (ARTICLES.TYPEID 1 stock item, 2 service, 3 item):
// "Inv", "S", "I"; empty for none. Untranslated.
QString ArticleKindCode(const QVariant& articleType);

// Document types of the moves.
namespace StockDocument {
inline const char* const Invoice = "MA";
inline const char* const Bill = "OA";
inline const char* const Receipt = "LS";
inline const char* const Issue = "LV";
} // namespace StockDocument

struct TStockIssue {
    double Price = 0; // the unit price used
    double Sum = 0;   // the issue's value, never negative for a non-negative price
};

// Prices an issue of quantity (callers pass the absolute change of a line's quantity). Without the
// average method, or for a quantity that rounds to 0, the price and the sum are 0 and nothing is
// read. Otherwise the article's average price, or its last purchase price when the average price is
// negative, the stock is short of the quantity or the stock value is negative. Writes nothing.
// Raises EDatabaseError naming the article when it does not exist.
TStockIssue StockIssue(TDatabase& db, int articleId, double quantity, bool average);

// Writes the receipt row of a document line and adds its quantity and value to the article,
// recomputing its average price and setting its last purchase price, whatever the article's method:
// the running figures always equal the moves, as the re-calculation leaves them. A layer article's
// row carries the quantity at the unit price (to cents) and keeps it as the remaining layer.
void StockReceipt(TDatabase& db, const QString& documentType, int documentId, bool average, double value,
                  double unitPrice, double quantity, TDateTime documentDate, int articleId, int lineId);

// An issue of a document line: the cost it carries (its unit price and value in the base currency)
// and, when CoverQuantity is given, the cost check of a new line.
struct TStockIssueLine {
    QString DocumentType;
    int DocumentId = 0;
    TDateTime DocumentDate = 0;
    int ArticleId = 0;
    int LineId = 0;
    double Quantity = 0; // its absolute value is issued, to 3 decimals
    double Price = 0;
    double Sum = 0;
    // Cost check: when the stock before the issue is smaller than this quantity (to 3 decimals) or
    // the stock value is negative, the line is costed at the last purchase price. Negative: no check.
    double CoverQuantity = -1;
};
struct TStockIssueMove {
    double Price = 0;
    double Sum = 0;
    bool Changed = false; // Price and Sum differ from the line's: the caller stores them on the line
};
// Writes the issue row (ARTICLES_OUT, dated DocumentDate, saved today) and lowers the article's stock
// quantity by the absolute quantity and its value by the line's absolute cost, for any costing
// method. When the issue leaves no stock the article's price becomes 0 and the line takes the whole
// remaining value (price: value / quantity), unless that value is negative, which stays with the
// article. Otherwise the price is the remaining value over the remaining quantity, taken absolute. The
// quantity is lowered by one relative UPDATE, which holds the article's row until the caller's transaction
// ends, so two documents issuing the article at once both count. Joins the caller's transaction; raises
// EDatabaseError naming the article when it does not exist, and on every failure.
TStockIssueMove StockIssueMove(TDatabase& db, const TStockIssueLine& line);

// A line's move row rewritten to new figures (changed today; its date follows documentDate); the
// article's running figures move by what the row gained or lost, and a receipt's remaining layer by
// the change of quantity and value.
void RewriteStockMoveRow(TDatabase& db, int articleId, int documentId, const QString& documentType,
                         double quantity, double unitPrice, double value, TDateTime documentDate, int lineId);
// A line's move rows deleted and what they held given back to (issue) or taken out of (receipt) the
// article's running figures.
void DeleteStockMoveRows(TDatabase& db, int articleId, int documentId, const QString& documentType,
                         int lineId);

// The article's running figures moved by a receipt's (receipt true) or an issue's change of
// quantity and value: stock quantity to 3 decimals, value to cents, price the value over the
// quantity (absolute), 0 at no quantity, where the value stays what the moves add up to. Raises
// EDatabaseError naming the article when it does not exist.
void MoveArticleStock(TDatabase& db, int articleId, bool receipt, double quantityChange, double valueChange);

// Moves the article's stock from a line's old figures to its new ones (receipt: added, issue:
// subtracted) and updates the line's move row. New figures of zero (quantity and value) delete the
// row when deleteRows (the document is deleted) and keep it with zeros otherwise (the line was
// edited to zero). The old unit price is not used.
void RemoveStockMoves(TDatabase& db, int articleId, int documentId, const QString& documentType, bool receipt,
                      double newValue, double newUnitPrice, double newQuantity, double oldValue,
                      double oldUnitPrice, double oldQuantity, int lineId, bool deleteRows);

struct TArticleStock {
    double Value = 0;
    double Quantity = 0;
};
// The article's stock from all its moves, archived ones included: receipts count positive and
// issues negative, whatever sign the rows carry.
TArticleStock SumArticleStockMoves(TDatabase& db, int articleId);

// A quantity to 3 decimals and a value to 2, halves to even.
double RoundQuantity(double quantity);
