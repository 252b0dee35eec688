#include "reports/partners/fDebtDetailWindows.h"

void RegisterDebtDetailWindows() {}
