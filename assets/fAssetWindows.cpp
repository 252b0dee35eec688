#include "assets/fAssetWindows.h"

void RegisterAssetWindows() {}
