#include "reports/fReportWindows.h"

#include "reports/statements/fAccountR.h"
#include "reports/statements/fBalance3.h"
#include "reports/statements/fBilansiKirjeldus.h"
#include "reports/statements/fDayR.h"
#include "reports/statements/fProfit3.h"
#include "reports/statements/fRevenueR.h"

void RegisterReportWindows()
{
    RegisterAccountR();
    RegisterDayR();
    RegisterRevenueR();
    RegisterProfit3();
    RegisterBalance3();
    RegisterBilansiKirjeldus();
}
