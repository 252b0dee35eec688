#include "bankfiles/uBankFileBooks.h"

#include "bankfiles/uPaymentOrderList.h"
#include "payments/uPaymentImport.h"

void RegisterBankFileBooks()
{
    // An imported payment order is deleted in the payment's save.
    PaymentOrderRemover() = RemovePaymentOrder;
}
