#include "bankfiles/fBankImportWindows.h"

void RegisterBankImportWindows() {}
