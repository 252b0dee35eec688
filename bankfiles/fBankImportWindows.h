#pragma once
// The bank statement import and its settings.

void RegisterBankImportWindows();
