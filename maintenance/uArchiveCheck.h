#pragma once
// The figures that prove a move into or out of the archive changed no balance, taken inside the
// move's transaction before and after it: per account the debit and credit sums of the live
// journal up to the archive's period end in its currency, and the sales and purchase debt totals
// (maintenance/uDebtTotals.h), all in whole cents. The accounts are matched by their id, every
// account with a turnover on either side is compared, and an account missing on one side counts
// as zero there, so neither an account with both sides nor one that appears or goes unnoticed.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QtGlobal>
#include <map>
#include <vector>

class TDatabase;

struct TAccountTurnover {
    qint64 DebitCents = 0;
    qint64 CreditCents = 0;
    bool operator==(const TAccountTurnover&) const = default;
};
// By account id; accounts whose both sums are 0.00 are left out.
using TBalanceSnapshot = std::map<int, TAccountTurnover>;

// The journal (ENTRIES of every BATCHES row dated up to the date) in the entries' currency.
TBalanceSnapshot BalanceSnapshot(TDatabase& db, TDateTime date, int currencyId);

struct TArchiveFigures {
    TBalanceSnapshot Balances;
    qint64 SalesDebtCents = 0;
    qint64 PurchaseDebtCents = 0;
};
TArchiveFigures TakeArchiveFigures(TDatabase& db, TDateTime date, int currencyId);

// One figure that differs: an account's side ("debit", "credit"; AccountId set) or a debt total
// ("sales debt", "purchase debt"; AccountId 0).
struct TArchiveDifference {
    int AccountId = 0;
    const char* Figure = "";
    qint64 BeforeCents = 0;
    qint64 AfterCents = 0;
    bool operator==(const TArchiveDifference& o) const
    {
        return AccountId == o.AccountId && QLatin1String(Figure) == QLatin1String(o.Figure) &&
               BeforeCents == o.BeforeCents && AfterCents == o.AfterCents;
    }
};

// The differences, accounts first by id; empty when the books agree.
std::vector<TArchiveDifference> CompareArchiveFigures(const TArchiveFigures& before,
                                                      const TArchiveFigures& after);
