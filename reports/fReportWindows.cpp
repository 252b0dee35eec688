#include "reports/fReportWindows.h"

#include "reports/partners/fDebtReport.h"
#include "reports/partners/fSalesDebTermReport.h"
#include "reports/statements/fAccountR.h"
#include "reports/statements/fDayR.h"
#include "reports/statements/fRevenueR.h"

void RegisterReportWindows()
{
    RegisterAccountR();
    RegisterDayR();
    RegisterRevenueR();
    RegisterDebReports();
    RegisterSalesDebTermReport();
}
