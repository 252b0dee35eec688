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
    const char* Module;     // the payment lines' MODULEID for the document
    const char* Summary;    // the task's line in the log, %1 the open items made or corrected
};

TDebtNames DebtNames(TDebtKind kind)
{
    if (kind == TDebtKind::Invoices)
        return {
            "INVOICES", "INVOICEID", "Recalculating invoices and payments",
            "Invoice",  "I",         "Customer debt checked: %1 open items of invoices made or corrected"};
    return {"BILLS", "BILLID", "Recalculating bills and payments",
            "Bill",  "B",      "Vendor debt checked: %1 open items of bills made or corrected"};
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

// True when the document's open item was made or changed.
bool RecalculateDocument(TDatabase& db, const TDebtNames& names, const QVariantList& doc)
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
        // The lost item is made again under the id the document's payment lines still name (one no
        // item has), and counts what they paid: the document cannot be paid twice. Lines that named another
        // lost item of the same document are pointed at it.
        std::set<qint64> lost;
        for (const char* table : {"PAYMENTDETAILS", "PAYMENTDETAILS_ARCHIVE"})
            for (const QVariantList& r : db.ExecuteRows(
                     QStringLiteral("SELECT DISTINCT PAIDID FROM %1 WHERE INVOICEID = ? AND MODULEID = ? AND "
                                    "COALESCE(PAIDID, 0) <> 0 AND COALESCE(ACCOUNTID, 0) = 0 AND %2")
                         .arg(QLatin1String(table), QLatin1String(CountedLine)),
                     {id, QLatin1String(names.Module)}))
                if (!db.ExecuteScalar(QStringLiteral("SELECT ID FROM PAID WHERE ID = ?"), {r.value(0)})
                         .isValid() &&
                    !db.ExecuteScalar(QStringLiteral("SELECT ID FROM PAID_ARCHIVE WHERE ID = ?"),
                                      {r.value(0)})
                         .isValid())
                    lost.insert(r.value(0).toLongLong());
        const QVariant paid = PaidOnOpenItems(db, lost);
        const QString columns =
            QStringLiteral("DEADLINE, %1, BILLNR, TOTALSUM, ROUNDSUM, TAXSUM, CURRENCYID, "
                           "CURRENCYRATE, PARTNERID, PAID")
                .arg(link);
        QVariantList values{
            doc.value(1), id,           doc.value(2), doc.value(3), doc.value(5),
            doc.value(4), doc.value(7), doc.value(8), doc.value(9), RoundMoney(RowAmount(paid) + cash)};
        if (lost.empty()) {
            db.Execute(
                QStringLiteral("INSERT INTO PAID (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(columns),
                values);
            return true;
        }
        const qint64 itemId = *lost.begin();
        values.prepend(itemId);
        db.Execute(
            QStringLiteral("INSERT INTO PAID (ID, %1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(columns),
            values);
        for (const qint64 other : lost)
            if (other != itemId)
                db.Execute(QStringLiteral("UPDATE PAYMENTDETAILS SET PAIDID = ? WHERE PAIDID = ? AND "
                                          "INVOICEID = ? AND MODULEID = ?"),
                           {itemId, other, id, QLatin1String(names.Module)});
        return true;
    }
    // The open item whose figures are compared: the first live one, else the first archived one.
    const QVariantList& item = live.empty() ? archived.front() : live.front();

    // Everything ever paid on the document's open items (the same id may stand in both tables).
    std::set<qint64> ids;
    for (const auto* rows : {&live, &archived})
        for (const QVariantList& row : *rows)
            ids.insert(row.value(0).toLongLong());
    const QVariant total = PaidOnOpenItems(db, ids);

    bool changed = false;
    const char* const figures[] = {"TOTALSUM", "TAXSUM", "ROUNDSUM"};
    const int docColumn[] = {3, 4, 5};
    for (int k = 0; k < 3; ++k) {
        const QVariant wanted = doc.value(docColumn[k]);
        if (!SameAmount(item.value(2 + k), wanted)) {
            db.Execute(QStringLiteral("UPDATE PAID SET %1 = ? WHERE %2 = ?").arg(figures[k], link),
                       {wanted, id});
            changed = changed || !live.empty();
        }
    }
    const QVariant expected = total.isNull() ? QVariant() : QVariant(RoundMoney(total.toDouble() + cash));
    if (!SameAmount(expected, item.value(1))) {
        const double paid = total.isNull() ? RoundMoney(cash) : expected.toDouble();
        db.Execute(QStringLiteral("UPDATE PAID SET PAID = ? WHERE %1 = ?").arg(link), {paid, id});
        changed = changed || (!live.empty() && !SameAmount(paid, item.value(1)));
    }
    return changed;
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

QVariant PaidOnOpenItems(TDatabase& db, const std::set<qint64>& ids)
{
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
    if (bsumma.isNull())
        return summa;
    return RowAmount(summa) + bsumma.toDouble();
}

bool RecalculateDebt(TDatabase& db, TDebtKind kind, const TVerificationLog& log)
{
    const TDebtNames names = DebtNames(kind);
    log.Heading(QLatin1String(names.Heading));
    int corrected = 0;
    const bool done = RunRepairStep(db, log, QLatin1String(OpenItemsClaim), [&] {
        corrected = 0;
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
            corrected += RecalculateDocument(db, names, doc) ? 1 : 0;
        }
    });
    if (done)
        log.Line(log.T(QLatin1String(names.Summary)).arg(corrected));
    if (kind == TDebtKind::Bills)
        log.Ok();
    RunLooseStep(log, [&] { ReportOtherPayers(db, names, log); });
    if (kind == TDebtKind::Invoices)
        log.Ok();
    return done;
}
