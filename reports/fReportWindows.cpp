#include "reports/fReportWindows.h"

#include "reports/partners/fAccountStatementWindows.h"
#include "reports/partners/fDebtDetailWindows.h"
#include "reports/partners/fDebtReport.h"
#include "reports/partners/fSalesDebTermReport.h"
#include "reports/partners/fDimensionReport.h"
#include "reports/partners/fSalesReport.h"
#include "reports/statements/fAccountR.h"
#include "reports/statements/fBalance3.h"
#include "reports/statements/fBilansiKirjeldus.h"
#include "reports/statements/fCashReportWindows.h"
#include "reports/statements/fDayR.h"
#include "reports/statements/fProfit3.h"
#include "reports/statements/fRevenueR.h"
#include "reports/statements/fUserReportManager.h"

void RegisterReportWindows()
{
    RegisterAccountR();
    RegisterDayR();
    RegisterRevenueR();
    RegisterDebReports();
    RegisterSalesDebTermReport();
    RegisterUserReports();
    RegisterProfit3();
    RegisterBalance3();
    RegisterBilansiKirjeldus();
    RegisterSalesReports();
    RegisterDimensionReports();
    RegisterCashReportWindows();
    RegisterDebtDetailWindows();
    RegisterAccountStatementWindows();
}
