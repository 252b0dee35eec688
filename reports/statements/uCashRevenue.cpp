/*
 * Builds the cash income and expenditure rows by chaining SQL statements, each leaving a memory
 * table that a later one reads. Three sources run in turn: payment lines shared over their
 * documents' lines, journal batches classified by the cash-flow unit, and invoices and bills paid
 * in cash on the spot. Each source ends in tables with the same twenty columns, which are then
 * united in memory.Ccrep. The two read functions query that table, so a build must come before
 * them and a drop after them. Within a row, summa1 is the signed amount that the totals add up.
 */
#include "reports/statements/uCashRevenue.h"

#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "reports/statements/uLedgerReports.h"
#include "reports/statements/uLedgerSql.h"

namespace {

// The fixed conversion rate, kroons for one euro. It is kept as text because it is pasted into SQL
// as a literal, so no conversion to a binary number can alter its digits.
const QString RevKroonRate = QStringLiteral("15.6466");

// The money a payment line moved, in base currency as its entry posted it, signed as the line's amount
// (the line's amount itself when it has no entry).
const QString RevPostedLineAmount =
    QStringLiteral("CASE WHEN pe.ID IS NULL THEN pd.SUMMA ELSE (CASE WHEN pd.SUMMA < 0 THEN -1 ELSE 1 END) * "
                   "(ABS(COALESCE(pe.DEBIT, 0)) + ABS(COALESCE(pe.CREDIT, 0))) END");

// a / b, 0 where b is 0 or missing.
QString RevShare(const QString& a, const QString& b)
{
    // Both placeholders are filled in one call, so a percent sign inside a cannot be taken for the
    // second one. The text of b appears twice in the result, so a subquery passed as b would be
    // written twice. The whole is in brackets and can be multiplied further by the caller.
    return QStringLiteral("(CASE WHEN COALESCE(%2, 0) = 0 THEN 0 ELSE (%1) / (%2) END)").arg(a, b);
}

// One build of the report. It keeps references to the database and the rules, which must outlive
// it, and its own copy of the request. The steps pass their results to each other through memory
// tables, not through fields, so the order of the calls matters.
class TRevenueRun {
public:
    // The changeover data is read once here, so each step that depends on it works from the same
    // date and country.
    TRevenueRun(TDatabase& db, const TProfitRules& rules, const TCashRevenueRequest& request)
        : FDb(db), FRules(rules), FRequest(request), FEuro(EuroChangeover(db, rules))
    {
    }
    // Runs a select and keeps its result as a memory table. The OnStatement hook, when set, gets
    // the text and parameters before the statement runs, so a statement that fails has already
    // been reported.
    void Into(const QString& table, const TLedgerSql& select)
    {
        if (FRules.OnStatement)
            FRules.OnStatement(select.Sql, select.Params);
        SelectIntoMemory(&FDb, table, select.Sql, select.Params);
    }
    // The counterpart of Into for statements that change an existing memory table. It reports to
    // the hook in the same way.
    void Run(const TLedgerSql& st)
    {
        if (FRules.OnStatement)
            FRules.OnStatement(st.Sql, st.Params);
        FDb.Execute(st.Sql, st.Params);
    }
    // Appends a date range with both ends included. The text starts with AND, so the statement
    // must already have a WHERE, and its two parameters must be added in the order of their
    // question marks.
    void AddPeriod(TLedgerSql& st, const QString& date) const
    {
        st.Add(QStringLiteral(" AND %1 >= ? AND %1 <= ?").arg(date),
               {LedgerDateText(FRequest.Period.From), LedgerDateText(FRequest.Period.To)});
    }

    // PaymentLines makes the crep table that PaymentRows reads. JournalRows and the two SpotRows
    // calls do not read the payment tables, and Assemble needs the results of all of them.
    void PaymentLines();
    void PaymentRows();
    void JournalRows();
    void SpotRows(bool bills);
    void Assemble();

private:
    TDatabase& FDb;
    const TProfitRules& FRules;
    TCashRevenueRequest FRequest;
    TEuroChangeover FEuro;
};

// Leaves prepcrep, the payment lines joined to their documents' lines, and crep, the part of them
// that moved real money. No amount is shared out yet: each row still carries the full payment in
// maksesumma, beside the document total and the line's net sum.
void TRevenueRun::PaymentLines()
{
    // One row per payment line and line of the document it settles; a document's lines are joined
    // for the document kind the line names only, so a tax settlement or another line never takes
    // the lines of an unrelated invoice of the same number.
    TLedgerSql st;
    // The account in konto is the payment line's own when set, then the document line's, then that
    // of the entries whose FIRSTID is the line's ENTRYID, else 0. The GROUP BY names columns by
    // position: 14 is reakirjeldus, 15 is konto and 19 is reasumma. Adding or moving a column here
    // changes what those numbers mean.
    st << QStringLiteral(
              "SELECT pd.ID AS id, MIN(pd.PAYMENTID) AS paymentid, MIN(pd.PAIDID) AS paidid, "
              "MIN(pd.INVOICEID) AS "
              "invoiceid, MIN(pd.MODULEID) AS moduleid, MIN(p.\"DATE\") AS \"date\", p.DOCNO AS docno, "
              "MIN(ct.Company) "
              "AS company, MIN(ct.RELATIONTYPE) AS relationtype, MIN(CASE WHEN p.BANKID = 0 THEN cs.NAME "
              "ELSE "
              "bk.BANKNAME END) AS kassapank, MIN(CASE WHEN pd.MODULEID = 'B' AND pd.INVOICEID <> 0 THEN "
              "'OA' WHEN "
              "pd.INVOICEID <> 0 THEN 'A' WHEN pd.INVOICEID = 0 AND pd.PAIDID <> 0 THEN 'Ettemaks' ELSE "
              "'Makse' "
              "END) "
              "AS kumbon, MIN(CASE WHEN pd.INVOICEID = 0 AND pd.PAIDID <> 0 AND (pd.MODULEID = 'B' OR "
              "pd.MODULEID "
              "= "
              "'I') THEN pa.DOCDATE WHEN pd.INVOICEID = 0 AND pd.PAIDID <> 0 AND COALESCE(pd.MODULEID, '') = "
              "'' "
              "THEN "
              "pd.PAYMENTDATE WHEN pd.INVOICEID = 0 AND pd.PAIDID = 0 THEN pd.PAYMENTDATE WHEN pd.MODULEID = "
              "'B' "
              "THEN "
              "bl.DOCDATE WHEN pd.MODULEID = 'I' THEN i.DOCDATE WHEN pd.MODULEID = 'T' AND pd.PAIDID <> 0 "
              "THEN "
              "p2.DOCDATE ELSE i.DOCDATE END) AS arvekuupaev, MIN(CASE WHEN pd.MODULEID = 'B' THEN bl.BILLNR "
              "ELSE "
              "i.BILLNR END) AS arvenr, CASE WHEN COALESCE(pd.MODULEID, '') = '' OR (pd.INVOICEID = 0 AND "
              "pd.PAIDID "
              "<> 0 AND (pd.MODULEID = 'B' OR pd.MODULEID = 'I')) OR pd.MODULEID = 'T' THEN pd.DESCRIPTION "
              "WHEN "
              "pd.MODULEID = 'B' THEN bd.DESCRIPTION ELSE idt.DESCRIPTION END AS reakirjeldus, CASE WHEN "
              "COALESCE(pd.ACCOUNTID, 0) <> 0 THEN pd.ACCOUNTID WHEN pd.MODULEID = 'B' AND pd.INVOICEID <> 0 "
              "THEN "
              "bd.ACCOUNTID WHEN pd.MODULEID = 'I' AND pd.INVOICEID <> 0 THEN idt.ACCOUNTID WHEN pd.MODULEID "
              "= 'T' "
              "AND "
              "pd.INVOICEID <> 0 THEN en.ACCOUNTID WHEN ct.RELATIONTYPE = 0 OR ct.RELATIONTYPE = 1 THEN "
              "en.ACCOUNTID "
              "ELSE 0 END AS konto, MIN(CASE WHEN p.BANKID = 0 THEN cs.ACCOUNTID ELSE bk.ACCOUNTID END) AS "
              "paisekonto, "
              "%1 AS maksesumma, MIN(CASE WHEN pd.MODULEID = 'B' THEN bl.TOTALSUM ELSE i.TOTALSUM END) AS "
              "arvesumma, CASE WHEN pd.MODULEID = 'B' THEN bd.LSUM ELSE idt.LSUM END AS reasumma, MIN(CASE "
              "WHEN "
              "pd.MODULEID = 'B' THEN btx.TAX ELSE itx.TAX END) AS reatax, MIN(CASE WHEN pd.MODULEID = 'B' "
              "THEN "
              "bd.ID "
              "ELSE idt.ID END) AS lineid FROM PAYMENTDETAILS pd JOIN PAYMENTS p ON p.ID = pd.PAYMENTID LEFT "
              "JOIN "
              "CONTACTS ct ON ct.AutoInc = p.PARTNERID LEFT JOIN BANK bk ON bk.ID = p.BANKID LEFT JOIN CASH "
              "cs ON "
              "cs.ID = p.CASHID LEFT JOIN INVOICES i ON pd.MODULEID = 'I' AND i.ID = pd.INVOICEID LEFT JOIN "
              "BILLS "
              "bl "
              "ON pd.MODULEID = 'B' AND bl.ID = pd.INVOICEID LEFT JOIN INVOICEDETAILS idt ON idt.INVOICEID = "
              "i.ID "
              "LEFT JOIN BILLDETAILS bd ON bd.BILLID = bl.ID LEFT JOIN TAXES itx ON itx.ID = idt.TAXID LEFT "
              "JOIN "
              "TAXES btx ON btx.ID = bd.TAXID LEFT JOIN PAID pa ON pa.ID = pd.PAIDID LEFT JOIN PAID2 p2 ON "
              "p2.ID = "
              "pd.PAIDID LEFT JOIN ENTRIES en ON pd.ENTRYID > 0 AND en.FIRSTID = pd.ENTRYID LEFT JOIN "
              "ENTRIES pe ON "
              "pe.ID = pd.ENTRYID WHERE 1 = 1")
              .arg(RevPostedLineAmount);
    // The period tests the payment line's own date, while the date column shows the date of the
    // payment it belongs to.
    AddPeriod(st, QStringLiteral("pd.PAYMENTDATE"));
    // An id of 0 or less means no filter. The same holds for the cash desk below, and when both
    // are set a payment must match both.
    if (FRequest.BankId > 0)
        st.Add(QStringLiteral(" AND p.BANKID = ?"), {FRequest.BankId});
    if (FRequest.CashId > 0)
        st.Add(QStringLiteral(" AND p.CASHID = ?"), {FRequest.CashId});
    // Lines alike in these collapse into one row.
    st << QStringLiteral(" GROUP BY pd.ID, 14, pd.SUMMA, pe.ID, pe.DEBIT, pe.CREDIT, 19, p.DOCNO, 15");
    // Collapsing alike lines loses no money, because PaymentRows gives the missing part back. Two
    // alike lines of net 50 with 20% VAT on an invoice of 120, paid in full, leave one row of 60.
    // The rest of 120 - 60 is then added to it, on the same account.
    Into(QStringLiteral("prepcrep"), st);
    // Money that moved through a money account to an account that is none.
    Into(QStringLiteral("crep"),
         TLedgerSql().Add(
             QStringLiteral("SELECT c.* FROM memory.prepcrep c JOIN ACCOUNTS ma ON ma.ID = c.paisekonto JOIN "
                            "REPORTDESCS mr ON "
                            "mr.ID = ma.CASHFLOWID LEFT JOIN ACCOUNTS ka ON ka.ID = c.konto LEFT JOIN "
                            "REPORTDESCS kr ON kr.ID = "
                            "ka.CASHFLOWID WHERE mr.NR = ' RAHA' AND (kr.NR IS NULL OR kr.NR <> ' RAHA')")));
}

// Turns crep into crep2: each row gets its share of the payment, unsigned in summa2 and signed in
// summa1. Rows on a konto that matches no account drop out at the inner join with ACCOUNTS.
void TRevenueRun::PaymentRows()
{
    // Outside Estonia a tax settlement line takes the whole payment only when it has no document
    // id; in Estonia the module T is enough. The flag also turns on the conversion of kroon
    // documents further down.
    const bool estonia = FEuro.Estonia;
    // The payment amount where the line has no document line; else the line's gross share.
    const QString whole =
        estonia ? QStringLiteral("(c.invoiceid = 0 OR c.moduleid = 'T')") : QStringLiteral("c.invoiceid = 0");
    // The share is the line's net sum, times the paid part of the document, times one plus the VAT
    // rate. A line of net 100 at 20% in a document of 240, paid 120, gives 100 * 0.5 * 1.2 = 60. A
    // document total of 0 gives a share of 0.
    const QString unsigned_ =
        QStringLiteral("CASE WHEN COALESCE(c.reasumma, 0) = 0 AND %1 THEN c.maksesumma ELSE %2 END")
            .arg(whole,
                 LedgerSqlCents(
                     QStringLiteral("(c.reasumma * %1) * ((COALESCE(c.reatax, 0) / 100) + 1)")
                         .arg(RevShare(QStringLiteral("c.maksesumma"), QStringLiteral("c.arvesumma")))));
    // Relation type 1 makes the amount an expenditure. A payment without a contact has no relation
    // type and falls to the ELSE, so it keeps its sign.
    const QString sign = QStringLiteral("CASE WHEN c.relationtype = 1 THEN -1 ELSE 1 END");
    TLedgerSql crep2;
    crep2 << QStringLiteral(
                 "SELECT COALESCE(c.lineid, 0) AS recordid, c.id, c.\"date\", c.kassapank, c.company, "
                 "c.relationtype, "
                 "c.docno, c.kumbon, c.arvekuupaev, c.arvenr, c.reakirjeldus, ka.CODE AS kontokood, ka.ID AS "
                 "kontoid, ka.NAME AS kontonimi, CAST(c.maksesumma AS FLOAT) AS maksesumma, CAST(c.arvesumma "
                 "AS "
                 "FLOAT) AS arvesumma, CAST(c.reasumma AS FLOAT) AS reasumma, CAST(c.reatax AS FLOAT) AS "
                 "reatax, "
                 "CAST(%1 * (%2) AS FLOAT) AS summa1, CAST(%2 AS FLOAT) AS summa2 FROM memory.crep c JOIN "
                 "ACCOUNTS "
                 "ka ON ka.ID = c.konto")
                 .arg(sign, unsigned_);
    // The rows go through crep00 first so that the filter after it can test the computed summa1 by
    // name.
    Into(QStringLiteral("crep00"), crep2);
    TLedgerSql kept;
    // Rows of 0 are dropped before the rests are counted, so the row that takes a rest is one that
    // already has an amount. A missing summa1 also fails this test.
    kept << QStringLiteral("SELECT * FROM memory.crep00 WHERE summa1 <> 0");
    Into(QStringLiteral("crep2"), kept);
    // The conversion must come before the rests are computed: dividing and rounding each row to
    // cents makes new differences, which crep3 then finds. A maksesumma of 1564.66 becomes 100.00.
    if (estonia) {
        // Documents of the kroon time paid in euros.
        const QString x = LedgerDateText(FEuro.X);
        // The start date is bound twice, once for the payment's date and once for the document's.
        // A row without a document date fails the second test and stays as it is.
        Run(TLedgerSql().Add(
            QStringLiteral(
                "UPDATE memory.crep2 SET maksesumma = %1, summa1 = %2, summa2 = %3 WHERE \"date\" >= ? "
                "AND arvekuupaev < ?")
                .arg(LedgerSqlCents(QStringLiteral("maksesumma / ") + RevKroonRate),
                     LedgerSqlCents(QStringLiteral("summa1 / ") + RevKroonRate),
                     LedgerSqlCents(QStringLiteral("summa2 / ") + RevKroonRate)),
            {x, x}));
    }
    // The rows of a payment line add up to its payment; its first row takes the rest.
    Into(QStringLiteral("crep3"),
         TLedgerSql().Add(
             QStringLiteral("SELECT id, MIN(maksesumma) AS maksesumma, SUM(summa2) AS summa2, CASE WHEN "
                            "MIN(summa1) < 0 THEN -1 ELSE 1 END AS pool FROM memory.crep2 GROUP BY id")));
    // The difference is tested in whole cents, so noise from floating-point sums makes no row
    // here. A payment of 100.00 over three equal lines gives 99.99 and a vahe of 0.01.
    Into(QStringLiteral("crep4"),
         TLedgerSql().Add(QStringLiteral("SELECT id, pool, CAST(%1 AS FLOAT) AS vahe FROM memory.crep3 WHERE "
                                         "ROUND((maksesumma - summa2) * 100) <> 0")
                              .arg(LedgerSqlCents(QStringLiteral("maksesumma - summa2")))));
    // Picks the row that takes the rest by the lowest recordid, so the choice does not depend on
    // the order in which rows are stored.
    Into(QStringLiteral("miinimumid"),
         TLedgerSql().Add(
             QStringLiteral("SELECT id, MIN(recordid) AS miinimum FROM memory.crep2 GROUP BY id")));
    // For a positive payment to a relation of type 1, pool is -1: a first row of -33.33 with a
    // vahe of 0.01 becomes -33.34. Only summa1 changes; summa2 keeps the share as it was before
    // the rest.
    Run(TLedgerSql().Add(QStringLiteral(
        "UPDATE memory.crep2 AS t SET summa1 = t.summa1 + v.pool * v.vahe FROM memory.crep4 AS v, "
        "memory.miinimumid AS m WHERE v.id = t.id AND m.id = t.id AND m.miinimum = t.recordid")));
}

// Lets the cash-flow unit classify the journal batches and recasts its rows in the column format
// of this report. The classification leaves CashFlow1_1, a table the cash-flow run fills too, so
// it must be read right after the call.
void TRevenueRun::JournalRows()
{
    // The rows carry their batch's date, document and number and their account's code already; the
    // entry is read for its text and the account for its name.
    TJournalCashTables tables;
    // A batch table name of its own keeps this run's batches, chosen by another date rule, apart
    // from those of the cash-flow run.
    tables.Batches = QStringLiteral("cashflowbatches2");
    ClassifyJournalBatches(FDb, FRules, FRequest.Period, tables, true);
    // The WHERE ties the cross join to the one entry of each row. These rows have no document
    // line, so arvesumma, reasumma and reatax are 0 and the classified amount goes unchanged into
    // maksesumma, summa1 and summa2.
    Into(QStringLiteral("Bcrep2"),
         TLedgerSql().Add(QStringLiteral(
             "SELECT t.entryid AS recordid, t.entryid AS id, t.\"date\" AS \"date\", '' AS kassapank, '' AS "
             "company, 4 AS relationtype, t.document AS docno, 'P' AS kumbon, t.\"date\" AS arvekuupaev, "
             "CAST(t.nr AS VARCHAR(16)) AS arvenr, e.MEMO AS reakirjeldus, t.accountcode AS kontokood, "
             "t.accountid AS kontoid, a.NAME AS kontonimi, CAST(t.summa AS FLOAT) AS maksesumma, CAST(0 AS "
             "FLOAT) AS arvesumma, CAST(0 AS FLOAT) AS reasumma, CAST(0 AS FLOAT) AS reatax, CAST(t.summa AS "
             "FLOAT) AS summa1, CAST(t.summa AS FLOAT) AS summa2 FROM memory.CashFlow1_1 t CROSS JOIN "
             "ENTRIES e JOIN ACCOUNTS a ON a.ID = t.accountid WHERE e.ID = t.entryid")));
}

// One body serves invoices and bills, which differ in table names, constants and sign. Both calls
// use vahed1 and vahed, so each must have written its own rows table before the next call replaces
// them.
void TRevenueRun::SpotRows(bool bills)
{
    const QString docs = bills ? QStringLiteral("BILLS") : QStringLiteral("INVOICES");
    const QString lines = bills ? QStringLiteral("BILLDETAILS") : QStringLiteral("INVOICEDETAILS");
    const QString key = bills ? QStringLiteral("BILLID") : QStringLiteral("INVOICEID");
    const QString waiting = bills ? QStringLiteral("ootabymardamistB") : QStringLiteral("ootabymardamistI");
    const QString rows = bills ? QStringLiteral("Bcrep4") : QStringLiteral("Bcrep3");
    // Each line's share of the cash payment, in base currency to cents: the line's gross part of the
    // document's total, of the cash the document's batch posted to the cash desk's account (the cash
    // payment by the document's rate only when the batch holds no such entry).
    const QString posted =
        QStringLiteral("(SELECT SUM(%1) FROM ENTRIES ce WHERE ce.BATCHID = d.BATCHID AND ce.ACCOUNTID = "
                       "cs.ACCOUNTID)")
            .arg(bills ? QStringLiteral("COALESCE(ce.CREDIT, 0) - COALESCE(ce.DEBIT, 0)")
                       : QStringLiteral("COALESCE(ce.DEBIT, 0) - COALESCE(ce.CREDIT, 0)"));
    // A SUM over no entries is NULL, and that is what brings in the fallback. A batch whose cash
    // entries add up to 0 counts as posted and gives 0. In the fallback, a rate of 0 gives 0 as
    // well.
    const QString cash =
        QStringLiteral("COALESCE(%1, %2)")
            .arg(posted, RevShare(QStringLiteral("d.CASHPAYMENT"), QStringLiteral("d.CURRENCYRATE")));
    // The waiting table keeps amounts positive for both kinds, because posted subtracts the other
    // way round for bills. The sign comes in at the last step.
    TLedgerSql st;
    // Amount is the line's gross sum times the cash, over the document total: a line of 60 in a
    // total of 120, with 60 paid in cash, gives 30. Here reatax is the line's VAT as money, used
    // to choose the row for the rest. A line without an account stays, with an empty code.
    st << QStringLiteral("SELECT dl.ID AS recordid, dl.ID AS id, d.DOCDATE AS \"date\", cs.NAME AS "
                         "kassapank, ct.Company AS "
                         "company, %1 AS relationtype, d.BILLNR AS docno, '%2' AS kumbon, d.DOCDATE AS "
                         "arvekuupaev, d.BILLNR AS "
                         "arvenr, dl.DESCRIPTION AS reakirjeldus, a.CODE AS kontokood, a.ID AS kontoid, "
                         "a.NAME AS kontonimi, "
                         "d.ID AS documentid, CAST(%3 AS FLOAT) AS amount, CAST(%4 AS FLOAT) AS reatax, "
                         "CAST(%5 AS FLOAT) AS "
                         "paid FROM %6 d JOIN %7 dl ON dl.%8 = d.ID JOIN CASH cs ON cs.ID = d.CASHID JOIN "
                         "ACCOUNTS ca ON ca.ID = "
                         "cs.ACCOUNTID JOIN REPORTDESCS cr ON cr.ID = ca.CASHFLOWID LEFT JOIN CONTACTS ct ON "
                         "ct.AutoInc = "
                         "d.PARTNERID LEFT JOIN ACCOUNTS a ON a.ID = dl.ACCOUNTID WHERE "
                         "COALESCE(d.CASHPAYMENT, 0) <> 0 AND "
                         "cr.NR = ' RAHA'")
              .arg(bills ? QStringLiteral("1") : QStringLiteral("0"),
                   bills ? QStringLiteral("B") : QStringLiteral("I"),
                   LedgerSqlCents(
                       RevShare(QStringLiteral("dl.LTAXSUM * ") + cash, QStringLiteral("d.TOTALSUM"))),
                   RevShare(QStringLiteral("(dl.LTAXSUM - dl.LSUM) * ") + cash,
                            QStringLiteral("d.CASHPAYMENT")),
                   LedgerSqlCents(cash), docs, lines, key);
    // The transaction date decides whether a document belongs to the period, while the rows show
    // its document date.
    AddPeriod(st, QStringLiteral("d.TRANSDATE"));
    Into(waiting, st);
    // The lines of a document add up to its cash payment: the difference goes to one line, the
    // lowest of those with the largest VAT.
    Into(QStringLiteral("vahed1"),
         TLedgerSql().Add(
             QStringLiteral("SELECT documentid, SUM(amount) - MIN(paid) AS vahe, MAX(reatax) AS maxtax FROM "
                            "memory.%1 GROUP BY documentid")
                 .arg(waiting)));
    // The difference here is shares minus cash, the reverse of crep4. Three lines of 33.33 against
    // 100.00 give -0.01. Comparing reatax for equality works because maxtax is one of those stored
    // values, not computed anew, and MIN(w.id) settles a tie.
    Into(QStringLiteral("vahed"),
         TLedgerSql().Add(
             QStringLiteral("SELECT v.documentid, CAST(%1 AS FLOAT) AS vahe, MIN(w.id) AS id FROM "
                            "memory.vahed1 v JOIN memory.%2 w ON w.documentid = v.documentid AND "
                            "w.reatax = v.maxtax WHERE ROUND(v.vahe * 100) <> 0 GROUP BY v.documentid, "
                            "v.vahe")
                 .arg(LedgerSqlCents(QStringLiteral("v.vahe")), waiting)));
    // The sign is pasted in front of each amount, so for invoices it must be an empty text.
    const QString sign = bills ? QStringLiteral("-") : QString();
    // Subtracting the difference before the sign is applied makes one formula fit both kinds:
    // 33.33 - (-0.01) gives 33.34 for an invoice and -33.34 for a bill. Lines not in vahed find no
    // match and subtract 0. Only summa1 takes the correction.
    Into(rows,
         TLedgerSql().Add(
             QStringLiteral(
                 "SELECT w.recordid, w.id, w.\"date\", w.kassapank, w.company, w.relationtype, w.docno, "
                 "w.kumbon, "
                 "w.arvekuupaev, w.arvenr, w.reakirjeldus, w.kontokood, w.kontoid, w.kontonimi, "
                 "CAST(%1w.amount AS "
                 "FLOAT) AS maksesumma, CAST(%1w.amount AS FLOAT) AS arvesumma, CAST(%1w.amount AS FLOAT) AS "
                 "reasumma, CAST(w.reatax AS FLOAT) AS reatax, CAST(%1(w.amount - COALESCE(v.vahe, 0)) AS "
                 "FLOAT) AS "
                 "summa1, CAST(%1w.amount AS FLOAT) AS summa2 FROM memory.%2 w LEFT JOIN memory.vahed v ON "
                 "v.id = "
                 "w.id AND v.documentid = w.documentid")
                 .arg(sign, waiting)));
}

// Unites the four sources in Ccrep. Each of their tables must exist, even if empty, or the
// statement fails.
void TRevenueRun::Assemble()
{
    // A UNION matches columns by position, so the list is spelled out once and used for each part.
    // A new column must be added here and in each of the four sources.
    const QString columns = QStringLiteral(
        "recordid, id, \"date\", kassapank, company, relationtype, docno, kumbon, arvekuupaev, arvenr, "
        "reakirjeldus, "
        "kontokood, kontoid, kontonimi, maksesumma, arvesumma, reasumma, reatax, summa1, summa2");
    QStringList parts;
    for (const char* t : {"crep2", "Bcrep2", "Bcrep3", "Bcrep4"})
        parts << QStringLiteral("SELECT %1 FROM memory.%2").arg(columns, QLatin1String(t));
    // UNION merges rows that are equal in every column. The recordid and id columns keep two
    // document lines apart when they agree in everything else.
    Into(QStringLiteral("Ccrep"), TLedgerSql().Add(parts.join(QStringLiteral(" UNION "))));
}

// A missing value and a blank one both become an empty string, so callers cannot tell them apart.
QString RevText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

} // namespace

// The list also covers the tables of the journal step, among them CashFlow1_1, which a cash-flow
// run fills under the same name. After this call the read functions have no Ccrep to query until
// the next build.
void DropCashRevenueTables(TDatabase& db)
{
    for (const char* t : {"prepcrep",
                          "prepcrep1",
                          "prepcrep2",
                          "crep",
                          "crep00",
                          "crep2",
                          "crep3",
                          "crep4",
                          "miinimumid",
                          "cashflowbatches2",
                          "CashFlow1_1all",
                          "CashFlow1_1jah",
                          "CashFlow1_1osaleb",
                          "CashFlow1_1ei",
                          "CashFlow1_1eiosale",
                          "CashFlow1_1",
                          "cf11_ymardus",
                          "cf11_ymardusvahe",
                          "Bcrep2",
                          "ootabymardamistI",
                          "ootabymardamistB",
                          "vahed1",
                          "vahed",
                          "Bcrep3",
                          "Bcrep4",
                          "Ccrep"})
        DropMemoryTable(&db, QLatin1String(t));
}

// Fills the memory tables from start to end and returns nothing; the rows are fetched with the
// read functions. The account of the request is not applied here, so another account can be read
// without a new build.
void BuildCashRevenue(TDatabase& db, const TProfitRules& rules, const TCashRevenueRequest& request)
{
    for (const char* t : {"prepcrep", "prepcrep1", "prepcrep2", "crep"})
        DropMemoryTable(&db, QLatin1String(t));
    // Every step reads one state of the books.
    TReadSnapshot reading(db);
    // Created after the snapshot, because the constructor already reads the changeover data and
    // should see the same state as the steps.
    TRevenueRun run(db, rules, request);
    run.PaymentLines();
    run.PaymentRows();
    run.JournalRows();
    run.SpotRows(false);
    run.SpotRows(true);
    run.Assemble();
}

// Reads the rows of the last build, ordered by account code and then date. Of the request, only
// the account is used here.
std::vector<TCashRevenueRow> ReadCashRevenueRows(TDatabase& db, const TCashRevenueRequest& request)
{
    TLedgerSql st;
    // The loop below reads values by position, so the order of this list and the indexes there
    // must change together. The stored recordid comes last and is not copied into the row.
    st << QStringLiteral(
        "SELECT id, \"date\", kassapank, company, relationtype, docno, kumbon, arvekuupaev, arvenr, "
        "reakirjeldus, kontokood, kontoid, kontonimi, maksesumma, arvesumma, reasumma, reatax, summa1, "
        "summa2, recordid FROM memory.Ccrep WHERE 1 = 1");
    // An account id of 0 or less returns the rows of every account, including those without one.
    if (request.AccountId > 0)
        st.Add(QStringLiteral(" AND kontoid = ?"), {request.AccountId});
    // Missing texts sort as empty ones, so their place does not depend on how the database orders
    // NULL. The two ids at the end settle ties between rows alike in the rest.
    st << QStringLiteral(" ORDER BY kontokood, \"date\", COALESCE(kassapank, ''), COALESCE(company, ''), "
                         "COALESCE(docno, ''), recordid, id");
    std::vector<TCashRevenueRow> rows;
    for (const QVariantList& r : db.ExecuteRows(st.Sql, st.Params)) {
        TCashRevenueRow row;
        // This is a running number from 1 in reading order, not the recordid of the table. It
        // changes with the account filter, so it must not be used to find a document line or an
        // entry.
        row.RecordId = int(rows.size()) + 1;
        row.Id = r.value(0).toInt();
        row.Date = LedgerDateOf(r.value(1));
        row.KassaPank = RevText(r.value(2));
        row.Company = RevText(r.value(3));
        row.RelationType = r.value(4).toInt();
        row.DocNo = RevText(r.value(5));
        row.Kumbon = RevText(r.value(6));
        row.ArveKuupaev = LedgerDateOf(r.value(7));
        row.ArveNr = RevText(r.value(8));
        row.ReaKirjeldus = RevText(r.value(9));
        row.KontoKood = RevText(r.value(10));
        row.KontoId = r.value(11).toInt();
        row.KontoNimi = RevText(r.value(12));
        row.MakseSumma = r.value(13).toDouble();
        row.ArveSumma = r.value(14).toDouble();
        row.ReaSumma = r.value(15).toDouble();
        row.ReaTax = r.value(16).toDouble();
        row.Summa1 = r.value(17).toDouble();
        row.Summa2 = r.value(18).toDouble();
        rows.push_back(row);
    }
    return rows;
}

// Sums summa1 by account code under the same account filter as the rows, so both calls with one
// request cover the same rows.
std::vector<TCashRevenueTotal> ReadCashRevenueTotals(TDatabase& db, const TCashRevenueRequest& request)
{
    TLedgerSql st;
    // Grouping is by code alone, so the name needs an aggregate. Rows without an account form one
    // group, returned with an empty code and name.
    st << QStringLiteral("SELECT kontokood, MIN(kontonimi), SUM(summa1) FROM memory.Ccrep WHERE 1 = 1");
    if (request.AccountId > 0)
        st.Add(QStringLiteral(" AND kontoid = ?"), {request.AccountId});
    st << QStringLiteral(" GROUP BY kontokood ORDER BY kontokood");
    std::vector<TCashRevenueTotal> totals;
    for (const QVariantList& r : db.ExecuteRows(st.Sql, st.Params))
        totals.push_back({RevText(r.value(0)), RevText(r.value(1)), r.value(2).toDouble()});
    return totals;
}
