#pragma once
// The credit-transfer file (ISO 20022 customer credit-transfer initiation): the ticked payment orders of
// one own bank account as one file for the bank, pain.001.001.03 in Estonia and pain.001.001.02 in
// Finland. Each order is one payment information block holding one SEPA credit transfer.
//
// Nothing the message definition refuses is written (the Finnish file names the payee's bank, and an
// order whose payee bank is not known stops the run): names and address lines are cut to their
// element's size, an empty address line is left out, account numbers and the BIC lose their blanks and
// go upper case; an order whose amount is negative, a malformed BIC, an empty company or payee name
// stop the run instead. Only once the file is saved do exactly the written orders become sent and
// lose their tick, in one unit of work with the file: a failed save or a cancelled run changes no order
// and no existing file.

#include "bankfiles/uPaymentOrderList.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TDatabase;

namespace CreditTransferText {
inline const char* const ZeroTotal = "Amount to pay is zero. Can not create transaction file";
inline const char* const Failed = "Failed to create transaction file";
inline const char* const NoBic = "Can not create transaction file, bank account %s has no BIC/SWIFT code.";
inline const char* const EnterBic = "Please enter the BIC/SWIFT in Bank Account Details.";
inline const char* const BadBic =
    "Can not create transaction file, the BIC/SWIFT code of bank account %s is not valid.";
inline const char* const Because = "Failed to create transaction file, because";
inline const char* const BadReference = "reference number is not valid";
inline const char* const BadOwnAccount = "sender account number is not valid";
inline const char* const BadPayeeAccount = "recieving account number is not valid";
inline const char* const NegativeAmount = "the amount of the payment order is negative";
inline const char* const NoPayeeName = "the vendor of the payment order has no name";
inline const char* const NoCurrency = "the currency of the payment order has no code";
// %1 the payee, %2 what the order pays (its bills) or its number.
inline const char* const NoPayeeBic =
    "the bank (BIC/SWIFT) of the account of %1 is not known (%2). Please enter the BIC beside the account "
    "number on the vendor's card.";
inline const char* const NoVendor =
    "At least one of the payment orders is missing vendor, please correct this payment order.";
inline const char* const NoCompanyName =
    "Can not create transaction file, the company has no name. Please enter it in the company settings.";
inline const char* const Changed =
    "Failed to create transaction file, because payment order %1 has been changed or deleted by another "
    "user. Please check the list and try again.";
inline const char* const Created = "Transaction file created successfully";
inline const char* const Payment = "Payment";
inline const char* const Invoice = "Invoice";
inline const char* const Invoices = "Invoices";
// Translated under the payment window's name.
inline const char* const InvoiceNo = "Invoice No.";
inline const char* const BillNo = "Bill No.";
} // namespace CreditTransferText

// The longest payment description a file carries; a longer one goes to the user to shorten.
constexpr int CreditTransferDescriptionLimit = 110;

// 0 valid; 1 the reference number (when there is one) is not digits ending in their 7-3-1 check digit
// or is longer than a reference may be; 2 the own account number is no IBAN; 3 the payee's is none.
int CheckOrder(const QString& referenceNr, const QString& ownAccountNr, const QString& payeeAccountNr);
// The time as "yymmddhhnnsszzz" and the random number 0..999 in four digits: 19 digits.
QString MakeMessageId(const QDateTime& now, int random);
// The proposed file name: the company name cleaned for a file name, without blanks, at most 25
// characters, then " <Payment> yymmdd-n.<extension>" with the first n from 1 whose file is not yet in
// folder.
QString MakeFileName(const QString& companyName, const QString& paymentWord, const QDate& today,
                     const QString& folder, const QString& extension);
QString RemoveAmpersands(const QString& text);

// The words of a payment description, translated.
struct TDescriptionWords {
    QString Invoice = QLatin1String(CreditTransferText::Invoice);
    QString Invoices = QLatin1String(CreditTransferText::Invoices);
    QString InvoiceNo = QLatin1String(CreditTransferText::InvoiceNo);
    QString BillNo = QLatin1String(CreditTransferText::BillNo);
};
// "Invoice" or "Invoices" and the documents of the order's line descriptions, each without its
// "Invoice No." or "Bill No." and without a date in parentheses at its end: "Invoices 17, 18".
// Empty for no lines.
QString BuildDescription(const QStringList& lineDescriptions, const TDescriptionWords& words);

// The payee bank's BIC for the Finnish file: a BIC the vendor's bank account text holds beside the
// number (a word of 8 or 11 characters shaped as a BIC, of the IBAN's country), else the one the
// Finnish bank code of a Finnish IBAN names; empty when neither knows it.
QString PayeeBic(const QString& iban, const QString& vendorBankAccounts);
// The BIC of the Finnish bank an IBAN "FI.." is kept at, by its bank code; empty when unknown.
QString FinnishBicOfIban(const QString& iban);

// An address line: the three parts joined, ", " between two non-empty neighbours.
QString JoinAddressLine(const QString& address1, const QString& address2, const QString& city);

// What a file holds.
struct TCreditTransferOrder {
    int Id = 0;
    TDateTime Date = 0;
    int DocNo = 0;
    double Summa = 0;
    QString CurrencyCode;
    QString ReferenceNr;
    QString AccountNr;
    QString PayeeName;
    QString PayeeAddress; // joined and trimmed
    QString PayeeCountry; // two letters, upper case; empty when unknown
    QString PayeeBic;     // the payee's bank; the Finnish file needs it
    QString Description;
};
struct TCreditTransfer {
    QString CompanyName;
    QString CompanyAddress; // joined, not trimmed
    QString CompanyRegNr;
    QString Country; // the program's
    QString AccountNr;
    QString Bic;
    QString AccountCurrency;
    QString MessageId;
    QDateTime Created;
    std::vector<TCreditTransferOrder> Orders;
};
// The documents, UTF-8, the declaration line and the root element on one line.
QByteArray CreateFileEE(const TCreditTransfer& transfer); // pain.001.001.03
QByteArray CreateFileFI(const TCreditTransfer& transfer); // pain.001.001.02

// A run of "Create transaction".
struct TCreditTransferRequest {
    int BankId = 0;
    QString Country;                          // "EE" or "FI"
    std::vector<TPaymentOrderListRow> Ticked; // the ticked orders of the refreshed list, in list order
    QDateTime Now;
    int Random = 0;
    std::function<QString(const QString&)> Translate;        // "PaymentOrders"; unset: as written
    std::function<QString(const QString&)> TranslatePayment; // the payment window's words
    // A description longer than the limit: the user shortens it (true) or cancels the run (false).
    std::function<bool(int orderId, QString& description)> Shorten;
};

enum class TCreditTransferOutcome { Ready, Refused, Cancelled };

struct TCreditTransferRun {
    TCreditTransferOutcome Outcome = TCreditTransferOutcome::Refused;
    QString Message;          // translated, for a refusal
    int OrderId = 0;          // the order a refusal is about, highlighted while it is told
    TCreditTransfer Transfer; // when ready
    QByteArray File;          // when ready
};

// The checks in their order, then the file built (the user asked for each description too long).
TCreditTransferRun PrepareCreditTransfer(TDatabase& db, const TCreditTransferRequest& request);

// Saves the file at path and marks the written orders sent and unticked, in one unit of work under the
// orders' claim: refused (the translated message, nothing written) when an order was changed or
// deleted since the list showed it. A failure to save the file raises, and no order changes.
QString SaveCreditTransfer(TDatabase& db, const TCreditTransferRun& run,
                           const std::vector<TPaymentOrderListRow>& written, const QString& path,
                           const std::function<QString(const QString&)>& translate = {});
