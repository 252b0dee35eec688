#pragma once
// The company's own bank accounts (BANK): the card's checks in their order, the write of its row,
// the delete from the list and the values its fields take. Row 1 is never deleted. Up to three
// accounts of one currency are printed on invoices, and only accounts of a base currency (on the
// euro date or the day before) that are active; in Estonia the GL account must be a cash account of
// the cash-flow layout. An account's currency stays once a payment uses it.

#include "ledger/uDeleteRecords.h"

#include <QString>
#include <QStringList>
#include <functional>

class TDatabase;

// The card's and the list's texts (untranslated, section "Banks").
inline const char* const BankRequiredText = "Some of the required fields are still empty. Can not save";
inline const char* const BankIncorrectNumberText = "Incorrect number:";
inline const char* const BankPaymentNrCaption = "Number of next payment order:";
inline const char* const BankAccountMissingText = "Please select account to save";
inline const char* const BankCurrencyMissingText = "Please select currency to save";
inline const char* const BankCashAccountText = "You can only use cash account for the account selection";
inline const char* const BankTakenText =
    "The bank with the same name, currency and account number already exists. Can not save";
inline const char* const BankPrintLimitText = "For printing on invoice you can select up to 3 banks";
inline const char* const BankCurrencyLockedText =
    "The currency cannot be changed, as payments use the bank account. Can not save";
inline const char* const BankDeletedText = "The bank account was deleted by another user";
inline const char* const NoBanksToEditText = "No bank accounts found to edit";
inline const char* const NoBanksToDeleteText = "No bank accounts found to delete";
inline const char* const BankDeleteQuestion = "Are you sure you want to delete selected bank account?";

inline constexpr int BankPrintLimit = 3;

// The card's fields (BANK columns).
struct TBankValues {
    int Id = 0; // 0 for a new account
    QString BankName, AccountNr, Iban, BicSwift, Description;
    int AccountId = 0;  // 0: none chosen
    int CurrencyId = 0; // 0: none chosen
    bool Printed = false;
    bool Active = true;
    QString PaymentNr = QStringLiteral("1"); // the payment-order number as typed
};

// What the checks need of the installation: its country code and the codes of the base currencies
// on the euro date and the day before (the currencies whose accounts may be printed).
struct TBankRules {
    QString CountryCode;
    QStringList PrintableCurrencyCodes;
};

// The account's row as the card edits it; raises EDatabaseError (BankDeletedText) when gone.
TBankValues LoadBank(TDatabase& database, int id);

enum class TBankField { None, BankName, AccountNr, PaymentNr, Account, Currency, Printed };
struct TBankRefusal {
    QString Text; // untranslated; empty: the values may be saved
    TBankField Field = TBankField::None;
    QString Suffix = {}; // put after the translated text (the label the incorrect-number refusal names)
};

// Whether the currency's accounts may be printed on invoices.
bool IsPrintableCurrency(TDatabase& database, int currencyId, const TBankRules& rules);
// Whether a payment uses the account (its currency then stays).
bool BankCurrencyLocked(TDatabase& database, int bankId);

// The card's checks in their order: bank name, account number, payment-order number, GL account,
// currency, the cash account in Estonia, the currency of an account payments use, no other account
// of the same name, currency and number (trimmed, compared exactly), and at most BankPrintLimit
// printed accounts of the currency.
TBankRefusal CheckBank(TDatabase& database, const TBankValues& values, const TBankRules& rules);

// Writes the account (a new row or the row values.Id) in one transaction that holds the write lock of
// BANK (after the payments' lock, which the currency check reads) from before its checks (CheckBank
// again). An inactive account or one of a currency that is not printable is not printed; the
// payment-order number is PaymentOrderNumberOfText of the text; EXPORTID 0. Returns the row's ID.
// Raises EDatabaseError with the refusal's text; nothing is written then.
int SaveBank(TDatabase& database, const TBankValues& values, const TBankRules& rules);

// The list's Delete: row 1 is never deleted (Declined, nothing asked); otherwise the code-list delete
// of bank accounts (payments, archived ones too, then customers printing it; then confirm()).
TDeleteResult DeleteBank(TDatabase& database, int id, const std::function<bool()>& confirm);

// ---- What the card's fields take ----

// The bank name as accepted: every apostrophe a blank.
QString BankNameOfText(const QString& text);
// The description without its empty and blank lines.
QString BankDescriptionOfText(const QString& text);
// The payment-order number: a whole number of 1 or more; 1 for anything else.
qint64 PaymentOrderNumberOfText(const QString& text);
