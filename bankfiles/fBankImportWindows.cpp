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
    // Every entry an import stores is matched to its partner and open items; what every entry compares
    // with is read once per import.
    static TStatementMatchContext context;
    BankImportMatchBegin = [](TDatabase& db, const std::vector<TBankImportWritten>& written) {
        context.BaseCurrencyCode = Data ? Data->GetBaseCurrencyCodeOfDate(Date()) : QString();
        context.ArchiveBatchCodeId = GetUserSetting(db, QStringLiteral("archive-batchcodeid")).toInt();
        context.Books = NewStatementMatchBooks(true, written);
    };
    BankImportMatchEnd = [](TDatabase&) {
        if (context.Books)
            FinishStatementMatch(*context.Books);
        context.Books.reset();
    };
    BankImportMatchHook = [](TDatabase& db, int entryId) {
        // Outside an import (no end to write at): every line is written at once.
        if (!context.Books) {
            BankImportMatchBegin(db, {});
            context.Books = NewStatementMatchBooks();
        }
        return MatchStatementEntry(db, entryId, context);
    };
}
