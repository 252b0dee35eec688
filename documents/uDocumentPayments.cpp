/*
 * Reads the payment lines and payment-order lines that point at one open item and turns them into
 * linked-document rows. DecideDocumentPayments then needs just a number of rows and the document's
 * cash payment to choose what the payments command does.
 */
#include "documents/uDocumentPayments.h"

#include "platform/db/uDatabase.h"
#include "platform/rtl/uStoredDate.h"

#include <QVariant>

// The outer joins keep a line even when its payment or cash desk is not found: the fields from
// there are then NULL and read as 0 or empty, and the COALESCE of BANKID makes the row CASH. The p
// indexes follow the column order of the select.
std::vector<TSettlingPayment> OpenItemPayments(TDatabase& db, int openItemId)
{
    std::vector<TSettlingPayment> rows;
    if (openItemId == 0)
        return rows;
    for (const QVariantList& p : db.ExecuteRows(
             QStringLiteral(
                 "select D.PAYMENTID, D.PAYMENTDATE, D.SUMMA, P.BATCHINFO, COALESCE(P.BANKID, 0), "
                 "P.PARTNERTYPE, C.CASHTYPE, P.BATCHID from PAYMENTDETAILS D "
                 "left outer join PAYMENTS P on (P.ID = D.PAYMENTID) "
                 "left outer join CASH C on (P.CASHID = C.ID) "
                 "where D.PAIDID = ? and COALESCE(D.TAXENTRY, 0) = 0 and COALESCE(D.MODULEID, '') <> 'T' "
                 "order by D.ID"),
             {openItemId})) {
        TSettlingPayment row;
        row.Row.Type = p[4].toInt() != 0 ? QStringLiteral("BANK") : QStringLiteral("CASH");
        row.Row.Id = p[0].toInt();
        row.Row.Date = StoredDay(p[1]);
        row.Row.Summa = p[2].toDouble();
        row.Row.BatchInfo = p[3].toString().trimmed();
        row.Row.PartnerType = p[5].toInt();
        row.Row.CashType = p[6].toInt();
        row.BatchId = p[7].toInt();
        rows.push_back(row);
    }
    return rows;
}

std::vector<TLinkedDocument> OpenItemPaymentOrders(TDatabase& db, int openItemId)
{
    std::vector<TLinkedDocument> rows;
    if (openItemId == 0)
        return rows;
    for (const QVariantList& o : db.ExecuteRows(
             QStringLiteral("select PAYMENTID, SUMMA from BPAYMENTDETAILS where PAIDID = ? and "
                            "COALESCE(TAXENTRY, 0) = 0 and COALESCE(MODULEID, '') <> 'T' order by ID"),
             {openItemId})) {
        TLinkedDocument row;
        row.Type = QStringLiteral("BANKCOM");
        row.Id = o[0].toInt();
        row.BatchInfo = QStringLiteral("Makseko.");
        row.Summa = o[1].toDouble();
        rows.push_back(row);
    }
    return rows;
}

// Booked lines win over the cash payment, which matters just when there are none: 0 rows with
// 25.00 in cash gives PaidOnDocument, 1 row with the same cash gives OpenOne.
TDocumentPaymentsDecision DecideDocumentPayments(std::size_t rows, double cashPayment)
{
    if (rows == 1)
        return TDocumentPaymentsDecision::OpenOne;
    if (rows > 1)
        return TDocumentPaymentsDecision::ShowList;
    return cashPayment != 0 ? TDocumentPaymentsDecision::PaidOnDocument
                            : TDocumentPaymentsDecision::NoneFound;
}
