/*
 * Maps the dialog's list name to its table and returns the first refusal, with the database query
 * last.
 */
#include "ledger/uCodeEdit.h"

#include "app/uCodeRegisters.h"
#include "ledger/uAccounts.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

QString CheckCodeEdit(TDatabase& db, const QString& tableName, const QString& typed, const QString& name,
                      int recordId, bool codeReadOnly)
{
    // The table name becomes part of the SQL text, so it is picked from fixed names and never
    // taken from the argument.
    const char* table = nullptr;
    if (tableName.compare(QLatin1String("BatchCodes"), Qt::CaseInsensitive) == 0)
        table = "BATCHCODES";
    else if (tableName.compare(QLatin1String("Currencies"), Qt::CaseInsensitive) == 0)
        table = "CURRENCIES";
    else
        throw EDatabaseError(QStringLiteral("Unknown code list '%1'").arg(tableName));
    // Converting first means a typed leading apostrophe counts as a blank and is refused too,
    // unless the code is read-only.
    const QString code = AccountCodeAsStored(typed);
    if (!codeReadOnly && code.startsWith(QLatin1Char(' ')))
        return QLatin1String(CodeEditFirstBlankText);
    if (name.isEmpty())
        return QLatin1String(CodeEditEmptyText);
    if (CodeRegisterCodeTaken(db, table, code, recordId))
        return QLatin1String(CodeEditTakenText);
    return {};
}
