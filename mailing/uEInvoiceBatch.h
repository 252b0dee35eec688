#pragma once
// The batch e-invoice file of one company bank account: the sales invoices of a period that go by
// the e-invoice channel (ECONDITION 1 or 2), in the bank account's currency, of customers served
// through that bank (or not yet assigned one), each with its customer's earlier debt, written as one
// Estonian e-invoice 1.11 file.
//
// The earlier debt is the customer's debt in the bank's currency strictly before the invoice's
// transaction date (e-invoiced live invoices only, archives included); only the customer's first
// invoice of the file carries it. What is to pay is that debt plus the invoice's total less what was
// paid in cash on it, as in the one-invoice file.

#include "documents/sales/uEInvoice.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <functional>
#include <vector>

class TDatabase;
class TXmlDocument;

namespace EInvoiceBatchText {
inline const char* const SelectBank = "Please select the bank";
inline const char* const NoBic = "In the Bank window, please enter BIC/SWIFT code.";
inline const char* const NoCustomerBank =
    "Warning! There is no bank information available to use on the e-invoice for the customer.";
inline const char* const SelectCustomerBank = "Please select bank to the customer card.";
inline const char* const NoReference = "At least one invoice has no reference number.";
inline const char* const ResaveInvoice = "Please re-save the invoice.";
inline const char* const Saved = "The file %s was saved to desktop";
} // namespace EInvoiceBatchText

struct TEInvoiceBatchRow {
    int Id = 0;
    int PartnerId = 0;
    int CustomerBankId = 0;
    double BalanceDue = 0; // debt + total - cash payment
    TEInvoice Invoice;     // DebtBalance: the earlier debt (first invoice of the customer only)
};

enum class TEInvoiceBatchRefusal {
    None,
    NoBank,         // no bank chosen, or no such active bank
    NoBic,          // the bank has no BIC
    NoCustomerBank, // a customer has no e-invoice bank (CustomerId names it)
};

struct TEInvoiceBatch {
    TEInvoiceBatchRefusal Refusal = TEInvoiceBatchRefusal::None;
    int CustomerId = 0;
    QString BankName, BankAccount, Bic; // account and BIC without blanks
    int CurrencyId = 0;
    std::vector<TEInvoiceBatchRow> Rows; // by transaction date
    int FirstWithoutReference = 0;       // the first invoice without a reference number, 0 for none
};

// The selection of a period (document dates, both included) for a bank (BANK.ID), with the debts
// and the company's values. Reads in one read transaction.
TEInvoiceBatch SelectEInvoiceBatch(TDatabase& db, TDateTime from, TDateTime to, int bankId);

// The footer sums of the preview: totals, debts and what is to pay, each summed in cents.
struct TEInvoiceBatchSums {
    double TotalSum = 0, Debt = 0, BalanceDue = 0;
    int Count = 0;
};
TEInvoiceBatchSums EInvoiceBatchSums(const TEInvoiceBatch& batch);

// The file's name: bank name + "_e-arved_" + company name, made ASCII and file-safe, with ".xml".
QString EInvoiceBatchFileName(const QString& bankName, const QString& companyName);

// The document of the batch (refused with EInOutError while an invoice has no reference number).
void BuildEInvoiceBatch(TXmlDocument& document, const TEInvoiceBatch& batch, TDateTime today,
                        const std::function<QString()>& newId,
                        const std::function<QString(const QString&)>& translate);
// Builds the document and writes it into the folder (compact: the declaration and the root on two
// lines, UTF-8 without BOM), replacing a file of that name. Answers the file's name.
QString WriteEInvoiceBatch(const TEInvoiceBatch& batch, const QString& folder, TDateTime today,
                           const std::function<QString()>& newId,
                           const std::function<QString(const QString&)>& translate);
