#pragma once
// Figures of the two profit accounts, which carry no posted balance: the current-period profit
// account (setting "cppa") and the previous-period profit account ("pppa") take their figures from
// the revenue (TYPEID 2) and cost (TYPEID 3) accounts.
//
// In Estonia entries dated before the euro changeover date X hold their base amounts in kroons,
// later ones in euros; entries in euros at rate 1 before X hold euro amounts, and archive entries
// carry rate -1. The windows choose the entries so that a sum across X counts each amount once in
// the currency asked for. Elsewhere the date window is plain.
//
// The profit accounts' codes are read from the settings and the chart of accounts on every call,
// so a change of either setting (on this workstation or another) or of the account's code counts
// at once.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class TDatabase;

struct TProfitRules {
    // The installation's country: "EE" switches the changeover windows on.
    QString Country;
    // X, the first day of the euro.
    TDateTime EuroDate = 0;
    // The base currency's code on a date ("EEK" before X, "EUR" from it in Estonia).
    std::function<QString(TDateTime)> BaseCurrencyCode;
    // Told every statement before it runs, with its parameter values in order.
    std::function<void(const QString& sql, const QVariantList& params)> OnStatement;
};

// The rules of this installation (the localization's country, euro date and base currencies).
TProfitRules InstallationProfitRules();

struct TProfitAccountCodes {
    QString Current;  // cppa
    QString Previous; // pppa
};
// The codes of the accounts the two settings name; empty when a setting or its account is missing.
TProfitAccountCodes ReadProfitAccountCodes(TDatabase& db);

// The date that stands for a window open at its start.
TDateTime OpenWindowStart();

// The profit of the revenue and cost accounts, or a turnover, over [d1, d2] (kind 6: [d1, d2)), in
// the base currency or in document currency currencyId, for one division (0: all).
//   1, 7, 8  profit (credit - debit), 0 when debit and credit print alike to 15 digits
//   2, 3     total debit, total credit
//   4, 5     debit, credit of the previous-period profit account's own postings only
//   6        profit with d2 excluded
//   other    0
// For the previous-period profit account kinds 1 to 3, 7 and 8 widen the window to everything up to
// the end of the period before the one holding d1, and every kind adds the account's own postings.
double GetAccountBalance(TDatabase& db, const TProfitRules& rules, const QString& accountCode, int divisionId,
                         TDateTime d1, TDateTime d2, int kind, int currencyId);

// One figure asked of GetAccountBalances: an account's code and the kind of figure.
struct TAccountBalanceAsk {
    QString Code;
    int Kind = 1;
};
// The figures by code and kind.
using TAccountBalances = std::map<std::pair<QString, int>, double>;

// GetAccountBalance's figures for several accounts and kinds over one window, each equal to its own
// call: asks that need the same sums share one statement (revenue and cost summed side by side), and the
// settings, currencies and periods are read once, so a report asks for all its accounts at the cost
// of a single one.
TAccountBalances GetAccountBalances(TDatabase& db, const TProfitRules& rules,
                                    const std::vector<TAccountBalanceAsk>& asks, int divisionId, TDateTime d1,
                                    TDateTime d2, int currencyId);

// The profit of the period holding the date (current-period profit account) or of everything before
// that period (previous-period profit account); 0 for any other account, the empty date or a date
// in no period.
double GetPeriodsResult(TDatabase& db, const TProfitRules& rules, const QString& accountCode, TDateTime date);
