#include "documents/purchases/uBillPosting.h"

#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

TBillTaxGroups CalcBillTaxGroups(TDatabase& /*db*/, int /*billId*/)
{
    throw Exception(QStringLiteral("The posting of a bill is not built yet"));
}

TInvoiceCurrency BillCurrency(TDatabase& /*db*/, int /*billId*/, const TBillPostingContext& /*context*/)
{
    throw Exception(QStringLiteral("The posting of a bill is not built yet"));
}

void RemoveBillTransaction(TDatabase& /*db*/, int /*billId*/)
{
    throw Exception(QStringLiteral("The posting of a bill is not built yet"));
}

TBillPosting PostBill(TDatabase& /*db*/, int /*billId*/, const TBillPostingContext& /*context*/)
{
    throw Exception(QStringLiteral("The posting of a bill is not built yet"));
}
