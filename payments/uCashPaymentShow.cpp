/*
 * Prepares what the payment window and its list display for stored payments. For settlement lines,
 * CashPaymentShownQuery gathers the currencies, rate and date, StoredPaymentSettlements calculates
 * the values from them, and ShowCopiedSettlementLines writes these into a working table. The other
 * functions stand alone and keep no state: each decides one button, colour, text or check from its
 * arguments or a single lookup.
 */
#include "payments/uCashPaymentShow.h"

#include "platform/rtl/uStoredDate.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "payments/uBankOpenItems.h"
#include "payments/uBankPayment.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"

#include <QDate>
#include <QStringList>
#include <QVariantList>
#include <map>

namespace {

TDateTime CashShowDate(const QVariant& stored)
{
    return StoredDay(stored);
}

} // namespace

TPaymentItemQuery CashPaymentShownQuery(TDatabase& db, int paymentId, const TLocalization& localization)
{
    TPaymentItemQuery q;
    q.Country = localization.CountryCode();
    q.EuroDate = localization.EuroDate;
    q.EuroBase = GetCurrencyIdByCode(db, localization.GetBaseCurrencyCode(q.EuroDate));
    // The base currency is asked for twice, on the changeover date and on the day before, because
    // it may differ between the two.
    q.PreEuroBase = GetCurrencyIdByCode(db, localization.GetBaseCurrencyCode(q.EuroDate - 1));
    const auto rows = db.ExecuteRows(
        QStringLiteral("select CURRENCYID, CURRENCYRATE, DATE from PAYMENTS where ID = ?"), {paymentId});
    // The localization's part is already filled in at this point; currency, rate and date keep
    // their defaults.
    if (rows.empty())
        return q;
    const QVariantList& r = rows.front();
    q.CurrencyId = r[0].toInt();
    // A stored payment without a rate is in the base currency.
    q.Rate = r[1].isNull() ? 1 : r[1].toDouble();
    q.Date = CashShowDate(r[2]);
    return q;
}

std::vector<TStoredPaymentSettlementLine>
CashPaymentShownSettlements(TDatabase& db, int paymentId, const TLocalization& localization,
                            const std::function<QString(const QString&)>& translate)
{
    return StoredPaymentSettlements(db, paymentId, localization,
                                    CashPaymentShownQuery(db, paymentId, localization), translate);
}

void ShowCopiedSettlementLines(TDatabase& db, int paymentId, const QString& table,
                               const TLocalization& localization,
                               const std::function<QString(const QString&)>& translate)
{
    // The values come from the stored payment, but the update finds its rows by line id, so the
    // copy must already be in the table under the same ids. A line missing there changes nothing.
    for (const TStoredPaymentSettlementLine& line :
         CashPaymentShownSettlements(db, paymentId, localization, translate))
        db.Execute(QStringLiteral("update %1 set DESCRIPTION = ?, UNPAID = ?, OLD_UNPAID = ? where ID = ?")
                       .arg(table),
                   {line.Shown.Description, line.Shown.Unpaid, line.Shown.OldUnpaid, line.Id});
}

int CashPaymentRealId(const QVariant& firstId)
{
    return firstId.isNull() ? 0 : firstId.toInt();
}

QString CashPaymentUserId(const QString& machineId)
{
    return machineId.left(32);
}

std::optional<TCashPaymentBatchButton> CashPaymentBatchButton(TDatabase& db, int kind, int batchId,
                                                              const QString& batchInfo)
{
    if (batchId == 0)
        return std::nullopt;
    // Equalizations are answered from batchInfo without a lookup, so their button appears even if
    // the transaction is not stored.
    if (kind == 1 || kind == 2)
        return TCashPaymentBatchButton{batchInfo, false};
    const std::optional<TBankPaymentBatchInfo> stored = BankPaymentBatchInfo(db, batchId);
    if (!stored)
        return std::nullopt;
    return TCashPaymentBatchButton{stored->Caption, stored->Imported};
}

bool CashPaymentPartnerWarning(int partnerKind, double amount)
{
    // An amount of 0 and a partner kind other than 0 or 1 give no warning. A vendor (1) with 50
    // does, with -50 does not.
    return (partnerKind == 0 && amount < 0) || (partnerKind == 1 && amount > 0);
}

TCashPaymentSteps CashPaymentSteps(int focusedRow, int count)
{
    TCashPaymentSteps steps;
    // Both tests also check the other end of the list, so -1, an empty list or a row past the end
    // turns both off. Of 3 rows, row 2 allows Previous only.
    steps.Previous = focusedRow > 0 && focusedRow < count;
    steps.Next = focusedRow >= 0 && focusedRow < count - 1;
    return steps;
}

// A detail row with neither account nor amount does not count as a line, so a payment left with
// only such rows is reported as lost.
bool CashPaymentLostItsLines(TDatabase& db, int paymentId)
{
    // The lines the window shows: settlements and the prepayment (an amount without an account),
    // and account lines.
    return db.ExecuteScalar(
                 QStringLiteral(
                     "select COUNT(*) from PAYMENTS p where p.ID = ? and COALESCE(p.ISDELETED, 0) = 0 and "
                     "exists (select 1 from PAYMENTDETAILS d where d.PAYMENTID = p.ID and "
                     "(COALESCE(d.ACCOUNTID, 0) <> 0 or COALESCE(d.SUMMA, 0) <> 0))"),
                 {paymentId})
               .toInt() == 0;
}

QString CashPaymentListTotals(const std::vector<TCashListAmount>& rows)
{
    // The map keeps the currencies sorted by code; payments without a currency form a group of
    // their own, which comes first and is shown without a code.
    std::map<QString, double> sums;
    for (const TCashListAmount& r : rows)
        sums[r.Currency] += r.Summa;
    QStringList parts;
    // Rounding is done once on each finished sum, so 0.1 + 0.2 shows as 0,30 despite the tiny
    // binary remainder.
    for (const auto& [currency, summa] : sums)
        parts << (FormatFloat(QStringLiteral(",0.00;-,0.00"), TData::RoundCents(summa)) +
                  (currency.isEmpty() ? QString() : QLatin1Char(' ') + currency));
    return parts.join(QStringLiteral("; "));
}
