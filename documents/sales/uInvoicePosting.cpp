#include "documents/sales/uInvoicePosting.h"

#include "platform/db/uDatabase.h"

void RemoveInvoiceTransaction(TDatabase&, int)
{
    throw Exception(QStringLiteral("The posting of an invoice is not available yet"));
}

TInvoicePosting PostInvoiceTransaction(TDatabase&, int, const TInvoicePostingContext&)
{
    throw Exception(QStringLiteral("The posting of an invoice is not available yet"));
}
