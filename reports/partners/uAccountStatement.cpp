#include "reports/partners/uAccountStatement.h"

#include "app/uData.h"
#include "platform/db/uDatabase.h"

#include <map>

// Named, not anonymous: the unity build puts this file beside the open-item engine's own helpers.
namespace AccountStatementSql {

struct TSql {
    QString Text;
    QVariantList Params;
    TSql& Add(const QString& text, const QVariantList& values = {})
    {
        Text += text;
        Params += values;
        return *this;
    }
    TSql& Add(const TSql& other) { return Add(other.Text, other.Params); }
};

QString DateText(TDateTime date)
{
    return DateToIsoText(DateOf(date));
}

TDateTime DateOfValue(const QVariant& value)
{
    TDateTime date = 0;
    if (value.isNull() || !TryIsoTextToDateTime(value.toString().left(10), date))
        return 0;
    return DateOf(date);
}

const QString NoModule = QStringLiteral("(MODULEID IS NULL OR MODULEID = '')");
const QString NotTax = QStringLiteral("COALESCE(TAXENTRY, 0) = 0");
const QString IsTax = QStringLiteral("COALESCE(TAXENTRY, 0) <> 0");

// The columns of the one statement: an item's, then a payment's own; each row leaves the other
// kind's empty.
const QString ItemColumns = QStringLiteral(
    "kukimukiid, ettemaks, id, nr, transdate, partnerid, summa, tasutudsulas, laekunud, currencycode, "
    "CAST(NULL AS INTEGER) AS paymentid, CAST(NULL AS INTEGER) AS invoiceid, CAST(NULL AS DATE) AS "
    "paymentdate, CAST(NULL AS VARCHAR(100)) AS allikas");
const QString PaymentColumns = QStringLiteral(
    "CAST(NULL AS INTEGER) AS kukimukiid, ettemaks, id, CAST(NULL AS VARCHAR(16)) AS nr, CAST(NULL AS DATE) "
    "AS transdate, CAST(NULL AS INTEGER) AS partnerid, summa, CAST(NULL AS FLOAT) AS tasutudsulas, "
    "CAST(NULL AS FLOAT) AS laekunud, CAST(NULL AS VARCHAR(3)) AS currencycode, paymentid, invoiceid, "
    "paymentdate, allikas");

class TStatementRun {
public:
    TStatementRun(TDatabase& db, const TAccountStatementRequest& r)
        : FDb(db), R(r), F(DateText(r.From)), T(DateText(r.To))
    {
    }

    // One statement: queAlg, queKaive, queMaksed and queMaksed2 as sections 1 to 4. It reads the
    // partner's documents, settlement lines, prepayments, movements and payments once by index (the
    // union of the sections' dates), sums the lines and the movements once per payment with one
    // conditional sum for each cut of dates a section takes, and cuts the sections from those sums.
    TAccountStatement Run()
    {
        TSql with;
        Base(with);
        const TSql st =
            TSql()
                .Add(with)
                .Add(QStringLiteral(" SELECT * FROM (SELECT section, %1 FROM (").arg(ItemColumns))
                .Add(Documents())
                .Add(OpeningPrepayments())
                .Add(PeriodPrepayments())
                .Add(QStringLiteral(") b UNION ALL SELECT 3 AS section, %1 FROM (").arg(PaymentColumns))
                .Add(PaymentRows(true))
                .Add(QStringLiteral(") c UNION ALL SELECT 4 AS section, %1 FROM (").arg(PaymentColumns))
                .Add(PaymentRows(false))
                // Items by date, number, kind and id; payments by item, kind, date, amount and id.
                .Add(QStringLiteral(
                    ") d) q ORDER BY section, transdate, nr, invoiceid, ettemaks, paymentdate, CASE WHEN "
                    "section > 2 THEN summa END, id"));
        if (R.OnStatement)
            R.OnStatement(st.Text, st.Params);
        TAccountStatement s;
        for (const QVariantList& row : FDb.ExecuteRows(st.Text, st.Params)) {
            const int section = row[0].toInt();
            if (section <= 2)
                (section == 1 ? s.Alg : s.Kaive).push_back(Item(row));
            else
                (section == 3 ? s.Maksed : s.Maksed2).push_back(Payment(row));
        }
        return s;
    }

private:
    bool Tax() const { return R.Side == TStatementSide::TaxCollector; }
    bool Customer() const { return R.Side == TStatementSide::Customer; }

    // Appends a named sub-select to the WITH clause being built.
    static void Into(TSql& with, const QString& name, const TSql& select)
    {
        with.Add((with.Text.isEmpty() ? QStringLiteral("WITH ") : QStringLiteral(", ")) + name +
                 QStringLiteral(" AS ("))
            .Add(select)
            .Add(QStringLiteral(")"));
    }

    // The cuts of dates the sections take: before F; from F to T; from F to T or undated; up to T or
    // undated.
    TSql Before(const QString& column) const { return TSql().Add(column + QStringLiteral(" < ?"), {F}); }
    TSql Within(const QString& column, bool undated) const
    {
        return TSql()
            .Add(QStringLiteral("(") + column + QStringLiteral(" >= ? AND ") + column +
                     QStringLiteral(" <= ?"),
                 {F, T})
            .Add(undated ? QStringLiteral(" OR ") + column + QStringLiteral(" IS NULL)")
                         : QStringLiteral(")"));
    }
    TSql UpTo(const QString& column) const
    {
        return TSql().Add(QStringLiteral("(") + column + QStringLiteral(" <= ? OR ") + column +
                              QStringLiteral(" IS NULL)"),
                          {T});
    }
    // Every date some section takes: before F, up to T, and (undated) empty.
    TSql AnyCut(const QString& column, bool undated) const
    {
        return TSql()
            .Add(QStringLiteral("(") + column + QStringLiteral(" < ? OR ") + column + QStringLiteral(" <= ?"),
                 {F, T})
            .Add(undated ? QStringLiteral(" OR ") + column + QStringLiteral(" IS NULL)")
                         : QStringLiteral(")"));
    }

    // The settlement lines of the side's documents: the current half's filter, the archive's.
    QString LineKey() const { return Tax() ? QStringLiteral("PAIDID") : QStringLiteral("INVOICEID"); }
    QString LineFilter(bool archived) const
    {
        switch (R.Side) {
        case TStatementSide::Customer:
            return archived ? QStringLiteral("MODULEID = 'I'")
                            : QStringLiteral("MODULEID = 'I' AND ") + NotTax;
        case TStatementSide::Vendor:
            return archived
                       ? QStringLiteral("(MODULEID = 'B' OR ") + NoModule + QStringLiteral(") AND ") + NotTax
                       : QStringLiteral("MODULEID = 'B' AND ") + NotTax;
        case TStatementSide::TaxCollector:
            break;
        }
        return archived ? QStringLiteral("(MODULEID = 'T' OR ") + NoModule + QStringLiteral(") AND ") + IsTax
                        : QStringLiteral("MODULEID = 'T' AND ") + IsTax;
    }
    // The movements of prepayments.
    QString MoveFilter(bool archived) const
    {
        switch (R.Side) {
        case TStatementSide::Customer:
            return archived ? QStringLiteral("1 = 1") : NotTax;
        case TStatementSide::Vendor:
            return QStringLiteral("(MODULEID = 'B' OR ") + NoModule + QStringLiteral(") AND ") + NotTax;
        case TStatementSide::TaxCollector:
            break;
        }
        return QStringLiteral("(MODULEID = 'T' OR ") + NoModule + QStringLiteral(") AND ") + IsTax;
    }

    // The sets the sections read from: the documents' open items summed per document (st_paid), the
    // documents dated before F or up to T (st_docs), all their settlement lines of those dates, current
    // and archived apart (st_lines), the prepayments due then or without a deadline (st_prepaid), their
    // movements of those dates (st_moves), and the payments of the movements and of the lines from F on
    // or undated (st_pays: the only ones a section looks up, each attached once to the lines and the
    // movements summed by payment).
    void Base(TSql& with) const
    {
        const QVariantList pc = {R.PartnerId, R.CurrencyId};
        if (Tax())
            Into(with, QStringLiteral("st_paid"),
                 TSql().Add(
                     QStringLiteral("SELECT ID AS docid, TOTALSUM AS totalsum FROM PAID2 WHERE TOTALSUM <> 0 "
                                    "AND PARENTID <> 0 AND PARTNERID = ? AND CURRENCYID = ?"),
                     pc));
        else {
            const QString doc = Customer() ? QStringLiteral("INVOICEID") : QStringLiteral("BILLID");
            const QString half = QStringLiteral(
                "SELECT %1 AS docid, TOTALSUM AS totalsum FROM %2 WHERE TOTALSUM <> 0 AND %1 <> 0 "
                "AND PARTNERID = ? AND CURRENCYID = ?");
            Into(with, QStringLiteral("st_paid"),
                 TSql()
                     .Add(QStringLiteral("SELECT docid, SUM(totalsum) AS totalsum FROM ("))
                     .Add(half.arg(doc, QStringLiteral("PAID")), pc)
                     .Add(QStringLiteral(" UNION ALL "))
                     .Add(half.arg(doc, QStringLiteral("PAID_ARCHIVE")), pc)
                     .Add(QStringLiteral(") x GROUP BY docid")));
        }

        if (Tax()) {
            TSql st;
            st.Add(QStringLiteral("SELECT p.ID AS docid, p.BILLNR AS billnr, b.\"DATE\" AS transdate, "
                                  "p.PARTNERID AS partnerid, 0.0 AS cashpayment FROM ENTRIES e "
                                  "JOIN BATCHES b ON b.ID = e.BATCHID JOIN PAID2 p ON p.DETAILID = e.ID "
                                  "WHERE COALESCE(e.TAXENTRY, 0) <> 0 AND b.BATCHCODEID IS DISTINCT FROM ? "
                                  "AND p.PARENTID <> 0 AND p.PARTNERID = ? AND p.CURRENCYID = ? AND "),
                   {R.ArchiveBatchCode, R.PartnerId, R.CurrencyId});
            Into(with, QStringLiteral("st_docs"), st.Add(AnyCut(QStringLiteral("b.\"DATE\""), false)));
        } else {
            const QString table = Customer() ? QStringLiteral("INVOICES") : QStringLiteral("BILLS");
            const auto half = [&](const QString& t) {
                return TSql()
                    .Add(QStringLiteral("SELECT ID AS docid, BILLNR AS billnr, TRANSDATE AS transdate, "
                                        "PARTNERID AS partnerid, COALESCE(CASHPAYMENT, 0.0) AS cashpayment "
                                        "FROM ") +
                             t + QStringLiteral(" WHERE PARTNERID = ? AND CURRENCYID = ? AND "),
                         pc)
                    .Add(AnyCut(QStringLiteral("TRANSDATE"), false));
            };
            Into(with, QStringLiteral("st_docs"),
                 TSql()
                     .Add(half(table))
                     .Add(QStringLiteral(" UNION ALL "))
                     .Add(half(table + QStringLiteral("_ARCHIVE"))));
        }

        {
            const auto half = [&](const QString& table, bool archived) {
                return TSql()
                    .Add(QStringLiteral(
                             "SELECT %1 AS dockey, PAYMENTID AS paymentid, ID AS id, SUMMA AS summa, "
                             "PAYMENTDATE AS paymentdate, %2 AS arhiiv FROM %3 WHERE %4 AND %1 IN "
                             "(SELECT docid FROM st_docs) AND ")
                             .arg(LineKey())
                             .arg(archived ? 1 : 0)
                             .arg(table, LineFilter(archived)))
                    .Add(AnyCut(QStringLiteral("PAYMENTDATE"), true));
            };
            Into(with, QStringLiteral("st_lines"),
                 TSql()
                     .Add(half(QStringLiteral("PAYMENTDETAILS"), false))
                     .Add(QStringLiteral(" UNION ALL "))
                     .Add(half(QStringLiteral("PAYMENTDETAILS_ARCHIVE"), true)));
        }

        if (Tax())
            Into(with, QStringLiteral("st_prepaid"),
                 TSql()
                     .Add(QStringLiteral(
                              "SELECT ID AS id, PARTNERID AS partnerid, CURRENCYID AS currencyid, "
                              "DEADLINE AS deadline FROM PAID2 WHERE PARENTID = 0 AND PARTNERID = ? "
                              "AND CURRENCYID = ? AND "),
                          pc)
                     .Add(AnyCut(QStringLiteral("DEADLINE"), true)));
        else {
            // Read by partner: the open items of every bill have INVOICEID 0 too.
            const auto half = [&](const QString& t) {
                return TSql()
                    .Add(QStringLiteral("SELECT ID AS id, PARTNERID AS partnerid, CURRENCYID AS currencyid, "
                                        "DEADLINE AS deadline FROM ") +
                             t +
                             QStringLiteral(
                                 " WHERE INVOICEID + 0 = 0 AND BILLID + 0 = 0 AND PARTNERID = ? AND "
                                 "CURRENCYID = ? AND "),
                         pc)
                    .Add(AnyCut(QStringLiteral("DEADLINE"), true));
            };
            Into(with, QStringLiteral("st_prepaid"),
                 TSql()
                     .Add(half(QStringLiteral("PAID")))
                     .Add(QStringLiteral(" UNION ALL "))
                     .Add(half(QStringLiteral("PAID_ARCHIVE"))));
        }

        {
            const auto half = [&](const QString& table, bool archived) {
                return TSql()
                    .Add(QStringLiteral(
                             "SELECT PAIDID AS paidid, PAYMENTID AS paymentid, CASE WHEN "
                             "SUBSTR(DESCRIPTION, 1, 3) = '###' THEN 1 ELSE 0 END AS hash, ID AS id, "
                             "SUMMA AS summa, PAYMENTDATE AS paymentdate, %1 AS arhiiv FROM %2 WHERE "
                             "%3 AND PAIDID IN (SELECT id FROM st_prepaid) AND ")
                             .arg(archived ? 1 : 0)
                             .arg(table, MoveFilter(archived)))
                    .Add(AnyCut(QStringLiteral("PAYMENTDATE"), true));
            };
            Into(with, QStringLiteral("st_moves"),
                 TSql()
                     .Add(half(QStringLiteral("PAYMENTDETAILS"), false))
                     .Add(QStringLiteral(" UNION ALL "))
                     .Add(half(QStringLiteral("PAYMENTDETAILS_ARCHIVE"), true)));
        }

        // The payments a section looks up, once: those of the movements and of the lines from F on or
        // undated.
        Into(with, QStringLiteral("st_payids"),
             TSql().Add(QStringLiteral("SELECT paymentid AS id FROM st_moves UNION SELECT paymentid FROM "
                                       "st_lines WHERE paymentdate >= ? OR paymentdate IS NULL"),
                        {F}));
        // A settlement's source (and that of a prepayment's new money) is the bank account or cash desk
        // of the payment when the payment is the partner's own in the currency.
        const auto half = [&](const QString& t) {
            return TSql().Add(
                QStringLiteral(
                    "SELECT y.ID AS id, y.DOCNO AS docno, y.\"DATE\" AS pdate, COALESCE(y.SUMMA, 0.0) AS "
                    "summa, CASE WHEN y.PARTNERID IS DISTINCT FROM ? OR y.CURRENCYID IS DISTINCT FROM ? THEN "
                    "'' WHEN COALESCE(y.BANKID, 0) <> 0 THEN COALESCE(b.BANKNAME, '') ELSE COALESCE(ca.NAME, "
                    "'') END AS allikas FROM st_payids i JOIN ") +
                    t +
                    QStringLiteral(" y ON y.ID = i.id LEFT JOIN BANK b ON b.ID = COALESCE(y.BANKID, 0) LEFT "
                                   "JOIN CASH ca ON ca.ID = COALESCE(y.CASHID, 0)"),
                {R.PartnerId, R.CurrencyId});
        };
        // One row a payment, so that attaching it to the summed lines and movements never counts one
        // twice, even were an id in both halves.
        Into(with, QStringLiteral("st_pays"),
             TSql()
                 .Add(QStringLiteral(
                     "SELECT id, MIN(docno) AS docno, MIN(pdate) AS pdate, MIN(summa) AS summa, "
                     "MIN(allikas) AS allikas FROM ("))
                 .Add(half(QStringLiteral("PAYMENTS")))
                 .Add(QStringLiteral(" UNION ALL "))
                 .Add(half(QStringLiteral("PAYMENTS_ARCHIVE")))
                 .Add(QStringLiteral(") x GROUP BY id")));

        // The lines summed per document and payment, the current and the archived apart first as the
        // open-item engine sums them, in three cuts: before F (bs), up to T or undated (us), and the
        // non-zero lines from F to T or undated (ws, with their first id and date). A cut no line falls
        // in stays NULL.
        {
            const TSql within = TSql()
                                    .Add(QStringLiteral("("))
                                    .Add(Within(QStringLiteral("paymentdate"), true))
                                    .Add(QStringLiteral(" AND summa <> 0)"));
            Into(with, QStringLiteral("st_lg"),
                 TSql()
                     .Add(QStringLiteral(
                         "SELECT g.*, COALESCE(py.allikas, '') AS allikas FROM (SELECT dockey, paymentid, "
                         "SUM(bs) AS bs, SUM(us) AS us, SUM(ws) AS ws, MIN(wid) AS wid, MIN(wdate) AS wdate "
                         "FROM (SELECT dockey, paymentid, "
                         "SUM(CASE WHEN "))
                     .Add(Before(QStringLiteral("paymentdate")))
                     .Add(QStringLiteral(" THEN summa END) AS bs, SUM(CASE WHEN "))
                     .Add(UpTo(QStringLiteral("paymentdate")))
                     .Add(QStringLiteral(" THEN summa END) AS us, SUM(CASE WHEN "))
                     .Add(within)
                     .Add(QStringLiteral(" THEN summa END) AS ws, MIN(CASE WHEN "))
                     .Add(within)
                     .Add(QStringLiteral(" THEN id END) AS wid, MIN(CASE WHEN "))
                     .Add(within)
                     .Add(QStringLiteral(
                         " THEN paymentdate END) AS wdate FROM st_lines GROUP BY dockey, "
                         "paymentid, arhiiv) x GROUP BY dockey, paymentid) g LEFT JOIN st_pays py ON py.id = "
                         "g.paymentid")));
        }
        Into(with, QStringLiteral("st_ls"),
             TSql().Add(
                 QStringLiteral("SELECT dockey, SUM(bs) AS bs, SUM(us) AS us FROM st_lg GROUP BY dockey")));

        // The movements summed per prepayment, payment and kind in the same way: before F (bs), up to T
        // or undated (us), from F to T or undated (ws, with the first date).
        {
            const TSql within = Within(QStringLiteral("paymentdate"), true);
            Into(with, QStringLiteral("st_mg"),
                 TSql()
                     .Add(QStringLiteral(
                         "SELECT g.*, py.pdate AS pdate, py.summa AS psumma, COALESCE(py.allikas, '') AS "
                         "allikas FROM (SELECT paidid, paymentid, hash, SUM(bs) AS bs, SUM(us) AS us, "
                         "SUM(ws) AS ws, MIN(wdate) AS wdate FROM (SELECT paidid, paymentid, hash, "
                         "SUM(CASE WHEN "))
                     .Add(Before(QStringLiteral("paymentdate")))
                     .Add(QStringLiteral(" THEN summa END) AS bs, SUM(CASE WHEN "))
                     .Add(UpTo(QStringLiteral("paymentdate")))
                     .Add(QStringLiteral(" THEN summa END) AS us, SUM(CASE WHEN "))
                     .Add(within)
                     .Add(QStringLiteral(" THEN summa END) AS ws, MIN(CASE WHEN "))
                     .Add(within)
                     .Add(QStringLiteral(
                         " THEN paymentdate END) AS wdate FROM st_moves GROUP BY paidid, "
                         "paymentid, hash, arhiiv) x GROUP BY paidid, paymentid, hash) g LEFT JOIN st_pays "
                         "py ON py.id = g.paymentid")));
        }

        // A prepayment's movements of each cut summed: how many moved it (n), minus its "###" lines (what
        // made it), its other lines (what used it), the payment that made it (else the first that moved
        // it), whether that payment brought money in, and whether anything moved it by a cent.
        {
            QString columns;
            for (const QString& c : {QStringLiteral("b"), QStringLiteral("u"), QStringLiteral("w")})
                columns +=
                    QStringLiteral(
                        ", COUNT(m.%1s) AS %1n, "
                        "0.0 - SUM(CASE WHEN m.%1s IS NULL THEN NULL WHEN m.hash = 1 THEN m.%1s ELSE "
                        "0.0 END) AS %1summa, "
                        "SUM(CASE WHEN m.%1s IS NULL THEN NULL WHEN m.hash = 1 THEN 0.0 ELSE m.%1s "
                        "END) AS %1laekunud, "
                        "COALESCE(MIN(CASE WHEN m.%1s IS NOT NULL AND m.hash = 1 THEN m.paymentid END), "
                        "MIN(CASE WHEN m.%1s IS NOT NULL THEN m.paymentid END)) AS %1paymentid, "
                        "MAX(CASE WHEN m.%1s IS NOT NULL AND m.hash = 1 AND m.psumma > 0 THEN 1 ELSE 0 "
                        "END) AS %1received, "
                        "MAX(CASE WHEN ROUND(m.%1s * 100) <> 0 THEN 1 ELSE 0 END) AS %1moved")
                        .arg(c);
            Into(with, QStringLiteral("st_ptot"),
                 TSql().Add(QStringLiteral("SELECT m.paidid") + columns +
                            QStringLiteral(" FROM st_mg m GROUP BY "
                                           "m.paidid")));
        }
    }

    // The partners of the side: a partner of both kinds (relation type 2) has its documents on both
    // sides and each prepayment on the side its recording payment's direction gives.
    QString Relation() const { return Customer() ? QStringLiteral("0") : QStringLiteral("1"); }
    QString Side(const QString& received) const
    {
        return Tax() ? QStringLiteral("c.RELATIONTYPE IN (1, 2)")
                     : QStringLiteral("(c.RELATIONTYPE = %1 OR (c.RELATIONTYPE = 2 AND %2 = %3))")
                           .arg(Relation(), received, Customer() ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // The documents of both sections: those dated before F (section 1) with their payments before F,
    // listed while open at whole cents at the start (neither their payments, nor their cash, nor both
    // settle them); those dated F..T (section 2) with their payments up to T.
    TSql Documents() const
    {
        const TSql before = Before(QStringLiteral("d.transdate"));
        return TSql()
            .Add(QStringLiteral("SELECT CASE WHEN "))
            .Add(before)
            .Add(QStringLiteral(
                " THEN 1 ELSE 2 END AS section, 0 AS kukimukiid, 0 AS ettemaks, d.docid AS id, "
                "SUBSTR(d.billnr, 1, 16) AS nr, d.transdate, d.partnerid, p.totalsum AS summa, d.cashpayment "
                "AS tasutudsulas, COALESCE(CASE WHEN "))
            .Add(before)
            .Add(QStringLiteral(
                     " THEN s.bs ELSE s.us END, 0.0) AS laekunud, cur.CODE AS currencycode "
                     "FROM st_docs d JOIN st_paid p ON p.docid = d.docid "
                     "LEFT JOIN st_ls s ON s.dockey = d.docid LEFT JOIN CONTACTS c ON c.AUTOINC = "
                     "d.partnerid LEFT JOIN CURRENCIES cur ON cur.ID = ? WHERE c.RELATIONTYPE IN (") +
                     Relation() + QStringLiteral(", 2) AND (("),
                 {R.CurrencyId})
            .Add(before)
            .Add(QStringLiteral(" AND ROUND(p.totalsum * 100) <> ROUND(COALESCE(s.bs, 0.0) * 100) "
                                "AND ROUND(p.totalsum * 100) <> ROUND(d.cashpayment * 100) "
                                "AND ROUND(p.totalsum * 100) <> "
                                "ROUND(COALESCE(s.bs, 0.0) * 100) + ROUND(d.cashpayment * 100)) OR "))
            .Add(Within(QStringLiteral("d.transdate"), false))
            .Add(QStringLiteral(")"));
    }

    // The prepayments of section 1: due before F.
    TSql OpeningPrepayments() const
    {
        TSql st;
        // An opening prepayment is listed while what made it and what used it differ at whole cents at
        // the start, and also when it moves within the period: a new "###" line or a use there changes
        // what is owed at the end even when nothing was open at the start, or when it was made only then.
        st.Add(
              QStringLiteral(
                  " UNION ALL SELECT 1 AS section, pr.id AS kukimukiid, 1 AS ettemaks, pr.id AS id, "
                  "SUBSTR(COALESCE(py.docno, pn.docno), 1, 16) AS nr, COALESCE(py.pdate, pn.pdate) AS "
                  "transdate, pr.partnerid, COALESCE(t.bsumma, 0.0) AS summa, 0.0 AS tasutudsulas, "
                  "COALESCE(t.blaekunud, 0.0) AS laekunud, cur.CODE AS currencycode FROM st_prepaid pr "
                  "JOIN st_ptot t ON t.paidid = pr.id "
                  "LEFT JOIN st_pays py ON py.id = t.bpaymentid LEFT JOIN st_pays pn ON pn.id = t.wpaymentid "
                  "LEFT JOIN CONTACTS c ON c.AUTOINC = pr.partnerid "
                  "LEFT JOIN CURRENCIES cur ON cur.ID = pr.currencyid "
                  "WHERE (t.bn > 0 OR t.wn > 0) AND %1 "
                  "AND (ROUND(COALESCE(t.bsumma, 0.0) * 100) <> ROUND(COALESCE(t.blaekunud, 0.0) * 100) "
                  "OR t.wmoved = 1) AND ")
                  .arg(
                      Side(QStringLiteral("CASE WHEN t.breceived = 1 OR t.wreceived = 1 THEN 1 ELSE 0 END"))))
            .Add(Before(QStringLiteral("pr.deadline")));
        return st;
    }

    // The prepayments of section 2: due F..T or without a deadline, that anything moved up to T.
    TSql PeriodPrepayments() const
    {
        return TSql()
            .Add(
                QStringLiteral(
                    " UNION ALL SELECT 2 AS section, pr.id AS kukimukiid, 1 AS ettemaks, pr.id AS id, "
                    "SUBSTR(py.docno, 1, "
                    "16) AS nr, py.pdate AS transdate, pr.partnerid, t.usumma AS summa, 0.0 AS tasutudsulas, "
                    "t.ulaekunud AS laekunud, cur.CODE AS currencycode FROM st_prepaid pr JOIN st_ptot t ON "
                    "t.paidid = pr.id LEFT JOIN st_pays py ON py.id = t.upaymentid LEFT JOIN CONTACTS c ON "
                    "c.AUTOINC = pr.partnerid LEFT JOIN CURRENCIES cur ON cur.ID = pr.currencyid WHERE t.un "
                    "> 0 "
                    "AND ") +
                Side(QStringLiteral("t.ureceived")) + QStringLiteral(" AND "))
            .Add(Within(QStringLiteral("pr.deadline"), true));
    }

    // The payments from F to T (or undated) under the opening items (opening) or the period's: the
    // settlement lines and the movements of prepayments; under an opening prepayment the "###" lines
    // are listed too (its new money; a period prepayment has them in its amount already).
    TSql PaymentRows(bool opening) const
    {
        // The use of a prepayment gets no source here (NULL) and the prepayment text when read.
        return TSql()
            .Add(QStringLiteral(
                "SELECT l.wid AS id, l.paymentid, l.dockey AS invoiceid, 0 AS ettemaks, l.ws "
                "AS summa, l.wdate AS paymentdate, l.allikas FROM st_lg l WHERE ROUND(l.ws * 100) "
                "<> 0 AND l.dockey IN (SELECT docid FROM st_docs WHERE "))
            .Add(opening ? Before(QStringLiteral("transdate")) : Within(QStringLiteral("transdate"), false))
            .Add(QStringLiteral(") UNION ALL SELECT m.paidid AS id, m.paymentid, m.paidid AS invoiceid, 1 AS "
                                "ettemaks, m.ws AS summa, COALESCE(m.pdate, m.wdate) AS paymentdate, "
                                "CASE WHEN m.hash = 0 THEN NULL ELSE m.allikas END AS allikas FROM st_mg m "
                                "WHERE %1ROUND(m.ws "
                                "* 100) <> 0 AND m.paidid IN (SELECT id FROM st_prepaid WHERE ")
                     .arg(opening ? QString() : QStringLiteral("m.hash = 0 AND ")))
            .Add(opening ? Before(QStringLiteral("deadline")) : Within(QStringLiteral("deadline"), true))
            .Add(QStringLiteral(")"));
    }
    // A row of the statement: the section, then the columns above.
    static TStatementItem Item(const QVariantList& row)
    {
        TStatementItem i;
        i.KukimukiId = row[1].toInt();
        i.Ettemaks = row[2].toInt();
        i.Id = row[3].toInt();
        i.Nr = row[4].toString().trimmed();
        i.TransDate = DateOfValue(row[5]);
        i.PartnerId = row[6].toInt();
        i.Summa = row[7].toDouble();
        i.Tasutudsulas = row[8].toDouble();
        i.Laekunud = row[9].toDouble();
        i.CurrencyCode = row[10].toString().trimmed();
        return i;
    }

    TStatementPayment Payment(const QVariantList& row) const
    {
        TStatementPayment p;
        p.Id = row[3].toInt();
        p.PaymentId = row[11].toInt();
        p.InvoiceId = row[12].toInt();
        p.Ettemaks = row[2].toInt();
        p.Summa = row[7].toDouble();
        p.PaymentDate = DateOfValue(row[13]);
        p.Allikas = p.Ettemaks && row[14].isNull() ? R.PrepaymentText : row[14].toString().trimmed();
        return p;
    }

    TDatabase& FDb;
    const TAccountStatementRequest& R;
    const QString F, T;
};

} // namespace AccountStatementSql

std::vector<const TStatementPayment*> TAccountStatement::PaymentsOf(const TStatementItem& item,
                                                                    bool opening) const
{
    std::vector<const TStatementPayment*> out;
    for (const TStatementPayment& p : opening ? Maksed : Maksed2)
        if (p.InvoiceId == item.Id && p.Ettemaks == item.Ettemaks)
            out.push_back(&p);
    return out;
}

TAccountStatement ComputeAccountStatement(TDatabase& db, const TAccountStatementRequest& request)
{
    TAccountStatement s = AccountStatementSql::TStatementRun(db, request).Run();
    // Each listed payment counts once, under the first item it matches; rows matching no item of their
    // section are not shown and not counted. The section's total adds item by item, each item's
    // payments in their order.
    const auto match = [](std::vector<TStatementItem>& items, std::vector<TStatementPayment>& rows) {
        std::map<std::pair<int, int>, std::size_t> first;
        for (std::size_t i = 0; i < items.size(); ++i)
            first.emplace(std::pair{items[i].Id, items[i].Ettemaks}, i);
        std::vector<std::vector<double>> listed(items.size());
        for (TStatementPayment& p : rows) {
            const auto at = first.find({p.InvoiceId, p.Ettemaks});
            if (at == first.end())
                continue;
            p.Matched = true;
            items[at->second].Paid += p.Summa;
            listed[at->second].push_back(p.Summa);
        }
        double paid = 0;
        for (const std::vector<double>& amounts : listed)
            for (const double amount : amounts)
                paid += amount;
        return paid;
    };
    const double openingPaid = match(s.Alg, s.Maksed);
    const double periodPaid = match(s.Kaive, s.Maksed2);
    double cash = 0, periodOpen = 0, openingLeft = 0;
    for (TStatementItem& i : s.Alg) {
        i.Balance = TData::RoundCents(i.Laekumata() - i.Paid);
        s.OpeningTotal += i.Laekumata();
        openingLeft += i.Laekumata() - i.Paid;
    }
    for (TStatementItem& i : s.Kaive) {
        i.Balance = TData::RoundCents(i.Laekumata());
        s.PeriodTotal += i.Summa;
        cash += i.Tasutudsulas;
        periodOpen += i.Laekumata();
    }
    s.OpeningTotal = TData::RoundCents(s.OpeningTotal);
    s.PeriodTotal = TData::RoundCents(s.PeriodTotal);
    s.TotalPaid = TData::RoundCents(openingPaid + periodPaid + cash);
    // What is owed at T item by item: an opening item's rest after its payments, a period item's open
    // amount at T (its payments before F counted too).
    s.Closing = TData::RoundCents(openingLeft + periodOpen);
    return s;
}

QString StatementNumberText(const QString& nr)
{
    return nr.size() > 11 ? QStringLiteral("...") + nr.right(9) : nr;
}
