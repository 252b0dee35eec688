// TfrmCashPayment: the header fields' reactions (desk, partner, currency, rate), the desk balance,
// the partner cards, the linked documents and the quick-add of a partner.
#include "payments/fCashPayment.h"

void TfrmCashPayment::WireHeaderFields()
{
}

void TfrmCashPayment::btnCheckBalanceClick()
{
}

void TfrmCashPayment::lstCashAccountCloseUp()
{
}

void TfrmCashPayment::SetEditLook()
{
}
