#include "documents/sales/fInvoicePostingPrint.h"

#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

QString PrintInvoiceTransaction(QWidget*, TDatabase&, int, TJournalPrint&, const TJournalPrintSetup&,
                                TJournalPrintAction)
{
    throw Exception(QStringLiteral("The printout of an invoice's transaction is not available yet"));
}
