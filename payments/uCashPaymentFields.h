#pragma once
// The cash payment's head fields: what a chosen desk sets (currency, rate, proposed number), the
// rate's bounds, the desks a kind offers, the balance of a desk's account, the amount in base
// currency, whether a partner collects taxes, and the partner field's tint.

#include "payments/uBankPayment.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>

class TDatabase;
class TLocalization;

// The memory table of the cash desk balance's currency groups before the changeover.
inline const char* const CashBalanceWorkTable = "qbalance_cashpayment";
// The read-only partner kind's light grey, as a colour value (blue * 65536 + green * 256 + red); the
// partner field's warning colour is CashPaymentWarningColour (payments/uCashPaymentShow.h).
inline constexpr int CashPartnerKindReadOnlyColor = 15790320;
// The highest rate taken as typed.
inline constexpr double CashRateLimit = 100000000;

// A CASH row as the head fields read it; CurrencyId 0 when the desk names none.
struct TCashDesk {
    int Id = 0;
    int CurrencyId = 0;
    int AccountId = 0;
    int CashType = 0;
    bool Active = true;
};
std::optional<TCashDesk> LoadCashDesk(TDatabase& db, int cashId);

// What the head takes from a chosen desk.
struct TCashDeskChoice {
    int CurrencyId = 0;         // the desk's, or the base currency of the payment date when it has none
    bool RateEnabled = false;   // a foreign currency: the user types the rate
    double Rate = 1;            // 1 for the base currency, else the rate the payment had
    QString ProposedNumber;     // empty: no proposal (not kind 0, not new, no amount, an equalization)
    bool AmountEditable = true; // an equalization's amount follows from the items it settles
};

// The desk → currency → rate → number rule. `amount` is the payment's amount in its currency,
// `rate` the rate it had, `baseCurrencyOfDate` the base currency on the payment date. The proposal
// is the desk's next receipt number for an amount above 0, its next expense number below 0; a
// counter that is not a whole number raises ENumberSeriesRefused. No desk (or one that is gone)
// gives the base currency, rate 1 and no proposal.
TCashDeskChoice ChooseCashDesk(TDatabase& db, int kind, int cashId, double amount, bool newPayment,
                               double rate, int baseCurrencyOfDate);

// The rate as typed: 0, a text that is not a number, or a number above CashRateLimit becomes 1.
double CashRateFromText(const QString& text);
// The rate a currency takes: 1 for the base currency, else the rate given.
double CashRateFor(int currencyId, int baseCurrencyOfDate, double rate);

// The desks the desk field offers: kind 0 the active cash desks (CASHTYPE 1), and while an existing
// payment is edited only those of its currency; kinds 1 and 2 the active equalization accounts
// (CASHTYPE 4). Where is a condition on CASH with Values bound in order.
struct TCashDeskFilter {
    QString Where;
    QVariantList Values;
};
TCashDeskFilter CashDeskListFilter(int kind, bool editingExisting, int paymentCurrencyId);
// The same as the text of a dataset filter (the desk field's drop-down over the shared desk list).
QString CashDeskListFilterText(int kind, bool editingExisting, int paymentCurrencyId);
// The ids of the offered desks, by name.
std::vector<int> CashDeskListIds(TDatabase& db, int kind, bool editingExisting, int paymentCurrencyId);

// GetCashDeskBalance: the balance of the desk's GL account up to the date (debit minus credit), by
// the bank payment's balance rules (country, changeover, currency) on the cash payment's own memory
// table. The query's WorkTable is set here.
double GetCashDeskBalance(TDatabase& db, TBankBalanceQuery query);

// CalcCurrency: an amount in the payment currency in the base currency of the payment date, as the
// bank payment converts it.
double CashPaymentCalcCurrency(const TLocalization& localization, TDateTime date, int currencyId,
                               int baseCurrencyId, double rate, double amount);

// Whether the partner (CONTACTS.AUTOINC) collects taxes; false when there is no such partner.
bool IsPartnerTaxCollector(TDatabase& db, int partnerId);

// The partner kind the amount suggests while no partner is chosen: 0 above 0, 1 below; none at 0.
std::optional<int> CashPartnerKindForAmount(double amount);
