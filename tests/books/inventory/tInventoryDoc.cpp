/*
 * Checks the rules and database steps behind inventory documents: quantities, prices, accounts,
 * numbering, editing, locking, line commands and printing. The first group calls plain functions
 * with tables of values and needs no database. The second group runs on a fixture that fills a
 * company with accounts and articles, writes stored documents by SQL, and then calls the code
 * under test. Editing there flows from the stored rows into working tables in the memory schema,
 * so many checks read both sides to see what changed and what must stay. A shared working document
 * is replaced by each new or copied one, so line ids taken before that step must be fetched again.
 */
#include "inventory/uInventoryDocument.h"
#include "app/uStockMoves.h"
#include "app/uEditLocks.h"
#include "app/uSettings.h"
#include "inventory/uStockTables.h"
#include "ledger/uJournalSave.h"
#include "ledger/uNumberSeries.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

// A TDateTime counts days, so ten hours are 10 / 24.0 of one. With an integer 24 the division
// would give 0 and the time would be midnight.
const TDateTime InventoryDocT0 = EncodeDate(2014, 5, 6) + 10 / 24.0;

// Splits a TDateTime into its day and its time of day and labels the result UTC without shifting
// the hours. The lock test feeds this to the lock's clock.
QDateTime InventoryDocUtc(TDateTime t)
{
    int h, m, s, ms;
    DecodeTime(t, h, m, s, ms);
    return QDateTime(DateToQDate(t), QTime(h, m, s, ms), Qt::UTC);
}

// ---- Line rules on plain values ----

struct QuantityCase {
    const char* Name;
    int Type;
    // Matters on Production, where the first line is the produced item and falls back to 1 instead
    // of 0.
    bool First;
    // Empty stands for typed text that is not a number.
    std::optional<double> Typed;
    double Price;
    int ArticleType;
    bool Stored;
    // The quantity before the typing. Its sign is compared with the typed one to find a change of
    // direction, which counts on a stored production line with a stock item.
    double Present;
    // The quantity handed back. With a refusal it is the figure as typed, unrounded, as the 0.0005
    // row shows.
    double Value;
    const char* Refusal; // nullptr: taken
};

// Runs each row through CheckInventoryQuantity. Quantities are rounded to thousandths, a half
// going to the even neighbour: 2.0625 is 2062.5 thousandths and becomes 2.062, while 2.1875 is
// 2187.5 and becomes 2.188. By the same rule 0.0005 would round to 0, and a line that moves
// nothing is refused instead.
TEST(InventoryDocRules, QuantityTable)
{
    using namespace InventoryType;
    const char* negative = InventoryText::NegativeQuantity;
    const char* direction = InventoryText::DirectionChange;
    const char* firstLine = InventoryText::FirstProductionLine;
    const char* decimals = InventoryText::QuantityDecimals;
    // Two kinds of bad input are told apart. Text that is no number, or a figure past a limit,
    // quietly becomes the default (0, or 1 on the first production line) with no refusal. A wrong
    // sign or a vanishing quantity keeps its figure and brings a refusal text. The amount has its
    // own limit: 99999999.999 at 10 gives 999999999.99 and passes, 100000000 at 10 gives
    // 1000000000 and falls to 0.
    const QuantityCase cases[] = {
        {"Out keeps three decimals, half to even", Out, false, 2.0625, 0, 1, false, 0, 2.062, nullptr},
        {"Out half up to even", Out, false, 2.1875, 0, 1, false, 0, 2.188, nullptr},
        {"Out drops the fourth decimal", Out, false, 2.0004, 0, 1, false, 0, 2, nullptr},
        {"In keeps what its move holds", In, false, 2.0625, 0, 1, false, 0, 2.062, nullptr},
        {"Beginning Balance keeps what its move holds", BeginningBalance, false, 2.0004, 0, 1, false, 0, 2,
         nullptr},
        {"the half unit rounds up to even", In, false, 0.0015, 0, 1, false, 0, 0.002, nullptr},
        {"the half unit that would move nothing", In, false, 0.0005, 0, 1, false, 0, 0.0005, decimals},
        {"an issue that would move nothing", Out, false, 0.0004, 0, 1, false, 0, 0.0004, decimals},
        {"a material that would move nothing", Production, false, -0.0005, 0, 1, false, 0, -0.0005, decimals},
        {"not a number", In, false, std::nullopt, 0, 1, false, 0, 0, nullptr},
        {"not a number on the first production line", Production, true, std::nullopt, 0, 1, false, 0, 1,
         nullptr},
        {"0 on the first production line", Production, true, 0.0, 0, 1, false, 0, 1, nullptr},
        {"at the quantity limit", In, false, 100000000.0, 0, 1, false, 0, 100000000, nullptr},
        {"past the quantity limit", In, false, 100000000.001, 0, 1, false, 0, 0, nullptr},
        {"past the limit on the first production line", Production, true, -100000001.0, 0, 1, false, 0, 1,
         nullptr},
        {"amount at its limit", In, false, 99999999.999, 10, 1, false, 0, 99999999.999, nullptr},
        {"amount past its limit", In, false, 100000000.0, 10, 1, false, 0, 0, nullptr},
        {"negative stock item on In", In, false, -1.0, 0, 1, false, 0, -1, negative},
        {"negative stock item on Out", Out, false, -0.5, 0, 1, false, 0, -0.5, negative},
        {"negative service on In", In, false, -1.0, 0, 2, false, 0, -1, nullptr},
        {"negative first production line", Production, true, -2.0, 0, 1, false, 0, -2, firstLine},
        {"material turned to a receipt on a stored line", Production, false, 3.0, 0, 1, true, -2, 3,
         direction},
        {"produced item turned to an issue on a stored line", Production, false, -3.0, 0, 1, true, 2, -3,
         direction},
        {"a new line may change direction", Production, false, 3.0, 0, 1, false, -2, 3, nullptr},
        {"a stored service may change direction", Production, false, 3.0, 0, 2, true, -2, 3, nullptr},
        {"material stays a material", Production, false, -1.25, 0, 1, true, -2, -1.25, nullptr},
    };
    for (const QuantityCase& c : cases) {
        // Puts the row's name into a failure message, since all rows share the two checks below.
        SCOPED_TRACE(c.Name);
        TInventoryQuantityInput in;
        in.DocumentType = c.Type;
        in.FirstLine = c.First;
        in.Typed = c.Typed;
        in.Price = c.Price;
        in.ArticleType = c.ArticleType;
        in.StoredLine = c.Stored;
        in.PresentQuantity = c.Present;
        const TInventoryValueCheck check = CheckInventoryQuantity(in);
        EXPECT_DOUBLE_EQ(check.Value, c.Value);
        // A row without a refusal expects an empty string, so an unexpected text fails here even
        // when the value is right.
        EXPECT_EQ(check.Refusal, c.Refusal ? QLatin1String(c.Refusal) : QString());
    }
}

// The figures a line may hold, named by line and field; the boundary rows at the journal's limit,
// one cent past it, and the half unit and half cent.
TEST(InventoryDocRules, FiguresALineMayHold)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QString tooLarge = QLatin1String(JournalSaveText::AmountTooLarge);
    const QString notANumber = QLatin1String(JournalSaveText::NotANumber);
    const QString decimals = QLatin1String(InventoryText::QuantityDecimals);
    const QString cents = QLatin1String(InventoryText::AmountDecimals);
    // Rows are judged in the order quantity, price, amount, and the first bad figure is the one
    // named: 1e15 at 1e6 also has a huge amount, yet the refusal speaks of Quantity. The product
    // counts as well as the amount given: 1000000 at 10000000 is 1e13, so the line is refused
    // although its amount says 0.
    struct FigureCase {
        const char* Name;
        double Quantity, Price, Amount;
        QString Refusal; // after "Line 2, "; empty: held
    } cases[] = {
        {"a sound line", 3, 0.335, 1.01, {}},
        {"three decimals", 2.062, 1, 2.06, {}},
        {"the limit itself", 1, 999999999999.99, 999999999999.99, {}},
        {"the limit itself, negative", -1, 999999999999.99, -999999999999.99, {}},
        {"a price one cent past the limit", 1, 1000000000000.0, 1000000000000.0,
         QStringLiteral("Price: ") + tooLarge},
        {"an amount one cent past the limit", 2, 500000000000.0, 1000000000000.0,
         QStringLiteral("Amount: ") + tooLarge},
        {"1e15 units", 1e15, 1, 1e15, QStringLiteral("Quantity: ") + tooLarge},
        {"1 unit at 1e15", 1, 1e15, 1e15, QStringLiteral("Price: ") + tooLarge},
        {"1e15 at 1e6", 1e15, 1e6, 1e21, QStringLiteral("Quantity: ") + tooLarge},
        {"an amount behind its figures", 1000000, 10000000, 0, QStringLiteral("Amount: ") + tooLarge},
        {"an infinite quantity", inf, 1, 1, QStringLiteral("Quantity: ") + notANumber},
        {"NaN for a price", 1, nan, 1, QStringLiteral("Price: ") + notANumber},
        {"an infinite amount", 1, 1, -inf, QStringLiteral("Amount: ") + notANumber},
        {"the half unit", 0.0005, 20, 0.01, QStringLiteral("Quantity: ") + decimals},
        {"less than half a unit", 0.0004, 20, 0.01, QStringLiteral("Quantity: ") + decimals},
        {"the half cent", 1, 0.005, 0.005, QStringLiteral("Amount: ") + cents},
    };
    for (const FigureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The document line number passed in, here 2, must come back at the head of a refusal,
        // while a line that holds gives an empty string.
        EXPECT_EQ(InventoryLineFiguresRefusal(2, c.Quantity, c.Price, c.Amount),
                  c.Refusal.isEmpty() ? QString() : QStringLiteral("Line 2, ") + c.Refusal);
    }
    // Translated as the window shows it.
    EXPECT_EQ(InventoryLineFiguresRefusal(1, 0.0005, 1, 0,
                                          [](const QString& t) { return QStringLiteral("<%1>").arg(t); }),
              QStringLiteral("<Line 1>, <Quantity>: <%1>").arg(decimals));
}

// Covers the price side of a line: who may type a price, what a typed price becomes, how the
// amount is rounded and which account the line gets.
TEST(InventoryDocRules, PricesAmountsAndAccounts)
{
    using namespace InventoryType;
    // Who may type a price.
    EXPECT_FALSE(InventoryCanChangePrice(Out, 1, ArticleType::Service));
    // Receipts take a typed price even for stock items. The Out line above is closed even for a
    // service.
    EXPECT_TRUE(InventoryCanChangePrice(In, 1, ArticleType::Inventory));
    EXPECT_TRUE(InventoryCanChangePrice(BeginningBalance, 1, ArticleType::Inventory));
    EXPECT_TRUE(InventoryCanChangePrice(Production, 1, ArticleType::Inventory));   // the produced item
    EXPECT_FALSE(InventoryCanChangePrice(Production, -1, ArticleType::Inventory)); // a stock material
    // Services and plain items have no stock cost to follow, so their price stays open on a
    // material line, where the quantity is negative.
    EXPECT_TRUE(InventoryCanChangePrice(Production, -1, ArticleType::Service));
    EXPECT_TRUE(InventoryCanChangePrice(Production, -1, ArticleType::Item));

    // A changeable price that is negative, missing or too large becomes 0 without a refusal. The
    // amount is limited too, so the same price may pass or fail with the quantity: 99999999.999 at
    // 10 gives 999999999.99 and is kept. A price that may not be changed is refused and handed
    // back as it came.
    struct PriceCase {
        std::optional<double> Typed;
        double Quantity;
        bool Changeable;
        double Value;
        bool Refused;
    } prices[] = {
        {12.345, 2, true, 12.345, false},
        {-3.0, 2, true, 0, false},
        {std::nullopt, 2, true, 0, false},
        {100000000.0, 1, true, 100000000, false},
        {100000000.01, 1, true, 0, false},
        {1000000000.0, 1, true, 0, false},
        {99999999.999, 10, true, 99999999.999, false},
        {5.0, 1, false, 5, true},
    };
    for (const PriceCase& c : prices) {
        // Shows -1 for a missing price; no row types -1, so the trace stays unambiguous.
        SCOPED_TRACE(c.Typed ? *c.Typed : -1);
        const TInventoryValueCheck check = CheckInventoryPrice(c.Typed, c.Quantity, c.Changeable);
        EXPECT_DOUBLE_EQ(check.Value, c.Value);
        EXPECT_EQ(check.Refusal.isEmpty(), !c.Refused);
    }

    // Amounts to the cent, symmetric around zero, exact on decimal halves.
    EXPECT_DOUBLE_EQ(InventoryLineAmount(3, 0.335), 1.01);
    // The sign must not alter the rounding: 3 at 0.335 is 1.005 and gives 1.01, so the reversed
    // line must give exactly -1.01 for the two to cancel.
    EXPECT_DOUBLE_EQ(InventoryLineAmount(-3, 0.335), -1.01);
    // The double nearest to 1.005 lies slightly below it, so rounding the raw binary product would
    // give 1.00. The expected 1.01 needs rounding on the decimal value.
    EXPECT_DOUBLE_EQ(InventoryLineAmount(1.005, 1), 1.01);
    EXPECT_DOUBLE_EQ(InventoryLineAmount(2.062, 1.5), 3.09);

    // The line's account: cost of sales (7) or stock / cost account (4).
    EXPECT_EQ(InventoryLineAccount(In, ArticleType::Inventory, 7, 4), 7);
    EXPECT_EQ(InventoryLineAccount(Out, ArticleType::Inventory, 7, 4), 7);
    // Beginning Balance and Production book a stock item to the stock account, where In and Out
    // use cost of sales.
    EXPECT_EQ(InventoryLineAccount(BeginningBalance, ArticleType::Inventory, 7, 4), 4);
    EXPECT_EQ(InventoryLineAccount(Production, ArticleType::Inventory, 7, 4), 4);
    // For a service or a plain item the document type does not matter here: the fourth argument is
    // taken, so the -1 in the cost place never reaches the line.
    EXPECT_EQ(InventoryLineAccount(In, ArticleType::Service, -1, 4), 4);
    EXPECT_EQ(InventoryLineAccount(Out, ArticleType::Item, -1, 4), 4);

    EXPECT_EQ(ArticleKindCode(1), QStringLiteral("Inv"));
    EXPECT_EQ(ArticleKindCode(2), QStringLiteral("S"));
    EXPECT_EQ(ArticleKindCode(3), QStringLiteral("I"));
    // A null from the database and a kind of 0 both give an empty code, so such a line can still
    // be shown.
    EXPECT_EQ(ArticleKindCode(QVariant()), QString());
    EXPECT_EQ(ArticleKindCode(0), QString());
}

// Out leads to another Out and the other types lead to In, so a new document never starts as
// Production or Beginning Balance in these cases. The date is carried over from the shown
// document.
TEST(InventoryDocRules, NewDocumentFollowsTheShownOne)
{
    const TDateTime shown = EncodeDate(2014, 3, 2);
    const TDateTime today = EncodeDate(2014, 5, 6);
    struct {
        int Shown;
        int Type;
        TDateTime Date;
    } cases[] = {
        {InventoryType::Production, InventoryType::In, shown},
        {InventoryType::BeginningBalance, InventoryType::In, shown},
        {InventoryType::Out, InventoryType::Out, shown},
        {InventoryType::In, InventoryType::In, shown},
        {0, InventoryType::In, today}, // nothing stored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Shown);
        // With nothing shown the date passed is 0, which must give way to today's date and not
        // become the new document's date.
        const TInventoryNewDefaults d = InventoryNewDefaults(c.Shown, c.Shown ? shown : 0, today);
        EXPECT_EQ(d.Type, c.Type);
        EXPECT_EQ(d.Date, c.Date);
    }
}

TEST(InventoryDocRules, PrintTextsAndPdfName)
{
    // Beginning Balance is printed under the title of an In document.
    EXPECT_STREQ(InventoryPrintTexts(InventoryType::BeginningBalance).Title, "Inventory In No.");
    EXPECT_STREQ(InventoryPrintTexts(InventoryType::Out).Signature, "Signed By:");
    EXPECT_STREQ(InventoryPrintTexts(InventoryType::Production).Title, "Production Document No.");
    // A number with a separator or a way up stays one name in the folder.
    const QString name = InventoryPdfBaseName(QStringLiteral("Inventory"), QStringLiteral("05.03.2024"),
                                              QStringLiteral("../x/12"));
    // A slash left in the name would make the save go into another folder. Each one becomes a
    // blank, so "../x/12" turns into ".. x 12".
    EXPECT_FALSE(name.contains(QLatin1Char('/')));
    EXPECT_EQ(name, QStringLiteral("Inventory 05.03.2024 - .. x 12"));
    // Parts made of dots, blanks and separators leave nothing but the dash that joins them. The
    // result is neither empty nor a path to the parent folder.
    EXPECT_EQ(InventoryPdfBaseName(QStringLiteral(".."), QString(), QStringLiteral("/")),
              QStringLiteral("-"));
}

// ---- On both engines ----

class InventoryDocTest : public EngineCompanyTest {
protected:
    // Builds the accounts first, because the articles store their ids, and then gives two articles
    // the prices that later tests count on.
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so without
        // this check the inserts below would run with no usable company.
        if (IsSkipped() || HasFatalFailure())
            return;
        stock = Account(QStringLiteral("IS1"));
        cost = Account(QStringLiteral("IC1"));
        serviceCost = Account(QStringLiteral("IC2"));
        average = Article(QStringLiteral("AVG"), ArticleType::Inventory, ArticleMethod::Average, cost, stock);
        fifo = Article(QStringLiteral("FIFO"), ArticleType::Inventory, ArticleMethod::Fifo, cost, stock);
        service =
            Article(QStringLiteral("SRV"), ArticleType::Service, ArticleMethod::NotStocked, -1, serviceCost);
        // The stock price 2.5 and the last purchase price 3 differ on purpose, so a result shows
        // which of them was used. Stock is consistent: 10 units at 2.5 make 25.
        Db().Execute(
            QStringLiteral("update ARTICLES set STOCKQUANTITY = 10, STOCKPRICE = 2.5, STOCKTOTAL = 25, "
                           "LASTPURCHASEPRICE = 3 where ID = ?"),
            {average});
        Db().Execute(QStringLiteral("update ARTICLES set LASTPURCHASEPRICE = 4.25 where ID = ?"), {service});
    }
    // Runs one insert and returns its new id. The id is read from the same connection straight
    // after, before another insert can replace it.
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    int Account(const QString& code)
    {
        return Insert(
            QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) values (?, ?, 3, 0)"),
            {code, code});
    }
    // The name is the code plus " name", which lets a test see that a line's description came from
    // the article. One account serves for both loss and profit.
    int Article(const QString& code, int type, int method, int costAccount, int lossAccount)
    {
        return Insert(
            QStringLiteral(
                "insert into ARTICLES (CODE, NAME, UNIT, TYPEID, METHODID, COSTACCOUNTID, "
                "LOSSACCOUNTID, PROFITACCOUNTID, ACTIVEIN) values (?, ?, 'pcs', ?, ?, ?, ?, ?, 2)"),
            {code, code + QStringLiteral(" name"), type, method, costAccount, lossAccount, lossAccount});
    }
    // Stores a header without lines, in department 1 and marked complete with '-'. Lines are added
    // by Line.
    int Document(int type, const QString& number = QStringLiteral("7"))
    {
        return Insert(
            QStringLiteral("insert into INVENTORY (DATE, TYPEID, DOCNO, DIVISIONID, INVENTORYINCOMPLETE) "
                           "values ('2014-05-06', ?, ?, 1, '-')"),
            {type, number});
    }
    // Stores one line and returns its row id. The sum is the raw product, not rounded to cents, so
    // tests that need cents set LSUM themselves. The item kind defaults to 1 whatever the article
    // is; pass 2 for a service, or an empty QVariant to store NULL.
    int Line(int document, int position, int article, double quantity, double price,
             const char* incomplete = "-", QVariant articleType = 1)
    {
        const int id =
            Insert(QStringLiteral("insert into INVENTORYDETAILS (INVENTORYID, ARTICLEID, DESCRIPTION, "
                                  "QUANTITY, PRICE, LSUM, DIVISIONID, HIDENLINENO, INVENTORYINCOMPLETE, "
                                  "ARTICLETYPEID, PROJECTSUM, EXPENSESUM) "
                                  "values (?, ?, 'line', ?, ?, ?, 1, ?, ?, ?, 0, 0)"),
                   {document, article, quantity, price, quantity * price, position, QLatin1String(incomplete),
                    articleType});
        // FIRSTID can be set only once the id is known. The offset of 100 keeps the two apart, so
        // code that mixes them up is caught. Stock moves and split rows in these tests refer to a
        // line by this number.
        Db().Execute(QStringLiteral("update INVENTORYDETAILS set FIRSTID = ? where ID = ?"), {id + 100, id});
        return id;
    }
    // Reads the working lines as text, one string a row with '|' between columns. The column names
    // go straight into the SQL, so pass fixed text.
    QStringList Working(const char* columns = "HIDENLINENO, QUANTITY")
    {
        return RowsAsText(Db(),
                          QStringLiteral("select %1 from memory.MINVENTORYDETAILS order by HIDENLINENO, ID")
                              .arg(QLatin1String(columns)));
    }
    // Takes all columns, so comparing two snapshots shows any change to the stored lines.
    QStringList StoredLines()
    {
        return RowsAsText(Db(), QStringLiteral("select * from INVENTORYDETAILS order by ID"));
    }

    // Row ids filled in by SetUp.
    int stock = 0, cost = 0, serviceCost = 0, average = 0, fifo = 0, service = 0;
};

// Numbers proposed for a new document: the department's series, else the company counter (0 when
// there is none); Beginning Balance counts with In.
TEST_P(InventoryDocTest, TheNumberIsProposedFromTheTypesCounter)
{
    // The shop has a counter for Out and none for In. Its NULL suffix must add nothing, which
    // gives "S-15".
    const int shop = Insert(QStringLiteral("insert into DIVISIONS (CODE, NAME, PREFIX, STOCKOUTNR, SUFFIX) "
                                           "values ('SH', 'Shop', 'S-', 15, NULL)"));
    // Clears the company counters so that the first checks really see them missing.
    Db().Execute(QStringLiteral(
        "delete from USERSETTINGS where NAME in ('stockin-nr', 'stockout-nr', 'production-nr')"));
    EXPECT_EQ(ProposeInventoryNumber(Db(), InventoryType::Out, shop), QStringLiteral("S-15"));
    EXPECT_EQ(ProposeInventoryNumber(Db(), InventoryType::Out, 1), QStringLiteral("0"));
    SetUserSetting(Db(), QStringLiteral("stockout-nr"), QStringLiteral("230"));
    SetUserSetting(Db(), QStringLiteral("stockin-nr"), QStringLiteral("41"));
    EXPECT_EQ(ProposeInventoryNumber(Db(), InventoryType::Out, 1), QStringLiteral("230"));
    // Department 0 has no series of its own and falls back to the company counter, as department 1
    // does.
    EXPECT_EQ(ProposeInventoryNumber(Db(), InventoryType::Out, 0), QStringLiteral("230"));
    // The shop keeps no in-counter of its own: the company's.
    EXPECT_EQ(ProposeInventoryNumber(Db(), InventoryType::In, shop), QStringLiteral("41"));
    EXPECT_EQ(ProposeInventoryNumber(Db(), InventoryType::BeginningBalance, 1), QStringLiteral("41"));
    EXPECT_EQ(ProposeInventoryNumber(Db(), InventoryType::Production, 1), QStringLiteral("0"));
    // A type of 0 gets a plain "1", unlike a known type with a missing counter, which gets "0".
    EXPECT_EQ(ProposeInventoryNumber(Db(), 0, 1), QStringLiteral("1"));
    // A counter that is not a whole number is refused with an exception, so no number is made up
    // from it.
    SetUserSetting(Db(), QStringLiteral("production-nr"), QStringLiteral("1.5"));
    EXPECT_THROW(ProposeInventoryNumber(Db(), InventoryType::Production, 1), ENumberSeriesRefused);
}

// Edit copies the stored document into the working copies: positions 1, 3, 4 become 1, 2, 3, each
// line carries its stored figures, an incomplete issue line is costed again ('X' to 'C') from the
// stock as it is now, and a line without item kind gets one from its single stock move. The stored
// rows stay as they were.
TEST_P(InventoryDocTest, EditFillsTheWorkingCopiesAndLeavesTheStoredRows)
{
    const int out = Document(InventoryType::Out);
    // The stored price of 9 differs from today's cost of 2.5, so the working row can show both:
    // 2.5 and 5 as the new price and sum, 9 and 18 as the originals.
    const int first = Line(out, 1, average, 2, 9, "X");
    Line(out, 3, average, 1, 9, "X");
    const int old = Line(out, 4, fifo, 1, 4, "-", QVariant());
    // The move points to the line by its FIRSTID, hence old + 100. It is the one move for that
    // line, so the missing kind can be taken from it.
    Db().Execute(
        QStringLiteral("insert into ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, "
                       "QUANTITY, PRICE, LSUM, DATESAVED, LINEID) values (?, 'LV', ?, '2014-05-06', 1, 4, "
                       "4, '2014-05-06', ?)"),
        {fifo, out, old + 100});
    // Taken before the copy, so the comparison below would catch a recosted price written back to
    // the stored rows.
    const QStringList stored = StoredLines();

    const TInventoryEditCopy copy = CopyInventoryToWorking(Db(), out);
    EXPECT_TRUE(copy.Found);
    EXPECT_EQ(copy.LineCount, 3);
    // The average item's 3 units cost 2.5 each now (10 in stock at 25): 5.00 and 2.50.
    EXPECT_EQ(
        Working("HIDENLINENO, QUANTITY, PRICE, LSUM, INVENTORYINCOMPLETE, Original_price, Original_total, "
                "vanaartikkel, OliInventoryIncomplete, ARTICLETYPEID"),
        (QStringList{QStringLiteral("1|2|2.5|5|C|9|18|X|X|1"), QStringLiteral("2|1|2.5|2.5|C|9|9|X|X|1"),
                     QStringLiteral("3|1|4|4|-|4|4|X|-|1")}));
    // MEMORYID holds the stored row's id and REALID its FIRSTID.
    EXPECT_EQ(Working("MEMORYID, REALID").front(), QStringLiteral("%1|%2").arg(first).arg(first + 100));
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select TYPEID, DOCNO from memory.MINVENTORY")),
              QStringList{QStringLiteral("2|7")});
    EXPECT_EQ(StoredLines(), stored);

    // A document deleted meanwhile copies nothing.
    EXPECT_FALSE(CopyInventoryToWorking(Db(), out + 1).Found);
    // The rows of the earlier copy must be gone too, or the lines of one document would show under
    // another.
    EXPECT_TRUE(Working().isEmpty());
}

// A production material stored incomplete carries its negative cost; a service material is left.
TEST_P(InventoryDocTest, AnIncompleteProductionMaterialIsCostedNegative)
{
    const int production = Document(InventoryType::Production);
    Line(production, 1, fifo, 1, 10);
    // Four units at 2.5 cost 10. The price stays positive and the sum takes the sign of the
    // quantity, giving -10, and the mark goes from 'X' to 'C'.
    Line(production, 2, average, -4, 0, "X");
    Line(production, 3, service, -1, 4.25, "X", 2);
    CopyInventoryToWorking(Db(), production);
    EXPECT_EQ(Working("QUANTITY, PRICE, LSUM, INVENTORYINCOMPLETE"),
              (QStringList{QStringLiteral("1|10|10|-"), QStringLiteral("-4|2.5|-10|C"),
                           QStringLiteral("-1|4.25|-4.25|X")}));
}

// Two workstations edit one document: the second is refused while the first holds the lock, takes
// it over 45 s (not 44 s) after the last refresh, and the first one's Cancel keeps the new holder's
// lock; a document deleted elsewhere takes no lock.
TEST_P(InventoryDocTest, ASecondWorkstationIsRefusedThenTakesOver)
{
    const int in = Document(InventoryType::In);
    Line(in, 1, average, 1, 2);
    // A second connection to the same company plays the other workstation.
    TDatabase other;
    company->Connect(other);
    // Both locks read this variable through their clocks, so the test moves time forward without
    // waiting.
    TDateTime now = InventoryDocT0;
    QStringList messages;
    // Makes a lock bound to one connection, with its messages collected in a list instead of
    // shown. The lock keeps references to now and messages, so it must not outlive them.
    const auto lockOf = [&](TDatabase& db) {
        auto lock = std::make_unique<TDocumentLock>(QLatin1String(LockKind::Inventory), &db);
        lock->Locks.Clock = [&now] { return InventoryDocUtc(now); };
        lock->ShowMessage = [&messages](const QString& text) { messages << text; };
        return lock;
    };
    auto first = lockOf(Db());
    auto second = lockOf(other);
    ASSERT_EQ(StartInventoryEdit(Db(), *first, in, QStringLiteral("mari")).Outcome,
              TInventoryEditOutcome::Started);
    // Seconds are written as parts of a day, 86400 to the day.
    now = InventoryDocT0 + 44 / 86400.0;
    EXPECT_EQ(StartInventoryEdit(other, *second, in, QStringLiteral("jaan")).Outcome,
              TInventoryEditOutcome::Locked);
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Another user (mari) is already editing selected document")});
    // The refused try at 44 s must not have refreshed the lock: had it done so, the lock would be
    // one second old here and the takeover would fail.
    now = InventoryDocT0 + 45 / 86400.0;
    EXPECT_EQ(StartInventoryEdit(other, *second, in, QStringLiteral("jaan")).Outcome,
              TInventoryEditOutcome::Started);
    // The first lock was never told that it lost its row. Its release may remove a row of its own
    // but not the one jaan now holds.
    first->Release(); // the first one's Cancel
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select USER_ID from INUSE where TUNNUS = 'INV' and ARVE_ID = ?"),
                         {in}),
              QStringList{QStringLiteral("jaan")});
    second->Release();
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INUSE")).toInt(), 0);

    // Deleted through the other connection, so the first workstation learns of it only when it
    // starts the edit.
    other.Execute(QStringLiteral("delete from INVENTORY where ID = ?"), {in});
    EXPECT_EQ(StartInventoryEdit(Db(), *first, in, QStringLiteral("mari")).Outcome,
              TInventoryEditOutcome::Deleted);
    EXPECT_FALSE(first->Locked());
}

// A failure anywhere in the start (the lock, the copy) leaves no lock behind; the start then
// succeeds once nothing fails.
TEST_P(InventoryDocTest, AFailedEditStartLetsTheLockGo)
{
    const int in = Document(InventoryType::In);
    Line(in, 1, average, 1, 2);
    TDocumentLock lock(QLatin1String(LockKind::Inventory), &Db());
    lock.ShowMessage = [](const QString&) {};
    int failing = 1;
    // Makes the first write fail, then the second, and so on, until a start finishes before
    // reaching the failing write. The bound of 60 keeps the loop from running on if no start
    // succeeds.
    for (; failing < 60; ++failing) {
        SCOPED_TRACE(failing);
        TDatabase::FailNthWriteForTests(failing);
        try {
            StartInventoryEdit(Db(), lock, in, QStringLiteral("mari"));
            // The armed write was not reached, so it is disarmed here or it would hit a later,
            // unrelated write.
            TDatabase::FailNthWriteForTests(0);
            break;
        } catch (const EDatabaseError&) {
            TDatabase::FailNthWriteForTests(0);
        }
        // Both sides are checked: the object must not think it holds the lock, and the table must
        // hold no row, which would shut out other users.
        EXPECT_FALSE(lock.Locked());
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INUSE")).toInt(), 0);
    }
    // Proves that at least two different writes were made to fail; a start that wrote nothing
    // would otherwise pass unnoticed.
    EXPECT_GT(failing, 2);
    EXPECT_TRUE(lock.Locked());
}

// The line commands keep the positions 1, 2, 3, ...: insert after the focused line, delete closing
// up, up and down swapping neighbours; 33 lines at most; the first production line stays.
TEST_P(InventoryDocTest, LineCommandsKeepThePositions)
{
    NewInventoryWorkingDocument(Db(), InventoryType::In, InventoryDocT0, QStringLiteral("1"));
    // Reads the working table anew at each call, so it shows the order after the latest command.
    const auto ids = [&] {
        std::vector<int> v;
        for (const TInventoryWorkingLine& l : InventoryWorkingLines(Db()))
            v.push_back(l.Id);
        return v;
    };
    const auto positions = [&] { return Working("ID, HIDENLINENO"); };
    // A new working document already has one line, so there is a focused line to insert after.
    const int a = ids().front();
    const int b = InsertInventoryLine(Db(), a).LineId;
    const int c = InsertInventoryLine(Db(), b).LineId;
    EXPECT_EQ(ids(), (std::vector<int>{a, b, c}));
    // Insert in the middle: 1, 2, new 3, old 3 as 4.
    const int d = InsertInventoryLine(Db(), b).LineId;
    EXPECT_EQ(ids(), (std::vector<int>{a, b, d, c}));
    // The old third line moves to 4 to make room, so positions have neither a gap nor a duplicate.
    EXPECT_EQ(positions(), (QStringList{QStringLiteral("%1|1").arg(a), QStringLiteral("%1|2").arg(b),
                                        QStringLiteral("%1|3").arg(d), QStringLiteral("%1|4").arg(c)}));
    // Up and down, nothing past the ends.
    EXPECT_EQ(MoveInventoryLine(Db(), c, -1).LineId, c);
    EXPECT_EQ(ids(), (std::vector<int>{a, b, c, d}));
    EXPECT_EQ(MoveInventoryLine(Db(), a, 1).LineId, a);
    EXPECT_EQ(ids(), (std::vector<int>{b, a, c, d}));
    EXPECT_EQ(MoveInventoryLine(Db(), b, -1).LineId, 0);
    EXPECT_EQ(MoveInventoryLine(Db(), d, 1).LineId, 0);
    // Delete the second of four: 1, 2, 3; then the last.
    EXPECT_EQ(DeleteInventoryLine(Db(), a).LineId, c);
    // The order was b, a, c, d. Deleting a returns c, the line that took its place, and the rest
    // close up to 1, 2, 3.
    EXPECT_EQ(Working("HIDENLINENO"),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // With no line below to take its place, the line above is returned.
    EXPECT_EQ(DeleteInventoryLine(Db(), d).LineId, c);
    EXPECT_EQ(ids(), (std::vector<int>{b, c}));

    // 33 lines: the 33rd is taken, the 34th refused and nothing added.
    while (ids().size() < 32)
        ASSERT_TRUE(InsertInventoryLine(Db(), 0).Refusal.isEmpty());
    // The loop stops at 32 lines, so this insert is the 33rd. A focused line of 0 is accepted
    // here.
    EXPECT_TRUE(InsertInventoryLine(Db(), 0).Refusal.isEmpty());
    const TInventoryLineCommand refused = InsertInventoryLine(Db(), 0);
    EXPECT_EQ(refused.Refusal, QLatin1String(InventoryText::LineLimit));
    EXPECT_EQ(ids().size(), 33u);

    // Production: further lines default to -1, the first line cannot be deleted.
    NewInventoryWorkingDocument(Db(), InventoryType::Production, InventoryDocT0, QStringLiteral("1"));
    const int produced = ids().front();
    InsertInventoryLine(Db(), produced);
    // The produced item starts at 1 and the added line at -1, because materials leave stock.
    EXPECT_EQ(Working(), (QStringList{QStringLiteral("1|1"), QStringLiteral("2|-1")}));
    EXPECT_EQ(DeleteInventoryLine(Db(), produced).Refusal,
              QLatin1String(InventoryText::FirstProductionDelete));
    EXPECT_EQ(ids().size(), 2u);
}

// Deleting an allocated stored line forgets its working split rows only: the stored split rows stay
// until the save, so Cancel finds them as they were.
TEST_P(InventoryDocTest, ADeletedLinesStoredSplitsStayUntilTheSave)
{
    const int in = Document(InventoryType::In);
    const int line = Line(in, 1, average, 2, 5);
    Line(in, 2, average, 1, 5);
    // Matches the line's sum, 2 at 5, so the line counts as fully allocated.
    Db().Execute(QStringLiteral("update INVENTORYDETAILS set PROJECTSUM = 10 where ID = ?"), {line});
    // The split points to the line by its FIRSTID, hence line + 100, and not by its row id.
    Db().Execute(QStringLiteral("insert into SPROJECTS (MODULEID, DOCUMENTID, DETAILID, GROUPID, SUMMA) "
                                "values (5, ?, ?, 3, 10)"),
                 {in, line + 100});
    const QStringList splits = RowsAsText(Db(), QStringLiteral("select * from SPROJECTS"));
    CopyInventoryToWorking(Db(), in);
    const int memoryLine = InventoryWorkingLines(Db()).front().Id;
    EXPECT_TRUE(DeleteInventoryLine(Db(), memoryLine).Refusal.isEmpty());
    // The remaining line, with quantity 1, moves up from position 2 to 1.
    EXPECT_EQ(Working("HIDENLINENO, QUANTITY"), QStringList{QStringLiteral("1|1")});
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select * from SPROJECTS")), splits);
}

// The item chosen fills the line: its name, kind, account by document and kind, department from the
// header, the last purchase price (not on issue lines) and the amount; refused items return the
// line to "no item", a stored line keeps its item.
TEST_P(InventoryDocTest, TheChosenItemFillsTheLine)
{
    const int shop = Insert(QStringLiteral("insert into DIVISIONS (CODE, NAME) values ('SH', 'Shop')"));
    NewInventoryWorkingDocument(Db(), InventoryType::In, InventoryDocT0, QStringLiteral("1"));
    // Set on the working header before the item is chosen, because choosing is the step that
    // copies the department to the line.
    Db().Execute(QStringLiteral("update memory.MINVENTORY set DIVISIONID = ?"), {shop});
    int line = InventoryWorkingLines(Db()).front().Id;
    // A quantity other than 1 shows that the amount is worked out: 2 at 4.25 is 8.5.
    Db().Execute(QStringLiteral("update memory.MINVENTORYDETAILS set QUANTITY = 2 where ID = ?"), {line});
    EXPECT_TRUE(ApplyInventoryArticle(Db(), line, service).Refusal.isEmpty());
    EXPECT_EQ(
        Working("ARTICLEID, DESCRIPTION, ARTICLETYPEID, ACCOUNTID, PRICE, LSUM, DIVISIONID"),
        QStringList{QStringLiteral("%1|SRV name|2|%2|4.25|8.5|%3").arg(service).arg(serviceCost).arg(shop)});

    // A stock item on an Out line: its cost-of-sales account, priced by the issue pricing.
    NewInventoryWorkingDocument(Db(), InventoryType::Out, InventoryDocT0, QStringLiteral("1"));
    // The new document has replaced the working lines, so the earlier id can no longer be used.
    line = InventoryWorkingLines(Db()).front().Id;
    const TInventoryArticleChoice issue = ApplyInventoryArticle(Db(), line, average);
    // Tells the caller that the price is still to come from the issue pricing. Until then price
    // and amount stay 0, though the article has a last purchase price of 3.
    EXPECT_TRUE(issue.IssuePricing);
    EXPECT_EQ(Working("ACCOUNTID, PRICE, LSUM, DIVISIONID, INVENTORYINCOMPLETE"),
              QStringList{QStringLiteral("%1|0|0|1|-").arg(cost)});

    // Beginning Balance: the stock account.
    NewInventoryWorkingDocument(Db(), InventoryType::BeginningBalance, InventoryDocT0, QStringLiteral("1"));
    line = InventoryWorkingLines(Db()).front().Id;
    // Not an issue, so the price is filled at once from the last purchase price: 1 at 3 gives 3.
    EXPECT_FALSE(ApplyInventoryArticle(Db(), line, average).IssuePricing);
    EXPECT_EQ(Working("ACCOUNTID, PRICE, LSUM"), QStringList{QStringLiteral("%1|3|3").arg(stock)});

    // Refusals.
    const int noMethod =
        Article(QStringLiteral("NM"), ArticleType::Inventory, ArticleMethod::NotChosen, cost, stock);
    const int noCost =
        Article(QStringLiteral("NC"), ArticleType::Service, ArticleMethod::NotStocked, 1, stock);
    EXPECT_EQ(ApplyInventoryArticle(Db(), line, noMethod).Refusal, QLatin1String(InventoryText::NoMethod));
    // Article id 1 stands for "no item". The line held the average item before, so a refused
    // choice clears the old item and does not fall back to it.
    EXPECT_EQ(Working("ARTICLEID"), QStringList{QStringLiteral("1")});
    EXPECT_EQ(ApplyInventoryArticle(Db(), line, noCost).Refusal, QLatin1String(InventoryText::NoCostAccount));
    EXPECT_EQ(Working("ARTICLEID"), QStringList{QStringLiteral("1")});

    const int in = Document(InventoryType::In);
    Line(in, 1, average, 1, 2);
    CopyInventoryToWorking(Db(), in);
    line = InventoryWorkingLines(Db()).front().Id;
    EXPECT_EQ(ApplyInventoryArticle(Db(), line, service).Refusal, QLatin1String(InventoryText::StoredItem));
    // Unlike the refusals above, this one leaves the line's item in place.
    EXPECT_EQ(Working("ARTICLEID"), QStringList{QString::number(average)});
}

// The printout reads the lines in their order, only those whose item exists, with the department,
// the company block and the total.
TEST_P(InventoryDocTest, ThePrintoutFollowsTheLineOrder)
{
    const int shop = Insert(QStringLiteral("insert into DIVISIONS (CODE, NAME) values ('SH', 'Shop')"));
    const int out = Document(InventoryType::Out, QStringLiteral("12"));
    Db().Execute(QStringLiteral("update INVENTORY set DIVISIONID = ?, COMMENT = 'to shop' where ID = ?"),
                 {shop, out});
    const int first = Line(out, 1, average, 1, 0.335);
    const int second = Line(out, 2, fifo, 3, 0.335);
    Line(out, 3, service, 1, 4.25, "-", 2);
    Line(out, 4, 999, 1, 1); // an item no longer there
    // Gives the later row position 1 and the earlier row position 2, so reading by row id would
    // print them in the wrong order.
    Db().Execute(
        QStringLiteral("update INVENTORYDETAILS set DESCRIPTION = 'second', HIDENLINENO = 1 where ID = ?"),
        {second});
    Db().Execute(
        QStringLiteral(
            "update INVENTORYDETAILS set DESCRIPTION = 'first', HIDENLINENO = 2, LSUM = 0.34 where ID = ?"),
        {first});
    // Line stored the raw 1.005; the sum is set to cents here because the printout is expected to
    // show the stored amount.
    Db().Execute(QStringLiteral("update INVENTORYDETAILS set LSUM = 1.01 where ID = ?"), {second});
    SetUserSetting(Db(), QStringLiteral("company-name"), QStringLiteral("Books Ltd"));
    SetUserSetting(Db(), QStringLiteral("company-city"), QStringLiteral("Tartu"));
    const TInventoryPrintout p = ReadInventoryPrintout(Db(), out);
    ASSERT_TRUE(p.Found);
    EXPECT_EQ(p.Number, QStringLiteral("12"));
    EXPECT_EQ(p.Date, EncodeDate(2014, 5, 6));
    EXPECT_EQ(p.Department, QStringLiteral("SH Shop"));
    EXPECT_EQ(p.Comment, QStringLiteral("to shop"));
    EXPECT_EQ(p.CompanyName, QStringLiteral("Books Ltd"));
    // Only the city is filled in, so the blanks around it are left out of the comparison.
    EXPECT_EQ(p.CityLine.trimmed(), QStringLiteral("Tartu"));
    QStringList lines;
    for (const TInventoryPrintLine& l : p.Lines)
        lines << QStringLiteral("%1|%2|%3").arg(l.Description, l.Unit).arg(l.Amount);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("second|pcs|1.01"), QStringLiteral("first|pcs|0.34"),
                                  QStringLiteral("line|pcs|4.25")}));
    // 1.01 + 0.34 + 4.25 make 5.60. The line whose article is missing would add 1, so the total
    // covers just the lines printed.
    EXPECT_DOUBLE_EQ(p.Total, 5.6);
    EXPECT_FALSE(ReadInventoryPrintout(Db(), out + 1).Found);
}

// Runs each fixture test once on the file engine and once on the server engine, with the engine in
// the test's name, so both must give the same results.
INSTANTIATE_TEST_SUITE_P(Engines, InventoryDocTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
