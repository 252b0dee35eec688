#include "bankfiles/fBankImportWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "bankfiles/fBankImport.h"
#include "bankfiles/fBankImportSettings.h"

void RegisterBankImportWindows()
{
    RegisterWindowFactory(QStringLiteral("frmBankImport"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmBankImport(&owner); });
    RegisterWindowFactory(QStringLiteral("frmBankImportSettings"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmBankImportSettings(&owner); });
}
