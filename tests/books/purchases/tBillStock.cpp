#include "app/uStockMoves.h"
#include "documents/purchases/uBillStock.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/books/purchases/tBillPostingFixture.h"
#include "tests/support/tRace.h"

#include <QStringList>
#include <functional>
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

// A layer (FIFO) article: the receipt follows its line. 10 pcs at 2.00 edited to 4 keep 4 pcs / 8.00,
// not 10 / 20.00; the price and the date rewrite it, a removed line takes its layer away, a line set
// to 0 keeps its row with zeros. The article's running figures follow the layers: 12 / 30.00 after
// the receipts, and nothing once the line is 0.
TEST_P(BillStockTest, ALayerFollowsItsLine)
{
    const int article = StockArticle(0, 0, 0, 1, "FI");
    const int bill = StoredBill();
    const int a = AddBillLine(bill, Goods(article, 10, 2));
    const int b = AddBillLine(bill, Goods(article, 2, 5));
    Save(bill);
    const auto layers = [&] {
        return RowsAsText(
            Db(),
            QStringLiteral("select LINEID, QUANTITY, PRICE, LSUM, QUANTITYLEFT, LSUMLEFT, "
                           "DOCUMENTDATE from ARTICLES_IN where DOCUMENTID = ? order by LINEID"),
            {bill});
    };
    BILL_EXPECT_ROWS(layers(), (QStringList{QStringLiteral("%1|10|2|20|10|20|2014-05-06").arg(a),
                                            QStringLiteral("%1|2|5|10|2|10|2014-05-06").arg(b)}));
    EXPECT_EQ(Stock(article), std::string("12|30"));
    MarkOld(a, 10, 2, 20);
    MarkOld(b, 2, 5, 10);
    Change(a, 4, 2);
    Save(bill);
    BILL_EXPECT_ROWS(layers(), (QStringList{QStringLiteral("%1|4|2|8|4|8|2014-05-06").arg(a),
                                            QStringLiteral("%1|2|5|10|2|10|2014-05-06").arg(b)}));
    // A day later at 2.50; b removed.
    Change(a, 4, 2.5);
    Db().Execute(QStringLiteral("delete from memory.MBILLDETAILS where FIRSTID = ?"), {b});
    Save(bill, {}, 1, InvoiceBooksDay + 1);
    BILL_EXPECT_ROWS(layers(), QStringList{QStringLiteral("%1|4|2.5|10|4|10|2014-05-07").arg(a)});
    EXPECT_EQ(Stock(article), std::string("4|10"));
    Change(a, 0, 2.5);
    Save(bill, {}, 1, InvoiceBooksDay + 1);
    BILL_EXPECT_ROWS(layers(), QStringList{QStringLiteral("%1|0|2.5|0|0|0|2014-05-07").arg(a)});
    EXPECT_EQ(Stock(article), std::string("0|0"));
}

// What the article's issues took of a layer cannot be taken back. The issues take the layers in the
// order received: 5 pcs of an earlier bill, then this bill's 10, so an issue of 12 leaves 3 of them.
// Down to 7 passes (the limit), 6.999 is refused naming the line and the item, and so are removing
// the line and deleting the bill; with issues of 5 the earlier layer covers them all.
TEST_P(BillStockTest, GoodsAlreadyIssuedAreNotTakenBack)
{
    const int article = StockArticle(0, 0, 0, 1, "FI");
    const int earlier = StoredBill(QStringLiteral("V-0"), InvoiceBooksDay - 1);
    AddBillLine(earlier, Goods(article, 5, 2));
    Save(earlier, {}, 1, InvoiceBooksDay - 1);
    const int bill = StoredBill();
    TBillBooksLine goods = Goods(article, 10, 2);
    goods.Description = QStringLiteral("Bolts");
    const int a = AddBillLine(bill, goods);
    Save(bill);
    const auto issue = [&](double quantity) {
        Db().Execute(QStringLiteral("delete from ARTICLES_OUT"));
        Db().Execute(
            QStringLiteral("insert into ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, "
                           "QUANTITY, PRICE, LSUM, LINEID) values (?, 'MA', 1, '2014-05-08', ?, 0, 0, 1)"),
            {article, quantity});
    };
    issue(12);
    MarkOld(a, 10, 2, 20);
    const QString issued =
        QStringLiteral("7 of the 10 received of item FI have already been issued and can not "
                       "be taken back");
    const auto refused = [&](const std::function<void()>& step) {
        const QStringList before = BillSnapshot();
        try {
            InBillUnit(step);
            ADD_FAILURE() << "not refused";
        } catch (const EBillStockRefused& e) {
            EXPECT_EQ(BillSnapshot(), before);
            return e.Message();
        }
        return QString();
    };
    Change(a, 6.999, 2);
    EXPECT_EQ(refused([&] { WriteBillStock(Db(), StockDocument(bill), {}); }),
              QStringLiteral("Line 1 (Bolts): ") + issued);
    // The line gone from the working copy (another line in its place).
    Db().Execute(QStringLiteral("update memory.MBILLDETAILS set FIRSTID = -1 where FIRSTID = ?"), {a});
    EXPECT_EQ(refused([&] { WriteBillStock(Db(), StockDocument(bill), {}); }),
              QStringLiteral("A removed line: ") + issued);
    Db().Execute(QStringLiteral("update memory.MBILLDETAILS set FIRSTID = ? where FIRSTID = -1"), {a});
    const int position =
        Db().ExecuteScalar(QStringLiteral("select HIDENLINENO from BILLDETAILS where FIRSTID = ?"), {a})
            .toInt();
    EXPECT_EQ(refused([&] { RemoveBillStock(Db(), StockDocument(bill)); }),
              QStringLiteral("Line %1 (Bolts): ").arg(position) + issued);

    // Down to what was issued of it: nothing of it is left.
    Change(a, 7, 2);
    Save(bill);
    BILL_EXPECT_ROWS(
        RowsAsText(Db(),
                   QStringLiteral("select QUANTITY, LSUM, QUANTITYLEFT, LSUMLEFT from ARTICLES_IN where "
                                  "DOCUMENTID = ?"),
                   {bill}),
        QStringList{QStringLiteral("7|14|0|0")});

    // Issues the earlier layer covers: the bill takes its layer back.
    issue(5);
    Db().Execute(QStringLiteral("update BILLDETAILS set QUANTITY = 7, LSUM = 14 where FIRSTID = ?"), {a});
    InBillUnit([&] { RemoveBillStock(Db(), StockDocument(bill)); });
    EXPECT_TRUE(Receipts(bill).isEmpty());
    EXPECT_EQ(Receipts(earlier).size(), 1);
}

// The rewrite of a layer, failing at each write, leaves it as it was.
TEST_P(BillStockTest, ALayerRewriteFailingAtEachWriteLeavesItAsItWas)
{
    const int article = StockArticle(0, 0, 0, 1, "FI");
    const int bill = StoredBill();
    const int a = AddBillLine(bill, Goods(article, 10, 2));
    const int b = AddBillLine(bill, Goods(article, 3, 2));
    Save(bill);
    MarkOld(a, 10, 2, 20);
    MarkOld(b, 3, 2, 6);
    Change(a, 4, 2);
    Db().Execute(QStringLiteral("delete from memory.MBILLDETAILS where FIRSTID = ?"), {b});
    EXPECT_GE(EachBillWriteFailing([&] { WriteBillStock(Db(), StockDocument(bill), {}); }), 2);
    BILL_EXPECT_ROWS(Receipts(bill), QStringList{QStringLiteral("%1|4|8|2014-05-06").arg(a)});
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
