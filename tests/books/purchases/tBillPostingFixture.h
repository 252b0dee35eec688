#pragma once
// A company on both engines with what the stock receipts, splits and posting of a saved bill read:
// the invoice books' accounts, articles and VAT codes, plus a vendor with its payable account, input
// VAT codes and stored bills whose working copies stand as the write-back leaves them (every line's
// FIRSTID set).

#include "documents/purchases/uBillLines.h"
#include "documents/purchases/uBillPosting.h"
#include "documents/purchases/uBillSplits.h"
#include "documents/purchases/uBillStock.h"
#include "documents/purchases/uBillWorking.h"
#include "tests/support/tInvoiceBooksFixture.h"

// Rows compared as text, so that a difference prints readably.
#ifndef BILL_EXPECT_ROWS
#define BILL_EXPECT_ROWS(actual, expected)                                                                   \
    EXPECT_EQ(QStringList(actual).join(QLatin1Char('\n')).toStdString(),                                     \
              QStringList(expected).join(QLatin1Char('\n')).toStdString())
#endif

// A bill line as it is stored and as its working copy holds it.
struct TBillBooksLine {
    int ArticleId = 1;
    int TypeId = 2;
    double Quantity = 1;
    double Price = 0;
    double LSum = 0;
    int TaxId = 1;
    int AccountId = 0; // 0: the fixture's purchase account
    QString Description = QStringLiteral("Line");
    double ProjectSum = 0;
    double ExpenseSum = 0;
    int DivisionId = 1;
    QVariant DeclarationDate;
    // An old line: stored when the edit began, with these figures then.
    bool Old = false;
    double OriginalQuantity = 0, OriginalPrice = 0, OriginalTotal = 0;
    int FirstId = 0; // 0: the stored row's own ID
    int EntryId = 0;
};

class BillBooksTest : public InvoiceBooksTest {
public:
    void SetUp() override
    {
        InvoiceBooksTest::SetUp();
        if (IsSkipped())
            return;
        PrepareBillWorkingTables(Db(), true);
        payable = Account("B2110");
        purchases = Account("B4100");
        inputVat = Account("B1510");
        input20 =
            Insert(QStringLiteral("insert into TAXES (CODE, NAME, TAX, PURCHASEACCOUNTID, TAXTYPEID) values "
                                  "('I20', 'Input 20%', 20, ?, 1)"),
                   {inputVat});
        vendor = Insert(QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, RELATIONTYPE, VACCOUNTID, "
                                       "Country_id) values ('V1', 'Puit AS', 1, ?, 7)"),
                        {payable});
    }

    TBillPostingContext Context(bool newDocument = true, TDateTime editStart = 0)
    {
        TBillPostingContext c;
        c.NewDocument = newDocument;
        c.EditStartTransDate = editStart;
        c.BaseCurrencyId = eur;
        c.Country = QStringLiteral("EE");
        c.EuroDate = EncodeDate(2011, 1, 1);
        return c;
    }
    TBillStockDocument StockDocument(int bill, double rate = 1, TDateTime date = InvoiceBooksDay)
    {
        TBillStockDocument d;
        d.BillId = bill;
        d.TransDate = date;
        d.Rate = rate;
        d.Country = QStringLiteral("EE");
        d.EuroDate = EncodeDate(2011, 1, 1);
        return d;
    }

    // A stored bill and its working header (the stored ID, as an edit has it); its working lines are
    // emptied.
    int StoredBill(const QString& billNr = QStringLiteral("V-1"), TDateTime date = InvoiceBooksDay,
                   int currency = 0, double rate = 1)
    {
        const int id =
            Insert(QStringLiteral(
                       "insert into BILLS (BILLNR, DOCDATE, TRANSDATE, PARTNERID, CURRENCYID, CURRENCYRATE, "
                       "TOTALSUM, TAXSUM, ROUNDSUM, CASHPAYMENT, CASHID, DIVISIONID, ISDELETED, BATCHID) "
                       "values (?, ?, ?, ?, ?, ?, 0, 0, 0, 0, ?, 1, 0, 1)"),
                   {billNr, DateToIsoText(date), DateToIsoText(date), vendor, currency ? currency : eur, rate,
                    cashDesk});
        Db().Execute(QStringLiteral("delete from memory.MBILLDETAILS"));
        Db().Execute(QStringLiteral("delete from memory.MBILLS"));
        Db().Execute(QStringLiteral("insert into memory.MBILLS (ID, BILLNR, TRANSDATE) values (?, ?, ?)"),
                     {id, billNr, DateToIsoText(date)});
        return id;
    }
    void SetBill(int bill, const QString& assignments, const QVariantList& values = {})
    {
        QVariantList params = values;
        params << bill;
        Db().Execute(QStringLiteral("update BILLS set %1 where ID = ?").arg(assignments), params);
    }
    // A line stored and in the working copy; answers its FIRSTID.
    int AddBillLine(int bill, const TBillBooksLine& l)
    {
        static int position = 0;
        ++position;
        const int account = l.AccountId ? l.AccountId : purchases;
        const int id = Insert(
            QStringLiteral(
                "insert into BILLDETAILS (BILLID, ARTICLEID, QUANTITY, PRICE, TAXID, LSUM, ACCOUNTID, "
                "DESCRIPTION, DIVISIONID, ENTRYID, FIRSTID, PROJECTSUM, EXPENSESUM, ARTICLETYPEID, "
                "HIDENLINENO, DeclarationDate, INVENTORYINCOMPLETE) values (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?, ?, ?, ?, ?, '-')"),
            {bill, l.ArticleId, l.Quantity, l.Price, l.TaxId, l.LSum, account, l.Description, l.DivisionId,
             l.EntryId, l.FirstId, l.ProjectSum, l.ExpenseSum, l.TypeId, position, l.DeclarationDate});
        const int firstId = l.FirstId ? l.FirstId : id;
        Db().Execute(QStringLiteral("update BILLDETAILS set FIRSTID = ? where ID = ?"), {firstId, id});
        Db().Execute(QStringLiteral(
                         "insert into memory.MBILLDETAILS (BILLID, ARTICLEID, QUANTITY, PRICE, TAXID, LSUM, "
                         "ACCOUNTID, DESCRIPTION, DIVISIONID, ENTRYID, FIRSTID, PROJECTSUM, EXPENSESUM, "
                         "ARTICLETYPEID, HIDENLINENO, vanaartikkel, Original_quantity, Original_price, "
                         "Original_total, OliInventoryIncomplete, REALID) values (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                         "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '-', ?)"),
                     {bill,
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
                      l.TypeId,
                      position,
                      l.Old ? QStringLiteral("X") : QString(),
                      l.OriginalQuantity,
                      l.OriginalPrice,
                      l.OriginalTotal,
                      id});
        return firstId;
    }
    int BillWorkingKey(int firstId)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select AUTOINC from memory.MBILLDETAILS where FIRSTID = ?"),
                           {firstId})
            .toInt();
    }
    // A stored line as the next edit copies it: old, its figures then the Original_* ones.
    void MarkOld(int firstId, double originalQuantity, double originalPrice, double originalTotal)
    {
        Db().Execute(
            QStringLiteral("update memory.MBILLDETAILS set vanaartikkel = 'X', Original_quantity = ?, "
                           "Original_price = ?, Original_total = ? where FIRSTID = ?"),
            {originalQuantity, originalPrice, originalTotal, firstId});
    }

    // Runs a step as the bill save runs it: in one unit of work under its write claims.
    void InBillUnit(const std::function<void()>& step) { InDocumentUnit("BILLS", step); }
    // Every row the steps write, memory copies included.
    QStringList BillSnapshot()
    {
        return DocumentSnapshot({"ARTICLES", "ARTICLES_IN", "BILLS", "BILLDETAILS", "BATCHES", "ENTRIES",
                                 "SPROJECTS", "SEXPENSES", "BATCHCODES", "USERSETTINGS",
                                 "memory.MBILLDETAILS", "memory.SAVEPROJECTS", "memory.SAVEEXPENSES"});
    }
    // Runs the step with the n-th write failing, for n = 1, 2, … until it passes: every failure leaves
    // the snapshot as it was. Answers the number of writes the step makes.
    int EachBillWriteFailing(const std::function<void()>& step)
    {
        return EachDocumentWriteFailing([this] { return BillSnapshot(); },
                                        [this](const std::function<void()>& s) { InBillUnit(s); }, step);
    }
    // The entries of the bill's batch: NR|account|DEBIT|CREDIT|DEBITCURRENCY|CREDITCURRENCY.
    QStringList BillEntries(int bill)
    {
        return RowsAsText(
            Db(),
            QStringLiteral("select E.NR, E.ACCOUNTID, E.DEBIT, E.CREDIT, E.DEBITCURRENCY, "
                           "E.CREDITCURRENCY from ENTRIES E join BILLS I on (I.BATCHID = E.BATCHID) "
                           "where I.ID = ? order by E.NR"),
            {bill});
    }
    static QString EntryRow(int nr, int account, const char* debit, const char* credit, const char* debitCur,
                            const char* creditCur)
    {
        return QStringLiteral("%1|%2|%3|%4|%5|%6")
            .arg(nr)
            .arg(account)
            .arg(QLatin1String(debit), QLatin1String(credit), QLatin1String(debitCur),
                 QLatin1String(creditCur));
    }
    // ARTICLES: STOCKQUANTITY|STOCKTOTAL.
    std::string Stock(int article)
    {
        return RowsAsText(Db(), QStringLiteral("select STOCKQUANTITY, STOCKTOTAL from ARTICLES where ID = ?"),
                          {article})
            .join(QLatin1Char(','))
            .toStdString();
    }
    // The bill's receipts: LINEID|QUANTITY|LSUM|DOCUMENTDATE.
    QStringList Receipts(int bill)
    {
        return RowsAsText(Db(),
                          QStringLiteral("select LINEID, QUANTITY, LSUM, DOCUMENTDATE from ARTICLES_IN where "
                                         "DOCUMENTTYPE = 'OA' and DOCUMENTID = ? order by LINEID"),
                          {bill});
    }

    int payable = 0, purchases = 0, inputVat = 0, input20 = 0, vendor = 0;
};
