/*
 * Registers the debt detail windows and the payment obligation window through one call.
 */
#include "reports/partners/fDebtDetailWindows.h"

#include "reports/partners/fDebDetailReport.h"
#include "reports/partners/fPurchaseDebToPayReport.h"

void RegisterDebtDetailWindows()
{
    RegisterDebDetailReports();
    RegisterPurchaseDebToPayReport();
}
