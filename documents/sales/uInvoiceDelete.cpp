#include "documents/sales/uInvoiceDelete.h"

#include "documents/sales/uInvoiceStock.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"

TInvoiceDeleteResult DeleteInvoice(TDatabase& db, const TInvoiceDeleteRequest& request,
                                   const std::function<bool(const TInvoiceDeleteQuestion&)>& confirm)
{
    TDocumentDeleteRequest document;
    document.Id = request.InvoiceId;
    document.Number = request.Number;
    document.DeleteRight = request.DeleteRight;
    document.Clock = request.Clock;
    document.Translate = request.Translate;
    // An invoice is settled by a payment line on its open item (a refund too) or an amount paid above
    // its cash payment; its goods come back to stock.
    const TDocumentDeleteKind kind{InvoiceDocumentTables, SplitModule::Invoice, true,
                                   [&request](TDatabase& database) {
                                       RemoveInvoiceStock(database, request.InvoiceId);
                                       return QString();
                                   },
                                   [&request](TDatabase& database) {
                                       return InvoiceStockFiguresRefusal(database, request.InvoiceId, false,
                                                                         request.Translate);
                                   }};
    return DeleteDocument(db, kind, document, confirm);
}
