#include "inventory/fInventoryWindows.h"

void RegisterInventoryWindows() {}
