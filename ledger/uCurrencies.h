#pragma once
// Currencies (CURRENCIES). The base currency is no flag of the table: the country settings name its
// code for each date. A currency keeps its code while journal entries use it (current entries only)
// or while its code is today's base currency code, so the lookups by code keep finding it. The
// dialog's checks are CheckCodeEdit's (ledger/uCodeEdit.h).

#include <QString>

class TDatabase;

inline const char* const CurrencyCodeLockedText = "The currency is in use. Its code can not be changed";
inline const char* const CurrencyDeletedText = "The currency was deleted by another user";

struct TCurrencyValues {
    int Id = 0; // 0 for a new currency
    QString Code;
    QString Name;
};

// Whether the currency's code may not change: an entry of ENTRIES carries the currency, or its code
// is baseCode (as CodeKey compares codes).
bool IsCurrencyCodeLocked(TDatabase& database, int id, const QString& code, const QString& baseCode);

// Writes the currency in one transaction that holds the write lock from before its checks; returns
// its id. Raises EDatabaseError with CheckCodeEdit's refusal, with CurrencyCodeLockedText when the
// code of a locked currency would change, or CurrencyDeletedText when the edited row is gone.
int SaveCurrency(TDatabase& database, const TCurrencyValues& values, const QString& baseCode);
