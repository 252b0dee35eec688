#include "app/uStockMoves.h"

#include "platform/db/uDatabase.h"
#include "platform/rtl/uMath.h"

#include <cmath>

namespace {

// The article's stock quantity as the moves count it: to 3 decimals.
const char* const StockQuantitySql = "round(COALESCE(STOCKQUANTITY, 0) * 1000) / 1000";

[[noreturn]] void RaiseMissingArticle(int articleId)
{
    throw EDatabaseError(QStringLiteral("Article %1 does not exist").arg(articleId));
}

// Runs the article's UPDATE; a statement that changes no row means the article is missing.
void UpdateArticle(TDatabase& db, const QString& sql, const QVariantList& params, int articleId)
{
    if (db.Execute(sql, params) != 1)
        RaiseMissingArticle(articleId);
}

bool IsStockReceiptType(const QString& documentType)
{
    return documentType == QLatin1String(StockDocument::Receipt) ||
           documentType == QLatin1String(StockDocument::Bill);
}

// The absolute figures of a line's move rows (quantities to 3 decimals).
TArticleStock StockMoveRowsFigures(TDatabase& db, int articleId, int documentId, const QString& documentType,
                                   int lineId)
{
    TArticleStock figures;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("SELECT QUANTITY, LSUM FROM %1 WHERE ARTICLEID = ? AND DOCUMENTTYPE = ? AND "
                            "DOCUMENTID = ? AND LINEID = ?")
                 .arg(QLatin1String(IsStockReceiptType(documentType) ? "ARTICLES_IN" : "ARTICLES_OUT")),
             {articleId, documentType, documentId, lineId})) {
        figures.Quantity += std::fabs(RoundQuantity(r[0].toDouble()));
        figures.Value += std::fabs(r[1].toDouble());
    }
    figures.Quantity = RoundQuantity(figures.Quantity);
    figures.Value = RoundMoney(figures.Value);
    return figures;
}

// The issue row of a line (its absolute quantity to 3 decimals).
void StockIssueRow(TDatabase& db, const TStockIssueLine& line)
{
    db.Execute(QStringLiteral(
                   "INSERT INTO ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, QUANTITY, "
                   "PRICE, LSUM, QUANTITYDIFFERENCE, DATESAVED, DATECHANGED, LINEID) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, NULL, ?)"),
               {line.ArticleId, line.DocumentType, line.DocumentId, DateToIsoText(line.DocumentDate),
                std::fabs(RoundQuantity(line.Quantity)), line.Price, line.Sum, DateToIsoText(Date()),
                line.LineId});
}

} // namespace

double RoundQuantity(double quantity)
{
    return double(Round(quantity * 1000)) / 1000;
}

TStockIssue StockIssue(TDatabase& db, int articleId, double quantity, bool average)
{
    const double q = RoundQuantity(quantity);
    if (q == 0 || !average)
        return {};
    const auto rows = db.ExecuteRows(
        QStringLiteral("select STOCKPRICE, %1 as STOCKQUANTITY, LASTPURCHASEPRICE, STOCKTOTAL from ARTICLES "
                       "where ID = ?")
            .arg(QLatin1String(StockQuantitySql)),
        {articleId});
    if (rows.empty())
        RaiseMissingArticle(articleId);
    const QVariantList& row = rows.front();
    const double stockPrice = row[0].toDouble(), stockQuantity = row[1].toDouble();
    const double lastPurchasePrice = row[2].toDouble(), stockTotal = row[3].toDouble();
    TStockIssue issue;
    issue.Price = stockPrice < 0 ? lastPurchasePrice : stockPrice;
    if (stockQuantity < q || stockTotal < 0)
        issue.Price = lastPurchasePrice;
    const double sum = RoundMoney(issue.Price * q);
    issue.Sum = q > 0 ? sum : -sum;
    return issue;
}

void StockReceipt(TDatabase& db, const QString& documentType, int documentId, bool average, double value,
                  double unitPrice, double quantity, TDateTime documentDate, int articleId, int lineId)
{
    const double q = RoundQuantity(quantity);
    // An average article's row carries the value; a layer article's row is also its remaining layer,
    // the quantity at the unit price.
    const double rowValue = average ? value : RoundMoney(q * unitPrice);
    TTransaction transaction(db);
    db.Execute(
        QStringLiteral("INSERT INTO ARTICLES_IN (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, "
                       "QUANTITY, PRICE, LSUM, QUANTITYLEFT, LSUMLEFT, DATESAVED, DATECHANGED, LINEID) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?)"),
        {articleId, documentType, documentId, DateToIsoText(documentDate), q, unitPrice, rowValue,
         average ? 0.0 : q, average ? 0.0 : rowValue, DateToIsoText(Date()), lineId});
    // The article's running figures follow the row whatever its method, as the re-calculation sets
    // them. n = stock + Q; a stock of 0 has no price, but keeps the value its moves add up to (a
    // receipt that fills a negative stock to nothing leaves what the issues and it did not cancel).
    const QString n = QStringLiteral("(%1 + :Q)").arg(QLatin1String(StockQuantitySql));
    UpdateArticle(db,
                  QStringLiteral("UPDATE ARTICLES SET STOCKQUANTITY = %1, "
                                 "STOCKPRICE = CASE WHEN %1 <> 0 THEN (COALESCE(STOCKTOTAL, 0) + :V) / %1 "
                                 "ELSE 0 END, "
                                 "STOCKTOTAL = COALESCE(STOCKTOTAL, 0) + :V, "
                                 "LASTPURCHASEPRICE = :P WHERE ID = :ID")
                      .arg(n),
                  {q, rowValue, unitPrice, articleId}, articleId);
    transaction.Commit();
}

void MoveArticleStock(TDatabase& db, int articleId, bool receipt, double quantityChange, double valueChange)
{
    const double sign = receipt ? 1 : -1;
    // SQ' = stock + change to 3 decimals, ST' = value + change to 2. A stock of 0 has no price but
    // keeps the value its moves add up to: the changed or removed line's move carries its own value,
    // so what it leaves is not lost from the item.
    const QString sq =
        QStringLiteral("(round((%1 + :DQ) * 1000) / 1000)").arg(QLatin1String(StockQuantitySql));
    const QString st = QStringLiteral("(round((COALESCE(STOCKTOTAL, 0) + :DV) * 100) / 100)");
    UpdateArticle(db,
                  QStringLiteral("UPDATE ARTICLES SET STOCKQUANTITY = %1, "
                                 "STOCKPRICE = CASE WHEN %1 <> 0 THEN abs(%2 / %1) ELSE 0 END, "
                                 "STOCKTOTAL = %2 WHERE ID = :ID")
                      .arg(sq, st),
                  {sign * RoundQuantity(quantityChange), sign * valueChange, articleId}, articleId);
}

void RemoveStockMoves(TDatabase& db, int articleId, int documentId, const QString& documentType, bool receipt,
                      double newValue, double newUnitPrice, double newQuantity, double oldValue,
                      double /*oldUnitPrice*/, double oldQuantity, int lineId, bool deleteRows)
{
    const double nQ = RoundQuantity(newQuantity), oQ = RoundQuantity(oldQuantity);
    const QString today = DateToIsoText(Date());
    TTransaction transaction(db);
    MoveArticleStock(db, articleId, receipt, std::fabs(nQ) - std::fabs(oQ),
                     std::fabs(newValue) - std::fabs(oldValue));

    const QString table = QLatin1String(receipt ? "ARTICLES_IN" : "ARTICLES_OUT");
    const bool zero = nQ == 0 && newValue == 0;
    QString sql;
    QVariantList params;
    if (zero && deleteRows) {
        sql = QStringLiteral("DELETE FROM %1").arg(table);
    } else if (zero && !receipt) {
        sql = QStringLiteral("UPDATE ARTICLES_OUT SET QUANTITY = 0, LSUM = 0, PRICE = 0, DATECHANGED = ?");
        params = {today};
    } else {
        sql = QStringLiteral("UPDATE %1 SET QUANTITY = ?, PRICE = ?, LSUM = ?, DATECHANGED = ?").arg(table);
        params = {nQ, newUnitPrice, zero ? newValue : std::fabs(newValue), today};
    }
    params << articleId << documentType << documentId << lineId;
    db.Execute(
        sql + QStringLiteral(" WHERE ARTICLEID = ? AND DOCUMENTTYPE = ? AND DOCUMENTID = ? AND LINEID = ?"),
        params);
    transaction.Commit();
}

TArticleStock SumArticleStockMoves(TDatabase& db, int articleId)
{
    // UNION ALL: two partial sums that happen to be equal both count.
    const auto rows = db.ExecuteRows(
        QStringLiteral(
            "select sum(abs(QUANTITY)) as kogus, sum(abs(LSUM)) as summa from ARTICLES_IN where ARTICLEID = "
            ":N "
            "union all "
            "select sum(abs(QUANTITY)), sum(abs(LSUM)) from ARTICLES_IN_ARCHIVE where ARTICLEID = :N "
            "union all "
            "select sum(-abs(QUANTITY)), sum(-abs(LSUM)) from ARTICLES_OUT where ARTICLEID = :N "
            "union all "
            "select sum(-abs(QUANTITY)), sum(-abs(LSUM)) from ARTICLES_OUT_ARCHIVE where ARTICLEID = :N"),
        {articleId});
    TArticleStock stock;
    for (const QVariantList& row : rows) {
        stock.Quantity += row[0].toDouble();
        stock.Value += row[1].toDouble();
    }
    return stock;
}

TStockIssueMove StockIssueMove(TDatabase& db, const TStockIssueLine& line)
{
    const double q = std::fabs(RoundQuantity(line.Quantity));
    TStockIssueMove move{line.Price, line.Sum, false};
    TTransaction transaction(db);
    // The quantity first, relative: from here on the article's row is this transaction's until it ends,
    // so the figures read next are the ones the value and price are written over.
    UpdateArticle(
        db,
        QStringLiteral("UPDATE ARTICLES SET STOCKQUANTITY = round((%1 - ?) * 1000) / 1000 WHERE ID = ?")
            .arg(QLatin1String(StockQuantitySql)),
        {q, line.ArticleId}, line.ArticleId);
    const auto rows = db.ExecuteRows(
        QStringLiteral("select STOCKQUANTITY, COALESCE(STOCKTOTAL, 0), COALESCE(LASTPURCHASEPRICE, 0) from "
                       "ARTICLES where ID = ?"),
        {line.ArticleId});
    if (rows.empty())
        RaiseMissingArticle(line.ArticleId);
    const double left = RoundQuantity(rows.front()[0].toDouble());
    const double before = RoundQuantity(left + q);
    const double stockTotal = rows.front()[1].toDouble();
    if (line.CoverQuantity >= 0 && (before < RoundQuantity(line.CoverQuantity) || stockTotal < 0)) {
        const double p = rows.front()[2].toDouble();
        move.Price = p;
        move.Sum = double(Round(q * p * 100 + 0.0001)) / 100;
    }
    double total = 0, price = 0;
    if (left == 0 && stockTotal >= 0) {
        // The last of the stock: the line takes its whole remaining value.
        move.Sum = double(Round(stockTotal * 100)) / 100;
        move.Price = q != 0 ? stockTotal / q : 0;
    } else {
        // A move row carries no negative value, so a negative value left stays with the item (at
        // no quantity, without a price) until a receipt takes it up.
        total = stockTotal - std::fabs(move.Sum);
        price = left != 0 ? std::fabs(total / left) : 0;
    }
    move.Changed = move.Price != line.Price || move.Sum != line.Sum;
    UpdateArticle(db, QStringLiteral("UPDATE ARTICLES SET STOCKTOTAL = ?, STOCKPRICE = ? WHERE ID = ?"),
                  {total, price, line.ArticleId}, line.ArticleId);
    TStockIssueLine written = line;
    written.Price = move.Price;
    written.Sum = move.Sum;
    StockIssueRow(db, written);
    transaction.Commit();
    return move;
}

void RewriteStockMoveRow(TDatabase& db, int articleId, int documentId, const QString& documentType,
                         double quantity, double unitPrice, double value, TDateTime documentDate, int lineId)
{
    const double q = std::fabs(RoundQuantity(quantity));
    const double v = std::fabs(RoundMoney(value));
    const QString where =
        QStringLiteral(" WHERE ARTICLEID = ? AND DOCUMENTTYPE = ? AND DOCUMENTID = ? AND LINEID = ?");
    const QVariantList key{articleId, documentType, documentId, lineId};
    const bool receipt = IsStockReceiptType(documentType);
    TTransaction transaction(db);
    // The article moves by what the row gains or loses.
    const TArticleStock old = StockMoveRowsFigures(db, articleId, documentId, documentType, lineId);
    MoveArticleStock(db, articleId, receipt, q - old.Quantity, v - old.Value);
    if (receipt) {
        // The layer still left moves by what the line gained or lost.
        db.Execute(
            QStringLiteral("UPDATE ARTICLES_IN SET QUANTITYLEFT = round((COALESCE(QUANTITYLEFT, 0) + ? - "
                           "COALESCE(QUANTITY, 0)) * 1000) / 1000, LSUMLEFT = round((COALESCE(LSUMLEFT, "
                           "0) + ? - COALESCE(LSUM, 0)) * 100) / 100, QUANTITY = ?, PRICE = ?, LSUM = ?, "
                           "DATECHANGED = ?, DOCUMENTDATE = ?") +
                where,
            QVariantList{q, v, q, unitPrice, v, DateToIsoText(Date()), DateToIsoText(documentDate)} + key);
    } else {
        db.Execute(
            QStringLiteral("UPDATE ARTICLES_OUT SET QUANTITY = ?, PRICE = ?, LSUM = ?, DATECHANGED = ?, "
                           "DOCUMENTDATE = ?") +
                where,
            QVariantList{q, unitPrice, v, DateToIsoText(Date()), DateToIsoText(documentDate)} + key);
    }
    transaction.Commit();
}

void DeleteStockMoveRows(TDatabase& db, int articleId, int documentId, const QString& documentType,
                         int lineId)
{
    const bool receipt = IsStockReceiptType(documentType);
    TTransaction transaction(db);
    const TArticleStock old = StockMoveRowsFigures(db, articleId, documentId, documentType, lineId);
    MoveArticleStock(db, articleId, receipt, -old.Quantity, -old.Value);
    db.Execute(QStringLiteral("DELETE FROM %1 WHERE ARTICLEID = ? AND DOCUMENTTYPE = ? AND DOCUMENTID = ? "
                              "AND LINEID = ?")
                   .arg(QLatin1String(receipt ? "ARTICLES_IN" : "ARTICLES_OUT")),
               {articleId, documentType, documentId, lineId});
    transaction.Commit();
}

QString ArticleKindCode(const QVariant& articleType)
{
    if (articleType.isNull())
        return QString();
    switch (articleType.toInt()) {
    case 1:
        return QStringLiteral("Inv");
    case 2:
        return QStringLiteral("S");
    case 3:
        return QStringLiteral("I");
    default:
        return QString();
    }
}
