/*
 * Saves a country as a COMBO row through WriteCodeRow, which runs CheckCountry inside its
 * transaction.
 */
#include "ledger/uCountries.h"

#include "app/uCodeRegisters.h"

#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

QString CheckCountry(TDatabase& db, const TCountryValues& v)
{
    if (v.Code.isEmpty())
        return QLatin1String(CountryNoCodeText);
    if (v.Name.isEmpty())
        return QLatin1String(CountryEmptyText);
    // COMBO rows are keyed by AUTOINC, so the key column is named here and again in the row write.
    if (CodeTaken(db, "COMBO", "AUTOINC", v.Code, v.Id))
        return QLatin1String(CountryTakenText);
    return {};
}

int SaveCountry(TDatabase& db, const TCountryValues& typed)
{
    // The checks see the code as it is stored.
    TCountryValues v = typed;
    // Columns and values pair by position, so a new column needs its value at the same place. An
    // edit also writes DELETED and TYPE again, which leaves the row a live country.
    TCodeRowWrite row{"COMBO",
                      "AUTOINC",
                      v.Id,
                      QStringList{QStringLiteral("VALUE1"), QStringLiteral("CODE"), QStringLiteral("DELETED"),
                                  QStringLiteral("TYPE"), QStringLiteral("VALUEFLOAT")},
                      {v.Name, v.Code, QStringLiteral("-"), QStringLiteral("country"), v.EUMember ? 1 : 0},
                      CountryDeletedText,
                      {QStringLiteral("Name"), QStringLiteral("Code")}};
    return WriteCodeRow(db, row, [&] { return CheckCountry(db, v); });
}
