#include "maintenance/uDebtRecalc.h"

#include "ledger/uWriteClaims.h"
#include "maintenance/uVerificationLog.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uMath.h"

#include <set>

namespace {

struct TDebtNames {
    const char* Documents;  // INVOICES or BILLS
    const char* Link;       // the column of PAID naming the document
    const char* Heading;    // the development heading
    const char* ReportWord; // the partner report's first word
};

TDebtNames DebtNames(TDebtKind kind)
{
    if (kind == TDebtKind::Invoices)
        return {"INVOICES", "INVOICEID", "Recalculating invoices and payments", "Invoice"};
    return {"BILLS", "BILLID", "Recalculating bills and payments", "Bill"};
}

// Payment lines that count as paid on an open item: neither a tax obligation's nor an
// equalization's ("<>" holds for a missing module).
const char* const CountedLine = "COALESCE(MODULEID, '') NOT IN ('T', 'E') AND COALESCE(TAXENTRY, 0) = 0";

bool SameAmount(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return RoundMoney(a.toDouble()) == RoundMoney(b.toDouble());
}

void RecalculateDocument(TDatabase& db, const TDebtNames& names, const QVariantList& doc)
{
    // doc: ID, DEADLINE, BILLNR, TOTALSUM, TAXSUM, ROUNDSUM, CASHPAYMENT, CURRENCYID, CURRENCYRATE,
    //      PARTNERID
    const QVariant id = doc.value(0);
    const QString link = QLatin1String(names.Link);
    const auto live = db.ExecuteRows(
        QStringLiteral("SELECT ID, PAID, TOTALSUM, TAXSUM, ROUNDSUM FROM PAID WHERE %1 = ? ORDER BY ID")
            .arg(link),
        {id});
    const auto archived = db.ExecuteRows(
        QStringLiteral(
            "SELECT ID, PAID, TOTALSUM, TAXSUM, ROUNDSUM FROM PAID_ARCHIVE WHERE %1 = ? ORDER BY ID")
            .arg(link),
        {id});
    const double cash = RowAmount(doc.value(6));
    if (live.empty() && archived.empty()) {
        db.Execute(
            QStringLiteral("INSERT INTO PAID (DEADLINE, %1, BILLNR, TOTALSUM, ROUNDSUM, TAXSUM, CURRENCYID, "
                           "CURRENCYRATE, PARTNERID, PAID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(link),
            {doc.value(1), id, doc.value(2), doc.value(3), doc.value(5), doc.value(4), doc.value(7),
             doc.value(8), doc.value(9), RoundMoney(cash)});
        return;
    }
    // The open item whose figures are compared: the first live one, else the first archived one.
    const QVariantList& item = live.empty() ? archived.front() : live.front();

    // Everything ever paid on the document's open items (the same id may stand in both tables).
    std::set<qint64> ids;
    for (const auto* rows : {&live, &archived})
        for (const QVariantList& row : *rows)
            ids.insert(row.value(0).toLongLong());
    QVariant summa, bsumma;
    for (const qint64 paidId : ids) {
        for (const char* table : {"PAYMENTDETAILS", "PAYMENTDETAILS_ARCHIVE"}) {
            const QVariant sum = db.ExecuteScalar(
                QStringLiteral("SELECT SUM(SUMMA) FROM %1 WHERE PAIDID = ? AND %2").arg(table, CountedLine),
                {paidId});
            if (!sum.isNull())
                summa = RowAmount(summa) + sum.toDouble();
        }
        const QVariant order = db.ExecuteScalar(
            QStringLiteral("SELECT SUM(SUMMA) FROM BPAYMENTDETAILS WHERE PAIDID = ?"), {paidId});
        if (!order.isNull())
            bsumma = RowAmount(bsumma) + order.toDouble();
    }
    QVariant total = summa;
    if (!bsumma.isNull())
        total = RowAmount(summa) + bsumma.toDouble();

    const char* const figures[] = {"TOTALSUM", "TAXSUM", "ROUNDSUM"};
    const int docColumn[] = {3, 4, 5};
    for (int k = 0; k < 3; ++k) {
        const QVariant wanted = doc.value(docColumn[k]);
        if (!SameAmount(item.value(2 + k), wanted))
            db.Execute(QStringLiteral("UPDATE PAID SET %1 = ? WHERE %2 = ?").arg(figures[k], link),
                       {wanted, id});
    }
    const QVariant expected = total.isNull() ? QVariant() : QVariant(RoundMoney(total.toDouble() + cash));
    if (!SameAmount(expected, item.value(1)))
        db.Execute(QStringLiteral("UPDATE PAID SET PAID = ? WHERE %1 = ?").arg(link),
                   {total.isNull() ? RoundMoney(cash) : expected.toDouble(), id});
}

// Documents paid by another partner than theirs: one line per document, from its first such
// payment line.
void ReportOtherPayers(TDatabase& db, const TDebtNames& names, const TVerificationLog& log)
{
    const auto rows = db.ExecuteRows(
        QStringLiteral(
            "SELECT d.ID, d.BATCHINFO, p.DOCDATE, p.BILLNR, c1.COMPANY, c2.COMPANY, c3.COMPANY "
            "FROM PAID p JOIN %1 d ON d.ID = p.%2 "
            "JOIN PAYMENTDETAILS pd ON pd.PAIDID = p.ID "
            "LEFT JOIN PAYMENTS pm ON pm.ID = pd.PAYMENTID "
            "LEFT JOIN CONTACTS c1 ON c1.AUTOINC = p.PARTNERID "
            "LEFT JOIN CONTACTS c2 ON c2.AUTOINC = d.PARTNERID "
            "LEFT JOIN CONTACTS c3 ON c3.AUTOINC = pm.PARTNERID "
            "WHERE COALESCE(p.%2, 0) <> 0 AND COALESCE(c1.ISTAXCOLLECTOR, 0) = 0 AND COALESCE(pd.TAXENTRY, "
            "0) = 0 "
            "AND (d.PARTNERID IS DISTINCT FROM p.PARTNERID OR d.PARTNERID IS DISTINCT FROM pm.PARTNERID) "
            "ORDER BY d.ID, pd.ID")
            .arg(QLatin1String(names.Documents), QLatin1String(names.Link)));
    qint64 last = -1;
    for (const QVariantList& row : rows) {
        if (row.value(0).toLongLong() == last)
            continue;
        last = row.value(0).toLongLong();
        const QString code1 = LogText(row.value(4));
        const QString code2 = LogText(row.value(5));
        const QString other = code2 != code1 ? code1 : LogText(row.value(6));
        log.Line(log.T(QLatin1String(names.ReportWord)) + QLatin1Char(' ') + LogText(row.value(1)) +
                 QStringLiteral("; ") + LogDate(row.value(2)) + QStringLiteral("; ") + LogText(row.value(3)) +
                 QStringLiteral("; ") + code2 + QLatin1Char(' ') + log.T(QStringLiteral("is paid by ")) +
                 QLatin1Char(' ') + other);
    }
}

} // namespace

bool RecalculateDebt(TDatabase& db, TDebtKind kind, const TVerificationLog& log)
{
    const TDebtNames names = DebtNames(kind);
    log.Heading(QLatin1String(names.Heading));
    const bool done = RunRepairStep(db, log, QLatin1String(OpenItemsClaim), [&] {
        const auto docs = db.ExecuteRows(
            QStringLiteral(
                "SELECT ID, DEADLINE, BILLNR, TOTALSUM, TAXSUM, ROUNDSUM, CASHPAYMENT, CURRENCYID, "
                "CURRENCYRATE, PARTNERID FROM %1 ORDER BY ID")
                .arg(QLatin1String(names.Documents)));
        qint64 last = -1;
        for (const QVariantList& doc : docs) {
            if (doc.value(0).toLongLong() == last)
                continue; // one row per id
            last = doc.value(0).toLongLong();
            RecalculateDocument(db, names, doc);
        }
    });
    if (kind == TDebtKind::Bills)
        log.Ok();
    RunLooseStep(log, [&] { ReportOtherPayers(db, names, log); });
    if (kind == TDebtKind::Invoices)
        log.Ok();
    return done;
}
