#include "reports/fReportWindows.h"

#include "reports/statements/fAccountR.h"
#include "reports/statements/fDayR.h"
#include "reports/statements/fRevenueR.h"
#include "reports/statements/fUserReportManager.h"

void RegisterReportWindows()
{
    RegisterAccountR();
    RegisterDayR();
    RegisterRevenueR();
    RegisterUserReports();
}
