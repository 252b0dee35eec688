#include "app/uStockMoves.h"
#include "documents/purchases/uBillStock.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/books/purchases/tBillPostingFixture.h"
#include "tests/support/tRace.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

class BillStockTest : public BillBooksTest {
public:
    // A stock line of `quantity` × `price` of the article.
    TBillBooksLine Goods(int article, double quantity, double price)
    {
        TBillBooksLine l;
        l.ArticleId = article;
        l.TypeId = 1;
        l.Quantity = quantity;
        l.Price = price;
        l.LSum = quantity * price;
        return l;
    }
    // The working line changed in the edit.
    void Change(int firstId, double quantity, double price)
    {
        Db().Execute(QStringLiteral("update memory.MBILLDETAILS set QUANTITY = ?, PRICE = ?, LSUM = ? where "
                                    "FIRSTID = ?"),
                     {quantity, price, quantity * price, firstId});
    }
    void Save(int bill, const std::vector<TBillRemovedStockLine>& removed = {}, double rate = 1,
              TDateTime date = InvoiceBooksDay)
    {
        InBillUnit([&] { WriteBillStock(Db(), StockDocument(bill, rate, date), removed); });
    }
};

// One average article through a bill's life: received new, changed, zeroed, a line removed, then the
// bill deleted.
TEST_P(BillStockTest, AverageStockFollowsNewChangedZeroedAndRemovedLinesAndDelete)
{
    const int article = StockArticle(10, 100, 10);
    const int bill = StoredBill();
    const int a = AddBillLine(bill, Goods(article, 5, 12));
    const int b = AddBillLine(bill, Goods(article, 2, 15));
    const int c = AddBillLine(bill, Goods(article, 1, 20));
    Save(bill);
    EXPECT_EQ(Stock(article), std::string("18|210"));
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select LASTPURCHASEPRICE from ARTICLES where ID = ?"), {article})
            .toDouble(),
        20);

    // The next edit, a week later: a from 5 to 3, b to 0, c removed (its stock entry listed).
    MarkOld(a, 5, 12, 60);
    MarkOld(b, 2, 15, 30);
    Change(a, 3, 12);
    Change(b, 0, 15);
    Db().Execute(QStringLiteral("delete from memory.MBILLDETAILS where FIRSTID = ?"), {c});
    const TDateTime later = InvoiceBooksDay + 7;
    Save(bill,
         {TBillRemovedStockLine{QString::number(article), QString::number(c), QStringLiteral("1"),
                                QStringLiteral("20"), QStringLiteral("20")}},
         1, later);
    EXPECT_EQ(Stock(article), std::string("13|136"));
    BILL_EXPECT_ROWS(Receipts(bill), (QStringList{QStringLiteral("%1|3|36|2014-05-13").arg(a),
                                                  QStringLiteral("%1|0|0|2014-05-13").arg(b)}));

    // Saved again unchanged: nothing moves (b's zero is not taken twice).
    MarkOld(a, 3, 12, 36);
    MarkOld(b, 0, 15, 0);
    Save(bill, {}, 1, later);
    EXPECT_EQ(Stock(article), std::string("13|136"));

    // Delete: the stored lines take their receipts back.
    Db().Execute(QStringLiteral("update BILLDETAILS set QUANTITY = 3, LSUM = 36 where FIRSTID = ?"), {a});
    Db().Execute(QStringLiteral("update BILLDETAILS set QUANTITY = 0, LSUM = 0 where FIRSTID = ?"), {b});
    Db().Execute(QStringLiteral("delete from BILLDETAILS where FIRSTID = ?"), {c});
    InBillUnit([&] { RemoveBillStock(Db(), StockDocument(bill)); });
    EXPECT_EQ(Stock(article), std::string("10|100"));
    EXPECT_TRUE(Receipts(bill).isEmpty());
    EXPECT_EQ(SumArticleStockMoves(Db(), article).Quantity, 0);
}

// A foreign bill receives at the base-currency price and value; a changed rate alone corrects the
// value of a stored line.
TEST_P(BillStockTest, AForeignBillReceivesInTheBaseCurrency)
{
    const int article = StockArticle(0, 0, 0);
    const int bill = StoredBill(QStringLiteral("F-1"), InvoiceBooksDay, usd, 4);
    const int a = AddBillLine(bill, Goods(article, 3, 10));
    Save(bill, {}, 4);
    EXPECT_EQ(Stock(article), std::string("3|7.5"));
    BILL_EXPECT_ROWS(
        RowsAsText(Db(), QStringLiteral("select PRICE, LSUM from ARTICLES_IN where LINEID = ?"), {a}),
        QStringList{QStringLiteral("2.5|7.5")});
    MarkOld(a, 3, 2.5, 7.5);
    Save(bill, {}, 5);
    EXPECT_EQ(Stock(article), std::string("3|6"));
}

// A line of another costing method: received new; a stored one keeps its receipt when its quantity or
// the date change, is zeroed at quantity 0, and its receipt goes when the line is removed (the
// removed-line list carries average lines only).
TEST_P(BillStockTest, OtherCostingMethodsKeepTheirReceiptUnlessZeroedOrRemoved)
{
    const int article = StockArticle(0, 0, 0, 1);
    const int bill = StoredBill();
    const int a = AddBillLine(bill, Goods(article, 4, 5));
    const int b = AddBillLine(bill, Goods(article, 2, 5));
    Save(bill);
    BILL_EXPECT_ROWS(
        RowsAsText(Db(),
                   QStringLiteral("select LINEID, QUANTITY, LSUM, QUANTITYLEFT, LSUMLEFT from ARTICLES_IN "
                                  "where DOCUMENTID = ? order by LINEID"),
                   {bill}),
        (QStringList{QStringLiteral("%1|4|20|4|20").arg(a), QStringLiteral("%1|2|10|2|10").arg(b)}));
    MarkOld(a, 4, 5, 20);
    MarkOld(b, 2, 5, 10);
    Change(a, 6, 5);
    Save(bill, {}, 1, InvoiceBooksDay + 1);
    BILL_EXPECT_ROWS(Receipts(bill), (QStringList{QStringLiteral("%1|4|20|2014-05-06").arg(a),
                                                  QStringLiteral("%1|2|10|2014-05-06").arg(b)}));
    Change(a, 0, 5);
    Db().Execute(QStringLiteral("delete from memory.MBILLDETAILS where FIRSTID = ?"), {b});
    Save(bill);
    BILL_EXPECT_ROWS(Receipts(bill), QStringList{QStringLiteral("%1|0|0|2014-05-06").arg(a)});
}

TEST_P(BillStockTest, EachWriteFailingLeavesTheStockAsItWas)
{
    const int article = StockArticle(10, 100, 10);
    const int bill = StoredBill();
    const int a = AddBillLine(bill, Goods(article, 5, 12));
    const int c = AddBillLine(bill, Goods(article, 1, 20));
    const int d = AddBillLine(bill, Goods(article, 2, 15));
    Save(bill);
    MarkOld(a, 5, 12, 60);
    MarkOld(c, 1, 20, 20);
    MarkOld(d, 2, 15, 30);
    Change(a, 3, 12);
    Db().Execute(QStringLiteral("delete from memory.MBILLDETAILS where FIRSTID = ?"), {c});
    const std::vector<TBillRemovedStockLine> removed{
        TBillRemovedStockLine{QString::number(article), QString::number(c), QStringLiteral("1"),
                              QStringLiteral("20"), QStringLiteral("20")}};
    EXPECT_GT(EachBillWriteFailing([&] { WriteBillStock(Db(), StockDocument(bill), removed); }), 4);
    EXPECT_EQ(Stock(article), std::string("15|166"));
}

// Two workstations receiving one average article at once, each for its own bill: every receipt
// counts.
TEST_P(BillStockTest, TwoBillsReceivingOneArticleAtOnceBothCount)
{
    const int article = StockArticle(100, 1000, 10);
    const int bills[2] = {StoredBill(QStringLiteral("V-1")), StoredBill(QStringLiteral("V-2"))};
    AddBillLine(bills[1], Goods(article, 1, 10));
    // The working copies are the program's own: shared by the connections of one program to a company
    // folder, each connection's own on a server, where each workstation enters its line.
    bool entered[2] = {false, false};
    const TNumbersTaken taken = TakeNumbersAtOnce(
        [this](TDatabase& db) { company->Connect(db); }, 10,
        [&](TDatabase& db, int w) -> std::optional<int> {
            if (!entered[w]) {
                entered[w] = true;
                PrepareBillWorkingTables(db, false);
                if (db.ExecuteScalar(QStringLiteral("select COUNT(*) from memory.MBILLDETAILS")).toInt() == 0)
                    db.Execute(QStringLiteral("insert into memory.MBILLDETAILS (BILLID, "
                                              "ARTICLEID, ARTICLETYPEID, QUANTITY, PRICE, LSUM, "
                                              "FIRSTID) values (?, ?, 1, 1, 10, 10, 1)"),
                               {bills[w], article});
            }
            TTransaction unit(db);
            db.ClaimWrites(QStringLiteral("BILLS"));
            WriteBillStock(db, StockDocument(bills[w]), {});
            unit.Commit();
            return 1;
        });
    EXPECT_EQ(taken.Errors, 0);
    EXPECT_EQ(Stock(article), std::string("120|1200"));
}

INSTANTIATE_TEST_SUITE_P(Engines, BillStockTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
