#include "documents/sales/uInvoicePayments.h"

#include "platform/db/uDatabase.h"

#include <QDate>
#include <QVariant>

namespace {

TDateTime InvoicePaymentDate(const QVariant& stored)
{
    if (!stored.isValid() || stored.isNull())
        return 0;
    const QDate day = QDate::fromString(stored.toString().left(10), Qt::ISODate);
    return day.isValid() ? EncodeDate(day.year(), day.month(), day.day()) : 0;
}

} // namespace

TInvoicePaymentsList InvoicePayments(TDatabase& db, int invoiceId)
{
    TInvoicePaymentsList list;
    if (invoiceId == 0)
        return list;
    list.CashPayment =
        db.ExecuteScalar(QStringLiteral("select COALESCE(CASHPAYMENT, 0) from INVOICES where ID = ?"),
                         {invoiceId})
            .toDouble();
    const QVariant openItem =
        db.ExecuteScalar(QStringLiteral("select ID from PAID where INVOICEID = ? order by ID"), {invoiceId});
    if (!openItem.isValid() || openItem.isNull() || openItem.toInt() == 0)
        return list;
    for (const QVariantList& p : db.ExecuteRows(
             QStringLiteral(
                 "select D.PAYMENTID, D.PAYMENTDATE, D.SUMMA, P.BATCHINFO, COALESCE(P.BANKID, 0), "
                 "P.PARTNERTYPE, C.CASHTYPE, P.BATCHID from PAYMENTDETAILS D "
                 "left outer join PAYMENTS P on (P.ID = D.PAYMENTID) "
                 "left outer join CASH C on (P.CASHID = C.ID) "
                 "where D.PAIDID = ? and COALESCE(D.TAXENTRY, 0) = 0 and COALESCE(D.MODULEID, '') <> 'T' "
                 "order by D.ID"),
             {openItem})) {
        TInvoicePayment row;
        row.Row.Type = p[4].toInt() != 0 ? QStringLiteral("BANK") : QStringLiteral("CASH");
        row.Row.Id = p[0].toInt();
        row.Row.Date = InvoicePaymentDate(p[1]);
        row.Row.Summa = p[2].toDouble();
        row.Row.BatchInfo = p[3].toString();
        row.Row.PartnerType = p[5].toInt();
        row.Row.CashType = p[6].toInt();
        row.BatchId = p[7].toInt();
        list.Rows.push_back(row);
    }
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
