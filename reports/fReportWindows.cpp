#include "reports/fReportWindows.h"

#include "reports/partners/fDimensionReport.h"
#include "reports/partners/fSalesReport.h"
#include "reports/statements/fAccountR.h"
#include "reports/statements/fDayR.h"
#include "reports/statements/fRevenueR.h"

void RegisterReportWindows()
{
    RegisterAccountR();
    RegisterDayR();
    RegisterRevenueR();
    RegisterSalesReports();
    RegisterDimensionReports();
}
