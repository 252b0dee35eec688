#include "reports/statements/fCashReportWindows.h"

void RegisterCashReportWindows() {}
