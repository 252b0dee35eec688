#pragma once
// What a cash order prints for a stored cash payment: a payment above 0 is a cash receipt order
// (two copies on a page: the order and the payer's receipt), 0 or below a cash expense order. The
// order shows the company from the settings, the payment's head, every one of its stored lines
// (settlements, prepayments, account lines, zero rows too) and the total. The layouts and the
// outputs sit above (payments/fCashOrderPrint.h).

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <optional>
#include <vector>

class TDatabase;

namespace CashOrderText {
inline const char* const ExpenseTitle = "Cash Expense Document No.";
inline const char* const ReceiptTitle = "Cash Receipt Order No.";
inline const char* const ReceiptCopyTitle = "Receipt for Order No.";
inline const char* const PayTo = "Pay To:";
inline const char* const Date = "Date:";
inline const char* const BusinessId = "Business ID";
inline const char* const Failed = "Printing failed. Please check your printer settings";
inline const char* const NotStored = "The cash payment is not stored";
} // namespace CashOrderText

// A line prints its amount with a minus sign when negative; the totals never show one.
inline const char* const CashOrderLineFormat = "# ### ##0.00;-# ### ##0.00";
inline const char* const CashOrderTotalFormat = "# ### ##0.00;# ### ##0.00";

// A payment above 0 is received (receipt order); 0 and below are paid out (expense order).
bool CashOrderIsReceipt(double summa);

// The amount a line prints: its SUMMACURRENCY as stored when a customer (relation type 0) pays in
// or a vendor (1) is paid out, negated otherwise (a customer paid out, a vendor paying in, any
// other relation type, a payment of 0).
double CashOrderLineAmount(int relationType, double summa, double summaCurrency);

// A description beginning with "###" (the mark of a prepayment line) prints without it; any other
// prints as stored.
QString CashOrderLineDescription(const QString& description);

// The total as printed: the amount without a minus sign, a blank and the currency code.
QString CashOrderTotalText(double total, const QString& currencyCode);

// The name of the order's PDF without its extension: "<partner>, <desk> <number>", with every
// character a file name cannot hold (CleanFileName) made a blank.
QString CashOrderFileBaseName(const QString& partnerName, const QString& deskName, const QString& docNo);

// The company block of the orders, from the company settings: the name, the address (street, second
// line, postal code, city, country joined by single blanks) and the registry code.
struct TCashOrderCompany {
    QString Name;
    QString Address;
    QString RegNr;
};
TCashOrderCompany CashOrderCompany(TDatabase& db);

struct TCashOrderLine {
    int Id = 0;
    QString Description;      // as printed ("###" taken off)
    double SummaCurrency = 0; // as stored
    double Amount = 0;        // as printed (the sign rule applied)
};

struct TCashOrder {
    int PaymentId = 0;
    bool Receipt = false;
    QString DocNo;
    TDateTime Date = 0;
    QString Comment;
    double Summa = 0;
    QString CurrencyCode;
    int RelationType = 0; // of the partner; 0 when the partner has none or is not there
    QString PartnerName;
    QString DeskName;
    QString TransactionCaption; // the transaction button's caption ("CP - 17"); empty without one
    TCashOrderCompany Company;
    std::vector<TCashOrderLine> Lines; // every stored line, by id
    double Total = 0;                  // the sum of the lines' SUMMACURRENCY
    QString FileBaseName;
};

// The order of a stored cash payment; empty when the payment is not there or is deleted.
std::optional<TCashOrder> ReadCashOrder(TDatabase& db, int paymentId);
