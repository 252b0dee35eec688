/*
 * Works out what a cash payment's head takes from its desk, amount and partner, and which desks
 * may be chosen. ChooseCashDesk loads the desk, settles the currency, has CashRateFor fix the rate
 * and then looks for a number to propose. One filter builder serves both the bound query and the
 * dataset text, so both offer the same desks. Balance and conversion are handed on to the bank
 * payment's functions.
 */
#include "payments/uCashPaymentFields.h"

#include "app/uLocalization.h"
#include "ledger/uNumberSeries.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uTypedNumber.h"

#include <cmath>

std::optional<TCashDesk> LoadCashDesk(TDatabase& db, int cashId)
{
    const auto rows = db.ExecuteRows(
        QStringLiteral("SELECT ID, CURRENCYID, ACCOUNTID, CASHTYPE, ACTIVEIN FROM CASH WHERE ID = ?"),
        {cashId});
    if (rows.empty())
        return std::nullopt;
    TCashDesk desk;
    desk.Id = rows.front()[0].toInt();
    desk.CurrencyId = rows.front()[1].toInt();
    desk.AccountId = rows.front()[2].toInt();
    desk.CashType = rows.front()[3].toInt();
    // A NULL ACTIVEIN counts as active; a stored value other than 1 makes the desk inactive.
    desk.Active = rows.front()[4].isNull() || rows.front()[4].toInt() == 1;
    return desk;
}

TCashDeskChoice ChooseCashDesk(TDatabase& db, int kind, int cashId, double amount, bool newPayment,
                               double rate, int baseCurrencyOfDate)
{
    TCashDeskChoice choice;
    const std::optional<TCashDesk> desk = cashId > 0 ? LoadCashDesk(db, cashId) : std::nullopt;
    // A desk without a currency (0) and a desk that was not found both fall back to the base
    // currency, which then gives a disabled rate of 1.
    choice.CurrencyId = desk && desk->CurrencyId != 0 ? desk->CurrencyId : baseCurrencyOfDate;
    choice.RateEnabled = choice.CurrencyId != baseCurrencyOfDate;
    choice.Rate = CashRateFor(choice.CurrencyId, baseCurrencyOfDate, rate);
    if (!desk)
        return choice;
    const bool equalization = desk->CashType == 4;
    choice.AmountEditable = !equalization;
    // An existing payment gets no proposal, and an amount that belongs to no series leaves the
    // proposal empty.
    if (kind == 0 && newPayment && !equalization) {
        if (const auto series = CashDeskSeriesOf(amount))
            choice.ProposedNumber = PeekDocumentNumber(db, *series, desk->Id).Text;
    }
    return choice;
}

double CashRateFromText(const QString& text)
{
    // Read as every number field reads it: "7,5" is 7.5 with either decimal separator.
    double rate = 0;
    // A text such as "0" or "200000000" gives 1, while 100000000 itself is still taken.
    if (!TryReadTypedNumber(text, rate) || rate == 0 || rate > CashRateLimit)
        return 1;
    return rate;
}

double CashRateFor(int currencyId, int baseCurrencyOfDate, double rate)
{
    if (currencyId == baseCurrencyOfDate)
        return 1;
    return rate;
}

TCashDeskFilter CashDeskListFilter(int kind, bool editingExisting, int paymentCurrencyId)
{
    TCashDeskFilter f;
    if (kind == 0) {
        f.Where = QStringLiteral("CASHTYPE = 1 AND ACTIVEIN = 1");
        if (editingExisting) {
            f.Where += QStringLiteral(" AND CURRENCYID = ?");
            f.Values << paymentCurrencyId;
        }
    } else {
        // No currency condition here, even during an edit, so Values stays empty.
        f.Where = QStringLiteral("CASHTYPE = 4 AND ACTIVEIN = 1");
    }
    return f;
}

QString CashDeskListFilterText(int kind, bool editingExisting, int paymentCurrencyId)
{
    const TCashDeskFilter f = CashDeskListFilter(kind, editingExisting, paymentCurrencyId);
    // Each pass replaces the first '?' left, so the values must stand in the order of their
    // placeholders. Kind 0, editing in currency 3, ends in "AND CURRENCYID = 3".
    QString text = f.Where;
    // The values are ids, written as numbers.
    for (const QVariant& value : f.Values)
        text.replace(text.indexOf(QLatin1Char('?')), 1, QString::number(value.toInt()));
    return text;
}

std::vector<int> CashDeskListIds(TDatabase& db, int kind, bool editingExisting, int paymentCurrencyId)
{
    const TCashDeskFilter f = CashDeskListFilter(kind, editingExisting, paymentCurrencyId);
    std::vector<int> ids;
    for (const auto& row : db.ExecuteRows(QStringLiteral("SELECT ID FROM CASH WHERE ") + f.Where +
                                              QStringLiteral(" ORDER BY NAME, ID"),
                                          f.Values))
        ids.push_back(row[0].toInt());
    return ids;
}

double GetCashDeskBalance(TDatabase& db, TBankBalanceQuery query)
{
    // The query is a copy, so this replaces the caller's WorkTable without changing the caller's
    // own object.
    query.WorkTable = QLatin1String(CashBalanceWorkTable);
    return BankAccountBalance(db, query);
}

double CashPaymentCalcCurrency(const TLocalization& localization, TDateTime date, int currencyId,
                               int baseCurrencyId, double rate, double amount)
{
    return BankPaymentCalcCurrency(localization, date, currencyId, baseCurrencyId, rate, amount);
}

bool IsPartnerTaxCollector(TDatabase& db, int partnerId)
{
    const auto rows =
        db.ExecuteRows(QStringLiteral("SELECT ISTAXCOLLECTOR FROM CONTACTS WHERE AUTOINC = ?"), {partnerId});
    return !rows.empty() && rows.front()[0].toBool();
}

std::optional<int> CashPartnerKindForAmount(double amount)
{
    // Mirrors CashPaymentPartnerWarning: the kind suggested for an amount is one that raises no
    // warning for it.
    if (amount > 0)
        return 0;
    if (amount < 0)
        return 1;
    return std::nullopt;
}
