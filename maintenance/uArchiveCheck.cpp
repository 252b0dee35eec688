/*
 * Measures the books up to a date in one currency and lists where two such measurements differ.
 * Sums arrive as floating amounts and become whole cents at once, so the comparison is exact.
 * TakeArchiveFigures must be given the same date and currency before and after a change;
 * CompareArchiveFigures then works on the two results without the database.
 */
#include "maintenance/uArchiveCheck.h"

#include "app/uData.h"
#include "maintenance/uDebtTotals.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uMath.h"

#include <set>

TBalanceSnapshot BalanceSnapshot(TDatabase& db, TDateTime date, int currencyId)
{
    TBalanceSnapshot snapshot;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("SELECT e.ACCOUNTID, SUM(e.DEBIT), SUM(e.CREDIT) FROM ENTRIES e "
                            "JOIN BATCHES b ON b.ID = e.BATCHID WHERE b.DATE <= ? AND e.CURRENCYID = ? "
                            "GROUP BY e.ACCOUNTID ORDER BY 1"),
             {TData::DateToSql(date), currencyId})) {
        const TAccountTurnover t{MoneyCents(r[1].toDouble()), MoneyCents(r[2].toDouble())};
        // A left-out account reads as zero in the comparison, so dropping it hides no difference.
        if (t.DebitCents != 0 || t.CreditCents != 0)
            snapshot[r[0].toInt()] = t;
    }
    return snapshot;
}

TArchiveFigures TakeArchiveFigures(TDatabase& db, TDateTime date, int currencyId)
{
    TArchiveFigures f;
    f.Balances = BalanceSnapshot(db, date, currencyId);
    f.SalesDebtCents = DebtTotalCents(db, TDebtSide::Sales, date, currencyId);
    f.PurchaseDebtCents = DebtTotalCents(db, TDebtSide::Purchases, date, currencyId);
    return f;
}

std::vector<TArchiveDifference> CompareArchiveFigures(const TArchiveFigures& before,
                                                      const TArchiveFigures& after)
{
    // The ids of both sides together, without duplicates and in ascending order, which is also the
    // order of the result.
    std::set<int> accounts;
    for (const auto& [id, t] : before.Balances)
        accounts.insert(id);
    for (const auto& [id, t] : after.Balances)
        accounts.insert(id);
    const auto turnover = [](const TBalanceSnapshot& s, int id) {
        const auto it = s.find(id);
        return it == s.end() ? TAccountTurnover{} : it->second;
    };
    std::vector<TArchiveDifference> out;
    for (const int id : accounts) {
        // Example: account 5 with a debit of 100.00 before and no entry after gives one
        // difference, {5, "debit", 10000, 0}; its credit is zero on both sides and adds none.
        const TAccountTurnover b = turnover(before.Balances, id), a = turnover(after.Balances, id);
        if (b.DebitCents != a.DebitCents)
            out.push_back({id, "debit", b.DebitCents, a.DebitCents});
        if (b.CreditCents != a.CreditCents)
            out.push_back({id, "credit", b.CreditCents, a.CreditCents});
    }
    if (before.SalesDebtCents != after.SalesDebtCents)
        out.push_back({0, "sales debt", before.SalesDebtCents, after.SalesDebtCents});
    if (before.PurchaseDebtCents != after.PurchaseDebtCents)
        out.push_back({0, "purchase debt", before.PurchaseDebtCents, after.PurchaseDebtCents});
    return out;
}
