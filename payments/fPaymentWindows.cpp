#include "payments/fPaymentWindows.h"

void RegisterPaymentWindows() {}
