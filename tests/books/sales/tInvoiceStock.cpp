/*
 * Checks what saving or removing an invoice does to the stock: the article's quantity and value,
 * the issue moves, and the cost written back to the line. A test sets up an article, puts lines on
 * a stored invoice and, for lines from an earlier save, adds the issue they had made; then it runs
 * WriteInvoiceStock or RemoveInvoiceStock. New lines issue their quantity, old ones move the stock
 * by the difference from their original quantity, and deleted ones come in a list of their own,
 * since no working line is left for them. The last test calls the stock move directly from two
 * connections.
 */
#include "documents/sales/uInvoiceStock.h"
#include "app/uStockMoves.h"
#include "documents/sales/uInvoiceLines.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"
#include "tests/support/tInvoiceBooksFixture.h"
#include "tests/support/tRace.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

class InvoiceStockTest : public InvoiceBooksTest {
public:
    TInvoiceStockDocument Document(int invoice, TDateTime date = InvoiceBooksDay)
    {
        TInvoiceStockDocument d;
        d.InvoiceId = invoice;
        d.TransDate = date;
        d.Country = QStringLiteral("EE");
        d.EuroDate = EncodeDate(2011, 1, 1);
        return d;
    }
    // A new line. The price given is the cost the edit proposed, and the save may replace it.
    // StockSum is rounded to cents, as 3 × 3.333 = 9.999 becomes 10.
    static TInvoiceBooksLine StockLine(int article, double quantity, double price, double lsum = 100)
    {
        TInvoiceBooksLine l;
        l.ArticleId = article;
        l.TypeId = StockItemType;
        l.Quantity = quantity;
        l.Price = 10;
        l.LSum = lsum;
        l.StockPrice = price;
        l.StockSum = double(Round(quantity * price * 100)) / 100;
        return l;
    }
    // A line that an earlier save has already issued. OriginalQuantity is what left the stock then
    // and quantity is what the line says now, so 5 and 3 mean that 2 must come back. It does not
    // create the old move; StoredIssue does that.
    static TInvoiceBooksLine OldLine(int article, double quantity, double price, double originalQuantity)
    {
        TInvoiceBooksLine l = StockLine(article, quantity, price);
        l.Old = true;
        l.OriginalQuantity = originalQuantity;
        l.OriginalPrice = price;
        l.OriginalTotal = double(Round(originalQuantity * price * 100)) / 100;
        return l;
    }
    QString ArticleText(int article)
    {
        return RowsAsText(
                   Db(),
                   QStringLiteral("select STOCKQUANTITY, STOCKTOTAL, STOCKPRICE from ARTICLES where ID = ?"),
                   {article})
            .join(QLatin1Char(';'));
    }
    QStringList Moves(int article)
    {
        return RowsAsText(
            Db(),
            QStringLiteral("select DOCUMENTDATE, QUANTITY, PRICE, LSUM, LINEID from ARTICLES_OUT where "
                           "ARTICLEID = ? order by Autoinc"),
            {article});
    }
    // Reads the line's cost from the books and from the working copy and reports a difference
    // itself, so each caller also checks that the two agree. The stored text is the one returned.
    QString LineCost(int invoice, int firstId)
    {
        const QString stored =
            RowsAsText(Db(),
                       QStringLiteral("select itemstockprice, itemstocksum, dSALESPROFIT from "
                                      "INVOICEDETAILS where INVOICEID = ? and FIRSTID = ?"),
                       {invoice, firstId})
                .join(QLatin1Char(';'));
        const QString working =
            RowsAsText(Db(),
                       QStringLiteral("select itemstockprice, itemstocksum, dSALESPROFIT from "
                                      "memory.MINVOICEDETAILS where FIRSTID = ?"),
                       {firstId})
                .join(QLatin1Char(';'));
        EXPECT_EQ(stored, working);
        return stored;
    }
};

// The moves of one save, case by case: what the article holds afterwards, its moves, and the cost the
// line ends with (stored and working alike).
TEST_P(InvoiceStockTest, NewOldZeroAndDeletedLinesMoveTheStockOnce)
{
    struct Case {
        const char* Name;
        double Stock, Total, LastPrice; // the article before
        // Arranges the line or the old move for a case. It sets line to the lasting id, which is
        // known only at run time, and returns the deleted lines that go to the save.
        std::function<std::vector<TDeletedStockLine>(InvoiceStockTest&, int invoice, int article, int& line)>
            Make;
        QString Article;   // STOCKQUANTITY;STOCKTOTAL;STOCKPRICE after
        QStringList Moves; // DOCUMENTDATE|QUANTITY|PRICE|LSUM|LINEID, LINEID written as "L"
        QString Cost;      // itemstockprice;itemstocksum;dSALESPROFIT of the line, empty: not checked
    };
    const auto newLine = [](double q, double price) {
        return [q, price](InvoiceStockTest& t, int invoice, int article, int& line) {
            line = t.AddLine(invoice, StockLine(article, q, price));
            return std::vector<TDeletedStockLine>{};
        };
    };
    // The stock pays for a line if it holds enough and its value is not negative; otherwise the
    // last purchase price does: 2 × 7 = 14, so 10 − 14 = −4. Taking the last pieces takes the
    // whole value, 21 and not 2 × 10, so no value stays on an empty article. The profit is 100
    // less the new cost, 86 or 79, and stays null where the line keeps the cost it came with.
    const std::vector<Case> cases = {
        {"a new line issues from stock",
         5,
         50,
         7,
         newLine(2, 10),
         "3|30|10",
         {"2014-05-06|2|10|20|L"},
         "10|20|<null>"},
        {"stock short of the line: last purchase price",
         1,
         10,
         7,
         newLine(2, 10),
         "-1|-4|4",
         {"2014-05-06|2|7|14|L"},
         "7|14|86"},
        {"stock just short (1.999 of 2)",
         1.999,
         20,
         7,
         newLine(2, 10),
         "-0.001|6|6000",
         {"2014-05-06|2|7|14|L"},
         "7|14|86"},
        {"negative stock value: last purchase price",
         5,
         -4,
         7,
         newLine(2, 10),
         "3|-18|6",
         {"2014-05-06|2|7|14|L"},
         "7|14|86"},
        {"the line takes the last of the stock and its value",
         2,
         21,
         7,
         newLine(2, 10),
         "0|0|0",
         {"2014-05-06|2|10.5|21|L"},
         "10.5|21|79"},
        {"an old line changed 5 -> 3 gives 2 back",
         10,
         60,
         7,
         [](InvoiceStockTest& t, int invoice, int article, int& line) {
             line = t.AddLine(invoice, OldLine(article, 3, 6, 5));
             t.StoredIssue(invoice, article, line, 5, 6, 30);
             return std::vector<TDeletedStockLine>{};
         },
         "12|72|6",
         {"2014-05-06|3|6|18|L"},
         ""},
        {"an old line unchanged: no article change, the move's date follows",
         10,
         60,
         7,
         [](InvoiceStockTest& t, int invoice, int article, int& line) {
             line = t.AddLine(invoice, OldLine(article, 5, 6, 5));
             t.StoredIssue(invoice, article, line, 5, 6, 30);
             return std::vector<TDeletedStockLine>{};
         },
         "10|60|6",
         {"2014-05-06|5|6|30|L"},
         ""},
        {"an old line set to 0 is reversed once and its move kept with zeros",
         10,
         60,
         7,
         [](InvoiceStockTest& t, int invoice, int article, int& line) {
             line = t.AddLine(invoice, OldLine(article, 0, 6, 5));
             t.StoredIssue(invoice, article, line, 5, 6, 30);
             return std::vector<TDeletedStockLine>{};
         },
         "15|90|6",
         {"2014-05-06|0|0|0|L"},
         ""},
        {"a deleted old line gives its goods back and its move goes",
         10,
         60,
         7,
         [](InvoiceStockTest& t, int invoice, int article, int& line) {
             line = 777;
             t.StoredIssue(invoice, article, line, 4, 6, 24);
             return std::vector<TDeletedStockLine>{{article, line, 4, 6, 24}};
         },
         "14|84|6",
         {},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own article and invoice, but the working table is shared, and a line
        // left there would be issued again with the next invoice.
        Db().Execute(QStringLiteral("delete from memory.MINVOICEDETAILS"));
        const int article = StockArticle(c.Stock, c.Total, c.LastPrice);
        const int invoice = StoredInvoice();
        int line = 0;
        const std::vector<TDeletedStockLine> deleted = c.Make(*this, invoice, article, line);
        InUnit([&] { WriteInvoiceStock(Db(), Document(invoice), deleted); });
        EXPECT_EQ(ArticleText(article), c.Article);
        QStringList moves = c.Moves;
        // The expected moves hold the letter L where the line id belongs. It is replaced in a
        // copy, as the case itself is const.
        moves.replaceInStrings(QStringLiteral("|L"), QStringLiteral("|%1").arg(line));
        EXPECT_EQ(Moves(article), moves);
        if (!c.Cost.isEmpty()) {
            EXPECT_EQ(LineCost(invoice, line), c.Cost);
        }
    }
}

TEST_P(InvoiceStockTest, TwoNewLinesOfOneArticleAreCheckedAgainstWhatTheInvoiceIssuesOfIt)
{
    // 3 in stock: the document issues 4, so both lines are costed at the last purchase price.
    const int article = StockArticle(3, 30, 8);
    const int invoice = StoredInvoice();
    const int a = AddLine(invoice, StockLine(article, 2, 10));
    const int b = AddLine(invoice, StockLine(article, 2, 10));
    InUnit([&] { WriteInvoiceStock(Db(), Document(invoice), {}); });
    EXPECT_EQ(LineCost(invoice, a), QStringLiteral("8|16|84"));
    EXPECT_EQ(LineCost(invoice, b), QStringLiteral("8|16|84"));
    EXPECT_EQ(ArticleText(article), QStringLiteral("-1|-2|2"));
}

TEST_P(InvoiceStockTest, ANegativeStockQuantityIsRefusedAndNothingMoves)
{
    const int article = StockArticle(10, 60, 7);
    const int invoice = StoredInvoice();
    AddLine(invoice, StockLine(article, 1, 6));
    // The quantity did not change, −3 before and now, and it is refused all the same. The valid
    // line is added first, so a refusal that came after its issue would show in the snapshot
    // unless that was undone.
    TInvoiceBooksLine credit = OldLine(article, -3, 6, -3);
    credit.Description = QStringLiteral("Returned");
    AddLine(invoice, credit);
    const QStringList before = Snapshot();
    try {
        InUnit([&] { WriteInvoiceStock(Db(), Document(invoice), {}); });
        ADD_FAILURE() << "not refused";
    } catch (const EInvoiceRefused& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("(Returned)"))) << e.what();
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_P(InvoiceStockTest, AMissingArticleEndsTheSave)
{
    const int invoice = StoredInvoice();
    // No article has this number. The save ends with a database error and not with the refusal
    // that a user's input gets.
    AddLine(invoice, StockLine(9999, 1, 6));
    const QStringList before = Snapshot();
    EXPECT_THROW(InUnit([&] { WriteInvoiceStock(Db(), Document(invoice), {}); }), EDatabaseError);
    EXPECT_EQ(Snapshot(), before);
}

// New, changed, zeroed and deleted lines in one save; each write failing in turn leaves everything as
// it was, and the save then returns the deleted line's goods once.
TEST_P(InvoiceStockTest, EachWriteFailingLeavesTheStockAsItWas)
{
    const int article = StockArticle(20, 120, 7);
    const int invoice = StoredInvoice();
    AddLine(invoice, StockLine(article, 2, 6));
    const int changed = AddLine(invoice, OldLine(article, 3, 6, 5));
    StoredIssue(invoice, article, changed, 5, 6, 30);
    const int zeroed = AddLine(invoice, OldLine(article, 0, 6, 1));
    StoredIssue(invoice, article, zeroed, 1, 6, 6);
    StoredIssue(invoice, article, 777, 4, 6, 24);
    const std::vector<TDeletedStockLine> deleted{{article, 777, 4, 6, 24}};
    EXPECT_GT(EachWriteFailing([&] { WriteInvoiceStock(Db(), Document(invoice), deleted); }), 5);
    // 20 − 2 + 2 + 1 + 4.
    EXPECT_EQ(ArticleText(article), QStringLiteral("25|150|6"));
}

TEST_P(InvoiceStockTest, RemovingAnInvoicesStockReturnsEveryStockLineOnce)
{
    const int article = StockArticle(10, 60, 7);
    const int invoice = StoredInvoice();
    const int a = AddLine(invoice, StockLine(article, 2, 6));
    StoredIssue(invoice, article, a, 2, 6, 12);
    TInvoiceBooksLine incomplete = StockLine(article, 3, 6);
    incomplete.Incomplete = QStringLiteral("X");
    const int b = AddLine(invoice, incomplete);
    // The move of the incomplete line has quantity 0 but a sum of 18, which is why its removal
    // gives back value without pieces.
    StoredIssue(invoice, article, b, 0, 6, 18);
    TInvoiceBooksLine serviceLine;
    serviceLine.ArticleId = service;
    serviceLine.Quantity = 5;
    AddLine(invoice, serviceLine);
    InUnit([&] { RemoveInvoiceStock(Db(), invoice); });
    // The complete line gives 2 and 12 back, the incomplete one its value only.
    EXPECT_EQ(ArticleText(article), QStringLiteral("12|90|7.5"));
    EXPECT_TRUE(Moves(article).isEmpty());
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select STOCKQUANTITY from ARTICLES where ID = ?"), {service})
                  .toDouble(),
              0);
}

// Two workstations issuing one article at once, under the claims of different documents: every issue
// counts in the article's stock.
TEST_P(InvoiceStockTest, IssuesAtOnceAllCount)
{
    const int article = StockArticle(100, 1000, 7);
    const int invoice = StoredInvoice();
    const TNumbersTaken taken =
        TakeNumbersAtOnce([this](TDatabase& db) { company->Connect(db); }, 10,
                          [&](TDatabase& db, int w) -> std::optional<int> {
                              TTransaction unit(db);
                              // The two workers claim different tables, so neither waits for the
                              // other's claim. That every issue counts therefore depends on
                              // StockIssueMove itself: if it read the quantity and wrote back a
                              // computed one, an issue made in between could be lost.
                              db.ClaimWrites(w == 0 ? QStringLiteral("INVOICES") : QStringLiteral("BILLS"));
                              TStockIssueLine line;
                              line.DocumentType = QLatin1String(StockDocument::Invoice);
                              line.DocumentId = invoice;
                              line.DocumentDate = InvoiceBooksDay;
                              line.ArticleId = article;
                              line.LineId = 1;
                              line.Quantity = 1;
                              line.Price = 10;
                              line.Sum = 10;
                              StockIssueMove(db, line);
                              // The article and the move become permanent together here, one
                              // transaction per issue. The number returned afterwards is not
                              // checked.
                              unit.Commit();
                              return 1;
                          });
    EXPECT_EQ(taken.Errors, 0);
    // Two workers with ten issues each take 20 pieces at 10: 100 − 20 = 80 and 1000 − 200 = 800.
    // One lost update would leave 81 or more, even with all 20 moves present.
    EXPECT_EQ(ArticleText(article), QStringLiteral("80|800|10"));
    EXPECT_EQ(Moves(article).size(), 20);
}

INSTANTIATE_TEST_SUITE_P(Engines, InvoiceStockTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
