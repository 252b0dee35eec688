/*
 * Checks how an invoice's lines are shared out over projects and cost centres, first the pure
 * arithmetic of the cost shares and then the rows written to the books. A test adds lines, gives
 * them shares either as opened in the edit (Buffer, by working key) or as left by an earlier save
 * (Stored, by lasting id), and runs WriteInvoiceSplits on them. Opened shares go in as they are;
 * stored ones are scaled to the line's present amount. The document's mode and its list of deleted
 * lines decide which old rows disappear. Linking runs after the write, when the line has its
 * entry.
 */
#include "documents/sales/uInvoiceSplits.h"
#include "documents/sales/uInvoiceLines.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tInvoiceBooksFixture.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The function needs no database, so this is a plain TEST that runs once and not per engine.
TEST(InvoiceCostOfGoodsShares, FollowThePercentsAndAddUpToTheCostValue)
{
    struct Case {
        const char* Name;
        double Quantity, StockSum;
        std::vector<double> Percents;
        std::vector<double> Quantities, Sums;
    };
    // Sums are negative because cost reduces a project's result. Each share is rounded to cents
    // and the last takes the rest: 33.33 % of 10 is 3.33 twice, leaving 3.34. For one cent in
    // halves the first share rounds up to 0.01 and the last gets 0. A lone share of 25 % is also
    // the last one, so it carries the whole 10, though its quantity is 25 % of 4 = 1.
    const std::vector<Case> cases = {
        {"halves", 2, 70, {50, 50}, {1, 1}, {-35, -35}},
        {"thirds: the last takes the cent", 3, 10, {33.33, 33.33, 33.34}, {1, 1, 1}, {-3.33, -3.33, -3.34}},
        {"a cent halved", 1, 0.01, {50, 50}, {0.5, 0.5}, {-0.01, 0}},
        {"part of the line only", 4, 10, {25}, {1}, {-10}},
        {"no cost", 2, 0, {60, 40}, {1.2, 0.8}, {0, 0}},
        {"no shares", 2, 10, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<TCostOfGoodsShare> shares =
            InvoiceCostOfGoodsShares(c.Quantity, c.StockSum, c.Percents);
        // An ASSERT, because the loop below indexes the expected lists by the number of shares
        // returned. Quantities and Sums in a case must therefore have the same length.
        ASSERT_EQ(shares.size(), c.Sums.size());
        for (size_t i = 0; i < shares.size(); ++i) {
            EXPECT_DOUBLE_EQ(shares[i].Quantity, c.Quantities[i]) << i;
            EXPECT_DOUBLE_EQ(shares[i].Summa, c.Sums[i]) << i;
        }
    }
}

class InvoiceSplitsTest : public InvoiceBooksTest {
public:
    void SetUp() override
    {
        InvoiceBooksTest::SetUp();
        if (IsSkipped())
            return;
        p1 = Insert(QStringLiteral("insert into PROJECTS (CODE, NAME) values ('P1', 'Bridge')"));
        p2 = Insert(QStringLiteral("insert into PROJECTS (CODE, NAME) values ('P2', 'Tunnel')"));
        c1 = Insert(QStringLiteral("insert into EXPENSES (CODE, NAME) values ('C1', 'Office')"));
        article = StockArticle(10, 70, 6);
        invoice = StoredInvoice(QStringLiteral("A-5"));
    }
    // A document with no header project and one currency for both invoice and books, so the sums
    // in the rows equal those of the lines without conversion.
    TInvoiceSplitDocument Document(TProjectMode mode = TProjectMode::InLines, int headerProject = 0)
    {
        TInvoiceSplitDocument d;
        d.InvoiceId = invoice;
        d.TransDate = InvoiceBooksDay;
        d.BillNr = QStringLiteral("A-5");
        d.PartnerName = QStringLiteral("Mets OU");
        d.HeaderProjectId = headerProject;
        d.EditMode = mode;
        d.Currency.CurrencyId = eur;
        d.Currency.BaseCurrencyId = eur;
        return d;
    }
    // The line's own cost is 5 a piece, 10 in all, while the article stands at 7. Cost rows that
    // add up to 10 thus show that the split takes its cost from the line. A projectSum or
    // expenseSum other than 0 is what marks the line as split.
    int Goods(double projectSum = 120, double expenseSum = 0)
    {
        TInvoiceBooksLine l;
        l.ArticleId = article;
        l.TypeId = StockItemType;
        l.Quantity = 2;
        l.Price = 60;
        l.LSum = 120;
        l.StockPrice = 5;
        l.StockSum = 10;
        l.ProjectSum = projectSum;
        l.ExpenseSum = expenseSum;
        l.Description = QStringLiteral("Goods");
        return AddLine(invoice, l);
    }
    // A service line: it has no stock cost, so a project share of it gets no cost row beside it.
    int Work(double projectSum = 0, double expenseSum = 0)
    {
        TInvoiceBooksLine l;
        l.ArticleId = service;
        l.Quantity = 1;
        l.Price = 30;
        l.LSum = 30;
        l.ProjectSum = projectSum;
        l.ExpenseSum = expenseSum;
        l.Description = QStringLiteral("Work");
        return AddLine(invoice, l);
    }
    // Puts a share where the edit keeps opened splits. The row names its line by the working key,
    // not by firstId, which is translated here; projectMode chooses between the project and the
    // cost-centre table.
    void Buffer(bool projectMode, int firstId, int group, double percent, double quantity, double summa)
    {
        Db().Execute(
            QStringLiteral("insert into %1 (PERCENT, QUANTITY, SUMMA, INUSE, GROUPID, DETAILID, MODULEID, "
                           "ACCOUNTID) values (?, ?, ?, 1, ?, ?, 0, 0)")
                .arg(SavedSplitTable(projectMode)),
            {percent, quantity, summa, group, WorkingKey(firstId)});
    }
    // Puts a share straight into the books as an earlier save would have left it, under the line's
    // lasting id. The quantity is a fixed 1, so a rebuilt row can be told by its recalculated
    // quantity.
    void Stored(const char* table, int firstId, int group, double percent, double summa)
    {
        Db().Execute(
            QStringLiteral("insert into %1 (MODULEID, DETAILID, GROUPID, PERCENT, QUANTITY, SUMMA, INUSE, "
                           "DOCUMENTID) values (0, ?, ?, ?, 1, ?, 1, ?)")
                .arg(QLatin1String(table)),
            {firstId, group, percent, summa, invoice});
    }
    // DETAILID|GROUPID|ACCOUNTID|PERCENT|QUANTITY|SUMMA|FROMINVENTORY of the invoice's project rows.
    QStringList Projects()
    {
        // Sorting by ID gives the order of writing, so the expected lists also fix that a share
        // comes directly before its cost row.
        return RowsAsText(Db(),
                          QStringLiteral("select DETAILID, GROUPID, ACCOUNTID, PERCENT, QUANTITY, SUMMA, "
                                         "FROMINVENTORY from SPROJECTS where MODULEID = 0 order by ID"));
    }
    QStringList Expenses()
    {
        return RowsAsText(
            Db(), QStringLiteral("select DETAILID, GROUPID, PERCENT, SUMMA, DOCUMENTID from SEXPENSES "
                                 "where MODULEID = 0 order by ID"));
    }
    // Builds one expected line of Projects(); rest holds the last four columns,
    // PERCENT|QUANTITY|SUMMA|FROMINVENTORY.
    QString R(int detail, int group, int account, const char* rest)
    {
        return QStringLiteral("%1|%2|%3|%4").arg(detail).arg(group).arg(account).arg(QLatin1String(rest));
    }
    int p1 = 0, p2 = 0, c1 = 0, article = 0, invoice = 0;
};

TEST_P(InvoiceSplitsTest, AStockLinesProjectSharesCarryItsCostOfGoods)
{
    const int goods = Goods();
    Buffer(true, goods, p1, 50, 1, 60);
    Buffer(true, goods, p2, 50, 1, 60);
    // Its earlier rows are replaced.
    Stored("SPROJECTS", goods, p1, 100, 120);
    InUnit([&] { WriteInvoiceSplits(Db(), Document(), {}); });
    // Each half has 60 on the sales account and −5 on the cost account, half of the line's cost of
    // 10. The stored row of 100 % and 120 is gone and not added to.
    EXPECT_EQ(Projects(),
              (QStringList{R(goods, p1, sales, "50|1|60|<null>"), R(goods, p1, cost, "50|1|-5|Y"),
                           R(goods, p2, sales, "50|1|60|<null>"), R(goods, p2, cost, "50|1|-5|Y")}));
    // The distinct leaves one row only if all four carry the same date, number, partner, text and
    // invoice, the cost rows included.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral(
                                   "select distinct DOCDATE, DOCNO, CUSTOMERVENDOR, DESCRIPTION, DOCUMENTID "
                                   "from SPROJECTS")),
              QStringList{QStringLiteral("2014-05-06|A-5|Mets OU|Goods|%1").arg(invoice)});
}

TEST_P(InvoiceSplitsTest, ASplitNotOpenedIsRebuiltFromItsStoredSharesAtTheLinesAmount)
{
    // The line's amount went from 100 to 120 without its split being opened.
    const int goods = Goods(120);
    Stored("SPROJECTS", goods, p1, 25, 25);
    Stored("SPROJECTS", goods, p2, 75, 75);
    InUnit([&] { WriteInvoiceSplits(Db(), Document(), {}); });
    // The stored percents count, not the stored sums: 25 % of 120 is 30 and 25 % of 2 pieces is
    // 0.5, where the old row had 25 and 1. The cost of 10 is divided in the same way, into 2.5 and
    // 7.5.
    EXPECT_EQ(Projects(),
              (QStringList{R(goods, p1, sales, "25|0.5|30|<null>"), R(goods, p1, cost, "25|0.5|-2.5|Y"),
                           R(goods, p2, sales, "75|1.5|90|<null>"), R(goods, p2, cost, "75|1.5|-7.5|Y")}));
}

TEST_P(InvoiceSplitsTest, AHeaderProjectGivesEveryLineOneFullRow)
{
    const int goods = Goods(0);
    const int work = Work();
    Stored("SPROJECTS", work, p2, 100, 30);
    // The lines have no split sum of their own, yet each is given wholly to p1, and the row that
    // work had for p2 is replaced. The cost row has a null FROMINVENTORY here, unlike the cost
    // rows of a split made in the lines.
    InUnit([&] { WriteInvoiceSplits(Db(), Document(TProjectMode::InHeader, p1), {}); });
    EXPECT_EQ(Projects(),
              (QStringList{R(goods, p1, sales, "100|2|120|<null>"), R(goods, p1, cost, "100|2|-10|<null>"),
                           R(work, p1, sales, "100|1|30|<null>")}));
}

TEST_P(InvoiceSplitsTest, TheEditsModeAndItsDeletedLinesDecideWhichStoredRowsGo)
{
    struct Case {
        const char* Name;
        TProjectMode Mode;
        bool DeleteWork;
        int ProjectRows; // the stored project rows left
    };
    // Goods, when kept, counts as two rows, as its share is written again with a cost row. So 2
    // means goods alone and 3 means goods plus the untouched row of work. In the first case the
    // mode is InHeader but the header project is 0, and even the rows of goods go, despite its
    // project sum of 120.
    const std::vector<Case> cases = {
        {"the header project removed: every line's rows go", TProjectMode::InHeader, false, 0},
        {"in lines: a line of project sum 0 loses its rows", TProjectMode::InLines, false, 2},
        {"no mode: rows of lines not split stay", TProjectMode::None, false, 3},
        {"a deleted line's rows go", TProjectMode::None, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // All cases run within one test and one database, so the rows of the previous case,
        // working lines included, must go first or they would be counted again.
        Db().Execute(QStringLiteral("delete from SPROJECTS"));
        Db().Execute(QStringLiteral("delete from SEXPENSES"));
        Db().Execute(QStringLiteral("delete from memory.MINVOICEDETAILS"));
        Db().Execute(QStringLiteral("delete from INVOICEDETAILS"));
        // Goods is split 100 % (a share and its cost of goods once written); work has a stored row but
        // no split sum.
        const int goods = Goods(120);
        const int work = Work();
        Stored("SPROJECTS", goods, p1, 100, 120);
        Stored("SPROJECTS", work, p2, 100, 30);
        Stored("SEXPENSES", work, c1, 100, -30);
        std::vector<int> deleted;
        if (c.DeleteWork) {
            // The list of deleted lines holds working keys. The key is taken before the working
            // row is removed, just as an edit knows it at the moment of deletion.
            deleted.push_back(WorkingKey(work));
            Db().Execute(QStringLiteral("delete from memory.MINVOICEDETAILS where FIRSTID = ?"), {work});
        }
        InUnit([&] { WriteInvoiceSplits(Db(), Document(c.Mode), deleted); });
        EXPECT_EQ(Projects().size(), c.ProjectRows);
        // A cost-centre row stays while its line does: its split was not opened.
        EXPECT_EQ(Expenses().size(), c.DeleteWork ? 0 : 1);
    }
}

TEST_P(InvoiceSplitsTest, CostCentresTakeTheNegatedAmountAndZeroRowsAreNotStored)
{
    const int goods = Goods(0, -120);
    Buffer(false, goods, c1, 100, 2, -120);
    const int c2 = Insert(QStringLiteral("insert into EXPENSES (CODE, NAME) values ('C2', 'Store')"));
    Buffer(false, goods, c2, 0, 0, 0);
    InUnit([&] { WriteInvoiceSplits(Db(), Document(), {}); });
    // One row for c1 and none for c2, whose percent, quantity and sum are all 0. The stock line's
    // cost of goods is not added either: such rows belong to projects.
    EXPECT_EQ(Expenses(), QStringList{QStringLiteral("%1|%2|100|-120|%3").arg(goods).arg(c1).arg(invoice)});
    EXPECT_TRUE(Projects().isEmpty());
}

TEST_P(InvoiceSplitsTest, ALineWithASplitSumButNothingToAllocateToIsRefused)
{
    // Both projects ended before the invoice's day, 2014-05-06, and the line has neither opened
    // nor stored shares. Its project sum of 120 then has nowhere to go.
    Db().Execute(QStringLiteral("update PROJECTS set ENDED = '2014-01-01'"));
    Goods();
    const QStringList before = Snapshot();
    // A try block is used and not EXPECT_THROW, because the message is checked too. The
    // ADD_FAILURE is reached just when nothing was thrown.
    try {
        InUnit([&] { WriteInvoiceSplits(Db(), Document(), {}); });
        ADD_FAILURE() << "not refused";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QLatin1String(SplitText::NoProjects));
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_P(InvoiceSplitsTest, LinkingAndRemovalReachEveryRowOfTheInvoice)
{
    const int goods = Goods();
    Buffer(true, goods, p1, 100, 2, 120);
    InUnit([&] { WriteInvoiceSplits(Db(), Document(), {}); });
    // Sets the entry number by hand, so that the test needs no ledger entries. Linking has to copy
    // it from the line to the rows of both split tables.
    Db().Execute(QStringLiteral("update INVOICEDETAILS set ENTRYID = 4321 where FIRSTID = ?"), {goods});
    Stored("SEXPENSES", goods, c1, 100, -120);
    InUnit([&] { LinkInvoiceSplits(Db(), invoice); });
    // Each half of the union yields one row if all its rows agree. Union all is needed, since a
    // plain union would merge the two equal rows and hide a table that was not linked.
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("select distinct ENTRYID, UNIT, DOCUMENTID from SPROJECTS union all "
                                        "select distinct ENTRYID, UNIT, DOCUMENTID from SEXPENSES")),
        (QStringList{QStringLiteral("4321|pcs|%1").arg(invoice),
                     QStringLiteral("4321|pcs|%1").arg(invoice)}));
    // Another invoice's rows stay.
    Db().Execute(
        QStringLiteral("insert into SPROJECTS (MODULEID, DETAILID, GROUPID, DOCUMENTID) values (0, 99999, ?, "
                       "99999), (1, ?, ?, ?)"),
        {p1, goods, p1, invoice});
    // The second of the inserted rows has the same line and the same invoice number but MODULEID
    // 1. It stays as well, so removal must look at the module and not just at the document.
    InUnit([&] { RemoveInvoiceSplits(Db(), invoice); });
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from SPROJECTS")).toInt(), 2);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from SEXPENSES")).toInt(), 0);
}

TEST_P(InvoiceSplitsTest, EachWriteFailingLeavesTheSplitsAsTheyWere)
{
    const int goods = Goods();
    const int work = Work(0, -30);
    Buffer(true, goods, p1, 50, 1, 60);
    Buffer(true, goods, p2, 50, 1, 60);
    Stored("SPROJECTS", goods, p1, 100, 100);
    Stored("SEXPENSES", work, c1, 100, -25);
    // Covers both sources of shares in one write: goods has opened shares, work has a stored one
    // that is rebuilt. The final counts show that the failed attempts left no extra rows: two
    // shares with two cost rows, and one cost-centre row moved from −25 to −30.
    EXPECT_GT(EachWriteFailing([&] { WriteInvoiceSplits(Db(), Document(), {}); }), 5);
    EXPECT_EQ(Projects().size(), 4);
    EXPECT_EQ(Expenses(), QStringList{QStringLiteral("%1|%2|100|-30|%3").arg(work).arg(c1).arg(invoice)});
}

INSTANTIATE_TEST_SUITE_P(Engines, InvoiceSplitsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
