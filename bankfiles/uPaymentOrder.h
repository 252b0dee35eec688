#pragma once
// A payment order below its editor: the open items it may pay (vendors' bills and prepayments in PAID,
// tax collectors' obligations in PAID2), the saved lines of an order, the checks of a typed amount and
// of an account line's quantity and price, and the header's helpers (the banks offered, the
// reference number's check digit, the bank named by a domestic account number).
//
// The open amount of an item is its total minus what is paid on it, each rounded to cents; PAID holds
// what payments settled plus what saved payment orders reserved, so an item already ordered in part is
// offered with the rest only.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class TDatabase;

// Kinds of an order's open-item line (BPAYMENTDETAILS.MODULEID).
namespace PaymentOrderModule {
inline const char* const Bill = "B"; // an open item of PAID (a bill or a prepayment)
inline const char* const Tax = "T";  // a tax obligation of PAID2
} // namespace PaymentOrderModule

// One open item offered or chosen (a row of the upper grid, DETAILS).
struct TPaymentOrderItem {
    int Id = 0;        // the editor's running row number
    int PaidId = 0;    // PAID.ID, or PAID2.ID for a tax line
    int InvoiceId = 0; // the bill, or the obligation's parent document; 0 for an item without one
    int PartnerId = 0;
    QString ModuleId = QLatin1String(PaymentOrderModule::Bill);
    bool TaxEntry = false;
    QString Nr; // the document number, shown in the amount refusals
    QString Description;
    TDateTime DocDate = 0;
    TDateTime Deadline = 0;
    double TotalSum = 0;
    double Unpaid = 0;       // open after this line's amount
    double OldUnpaid = 0;    // open before this order
    double OldPaid = 0;      // what this order had reserved when it was opened
    double OldTotalPaid = 0; // the item's PAID when it was read
    double Summa = 0;        // the amount to pay
    double OldSum = 0;
    bool Ok = false; // ticked
    bool IsTax() const { return ModuleId == QLatin1String(PaymentOrderModule::Tax); }
};

// One free line to a ledger account (the lower grid, WITH).
struct TPaymentOrderAccountLine {
    QString Description;
    int AccountId = 0;
    int DivisionId = 1;
    double Quantity = 1;
    double Price = 0;
    double Summa = 0;
};

// What the open-items list of an order depends on.
struct TPaymentOrderListQuery {
    int OrderId = 0;   // the stored order; 0 for a new one
    int PartnerId = 0; // 0: no payee chosen ("Show all debts": every vendor and tax collector)
    int CurrencyId = 0;
    TDateTime Date = 0;         // the order date
    int ArchiveBatchCodeId = 0; // the setting "archive-batchcodeid"
};

// True when the contact is a tax collector.
bool IsTaxCollector(TDatabase& db, int partnerId);

// The open items of vendors (the payee's, or every vendor's that is no tax collector): bills in the
// order's currency and items without a bill in any currency, dated on or before the order date, not
// already on the order. Lines of a later payment hold back an item without a document that only
// such lines touch.
std::vector<TPaymentOrderItem> ListPaymentOrderBills(TDatabase& db, const TPaymentOrderListQuery& query);
// The open obligations of every tax collector in the order's currency, dated on or before the order
// date (those without a parent document at any date), not already on the order, leaving out those
// of a journal transaction or declaration posted with the archive transaction code.
std::vector<TPaymentOrderItem> ListPaymentOrderTaxDebts(TDatabase& db, const TPaymentOrderListQuery& query);

// The bills (or parent documents of obligations) on the saved order, by kind: the list does not
// offer them again.
using TPaymentOrderDocuments = std::vector<std::pair<QString, int>>;

// Appends to details the open items not yet in it (the list build): the payee's list (its
// obligations for a tax collector, else its bills), and with no payee both lists. Items whose
// document is on the saved order, or already in details, are skipped. counter numbers the new rows.
// translate turns "Bill No.", "Taxes" and "Prepayment" into the user's language (unset: as written).
void AddPaymentOrderOpenItems(TDatabase& db, const TPaymentOrderListQuery& query,
                              const TPaymentOrderDocuments& saved, std::vector<TPaymentOrderItem>& details,
                              int& counter, const std::function<QString(const QString&)>& translate = {});

// A line chosen while every payee's items were listed makes its payee the order's: the list is built
// again for that payee alone, the line (found by its item) chosen with its amount.
std::vector<TPaymentOrderItem> AdoptLinePayee(TDatabase& db, TPaymentOrderListQuery query,
                                              const TPaymentOrderItem& line, int& counter,
                                              const std::function<QString(const QString&)>& translate = {});

// A saved order's lines: its open-item lines as chosen rows, with what is open of each item now, and
// its account lines; and the documents its lines pay.
struct TPaymentOrderLines {
    std::vector<TPaymentOrderItem> Items;
    std::vector<TPaymentOrderAccountLine> AccountLines;
    TPaymentOrderDocuments Documents;
};
TPaymentOrderLines LoadOrderLines(TDatabase& db, int orderId, int partnerId, int& counter);

// Messages of the amount typed on a line.
namespace PaymentOrderText {
inline const char* const BillNo = " Bill No.";
inline const char* const InvoiceNo = " Invoice No.";
inline const char* const TotalSmaller = "total amount is smaller than the amount entered to payment";
inline const char* const TotalGreater = "total amount is greater than the amount entered to payment";
inline const char* const BelowZero = "has the payment amount smaller than zero";
inline const char* const AboveZero = "has the payment amount greater than zero";
inline const char* const PressEsc = "Press ESC to undo";
inline const char* const BillDescription = "Bill No.";
inline const char* const TaxDescription = "Taxes";
inline const char* const PrepaymentDescription = "Prepayment";
} // namespace PaymentOrderText

// The refusal of amount on an item of total `total` with `open` still open before this order (in
// this order: more than a bill's open amount, less than a credit note's, below zero on a bill, above
// zero on a credit note), translated; empty when it may be paid. Compared in whole cents.
QString PaymentOrderAmountRefusal(double total, double open, const QString& nr, double amount,
                                  const std::function<QString(const QString&)>& translate = {});

// The largest quantity or price of an account line, and the largest amount (quantity times price).
constexpr double MaxOrderLineFactor = 100000000;
constexpr double MaxOrderLineAmount = 999999999.99;
// A price as the lower grid takes it: no number, negative, past MaxOrderLineFactor or giving an amount
// past MaxOrderLineAmount with the quantity becomes 0.
double ClampOrderLinePrice(double price, double quantity);
// A quantity as the lower grid takes it: no number, past MaxOrderLineFactor or giving an amount past
// MaxOrderLineAmount with the price becomes 0; then rounded to 0.001. Negative quantities stay.
double ClampOrderLineQuantity(double quantity, double price);
// Quantity times price in cents.
double OrderLineAmount(double quantity, double price);

// The order total: the amounts of all lines, each in cents.
double PaymentOrderTotal(const std::vector<TPaymentOrderItem>& items,
                         const std::vector<TPaymentOrderAccountLine>& lines);

// The own bank accounts a new order may be paid from on `today`: from the changeover date, those in
// the base currency of that date and those in the one of the day before that still have orders in
// it; before it, those in either. Empty when none (the list then stays unfiltered).
std::vector<int> PaymentOrderBankIds(TDatabase& db, TDateTime today, TDateTime euroDate, int euroBase,
                                     int preEuroBase);

// What a new order takes from the bank chosen: its own account number, the next order number (shown
// only; taken at save) and its currency.
struct TPaymentOrderBank {
    bool Found = false;
    QString AccountNr;
    int PaymentNr = 0;
    int CurrencyId = 0;
};
TPaymentOrderBank ReadPaymentOrderBank(TDatabase& db, int bankId);

// The document behind a line (the drill-down of its description): a bill line's bill, a tax line's
// journal transaction or VAT declaration, told by its own obligation in PAID2 (also for a line not yet
// saved). Letter "BILL" with the bill's row, "P" with a transaction's id, "D" with the declaration's
// closing transaction; empty when there is none.
struct TPaymentOrderLineDocument {
    QString Letter;
    int BatchId = 0;
    int BillId = 0;
    QString BatchInfo;
    TDateTime Date = 0;
    double Summa = 0;
};
TPaymentOrderLineDocument PaymentOrderLineDocument(TDatabase& db, const TPaymentOrderItem& line);

// "bankcodes.txt": one bank a line, its code before the first ";", its name after the first ":".
// The name of the last line whose code is the fifth and sixth characters of the account number; empty
// when none matches.
QString BankNameOfAccountNr(const QStringList& bankCodes, const QString& accountNr);
