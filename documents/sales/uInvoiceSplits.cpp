#include "documents/sales/uInvoiceSplits.h"

#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

std::vector<TCostOfGoodsShare> InvoiceCostOfGoodsShares(double, double, const std::vector<double>&)
{
    throw Exception(QStringLiteral("The splits of an invoice are not available yet"));
}

void WriteInvoiceSplits(TDatabase&, const TInvoiceSplitDocument&, const std::vector<int>&)
{
    throw Exception(QStringLiteral("The splits of an invoice are not available yet"));
}

void LinkInvoiceSplits(TDatabase&, int)
{
    throw Exception(QStringLiteral("The splits of an invoice are not available yet"));
}

void RemoveInvoiceSplits(TDatabase&, int)
{
    throw Exception(QStringLiteral("The splits of an invoice are not available yet"));
}
