/*
 * Computes debt figures in cents by letting SQL add up live and archived rows together.
 * DebtTotalCents builds a chain of memory tables in which later steps join the results of earlier
 * ones, so the six steps must keep their order, and the final loop adds up the last table.
 * TaxObligationDebtCents needs no work tables: it runs two queries over PAID2 whose subqueries sum
 * the payment lines of each row. Both turn sums into whole cents before comparing or subtracting
 * them, so fractions of a cent never decide whether a row counts.
 */
#include "maintenance/uDebtTotals.h"

#include "app/uData.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uMath.h"

#include <QStringList>

namespace {

// The live table's rows and the twin's, each marked with its source (0 live, 1 archive).
QString DebtTotalsBoth(const QString& select, const char* live, const char* archive, const QString& tail)
{
    // The two-argument arg() fills the source mark and the table name, so the select must hold
    // exactly those two markers. The tail is added to both halves as it stands: each question mark
    // in it appears twice, and the caller has to list its parameters twice, first for the live
    // table and then for the archive.
    return select.arg(QStringLiteral("0"), QLatin1String(live)) + tail + QStringLiteral(" UNION ALL ") +
           select.arg(QStringLiteral("1"), QLatin1String(archive)) + tail;
}

// A sum over no rows, or a left join without a match, arrives as null and counts as 0 cents, so
// callers can subtract without testing for missing payments.
qint64 DebtTotalsCents(const QVariant& v)
{
    return v.isNull() || !v.isValid() ? 0 : MoneyCents(v.toDouble());
}

} // namespace

// Sums per document and per open item are made first, then joined and added per partner. Joining
// the raw payment lines to the open items instead would repeat amounts when one document has
// several of either. The result is signed: prepayments and overpaid documents can bring it below
// zero.
qint64 DebtTotalCents(TDatabase& db, TDebtSide side, TDateTime date, int currencyId)
{
    const bool sales = side == TDebtSide::Sales;
    const QString p = sales ? QStringLiteral("arh1_") : QStringLiteral("arh2_");
    const auto table = [&](const char* name) { return QStringLiteral("memory.") + p + QLatin1String(name); };
    // The side's prefix is put on the name here, and table() adds the same prefix behind
    // "memory.", so a step finds what an earlier step wrote as long as both use the same bare
    // name.
    const auto into = [&](const char* name, const QString& sql, const QVariantList& params) {
        SelectIntoMemory(&db, p + QLatin1String(name), sql, params);
    };
    const QString d = TData::DateToSql(date);
    // From here on the two sides differ in these names, the relation type, the module letter and
    // the filter of the final loop; the statements themselves are shared.
    const char* docKey = sales ? "INVOICEID" : "BILLID";
    const char* invoices = sales ? "MEMINVOICES" : "MEMBILLS";
    const char* perPartner = sales ? "ARUTEMP" : "OARUTEMP";
    const int relation = sales ? 0 : 1;

    // 1. The documents' open items in the currency, per document and item.
    into("MEMPAID",
         DebtTotalsBoth(QStringLiteral("SELECT %1 AS SRC, ID, %3 AS DOCID, MIN(PARTNERID) AS PARTNERID, "
                                       "SUM(TOTALSUM) AS TOTALSUM FROM %2")
                            .arg(QStringLiteral("%1"), QStringLiteral("%2"), QLatin1String(docKey)),
                        "PAID", "PAID_ARCHIVE",
                        QStringLiteral(" WHERE TOTALSUM <> 0 AND %1 <> 0 AND CURRENCYID = ? GROUP BY %1, ID")
                            .arg(QLatin1String(docKey))),
         {currencyId, currencyId});
    // 2. The other open items due by the date or without a deadline.
    into("MEMPREPAID",
         DebtTotalsBoth(
             QStringLiteral("SELECT %1 AS SRC, ID, MIN(PARTNERID) AS PARTNERID FROM %2"), "PAID",
             "PAID_ARCHIVE",
             QStringLiteral(" WHERE INVOICEID = 0 AND BILLID = 0 AND (DEADLINE <= ? OR DEADLINE IS NULL) "
                            "AND CURRENCYID = ? GROUP BY ID")),
         {d, currencyId, d, currencyId});
    // 3. The documents, their cash payment.
    into(invoices,
         QStringLiteral("SELECT ID, MIN(TRANSDATE) AS TRANSDATE, SUM(CASHPAYMENT) AS CASHPAYMENT FROM (%1) x "
                        "GROUP BY ID")
             .arg(DebtTotalsBoth(QStringLiteral("SELECT %1 AS SRC, ID, TRANSDATE, CASHPAYMENT FROM %2"),
                                 sales ? "INVOICES" : "BILLS", sales ? "INVOICES_ARCHIVE" : "BILLS_ARCHIVE",
                                 QStringLiteral(" WHERE TRANSDATE <= ?"))),
         {d, d});
    // 4. Received per document up to the date (the bill's id stands in the line's INVOICEID too).
    into("MEMPAIMENTDETAILS",
         QStringLiteral("SELECT INVOICEID, SUM(SUMMA) AS SUMMA FROM (%1) x GROUP BY INVOICEID")
             .arg(DebtTotalsBoth(QStringLiteral("SELECT %1 AS SRC, INVOICEID, SUMMA FROM %2"),
                                 "PAYMENTDETAILS", "PAYMENTDETAILS_ARCHIVE",
                                 QStringLiteral(" WHERE MODULEID = ? AND PAYMENTDATE <= ?"))),
         {sales ? QStringLiteral("I") : QStringLiteral("B"), d,
          sales ? QStringLiteral("I") : QStringLiteral("B"), d});
    // 5. Received per other item up to the date or undated; each line told by its own description.
    into("MEMPREPAIMENTDETAILS",
         QStringLiteral(
             "SELECT PAIDID, SUM(CASE WHEN SUBSTR(COALESCE(DESCRIPTION, ''), 1, 3) = '###' THEN SUMMA "
             "ELSE 0 END) AS PREPAID, SUM(CASE WHEN SUBSTR(COALESCE(DESCRIPTION, ''), 1, 3) = '###' "
             "THEN 0 ELSE SUMMA END) AS RECEIVED FROM (%1) x GROUP BY PAIDID")
             .arg(DebtTotalsBoth(
                 QStringLiteral("SELECT %1 AS SRC, PAIDID, DESCRIPTION, SUMMA FROM %2"), "PAYMENTDETAILS",
                 "PAYMENTDETAILS_ARCHIVE",
                 QStringLiteral(" WHERE (PAYMENTDATE <= ? OR PAYMENTDATE IS NULL) AND "
                                "COALESCE(TAXENTRY, 0) = 0 AND COALESCE(MODULEID, '') <> 'T'"))),
         {d, d});
    // 6. Per document first, then per partner: the documents, then the other items.
    into("VAHETABEL",
         QStringLiteral(
             "SELECT p.PARTNERID, p.DOCID, SUM(p.TOTALSUM) AS SUMMA, MIN(i.CASHPAYMENT) AS TASUTUDSULAS, "
             "MIN(r.SUMMA) AS LAEKUNUD FROM %1 p JOIN %2 i ON i.ID = p.DOCID "
             "LEFT OUTER JOIN %3 r ON r.INVOICEID = p.DOCID GROUP BY p.PARTNERID, p.DOCID")
             .arg(table("MEMPAID"), table(invoices), table("MEMPAIMENTDETAILS")),
         {});
    // A partner can have one row of each part, and the rows stay apart because the final loop
    // tests them separately. An item without payment lines still joins, with zeros from COALESCE.
    // The inner join to CONTACTS drops partners of the other relation type, and the relation is
    // bound once for each half.
    into(perPartner,
         QStringLiteral(
             "SELECT 0 AS PART, v.PARTNERID, SUM(v.SUMMA) AS SUMMA, SUM(v.TASUTUDSULAS) AS TASUTUDSULAS, "
             "SUM(v.LAEKUNUD) AS LAEKUNUD FROM %1 v JOIN CONTACTS c ON c.AutoInc = v.PARTNERID "
             "WHERE c.RELATIONTYPE = ? GROUP BY v.PARTNERID "
             "UNION ALL "
             "SELECT 1 AS PART, o.PARTNERID, -SUM(COALESCE(s.PREPAID, 0)) AS SUMMA, 0 AS TASUTUDSULAS, "
             "SUM(COALESCE(s.RECEIVED, 0)) AS LAEKUNUD FROM %2 o JOIN CONTACTS c ON c.AutoInc = o.PARTNERID "
             "LEFT OUTER JOIN %3 s ON s.PAIDID = o.ID WHERE c.RELATIONTYPE = ? GROUP BY o.PARTNERID")
             .arg(table("VAHETABEL"), table("MEMPREPAID"), table("MEMPREPAIMENTDETAILS")),
         {relation, relation});

    qint64 total = 0;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("SELECT PART, SUMMA, TASUTUDSULAS, LAEKUNUD FROM %1").arg(table(perPartner)))) {
        // Columns follow the SELECT above: r[1] is SUMMA, r[2] the cash payment, r[3] what was
        // received. The last one is null for documents without payment lines and becomes 0.
        const qint64 summa = DebtTotalsCents(r[1]), cash = DebtTotalsCents(r[2]),
                     received = DebtTotalsCents(r[3]);
        const bool documents = r[0].toInt() == 0;
        // The filter changes the result only when cash is involved. With summa 10000, received
        // 10000 and cash 500 the partner is skipped, where the formula would add -500. For other
        // items cash is 0, so skipping equal amounts merely skips a zero.
        bool kept = summa != received;
        // Sales also drop a partner whose cash alone covers the total: summa 10000, cash 10000 and
        // received 2000 adds nothing, where a purchase partner with the same figures adds -2000.
        if (documents && sales)
            kept = kept && summa != cash && summa != received + cash;
        if (kept)
            total += summa - cash - received;
    }
    return total;
}

// TOTALSUM separates the two passes: the first takes rows where it is not zero, the second those
// where it is zero or null, so a PAID2 row cannot be counted in both.
qint64 TaxObligationDebtCents(TDatabase& db, TDateTime date, int currencyId)
{
    const QString d = TData::DateToSql(date);
    QString code;
    FindUserSetting(db, QStringLiteral("archive-batchcodeid"), code);
    // Text that is no number, an empty one included, becomes 0 here.
    const int archiveCode = code.trimmed().toInt();
    // The condition is put into both halves of the union, so each of its question marks is bound
    // twice. That is why the first query starts with two dates, and the second, which uses the
    // union two times, with four. The text refers to q.ID, so the surrounding query must name
    // PAID2 as q.
    const auto lines = [](const QString& where) {
        return QStringLiteral(
                   "SELECT SUMMA, DESCRIPTION FROM PAYMENTDETAILS WHERE PAIDID = q.ID AND "
                   "COALESCE(TAXENTRY, 0) <> 0 AND %1 UNION ALL SELECT SUMMA, DESCRIPTION FROM "
                   "PAYMENTDETAILS_ARCHIVE WHERE PAIDID = q.ID AND COALESCE(TAXENTRY, 0) <> 0 AND %1")
            .arg(where);
    };
    qint64 total = 0;
    // The obligations, each its total less what was paid on it by the date.
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "SELECT q.TOTALSUM, (SELECT SUM(x.SUMMA) FROM (%1) x) FROM PAID2 q JOIN CONTACTS c ON "
                 "c.AutoInc = q.PARTNERID WHERE c.RELATIONTYPE = 1 AND q.TOTALSUM <> 0 AND q.CURRENCYID = ? "
                 "AND EXISTS (SELECT 1 FROM ENTRIES e JOIN BATCHES b ON b.ID = e.BATCHID WHERE e.ID = "
                 "q.DETAILID AND COALESCE(e.TAXENTRY, 0) <> 0 AND b.DATE <= ? AND COALESCE(b.BATCHCODEID, "
                 "0) <> ?)")
                 .arg(lines(QStringLiteral("COALESCE(MODULEID, '') = 'T' AND PAYMENTDATE <= ?"))),
             {d, d, currencyId, d, archiveCode})) {
        // An obligation without payment lines has a null sum and counts in full. A total of 50000
        // with 20000 paid adds 30000; one that is overpaid lowers the debt.
        const qint64 summa = DebtTotalsCents(r[0]), paid = DebtTotalsCents(r[1]);
        if (summa != paid)
            total += summa - paid;
    }
    // The prepayments: what was paid in ahead counts against the debt, what was used of it for it.
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "SELECT (SELECT SUM(CASE WHEN SUBSTR(COALESCE(x.DESCRIPTION, ''), 1, 3) = '###' THEN "
                 "x.SUMMA ELSE 0 END) FROM (%1) x), (SELECT SUM(CASE WHEN SUBSTR(COALESCE(x.DESCRIPTION, "
                 "''), 1, 3) = '###' THEN 0 ELSE x.SUMMA END) FROM (%1) x) FROM PAID2 q JOIN CONTACTS c ON "
                 "c.AutoInc = q.PARTNERID WHERE c.RELATIONTYPE = 1 AND COALESCE(q.PARENTID, 0) = 0 AND "
                 "COALESCE(q.TOTALSUM, 0) = 0 AND q.CURRENCYID = ? AND (q.DEADLINE <= ? OR q.DEADLINE IS "
                 "NULL) AND NOT (EXISTS (SELECT 1 FROM PAYMENTDETAILS u WHERE u.PAIDID = q.ID AND "
                 "COALESCE(u.TAXENTRY, 0) <> 0 AND COALESCE(u.ACCOUNTID, 0) = 0 AND COALESCE(u.INVOICEID, "
                 "0) = 0 AND COALESCE(u.MODULEID, '') <> '') AND NOT EXISTS (SELECT 1 FROM PAYMENTDETAILS "
                 "o WHERE o.PAIDID = q.ID AND COALESCE(o.TAXENTRY, 0) <> 0 AND COALESCE(o.ACCOUNTID, 0) = 0 "
                 "AND COALESCE(o.INVOICEID, 0) = 0 AND COALESCE(o.MODULEID, '') = ''))")
                 .arg(lines(QStringLiteral("COALESCE(MODULEID, '') IN ('T', '') AND (PAYMENTDATE <= ? OR "
                                           "PAYMENTDATE IS NULL)"))),
             {d, d, d, d, currencyId, d})) {
        // The sum of the "###" lines is negated before the other lines are taken off, so both
        // amounts enter the debt with a minus. A row without lines gives 0 and 0 and adds nothing.
        const qint64 summa = -DebtTotalsCents(r[0]), received = DebtTotalsCents(r[1]);
        if (summa != received)
            total += summa - received;
    }
    return total;
}
