/*
 * Turns a payment order into a saved payment. ImportPaymentOrder loads the order into the working
 * tables named by the place, copies the partner kind and prepayment into the save context, and
 * hands over to SaveImportedPayment. That one hangs a step into the save which checks that the
 * order still exists and deletes it, so payment and order change in the same unit. The deletion
 * itself comes from a function registered through PaymentOrderRemover, and without it no save is
 * begun.
 */
#include "payments/uPaymentImport.h"

#include "platform/db/uDatabase.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uExceptions.h"

#include <QVariant>
#include <QVariantList>
#include <utility>

namespace {

QString PaymentImportTr(const TPaymentSaveContext& context, const char* text)
{
    const QString s = QLatin1String(text);
    return context.Translate ? context.Translate(s) : s;
}

} // namespace

TPaymentOrderLoad LoadPaymentOrder(TDatabase& db, int orderId, const TPaymentSavePlace& place)
{
    TPaymentOrderLoad load;
    const auto order = db.ExecuteRows(
        QStringLiteral(
            "select o.DATE, o.CURRENCYID, o.BANKID, o.PERIODID, o.PARTNERID, o.DOPAY, o.COMMENT, "
            "o.DOCNO, o.SUMMA, o.CUSTOMERVENDOR, c.ISTAXCOLLECTOR, o.CURRENCYRATE from BPAYMENTS o left "
            "outer join "
            "CONTACTS c on c.AutoInc = o.PARTNERID where o.ID = ?"),
        {orderId});
    // Checked before the first write, so a vanished order leaves the working copies untouched.
    if (order.empty()) {
        load.Message = QLatin1String(PaymentImportText::OrderDeleted);
        return load;
    }
    const QVariantList& o = order[0];
    load.PartnerKind = o[9].toInt() != 0 ? 1 : 0;
    load.TaxCollector = o[10].toInt() != 0;
    // A customer order of 100 stays 100 in the header, a vendor order becomes -100. Only the
    // header changes sign; the lines below keep the order's own.
    const double summa = load.PartnerKind ? -o[8].toDouble() : o[8].toDouble();
    // The order keeps the rate it was made at; one without a rate is in the base currency.
    const double rate = o[11].toDouble() > 0 ? o[11].toDouble() : 1.0;
    // The table names are the editor's own constants, never outside input.
    db.Execute(
        QStringLiteral("update %1 set DATE = ?, CURRENCYID = ?, BANKID = ?, PERIODID = ?, PARTNERID = ?, "
                       "DOPAY = ?, COMMENT = ?, DOCNO = ?, CURRENCYRATE = ?, SUMMA = ?")
            .arg(place.Header),
        {o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7].isNull() ? QVariant() : QVariant(o[7].toString()),
         rate, summa});

    // One table serves all lines of the order, chosen by the partner's flag; a partner without a
    // contact row reads as no tax collector.
    const QString paidTable = load.TaxCollector ? QStringLiteral("PAID2") : QStringLiteral("PAID");
    const auto lines = db.ExecuteRows(
        QStringLiteral("select d.TAXENTRY, d.PAIDID, d.INVOICEID, d.MODULEID, d.DESCRIPTION, d.SUMMA, "
                       "d.ACCOUNTID, d.DIVISIONID, d.QUANTITY, d.PRICE, d.PARTNERID, p.DOCDATE, p.DEADLINE, "
                       "p.TOTALSUM, p.PAID from BPAYMENTDETAILS d left outer join %1 p on p.ID = d.PAIDID "
                       "where d.PAYMENTID = ? order by d.ID")
            .arg(paidTable),
        {orderId});
    db.Execute(QStringLiteral("delete from %1").arg(place.Items));
    db.Execute(QStringLiteral("delete from %1").arg(place.Lines));
    int itemKey = 0;
    for (const QVariantList& l : lines) {
        // The account is tested first, so a line with both an account and a module is an account
        // line. What has neither is the prepayment.
        const bool accountLine = l[6].toInt() != 0;
        const bool hasModule = !l[3].toString().trimmed().isEmpty();
        if (accountLine) {
            db.Execute(
                QStringLiteral("insert into %1 (INVOICEID, DESCRIPTION, ACCOUNTID, DIVISIONID, QUANTITY, "
                               "PRICE, summa, PROJECTSUM, EXPENSESUM) values (?, ?, ?, ?, ?, ?, ?, 0, 0)")
                    .arg(place.Lines),
                {l[2], l[4], l[6], l[7], l[8], l[9], l[5]});
        } else if (hasModule) {
            const double total = l[13].toDouble();
            // What the item has paid besides the reservation this order's line holds on it: open
            // for this payment is what the order took.
            const double paid = l[13].isNull() ? 0 : RoundMoney(l[14].toDouble() - l[5].toDouble());
            // Example: an item of 100 with PAID 70, of which this order's line holds 30, gives
            // paid = 40. The row then carries SUMMA 30 and UNPAID 60, so the 30 can be settled
            // again.
            db.Execute(
                QStringLiteral(
                    "insert into %1 (ID, TAXENTRY, PAIDID, INVOICEID, MODULEID, DESCRIPTION, ACCOUNTID, "
                    "QUANTITY, PRICE, PARTNERID, SUMMA, OLD_PAID, DOCDATE, DEADLINE, TOTALSUM, OLD_SUM, "
                    "OLD_TOTALPAID, UNPAID, OLD_UNPAID, CASHPAYMENT, OK, Arhiivis) values (?, ?, ?, ?, ?, "
                    "?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 'X', '-')")
                    .arg(place.Items),
                {++itemKey, l[0].toInt() != 0 ? 1 : 0, l[1], l[2], l[3], l[4], l[8], l[9], l[10], l[5], l[5],
                 l[11], l[12], l[13], paid, paid, total - paid, total});
        } else {
            // The prepayment line: "###" and the caption.
            load.PrepaymentCaption = l[4].toString().mid(3).trimmed();
            // There is room for one prepayment: a later line of this sort would replace the
            // earlier one.
            load.Prepayment = l[5].toDouble();
            load.PrepaymentPaidId = l[1].toInt();
        }
    }
    load.Loaded = true;
    return load;
}

std::function<bool(TDatabase& db, int orderId)>& PaymentOrderRemover()
{
    // Built on the first call, so a registration made during program start finds it ready. It
    // stays empty until someone assigns through the returned reference.
    static std::function<bool(TDatabase&, int)> remover;
    return remover;
}

TPaymentSaveResult SaveImportedPayment(TDatabase& db, int orderId, TPaymentSaveContext context)
{
    const std::function<bool(TDatabase&, int)> removeOrder = PaymentOrderRemover();
    if (!removeOrder) {
        TPaymentSaveResult refused;
        refused.Message = PaymentImportTr(context, PaymentImportText::OrdersUnavailable);
        return refused;
    }
    context.WithinSaveClaim = QStringLiteral("BPAYMENTS");
    const QString gone = PaymentImportTr(context, PaymentImportText::OrderDeleted);
    // Order id, text and remover are captured by value, so the step does not depend on this
    // function's locals. A returned text refuses the save; an empty one lets it go on.
    context.WithinSave = [orderId, gone, removeOrder](TDatabase& unitDb) -> QString {
        // Claimed above: the order read here is the one this unit deletes.
        if (unitDb.ExecuteScalar(QStringLiteral("select COUNT(*) from BPAYMENTS where ID = ?"), {orderId})
                .toInt() == 0)
            return gone;
        // The reservations the order's lines hold go back before the payment settles the items.
        removeOrder(unitDb, orderId);
        return {};
    };
    return SavePayment(db, context);
}

TPaymentSaveResult ImportPaymentOrder(TDatabase& db, int orderId, bool newPaymentStarted,
                                      TPaymentSaveContext context)
{
    TPaymentSaveResult result;
    // A refused New leaves the payment shown outside editing: loading the order would overwrite it.
    if (!newPaymentStarted || orderId == 0)
        return result;
    TPaymentOrderLoad load;
    // Only loading is guarded here; an exception thrown by the save further down reaches the
    // caller.
    try {
        load = LoadPaymentOrder(db, orderId, context.Place);
    } catch (const Exception& e) {
        result.Message = e.Message();
        return result;
    }
    if (!load.Loaded) {
        result.Message = PaymentImportTr(context, PaymentImportText::OrderDeleted);
        return result;
    }
    // The header and lines already lie in the working tables. These three values exist only in the
    // load's answer and would be lost to the save if not copied here.
    context.PartnerKind = load.PartnerKind;
    context.Prepayment = load.Prepayment;
    context.PrepaymentCaption = load.PrepaymentCaption;
    return SaveImportedPayment(db, orderId, std::move(context));
}
