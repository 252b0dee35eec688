#include "documents/uDocumentDelete.h"

#include "ledger/uTaxObligations.h"
#include "ledger/uJournalDelete.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uMath.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <cmath>

bool DocumentStored(TDatabase& db, const TDocumentTables& tables, int id)
{
    return db
        .ExecuteScalar(QStringLiteral("select ID from %1 where ID = ?").arg(QLatin1String(tables.Header)),
                       {id})
        .isValid();
}

bool DocumentDateArchived(TDatabase& db, const TDocumentTables& tables, int id)
{
    const QVariant date = db.ExecuteScalar(
        QStringLiteral("select DOCDATE from %1 where ID = ?").arg(QLatin1String(tables.Header)), {id});
    const QDate day = QDate::fromString(date.toString().left(10), Qt::ISODate);
    return day.isValid() && IsJournalDateArchived(db, EncodeDate(day.year(), day.month(), day.day()));
}

TDocumentSettled DocumentSettled(TDatabase& db, const TDocumentTables& tables, int id)
{
    const QString ownId = QLatin1String(tables.OwnId);
    TDocumentSettled settled;
    settled.PaymentLines =
        db.ExecuteScalar(QStringLiteral("select COUNT(*) from PAYMENTDETAILS d where (d.PAIDID in "
                                        "(select ID from PAID where %1 = ?) and not %2) "
                                        "or (d.MODULEID = ? and d.INVOICEID = ?)")
                             .arg(ownId, PaymentLineInPaid2Sql(QStringLiteral("d"))),
                         {id, QLatin1String(tables.PaymentModule), id})
            .toInt() > 0;
    if (settled.PaymentLines)
        return settled;
    settled.PaidCents = MoneyCents(
        db.ExecuteScalar(QStringLiteral("select SUM(PAID) from PAID where %1 = ?").arg(ownId), {id})
            .toDouble());
    settled.CashCents = MoneyCents(
        db.ExecuteScalar(
              QStringLiteral("select CASHPAYMENT from %1 where ID = ?").arg(QLatin1String(tables.Header)),
              {id})
            .toDouble());
    return settled;
}

void DeleteDocumentOpenItem(TDatabase& db, const TDocumentTables& tables, int id)
{
    db.Execute(QStringLiteral("delete from PAID where %1 = ?").arg(QLatin1String(tables.OwnId)), {id});
}

void DeleteDocumentRows(TDatabase& db, const TDocumentTables& tables, int id)
{
    const QString ownId = QLatin1String(tables.OwnId);
    db.Execute(QStringLiteral("delete from %1 where %2 = ?").arg(QLatin1String(tables.Lines), ownId), {id});
    db.Execute(QStringLiteral("delete from %1 where ID = ?").arg(QLatin1String(tables.Header)), {id});
}
