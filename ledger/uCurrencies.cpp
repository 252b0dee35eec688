#include "ledger/uCurrencies.h"

#include "app/uCodeRegisters.h"
#include "ledger/uAccounts.h"
#include "ledger/uCodeEdit.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

bool IsCurrencyCodeLocked(TDatabase& db, int id, const QString& code, const QString& baseCode)
{
    if (db.ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ENTRIES WHERE CURRENCYID = ?)"), {id})
            .toBool())
        return true;
    // The base currency is found by its code in any case, so a code that differs in case is it too.
    return !code.isEmpty() && CodeKey(code) == CodeKey(baseCode);
}

int SaveCurrency(TDatabase& db, const TCurrencyValues& v, const QString& baseCode)
{
    // The checks see the code as it is stored.
    const QString code = AccountCodeAsStored(v.Code);
    const QString name = v.Name;
    // The code's lock reads the journal entries: an edit claims the journal's writes first.
    TCodeRowWrite row{"CURRENCIES", "ID",
                      v.Id,         QStringList{QStringLiteral("CODE"), QStringLiteral("NAME")},
                      {code, name}, CurrencyDeletedText,
                      {},           v.Id != 0 ? QStringList{QStringLiteral("BATCHES")} : QStringList{}};
    return WriteCodeRow(db, row, [&] {
        bool locked = false;
        if (v.Id != 0) {
            const auto rows =
                db.ExecuteRows(QStringLiteral("SELECT CODE FROM CURRENCIES WHERE ID = ?"), {v.Id});
            if (rows.empty())
                return QString::fromLatin1(CurrencyDeletedText);
            const QString stored = rows.front()[0].toString();
            locked = IsCurrencyCodeLocked(db, v.Id, stored, baseCode);
            if (locked && stored != code)
                return QString::fromLatin1(CurrencyCodeLockedText);
        }
        return CheckCodeEdit(db, QStringLiteral("Currencies"), code, name, v.Id, locked);
    });
}
