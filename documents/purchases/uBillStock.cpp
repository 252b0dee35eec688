#include "documents/purchases/uBillStock.h"

#include "app/uData.h"
#include "app/uStockMoves.h"
#include "documents/sales/uInvoiceAmounts.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"

#include <QDate>
#include <QStringList>
#include <QVariant>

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

void WriteBillStock(TDatabase& db, const TBillStockDocument& document,
                    const std::vector<TBillRemovedStockLine>& removedLines)
{
    std::vector<TBillReceiptLine> lines;
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral(
             "select ARTICLEID, ARTICLETYPEID, QUANTITY, PRICE, LSUM, vanaartikkel, Original_quantity, "
             "Original_price, Original_total, FIRSTID from memory.MBILLDETAILS "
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
        bool corrected = false;
        if (average) {
            if (RoundQuantity(l.Quantity) != RoundQuantity(l.OriginalQuantity) || sum != l.OriginalTotal) {
                RemoveStockMoves(db, l.ArticleId, document.BillId, type, true, sum, price, l.Quantity,
                                 l.OriginalTotal, l.OriginalPrice, l.OriginalQuantity, l.FirstId, false);
                corrected = true;
            }
            db.Execute(QStringLiteral("update ARTICLES_IN set DOCUMENTDATE = ? where ARTICLEID = ? and "
                                      "DOCUMENTTYPE = ? and DOCUMENTID = ? and LINEID = ?"),
                       {date, l.ArticleId, type, document.BillId, l.FirstId});
        }
        // Set to 0 in the edit: the receipt is zeroed once (its row stays).
        if (!corrected && RoundQuantity(l.Quantity) == 0)
            RemoveStockMoves(db, l.ArticleId, document.BillId, type, true, 0, price, 0, l.OriginalTotal,
                             l.OriginalPrice, l.OriginalQuantity, l.FirstId, false);
    }

    for (const TBillRemovedStockLine& d : removedLines)
        RemoveStockMoves(db, d.ArticleId.toInt(), document.BillId, type, true, 0, 0, 0, d.Total.toDouble(),
                         d.Price.toDouble(), d.Quantity.toDouble(), d.LineId.toInt(), true);

    // A removed stored line of another costing method is not in the list: its receipt would outlive
    // the line, so every receipt row of the bill whose line is gone is taken back as Delete would.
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
        RemoveStockMoves(db, r[0].toInt(), document.BillId, type, true, 0, 0, 0, r[1].toDouble(),
                         r[2].toDouble(), r[3].toDouble(), r[4].toInt(), true);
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
             QStringLiteral("select ARTICLEID, QUANTITY, PRICE, LSUM, INVENTORYINCOMPLETE, FIRSTID from "
                            "BILLDETAILS where BILLID = ? and ARTICLETYPEID = ? order by ID"),
             {document.BillId, BillReceiptItemType})) {
        const double quantity = BillReceiptIsX(r[4]) ? 0 : r[1].toDouble();
        RemoveStockMoves(db, r[0].toInt(), document.BillId, type, true, 0, 0, 0,
                         BillStockValue(stored, r[3].toDouble()), BillStockValue(stored, r[2].toDouble()),
                         quantity, r[5].toInt(), true);
    }
}
