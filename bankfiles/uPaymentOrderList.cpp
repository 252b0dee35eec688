/*
 * Reads payment orders from BPAYMENTS for the list, ticks them for payment and deletes them. Both
 * readers share one column list and one row mapper. DeletePaymentOrder opens the transaction,
 * takes the write claims and checks the edit lock, then leaves the work to RemovePaymentOrder,
 * which a caller with its own transaction and claims can use directly. Removal undoes on PAID and
 * PAID2 what the order's saved lines had reserved.
 */
#include "bankfiles/uPaymentOrderList.h"

#include "app/uEditLocks.h"
#include "bankfiles/uPaymentOrder.h"
#include "ledger/uWriteClaims.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uStoredDate.h"

namespace {

// The order of these columns is fixed by PaymentOrderListRowOf, which reads them by position; a
// new column belongs at the end, or the indexes there must move with it.
const char* const PaymentOrderListColumns =
    "select ID, BANKID, DATE, PERIODID, PARTNERID, CURRENCYID, CURRENCYRATE, SUMMA, DOPAY, SENT, DOCNO, "
    "COMMENT, REFERENCENR, ACCOUNTNR from BPAYMENTS";

TPaymentOrderListRow PaymentOrderListRowOf(const QVariantList& r)
{
    TPaymentOrderListRow row;
    row.Id = r[0].toInt();
    row.BankId = r[1].toInt();
    row.Date = StoredDay(r[2]);
    row.PeriodId = r[3].toInt();
    row.PartnerId = r[4].toInt();
    row.CurrencyId = r[5].toInt();
    // Only a NULL rate becomes 1; a stored 0 stays 0.
    row.CurrencyRate = r[6].isNull() ? 1 : r[6].toDouble();
    row.Summa = r[7].toDouble();
    row.DoPay = r[8].toString().trimmed();
    row.Sent = r[9].toBool();
    row.DocNo = r[10].toInt();
    row.Comment = r[11].toString();
    row.ReferenceNr = r[12].toString().trimmed();
    row.AccountNr = r[13].toString().trimmed();
    return row;
}

} // namespace

std::vector<TPaymentOrderListRow> ListPaymentOrders(TDatabase& db, int bankId)
{
    const QString sql = QLatin1String(PaymentOrderListColumns) +
                        (bankId != 0 ? QStringLiteral(" where BANKID = ?") : QString()) +
                        QStringLiteral(" order by DATE, ID");
    std::vector<TPaymentOrderListRow> rows;
    for (const QVariantList& r : db.ExecuteRows(sql, bankId != 0 ? QVariantList{bankId} : QVariantList{}))
        rows.push_back(PaymentOrderListRowOf(r));
    return rows;
}

TPaymentOrderListRow ReadPaymentOrderRow(TDatabase& db, int orderId)
{
    const auto rows =
        db.ExecuteRows(QLatin1String(PaymentOrderListColumns) + QStringLiteral(" where ID = ?"), {orderId});
    return rows.empty() ? TPaymentOrderListRow{} : PaymentOrderListRowOf(rows.front());
}

double PaymentOrdersToPay(const std::vector<TPaymentOrderListRow>& rows)
{
    // Whole cents keep binary fractions from piling up: 0.10 and 0.20 add as 10 + 20 = 30 and give
    // 0.30.
    qint64 cents = 0;
    for (const TPaymentOrderListRow& r : rows)
        if (r.ToPay())
            cents += MoneyCents(r.Summa);
    return double(cents) / 100;
}

bool SetPaymentOrderToPay(TDatabase& db, int orderId, bool toPay)
{
    // The count of rows updated tells whether the order still exists.
    return db.Execute(QStringLiteral("update BPAYMENTS set DOPAY = ? where ID = ?"),
                      {toPay ? QStringLiteral("X") : QStringLiteral("-"), orderId}) > 0;
}

TPaymentOrderDeleteResult DeletePaymentOrder(TDatabase& db, int orderId,
                                             const std::function<QDateTime()>& clock)
{
    TPaymentOrderDeleteResult result;
    TTransaction unit(db);
    // The claims come before the existence and lock checks, so what those find still holds when
    // the rows are deleted. SavePaymentOrder takes these two in the same order.
    db.ClaimWrites(QStringLiteral("BPAYMENTS"));
    db.ClaimWrites(QLatin1String(OpenItemsClaim));
    // Under the claims: the order still there, and no one editing it.
    if (db.Execute(QStringLiteral("update BPAYMENTS set ID = ID where ID = ?"), {orderId}) == 0) {
        result.Refusal = TPaymentOrderDeleteRefusal::Gone;
        return result;
    }
    TEditLocks locks(&db);
    if (clock)
        locks.Clock = clock;
    if (!locks.CheckBeforeDelete(QLatin1String(LockKind::PaymentOrder), orderId, &result.Holder)) {
        result.Refusal = TPaymentOrderDeleteRefusal::Locked;
        return result;
    }
    // The refusals above return before this point, so neither reservations nor order rows are
    // touched by them.
    RemovePaymentOrder(db, orderId);
    unit.Commit();
    result.Deleted = true;
    return result;
}

bool RemovePaymentOrder(TDatabase& db, int orderId)
{
    // The amounts to give back are known only from the saved lines, so this must run before they
    // are deleted. A line with an account, or without an item, reserved nothing and is left out.
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select MODULEID, PAIDID, SUMMA from BPAYMENTDETAILS where PAYMENTID = ? and "
                            "COALESCE(ACCOUNTID, 0) = 0 and COALESCE(PAIDID, 0) <> 0 order by ID"),
             {orderId})) {
        const bool tax = r[0].toString().trimmed() == QLatin1String(PaymentOrderModule::Tax);
        // Subtracting in the statement keeps what other payments and orders added: PAID 70.00 less
        // a line of 40.00 leaves 30.00.
        db.Execute(QStringLiteral("update %1 set PAID = COALESCE(PAID, 0) - ? where ID = ?")
                       .arg(tax ? QStringLiteral("PAID2") : QStringLiteral("PAID")),
                   {RoundMoney(r[2].toDouble()), r[1].toInt()});
    }
    db.Execute(QStringLiteral("delete from BPAYMENTDETAILS where PAYMENTID = ?"), {orderId});
    return db.Execute(QStringLiteral("delete from BPAYMENTS where ID = ?"), {orderId}) > 0;
}
