#pragma once
// What an invoice printout reads besides the invoice: the layout chosen for the customer, the
// print-settings record (company settings, bank block, discount and VAT hints, the customer's debt
// balance), the VAT summary and the file name of a saved PDF. The invoice window, bulk printing and
// the e-mail of one invoice prepare the same way, so nothing here needs the window.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <map>
#include <vector>

class TDatabase;
struct TStandardInvoiceFormData;

namespace InvoicePrintText {
inline const char* const InvoiceNo = "Invoice No.";
inline const char* const CreditInvoiceNo = "Credit Invoice No.";
inline const char* const NoBankForCurrency =
    "Warning! There is no bank information available to print on the "
    "invoice.\rPlease add the bank for EUR currency and activate "
    "\"Print on Invoice\" option";
inline const char* const NoBankForCustomer =
    "Warning! There is no bank information available to print on the "
    "invoice for the selected customer.\rPlease select bank to the "
    "customer card.";
inline const char* const NoEnglishBankInfo = "Warning! There is no bank info to print on the english "
                                             "invoice.\rPlease fill in bank info for english invoice in bank "
                                             "account details.";
inline const char* const LayoutNameRefused =
    "The invoice layout \"%1\" is not a layout file of the company folder. The standard layout is used.";
inline const char* const LayoutNotReadable =
    "The invoice layout \"%1\" cannot be read. The standard layout is used.";
} // namespace InvoicePrintText

// ---- Layout choice ----

// The layout to load and the report language it gives. A customer's INVOICEFORM, else the setting
// "default-arvekuju" (empty: "0"), holds a standard layout id or the name of a layout file in the
// company folder. Only a bare ".rtm" name is taken as such a file: a name with a folder part is
// refused (Warning set) and, like a missing file, gives the country's standard layout 0.
struct TInvoiceLayoutChoice {
    QString Path;
    QString ReportLanguage;
    bool Standard = true;
    // The country's standard layout 0, for a company file that cannot be read as a layout.
    QString FallbackPath;
    QString FallbackLanguage;
    QString Warning; // untranslated, "%1" standing for RefusedName
    QString RefusedName;
};
using TStandardInvoiceForms = std::function<TStandardInvoiceFormData(int id)>;
// The file of a standard layout in the program's folder: the entry's folder and its file name,
// with the extension of our layout files.
QString StandardInvoiceLayoutPath(const QString& programFolder, const TStandardInvoiceFormData& form);
bool IsBareLayoutFileName(const QString& name);
TInvoiceLayoutChoice ChooseInvoiceLayout(const QString& invoiceForm, const QString& defaultForm,
                                         const QString& countryCode, const QString& programFolder,
                                         const QString& companyFolder, const TStandardInvoiceForms& standard);

// ---- Small rules ----

// The date question of the print commands: the document date lies more than 14 whole days before or
// after today.
bool InvoiceDateNeedsQuestion(TDateTime docDate, TDateTime today);

// The three lines of bank information of an English layout, from the bank's description. A line
// break (CR LF, or LF alone as written on this system) ends a line unless nothing stood before it;
// the rest after the third line is left out; each line is trimmed. NoInfo: no line has text.
struct TBankInfoLines {
    QString Lines[3];
    bool NoInfo = true;
};
TBankInfoLines SplitBankInfo(const QString& text);

// "0" one tax code and no discount, "1" one tax code and a discount, "2" several tax codes and no
// discount, "3" several and a discount (none or one distinct tax code counts as one).
QString HasDiscountVAT(int distinctTaxCodes, bool anyDiscount);

// The largest number of decimals among the prices, scanned in order until it exceeds 7.
int PriceMaxDecimalCount(const std::vector<double>& prices);

// Whole days between the due date and the document date, never negative.
int DaysToDeadline(TDateTime deadline, TDateTime docDate);

// The file name of a saved PDF: name, ", ", the "Invoice No." text (translated unless the layout is
// English), a blank and the number; the characters a file name cannot hold become blanks, blanks
// become "_", o with tilde and a, o, u with umlaut lose their marks, "." and "," go, ".pdf" is added.
QString MakePdfFileName(const QString& name, const QString& number, const QString& invoiceNoText);

// The caption of the invoice number: a total of 0 or less is a credit invoice.
QString InvoiceNumberCaption(double total, const QString& billNr, const QString& invoiceNo,
                             const QString& creditInvoiceNo);

// The kroon amount of an invoice in euro (total / 15.6466) prints only on an invoice in the base
// currency while that currency is the kroon.
bool ShowsEekEuroAmount(bool invoiceInBaseCurrency, const QString& baseCurrencyCode);
double EekEuroAmount(double total);

// ---- Print data ----

struct TInvoicePrintHeader {
    int Id = 0;
    QString BillNr;
    int PartnerId = 0;
    int CurrencyId = 0;
    TDateTime DocDate = 0, TransDate = 0, Deadline = 0;
    double TotalSum = 0;
    double CashPayment = 0;
    int VatTaxBound = 0;
    // The customer: its bank (0 or less: none), whether its debt balance prints, its layout.
    int CustomerBankId = 0;
    QString ShowDebt;
    QString InvoiceForm;
    QString CustomerName;
};
// Raises EDatabaseFailure when the invoice is not stored.
TInvoicePrintHeader ReadInvoicePrintHeader(TDatabase& db, int invoiceId);

struct TInvoicePrintBank {
    QString Name, Account, Bban, Swift;
    int Id = 0;
};

// The print-settings record (memory table CompanyDataForInvoice, one row).
struct TInvoicePrintData {
    // Every USERSETTINGS row, by name in the order read; "default-footer" is "X" and "default-logo" the
    // company's logo file (both present whether stored or not).
    std::vector<std::pair<QString, QString>> Settings;
    TInvoicePrintBank Banks[3];
    QString BankInfo[3];
    QString Iban, BicSwift;
    QString ReportLanguage;
    QString HasDiscountVAT = QStringLiteral("0");
    int PriceMaxDecimalCount = 0;
    int DaysToDeadline = 0;
    QString ShowDebtBalance;
    double DebtBalanceSum = 0;
    // Warnings of the bank block, untranslated; each is shown and the preparation goes on.
    QStringList Warnings;

    QString Setting(const QString& name) const;
};

struct TInvoicePrintRequest {
    QString ReportLanguage;            // of the loaded layout
    QString CountryCode;               // the installation's country ("EE", "FI", "PL")
    QString CompanyFolder;             // where ilogo.* lies
    bool InvoiceInBaseCurrency = true; // on the transaction date
};

// The print-settings record of the invoice (bank block by report language, discount and VAT hint,
// days to the due date, logo, whether the debt balance prints). The debt balance and the price
// decimals are added by the caller (ComputeDebtBalance, PriceMaxDecimalCount) before it is written.
TInvoicePrintData PreparePrintData(TDatabase& db, const TInvoicePrintHeader& invoice,
                                   const TInvoicePrintRequest& request);
// The prices of the stored lines in print order (the line query).
std::vector<double> InvoiceLinePrices(TDatabase& db, int invoiceId);
// Writes the record as memory.CompanyDataForInvoice: its texts as wide as a setting's value
// (USERSETTINGS.VALUE), each kept whole; a longer one raises EDatabaseError naming the field.
void WritePrintSettings(TDatabase& db, const TInvoicePrintData& data);
inline const char* const InvoicePrintSettingsTable = "CompanyDataForInvoice";

// The lines of the printout (memory.iINVOICEDETAILS): the stored lines with their item's unit and the
// tax rate, in print order (ord); a line prints only when its item and its tax code exist. A line's
// LTAX is its part of its rate's VAT (StoredInvoiceLineVat) and its LTOTAL its net plus that, so that
// the lines add up to the VAT summary and the items plus VAT to the total.
void FillInvoicePrintLines(TDatabase& db, int invoiceId);
inline const char* const InvoicePrintLinesTable = "iINVOICEDETAILS";
// The line query of the printout over them (:invoice).
QString InvoiceLineQuerySql();

// The VAT summary (memory.iTAXSUM): one row per tax code of the invoice's lines, in descending
// order of rate, with the lines' net total and the VAT as the invoice computes it
// (StoredInvoiceVatRates: 0 for tax type 6 and unless VAT applies, VAT_TAX_BOUND 2); without lines
// one empty row. Answers the sum of the VAT.
struct TInvoiceVatRow {
    int TaxId = 0;
    QString Code, Name;
    double Rate = 0;
    int TaxTypeId = 0;
    double VatTotal = 0;
    double Summa = 0;
};
std::vector<TInvoiceVatRow> InvoiceVatSummary(TDatabase& db, int invoiceId, int vatTaxBound);
double FillVatSummary(TDatabase& db, int invoiceId, int vatTaxBound);
inline const char* const InvoiceVatSummaryTable = "iTAXSUM";
QString InvoiceVatSummarySql();

// The customer's open debt at the invoice's transaction date without the invoice's own unpaid
// amount, from the open items, invoices, receipts and prepayments with their archive copies. Show
// is false when the items are in another currency than the invoice's or in several.
struct TInvoiceDebtBalance {
    bool Show = true;
    double Sum = 0;
};
TInvoiceDebtBalance ComputeDebtBalance(TDatabase& db, const TInvoicePrintHeader& invoice);

// The debts ComputeDebtBalances gathers: up to and including the date (the printout) or strictly
// before it (the batch e-invoice file), of one customer or of all (0), with every live invoice or
// only those sent as e-invoices (ECONDITION > 0).
struct TDebtBalanceQuery {
    TDateTime Date = 0;
    bool BeforeDate = false;
    int PartnerId = 0;
    bool LiveEInvoicesOnly = false;
};
// A customer's debt in one currency: what was due, paid in cash on the invoices, and received.
struct TDebtSums {
    double Summa = 0, Cash = 0, Received = 0;
    double Balance() const { return Summa - Cash - Received; }
};
// The debts by customer and currency ({partner id, currency id}), each debt row rounded to cents.
std::map<std::pair<int, int>, TDebtSums> ComputeDebtBalances(TDatabase& db, const TDebtBalanceQuery& query);
