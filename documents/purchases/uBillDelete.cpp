#include "documents/purchases/uBillDelete.h"

#include "documents/purchases/uBillStock.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"

TBillDeleteResult DeleteBill(TDatabase& db, const TBillDeleteRequest& request,
                             const std::function<bool(const TBillDeleteQuestion&)>& confirm)
{
    TDocumentDeleteRequest document;
    document.Id = request.BillId;
    document.Number = request.Number;
    document.DeleteRight = request.DeleteRight;
    document.Clock = request.Clock;
    document.Translate = request.Translate;
    document.TranslateRight = request.TranslateData;
    // A bill is settled by a payment line on its open item or any amount paid other than its cash
    // payment (a tax account's line whose PAID2 id equals the open item's is none); its goods leave
    // stock again, unless some were issued already from a layer (FIFO) line.
    const TDocumentDeleteKind kind{BillDocumentTables, SplitModule::Bill, false,
                                   [&request](TDatabase& database) {
                                       TBillStockDocument stock;
                                       stock.BillId = request.BillId;
                                       stock.Country = request.Country;
                                       stock.EuroDate = request.EuroDate;
                                       try {
                                           RemoveBillStock(database, stock);
                                       } catch (const EBillStockRefused& e) {
                                           return e.Message();
                                       }
                                       return QString();
                                   },
                                   [&request](TDatabase& database) {
                                       return BillStockFiguresRefusal(database, request.BillId, false,
                                                                      request.Translate);
                                   }};
    return DeleteDocument(db, kind, document, confirm);
}
