#pragma once
// Payment types (CASH): cash desks (type 1, with the numbers of their next receipt and expense
// orders), the types invoices (2) and bills (3) offer for payment on the spot, and the pseudo cash
// accounts of equalizations (4). The card's checks in their order, the write of its row, the delete
// from the list. Row 1 is never deleted. A name is unique within its currency (trimmed); a type's
// currency stays once a payment uses it; a counter is a whole number.

#include "ledger/uDeleteRecords.h"

#include <QString>
#include <functional>

class TDatabase;

// The card's and the list's texts (untranslated, section "PaymentType").
inline const char* const PaymentTypeRequiredText =
    "Some of the required fields are still empty. Can not save";
inline const char* const PaymentTypeCounterText = "can be used only numeric values";
inline const char* const PaymentTypeIncomingCaption = "sissetuleku number";
inline const char* const PaymentTypeOutgoingCaption = "väljamineku number";
inline const char* const PaymentTypeAccountMissingText = "Please select account to save";
inline const char* const PaymentTypeTakenText =
    "Payment type with the same name and currency already exists. Can not save";
inline const char* const PaymentTypeCurrencyLockedText =
    "The currency cannot be changed, as payments use the payment type. Can not save";
inline const char* const PaymentTypeDeletedText = "The payment type was deleted by another user";
inline const char* const NoPaymentTypesToEditText = "No payment types found to edit";
inline const char* const NoPaymentTypesToDeleteText = "No payment types found to delete";
inline const char* const PaymentTypeDeleteQuestion = "Are you sure you want to delete selected payment type?";

// The four kinds and their captions (untranslated).
inline const char* const PaymentTypeCaptions[] = {"Cash Journal Payment", "Invoice Payment", "Bill Payment",
                                                  "Equalization Payment"};
// The caption of a CASHTYPE (1 to 4); empty for any other.
QString PaymentTypeCaption(int type);

// The card's fields (CASH columns).
struct TPaymentTypeValues {
    int Id = 0; // 0 for a new type
    QString Name;
    int Type = 1;
    QString IncomingNr, OutgoingNr; // as typed; empty counts as 0
    int AccountId = 0;              // 0: none chosen
    int CurrencyId = 0;             // 0: stored as 1
    bool Active = true;
};

// The type's row as the card edits it; raises EDatabaseError (PaymentTypeDeletedText) when gone.
TPaymentTypeValues LoadPaymentType(TDatabase& database, int id);

enum class TPaymentTypeField { None, Name, Incoming, Outgoing, Account, Currency };
struct TPaymentTypeRefusal {
    QString Text; // untranslated; empty: the values may be saved
    TPaymentTypeField Field = TPaymentTypeField::None;
    QString Caption = {}; // the counter refusal's field caption
};

// Whether a payment uses the type (its currency then stays; archived payments do not count).
bool PaymentTypeCurrencyLocked(TDatabase& database, int id);

// The card's checks in their order: the name, each counter a whole number (an empty one is 0), an
// account, the currency of a type payments use unchanged, and no other type of the same trimmed name
// in the currency.
TPaymentTypeRefusal CheckPaymentType(TDatabase& database, const TPaymentTypeValues& values);

// Writes the type (a new row or the row values.Id) in one transaction that holds the write lock of
// CASH (after the payments' lock, which the currency check reads) from before its checks
// (CheckPaymentType again); the name with its apostrophes blanked, a currency 0 as 1. Returns the
// row's ID. Raises EDatabaseError with the refusal's text; nothing is written then.
int SavePaymentType(TDatabase& database, const TPaymentTypeValues& values);

// The list's Delete: row 1 is never deleted (Declined, nothing asked); otherwise the code-list delete
// of payment types (bills, invoices and payments, archived ones too; then confirm()).
TDeleteResult DeletePaymentType(TDatabase& database, int id, const std::function<bool()>& confirm);

// The name as accepted: every apostrophe a blank.
QString PaymentTypeNameOfText(const QString& text);
