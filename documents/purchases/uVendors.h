#pragma once
// Vendors and tax accounts (CONTACTS rows of relation type 1; ISTAXCOLLECTOR tells a tax account):
// the card's checks in their order, the write of its row, the delete from the list, the values its
// fields take and the reference's check digit. Row 1 is the "no partner" row: never deleted. A
// vendor's code and name are unique among the rows of relation type 1 only (customers do not count);
// codes compare as every code of the program (trailing blanks and letter case aside), names exactly.
// A tax account's GL purchase account belongs to it alone; vendors may share theirs with each other.

#include "ledger/uDeleteRecords.h"

#include <QString>
#include <QVariant>
#include <functional>

class TDatabase;
struct THttpSettings;

// The card's refusals (untranslated, section "Vendor").
inline const char* const VendorAccountMissingText = "GL Purchase Account not set. Can not save";
inline const char* const VendorPrepaymentMissingText = "Prepayment Account not set. Can not save";
inline const char* const VendorCurrencyMissingText = "Currency not set. Can not save";
inline const char* const VendorCountryMissingText = "Please select country";
inline const char* const VendorCodeEmptyText = "Please enter vendor code";
inline const char* const TaxAccountCodeEmptyText = "Please enter tax account code";
inline const char* const VendorNameEmptyText = "Please enter vendor name";
inline const char* const TaxAccountNameEmptyText = "Please enter tax account name";
inline const char* const TaxPaydayEmptyText = "Please enter the payday on next month";
inline const char* const TaxAccountSameAccountsText =
    "For tax accounts, please use different accounts for GL purchase account and prepayment account";
inline const char* const VendorAccountInUseText = "As the account is already in use with another vendor or "
                                                  "tax account, you cannot select it. Please select another "
                                                  "account";
inline const char* const VendorTypeLockedText =
    "You cannot change the type as the vendor has bills or prepayments";
inline const char* const VendorTakenText = "Vendor with the same name or code already exists. Can not save";
inline const char* const TaxAccountTakenText =
    "Tax account with the same name or code already exists. Can not save";
inline const char* const VendorDeletedText = "The vendor was deleted by another user";
inline const char* const NoVendorsToEditText = "No vendors found to edit";

// The card's fields (CONTACTS columns). A null QVariant is a field left empty.
struct TVendorValues {
    int Id = 0; // AutoInc; 0 for a new vendor
    bool TaxAccount = false;
    QString Code, Name, Contact, Address1, Address2, City, Zip, State;
    QVariant CountryId;
    QString Phone, Phone2, Fax, Email, Homepage;
    QVariant AccountId, PrepaymentAccountId, CreditLimit, PaymentTermDays, Interest, CurrencyId, GroupId;
    QString BusinessNo, VatReg, BankAccount, ReferenceNr;
};

// The partner's row as the card edits it; raises EDatabaseError (VendorDeletedText) when gone.
TVendorValues LoadVendor(TDatabase& database, int id);

// Which field (and so which page) a refusal puts the cursor in.
enum class TVendorField { None, Code, Name, PaymentTerm, Account };
struct TVendorRefusal {
    QString Text; // empty: the values may be saved
    TVendorField Field = TVendorField::None;
};

// The card's checks in their order: GL purchase account, prepayment account, currency, country,
// code, name; for a tax account the payday and two different accounts; the GL purchase account not
// held by another row of relation type 1 that it may not share (a vendor's by no tax account, a tax
// account's by no one); for an edit whose type changed (wasTaxAccount is the type the card was shown
// with) no bills and no prepayment lines of the partner; no other row of relation type 1 with the
// code or the name.
TVendorRefusal CheckVendor(TDatabase& database, const TVendorValues& values, bool wasTaxAccount);

// The GL purchase account check alone (the card runs it as the account selector is left).
bool VendorAccountTaken(TDatabase& database, const TVendorValues& values);

// Writes the vendor (a new row or the row values.Id) with relation type 1, in one transaction that
// holds the write lock of CONTACTS (after the bills' and payments' lock, which the type check reads)
// from before its checks (CheckVendor again). A tax account's Business ID and Tax ID are stored
// null. Returns the row's AutoInc. Raises EDatabaseError with the refusal's text (a check, a text
// longer than its column, VendorDeletedText for a row that is gone); nothing is written then.
int SaveVendor(TDatabase& database, const TVendorValues& values, bool wasTaxAccount);

// The list's Delete: row 1 is never deleted (Declined, nothing asked); otherwise the code-list
// delete of vendors (its uses, archives included, then confirm()). vatAccountCode is the code of the
// system's own VAT tax account (upper case; empty: none).
TDeleteResult DeleteVendor(TDatabase& database, int id, const QString& vatAccountCode,
                           const std::function<bool()>& confirm);

// Whether a journal entry flagged as a tax entry is posted to the account (the tax account's GL
// purchase account then stays).
bool AccountHasTaxEntries(TDatabase& database, int accountId);

// ---- What the card's fields take ----

// A tax account's payday on the next month: a whole number from 1 to 31; 1 for any other text.
int TaxPaydayOfText(const QString& text);
// A vendor's payment term: a whole number from 0 to 100000000; null for any other text.
QVariant VendorPaymentTermOfText(const QString& text);

// Whether an Estonian reference number holds: digits only, at least two, the last the check digit of
// the ones before it (weights 7, 3, 1 from the right; the distance of the sum up to a multiple of 10).
bool IsValidEstonianReference(const QString& reference);

// ---- The company search ----

// The company-information page template, fetched from the address (CreditInfoFetchAddress of
// documents/sales/uCustomers.h) with the settings; empty when it cannot be had.
QString FetchCreditInfoTemplate(const QString& address, const THttpSettings& settings);
