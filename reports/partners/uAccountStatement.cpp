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

// Which dates a family takes of a column.
enum class TCutKind { Before, Within, UpTo };
struct TCut {
    TCutKind Kind;
    bool Undated; // an empty date counts too
};

// The four families: documents, payment lines, prepayments (by deadline), prepayment movements.
struct TFamily {
    const char* Name;
    TCut Docs, Lines, Prepaid, Moves;
    bool Tasu; // a family of payment lines within the period
};

const TFamily Families[] = {
    {"_ALG",
     {TCutKind::Before, false},
     {TCutKind::Before, false},
     {TCutKind::Before, false},
     {TCutKind::Before, false},
     false},
    {"_KAIVE",
     {TCutKind::Within, false},
     {TCutKind::UpTo, true},
     {TCutKind::Within, true},
     {TCutKind::UpTo, true},
     false},
    {"_ALGTASU",
     {TCutKind::Before, false},
     {TCutKind::Within, true},
     {TCutKind::Before, false},
     {TCutKind::Within, true},
     true},
    {"_KTASU",
     {TCutKind::Within, false},
     {TCutKind::Within, true},
     {TCutKind::Within, true},
     {TCutKind::Within, true},
     true},
};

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
    // union of the families' cuts) and names every family's set as a sub-select over those, so
    // nothing is written and nothing read twice.
    TAccountStatement Run()
    {
        TSql with;
        Base(with);
        for (const TFamily& f : Families)
            Family(with, f);
        const TSql st =
            TSql()
                .Add(with)
                .Add(QStringLiteral(" SELECT * FROM (SELECT 1 AS section, %1 FROM (").arg(ItemColumns))
                .Add(ItemRows(Families[0], &Families[2]))
                .Add(QStringLiteral(") a UNION ALL SELECT 2 AS section, %1 FROM (").arg(ItemColumns))
                .Add(ItemRows(Families[1], nullptr))
                .Add(QStringLiteral(") b UNION ALL SELECT 3 AS section, %1 FROM (").arg(PaymentColumns))
                .Add(PaymentRows(Families[2], true))
                .Add(QStringLiteral(") c UNION ALL SELECT 4 AS section, %1 FROM (").arg(PaymentColumns))
                .Add(PaymentRows(Families[3], false))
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

    // A family's sub-select as the WITH clause names it.
    static QString Table(const char* name, const TFamily& f)
    {
        return (QLatin1String(name) + QLatin1String(f.Name)).toLower();
    }

    // Appends a named sub-select to the WITH clause being built.
    static void Into(TSql& with, const QString& name, const TSql& select)
    {
        with.Add((with.Text.isEmpty() ? QStringLiteral("WITH ") : QStringLiteral(", ")) + name +
                 QStringLiteral(" AS ("))
            .Add(select)
            .Add(QStringLiteral(")"));
    }
    static void Into(TSql& with, const char* name, const TFamily& f, const TSql& select)
    {
        Into(with, Table(name, f), select);
    }

    TSql Cut(const QString& column, TCut cut) const
    {
        TSql st;
        st.Add(QStringLiteral("("));
        switch (cut.Kind) {
        case TCutKind::Before:
            st.Add(column + QStringLiteral(" < ?"), {F});
            break;
        case TCutKind::Within:
            st.Add(column + QStringLiteral(" >= ? AND ") + column + QStringLiteral(" <= ?"), {F, T});
            break;
        case TCutKind::UpTo:
            st.Add(column + QStringLiteral(" <= ?"), {T});
            break;
        }
        if (cut.Undated)
            st.Add(QStringLiteral(" OR ") + column + QStringLiteral(" IS NULL"));
        return st.Add(QStringLiteral(")"));
    }
    // Every date some family takes: before F, up to T, and (undated) empty.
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

    // The sets every family reads from: the documents' open items summed per document (st_paid), the
    // documents dated before F or up to T (st_docs), all their settlement lines of those dates, current
    // and archived apart (st_lines), the prepayments due then or without a deadline (st_prepaid), their
    // movements of those dates (st_moves), and the payments of the movements and of the lines from F on
    // or undated (st_pays: the only ones a family looks up).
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

        const auto half = [&](const QString& t) {
            return TSql().Add(
                QStringLiteral("SELECT ID AS id, DOCNO AS docno, \"DATE\" AS pdate, COALESCE(BANKID, 0) AS "
                               "bankid, COALESCE(CASHID, 0) AS cashid, PARTNERID AS partnerid, CURRENCYID "
                               "AS currencyid, COALESCE(SUMMA, 0.0) AS summa FROM ") +
                    t +
                    QStringLiteral(
                        " WHERE ID IN (SELECT paymentid FROM st_moves UNION SELECT paymentid FROM st_lines "
                        "WHERE paymentdate >= ? OR paymentdate IS NULL)"),
                {F});
        };
        Into(with, QStringLiteral("st_pays"),
             TSql()
                 .Add(half(QStringLiteral("PAYMENTS")))
                 .Add(QStringLiteral(" UNION ALL "))
                 .Add(half(QStringLiteral("PAYMENTS_ARCHIVE"))));
    }

    // Appends a family's sets, each the shared set cut to the family's dates; the lines and the
    // movements summed per document (or prepayment) and payment, the current and the archived apart
    // first, as the open-item engine sums them.
    void Family(TSql& with, const TFamily& f) const
    {
        Into(with, "DOCS", f,
             TSql()
                 .Add(QStringLiteral("SELECT * FROM st_docs WHERE "))
                 .Add(Cut(QStringLiteral("transdate"), f.Docs)));
        Into(with, "PAIMENTDETAILS", f,
             TSql()
                 .Add(QStringLiteral(
                          "SELECT dockey, paymentid, MIN(id) AS id, SUM(summa) AS summa, "
                          "MIN(paymentdate) AS paymentdate FROM (SELECT dockey, paymentid, MIN(id) AS "
                          "id, SUM(summa) AS summa, MIN(paymentdate) AS paymentdate, arhiiv FROM st_lines "
                          "WHERE dockey IN (SELECT docid FROM %1) AND %2")
                          .arg(Table("DOCS", f), f.Tasu ? QStringLiteral("summa <> 0 AND ") : QString()))
                 .Add(Cut(QStringLiteral("paymentdate"), f.Lines))
                 .Add(QStringLiteral(" GROUP BY dockey, paymentid, arhiiv) avahetabel1 GROUP BY dockey, "
                                     "paymentid")));
        Into(with, "PREPAID", f,
             TSql()
                 .Add(QStringLiteral("SELECT id, partnerid, currencyid FROM st_prepaid WHERE "))
                 .Add(Cut(QStringLiteral("deadline"), f.Prepaid)));
        Into(
            with, "PREPAIMENTDETAILS", f,
            TSql()
                .Add(QStringLiteral(
                         "SELECT paidid, paymentid, hash, MIN(id) AS id, SUM(summa) AS summa, "
                         "MIN(paymentdate) AS paymentdate FROM (SELECT paidid, paymentid, hash, "
                         "MIN(id) AS id, SUM(summa) AS summa, MIN(paymentdate) AS paymentdate, arhiiv "
                         "FROM st_moves WHERE paidid IN (SELECT id FROM %1) AND ")
                         .arg(Table("PREPAID", f)))
                .Add(Cut(QStringLiteral("paymentdate"), f.Moves))
                .Add(QStringLiteral(" GROUP BY paidid, paymentid, hash, arhiiv) avahetabel1 GROUP BY paidid, "
                                    "paymentid, hash")));
    }

    // The partners of the side: a partner of both kinds (relation type 2) has its documents on both
    // sides and each prepayment on the side its recording payment's direction gives.
    QString Relation() const { return Customer() ? QStringLiteral("0") : QStringLiteral("1"); }

    // A prepayment's movements summed: minus its "###" lines (what made it), its other lines (what
    // used it), the payment that made it (else the first that moved it), whether that payment brought
    // money in, and whether anything moved it at all.
    QString PrepaidTotals(const TFamily& f) const
    {
        return QStringLiteral(
                   "SELECT m.paidid, 0.0 - SUM(CASE WHEN m.hash = 1 THEN m.summa ELSE 0.0 END) AS summa, "
                   "SUM(CASE WHEN m.hash = 1 THEN 0.0 ELSE m.summa END) AS laekunud, "
                   "COALESCE(MIN(CASE WHEN m.hash = 1 THEN m.paymentid END), MIN(m.paymentid)) AS paymentid, "
                   "MAX(CASE WHEN m.hash = 1 AND y.summa > 0 THEN 1 ELSE 0 END) AS received, "
                   "MAX(CASE WHEN ROUND(m.summa * 100) <> 0 THEN 1 ELSE 0 END) AS moved "
                   "FROM %1 m LEFT JOIN %2 y ON y.id = m.paymentid GROUP BY m.paidid")
            .arg(Table("PREPAIMENTDETAILS", f), QStringLiteral("st_pays"));
    }

    // The rows of queAlg or queKaive; moves: for the opening items, the family of their movements
    // within the period.
    TSql ItemRows(const TFamily& f, const TFamily* moves) const
    {
        const bool opening = moves != nullptr;
        TSql st;
        st.Add(QStringLiteral(
                   "SELECT 0 AS kukimukiid, 0 AS ettemaks, d.docid AS id, SUBSTR(d.billnr, 1, 16) AS nr, "
                   "d.transdate, d.partnerid, p.totalsum AS summa, d.cashpayment AS tasutudsulas, "
                   "COALESCE(s.summa, 0.0) AS laekunud, cur.CODE AS currencycode "
                   "FROM %1 d JOIN %2 p ON p.docid = d.docid "
                   "LEFT JOIN (SELECT dockey, SUM(summa) AS summa FROM %3 GROUP BY dockey) s ON s.dockey = "
                   "d.docid "
                   "LEFT JOIN CONTACTS c ON c.AUTOINC = d.partnerid LEFT JOIN CURRENCIES cur ON cur.ID = ? "
                   "WHERE c.RELATIONTYPE IN (%4, 2)")
                   .arg(Table("DOCS", f), QStringLiteral("st_paid"), Table("PAIMENTDETAILS", f), Relation()),
               {R.CurrencyId});
        // An opening document is listed while open at whole cents: neither its payments, nor its cash, nor
        // both settle it.
        if (opening)
            st.Add(QStringLiteral(" AND ROUND(p.totalsum * 100) <> ROUND(COALESCE(s.summa, 0.0) * 100) "
                                  "AND ROUND(p.totalsum * 100) <> ROUND(d.cashpayment * 100) "
                                  "AND ROUND(p.totalsum * 100) <> "
                                  "ROUND(COALESCE(s.summa, 0.0) * 100) + ROUND(d.cashpayment * 100)"));
        const auto side = [&](const QString& received) {
            return Tax() ? QStringLiteral("c.RELATIONTYPE IN (1, 2)")
                         : QStringLiteral("(c.RELATIONTYPE = %1 OR (c.RELATIONTYPE = 2 AND %2 = %3))")
                               .arg(Relation(), received,
                                    Customer() ? QStringLiteral("1") : QStringLiteral("0"));
        };
        if (!opening) {
            st.Add(
                QStringLiteral(
                    " UNION ALL SELECT pr.id AS kukimukiid, 1 AS ettemaks, pr.id AS id, SUBSTR(py.docno, 1, "
                    "16) AS nr, py.pdate AS transdate, pr.partnerid, t.summa, 0.0 AS tasutudsulas, "
                    "t.laekunud, cur.CODE AS currencycode FROM %1 pr JOIN (%2) t ON t.paidid = pr.id "
                    "LEFT JOIN %3 py ON py.id = t.paymentid LEFT JOIN CONTACTS c ON c.AUTOINC = "
                    "pr.partnerid LEFT JOIN CURRENCIES cur ON cur.ID = pr.currencyid WHERE %4")
                    .arg(Table("PREPAID", f), PrepaidTotals(f), QStringLiteral("st_pays"),
                         side(QStringLiteral("t.received"))));
            return st;
        }
        // An opening prepayment is listed while what made it and what used it differ at whole cents at
        // the start, and also when it moves within the period: a new "###" line or a use there changes
        // what is owed at the end even when nothing was open at the start, or when it was made only then.
        st.Add(
            QStringLiteral(
                " UNION ALL SELECT pr.id AS kukimukiid, 1 AS ettemaks, pr.id AS id, "
                "SUBSTR(COALESCE(py.docno, pn.docno), 1, 16) AS nr, COALESCE(py.pdate, pn.pdate) AS "
                "transdate, pr.partnerid, COALESCE(t.summa, 0.0) AS summa, 0.0 AS tasutudsulas, "
                "COALESCE(t.laekunud, 0.0) AS laekunud, cur.CODE AS currencycode FROM %1 pr "
                "LEFT JOIN (%2) t ON t.paidid = pr.id LEFT JOIN (%3) n ON n.paidid = pr.id "
                "LEFT JOIN %4 py ON py.id = t.paymentid LEFT JOIN %5 pn ON pn.id = n.paymentid "
                "LEFT JOIN CONTACTS c ON c.AUTOINC = pr.partnerid "
                "LEFT JOIN CURRENCIES cur ON cur.ID = pr.currencyid "
                "WHERE (t.paidid IS NOT NULL OR n.paidid IS NOT NULL) AND %6 "
                "AND (ROUND(COALESCE(t.summa, 0.0) * 100) <> ROUND(COALESCE(t.laekunud, 0.0) * 100) "
                "OR n.moved = 1)")
                .arg(Table("PREPAID", f), PrepaidTotals(f), PrepaidTotals(*moves), QStringLiteral("st_pays"),
                     QStringLiteral("st_pays"),
                     side(QStringLiteral("CASE WHEN t.received = 1 OR n.received = 1 THEN 1 ELSE 0 END"))));
        return st;
    }

    // making: the "###" lines within the period are listed too (an opening prepayment's new money;
    // a period prepayment has them in its amount already).
    TSql PaymentRows(const TFamily& f, bool making) const
    {
        // A settlement's source (and that of a prepayment's new money) is the bank account or cash desk
        // of the payment when the payment is the partner's own in the currency; the use of a prepayment
        // gets no source here (NULL) and the prepayment text when read.
        const QString source = QStringLiteral(
            "CASE WHEN py.id IS NULL OR py.partnerid IS DISTINCT FROM ? OR py.currencyid IS DISTINCT FROM ? "
            "THEN '' WHEN py.bankid <> 0 THEN COALESCE(b.BANKNAME, '') ELSE COALESCE(ca.NAME, '') END");
        const QString sources =
            QStringLiteral("LEFT JOIN BANK b ON b.ID = py.bankid LEFT JOIN CASH ca ON ca.ID = py.cashid ");
        TSql st;
        st.Add(QStringLiteral("SELECT l.id, l.paymentid, l.dockey AS invoiceid, 0 AS ettemaks, l.summa, "
                              "l.paymentdate, %1 AS allikas FROM %2 l LEFT JOIN %3 py ON py.id = "
                              "l.paymentid %4WHERE ROUND(l.summa * 100) <> 0")
                   .arg(source, Table("PAIMENTDETAILS", f), QStringLiteral("st_pays"), sources),
               {R.PartnerId, R.CurrencyId})
            .Add(QStringLiteral(" UNION ALL SELECT m.paidid AS id, m.paymentid, m.paidid AS invoiceid, 1 AS "
                                "ettemaks, m.summa, COALESCE(py.pdate, m.paymentdate) AS paymentdate, "
                                "CASE WHEN m.hash = 0 THEN NULL ELSE %1 END AS allikas FROM %2 m "
                                "LEFT JOIN %3 py ON py.id = m.paymentid %4WHERE %5ROUND(m.summa * 100) "
                                "<> 0")
                     .arg(source, Table("PREPAIMENTDETAILS", f), QStringLiteral("st_pays"), sources,
                          making ? QString() : QStringLiteral("m.hash = 0 AND ")),
                 {R.PartnerId, R.CurrencyId});
        return st;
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
