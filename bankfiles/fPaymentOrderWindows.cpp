#include "bankfiles/fPaymentOrderWindows.h"

void RegisterPaymentOrderWindows() {}
