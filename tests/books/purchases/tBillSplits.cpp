/*
 * Exercises how the project and cost-object splits of a purchase bill reach SPROJECTS and
 * SEXPENSES, and how they leave them again. The fixture prepares one bill; each test adds lines to
 * it, plants split rows either in the working tables, as if just edited, or in the stored tables,
 * as if left by an earlier save, then runs the split functions inside InBillUnit. The results are
 * read back as text rows and compared with hand-computed shares. Project amounts carry the
 * opposite sign of the line, cost-object amounts the same sign.
 */
#include "documents/purchases/uBillPosting.h"
#include "documents/purchases/uBillSplits.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/books/purchases/tBillPostingFixture.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The bill starts without lines, so a test's Work and Goods calls decide what there is to split.
// Expected rows name the ids held here, which differ from run to run.
class BillSplitsTest : public BillBooksTest {
public:
    void SetUp() override
    {
        BillBooksTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this check
        // the inserts below would still run.
        if (IsSkipped())
            return;
        p1 = Insert(QStringLiteral("insert into PROJECTS (CODE, NAME) values ('P1', 'Bridge')"));
        p2 = Insert(QStringLiteral("insert into PROJECTS (CODE, NAME) values ('P2', 'Tunnel')"));
        c1 = Insert(QStringLiteral("insert into EXPENSES (CODE, NAME) values ('C1', 'Office')"));
        article = StockArticle(0, 0, 5);
        bill = StoredBill(QStringLiteral("V-5"));
        // 130 is the sum of one Work line (100) and one Goods line (30), the pair that the posting
        // test puts on the bill.
        SetBill(bill, QStringLiteral("TOTALSUM = 130"));
    }
    // Base and bill currency are both the euro, so amounts pass unconverted unless a test changes
    // them. Number and partner come back in the split rows as DOCNO and CUSTOMERVENDOR.
    TBillSplitDocument Document(TProjectMode mode = TProjectMode::InLines, int headerProject = 0)
    {
        TBillSplitDocument d;
        d.BillId = bill;
        d.TransDate = InvoiceBooksDay;
        d.BillNr = QStringLiteral("V-5");
        d.PartnerName = QStringLiteral("Puit AS");
        d.HeaderProjectId = headerProject;
        d.EditMode = mode;
        d.Currency.CurrencyId = eur;
        d.Currency.BaseCurrencyId = eur;
        return d;
    }
    // A line that is not a stock line: 2 × 50 = 100. The caller passes projectSum already negated
    // and expenseSum with the line's own sign; 0 means the line has no split of that kind.
    int Work(double projectSum = 0, double expenseSum = 0)
    {
        TBillBooksLine l;
        l.ArticleId = service;
        l.Quantity = 2;
        l.Price = 50;
        l.LSum = 100;
        l.ProjectSum = projectSum;
        l.ExpenseSum = expenseSum;
        l.Description = QStringLiteral("Work");
        return AddBillLine(bill, l);
    }
    // TypeId 1 makes this a stock line, 3 × 10 = 30. It takes no project sum, since stock lines
    // keep no project rows.
    int Goods(double expenseSum = 0)
    {
        TBillBooksLine l;
        l.ArticleId = article;
        l.TypeId = 1;
        l.Quantity = 3;
        l.Price = 10;
        l.LSum = 30;
        l.ExpenseSum = expenseSum;
        l.Description = QStringLiteral("Goods");
        return AddBillLine(bill, l);
    }
    // A split as the dialog's Save keeps it for the working line.
    void Buffer(bool projectMode, int firstId, int group, double percent, double quantity, double summa)
    {
        // DETAILID is the line's working key here, not its FIRSTID as in the stored tables.
        // ACCOUNTID goes in as 0, so the purchases account expected after a save must come from
        // the write itself.
        Db().Execute(
            QStringLiteral("insert into %1 (PERCENT, QUANTITY, SUMMA, INUSE, GROUPID, DETAILID, MODULEID, "
                           "ACCOUNTID) values (?, ?, ?, 1, ?, ?, 1, 0)")
                .arg(SavedSplitTable(projectMode)),
            {percent, quantity, summa, group, BillWorkingKey(firstId)});
    }
    // Plants a row keyed by FIRSTID. Quantity is fixed at 1 and the account is left out, so a row
    // read back with the line's real quantity and account was rewritten, not merely left alone.
    void Stored(const char* table, int firstId, int group, double percent, double summa)
    {
        Db().Execute(
            QStringLiteral("insert into %1 (MODULEID, DETAILID, GROUPID, PERCENT, QUANTITY, SUMMA, INUSE, "
                           "DOCUMENTID) values (1, ?, ?, ?, 1, ?, 1, ?)")
                .arg(QLatin1String(table)),
            {firstId, group, percent, summa, bill});
    }
    // DETAILID|GROUPID|ACCOUNTID|PERCENT|QUANTITY|SUMMA of the bill's rows.
    QStringList Rows(const char* table)
    {
        // Nothing filters on the bill, which works because a test writes splits for a single bill.
        // Ordering by ID makes the expected lists follow the order of writing.
        return RowsAsText(Db(),
                          QStringLiteral("select DETAILID, GROUPID, ACCOUNTID, PERCENT, QUANTITY, SUMMA from "
                                         "%1 where MODULEID = 1 order by ID")
                              .arg(QLatin1String(table)));
    }
    QString R(int detail, int group, const char* rest)
    {
        return QStringLiteral("%1|%2|%3|%4").arg(detail).arg(group).arg(purchases).arg(QLatin1String(rest));
    }
    int p1 = 0, p2 = 0, c1 = 0, article = 0, bill = 0;
};

// A line split over two projects: rows of the negated base amount keyed by its FIRSTID, linked to the
// line's entry after the posting; removed from the bill, its rows go with the next save.
TEST_P(BillSplitsTest, ALineSplitOverTwoProjectsIsWrittenLinkedAndRemovedWithItsLine)
{
    // Shares of quantity 2 and amount -100: 60 % gives 1.2 and -60, 40 % gives 0.8 and -40.
    const int work = Work(-100, 100);
    const int goods = Goods();
    Buffer(true, work, p1, 60, 1.2, -60);
    Buffer(true, work, p2, 40, 0.8, -40);
    Buffer(false, work, c1, 100, 2, 100);
    // The order matters: linking copies the line's entry into the split rows, and that entry
    // exists only once the bill is posted.
    InBillUnit([&] {
        WriteBillSplits(Db(), Document(), {});
        PostBill(Db(), bill, Context());
        LinkBillSplits(Db(), bill);
    });
    BILL_EXPECT_ROWS(Rows("SPROJECTS"), (QStringList{R(work, p1, "60|1.2|-60"), R(work, p2, "40|0.8|-40")}));
    BILL_EXPECT_ROWS(Rows("SEXPENSES"), QStringList{R(work, c1, "100|2|100")});
    const int entry =
        Db().ExecuteScalar(QStringLiteral("select ENTRYID from BILLDETAILS where FIRSTID = ?"), {work})
            .toInt();
    EXPECT_NE(entry, 0);
    // The distinct select folds both project rows into one, so a single result proves that they
    // share the entry and the document details.
    BILL_EXPECT_ROWS(
        RowsAsText(Db(), QStringLiteral("select distinct ENTRYID, UNIT, DOCUMENTID, DOCDATE, DOCNO, "
                                        "CUSTOMERVENDOR, DESCRIPTION from SPROJECTS")),
        QStringList{QStringLiteral("%1|h|%2|2014-05-06|V-5|Puit AS|Work").arg(entry).arg(bill)});

    // The next edit removes the line: its rows go with the save, the other line's stay.
    Db().Execute(QStringLiteral("update SEXPENSES set ENTRYID = 0"));
    // The same key that Buffer stored as DETAILID; it tells the save which line was removed.
    const int workKey = BillWorkingKey(work);
    Db().Execute(QStringLiteral("delete from memory.MBILLDETAILS where FIRSTID = ?"), {work});
    Db().Execute(QStringLiteral("update memory.MBILLDETAILS set EXPENSESUM = 30 where FIRSTID = ?"), {goods});
    // The planted quantity 1 and amount 20 are out of date on purpose: 100 % of the line's present
    // 3 and 30 must replace them.
    Stored("SEXPENSES", goods, c1, 100, 20);
    InBillUnit([&] { WriteBillSplits(Db(), Document(), {workKey}); });
    EXPECT_TRUE(Rows("SPROJECTS").isEmpty());
    // The stock line's cost-object split, not opened in the edit, is rebuilt from its stored shares.
    BILL_EXPECT_ROWS(Rows("SEXPENSES"), QStringList{R(goods, c1, "100|3|30")});
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select COUNT(*) from memory.SAVEPROJECTS where MODULEID = 1"))
            .toInt(),
        0);
}

// A header project: one 100 % row per line that is not a stock line, the negated amount; in lines, a
// stock line and a line of project sum 0 lose their stored rows.
TEST_P(BillSplitsTest, HeaderProjectAndStockLinesHaveNoProjectRowsOfTheirOwn)
{
    const int work = Work();
    const int goods = Goods();
    Stored("SPROJECTS", goods, p2, 100, -30);
    InBillUnit([&] { WriteBillSplits(Db(), Document(TProjectMode::InHeader, p1), {}); });
    BILL_EXPECT_ROWS(Rows("SPROJECTS"), QStringList{R(work, p1, "100|2|-100")});

    // The service line still has its row from the header save, and the stock line gets one again,
    // so this save has both to clear.
    Stored("SPROJECTS", goods, p2, 100, -30);
    InBillUnit([&] { WriteBillSplits(Db(), Document(TProjectMode::InLines), {}); });
    EXPECT_TRUE(Rows("SPROJECTS").isEmpty());
}

// A foreign bill's split amounts are the line in the base currency: projects negated, cost objects not.
TEST_P(BillSplitsTest, AForeignLineSplitsItsBaseAmount)
{
    SetBill(bill, QStringLiteral("CURRENCYID = ?, CURRENCYRATE = 4"), {usd});
    const int work = Work(-25, 25);
    // The stored 10 is stale. At rate 4 the line of 100 is 25 in the base currency, and the 100 %
    // share must follow that.
    Stored("SPROJECTS", work, p1, 100, -10);
    Stored("SEXPENSES", work, c1, 100, 10);
    TBillSplitDocument d = Document();
    d.Currency.CurrencyId = usd;
    d.Currency.Rate = 4;
    d.Currency.Country = QStringLiteral("EE");
    d.Currency.TransactionDate = InvoiceBooksDay;
    d.Currency.EuroDate = EncodeDate(2011, 1, 1);
    InBillUnit([&] { WriteBillSplits(Db(), d, {}); });
    BILL_EXPECT_ROWS(Rows("SPROJECTS"), QStringList{R(work, p1, "100|2|-25")});
    BILL_EXPECT_ROWS(Rows("SEXPENSES"), QStringList{R(work, c1, "100|2|25")});
}

// Delete takes every split row of the bill; the working rows of module 1 are emptied after a save,
// those of other modules stay.
TEST_P(BillSplitsTest, DeleteRemovesTheBillsRowsAndClearingKeepsOtherModules)
{
    const int work = Work(-100);
    Buffer(true, work, p1, 100, 2, -100);
    InBillUnit([&] { WriteBillSplits(Db(), Document(), {}); });
    // Planted directly, so that the removal below finds a row in both tables.
    Stored("SEXPENSES", work, c1, 100, 100);
    Db().Execute(
        QStringLiteral("insert into memory.SAVEPROJECTS (PERCENT, QUANTITY, SUMMA, INUSE, GROUPID, DETAILID, "
                       "MODULEID, ACCOUNTID) values (100, 1, 5, 1, ?, 99, 0, 0)"),
        {p1});
    InBillUnit([&] { ClearBillWorkingSplits(Db()); });
    BILL_EXPECT_ROWS(RowsAsText(Db(), QStringLiteral("select MODULEID, DETAILID from memory.SAVEPROJECTS")),
                     QStringList{QStringLiteral("0|99")});
    InBillUnit([&] { RemoveBillSplits(Db(), bill); });
    EXPECT_TRUE(Rows("SPROJECTS").isEmpty());
    EXPECT_TRUE(Rows("SEXPENSES").isEmpty());
}

TEST_P(BillSplitsTest, EachWriteFailingLeavesTheSplitsAsTheyWere)
{
    const int work = Work(-100, 100);
    Stored("SPROJECTS", work, p2, 100, -100);
    Buffer(true, work, p1, 50, 1, -50);
    Buffer(true, work, p2, 50, 1, -50);
    Buffer(false, work, c1, 100, 2, 100);
    // The rows end as the two buffered halves, 50 % of 2 and of -100, in place of the stored 100 %
    // on the other project.
    EXPECT_GT(EachBillWriteFailing([&] { WriteBillSplits(Db(), Document(), {}); }), 3);
    BILL_EXPECT_ROWS(Rows("SPROJECTS"), (QStringList{R(work, p1, "50|1|-50"), R(work, p2, "50|1|-50")}));
}

INSTANTIATE_TEST_SUITE_P(Engines, BillSplitsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
