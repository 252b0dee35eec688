/*
 * Checks how inventory documents are priced, saved, edited and deleted. The pricing functions run
 * first on plain values against a fake stock; the later tests run on a real company, once for the
 * file engine and once for the server engine. There a document is built in the memory.* working
 * tables, saved through SaveInventory, and read back from the stored tables as rows of text. A
 * stored document has to go through Edit() first, which takes the lock and loads the working
 * copies. Refused or failed saves are judged by comparing snapshots of the books before and after,
 * and ExpectBooksAgree() holds the running stock figures against the moves.
 */
#include "inventory/uInventorySave.h"
#include "app/uEditLocks.h"
#include "app/uSettings.h"
#include "app/uStockMoves.h"
#include "inventory/uInventoryDocument.h"
#include "inventory/uStockTables.h"
#include "ledger/uJournalSave.h"
#include "ledger/uProjectSplits.h"
#include "ledger/uWriteClaims.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "tests/support/tRace.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>

namespace {

// Lies inside the 2014 period that SetUp() makes sure of; a date in an inactive period is refused,
// as the closed year case shows.
const TDateTime InventorySaveDay = EncodeDate(2014, 5, 6);
// Used both for the lock Edit() takes and for the user in the save context. The two must agree,
// since a save whose lock carries another user is refused.
const QString InventorySaveUser = QStringLiteral("anna");

// A memo's price as the company's format writes it.
QString InventorySaveMoney(double value)
{
    // The part after the semicolon formats negative values. Expected memos are built through this
    // function so that a test need not spell out separators and padding.
    return FormatFloat(QStringLiteral("# ### ##0.00;-# ### ##0.00"), value);
}

// ---- Issue pricing on plain values ----

// The stock the fake StockIssue prices from: item 10 has 10 units at 2.5 (last purchase 3), item 20
// 5 units at 3 (last purchase 3.5).
TStockIssue InventorySaveFakeIssue(int article, double q, bool average)
{
    // Leaves before the stock is looked at: an item without average costing, or a quantity that
    // rounds to 0, gets a default result.
    if (!average || RoundQuantity(q) == 0)
        return {};
    // Any article other than 10 gets item 20's figures, so a line of item 40 would also be priced
    // from 5 units at 3.
    const double stock = article == 10 ? 10 : 5, price = article == 10 ? 2.5 : 3,
                 last = article == 10 ? 3 : 3.5;
    // The comparison is strict, so taking exactly the stock keeps the average price: 10 against 10
    // gives 2.5, 12 against 10 gives 3. A negative quantity is never above the stock and so gets
    // the average price too.
    const double p = stock < RoundQuantity(q) ? last : price;
    // The amount comes out positive whatever the sign of q: -2 of item 20 gives 6. The material
    // case expects -6, so the sign has to be put back by the pricing code under test.
    return {p, RoundMoney(p * std::fabs(q))};
}

// The defaults describe a new, complete line of an average stock item. A stored line also passes
// the quantity and price it was stored with, which lets a case tell an old issue from a new one.
TInventoryPricingLine PricingLine(int id, int article, double quantity, bool stored = false,
                                  double originalQ = 0, double originalPrice = 0, bool incomplete = false)
{
    TInventoryPricingLine l;
    l.Id = id;
    l.ArticleId = article;
    l.Quantity = quantity;
    l.ArticleType = ArticleType::Inventory;
    l.Average = true;
    l.Stored = stored;
    l.OriginalQuantity = originalQ;
    l.OriginalPrice = originalPrice;
    l.Incomplete = incomplete;
    return l;
}

TEST(InventorySavePricing, IssueLinesArePricedFromTheStock)
{
    using namespace InventoryType;
    // Built outside the table because PricingLine() makes average stock items; the two fields that
    // differ are overwritten here.
    TInventoryPricingLine service = PricingLine(1, 30, 2);
    service.Average = false;
    service.ArticleType = ArticleType::Service;
    struct Case {
        const char* Name;
        int Type;
        std::vector<TInventoryPricingLine> Lines;
        int Edited;
        // Holds just the lines that must come back priced. A line missing here must not be
        // returned, as the sizes are compared too; an empty list means that nothing is priced.
        std::vector<TInventoryPricedLine> Expected; // Id, Price, Amount, Settled
    } cases[] = {
        {"2.5 x 4", Out, {PricingLine(1, 10, 4)}, 1, {{1, 2.5, 10, true}}},
        {"at the stock: 10 against 10", Out, {PricingLine(1, 10, 10)}, 1, {{1, 2.5, 25, true}}},
        {"12 against 10: the last purchase price", Out, {PricingLine(1, 10, 12)}, 1, {{1, 3, 36, true}}},
        {"a material, -2 x 3",
         Production,
         {PricingLine(1, 40, 1), PricingLine(2, 20, -2)},
         2,
         {{2, 3, -6, true}}},
        {"a stored average line 5 -> 7 keeps its price",
         Out,
         {PricingLine(1, 10, 7, true, 5, 2.8)},
         1,
         {{1, 2.8, 19.6, true}}},
        {"the net issue counts: stored 8, now 9, one more from the stock",
         Out,
         {PricingLine(1, 10, 8, true, 8, 2.9), PricingLine(2, 10, 1)},
         2,
         {{2, 2.9, 2.9, true}}},
        {"a sibling's price 4.20",
         Out,
         {PricingLine(1, 10, 1, true, 1, 4.2), PricingLine(2, 10, 2)},
         2,
         {{2, 4.2, 8.4, true}}},
        {"a sibling priced 0 gives none",
         Out,
         {PricingLine(1, 10, 1, true, 1, 0), PricingLine(2, 10, 2)},
         2,
         {{2, 2.5, 5, true}}},
        {"two incomplete lines follow the edited one",
         Out,
         {PricingLine(1, 10, 2), PricingLine(2, 20, 1, false, 0, 0, true),
          PricingLine(3, 10, 1, false, 0, 0, true), PricingLine(4, 10, 1, false, 0, 0, true)},
         1,
         {{1, 2.5, 5, true}, {3, 2.5, 2.5, true}, {4, 2.5, 2.5, true}}},
        {"a service is priced 0", Out, {service}, 1, {{1, 0, 0, true}}},
        {"the half cent: 3 x 0.335",
         Out,
         {PricingLine(1, 10, 3, true, 1, 0.335)},
         1,
         {{1, 0.335, 1.01, true}}},
        {"a produced item is no issue", Production, {PricingLine(1, 10, 1)}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto priced = PriceInventoryIssue(
            c.Lines, c.Edited, c.Type, TInventoryPricingEvent::ArticleChosen, InventorySaveFakeIssue);
        // Fatal on purpose: the loop below indexes Expected by the position in priced and would
        // read past its end if more lines came back.
        ASSERT_EQ(priced.size(), c.Expected.size());
        for (size_t k = 0; k < priced.size(); ++k) {
            EXPECT_EQ(priced[k].Id, c.Expected[k].Id);
            EXPECT_DOUBLE_EQ(priced[k].Price, c.Expected[k].Price);
            EXPECT_DOUBLE_EQ(priced[k].Amount, c.Expected[k].Amount);
            EXPECT_EQ(priced[k].Settled, c.Expected[k].Settled);
        }
    }
    // A quantity change leaves a settled line as it is marked; an incomplete one is settled.
    const auto changed = PriceInventoryIssue({PricingLine(1, 10, 4)}, 1, Out,
                                             TInventoryPricingEvent::QuantityChanged, InventorySaveFakeIssue);
    // The line is neither stored nor incomplete, so this shows the difference the event makes: the
    // cases above with ArticleChosen expect Settled to be true.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_FALSE(changed.front().Settled);
    // After an incomplete line was deleted the others of its item are priced for the net issue.
    const auto after = PriceInventoryAfterDelete(
        {PricingLine(1, 10, 11, false, 0, 0, true), PricingLine(2, 20, 1, false, 0, 0, true)}, 10, Out,
        InventorySaveFakeIssue);
    // Item 20's line is incomplete as well but is not the deleted item, so one line comes back.
    // Its 11 units are more than the 10 in stock, which gives the last purchase price: 11 x 3 =
    // 33.
    ASSERT_EQ(after.size(), 1u);
    EXPECT_DOUBLE_EQ(after.front().Price, 3);
    EXPECT_DOUBLE_EQ(after.front().Amount, 33);
}

TEST(InventorySavePricing, SplitAmountSigns)
{
    using namespace InventoryType;
    struct {
        int Type;
        double Quantity, Amount, Projects, Costs;
    } cases[] = {
        {Out, 2, 120, -120, 120},     {In, 1, 50, 50, -50},           {BeginningBalance, 1, 50, 50, -50},
        {Production, 1, 30, 30, -30}, {Production, -2, -20, -20, 20}, {Out, 0, 0, 0, 0},
        {In, 1, 0.005, 0.01, -0.01},
    };
    for (const auto& c : cases) {
        // The cases have no names, so the type and quantity identify a failing one.
        SCOPED_TRACE(testing::Message() << c.Type << " " << c.Quantity);
        // The last argument chooses the side: true asks for the projects' amount, false for the
        // cost centres'.
        EXPECT_DOUBLE_EQ(InventorySplitAmount(c.Type, c.Quantity, c.Amount, true), c.Projects);
        EXPECT_DOUBLE_EQ(InventorySplitAmount(c.Type, c.Quantity, c.Amount, false), c.Costs);
    }
}

// ---- On both engines ----

class InventorySaveTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip or fatal failure in the base SetUp() just returns from that function, so it has
        // to be asked for here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A year gets a period only when none covers its first of June, so a period the company
        // already has is not doubled. 2015 is needed by the test that moves a document into the
        // next year.
        for (const char* year : {"2014", "2015"})
            if (Db().ExecuteScalar(
                        QStringLiteral("select COUNT(*) from PERIODS where START <= ? and FINISH >= ?"),
                        {QStringLiteral("%1-06-01").arg(QLatin1String(year)),
                         QStringLiteral("%1-06-01").arg(QLatin1String(year))})
                    .toInt() == 0)
                Db().Execute(
                    QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE) values (?, ?, ?, 1)"),
                    {QLatin1String(year), QStringLiteral("%1-01-01").arg(QLatin1String(year)),
                     QStringLiteral("%1-12-31").arg(QLatin1String(year))});
        // The accounts come before the items because Article() writes the ids held in cost and
        // stock into each item it creates; with the order reversed the items would point at
        // account 0.
        stock = Account(QStringLiteral("IS1"));
        cost = Account(QStringLiteral("IC1"));
        average = Article(QStringLiteral("AVG"), ArticleType::Inventory, ArticleMethod::Average);
        other = Article(QStringLiteral("AV2"), ArticleType::Inventory, ArticleMethod::Average);
        fifo = Article(QStringLiteral("FIFO"), ArticleType::Inventory, ArticleMethod::Fifo);
        service = Article(QStringLiteral("SRV"), ArticleType::Service, ArticleMethod::NotStocked);
        // The id becomes the base currency of the save context. It would be 0 if the company had
        // no EUR row, as toInt() of an empty value gives 0.
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        context.User = InventorySaveUser;
        context.BaseCurrencyId = eur;
    }
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        // The id must be read straight after the insert on the same connection, before another
        // insert replaces it.
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    int Account(const QString& code)
    {
        return Insert(
            QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) values (?, ?, 3, 0)"),
            {code, code});
    }
    // The item starts with no stock, no value and a last purchase price of 0, so later figures
    // come from the saves and updates a test makes. Its cost account is cost, while the loss and
    // profit accounts are both stock. The name is the code plus " name", which shows up in memos
    // such as "AVG name".
    int Article(const QString& code, int type, int method)
    {
        return Insert(
            QStringLiteral("insert into ARTICLES (CODE, NAME, UNIT, TYPEID, METHODID, COSTACCOUNTID, "
                           "LOSSACCOUNTID, PROFITACCOUNTID, ACTIVEIN, STOCKQUANTITY, STOCKPRICE, "
                           "STOCKTOTAL, LASTPURCHASEPRICE) values (?, ?, 'pcs', ?, ?, ?, ?, ?, 2, 0, 0, "
                           "0, 0)"),
            {code, code + QStringLiteral(" name"), type, method, cost, stock, stock});
    }

    // A new document in the working copies with its lines: (item, quantity, price); the first
    // working line is used for the first of them.
    struct L {
        int Article;
        double Quantity;
        double Price;
        // Left empty, the line keeps the description it has after the item was applied.
        QString Description = {};
    };
    // Fills the working copies but stores nothing in the books. The document number is N1 unless a
    // test changes it, and the message that names a stored document relies on that.
    void NewDocument(TDatabase& db, int type, const std::vector<L>& lines, TDateTime date = InventorySaveDay)
    {
        int id = NewInventoryWorkingDocument(db, type, date, QStringLiteral("N1"));
        bool first = true;
        for (const L& l : lines) {
            // The new working document already has one line, whose id is returned, so lines are
            // appended from the second entry on. The position comes from the distance between
            // addresses: the second entry is 1 from the front, plus 1 gives 2. This holds only
            // while l is a reference into the vector.
            if (!first)
                id = AppendInventoryWorkingLine(db, int(&l - &lines.front()) + 1);
            first = false;
            SetLine(db, id, l);
        }
    }
    // The order counts. The quantity is set before the item is applied, and the price and amount
    // come last, so that the test's price stands whatever applying the item put there. The amount
    // is computed from the two, so a test that needs a mismatch has to update the table itself.
    void SetLine(TDatabase& db, int id, const L& l)
    {
        db.Execute(QStringLiteral("update memory.MINVENTORYDETAILS set QUANTITY = ? where ID = ?"),
                   {l.Quantity, id});
        // A failed assertion leaves just this function; the caller carries on with the next line,
        // although the test is already marked as failed.
        ASSERT_TRUE(ApplyInventoryArticle(db, id, l.Article).Refusal.isEmpty());
        db.Execute(QStringLiteral("update memory.MINVENTORYDETAILS set PRICE = ?, LSUM = ? where ID = ?"),
                   {l.Price, InventoryLineAmount(l.Quantity, l.Price), id});
        if (!l.Description.isEmpty())
            db.Execute(QStringLiteral("update memory.MINVENTORYDETAILS set DESCRIPTION = ? where ID = ?"),
                       {l.Description, id});
    }
    TInventorySaveResult Save(TDatabase& db) { return SaveInventory(db, context); }
    TInventorySaveResult Save() { return Save(Db()); }
    // Builds and saves a new document in one step and returns its stored id. The check is not
    // fatal because a fatal assertion cannot be used in a function that returns a value.
    int Saved(int type, const std::vector<L>& lines, TDateTime date = InventorySaveDay)
    {
        NewDocument(Db(), type, lines, date);
        const TInventorySaveResult r = Save();
        EXPECT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('|')).toStdString();
        return r.DocumentId;
    }
    // The stored document into the working copies under this user's lock.
    void Edit(int id)
    {
        // Clears the locks of all users, so a document can be opened again although an earlier
        // Edit() or another test step left a lock behind.
        Db().Execute(QStringLiteral("delete from INUSE"));
        TEditLocks locks(&Db());
        // The lock is taken before the document is copied, so the copy is made by the user who
        // holds it. A save of this copy is checked against that lock.
        ASSERT_TRUE(locks.Take(QLatin1String(LockKind::Inventory), id, InventorySaveUser));
        ASSERT_TRUE(CopyInventoryToWorking(Db(), id).Found);
        // Gives the save the date the document had when editing began, which a test may then
        // change in the working copy.
        context.EditStartDate = StoredDayOf(id);
    }
    TDateTime StoredDayOf(int id)
    {
        // Stays 0 when the document does not exist or its date cannot be read. The first ten
        // characters are the yyyy-mm-dd part, so a time after it does not matter.
        TDateTime day = 0;
        TryIsoTextToDateTime(
            Db().ExecuteScalar(QStringLiteral("select DATE from INVENTORY where ID = ?"), {id})
                .toString()
                .left(10),
            day);
        return day;
    }
    // Looks the line up by its line number, not by counting rows, and gives 0 when no line has
    // that number. Numbers may have gaps: after a blank middle line is dropped, 1 and 3 remain.
    int WorkingLine(int position)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select ID from memory.MINVENTORYDETAILS where HIDENLINENO = ?"),
                           {position})
            .toInt();
    }
    // One text row in the order quantity, value, unit price: "6|15|2.5" is 6 units worth 15 at
    // 2.5.
    QStringList Item(int id)
    {
        return RowsAsText(
            Db(), QStringLiteral("select STOCKQUANTITY, STOCKTOTAL, STOCKPRICE from ARTICLES where ID = ?"),
            {id});
    }
    // A snapshot of what a save or delete may write, compared as text before and after. It takes
    // in the user settings, which hold the document counters, and the locks, so a refused save
    // that used up a number or dropped its lock would show. The rows are sorted where there can be
    // several, so equal books give equal lists.
    QStringList Books()
    {
        QStringList all;
        for (const char* sql :
             {"select * from INVENTORY order by ID", "select * from INVENTORYDETAILS order by ID",
              "select * from ARTICLES_IN order by ARTICLEID, DOCUMENTID, LINEID",
              "select * from ARTICLES_OUT order by ARTICLEID, DOCUMENTID, LINEID",
              "select ID, STOCKQUANTITY, STOCKTOTAL, STOCKPRICE from ARTICLES order by ID",
              "select * from BATCHES order by ID", "select * from ENTRIES order by ID",
              "select * from SPROJECTS order by ID", "select * from SEXPENSES order by ID",
              "select NAME, VALUE from USERSETTINGS order by NAME",
              "select TUNNUS, ARVE_ID, USER_ID, TIMEOUT from INUSE"})
            all << RowsAsText(Db(), QLatin1String(sql));
        return all;
    }
    // The counterpart of Books() for the working copies: a refused save must leave the document
    // and its split rows as the user typed them.
    QStringList Working()
    {
        // The split tables are created on demand, and the last query below would fail without
        // them.
        EnsureSplitMemoryTables(Db(), true);
        QStringList all;
        for (const char* sql :
             {"select * from memory.MINVENTORY", "select * from memory.MINVENTORYDETAILS order by ID",
              "select MODULEID, DETAILID, GROUPID, PERCENT, SUMMA from memory.SAVEPROJECTS order by ID"})
            all << RowsAsText(Db(), QLatin1String(sql));
        return all;
    }
    // Every transaction balances; every stock item's running figures agree with its moves, whatever
    // its method.
    void ExpectBooksAgree()
    {
        // Debit and credit are compared in whole cents, so tiny binary differences in the sums do
        // not count as an imbalance.
        for (const QVariantList& r : Db().ExecuteRows(QStringLiteral(
                 "select BATCHID, SUM(DEBIT), SUM(CREDIT) from ENTRIES group by BATCHID order by BATCHID")))
            EXPECT_EQ(MoneyCents(r[1].toDouble()), MoneyCents(r[2].toDouble())) << "batch " << r[0].toInt();
        for (const QVariantList& r :
             Db().ExecuteRows(QStringLiteral("select ID from ARTICLES where TYPEID = 1 order by ID"))) {
            const int item = r[0].toInt();
            // The moves are summed anew and held against the figures kept on the item. A test that
            // alters STOCKTOTAL by hand must therefore alter a move by the same amount.
            const TArticleStock moves = SumArticleStockMoves(Db(), item);
            const auto a = Db().ExecuteRows(
                QStringLiteral("select STOCKQUANTITY, STOCKTOTAL from ARTICLES where ID = ?"), {item});
            EXPECT_DOUBLE_EQ(RoundQuantity(a.front()[0].toDouble()), RoundQuantity(moves.Quantity)) << item;
            EXPECT_EQ(MoneyCents(a.front()[1].toDouble()), MoneyCents(moves.Value)) << item;
        }
    }
    // The rows read number, account, debit, credit, division, memo. They are found through the
    // batch the document points at now, so a transaction rewritten by a later save is followed.
    QStringList Entries(int documentId)
    {
        return RowsAsText(
            Db(),
            QStringLiteral("select e.NR, e.ACCOUNTID, e.DEBIT, e.CREDIT, e.DIVISIONID, e.MEMO from ENTRIES e "
                           "join INVENTORY i on i.BATCHID = e.BATCHID where i.ID = ? order by e.NR"),
            {documentId});
    }
    // Stock bought in: 10 units of the average item at 2.5 and 5 of the other at 3.
    int Stocked() { return Saved(InventoryType::BeginningBalance, {{average, 10, 2.5}, {other, 5, 3}}); }

    // Row ids filled in by SetUp(). The test framework builds a new fixture object for each test,
    // so nothing carries over from one test to the next.
    int stock = 0, cost = 0, average = 0, other = 0, fifo = 0, service = 0, eur = 0;
    // Passed to the saves made through Save(). Edit() updates its start date, and the counter test
    // sets its proposed number.
    TInventorySaveContext context;
};

// Out: the issue takes the stock at its average price, the transaction debits the cost account and
// credits the stock account; a one-line group's memo tells what moved.
TEST_P(InventorySaveTest, AnOutDocumentMovesTheStockAndPostsItsCost)
{
    Stocked();
    const int out = Saved(InventoryType::Out, {{average, 4, 2.5, QStringLiteral("Screw")}});
    // 10 units worth 25 less 4 x 2.5 = 10 leaves 6 units worth 15.
    EXPECT_EQ(Item(average), QStringList{QStringLiteral("6|15|2.5")});
    EXPECT_EQ(RowsAsText(
                  Db(), QStringLiteral("select QUANTITY, PRICE, LSUM from ARTICLES_OUT where DOCUMENTID = ?"),
                  {out}),
              QStringList{QStringLiteral("4|2.5|10")});
    // The cost account is debited 10 and the stock account credited 10, both with the same memo.
    // The text uses the line's description, not the item's name, and its "tk" does not come from
    // the item's unit, which is 'pcs'.
    EXPECT_EQ(Entries(out),
              (QStringList{
                  QStringLiteral("1|%1|10|0|1|Screw   4 tk * %2").arg(cost).arg(InventorySaveMoney(2.5)),
                  QStringLiteral("2|%1|0|10|1|Screw   4 tk * %2").arg(stock).arg(InventorySaveMoney(2.5))}));
    // The number is 2 because the opening balance from Stocked() took 1 in the same year.
    // BATCHINFO repeats the number in its text.
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select b.NR, i.BATCHINFO, b.MODULEID from INVENTORY i join BATCHES b on "
                                  "b.ID = i.BATCHID where i.ID = ?"),
                   {out}),
        QStringList{QStringLiteral("2|IT - 2|L")});
    // Screw, 12 at 0.50, from a stock bought at 0.5.
    Saved(InventoryType::In, {{fifo, 20, 0.5}});
    // The same memo rule on a FIFO item: 12 x 0.5 = 6 is posted.
    const int screws = Saved(InventoryType::Out, {{fifo, 12, 0.5, QStringLiteral("Screw")}});
    EXPECT_EQ(Entries(screws).front(),
              QStringLiteral("1|%1|6|0|1|Screw   12 tk * %2").arg(cost).arg(InventorySaveMoney(0.5)));
    ExpectBooksAgree();
}

// A new Out line the stock does not cover is costed at the last purchase price; one that takes the
// last units takes the whole value left.
TEST_P(InventorySaveTest, ShortStockAndTheLastUnits)
{
    Stocked();
    // Set apart from the average price of 2.5, so the check below can tell which of the two the
    // save used.
    Db().Execute(QStringLiteral("update ARTICLES set LASTPURCHASEPRICE = 4 where ID = ?"), {average});
    // The working line says 2.5, but 12 units against 10 in stock are costed again during the
    // save: 12 x 4 = 48 is stored in place of the 30 that was entered.
    const int short12 = Saved(InventoryType::Out, {{average, 12, 2.5}});
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select PRICE, LSUM from INVENTORYDETAILS where INVENTORYID = ?"),
                         {short12}),
              QStringList{QStringLiteral("4|48")});
    // No description was given, so the memo falls back to the item's name, and it shows the price
    // used at save, 4.
    EXPECT_EQ(Entries(short12).front(),
              QStringLiteral("1|%1|48|0|1|AVG name   12 tk * %2").arg(cost).arg(InventorySaveMoney(4)));

    // 5 units of the other item at 3 = 15.00; a third of it is 5.00 at 1, the rest takes what is left.
    Db().Execute(QStringLiteral("update ARTICLES set STOCKTOTAL = 15.01 where ID = ?"), {other});
    // The receipt row gets the same extra cent as the item's total; otherwise ExpectBooksAgree()
    // would find the item and its moves apart.
    Db().Execute(QStringLiteral("update ARTICLES_IN set LSUM = 15.01 where ARTICLEID = ?"), {other});
    // 5 x 3 would be 15.00 and leave a cent of value on no units. Taking the last units takes the
    // whole 15.01, so quantity, value and price all end at 0.
    const int last = Saved(InventoryType::Out, {{other, 5, 3}});
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("select LSUM from INVENTORYDETAILS where INVENTORYID = ?"), {last}),
        QStringList{QStringLiteral("15.01")});
    EXPECT_EQ(Item(other), QStringList{QStringLiteral("0|0|0")});
    ExpectBooksAgree();
}

// Receipts: an item's figures move whatever its method; a FIFO item's layer is the whole receipt.
TEST_P(InventorySaveTest, ReceiptsOfBothMethods)
{
    const int in = Saved(InventoryType::In, {{average, 5, 2}, {fifo, 3, 4}});
    EXPECT_EQ(Item(average), QStringList{QStringLiteral("5|10|2")});
    EXPECT_EQ(Item(fifo), QStringList{QStringLiteral("3|12|4")});
    // QUANTITYLEFT is what tells the methods apart: the average item's receipt keeps 0 there,
    // while the FIFO item's keeps the 3 units later issues can draw from.
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select ARTICLEID, DOCUMENTTYPE, QUANTITY, LSUM, QUANTITYLEFT from "
                                  "ARTICLES_IN where DOCUMENTID = ? order by ARTICLEID"),
                   {in}),
        (QStringList{QStringLiteral("%1|LS|5|10|0").arg(average), QStringLiteral("%1|LS|3|12|3").arg(fifo)}));
    // In: the line account is credited, the stock account debited.
    EXPECT_EQ(Entries(in), (QStringList{QStringLiteral("1|%1|0|22|1|").arg(cost),
                                        QStringLiteral("2|%1|22|0|1|").arg(stock)}));
    ExpectBooksAgree();
}

// Hostile lines, each in a document of its own on a fresh item: what the journal and the moves can
// hold is saved, the rest refused naming the line and the field with nothing stored; the items
// always equal their moves. Boundary rows: the limit itself, one cent past it (on a line and on two
// lines together), the half unit and the half cent.
TEST_P(InventorySaveTest, HostileLinesAreRefusedByLineAndField)
{
    // The issue case below takes the average item, which must have stock; the receipts create
    // their own items.
    Stocked();
    const double inf = std::numeric_limits<double>::infinity();
    const QString tooLarge = QLatin1String(JournalSaveText::AmountTooLarge);
    const QString notANumber = QLatin1String(JournalSaveText::NotANumber);
    const QString decimals = QLatin1String(InventoryText::QuantityDecimals);
    // The amount is given apart from quantity and price, so a case can hold a part of a cent or an
    // amount past the limit that the usual helper would compute or round differently.
    struct H {
        double Quantity, Price, Amount;
    };
    struct HostileCase {
        const char* Name;
        int Type;
        // Counts for receipts, which create their item; an issue uses the stocked average item
        // whatever stands here.
        int Method;
        std::vector<H> Lines;
        QString Refusal; // empty: saved
    } cases[] = {
        {"a sound line", InventoryType::In, ArticleMethod::Average, {{3, 0.335, 1.01}}, {}},
        {"the limit itself",
         InventoryType::In,
         ArticleMethod::Average,
         {{1, 999999999999.99, 999999999999.99}},
         {}},
        {"the limit itself on a FIFO item",
         InventoryType::In,
         ArticleMethod::Fifo,
         {{1, 999999999999.99, 999999999999.99}},
         {}},
        {"a price one cent past the limit",
         InventoryType::In,
         ArticleMethod::Average,
         {{1, 1, 1}, {1, 1000000000000.0, 1000000000000.0}},
         QStringLiteral("Line 2, Price: ") + tooLarge},
        {"an amount one cent past the limit",
         InventoryType::In,
         ArticleMethod::Fifo,
         {{2, 500000000000.0, 1000000000000.0}},
         QStringLiteral("Line 1, Amount: ") + tooLarge},
        {"two lines one cent past the limit together",
         InventoryType::In,
         ArticleMethod::Average,
         {{1, 999999999999.99, 999999999999.99}, {1, 0.01, 0.01}},
         QStringLiteral("Line 2, Amount: ") + tooLarge},
        {"1e15 units",
         InventoryType::In,
         ArticleMethod::Average,
         {{1e15, 1, 1e15}},
         QStringLiteral("Line 1, Quantity: ") + tooLarge},
        {"1 unit at 1e15",
         InventoryType::In,
         ArticleMethod::Fifo,
         {{1, 1e15, 1e15}},
         QStringLiteral("Line 1, Price: ") + tooLarge},
        {"1e15 units at 1e6",
         InventoryType::In,
         ArticleMethod::Average,
         {{1e15, 1e6, 1e21}},
         QStringLiteral("Line 1, Quantity: ") + tooLarge},
        {"an infinite quantity",
         InventoryType::In,
         ArticleMethod::Average,
         {{1, 1, 1}, {inf, 1, 1}},
         QStringLiteral("Line 2, Quantity: ") + notANumber},
        {"an infinite price",
         InventoryType::In,
         ArticleMethod::Average,
         {{1, inf, inf}},
         QStringLiteral("Line 1, Price: ") + notANumber},
        {"the half unit",
         InventoryType::In,
         ArticleMethod::Average,
         {{0.0005, 20, 0.01}},
         QStringLiteral("Line 1, Quantity: ") + decimals},
        {"less than half a unit",
         InventoryType::In,
         ArticleMethod::Fifo,
         {{0.0004, 20, 0.01}},
         QStringLiteral("Line 1, Quantity: ") + decimals},
        {"an issue of the half unit",
         InventoryType::Out,
         ArticleMethod::Average,
         {{0.0005, 2.5, 0}},
         QStringLiteral("Line 1, Quantity: ") + decimals},
        {"the half cent",
         InventoryType::In,
         ArticleMethod::Average,
         {{1, 0.005, 0.005}},
         QStringLiteral("Line 1, Amount: ") + QLatin1String(InventoryText::AmountDecimals)},
    };
    // Counts the receipt cases alone and gives the item codes H1, H2 and so on. The check after
    // the loop reads item H2 and means the case "the limit itself", so a receipt case added before
    // it would shift that code.
    int n = 0;
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // An issue takes the stocked item; a receipt a fresh one.
        const int item = c.Type == InventoryType::Out
                             ? average
                             : Article(QStringLiteral("H%1").arg(++n), ArticleType::Inventory, c.Method);
        // The document is first built with plain lines of 1 unit at 1. The extreme figures are
        // then written straight into the working copy, so they reach the save without passing
        // through the editing steps. Lines of one case share one item.
        std::vector<L> lines;
        for (size_t k = 0; k < c.Lines.size(); ++k)
            lines.push_back({item, 1, 1});
        NewDocument(Db(), c.Type, lines);
        for (size_t k = 0; k < c.Lines.size(); ++k)
            Db().Execute(
                QStringLiteral(
                    "update memory.MINVENTORYDETAILS set QUANTITY = ?, PRICE = ?, LSUM = ? where ID = ?"),
                {c.Lines[k].Quantity, c.Lines[k].Price, c.Lines[k].Amount, WorkingLine(int(k) + 1)});
        const QStringList before = Books();
        const TInventorySaveResult r = Save();
        // A case saves exactly when it names no refusal. An accepted save changes the books, so
        // the snapshot is compared for refusals alone.
        EXPECT_EQ(r.Saved, c.Refusal.isEmpty());
        if (!c.Refusal.isEmpty()) {
            EXPECT_EQ(r.Messages, QStringList{c.Refusal});
            EXPECT_EQ(Books(), before);
        }
        ExpectBooksAgree();
    }
    // The limit itself was stored as it was entered.
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("select STOCKQUANTITY, STOCKTOTAL from ARTICLES where CODE = 'H2'")),
        QStringList{QStringLiteral("1|999999999999.99")});
}

// Editing a stored document: a changed receipt moves the stock by the difference and rewrites its row
// (a FIFO row with its layer), a line set to 0 keeps its row with zeros, a deleted line's row goes and its
// stock comes back once, a new date moves the rows' date.
TEST_P(InventorySaveTest, AnEditedDocumentMovesTheStockByWhatChanged)
{
    // Four lines so that one edit can cover a larger quantity, a deleted line, a smaller FIFO
    // layer and a line set to 0, in that order of position 1 to 4.
    const int in = Saved(InventoryType::In, {{average, 5, 2}, {other, 2, 3}, {fifo, 3, 4}, {service, 1, 7}});
    Edit(in);
    Db().Execute(QStringLiteral("update memory.MINVENTORY set DATE = '2014-05-09'"));
    SetLine(Db(), WorkingLine(1), {average, 8, 2});
    SetLine(Db(), WorkingLine(3), {fifo, 1, 4});
    SetLine(Db(), WorkingLine(4), {service, 0, 7});
    // The deletion comes after the other lines are changed, so positions 3 and 4 above still name
    // the lines they had when the document was loaded.
    ASSERT_TRUE(DeleteInventoryLine(Db(), WorkingLine(2)).Refusal.isEmpty());
    const TInventorySaveResult r = Save();
    ASSERT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('|')).toStdString();
    // The stock moves by the difference: 5 units worth 10 plus 3 more at 2 gives 8 worth 16.
    // Counting the new quantity in full would give 13.
    EXPECT_EQ(Item(average), QStringList{QStringLiteral("8|16|2")});
    EXPECT_EQ(Item(other), QStringList{QStringLiteral("0|0|0")});
    EXPECT_EQ(Item(fifo), QStringList{QStringLiteral("1|4|4")});
    // Two rows remain: the deleted line's row is gone and the service has none. Both carry the new
    // date, also the row whose quantity shrank.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select ARTICLEID, QUANTITY, LSUM, QUANTITYLEFT, DOCUMENTDATE from "
                                        "ARTICLES_IN where DOCUMENTID = ? order by ARTICLEID"),
                         {in}),
              (QStringList{QStringLiteral("%1|8|16|0|2014-05-09").arg(average),
                           QStringLiteral("%1|1|4|1|2014-05-09").arg(fifo)}));
    // Three of the four lines are left; the service line set to 0 still counts.
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("select COUNT(*) from INVENTORYDETAILS where INVENTORYID = ?"), {in}),
        QStringList{QStringLiteral("3")});
    // Saved again as it is: nothing moves twice.
    Edit(in);
    ASSERT_TRUE(Save().Saved);
    EXPECT_EQ(Item(average), QStringList{QStringLiteral("8|16|2")});
    ExpectBooksAgree();

    // Out line set to 0 keeps its row with zeros; the stock comes back.
    const int out = Saved(InventoryType::Out, {{average, 3, 2}});
    // 8 units worth 16 less 3 x 2 = 6. Setting the line to 0 below has to bring back exactly this
    // difference.
    EXPECT_EQ(Item(average), QStringList{QStringLiteral("5|10|2")});
    Edit(out);
    SetLine(Db(), WorkingLine(1), {average, 0, 2});
    ASSERT_TRUE(Save().Saved);
    EXPECT_EQ(Item(average), QStringList{QStringLiteral("8|16|2")});
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select QUANTITY, LSUM from ARTICLES_OUT where DOCUMENTID = ?"),
                         {out}),
              QStringList{QStringLiteral("0|0")});
    ExpectBooksAgree();
}

// A stored line whose price alone changed keeps its move and moves its value: the average item's
// figures by the difference, the FIFO item's row and layer with it, the transaction the new total.
TEST_P(InventorySaveTest, AStoredLineWhosePriceAloneChangedMovesItsValue)
{
    // The quantities stay at 5 and 3 through the edit, so whatever changes afterwards comes from
    // the price alone.
    const int in = Saved(InventoryType::In, {{average, 5, 2}, {fifo, 3, 4}});
    Edit(in);
    SetLine(Db(), WorkingLine(1), {average, 5, 2.5});
    SetLine(Db(), WorkingLine(2), {fifo, 3, 4.1});
    const TInventorySaveResult r = Save();
    ASSERT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('|')).toStdString();
    // The value rises from 10 to 5 x 2.5 = 12.5 on the same 5 units, which also lifts the average
    // price to 2.5.
    EXPECT_EQ(Item(average), QStringList{QStringLiteral("5|12.5|2.5")});
    // Just the quantity and value are compared, as the unit price is a quotient that may print
    // with a long tail.
    EXPECT_TRUE(Item(fifo).front().startsWith(QLatin1String("3|12.3|"))) << Item(fifo).front().toStdString();
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select ARTICLEID, QUANTITY, PRICE, LSUM, QUANTITYLEFT, LSUMLEFT from "
                                  "ARTICLES_IN where DOCUMENTID = ? order by ARTICLEID"),
                   {in}),
        (QStringList{QStringLiteral("%1|5|2.5|12.5|0|0").arg(average),
                     QStringLiteral("%1|3|4.1|12.3|3|12.3").arg(fifo)}));
    // One amount for both lines, 12.5 + 12.3 = 24.8, replaces the earlier 22.
    EXPECT_EQ(Entries(in), (QStringList{QStringLiteral("1|%1|0|24.8|1|").arg(cost),
                                        QStringLiteral("2|%1|24.8|0|1|").arg(stock)}));
    ExpectBooksAgree();
}

// Figures that are no number reaching the save from outside the editor are refused naming the line
// and the field before the stock counts with them, nothing stored: in the working copy (an import)
// by the save's check; in a row an older version stored, under the claim, also when the line shows
// sound figures again, as its stock moves by the change from the stored ones. A stored price that
// is no number no longer counts once the line has a price of its own. SQLite keeps no NaN (it
// stores NULL), so the working copies and a company file never hold one.
TEST_P(InventorySaveTest, FiguresThatAreNoNumberAreRefusedByLineAndField)
{
    Stocked();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const bool server = GetParam() == TCompanyEngine::Server;
    // Value is put in one column while the other figures stay sound, so the refusal must name that
    // column's field. Infinity is tried with both signs.
    struct Case {
        const char* Column;
        const char* Field;
        double Value;
    } cases[] = {
        {"QUANTITY", "Quantity", inf}, {"QUANTITY", "Quantity", -inf}, {"QUANTITY", "Quantity", nan},
        {"PRICE", "Price", inf},       {"PRICE", "Price", -inf},       {"PRICE", "Price", nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Field << " " << c.Value);
        const QStringList refusal{
            QStringLiteral("Line 2, %1: %2")
                .arg(QLatin1String(c.Field), QLatin1String(JournalSaveText::NotANumber))};
        // Serves both tables. For the working copy the third place stays empty and the value is
        // the one parameter; for the stored table it becomes a condition on the document, so the
        // id follows the value.
        const QString set = QStringLiteral("update %1 set %2 = ? where %3 HIDENLINENO = 2");
        if (!std::isnan(c.Value)) {
            // First half of the case: the figure sits in a working copy that was never stored. The
            // sound first line shows that the message counts lines rather than naming the first
            // one.
            NewDocument(Db(), InventoryType::Out, {{average, 1, 2.5}, {other, 1, 3}});
            Db().Execute(
                set.arg(QStringLiteral("memory.MINVENTORYDETAILS"), QLatin1String(c.Column), QString()),
                {c.Value});
            const QStringList books = Books();
            const TInventorySaveResult r = Save();
            EXPECT_FALSE(r.Saved);
            EXPECT_EQ(r.Messages, refusal);
            EXPECT_EQ(Books(), books);
        } else if (!server) {
            // On the file engine such a value cannot be stored, so neither half of the case can be
            // set up.
            continue;
        }
        // Second half: a sound document is saved first, and then the bad figure is written into
        // its stored row, which Edit() loads with the rest.
        const int id = Saved(InventoryType::In, {{average, 1, 2.5}, {other, 1, 3}});
        Db().Execute(set.arg(QStringLiteral("INVENTORYDETAILS"), QLatin1String(c.Column),
                             QStringLiteral("INVENTORYID = ? and")),
                     {c.Value, id});
        // Must come before the snapshot, since taking the lock writes a row that Books() reads.
        Edit(id);
        const QStringList books = Books();
        EXPECT_EQ(Save().Messages, refusal) << "as stored";
        EXPECT_EQ(Books(), books);
        SetLine(Db(), WorkingLine(2), {other, 1, 3});
        const TInventorySaveResult retyped = Save();
        if (QLatin1String(c.Column) == QLatin1String("QUANTITY")) {
            // The stored quantity the stock moves change by: refused as stored, naming the document.
            EXPECT_EQ(retyped.Messages,
                      QStringList{QStringLiteral("Inventory incoming transaction N1, ") + refusal.front()})
                << "retyped";
            EXPECT_EQ(Books(), books);
        } else {
            // 1 unit at the retyped price 3 gives the price and amount checked below, so nothing
            // of the bad stored price is left.
            ASSERT_TRUE(retyped.Saved) << retyped.Messages.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(
                RowsAsText(Db(),
                           QStringLiteral("select PRICE, LSUM from INVENTORYDETAILS where INVENTORYID = ? "
                                          "and HIDENLINENO = 2"),
                           {id}),
                QStringList{QStringLiteral("3|3")});
        }
        ExpectBooksAgree();
    }
}

// Production: materials -2 and -1 at 10 give the produced item 30; two entries on the one stock
// account, debit 30 and credit 30. When the materials' cost at save differs, the produced item takes
// the difference, and its stock value with it.
TEST_P(InventorySaveTest, ProductionIsBalancedAndPosted)
{
    // Both materials start with 10 units worth 100, bought at a price that makes the expected
    // figures easy to follow.
    Saved(InventoryType::In, {{average, 10, 10}, {other, 10, 10}});
    NewDocument(Db(), InventoryType::Production, {{fifo, 1, 30}, {average, -2, 10}, {other, -1, 10}});
    // Run before the save, as the produced line's cost depends on the material lines: 2 x 10 + 1 x
    // 10 = 30.
    ComputeInventoryProductionCost(Db());
    const TInventorySaveResult r = Save();
    ASSERT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('|')).toStdString();
    // The entries are not merged although they share an account: the produced item's debit comes
    // first, the materials' credit second.
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select e.ACCOUNTID, e.DEBIT, e.CREDIT from ENTRIES e join INVENTORY i on "
                                  "i.BATCHID = e.BATCHID where i.ID = ? order by e.NR"),
                   {r.DocumentId}),
        (QStringList{QStringLiteral("%1|30|0").arg(stock), QStringLiteral("%1|0|30").arg(stock)}));

    // The material takes the last 9 units of the other item, whose value left is 90.50: the produced
    // average item takes 90.50 too, and its stock value with it.
    Db().Execute(QStringLiteral("update ARTICLES set STOCKTOTAL = STOCKTOTAL + 0.5 where ID = ?"), {other});
    // The receipt row gets the same 0.50 as the item's total, so the moves still add up to the
    // value on the item.
    Db().Execute(QStringLiteral("update ARTICLES_IN set LSUM = LSUM + 0.5 where ARTICLEID = ?"), {other});
    // Entered as balanced, 90 against 9 x 10. The item's 9 remaining units are worth 90.50, so the
    // save raises both lines by 0.50.
    NewDocument(Db(), InventoryType::Production, {{average, 1, 90}, {other, -9, 10}});
    const TInventorySaveResult balanced = Save();
    ASSERT_TRUE(balanced.Saved) << balanced.Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select QUANTITY, LSUM from INVENTORYDETAILS where INVENTORYID = ? "
                                        "order by HIDENLINENO"),
                         {balanced.DocumentId}),
              (QStringList{QStringLiteral("1|90.5"), QStringLiteral("-9|-90.5")}));
    // The average item had 10 units less the 2 used above, worth 80; one more at 90.50 makes 9
    // worth 170.50. The unit price 170.5 / 9 does not end, so it is left out of the comparison.
    EXPECT_TRUE(Item(average).front().startsWith(QLatin1String("9|170.5|")))
        << Item(average).front().toStdString();
    EXPECT_EQ(Entries(balanced.DocumentId).size(), 2);
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select SUM(DEBIT), SUM(CREDIT) from ENTRIES e join INVENTORY i on "
                                        "i.BATCHID = e.BATCHID where i.ID = ?"),
                         {balanced.DocumentId}),
              QStringList{QStringLiteral("90.5|90.5")});
    ExpectBooksAgree();
}

// The transaction keeps its number through later saves in its year and takes the next one of the
// new year when its date moves there.
TEST_P(InventorySaveTest, TheTransactionNumberFollowsItsYear)
{
    const int in = Saved(InventoryType::In, {{average, 1, 1}});
    Saved(InventoryType::In, {{average, 1, 1}});
    // Looks the number up anew through the document at each call, so it also holds when a save
    // gives the document another batch.
    const auto nr = [&] {
        return Db()
            .ExecuteScalar(
                QStringLiteral(
                    "select b.NR from INVENTORY i join BATCHES b on b.ID = i.BATCHID where i.ID = ?"),
                {in})
            .toInt();
    };
    EXPECT_EQ(nr(), 1);
    Edit(in);
    ASSERT_TRUE(Save().Saved);
    EXPECT_EQ(nr(), 1);
    Edit(in);
    Db().Execute(QStringLiteral("update memory.MINVENTORY set DATE = '2015-02-01'"));
    ASSERT_TRUE(Save().Saved);
    EXPECT_EQ(nr(), 1); // the first of its code in 2015
    // Dated in 2015, where the moved document already holds number 1.
    const int march = Saved(InventoryType::In, {{average, 1, 1}}, EncodeDate(2015, 3, 1));
    // Numbers run per financial year: the next in 2015 is 2, beside 2014's 2.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select b.NR from INVENTORY i join BATCHES b on b.ID = "
                                                "i.BATCHID where i.ID = ?"),
                                 {march})
                  .toInt(),
              2);
    // Three documents and three transactions: moving one to another year leaves no transaction
    // behind in the old one.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHES where MODULEID = 'L'")).toInt(),
              3);
}

// Save's refusals, in order: nothing stored changes and the edit stays as it was typed.
TEST_P(InventorySaveTest, EachRefusalLeavesTheBooksAndTheEdit)
{
    // An inactive period for the closed year case. Without it the date would lie in no period at
    // all, which is a different situation from a closed one.
    Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE) values "
                                "('2013', '2013-01-01', '2013-12-31', 0)"));
    const int prjAccount = Account(QStringLiteral("PRQ"));
    // This account demands a project; the last case puts it on its line.
    Db().Execute(QStringLiteral("update ACCOUNTS set Prequired = 1 where ID = ?"), {prjAccount});
    Stocked();
    using namespace InventorySaveText;
    using Make = std::function<void()>;
    struct Case {
        const char* Name;
        Make Setup;
        // Compared with the start of the last message, so a text that goes on with details still
        // matches.
        const char* Message; // nullptr: saved
        // Expected for the cases where the split totals do not add up or a required project is
        // missing; the other refusals expect false.
        bool CloseAllowed = false;
    };
    const Case cases[] = {
        {"no item",
         [&] { NewInventoryWorkingDocument(Db(), InventoryType::In, InventorySaveDay, QStringLiteral("1")); },
         NoItem},
        {"production's first amount 0",
         [&] {
             NewDocument(Db(), InventoryType::Production, {{fifo, 1, 0}, {average, -1, 0}});
         },
         FirstProductionAmount},
        {"production of one line",
         [&] {
             // The amount is not 0, so this is refused for the number of lines and not by the
             // check of the first amount.
             NewDocument(Db(), InventoryType::Production, {{fifo, 1, 1}});
         },
         TwoProductionLines},
        {"a closed year",
         [&] {
             NewDocument(Db(), InventoryType::In, {{average, 1, 1}}, EncodeDate(2013, 5, 1));
         },
         YearNotActive},
        {"a negative In price",
         [&] {
             NewDocument(Db(), InventoryType::In, {{average, 1, -1}});
         },
         NegativePrice},
        {"a line of text without item",
         [&] {
             // The second line keeps its text and figures and loses just its item, so it cannot
             // pass as a blank line.
             NewDocument(Db(), InventoryType::In, {{average, 1, 1}, {average, 1, 1}});
             Db().Execute(
                 QStringLiteral("update memory.MINVENTORYDETAILS set ARTICLEID = 0 where HIDENLINENO = 2"));
         },
         NoArticle},
        {"a blank middle line goes, the next is checked",
         [&] {
             // The middle line has no account and no text and counts as blank. The third line's
             // missing account then makes the save refuse, which shows that the blank line is
             // dropped even though nothing is stored.
             NewDocument(Db(), InventoryType::In, {{average, 1, 1}, {average, 1, 1}, {other, 1, 1}});
             Db().Execute(
                 QStringLiteral("update memory.MINVENTORYDETAILS set ARTICLEID = 1, ACCOUNTID = NULL, "
                                "DESCRIPTION = '' where HIDENLINENO = 2"));
             Db().Execute(QStringLiteral(
                 "update memory.MINVENTORYDETAILS set ACCOUNTID = NULL where HIDENLINENO = 3"));
         },
         NoAccount},
        {"production at 0.01",
         [&] {
             // 1.01 produced against 1.00 of material: a difference of one cent is already too
             // much.
             NewDocument(Db(), InventoryType::Production, {{fifo, 1, 1.01}, {average, -1, 1}});
         },
         ProductionTotal},
        {"a production line off by 0.004 holds a part of a cent",
         [&] {
             NewDocument(Db(), InventoryType::Production, {{fifo, 1, 1}, {average, -1, 1}});
             Db().Execute(
                 QStringLiteral("update memory.MINVENTORYDETAILS set LSUM = 1.004 where HIDENLINENO = 1"));
         },
         "Line 1, Amount: The amount can have at most two decimals"},
        {"an item twice in production",
         [&] {
             // 2 against 1 + 1 balances, so the repeated item is the one thing left to refuse.
             NewDocument(Db(), InventoryType::Production, {{fifo, 1, 2}, {average, -1, 1}, {average, -1, 1}});
         },
         ProductionRepeat},
        {"a negative In quantity",
         [&] {
             // Quantity and amount turn negative while the price stays 1, so the check for a
             // negative price is passed and the one for quantities is reached.
             NewDocument(Db(), InventoryType::In, {{average, 1, 1}});
             Db().Execute(QStringLiteral("update memory.MINVENTORYDETAILS set QUANTITY = -1, LSUM = -1"));
         },
         PositiveQuantities},
        {"a project total off by a cent",
         [&] {
             // One cent below the line's 100.00, the smallest difference that can be entered.
             NewDocument(Db(), InventoryType::In, {{average, 1, 100}});
             Db().Execute(QStringLiteral("update memory.MINVENTORYDETAILS set PROJECTSUM = 99.99"));
         },
         ProjectTotal, true},
        {"an In line's cost centres are its negative amount",
         [&] {
             // For a receipt of 100 the cost centres must add up to -100, so the same figure with
             // a plus sign is refused.
             NewDocument(Db(), InventoryType::In, {{average, 1, 100}});
             Db().Execute(QStringLiteral("update memory.MINVENTORYDETAILS set EXPENSESUM = 100"));
         },
         CostTotal, true},
        {"a project required",
         [&] {
             // The line has no project amounts and is moved to the account that demands them.
             NewDocument(Db(), InventoryType::In, {{average, 1, 100}});
             Db().Execute(QStringLiteral("update memory.MINVENTORYDETAILS set ACCOUNTID = ?"), {prjAccount});
         },
         ProjectRequired, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Setup();
        // Taken after the setup, so the snapshots hold what the user has in front of them just
        // before the save.
        const QStringList books = Books();
        const QStringList working = Working();
        const TInventorySaveResult r = Save();
        if (!c.Message) {
            EXPECT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('|')).toStdString();
            continue;
        }
        EXPECT_FALSE(r.Saved);
        ASSERT_FALSE(r.Messages.isEmpty());
        EXPECT_TRUE(r.Messages.last().startsWith(QLatin1String(c.Message)))
            << r.Messages.last().toStdString();
        EXPECT_EQ(r.CloseAllowed, c.CloseAllowed);
        EXPECT_EQ(Books(), books);
        if (QLatin1String(c.Name).startsWith(QLatin1String("a blank")))
            EXPECT_EQ(RowsAsText(Db(), QStringLiteral(
                                           "select HIDENLINENO from memory.MINVENTORYDETAILS order by ID")),
                      (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
        else
            EXPECT_EQ(Working(), working);
    }
}

// Splits: the rows follow the line's amount with the line's sign, 0 % rows are not stored, a save
// without touching them gives the same rows, and a line merged into a group links to the group's
// entry.
TEST_P(InventorySaveTest, SplitsAreStoredAndLinked)
{
    Stocked();
    const int p1 =
        Insert(QStringLiteral("insert into PROJECTS (CODE, NAME, ISACTIVE) values ('P1', 'One', 1)"));
    const int p2 =
        Insert(QStringLiteral("insert into PROJECTS (CODE, NAME, ISACTIVE) values ('P2', 'Two', 1)"));
    NewDocument(Db(), InventoryType::Out, {{average, 2, 2.5}, {other, 1, 3}});
    // The split rows are inserted directly below, so their table has to exist first.
    EnsureSplitMemoryTables(Db(), true);
    const int second = WorkingLine(2);
    // An Out line's projects carry its negative amount: 1 x 3 gives -3, matching the split row
    // inserted next. Without this total the save would find the splits and the line apart.
    Db().Execute(QStringLiteral("update memory.MINVENTORYDETAILS set PROJECTSUM = -3 where ID = ?"),
                 {second});
    // Both rows belong to the second line: P1 takes the full -3 and P2 takes 0 %, which must not
    // reach the stored table.
    Db().Execute(
        QStringLiteral("insert into memory.SAVEPROJECTS (MODULEID, DETAILID, GROUPID, PERCENT, QUANTITY, "
                       "SUMMA, INUSE) values (5, ?, ?, 100, 1, -3, 1), (5, ?, ?, 0, 0, 0, 1)"),
        {second, p1, second, p2});
    const TInventorySaveResult r = Save();
    ASSERT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('|')).toStdString();
    const QString rowsSql =
        QStringLiteral("select GROUPID, PERCENT, SUMMA, DOCUMENTID, ENTRYID, MODULEID from SPROJECTS "
                       "order by ID");
    const QStringList rows = RowsAsText(Db(), rowsSql);
    // The id of the first entry, to which the stored split must point.
    const int entry =
        Db().ExecuteScalar(
                QStringLiteral("select e.FIRSTID from ENTRIES e join INVENTORY i on i.BATCHID = e.BATCHID "
                               "where i.ID = ? and e.NR = 1"),
                {r.DocumentId})
            .toInt();
    // Both lines share one group: the second line's split points at the group's entry.
    EXPECT_EQ(Entries(r.DocumentId).size(), 2);
    // One row, for P1 alone. It belongs to the second line yet points at entry 1, because both
    // lines post to the same cost account and share its entry.
    EXPECT_EQ(rows, QStringList{QStringLiteral("%1|100|-3|%2|%3|5").arg(p1).arg(r.DocumentId).arg(entry)});
    // A successful save also empties the working split rows of this module, so they cannot be
    // stored a second time.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select COUNT(*) from memory.SAVEPROJECTS where MODULEID = 5")),
              QStringList{QStringLiteral("0")});
    Edit(r.DocumentId);
    ASSERT_TRUE(Save().Saved);
    // Read again, because saving may write the entries anew under other ids; the split must point
    // at the entry that exists now.
    const int entry2 =
        Db().ExecuteScalar(
                QStringLiteral("select e.FIRSTID from ENTRIES e join INVENTORY i on i.BATCHID = e.BATCHID "
                               "where i.ID = ? and e.NR = 1"),
                {r.DocumentId})
            .toInt();
    EXPECT_EQ(RowsAsText(Db(), rowsSql),
              QStringList{QStringLiteral("%1|100|-3|%2|%3|5").arg(p1).arg(r.DocumentId).arg(entry2)});
    // A deleted line takes its split rows with it.
    Edit(r.DocumentId);
    ASSERT_TRUE(DeleteInventoryLine(Db(), WorkingLine(2)).Refusal.isEmpty());
    ASSERT_TRUE(Save().Saved);
    EXPECT_TRUE(RowsAsText(Db(), rowsSql).isEmpty());
    ExpectBooksAgree();
}

// A new document, an edit with a deleted line, and a delete, whose n-th write fails: nothing is
// stored and the working copies are as they were; the next attempt writes once.
TEST_P(InventorySaveTest, AFailedWriteChangesNothing)
{
    Stocked();
    const int out = Saved(InventoryType::Out, {{average, 2, 2.5}, {other, 1, 3}});
    // Two layers of one item in one document, so the FIFO steps below can shrink one and remove
    // the other.
    const int layers = Saved(InventoryType::In, {{fifo, 4, 1}, {fifo, 2, 1.5}});
    // Setup runs once for a step, while Run is repeated until it succeeds. That works only because
    // a failed attempt has to leave the books and the working copies as Setup made them.
    struct Step {
        const char* Name;
        std::function<void()> Setup;
        std::function<bool()> Run;
    } steps[] = {
        {"new",
         [&] {
             NewDocument(Db(), InventoryType::Out, {{average, 1, 2.5}, {other, 1, 3}});
         },
         [&] { return Save().Saved; }},
        {"edited",
         [&] {
             Edit(out);
             SetLine(Db(), WorkingLine(1), {average, 3, 2.5});
             DeleteInventoryLine(Db(), WorkingLine(2));
         },
         [&] { return Save().Saved; }},
        {"FIFO edited",
         [&] {
             Edit(layers);
             SetLine(Db(), WorkingLine(1), {fifo, 3, 1});
             DeleteInventoryLine(Db(), WorkingLine(2));
         },
         [&] { return Save().Saved; }},
        {"FIFO deleted", [&] { Db().Execute(QStringLiteral("delete from INUSE")); },
         [&] {
             TInventoryDeleteRequest request;
             request.Id = layers;
             // The function passed in answers the question before deleting with yes.
             return DeleteInventory(Db(), request, [] { return true; }).Outcome ==
                    TInventoryDeleteOutcome::Deleted;
         }},
        {"deleted", [&] { Db().Execute(QStringLiteral("delete from INUSE")); },
         [&] {
             TInventoryDeleteRequest request;
             request.Id = out;
             return DeleteInventory(Db(), request, [] { return true; }).Outcome ==
                    TInventoryDeleteOutcome::Deleted;
         }},
    };
    for (const Step& s : steps) {
        s.Setup();
        const QStringList books = Books();
        const QStringList working = Working();
        // Fails the first write, then the second, and so on. Once n is larger than the number of
        // writes in a run, nothing fails any more and the run succeeds, which ends the loop. In
        // this way each write of the step is tried as the point of failure.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << s.Name << ", write " << n);
            TDatabase::FailNthWriteForTests(n);
            bool done = false;
            try {
                done = s.Run();
            } catch (const EEngineError& e) {
                // An engine error of another kind would be a real fault and not the simulated one,
                // so it must not pass unnoticed.
                EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
            }
            // Switched off before the snapshots are taken, as Working() may itself write when it
            // makes sure of the split tables.
            TDatabase::FailNthWriteForTests(0);
            if (!done) {
                // Keeps the loop from running forever when a step fails for a reason that has
                // nothing to do with the simulated write.
                ASSERT_LT(n, 200);
                EXPECT_EQ(Books(), books);
                EXPECT_EQ(Working(), working);
                continue;
            }
            // At least two attempts must have failed first. A step that succeeded at once would
            // mean that the simulated failure never took hold and the comparisons above proved
            // nothing.
            EXPECT_GE(n, 3);
            break;
        }
        ExpectBooksAgree();
    }
    // The deleted line's stock came back once, and the delete gave the rest back.
    EXPECT_EQ(Item(other), QStringList{QStringLiteral("4|12|3")});
    // Traced through the steps: 10 less 2 for the first Out, less 1 for the new one, less 1 more
    // when the line goes from 2 to 3, plus 3 when that document is deleted, gives 9 worth 22.50. A
    // failed attempt that left a trace would shift this.
    EXPECT_EQ(Item(average), QStringList{QStringLiteral("9|22.5|2.5")});
    EXPECT_EQ(Item(fifo), QStringList{QStringLiteral("0|0|0")});
}

// Delete: refused under another user's lock younger than 45 seconds, an older one is cleared; a
// document gone meanwhile is told.
TEST_P(InventorySaveTest, DeleteUnderAnotherUsersLock)
{
    Stocked();
    const int out = Saved(InventoryType::Out, {{average, 2, 2.5}});
    // One fixed moment for both clocks, so the age of the lock is exactly what the test adds, 30
    // or 50 seconds, however slowly the test runs.
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    TEditLocks locks(&Db());
    locks.Clock = [t0] { return t0; };
    ASSERT_TRUE(locks.Take(QLatin1String(LockKind::Inventory), out, QStringLiteral("bert")));
    TInventoryDeleteRequest request;
    request.Id = out;
    request.Number = QStringLiteral("N1");
    request.Clock = [t0] { return t0.addSecs(30); };
    const TInventoryDeleteResult refused = DeleteInventory(Db(), request, [] { return true; });
    EXPECT_EQ(refused.Outcome, TInventoryDeleteOutcome::Refused);
    EXPECT_EQ(
        refused.Message,
        QStringLiteral("Another user (bert) is currently editing selected document. Deletion is impossible"));
    request.Clock = [t0] { return t0.addSecs(50); };
    // The lock is now old enough, but the question is answered with no. The document has to
    // survive this, as the next call still finds and deletes it.
    EXPECT_EQ(DeleteInventory(Db(), request, [] { return false; }).Outcome,
              TInventoryDeleteOutcome::Declined);
    EXPECT_EQ(DeleteInventory(Db(), request, [] { return true; }).Outcome, TInventoryDeleteOutcome::Deleted);
    // The 2 units worth 5 are back: 8 worth 20 becomes 10 worth 25.
    EXPECT_EQ(Item(average), QStringList{QStringLiteral("10|25|2.5")});
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select COUNT(*) from INUSE")),
              QStringList{QStringLiteral("0")});
    // The same request again, with the document gone. The message takes the number from the
    // request, as there is no stored row left to read it from.
    const TInventoryDeleteResult gone = DeleteInventory(Db(), request, [] { return true; });
    EXPECT_EQ(gone.Outcome, TInventoryDeleteOutcome::Gone);
    EXPECT_EQ(gone.Message,
              QStringLiteral("Document N1 has been deleted by another user. Editing is impossible"));
    // The document is still gone, yet the answer is about the permission, so the right is checked
    // before the document is looked for.
    request.DeleteRight = QStringLiteral("-");
    EXPECT_EQ(DeleteInventory(Db(), request, [] { return true; }).Message,
              QStringLiteral("You don't have the permission to delete documents"));
    ExpectBooksAgree();
}

// A save whose lock another workstation took over is refused; one deleted meanwhile too.
TEST_P(InventorySaveTest, ASaveWithoutItsLockIsRefused)
{
    Stocked();
    const int out = Saved(InventoryType::Out, {{average, 2, 2.5}});
    Edit(out);
    // Changes the owner of the lock behind the save's back, while the working copies still hold
    // the document as this user loaded it.
    Db().Execute(QStringLiteral("update INUSE set USER_ID = 'bert'"));
    const QStringList books = Books();
    TInventorySaveResult r = Save();
    EXPECT_FALSE(r.Saved);
    EXPECT_EQ(r.Messages, QStringList{QLatin1String(InventorySaveText::LockLost)});
    EXPECT_EQ(Books(), books);
    // Now both the lock and the document are missing. The message must be the one about the
    // deleted document, which tells the user more than a lost lock.
    Db().Execute(QStringLiteral("delete from INUSE"));
    Db().Execute(QStringLiteral("delete from INVENTORY where ID = ?"), {out});
    r = Save();
    EXPECT_EQ(r.Messages, QStringList{QLatin1String(InventorySaveText::Deleted)});
}

// A new document takes its counter's number under the claim: a number left as proposed is the
// counter's, a typed one is kept; the counter moves either way.
TEST_P(InventorySaveTest, NewDocumentsTakeTheirCounter)
{
    // The counter stands at 41 while the proposal below is still 40, as if another document had
    // been saved since the number was proposed.
    SetUserSetting(Db(), QStringLiteral("stockin-nr"), QStringLiteral("41"));
    context.ProposedNumber = QStringLiteral("40");
    NewDocument(Db(), InventoryType::In, {{average, 1, 1}});
    // The same text as the proposal, so the save treats the number as untouched and takes 41 from
    // the counter.
    Db().Execute(QStringLiteral("update memory.MINVENTORY set DOCNO = '40'"));
    TInventorySaveResult r = Save();
    ASSERT_TRUE(r.Saved);
    EXPECT_EQ(r.Number, QStringLiteral("41"));
    NewDocument(Db(), InventoryType::BeginningBalance, {{average, 1, 1}});
    // Differs from the proposal, which is still 40, so it counts as typed and is kept.
    Db().Execute(QStringLiteral("update memory.MINVENTORY set DOCNO = 'X-9'"));
    r = Save();
    EXPECT_EQ(r.Number, QStringLiteral("X-9"));
    // The opening balance shares this counter with the In document: the first save moves it from
    // 41 to 42, the second to 43, although the latter's own number did not come from it.
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("stockin-nr")), QStringLiteral("43"));
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select DOCNO from INVENTORY order by ID")),
              (QStringList{QStringLiteral("41"), QStringLiteral("X-9")}));
}

// Two workstations saving new Out documents at once: consecutive numbers, and every issue counts
// in the stock.
TEST_P(InventorySaveTest, TwoWorkstationsAtOnce)
{
    if (GetParam() == TCompanyEngine::File)
        GTEST_SKIP()
            << "working copies of two workstations need two connections with their own memory tables";
    Saved(InventoryType::In, {{average, 100, 2}});
    SetUserSetting(Db(), QStringLiteral("stockout-nr"), QStringLiteral("1"));
    TEngineCompany* engine = company.get();
    const int item = average;
    // The context is copied before the workers start, and each attempt makes its own copy of it,
    // so setting the proposed number in one does not touch the other.
    const TInventorySaveContext shared = context;
    // Two workers with 5 saves each, every worker on a connection of its own.
    const TNumbersTaken taken = TakeNumbersAtOnce(
        [engine](TDatabase& db) { engine->Connect(db); }, 5,
        [&](TDatabase& db, int) -> std::optional<int> {
            TInventorySaveContext own = shared;
            // Both workers may be offered the same number at the same time; the save must then
            // give one of them the next.
            own.ProposedNumber = ProposeInventoryNumber(db, InventoryType::Out, 1);
            const int line =
                NewInventoryWorkingDocument(db, InventoryType::Out, InventorySaveDay, own.ProposedNumber);
            // The quantity goes in before the item and the price, since the line is priced for the
            // quantity it has at that moment.
            db.Execute(QStringLiteral("update memory.MINVENTORYDETAILS set QUANTITY = 1 where ID = ?"),
                       {line});
            ApplyInventoryArticle(db, line, item);
            PriceInventoryWorkingLine(db, line, TInventoryPricingEvent::ArticleChosen);
            const TInventorySaveResult r = SaveInventory(db, own);
            // Thrown so that a refused save shows up as an error with its messages and not as a
            // missing number.
            if (!r.Saved)
                throw EDatabaseError(r.Messages.join(QLatin1Char('|')));
            return r.Number.toInt();
        });
    EXPECT_EQ(taken.Errors, 0);
    EXPECT_EQ(taken.Numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Ten issues of 1 unit at 2: 100 worth 200 becomes 90 worth 180. A lost update would leave
    // more.
    EXPECT_EQ(Item(average), QStringList{QStringLiteral("90|180|2")});
    ExpectBooksAgree();
}

// An inventory issue and an invoice's issue of one item saved at once on two workstations, each under
// its own document's claims: every unit issued counts in the stock, and the stock agrees with its
// moves. (Only the inventory workstation uses working copies, so a company folder runs it too.)
TEST_P(InventorySaveTest, AnInventoryIssueAndAnInvoiceIssueAtOnceBothCount)
{
    Saved(InventoryType::In, {{average, 100, 2}});
    TEngineCompany* engine = company.get();
    const int item = average;
    const TInventorySaveContext shared = context;
    const TNumbersTaken taken = TakeNumbersAtOnce(
        [engine](TDatabase& db) { engine->Connect(db); }, 5,
        [&](TDatabase& db, int w) -> std::optional<int> {
            // One worker writes invoice issues, the other saves inventory documents, so the two
            // compete for the same item.
            if (w == 1) {
                // The invoice save's issue writer, under the invoice's claims.
                TTransaction unit(db);
                // The claims are taken inside the transaction and before the move, so the item's
                // figures are read and changed while they are held.
                db.ClaimWrites(QStringLiteral("INVOICES"));
                db.ClaimWrites(QLatin1String(OpenItemsClaim));
                db.ClaimWrites(QStringLiteral("BATCHES"));
                TStockIssueLine line;
                line.DocumentType = QLatin1String(StockDocument::Invoice);
                // The ids are placeholders shared by all five moves, and no invoice row is made;
                // just the stock move and the item's figures matter here.
                line.DocumentId = 1;
                line.DocumentDate = InventorySaveDay;
                line.ArticleId = item;
                line.LineId = 1;
                line.Quantity = 1;
                line.Price = 2;
                line.Sum = 2;
                StockIssueMove(db, line);
                unit.Commit();
                // The value returned is not looked at in this test; the errors, the stock and the
                // number of moves are.
                return 1;
            }
            TInventorySaveContext own = shared;
            const int line = NewInventoryWorkingDocument(db, InventoryType::Out, InventorySaveDay, QString());
            db.Execute(QStringLiteral("update memory.MINVENTORYDETAILS set QUANTITY = 1 where ID = ?"),
                       {line});
            ApplyInventoryArticle(db, line, item);
            PriceInventoryWorkingLine(db, line, TInventoryPricingEvent::ArticleChosen);
            const TInventorySaveResult r = SaveInventory(db, own);
            if (!r.Saved)
                throw EDatabaseError(r.Messages.join(QLatin1Char('|')));
            return 1;
        });
    EXPECT_EQ(taken.Errors, 0);
    EXPECT_EQ(Item(average), QStringList{QStringLiteral("90|180|2")});
    // Five moves of each document type: none was lost and none written twice, which the item's
    // total alone would not tell.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select DOCUMENTTYPE, COUNT(*) from ARTICLES_OUT group by "
                                              "DOCUMENTTYPE order by DOCUMENTTYPE")),
              (QStringList{QStringLiteral("LV|5"), QStringLiteral("MA|5")}));
    ExpectBooksAgree();
}

// A generator of its own, so that a seed gives the same saves on every platform and library.
struct InventorySaveDice {
    quint64 State;
    int Below(int n)
    {
        // Unsigned arithmetic wraps at 64 bits by definition, so the sequence is the same
        // everywhere.
        State = State * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift keeps the upper 31 bits, which fit an int and vary better than the low bits of
        // such a generator. The range is 0 to n - 1, and n must be above 0.
        return int((State >> 33) % quint64(n));
    }
    // Both ends are included: Between(1, 6) is 1 + Below(6), so 1 to 6.
    int Between(int low, int high) { return low + Below(high - low + 1); }
};

// Random saves of the mix a busy stock sees, most of them dated before documents already stored:
// new In documents over two average items and a FIFO one, new Out documents priced from the stock,
// edits of a document's first line, deletes. The items start empty, so their stock passes through
// nothing and below it: a receipt that fills a negative stock to nothing, an edited or deleted Out
// that brings it to nothing, the last units of a negative value. After every save each item's
// figures equal its moves. Each seed's sequence reached one of those and left its moves before.
TEST_P(InventorySaveTest, RandomSavesKeepEveryItemEqualToItsMoves)
{
    for (const quint64 seed : {2, 5, 17, 20, 27}) {
        // The whole run follows from the seed and the order in which the dice are asked. Adding,
        // removing or moving a single draw changes the saves that come after it, and the seeds may
        // then no longer reach the states they were picked for.
        InventorySaveDice dice{seed * 7919};
        // New items for each seed, with the seed in their codes, so every sequence starts from an
        // empty stock. The items of earlier seeds stay in the company and go on being checked.
        const int items[] = {
            Article(QStringLiteral("A%1").arg(seed), ArticleType::Inventory, ArticleMethod::Average),
            Article(QStringLiteral("B%1").arg(seed), ArticleType::Inventory, ArticleMethod::Average),
            Article(QStringLiteral("F%1").arg(seed), ArticleType::Inventory, ArticleMethod::Fifo)};
        std::vector<int> documents;
        for (int op = 0; op < 60; ++op) {
            // Out of 100: 0 to 44 is a new In, 45 to 74 a new Out, 75 to 91 an edit, 92 to 99 a
            // delete. While no document exists, any roll gives a new In.
            const int roll = dice.Below(100);
            // Adds 0 to 180 days to the first of January, so the last possible day is 30 June and
            // the date stays inside the 2014 period.
            const TDateTime date = EncodeDate(2014, 1, 1) + dice.Below(181);
            QString what;
            if (roll < 75 || documents.empty()) {
                const bool in = roll < 45 || documents.empty();
                const int type = in ? InventoryType::In : InventoryType::Out;
                int line = NewInventoryWorkingDocument(Db(), type, date, QStringLiteral("R"));
                what = QLatin1String(in ? "new In" : "new Out");
                // The number of lines is drawn once, before the first line. An item may come up in
                // several lines of the same document.
                for (int k = 0, lines = dice.Between(1, 3); k < lines; ++k) {
                    if (k > 0)
                        line = AppendInventoryWorkingLine(Db(), k + 1);
                    const int item = items[dice.Below(3)];
                    // Receipts go up to 20 units and issues up to 6. An issue does not ask whether
                    // the stock covers it, which is how the stock gets below nothing.
                    const double q = in ? dice.Between(1, 20) : dice.Between(1, 6);
                    Db().Execute(
                        QStringLiteral("update memory.MINVENTORYDETAILS set QUANTITY = ? where ID = ?"),
                        {q, line});
                    ASSERT_TRUE(ApplyInventoryArticle(Db(), line, item).Refusal.isEmpty());
                    if (in) {
                        // 0.01 to 999.99 in whole cents, so the price itself has no part of a
                        // cent.
                        const double price = dice.Between(1, 99999) / 100.0;
                        Db().Execute(
                            QStringLiteral(
                                "update memory.MINVENTORYDETAILS set PRICE = ?, LSUM = ? where ID = ?"),
                            {price, InventoryLineAmount(q, price), line});
                    } else {
                        PriceInventoryWorkingLine(Db(), line, TInventoryPricingEvent::ArticleChosen);
                    }
                    what += QStringLiteral(" %1x%2").arg(item).arg(q);
                }
                const TInventorySaveResult r = Save();
                ASSERT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('|')).toStdString();
                documents.push_back(r.DocumentId);
            } else if (roll < 92) {
                const int id = documents[size_t(dice.Below(int(documents.size())))];
                Edit(id);
                Db().Execute(QStringLiteral("update memory.MINVENTORY set DATE = ?"), {DateToIsoText(date)});
                const int type = InventoryWorkingType(Db());
                const int line = WorkingLine(1);
                const double q = type == InventoryType::Out ? dice.Between(1, 6) : dice.Between(1, 20);
                Db().Execute(QStringLiteral("update memory.MINVENTORYDETAILS set QUANTITY = ? where ID = ?"),
                             {q, line});
                if (type == InventoryType::Out) {
                    // The quantity follow-up of the editor: a stored average line keeps its price.
                    if (InventoryQuantityFollowUp(Db(), line))
                        PriceInventoryWorkingLine(Db(), line, TInventoryPricingEvent::QuantityChanged);
                    // Comes after the price is settled, as the amount follows from the new
                    // quantity and the price the line ends up with.
                    ApplyInventoryAmount(Db(), line);
                } else {
                    const double price = dice.Between(1, 99999) / 100.0;
                    Db().Execute(QStringLiteral(
                                     "update memory.MINVENTORYDETAILS set PRICE = ?, LSUM = ? where ID = ?"),
                                 {price, InventoryLineAmount(q, price), line});
                }
                what = QStringLiteral("edit of %1, first line %2").arg(id).arg(q);
                const TInventorySaveResult r = Save();
                ASSERT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('|')).toStdString();
            } else {
                const size_t at = size_t(dice.Below(int(documents.size())));
                TInventoryDeleteRequest request;
                request.Id = documents[at];
                // The id was copied into the request first, since erasing moves the later ids
                // forward. A deleted document must leave the list, or a later edit would try to
                // open it.
                documents.erase(documents.begin() + qsizetype(at));
                ASSERT_EQ(DeleteInventory(Db(), request, [] { return true; }).Outcome,
                          TInventoryDeleteOutcome::Deleted);
                what = QStringLiteral("delete of %1").arg(request.Id);
            }
            // Added after the save, when the description of what was done is complete. It
            // therefore goes with the failures of the check below, not with those of the save
            // itself.
            SCOPED_TRACE(testing::Message()
                         << "seed " << seed << ", save " << op << ": " << what.toStdString());
            ExpectBooksAgree();
            // Stops at the first save that breaks the rule: the figures would stay apart, and
            // every later check would fail without telling anything new.
            if (HasFailure())
                return;
        }
    }
}

// Runs each test of the fixture on both engines; the value is what GetParam() returns, and the
// last argument names the runs.
INSTANTIATE_TEST_SUITE_P(Engines, InventorySaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
