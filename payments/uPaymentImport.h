#pragma once
// A payment order (BPAYMENTS with its lines BPAYMENTDETAILS) turned into a saved bank payment: the order
// is copied into the working copies of a new payment, then the payment is saved and the order deleted
// in the save's own unit, the order claimed with it; what the order's lines reserved on their open
// items goes back as the payment settles them, so an item is paid once. A refused or failed save keeps the
// order (and what its lines reserve); a second workstation importing the same order meanwhile finds it gone.

#include "payments/uPaymentSave.h"

#include <QString>
#include <functional>

class TDatabase;

namespace PaymentImportText {
inline const char* const OrderDeleted = "Payment order is deleted. Can not select it";
// While the payment orders' books are not connected.
inline const char* const OrdersUnavailable = "The payment orders are not available";
} // namespace PaymentImportText

// Deletes payment order orderId inside the caller's unit, under the claims of the orders and the open
// items, its lines giving back what they reserved on their open items; false when it was gone. The
// payment orders' books registration (RegisterBankFileBooks) fills it.
std::function<bool(TDatabase& db, int orderId)>& PaymentOrderRemover();

// What loading an order gave the window besides the working copies.
struct TPaymentOrderLoad {
    bool Loaded = false;
    QString Message;     // why not (untranslated)
    int PartnerKind = 0; // the order's CUSTOMERVENDOR: 0 customer, 1 vendor or tax account
    bool TaxCollector = false;
    // The order's prepayment line: its caption (the description without its three-character mark),
    // amount and open item.
    QString PrepaymentCaption;
    double Prepayment = 0;
    int PrepaymentPaidId = 0;
};

// Fills the working copies of the new payment started in place (one header row) from order orderId:
// the header (a vendor order's amount negated, rate 1), the settlements with their open items (PAID2
// for a tax collector; open for them what the order reserved) and the account lines; the prepayment line is
// answered. Nothing is stored.
TPaymentOrderLoad LoadPaymentOrder(TDatabase& db, int orderId, const TPaymentSavePlace& place);

// Saves the loaded payment and deletes order orderId in one unit; the order gone meanwhile refuses the
// save with OrderDeleted, and so does OrdersUnavailable while PaymentOrderRemover is not filled.
TPaymentSaveResult SaveImportedPayment(TDatabase& db, int orderId, TPaymentSaveContext context);

// The whole import below the window: nothing happens unless a new payment could be started
// (newPaymentStarted); then load, fill the context's partner kind and prepayment, save.
TPaymentSaveResult ImportPaymentOrder(TDatabase& db, int orderId, bool newPaymentStarted,
                                      TPaymentSaveContext context);
