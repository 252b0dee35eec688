#pragma once
// Saving a payment order: the checks of the editor in their order, then one unit of work that numbers a
// new order from its bank's counter, writes BPAYMENTS and BPAYMENTDETAILS and moves the reservations
// on the open items it pays (PAID of bills and prepayments, PAID2 of tax obligations):
// PAID = PAID - what the order held on the item + what it pays now.
//
// The number is taken only by a save that passed every check. Under the write claim the save reads
// again what another workstation may have changed: each item's open amount now plus what this order
// held must still take the amount, the item and (for a change) the order must still exist. Any
// refusal or failure leaves every table and the bank's counter as they were.

#include "bankfiles/uPaymentOrder.h"

#include <QString>
#include <functional>
#include <vector>

class TDatabase;

// The order header being edited (MEM).
struct TPaymentOrderHeader {
    int Id = 0; // the stored order; 0 for a new one
    int BankId = 0;
    TDateTime Date = 0;
    int PartnerId = 0;
    int CurrencyId = 0;
    QString CurrencyCode; // as the currency field shows it
    double CurrencyRate = 1;
    QString ReferenceNr;
    QString AccountNr;
    int DocNo = 0;    // set by the save of a new order
    QString Comment;  // set by the save
    double Summa = 0; // set by the save
    int PeriodId = 0; // set by the save
};

// What the window knows that the books do not.
struct TPaymentOrderSaveContext {
    QString User;    // the holder of the order's edit lock
    QString Country; // the company's country code ("EE", ...)
    TDateTime EuroDate = 0;
    std::function<QString(const QString&)> Translate; // unset: as written
};

// Which check stopped the save; the window puts the focus by it.
enum class TPaymentOrderRefusal {
    None,
    Kroon,
    Euro,
    Period,
    NoPayee,
    NoDescription,
    NoBanks,
    NoAccountNr,
    DocumentLater,
    NoBank,
    NoAccount,
    NothingToPay,
    Text,    // a text longer than its column, or an amount that is no number or too large
    Changed, // refused under the write claim: an amount no longer open, an item or the order gone
    Failed   // the write failed
};

struct TPaymentOrderSaveResult {
    bool Saved = false;
    TPaymentOrderRefusal Refusal = TPaymentOrderRefusal::None;
    QString Message; // translated
};

namespace PaymentOrderSaveText {
inline const char* const Kroon =
    "You cannot save payment orders in EEK currency to the period where the EUR is "
    "the only official currency";
inline const char* const Euro =
    "You cannot save payment orders in EUR currency to the period where the EEK is "
    "the only official currency";
inline const char* const Period = "Date is not in the active financial year";
inline const char* const NoPayee = "Please select customer or vendor";
inline const char* const NoDescription = "Please enter description";
inline const char* const NoBanks = "Please enter your bank account number in maintenance";
inline const char* const NoAccountNr = "No account number found";
inline const char* const DocumentLater = "Date can not be earlier than the date of selected document to pay";
inline const char* const NoBank = "Please select bank account";
inline const char* const NoAccount =
    "In the bottom table some of the records have no account selected. Can not save";
inline const char* const NothingToPay = "Nothing selected or entered for payment";
// Under the write claim.
inline const char* const ItemGone = "The open item of document %1 no longer exists. Please untick it";
inline const char* const OrderGone = "This payment order has been deleted meanwhile. Can not save";
inline const char* const BankGone = "The bank account of this payment order no longer exists. Can not save";
inline const char* const Description = "Description";
inline const char* const AccountNr = "To Bank Account:";
inline const char* const ReferenceNr = "Reference No.:";
inline const char* const Amount = "Amount";
} // namespace PaymentOrderSaveText

// The payment text of the order: the descriptions of the ticked lines, then of the account lines with
// an account, joined by one blank; "..." when there are none; at most 50 characters.
QString PaymentOrderComment(const std::vector<TPaymentOrderItem>& items,
                            const std::vector<TPaymentOrderAccountLine>& lines);

// Checks and saves the order. On success header carries its id, number, total, text and period.
TPaymentOrderSaveResult SavePaymentOrder(TDatabase& db, TPaymentOrderHeader& header,
                                         const std::vector<TPaymentOrderItem>& items,
                                         const std::vector<TPaymentOrderAccountLine>& lines,
                                         const TPaymentOrderSaveContext& context);

// Releases the user's own edit lock of a stored order ("BANKCOM"); another holder's row stays.
void ReleasePaymentOrderLock(TDatabase& db, int orderId, const QString& user);
