#include "documents/purchases/uBillStock.h"

#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

double BillStockValue(const TBillStockDocument& /*document*/, double amount)
{
    return amount;
}

void WriteBillStock(TDatabase& /*db*/, const TBillStockDocument& /*document*/,
                    const std::vector<TBillRemovedStockLine>& /*removedLines*/)
{
    throw Exception(QStringLiteral("The stock of a bill is not built yet"));
}

void RemoveBillStock(TDatabase& /*db*/, const TBillStockDocument& /*document*/)
{
    throw Exception(QStringLiteral("The stock of a bill is not built yet"));
}
