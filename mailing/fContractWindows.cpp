#include "mailing/fContractWindows.h"

void RegisterContractWindows() {}
