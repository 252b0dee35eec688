#pragma once
// The payment order list below its window: the orders of one own bank account (or of all), the tick
// that puts an order into the next payment file (written through at once, so it survives a refresh
// and other workstations see it), the total of the ticked orders, and deleting an order with the
// reservations its lines held on open items.

#include "platform/rtl/uDateTime.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

class TDatabase;

// One order as the list shows it (a row of BPAYMENTS).
struct TPaymentOrderListRow {
    int Id = 0;
    int BankId = 0;
    TDateTime Date = 0;
    int PeriodId = 0;
    int PartnerId = 0;
    int CurrencyId = 0;
    double CurrencyRate = 1;
    double Summa = 0;
    QString DoPay; // "X" to be paid, "-" not
    bool Sent = false;
    int DocNo = 0;
    QString Comment;
    QString ReferenceNr;
    QString AccountNr;
    bool ToPay() const { return DoPay == QLatin1String("X"); }
};

// The orders of the bank account, or of every account for 0, by date and id.
std::vector<TPaymentOrderListRow> ListPaymentOrders(TDatabase& db, int bankId);
// The order as stored now; Id 0 when it is gone.
TPaymentOrderListRow ReadPaymentOrderRow(TDatabase& db, int orderId);

// The sum of the ticked orders, added in cents.
double PaymentOrdersToPay(const std::vector<TPaymentOrderListRow>& rows);

// Writes the tick of one order ("X" or "-"); false when the order is gone.
bool SetPaymentOrderToPay(TDatabase& db, int orderId, bool toPay);

enum class TPaymentOrderDeleteRefusal { None, Gone, Locked };

struct TPaymentOrderDeleteResult {
    bool Deleted = false;
    TPaymentOrderDeleteRefusal Refusal = TPaymentOrderDeleteRefusal::None;
    QString Holder; // the user editing it, when locked
};

// Deletes an order in one unit of work under the claims of the orders and the open items: refused
// when it is gone or another user holds a live edit lock on it (an abandoned lock is removed). Each
// open-item line gives back what it reserved on its item, in PAID2 for a tax line and PAID otherwise
// (as the save reserved it); a line whose item no longer exists and an account line change no item.
// clock replaces the lock clock (tests).
TPaymentOrderDeleteResult DeletePaymentOrder(TDatabase& db, int orderId,
                                             const std::function<QDateTime()>& clock = {});
// The deletion itself, inside the caller's unit under the claims of the orders and the open items (an
// order paid by a bank payment goes this way too): each open-item line gives back what it reserved, as
// above, and the order is deleted. False when it was gone already.
bool RemovePaymentOrder(TDatabase& db, int orderId);
