/*
 * Finds the payments that settled a stored invoice and decides how to present them.
 * InvoicePayments goes from the invoice to its PAID row and on to that row's payment lines;
 * DecideInvoicePayments needs only the row count and the cash sum.
 */
#include "documents/sales/uInvoicePayments.h"

#include "documents/uDocumentPayments.h"
#include "platform/db/uDatabase.h"

#include <QVariant>

TInvoicePaymentsList InvoicePayments(TDatabase& db, int invoiceId)
{
    TInvoicePaymentsList list;
    if (invoiceId == 0)
        return list;
    // Read before the open item is looked up, so that an invoice without one still returns its
    // cash sum.
    list.CashPayment =
        db.ExecuteScalar(QStringLiteral("select COALESCE(CASHPAYMENT, 0) from INVOICES where ID = ?"),
                         {invoiceId})
            .toDouble();
    const QVariant openItem =
        db.ExecuteScalar(QStringLiteral("select ID from PAID where INVOICEID = ? order by ID"), {invoiceId});
    if (!openItem.isValid() || openItem.isNull() || openItem.toInt() == 0)
        return list;
    for (const TSettlingPayment& payment : OpenItemPayments(db, openItem.toInt()))
        list.Rows.push_back({payment.Row, payment.BatchId});
    return list;
}

TInvoicePaymentsDecision DecideInvoicePayments(std::size_t rows, double cashPayment)
{
    if (rows == 1)
        return TInvoicePaymentsDecision::OpenOne;
    if (rows > 1)
        return TInvoicePaymentsDecision::ShowList;
    return cashPayment != 0 ? TInvoicePaymentsDecision::PaidOnInvoice : TInvoicePaymentsDecision::NoneFound;
}
