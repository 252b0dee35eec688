#include "reports/partners/fAccountStatementWindows.h"

void RegisterAccountStatementWindows() {}
