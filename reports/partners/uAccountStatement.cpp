#include "reports/partners/uAccountStatement.h"

#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"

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

const char* const FamilyTables[] = {"PAID",    "DOCS", "PAIMENTDETAILS", "PREPAID", "PREPAIMENTDETAILS",
                                    "PAIMENTS"};
const char* const ResultTables[] = {"avahetabel1", "queAlg", "queKaive", "queMaksed", "queMaksed2"};

class TStatementRun {
public:
    TStatementRun(TDatabase& db, const TAccountStatementRequest& r)
        : FDb(db), R(r), F(DateText(r.From)), T(DateText(r.To))
    {
    }

    TAccountStatement Run()
    {
        for (const TFamily& f : Families)
            Family(f);
        Items(Families[0], "queAlg", &Families[2]);
        Items(Families[1], "queKaive", nullptr);
        Payments(Families[2], "queMaksed", true);
        Payments(Families[3], "queMaksed2", false);
        TAccountStatement s;
        s.Alg = ReadItems("queAlg");
        s.Kaive = ReadItems("queKaive");
        s.Maksed = ReadPayments("queMaksed");
        s.Maksed2 = ReadPayments("queMaksed2");
        return s;
    }

private:
    bool Tax() const { return R.Side == TStatementSide::TaxCollector; }
    bool Customer() const { return R.Side == TStatementSide::Customer; }

    QString Table(const QString& name) const { return QStringLiteral("memory.") + R.Tables + name; }
    QString Table(const char* name, const TFamily& f) const
    {
        return Table(QLatin1String(name) + QLatin1String(f.Name));
    }

    void Into(const QString& name, const TSql& select)
    {
        if (R.OnStatement)
            R.OnStatement(select.Text, select.Params);
        SelectIntoMemory(&FDb, R.Tables + name, select.Text, select.Params);
    }
    void Into(const char* name, const TFamily& f, const TSql& select)
    {
        Into(QLatin1String(name) + QLatin1String(f.Name), select);
    }

    // The scratch table is dropped before each use, errors ignored.
    void Scratch(const TSql& select)
    {
        try {
            DropMemoryTable(&FDb, R.Tables + QStringLiteral("avahetabel1"));
        } catch (...) {
            // Made anew below.
        }
        Into(QStringLiteral("avahetabel1"), select);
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

    void Family(const TFamily& f)
    {
        const QVariantList pc = {R.PartnerId, R.CurrencyId};
        // The documents' open items, summed per document.
        if (Tax())
            Into("PAID", f,
                 TSql().Add(
                     QStringLiteral("SELECT ID AS docid, TOTALSUM AS totalsum FROM PAID2 WHERE TOTALSUM <> 0 "
                                    "AND PARENTID <> 0 AND PARTNERID = ? AND CURRENCYID = ?"),
                     pc));
        else {
            const QString doc = Customer() ? QStringLiteral("INVOICEID") : QStringLiteral("BILLID");
            const QString half = QStringLiteral(
                "SELECT %1 AS docid, TOTALSUM AS totalsum FROM %2 WHERE TOTALSUM <> 0 AND %1 <> 0 "
                "AND PARTNERID = ? AND CURRENCYID = ?");
            Into("PAID", f,
                 TSql()
                     .Add(QStringLiteral("SELECT docid, SUM(totalsum) AS totalsum FROM ("))
                     .Add(half.arg(doc, QStringLiteral("PAID")), pc)
                     .Add(QStringLiteral(" UNION ALL "))
                     .Add(half.arg(doc, QStringLiteral("PAID_ARCHIVE")), pc)
                     .Add(QStringLiteral(") x GROUP BY docid")));
        }

        // The documents dated in the family's cut.
        if (Tax()) {
            TSql st;
            st.Add(QStringLiteral("SELECT p.ID AS docid, p.BILLNR AS billnr, b.\"DATE\" AS transdate, "
                                  "p.PARTNERID AS partnerid, 0.0 AS cashpayment FROM ENTRIES e "
                                  "JOIN BATCHES b ON b.ID = e.BATCHID JOIN PAID2 p ON p.DETAILID = e.ID "
                                  "WHERE COALESCE(e.TAXENTRY, 0) <> 0 AND b.BATCHCODEID IS DISTINCT FROM ? "
                                  "AND p.PARENTID <> 0 AND p.PARTNERID = ? AND p.CURRENCYID = ? AND "),
                   {R.ArchiveBatchCode, R.PartnerId, R.CurrencyId});
            Into("DOCS", f, st.Add(Cut(QStringLiteral("b.\"DATE\""), f.Docs)));
        } else {
            const QString table = Customer() ? QStringLiteral("INVOICES") : QStringLiteral("BILLS");
            const auto half = [&](const QString& t) {
                return TSql()
                    .Add(QStringLiteral("SELECT ID AS docid, BILLNR AS billnr, TRANSDATE AS transdate, "
                                        "PARTNERID AS partnerid, COALESCE(CASHPAYMENT, 0.0) AS cashpayment "
                                        "FROM ") +
                             t + QStringLiteral(" WHERE PARTNERID = ? AND CURRENCYID = ? AND "),
                         pc)
                    .Add(Cut(QStringLiteral("TRANSDATE"), f.Docs));
            };
            Into("DOCS", f,
                 TSql()
                     .Add(half(table))
                     .Add(QStringLiteral(" UNION ALL "))
                     .Add(half(table + QStringLiteral("_ARCHIVE"))));
        }

        // The settlement lines of those documents per document and payment, each half apart first.
        {
            const auto half = [&](const QString& table, bool archived) {
                return TSql()
                    .Add(QStringLiteral(
                             "SELECT %1 AS dockey, PAYMENTID AS paymentid, MIN(ID) AS id, SUM(SUMMA) AS "
                             "summa, MIN(PAYMENTDATE) AS paymentdate, %2 AS arhiiv FROM %3 WHERE %4 "
                             "AND %1 IN (SELECT docid FROM %5) AND %6")
                             .arg(LineKey())
                             .arg(archived ? 1 : 0)
                             .arg(table, LineFilter(archived), Table("DOCS", f),
                                  f.Tasu ? QStringLiteral("SUMMA <> 0 AND ") : QString()))
                    .Add(Cut(QStringLiteral("PAYMENTDATE"), f.Lines))
                    .Add(QStringLiteral(" GROUP BY %1, PAYMENTID").arg(LineKey()));
            };
            Scratch(TSql()
                        .Add(half(QStringLiteral("PAYMENTDETAILS"), false))
                        .Add(QStringLiteral(" UNION ALL "))
                        .Add(half(QStringLiteral("PAYMENTDETAILS_ARCHIVE"), true)));
            Into("PAIMENTDETAILS", f,
                 TSql().Add(
                     QStringLiteral("SELECT dockey, paymentid, MIN(id) AS id, SUM(summa) AS summa, "
                                    "MIN(paymentdate) AS paymentdate FROM %1 GROUP BY dockey, paymentid")
                         .arg(Table(QStringLiteral("avahetabel1")))));
        }

        // The prepayments due in the family's cut.
        if (Tax())
            Into("PREPAID", f,
                 TSql()
                     .Add(QStringLiteral(
                              "SELECT ID AS id, PARTNERID AS partnerid, CURRENCYID AS currencyid FROM "
                              "PAID2 WHERE PARENTID = 0 AND PARTNERID = ? AND CURRENCYID = ? AND "),
                          pc)
                     .Add(Cut(QStringLiteral("DEADLINE"), f.Prepaid)));
        else {
            const auto half = [&](const QString& t) {
                return TSql()
                    .Add(QStringLiteral(
                             "SELECT ID AS id, PARTNERID AS partnerid, CURRENCYID AS currencyid FROM ") +
                             t +
                             QStringLiteral(" WHERE INVOICEID = 0 AND BILLID = 0 AND PARTNERID = ? AND "
                                            "CURRENCYID = ? AND "),
                         pc)
                    .Add(Cut(QStringLiteral("DEADLINE"), f.Prepaid));
            };
            Into("PREPAID", f,
                 TSql()
                     .Add(half(QStringLiteral("PAID")))
                     .Add(QStringLiteral(" UNION ALL "))
                     .Add(half(QStringLiteral("PAID_ARCHIVE"))));
        }

        // Their movements per prepayment and payment: "###" lines apart from the others.
        {
            const QString hash =
                QStringLiteral("CASE WHEN SUBSTR(DESCRIPTION, 1, 3) = '###' THEN 1 ELSE 0 END");
            const auto half = [&](const QString& table, bool archived) {
                return TSql()
                    .Add(QStringLiteral(
                             "SELECT PAIDID AS paidid, PAYMENTID AS paymentid, %1 AS hash, MIN(ID) AS "
                             "id, SUM(SUMMA) AS summa, MIN(PAYMENTDATE) AS paymentdate, %2 AS arhiiv "
                             "FROM %3 WHERE %4 AND PAIDID IN (SELECT id FROM %5) AND ")
                             .arg(hash)
                             .arg(archived ? 1 : 0)
                             .arg(table, MoveFilter(archived), Table("PREPAID", f)))
                    .Add(Cut(QStringLiteral("PAYMENTDATE"), f.Moves))
                    .Add(QStringLiteral(" GROUP BY PAIDID, PAYMENTID, ") + hash);
            };
            Scratch(TSql()
                        .Add(half(QStringLiteral("PAYMENTDETAILS"), false))
                        .Add(QStringLiteral(" UNION ALL "))
                        .Add(half(QStringLiteral("PAYMENTDETAILS_ARCHIVE"), true)));
            Into("PREPAIMENTDETAILS", f,
                 TSql().Add(QStringLiteral(
                                "SELECT paidid, paymentid, hash, MIN(id) AS id, SUM(summa) AS summa, "
                                "MIN(paymentdate) AS paymentdate FROM %1 GROUP BY paidid, paymentid, hash")
                                .arg(Table(QStringLiteral("avahetabel1")))));
        }

        // The payments those lines belong to, for their numbers, dates and sources.
        const auto half = [&](const QString& t) {
            return QStringLiteral(
                       "SELECT ID AS id, DOCNO AS docno, \"DATE\" AS pdate, COALESCE(BANKID, 0) AS "
                       "bankid, COALESCE(CASHID, 0) AS cashid, PARTNERID AS partnerid, CURRENCYID AS "
                       "currencyid, COALESCE(SUMMA, 0.0) AS summa FROM %1 WHERE ID IN (SELECT paymentid "
                       "FROM %2) OR ID IN (SELECT paymentid FROM %3)")
                .arg(t, Table("PAIMENTDETAILS", f), Table("PREPAIMENTDETAILS", f));
        };
        Into("PAIMENTS", f,
             TSql().Add(half(QStringLiteral("PAYMENTS")) + QStringLiteral(" UNION ALL ") +
                        half(QStringLiteral("PAYMENTS_ARCHIVE"))));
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
            .arg(Table("PREPAIMENTDETAILS", f), Table("PAIMENTS", f));
    }

    // moves: for the opening items, the family of their movements within the period.
    void Items(const TFamily& f, const char* name, const TFamily* moves)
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
                   .arg(Table("DOCS", f), Table("PAID", f), Table("PAIMENTDETAILS", f), Relation()),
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
                    .arg(Table("PREPAID", f), PrepaidTotals(f), Table("PAIMENTS", f),
                         side(QStringLiteral("t.received"))));
            Into(QLatin1String(name), st);
            return;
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
                .arg(Table("PREPAID", f), PrepaidTotals(f), PrepaidTotals(*moves), Table("PAIMENTS", f),
                     Table("PAIMENTS", *moves),
                     side(QStringLiteral("CASE WHEN t.received = 1 OR n.received = 1 THEN 1 ELSE 0 END"))));
        Into(QLatin1String(name), st);
    }

    // making: the "###" lines within the period are listed too (an opening prepayment's new money;
    // a period prepayment has them in its amount already).
    void Payments(const TFamily& f, const char* name, bool making)
    {
        // A settlement's source (and that of a prepayment's new money) is the bank account or cash desk
        // of the payment when the payment is the partner's own in the currency; the use of a prepayment
        // gets no source here (NULL) and the prepayment text when read.
        const QString source = QStringLiteral(
            "CASE WHEN py.id IS NULL OR py.partnerid IS DISTINCT FROM ? OR py.currencyid IS DISTINCT FROM ? "
            "THEN '' WHEN py.bankid <> 0 THEN COALESCE(b.BANKNAME, '') ELSE COALESCE(ca.NAME, '') END");
        const QString sources =
            QStringLiteral("LEFT JOIN BANK b ON b.ID = py.bankid LEFT JOIN CASH ca ON ca.ID = py.cashid ");
        Into(QLatin1String(name),
             TSql()
                 .Add(QStringLiteral(
                          "SELECT l.id, l.paymentid, l.dockey AS invoiceid, 0 AS ettemaks, l.summa, "
                          "l.paymentdate, %1 AS allikas FROM %2 l LEFT JOIN %3 py ON py.id = "
                          "l.paymentid %4WHERE ROUND(l.summa * 100) <> 0")
                          .arg(source, Table("PAIMENTDETAILS", f), Table("PAIMENTS", f), sources),
                      {R.PartnerId, R.CurrencyId})
                 .Add(QStringLiteral(
                          " UNION ALL SELECT m.paidid AS id, m.paymentid, m.paidid AS invoiceid, 1 AS "
                          "ettemaks, m.summa, COALESCE(py.pdate, m.paymentdate) AS paymentdate, "
                          "CASE WHEN m.hash = 0 THEN NULL ELSE %1 END AS allikas FROM %2 m "
                          "LEFT JOIN %3 py ON py.id = m.paymentid %4WHERE %5ROUND(m.summa * 100) "
                          "<> 0")
                          .arg(source, Table("PREPAIMENTDETAILS", f), Table("PAIMENTS", f), sources,
                               making ? QString() : QStringLiteral("m.hash = 0 AND ")),
                      {R.PartnerId, R.CurrencyId}));
    }

    std::vector<QVariantList> Read(const QString& sql)
    {
        if (R.OnStatement)
            R.OnStatement(sql, {});
        return FDb.ExecuteRows(sql);
    }

    std::vector<TStatementItem> ReadItems(const char* name)
    {
        std::vector<TStatementItem> items;
        for (const QVariantList& row :
             Read(QStringLiteral(
                      "SELECT kukimukiid, ettemaks, id, nr, transdate, partnerid, summa, tasutudsulas, "
                      "laekunud, currencycode FROM %1 ORDER BY transdate, nr, ettemaks, id")
                      .arg(Table(QLatin1String(name))))) {
            TStatementItem i;
            i.KukimukiId = row[0].toInt();
            i.Ettemaks = row[1].toInt();
            i.Id = row[2].toInt();
            i.Nr = row[3].toString().trimmed();
            i.TransDate = DateOfValue(row[4]);
            i.PartnerId = row[5].toInt();
            i.Summa = row[6].toDouble();
            i.Tasutudsulas = row[7].toDouble();
            i.Laekunud = row[8].toDouble();
            i.CurrencyCode = row[9].toString().trimmed();
            items.push_back(i);
        }
        return items;
    }

    std::vector<TStatementPayment> ReadPayments(const char* name)
    {
        std::vector<TStatementPayment> rows;
        for (const QVariantList& row :
             Read(QStringLiteral(
                      "SELECT id, paymentid, invoiceid, ettemaks, summa, paymentdate, allikas FROM %1 "
                      "ORDER BY invoiceid, ettemaks, paymentdate, summa, id")
                      .arg(Table(QLatin1String(name))))) {
            TStatementPayment p;
            p.Id = row[0].toInt();
            p.PaymentId = row[1].toInt();
            p.InvoiceId = row[2].toInt();
            p.Ettemaks = row[3].toInt();
            p.Summa = row[4].toDouble();
            p.PaymentDate = DateOfValue(row[5]);
            p.Allikas = p.Ettemaks && row[6].isNull() ? R.PrepaymentText : row[6].toString().trimmed();
            rows.push_back(p);
        }
        return rows;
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
    // Each listed payment counts once, under the one item it matches; rows matching no item of their
    // section are not shown and not counted.
    const auto match = [](std::vector<TStatementItem>& items, std::vector<TStatementPayment>& rows) {
        double paid = 0;
        for (TStatementItem& item : items)
            for (TStatementPayment& p : rows)
                if (!p.Matched && p.InvoiceId == item.Id && p.Ettemaks == item.Ettemaks) {
                    p.Matched = true;
                    item.Paid += p.Summa;
                    paid += p.Summa;
                }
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

QStringList AccountStatementTables(const QString& prefix)
{
    QStringList names;
    for (const AccountStatementSql::TFamily& f : AccountStatementSql::Families)
        for (const char* t : AccountStatementSql::FamilyTables)
            names << prefix + QLatin1String(t) + QLatin1String(f.Name);
    for (const char* t : AccountStatementSql::ResultTables)
        names << prefix + QLatin1String(t);
    return names;
}

void DropAccountStatementTables(TDatabase& db, const QString& prefix)
{
    for (const QString& table : AccountStatementTables(prefix)) {
        try {
            DropMemoryTable(&db, table);
        } catch (...) {
            // A table that cannot be dropped is replaced by the next run.
        }
    }
}

QString StatementNumberText(const QString& nr)
{
    return nr.size() > 11 ? QStringLiteral("...") + nr.right(9) : nr;
}
