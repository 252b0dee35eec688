#include "documents/sales/uInvoiceStock.h"

#include "app/uStockMoves.h"
#include "documents/sales/uInvoiceLines.h"
#include "platform/db/uDatabase.h"

void WriteInvoiceStock(TDatabase&, const TInvoiceStockDocument&, const std::vector<TDeletedStockLine>&)
{
    throw Exception(QStringLiteral("The stock moves of an invoice are not available yet"));
}

void RemoveInvoiceStock(TDatabase&, int)
{
    throw Exception(QStringLiteral("The stock moves of an invoice are not available yet"));
}
