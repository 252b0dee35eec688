/*
 * Registers the payment order windows, then the bank import windows.
 */
#include "bankfiles/fBankFileWindows.h"

#include "bankfiles/fBankImportWindows.h"
#include "bankfiles/fPaymentOrderWindows.h"

void RegisterBankFileWindows()
{
    RegisterPaymentOrderWindows();
    RegisterBankImportWindows();
}
