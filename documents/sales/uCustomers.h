#pragma once
// Customers (CONTACTS rows of relation type 0): the card's checks, the write of its row, the delete
// from the list, the values its fields take, the invoice layout choice, the name for the web search
// and the links the card opens. Row 1 is the "no partner" row: never deleted. Vendors live in the
// same table; a customer's code and name are unique among the customers only. Codes compare as the
// user reads them (trailing blanks and letter case aside, as every code of the program); names
// compare exactly.

#include "ledger/uDeleteRecords.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

class TDatabase;
struct TStandardInvoiceFormData;

inline constexpr int NoPartnerId = 1;

// The card's refusals (untranslated, section "Customer").
inline const char* const CustomerAccountMissingText = "GL Sales Account not set. Can not save";
inline const char* const CustomerPrepaymentMissingText = "Prepayment Account not set. Can not save";
inline const char* const CustomerCurrencyMissingText = "Currency not set. Can not save";
inline const char* const CustomerCountryMissingText = "Please select country";
inline const char* const CustomerCodeEmptyText = "Please enter customer code";
inline const char* const CustomerNameEmptyText = "Please enter customer name";
inline const char* const CustomerTakenText =
    "Customer with the same name or code already exists. Can not save";
inline const char* const CustomerDeletedText = "The customer was deleted by another user";
inline const char* const NoCustomersToEditText = "No customers found to edit";

// The card's fields (CONTACTS columns). A null QVariant is a field left empty.
struct TCustomerValues {
    int Id = 0; // AutoInc; 0 for a new customer
    QString Code, Name, Contact, Address1, Address2, City, Zip, State;
    QVariant CountryId;
    QString Phone, Phone2, Fax, Email, Homepage;
    QVariant AccountId, PrepaymentAccountId, CreditLimit, PaymentTermDays, Interest, CurrencyId;
    QString BusinessNo, VatReg, BankAccount;
    int CustomerBankId = 0; // the company's bank account printed on the invoices; below 1 none
    QString InvoiceForm;    // as stored (see InvoiceFormToStore)
    QString ReferenceNr;
    QVariant GroupId;
    int DiscountType = 0; // 0 none, 1 absolute, 2 additional to the item's discount
    double DiscountRate = 0;
    bool ShowDebt = false; // Custom15 "X"
};

// The customer's row as the card edits it; raises EDatabaseError (CustomerDeletedText) when gone.
TCustomerValues LoadCustomer(TDatabase& database, int id);

// Which field a refusal puts the cursor in.
enum class TCustomerField { None, Code, Name };
struct TCustomerRefusal {
    QString Text; // empty: the values may be saved
    TCustomerField Field = TCustomerField::None;
};

// The card's checks in their order: receivable account, prepayment account, currency, country, code,
// name, and no other customer (relation type 0, not this row) with the code or the name.
TCustomerRefusal CheckCustomer(TDatabase& database, const TCustomerValues& values);

// Writes the customer (a new row or the row values.Id) with relation type 0, in one transaction
// that holds the write lock of CONTACTS from before its checks (CheckCustomer again); the rate is
// stored as 0 without a discount type; returns the row's AutoInc. Raises EDatabaseError with the
// refusal's text (a check, a text longer than its column, CustomerDeletedText for a row that is
// gone); nothing is written then.
int SaveCustomer(TDatabase& database, const TCustomerValues& values);

// The list's Delete: row 1 is never deleted (Declined, nothing asked); otherwise the code-list
// delete of customers (its uses, archives included, then confirm()).
TDeleteResult DeleteCustomer(TDatabase& database, int id, const std::function<bool()>& confirm);

// ---- What the card's fields take ----

// Payment term: a whole number from 0 to 100000000; null for any other text.
QVariant PaymentTermOfText(const QString& text);
// Interests % and credit limit: a number up to 100000000; null for any other text.
QVariant AmountOfText(const QString& text);
// Discount rate: not a number, above 100 or below 0 give 0; rounded to three decimals.
double DiscountRateOfText(const QString& text);
// The discount type as the list shows it (untranslated, section "Data"); 0 and null "No discount".
QString DiscountTypeText(const QVariant& type);
inline const char* const DiscountTypeTexts[] = {"No discount", "Absolute discount",
                                                "Additional discount to item discount"};

// ---- The invoice layout choice ----

struct TInvoiceFormItem {
    int Value = 0;
    QString Text;
    int Kind = 0; // 1 a standard layout of the program, 0 anything else
};
inline constexpr int GeneralInvoiceFormValue = 1000;
inline constexpr int MissingInvoiceFormValue = 9999;
inline const char* const GeneralInvoiceFormText = "Form from general settings";

// The choice's items: generalText (translated GeneralInvoiceFormText), the standard layouts of the
// country, then the report layout files ("*.rtm") of the company folder (value 500 + position).
QList<TInvoiceFormItem> InvoiceFormItems(const QString& generalText,
                                         const std::vector<TStandardInvoiceFormData>& standard,
                                         const QString& countryCode, const QString& companyFolder);

// The item the stored layout selects: empty the first, a whole number the item of that value (-1 for
// none), any other text the first item of that text (case ignored); a text no item has is added
// (value MissingInvoiceFormValue) and missing is set.
int SelectInvoiceForm(QList<TInvoiceFormItem>& items, const QString& stored, bool& missing);

// What Save stores for the selected item: empty for the first item or none selected, the value of a
// standard layout, the text of any other item.
QString InvoiceFormToStore(const QList<TInvoiceFormItem>& items, int selected);

// ---- The web search and the links ----

// The name without the first legal-form word ("FIE", "OÜ", "AS", "MTÜ", "OY", "TMI", "T:MI", "AY")
// found in it as a whole word, case ignored; that word is removed where it stands written exactly as
// listed, blanks left as they are; at most one word is tried.
QString StripLegalForm(const QString& name);

// The credit-information page's address template of the answer of its address (the text between
// "<url>" and "</url>"); empty when there is none.
QString CreditInfoTemplateOfAnswer(const QByteArray& answer);
// The address the template's answer is fetched from: https only (an http address is taken over
// https); empty for any other text.
QString CreditInfoFetchAddress(const QString& mainUrl, const QString& fileName);
// The page of the company: every "#QUERY#" of the template replaced by the encoded, trimmed, stripped
// name; empty unless the result is an http(s) address.
QString CreditInfoPage(const QString& pageTemplate, const QString& name);

// "mailto:" + the address; empty for an empty address.
QString MailLink(const QString& email);
// The web site: a text beginning with "http" as it stands, else "http://" + text; empty unless the
// result is an http(s) address with a host.
QString WebSiteLink(const QString& homepage);
// "callto:" + the number without blanks, "+372" put in front with the "Eesti" language table;
// empty for an empty number or one with other characters than "+" and digits.
QString PhoneLink(const QString& phone, const QString& languageTable);
// The schemes the card's links may open.
inline const QStringList CustomerLinkSchemes{QStringLiteral("mailto"), QStringLiteral("http"),
                                             QStringLiteral("https"), QStringLiteral("callto")};
