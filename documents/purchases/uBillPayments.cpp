/*
 * Gathers what settled a stored bill: its immediate payment comes from the bill row, and its open
 * item's bank or cash payments and then payment orders share one list.
 */
#include "documents/purchases/uBillPayments.h"

#include "documents/uDocumentPayments.h"
#include "platform/db/uDatabase.h"

#include <QVariant>

TBillPaymentsList BillPayments(TDatabase& db, int billId)
{
    TBillPaymentsList list;
    if (billId == 0)
        return list;
    list.CashPayment =
        db.ExecuteScalar(QStringLiteral("select COALESCE(CASHPAYMENT, 0) from BILLS where ID = ?"), {billId})
            .toDouble();
    const QVariant openItem =
        db.ExecuteScalar(QStringLiteral("select ID from PAID where BILLID = ? order by ID"), {billId});
    // The immediate payment is already read here, so a bill without an open item still answers it.
    if (!openItem.isValid() || openItem.isNull() || openItem.toInt() == 0)
        return list;
    for (const TSettlingPayment& payment : OpenItemPayments(db, openItem.toInt()))
        list.Rows.push_back(payment.Row);
    for (const TLinkedDocument& order : OpenItemPaymentOrders(db, openItem.toInt()))
        list.Rows.push_back(order);
    return list;
}
