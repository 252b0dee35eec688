/*
 * Collects everything a printed cash order shows into one TCashOrder. ReadCashOrder reads the
 * payment with its currency, partner and desk in one query, adds the company settings and then
 * walks the lines by ID. The sign of a line depends on the partner's relation type and the
 * payment's amount, so the head has to be filled before the lines. The rules for direction, sign
 * and texts are separate functions that need no database.
 */
#include "payments/uCashOrder.h"

#include "platform/rtl/uStoredDate.h"
#include "app/uMainRoutines.h"
#include "app/uSettings.h"
#include "payments/uCashPaymentShow.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"

#include <QDate>
#include <QStringList>
#include <QVariant>

namespace {

TDateTime CashOrderDateOf(const QVariant& value)
{
    return StoredDay(value);
}

} // namespace

bool CashOrderIsReceipt(double summa)
{
    return summa > 0;
}

double CashOrderLineAmount(int relationType, double summa, double summaCurrency)
{
    // Relation 1 with a payment of -50 leaves a line of 50 at 50, while relation 0 with a payment
    // of -100 turns a line of -100 into 100. A payment of 0 meets neither condition, so its lines
    // are negated.
    const bool asStored = (relationType == 0 && summa > 0) || (relationType == 1 && summa < 0);
    return asStored ? summaCurrency : -summaCurrency;
}

QString CashOrderLineDescription(const QString& description)
{
    // Exactly three characters go, so "####A" becomes "#A". The mark must stand at the very start,
    // which is why ReadCashOrder trims the text first.
    return description.startsWith(QLatin1String("###")) ? description.mid(3) : description;
}

QString CashOrderTotalText(double total, const QString& currencyCode)
{
    return FormatFloat(QLatin1String(CashOrderTotalFormat), total) + QLatin1Char(' ') + currencyCode;
}

QString CashOrderFileBaseName(const QString& partnerName, const QString& deskName, const QString& docNo)
{
    return CleanFileName(partnerName + QStringLiteral(", ") + deskName + QLatin1Char(' ') + docNo);
}

TCashOrderCompany CashOrderCompany(TDatabase& db)
{
    const auto setting = [&db](const char* name) {
        return GetUserSetting(db, QLatin1String(name)).trimmed();
    };
    TCashOrderCompany company;
    company.Name = setting("company-name");
    QStringList address;
    // The order of these names is the order of the printed address.
    for (const char* name :
         {"company-address", "company-address2", "company-index", "company-city", "company-country"})
        address << setting(name);
    company.Address = address.join(QLatin1Char(' '));
    company.RegNr = setting("company-regnr");
    return company;
}

std::optional<TCashOrder> ReadCashOrder(TDatabase& db, int paymentId)
{
    // Left joins keep a payment printable when its currency, partner or desk is missing; the
    // columns are then null and read as empty text or 0.
    const auto head = db.ExecuteRows(
        QStringLiteral("select p.DOCNO, p.DATE, p.COMMENT, p.SUMMA, p.BATCHID, p.BATCHINFO, c.CODE, "
                       "k.RELATIONTYPE, k.Company, d.NAME from PAYMENTS p "
                       "left join CURRENCIES c on (c.ID = p.CURRENCYID) "
                       "left join CONTACTS k on (k.AutoInc = p.PARTNERID) "
                       "left join CASH d on (d.ID = p.CASHID) "
                       "where p.ID = ? and COALESCE(p.ISDELETED, 0) = 0"),
        {paymentId});
    if (head.empty())
        return std::nullopt;
    const QVariantList& r = head.front();
    TCashOrder order;
    order.PaymentId = paymentId;
    order.DocNo = r[0].toString().trimmed();
    order.Date = CashOrderDateOf(r[1]);
    order.Comment = r[2].toString().trimmed();
    order.Summa = r[3].toDouble();
    order.Receipt = CashOrderIsReceipt(order.Summa);
    const std::optional<TCashPaymentBatchButton> batch =
        CashPaymentBatchButton(db, 0, r[4].toInt(), r[5].toString().trimmed());
    order.TransactionCaption = batch ? batch->Caption : QString();
    order.CurrencyCode = r[6].toString().trimmed();
    // A missing relation type becomes 0 here, so the lines of such a payment follow the customer's
    // sign rule.
    order.RelationType = r[7].toInt();
    order.PartnerName = r[8].toString().trimmed();
    order.DeskName = r[9].toString().trimmed();
    order.Company = CashOrderCompany(db);
    for (const QVariantList& line :
         db.ExecuteRows(QStringLiteral("select ID, DESCRIPTION, SUMMACURRENCY from "
                                       "PAYMENTDETAILS where PAYMENTID = ? order by ID"),
                        {paymentId})) {
        TCashOrderLine l;
        l.Id = line[0].toInt();
        l.Description = CashOrderLineDescription(line[1].toString().trimmed());
        l.SummaCurrency = line[2].toDouble();
        l.Amount = CashOrderLineAmount(order.RelationType, order.Summa, l.SummaCurrency);
        // The total adds the stored amounts, not the printed ones. Lines of -60 and -40 paid out
        // to a customer print as 60 and 40 and give a total of -100, which CashOrderTotalText
        // shows without its minus.
        order.Total += l.SummaCurrency;
        order.Lines.push_back(l);
    }
    order.FileBaseName = CashOrderFileBaseName(order.PartnerName, order.DeskName, order.DocNo);
    return order;
}
