#pragma once
// What the invoice header's editors compute while an invoice is edited: the customer's address and
// values, the due date, the reference number of a customer's base, the rate edit's state, the
// immediate payment's amount, the payment types of a currency, and the texts the number and date
// fields take.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

class TDatabase;

inline const char* const InvalidDateText = "Invalid date";
inline const char* const DateNotInYearText = "Selected date is not in the active financial year";
inline const char* const DateNotInYearSaveText =
    "Selected date is not in the active financial year. Can not save";
inline const char* const DealDateNotInYearSaveText =
    "Selected transaction date is not in the active financial year. Can not save";
inline const char* const CheckFinancialYearsText = "Please check the settings in Company>Financial Years";

// The customer's values the invoice takes.
struct THeaderPartner {
    int Id = 1;
    QString Name; // Company
    QString Address1, Address2, Zip, City, State, CountryName;
    int CountryId = 0;
    QVariant Interest;   // Custom9
    QVariant CurrencyId; // Custom3_id
    QVariant PaymentTermDays;
    QString ReferenceBase;
};

// The customer (CONTACTS row) with its country's name; Id 1 (no partner) when it is not there.
THeaderPartner LoadHeaderPartner(TDatabase& database, int partnerId);

// The invoice's address: "Address1 Address2", "ZIP City State" and, only for a customer of another
// country than the company's, the country's name; each line ends with CR LF.
QString PartnerAddressText(const THeaderPartner& partner, int companyCountryId);

// The due date: the document date plus the customer's payment term, or plus the setting
// "default-deadline" (not a number: 0) when the customer has no term.
TDateTime InvoiceDueDate(TDateTime docDate, const QVariant& customerTerm, const QString& defaultDeadline);

// The invoice's reference number of a customer's reference base: the base with its check digit.
QString ReferenceOfBase(const QString& base);

// The rate edit while a currency is chosen.
enum class TRateEdit {
    Editable, // a foreign currency the user may rate
    Locked,   // base currency (rate 1) or a saved invoice settled by other payments
    Untouched // a saved invoice shown, not edited: nothing changes
};
struct TRateState {
    TRateEdit Edit = TRateEdit::Untouched;
    bool RateIsOne = false; // CURRENCYRATE := 1
};
// paid: the invoice's paid amount (null when empty); cashPayment its immediate payment.
TRateState DecideRateEdit(bool baseCurrency, bool newDocument, bool editing, const QVariant& paid,
                          double cashPayment);

// The immediate payment's amount when a payment type is chosen: the amount due, none for 0 and 1.
double CashPaymentOfType(int cashId, double amountDue);

// The payment types of the immediate payment in the currency of the parameter :CURRENCYID.
QString CashListSql();

// A number of the lower and totals panels as typed (ReadTypedNumber): blank text, or a number above
// the limit (by absolute value when absolute), gives 0; text that is no number gives none, for its
// editor to refuse (it is never read as 0).
std::optional<double> PanelNumberOfText(const QString& text, bool absolute);

// The invoice number as typed: every apostrophe becomes a blank.
QString InvoiceNumberOfText(const QString& text);

// A date typed into a header date: false for a text that is not a date (date := today); an empty
// text is today.
bool HeaderDateOfText(const QString& text, TDateTime today, TDateTime& date);
