/*
 * Finds the invoices, bills, tax debts and prepayments still open on a given date, and returns
 * them as a sorted list or as one debt row per currency and partner, split by age. The work is a
 * chain of SQL selects, each stored in a memory table under the request's prefix, and later
 * selects read earlier tables, so the order of the steps matters. Documents reach the final
 * "result" table through their open items and settled sums, prepayments through their movements.
 * Both outputs start from the same chain and then read "result". The tables stay behind after a
 * run, and runs with the same prefix share their names.
 */
#include "reports/partners/uOpenItems.h"

#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uConvert.h"

namespace {

// Statement text and its bound values, built together.
struct TSql {
    // Params holds one value per "?" in Text, in the order the marks appear, so text and values
    // must go in through the same Add call or every later value binds to the wrong mark.
    QString Text;
    QVariantList Params;
    TSql& Add(const QString& text, const QVariantList& values = {})
    {
        Text += text;
        Params += values;
        return *this;
    }
};

// Dates are bound as ISO text, which sorts in date order, so "<=" works on it in SQL. The time of
// day is dropped first: a run asked for at 15:30 covers the same documents as one at midnight.
QString DateText(TDateTime date)
{
    return DateToIsoText(DateOf(date));
}

TDateTime DateOfValue(const QVariant& value)
{
    TDateTime date = 0;
    // A null or unreadable date becomes 0, which callers take as no date. Cutting to ten
    // characters lets a value that carries a time, such as "2024-03-05 00:00:00", parse as a plain
    // date.
    if (value.isNull() || !TryIsoTextToDateTime(value.toString().left(10), date))
        return 0;
    return DateOf(date);
}

// A missing module code may be stored as null or as an empty text, and both must count the same.
// The outer parentheses keep the OR together when the test is joined to others with AND.
const QString NoModule = QStringLiteral("(MODULEID IS NULL OR MODULEID = '')");
// A null TAXENTRY counts as not tax. A bare "TAXENTRY = 0" would drop those lines from both the
// tax and the non-tax sums.
const QString NotTax = QStringLiteral("COALESCE(TAXENTRY, 0) = 0");
const QString IsTax = QStringLiteral("COALESCE(TAXENTRY, 0) <> 0");

// Runs the selects of one request. It keeps references to the database and the request, so both
// must outlive it; the date text is worked out once and bound wherever a cut-off is needed.
class TOpenItemRun {
public:
    TOpenItemRun(TDatabase& db, const TOpenItemRequest& r) : FDb(db), R(r), D(DateText(r.Date)) {}

    void Build()
    {
        // Customers have bills set and tax unset, whatever the debt type. For vendors, Tax leaves
        // only tax set, Bills only bills, and any other type sets both. At least one flag is
        // therefore set, which the steps below rely on to have a select to run.
        const bool customers = R.Side == TOpenItemSide::Customers;
        const bool bills = customers || R.DebtType != TVendorDebtType::Tax;
        const bool tax = !customers && R.DebtType != TVendorDebtType::Bills;
        // "teke" and "skip" are read by the prepayment step, so they come first.
        PrepaymentLines();
        // Fills "paid", which a narrowed run uses to limit the documents and the settled sums, so
        // it must come before both.
        OpenDocuments(customers, bills, tax);
        Documents(customers, bills, tax);
        Settled(customers, bills, tax);
        Prepayments(bills, tax);
        // Movements are looked up for the prepayments already in "pre", and the result needs their
        // totals, so this step sits between the two.
        Movements(customers, bills, tax);
        Result(customers);
    }

    // The name for use inside SQL, with the memory schema in front. Into passes the same name
    // without the schema, because it goes to the helper that creates the table.
    QString Table(const char* name) const
    {
        return QStringLiteral("memory.") + R.Tables + QLatin1String(name);
    }

    // Stores a select as a memory table. The statement hook is called before the select runs, so a
    // statement that then fails has already been reported. It is public because the debt summary
    // adds two tables of its own.
    void Into(const char* name, const TSql& select)
    {
        if (R.OnStatement)
            R.OnStatement(select.Text, select.Params);
        SelectIntoMemory(&FDb, R.Tables + QLatin1String(name), select.Text, select.Params);
    }

private:
    // Both halves of a source: the current table and, with the archive, its archive copy.
    TSql Halves(const QString& current, const QString& archived, const QString& tail,
                const QVariantList& values = {}, const QString& archivedTail = {},
                const QVariantList& archivedValues = {})
    {
        TSql st;
        st.Add(current + tail, values);
        // The archive half repeats the tail, so its values are bound a second time: a tail with a
        // date and division 3 gives date, 3, date, 3. UNION ALL keeps equal rows of the two
        // halves, which matters where each is a partial sum.
        if (R.Archive)
            st.Add(QStringLiteral(" UNION ALL ") + archived + (archivedTail.isEmpty() ? tail : archivedTail),
                   archivedTail.isEmpty() ? values : archivedValues);
        return st;
    }

    // The payments of the prepayments' movements (only those are ever looked up).
    void Payments()
    {
        const QString cols = QStringLiteral("SELECT ID AS id, DOCNO AS docno, \"DATE\" AS pdate, "
                                            "COALESCE(SUMMA, 0.0) AS summa FROM ");
        // Reads "moves", so it can run only after that table is filled. It keeps the number, date
        // and amount that the prepayment totals and the result take from a payment.
        Into("pay", Halves(cols + QStringLiteral("PAYMENTS"), cols + QStringLiteral("PAYMENTS_ARCHIVE"),
                           QStringLiteral(" WHERE ID IN (SELECT paymentid FROM %1)").arg(Table("moves"))));
    }

    // One partner or one group asked: the open items are read for those partners only, and the
    // documents and payment lines for those items only (through their indexes), so the run costs
    // what the partners own, not the whole ledger. The result tests the partner again.
    bool Narrow() const { return R.PartnerId > 0 || R.GroupId > 0; }
    QString PartnerCondition(const QString& column) const
    {
        // A partner takes precedence over a group. With both set, the reads are narrowed by the
        // partner alone, and the group is tested later in the result.
        if (R.PartnerId > 0)
            return QStringLiteral(" AND %1 = ?").arg(column);
        if (R.GroupId > 0)
            return QStringLiteral(" AND %1 IN (SELECT AUTOINC FROM CONTACTS WHERE GROUPID = ?)").arg(column);
        return {};
    }
    // Must choose in the same order as PartnerCondition, since each value fills the mark that
    // function wrote. With neither a partner nor a group, both return nothing.
    QVariantList PartnerValues() const
    {
        return R.PartnerId > 0 ? QVariantList{R.PartnerId}
               : R.GroupId > 0 ? QVariantList{R.GroupId}
                               : QVariantList{};
    }
    // "and the key is one of the open items read" when the run is narrowed.
    QString OfOpenItems(const QString& key, int taxFlag) const
    {
        // Bill 12 and tax item 12 can both be in "paid", so the tax flag is tested along with the
        // key. The text holds no "?", so callers may place it anywhere without shifting their
        // values.
        return Narrow() ? QStringLiteral(" AND %1 IN (SELECT docid FROM %2 WHERE tax = %3)")
                              .arg(key, Table("paid"))
                              .arg(taxFlag)
                        : QString();
    }

    // The lines that record a prepayment (no module code) and the settlement lines of items that
    // have no such line; both of the current table.
    void PrepaymentLines()
    {
        // Must be stored before the next select, which looks for items that are absent from it.
        Into("teke", TSql().Add(QStringLiteral("SELECT ID AS id, PAIDID AS paidid FROM PAYMENTDETAILS "
                                               "WHERE ACCOUNTID = 0 AND INVOICEID = 0 AND ") +
                                NoModule));
        // An item with a "B" line and no line without a module code lands here, and so drops out
        // of the prepayments; one line without a code keeps it out. Nulls are removed from the
        // inner list because NOT IN against a list holding a null is never true, and from PAIDID
        // itself because the prepayment step uses this table in a NOT IN too.
        Into("skip",
             TSql().Add(QStringLiteral("SELECT ID AS id, PAYMENTID AS paymentid, PAIDID AS paidid, "
                                       "CASE WHEN %1 THEN 1 ELSE 0 END AS taxentry FROM PAYMENTDETAILS "
                                       "WHERE ACCOUNTID = 0 AND INVOICEID = 0 AND MODULEID IS NOT NULL AND "
                                       "MODULEID <> '' AND PAIDID IS NOT NULL AND PAIDID NOT IN "
                                       "(SELECT paidid FROM %2 WHERE paidid IS NOT NULL)")
                            .arg(IsTax, Table("teke"))));
    }

    // The open items of documents: key is the invoice or bill id, or the tax item's own id.
    void OpenDocuments(bool customers, bool bills, bool tax)
    {
        TSql st;
        if (bills) {
            const QString doc = customers ? QStringLiteral("INVOICEID") : QStringLiteral("BILLID");
            const QString cols = QStringLiteral("SELECT ID AS id, %1 AS docid, DEADLINE AS deadline, "
                                                "TOTALSUM AS totalsum, PARTNERID AS partnerid, "
                                                "CURRENCYID AS currencyid, 0 AS tax FROM ")
                                     .arg(doc);
            // A null key fails "<> 0" as well, so items that belong to the other side or to no
            // document are left out here. Those with both keys at 0 are picked up as prepayments
            // instead.
            const QString tail = QStringLiteral(" WHERE TOTALSUM <> 0 AND %1 <> 0").arg(doc) +
                                 PartnerCondition(QStringLiteral("PARTNERID"));
            const TSql half = Halves(cols + QStringLiteral("PAID"), cols + QStringLiteral("PAID_ARCHIVE"),
                                     tail, PartnerValues());
            st.Add(half.Text, half.Params);
        }
        if (tax) {
            if (bills)
                st.Add(QStringLiteral(" UNION ALL "));
            // A tax item serves as its own key, while its document is a journal entry found later
            // through DETAILID. The columns must keep the order of the bill select, because UNION
            // ALL matches them by position.
            st.Add(QStringLiteral("SELECT ID AS id, ID AS docid, DEADLINE AS deadline, TOTALSUM AS totalsum, "
                                  "PARTNERID AS partnerid, CURRENCYID AS currencyid, 1 AS tax FROM PAID2 "
                                  "WHERE TOTALSUM <> 0") +
                       PartnerCondition(QStringLiteral("PARTNERID")),
                   PartnerValues());
        }
        Into("paid", st);
    }

    // Documents dated up to D: invoices or bills, and the tax debts (journal entries on tax
    // accounts of batches up to D, the archive's opening batches left out).
    void Documents(bool customers, bool bills, bool tax)
    {
        TSql st;
        if (bills) {
            const QString table = customers ? QStringLiteral("INVOICES") : QStringLiteral("BILLS");
            // Invoices get blank bank columns so that this select and the tax select have the same
            // columns.
            const QString bank = customers ? QStringLiteral("'' AS bankaccount, '' AS referencenr")
                                           : QStringLiteral("BANKACCOUNT AS bankaccount, "
                                                            "REFERENCENR AS referencenr");
            const QString cols =
                QStringLiteral("SELECT ID AS dockey, 0 AS tax, ID AS docid, BILLNR AS billnr, "
                               "TRANSDATE AS transdate, PARTNERID AS partnerid, "
                               "COALESCE(CASHPAYMENT, 0.0) AS cashpayment, %1 FROM ")
                    .arg(bank);
            // The division applies to invoices only; for vendors it is ignored, and its value must
            // then be left out of the bound list too.
            const bool division = customers && R.DivisionId > 0;
            const TSql half = Halves(cols + table, cols + table + QStringLiteral("_ARCHIVE"),
                                     (division ? QStringLiteral(" WHERE TRANSDATE <= ? AND DIVISIONID = ?")
                                               : QStringLiteral(" WHERE TRANSDATE <= ?")) +
                                         OfOpenItems(QStringLiteral("ID"), 0),
                                     division ? QVariantList{D, R.DivisionId} : QVariantList{D});
            st.Add(half.Text, half.Params);
        }
        if (tax) {
            if (bills)
                st.Add(QStringLiteral(" UNION ALL "));
            // The two ids differ for a tax debt: dockey is the PAID2 id that joins to "paid" and
            // "settled", docid the journal entry shown to the caller. IS DISTINCT FROM keeps
            // batches whose code is null, which "<>" would drop.
            st.Add(
                QStringLiteral(
                    "SELECT p.ID AS dockey, 1 AS tax, e.ID AS docid, p.BILLNR AS billnr, "
                    "b.\"DATE\" AS transdate, p.PARTNERID AS partnerid, 0.0 AS cashpayment, "
                    "'' AS bankaccount, '' AS referencenr FROM ENTRIES e JOIN BATCHES b ON b.ID = e.BATCHID "
                    "JOIN PAID2 p ON p.DETAILID = e.ID "
                    "WHERE COALESCE(e.TAXENTRY, 0) <> 0 AND b.\"DATE\" <= ? "
                    "AND b.BATCHCODEID IS DISTINCT FROM ?") +
                    OfOpenItems(QStringLiteral("p.ID"), 1),
                {D, R.ArchiveBatchCode});
        }
        Into("docs", st);
    }

    // What the payment lines dated up to D settled of each document, current and archived halves
    // summed apart and then together.
    void Settled(bool customers, bool bills, bool tax)
    {
        TSql parts;
        // Appends the sums of one kind of document, grouped by its key in each half. Both
        // conditions are placed before an AND, so an OR inside them has to be in parentheses.
        const auto half = [&](const QString& key, int taxFlag, const QString& current,
                              const QString& archived) {
            const QString head = QStringLiteral("SELECT %1 AS dockey, %2 AS tax, SUM(SUMMA) AS summa FROM ")
                                     .arg(key)
                                     .arg(taxFlag);
            // A payment line without a date fails this test and settles nothing here, unlike in
            // the customers' prepayment movements.
            const QString tail =
                OfOpenItems(key, taxFlag) + QStringLiteral(" AND PAYMENTDATE <= ? GROUP BY %1").arg(key);
            const TSql h =
                Halves(head + QStringLiteral("PAYMENTDETAILS WHERE ") + current,
                       head + QStringLiteral("PAYMENTDETAILS_ARCHIVE WHERE ") + archived, tail, {D});
            if (!parts.Text.isEmpty())
                parts.Add(QStringLiteral(" UNION ALL "));
            parts.Add(h.Text, h.Params);
        };
        if (customers)
            half(QStringLiteral("INVOICEID"), 0, QStringLiteral("MODULEID = 'I' AND ") + NotTax,
                 QStringLiteral("MODULEID = 'I'"));
        else {
            // A line without a module code settles a bill in the archive half but not in the
            // current one, where such a line can be the record of a prepayment.
            if (bills)
                half(QStringLiteral("INVOICEID"), 0, QStringLiteral("MODULEID = 'B' AND ") + NotTax,
                     QStringLiteral("(MODULEID = 'B' OR ") + NoModule + QStringLiteral(") AND ") + NotTax);
            if (tax)
                half(QStringLiteral("PAIDID"), 1, QStringLiteral("MODULEID = 'T' AND ") + IsTax,
                     QStringLiteral("(MODULEID = 'T' OR ") + NoModule + QStringLiteral(") AND ") + IsTax);
        }
        // With undone payment orders asked for, an order line reduces the debt just like a
        // payment: a bill of 100 with an order line of 100 is no longer listed.
        if (!customers && R.PaymentOrders == TPaymentOrders::Undone) {
            // Payment-order lines have no date: each counts as paid whatever D.
            const auto orders = [&](const QString& key, int taxFlag, const QString& test) {
                if (!parts.Text.isEmpty())
                    parts.Add(QStringLiteral(" UNION ALL "));
                parts.Add(
                    QStringLiteral("SELECT %1 AS dockey, %2 AS tax, SUM(SUMMA) AS summa FROM BPAYMENTDETAILS "
                                   "WHERE %3 GROUP BY %1")
                        .arg(key)
                        .arg(taxFlag)
                        .arg(test));
            };
            if (bills)
                orders(QStringLiteral("INVOICEID"), 0,
                       QStringLiteral("(MODULEID = 'B' OR ") + NoModule + QStringLiteral(") AND ") + NotTax);
            if (tax)
                orders(QStringLiteral("PAIDID"), 1,
                       QStringLiteral("(MODULEID = 'T' OR ") + NoModule + QStringLiteral(") AND ") + IsTax);
        }
        TSql st;
        // A document may have one sum from each source, for example 60 current and 40 archived.
        // They are added to a single row of 100, as two rows would list the document twice when
        // joined in the result.
        st.Add(QStringLiteral("SELECT dockey, tax, SUM(summa) AS summa FROM (") + parts.Text +
                   QStringLiteral(") x GROUP BY dockey, tax"),
               parts.Params);
        Into("settled", st);
    }

    // Prepayments due by D (or without a deadline): current ones need a payment line naming them and
    // no settlement line without a prepayment line; archived ones are taken as they stand.
    void Prepayments(bool bills, bool tax)
    {
        TSql st;
        // The deadline mark comes before the partner mark, and dueValues is built in that same
        // order. When the deadline is ignored, both the mark and its value are left out.
        const QString due =
            (R.PrepaymentsWhateverDeadline ? QString()
                                           : QStringLiteral(" AND (DEADLINE IS NULL OR DEADLINE <= ?)")) +
            PartnerCondition(QStringLiteral("PARTNERID"));
        const QVariantList dueValues =
            (R.PrepaymentsWhateverDeadline ? QVariantList() : QVariantList{D}) + PartnerValues();
        if (bills) {
            const QString cols =
                QStringLiteral("SELECT ID AS id, DEADLINE AS deadline, PARTNERID AS partnerid, "
                               "CURRENCYID AS currencyid, 0 AS tax FROM ");
            // An item with neither an invoice nor a bill says nothing about its side, so
            // customers' and vendors' prepayments are both read here. The partner's relation type
            // separates them in the result.
            st.Add(cols + QStringLiteral("PAID WHERE INVOICEID = 0 AND BILLID = 0") + due +
                       QStringLiteral(" AND ID NOT IN (SELECT paidid FROM %1 WHERE taxentry = 0) "
                                      "AND EXISTS (SELECT 1 FROM PAYMENTDETAILS x WHERE x.PAIDID = PAID.ID)")
                           .arg(Table("skip")),
                   dueValues);
            if (R.Archive)
                st.Add(QStringLiteral(" UNION ALL ") + cols +
                           QStringLiteral("PAID_ARCHIVE WHERE INVOICEID = 0 AND BILLID = 0") + due,
                       dueValues);
        }
        if (tax) {
            if (bills)
                st.Add(QStringLiteral(" UNION ALL "));
            // In PAID2 a prepayment is recognised by a PARENTID of 0. Only tax lines may rule it
            // out or confirm it, since an ordinary item in PAID can have the same id.
            st.Add(QStringLiteral("SELECT ID AS id, DEADLINE AS deadline, PARTNERID AS partnerid, "
                                  "CURRENCYID AS currencyid, 1 AS tax FROM PAID2 WHERE PARENTID = 0") +
                       due +
                       QStringLiteral(" AND ID NOT IN (SELECT paidid FROM %1 WHERE taxentry <> 0) "
                                      "AND EXISTS (SELECT 1 FROM PAYMENTDETAILS x WHERE x.PAIDID = PAID2.ID "
                                      "AND COALESCE(x.TAXENTRY, 0) <> 0)")
                           .arg(Table("skip")),
                   dueValues);
        }
        Into("pre", st);
    }

    // The movements of those prepayments up to D per prepayment and payment, then per prepayment:
    // the "###" lines make the prepayment, the others use it.
    void Movements(bool customers, bool bills, bool tax)
    {
        TSql parts;
        const auto half = [&](int taxFlag, const QString& current, const QString& archived, bool undated) {
            // The "###" mark is taken per prepayment and payment, not per line. If one payment has
            // a marked line of 200 and an unmarked one of -50 on the same prepayment, the whole
            // 150 counts as making it. A null description counts as unmarked.
            const QString head =
                QStringLiteral(
                    "SELECT PAIDID AS paidid, PAYMENTID AS paymentid, %1 AS tax, SUM(SUMMA) AS summa, "
                    "MAX(CASE WHEN SUBSTR(DESCRIPTION, 1, 3) = '###' THEN 1 ELSE 0 END) AS hash FROM ")
                    .arg(taxFlag);
            const QString tail =
                QStringLiteral(" AND PAIDID IN (SELECT id FROM %1 WHERE tax = %2) AND %3 "
                               "GROUP BY PAIDID, PAYMENTID")
                    .arg(Table("pre"))
                    .arg(taxFlag)
                    .arg(undated ? QStringLiteral("(PAYMENTDATE IS NULL OR PAYMENTDATE <= ?)")
                                 : QStringLiteral("PAYMENTDATE <= ?"));
            const TSql h =
                Halves(head + QStringLiteral("PAYMENTDETAILS WHERE ") + current,
                       head + QStringLiteral("PAYMENTDETAILS_ARCHIVE WHERE ") + archived, tail, {D});
            if (!parts.Text.isEmpty())
                parts.Add(QStringLiteral(" UNION ALL "));
            parts.Add(h.Text, h.Params);
        };
        // Customers' movements are not tested for a module code, and lines without a payment date
        // are included. Vendors' movements need a date.
        if (customers)
            half(0, NotTax, QStringLiteral("1 = 1"), true);
        else {
            const QString b = QStringLiteral("(MODULEID = 'B' OR ") + NoModule + QStringLiteral(") AND ");
            const QString t = QStringLiteral("(MODULEID = 'T' OR ") + NoModule + QStringLiteral(") AND ");
            if (bills)
                half(0, b + NotTax, b + NotTax, false);
            if (tax)
                half(1, t + IsTax, t + IsTax, false);
        }
        if (!customers && R.PaymentOrders == TPaymentOrders::Undone) {
            // A payment-order line naming a prepayment uses it, whatever its date.
            const auto orders = [&](int taxFlag, const QString& test) {
                // The UNION ALL needs no check for empty text, because the half for the same tax
                // flag has already been added. The null payment id finds no payment in the later
                // join, and hash 0 puts the sum among the uses.
                parts.Add(
                    QStringLiteral(" UNION ALL SELECT PAIDID AS paidid, CAST(NULL AS INTEGER) AS paymentid, "
                                   "%1 AS tax, SUM(SUMMA) AS summa, 0 AS hash FROM BPAYMENTDETAILS WHERE %2 "
                                   "AND PAIDID IN (SELECT id FROM %3 WHERE tax = %1) GROUP BY PAIDID")
                        .arg(taxFlag)
                        .arg(test, Table("pre")));
            };
            if (bills)
                orders(0,
                       QStringLiteral("(MODULEID = 'B' OR ") + NoModule + QStringLiteral(") AND ") + NotTax);
            if (tax)
                orders(1,
                       QStringLiteral("(MODULEID = 'T' OR ") + NoModule + QStringLiteral(") AND ") + IsTax);
        }
        Into("moves", parts);
        // The payments must be read between these two tables: they are chosen by "moves" and
        // joined into "pretot".
        Payments();
        // The making lines are negated so that they can be compared with the using ones. Marked
        // lines of 500 and others of -200 give -500 and -200, leaving -300 open; with others of
        // -500 the two are equal and the prepayment is closed. The payment shown is the lowest
        // marked one, or the lowest of all when none is marked. The left join keeps movements that
        // have no payment.
        Into("pretot",
             TSql().Add(
                 QStringLiteral("SELECT m.paidid, m.tax, "
                                "0.0 - SUM(CASE WHEN m.hash = 1 THEN m.summa ELSE 0.0 END) AS summa, "
                                "SUM(CASE WHEN m.hash = 1 THEN 0.0 ELSE m.summa END) AS laekunud, "
                                "COALESCE(MIN(CASE WHEN m.hash = 1 THEN m.paymentid END), MIN(m.paymentid)) "
                                "AS paymentid, "
                                "MAX(CASE WHEN m.hash = 1 AND py.summa > 0 THEN 1 ELSE 0 END) AS received "
                                "FROM %1 m LEFT JOIN %2 py ON py.id = m.paymentid GROUP BY m.paidid, m.tax")
                     .arg(Table("moves"), Table("pay"))));
    }

    // Appends to a statement that already has its WHERE and the contacts alias c. Both tests apply
    // when a group and a partner are set. Any later text with values must be added after this call
    // to keep the values in order.
    void PartnerTests(TSql& st, const QString& partner)
    {
        if (R.GroupId > 0)
            st.Add(QStringLiteral(" AND c.GROUPID = ?"), {R.GroupId});
        if (R.PartnerId > 0)
            st.Add(QStringLiteral(" AND %1 = ?").arg(partner), {R.PartnerId});
    }

    void Result(bool customers)
    {
        // The partner's address, as the letters print it.
        const QString address =
            R.Addresses
                ? QStringLiteral("SUBSTR(COALESCE(c.ADDRESS1, '') || ' ' || COALESCE(c.ADDRESS2, ''), 1, 71) "
                                 "AS caadress, "
                                 "SUBSTR(COALESCE(c.ZIP, '') || ' ' || COALESCE(c.CITY, '') || ' ' || "
                                 "COALESCE(c.STATE, ''), 1, "
                                 "77) AS caadress2, SUBSTR(COALESCE(co.VALUE1, ''), 1, 35) AS caadress3")
                : QStringLiteral("'' AS caadress, '' AS caadress2, '' AS caadress3");
        const QString country =
            R.Addresses ? QStringLiteral("LEFT JOIN COMBO co ON co.AUTOINC = c.COUNTRY_ID ") : QString();
        // A tax item is paid to the collector's bank account with its reference.
        const QString collectorBank = QStringLiteral("SUBSTR(COALESCE(c.BANK1, ''), 1, 25)");
        const QString collectorRef = QStringLiteral("COALESCE(c.REFERENCENR, '')");

        // A document: the open item joined to its document dated up to D and to its settled sum; it is
        // open when, at whole cents, neither the payments, nor the cash, nor both settle it.
        TSql st;
        // With several arguments, arg fills the placeholders in rising order of their numbers.
        // There is no %8 here, so %9 takes the eighth argument, and adding a %8 would need a
        // ninth. Days overdue are positive after the deadline: a deadline of 10 March seen on 15
        // March gives 5, and no deadline gives null. The test on RELATIONTYPE also drops items
        // whose partner is not in CONTACTS. A total of 100 with 60 paid and 40 in cash is closed
        // by the last test, while one overpaid by 20 stays listed.
        st.Add(QStringLiteral(
                   "SELECT 0 AS kukimukiid, d.docid AS id, SUBSTR(d.billnr, 1, 16) AS nr, d.transdate, "
                   "p.deadline, p.partnerid, c.CUSTOMERNO AS customerno, c.COMPANY AS company, "
                   "p.totalsum AS summa, d.cashpayment AS tasutudsulas, COALESCE(s.summa, 0.0) AS laekunud, "
                   "CAST(ROUND(julianday(?) - julianday(p.deadline)) AS INTEGER) AS yletatud, "
                   "c.GROUPID AS groupid, cur.CODE AS currencycode, p.tax, "
                   "CASE WHEN p.tax = 1 THEN %5 ELSE COALESCE(d.bankaccount, '') END AS bankaccount, "
                   "CASE WHEN p.tax = 1 THEN %6 ELSE COALESCE(d.referencenr, '') END AS referencenr, %7 "
                   "FROM %1 p JOIN %2 d ON d.dockey = p.docid AND d.tax = p.tax "
                   "LEFT JOIN %3 s ON s.dockey = d.dockey AND s.tax = d.tax "
                   "LEFT JOIN CONTACTS c ON c.AUTOINC = p.partnerid "
                   "%9"
                   "LEFT JOIN CURRENCIES cur ON cur.ID = p.currencyid "
                   "WHERE c.RELATIONTYPE IN (%4, 2) "
                   "AND ROUND(p.totalsum * 100) <> ROUND(COALESCE(s.summa, 0.0) * 100) "
                   "AND ROUND(p.totalsum * 100) <> ROUND(d.cashpayment * 100) "
                   "AND ROUND(p.totalsum * 100) <> "
                   "ROUND(COALESCE(s.summa, 0.0) * 100) + ROUND(d.cashpayment * 100)")
                   .arg(Table("paid"), Table("docs"), Table("settled"),
                        customers ? QStringLiteral("0") : QStringLiteral("1"), collectorBank, collectorRef,
                        address, country),
               {D});
        PartnerTests(st, QStringLiteral("p.partnerid"));
        // Items without a deadline are dropped, and the limit itself is excluded: with 7, an item
        // 7 days late is left out and one 8 days late is kept. The condition belongs to the
        // document select, so prepayments are not filtered by it.
        if (R.OverdueMoreThan)
            st.Add(QStringLiteral(" AND p.deadline IS NOT NULL AND julianday(?) - julianday(p.deadline) > ?"),
                   {D, *R.OverdueMoreThan});
        // Keeps deadlines up to the given number of days after the date, the last day included,
        // and all that have already passed. With 7 and a date of 1 March, 8 March is kept and 9
        // March is not. Items without a deadline stay.
        if (R.DaysToDeadline)
            st.Add(
                QStringLiteral(" AND (p.deadline IS NULL OR julianday(?) - julianday(p.deadline) + ? >= 0)"),
                {D, *R.DaysToDeadline});
        const bool done = !customers && R.PaymentOrders == TPaymentOrders::Done;
        if (done)
            // At least one payment-order line; a test of existence, so the paid sum is not multiplied.
            st.Add(QStringLiteral(" AND EXISTS (SELECT 1 FROM BPAYMENTDETAILS o WHERE "
                                  "(p.tax = 0 AND o.INVOICEID = d.docid AND COALESCE(o.TAXENTRY, 0) = 0) OR "
                                  "(p.tax = 1 AND o.PAIDID = p.id AND COALESCE(o.TAXENTRY, 0) <> 0))"));

        // A prepayment: made by its "###" lines (shown with the number and date of that payment),
        // used by the others; open while the two differ at whole cents. A partner of relation type 2
        // has it on the side that its recording payment's direction gives. A department chosen and
        // payment orders done list documents only.
        if (done || (customers && R.DivisionId > 0)) {
            // The table is still created when prepayments are left out, since both callers read
            // it. The summary's prepayment column is then 0.
            Into("result", st);
            return;
        }
        // The first column holds the prepayment's id here and 0 for documents, which is how
        // readers tell them apart. The columns must follow the order of the first select. The
        // inner join leaves out a prepayment with no movement up to the date. For relation type 2,
        // a marked payment above zero puts it on the customers' side; otherwise, also when that
        // payment is not found, it goes to the vendors.
        st.Add(QStringLiteral(
                   " UNION ALL SELECT pr.id AS kukimukiid, pr.id AS id, SUBSTR(py.docno, 1, 16) AS nr, "
                   "py.pdate AS transdate, pr.deadline, pr.partnerid, c.CUSTOMERNO AS customerno, "
                   "c.COMPANY AS company, t.summa, 0.0 AS tasutudsulas, t.laekunud, 0 AS yletatud, "
                   "c.GROUPID AS groupid, cur.CODE AS currencycode, pr.tax, "
                   "CASE WHEN pr.tax = 1 THEN %6 ELSE '' END AS bankaccount, "
                   "CASE WHEN pr.tax = 1 THEN %7 ELSE '' END AS referencenr, %8 "
                   "FROM %1 pr JOIN %2 t ON t.paidid = pr.id AND t.tax = pr.tax "
                   "LEFT JOIN %3 py ON py.id = t.paymentid "
                   "LEFT JOIN CONTACTS c ON c.AUTOINC = pr.partnerid "
                   "%9"
                   "LEFT JOIN CURRENCIES cur ON cur.ID = pr.currencyid "
                   "WHERE (c.RELATIONTYPE = %4 OR (c.RELATIONTYPE = 2 AND t.received = %5)) "
                   "AND ROUND(t.summa * 100) <> ROUND(t.laekunud * 100)")
                   .arg(Table("pre"), Table("pretot"), Table("pay"),
                        customers ? QStringLiteral("0") : QStringLiteral("1"),
                        customers ? QStringLiteral("1") : QStringLiteral("0"), collectorBank, collectorRef,
                        address, country));
        PartnerTests(st, QStringLiteral("pr.partnerid"));
        Into("result", st);
    }

    TDatabase& FDb;
    const TOpenItemRequest& R;
    const QString D;
};

// Every name passed to Into has to be listed here, or cleaning up would miss its table. The last
// two come from the debt summary, the others from Build.
const char* const TableNames[] = {"pay", "teke",  "skip",   "paid",   "docs", "settled",
                                  "pre", "moves", "pretot", "result", "aged", "summary"};

} // namespace

// Builds the tables, then reads "result" in the order asked for. It does not drop the tables
// afterwards; DropOpenItemTables does that under the same prefix.
std::vector<TOpenItem> ComputeOpenItems(TDatabase& db, const TOpenItemRequest& request, TOpenItemOrder order)
{
    TOpenItemRun run(db, request);
    run.Build();
    // The partner id keeps two partners with the same company name from mixing, and the number and
    // id settle ties between items with the same deadline.
    const QString orderBy = order == TOpenItemOrder::CurrencyCompanyDeadline
                                ? QStringLiteral("currencycode, company, partnerid, %1, deadline, nr, id")
                                : QStringLiteral("currencycode, %1, deadline, company, partnerid, nr, id");
    const QString sql =
        QStringLiteral("SELECT kukimukiid, id, nr, transdate, deadline, partnerid, customerno, "
                       "company, summa, tasutudsulas, laekunud, yletatud, groupid, "
                       "currencycode, tax, bankaccount, referencenr, caadress, caadress2, caadress3 "
                       "FROM %1 ORDER BY %2")
            .arg(run.Table("result"),
                 // An item without a deadline comes first on both engines.
                 orderBy.arg(QStringLiteral("CASE WHEN deadline IS NULL THEN 0 ELSE 1 END")));
    if (request.OnStatement)
        request.OnStatement(sql, {});
    std::vector<TOpenItem> items;
    // Values are taken by position, so the indexes below must change together with the select list
    // above.
    for (const QVariantList& row : db.ExecuteRows(sql)) {
        TOpenItem item;
        item.PrepaymentId = row[0].toInt();
        // For a tax debt this is the id of the journal entry, for a bill or invoice that of the
        // document, and for a prepayment the same id as PrepaymentId.
        item.Id = row[1].toInt();
        item.Nr = row[2].toString();
        item.TransDate = DateOfValue(row[3]);
        item.Deadline = DateOfValue(row[4]);
        item.PartnerId = row[5].toInt();
        item.CustomerNo = row[6].toString();
        item.Company = row[7].toString();
        item.Summa = row[8].toDouble();
        item.Cash = row[9].toDouble();
        item.Settled = row[10].toDouble();
        // Without a deadline the days are null and Overdue keeps its initial value, so such an
        // item is not mistaken for one due today.
        if (!row[11].isNull())
            item.Overdue = row[11].toInt();
        item.GroupId = row[12].toInt();
        item.CurrencyCode = row[13].toString();
        item.Tax = row[14].toInt() != 0;
        item.BankAccount = row[15].toString().trimmed();
        item.ReferenceNr = row[16].toString().trimmed();
        // The address parts are joined with blanks even when some are empty, so a missing first
        // line gives " Main 1". Trimming removes the stray blanks and turns an address of blanks
        // into an empty text.
        item.Address1 = row[17].toString().trimmed();
        item.Address2 = row[18].toString().trimmed();
        item.Address3 = row[19].toString().trimmed();
        items.push_back(item);
    }
    return items;
}

// Returns the names without the memory schema, in the form that the creating and dropping helpers
// take. It lists all the tables, including the two that an open-items run does not make.
QStringList OpenItemTables(const QString& prefix)
{
    QStringList names;
    for (const char* name : TableNames)
        names << prefix + QLatin1String(name);
    return names;
}

void DropOpenItemTables(TDatabase& db, const QString& prefix)
{
    for (const QString& table : OpenItemTables(prefix)) {
        // Each table has its own try, so a failure on one does not stop the rest from being
        // dropped.
        try {
            DropMemoryTable(&db, table);
        } catch (...) {
            // A table that cannot be dropped is replaced by the next run.
        }
    }
}

// Runs the same chain as the open-item list, then spreads each open amount over the age columns
// and adds them up by currency and partner.
std::vector<TDebtSummaryRow> ComputeDebtSummary(TDatabase& db, const TOpenItemRequest& request)
{
    TOpenItemRun run(db, request);
    run.Build();
    // Each document's open amount lands in the age of its days past the deadline (a document
    // without a deadline is not due); a prepayment only in its own column.
    const QString open = QStringLiteral("(summa - COALESCE(laekunud, 0.0) - COALESCE(tasutudsulas, 0.0))");
    const auto age = [&](const QString& test) {
        return QStringLiteral("CASE WHEN kukimukiid = 0 AND %1 THEN %2 ELSE 0.0 END").arg(test, open);
    };
    // The day count is a whole number and the ranges meet without gaps, so a document falls into
    // exactly one age: 0 days is not yet due, 7 is in the first late column, 8 in the second and
    // 15 in the last. The other columns are 0, so adding all five counts each amount once.
    run.Into("aged",
             TSql().Add(QStringLiteral("SELECT currencycode, partnerid, company, "
                                       "CASE WHEN kukimukiid <> 0 THEN summa - COALESCE(laekunud, 0.0) "
                                       "ELSE 0.0 END AS ettemaks, %1 AS saabumata, %2 AS k1k7, %3 AS k8k14, "
                                       "%4 AS yle14 FROM %5")
                            .arg(age(QStringLiteral("(yletatud IS NULL OR yletatud <= 0)")),
                                 age(QStringLiteral("yletatud BETWEEN 1 AND 7")),
                                 age(QStringLiteral("yletatud BETWEEN 8 AND 14")),
                                 age(QStringLiteral("yletatud > 14")), run.Table("result"))));
    // Amounts in different currencies are not added together: a partner owing in two has two rows.
    // The row test looks at the total alone, so a partner with 100 in one column and -100 in
    // another is left out, although neither column is zero.
    run.Into(
        "summary",
        TSql().Add(QStringLiteral("SELECT currencycode, partnerid, MAX(company) AS company, "
                                  "SUM(ettemaks + saabumata + k1k7 + k8k14 + yle14) AS volasumma, "
                                  "SUM(ettemaks) AS ettemaks, SUM(saabumata) AS saabumata, "
                                  "SUM(k1k7) AS k1k7, SUM(k8k14) AS k8k14, SUM(yle14) AS yle14 "
                                  "FROM %1 GROUP BY currencycode, partnerid "
                                  "HAVING ROUND(SUM(ettemaks + saabumata + k1k7 + k8k14 + yle14) * 100) <> 0")
                       .arg(run.Table("aged"))));
    const QString sql =
        QStringLiteral("SELECT currencycode, partnerid, company, volasumma, ettemaks, saabumata, "
                       "k1k7, k8k14, yle14 FROM %1 ORDER BY currencycode, company, partnerid")
            .arg(run.Table("summary"));
    if (request.OnStatement)
        request.OnStatement(sql, {});
    std::vector<TDebtSummaryRow> rows;
    for (const QVariantList& row : db.ExecuteRows(sql))
        rows.push_back({row[0].toString(), row[1].toInt(), row[2].toString(), row[3].toDouble(),
                        row[4].toDouble(), row[5].toDouble(), row[6].toDouble(), row[7].toDouble(),
                        row[8].toDouble()});
    return rows;
}

bool IsBeforeArchiveEnd(TDateTime date, TDateTime archiveEnd)
{
    // An archive end of 0 or 1 counts as no archive, and the answer is then false. The end day
    // itself is not before the end, and times of day are ignored on both sides.
    return archiveEnd > 1 && DateOf(date) < DateOf(archiveEnd);
}

int ArchiveBatchCodeSetting(TDatabase& db)
{
    // A setting that is absent, empty or not a number gives 0. Surrounding blanks are trimmed
    // before the conversion, so " 12 " is read as 12.
    return StrToIntDef(db.ExecuteScalar(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = ?"),
                                        {QStringLiteral("archive-batchcodeid")})
                           .toString()
                           .trimmed(),
                       0);
}

TDateTime LastArchivedPeriodEnd(TDatabase& db)
{
    // With no matching period MAX still returns one row holding null, which DateOfValue turns into
    // 0. IsBeforeArchiveEnd then answers false for any date.
    return DateOfValue(
        db.ExecuteScalar(QStringLiteral("SELECT MAX(FINISH) FROM PERIODS WHERE TRANSACTIONID > 0")));
}
