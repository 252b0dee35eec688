// TfrmCashPayment: the open items listed for a payment, the account lines' defaults, and copies of
// earlier payments (once or as a recurring payment).
#include "payments/fCashPayment.h"

void TfrmCashPayment::WireItemsAndCopies()
{
}

void TfrmCashPayment::doEditMode()
{
}
