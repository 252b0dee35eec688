#include "documents/sales/fSalesWindows.h"

#include "app/fMainCommands.h"
#include "documents/sales/fInvoice.h"

void RegisterSalesWindows()
{
    RegisterDocumentEditor('M', TfrmInvoice::DocumentEditor());
}
