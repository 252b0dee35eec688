// The stock on a date and the item costing's moves, on both engines, against sums made here from the
// moves the test wrote.

#include "app/uStockMoves.h"
#include "inventory/uStockOnDate.h"
#include "inventory/uStockTables.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tPrinters.h"
#include "tests/support/tReportFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace stock_on_date_test {

// Checks the stock-on-date list and the item costing by writing items and moves into a company's
// tables and comparing the query results with figures worked out by hand. Item stores an article
// and returns its id, Move writes a receipt or an issue for that id and records it in memory, and
// One reads the stock of a single item back. An item therefore has to be created before its moves.
// Most expectations are small case tables, while one test adds up the recorded moves as an
// independent sum. The totals test needs no database and works on plain rows.
TDateTime Day(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// The changeover date handed to the queries as EuroDate. In an Estonian query, amounts dated
// before it are kroons and later ones are euros.
const TDateTime Euro = Day(2011, 1, 1);

// GoogleTest makes a new fixture object for each test and engine, so the recorded moves start
// empty and SetUp makes the company anew.
class StockOnDateTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        company = std::make_unique<TReportCompany>(GetParam());
        Db().Execute(QStringLiteral("insert into GROUPS (CODE, INFO, TYPEID) values ('G1', 'Group', 3)"));
        // Read directly after the insert, because a later insert on the connection would replace
        // the id.
        group = int(Db().LastInsertId());
    }
    TDatabase& Db() { return company->Db(); }

    struct TMove {
        int Article;
        TDateTime Date;
        double Quantity, Value; // negative: an issue
    };
    // What the test has written, with issues below zero in both quantity and value, so plain
    // addition gives the expected stock. Rows written without Move have to be added here by hand.
    std::vector<TMove> moves;

    // Stores the article and returns its id. The running stock columns start at 0 even when a
    // balance is given, so a carried balance reaches the queries through the BALANCE columns. A
    // balanceDate of 0 is stored as null, and an empty account as 0.
    int Item(const QString& code, const QString& unit = QStringLiteral("pcs"), const QString& account = {},
             TDateTime balanceDate = 0, double balanceQuantity = 0, double balanceSum = 0, int groupId = 0,
             int type = ArticleType::Inventory)
    {
        Db().Execute(QStringLiteral(
                         "insert into ARTICLES (CODE, NAME, UNIT, TYPEID, METHODID, LOSSACCOUNTID, GROUPID, "
                         "BALANCEDATE, BALANCEQUANTITY, BALANCESUM, STOCKQUANTITY, STOCKTOTAL, STOCKPRICE) "
                         "values (?, ?, ?, ?, 2, ?, ?, ?, ?, ?, 0, 0, 0)"),
                     {code, QStringLiteral("Item ") + code, unit, type,
                      account.isEmpty() ? QVariant(0) : QVariant(company->Account.at(account)), groupId,
                      balanceDate > 0 ? QVariant(DateToIsoText(balanceDate)) : QVariant(), balanceQuantity,
                      balanceSum});
        return int(Db().LastInsertId());
    }

    // A receipt through the stock writer; an issue as the document saves store it.
    void Move(int article, TDateTime date, double quantity, double value, const char* type = nullptr,
              int document = 0)
    {
        // Static, so the number keeps rising through the whole process and no two calls of Move
        // share a line id, even in different tests.
        static int line = 0;
        ++line;
        if (quantity >= 0) {
            // A quantity of 0 also takes this branch. Its unit price is then set to 0, which
            // avoids dividing by zero.
            StockReceipt(Db(), QLatin1String(type ? type : "LS"), document, true, value,
                         quantity ? value / quantity : 0, quantity, date, article, line);
        } else {
            // The caller gives a negative quantity and a positive value. For -3 and 34 the row
            // holds QUANTITY 3 and LSUM -34, and the tests expect the stock value to fall by 34,
            // so it is the table that makes the row an issue, not the sign of its figures.
            Db().Execute(
                QStringLiteral("insert into ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, "
                               "QUANTITY, PRICE, LSUM, QUANTITYDIFFERENCE, DATESAVED, LINEID) "
                               "values (?, ?, ?, ?, ?, ?, ?, 0, ?, ?)"),
                {article, QLatin1String(type ? type : "LV"), document, DateToIsoText(date), -quantity,
                 value / quantity, -value, DateToIsoText(date), line});
        }
        // The recorded value takes the direction of the quantity: -3 with 34 is kept as -3 and
        // -34.
        moves.push_back({article, date, quantity, quantity >= 0 ? value : -value});
    }

    // Expects exactly one row for the item. EXPECT_EQ doesn't stop the test, so an empty result is
    // answered with a default row rather than calling front() on an empty vector. With strict set,
    // moves on the date itself are left out.
    TStockOnDate One(int article, TDateTime date, bool estonian = false, bool strict = false)
    {
        TStockOnDateQuery q;
        q.Date = date;
        q.Strict = strict;
        q.Estonian = estonian;
        // Set for non-Estonian queries too, so that the Estonian flag alone decides whether
        // anything is converted.
        q.EuroDate = Euro;
        q.ArticleId = article;
        const std::vector<TStockOnDate> rows = StockOnDate(Db(), q);
        EXPECT_EQ(rows.size(), 1u);
        return rows.empty() ? TStockOnDate{} : rows.front();
    }

    // Created in SetUp, so Db() and the helpers that use it can't be called from a constructor.
    std::unique_ptr<TReportCompany> company;
    int group = 0;
};

TEST_P(StockOnDateTest, CarriedBalancePlusLaterMovesUpToTheBound)
{
    // Balance 10 pcs worth 100.00 at the end of 2012; a move on the balance day is already in it.
    const int item = Item(QStringLiteral("A1"), QStringLiteral("pcs"), {}, Day(2012, 12, 31), 10, 100);
    Move(item, Day(2012, 12, 31), 7, 70);
    Move(item, Day(2013, 2, 1), 5, 60);
    Move(item, Day(2013, 3, 1), -3, 34);
    struct Case {
        TDateTime Date;
        bool Strict;
        double Quantity, Value, Price;
    } cases[] = {
        {Day(2012, 12, 1), false, 10, 100, 10},   // before the balance: the balance unchanged
        {Day(2012, 12, 31), false, 10, 100, 10},  // on it
        {Day(2013, 2, 1), true, 10, 100, 10},     // the day's receipt not yet in
        {Day(2013, 2, 1), false, 15, 160, 10.67}, // now in
        {Day(2013, 2, 15), false, 15, 160, 10.67}, {Day(2013, 3, 31), false, 12, 126, 10.5},
    };
    for (const Case& c : cases) {
        const TStockOnDate s = One(item, c.Date, false, c.Strict);
        EXPECT_DOUBLE_EQ(s.Quantity, c.Quantity) << DateToIsoText(c.Date).toStdString() << c.Strict;
        EXPECT_DOUBLE_EQ(s.Value, c.Value) << DateToIsoText(c.Date).toStdString() << c.Strict;
        EXPECT_DOUBLE_EQ(s.Price(), c.Price) << DateToIsoText(c.Date).toStdString() << c.Strict;
    }
}

// When the date asked for is on or after Euro, sums from before it are divided by the kroon rate
// and later sums are added as they stand: 15646.60 / 15.6466 is 1000, and with the 1000 received
// in January the value is 2000. For 31 December 2010 the same item is still reported in kroons.
TEST_P(StockOnDateTest, EstoniaConvertsKroonsFromTheEuroDateOn)
{
    const int across = Item(QStringLiteral("E1"));
    Move(across, Day(2010, 12, 10), 100, 15646.60);
    Move(across, Day(2011, 1, 10), 100, 1000);
    // The carried balance is converted by its own date as well: 31293.20 / 15.6466 is 2000.
    const int carried =
        Item(QStringLiteral("E2"), QStringLiteral("pcs"), {}, Day(2010, 6, 30), 200, 31293.20);
    // Two partial sums that are equal once converted: 1 pc for 15.6466 kroons and 1 pc for 1.00 euro.
    const int equal = Item(QStringLiteral("E3"));
    // Both partial sums end as 1 pc worth 1.00. Joining them with an SQL UNION that drops equal
    // rows would give 1 instead of the expected 2.
    Move(equal, Day(2010, 5, 5), 1, 15.6466);
    Move(equal, Day(2011, 5, 5), 1, 1);
    // Issues on both sides too, each its own partial sum.
    const int issued = Item(QStringLiteral("E4"));
    Move(issued, Day(2010, 2, 2), 10, 312.93);
    Move(issued, Day(2010, 3, 3), -2, 31.29);
    Move(issued, Day(2011, 3, 3), -2, 4);

    struct Case {
        int Item;
        TDateTime Date;
        bool Estonian;
        double Quantity, Value;
    } cases[] = {
        {across, Day(2011, 1, 31), true, 200, 2000},
        {across, Day(2010, 12, 31), true, 100, 15646.60},
        {across, Day(2011, 1, 31), false, 200, 16646.60}, // Finland or Poland: nothing converted
        {across, Day(2011, 1, 10), true, 200, 2000},
        {carried, Day(2011, 3, 1), true, 200, 2000},
        {carried, Day(2010, 12, 31), true, 200, 31293.20},
        {equal, Day(2011, 6, 30), true, 2, 2},
        {issued, Day(2011, 6, 30), true, 6, 312.93 / KroonsPerEuro - 31.29 / KroonsPerEuro - 4},
        {issued, Day(2010, 12, 31), true, 8, 312.93 - 31.29},
    };
    for (const Case& c : cases) {
        const TStockOnDate s = One(c.Item, c.Date, c.Estonian);
        EXPECT_DOUBLE_EQ(s.Quantity, c.Quantity) << c.Item << " " << DateToIsoText(c.Date).toStdString();
        // The tolerance allows for binary division but is far below a cent. For E4 the expected
        // value is about 14.00008, so rounding the converted partial sums to cents first, which
        // gives 14.00, would fail.
        EXPECT_NEAR(s.Value, c.Value, 1e-9) << c.Item << " " << DateToIsoText(c.Date).toStdString();
    }
    EXPECT_DOUBLE_EQ(One(across, Day(2011, 1, 31), true).Price(), 10);
}

// Quantity is judged at three decimals and value at two. Z1 with 0.0004 and 0.004 vanishes on both
// counts, while 0.0005 pcs in Z2 or a value of 0.005 in Z5 is enough to be listed.
TEST_P(StockOnDateTest, AnItemIsListedUnlessBothItsValueAndQuantityRoundToZero)
{
    // Price is the expected rounded unit price: 10 / 3 gives 3.33 and 10.01 / 3 gives 3.34. With
    // no quantity it is 0, even where a value remains as in Z3.
    struct Case {
        const char* Code;
        double Quantity, Value;
        bool Listed;
        double Price;
    } cases[] = {
        {"Z1", 0.0004, 0.004, false, 0}, {"Z2", 0.0005, 0, true, 0}, {"Z3", 0, 12.5, true, 0},
        {"Z4", 0, 0.004, false, 0},      {"Z5", 0, 0.005, true, 0},  {"Z6", 0, 0, false, 0},
        {"Z7", 0, 5, true, 0},           {"Z8", 3, 10, true, 3.33},  {"Z9", 3, 10.01, true, 3.34},
    };
    // Holds pointers into cases, which stays in place until the test ends.
    std::map<QString, const Case*> byCode;
    for (const Case& c : cases) {
        // Carried as they stand: the writers keep whole thousandths and cents.
        Item(QLatin1String(c.Code), QStringLiteral("pcs"), {}, Day(2012, 12, 31), c.Quantity, c.Value);
        byCode[QLatin1String(c.Code)] = &c;
    }
    Item(QStringLiteral("Z0")); // no move, no balance
    Item(QStringLiteral("S1"), QStringLiteral("h"), {}, Day(2012, 12, 31), 5, 50, 0, ArticleType::Service);
    TStockOnDateQuery q;
    q.Date = Day(2013, 12, 31);
    const std::vector<TStockOnDate> all = StockOnDate(Db(), q);
    // StockOnDate returns items with nothing in stock as well, so Z0 is the one extra row beside
    // the cases. Leaving empty items out is the work of StockListOnDate below.
    EXPECT_EQ(all.size(), std::size(cases) + 1); // the service is no inventory item
    const std::vector<TStockOnDate> listed = StockListOnDate(Db(), q);
    QStringList codes;
    for (const TStockOnDate& s : listed) {
        codes << s.Code;
        // A listed code that is not among the cases, such as Z0, makes at() throw, which
        // GoogleTest reports as a failure.
        const Case& c = *byCode.at(s.Code);
        EXPECT_TRUE(c.Listed) << c.Code;
        EXPECT_DOUBLE_EQ(s.Price(), c.Price) << c.Code;
    }
    EXPECT_EQ(codes, (QStringList{"Z2", "Z3", "Z5", "Z7", "Z8", "Z9"}));
}

TEST_P(StockOnDateTest, FiltersAndOrderBindEveryValue)
{
    // The items are created in the order B2, B1, B3, B0, so a list in code order can't come from
    // their ids by accident.
    const int a1 = Item(QStringLiteral("B2"), QStringLiteral("kg"), QStringLiteral("9A1"), 0, 0, 0, group);
    const int a2 = Item(QStringLiteral("B1"), QStringLiteral("kg"), QStringLiteral("9A2"));
    const int underscore = Item(QStringLiteral("B3"), QStringLiteral("pcs"), QStringLiteral("9_1"));
    const int none = Item(QStringLiteral("B0"));
    for (int item : {a1, a2, underscore, none})
        Move(item, Day(2013, 1, 1), 1, 2);
    // A receipt stored with negative figures is still a receipt; an archived move is not read.
    Db().Execute(
        QStringLiteral("update ARTICLES_IN set QUANTITY = -QUANTITY, LSUM = -LSUM where ARTICLEID = ?"),
        {a2});
    // Counting this archived row would lift B2 from 1 pc to 51, and the quantity check in the
    // lambda below would fail.
    Db().Execute(
        QStringLiteral("insert into ARTICLES_IN_ARCHIVE (ARCHIVEID, Autoinc, ARTICLEID, DOCUMENTTYPE, "
                       "DOCUMENTID, DOCUMENTDATE, QUANTITY, PRICE, LSUM, LINEID) "
                       "values (1, 999, ?, 'LS', 0, '2013-01-01', 50, 1, 50, 1)"),
        {a1});

    // Takes the query by value, so setting the date leaves the caller's copy alone. It checks
    // quantity 1 and value 2 on each listed row, which shows that a filter changes which items
    // appear but not their figures, and that B1 counts as a receipt in spite of its negated row.
    const auto codes = [this](TStockOnDateQuery q) {
        q.Date = Day(2013, 12, 31);
        QStringList list;
        for (const TStockOnDate& s : StockListOnDate(Db(), q)) {
            list << s.Code;
            EXPECT_DOUBLE_EQ(s.Quantity, 1) << s.Code.toStdString();
            EXPECT_DOUBLE_EQ(s.Value, 2) << s.Code.toStdString();
        }
        return list;
    };
    TStockOnDateQuery q;
    EXPECT_EQ(codes(q), (QStringList{"B0", "B1", "B2", "B3"}));
    q.ByAccount = true;
    // Accounts are ordered by code and the item without one comes first. In ASCII "A" is 65 and
    // "_" is 95, so 9A2 stands before 9_1.
    EXPECT_EQ(codes(q), (QStringList{"B0", "B2", "B1", "B3"})); // "", "9A1", "9A2", "9_1" by code
    // Resetting the whole query clears ByAccount and any earlier filter, so the next filter is
    // tested on its own.
    q = {};
    q.GroupId = group;
    EXPECT_EQ(codes(q), (QStringList{"B2"}));
    q = {};
    q.AccountId = company->Account.at(QStringLiteral("9A2"));
    EXPECT_EQ(codes(q), (QStringList{"B1"}));
    q = {};
    q.AccountPrefix = QStringLiteral("9A");
    EXPECT_EQ(codes(q), (QStringList{"B1", "B2"}));
    // "_" is a character of the code, not a wildcard that takes "9A1" in; a quote is a character too.
    q.AccountPrefix = QStringLiteral("9_");
    EXPECT_EQ(codes(q), (QStringList{"B3"}));
    q.AccountPrefix = QStringLiteral("9%");
    EXPECT_TRUE(codes(q).isEmpty());
    // Pasted into the SQL text, this quote would end the string literal. As a bound value it
    // simply matches no account.
    q.AccountPrefix = QStringLiteral("9'");
    EXPECT_TRUE(codes(q).isEmpty());
    // "!" is the escape character, so a "!" in the prefix has to be doubled. The last "%" is the
    // only working wildcard: 1_%! becomes 1!_!%!! followed by %.
    EXPECT_EQ(StockAccountPrefixPattern(QStringLiteral("1_%!")), QStringLiteral("1!_!%!!%"));
}

// Compares three sources for the same stock: the query, the sum of the recorded moves and the
// running figures on the item. R2 gets the receipts alone, while R1 also has an issue after each
// of them.
TEST_P(StockOnDateTest, AgreesWithTheWritersRunningStockAndAnIndependentSum)
{
    const int a = Item(QStringLiteral("R1")), b = Item(QStringLiteral("R2"));
    // Each row holds quantity, value and days after 1 January. The first and last rows are
    // identical on purpose: two equal receipts must both be counted.
    const double receipts[][3] = {{5, 10.5, 1}, {3, 7.33, 2}, {0.125, 1.01, 3}, {5, 10.5, 1}};
    int n = 0;
    for (const auto& r : receipts) {
        for (int item : {a, b})
            Move(item, Day(2013, 1, 1) + r[2], r[0], r[1]);
        // An issue priced by the stock routine and written by its writer.
        TStockIssueLine line;
        line.DocumentType = QStringLiteral("LV");
        line.DocumentId = 7;
        line.DocumentDate = Day(2013, 2, 1) + n;
        line.ArticleId = a;
        // n is raised here, after DocumentDate has used it, so the issues fall on 1 to 4 February
        // with line ids 100 to 103.
        line.LineId = 100 + n++;
        line.Quantity = 1.5;
        // The price comes from the stock as it stands, so this must follow the receipt of the same
        // pass and come before the issue is written. R1 holds 5, 6.5, 5.125 and 8.625 pcs at these
        // points, so 1.5 is covered each time.
        const TStockIssue price = StockIssue(Db(), a, 1.5, true);
        line.Price = price.Price;
        line.Sum = price.Sum;
        const TStockIssueMove written = StockIssueMove(Db(), line);
        // This issue does not go through Move, so it is recorded here, with the sum the writer
        // reports having stored.
        moves.push_back({a, line.DocumentDate, -1.5, -written.Sum});
    }
    for (int item : {a, b}) {
        double q = 0, v = 0;
        for (const TMove& m : moves)
            if (m.Article == item) {
                q += m.Quantity;
                v += m.Value;
            }
        const TStockOnDate s = One(item, Day(2014, 1, 1));
        EXPECT_NEAR(s.Quantity, q, 1e-9);
        EXPECT_NEAR(s.Value, v, 1e-9);
        // These running figures started at 0 and were kept up by the stock writers as the moves
        // were written, so they must meet the query's result.
        const auto stored = Db().ExecuteRows(
            QStringLiteral("select STOCKQUANTITY, STOCKTOTAL from ARTICLES where ID = ?"), {item});
        EXPECT_NEAR(s.Quantity, stored[0][0].toDouble(), 1e-6);
        EXPECT_NEAR(s.Value, stored[0][1].toDouble(), 1e-6);
    }
}

// Value and count add up across different units, but a quantity makes sense only within one. Two
// kg rows give 21 over 3 kg, a price of 7. The pcs row then turns OneUnit off, while the value
// goes on to 22 and the count to 3.
TEST(StockTotals, TheQuantityAndPriceOnlyOverOneUnit)
{
    const auto row = [](const char* account, const char* unit, double q, double v) {
        TStockOnDate s;
        s.AccountCode = QLatin1String(account);
        s.Unit = QLatin1String(unit);
        s.Quantity = q;
        s.Value = v;
        return s;
    };
    TStockTotals t;
    for (const TStockOnDate& s : {row("", "kg", 1, 10), row("", "kg", 2, 11)})
        t.Add(s);
    EXPECT_TRUE(t.OneUnit);
    EXPECT_EQ(t.Unit, QStringLiteral("kg"));
    EXPECT_DOUBLE_EQ(t.Quantity, 3);
    EXPECT_DOUBLE_EQ(t.Price(), 7);
    t.Add(row("", "pcs", 1, 1));
    EXPECT_FALSE(t.OneUnit);
    EXPECT_DOUBLE_EQ(t.Value, 22);
    EXPECT_EQ(t.Count, 3);
    TStockTotals zero;
    // A value of 5 with no quantity must give price 0 and not a division by zero.
    zero.Add(row("", "kg", 0, 5));
    EXPECT_DOUBLE_EQ(zero.Price(), 0);

    // Totals are kept per account, so the mixed units of account 11 do not affect account 10.
    // Account 11 still sums its value: 3 + 4 = 7.
    const auto groups = StockAccountGroups(
        {row("10", "kg", 1, 1), row("10", "kg", 2, 2), row("11", "kg", 1, 3), row("11", "pcs", 1, 4)});
    // Stops the test on a wrong count, since the next lines index both groups.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].Totals.Count, 2);
    EXPECT_TRUE(groups[0].Totals.OneUnit);
    EXPECT_FALSE(groups[1].Totals.OneUnit);
    EXPECT_DOUBLE_EQ(groups[1].Totals.Value, 7);
}

// ---- The item costing ----------------------------------------------------------------------------

TEST_P(StockOnDateTest, ItemCostingListsEverySourceInOrderWithTheStockAfterEachMove)
{
    const int item = Item(QStringLiteral("C1"), QStringLiteral("pcs"), {}, Day(2012, 12, 31), 10, 100);
    // Documents: an inventory receipt, a production, a bill, an invoice (and its archived copy).
    const auto doc = [this](int type, const char* no) {
        Db().Execute(
            QStringLiteral("insert into INVENTORY (DATE, TYPEID, DOCNO) values ('2013-02-01', ?, ?)"),
            {type, QLatin1String(no)});
        return int(Db().LastInsertId());
    };
    const int in = doc(InventoryType::In, "IN-1"), production = doc(InventoryType::Production, "PR-1"),
              out = doc(InventoryType::Out, "OUT-1");
    Db().Execute(QStringLiteral("insert into BILLS (BILLNR) values ('B-7')"));
    const int bill = int(Db().LastInsertId());
    Db().Execute(QStringLiteral("insert into INVOICES (BILLNR) values ('S-9')"));
    const int invoice = int(Db().LastInsertId());
    // The archived sale further down carries the same archive 4 and document 77, so its number
    // S-OLD has to come from this table and not from INVOICES.
    Db().Execute(
        QStringLiteral("insert into INVOICES_ARCHIVE (ARCHIVEID, ID, BILLNR) values (4, 77, 'S-OLD')"));

    Move(item, Day(2012, 12, 30), 100, 100);               // on or before the balance: never counted
    Move(item, Day(2013, 1, 15), 2, 30, "OA", bill);       // before the period: opening
    // The six moves of 1 February are written out of order on purpose. The letters give the order
    // expected within a day: receipts, bills, issues, invoices and then production, with its
    // materials before its output.
    Move(item, Day(2013, 2, 1), -1, 12, "MA", invoice);    // D
    // A production's moves are stored as LV and LS like those of other inventory documents. The
    // costing is expected to show them as TV and TS, which it can tell from the type of the
    // document they belong to.
    Move(item, Day(2013, 2, 1), -2, 20, "LV", production); // E TV
    Move(item, Day(2013, 2, 1), 1, 50, "LS", production);  // E TS
    Move(item, Day(2013, 2, 1), -1, 11, "LV", out);        // C
    Move(item, Day(2013, 2, 1), 4, 48, "OA", bill);        // B
    Move(item, Day(2013, 2, 1), 3, 33, "LS", in);          // A
    Move(item, Day(2013, 3, 1), 5, 55, "LS", 999);         // A: a document no longer there
    // An archived sale inside the period is listed; an archived receipt before it is no opening.
    Db().Execute(
        QStringLiteral("insert into ARTICLES_OUT_ARCHIVE (ARCHIVEID, Autoinc, ARTICLEID, DOCUMENTTYPE, "
                       "DOCUMENTID, DOCUMENTDATE, QUANTITY, PRICE, LSUM, LINEID) "
                       "values (4, 5, ?, 'MA', 77, '2013-02-20', -2, 6, -12, 1)"),
        {item});
    // Had this receipt been counted, the opening would be 21 worth 139 instead of 12 worth 130.
    Db().Execute(
        QStringLiteral("insert into ARTICLES_IN_ARCHIVE (ARCHIVEID, Autoinc, ARTICLEID, DOCUMENTTYPE, "
                       "DOCUMENTID, DOCUMENTDATE, QUANTITY, PRICE, LSUM, LINEID) "
                       "values (4, 6, ?, 'LS', 0, '2013-01-20', 9, 1, 9, 1)"),
        {item});
    Move(item, Day(2013, 4, 1), 1, 1); // after the period

    TItemCostingQuery q;
    q.ArticleId = item;
    q.From = Day(2013, 2, 1);
    q.To = Day(2013, 3, 31);
    const TItemCosting c = ItemCosting(Db(), q);
    // The balance of 10 worth 100 plus the bill's receipt of 2 worth 30 on 15 January.
    EXPECT_DOUBLE_EQ(c.OpeningQuantity, 12);
    EXPECT_DOUBLE_EQ(c.OpeningValue, 130);
    struct Row {
        const char* Type;
        const char* DocNo;
        double In, Out, Sum;
    } expected[] = {
        {"LS", "IN-1", 3, 0, 33},   {"OA", "B-7", 4, 0, 48},   {"LV", "OUT-1", 0, 1, -11},
        {"MA", "S-9", 0, 1, -12},   {"TV", "PR-1", 0, 2, -20}, {"TS", "PR-1", 1, 0, 50},
        {"MA", "S-OLD", 0, 2, -12}, {"LS", "", 5, 0, 55},
    };
    // A count mismatch must stop the test here, because the loop uses the index of Moves to read
    // expected.
    ASSERT_EQ(c.Moves.size(), std::size(expected));
    // Carried forward from the opening, so each row's stock after the move is checked against a
    // separate running sum. The first receipt gives 12 + 3 = 15 and 130 + 33 = 163.
    double quantity = 12, value = 130;
    for (size_t i = 0; i < c.Moves.size(); ++i) {
        const TItemCostingMove& m = c.Moves[i];
        const Row& e = expected[i];
        quantity += e.In - e.Out;
        value += e.Sum;
        EXPECT_EQ(m.DocumentType, QLatin1String(e.Type)) << i;
        EXPECT_EQ(m.DocNo, QLatin1String(e.DocNo)) << i;
        EXPECT_DOUBLE_EQ(m.In, e.In) << i;
        EXPECT_DOUBLE_EQ(m.Out, e.Out) << i;
        EXPECT_DOUBLE_EQ(m.Sum, e.Sum) << i;
        EXPECT_DOUBLE_EQ(m.Quantity, quantity) << i;
        EXPECT_DOUBLE_EQ(m.Value, value) << i;
    }
    EXPECT_EQ(c.Incoming, 4);
    EXPECT_EQ(c.Outgoing, 4);
    // In: 3 + 4 + 1 + 5 = 13. Out: 1 + 1 + 2 + 2 = 6, with the archived sale included. SumTotal is
    // net: 186 received less 55 issued is 131.
    EXPECT_DOUBLE_EQ(c.InTotal, 13);
    EXPECT_DOUBLE_EQ(c.OutTotal, 6);
    EXPECT_DOUBLE_EQ(c.SumTotal, 131);

    // A start after the end: the opening runs to the start and no move is listed.
    q.From = Day(2013, 3, 2);
    q.To = Day(2013, 3, 1);
    const TItemCosting late = ItemCosting(Db(), q);
    EXPECT_TRUE(late.Moves.empty());
    // The period's net change of 13 - 6 had the archived sale of 2 taken off, and the opening does
    // not see that sale, so 2 is added back to make 21. The value gets its 12 back in the same way
    // and comes to 273.
    EXPECT_DOUBLE_EQ(late.OpeningQuantity, 12 + 13 - 6 + 2); // the archived sale is not read
    EXPECT_DOUBLE_EQ(late.OpeningValue, 130 + 131 + 12);
}

// The balance, the August receipt and the January receipt each come to 1 euro, which makes the
// opening 3 pcs worth 3. The February issue lies inside the period and brings the value down to 2.
TEST_P(StockOnDateTest, ItemCostingOpeningConvertsKroonsAfterTheEuroDate)
{
    const int item = Item(QStringLiteral("K1"), QStringLiteral("pcs"), {}, Day(2010, 6, 30), 1, 15.65);
    Move(item, Day(2010, 8, 1), 1, 15.6466);
    Move(item, Day(2011, 1, 5), 1, 1);
    Move(item, Day(2011, 2, 5), -1, 1);
    TItemCostingQuery q;
    q.ArticleId = item;
    q.Estonian = true;
    q.EuroDate = Euro;
    q.From = Day(2011, 2, 1);
    q.To = Day(2011, 2, 28);
    const TItemCosting c = ItemCosting(Db(), q);
    EXPECT_DOUBLE_EQ(c.OpeningQuantity, 3);
    EXPECT_NEAR(c.OpeningValue, 1.0 + 1.0 + 1.0, 1e-9); // 15.65 kroons are 1.00 to the cent
    ASSERT_EQ(c.Moves.size(), 1u);
    EXPECT_NEAR(c.Moves[0].Value, 2, 1e-9);
    // With a start before Euro the opening stays in kroons and is not rounded to cents: 15.65 +
    // 15.6466 = 31.2966.
    q.From = Day(2010, 12, 1);
    q.To = Day(2010, 12, 31);
    EXPECT_NEAR(ItemCosting(Db(), q).OpeningValue, 15.65 + 15.6466, 1e-9);
}

// AcrossEuro applies to an Estonian query whose two dates lie on different sides of Euro, in
// either order. The archive and balance limits include their own day: a start on that day is
// refused and one on the day after passes.
TEST_P(StockOnDateTest, ItemCostingChecksInOrder)
{
    const int item = Item(QStringLiteral("K2"), QStringLiteral("pcs"), {}, Day(2012, 12, 31), 1, 1);
    // Has no balance date, so BeforeBalance can't arise and the euro and archive rules are seen on
    // their own.
    const int open = Item(QStringLiteral("K3"));
    // Date is what the check is expected to hand back: for Archived the archive's end itself, for
    // BeforeBalance the day after the balance (31 December gives 1 January), and 0 for the other
    // outcomes.
    struct Case {
        int Item;
        TDateTime From, To, Archived;
        bool Estonian;
        TItemCostingRefusal Refusal;
        TDateTime Date;
    } cases[] = {
        {0, Day(2013, 1, 1), Day(2013, 1, 2), 0, true, TItemCostingRefusal::NoItem, 0},
        {open, Day(2010, 12, 1), Day(2011, 1, 31), 0, true, TItemCostingRefusal::AcrossEuro, 0},
        {open, Day(2011, 1, 1), Day(2010, 12, 31), 0, true, TItemCostingRefusal::AcrossEuro, 0},
        {open, Day(2010, 12, 1), Day(2011, 1, 31), 0, false, TItemCostingRefusal::None, 0},
        {open, Day(2010, 12, 1), Day(2010, 12, 31), 0, true, TItemCostingRefusal::None, 0},
        {open, Day(2013, 6, 30), Day(2013, 7, 1), Day(2013, 6, 30), false, TItemCostingRefusal::Archived,
         Day(2013, 6, 30)},
        {open, Day(2013, 7, 1), Day(2013, 7, 1), Day(2013, 6, 30), false, TItemCostingRefusal::None, 0},
        {item, Day(2012, 12, 31), Day(2013, 1, 1), 0, false, TItemCostingRefusal::BeforeBalance,
         Day(2013, 1, 1)},
        {item, Day(2013, 1, 1), Day(2013, 1, 1), 0, false, TItemCostingRefusal::None, 0},
    };
    for (const Case& c : cases) {
        TItemCostingQuery q;
        q.ArticleId = c.Item;
        q.From = c.From;
        q.To = c.To;
        q.Estonian = c.Estonian;
        q.EuroDate = Euro;
        const TItemCostingCheck check = CheckItemCosting(Db(), q, c.Archived);
        EXPECT_EQ(check.Refusal, c.Refusal)
            << DateToIsoText(c.From).toStdString() << " " << DateToIsoText(c.To).toStdString();
        EXPECT_DOUBLE_EQ(check.Date, c.Date) << DateToIsoText(c.From).toStdString();
    }
}

// Runs the fixture's tests once per engine. The totals test is a plain TEST outside the fixture,
// so it runs once.
INSTANTIATE_TEST_SUITE_P(Engines, StockOnDateTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace stock_on_date_test
