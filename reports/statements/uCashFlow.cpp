#include "reports/statements/uCashFlow.h"

#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uConvert.h"
#include "reports/statements/uLedgerReports.h"
#include "reports/statements/uLedgerSql.h"
#include "reports/statements/uStatementLines.h"

#include <algorithm>
#include <map>

namespace {

// The fixed kroon-euro rate of the changeover.
const QString KroonRate = QStringLiteral("15.6466");

// a / b, 0 where b is 0 or missing: such a row takes no share.
QString Share(const QString& a, const QString& b)
{
    return QStringLiteral("(CASE WHEN COALESCE(%2, 0) = 0 THEN 0 ELSE (%1) / (%2) END)").arg(a, b);
}
// An entry's base amount: its credit when not 0, else minus its debit.
QString BaseAmount(const QString& e)
{
    return QStringLiteral(
               "(CASE WHEN COALESCE(%1.CREDIT, 0) <> 0 THEN %1.CREDIT ELSE -COALESCE(%1.DEBIT, 0) END)")
        .arg(e);
}
// A line code as the conditions see it: a missing line differs from every code.
QString IsCash(const QString& r)
{
    return QStringLiteral("(%1.NR = ' RAHA')").arg(r);
}
QString NotCash(const QString& r)
{
    return QStringLiteral("(%1.NR IS NULL OR %1.NR <> ' RAHA')").arg(r);
}
QString Mem(const QString& table)
{
    return QStringLiteral("memory.") + table;
}

// The columns of an attributed row; a is the account that receives the row, r its line. The source
// tells apart the movements that attribute one entry: the payment line whose cash a row shares out
// (0 for the movements of a journal entry itself), so that two payments of one document on one day
// stay two rows, while one entry reached by two steps stays one.
struct TRowColumns {
    QString EntryId, BatchId, Date, Document, Code, Nr, Info, Debit, Credit, Summa;
    QString Account = QStringLiteral("a"), Line = QStringLiteral("r");
    QString Source = QStringLiteral("0");

    QString Sql() const
    {
        return QStringLiteral(
                   "%1 AS entryid, %2 AS batchid, %11.ID AS accountid, %11.CODE AS accountcode, "
                   "%3 AS \"date\", %4 AS document, %5 AS code, %6 AS nr, %7 AS paymentbatchinfo, "
                   "CAST(%8 AS FLOAT) AS debit, CAST(%9 AS FLOAT) AS credit, CAST(%10 AS FLOAT) AS "
                   "summa, ")
                   .arg(EntryId, BatchId, Date, Document, Code, Nr, Info, Debit, Credit, Summa, Account) +
               QStringLiteral("%1.ID AS cashflowid, %1.NR AS cashflowcode, %1.DESCRIPTION AS cashflowdesc, "
                              "%1.TYPEID AS cashflowtype, %1.FORMULA AS cashflowformula, %1.CONDITION AS "
                              "cashflowcondition, CAST(%2 AS INTEGER) AS sourceid")
                   .arg(Line, Source);
    }
};

// The row columns again, read from a table of the row format aliased t (summa and source given).
QString CopiedRow(const QString& summa, const QString& source = QStringLiteral("t.sourceid"))
{
    return QStringLiteral("t.entryid, t.batchid, t.accountid, t.accountcode, t.\"date\", t.document, t.code, "
                          "t.nr, t.paymentbatchinfo, t.debit, t.credit, CAST(%1 AS FLOAT) AS summa, "
                          "t.cashflowid, t.cashflowcode, t.cashflowdesc, t.cashflowtype, t.cashflowformula, "
                          "t.cashflowcondition, CAST(%2 AS INTEGER) AS sourceid")
        .arg(summa, source);
}

class TCashFlowRun {
public:
    TCashFlowRun(TDatabase& db, const TProfitRules& rules, const TCashFlowPeriod& period)
        : FDb(db), FRules(rules), FPeriod(period), FEuro(EuroChangeover(db, rules))
    {
    }

    void Into(const QString& table, const TLedgerSql& select)
    {
        if (FRules.OnStatement)
            FRules.OnStatement(select.Sql, select.Params);
        SelectIntoMemory(&FDb, table, select.Sql, select.Params);
    }
    void Run(const TLedgerSql& st)
    {
        if (FRules.OnStatement)
            FRules.OnStatement(st.Sql, st.Params);
        FDb.Execute(st.Sql, st.Params);
    }

    QVariant From() const { return LedgerDateText(FPeriod.From); }
    QVariant To() const { return LedgerDateText(FPeriod.To); }
    QVariant X() const { return LedgerDateText(FEuro.X); }

    // " and <date> in the period".
    void AddPeriod(TLedgerSql& st, const QString& date) const
    {
        st.Add(QStringLiteral(" AND %1 >= ? AND %1 <= ?").arg(date), {From(), To()});
    }

    // Condition D over batch b and entry e.
    void AddD(TLedgerSql& st) const
    {
        AddPeriod(st, QStringLiteral("b.\"DATE\""));
        if (!FEuro.Estonia)
            return;
        if (FPeriod.From >= FEuro.X)
            st.Add(QStringLiteral(" AND (b.\"DATE\" >= ? OR (COALESCE(e.CURRENCYID, 0) = ? AND "
                                  "COALESCE(e.CURRENCYRATE, 0) = 1))"),
                   {X(), FEuro.Euro});
        else
            st.Add(
                QStringLiteral(" AND NOT ((COALESCE(e.CURRENCYRATE, 0) = 1 OR COALESCE(e.CURRENCYRATE, 0) = "
                               "-1) AND COALESCE(e.CURRENCYID, 0) = ?)"),
                {FEuro.Euro});
    }

    // The income and expenditure report's rule: the period and (from the changeover on, or a euro
    // entry at rate 1), in every country.
    void AddIncomeReportRule(TLedgerSql& st) const
    {
        AddPeriod(st, QStringLiteral("b.\"DATE\""));
        const int euro = LedgerBaseCurrencyId(FDb, FRules, FEuro.Estonia ? FEuro.X : FRules.EuroDate);
        st.Add(QStringLiteral(" AND (b.\"DATE\" >= ? OR (COALESCE(e.CURRENCYID, 0) = ? AND "
                              "COALESCE(e.CURRENCYRATE, 0) = 1))"),
               {LedgerDateText(FRules.EuroDate), euro});
    }

    void JournalBatches(const TJournalCashTables& tables, bool incomeReportRule);
    void Payments();
    void DocumentPayments();
    void TaxPayments();
    void OtherPaymentLines();
    void PaidOnTheSpot(bool bills);
    void ArchivedDocuments();
    void Assembly();

    const TEuroChangeover& Euro() const { return FEuro; }

private:
    TDatabase& FDb;
    const TProfitRules& FRules;
    TCashFlowPeriod FPeriod;
    TEuroChangeover FEuro;
};

const QString JournalEntryJoins =
    QStringLiteral(" FROM ENTRIES e JOIN BATCHES b ON b.ID = e.BATCHID LEFT JOIN BATCHCODES bc ON bc.ID = "
                   "b.BATCHCODEID JOIN ACCOUNTS a ON a.ID = e.ACCOUNTID LEFT JOIN REPORTDESCS r ON r.ID = "
                   "a.CASHFLOWID");

// The entries on cash accounts, through the index on the account: the few cash accounts' entries,
// not the whole journal.
const QString CashAccountEntries =
    QStringLiteral(" AND e.ACCOUNTID IN (SELECT ca.ID FROM ACCOUNTS ca JOIN REPORTDESCS cr ON cr.ID = "
                   "ca.CASHFLOWID WHERE cr.NR = ' RAHA')");

TRowColumns JournalRow(const QString& summa)
{
    TRowColumns c;
    c.EntryId = QStringLiteral("e.ID");
    c.BatchId = QStringLiteral("e.BATCHID");
    c.Date = QStringLiteral("b.\"DATE\"");
    c.Document = QStringLiteral("b.DOCUMENT");
    c.Code = QStringLiteral("bc.CODE");
    c.Nr = QStringLiteral("b.NR");
    c.Info = QStringLiteral("bc.CODE");
    c.Debit = QStringLiteral("COALESCE(e.DEBIT, 0)");
    c.Credit = QStringLiteral("COALESCE(e.CREDIT, 0)");
    c.Summa = summa;
    return c;
}

void TCashFlowRun::JournalBatches(const TJournalCashTables& tables, bool incomeReportRule)
{
    const QString batches = tables.Batches;
    // A1: the cash each journal batch moved (its entries on cash accounts). The cash accounts'
    // entries are read from the account-sums index, account first, and each one's batch is looked up
    // for its date and module: the few cash accounts' entries, not every batch of the period. The
    // cash accounts lead the join (with the entries first, the file engine would rather read the
    // whole journal in batch order than sort the cash batches for the grouping), and the batch is
    // asked in a subquery, so that the engine does not filter the whole batch table ahead of the
    // lookups.
    TLedgerSql a1;
    a1 << QStringLiteral(
        "SELECT e.BATCHID AS batchid, ' RAHA' AS cashflowcode, SUM(COALESCE(e.DEBIT, 0)) AS debit, "
        "SUM(COALESCE(e.CREDIT, 0)) AS credit FROM ACCOUNTS ca JOIN REPORTDESCS cr ON cr.ID = ca.CASHFLOWID "
        "CROSS JOIN ENTRIES e WHERE cr.NR = ' RAHA' AND e.ACCOUNTID = ca.ID AND EXISTS (SELECT 1 FROM "
        "BATCHES b WHERE b.ID = e.BATCHID AND b.MODULEID = 'P' AND (b.METADATAID IS NULL OR b.METADATAID = "
        "0)");
    incomeReportRule ? AddIncomeReportRule(a1) : AddD(a1);
    a1 << QStringLiteral(") GROUP BY e.BATCHID");
    Into(batches, a1);

    const QString ofBatches =
        QStringLiteral(" WHERE e.BATCHID IN (SELECT batchid FROM %1)").arg(Mem(batches));
    // The entries of those batches off the cash accounts, with their base amounts, read once:
    // steps A2, A4 and A5 take theirs from this table.
    TLedgerSql all;
    all << QStringLiteral("SELECT ") + JournalRow(BaseAmount(QStringLiteral("e"))).Sql() + JournalEntryJoins +
               ofBatches + QStringLiteral(" AND ") + NotCash(QStringLiteral("r"));
    Into(QStringLiteral("CashFlow1_1all"), all);
    // A2, A3: the base amounts of the participating entries, and their sum per batch.
    const auto participating = [](const QString& t) {
        return QStringLiteral("(%1cashflowcode IS NULL OR %1cashflowcode <> 'EI')").arg(t);
    };
    Into(QStringLiteral("CashFlow1_1jah"),
         TLedgerSql().Add(QStringLiteral("SELECT entryid AS id, batchid, summa FROM memory.CashFlow1_1all "
                                         "WHERE ") +
                          participating(QString())));
    Into(QStringLiteral("CashFlow1_1osaleb"),
         TLedgerSql().Add(
             QStringLiteral("SELECT batchid, SUM(summa) AS osaleb FROM memory.CashFlow1_1jah GROUP "
                            "BY batchid")));
    // A4: the excluded entries' share, as the cash they stand against.
    Into(QStringLiteral("CashFlow1_1ei"),
         TLedgerSql().Add(QStringLiteral("SELECT entryid AS id, batchid, summa FROM memory.CashFlow1_1all "
                                         "WHERE cashflowcode = 'EI'")));
    Into(QStringLiteral("CashFlow1_1eiosale"),
         TLedgerSql().Add(QStringLiteral(
             "SELECT batchid, -SUM(summa) AS eiosale FROM memory.CashFlow1_1ei GROUP BY batchid")));
    // A5: the participating entries, scaled down by the excluded share where there is one.
    // With participating entries that add up to 0 the rows take no share; the rounding step below
    // gives the batch's cash to its last row.
    const QString scaled =
        QStringLiteral(
            "CASE WHEN ei.batchid IS NULL THEN t.summa WHEN COALESCE(os.osaleb, 0) = 0 THEN 0 ELSE %1 END")
            .arg(LedgerSqlCents(QStringLiteral("t.summa * (1 - ei.eiosale / os.osaleb)")));
    Into(
        QStringLiteral("CashFlow1_1"),
        TLedgerSql().Add(QStringLiteral("SELECT ") + CopiedRow(scaled) +
                         QStringLiteral(" FROM memory.CashFlow1_1all t LEFT JOIN memory.CashFlow1_1osaleb os "
                                        "ON os.batchid = t.batchid LEFT JOIN memory.CashFlow1_1eiosale ei "
                                        "ON ei.batchid = t.batchid WHERE ") +
                         participating(QStringLiteral("t."))));
    // A6: the batch's last row takes what the shares left of the batch's net cash.
    Into(QStringLiteral("cf11_ymardus"),
         TLedgerSql().Add(QStringLiteral("SELECT batchid, MAX(entryid) AS id, SUM(summa) AS summa FROM "
                                         "memory.CashFlow1_1 GROUP BY batchid")));
    Into(QStringLiteral("cf11_ymardusvahe"),
         TLedgerSql().Add(
             QStringLiteral("SELECT y.batchid, y.id, CAST(%1 AS FLOAT) AS vahe FROM memory.cf11_ymardus "
                            "y JOIN %2 c ON c.batchid = y.batchid")
                 .arg(LedgerSqlCents(QStringLiteral("(c.debit - c.credit) - y.summa")), Mem(batches))));
    Run(TLedgerSql().Add(
        QStringLiteral("UPDATE memory.CashFlow1_1 AS t SET summa = t.summa + v.vahe FROM "
                       "memory.cf11_ymardusvahe AS v WHERE v.id = t.entryid AND v.vahe <> 0")));
}

void TCashFlowRun::Payments()
{
    // The payment documents with lines in the period, their money account and its line's code.
    TLedgerSql st;
    st << QStringLiteral(
        "SELECT p.ID AS paymentid, p.BATCHID AS batchid, p.PARTNERID AS partnerid, p.CURRENCYRATE AS "
        "payrate, "
        "substr(p.BATCHINFO, 1, 10) AS batchinfo, p.BATCHINFO AS fullbatchinfo, ma.ID AS moneyaccountid, "
        "mr.NR AS moneycode FROM PAYMENTS p LEFT JOIN BANK bk ON bk.ID = p.BANKID LEFT JOIN CASH cs ON cs.ID "
        "= p.CASHID LEFT JOIN ACCOUNTS ma ON ma.ID = (CASE WHEN p.BANKID >= 1 THEN bk.ACCOUNTID ELSE "
        "cs.ACCOUNTID END) LEFT JOIN REPORTDESCS mr ON mr.ID = ma.CASHFLOWID WHERE p.ID IN (SELECT PAYMENTID "
        "FROM PAYMENTDETAILS pd WHERE 1 = 1");
    AddPeriod(st, QStringLiteral("pd.PAYMENTDATE"));
    st << QStringLiteral(")");
    Into(QStringLiteral("cashflowpayments"), st);
}

// The paid amount of a payment line in base currency (pd, cp, pe the line's entry, the document's
// rate, currency and date): outside the changeover, the cash the line moved as its entry posted it
// (at the payment's rate), signed as the line; the amount at the document's rate only for a line
// without an entry.
QString PaidAmount(const TEuroChangeover& x, const QString& docRate, const QString& docCurrency,
                   const QString& docDate)
{
    if (!x.Estonia)
        return LedgerSqlCents(
            QStringLiteral("CASE WHEN pe.ID IS NULL THEN pd.SUMMA * %1 ELSE (CASE WHEN pd.SUMMA < 0 THEN -1 "
                           "ELSE 1 END) * (ABS(COALESCE(pe.DEBIT, 0)) + ABS(COALESCE(pe.CREDIT, 0))) END")
                .arg(docRate));
    const QString t = QStringLiteral("%1 < '%2'").arg(docDate, LedgerDateText(x.X));
    const QString pAfter = QStringLiteral("pd.PAYMENTDATE >= '%1'").arg(LedgerDateText(x.X));
    const QString pBefore = QStringLiteral("pd.PAYMENTDATE < '%1'").arg(LedgerDateText(x.X));
    const QString kroon = QStringLiteral("%1 = %2").arg(docCurrency).arg(x.Kroon);
    const QString euro = QStringLiteral("%1 = %2").arg(docCurrency).arg(x.Euro);
    const QString other = QStringLiteral("COALESCE(%1, 0) <> %2 AND COALESCE(%3, 0) <> 1")
                              .arg(docCurrency)
                              .arg(x.Euro)
                              .arg(docRate);
    const QString payRate = QStringLiteral("cp.payrate");
    return LedgerSqlCents(
        QStringLiteral("CASE WHEN %1 AND %2 AND %3 THEN %4 WHEN %1 AND %5 AND %3 THEN pd.SUMMA * %6 "
                       "WHEN %1 AND %2 AND %7 THEN pd.SUMMA WHEN %1 AND %5 AND %7 THEN pd.SUMMA * %6 "
                       "WHEN %1 AND %2 AND %8 THEN %9 WHEN %1 AND %5 AND %8 THEN pd.SUMMA * %10 "
                       "WHEN %5 THEN pd.SUMMA * %10 ELSE %9 END")
            .arg(t, pAfter, kroon, Share(QStringLiteral("pd.SUMMA / ") + KroonRate, docRate), pBefore,
                 docRate, euro, other, Share(QStringLiteral("pd.SUMMA"), payRate))
            .arg(payRate));
}

// An entry of a paid document in base currency: kroon amounts of a document booked before the
// changeover and paid after it become euros.
QString DocumentEntryAmount(const TEuroChangeover& x)
{
    if (!x.Estonia)
        return BaseAmount(QStringLiteral("e"));
    const QString crossed =
        QStringLiteral("b.\"DATE\" < '%1' AND t.paymentdate >= '%1'").arg(LedgerDateText(x.X));
    const QString kroonLike =
        QStringLiteral("(COALESCE(e.CURRENCYID, 0) = %1 OR (COALESCE(e.CURRENCYID, 0) = %2 AND "
                       "COALESCE(e.CURRENCYRATE, 0) <> 1))")
            .arg(x.Kroon)
            .arg(x.Euro);
    return QStringLiteral(
               "(CASE WHEN %1 AND %2 AND COALESCE(e.CREDIT, 0) = 0 THEN -COALESCE(e.DEBIT, 0) / %3 "
               "WHEN %1 AND %2 AND COALESCE(e.DEBIT, 0) = 0 THEN COALESCE(e.CREDIT, 0) / %3 ELSE %4 "
               "END)")
        .arg(crossed, kroonLike, KroonRate, BaseAmount(QStringLiteral("e")));
}

void TCashFlowRun::DocumentPayments()
{
    const QString cashDocument = QStringLiteral(" AND cp.moneycode = ' RAHA'");
    // B1: the invoice and bill payment lines of cash payment documents.
    TLedgerSql b2;
    b2 << QStringLiteral(
              "SELECT DISTINCT pd.MODULEID AS moduleid, pd.INVOICEID AS invoiceid, CAST(%1 AS FLOAT) "
              "AS summa, pd.PAYMENTDATE AS paymentdate, cp.batchinfo AS paymentbatchinfo, pd.ID AS id "
              "FROM PAYMENTDETAILS pd JOIN memory.cashflowpayments cp ON cp.paymentid = pd.PAYMENTID "
              "WHERE (pd.INVOICEID IS NULL OR pd.INVOICEID <> 0) AND (pd.MODULEID IS NULL OR "
              "pd.MODULEID <> 'T')")
                  .arg(LedgerSqlCents(QStringLiteral("pd.SUMMA"))) +
              cashDocument;
    AddPeriod(b2, QStringLiteral("pd.PAYMENTDATE"));
    Into(QStringLiteral("cashflowbatches_b2"), b2);
    // B2: the journal batch of each paid document, per payment date and batch information.
    Into(QStringLiteral("cashflowbatches_b3"),
         TLedgerSql().Add(QStringLiteral(
             "SELECT DISTINCT CASE WHEN t.moduleid = 'I' THEN i.BATCHID ELSE bl.BATCHID END AS "
             "invoicebatchid, "
             "t.paymentdate, t.paymentbatchinfo FROM memory.cashflowbatches_b2 t LEFT JOIN INVOICES i ON "
             "t.moduleid = 'I' AND i.ID = t.invoiceid LEFT JOIN BILLS bl ON t.moduleid = 'B' AND bl.ID = "
             "t.invoiceid WHERE i.ID IS NOT NULL OR bl.ID IS NOT NULL")));
    // B3: the document entries other than the debt entry and the cash, dated on the payment. Here and
    // in E2 the cross join keeps the file engine on the paid documents' batches first: with the cash
    // line's few accounts to start from, its planner may otherwise read every entry they ever had.
    TRowColumns b5c = JournalRow(DocumentEntryAmount(Euro()));
    b5c.Date = QStringLiteral("t.paymentdate");
    b5c.Info = QStringLiteral("t.paymentbatchinfo");
    TLedgerSql b5;
    b5 << QStringLiteral("SELECT DISTINCT ") + b5c.Sql() +
              QStringLiteral(
                  " FROM memory.cashflowbatches_b3 t CROSS JOIN ENTRIES e JOIN BATCHES b ON b.ID = "
                  "e.BATCHID LEFT JOIN BATCHCODES bc ON bc.ID = b.BATCHCODEID JOIN ACCOUNTS a ON a.ID = "
                  "e.ACCOUNTID LEFT JOIN REPORTDESCS r ON r.ID = a.CASHFLOWID WHERE e.BATCHID = "
                  "t.invoicebatchid AND COALESCE(e.ISDEBT, 0) <> 1 AND ") +
              NotCash(QStringLiteral("r"));
    Into(QStringLiteral("cashflowbatches_b5"), b5);
    // B4: each payment line's paid amount in base currency and its share of the open item.
    const QString docRate = QStringLiteral("COALESCE(i.CURRENCYRATE, bl.CURRENCYRATE)");
    const QString docCurrency = QStringLiteral("COALESCE(i.CURRENCYID, bl.CURRENCYID)");
    const QString docDate = QStringLiteral("COALESCE(i.TRANSDATE, bl.TRANSDATE)");
    TLedgerSql b4;
    b4 << QStringLiteral(
              "SELECT pd.ID AS id, pd.PAIDID AS paidid, pa.INVOICEID AS paidinvoiceid, cp.moneycode, "
              "COALESCE(pe.ACCOUNTID, CASE WHEN ct.RELATIONTYPE = 0 THEN ct.CACCOUNTID ELSE "
              "ct.VACCOUNTID END) AS accountid, CASE WHEN pd.MODULEID = 'I' THEN pd.INVOICEID ELSE 0 "
              "END AS invoiceid, CASE WHEN pd.MODULEID = 'B' THEN pd.INVOICEID ELSE 0 END AS billid, "
              "CAST(%1 AS FLOAT) AS summa, CAST(%2 AS FLOAT) AS proportsioon, COALESCE(i.BATCHID, "
              "bl.BATCHID) AS invoicebatchid, cp.batchinfo AS batchinfo, pd.PAYMENTDATE AS "
              "paymentdate FROM PAYMENTDETAILS pd JOIN memory.cashflowpayments cp ON cp.paymentid = "
              "pd.PAYMENTID LEFT JOIN INVOICES i ON pd.MODULEID = 'I' AND i.ID = pd.INVOICEID LEFT "
              "JOIN BILLS bl ON pd.MODULEID = 'B' AND bl.ID = pd.INVOICEID LEFT JOIN PAID pa ON pa.ID "
              "= pd.PAIDID LEFT JOIN ENTRIES pe ON pe.ID = pd.ENTRYID LEFT JOIN CONTACTS ct ON "
              "ct.AutoInc = pa.PARTNERID WHERE (i.ID IS NOT NULL OR bl.ID IS NOT NULL)")
                  .arg(PaidAmount(Euro(), docRate, docCurrency, docDate),
                       Share(LedgerSqlCents(QStringLiteral("pd.SUMMA * ") + docRate) +
                                 QStringLiteral(" * 100"),
                             LedgerSqlCents(QStringLiteral("pa.TOTALSUM * ") + docRate))) +
              cashDocument;
    AddPeriod(b4, QStringLiteral("pd.PAYMENTDATE"));
    Into(QStringLiteral("cashflowbatches_b4"), b4);
    // B5: each document entry once per payment (the document entry's own amount).
    Into(QStringLiteral("cashflowbatches_b6"),
         TLedgerSql().Add(QStringLiteral("SELECT DISTINCT ") + CopiedRow(QStringLiteral("t.summa")) +
                          QStringLiteral(" FROM memory.cashflowbatches_b5 t")));
    // B6: each payment line's share of each entry, a row of its own per payment line.
    Into(QStringLiteral("CashFlow1_3"),
         TLedgerSql().Add(
             QStringLiteral("SELECT ") +
             CopiedRow(LedgerSqlCents(QStringLiteral("t.summa")) + QStringLiteral(" * p.proportsioon / 100"),
                       QStringLiteral("p.id")) +
             QStringLiteral(" FROM memory.cashflowbatches_b6 t JOIN memory.cashflowbatches_b4 p ON "
                            "p.invoicebatchid = t.batchid AND p.paymentdate = t.\"date\" AND "
                            "p.batchinfo IS NOT DISTINCT FROM t.paymentbatchinfo")));
    // B7: the rows of each payment line add up to the amount it paid; its lowest entry takes the
    // rest. Per payment line: two lines paying one document on one day each have their own amount.
    Into(
        QStringLiteral("cashflowbatches_b7a"),
        TLedgerSql().Add(
            QStringLiteral("SELECT id AS sourceid, batchinfo, paymentdate, paidid, invoicebatchid, CAST(%1 * "
                           "CASE WHEN paidinvoiceid = 0 THEN -1 ELSE 1 END AS FLOAT) AS paidsumma FROM "
                           "memory.cashflowbatches_b4")
                .arg(LedgerSqlCents(QStringLiteral("summa")))));
    Into(QStringLiteral("cashflowbatches_b7"),
         TLedgerSql().Add(
             QStringLiteral("SELECT sourceid, batchid, MIN(entryid) AS entryid, SUM(%1) AS detailisummad "
                            "FROM memory.CashFlow1_3 GROUP BY sourceid, batchid")
                 .arg(LedgerSqlCents(QStringLiteral("summa")))));
    Into(QStringLiteral("cashflowbatches_b8"),
         TLedgerSql().Add(QStringLiteral(
             "SELECT d.sourceid, d.batchid, d.entryid, p.paidsumma, d.detailisummad, CAST(p.paidsumma - "
             "d.detailisummad AS FLOAT) AS vahe FROM memory.cashflowbatches_b7 d JOIN "
             "memory.cashflowbatches_b7a p ON p.sourceid = d.sourceid AND p.invoicebatchid = d.batchid "
             "WHERE ROUND((p.paidsumma - d.detailisummad) * 100) <> 0")));
    Run(TLedgerSql().Add(
        QStringLiteral(
            "UPDATE memory.CashFlow1_3 AS t SET summa = %1 + v.vahe FROM memory.cashflowbatches_b8 "
            "AS v WHERE v.entryid = t.entryid AND v.sourceid = t.sourceid")
            .arg(LedgerSqlCents(QStringLiteral("t.summa")))));
}

void TCashFlowRun::TaxPayments()
{
    TLedgerSql c1;
    c1 << QStringLiteral(
        "SELECT DISTINCT pd.ENTRYID AS entryid FROM PAYMENTDETAILS pd JOIN "
        "memory.cashflowpayments cp ON cp.paymentid = pd.PAYMENTID WHERE (pd.INVOICEID IS NULL OR "
        "pd.INVOICEID <> 0) AND pd.MODULEID = 'T' AND cp.moneycode = ' RAHA'");
    AddPeriod(c1, QStringLiteral("pd.PAYMENTDATE"));
    Into(QStringLiteral("cashflowbatches_2b1"), c1);
    TLedgerSql c2;
    c2 << QStringLiteral("SELECT ") + JournalRow(BaseAmount(QStringLiteral("e"))).Sql() + JournalEntryJoins +
              QStringLiteral(" WHERE e.ID IN (SELECT entryid FROM memory.cashflowbatches_2b1) AND ") +
              NotCash(QStringLiteral("r"));
    AddD(c2);
    Into(QStringLiteral("CashFlow1_3_Tax"), c2);
}

void TCashFlowRun::OtherPaymentLines()
{
    // D1: the other payment lines whose entries source D2 leaves to D3 or to no one.
    TLedgerSql d1;
    d1 << QStringLiteral(
              "SELECT pd.ID AS id, pd.ENTRYID AS entryid FROM PAYMENTDETAILS pd JOIN "
              "memory.cashflowpayments cp ON cp.paymentid = pd.PAYMENTID LEFT JOIN ACCOUNTS la ON "
              "la.ID = pd.ACCOUNTID LEFT JOIN REPORTDESCS lr ON lr.ID = la.CASHFLOWID WHERE "
              "pd.INVOICEID = 0 AND pd.ACCOUNTID >= 0 AND (((cp.moneycode IS NULL OR cp.moneycode <> ' "
              "RAHA') AND ") +
              NotCash(QStringLiteral("lr")) + QStringLiteral(") OR pd.ACCOUNTID > 0)");
    AddPeriod(d1, QStringLiteral("pd.PAYMENTDATE"));
    Into(QStringLiteral("opsassaa"), d1);
    // D2: the remaining entries of bank and cash batches that belong to a payment line.
    TLedgerSql d2;
    d2 << QStringLiteral("SELECT ") + JournalRow(BaseAmount(QStringLiteral("e"))).Sql() + JournalEntryJoins +
              QStringLiteral(
                  " WHERE (b.MODULEID = 'B' OR b.MODULEID = 'C') AND COALESCE(e.ISINVOICEPAYMENT, 0) <> "
                  "1 AND (e.DETAILID IS NULL OR e.DETAILID <> 0) AND e.ID NOT IN (SELECT entryid FROM "
                  "memory.opsassaa WHERE entryid IS NOT NULL) AND ") +
              NotCash(QStringLiteral("r"));
    AddD(d2);
    Into(QStringLiteral("CashFlow1_4"), d2);
    // D3: lines of cash documents on a non-cash account, on that account's line.
    const QString lineJoins = QStringLiteral(
        " FROM PAYMENTDETAILS pd JOIN memory.cashflowpayments cp ON cp.paymentid = pd.PAYMENTID LEFT JOIN "
        "ENTRIES e ON e.ID = pd.ENTRYID LEFT JOIN BATCHES b ON b.ID = e.BATCHID LEFT JOIN BATCHCODES bc ON "
        "bc.ID = b.BATCHCODEID LEFT JOIN ACCOUNTS la ON la.ID = pd.ACCOUNTID LEFT JOIN REPORTDESCS lr ON "
        "lr.ID "
        "= la.CASHFLOWID");
    TRowColumns c7a;
    c7a.EntryId = QStringLiteral("pd.ID");
    c7a.BatchId = QStringLiteral("e.BATCHID");
    c7a.Date = QStringLiteral("pd.PAYMENTDATE");
    c7a.Document = QStringLiteral("b.DOCUMENT");
    c7a.Code = QStringLiteral("bc.CODE");
    c7a.Nr = QStringLiteral("b.NR");
    c7a.Info = QStringLiteral("cp.batchinfo");
    c7a.Debit = QStringLiteral("COALESCE(e.DEBIT, 0)");
    c7a.Credit = QStringLiteral("COALESCE(e.CREDIT, 0)");
    c7a.Summa = QStringLiteral("CASE WHEN e.CREDIT > 0 THEN e.CREDIT ELSE -COALESCE(e.DEBIT, 0) END");
    c7a.Account = QStringLiteral("la");
    c7a.Line = QStringLiteral("lr");
    c7a.Source = QStringLiteral("pd.ID");
    TLedgerSql d3;
    d3 << QStringLiteral("SELECT ") + c7a.Sql() + lineJoins +
              QStringLiteral(" WHERE pd.INVOICEID = 0 AND pd.ACCOUNTID > 0 AND cp.moneycode = ' RAHA' AND ") +
              NotCash(QStringLiteral("lr"));
    AddPeriod(d3, QStringLiteral("pd.PAYMENTDATE"));
    Into(QStringLiteral("CashFlow1_7a"), d3);
    // D4: lines of non-cash documents on a cash account, on the line of the document's money account;
    // the cash is the line entry's own: in when it debits the cash account.
    TRowColumns c7b = c7a;
    c7b.Debit = QStringLiteral("COALESCE(e.CREDIT, 0)");
    c7b.Credit = QStringLiteral("COALESCE(e.DEBIT, 0)");
    c7b.Summa = QStringLiteral("CASE WHEN e.DEBIT > 0 THEN e.DEBIT ELSE -COALESCE(e.CREDIT, 0) END");
    c7b.Account = QStringLiteral("ma");
    c7b.Line = QStringLiteral("mr");
    TLedgerSql d4;
    d4 << QStringLiteral("SELECT ") + c7b.Sql() + lineJoins +
              QStringLiteral(
                  " LEFT JOIN ACCOUNTS ma ON ma.ID = cp.moneyaccountid LEFT JOIN REPORTDESCS mr ON "
                  "mr.ID = ma.CASHFLOWID WHERE pd.INVOICEID = 0 AND pd.ACCOUNTID > 0 AND (cp.moneycode "
                  "IS NULL OR cp.moneycode <> ' RAHA') AND ") +
              IsCash(QStringLiteral("lr"));
    AddPeriod(d4, QStringLiteral("pd.PAYMENTDATE"));
    Into(QStringLiteral("CashFlow1_7b"), d4);
    Into(QStringLiteral("CashFlow1_7"),
         TLedgerSql().Add(
             QStringLiteral("SELECT * FROM memory.CashFlow1_7a UNION SELECT * FROM memory.CashFlow1_7b")));
}

void TCashFlowRun::PaidOnTheSpot(bool bills)
{
    const QString documents = bills ? QStringLiteral("BILLS") : QStringLiteral("INVOICES");
    const QString first =
        bills ? QStringLiteral("cashflowbatches_bill") : QStringLiteral("cashflowbatches_invoice1");
    const QString second =
        bills ? QStringLiteral("cashflowbatches_bill2") : QStringLiteral("cashflowbatches_invoice2");
    const QString third =
        bills ? QStringLiteral("cashflowbatches_bill3") : QStringLiteral("cashflowbatches_invoice3");
    const QString n = bills ? QStringLiteral("6") : QStringLiteral("5");
    const QString rows = QStringLiteral("CashFlow1_") + n;
    // E1: each document paid on the spot in the period and the share of its total so paid. The cash
    // payment and the total are both in the document's currency, so the share is their ratio; the
    // entries it is applied to are in base currency.
    TLedgerSql e1;
    e1 << QStringLiteral(
              "SELECT d.ID AS documentid, d.BATCHID AS batchid, d.DOCDATE AS docdate, d.CASHPAYMENT AS "
              "cashpayment, d.CURRENCYRATE AS rate, CAST(%1 AS FLOAT) AS proportsioon FROM %2 d WHERE "
              "COALESCE(d.CASHPAYMENT, 0) <> 0")
              .arg(Share(QStringLiteral("d.CASHPAYMENT * 100"), QStringLiteral("d.TOTALSUM")), documents);
    AddPeriod(e1, QStringLiteral("d.DOCDATE"));
    Into(first, e1);
    // E2: that share of each entry other than the debt entry; the cash entries apart.
    TRowColumns c =
        JournalRow(QStringLiteral("CASE WHEN COALESCE(e.CREDIT, 0) <> 0 THEN e.CREDIT * s.proportsioon "
                                  "/ 100 ELSE -COALESCE(e.DEBIT, 0) * s.proportsioon / 100 END"));
    c.Date = QStringLiteral("s.docdate");
    const QString from =
        QStringLiteral(" FROM memory.%1 s CROSS JOIN ENTRIES e JOIN BATCHES b ON b.ID = e.BATCHID LEFT "
                       "JOIN BATCHCODES bc ON bc.ID = b.BATCHCODEID JOIN ACCOUNTS a ON a.ID = e.ACCOUNTID "
                       "LEFT JOIN REPORTDESCS r ON r.ID = a.CASHFLOWID WHERE e.BATCHID = s.batchid AND "
                       "COALESCE(e.ISDEBT, 0) <> 1 AND ")
            .arg(first);
    Into(rows + QStringLiteral("a"), TLedgerSql().Add(QStringLiteral("SELECT DISTINCT ") + c.Sql() + from +
                                                      NotCash(QStringLiteral("r"))));
    Into(rows + QStringLiteral("b"),
         TLedgerSql().Add(QStringLiteral("SELECT DISTINCT ") + c.Sql() + from + IsCash(QStringLiteral("r"))));
    // E3: only documents whose batch posts cash.
    Into(rows,
         TLedgerSql().Add(QStringLiteral("SELECT * FROM memory.%1a WHERE batchid IN (SELECT batchid FROM "
                                         "memory.%1b)")
                              .arg(rows)));
    // E4: the rows of a document add up to the cash it posted (in, or out for a bill), in base
    // currency as its batch holds it; the last entry takes the rest.
    Into(second,
         TLedgerSql().Add(
             QStringLiteral("SELECT t.batchid, MAX(t.entryid) AS entryid, CAST((SELECT SUM(COALESCE(e.DEBIT, "
                            "0) - COALESCE(e.CREDIT, 0)) FROM ENTRIES e WHERE e.BATCHID = t.batchid%1) AS "
                            "FLOAT) AS tasutud, SUM(%2) AS ridadesumma FROM memory.%3 t GROUP BY t.batchid")
                 .arg(CashAccountEntries, LedgerSqlCents(QStringLiteral("t.summa")), rows)));
    Into(third,
         TLedgerSql().Add(QStringLiteral("SELECT batchid, entryid, CAST(%1 - ridadesumma AS FLOAT) AS "
                                         "vahe FROM memory.%2 WHERE ROUND((%1 - ridadesumma) * 100) <> 0")
                              .arg(LedgerSqlCents(QStringLiteral("COALESCE(tasutud, 0)")), second)));
    Run(TLedgerSql().Add(
        QStringLiteral("UPDATE memory.%1 AS t SET summa = %2 + v.vahe FROM memory.%3 AS v WHERE "
                       "v.entryid = t.entryid AND v.batchid = t.batchid")
            .arg(rows, LedgerSqlCents(QStringLiteral("t.summa")), third)));
}

void TCashFlowRun::ArchivedDocuments()
{
    const auto source = [&](bool bills) {
        const QString live = bills ? QStringLiteral("BILLS") : QStringLiteral("INVOICES");
        const QString archive = bills ? QStringLiteral("BILLS_ARCHIVE") : QStringLiteral("INVOICES_ARCHIVE");
        const QString paid =
            LedgerSqlCents(QStringLiteral("COALESCE(pd.SUMMA, 0) * COALESCE(cp.payrate, 0)"));
        TRowColumns c;
        c.EntryId = QStringLiteral("pd.ID");
        c.BatchId = QStringLiteral("cp.batchid");
        c.Date = QStringLiteral("pd.PAYMENTDATE");
        c.Document = QStringLiteral("pd.DESCRIPTION");
        c.Code = bills ? QStringLiteral("'-OA'") : QStringLiteral("'-MA'");
        c.Nr = QStringLiteral(
                   "(SELECT MAX(ba.NR) FROM %1 da JOIN BATCHES_ARCHIVE ba ON ba.ID = da.BATCHID WHERE "
                   "da.ID = pd.INVOICEID)")
                   .arg(archive);
        c.Info = QStringLiteral("cp.fullbatchinfo");
        c.Debit = bills ? paid : QStringLiteral("0");
        c.Credit = bills ? QStringLiteral("0") : paid;
        c.Summa = bills ? QStringLiteral("-") + paid : paid;
        c.Source = QStringLiteral("pd.ID");
        TLedgerSql st;
        st << QStringLiteral("SELECT DISTINCT ") + c.Sql() +
                  QStringLiteral(
                      " FROM PAYMENTDETAILS pd JOIN memory.cashflowpayments cp ON cp.paymentid = "
                      "pd.PAYMENTID LEFT JOIN CONTACTS ct ON ct.AutoInc = cp.partnerid LEFT JOIN ACCOUNTS "
                      "a ON a.ID = ct.%1 LEFT JOIN REPORTDESCS r ON r.ID = a.CASHFLOWID WHERE pd.MODULEID "
                      "= '%2' AND (pd.INVOICEID IS NULL OR pd.INVOICEID <> 0) AND pd.INVOICEID NOT IN "
                      "(SELECT ID FROM %3 WHERE ID IS NOT NULL)")
                      .arg(bills ? QStringLiteral("VACCOUNTID") : QStringLiteral("CACCOUNTID"),
                           bills ? QStringLiteral("B") : QStringLiteral("I"), live);
        AddPeriod(st, QStringLiteral("pd.PAYMENTDATE"));
        Into(bills ? QStringLiteral("CashFlow1_8b") : QStringLiteral("CashFlow1_8a"), st);
    };
    source(false);
    source(true);
    Into(QStringLiteral("CashFlow1_8"),
         TLedgerSql().Add(
             QStringLiteral("SELECT * FROM memory.CashFlow1_8a UNION SELECT * FROM memory.CashFlow1_8b")));
}

void TCashFlowRun::Assembly()
{
    QStringList parts;
    for (const char* t : {"CashFlow1_1", "CashFlow1_3", "CashFlow1_3_Tax", "CashFlow1_4", "CashFlow1_5",
                          "CashFlow1_6", "CashFlow1_7", "CashFlow1_8"})
        parts << QStringLiteral(
                     "SELECT entryid, accountid, \"date\", document, code, nr, paymentbatchinfo, debit, "
                     "credit, CAST(%1 AS FLOAT) AS summa, sourceid FROM memory.%2")
                     .arg(LedgerSqlCents(QStringLiteral("summa")), QLatin1String(t));
    // Rows of one movement count once: alike in entry, account, date, document, code, number and
    // amount, and shared out of one source (one entry reached by two steps). The payment batch
    // information, debit and credit come from the row with the least of each. Every row's account
    // code and line are its account's, so they are joined once to the grouped rows rather than
    // carried through the grouping. The table is left unsorted: its readers order the rows
    // (ReadCashFlowRows), and a second sort of every row would cost as much as the grouping.
    Into(
        QStringLiteral("CashFlow1_Details"),
        TLedgerSql().Add(
            QStringLiteral(
                "SELECT g.entryid, g.accountid, a.CODE AS accountcode, g.\"date\", g.document, g.code, g.nr, "
                "g.paymentbatchinfo, g.debit, g.credit, g.summa, r.ID AS cashflowid, r.NR AS cashflowcode, "
                "r.DESCRIPTION AS cashflowdesc, r.TYPEID AS cashflowtype, r.FORMULA AS cashflowformula, "
                "r.CONDITION AS cashflowcondition, g.sourceid FROM (SELECT entryid, accountid, \"date\", "
                "document, code, nr, MIN(paymentbatchinfo) AS paymentbatchinfo, MIN(debit) AS debit, "
                "MIN(credit) AS credit, summa, sourceid FROM (") +
            parts.join(QStringLiteral(" UNION ALL ")) +
            QStringLiteral(") u WHERE summa <> 0 GROUP BY entryid, accountid, \"date\", document, code, nr, "
                           "summa, sourceid) g LEFT JOIN ACCOUNTS a ON a.ID = g.accountid LEFT JOIN "
                           "REPORTDESCS r ON r.ID = a.CASHFLOWID")));
    Into(QStringLiteral("CashFlow1_Summary"),
         TLedgerSql().Add(
             QStringLiteral("SELECT cashflowid, MIN(cashflowtype) AS cashflowtype, MIN(cashflowcode) AS "
                            "cashflowcode, SUM(summa) AS summa FROM memory.CashFlow1_Details GROUP BY "
                            "cashflowid ORDER BY MIN(cashflowcode)")));
}

QString RowText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

} // namespace

bool IsReservedCashFlowCode(const QString& code)
{
    return code == CashLineCode || code == ExcludedLineCode || code == UnassignedLineCode;
}

QStringList CashFlowStepTables()
{
    return {QStringLiteral("cashflowbatches"),
            QStringLiteral("CashFlow1_1all"),
            QStringLiteral("CashFlow1_1jah"),
            QStringLiteral("CashFlow1_1osaleb"),
            QStringLiteral("CashFlow1_1ei"),
            QStringLiteral("CashFlow1_1eiosale"),
            QStringLiteral("CashFlow1_1"),
            QStringLiteral("cf11_ymardus"),
            QStringLiteral("cf11_ymardusvahe"),
            QStringLiteral("cashflowpayments"),
            QStringLiteral("cashflowbatches_b2"),
            QStringLiteral("cashflowbatches_b3"),
            QStringLiteral("cashflowbatches_b5"),
            QStringLiteral("cashflowbatches_b4"),
            QStringLiteral("cashflowbatches_b6"),
            QStringLiteral("CashFlow1_3"),
            QStringLiteral("cashflowbatches_b7a"),
            QStringLiteral("cashflowbatches_b7"),
            QStringLiteral("cashflowbatches_b8"),
            QStringLiteral("cashflowbatches_2b1"),
            QStringLiteral("CashFlow1_3_Tax"),
            QStringLiteral("opsassaa"),
            QStringLiteral("CashFlow1_4"),
            QStringLiteral("CashFlow1_7a"),
            QStringLiteral("CashFlow1_7b"),
            QStringLiteral("CashFlow1_7"),
            QStringLiteral("cashflowbatches_invoice1"),
            QStringLiteral("CashFlow1_5a"),
            QStringLiteral("CashFlow1_5b"),
            QStringLiteral("CashFlow1_5"),
            QStringLiteral("cashflowbatches_invoice2"),
            QStringLiteral("cashflowbatches_invoice3"),
            QStringLiteral("cashflowbatches_bill"),
            QStringLiteral("CashFlow1_6a"),
            QStringLiteral("CashFlow1_6b"),
            QStringLiteral("CashFlow1_6"),
            QStringLiteral("cashflowbatches_bill2"),
            QStringLiteral("cashflowbatches_bill3"),
            QStringLiteral("CashFlow1_8a"),
            QStringLiteral("CashFlow1_8b"),
            QStringLiteral("CashFlow1_8"),
            QStringLiteral("CashFlow1_Details"),
            QStringLiteral("CashFlow1_Summary")};
}

void DropCashFlowTables(TDatabase& db)
{
    for (const QString& table : CashFlowStepTables())
        DropMemoryTable(&db, table);
}

void ClassifyJournalBatches(TDatabase& db, const TProfitRules& rules, const TCashFlowPeriod& period,
                            const TJournalCashTables& tables, bool incomeReportRule)
{
    TCashFlowRun(db, rules, period).JournalBatches(tables, incomeReportRule);
}

void ClassifyCashFlows(TDatabase& db, const TProfitRules& rules, const TCashFlowPeriod& period)
{
    TCashFlowRun run(db, rules, period);
    run.JournalBatches(TJournalCashTables{}, false);
    run.Payments();
    run.DocumentPayments();
    run.TaxPayments();
    run.OtherPaymentLines();
    run.PaidOnTheSpot(false);
    run.PaidOnTheSpot(true);
    run.ArchivedDocuments();
    run.Assembly();
}

std::vector<TCashFlowRow> ReadCashFlowRows(TDatabase& db, const QString& table)
{
    const bool withBatch = table.compare(QLatin1String("CashFlow1_Details"), Qt::CaseInsensitive) != 0;
    std::vector<TCashFlowRow> rows;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("SELECT entryid, %1, accountid, accountcode, \"date\", document, code, nr, "
                            "paymentbatchinfo, debit, credit, summa, cashflowid, cashflowcode, cashflowdesc, "
                            "cashflowtype FROM memory.%2%3")
                 .arg(withBatch ? QStringLiteral("batchid") : QStringLiteral("0"), table,
                      withBatch ? QString()
                                : QStringLiteral(" ORDER BY COALESCE(cashflowid, 0), cashflowcode, \"date\", "
                                                 "paymentbatchinfo, code, nr, accountcode, entryid")))) {
        TCashFlowRow row;
        row.EntryId = r.value(0).toInt();
        row.BatchId = r.value(1).toInt();
        row.AccountId = r.value(2).toInt();
        row.AccountCode = RowText(r.value(3));
        row.Date = LedgerDateOf(r.value(4));
        row.Document = RowText(r.value(5)).trimmed();
        row.Code = RowText(r.value(6)).trimmed();
        row.Nr = r.value(7).toInt();
        row.PaymentBatchInfo = RowText(r.value(8)).trimmed();
        row.Debit = r.value(9).toDouble();
        row.Credit = r.value(10).toDouble();
        row.Summa = r.value(11).toDouble();
        if (!r.value(12).isNull())
            row.CashFlowId = r.value(12).toInt();
        row.CashFlowCode = RowText(r.value(13));
        row.CashFlowDesc = RowText(r.value(14));
        row.CashFlowType = r.value(15).toInt();
        rows.push_back(row);
    }
    if (withBatch)
        std::stable_sort(rows.begin(), rows.end(), [](const TCashFlowRow& a, const TCashFlowRow& b) {
            return std::tie(a.EntryId, a.Date) < std::tie(b.EntryId, b.Date);
        });
    return rows;
}

std::vector<TCashFlowSum> ReadCashFlowSummary(TDatabase& db)
{
    std::vector<TCashFlowSum> sums;
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral(
             "SELECT cashflowid, cashflowcode, cashflowtype, summa FROM memory.CashFlow1_Summary"))) {
        TCashFlowSum s;
        if (!r.value(0).isNull())
            s.CashFlowId = r.value(0).toInt();
        s.CashFlowCode = RowText(r.value(1));
        s.CashFlowType = r.value(2).toInt();
        s.Summa = r.value(3).toDouble();
        sums.push_back(s);
    }
    std::stable_sort(sums.begin(), sums.end(), [](const TCashFlowSum& a, const TCashFlowSum& b) {
        return a.CashFlowCode < b.CashFlowCode;
    });
    return sums;
}

// ---- The cash-flow report ------------------------------------------------------------------------

double CashFlowRate(const QString& rateText)
{
    bool ok = false;
    const double rate = QString(rateText).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    return ok ? rate : 1.0;
}

double CashFlowPrinted(double amount, const QString& rateText, int rounding)
{
    if (rateText.trimmed() != QLatin1String("1")) {
        const double rate = CashFlowRate(rateText);
        if (rate != 0)
            amount /= rate;
    }
    switch (rounding) {
    case crWithoutDigits:
        return TData::RoundToStep(amount, 1);
    case crThousands:
        return TData::RoundToStep(amount / 1000, 1);
    default:
        return TData::RoundCents(amount);
    }
}

double CashAccountBalance(TDatabase& db, const TProfitRules& rules, int accountId, TDateTime date,
                          TDateTime from)
{
    const TEuroChangeover x = EuroChangeover(db, rules);
    TLedgerSql st;
    st.Add(QStringLiteral(
               "SELECT SUM(e.DEBIT), SUM(e.CREDIT) FROM ENTRIES e LEFT OUTER JOIN BATCHES b ON b.ID = "
               "e.BATCHID WHERE e.ACCOUNTID = ?"),
           {accountId});
    if (!x.Estonia) {
        st.Add(QStringLiteral(" AND b.\"DATE\" <= ?"), {LedgerDateText(date)});
    } else if (from >= x.X) {
        st.Add(QStringLiteral(
                   " AND ((b.\"DATE\" <= ? AND b.\"DATE\" >= ?) OR (COALESCE(e.CURRENCYID, 0) = ? AND "
                   "COALESCE(e.CURRENCYRATE, 0) = 1 AND b.\"DATE\" < ?))"),
               {LedgerDateText(date), LedgerDateText(x.X), x.Euro, LedgerDateText(x.X)});
    } else {
        st.Add(QStringLiteral(" AND b.\"DATE\" <= ? AND NOT ((COALESCE(e.CURRENCYRATE, 0) = 1 OR "
                              "COALESCE(e.CURRENCYRATE, 0) = -1) AND COALESCE(e.CURRENCYID, 0) = ?)"),
               {LedgerDateText(date), x.Euro});
    }
    const auto rows = st.Rows(db, rules);
    if (rows.empty())
        return 0;
    return rows.front().value(0).toDouble() - rows.front().value(1).toDouble();
}

TCashFlowReport ComputeCashFlowReport(TDatabase& db, const TProfitRules& rules,
                                      const TCashFlowRequest& request)
{
    // The classification, the cash accounts' change and the layout read one state of the books, so
    // the lines and the cash change agree whatever another workstation saves meanwhile.
    TReadSnapshot reading(db);
    TCashFlowReport report;
    ClassifyCashFlows(db, rules, request.Period);
    report.Details = ReadCashFlowRows(db, QStringLiteral("CashFlow1_Details"));

    // The cash accounts that moved in the period and their change.
    TCashFlowRun run(db, rules, request.Period);
    TLedgerSql cash;
    cash << QStringLiteral("SELECT DISTINCT a.ID, a.CODE, a.NAME") + JournalEntryJoins +
                QStringLiteral(" WHERE ") + IsCash(QStringLiteral("r")) + CashAccountEntries;
    run.AddD(cash);
    for (const QVariantList& r : cash.Rows(db, rules)) {
        TCashAccountChange c;
        c.AccountId = r.value(0).toInt();
        c.Code = RowText(r.value(1));
        c.Name = RowText(r.value(2));
        c.StartBalance =
            CashAccountBalance(db, rules, c.AccountId, request.Period.From - 1, request.Period.From);
        c.EndBalance = CashAccountBalance(db, rules, c.AccountId, request.Period.To, request.Period.From);
        c.Balance = c.EndBalance - c.StartBalance;
        report.CashChange += c.Balance;
        report.CashAccounts.push_back(c);
    }
    std::sort(report.CashAccounts.begin(), report.CashAccounts.end(),
              [](const TCashAccountChange& a, const TCashAccountChange& b) { return a.Code < b.Code; });

    // The lines with their sums; a line without rows and without a formula is 0.
    std::map<int, double> sums;
    for (const TCashFlowSum& s : ReadCashFlowSummary(db))
        if (s.CashFlowId)
            sums[*s.CashFlowId] = s.Summa;
    std::vector<TStatementLine> layout;
    for (const TStatementLine& line : ReadStatementLines(db, slCashFlow))
        if (line.Nr != CashLineCode)
            layout.push_back(line);
    std::vector<TPassLine> values;
    for (const TStatementLine& line : layout) {
        TPassLine p;
        p.Nr = line.Nr;
        p.Formula = line.Formula.trimmed().isEmpty() ? QString() : line.Formula;
        if (const auto it = sums.find(line.Id); it != sums.end())
            p.Value = it->second;
        else if (p.Formula.isEmpty())
            p.Value = 0.0;
        values.push_back(p);
    }
    // Every run starts its passes afresh; a pass that evaluates nothing ends them with the error.
    report.Ok = RunFormulaPasses(values);
    if (!report.Ok)
        return report;

    for (std::size_t i = 0; i < layout.size(); ++i) {
        const TStatementLine& line = layout[i];
        const double v = values[i].Value.value_or(0);
        const bool hidden = line.Condition == lcNever || (line.Condition == lcNotZero && v == 0) ||
                            (line.Condition == lcPositive && !(v > 0)) ||
                            (line.Condition == lcNegative && !(v < 0));
        if (hidden)
            continue;
        TCashFlowLine out;
        out.Id = line.Id;
        out.Nr = line.Nr;
        out.Description = line.Description;
        out.TypeId = line.TypeId;
        out.Condition = line.Condition;
        out.Style = line.Style;
        if (line.TypeId != ltEmpty && values[i].Value)
            out.Amount = CashFlowPrinted(*values[i].Value, request.RateText, request.Rounding);
        report.Lines.push_back(out);
    }
    TCashFlowLine change;
    change.Id = 9999;
    change.Nr = QStringLiteral("9999");
    change.Description = QStringLiteral("Cash Account Change");
    change.Style = 2;
    change.Amount = CashFlowPrinted(report.CashChange, request.RateText, request.Rounding);
    report.Lines.push_back(change);
    return report;
}
