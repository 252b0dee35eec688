/*
 * Builds the accounts, VAT codes, customer, cash desk and service article a test needs, then lets
 * it add stock articles, invoices and lines on top, keeping the new row IDs in the fixture's
 * members. Invoices and lines go both into the stored tables and into their memory counterparts. A
 * test stores the invoice first, adds lines with the returned ID, and then runs the step it checks
 * inside a unit of work. The failure helpers run that step again and again, breaking one write
 * later each time and comparing text snapshots of the tables, until it goes through.
 */
#pragma once
// A company on both engines with what the stock moves, splits and posting of a saved invoice read:
// accounts, articles, a customer, a cash desk, VAT codes, projects and cost centres, and stored invoices
// whose working copies stand as the write-back leaves them (every line's FIRSTID set).

#include "app/uSettings.h"
#include "documents/sales/uInvoiceWorking.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <QStringList>
#include <functional>
#include <initializer_list>
#include <gtest/gtest.h>

const TDateTime InvoiceBooksDay = EncodeDate(2014, 5, 6);

// A line as it is stored and as its working copy holds it.
struct TInvoiceBooksLine {
    int ArticleId = 1;
    int TypeId = 2;
    double Quantity = 1;
    double Price = 0;
    double LSum = 0;
    int TaxId = 1;
    // With 0, AddLine books the line on the fixture's sales account; the ID isn't known until
    // SetUp has run, so it can't be the default here.
    int AccountId = 0;
    // Written to the ALERATE column of both copies of the line.
    double DiscountRate = 0;
    QString Description = QStringLiteral("Line");
    double StockPrice = 0;
    double StockSum = 0;
    double ProjectSum = 0;
    double ExpenseSum = 0;
    int DivisionId = 1;
    // An old line: stored when the edit began, with these figures then.
    bool Old = false;
    // These go only into the working copy, and AddLine writes them whatever Old says, so set both
    // together.
    double OriginalQuantity = 0, OriginalPrice = 0, OriginalTotal = 0;
    QString Incomplete = QStringLiteral("-");
    QString OriginalIncomplete = QStringLiteral("-");
    int FirstId = 0; // 0: the stored row's own ID
    int EntryId = 0;
};

class InvoiceBooksTest : public EngineCompanyTest {
public:
    using EngineCompanyTest::Db;

    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip raised in the base SetUp ends only that function, so without this check the
        // statements below would still run.
        if (IsSkipped())
            return;
        PrepareInvoiceWorkingTables(Db(), true);
        // Both split modes have working and saved tables of their own; all four are emptied so
        // that no split is there before the test adds one.
        for (const bool projectMode : {true, false}) {
            EnsureSplitMemoryTables(Db(), projectMode);
            Db().Execute(QStringLiteral("delete from %1").arg(WorkingSplitTable(projectMode)));
            Db().Execute(QStringLiteral("delete from %1").arg(SavedSplitTable(projectMode)));
        }
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        usd = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'USD'")).toInt();
        // The accounts come first because the settings, VAT codes, cash desk and articles below
        // store their IDs.
        receivable = Account("B1131");
        sales = Account("B3000");
        sales2 = Account("B3010");
        vat = Account("B2410");
        vat2 = Account("B2420");
        cashAccount = Account("B1000");
        roundRevenue = Account("B3212");
        roundCost = Account("B4511");
        inventory = Account("B1200");
        cost = Account("B4000");
        // The setting holds the account's row ID as text, not its code.
        SetUserSetting(Db(), QStringLiteral("default-accounts-5"), QString::number(receivable));
        SetUserSetting(Db(), QStringLiteral("default-accounts-9"), QString::number(roundRevenue));
        SetUserSetting(Db(), QStringLiteral("default-accounts-10"), QString::number(roundCost));
        vat20 = Insert(QStringLiteral("insert into TAXES (CODE, NAME, TAX, SALESACCOUNTID, TAXTYPEID) values "
                                      "('20%', 'VAT 20%', 20, ?, 1)"),
                       {vat});
        vat9 = Insert(QStringLiteral("insert into TAXES (CODE, NAME, TAX, SALESACCOUNTID, TAXTYPEID) values "
                                     "('9%', 'VAT 9%', 9, ?, 1)"),
                      {vat2});
        customer =
            Insert(QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, RELATIONTYPE, CACCOUNTID, "
                                  "Country_id, ALERATE) values ('C1', 'Mets OU', 0, 1, 7, 0)"));
        cashDesk = Insert(QStringLiteral("insert into CASH (NAME, ACCOUNTID, CURRENCYID, CASHTYPE, ACTIVEIN) "
                                         "values ('Main desk', ?, ?, 0, 1)"),
                          {cashAccount, eur});
        // TYPEID 2 agrees with the default TypeId of TInvoiceBooksLine, but that struct's default
        // ArticleId is a plain 1; a line meant for this article must be given service as its
        // ArticleId.
        service =
            Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, UNIT, TYPEID, PROFITACCOUNTID) values "
                                  "('SV', 'Service', 'h', 2, ?)"),
                   {sales});
    }
    void TearDown() override
    {
        // The write counter is static and outlives the fixture. It is disarmed before the base
        // teardown, so a test that left early can't make a write there or in the next test fail.
        TDatabase::FailNthWriteForTests(0);
        EngineCompanyTest::TearDown();
    }

    int Insert(const QString& sql, const QVariantList& values = {})
    {
        // The ID is read straight after the insert on the same connection; a statement put between
        // the two could change the answer.
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    int Account(const char* code)
    {
        return Insert(
            QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values (?, ?, "
                           "0, 0, 0)"),
            {QLatin1String(code), QLatin1String(code)});
    }
    // A stock article with its stock figures.
    int StockArticle(double quantity, double total, double lastPrice, int method = 2, const char* code = "ST")
    {
        // The stock price is derived as the average: quantity 4 and total 10 store 2.5. Quantity 0
        // stores price 0 instead of dividing by zero, while the total is still stored as given.
        // Give a second article its own code, as the default repeats.
        return Insert(
            QStringLiteral("insert into ARTICLES (CODE, NAME, UNIT, TYPEID, METHODID, STOCKQUANTITY, "
                           "STOCKTOTAL, STOCKPRICE, LASTPURCHASEPRICE, PROFITACCOUNTID, LOSSACCOUNTID, "
                           "COSTACCOUNTID) values (?, 'Stock', 'pcs', 1, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QLatin1String(code), method, quantity, total, quantity != 0 ? total / quantity : 0, lastPrice,
             sales, inventory, cost});
    }

    // A stored invoice and its working header (the stored ID, as an edit has it).
    int StoredInvoice(const QString& billNr = QStringLiteral("A-1"), TDateTime date = InvoiceBooksDay,
                      int currency = 0, double rate = 1)
    {
        // Currency 0 means euro. All sums start at 0; a test that needs others sets them with
        // SetHeader.
        const int id = Insert(
            QStringLiteral(
                "insert into INVOICES (BILLNR, DOCDATE, TRANSDATE, PARTNERID, CURRENCYID, CURRENCYRATE, "
                "TOTALSUM, TAXSUM, ROUNDSUM, CASHPAYMENT, CASHID, DIVISIONID, VAT_TAX_BOUND, ISDELETED, "
                "BATCHID) values (?, ?, ?, ?, ?, ?, 0, 0, 0, 0, ?, 1, 2, 0, 1)"),
            {billNr, DateToIsoText(date), DateToIsoText(date), customer, currency ? currency : eur, rate,
             cashDesk});
        // There is one working header at a time: storing a second invoice replaces the first
        // one's. Working lines are not cleared here, so those of an earlier invoice remain.
        Db().Execute(QStringLiteral("delete from memory.MINVOICES"));
        Db().Execute(QStringLiteral("insert into memory.MINVOICES (ID, BILLNR, TRANSDATE) values (?, ?, ?)"),
                     {id, billNr, DateToIsoText(date)});
        return id;
    }
    void SetHeader(int invoice, const QString& assignments, const QVariantList& values = {})
    {
        // The invoice ID is bound last, to match the where clause. "TOTALSUM = ?, TAXSUM = ?" with
        // 120 and 20 binds 120, 20 and then the ID. Only the stored header changes; the working
        // one keeps its values.
        QVariantList params = values;
        params << invoice;
        Db().Execute(QStringLiteral("update INVOICES set %1 where ID = ?").arg(assignments), params);
    }
    // A line stored and in the working copy; answers its FIRSTID.
    int AddLine(int invoice, const TInvoiceBooksLine& l)
    {
        // The counter runs on through all tests of the process, so line numbers rise in the order
        // of the calls but needn't start at 1 in a given test. Both copies of a line get the same
        // number.
        static int position = 0;
        ++position;
        const int account = l.AccountId ? l.AccountId : sales;
        const int id = Insert(
            QStringLiteral(
                "insert into INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, PRICE, TAXID, LSUM, "
                "ACCOUNTID, DESCRIPTION, DIVISIONID, ENTRYID, FIRSTID, PROJECTSUM, EXPENSESUM, "
                "INVENTORYINCOMPLETE, itemstockprice, itemstocksum, ARTICLETYPEID, HIDENLINENO, ALERATE) "
                "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {invoice, l.ArticleId, l.Quantity, l.Price, l.TaxId, l.LSum, account, l.Description, l.DivisionId,
             l.EntryId, l.FirstId, l.ProjectSum, l.ExpenseSum, l.Incomplete, l.StockPrice, l.StockSum,
             l.TypeId, position, l.DiscountRate});
        // The row's own ID is known only after the insert, so FIRSTID is settled by a second
        // statement. A row with ID 12 gets 12 when FirstId is 0, and 7 when FirstId is 7.
        const int firstId = l.FirstId ? l.FirstId : id;
        Db().Execute(QStringLiteral("update INVOICEDETAILS set FIRSTID = ? where ID = ?"), {firstId, id});
        // The working row ties back to the stored one through REALID, the stored row's ID, which
        // differs from FIRSTID when the caller gave one. Only an old line is marked with X.
        Db().Execute(
            QStringLiteral(
                "insert into memory.MINVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, PRICE, TAXID, LSUM, "
                "ACCOUNTID, description, DIVISIONID, ENTRYID, FIRSTID, PROJECTSUM, EXPENSESUM, "
                "InventoryIncomplete, itemstockprice, itemstocksum, ARTICLETYPEID, HIDENLINENO, ALERATE, "
                "vanaartikkel, Original_quantity, Original_price, Original_total, OliInventoryIncomplete, "
                "REALID) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {invoice,
             l.ArticleId,
             l.Quantity,
             l.Price,
             l.TaxId,
             l.LSum,
             account,
             l.Description,
             l.DivisionId,
             l.EntryId,
             firstId,
             l.ProjectSum,
             l.ExpenseSum,
             l.Incomplete,
             l.StockPrice,
             l.StockSum,
             l.TypeId,
             position,
             l.DiscountRate,
             l.Old ? QStringLiteral("X") : QString(),
             l.OriginalQuantity,
             l.OriginalPrice,
             l.OriginalTotal,
             l.OriginalIncomplete,
             id});
        return firstId;
    }
    int WorkingKey(int firstId)
    {
        // AUTOINC is the working table's own key, separate from the stored ID. The lookup names
        // one definite row only while no two working lines share a FIRSTID.
        return Db()
            .ExecuteScalar(QStringLiteral("select AUTOINC from memory.MINVOICEDETAILS where FIRSTID = ?"),
                           {firstId})
            .toInt();
    }
    // The issue an old line's stored invoice made.
    void StoredIssue(int invoice, int article, int lineId, double quantity, double price, double sum,
                     const QString& date = QStringLiteral("2014-01-02"))
    {
        // Adds only the move; the article's stock quantity and total stay as StockArticle set
        // them. The default date lies before InvoiceBooksDay.
        Db().Execute(QStringLiteral(
                         "insert into ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, "
                         "QUANTITY, PRICE, LSUM, QUANTITYDIFFERENCE, LINEID) values (?, 'MA', ?, ?, ?, ?, ?, "
                         "0, ?)"),
                     {article, invoice, date, quantity, price, sum, lineId});
    }

    // Runs a step as the save runs it: in one unit of work under its write claims.
    void InUnit(const std::function<void()>& step) { InDocumentUnit("INVOICES", step); }
    // Every row the steps write, memory copies included.
    QStringList Snapshot()
    {
        // A step that comes to write another table needs that table added here, or a change left
        // behind in it goes unnoticed.
        return DocumentSnapshot({"ARTICLES", "ARTICLES_OUT", "INVOICES", "INVOICEDETAILS", "BATCHES",
                                 "ENTRIES", "SPROJECTS", "SEXPENSES", "BATCHCODES", "USERSETTINGS",
                                 "memory.MINVOICEDETAILS", "memory.SAVEPROJECTS", "memory.SAVEEXPENSES"});
    }
    // Runs the step with the n-th write failing, for n = 1, 2, … until it passes: every failure leaves
    // the snapshot as it was. Answers the number of writes the step makes.
    int EachWriteFailing(const std::function<void()>& step)
    {
        return EachDocumentWriteFailing([this] { return Snapshot(); },
                                        [this](const std::function<void()>& s) { InUnit(s); }, step);
    }

    // The same for a document of either kind: its header table's claim, then the journal's.
    void InDocumentUnit(const char* headerTable, const std::function<void()>& step)
    {
        TTransaction unit(Db());
        Db().ClaimWrites(QLatin1String(headerTable));
        Db().ClaimWrites(QStringLiteral("BATCHES"));
        step();
        // Reached only when the step returns. If it throws, the unit ends uncommitted, and the
        // write-failure runs expect every change to be gone then.
        unit.Commit();
    }
    // The rows of the tables, each prefixed with its table's name; the stock moves and the working
    // lines by their own keys.
    QStringList DocumentSnapshot(std::initializer_list<const char*> tables)
    {
        QStringList out;
        for (const char* table : tables) {
            const QString t = QLatin1String(table);
            // The column to order by differs: memory.MINVOICEDETAILS matches the memory.M prefix
            // and uses AUTOINC, while memory.SAVEPROJECTS doesn't and uses ID.
            const QString key = t == QLatin1String("ARTICLES_OUT") || t == QLatin1String("ARTICLES_IN")
                                    ? QStringLiteral("Autoinc")
                                : t.startsWith(QLatin1String("memory.M")) ? QStringLiteral("AUTOINC")
                                                                          : QStringLiteral("ID");
            for (const QString& row : TableAsText(Db(), t, key))
                out << t + QLatin1Char(':') + row;
        }
        return out;
    }
    int EachDocumentWriteFailing(const std::function<QStringList()>& snapshot,
                                 const std::function<void(const std::function<void()>&)>& inUnit,
                                 const std::function<void()>& step)
    {
        // Taken once, since every failed round must lead back to this same state.
        const QStringList before = snapshot();
        // A unit with three counted writes throws for n = 1, 2 and 3 and passes at n = 4, which
        // answers 3. The limit allows for 398 writes at most.
        for (int n = 1; n < 400; ++n) {
            TDatabase::FailNthWriteForTests(n);
            try {
                inUnit(step);
            } catch (const Exception&) {
                // Disarmed before the snapshot is taken, so that the comparison runs without a
                // failure pending.
                TDatabase::FailNthWriteForTests(0);
                EXPECT_EQ(snapshot(), before) << "write " << n;
                continue;
            }
            TDatabase::FailNthWriteForTests(0);
            // The passing round has committed, so the caller finds the step's results in the
            // tables and can check them.
            return n - 1;
        }
        // Also reached when the step throws for a reason of its own in every round, because any
        // Exception counts as the planned failure.
        ADD_FAILURE() << "the step never passed";
        return 0;
    }

    // Row IDs filled by SetUp; they stay 0 when the test is skipped.
    int eur = 0, usd = 0;
    int receivable = 0, sales = 0, sales2 = 0, vat = 0, vat2 = 0, cashAccount = 0, roundRevenue = 0,
        roundCost = 0;
    int inventory = 0, cost = 0;
    int vat20 = 0, vat9 = 0, customer = 0, cashDesk = 0, service = 0;
};
