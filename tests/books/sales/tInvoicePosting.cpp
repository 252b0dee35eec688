/*
 * Posts sales invoices to the journal and compares the resulting batch, entry by entry, with
 * amounts worked out by hand. A test stores an invoice and its lines through the fixture, sets the
 * header totals to match, posts inside a unit and reads the entries back as text through the
 * invoice's BATCHID. The header totals are given and not computed, so they must agree with the
 * lines, or the posting shows the difference as a rounding entry. The walk-through fixture adds
 * stock and project splits around the posting, and the other tests cover renumbering, currencies,
 * rounding, refusals and simultaneous posting.
 */
#include "documents/sales/uInvoicePosting.h"
#include "documents/sales/uInvoiceLines.h"
#include "documents/sales/uInvoiceSplits.h"
#include "documents/sales/uInvoiceStock.h"
#include "ledger/uJournalSave.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "tests/support/tInvoiceBooksFixture.h"
#include "tests/support/tRace.h"

#include <QStringList>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>
#include <gtest/gtest.h>

namespace {

// Holds the helpers the posting tests share. They are public because the refusal cases reach the
// fixture's members from outside, through a reference in their lambdas.
class InvoicePostingTest : public InvoiceBooksTest {
public:
    // The defaults describe a first posting. A repost passes false, and where the year matters
    // also the date the invoice had before the edit, since the header by then holds the new date.
    TInvoicePostingContext Context(bool newDocument = true, TDateTime editStart = 0)
    {
        TInvoicePostingContext c;
        c.NewDocument = newDocument;
        c.EditStartTransDate = editStart;
        c.BaseCurrencyId = eur;
        c.Country = QStringLiteral("EE");
        c.EuroDate = EncodeDate(2011, 1, 1);
        return c;
    }
    // The entries of the invoice's batch: NR|account|DEBIT|CREDIT|DEBITCURRENCY|CREDITCURRENCY.
    QStringList Entries(int invoice)
    {
        // The batch is found through the invoice's present BATCHID, so after a repost this shows
        // the new batch only. Entries left behind in an old batch would not appear here and need a
        // query of their own.
        return RowsAsText(
            Db(),
            QStringLiteral("select E.NR, E.ACCOUNTID, E.DEBIT, E.CREDIT, E.DEBITCURRENCY, "
                           "E.CREDITCURRENCY from ENTRIES E join INVOICES I on (I.BATCHID = E.BATCHID) "
                           "where I.ID = ? order by E.NR"),
            {invoice});
    }
    // Amounts are passed as text because they are compared with the text the database gives: 12.40
    // must be written "12.4" and 16.20 "16.2". The order is debit, credit, then the same two in
    // the invoice's currency.
    QString Row(int nr, int account, const char* debit, const char* credit, const char* debitCur,
                const char* creditCur)
    {
        return QStringLiteral("%1|%2|%3|%4|%5|%6")
            .arg(nr)
            .arg(account)
            .arg(QLatin1String(debit), QLatin1String(credit), QLatin1String(debitCur),
                 QLatin1String(creditCur));
    }
    // Reads the number through the invoice's link to its batch, so it also shows that the link was
    // written, not just that a batch with that number exists.
    int BatchNr(int invoice)
    {
        return Db()
            .ExecuteScalar(
                QStringLiteral("select B.NR from BATCHES B join INVOICES I on (I.BATCHID = B.ID) where "
                               "I.ID = ?"),
                {invoice})
            .toInt();
    }
    // An invoice of one service line in the base currency.
    int SimpleInvoice(const QString& billNr, TDateTime date = InvoiceBooksDay)
    {
        const int invoice = StoredInvoice(billNr, date);
        TInvoiceBooksLine l;
        l.ArticleId = service;
        l.Quantity = 1;
        l.Price = 10;
        l.LSum = 10;
        AddLine(invoice, l);
        // The total equals the single line of 10 and no VAT is set, so the posting needs nothing
        // beyond the revenue and the receivable. A test that changes the line or the total has to
        // keep the two in step.
        SetHeader(invoice, QStringLiteral("TOTALSUM = 10"));
        return invoice;
    }
};

// The invoice of the walk-through: a stock line of 2 × 60 at 20 % split 50/50 over two projects, a
// service line of 3 × 10 less 10 % at 9 %, rounding to 0.05 and 50 paid in cash.
class InvoicePostingWalkTest : public InvoicePostingTest {
public:
    void SetUp() override
    {
        InvoicePostingTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // inserts below would run on a company that was never set up.
        if (IsSkipped())
            return;
        // Ten pieces worth 70 in all make 7 a piece, which is where the goods line's StockPrice of
        // 7 and StockSum of 14 come from.
        article = StockArticle(10, 70, 6);
        p1 = Insert(QStringLiteral("insert into PROJECTS (CODE, NAME) values ('P1', 'Bridge')"));
        p2 = Insert(QStringLiteral("insert into PROJECTS (CODE, NAME) values ('P2', 'Tunnel')"));
        invoice = StoredInvoice(QStringLiteral("A-17"));
        // The header follows from the lines: 120 + 27 = 147 net, VAT 24 + 2.43 = 26.43, together
        // 173.43, raised by 0.02 to 173.45, the nearest multiple of 0.05. Changing a line means
        // working these out again.
        SetHeader(invoice,
                  QStringLiteral(
                      "TAXSUM = 26.43, ROUND = 0.05, ROUNDSUM = 0.02, TOTALSUM = 173.45, CASHPAYMENT = 50"));
        // No AccountId is given, so the revenue goes to the default sales account; the work line
        // below names sales2, which keeps the two revenues apart in the entries.
        TInvoiceBooksLine goods;
        goods.ArticleId = article;
        goods.TypeId = StockItemType;
        goods.Quantity = 2;
        goods.Price = 60;
        goods.LSum = 120;
        goods.TaxId = vat20;
        goods.Description = QStringLiteral("Goods");
        goods.StockPrice = 7;
        goods.StockSum = 14;
        goods.ProjectSum = 120;
        goodsLine = AddLine(invoice, goods);
        TInvoiceBooksLine work;
        work.ArticleId = service;
        work.Quantity = 3;
        work.Price = 10;
        work.DiscountRate = 10;
        // LSum is the amount after the discount: 3 × 10 = 30 less 10 % is 27. Price stays at the
        // undiscounted 10, and the memo shows that price beside the discount.
        work.LSum = 27;
        work.TaxId = vat9;
        work.AccountId = sales2;
        work.Description = QStringLiteral("Work");
        workLine = AddLine(invoice, work);
        // The splits wait in a working table under the key of the goods line, as they would during
        // an edit, until WriteInvoiceSplits stores them. Each project gets half of the line: 1 of
        // 2 pieces and 60 of 120.
        const int key = WorkingKey(goodsLine);
        for (const int project : {p1, p2})
            Db().Execute(
                QStringLiteral("insert into memory.SAVEPROJECTS (PERCENT, QUANTITY, SUMMA, INUSE, GROUPID, "
                               "DETAILID, MODULEID, ISINVOICE, ACCOUNTID) values (50, 1, 60, 1, ?, ?, 0, 1, "
                               "0)"),
                {project, key});
    }
    // The steps of the save after the lines are written, as the write-back runs them.
    TInvoicePosting Save(const TInvoicePostingContext& context)
    {
        TInvoiceStockDocument stock;
        stock.InvoiceId = invoice;
        stock.TransDate = InvoiceBooksDay;
        WriteInvoiceStock(Db(), stock, {});
        TInvoiceSplitDocument splits;
        splits.InvoiceId = invoice;
        splits.TransDate = InvoiceBooksDay;
        splits.BillNr = QStringLiteral("A-17");
        splits.PartnerName = QStringLiteral("Mets OU");
        splits.EditMode = TProjectMode::InLines;
        splits.Currency.CurrencyId = eur;
        splits.Currency.BaseCurrencyId = eur;
        WriteInvoiceSplits(Db(), splits, {});
        const TInvoicePosting posting = PostInvoiceTransaction(Db(), invoice, context);
        LinkInvoiceSplits(Db(), invoice);
        return posting;
    }
    // Ids that SetUp fills in anew for each test; goodsLine and workLine hold what AddLine
    // returned, which the queries match against FIRSTID in INVOICEDETAILS.
    int article = 0, p1 = 0, p2 = 0, invoice = 0, goodsLine = 0, workLine = 0;
};

TEST_P(InvoicePostingWalkTest, ANewInvoiceIsPostedFromEntryZeroBalancedWithItsStockAndSplits)
{
    // Declared outside the lambda so that the result can still be read once the unit has ended.
    TInvoicePosting posting;
    InUnit([&] { posting = Save(Context()); });
    EXPECT_EQ(posting.Nr, 1);
    // The code begins with a space, and BATCHCODES stores it that way; the simultaneous posting
    // test looks it up as ' I'. BatchInfo shows it without the space.
    EXPECT_EQ(posting.BatchCode, QStringLiteral(" I"));
    EXPECT_EQ(posting.BatchInfo, QStringLiteral("I - 1"));
    // The batch code used is kept as a user setting, under the same id that the batch itself
    // carries.
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("sales-batchcodeid")),
              QString::number(posting.BatchCodeId));
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select MODULEID, BATCHCODEID, NR, DOCUMENT, CURRENCYON, ISDELETED from "
                                  "BATCHES where ID = ?"),
                   {posting.BatchId}),
        QStringList{QStringLiteral("M|%1|1|A-17|0|0").arg(posting.BatchCodeId)});
    // Revenue comes per line, VAT per rate, then the receivable, the cash pair, the rounding and
    // the stock pair. The cash of 50 is debited to the cash account and credited to the
    // receivable, so the customer still owes 123.45. Inventory and cost carry no currency amounts,
    // as the last two columns show.
    EXPECT_EQ(Entries(invoice), (QStringList{
                                    Row(0, sales, "0", "120", "0", "120"),
                                    Row(1, sales2, "0", "27", "0", "27"),
                                    Row(2, vat, "0", "24", "0", "24"),
                                    Row(3, vat2, "0", "2.43", "0", "2.43"),
                                    Row(4, receivable, "173.45", "0", "173.45", "0"),
                                    Row(5, cashAccount, "50", "0", "50", "0"),
                                    Row(6, receivable, "0", "50", "0", "50"),
                                    Row(7, roundRevenue, "0", "0.02", "0", "0.02"),
                                    Row(8, inventory, "0", "14", "0", "0"),
                                    Row(9, cost, "14", "0", "0", "0"),
                                }));
    // Both sides add up to 237.45: the debits are 173.45 + 50 + 14, the credits 120 + 27 + 24 +
    // 2.43 + 50 + 0.02 + 14. Rounding to whole cents in SQL keeps binary fractions of the sums out
    // of the comparison.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral(
                             "select round(sum(DEBIT) * 100), round(sum(CREDIT) * 100) from ENTRIES where "
                             "BATCHID = ?"),
                         {posting.BatchId}),
              QStringList{QStringLiteral("23745|23745")});
    // The memo is built from description, quantity, unit and price, with the discount added only
    // where the line has one. It uses the decimal separator of the format settings, so the
    // expected text takes it from there too and holds under any locale.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select MEMO from ENTRIES where BATCHID = ? and NR < 2 order by NR"),
                         {posting.BatchId}),
              (QStringList{QStringLiteral("Goods   2 pcs * 60") + FormatSettings().DecimalSeparator +
                               QStringLiteral("00"),
                           QStringLiteral("Work   3 h * 10") + FormatSettings().DecimalSeparator +
                               QStringLiteral("00  (Disc. - 10%)")}));
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select BATCHID from INVOICES where ID = ?"), {invoice}).toInt(),
        posting.BatchId);
    // Each line's entries carry its ENTRYID (its first entry) as FIRSTID and DETAILID; the others their own.
    const QStringList links = RowsAsText(
        Db(),
        QStringLiteral(
            "select E.NR from ENTRIES E left join INVOICEDETAILS D on (D.ENTRYID = E.FIRSTID and "
            "D.INVOICEID = ?) where E.BATCHID = ? and (D.ID IS NOT NULL and E.DETAILID = E.FIRSTID or "
            "D.ID IS NULL and E.FIRSTID = E.ID and E.DETAILID = 0) order by E.NR"),
        {invoice, posting.BatchId});
    // Entry 7, the rounding, is not in the list because it fits neither form the query accepts.
    // The stock entries 8 and 9 are there as part of their line, although the VAT, receivable and
    // cash entries stand between them and the line's revenue.
    EXPECT_EQ(links, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                  QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                  QStringLiteral("6"), QStringLiteral("8"), QStringLiteral("9")}));
    // The stock and the splits.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select STOCKQUANTITY, STOCKTOTAL from ARTICLES where ID = ?"),
                         {article}),
              QStringList{QStringLiteral("8|56")});
    // The line is looked up by FIRSTID, the value AddLine returned, not by the row's ID.
    const int entry =
        Db().ExecuteScalar(QStringLiteral("select ENTRYID from INVOICEDETAILS where FIRSTID = ?"),
                           {goodsLine})
            .toInt();
    // Each project gets two splits, its half of the revenue, 60, and its half of the cost, 14 / 2
    // = 7, stored negative and marked as coming from inventory. All four carry the goods line's
    // ENTRYID, the cost splits too, although their account is that of entry 9.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral(
                             "select GROUPID, ACCOUNTID, PERCENT, QUANTITY, SUMMA, FROMINVENTORY, ENTRYID, "
                             "UNIT, DOCUMENTID, DOCNO, CUSTOMERVENDOR from SPROJECTS where DETAILID = ? "
                             "order by ID"),
                         {goodsLine}),
              (QStringList{QStringLiteral("%1|%2|50|1|60|<null>|%3|pcs|%4|A-17|Mets OU")
                               .arg(p1)
                               .arg(sales)
                               .arg(entry)
                               .arg(invoice),
                           QStringLiteral("%1|%2|50|1|-7|Y|%3|pcs|%4|A-17|Mets OU")
                               .arg(p1)
                               .arg(cost)
                               .arg(entry)
                               .arg(invoice),
                           QStringLiteral("%1|%2|50|1|60|<null>|%3|pcs|%4|A-17|Mets OU")
                               .arg(p2)
                               .arg(sales)
                               .arg(entry)
                               .arg(invoice),
                           QStringLiteral("%1|%2|50|1|-7|Y|%3|pcs|%4|A-17|Mets OU")
                               .arg(p2)
                               .arg(cost)
                               .arg(entry)
                               .arg(invoice)}));
}

TEST_P(InvoicePostingWalkTest, ARepostKeepsTheNumberAndTheLinesEntryIds)
{
    TInvoicePosting first;
    InUnit([&] { first = Save(Context()); });
    // Entries 0 and 1 are the revenue of the two lines, 8 and 9 the stock pair of the goods. Their
    // FIRSTID and DETAILID are what must survive the repost, because the stored splits refer to
    // the line's entry by id.
    const QStringList firstIds = RowsAsText(
        Db(),
        QStringLiteral(
            "select NR, FIRSTID, DETAILID from ENTRIES where BATCHID = ? and NR in (0, 1, 8, 9) order by NR"),
        {first.BatchId});
    // Another invoice takes number 2 meanwhile.
    const int other = SimpleInvoice(QStringLiteral("A-18"));
    // With number 2 taken, a repost that fetched a new number would get 3, so the 1 expected below
    // can only be the number kept.
    InUnit([&] { PostInvoiceTransaction(Db(), other, Context()); });
    EXPECT_EQ(BatchNr(other), 2);
    TInvoicePosting again;
    InUnit([&] { again = PostInvoiceTransaction(Db(), invoice, Context(false, InvoiceBooksDay)); });
    EXPECT_EQ(again.Nr, 1);
    // The repost makes a new batch instead of changing the old one, so a batch id read before it
    // is no longer good, while the number is. The checks below show that the old entries and the
    // old batch row are gone: the two batches left are this invoice's and the other's.
    EXPECT_NE(again.BatchId, first.BatchId);
    EXPECT_EQ(
        RowsAsText(
            Db(),
            QStringLiteral("select NR, FIRSTID, DETAILID from ENTRIES where BATCHID = ? and NR in (0, 1, 8, "
                           "9) order by NR"),
            {again.BatchId}),
        firstIds);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select COUNT(*) from ENTRIES where BATCHID = ?"), {first.BatchId})
            .toInt(),
        0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHES where MODULEID = 'M'")).toInt(),
              2);
}

TEST_P(InvoicePostingWalkTest, EachWriteFailingLeavesTheBooksAsTheyWere)
{
    // The whole save runs under the failing writes, stock and splits included, not the posting
    // alone. The bound of 10 keeps the test from passing when hardly a write was tried, and the
    // ten entries afterwards are those of the walk-through.
    EXPECT_GT(EachWriteFailing([&] { Save(Context()); }), 10);
    EXPECT_EQ(Entries(invoice).size(), 10);
}

TEST_P(InvoicePostingTest, TheNumberIsKeptWithinTheYearAndTakenAnewInAnotherOne)
{
    // Gives the dates in January 2015 an active period that is not closed, for the invoices that
    // are moved there.
    Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED) values "
                                "('2015', '2015-01-01', '2015-12-31', 1, 0, 0)"));
    const int a = SimpleInvoice(QStringLiteral("A-1"));
    const int b = SimpleInvoice(QStringLiteral("A-2"));
    InUnit([&] { PostInvoiceTransaction(Db(), a, Context()); });
    InUnit([&] { PostInvoiceTransaction(Db(), b, Context()); });
    EXPECT_EQ(BatchNr(a), 1);
    EXPECT_EQ(BatchNr(b), 2);
    // Within the year: kept.
    SetHeader(a, QStringLiteral("TRANSDATE = '2014-11-30'"));
    // The new date is already in the header and the old one comes in the context; the posting
    // needs both to see whether the year has changed. Each later repost passes the date its
    // invoice was last posted under, 30 November for the first invoice and the original day for
    // the second.
    InUnit([&] { PostInvoiceTransaction(Db(), a, Context(false, InvoiceBooksDay)); });
    EXPECT_EQ(BatchNr(a), 1);
    // Into the next year: the next free number there.
    SetHeader(a, QStringLiteral("TRANSDATE = '2015-01-01'"));
    InUnit([&] { PostInvoiceTransaction(Db(), a, Context(false, EncodeDate(2014, 11, 30))); });
    EXPECT_EQ(BatchNr(a), 1);
    SetHeader(b, QStringLiteral("TRANSDATE = '2015-01-02'"));
    InUnit([&] { PostInvoiceTransaction(Db(), b, Context(false, InvoiceBooksDay)); });
    EXPECT_EQ(BatchNr(b), 2);
}

TEST_P(InvoicePostingTest, AForeignCurrencyInvoiceGetsTheCentTheConversionLeft)
{
    // Two lines of 1.00 USD at 3 USD per euro give 0.33 each, the total of 2.00 gives 0.67.
    const int invoice = StoredInvoice(QStringLiteral("U-1"), InvoiceBooksDay, usd, 3);
    SetHeader(invoice, QStringLiteral("TOTALSUM = 2"));
    for (int i = 0; i < 2; ++i) {
        TInvoiceBooksLine l;
        l.ArticleId = service;
        l.Price = 1;
        l.LSum = 1;
        AddLine(invoice, l);
    }
    InUnit([&] { PostInvoiceTransaction(Db(), invoice, Context()); });
    // The debit of 0.67 faces credits of 0.33 + 0.33 = 0.66, so 0.01 is credited to the rounding
    // revenue. Its currency columns stay 0, because in USD the invoice already balances: 2 against
    // 1 + 1.
    EXPECT_EQ(Entries(invoice),
              (QStringList{Row(0, sales, "0", "0.33", "0", "1"), Row(1, sales, "0", "0.33", "0", "1"),
                           Row(2, receivable, "0.67", "0", "2", "0"),
                           Row(3, roundRevenue, "0", "0.01", "0", "0")}));
    // The balancing entry is in euro at rate 1, even though its batch is marked as a currency
    // batch.
    EXPECT_EQ(
        RowsAsText(
            Db(),
            QStringLiteral("select E.CURRENCYID, E.CURRENCYRATE, B.CURRENCYON from ENTRIES E join BATCHES B "
                           "on (B.ID = E.BATCHID) where E.NR = 3 and B.ID = (select BATCHID from INVOICES "
                           "where ID = ?)"),
            {invoice}),
        QStringList{QStringLiteral("%1|1|1").arg(eur)});
}

// A USD invoice at 1.2345 USD per euro (divided by the rate after the euro date) with two VAT rates
// and 20.00 paid in cash, by hand: 49.95 / 1.2345 = 40.46, 12.40 -> 10.04, VAT 9.99 -> 8.09 and
// 1.12 -> 0.91, the total 73.46 -> 59.51, the cash 20.00 -> 16.20. Debits 75.71 against credits
// 75.70: the conversion's cent is credited to the rounding revenue in euro, and the batch balances.
TEST_P(InvoicePostingTest, AForeignCurrencyInvoiceWithVatIsPostedToTheCent)
{
    const int invoice = StoredInvoice(QStringLiteral("U-2"), InvoiceBooksDay, usd, 1.2345);
    // In USD the VAT is 20 % of 49.95 = 9.99 and 9 % of 12.40 = 1.116, rounded to 1.12, together
    // 11.11. The net of 62.35 plus 11.11 gives the total of 73.46.
    SetHeader(invoice, QStringLiteral("TAXSUM = 11.11, TOTALSUM = 73.46, CASHPAYMENT = 20"));
    TInvoiceBooksLine goods;
    goods.ArticleId = service;
    goods.Quantity = 3;
    goods.Price = 16.65;
    goods.LSum = 49.95;
    goods.TaxId = vat20;
    AddLine(invoice, goods);
    // A copy of the goods line, so the article stays the same and only the amounts, the VAT code
    // and the account differ.
    TInvoiceBooksLine work = goods;
    work.Quantity = 1;
    work.Price = 12.40;
    work.LSum = 12.40;
    work.TaxId = vat9;
    work.AccountId = sales2;
    AddLine(invoice, work);
    TInvoicePosting posting;
    InUnit([&] { posting = PostInvoiceTransaction(Db(), invoice, Context()); });
    EXPECT_EQ(Entries(invoice), (QStringList{
                                    Row(0, sales, "0", "40.46", "0", "49.95"),
                                    Row(1, sales2, "0", "10.04", "0", "12.4"),
                                    Row(2, vat, "0", "8.09", "0", "9.99"),
                                    Row(3, vat2, "0", "0.91", "0", "1.12"),
                                    Row(4, receivable, "59.51", "0", "73.46", "0"),
                                    Row(5, cashAccount, "16.2", "0", "20", "0"),
                                    Row(6, receivable, "0", "16.2", "0", "20"),
                                    Row(7, roundRevenue, "0", "0.01", "0", "0"),
                                }));
    // The seven entries of the invoice carry USD and its rate, the cash pair included; only the
    // cent of the conversion stands in euro at rate 1.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select CURRENCYID, CURRENCYRATE from ENTRIES where BATCHID = ? "
                                        "order by NR"),
                         {posting.BatchId}),
              (QStringList{QStringLiteral("%1|1.2345").arg(usd), QStringLiteral("%1|1.2345").arg(usd),
                           QStringLiteral("%1|1.2345").arg(usd), QStringLiteral("%1|1.2345").arg(usd),
                           QStringLiteral("%1|1.2345").arg(usd), QStringLiteral("%1|1.2345").arg(usd),
                           QStringLiteral("%1|1.2345").arg(usd), QStringLiteral("%1|1").arg(eur)}));
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select round(sum(DEBIT) * 100), round(sum(CREDIT) * 100) from "
                                        "ENTRIES where BATCHID = ?"),
                         {posting.BatchId}),
              QStringList{QStringLiteral("7571|7571")});
}

// A rounding whose base amount converts to 0.00 still balances the invoice in its currency: at 3 USD
// per euro the raised total's 0.01 USD is 0.00 euro, credited to the rounding revenue (it was debited
// to the rounding cost, leaving the currency side 0.02 apart); 0.34 against 0.33 takes the cent.
TEST_P(InvoicePostingTest, ARoundingConvertedToNothingStillBalancesTheCurrency)
{
    const int invoice = StoredInvoice(QStringLiteral("U-3"), InvoiceBooksDay, usd, 3);
    SetHeader(invoice, QStringLiteral("ROUNDSUM = 0.01, TOTALSUM = 1.01"));
    TInvoiceBooksLine l;
    l.ArticleId = service;
    l.Price = 1;
    l.LSum = 1;
    AddLine(invoice, l);
    InUnit([&] { PostInvoiceTransaction(Db(), invoice, Context()); });
    // Two rounding entries to the same account: entry 2 is the invoice's own, in USD, and entry 3
    // the cent of the conversion, in euro. Leaving out entry 2 because its base amount is 0 would
    // break the currency side, 1.01 = 1 + 0.01. The euro side is 0.34 = 0.33 + 0 + 0.01.
    EXPECT_EQ(Entries(invoice),
              (QStringList{Row(0, sales, "0", "0.33", "0", "1"), Row(1, receivable, "0.34", "0", "1.01", "0"),
                           Row(2, roundRevenue, "0", "0", "0", "0.01"),
                           Row(3, roundRevenue, "0", "0.01", "0", "0")}));
}

// The same goods on a credit invoice post exactly the negated entries, line by line, per VAT rate and
// the receivable, also where the conversion meets a half cent: at 2 USD per euro 2.23 is 1.115 and
// -2.23 is -1.115 (which went to -1.11 against 1.12). The cents the conversion leaves balance both.
TEST_P(InvoicePostingTest, ACreditInvoiceMirrorsItsDebitEntryByEntry)
{
    // Posts the same three lines with either sign. Quantity, line sum, VAT sum and total take the
    // sign while the price stays positive. VAT is worked out per rate over the lines together: 20
    // % of 2.23 + 1.24 = 3.47 is 0.69, 9 % of 23.63 is 2.13, in all 2.82.
    const auto post = [&](double sign, const QString& number) {
        const int invoice = StoredInvoice(number, InvoiceBooksDay, usd, 2);
        SetHeader(invoice, QStringLiteral("TAXSUM = ?, TOTALSUM = ?"), {sign * 2.82, sign * 29.92});
        for (const auto& [lsum, tax] : {std::pair{2.23, vat20}, {1.24, vat20}, {23.63, vat9}}) {
            TInvoiceBooksLine l;
            l.ArticleId = service;
            l.Quantity = sign;
            l.Price = lsum;
            l.LSum = sign * lsum;
            l.TaxId = tax;
            AddLine(invoice, l);
        }
        InUnit([&] { PostInvoiceTransaction(Db(), invoice, Context()); });
        return Entries(invoice);
    };
    // The halved credits are each rounded to the cent and add up to 14.98, against a receivable of
    // 14.96. The missing 0.02 is debited to the rounding cost.
    EXPECT_EQ(post(1, QStringLiteral("D-1")), (QStringList{
                                                  Row(0, sales, "0", "1.12", "0", "2.23"),
                                                  Row(1, sales, "0", "0.62", "0", "1.24"),
                                                  Row(2, sales, "0", "11.82", "0", "23.63"),
                                                  Row(3, vat, "0", "0.35", "0", "0.69"),
                                                  Row(4, vat2, "0", "1.07", "0", "2.13"),
                                                  Row(5, receivable, "14.96", "0", "29.92", "0"),
                                                  Row(6, roundCost, "0.02", "0", "0", "0"),
                                              }));
    // The invoice's entries keep their side and turn negative, but the balancing entry does not:
    // credits of -14.98 against a debit of -14.96 need 0.02 credited, so it changes to the
    // rounding revenue and stays positive.
    EXPECT_EQ(post(-1, QStringLiteral("C-1")), (QStringList{
                                                   Row(0, sales, "0", "-1.12", "0", "-2.23"),
                                                   Row(1, sales, "0", "-0.62", "0", "-1.24"),
                                                   Row(2, sales, "0", "-11.82", "0", "-23.63"),
                                                   Row(3, vat, "0", "-0.35", "0", "-0.69"),
                                                   Row(4, vat2, "0", "-1.07", "0", "-2.13"),
                                                   Row(5, receivable, "-14.96", "0", "-29.92", "0"),
                                                   Row(6, roundRevenue, "0", "0.02", "0", "0"),
                                               }));
}

// Lines typed gross (MODELTOTAL): the VAT entry is what the lines' VAT adds up to, so it agrees with
// the invoice's VAT total and nothing is left to balance; typing prices it stays 20 % of the net.
TEST_P(InvoicePostingTest, GrossTypedLinesPostTheVatTheyAddUpTo)
{
    const int invoice = StoredInvoice(QStringLiteral("G-1"));
    // Two lines of 10 gross hold 8.33 net and 1.67 VAT each, so the VAT is 3.34 and the total 20.
    // Taken from the net it would be 20 % of 16.66 = 3.332, or 3.33, a cent short of the header.
    SetHeader(invoice, QStringLiteral("MODELTOTAL = ?, TAXSUM = 3.34, TOTALSUM = 20"), {true});
    for (int i = 0; i < 2; ++i) {
        TInvoiceBooksLine l;
        l.ArticleId = service;
        l.Price = 8.33;
        l.LSum = 8.33;
        l.TaxId = vat20;
        AddLine(invoice, l);
    }
    // The VAT and gross amounts of the lines are written straight into the table, since this
    // posting reads the VAT from them.
    Db().Execute(QStringLiteral("update INVOICEDETAILS set LTAX = 1.67, LTOTAL = 10 where INVOICEID = ?"),
                 {invoice});
    InUnit([&] { PostInvoiceTransaction(Db(), invoice, Context()); });
    EXPECT_EQ(Entries(invoice),
              (QStringList{Row(0, sales, "0", "8.33", "0", "8.33"), Row(1, sales, "0", "8.33", "0", "8.33"),
                           Row(2, vat, "0", "3.34", "0", "3.34"), Row(3, receivable, "20", "0", "20", "0")}));

    // The lines keep their LTAX of 1.67 and only the flag and the header change, so the 3.33 below
    // shows that the stored line VAT is left aside when prices are typed.
    SetHeader(invoice, QStringLiteral("MODELTOTAL = ?, TAXSUM = 3.33, TOTALSUM = 19.99"), {false});
    InUnit([&] { PostInvoiceTransaction(Db(), invoice, Context(false)); });
    EXPECT_EQ(
        Entries(invoice),
        (QStringList{Row(0, sales, "0", "8.33", "0", "8.33"), Row(1, sales, "0", "8.33", "0", "8.33"),
                     Row(2, vat, "0", "3.33", "0", "3.33"), Row(3, receivable, "19.99", "0", "19.99", "0")}));
}

// Lines of no amount, a VAT code of 0 %, a code of no account, a rounding down; then no VAT at all.
TEST_P(InvoicePostingTest, ZeroLinesZeroVatAndARoundingDown)
{
    // The 0 % code posts to vat2 while the 20 % code posts to vat, so its entry can be told apart
    // although its amount is 0.
    const int vat0 =
        Insert(QStringLiteral("insert into TAXES (CODE, NAME, TAX, SALESACCOUNTID, TAXTYPEID) values "
                              "('0%', 'VAT 0%', 0, ?, 1)"),
               {vat2});
    const int article = StockArticle(10, 30, 3);
    const int invoice = StoredInvoice(QStringLiteral("Z-1"));
    // The net of 10 + 5 and the VAT of 2 make 17, lowered by 0.02 to 16.98.
    SetHeader(invoice, QStringLiteral("TAXSUM = 2, ROUNDSUM = -0.02, TOTALSUM = 16.98"));
    // For a service both stock amounts are 0; for the article stockSum serves as price and sum
    // alike, as for a single piece. The price equals the line sum, so a line of no amount has no
    // price either.
    const auto line = [&](int tax, double lsum, int articleId, double stockSum) {
        TInvoiceBooksLine l;
        l.ArticleId = articleId;
        l.TypeId = articleId == service ? 2 : StockItemType;
        l.TaxId = tax;
        l.LSum = lsum;
        l.Price = lsum;
        l.StockPrice = stockSum;
        l.StockSum = stockSum;
        return AddLine(invoice, l);
    };
    line(vat20, 10, service, 0);
    line(vat0, 5, service, 0);
    const int empty = line(vat20, 0, service, 0);
    const int stock = line(1, 0, article, 3);
    InUnit([&] { PostInvoiceTransaction(Db(), invoice, Context()); });
    // The two lines with a sum of 0 get no revenue entry, while the 0 % code does get a VAT entry
    // of 0. The rounding of -0.02 is posted as a positive debit to the rounding cost. The stock
    // line still moves its 3 from inventory to cost, although it was sold for nothing.
    EXPECT_EQ(Entries(invoice),
              (QStringList{Row(0, sales, "0", "10", "0", "10"), Row(1, sales, "0", "5", "0", "5"),
                           Row(2, vat, "0", "2", "0", "2"), Row(3, vat2, "0", "0", "0", "0"),
                           Row(4, receivable, "16.98", "0", "16.98", "0"),
                           Row(5, roundCost, "0.02", "0", "0.02", "0"), Row(6, inventory, "0", "3", "0", "0"),
                           Row(7, cost, "3", "0", "0", "0")}));
    const auto entryId = [&](int firstId) {
        return Db()
            .ExecuteScalar(QStringLiteral("select ENTRYID from INVOICEDETAILS where FIRSTID = ?"), {firstId})
            .toInt();
    };
    // A line that produced no entry has ENTRYID 0. The stock line has no revenue entry to point
    // to, so it takes its inventory entry, number 6, as its first.
    EXPECT_EQ(entryId(empty), 0);
    EXPECT_EQ(entryId(stock),
              Db().ExecuteScalar(
                      QStringLiteral("select E.ID from ENTRIES E join INVOICES I on (I.BATCHID = E.BATCHID) "
                                     "where I.ID = ? and E.NR = 6"),
                      {invoice})
                  .toInt());

    // With a VAT total of 0 no VAT entry is written at all, not even the one of 0, although the
    // lines keep their codes. The total is then 15 - 0.02 = 14.98.
    SetHeader(invoice, QStringLiteral("TAXSUM = 0, TOTALSUM = 14.98"));
    InUnit([&] { PostInvoiceTransaction(Db(), invoice, Context(false)); });
    EXPECT_EQ(Entries(invoice),
              (QStringList{Row(0, sales, "0", "10", "0", "10"), Row(1, sales, "0", "5", "0", "5"),
                           Row(2, receivable, "14.98", "0", "14.98", "0"),
                           Row(3, roundCost, "0.02", "0", "0.02", "0"), Row(4, inventory, "0", "3", "0", "0"),
                           Row(5, cost, "3", "0", "0", "0")}));
}

TEST_P(InvoicePostingTest, AnAmountToNoAccountRefusesNamingWhatIsMissing)
{
    // Make takes away one account and, where needed, gives the invoice an amount that has to go to
    // it. The fixture is passed in because these lambdas capture nothing.
    struct Case {
        const char* Name;
        std::function<void(InvoicePostingTest&, int invoice)> Make;
        QString Message;
    };
    // The sign of the rounding picks the account that is missed: 0.02 needs the rounding revenue,
    // -0.02 the rounding cost. A stored "0" and a stored "1" both count as no account. In the VAT
    // case the line gets the 20 % code and the header 2 of VAT on 10, so that there is an amount
    // with nowhere to go.
    const std::vector<Case> cases = {
        {"no receivable account",
         [](InvoicePostingTest& t, int) {
             SetUserSetting(t.Db(), QStringLiteral("default-accounts-5"), QString());
         },
         QStringLiteral(
             "Customer Mets OU has no receivables account and the default receivables account is not "
             "set. Can not save")},
        {"no rounding revenue account",
         [](InvoicePostingTest& t, int invoice) {
             SetUserSetting(t.Db(), QStringLiteral("default-accounts-9"), QStringLiteral("0"));
             t.SetHeader(invoice, QStringLiteral("ROUNDSUM = 0.02, TOTALSUM = 10.02"));
         },
         QStringLiteral("The default account for rounding revenue is not set. Can not save")},
        {"no rounding cost account",
         [](InvoicePostingTest& t, int invoice) {
             SetUserSetting(t.Db(), QStringLiteral("default-accounts-10"), QStringLiteral("1"));
             t.SetHeader(invoice, QStringLiteral("ROUNDSUM = -0.02, TOTALSUM = 9.98"));
         },
         QStringLiteral("The default account for rounding costs is not set. Can not save")},
        {"no sales VAT account",
         [](InvoicePostingTest& t, int invoice) {
             t.Db().Execute(QStringLiteral("update TAXES set SALESACCOUNTID = 0 where ID = ?"), {t.vat20});
             t.Db().Execute(QStringLiteral("update INVOICEDETAILS set TAXID = ? where INVOICEID = ?"),
                            {t.vat20, invoice});
             t.SetHeader(invoice, QStringLiteral("TAXSUM = 2, TOTALSUM = 12"));
         },
         QStringLiteral("VAT VAT 20% has no sales VAT account. Can not save")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int invoice = SimpleInvoice(QStringLiteral("R-1"));
        c.Make(*this, invoice);
        // Taken after Make, so the account removed is part of the state the refusal has to leave
        // unchanged.
        const QStringList before = Snapshot();
        try {
            InUnit([&] { PostInvoiceTransaction(Db(), invoice, Context()); });
            ADD_FAILURE() << "not refused";
        } catch (const EInvoiceRefused& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        EXPECT_EQ(Snapshot(), before);
        // Each case starts from complete settings; an account still missing from the case before
        // could be refused first and give the wrong message.
        SetUserSetting(Db(), QStringLiteral("default-accounts-5"), QString::number(receivable));
        SetUserSetting(Db(), QStringLiteral("default-accounts-9"), QString::number(roundRevenue));
        SetUserSetting(Db(), QStringLiteral("default-accounts-10"), QString::number(roundCost));
        Db().Execute(QStringLiteral("update TAXES set SALESACCOUNTID = ? where ID = ?"), {vat, vat20});
    }
}

// An amount the journal cannot hold is never written as 0: the posting stops naming the entry, and
// the books stay as they were (the save refuses such an invoice before it posts).
TEST_P(InvoicePostingTest, AnAmountPastTheJournalsLimitStopsThePosting)
{
    // The limit holds for both signs. Infinity is tried as well, since it can pass through
    // arithmetic without an error and must be stopped before it is stored.
    for (const double amount : {1e12, -1e12, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(amount);
        const int invoice = SimpleInvoice(QStringLiteral("R-1"));
        // The amount is put into the stored line directly, so it reaches the posting without
        // passing the checks of a save.
        Db().Execute(QStringLiteral("update INVOICEDETAILS set LSUM = ? where INVOICEID = ?"),
                     {amount, invoice});
        SetHeader(invoice, QStringLiteral("TOTALSUM = 10"));
        const QStringList before = Snapshot();
        try {
            InUnit([&] { PostInvoiceTransaction(Db(), invoice, Context()); });
            ADD_FAILURE() << "posted";
        } catch (const Exception& e) {
            // A value that is no number already stops the conversion into the base currency.
            if (std::isfinite(amount)) {
                // Only the start of the message is compared, because the entry's name follows the
                // fixed text. For infinity just the exception is expected, whatever its text.
                EXPECT_TRUE(e.Message().startsWith(QLatin1String(JournalSaveText::AmountTooLarge)))
                    << e.Message().toStdString();
            }
        }
        EXPECT_EQ(Snapshot(), before);
        // The lines go before the invoice they belong to, and the next round can use the same
        // invoice number again without the huge amount in the books.
        Db().Execute(QStringLiteral("delete from INVOICEDETAILS where INVOICEID = ?"), {invoice});
        Db().Execute(QStringLiteral("delete from INVOICES where ID = ?"), {invoice});
    }
}

TEST_P(InvoicePostingTest, OnlyTheInvoicesOwnBatchIsRemoved)
{
    // A journal transaction, an entry of no batch, and an invoice whose BATCHID names the journal's.
    const int journal =
        Insert(QStringLiteral("insert into BATCHES (MODULEID, BATCHCODEID, NR, DATE, ISDELETED) values "
                              "('P', 2, 1, '2014-05-06', 0)"));
    Db().Execute(
        QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DEBIT, CREDIT) values (?, 0, ?, 5, 0), "
                       "(NULL, 0, ?, 0, 5)"),
        {journal, sales, sales});
    const int invoice = SimpleInvoice(QStringLiteral("B-1"));
    // The posting removes the invoice's previous batch, and here BATCHID leads to a batch of
    // module 'P'. The module has to be checked before anything is deleted, or the journal
    // transaction would be lost.
    SetHeader(invoice, QStringLiteral("BATCHID = ?"), {journal});
    InUnit([&] { PostInvoiceTransaction(Db(), invoice, Context(false)); });
    // Both entries made above must still be there, the one of the journal batch and the one with
    // no batch at all.
    EXPECT_EQ(Db().ExecuteScalar(
                      QStringLiteral("select COUNT(*) from ENTRIES where BATCHID = ? or BATCHID IS NULL"),
                      {journal})
                  .toInt(),
              2);
    // The journal batch also has number 1, but under another module, so it does not push the
    // invoice's number up to 2.
    EXPECT_EQ(BatchNr(invoice), 1);
    InUnit([&] { RemoveInvoiceTransaction(Db(), invoice); });
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHES where MODULEID = 'M'")).toInt(),
              0);
    // The two entries left are the ones inserted at the start, so removing the transaction took
    // the invoice's own entries along with its batch.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from ENTRIES")).toInt(), 2);
}

TEST_P(InvoicePostingTest, InvoicesPostedAtOnceAllGetTheirOwnNumber)
{
    std::vector<int> invoices;
    for (int i = 0; i < 10; ++i)
        invoices.push_back(SimpleInvoice(QStringLiteral("S-%1").arg(i)));
    // Shared by the simultaneous callers: the atomic step hands each call another invoice, so no
    // two of them post the same one.
    std::atomic<int> next = 0;
    const TNumbersTaken taken = TakeNumbersAtOnce([this](TDatabase& db) { company->Connect(db); }, 5,
                                                  [&](TDatabase& db, int) -> std::optional<int> {
                                                      const int invoice = invoices[size_t(next++)];
                                                      TTransaction unit(db);
                                                      // The claim comes inside the unit and before the
                                                      // posting looks for its number. Without it two units
                                                      // could read the same next number before either had
                                                      // stored its batch.
                                                      db.ClaimWrites(QStringLiteral("BATCHES"));
                                                      const int nr =
                                                          PostInvoiceTransaction(db, invoice, Context()).Nr;
                                                      unit.Commit();
                                                      return nr;
                                                  });
    EXPECT_EQ(taken.Errors, 0);
    // Ten invoices get exactly 1 to 10, so no number is given twice and none is skipped.
    EXPECT_EQ(taken.Numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // No posting has run before these, so the batch code is made during the race as well, and it
    // must still end up in the table only once.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHCODES where CODE = ' I'")).toInt(),
              1);
}

INSTANTIATE_TEST_SUITE_P(Engines, InvoicePostingTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
// The derived fixture is a test suite of its own and does not take over the instantiation above;
// without this one its tests would not run on either engine.
INSTANTIATE_TEST_SUITE_P(Engines, InvoicePostingWalkTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
