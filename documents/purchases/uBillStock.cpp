#include "documents/purchases/uBillStock.h"

#include "app/uData.h"
#include "app/uStockMoves.h"
#include "documents/sales/uInvoiceAmounts.h"
#include "documents/uDocumentSave.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"

#include <QDate>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const int BillReceiptAverageMethod = 2;
const int BillReceiptItemType = 1;

// A working line as the receipts read it.
struct TBillReceiptLine {
    int ArticleId = 0;
    int TypeId = 0;
    double Quantity = 0;
    double Price = 0, LSum = 0;
    bool Old = false; // vanaartikkel 'X'
    double OriginalQuantity = 0, OriginalPrice = 0, OriginalTotal = 0;
    int FirstId = 0;
    int Position = 0; // the line's place on the bill, 1 for the first
    QString Description;
};

bool BillReceiptIsX(const QVariant& v)
{
    return v.toString().trimmed().compare(QLatin1String("X"), Qt::CaseInsensitive) == 0;
}

bool BillReceiptAverage(TDatabase& db, int articleId)
{
    const QVariant method =
        db.ExecuteScalar(QStringLiteral("select METHODID from ARTICLES where ID = ?"), {articleId});
    if (!method.isValid())
        throw EDatabaseError(QStringLiteral("Article %1 does not exist").arg(articleId));
    return method.toInt() == BillReceiptAverageMethod;
}

// The receipt row of a line of a layer article, with what the article's issues have taken of it.
struct TBillLayer {
    int Row = 0; // ARTICLES_IN.Autoinc
    double Quantity = 0;
    double Price = 0;
    double LSum = 0;
    QString Date;
    double Issued = 0; // to 3 decimals, between 0 and the quantity
};

double BillLayerSum(TDatabase& db, const QString& sql, const QVariantList& params)
{
    return db.ExecuteScalar(sql, params).toDouble();
}

// The issues take the layers in the order received: by date, then by row (archived rows are older
// than every row of their day that is not). A layer gives out what of all issues of the article the
// layers before it do not cover, at most its own quantity.
std::optional<TBillLayer> BillLayerOfLine(TDatabase& db, int articleId, int billId, int lineId)
{
    const auto rows = db.ExecuteRows(
        QStringLiteral("select Autoinc, QUANTITY, PRICE, LSUM, DOCUMENTDATE from ARTICLES_IN where ARTICLEID "
                       "= ? and DOCUMENTTYPE = ? and DOCUMENTID = ? and LINEID = ? order by Autoinc"),
        {articleId, QLatin1String(StockDocument::Bill), billId, lineId});
    if (rows.empty())
        return std::nullopt;
    TBillLayer layer;
    layer.Row = rows.front()[0].toInt();
    layer.Quantity = RoundQuantity(rows.front()[1].toDouble());
    layer.Price = rows.front()[2].toDouble();
    layer.LSum = rows.front()[3].toDouble();
    layer.Date = rows.front()[4].toString().left(10);
    const double issued =
        BillLayerSum(
            db,
            QStringLiteral("select COALESCE(SUM(ABS(QUANTITY)), 0) from ARTICLES_OUT where ARTICLEID = ?"),
            {articleId}) +
        BillLayerSum(db,
                     QStringLiteral("select COALESCE(SUM(ABS(QUANTITY)), 0) from ARTICLES_OUT_ARCHIVE where "
                                    "ARTICLEID = ?"),
                     {articleId});
    const double before =
        BillLayerSum(
            db,
            QStringLiteral("select COALESCE(SUM(ABS(QUANTITY)), 0) from ARTICLES_IN where ARTICLEID = ? "
                           "and (DOCUMENTDATE < ? or (DOCUMENTDATE = ? and Autoinc < ?))"),
            {articleId, layer.Date, layer.Date, layer.Row}) +
        BillLayerSum(db,
                     QStringLiteral("select COALESCE(SUM(ABS(QUANTITY)), 0) from ARTICLES_IN_ARCHIVE where "
                                    "ARTICLEID = ? and DOCUMENTDATE <= ?"),
                     {articleId, layer.Date});
    layer.Issued = std::clamp(RoundQuantity(issued - before), 0.0, std::fabs(layer.Quantity));
    return layer;
}

QString BillQuantityText(double quantity)
{
    QString text = QString::number(RoundQuantity(quantity), 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// Refuses taking back what the layer has given out: its quantity may not go below it.
void BillLayerMayShrinkTo(TDatabase& db, const TBillStockDocument& document, const TBillLayer& layer,
                          int articleId, double quantity, const QString& where)
{
    if (layer.Issued <= 0 || RoundQuantity(quantity) >= layer.Issued)
        return;
    const auto t = [&document](const char* text) {
        return document.Translate ? document.Translate(QLatin1String(text)) : QString::fromLatin1(text);
    };
    const QString code =
        db.ExecuteScalar(QStringLiteral("select CODE from ARTICLES where ID = ?"), {articleId})
            .toString()
            .trimmed();
    throw EBillStockRefused(
        t(BillStockText::Issued)
            .arg(where, BillQuantityText(layer.Issued), BillQuantityText(layer.Quantity), code));
}

QString BillStockLineText(const TBillStockDocument& document, const QVariant& position, const QString& text)
{
    const QString line = document.Translate ? document.Translate(QLatin1String(BillStockText::Line))
                                            : QString::fromLatin1(BillStockText::Line);
    return line.arg(position.toString(), text.trimmed());
}

QString BillStockRemovedText(const TBillStockDocument& document)
{
    return document.Translate ? document.Translate(QLatin1String(BillStockText::RemovedLine))
                              : QString::fromLatin1(BillStockText::RemovedLine);
}

// The layer at the line's new quantity, stock price and date; what it has given out stays given out.
// Written only when something changed.
void RewriteBillLayer(TDatabase& db, int articleId, const TBillLayer& layer, double quantity, double price,
                      const QString& date)
{
    const double q = RoundQuantity(quantity);
    // Valued as a receipt is: the quantity at the unit price, to cents (by the rounding of money).
    const double sum = RoundMoney(q * price);
    if (q == layer.Quantity && price == layer.Price && sum == layer.LSum && date == layer.Date)
        return;
    const double left = RoundQuantity(q - layer.Issued);
    // The article's running figures follow the row, as for every receipt.
    MoveArticleStock(db, articleId, true, q - layer.Quantity, sum - layer.LSum);
    db.Execute(QStringLiteral("update ARTICLES_IN set QUANTITY = ?, PRICE = ?, LSUM = ?, QUANTITYLEFT = ?, "
                              "LSUMLEFT = ?, DOCUMENTDATE = ?, DATECHANGED = ? where Autoinc = ?"),
               {q, price, sum, left, RoundMoney(left * price), date, DateToIsoText(Date()), layer.Row});
}

} // namespace

double BillStockValue(const TBillStockDocument& document, double amount)
{
    if (document.Rate == 0)
        return RoundMoney(amount);
    switch (BaseRateWay(document.Country, document.TransDate, document.EuroDate)) {
    case TRateWay::Divide:
        return RoundMoney(amount / document.Rate);
    case TRateWay::Multiply:
        return RoundMoney(amount * document.Rate);
    case TRateWay::Keep:
        break;
    }
    return amount;
}

namespace {

// A receipt of the bill taken back whole: an average article's stock loses its figures, a layer goes
// unless it has given out anything. `where` names the line in a refusal.
void BillStockTakeBack(TDatabase& db, const TBillStockDocument& document, int articleId, int lineId,
                       double value, double price, double quantity, const QString& where)
{
    if (BillReceiptAverage(db, articleId)) {
        RemoveStockMoves(db, articleId, document.BillId, QLatin1String(StockDocument::Bill), true, 0, 0, 0,
                         value, price, quantity, lineId, true);
        return;
    }
    const std::optional<TBillLayer> layer = BillLayerOfLine(db, articleId, document.BillId, lineId);
    if (!layer)
        return;
    BillLayerMayShrinkTo(db, document, *layer, articleId, 0, where);
    MoveArticleStock(db, articleId, true, -layer->Quantity, -layer->LSum);
    db.Execute(QStringLiteral("delete from ARTICLES_IN where Autoinc = ?"), {layer->Row});
}

} // namespace

void WriteBillStock(TDatabase& db, const TBillStockDocument& document,
                    const std::vector<TBillRemovedStockLine>& removedLines)
{
    std::vector<TBillReceiptLine> lines;
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral(
             "select ARTICLEID, ARTICLETYPEID, QUANTITY, PRICE, LSUM, vanaartikkel, Original_quantity, "
             "Original_price, Original_total, FIRSTID, DESCRIPTION from memory.MBILLDETAILS "
             "order by CASE WHEN HIDENLINENO IS NULL THEN 0 ELSE 1 END, HIDENLINENO, AUTOINC"))) {
        TBillReceiptLine l;
        l.ArticleId = r[0].toInt();
        l.TypeId = r[1].toInt();
        l.Quantity = r[2].toDouble();
        l.Price = r[3].toDouble();
        l.LSum = r[4].toDouble();
        l.Old = BillReceiptIsX(r[5]);
        l.OriginalQuantity = r[6].toDouble();
        l.OriginalPrice = r[7].toDouble();
        l.OriginalTotal = r[8].toDouble();
        l.FirstId = r[9].toInt();
        l.Description = r[10].toString();
        l.Position = int(lines.size()) + 1;
        lines.push_back(l);
    }

    const QString type = QLatin1String(StockDocument::Bill);
    const QString date = DateToIsoText(document.TransDate);
    for (const TBillReceiptLine& l : lines) {
        if (l.TypeId != BillReceiptItemType)
            continue;
        const bool average = BillReceiptAverage(db, l.ArticleId);
        const double price = BillStockValue(document, l.Price);
        const double sum = BillStockValue(document, l.LSum);
        if (!l.Old) {
            StockReceipt(db, type, document.BillId, average, sum, price, l.Quantity, document.TransDate,
                         l.ArticleId, l.FirstId);
            continue;
        }
        if (!average) {
            // A layer follows its line; nothing it has given out is taken back.
            const std::optional<TBillLayer> layer =
                BillLayerOfLine(db, l.ArticleId, document.BillId, l.FirstId);
            if (!layer)
                continue;
            BillLayerMayShrinkTo(db, document, *layer, l.ArticleId, l.Quantity,
                                 BillStockLineText(document, l.Position, l.Description));
            RewriteBillLayer(db, l.ArticleId, *layer, l.Quantity, price, date);
            continue;
        }
        bool corrected = false;
        if (RoundQuantity(l.Quantity) != RoundQuantity(l.OriginalQuantity) || sum != l.OriginalTotal) {
            RemoveStockMoves(db, l.ArticleId, document.BillId, type, true, sum, price, l.Quantity,
                             l.OriginalTotal, l.OriginalPrice, l.OriginalQuantity, l.FirstId, false);
            corrected = true;
        }
        db.Execute(QStringLiteral("update ARTICLES_IN set DOCUMENTDATE = ? where ARTICLEID = ? and "
                                  "DOCUMENTTYPE = ? and DOCUMENTID = ? and LINEID = ?"),
                   {date, l.ArticleId, type, document.BillId, l.FirstId});
        // Set to 0 in the edit: the receipt is zeroed once (its row stays).
        if (!corrected && RoundQuantity(l.Quantity) == 0)
            RemoveStockMoves(db, l.ArticleId, document.BillId, type, true, 0, price, 0, l.OriginalTotal,
                             l.OriginalPrice, l.OriginalQuantity, l.FirstId, false);
    }

    for (const TBillRemovedStockLine& d : removedLines)
        RemoveStockMoves(db, d.ArticleId.toInt(), document.BillId, type, true, 0, 0, 0, d.Total.toDouble(),
                         d.Price.toDouble(), d.Quantity.toDouble(), d.LineId.toInt(), true);

    // A removed stored line of a layer article is not in the list: its receipt would outlive the line,
    // so every receipt row of the bill whose line is gone is taken back as Delete would.
    QVariantList params{type, document.BillId};
    QStringList marks;
    for (const TBillReceiptLine& l : lines)
        if (l.FirstId != 0) {
            params << l.FirstId;
            marks << QStringLiteral("?");
        }
    const QString notKept =
        marks.isEmpty() ? QString()
                        : QStringLiteral(" and LINEID not in (%1)").arg(marks.join(QStringLiteral(", ")));
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select ARTICLEID, LSUM, PRICE, QUANTITY, LINEID from ARTICLES_IN where "
                            "DOCUMENTTYPE = ? and DOCUMENTID = ? and LINEID <> 0%1 order by Autoinc")
                 .arg(notKept),
             params))
        BillStockTakeBack(db, document, r[0].toInt(), r[4].toInt(), r[1].toDouble(), r[2].toDouble(),
                          r[3].toDouble(), BillStockRemovedText(document));
}

void RemoveBillStock(TDatabase& db, const TBillStockDocument& document)
{
    // The stored bill's own rate and date price its lines as they were received.
    TBillStockDocument stored = document;
    const auto header = db.ExecuteRows(
        QStringLiteral("select CURRENCYRATE, TRANSDATE from BILLS where ID = ?"), {document.BillId});
    if (!header.empty()) {
        stored.Rate = header.front()[0].toDouble();
        const QDate d = QDate::fromString(header.front()[1].toString().left(10), Qt::ISODate);
        if (d.isValid())
            stored.TransDate = EncodeDate(d.year(), d.month(), d.day());
    }
    const QString type = QLatin1String(StockDocument::Bill);
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "select ARTICLEID, QUANTITY, PRICE, LSUM, INVENTORYINCOMPLETE, FIRSTID, HIDENLINENO, "
                 "DESCRIPTION from BILLDETAILS where BILLID = ? and ARTICLETYPEID = ? order by ID"),
             {document.BillId, BillReceiptItemType})) {
        const double quantity = BillReceiptIsX(r[4]) ? 0 : r[1].toDouble();
        BillStockTakeBack(db, document, r[0].toInt(), r[5].toInt(), BillStockValue(stored, r[3].toDouble()),
                          BillStockValue(stored, r[2].toDouble()), quantity,
                          BillStockLineText(document, r[6], r[7].toString()));
    }
}

QString BillStockFiguresRefusal(TDatabase& db, int billId, bool withWorking,
                                const std::function<QString(const QString&)>& translate)
{
    static const TStoredStockLines kind{BillDocumentTables,
                                        "Bill",
                                        "ARTICLES_IN",
                                        StockDocument::Bill,
                                        {{"CURRENCYRATE", "Rate:"}},
                                        {{"QUANTITY", "Quantity"}, {"PRICE", "Price"}, {"LSUM", "Amount"}}};
    return StoredStockLinesRefusal(db, kind, billId, withWorking, translate);
}
