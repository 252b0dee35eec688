#include "documents/uDocumentSave.h"

#include "app/uPeriods.h"
#include "platform/db/uDatabase.h"

#include <QDate>
#include <cmath>
#include <vector>

TDateTime DocumentSaveDate(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return 0;
    const QDate day = QDate::fromString(value.toString().left(10), Qt::ISODate);
    return day.isValid() ? EncodeDate(day.year(), day.month(), day.day()) : 0;
}

qint64 DocumentSaveCents(double amount)
{
    return qint64(std::llround(amount * 100));
}

bool DocumentSaveNoId(const QVariant& value)
{
    return value.isNull() || value.toInt() == 0 || value.toInt() == DocumentNoRow;
}

QString DocumentLineOrder()
{
    return QStringLiteral("CASE WHEN HIDENLINENO IS NULL THEN 0 ELSE 1 END, HIDENLINENO, AUTOINC");
}

std::optional<TDocumentHeaderRow> ReadDocumentHeaderRow(TDatabase& db, const TDocumentTables& tables,
                                                        const QStringList& columns)
{
    const auto rows =
        db.ExecuteRows(QStringLiteral("select ID, %1 from %2 order by ID")
                           .arg(columns.join(QStringLiteral(", ")), QLatin1String(tables.WorkingHeader)));
    if (rows.empty())
        return std::nullopt;
    TDocumentHeaderRow header;
    header.Id = rows.front()[0].toInt();
    header.Row = rows.front().mid(1);
    return header;
}

int WriteDocumentHeaderRow(TDatabase& db, const TDocumentTables& tables, const QStringList& columns,
                           QVariantList values, int id)
{
    const QString table = QLatin1String(tables.Header);
    if (id <= 0) {
        QStringList marks;
        for (qsizetype k = 0; k < columns.size(); ++k)
            marks << QStringLiteral("?");
        const QString deleted = tables.SoftDeleted ? QStringLiteral(", ISDELETED") : QString();
        const QString notDeleted = tables.SoftDeleted ? QStringLiteral(", 0") : QString();
        db.Execute(QStringLiteral("insert into %1 (%2%3) values (%4%5)")
                       .arg(table, columns.join(QStringLiteral(", ")), deleted,
                            marks.join(QStringLiteral(", ")), notDeleted),
                   values);
        return int(db.LastInsertId());
    }
    QStringList sets;
    for (const QString& c : columns)
        sets << c + QStringLiteral(" = ?");
    values << id;
    db.Execute(QStringLiteral("update %1 set %2 where ID = ?").arg(table, sets.join(QStringLiteral(", "))),
               values);
    return id;
}

void WriteDocumentOpenItem(TDatabase& db, const TDocumentTables& tables, int documentId, bool isNew,
                           const QVariantList& own, double cash)
{
    const QString ownId = QLatin1String(tables.OwnId);
    const QString otherId = QLatin1String(tables.OtherId);
    const auto stored =
        isNew ? std::vector<QVariantList>{}
              : db.ExecuteRows(QStringLiteral("select ID from PAID where %1 = ? order by ID").arg(ownId),
                               {documentId});
    if (stored.empty()) {
        QVariantList values = own;
        values << documentId << cash;
        db.Execute(QStringLiteral("insert into PAID (DEADLINE, TOTALSUM, ROUNDSUM, TAXSUM, PARTNERID, "
                                  "CURRENCYID, CURRENCYRATE, BILLNR, DOCDATE, %1, %2, PAID) "
                                  "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)")
                       .arg(ownId, otherId),
                   values);
        return;
    }
    const double storedCash =
        db.ExecuteScalar(
              QStringLiteral("select CASHPAYMENT from %1 where ID = ?").arg(QLatin1String(tables.Header)),
              {documentId})
            .toDouble();
    QVariantList values = own;
    values << storedCash << cash << stored.front()[0];
    db.Execute(QStringLiteral("update PAID set DEADLINE = ?, TOTALSUM = ?, ROUNDSUM = ?, TAXSUM = ?, "
                              "PARTNERID = ?, CURRENCYID = ?, CURRENCYRATE = ?, BILLNR = ?, DOCDATE = ?, "
                              "%1 = 0, PAID = COALESCE(PAID, 0) - ? + ? where ID = ?")
                   .arg(otherId),
               values);
}

int StoreDocumentLineFirstId(TDatabase& db, const TDocumentTables& tables, int storedId,
                             const QVariant& firstId)
{
    if (firstId.toInt() != 0)
        return firstId.toInt();
    db.Execute(QStringLiteral("update %1 set FIRSTID = ? where ID = ?").arg(QLatin1String(tables.Lines)),
               {storedId, storedId});
    return storedId;
}

bool DocumentNumberTaken(TDatabase& db, const TDocumentTables& tables, TDateTime docDate,
                         const QString& number, std::optional<int> partnerId, int id)
{
    const TPeriodBounds year = GetPeriodBounds(db, docDate);
    QVariantList values{DateToIsoText(year.Start), DateToIsoText(year.Finish), number};
    if (partnerId)
        values << *partnerId;
    values << id;
    return db
        .ExecuteScalar(
            QStringLiteral("select ID from %1 where DOCDATE >= ? and DOCDATE <= ? and BILLNR = ?%2 and "
                           "ID <> ?")
                .arg(QLatin1String(tables.Header),
                     partnerId ? QStringLiteral(" and PARTNERID = ?") : QString()),
            values)
        .isValid();
}

std::optional<TDateTime> EarliestDocumentPaymentBefore(TDatabase& db, const TDocumentTables& tables, int id,
                                                       TDateTime docDate)
{
    const QVariant earliest =
        db.ExecuteScalar(QStringLiteral("select MIN(PAYMENTDATE) from PAYMENTDETAILS where MODULEID = ? and "
                                        "INVOICEID = ? and PAYMENTDATE < ?"),
                         {QLatin1String(tables.PaymentModule), id, DateToIsoText(docDate)});
    if (!earliest.isValid() || earliest.isNull())
        return std::nullopt;
    return DocumentSaveDate(earliest);
}

TDocumentHold DocumentStillHeld(TDatabase& db, const TDocumentTables& tables, int id, const QString& user)
{
    const QString stored =
        tables.SoftDeleted ? QStringLiteral("select ID from %1 where ID = ? and COALESCE(ISDELETED, 0) = 0")
                           : QStringLiteral("select ID from %1 where ID = ?");
    if (!db.ExecuteScalar(stored.arg(QLatin1String(tables.Header)), {id}).isValid())
        return TDocumentHold::Deleted;
    const QVariant holder =
        db.ExecuteScalar(QStringLiteral("select USER_ID from INUSE where TUNNUS = ? and ARVE_ID = ?"),
                         {QLatin1String(tables.LockSubject), id});
    if (!holder.isValid() || holder.toString().trimmed() != user.trimmed())
        return TDocumentHold::LockLost;
    return TDocumentHold::Held;
}

bool DocumentKroonAfterEuro(TDatabase& db, int currencyId, TDateTime transDate, TDateTime euroDate)
{
    const QString currency =
        db.ExecuteScalar(QStringLiteral("select CODE from CURRENCIES where ID = ?"), {currencyId})
            .toString()
            .trimmed();
    return euroDate > 0 && transDate >= euroDate &&
           currency.compare(QLatin1String("EEK"), Qt::CaseInsensitive) == 0;
}

void CopyStoredDocumentOpenItem(TDatabase& db, const TDocumentTables& tables, int id)
{
    const QString columns =
        QStringLiteral("ID, DEADLINE, INVOICEID, TOTALSUM, PAID, ROUNDSUM, TAXSUM, CURRENCYID, "
                       "PARTNERID, BILLID, CURRENCYRATE, BILLNR, DOCDATE");
    db.Execute(QStringLiteral("delete from %1").arg(QLatin1String(tables.WorkingPaid)));
    db.Execute(QStringLiteral("insert into %1 (%2) select %2 from PAID where %3 = ?")
                   .arg(QLatin1String(tables.WorkingPaid), columns, QLatin1String(tables.OwnId)),
               {id});
}

void NormaliseDocumentWorkingCopy(TDatabase& db, const TDocumentTables& tables)
{
    db.Execute(
        QStringLiteral("update %1 set NR = 0 where NR is null").arg(QLatin1String(tables.WorkingHeader)));
    for (const char* sum : {"TOTALSUM", "ROUNDSUM"})
        db.Execute(QStringLiteral("update %1 set %2 = 0 where %2 is null")
                       .arg(QLatin1String(tables.WorkingPaid), QLatin1String(sum)));
    db.Execute(QStringLiteral(
                   "delete from %1 where (ARTICLEID is null or ARTICLEID = 1) and (DESCRIPTION is null or "
                   "DESCRIPTION = '')")
                   .arg(QLatin1String(tables.WorkingLines)));
}

void ZeroDocumentSplitSums(TDatabase& db, const TDocumentTables& tables)
{
    for (const char* sum : {"PROJECTSUM", "EXPENSESUM"})
        db.Execute(QStringLiteral("update %1 set %2 = 0 where %2 is null")
                       .arg(QLatin1String(tables.WorkingLines), QLatin1String(sum)));
}
