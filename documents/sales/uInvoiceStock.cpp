/*
 * Turns the lines of a sales invoice into stock moves and writes changed costs back to the stored
 * and working rows. A save loads the working lines, refuses negative stock quantities, totals each
 * article over the whole invoice, and then issues new lines or adjusts old ones before returning
 * the deleted ones. The totals must be complete before the first issue, because each issue is
 * judged by what the whole document takes. Deleting an invoice takes another path, which reads the
 * stored rows and reverses each one. Both paths rely on FIRSTID to tie a move to its line.
 */
#include "documents/sales/uInvoiceStock.h"

#include "app/uStockMoves.h"
#include "documents/sales/uInvoiceAmounts.h"
#include "documents/sales/uInvoiceLines.h"
#include "documents/sales/uInvoiceWorking.h"
#include "documents/uDocumentSave.h"
#include "platform/db/uDatabase.h"

#include <QHash>
#include <QVariant>
#include <cmath>

namespace {

// Compared with ARTICLES.METHODID. An old line of an article with another method can still be
// reversed to 0, but gets neither the cost adjustment nor the new move date.
const int InvoiceStockAverageMethod = 2;

// A working line as the stock moves read it.
struct TInvoiceStockLine {
    // AUTOINC, which finds the working row again; FirstId finds the stored row and its move. A
    // changed cost has to be written through both.
    int Key = 0;
    int ArticleId = 0;
    int TypeId = 0;
    double Quantity = 0; // to 3 decimals
    double LSum = 0;
    double StockPrice = 0, StockSum = 0;
    bool Incomplete = false; // InventoryIncomplete 'X'
    bool Old = false;        // vanaartikkel 'X'
    double OriginalQuantity = 0, OriginalPrice = 0, OriginalTotal = 0;
    bool OriginalIncomplete = false;
    int FirstId = 0;
    int Position = 0;
    QString Description;
};

// What the invoice issues of an article now and issued when the edit began, and whether an old line
// carries it.
struct TInvoiceStockArticle {
    // Both sums run over all lines of the article, so several lines of one article share one
    // figure.
    double Now = 0;
    double Before = 0;
    bool Old = false;
};

bool InvoiceStockIsX(const QVariant& v)
{
    return v.toString().trimmed().compare(QLatin1String("X"), Qt::CaseInsensitive) == 0;
}

} // namespace

void WriteInvoiceStock(TDatabase& db, const TInvoiceStockDocument& document,
                       const std::vector<TDeletedStockLine>& deletedLines)
{
    std::vector<TInvoiceStockLine> lines;
    // Lines without a position come first and ties fall back to AUTOINC, so the order is fixed. It
    // matters because each issue changes the stock that the next line of the same article finds.
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral(
             "select AUTOINC, ARTICLEID, ARTICLETYPEID, QUANTITY, LSUM, itemstockprice, itemstocksum, "
             "InventoryIncomplete, vanaartikkel, Original_quantity, Original_price, Original_total, "
             "OliInventoryIncomplete, FIRSTID, HIDENLINENO, description from memory.MINVOICEDETAILS "
             "order by CASE WHEN HIDENLINENO IS NULL THEN 0 ELSE 1 END, HIDENLINENO, AUTOINC"))) {
        TInvoiceStockLine l;
        l.Key = r[0].toInt();
        l.ArticleId = r[1].toInt();
        l.TypeId = r[2].toInt();
        // Current and original quantity are rounded alike, so the exact comparison further down
        // sees a real change and not a floating-point remainder.
        l.Quantity = RoundQuantity(r[3].toDouble());
        l.LSum = r[4].toDouble();
        l.StockPrice = r[5].toDouble();
        l.StockSum = r[6].toDouble();
        l.Incomplete = InvoiceStockIsX(r[7]);
        l.Old = InvoiceStockIsX(r[8]);
        l.OriginalQuantity = RoundQuantity(r[9].toDouble());
        l.OriginalPrice = r[10].toDouble();
        l.OriginalTotal = r[11].toDouble();
        l.OriginalIncomplete = InvoiceStockIsX(r[12]);
        l.FirstId = r[13].toInt();
        l.Position = r[14].toInt();
        l.Description = r[15].toString().trimmed();
        lines.push_back(l);
    }
    // A stock line of negative quantity is refused before anything moves: older data only.
    for (const TInvoiceStockLine& l : lines)
        if (l.TypeId == StockItemType && l.Quantity < 0)
            throw EInvoiceRefused(
                QString::fromLatin1(InvoiceStockText::NegativeQuantity).arg(l.Position).arg(l.Description));

    // Filled in a pass of its own: a new line early in the order must already know of an old line
    // of the same article that comes later.
    QHash<int, TInvoiceStockArticle> articles;
    for (const TInvoiceStockLine& l : lines) {
        TInvoiceStockArticle& a = articles[l.ArticleId];
        a.Now += l.Quantity;
        if (l.Old && !l.Incomplete)
            a.Before += l.OriginalQuantity;
        a.Old = a.Old || l.Old;
    }

    // Depends only on the document's country and dates, so it is worked out once for all lines.
    const TRateWay way = BaseRateWay(document.Country, document.TransDate, document.EuroDate);
    const QString type = QLatin1String(StockDocument::Invoice);
    for (TInvoiceStockLine& l : lines) {
        if (l.TypeId != StockItemType)
            continue;
        if (!l.Old) {
            const TInvoiceStockArticle& a = articles[l.ArticleId];
            TStockIssueLine issue;
            issue.DocumentType = type;
            issue.DocumentId = document.InvoiceId;
            issue.DocumentDate = document.TransDate;
            issue.ArticleId = l.ArticleId;
            issue.LineId = l.FirstId;
            issue.Quantity = l.Quantity;
            issue.Price = l.StockPrice;
            issue.Sum = l.StockSum;
            // The -1 marks an article that an old line also carries; a real cover quantity is
            // never negative, so the two can't be confused. Without an old line Before is still 0:
            // new lines of 2 and 3 of one article both pass 5, not their own quantity.
            issue.CoverQuantity = a.Old ? -1 : std::fabs(RoundQuantity(a.Now) - RoundQuantity(a.Before));
            const TStockIssueMove move = StockIssueMove(db, issue);
            if (move.Changed) {
                // The line amount goes to cents before the margin is taken and the margin is
                // rounded again after it, so the stored profit is in whole cents.
                const double profit = InvoiceRounding::Cents(
                    LineSalesProfit(InvoiceRounding::Cents(l.LSum), move.Sum, document.Rate, way));
                db.Execute(QStringLiteral("update INVOICEDETAILS set itemstockprice = ?, itemstocksum = ?, "
                                          "dSALESPROFIT = ? where INVOICEID = ? and FIRSTID = ?"),
                           {move.Price, move.Sum, profit, document.InvoiceId, l.FirstId});
                // The working row must follow the stored one, since the splits written after the
                // stock moves read itemstocksum from it.
                db.Execute(
                    QStringLiteral("update memory.MINVOICEDETAILS set itemstockprice = ?, itemstocksum = ?, "
                                   "dSALESPROFIT = ? where AUTOINC = ?"),
                    {move.Price, move.Sum, profit, l.Key});
            }
            continue;
        }
        // An incomplete line counts as having issued nothing, separately for now and for the start
        // of the edit. A line of 4 that was incomplete then and is complete now goes from 0 to 4.
        const double q = l.Incomplete ? 0 : l.Quantity;
        const double oq = l.OriginalIncomplete ? 0 : l.OriginalQuantity;
        // Stands before the costing-method check, so a line set to 0 is reversed whatever the
        // method. A line that went from 5 to 0 passes new figures of 0 and an original quantity of
        // 5.
        if (l.Quantity == 0) {
            // Set to 0 in the edit: the goods issued when the edit began come back once.
            RemoveStockMoves(db, l.ArticleId, document.InvoiceId, type, false, 0, l.StockPrice, 0,
                             l.OriginalTotal, l.OriginalPrice, oq, l.FirstId, false);
        }
        const QVariant method =
            db.ExecuteScalar(QStringLiteral("select METHODID from ARTICLES where ID = ?"), {l.ArticleId});
        if (method.toInt() != InvoiceStockAverageMethod)
            continue;
        // The test for 0 keeps a line reversed above from being reversed a second time. A cost
        // that changed while the quantity stayed the same also leads to an adjustment.
        if (l.Quantity != 0 && (l.Quantity != l.OriginalQuantity || l.StockSum != l.OriginalTotal))
            RemoveStockMoves(db, l.ArticleId, document.InvoiceId, type, false, l.StockSum, l.StockPrice, q,
                             l.OriginalTotal, l.OriginalPrice, oq, l.FirstId, false);
        // Runs even when quantity and cost are unchanged, as a new transaction date alone must
        // still reach the move.
        db.Execute(QStringLiteral("update ARTICLES_OUT set DOCUMENTDATE = ? where ARTICLEID = ? and "
                                  "DOCUMENTTYPE = ? and DOCUMENTID = ? and LINEID = ?"),
                   {DateToIsoText(document.TransDate), l.ArticleId, type, document.InvoiceId, l.FirstId});
    }

    // The new figures are all 0 and the deleted line's own figures serve as the originals. The
    // closing true drops the move row; lines still on the invoice pass false and keep theirs.
    for (const TDeletedStockLine& d : deletedLines)
        RemoveStockMoves(db, d.ArticleId, document.InvoiceId, type, false, 0, 0, 0, d.Total, d.Price,
                         d.Quantity, d.LineId, true);
}

// The stored figures take the place of the originals and the new ones are 0, so each line is
// returned in full.
void RemoveInvoiceStock(TDatabase& db, int invoiceId)
{
    const QString type = QLatin1String(StockDocument::Invoice);
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "select ARTICLEID, QUANTITY, itemstockprice, itemstocksum, INVENTORYINCOMPLETE, FIRSTID "
                 "from INVOICEDETAILS where INVOICEID = ? and ARTICLETYPEID = ? order by ID"),
             {invoiceId, StockItemType})) {
        const double quantity = InvoiceStockIsX(r[4]) ? 0 : r[1].toDouble();
        RemoveStockMoves(db, r[0].toInt(), invoiceId, type, false, 0, 0, 0, r[3].toDouble(), r[2].toDouble(),
                         quantity, r[5].toInt(), true);
    }
}

QString InvoiceStockFiguresRefusal(TDatabase& db, int invoiceId, bool withWorking,
                                   const std::function<QString(const QString&)>& translate)
{
    // Built on the first call and shared by later ones, so it may hold nothing that depends on one
    // invoice.
    static const TStoredStockLines kind{
        InvoiceDocumentTables,
        "Invoice",
        "ARTICLES_OUT",
        StockDocument::Invoice,
        {},
        {{"QUANTITY", "Quantity"}, {"ITEMSTOCKPRICE", "Cost price"}, {"ITEMSTOCKSUM", "Cost"}}};
    return StoredStockLinesRefusal(db, kind, invoiceId, withWorking, translate);
}
