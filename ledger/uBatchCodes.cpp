#include "ledger/uBatchCodes.h"

#include "app/uCodeRegisters.h"
#include "ledger/uAccounts.h"
#include "ledger/uCodeEdit.h"
#include "platform/db/uDatabase.h"

int SaveBatchCode(TDatabase& db, int id, const QString& typed, const QString& name)
{
    QString code = AccountCodeAsStored(typed);
    // A program's own code stays as it is; no code ever becomes or stops being one, so reading it
    // before the write lock is safe.
    const QString stored =
        id == 0
            ? QString()
            : db.ExecuteScalar(QStringLiteral("SELECT CODE FROM BATCHCODES WHERE ID = ?"), {id}).toString();
    const bool builtIn = stored.startsWith(QLatin1Char(' '));
    if (builtIn)
        code = stored;
    return WriteCodeRow(
        db,
        {"BATCHCODES",
         "ID",
         id,
         {QStringLiteral("CODE"), QStringLiteral("NAME")},
         {code, name},
         BatchCodeDeletedText},
        [&] { return CheckCodeEdit(db, QStringLiteral("BatchCodes"), code, name, id, builtIn); });
}
