/*
 * Checks how stock receipts, issues and changed document lines move an article's running quantity,
 * value and price together with its rows in ARTICLES_IN and ARTICLES_OUT. The tests insert an
 * article with chosen figures, call the stock functions on a connection and read the results back
 * by SQL. Beyond the arithmetic, they make successive writes of a save fail to see that nothing is
 * left half done, and let two connections write to one article at once. The last test makes the
 * same calls through the data module and watches its open articles table follow them.
 */
#include "app/uStockMoves.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/db/uTable.h"
#include "tests/support/tDataFixture.h"
#include "tests/support/uCompanyFixture.h"

#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <thread>

namespace {

const TDateTime StockDay = EncodeDate(2014, 5, 6);

class StockMovesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock stands still at 10:00 on StockDay, so the dates the stock functions stamp
        // (DATESAVED, DATECHANGED) can be compared with the literal 2014-05-06.
        SetClockForTests(StockDay + EncodeTime(10, 0, 0, 0));
        company = std::make_unique<TTempCompany>(QStringLiteral("EE"));
    }
    // The set clock would otherwise outlive this test and reach later ones in the same program.
    void TearDown() override { ResetClockForTests(); }

    TDatabase& Db() { return company->Db(); }

    // An article with its stock; returns its id.
    int AddArticle(double quantity, double price, double total, double lastPurchasePrice, int method = 2)
    {
        // CODE is 'A' for each article made here, so a test with several tells them apart by id
        // alone. The tests use method 1 for a layer article and 2 for an average one, but the
        // stock functions are told the method by their own argument.
        Db().Execute(
            QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, TYPEID, METHODID, STOCKQUANTITY, STOCKPRICE, "
                           "STOCKTOTAL, LASTPURCHASEPRICE) VALUES ('A', 'Article', 1, ?, ?, ?, ?, ?)"),
            {method, quantity, price, total, lastPurchasePrice});
        return int(Db().LastInsertId());
    }
    struct TArticleRow {
        double Quantity, Price, Total, LastPurchasePrice;
    };
    // The id must exist, since front() is taken without a check for an empty result. The returned
    // row is a copy: after another move it has to be read again.
    TArticleRow Article(int id)
    {
        const QVariantList r =
            Db().ExecuteRows(QStringLiteral("SELECT STOCKQUANTITY, STOCKPRICE, STOCKTOTAL, "
                                            "LASTPURCHASEPRICE FROM ARTICLES WHERE ID = ?"),
                             {id})
                .front();
        // The values fill the struct by position, so the SELECT's column order and the order of
        // TArticleRow's members must stay the same.
        return {r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble()};
    }
    // Every row of the stock tables as text, to compare before and after.
    QStringList Snapshot()
    {
        QStringList out;
        // The archive tables are left out, so a change there would go unnoticed by a comparison of
        // snapshots.
        for (const char* table : {"ARTICLES", "ARTICLES_IN", "ARTICLES_OUT"})
            for (const QVariantList& row :
                 Db().ExecuteRows(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)))) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << v.toString();
                out << QLatin1String(table) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
            }
        return out;
    }
    // Writes the move row only and leaves the article alone, so a test must give AddArticle
    // figures from which the issue has already been taken. The row's dates are 2014-05-01, before
    // the test clock, which makes a later DATECHANGED recognisable.
    void AddIssueRow(int articleId, int documentId, int lineId, double quantity, double price, double sum)
    {
        Db().Execute(
            QStringLiteral(
                "INSERT INTO ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, "
                "QUANTITY, PRICE, LSUM, DATESAVED, LINEID) VALUES (?, 'MA', ?, '2014-05-01', ?, ?, ?, "
                "'2014-05-01', ?)"),
            {articleId, documentId, quantity, price, sum, lineId});
    }

    std::unique_ptr<TTempCompany> company;
};

TEST_F(StockMovesTest, IssuePricesWithTheLastPurchasePriceFallbacks)
{
    struct Case {
        const char* Name;
        double StockQuantity, StockPrice, StockTotal, LastPurchasePrice;
        double Quantity;
        bool Average;
        double Price, Sum;
    };
    // Within the stock the average price holds: 4 x 2.50 = 10. Asking for 12 of 10, or having a
    // negative price or value, switches to the last purchase price: 12 x 3 = 36. Only the sum is
    // rounded to cents: 3 x 0.333 = 0.999 gives 1 while the price stays 0.333. A quantity of
    // 0.0004 rounds to 0.000, and the layer method gives no price here; both yield zeros.
    const Case cases[] = {
        {"average price", 10, 2.5, 25, 3, 4, true, 2.5, 10},
        {"the whole stock", 10, 2.5, 25, 3, 10, true, 2.5, 25},
        {"more than in stock", 10, 2.5, 25, 3, 12, true, 3, 36},
        {"negative average price", 10, -1, 25, 3, 2, true, 3, 6},
        {"negative stock value", 10, 2.5, -0.01, 3, 2, true, 3, 6},
        {"a return is never negative", 10, 2.5, 25, 3, -4, true, 2.5, 10},
        {"cents rounded", 10, 0.333, 3.33, 3, 3, true, 0.333, 1},
        {"quantity to 3 decimals", 10, 2.5, 25, 3, 0.0004, true, 0, 0},
        {"layer method", 10, 2.5, 25, 3, 4, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new article for each case keeps one case's figures out of the next.
        const int id = AddArticle(c.StockQuantity, c.StockPrice, c.StockTotal, c.LastPurchasePrice);
        const TStockIssue issue = StockIssue(Db(), id, c.Quantity, c.Average);
        EXPECT_DOUBLE_EQ(issue.Price, c.Price);
        EXPECT_DOUBLE_EQ(issue.Sum, c.Sum);
    }
    // Nothing is read for a quantity that rounds to 0; otherwise a missing article is named.
    EXPECT_EQ(StockIssue(Db(), 999, 0.0004, true).Sum, 0);
    try {
        StockIssue(Db(), 999, 1, true);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Article 999 does not exist"));
    }
}

TEST_F(StockMovesTest, ReceiptsWriteTheLayerOrTheAverage)
{
    // A layer article keeps the receipt as its remaining layer; its running figures move as any
    // article's do.
    const int layer = AddArticle(0, 0, 0, 1, 1);
    // The figures go in as sum, price, quantity: 4.50 = 3 x 1.50. The flag before them is false
    // for a layer article and true for an average one.
    StockReceipt(Db(), QLatin1String(StockDocument::Bill), 7, false, 4.5, 1.5, 3, EncodeDate(2014, 5, 2),
                 layer, 11);
    auto rows = Db().ExecuteRows(
        QStringLiteral("SELECT DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, QUANTITY, PRICE, LSUM, "
                       "QUANTITYLEFT, LSUMLEFT, DATESAVED, DATECHANGED, LINEID FROM ARTICLES_IN"));
    ASSERT_EQ(rows.size(), 1u);
    // The document's date is the one passed in, the saved date comes from the test clock, and
    // DATECHANGED is still null on a new row.
    EXPECT_EQ(rows[0], (QVariantList{QStringLiteral("OA"), 7, QStringLiteral("2014-05-02"), 3.0, 1.5, 4.5,
                                     3.0, 4.5, QStringLiteral("2014-05-06"), QVariant(), 11}));
    EXPECT_DOUBLE_EQ(Article(layer).Quantity, 3);
    EXPECT_DOUBLE_EQ(Article(layer).Total, 4.5);
    EXPECT_DOUBLE_EQ(Article(layer).Price, 1.5);
    EXPECT_DOUBLE_EQ(Article(layer).LastPurchasePrice, 1.5);

    // An average article: 10 at 2.50 receives 5 worth 15.
    const int average = AddArticle(10, 2.5, 25, 2, 2);
    StockReceipt(Db(), QLatin1String(StockDocument::Receipt), 8, true, 15, 3, 5, StockDay, average, 1);
    TArticleRow a = Article(average);
    EXPECT_DOUBLE_EQ(a.Quantity, 15);
    EXPECT_DOUBLE_EQ(a.Total, 40);
    // The value grows by the receipt's sum, 25 + 15 = 40, and is divided by the new quantity 15.
    // The price of about 2.67 is kept unrounded, so comparing it with 2.67 would fail.
    EXPECT_DOUBLE_EQ(a.Price, 40.0 / 15);
    EXPECT_DOUBLE_EQ(a.LastPurchasePrice, 3);
    rows = Db().ExecuteRows(
        QStringLiteral("SELECT LSUM, QUANTITYLEFT, LSUMLEFT FROM ARTICLES_IN WHERE ARTICLEID = ?"),
        {average});
    // An average article's receipt is recorded with its sum but keeps no remaining layer, hence
    // the two zeros.
    EXPECT_EQ(rows[0], (QVariantList{15.0, 0.0, 0.0}));

    // A return of the whole stock leaves nothing to divide: quantity, price and value 0.
    const int five = AddArticle(5, 2, 10, 2, 2);
    StockReceipt(Db(), QLatin1String(StockDocument::Bill), 9, true, -10, 2, -5, StockDay, five, 1);
    a = Article(five);
    EXPECT_EQ(a.Quantity, 0);
    EXPECT_EQ(a.Price, 0);
    EXPECT_EQ(a.Total, 0);

    EXPECT_THROW(StockReceipt(Db(), QLatin1String(StockDocument::Bill), 9, true, 1, 1, 1, StockDay, 999, 1),
                 EDatabaseError);
    // The refused receipt must not leave a move row pointing at an article that does not exist.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES_IN WHERE ARTICLEID = 999")).toInt(),
        0);
}

TEST_F(StockMovesTest, ChangingAndRemovingALineMovesTheStock)
{
    // An invoice line issued 4 worth 10 from an article now holding 6 worth 15.
    const int id = AddArticle(6, 2.5, 15, 3);
    AddIssueRow(id, 20, 1, 4, 2.5, 10);
    AddIssueRow(id, 21, 1, 2, 2.5, 5);

    // Edited to 3 worth 7.50: one more comes back to stock.
    RemoveStockMoves(Db(), id, 20, QLatin1String(StockDocument::Invoice), false, 7.5, 2.5, 3, 10, 2.5, 4, 1,
                     false);
    // The old line is put back and the new one taken out: 6 + 4 - 3 = 7 and 15 + 10 - 7.50 =
    // 17.50, so the price is still 2.50. The call takes the new sum, price and quantity first,
    // then the old ones; the flag before them is false for issues and true for receipts.
    TArticleRow a = Article(id);
    EXPECT_DOUBLE_EQ(a.Quantity, 7);
    EXPECT_DOUBLE_EQ(a.Total, 17.5);
    EXPECT_DOUBLE_EQ(a.Price, 2.5);
    auto row = Db().ExecuteRows(
        QStringLiteral("SELECT QUANTITY, PRICE, LSUM, DATECHANGED FROM ARTICLES_OUT WHERE DOCUMENTID = 20"));
    EXPECT_EQ(row[0], (QVariantList{3.0, 2.5, 7.5, QStringLiteral("2014-05-06")}));

    // Edited to 0: the row stays with zeros; the document deleted: the other line's row goes.
    RemoveStockMoves(Db(), id, 20, QLatin1String(StockDocument::Invoice), false, 0, 0, 0, 7.5, 2.5, 3, 1,
                     false);
    row = Db().ExecuteRows(
        QStringLiteral("SELECT QUANTITY, PRICE, LSUM FROM ARTICLES_OUT WHERE DOCUMENTID = 20"));
    EXPECT_EQ(row[0], (QVariantList{0.0, 0.0, 0.0}));
    // The last argument tells a deleted document from an edited line: true removes the row, false
    // keeps it with its new figures.
    RemoveStockMoves(Db(), id, 21, QLatin1String(StockDocument::Invoice), false, 0, 0, 0, 5, 2.5, 2, 1, true);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES_OUT WHERE DOCUMENTID = 21")).toInt(),
        0);
    // Both remaining steps gave stock back: 7 + 3 + 2 = 12 and 17.50 + 7.50 + 5 = 30.
    a = Article(id);
    EXPECT_DOUBLE_EQ(a.Quantity, 12);
    EXPECT_DOUBLE_EQ(a.Total, 30);

    // An issue changed to take the whole stock at no value leaves no price; the value its moves do
    // not take out stays with the article.
    const int other = AddArticle(2, 2.5, 5, 3);
    // The old figures are all 0 and the new line takes 2 at sum 0, so the quantity falls to 2 - 2
    // = 0 while the value stays 5. With nothing to divide by, the price becomes 0.
    RemoveStockMoves(Db(), other, 30, QLatin1String(StockDocument::Issue), false, 0, 0, 2, 0, 0, 0, 1, false);
    a = Article(other);
    EXPECT_EQ(a.Quantity, 0);
    EXPECT_EQ(a.Price, 0);
    EXPECT_EQ(a.Total, 5);

    try {
        RemoveStockMoves(Db(), 999, 20, QLatin1String(StockDocument::Invoice), false, 0, 0, 0, 1, 1, 1, 1,
                         true);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Article 999 does not exist"));
    }
}

TEST_F(StockMovesTest, TheSumOfMovesCountsArchivesAndEqualPartialSums)
{
    // The article's own figures are 0, so whatever the sum returns must come from the move rows.
    const int id = AddArticle(0, 0, 0, 0);
    // The same receipt live and in the archive: both count. Issues count negative whatever their sign.
    for (const char* table : {"ARTICLES_IN", "ARTICLES_IN_ARCHIVE"})
        Db().Execute(
            QStringLiteral("INSERT INTO %1 (ARTICLEID, DOCUMENTTYPE, QUANTITY, LSUM) VALUES (?, 'OA', 5, 10)")
                .arg(QLatin1String(table)),
            {id});
    Db().Execute(
        QStringLiteral(
            "INSERT INTO ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, QUANTITY, LSUM) VALUES (?, 'MA', -2, 4)"),
        {id});
    Db().Execute(QStringLiteral("INSERT INTO ARTICLES_OUT_ARCHIVE (ARTICLEID, DOCUMENTTYPE, QUANTITY, LSUM) "
                                "VALUES (?, 'MA', 1, -2)"),
                 {id});
    // Quantity 5 + 5 - 2 - 1 = 7 and value 10 + 10 - 4 - 2 = 14. The live and archived receipts
    // give identical partial sums, which a plain SQL UNION would merge into one, giving 2 and 4
    // instead.
    const TArticleStock stock = SumArticleStockMoves(Db(), id);
    EXPECT_DOUBLE_EQ(stock.Quantity, 7);
    EXPECT_DOUBLE_EQ(stock.Value, 14);
    // An article without moves sums to 0 rather than failing on an SQL null.
    const TArticleStock none = SumArticleStockMoves(Db(), 999);
    EXPECT_EQ(none.Quantity, 0);
    EXPECT_EQ(none.Value, 0);
}

// The move row and the article commit together: whichever write fails, both stay as they were.
TEST_F(StockMovesTest, AFailingWriteLeavesArticlesAndMovesAsTheyWere)
{
    const int id = AddArticle(10, 2.5, 25, 3);
    AddIssueRow(id, 20, 1, 4, 2.5, 10);
    const std::function<void()> saves[] = {
        [&] { StockReceipt(Db(), QLatin1String(StockDocument::Bill), 7, true, 15, 3, 5, StockDay, id, 2); },
        [&] { StockReceipt(Db(), QLatin1String(StockDocument::Bill), 7, false, 15, 3, 5, StockDay, id, 2); },
        [&] {
            RemoveStockMoves(Db(), id, 20, QLatin1String(StockDocument::Invoice), false, 5, 2.5, 2, 10, 2.5,
                             4, 1, false);
        },
        [&] {
            RemoveStockMoves(Db(), id, 20, QLatin1String(StockDocument::Invoice), false, 0, 0, 0, 10, 2.5, 4,
                             1, true);
        },
        // Within a document's save: a later write of the save fails after the stock moves.
        [&] {
            // Here the stock functions run inside a transaction already open, so their own writes
            // must be undone with it when a later write fails.
            TTransaction save(Db());
            StockReceipt(Db(), QLatin1String(StockDocument::Bill), 7, true, 15, 3, 5, StockDay, id, 2);
            RemoveStockMoves(Db(), id, 20, QLatin1String(StockDocument::Invoice), false, 5, 2.5, 2, 10, 2.5,
                             4, 1, false);
            // Sets the value to itself: it is there to be a write that can fail after both stock
            // moves are done.
            Db().Execute(QStringLiteral("UPDATE USERSETTINGS SET VALUE = VALUE WHERE NAME = 'cppa'"));
            save.Commit();
        },
    };
    for (size_t s = 0; s < std::size(saves); ++s) {
        // Taken anew for each save, because the earlier ones succeeded in the end and left their
        // changes in the tables.
        const QStringList before = Snapshot();
        // Fails the first write, then the second, and so on until the save runs through. A save of
        // two writes fails at n = 1 and n = 2 and completes at n = 3, so each of its writes has
        // been the failing one once.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << "save " << s << ", write " << n);
            TDatabase::FailNthWriteForTests(n);
            try {
                saves[s]();
            } catch (const EEngineError& e) {
                EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
                EXPECT_EQ(Snapshot(), before);
                continue;
            }
            // Disarmed at once, or the pending failure could strike a write of the next save or
            // test.
            TDatabase::FailNthWriteForTests(0);
            // The finished save must change something, or the equal snapshots above would prove
            // nothing. Reaching n = 2 shows that at least one write was made to fail.
            EXPECT_NE(Snapshot(), before);
            EXPECT_GE(n, 2);
            break;
        }
    }
}

// Two workstations receiving into one average article at once: every receipt counts.
TEST_F(StockMovesTest, TwoConnectionsReceivingIntoOneArticleBothCount)
{
    constexpr int Receipts = 20;
    const int id = AddArticle(10, 2.5, 25, 3);
    const QString folder = company->Folder();
    std::atomic<int> errors = 0;
    // Holds both threads until each has its connection open, so that their receipts overlap
    // instead of running one after the other.
    std::latch ready(2);
    auto workstation = [&](int documentId, double quantity) {
        TDatabase db;
        db.OpenCompanyFolder(folder);
        ready.arrive_and_wait();
        for (int line = 1; line <= Receipts; ++line) {
            try {
                StockReceipt(db, QLatin1String(StockDocument::Receipt), documentId, true, quantity * 2, 2,
                             quantity, StockDay, id, line);
            } catch (const Exception&) {
                // Counted rather than rethrown: an exception leaving a thread's function would end
                // the whole test program.
                ++errors;
            }
        }
        db.Close();
    };
    std::thread a(workstation, 1, 1.0);
    std::thread b(workstation, 2, 3.0);
    // Both threads must have ended before the count and the article are read.
    a.join();
    b.join();
    EXPECT_EQ(errors, 0);
    const TArticleRow article = Article(id);
    // Each round adds 1 + 3 pieces worth 2 + 6, so 20 rounds give 10 + 80 = 90 pieces worth 25 +
    // 160 = 185. A receipt overwriting the other's figures would leave less here even with all 40
    // move rows present.
    EXPECT_DOUBLE_EQ(article.Quantity, 10 + Receipts * 4);
    EXPECT_DOUBLE_EQ(article.Total, 25 + Receipts * 8);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES_IN")).toInt(), 2 * Receipts);
}

} // namespace

namespace {

// Through the data module on its own connection; the articles' table shows the changes.
TEST_F(DataTest, StockMovesThroughTheDataModuleRefreshTheArticlesAfterTheCommit)
{
    data->OpenDatabase();
    if (!data->tblArticles->Active())
        data->tblArticles->Open();
    data->database->Execute(
        QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, METHODID, STOCKQUANTITY, STOCKPRICE, "
                       "STOCKTOTAL, LASTPURCHASEPRICE) VALUES ('B', 'B', 2, 10, 2.5, 25, 3)"));
    const int id = int(data->database->LastInsertId());
    // Reads what the open table holds, not the database, so a missing refresh shows up as the old
    // quantity.
    auto shown = [&] {
        EXPECT_TRUE(data->tblArticles->Locate(QStringLiteral("ID"), id));
        return data->tblArticles->FieldByName(QStringLiteral("STOCKQUANTITY"))->AsFloat();
    };
    // The article was inserted by SQL past the open table, which has to be refreshed by hand to
    // find it.
    data->tblArticles->Refresh();
    EXPECT_EQ(shown(), 10);
    {
        TTransaction save(data->database);
        data->StockReceipt(QLatin1String(StockDocument::Receipt), 1, true, 15, 3, 5, EncodeDate(2014, 5, 6),
                           id, 1);
        save.Commit();
    }
    // No Refresh is called here: the table has to follow the commit by itself.
    EXPECT_EQ(shown(), 15);
    // The receipt of 5 worth 15 becomes 2 worth 6, this time without a surrounding transaction: 15
    // - 5 + 2 = 12 pieces and 40 - 15 + 6 = 31 in value.
    data->RemoveStockMoves(id, 1, QLatin1String(StockDocument::Receipt), true, 6, 3, 2, 15, 3, 5, 1, false);
    EXPECT_EQ(shown(), 12);
    // 12 worth 31 after the change: two issued at the average price are worth 5.17.
    EXPECT_DOUBLE_EQ(data->StockIssue(id, 2, true).Sum, 5.17);
    // Only the receipt's 2 are counted; the opening 10 were written straight into the article and
    // have no move row.
    EXPECT_EQ(data->SumArticleStockMoves(id).Quantity, 2);
    // The other workstation sees the committed change.
    EXPECT_EQ(
        company->Db().ExecuteScalar(QStringLiteral("SELECT STOCKQUANTITY FROM ARTICLES WHERE ID = ?"), {id}),
        12.0);
}

} // namespace
