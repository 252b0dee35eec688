#include "bankfiles/fBankImportWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "bankfiles/fBankImport.h"
#include "bankfiles/fBankImportSettings.h"
#include "app/uData.h"
#include "app/uSettings.h"
#include "bankfiles/uBankImport.h"
#include "bankfiles/uStatementMatch.h"
#include "platform/rtl/uDateTime.h"

void RegisterBankImportWindows()
{
    RegisterWindowFactory(QStringLiteral("frmBankImport"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmBankImport(&owner); });
    RegisterWindowFactory(QStringLiteral("frmBankImportSettings"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmBankImportSettings(&owner); });
    // Every entry an import stores is matched to its partner and open items.
    BankImportMatchHook = [](TDatabase& db, int entryId) {
        TStatementMatchContext context;
        context.BaseCurrencyCode = Data ? Data->GetBaseCurrencyCodeOfDate(Date()) : QString();
        context.ArchiveBatchCodeId = GetUserSetting(db, QStringLiteral("archive-batchcodeid")).toInt();
        return MatchStatementEntry(db, entryId, context);
    };
}
