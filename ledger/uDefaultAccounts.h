#pragma once
// The eleven default accounts of the default accounts window: USERSETTINGS rows
// "default-accounts-N" holding an account's ID as text. A valid set names an account in every key
// (not empty, "0" or the reserved "1") and no money account (one whose cash-flow line has the NR
// " RAHA"). The eleven writes commit together, under the settings' write claim, so two workstations'
// sets are stored one after the other, each whole.

#include <QString>
#include <QStringList>
#include <array>

class TDatabase;

// The keys in the window's order (its buffer fields F1, F2, F3, F5 ... F12).
inline constexpr std::array<const char*, 11> DefaultAccountKeys = {
    "default-accounts-1",  "default-accounts-2",  "default-accounts-14", "default-accounts-5",
    "default-accounts-6",  "default-accounts-7",  "default-accounts-8",  "default-accounts-9",
    "default-accounts-10", "default-accounts-11", "default-accounts-12"};

inline const char* const DefaultAccountsIncompleteText = "Please select all accounts to continue";
inline const char* const DefaultAccountsMoneyText = "Vaikimisi konteeringutes ei tohi kasutada rahakontosid";
inline const char* const DefaultAccountsCheckFailedText = "The accounts could not be checked: %1";

// The eleven values in key order; a missing key reads "0".
QStringList LoadDefaultAccounts(TDatabase& database);

// Whether one of the ids is a money account. Raises EDatabaseError when the query fails.
bool HasMoneyAccount(TDatabase& database, const QStringList& ids);

// The refusal of the set (untranslated; the check failure carries the engine's text as %1), empty
// when it may be saved. A failing money-account query refuses the set.
QString CheckDefaultAccounts(TDatabase& database, const QStringList& values);

// The eleven keys in one transaction; raises when the set is refused by CheckDefaultAccounts.
void SaveDefaultAccounts(TDatabase& database, const QStringList& values);

// The lookup's accounts (index in key order) as an SQL condition on ACCOUNTS; cppaId 0 when the
// current-period profit account is not known. The vendor prepayment lookup offers what the customer
// prepayment lookup does.
QString DefaultAccountLookupFilter(int index, int cppaId);
