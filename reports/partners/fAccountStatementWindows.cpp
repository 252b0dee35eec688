/*
 * Registers the customer and the vendor account statement windows through their own functions.
 */
#include "reports/partners/fAccountStatementWindows.h"

#include "reports/partners/fPurchaseDebIncomeReport.h"
#include "reports/partners/fSalesDebIncomeReport.h"

void RegisterAccountStatementWindows()
{
    RegisterSalesDebIncomeReport();
    RegisterPurchaseDebIncomeReport();
}
