// The rules of a new invoice and of its lines: the company card, the dates and default interest of
// New; the item refusals, a foreign-currency price, the discounts and the typed cells.

#include "app/uSettings.h"
#include "documents/sales/uInvoiceLines.h"
#include "documents/sales/uInvoiceNew.h"
#include "documents/sales/uInvoiceWorking.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormatSettings.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace {

TEST(InvoiceNewRules, TheDateRuleInAnOpenAndAClosedYear)
{
    const TDateTime today = EncodeDate(2014, 9, 15);
    // The rule learns which days are open through this callback, so the test can place the border
    // without closing a year in a database.
    const auto openFrom2014 = [](TDateTime day) { return day >= EncodeDate(2014, 1, 1); };
    // A shown day in a closed year stays the document date, but the transaction date moves to
    // today and numbering is skipped. An empty or zero date gives today for both. A time of day is
    // dropped: 0.75 is 18:00, and only the whole day is kept.
    const struct {
        TDateTime Shown;
        TDateTime Doc, Trans;
        bool Skip;
    } rows[] = {
        {EncodeDate(2014, 4, 1), EncodeDate(2014, 4, 1), EncodeDate(2014, 4, 1), false},
        {EncodeDate(2014, 1, 1), EncodeDate(2014, 1, 1), EncodeDate(2014, 1, 1), false}, // first open day
        {EncodeDate(2013, 12, 31), EncodeDate(2013, 12, 31), today, true},               // the day before
        {EmptyDate, today, today, false},
        {0, today, today, false},
        {EncodeDate(2014, 4, 1) + 0.75, EncodeDate(2014, 4, 1), EncodeDate(2014, 4, 1), false},
    };
    for (const auto& r : rows) {
        const TNewInvoiceDates d = NewInvoiceDates(r.Shown, today, openFrom2014);
        EXPECT_EQ(d.DocDate, r.Doc) << r.Shown;
        EXPECT_EQ(d.TransDate, r.Trans) << r.Shown;
        EXPECT_EQ(d.NumberingSkip, r.Skip) << r.Shown;
    }
    // Today in a closed year: no number either.
    EXPECT_TRUE(NewInvoiceDates(EmptyDate, today, [](TDateTime) { return false; }).NumberingSkip);
}

TEST(InvoiceNewRules, DefaultInterestTakesEitherSeparator)
{
    // Blanks around the number are ignored, and text that is empty or no number gives an interest
    // of 0.
    const struct {
        const char* Text;
        double Interest;
    } rows[] = {{"0,5", 0.5}, {"0.5", 0.5}, {" 1,25 ", 1.25}, {"0", 0}, {"", 0}, {"abc", 0}, {"0,0", 0}};
    // Under either decimal separator of the workstation.
    const QChar kept = FormatSettings().DecimalSeparator;
    for (const QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        // Each row runs under both separators, so "0,5" and "0.5" have to be read as 0.5 even
        // where the other mark is the one set.
        FormatSettings().DecimalSeparator = separator;
        for (const auto& r : rows)
            EXPECT_DOUBLE_EQ(DefaultInterestOfText(QLatin1String(r.Text)), r.Interest)
                << r.Text << ' ' << separator.toLatin1();
    }
    // The format settings outlive this test, so without putting the separator back later tests in
    // the same run would read and write numbers with a comma.
    FormatSettings().DecimalSeparator = kept;
}

TEST(InvoiceLineRules, DiscountsByTheCustomersType)
{
    // Type 1 takes the larger rate. Type 2 adds the two and stops at 100: 60 + 50 = 110 gives 100,
    // 30 + 20 gives 50. Type 0 lets an item's rate replace the customer's, even a smaller one (5
    // against 10), and falls back on the customer's when the item has 0.
    const struct {
        int Type;
        double Customer, Item, Line;
    } rows[] = {
        {1, 10, 15, 15},  {1, 20, 15, 20},  {1, 15, 15, 15}, // absolute: the larger
        {2, 60, 50, 100}, {2, 50, 50, 100}, {2, 30, 20, 50}, // additional, at most 100
        {0, 10, 0, 10},   {0, 10, 5, 5},                     // none: the item's when it has one
        {2, 10, 0, 10},   {7, 10, 5, 10},                    // an unknown type keeps the customer's
    };
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(LineDiscount({r.Customer, r.Type}, r.Item), r.Line)
            << r.Type << ' ' << r.Customer << ' ' << r.Item;
}

TEST(InvoiceLineRules, TypedCells)
{
    // Each text goes through both cell functions. A quantity is rounded to three decimals and a
    // price to eight, so 0.123456789 gives 0.123 and 0.12345679. Text that is no number, or a
    // value past a limit, gives 0.
    const struct {
        const char* Typed;
        // Needed for the limit on the product: 1 * 999999999.99 is accepted, 1 * 1000000000 makes
        // the typed value 0 although it is small itself.
        double Other; // the line's price for a quantity, its quantity for a price
        double Quantity, Price;
    } rows[] = {
        {"2.00049", 1, 2.0, 2.00049},
        {"2,0004", 1, 2.0, 2.0004}, // a comma as the separator
        {"2.0006", 1, 2.001, 2.0006},
        {"abc", 1, 0, 0},
        {"", 1, 0, 0},
        {"100000000", 1, 100000000, 100000000}, // the limit itself
        {"100000000.01", 1, 0, 0},              // just past it
        {"150000000", 1, 0, 0},
        {"-5", 1, -5, 0},          // a negative price is 0, a quantity may be negative
        {"1", 999999999.99, 1, 1}, // the product at its limit
        {"1", 1000000000, 0, 0},   // past it
        {"1.5e3", 1, 1500, 1500},
        {"0.123456789", 1, 0.123, 0.12345679},
    };
    for (const auto& r : rows) {
        EXPECT_DOUBLE_EQ(QuantityCellValue(QLatin1String(r.Typed), r.Other), r.Quantity) << r.Typed;
        EXPECT_DOUBLE_EQ(PriceCellValue(QLatin1String(r.Typed), r.Other), r.Price) << r.Typed;
    }
    // A discount is accepted from 0 to 100 with both ends included; anything outside, such as
    // 100.01 or -1, becomes 0 and is not cut to the nearest end.
    const struct {
        const char* Typed;
        double Rate;
    } discounts[] = {{"12.5", 12.5}, {"100", 100}, {"100.01", 0}, {"0", 0}, {"-1", 0}, {"x", 0}};
    for (const auto& d : discounts)
        EXPECT_DOUBLE_EQ(DiscountCellValue(QLatin1String(d.Typed)), d.Rate) << d.Typed;
    // Only a stock item refuses a negative quantity: item type 2 accepts -1, and 0 does not count
    // as negative.
    EXPECT_TRUE(NegativeQuantityRefused(-1, StockItemType));
    EXPECT_FALSE(NegativeQuantityRefused(-1, 2));
    EXPECT_FALSE(NegativeQuantityRefused(0, StockItemType));
}

TEST(InvoiceLineRules, ItemRefusalsInTheirOrder)
{
    // The profit account is a QVariant because an empty one has to be told from 0 and from 1.
    const auto item = [](int type, int method, int cost, QVariant profit) {
        TLineItem i;
        i.TypeId = type;
        i.MethodId = method;
        i.CostAccountId = cost;
        i.ProfitAccountId = profit;
        return i;
    };
    // For type 1 the cost account is checked first (0 and 1 both count as none), then the method,
    // which must be above 0, and last the sales account. Type 2 skips the first two, so its cost
    // account 0 passes. A sales account of 1 is refused while 0 and an empty one are accepted. The
    // missing item type is the one refusal that keeps the description.
    const struct {
        TLineItem Item;
        const char* Message; // null: accepted
        bool ClearDescription;
    } rows[] = {
        {item(1, 2, 0, 5), NoCostAccountText, true},  {item(1, 2, 1, 5), NoCostAccountText, true},
        {item(1, 0, 1, 1), NoCostAccountText, true}, // the cost account is checked first
        {item(1, 0, 7, 5), NoItemTypeText, false},    {item(1, -1, 7, 5), NoItemTypeText, false},
        {item(1, 2, 7, 1), NoSalesAccountText, true}, {item(2, 0, 0, 1), NoSalesAccountText, true},
        {item(2, 0, 0, QVariant()), nullptr, false}, // an empty sales account passes
        {item(2, 0, 0, 0), nullptr, false},           {item(1, 2, 7, 5), nullptr, false},
    };
    for (const auto& r : rows) {
        const std::optional<TItemRefusal> refusal = InvoiceItemRefusal(r.Item);
        if (!r.Message) {
            EXPECT_FALSE(refusal.has_value());
            continue;
        }
        // Fatal, because the lines below read through the optional and would be undefined on an
        // empty one.
        ASSERT_TRUE(refusal.has_value()) << r.Message;
        EXPECT_EQ(refusal->Message, QLatin1String(r.Message));
        EXPECT_EQ(refusal->ClearDescription, r.ClearDescription) << r.Message;
    }
}

// The company card and a line's item on both engines.
class InvoiceLineBooksTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        // The base has to run first: it provides the company database in which the working tables
        // are then prepared.
        EngineCompanyTest::SetUp();
        // A skip inside the base SetUp returns only from that function, so without this check the
        // next step would go on to use a database that may not be there.
        if (IsSkipped())
            return;
        PrepareInvoiceWorkingTables(Db(), true);
    }
    // Returns the id of the new row, read directly after the insert so that no other statement
    // comes between.
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // Reads one column of a working line. A column name cannot be bound as a parameter, so it is
    // put into the SQL text and has to be a name from the test itself; the key is bound.
    QVariant Line(int key, const char* field)
    {
        return Db().ExecuteScalar(QStringLiteral("select %1 from memory.MINVOICEDETAILS where AUTOINC = ?")
                                      .arg(QLatin1String(field)),
                                  {key});
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, InvoiceLineBooksTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(InvoiceLineBooksTest, TheCompanyCardIsCompleteWithVatChoiceRegistrationNumberAndAName)
{
    TDatabase& db = Db();
    // The template's card is not filled in.
    SetUserSetting(db, QStringLiteral("company-name"), QLatin1String(UnfilledCompanyName));
    // The steps build on one another, each changing one setting, so their order matters: the card
    // becomes complete only when the last gap is filled.
    SetUserSetting(db, QStringLiteral("company-regnr"), QString());
    EXPECT_FALSE(NewInvoiceCompanyCard(db).Complete);
    SetUserSetting(db, QStringLiteral("vat_tax_bound"), QStringLiteral("1"));
    SetUserSetting(db, QStringLiteral("company-regnr"), QStringLiteral("123"));
    // VAT choice and registration number are there now, but the template's placeholder name still
    // counts as no name.
    EXPECT_FALSE(NewInvoiceCompanyCard(db).Complete);
    SetUserSetting(db, QStringLiteral("company-name"), QStringLiteral("Kala AS"));
    EXPECT_TRUE(NewInvoiceCompanyCard(db).Complete);
    EXPECT_EQ(NewInvoiceCompanyCard(db).VatTaxBound, 1);
    // A VAT choice of 0 means not chosen, so an otherwise filled card is incomplete again.
    SetUserSetting(db, QStringLiteral("vat_tax_bound"), QStringLiteral("0"));
    EXPECT_FALSE(NewInvoiceCompanyCard(db).Complete);
}

TEST_P(InvoiceLineBooksTest, AnItemFillsTheLineOrIsRefused)
{
    TDatabase& db = Db();
    // The returned key ties the lines appended below to this header.
    const int header =
        AppendWorkingInvoiceHeader(db, {QStringLiteral("7"), EncodeDate(2014, 5, 6), 0, 1, 0, {}});
    // The empty item comes first, as in every company.
    if (db.ExecuteScalar(QStringLiteral("select count(*) from ARTICLES where ID = 1")).toInt() == 0)
        Insert(QStringLiteral("insert into ARTICLES (CODE, NAME) values ('', '')"));
    const int vat =
        Insert(QStringLiteral("insert into TAXES (CODE, TAX, SALESACCOUNTID) values ('20', 20, 9)"));
    // Sales account 1 means no account here, which later brings the message on the service line
    // and the replacement of its VAT code.
    const int vatNoAccount =
        Insert(QStringLiteral("insert into TAXES (CODE, TAX, SALESACCOUNTID) values ('X', 9, 1)"));
    // Gives every account a different number, so the checks below can tell which one reached the
    // line: 11 for the sale and 13, the cost account, for the stock.
    const int stock = Insert(
        QStringLiteral(
            "insert into ARTICLES (CODE, NAME, TYPEID, METHODID, PROFITACCOUNTID, LOSSACCOUNTID, "
            "COSTACCOUNTID, SALESPRICE, TAXID, ALERATE) values ('ST', 'Stock', 1, 2, 11, 12, 13, 10, ?, 5)"),
        {vat});
    // Cost account 1 on an item of type 1 is what makes this one refused.
    const int noCost =
        Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, TYPEID, METHODID, PROFITACCOUNTID, "
                              "COSTACCOUNTID) values ('NC', 'N', 1, 2, 11, 1)"));
    const int service = Insert(
        QStringLiteral(
            "insert into ARTICLES (CODE, NAME, TYPEID, PROFITACCOUNTID, LOSSACCOUNTID, SALESPRICE, TAXID) "
            "values ('SV', 'Service', 2, NULL, 14, 3, ?)"),
        {vatNoAccount});
    // If an inserted item had the id of the empty item, the checks could not tell a refused line
    // from a filled one.
    ASSERT_GT(std::min({stock, noCost, service}), EmptyItemId);
    const int line = AppendWorkingInvoiceLine(db, header, 1);
    // The typed description is there to be lost: on an empty one the clearing after the refusal
    // would not show.
    db.Execute(QStringLiteral(
                   "update memory.MINVOICEDETAILS set QUANTITY = 2, description = 'typed' where AUTOINC = ?"),
               {line});

    // Refused: back on the empty item, the description emptied.
    TApplyArticleInput in;
    in.LineKey = line;
    in.ItemId = noCost;
    in.HeaderDivisionId = 4;
    // A refusal comes back as a message in the list, not as an exception, and the line is changed
    // all the same.
    EXPECT_EQ(ApplyArticleToWorkingLine(db, in), QStringList{QLatin1String(NoCostAccountText)});
    EXPECT_EQ(Line(line, "ARTICLEID").toInt(), EmptyItemId);
    EXPECT_EQ(Line(line, "description").toString(), QString());

    // A stock item in a foreign currency: the converted price, unrounded; discount, accounts, VAT.
    in.ItemId = stock;
    // False sends the item's price through ConvertPrice: 10 / 1.5 is stored as 6.666..., and only
    // the line sum is rounded to cents.
    in.BaseCurrency = false;
    in.ConvertPrice = [](double price) { return price / 1.5; };
    // Rate 3 of type 1, the larger of the two: the item's own 5 wins here, and the 3 shows on the
    // service line, whose item has no discount.
    in.Partner = {3, 1};
    EXPECT_TRUE(ApplyArticleToWorkingLine(db, in).isEmpty());
    EXPECT_EQ(Line(line, "ARTICLEID").toInt(), stock);
    EXPECT_EQ(Line(line, "description").toString(), QStringLiteral("Stock"));
    EXPECT_DOUBLE_EQ(Line(line, "PRICE").toDouble(), 10 / 1.5);
    EXPECT_DOUBLE_EQ(Line(line, "ALERATE").toDouble(), 5);
    EXPECT_EQ(Line(line, "ACCOUNTID").toInt(), 11);
    EXPECT_EQ(Line(line, "itemstockaccountid").toInt(), 13);
    EXPECT_EQ(Line(line, "TAXID").toInt(), vat);
    EXPECT_EQ(Line(line, "DIVISIONID").toInt(), 4);
    EXPECT_EQ(Line(line, "ARTICLETYPEID").toInt(), 1);
    EXPECT_EQ(Line(line, "InventoryIncomplete").toString(), QStringLiteral("-"));
    // 2 × 6.6667 less 5 % = 12.67; with 20 % VAT 15.2.
    EXPECT_DOUBLE_EQ(Line(line, "LSUM").toDouble(), 12.67);
    EXPECT_NEAR(Line(line, "LTAXSUM").toDouble(), 15.204, 1e-9);

    // A service with an empty sales account is taken; its VAT without a sales account becomes 1.
    const int second = AppendWorkingInvoiceLine(db, header, 2);
    in.LineKey = second;
    in.ItemId = service;
    // ConvertPrice is still set from the stock item, so the price of 3 below also shows that it is
    // not applied in the base currency.
    in.BaseCurrency = true;
    // Without a division on the header the line gets division 1; with 4 it took the header's.
    in.HeaderDivisionId = 0;
    // A message does not always mean a refusal: this item is taken, and the list only tells that
    // its VAT code was replaced by 1.
    EXPECT_EQ(ApplyArticleToWorkingLine(db, in), QStringList{QLatin1String(NoVatSalesAccountText)});
    EXPECT_EQ(Line(second, "TAXID").toInt(), 1);
    EXPECT_DOUBLE_EQ(Line(second, "PRICE").toDouble(), 3);
    // This item has no cost account, and the stock account of the line comes from its loss
    // account, 14.
    EXPECT_EQ(Line(second, "itemstockaccountid").toInt(), 14);
    EXPECT_EQ(Line(second, "DIVISIONID").toInt(), 1);
    EXPECT_DOUBLE_EQ(Line(second, "ALERATE").toDouble(), 3); // the item has none

    // The customer's discount over every line.
    ApplyPartnerDiscountToWorkingLines(db, {20, 1});
    // Under type 1 the larger rate counts, so 20 replaces both the 5 and the 3 that the lines had.
    EXPECT_DOUBLE_EQ(Line(line, "ALERATE").toDouble(), 20);
    EXPECT_DOUBLE_EQ(Line(second, "ALERATE").toDouble(), 20);
    const int customer =
        Insert(QStringLiteral("insert into CONTACTS (Company, ALERATE, ALETYPE) values ('K', 10, 2)"));
    const TPartnerDiscount d = LoadPartnerDiscount(db, customer);
    EXPECT_DOUBLE_EQ(d.Rate, 10);
    EXPECT_EQ(d.Type, 2);
    EXPECT_DOUBLE_EQ(LoadPartnerDiscount(db, 1).Rate, 0);
}

TEST_P(InvoiceLineBooksTest, ProvisionalStockCostOfLines)
{
    TDatabase& db = Db();
    if (db.ExecuteScalar(QStringLiteral("select count(*) from ARTICLES where ID = 1")).toInt() == 0)
        Insert(QStringLiteral("insert into ARTICLES (CODE, NAME) values ('', '')"));
    const int header =
        AppendWorkingInvoiceHeader(db, {QStringLiteral("7"), EncodeDate(2014, 5, 6), 0, 1, 0, {}});
    // One item with its stock figures and the lines of it on the invoice; each row gets an item of
    // its own, so no stock carries over.
    struct TItemCase {
        const char* Name;
        int Method;
        double StockQuantity, StockPrice, StockTotal, LastPurchase;
        // An old line of the item already on the invoice: its quantities and unit cost (none when
        // OldQuantity is negative); whether its stored issue had failed.
        double OldQuantity, OldOriginal, OldPrice;
        // Written to the old line as 'X' or '-'; each row of this table has it false.
        bool OldFailed;
        double NewQuantity; // a new line of the item (none when 0)
        double Price, Sum;  // the estimated line's (the new line, else the old one)
    };
    // Enough stock is costed at its average price, 2 * 4.2 = 8.4, also when the quantity takes all
    // of it. Stock that is short, or has a negative price or value, falls back on the last
    // purchase price, 2 * 5 = 10. Method 1 gives 0 unless the item was already sold on this
    // invoice: then the old unit cost is used, 1.5 * 7.1 = 10.65. A raised old line keeps its unit
    // cost for the whole quantity, 5 * 2.5 = 12.5.
    const TItemCase cases[] = {
        {"enough stock", 2, 5, 4.2, 21, 5, -1, 0, 0, false, 2, 4.2, 8.4},
        {"short of stock", 2, 1, 4.2, 4.2, 5, -1, 0, 0, false, 2, 5, 10},
        {"stock at the quantity", 2, 2, 4.2, 8.4, 5, -1, 0, 0, false, 2, 4.2, 8.4},
        {"negative average price", 2, 100, -1, 100, 6, -1, 0, 0, false, 2, 6, 12},
        {"negative stock value", 2, 100, 4, -1, 6, -1, 0, 0, false, 1, 6, 6},
        {"not average", 1, 100, 4, 400, 6, -1, 0, 0, false, 2, 0, 0},
        {"sold before", 1, 100, 4, 400, 6, 3, 3, 7.1, false, 1.5, 7.1, 10.65},
        {"old line unchanged", 2, 0, 4, 0, 6, 3, 3, 2.5, false, 0, 2.5, 7.5},
        {"old line raised", 2, 2, 4, 8, 6, 5, 3, 2.5, false, 0, 2.5, 12.5},
    };
    for (const TItemCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int item = Insert(
            QStringLiteral(
                "insert into ARTICLES (CODE, NAME, TYPEID, METHODID, STOCKQUANTITY, STOCKPRICE, STOCKTOTAL, "
                "LASTPURCHASEPRICE) values ('I', ?, 1, ?, ?, ?, ?, ?)"),
            {QLatin1String(c.Name), c.Method, c.StockQuantity, c.StockPrice, c.StockTotal, c.LastPurchase});
        // Holds the key of the line to be checked; a new line overwrites the old one's, so with
        // both present the new one is estimated.
        int estimated = 0;
        // A negative OldQuantity marks a row without an old line.
        if (c.OldQuantity >= 0) {
            estimated = AppendWorkingInvoiceLine(db, header, 1);
            db.Execute(
                QStringLiteral(
                    "update memory.MINVOICEDETAILS set ARTICLEID = ?, ARTICLETYPEID = 1, QUANTITY = ?, "
                    "Original_quantity = ?, Original_price = ?, vanaartikkel = 'X', "
                    "OliInventoryIncomplete = ? where AUTOINC = ?"),
                {item, c.OldQuantity, c.OldOriginal, c.OldPrice, c.OldFailed ? "X" : "-", estimated});
        }
        if (c.NewQuantity != 0) {
            estimated = AppendWorkingInvoiceLine(db, header, 2);
            db.Execute(QStringLiteral(
                           "update memory.MINVOICEDETAILS set ARTICLEID = ?, ARTICLETYPEID = 1, QUANTITY = ? "
                           "where AUTOINC = ?"),
                       {item, c.NewQuantity, estimated});
        }
        // The estimate is written into the working line and not returned, so the checks read it
        // back from the table.
        EstimateWorkingLineStock(db, estimated, TStockEstimateCause::QuantityChanged);
        EXPECT_DOUBLE_EQ(Line(estimated, "itemstockprice").toDouble(), c.Price);
        EXPECT_DOUBLE_EQ(Line(estimated, "itemstocksum").toDouble(), c.Sum);
        // Empties the lines, as the estimate looks at the other lines of the invoice too; the
        // header stays and serves the next row.
        db.Execute(QStringLiteral("delete from memory.MINVOICEDETAILS"));
    }

    // An item chosen marks its line complete and estimates the item's incomplete lines again.
    const int item = Insert(
        QStringLiteral("insert into ARTICLES (CODE, NAME, TYPEID, METHODID, STOCKQUANTITY, "
                       "STOCKPRICE, STOCKTOTAL, LASTPURCHASEPRICE) values ('I', 'I', 1, 2, 10, 3, 30, 9)"));
    const int incomplete = AppendWorkingInvoiceLine(db, header, 1);
    const int chosen = AppendWorkingInvoiceLine(db, header, 2);
    // No where clause is needed: the loop has emptied the table, so these two lines are the only
    // ones, and both start as incomplete.
    db.Execute(
        QStringLiteral("update memory.MINVOICEDETAILS set ARTICLEID = ?, ARTICLETYPEID = 1, QUANTITY = 2, "
                       "InventoryIncomplete = 'X'"),
        {item});
    // Only the chosen line is passed, yet the other incomplete line of the same item has to be
    // completed and costed too.
    EstimateWorkingLineStock(db, chosen, TStockEstimateCause::ItemChosen);
    EXPECT_EQ(Line(chosen, "InventoryIncomplete").toString(), QStringLiteral("-"));
    EXPECT_EQ(Line(incomplete, "InventoryIncomplete").toString(), QStringLiteral("-"));
    // The two lines need 2 + 2 = 4 of the 10 in stock, so the average price of 3 applies, not the
    // last purchase price of 9.
    EXPECT_DOUBLE_EQ(Line(incomplete, "itemstockprice").toDouble(), 3);
    EXPECT_DOUBLE_EQ(Line(incomplete, "itemstocksum").toDouble(), 12); // the item's 4 units
    // A service line is not costed.
    const int service =
        Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, TYPEID) values ('S', 'S', 2)"));
    const int serviceLine = AppendWorkingInvoiceLine(db, header, 3);
    // The stock price of 1 is a marker: if the estimate touched a service line, the value would
    // not survive the call.
    db.Execute(QStringLiteral(
                   "update memory.MINVOICEDETAILS set ARTICLEID = ?, itemstockprice = 1 where AUTOINC = ?"),
               {service, serviceLine});
    EstimateWorkingLineStock(db, serviceLine, TStockEstimateCause::ItemChosen);
    EXPECT_DOUBLE_EQ(Line(serviceLine, "itemstockprice").toDouble(), 1);
}

} // namespace
