#pragma once
// The e-invoice file of one stored sales invoice: the Estonian e-invoice XML, version 1.11 (root
// E_Invoice, one invoice per file), with the company's, the customer's and the customer's chosen
// company bank account's values. A file needs the invoice's reference number and a chosen bank with
// a BIC; without them no file is written and the refusal says which is missing.
//
// Reading (ReadEInvoice) and writing (BuildEInvoice) are apart, so that the element tree is a pure
// function of the values, the day and the ids it is given.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <functional>
#include <vector>

class QDateTime;
class QVariant;
class TDatabase;
class TXmlDocument;

namespace EInvoiceText {
// The refusals and the question (translated with the invoice window's name; the parts joined by a
// carriage return).
inline const char* const NoReference = "Reference number usage is required on e-invoices.";
inline const char* const ResaveInvoice = "Please re-save the invoice.";
inline const char* const NoCustomerBank =
    "Warning! There is no bank information available to use on the e-invoice for the selected customer.";
inline const char* const SelectCustomerBank = "Please select bank to the customer card.";
inline const char* const NoBic = "In the Bank window, please enter BIC/SWIFT code.";
inline const char* const DateQuestion = "Invoice date is:";
inline const char* const SaveAnyway = "Would you like to save it anyway?";
// %s: the file's name without its folder.
inline const char* const Saved = "The file %s was saved to desktop";
// The words of PaymentDescription (translated) and the file name.
inline const char* const DebitWords = "Arve nr";
inline const char* const CreditWords = "Kreeditarve nr";
inline const char* const InvoiceNo = "Invoice No.";
} // namespace EInvoiceText

struct TEInvoiceLine {
    QString Description;
    QString Unit; // the item's unit
    double Quantity = 0;
    double Price = 0;
    double Sum = 0; // LSUM
    // The line's part of its rate's VAT (StoredInvoiceLineVat), so that the lines add up to the
    // invoice's VAT.
    double Vat = 0;
    int TaxType = 0;    // TAXES.TAXTYPEID of the line's VAT code
    double VatRate = 0; // TAXES.TAX
};

// The values of the file.
struct TEInvoice {
    // The company (settings company-name, company-regnr, company-vatcode, company-invoiceuser).
    QString CompanyName;
    QString CompanyRegNr;
    QString CompanyVatCode;
    QString InvoiceUser;
    // The customer: Company, BusinessNo, Bank1 (its own account).
    QString CustomerName;
    QString CustomerRegNr;
    QString CustomerAccount;
    // The company bank account chosen on the customer's card (BANK), as stored.
    QString BankAccount;
    QString Bic;
    // The invoice.
    QString BillNr;
    QString ReferenceNr;
    QString SourceDocNr;
    QString CurrencyCode;
    QString Comment1; // COMMENT1MEMO
    QString Comment2; // COMMENT2MEMO
    TDateTime DocDate = 0;
    TDateTime DueDate = 0;
    TDateTime TransDate = 0;
    double Fine = 0;
    double TotalSum = 0;
    double CashPayment = 0;
    // The customer's debt balance at the transaction date without this invoice (the printing's
    // DebtBalanceSum).
    double DebtBalance = 0;
    int ECondition = 0;               // 1 sent as an e-invoice, 2 with presentment
    std::vector<TEInvoiceLine> Lines; // in line order
};

// What a batch file writes differently from the one-invoice file.
struct TEInvoiceOptions {
    // "presentment" by ECondition ("YES" for 2, "NO" for 1, no attribute otherwise); else always "YES".
    bool PresentmentByCondition = false;
    // InvoiceDeliverer with the invoice user (when there is one).
    bool Deliverer = true;
    // Balance/BalanceDate: the due date, else the transaction date.
    bool BalanceAtDueDate = false;
    // PaymentDescription: "Arve nr" when the amount to pay (debt + total - cash payment) is above 0,
    // "Kreeditarve nr" otherwise; else by the invoice total (DEB or CRE).
    bool DescriptionByAmountDue = false;
};

// The options of the batch file.
TEInvoiceOptions EInvoiceBatchOptions();

enum class TEInvoiceRefusal {
    None,
    NoReference,    // REFERENCENR empty
    NoCustomerBank, // no customer, or its CustomerBankID less than 1 or naming no BANK row
    NoBic,          // the bank's BIC_SWIFT empty (blanks removed)
};

struct TEInvoiceRead {
    TEInvoiceRefusal Refusal = TEInvoiceRefusal::None;
    int CustomerId = 0;
    TEInvoice Invoice; // complete only without a refusal (the debt balance left 0)
};

// The lines of a stored invoice by HIDENLINENO, with their item's unit and their VAT code's type
// and rate. Only lines whose item and VAT code exist unless keepAll: then a line without an item has
// no unit and one without a VAT code no VAT (tax type 0).
std::vector<TEInvoiceLine> ReadEInvoiceLines(TDatabase& db, int invoiceId, bool keepAll);

// Reads the stored invoice, its lines (those whose item and VAT code exist, by HIDENLINENO), its
// customer, the customer's bank and the company settings, refusing in the order reference, bank,
// BIC. Raises EDatabaseFailure when the invoice is not stored.
TEInvoiceRead ReadEInvoice(TDatabase& db, int invoiceId);

// A stored date (its first ten characters) as a day; 0 for none. A memo column's text, whichever engine
// stored it (text on one, bytes on the other).
TDateTime EInvoiceStoredDate(const QVariant& stored);
QString EInvoiceStoredText(const QVariant& stored);

// "DEB" for a total above 0, else "CRE" (a total of 0 included).
bool IsEInvoiceDebit(double totalSum);
// The VAT id of a tax type: 1, 3 and 6 "TAX", 2 "TAXEX", 5 "NOTTAX", any other none (empty).
QString EInvoiceVatId(int taxType);
// An id: the time as yymmddhhnnsszzz (15 digits) and the number 0..999 in four digits.
QString NewEInvoiceId(const QDateTime& at, int random);
// A fresh id of the current time and a random number.
QString NewEInvoiceId();
// The text with every blank removed.
QString EInvoiceNoBlanks(const QString& text);
// What is to pay: debt balance + total - cash payment, in cents.
double EInvoiceAmountDue(const TEInvoice& invoice);
// What PaymentTotalSum and TotalAmount carry: |debt balance + total - cash payment|.
double EInvoicePaymentTotal(const TEInvoice& invoice);

// Builds the document of the invoice. today is the header's date; newId gives each id
// (FileId, invoiceId, invoiceGlobUniqId in that order); translate the PaymentDescription words.
// Raises EInOutError when a value holds a character XML cannot carry.
void BuildEInvoice(TXmlDocument& document, const TEInvoice& invoice, TDateTime today,
                   const std::function<QString()>& newId,
                   const std::function<QString(const QString&)>& translate);
// The same for several invoices in their order under one header and footer: the footer counts them
// and carries the sum of what is to pay (EInvoiceAmountDue, with its sign). Every id of the file is
// unique (an id newId repeats is asked for again).
void BuildEInvoices(TXmlDocument& document, const std::vector<TEInvoice>& invoices, TDateTime today,
                    const std::function<QString()>& newId,
                    const std::function<QString(const QString&)>& translate, const TEInvoiceOptions& options);

// The file's name: name + ", " + "Invoice No." (translated unless the report language is "EN") + " " +
// number, with \ / : * ? " < > | and & made blanks, blanks made "_", õ ä ö ü (and capitals) made
// o a o u, every "." and "," removed, and ".xml" appended. It never leaves its folder.
QString EInvoiceFileName(const QString& name, const QString& number, const QString& reportLanguage,
                         const std::function<QString(const QString&)>& translate);
