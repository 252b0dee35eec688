#include "maintenance/uYearArchive.h"

#include "maintenance/uDebtTotals.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "tests/books/maintenance/tArchiveMonthFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// An Estonian company with the years 2009 and 2010 in kroons and 2011 in euros: settled and open
// invoices and bills, journal transactions with and without a tax obligation, paid and unpaid VAT
// declarations, a depreciation run, a stock item with an inventory receipt, a prepayment, a payment to
// the tax collector, and a bill in euros at rate 1 dated before the euro date (held back).
class YearArchiveTest : public ArchiveMonthTest {
public:
    void SetUp() override
    {
        ArchiveMonthTest::SetUp();
        if (IsSkipped())
            return;
        eek = Scalar("select ID from CURRENCIES where CODE = 'EEK'").toInt();
        for (const int y : {2009, 2010, 2011})
            AddYear(y);
        y2009 = YearOf(2009);
        taxAccount = AddAccount(QStringLiteral("A600"));
        setup.EuroDate = EncodeDate(2011, 1, 1);
        setup.BaseAtEuro = eur;
        setup.BaseAtEnd = eek;
    }

    int YearOf(int code)
    {
        return Scalar("select ID from PERIODS where CODE = ?", {QString::number(code)}).toInt();
    }
    TYearArchiveYear Year(int code)
    {
        TYearArchiveYear y;
        y.PeriodId = YearOf(code);
        y.Code = QString::number(code);
        y.Start = EncodeDate(code, 1, 1);
        y.End = EncodeDate(code, 12, 31);
        return y;
    }

    TDocument Doc(const QString& day, double total = 100, int currency = 0)
    {
        TDocument d;
        d.Day = day;
        d.Total = total;
        d.Currency = currency ? currency : eek;
        return d;
    }
    int PayInvoice(int invoice, const QString& day, double sum, bool bank = true)
    {
        return AddPayment(bank, QStringLiteral("P%1").arg(invoice), day, customer,
                          {{"I", invoice, PaidOf(invoice), sum}}, eek);
    }
    int PayBill(int bill, const QString& day, double sum)
    {
        return AddPayment(true, QStringLiteral("V%1").arg(bill), day, vendor,
                          {{"B", bill, PaidOfBill(bill), sum}}, eek);
    }
    // A journal transaction with one tax line and its obligation, paid by a tax payment on payDay
    // (none when empty).
    int AddTaxJournal(const QString& day, double total, const QString& payDay)
    {
        const int batch = AddBatch("P", day, {{expense, total, 0}, {taxAccount, 0, total}}, eek);
        const int entry =
            Scalar("select ID from ENTRIES where BATCHID = ? and ACCOUNTID = ?", {batch, taxAccount}).toInt();
        Exec("update ENTRIES set TAXENTRY = 1, FIRSTID = ID where ID = ?", {entry});
        const int item =
            Inserted("insert into PAID2 (MODULE, PARENTID, DETAILID, TOTALSUM, PAID, CURRENCYID, PARTNERID, "
                     "DEADLINE, DOCDATE, BILLNR) values ('P', ?, ?, ?, 0, ?, ?, ?, ?, 'Tax')",
                     {batch, entry, total, eek, taxCollector, day, day});
        if (!payDay.isEmpty())
            TaxPayment(payDay, batch, item, total);
        return batch;
    }
    int TaxPayment(const QString& day, int invoice, int item, double sum)
    {
        const int p = AddPayment(true, QStringLiteral("T%1").arg(item), day, taxCollector,
                                 {{"T", invoice, item, sum}}, eek);
        Exec("update PAYMENTDETAILS set TAXENTRY = 1 where PAYMENTID = ?", {p});
        return p;
    }
    // A VAT declaration of the month ending endDay, its closing batch and its obligation, paid as given.
    int AddDeclaration(const QString& endDay, double total, double paidSum)
    {
        const int batch = AddBatch("D", endDay, {{taxAccount, total, 0}, {payable, 0, total}}, eek);
        // The closing line on the tax account carries the obligation.
        const int line =
            Scalar("select ID from ENTRIES where BATCHID = ? and ACCOUNTID = ?", {batch, taxAccount}).toInt();
        Exec("update ENTRIES set TAXENTRY = 1, FIRSTID = ID where ID = ?", {line});
        const int id = Inserted(
            "insert into TAXDECLARATION (BATCHID, STARTDATE, ENDDATE, TAXID, TOTALSUM, DECLARATIONID) "
            "values (?, ?, ?, ?, ?, 1)",
            {batch, endDay, endDay, taxCollector, total});
        Exec("insert into TAXDECLARATION_DETAILS (PARENTID, LINENO, CALCULATION, TOTALSUM) values (?, '12', "
             "'0', '1')",
             {id});
        const int item =
            Inserted("insert into PAID2 (MODULE, PARENTID, DETAILID, TOTALSUM, PAID, CURRENCYID, PARTNERID, "
                     "DEADLINE, DOCDATE, BILLNR) values ('D', ?, ?, ?, 0, ?, ?, ?, ?, 'KD')",
                     {id, line, total, eek, taxCollector, endDay, endDay});
        if (paidSum != 0)
            TaxPayment(endDay, id, item, paidSum);
        return id;
    }
    // Every batch in the financial year of its date; the payments of a bank that exists; document,
    // prepayment and tax lines on no account.
    void LinkYears()
    {
        const int bank = Inserted("insert into BANK (BANKNAME) values ('Bank')");
        Exec("update PAYMENTS set BANKID = ? where BANKID > 0", {bank});
        Exec("update PAYMENTDETAILS set ACCOUNTID = 0");
        Exec("update BATCHES set PERIODID = (select MIN(p.ID) from PERIODS p where p.START <= BATCHES.DATE "
             "and "
             "p.FINISH >= BATCHES.DATE)");
    }

    void MakeCompany()
    {
        const QString d9 = QStringLiteral("2009-03-10");
        settledInvoice = AddInvoice(QStringLiteral("S1"), Doc(d9));
        settledPayment = PayInvoice(settledInvoice, QStringLiteral("2009-04-01"), 100);
        openInvoice = AddInvoice(QStringLiteral("S2"), Doc(d9, 250));
        lateInvoice = AddInvoice(QStringLiteral("S3"), Doc(d9, 80));
        latePayment = PayInvoice(lateInvoice, QStringLiteral("2010-01-15"), 80);
        cashInvoice = AddInvoice(QStringLiteral("S4"), Doc(d9, 40));
        cashPayment = PayInvoice(cashInvoice, QStringLiteral("2009-04-02"), 40, false);
        settledBill = AddBill(QStringLiteral("B1"), Doc(d9, 60));
        PayBill(settledBill, QStringLiteral("2009-05-01"), 60);
        openBill = AddBill(QStringLiteral("B2"), Doc(d9, 70));
        heldBill = AddBill(QStringLiteral("B3"), Doc(QStringLiteral("2009-06-01"), 40, eur));
        plainJournal = AddBatch("P", QStringLiteral("2009-02-01"), {{cash, 500, 0}, {sales, 0, 500}}, eek);
        paidTaxJournal = AddTaxJournal(QStringLiteral("2009-02-02"), 30, QStringLiteral("2009-03-01"));
        openTaxJournal = AddTaxJournal(QStringLiteral("2009-02-03"), 35, QString());
        paidDeclaration = AddDeclaration(QStringLiteral("2009-01-31"), 15, 15);
        openDeclaration = AddDeclaration(QStringLiteral("2009-02-28"), 16, 0);
        // Depreciation: one run of the year.
        asset = Inserted(
            "insert into FASSETS (CODE, NAME, PRICE, PRICESTART, START) values ('F1', 'Car', 1000, 0, "
            "'2009-01-01')");
        const int amortBatch =
            AddBatch("V", QStringLiteral("2009-12-31"), {{expense, 100, 0}, {cash, 0, 100}}, eek);
        const int run =
            Inserted("insert into AMORT (PERIODSTART, PERIODEND, BATCHID, NOTOK, TOTALSUM) values "
                     "('2009-01-01', '2009-12-31', ?, '-', 100)",
                     {amortBatch});
        Exec("insert into AMORTDETAIL (AMORTID, ASSETID, VALUEBEFORE, VALUEAFTER, PERIODSUM, PRICE) values "
             "(?, ?, 1000, "
             "900, 100, 1000)",
             {run, asset});
        // Stock: an item received by an inventory document.
        article =
            Inserted("insert into ARTICLES (CODE, NAME, TYPEID, BALANCEQUANTITY, BALANCESUM) values ('STK9', "
                     "'Stock', 1, 0, 0)");
        const int invBatch =
            AddBatch("L", QStringLiteral("2009-01-20"), {{cash, 12, 0}, {sales, 0, 12}}, eek);
        inventory =
            Inserted("insert into INVENTORY (DATE, TYPEID, DOCNO, BATCHID) values ('2009-01-20', 1, 'L1', ?)",
                     {invBatch});
        Exec("insert into INVENTORYDETAILS (INVENTORYID, ARTICLEID, QUANTITY) values (?, ?, 3)",
             {inventory, article});
        Exec("insert into ARTICLES_IN (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, QUANTITY, PRICE, "
             "LSUM) values "
             "(?, 'LS', ?, '2009-01-20', 5, 4, 20)",
             {article, inventory});
        // A prepayment of the customer and a payment to the tax collector's own item.
        const int prepaid = AddItem("PAID", customer, 0, 0, QStringLiteral("2009-07-01"));
        Exec("update PAID set CURRENCYID = ? where ID = ?", {eek, prepaid});
        prepayment = AddPayment(true, QStringLiteral("PP"), QStringLiteral("2009-07-01"), customer,
                                {{"", 0, prepaid, 30, QStringLiteral("###Prepayment")}}, eek);
        const int collectorItem = AddItem("PAID2", taxCollector, 0, 0, QStringLiteral("2009-08-01"));
        collectorPayment = TaxPayment(QStringLiteral("2009-08-01"), 0, collectorItem, 20);
        emptyPayment =
            AddPayment(true, QStringLiteral("E1"), QStringLiteral("2009-09-01"), customer, {}, eek);
        // The later years.
        later2010 = AddInvoice(QStringLiteral("S10"), Doc(QStringLiteral("2010-05-05"), 55));
        later2011 = AddInvoice(QStringLiteral("S11"), Doc(QStringLiteral("2011-05-05"), 65, eur));
        LinkYears();
    }

    // Per (account, currency) the debit and credit in cents of the batches balance reports count
    // (no METADATAID) dated up to the day.
    std::map<std::pair<int, int>, std::pair<qint64, qint64>> Balances(const QString& day)
    {
        std::map<std::pair<int, int>, std::pair<qint64, qint64>> out;
        for (const QVariantList& r : Db().ExecuteRows(
                 QStringLiteral(
                     "select e.ACCOUNTID, e.CURRENCYID, SUM(e.DEBIT), SUM(e.CREDIT) from ENTRIES e join "
                     "BATCHES b on b.ID = e.BATCHID where b.DATE <= ? and COALESCE(b.METADATAID, 0) = 0 "
                     "group by e.ACCOUNTID, e.CURRENCYID"),
                 {day})) {
            const auto k = std::make_pair(r[0].toInt(), r[1].toInt());
            const std::pair<qint64, qint64> v{MoneyCents(r[2].toDouble()), MoneyCents(r[3].toDouble())};
            if (v.first != 0 || v.second != 0)
                out[k] = v;
        }
        return out;
    }
    std::vector<qint64> Debts(const std::vector<TDateTime>& days = {EncodeDate(2009, 12, 31),
                                                                    EncodeDate(2011, 12, 31)})
    {
        std::vector<qint64> out;
        for (const TDateTime day : days)
            for (const int currency : {eek, eur})
                for (const TDebtSide side : {TDebtSide::Sales, TDebtSide::Purchases})
                    out.push_back(YearDebtCents(Db(), side, day, currency));
        return out;
    }

    QStringList State()
    {
        return Rows({QStringLiteral("BATCHES"),
                     QStringLiteral("ENTRIES"),
                     QStringLiteral("INVOICES"),
                     QStringLiteral("INVOICEDETAILS"),
                     QStringLiteral("BILLS"),
                     QStringLiteral("BILLDETAILS"),
                     QStringLiteral("PAID"),
                     QStringLiteral("PAID2"),
                     QStringLiteral("PAYMENTS"),
                     QStringLiteral("PAYMENTDETAILS"),
                     QStringLiteral("PERIODS"),
                     QStringLiteral("BATCHCODES"),
                     QStringLiteral("USERSETTINGS"),
                     QStringLiteral("AMORT"),
                     QStringLiteral("AMORTDETAIL"),
                     QStringLiteral("FASSETS"),
                     QStringLiteral("ARTICLES"),
                     QStringLiteral("ARTICLES_IN"),
                     QStringLiteral("ARTICLES_OUT"),
                     QStringLiteral("INVENTORY"),
                     QStringLiteral("INVENTORYDETAILS"),
                     QStringLiteral("TAXDECLARATION"),
                     QStringLiteral("TAXDECLARATION_DETAILS"),
                     QStringLiteral("SPROJECTS"),
                     QStringLiteral("SEXPENSES")});
    }

    TYearArchiveHooks Hooks() { return YearHooks(Db()); }
    static TYearArchiveHooks YearHooks(TDatabase& db)
    {
        const TArchiveRunHooks held = HeldHooks(db);
        TYearArchiveHooks hooks;
        hooks.HoldCompany = held.HoldCompany;
        hooks.ReleaseCompany = held.ReleaseCompany;
        return hooks;
    }

    // The driver's checks in its order: the first refusal's code, 1 when none.
    int FirstRefusal(const TYearArchiveYear& year)
    {
        TAQueryResult r = CheckPeriodStart(Db(), year, setup);
        if (r.Code == 7 || r.Code == 8 || r.Code == 10)
            return r.Code;
        if ((r = CheckDocuments(Db(), year, setup)).Code != 1)
            return r.Code;
        return CheckPayments(Db(), year, setup).Code;
    }

    int Count(const char* table, int id)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select count(*) from %1 where ID = ?").arg(QLatin1String(table)),
                           {id})
            .toInt();
    }
    QVariantList BatchMarks(int batch)
    {
        const auto rows = Db().ExecuteRows(
            QStringLiteral("select ISDELETED, METADATAID from BATCHES where ID = ?"), {batch});
        return rows.empty() ? QVariantList{} : rows[0];
    }
    int BatchOf(const char* table, int id)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select BATCHID from %1 where ID = ?").arg(QLatin1String(table)),
                           {id})
            .toInt();
    }

    TYearArchiveSetup setup;
    int eek = 0, y2009 = 0, taxAccount = 0;
    int settledInvoice = 0, settledPayment = 0, openInvoice = 0, lateInvoice = 0, latePayment = 0;
    int settledBill = 0, openBill = 0, heldBill = 0, plainJournal = 0, paidTaxJournal = 0, openTaxJournal = 0;
    int paidDeclaration = 0, openDeclaration = 0, asset = 0, article = 0, inventory = 0, prepayment = 0;
    int cashInvoice = 0, cashPayment = 0, emptyPayment = 0, collectorPayment = 0, later2010 = 0,
        later2011 = 0;
    bool disturbed = false;
};

// Archiving 2009: the balances per account and currency and both debt totals are as before, at the
// year's end and later; open documents stay, marked; settled ones go; the held-back bill gets a special
// archive transaction; the year is inactive.
TEST_P(YearArchiveTest, OldestYearArchivedKeepsBalancesAndDebts)
{
    MakeCompany();
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(FirstRefusal(Year(2009)), 1);
    const auto balances2009 = Balances(QStringLiteral("2009-12-31"));
    const auto balances2011 = Balances(QStringLiteral("2011-12-31"));
    const auto debts = Debts();
    const auto debts2011 = Debts({EncodeDate(2011, 12, 31)});
    const int openInvoiceBatch = BatchOf("INVOICES", openInvoice), heldBatch = BatchOf("BILLS", heldBill);
    const int settledBatch = BatchOf("INVOICES", settledInvoice);

    const TYearArchiveResult r = ArchiveYear(Db(), Year(2009), setup, Hooks());
    ASSERT_EQ(r.Outcome, TYearArchiveOutcome::Done) << r.Report.toStdString();
    EXPECT_TRUE(r.Report.isEmpty());

    EXPECT_EQ(r.BalancesBefore, r.BalancesAfter);

    EXPECT_EQ(Balances(QStringLiteral("2009-12-31")), balances2009);
    EXPECT_EQ(Balances(QStringLiteral("2011-12-31")), balances2011);
    EXPECT_EQ(Debts(), debts);

    struct TKept {
        const char* Name;
        const char* Table;
        int Id;
        bool Kept;
    };
    for (const TKept& k : std::vector<TKept>{
             {"settled invoice", "INVOICES", settledInvoice, false},
             {"its payment", "PAYMENTS", settledPayment, false},
             {"open invoice", "INVOICES", openInvoice, true},
             {"invoice paid after the year", "INVOICES", lateInvoice, true},
             {"payment after the year", "PAYMENTS", latePayment, true},
             {"invoice settled in cash", "INVOICES", cashInvoice, false},
             {"its cash payment", "PAYMENTS", cashPayment, false},
             {"settled bill", "BILLS", settledBill, false},
             {"open bill", "BILLS", openBill, true},
             {"held-back bill", "BILLS", heldBill, true},
             {"journal without tax lines", "BATCHES", plainJournal, false},
             {"journal with its obligation paid", "BATCHES", paidTaxJournal, false},
             {"journal with its obligation open", "BATCHES", openTaxJournal, true},
             {"paid declaration", "TAXDECLARATION", paidDeclaration, false},
             {"unpaid declaration", "TAXDECLARATION", openDeclaration, true},
             {"inventory document", "INVENTORY", inventory, false},
             {"payment with a prepayment", "PAYMENTS", prepayment, true},
             {"payment to the tax collector's own item", "PAYMENTS", collectorPayment, true},
             {"payment without lines", "PAYMENTS", emptyPayment, false},
             {"invoice of 2010", "INVOICES", later2010, true},
             {"invoice of 2011", "INVOICES", later2011, true},
         })
        EXPECT_EQ(Count(k.Table, k.Id), k.Kept ? 1 : 0) << k.Name;
    EXPECT_EQ(Scalar("select count(*) from PAID where INVOICEID = ?", {settledInvoice}).toInt(), 0);
    EXPECT_EQ(Scalar("select count(*) from BATCHES where ID = ?", {settledBatch}).toInt(), 0);
    EXPECT_EQ(Scalar("select count(*) from AMORT").toInt(), 0);
    EXPECT_EQ(Scalar("select count(*) from ARTICLES_IN").toInt(), 0);

    // Marks: the open invoice's batch and the invoice itself carry the year; the held-back bill's
    // batch too, carried by a special archive transaction in euros at rate 1.
    EXPECT_EQ(BatchMarks(openInvoiceBatch), (QVariantList{y2009, y2009}));
    EXPECT_EQ(Scalar("select ISDELETED from INVOICES where ID = ?", {openInvoice}).toInt(), y2009);
    EXPECT_EQ(BatchMarks(openTaxJournal), (QVariantList{y2009, y2009}));
    EXPECT_EQ(BatchMarks(heldBatch), (QVariantList{y2009, y2009}));
    EXPECT_EQ(Scalar("select count(*) from BATCHES where ISDELETED = 31000").toInt(), 0);
    const int code = Scalar("select VALUE from USERSETTINGS where NAME = 'archive-batchcodeid'").toInt();
    EXPECT_TRUE(Scalar("select CODE from BATCHCODES where ID = ?", {code})
                    .toString()
                    .startsWith(QStringLiteral("  AR")));
    ASSERT_EQ(r.ArchiveTransactions.size(), 1);
    const int archive = r.ArchiveTransactions[0];
    EXPECT_EQ(Scalar("select CURRENCYID from BATCHES where ID = ?", {archive}).toInt(), eek);
    EXPECT_EQ(Scalar("select count(*) from ENTRIES where BATCHID = ? and (FIRSTID is null or FIRSTID <> ID)",
                     {archive})
                  .toInt(),
              0);
    EXPECT_EQ(
        Scalar(
            "select count(*) from BATCHES where BATCHCODEID = ? and CURRENCYRATE = 1 and CURRENCYID = ? and "
            "ISDELETED = ?",
            {code, eur, y2009})
            .toInt(),
        1);
    // The year: inactive, its transaction linked; the asset and the stock item carry their year-end values.
    const auto period = Db().ExecuteRows(
        QStringLiteral("select ACTIVE, TRANSACTIONID, \"transaction\" from PERIODS where ID = ?"), {y2009});
    EXPECT_EQ(period[0][0].toInt(), 0);
    EXPECT_EQ(period[0][1].toInt(), archive);
    EXPECT_EQ(period[0][2].toString().trimmed(), QStringLiteral("Transaction"));
    EXPECT_DOUBLE_EQ(Scalar("select PRICESTART from FASSETS where ID = ?", {asset}).toDouble(), 100);
    // Received 5 for 20, issued 1 for 4 by each of the year's four invoices.
    EXPECT_DOUBLE_EQ(Scalar("select BALANCEQUANTITY from ARTICLES where ID = ?", {article}).toDouble(), 1);
    EXPECT_DOUBLE_EQ(Scalar("select BALANCESUM from ARTICLES where ID = ?", {article}).toDouble(), 4);

    // The next year archives in its turn: its own archive transaction numbered 1, the code reused.
    const TYearArchiveResult next = ArchiveYear(Db(), Year(2010), setup, Hooks());
    ASSERT_EQ(next.Outcome, TYearArchiveOutcome::Done) << next.Report.toStdString();
    EXPECT_EQ(Scalar("select NR from BATCHES where ID = ?", {next.ArchiveTransactions.value(0)}).toInt(), 1);
    EXPECT_EQ(Scalar("select count(*) from BATCHCODES where CODE = '  AR'").toInt(), 1);
    EXPECT_EQ(Balances(QStringLiteral("2011-12-31")), balances2011);
    EXPECT_EQ(Debts({EncodeDate(2011, 12, 31)}), debts2011);
    // The invoice paid in 2010 is settled by now and goes.
    EXPECT_EQ(Count("INVOICES", lateInvoice), 0);
}

// Two currencies in the year: two archive transactions, "Transactions", the link on the second.
TEST_P(YearArchiveTest, TwoCurrenciesTwoArchiveTransactions)
{
    AddInvoice(QStringLiteral("K1"), Doc(QStringLiteral("2009-02-02"), 10));
    AddInvoice(QStringLiteral("U1"), Doc(QStringLiteral("2009-02-03"), 20, usd));
    LinkYears();
    const auto before = Balances(QStringLiteral("2009-12-31"));
    const TYearArchiveResult r = ArchiveYear(Db(), Year(2009), setup, Hooks());
    ASSERT_EQ(r.Outcome, TYearArchiveOutcome::Done) << r.Report.toStdString();
    ASSERT_EQ(r.ArchiveTransactions.size(), 2);
    EXPECT_EQ(Scalar("select TRANSACTIONID from PERIODS where ID = ?", {y2009}).toInt(),
              r.ArchiveTransactions[1]);
    EXPECT_EQ(Scalar("select \"transaction\" from PERIODS where ID = ?", {y2009}).toString().trimmed(),
              QStringLiteral("Transactions"));
    EXPECT_EQ(Scalar("select NR from BATCHES where ID = ?", {r.ArchiveTransactions[1]}).toInt(), 2);
    EXPECT_EQ(Balances(QStringLiteral("2009-12-31")), before);
}

// The checks' refusals: each one found by the driver's order of checks, and the books unchanged.
TEST_P(YearArchiveTest, RefusalsLeaveTheBooks)
{
    struct TRefusal {
        const char* Name;
        int Year;
        int Code;
        std::function<void()> Make;
    };
    const std::vector<TRefusal> cases = {
        {"nothing wrong", 2009, 1, [] {}},
        {"a later year first", 2010, 8, [] {}},
        {"an empty year before the first entries", 2008, 7, [&] { AddYear(2008); }},
        {"a bill line on an unknown account", 2009, 14,
         [&] {
             Exec("update ENTRIES set ACCOUNTID = 9999 where BATCHID = ?", {BatchOf("BILLS", openBill)});
         }},
        {"a depreciation run to save again", 2009, 2, [&] { Exec("update AMORT set NOTOK = 'X'"); }},
        {"an invoice without its batch", 2009, 4,
         [&] { Exec("delete from BATCHES where ID = ?", {BatchOf("INVOICES", openInvoice)}); }},
        {"an invoice's total apart from its item", 2009, 11,
         [&] { Exec("update INVOICES set ROUNDSUM = 0.01 where ID = ?", {openInvoice}); }},
        {"two invoices of one number and date", 2009, 12,
         [&] { Exec("update INVOICES set BILLNR = 'S1' where ID = ?", {openInvoice}); }},
        {"a bill without its batch", 2009, 5,
         [&] { Exec("delete from BATCHES where ID = ?", {BatchOf("BILLS", openBill)}); }},
        {"a bank payment without its batch", 2009, 9,
         [&] { Exec("update PAYMENTS set BATCHID = 9999 where ID = ?", {settledPayment}); }},
        {"a transaction out of balance by a cent", 2009, 3,
         [&] {
             Exec("update ENTRIES set DEBIT = 500.01 where BATCHID = ? and DEBIT = 500", {plainJournal});
         }},
        {"a payment of an unknown bank", 2009, 15,
         [&] { Exec("update PAYMENTS set BANKID = 77 where ID = ?", {latePayment}); }},
        {"an overpaid declaration", 2009, 18,
         [&] {
             Exec("update PAID2 set PAID = 16.01 where MODULE = 'D' and PARENTID = ?", {openDeclaration});
         }},
        {"an overpaid journal obligation", 2009, 19,
         [&] {
             Exec("update PAID2 set PAID = 35.01 where MODULE = 'P' and PARENTID = ?", {openTaxJournal});
         }},
        {"an overpaid invoice", 2009, 17,
         [&] { Exec("update PAID set PAID = 250.01 where INVOICEID = ?", {openInvoice}); }},
        {"an overpaid bill", 2009, 16,
         [&] { Exec("update PAID set PAID = 70.01 where BILLID = ?", {openBill}); }},
    };
    MakeCompany();
    ASSERT_FALSE(HasFailure());
    for (const TRefusal& c : cases) {
        TTransaction unit(Db());
        c.Make();
        const QStringList before = State();
        EXPECT_EQ(FirstRefusal(Year(c.Year)), c.Code) << c.Name;
        EXPECT_EQ(State(), before) << c.Name;
        unit.Rollback();
    }
    // No entries at all: code 10.
    Exec("delete from ENTRIES");
    EXPECT_EQ(CheckPeriodStart(Db(), Year(2009), setup).Code, 10);
}

// An imported invoice whose totals differ from its open item is repaired from it and passes.
TEST_P(YearArchiveTest, ImportedInvoiceTotalsRepaired)
{
    MakeCompany();
    Exec("update INVOICES set TOTALSUM = 249, ROUNDSUM = 1 where ID = ?", {openInvoice});
    Exec("update BATCHES set IMPORTED = 1 where ID = ?", {BatchOf("INVOICES", openInvoice)});
    EXPECT_EQ(CheckDocuments(Db(), Year(2009), setup).Code, 1);
    EXPECT_DOUBLE_EQ(Scalar("select TOTALSUM from INVOICES where ID = ?", {openInvoice}).toDouble(), 250);
}

// The n-th write failing, for every n, leaves the books as they were and names the step; the first
// run that passes does the whole work.
TEST_P(YearArchiveTest, FailedWriteLeavesTheBooks)
{
    MakeCompany();
    ASSERT_FALSE(HasFailure());
    const QStringList before = State();
    QStringList steps;
    TYearArchiveResult done;
    int n = 1;
    for (;; ++n) {
        TDatabase::FailNthWriteForTests(n);
        try {
            done = ArchiveYear(Db(), Year(2009), setup, Hooks());
            break;
        } catch (const EYearArchiveStep& e) {
            TDatabase::FailNthWriteForTests(0);
            ASSERT_EQ(State(), before) << n << " " << e.Step.toStdString();
            if (!steps.contains(e.Step))
                steps << e.Step;
        }
    }
    TDatabase::FailNthWriteForTests(0);
    ASSERT_EQ(done.Outcome, TYearArchiveOutcome::Done);
    for (const char* step :
         {"1.1", "1.2", "3", "4", "5.1", "5.2", "6", "6.1", "6.2", "7.2", "8.2", "9", "10", "11.1", "11.2"})
        EXPECT_TRUE(steps.contains(QLatin1String(step))) << step;
    EXPECT_NE(State(), before);
}

// The user's Stop, heard at any point of the run (the k-th time the pump asks), rolls the whole run
// back; a run never stopped does the whole work. The Stop is said once and heard once: the run asks
// no more after it, whether a point of its own or a long statement's wait heard it (on the server
// a statement whose cancel came too late still finishes first).
TEST_P(YearArchiveTest, AStopAnywhereLeavesTheBooks)
{
    MakeCompany();
    ASSERT_FALSE(HasFailure());
    const QStringList before = State();
    TYearArchiveResult done;
    int k = 1;
    for (;; k += 5) {
        ASSERT_LT(k, 1000);
        int asked = 0;
        TYearArchiveHooks hooks = Hooks();
        hooks.Pump = [&] { return ++asked != k; };
        done = ArchiveYear(Db(), Year(2009), setup, hooks);
        if (done.Outcome == TYearArchiveOutcome::Done)
            break;
        ASSERT_EQ(done.Outcome, TYearArchiveOutcome::Stopped) << k;
        ASSERT_EQ(asked, k);
        ASSERT_EQ(State(), before) << k;
    }
    EXPECT_GT(k, 10);
    EXPECT_NE(State(), before);
}

// Differences found: "Ei" rolls the whole run back, "Jah" commits it.
TEST_P(YearArchiveTest, DifferencesAskAndEiRollsBack)
{
    MakeCompany();
    ASSERT_FALSE(HasFailure());
    const QStringList before = State();
    const qint64 salesBefore = DebtTotalCents(Db(), TDebtSide::Sales, EncodeDate(2009, 12, 31), eek);
    const qint64 purchasesBefore = YearDebtCents(Db(), TDebtSide::Purchases, EncodeDate(2009, 12, 31), eek);
    // A write of another kind inside the run's unit moves the sales debt, a balance, and by one cent
    // the tax obligation of a journal transaction (part of the purchase debt).
    const auto disturb = [&](const QString& step, const QString&, int) {
        if (step == QLatin1String("9") && !disturbed) {
            disturbed = true;
            Exec("update PAID set TOTALSUM = TOTALSUM + 1 where INVOICEID = ?", {openInvoice});
            Exec("update PAID2 set TOTALSUM = TOTALSUM + 0.01 where MODULE = 'P' and PARENTID = ?",
                 {openTaxJournal});
            Exec("update ENTRIES set DEBIT = DEBIT + 1 where BATCHID in (select ID from BATCHES where "
                 "ISDELETED = ? "
                 "and CURRENCYRATE = -1) and DEBIT > 0",
                 {y2009});
        }
    };
    TYearArchiveHooks hooks = Hooks();
    hooks.Progress = disturb;
    QString asked;
    hooks.ConfirmDifferences = [&](const QString& report) {
        asked = report;
        return false;
    };
    const TYearArchiveResult no = ArchiveYear(Db(), Year(2009), setup, hooks);
    EXPECT_EQ(no.Outcome, TYearArchiveOutcome::Failed);
    EXPECT_TRUE(asked.contains(QStringLiteral("Erinevus saldodes (deebet)"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(
        QStringLiteral("Erinevus müügivõlgnevustes: enne %1  pärast %2")
            .arg(FloatToStr(double(salesBefore) / 100), FloatToStr(double(salesBefore) / 100 + 1))))
        << asked.toStdString();
    EXPECT_TRUE(asked.contains(
        QStringLiteral("Erinevus ostuvõlgnevustes: enne %1  pärast %2")
            .arg(FloatToStr(double(purchasesBefore) / 100), FloatToStr(double(purchasesBefore + 1) / 100))))
        << asked.toStdString();
    EXPECT_EQ(State(), before);

    disturbed = false;
    hooks.ConfirmDifferences = [](const QString&) { return true; };
    EXPECT_EQ(ArchiveYear(Db(), Year(2009), setup, hooks).Outcome, TYearArchiveOutcome::Done);
    EXPECT_EQ(Scalar("select ACTIVE from PERIODS where ID = ?", {y2009}).toInt(), 0);
}

// What is owed to the tax collector counts in the purchase debt at a date: each obligation whose
// tax line is dated by then, less its tax payments by then; a prepayment against it; only vendors,
// not the archive transactions, in the item's currency. Tax lines never enter a vendor's prepayment
// of the same id in PAID.
TEST_P(YearArchiveTest, PurchaseDebtCountsTaxObligations)
{
    MakeCompany();
    ASSERT_FALSE(HasFailure());
    const TDateTime end2009 = EncodeDate(2009, 12, 31), end2011 = EncodeDate(2011, 12, 31);
    const int journalItem =
        Scalar("select ID from PAID2 where MODULE = 'P' and PARENTID = ?", {openTaxJournal}).toInt();
    const qint64 documents = DebtTotalCents(Db(), TDebtSide::Purchases, end2009, eek);
    // The open journal obligation 35 and the unpaid declaration 16; the paid ones count nothing.
    EXPECT_EQ(TaxObligationDebtCents(Db(), end2009, eek), 5100);
    EXPECT_EQ(YearDebtCents(Db(), TDebtSide::Purchases, end2009, eek), documents + 5100);
    EXPECT_EQ(YearDebtCents(Db(), TDebtSide::Sales, end2009, eek),
              DebtTotalCents(Db(), TDebtSide::Sales, end2009, eek));
    // The collector's item in euros is used by a payment but has no "###" line of its own.
    EXPECT_EQ(TaxObligationDebtCents(Db(), end2009, eur), 0);

    const auto taxLine = [&](int paidId, double summa, const char* module, const char* description,
                             const char* day, int invoice = 0) {
        Exec("insert into PAYMENTDETAILS (PAYMENTID, INVOICEID, DESCRIPTION, ACCOUNTID, SUMMA, PAIDID, "
             "MODULEID, PAYMENTDATE, TAXENTRY, PARTNERID) values (?, ?, ?, 0, ?, ?, ?, ?, 1, ?)",
             {collectorPayment, invoice, QLatin1String(description), summa, paidId, QLatin1String(module),
              QLatin1String(day), taxCollector});
    };
    // A prepayment of 50 paid in on 2009-05-01, due as given.
    const auto prepaymentItem = [&](int id, const char* deadline = "2009-05-01") {
        Exec("insert into PAID2 (ID, MODULE, PARENTID, TOTALSUM, PAID, CURRENCYID, PARTNERID, DEADLINE, "
             "DOCDATE) values (?, '', 0, 0, 50, ?, ?, ?, '2009-05-01')",
             {id, eek, taxCollector, QLatin1String(deadline)});
        taxLine(id, 50, "", "###Prepayment", "2009-05-01");
    };
    struct TCase {
        const char* Name;
        std::function<void()> Make;
        TDateTime Date;
        qint64 Tax;
    };
    const std::vector<TCase> cases = {
        {"paid after the year's end: open at the end",
         [&] { TaxPayment(QStringLiteral("2010-02-01"), openTaxJournal, journalItem, 35); }, end2009, 5100},
        {"paid after the year's end: settled later",
         [&] { TaxPayment(QStringLiteral("2010-02-01"), openTaxJournal, journalItem, 35); }, end2011, 1600},
        {"paid in part on the last day",
         [&] { TaxPayment(QStringLiteral("2009-12-31"), openTaxJournal, journalItem, 10.01); }, end2009,
         4099},
        {"the collector a customer",
         [&] { Exec("update CONTACTS set RELATIONTYPE = 0 where AutoInc = ?", {taxCollector}); }, end2009, 0},
        {"the lines in archive transactions",
         [&] {
             Exec("delete from USERSETTINGS where NAME = 'archive-batchcodeid'");
             Exec("insert into USERSETTINGS (NAME, VALUE) values ('archive-batchcodeid', '1')");
         },
         end2009, 0},
        {"a prepayment of 50, 20 of it used for the journal obligation",
         [&] {
             prepaymentItem(900);
             taxLine(900, -20, "T", "used", "2009-07-01");
             taxLine(journalItem, 20, "T", "paid", "2009-07-01", openTaxJournal);
         },
         end2009, 100},
        {"a prepayment due after the date", [&] { prepaymentItem(900, "2009-06-01"); },
         EncodeDate(2009, 5, 31), 5100},
        {"a prepayment due on the date", [&] { prepaymentItem(900, "2009-05-31"); }, EncodeDate(2009, 5, 31),
         100},
    };
    for (const TCase& c : cases) {
        TTransaction unit(Db());
        c.Make();
        EXPECT_EQ(TaxObligationDebtCents(Db(), c.Date, eek), c.Tax) << c.Name;
        unit.Rollback();
    }

    // A vendor's prepayment in PAID with the id of the collector's prepayment in PAID2: the tax line
    // stays with PAID2.
    TTransaction unit(Db());
    Exec("insert into PAID (ID, INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, PARTNERID, DEADLINE) values "
         "(900, 0, 0, 0, 0, ?, ?, '2009-06-01')",
         {eek, vendor});
    prepaymentItem(900);
    EXPECT_EQ(DebtTotalCents(Db(), TDebtSide::Purchases, end2009, eek), documents);
    EXPECT_EQ(TaxObligationDebtCents(Db(), end2009, eek), 100);
    unit.Rollback();
}

// The old currency's debts at any date: a tax obligation left open in kroons stops the archiving on
// the purchase side; once paid, nothing is open.
TEST_P(YearArchiveTest, EekDebtsCountTaxObligations)
{
    const int batch = AddTaxJournal(QStringLiteral("2010-02-03"), 35, QString());
    EXPECT_TRUE(EekDebtsSettled(Db(), true));
    EXPECT_FALSE(EekDebtsSettled(Db(), false));
    const int item = Scalar("select ID from PAID2 where PARENTID = ?", {batch}).toInt();
    TaxPayment(QStringLiteral("2012-01-05"), batch, item, 35);
    EXPECT_TRUE(EekDebtsSettled(Db(), false));
}

// The bar follows the step queries as they run, each fed when it starts and when it has run, and
// never moves back within a step.
TEST_P(YearArchiveTest, ProgressFollowsTheStepQueries)
{
    MakeCompany();
    ASSERT_FALSE(HasFailure());
    TYearArchiveHooks hooks = Hooks();
    QList<std::pair<QString, int>> seen;
    hooks.Progress = [&](const QString& step, const QString&, int bar) { seen.append({step, bar}); };
    ASSERT_EQ(ArchiveYear(Db(), Year(2009), setup, hooks).Outcome, TYearArchiveOutcome::Done);
    for (const auto& [step, bar] : std::vector<std::pair<const char*, int>>{{"1.2", 20},
                                                                            {"1.2", 100},
                                                                            {"2", 0},
                                                                            {"2", 100},
                                                                            {"5.1", 25},
                                                                            {"5.1", 50},
                                                                            {"5.2", 50},
                                                                            {"5.2", 75},
                                                                            {"5.2", 100},
                                                                            {"7.2", 25},
                                                                            {"7.2", 50},
                                                                            {"7.2", 100},
                                                                            {"8.2", 100},
                                                                            {"11.1", 50}})
        EXPECT_TRUE(seen.contains(std::make_pair(QString::fromLatin1(step), bar))) << step << " " << bar;
    for (qsizetype i = 1; i < seen.size(); ++i) {
        if (seen[i].first == seen[i - 1].first) {
            EXPECT_GE(seen[i].second, seen[i - 1].second) << seen[i].first.toStdString() << " " << i;
        }
    }
}

// Another program holding the company refuses the run; a year id of the held-back mark is refused;
// the backup is written before anything else.
TEST_P(YearArchiveTest, HoldYearIdAndBackup)
{
    MakeCompany();
    const QStringList before = State();
    TDatabase other;
    company->Connect(other);
    {
        std::unique_ptr<TExclusiveLock> lock;
        if (other.IsServer())
            ASSERT_TRUE(TryHoldServerCompany(other, false));
        else
            ASSERT_TRUE(lock = TryLockExclusive(other.Directory()));
        EXPECT_EQ(ArchiveYear(Db(), Year(2009), setup, Hooks()).Outcome, TYearArchiveOutcome::NotSecured);
        if (other.IsServer())
            ReleaseServerCompany(other);
    }
    other.Close();
    TYearArchiveYear mark = Year(2009);
    mark.PeriodId = YearArchiveHeldBack;
    EXPECT_THROW(ArchiveYear(Db(), mark, setup, Hooks()), EDatabaseError);
    EXPECT_EQ(State(), before);

    QTemporaryDir dir;
    TYearArchiveHooks hooks = Hooks();
    hooks.BackupPath = dir.filePath(YearArchiveBackupName(QStringLiteral("Acme OÜ"), QStringLiteral("2009")));
    // An unwritable place: "No" stops with nothing written.
    TYearArchiveHooks broken = hooks;
    broken.BackupPath = QStringLiteral("/proc/no/such/folder/x.zip");
    broken.ProceedWithoutBackup = [](const QString&) { return false; };
    EXPECT_EQ(ArchiveYear(Db(), Year(2009), setup, broken).Outcome, TYearArchiveOutcome::NoBackup);
    EXPECT_EQ(State(), before);
    const TYearArchiveResult r = ArchiveYear(Db(), Year(2009), setup, hooks);
    ASSERT_EQ(r.Outcome, TYearArchiveOutcome::Done);
    EXPECT_EQ(QFileInfo(r.BackupPath).fileName(),
              QStringLiteral("Acme_OU_-_Backup_Before_Archiving_2009.zip"));
    EXPECT_GT(QFileInfo(r.BackupPath).size(), 0);
}

// A program killed at random points of the run leaves the books as before or as after.
TEST_P(YearArchiveTest, KilledProgramLeavesTheBooksBeforeOrAfter)
{
    MakeCompany();
    ASSERT_FALSE(HasFailure());
    const QStringList before = State();
    const TYearArchiveYear year = Year(2009);
    std::mt19937 random(7);
    for (int trial = 0; trial < 6; ++trial) {
        ASSERT_TRUE(RunKilledChild(random, 150000,
                                   [&](TDatabase& db) { ArchiveYear(db, year, setup, YearHooks(db)); }));
        const QStringList state = State();
        if (state == before)
            continue;
        // Archived whole: the year inactive, nothing held back.
        EXPECT_EQ(Scalar("select ACTIVE from PERIODS where ID = ?", {y2009}).toInt(), 0) << trial;
        EXPECT_EQ(Scalar("select count(*) from BATCHES where ISDELETED = 31000").toInt(), 0) << trial;
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, YearArchiveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// The pure rules: the 18-month age with a fixed clock, the safe file name, the progress mapping.
TEST(YearArchiveRules, AgeNameAndProgress)
{
    struct TAge {
        TDateTime Now;
        TDateTime End;
        bool Old;
    };
    for (const TAge& a : std::vector<TAge>{
             {EncodeDate(2014, 7, 1) + 0.5, EncodeDate(2012, 12, 31), true},
             {EncodeDate(2014, 7, 1) + 0.5, EncodeDate(2013, 1, 1), true},
             {EncodeDate(2014, 7, 1), EncodeDate(2013, 1, 2), false},
             {EncodeDate(2014, 7, 1), EncodeDate(2013, 1, 31), false},
             {EncodeDate(2014, 6, 30), EncodeDate(2012, 12, 31), false},
             {EncodeDate(2014, 6, 30), EncodeDate(2012, 12, 30), true},
         })
        EXPECT_EQ(YearOldEnough(a.End, a.Now), a.Old)
            << DateToStr(a.Now).toStdString() << " " << DateToStr(a.End).toStdString();

    EXPECT_EQ(YearArchiveBackupName(QStringLiteral("Acme OÜ"), QStringLiteral("2011")),
              QStringLiteral("Acme_OU_-_Backup_Before_Archiving_2011.zip"));
    EXPECT_EQ(YearArchiveFileName(QStringLiteral("A/B:C*D?E\"F<G>H|I\\J. K,Õõ")),
              QStringLiteral("A_B_C_D_E_F_G_H_I_J_KOo"));

    struct TBar {
        const char* Query;
        const char* Step;
        int Percent;
        int Bar;
    };
    for (const TBar& b : std::vector<TBar>{{"q2", "5.1", 0, 0},
                                           {"q2", "5.1", 99, 24},
                                           {"q2", "5.1", 100, -1},
                                           {"q2", "5.2", 50, 62},
                                           {"qSaldod", "1.2", 100, 100},
                                           {"qSaldod", "2", 50, -1},
                                           {"qSaldod2", "11.1", 51, 25},
                                           {"q2", "8.2", 100, 50}})
        EXPECT_EQ(YearArchiveQueryBar(QLatin1String(b.Query), QLatin1String(b.Step), b.Percent), b.Bar)
            << b.Query << " " << b.Step << " " << b.Percent;
}

// Check 11's refusal names an incorrect invoice and offers deleting it as well as saving it again.
TEST(YearArchiveMessages, IncorrectInvoiceToResaveOrDelete)
{
    TAQueryResult found;
    found.Code = 11;
    found.Detail = QStringLiteral("(document: S2, date: 02.03.2009)");
    EXPECT_EQ(CheckResultMessage(found, TYearArchiveSetup()),
              QStringLiteral("Found an incorrect invoice (document: S2, date: 02.03.2009)") + QChar(13) +
                  QStringLiteral("Cannot continue with archiving, please re-save or delete this document"));
}

// The backups' folder is its owner's alone, whether the archive makes it or finds it open to others.
TEST(YearArchiveMessages, BackupFolderOwnerOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const QString fresh = dir.filePath(QStringLiteral("Documents/Zolbek Archive"));
    MakeYearArchiveBackupFolder(fresh);
    EXPECT_EQ(mode(fresh), 0700);
    const QString open = dir.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkdir(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    MakeYearArchiveBackupFolder(open);
    EXPECT_EQ(mode(open), 0700);
    // A file where the folder belongs: refused, so the archive asks before going on without a backup.
    const QString file = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    EXPECT_ANY_THROW(MakeYearArchiveBackupFolder(file));
}
