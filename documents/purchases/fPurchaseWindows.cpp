#include "documents/purchases/fPurchaseWindows.h"

void RegisterPurchaseWindows() {}
