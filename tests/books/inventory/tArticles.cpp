// The item register's books: the stock tables' rules, the item card's rules and checks, and the
// card's save and the list's delete on both engines, with a write failing and a second workstation.

#include "app/uQuickAdd.h"
#include "app/uSettings.h"
#include "app/uStockMoves.h"
#include "inventory/uArticleCard.h"
#include "inventory/uArticles.h"
#include "inventory/uStockTables.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormatSettings.h"
#include "tests/support/tRace.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace articles_books_test {

using namespace ItemCardText;

// Plain functions are checked here without a company: rounding, the kroon rate, the table chosen
// for a document code and the sign rules of an allocation. The editors and postings rest on these
// figures, so a changed expectation here means changed books.
TEST(StockTables, RoundingDirectionAndAllocationRules)
{
    EXPECT_DOUBLE_EQ(StockR2(1.005), 1.01); // the half cent as typed
    // Halves round away from zero, so a negative amount mirrors the positive one: 1.005 gives 1.01
    // and -1.005 gives -1.01. A correction then cancels its original to the cent.
    EXPECT_DOUBLE_EQ(StockR2(-1.005), -1.01);
    EXPECT_DOUBLE_EQ(StockR3(2.0004), 2.0);
    EXPECT_DOUBLE_EQ(IssueCost(0.335, 3), 1.01); // 1.005
    // The fixed rate is 15.6466 kroons to the euro: 156.466 / 15.6466 = 10, and -7.8233 / 15.6466
    // = -0.5, the sign kept.
    EXPECT_DOUBLE_EQ(KroonsToEuros(156.466), 10.0);
    EXPECT_DOUBLE_EQ(KroonsToEuros(-7.8233), -0.5);
    // Both 0 and 1 count as no article. The item with ID 1 is reserved, and DeleteItem refuses it
    // below for that reason.
    EXPECT_TRUE(IsNoArticle(0));
    EXPECT_TRUE(IsNoArticle(1));
    EXPECT_FALSE(IsNoArticle(2));

    for (const char* code : {"LS", "OA"})
        EXPECT_EQ(StockMoveTable(QLatin1String(code)), QStringLiteral("ARTICLES_IN")) << code;
    for (const char* code : {"LV", "MA"})
        EXPECT_EQ(StockMoveTable(QLatin1String(code)), QStringLiteral("ARTICLES_OUT")) << code;
    // The code picks a table name, so a code outside the four accepted above must throw and never
    // reach a statement as text.
    EXPECT_THROW(StockMoveTable(QStringLiteral("X'; DROP TABLE ARTICLES; --")), EDatabaseError);

    struct Case {
        int Type;
        double Quantity, Amount, Project, Expense;
    };
    // Project and expense sums are always opposite, and the amount is rounded to cents first:
    // 10.004 gives 10.0 and -10.0, 3.005 gives 3.01 and -3.01. An issue turns the sign of a
    // positive amount. A production line keeps the sign its amount already has, so the quantity of
    // -3 must not turn -25 a second time.
    const Case cases[] = {
        {InventoryType::In, 2, 10.004, 10.0, -10.0},
        {InventoryType::BeginningBalance, 1, 3.005, 3.01, -3.01},
        {InventoryType::Out, 2, 10, -10, 10},
        {InventoryType::Production, 1, 25, 25, -25},   // the produced item
        {InventoryType::Production, -3, -25, -25, 25}, // a material, its amount negative
        {InventoryType::Out, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const TAllocationSums s = LineAllocation(c.Type, c.Quantity, c.Amount);
        EXPECT_DOUBLE_EQ(s.ProjectSum, c.Project) << c.Type << " " << c.Quantity;
        EXPECT_DOUBLE_EQ(s.ExpenseSum, c.Expense) << c.Type << " " << c.Quantity;
    }
}

TEST(StockTables, TheEditorsWorkingTablesLiveInTheMemoryDatabase)
{
    // These tables sit under the "memory." prefix, apart from the company's own tables, so every
    // statement on them has to name the prefix.
    TTempCompany company;
    CreateInventoryWorkingTables(company.Db());
    CreateInventoryWorkingTables(company.Db()); // made once
    for (const char* table : InventoryWorkingTables)
        EXPECT_TRUE(company.Db().TableExists(QStringLiteral("memory.") + QLatin1String(table))) << table;
    // The working table needs columns of its own beside the stock figures. Their names are
    // compared without regard to case, since the spelling here mixes cases.
    const QStringList fields = company.Db().GetFieldNames(QStringLiteral("memory.MINVENTORYDETAILS"));
    for (const char* field :
         {"FIRSTID", "REALID", "Original_price", "vanaartikkel", "OliInventoryIncomplete"})
        EXPECT_TRUE(fields.contains(QLatin1String(field), Qt::CaseInsensitive)) << field;
    // The posting's copy of an item keeps its whole name.
    const QString name(100, QLatin1Char('n'));
    // A name of 100 characters has to come back unshortened; a narrower copy would put a cut name
    // into whatever the posting writes from it.
    company.Db().Execute(QStringLiteral("INSERT INTO memory.MARTICLES (ID, NAME) VALUES (5, ?)"), {name});
    EXPECT_EQ(company.Db().ExecuteScalar(QStringLiteral("SELECT NAME FROM memory.MARTICLES")).toString(),
              name);
}

TEST(ItemCardRules, TypedValuesAreNormalised)
{
    // The format decides which decimal separator a typed text may use, so it is set before the
    // first text is read. The test ends in the Estonian format, which is why ArticlesTest sets the
    // UK one again in its SetUp.
    SetCountryFormatSettings(QStringLiteral("UK"));
    struct Case {
        const char* Typed;
        const char* Sales;
        const char* Purchase;
        double Rate;
    };
    // A price must lie from 0 to 100000000, both ends included; a number outside becomes "0". The
    // sales price is rounded to 8 decimals (0.123456789 gives 0.12345679) while the purchase price
    // keeps its digits. The rate must lie from 0 to 100 and has 3 decimals, so 150 gives 0 and
    // 12.3455 gives 12.346.
    const Case cases[] = {
        {"-5", "0", "0", 0},
        {"200000000", "0", "0", 0},
        {"100000000", "100000000", "100000000", 0},
        {"100000000.01", "0", "0", 0},
        {"150", "150", "150", 0},
        {"100", "100", "100", 100},
        {"12.3456", "12.3456", "12.3456", 12.346},
        {"12.3455", "12.3455", "12.3455", 12.346}, // the half up
        {"0.123456789", "0.12345679", "0.123456789", 0.123},
        {"-0.001", "0", "0", 0},
        {"abc", "abc", "abc", 0}, // no number: kept as typed, for the refusal
        {"", "0", "0", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormaliseSalesPrice(QLatin1String(c.Typed)), QLatin1String(c.Sales)) << c.Typed;
        EXPECT_EQ(NormalisePurchasePrice(QLatin1String(c.Typed)), QLatin1String(c.Purchase)) << c.Typed;
        EXPECT_DOUBLE_EQ(NormaliseDiscountRate(QLatin1String(c.Typed)), c.Rate) << c.Typed;
    }
    // In the Estonian format a price takes either separator ("1.115" and "1.5" were 0 once); one that is
    // no number is kept as typed and refused naming the field.
    SetCountryFormatSettings(QStringLiteral("EE"));
    // An accepted price is written back with a decimal comma and without the blank between
    // thousands: "1 234.5" becomes "1234,5". An empty Refusal means the text is accepted, which
    // includes the empty text, normalised to "0".
    const struct {
        const char* Typed;
        const char* Sales;
        const char* Refusal;
    } estonian[] = {
        {"1,115", "1,115", ""},
        {"1.5", "1,5", ""},
        {"1 234.5", "1234,5", ""},
        {"0.115", "0,115", ""},
        {"1.115", "1,115", ""},
        {"1.2.3", "1.2.3", "Sales Price: \"1.2.3\" is not a number"},
        {"1,5x", "1,5x", "Sales Price: \"1,5x\" is not a number"},
        {"", "0", ""},
    };
    for (const auto& c : estonian) {
        EXPECT_EQ(NormaliseSalesPrice(QString::fromUtf8(c.Typed)), QString::fromUtf8(c.Sales)) << c.Typed;
        // The refusal gets the text as typed, not the normalised one, and quotes it in its
        // message, so the user sees exactly what was entered.
        EXPECT_EQ(ItemCardPriceRefusal(QString::fromUtf8(c.Typed), QStringLiteral("Sales Price")),
                  QString::fromUtf8(c.Refusal))
            << c.Typed;
    }
    // Each apostrophe turns into one blank and none is dropped, so the code keeps its length: five
    // characters in, five out, the last two blank.
    EXPECT_EQ(NormaliseItemCode(QStringLiteral("A'B''")), QStringLiteral("A B  "));
}

TEST(ItemCardRules, TypeLayoutsEnablingAndDefaults)
{
    // The card's texts are a list indexed by the ItemCardText names, Count entries long. The
    // unqualified names used as indexes come from the using directive at the top.
    QStringList list(Count, QString());
    list[LossAccountId] = QStringLiteral("40");      // the cost account
    list[InventoryAccountId] = QStringLiteral("20"); // the inventory account
    // Switching back and forth swaps the account of the cost / inventory field.
    EXPECT_EQ(CostFieldAccount(ArticleType::Inventory, list), 20);
    // Only the inventory type reads the inventory account; service and item both read the cost
    // account. The list itself is not changed by a switch, so the fourth call still finds 40 after
    // the third returned 20.
    EXPECT_EQ(CostFieldAccount(ArticleType::Service, list), 40);
    EXPECT_EQ(CostFieldAccount(ArticleType::Inventory, list), 20);
    EXPECT_EQ(CostFieldAccount(ArticleType::Item, list), 40);
    // With no account to find, the result is no value rather than 0, so a caller can tell an empty
    // field from an account number.
    EXPECT_EQ(CostFieldAccount(ArticleType::Inventory, QStringList(7, QString())), std::nullopt);
    EXPECT_TRUE(ItemCardLayout(1).StockFields);
    EXPECT_STREQ(ItemCardLayout(1).CostAccountCaption, "Inventory Account:");
    EXPECT_FALSE(ItemCardLayout(2).StockFields);
    EXPECT_STREQ(ItemCardLayout(3).CostAccountCaption, "Cost Account:");

    // Opening modes.
    struct Mode {
        int OpenedFrom, ActiveIn, Type;
    };
    // Each row starts as ActiveIn 2, Type 2. Opening from 0 or 1 narrows ActiveIn to that value,
    // opening from 2 turns the type into 1 and leaves ActiveIn alone, and 100 changes neither.
    for (const Mode& m : {Mode{0, 0, 2}, Mode{1, 1, 2}, Mode{2, 2, 1}, Mode{100, 2, 2}}) {
        TItemCardRow row;
        row.ActiveIn = 2;
        row.Type = 2;
        ApplyOpenedFrom(row, m.OpenedFrom);
        EXPECT_EQ(row.ActiveIn, m.ActiveIn) << m.OpenedFrom;
        EXPECT_EQ(row.Type, m.Type) << m.OpenedFrom;
    }
    TItemCardRow row;
    row.Type = 2;
    row.Method = -1;
    SetStockDefaults(row, 77);
    EXPECT_EQ(row.Method, -1) << "a service keeps its method";
    // The same row now becomes a stock item, so its unset method (-1) is filled with 2 and its
    // cost of sales account of 0 with the default 77.
    row.Type = 1;
    row.CostOfSalesAccount = 0;
    SetStockDefaults(row, 77);
    EXPECT_EQ(row.Method, 2);
    EXPECT_EQ(row.CostOfSalesAccount, 77);
    // An account already chosen wins over the default: 12 stays 12 although 77 is offered again.
    row.CostOfSalesAccount = 12;
    SetStockDefaults(row, 77);
    EXPECT_EQ(row.CostOfSalesAccount, 12);

    // The arguments are where the card was opened from, the item's type and whether the item is
    // new. From 0, a service has its purchase side shut, while a new stock item can still have its
    // inventory account chosen through the CostAccount field.
    const TItemCardEnabled sales = ItemCardEnabled(0, 2, false);
    EXPECT_FALSE(sales.PurchasePrice);
    EXPECT_FALSE(sales.CostAccount);
    EXPECT_FALSE(sales.Type) << "an existing item's type";
    EXPECT_TRUE(ItemCardEnabled(0, 1, true).CostAccount);
    EXPECT_TRUE(ItemCardEnabled(0, 1, true).Type);
    // Opened from 1 the card is the mirror image: the sales fields are shut and the purchase price
    // is open.
    const TItemCardEnabled bills = ItemCardEnabled(1, 2, true);
    EXPECT_FALSE(bills.SalesAccount);
    EXPECT_FALSE(bills.SalesPrice);
    EXPECT_TRUE(bills.PurchasePrice);
    // Opened from 3, every field listed below is shut, even for a new stock item, whose type and
    // account would be open from 0.
    const TItemCardEnabled inactive = ItemCardEnabled(3, 1, true);
    for (bool on : {inactive.Code, inactive.Name, inactive.Type, inactive.Unit, inactive.SalesPrice,
                    inactive.PurchasePrice, inactive.SalesAccount, inactive.CostAccount, inactive.Vat,
                    inactive.Rate, inactive.Group})
        EXPECT_FALSE(on);
}

TEST(ItemList, ModeFiltersAndLocks)
{
    // Items with ACTIVEIN 2 belong to both the sales and the purchase list, so each of these
    // filters has to name 2 beside its own value.
    EXPECT_EQ(ItemsModeFilter(0), QStringLiteral("ACTIVEIN = 0 OR ACTIVEIN = 2"));
    EXPECT_EQ(ItemsModeFilter(1), QStringLiteral("ACTIVEIN = 1 OR ACTIVEIN = 2"));
    EXPECT_EQ(ItemsModeFilter(2), QStringLiteral("TYPEID = 1"));
    // Mode 100 has no filter at all, and no value says so; an empty condition text would have to
    // be handled apart by whoever builds the statement.
    EXPECT_EQ(ItemsModeFilter(100), std::nullopt);
    struct Lock {
        int Type, Method;
        bool TypeLocked, MethodLocked;
    };
    // In these cases the method is locked once it is above 0, whatever the type. The type is
    // locked only for a stock item (type 1) with such a method, so type 3 with method 2 has its
    // method locked and its type free.
    for (const Lock& l : {Lock{1, 2, true, true}, Lock{1, 1, true, true}, Lock{1, 0, false, false},
                          Lock{1, -1, false, false}, Lock{2, -1, false, false}, Lock{3, 2, false, true}}) {
        EXPECT_EQ(ItemEditLocks(l.Type, l.Method).TypeLocked, l.TypeLocked) << l.Type << l.Method;
        EXPECT_EQ(ItemEditLocks(l.Type, l.Method).MethodLocked, l.MethodLocked) << l.Type << l.Method;
    }
}

// A company with accounts (one of them a bank account), a VAT rate and an item.
class ArticlesTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        // Card fills its prices with a decimal point ("12.5"), and the figures below are typed the
        // same way, so the UK format has to be in force first.
        SetCountryFormatSettings(QStringLiteral("UK"));
        EngineCompanyTest::SetUp();
        // The base class may skip the test or fail before there is a company to write to. A return
        // there leaves only the base's SetUp, so the fixture has to look for itself before its
        // first insert.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The order fixes the indexes the tests use: accounts[0] is S1 and accounts[4] is K1.
        // DECLAREDBY is 0, which the Polish check relies on, and iswhat is 0, so a stock account
        // flag seen later was set by a save.
        for (const char* code : {"S1", "C1", "I1", "I2", "K1"})
            accounts << Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, iswhat, "
                                              "DECLAREDBY) VALUES (?, ?, 3, 0, 0, 0)"),
                               {QLatin1String(code), QLatin1String(code)});
        // The bank account below points at this row through CASHFLOWID. The leading blank in NR is
        // part of the stored value and has to stay.
        const int money = Insert(QStringLiteral("INSERT INTO REPORTDESCS (REPORTID, NR, DESCRIPTION) VALUES "
                                                "(2, ' RAHA', 'Money')"));
        bank = Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, CASHFLOWID) VALUES "
                                     "('B1', 'Bank', 0, 0, ?)"),
                      {money});
        vat = Insert(QStringLiteral("INSERT INTO TAXES (CODE, NAME, TAX) VALUES ('V20', 'VAT 20', 20)"));
        // The rate of 0.4 is not zero as stored but is zero in whole numbers, which tells apart a
        // check on the exact rate from one on the whole rate.
        zeroVat = Insert(QStringLiteral("INSERT INTO TAXES (CODE, NAME, TAX) VALUES ('V0', 'VAT 0', 0.4)"));
        SetUserSetting(Db(), QStringLiteral("default-accounts-14"), QString::number(accounts[4]));
    }
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        // The number is read on the same connection straight after the insert; another insert in
        // between would change it.
        return int(Db().LastInsertId());
    }
    int Scalar(const QString& sql, const QVariantList& values = {})
    {
        return Db().ExecuteScalar(sql, values).toInt();
    }
    // The card as a user fills it for a new service or inventory item.
    TItemCardInput Card(int type, const QString& code = QStringLiteral("BOLT"))
    {
        // The card made here passes CheckItemCard unchanged, so a test can alter one field and
        // know that a refusal comes from that field alone.
        TItemCardInput in;
        in.Code = code;
        in.Name = QStringLiteral("Bolt M8");
        in.Unit = QStringLiteral("pcs");
        in.SalesPrice = QStringLiteral("12.5");
        in.PurchasePrice = QStringLiteral("7");
        in.StockPrice = in.StockQuantity = in.StockTotal = QStringLiteral("0");
        in.BalanceQuantity = in.BalanceSum = QStringLiteral("0");
        in.Row.SalesAccount = accounts[0];
        // One field carries both meanings: the inventory account I1 for a stock item, the cost
        // account C1 for the rest.
        in.Row.CostAccount = type == 1 ? accounts[2] : accounts[1];
        in.Row.Vat = vat;
        in.Row.Type = type;
        // A stock item needs a method and a cost of sales account; for other types both are -1,
        // meaning not set.
        in.Row.Method = type == 1 ? 2 : -1;
        in.Row.CostOfSalesAccount = type == 1 ? accounts[4] : -1;
        in.Row.ActiveIn = 2;
        in.Row.Group = 0;
        in.Row.Rate = 0;
        // With "PL" the same card would stop at the declaration basis, because its cost account
        // has DECLAREDBY 0.
        in.Country = QStringLiteral("EE");
        return in;
    }
    QStringList Texts(const TItemCardInput& in)
    {
        // StoreItemCard fills in a list that must already have all Count entries, so it starts
        // from empty texts, as for an item not yet stored.
        return StoreItemCard(in, QStringList(ItemCardText::Count, QString()));
    }
    int AddItem(int type, const QString& code = QStringLiteral("BOLT"))
    {
        // Without a TItemCardEdit the save inserts a new item. It runs the real checks and sets
        // the inventory account's flag, so test items arrive with their flags as the program
        // leaves them.
        return SaveItemCard(Db(), Texts(Card(type, code)));
    }
    QStringList Snapshot()
    {
        // A save may change the item and the account flags, so both are read, each ordered by ID
        // to make two snapshots comparable. Null and empty text look the same here, and other
        // tables, such as document lines, are not covered.
        QStringList out;
        for (const char* sql :
             {"SELECT * FROM ARTICLES ORDER BY ID", "SELECT ID, iswhat FROM ACCOUNTS ORDER BY ID"})
            for (const QVariantList& row : Db().ExecuteRows(QLatin1String(sql))) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << v.toString();
                out << cells.join(QLatin1Char('|'));
            }
        return out;
    }
    // One row as texts (null is empty).
    QStringList Row(const QString& sql, int id)
    {
        QStringList cells;
        const auto rows = Db().ExecuteRows(sql, {id});
        // The query must find at least one row, as front() on an empty result is undefined;
        // callers pass the ID of an item that still exists.
        for (const QVariant& v : rows.front())
            cells << v.toString();
        return cells;
    }
    int Flag(int account)
    {
        // The bank account is inserted without iswhat, so a null has to read as 0, the same as a
        // cleared flag.
        return Scalar(QStringLiteral("SELECT COALESCE(iswhat, 0) FROM ACCOUNTS WHERE ID = ?"), {account});
    }
    void AddInvoiceLine(TDatabase& db, int item, bool archived = false)
    {
        // The connection is a parameter so that a test can write the line as another workstation.
        // Only the line is inserted, with no invoice 1 behind it, since the checks find an item
        // through its lines. A table name cannot be bound, so it is chosen from two fixed names.
        db.Execute(
            QStringLiteral("INSERT INTO %1 (INVOICEID, ARTICLEID) VALUES (1, ?)")
                .arg(archived ? QStringLiteral("INVOICEDETAILS_ARCHIVE") : QStringLiteral("INVOICEDETAILS")),
            {item});
    }

    QList<int> accounts; // sales, cost, inventory A, inventory B, cost of sales
    int bank = 0, vat = 0, zeroVat = 0;
};

TEST_P(ArticlesTest, TheCardsRefusalsInTheirOrder)
{
    // One service stands on a live invoice line and the other on an archived line only; the two
    // type changes below differ in nothing else.
    const int service = AddItem(2, QStringLiteral("SERV"));
    const int archivedOnly = AddItem(2, QStringLiteral("ARCH"));
    AddInvoiceLine(Db(), service);
    AddInvoiceLine(Db(), archivedOnly, true);
    using Change = std::function<void(TItemCardInput&)>;
    struct Case {
        const char* Name;
        Change Make;
        TItemCardStep Step;
        QString Text;
    };
    const QString none;
    const auto message = [](const char* text) { return QLatin1String(text); };
    // What Text holds depends on the step: the field's caption for NumericText, nothing for
    // EmptyField, and the whole message for Message.
    const Case cases[] = {
        {"passes", [](auto&) {}, TItemCardStep::Passed, none},
        {"sales price no number", [](auto& c) { c.SalesPrice = QStringLiteral("1,2x"); },
         TItemCardStep::NumericText, QStringLiteral("Sales Price:")},
        {"purchase price empty", [](auto& c) { c.PurchasePrice.clear(); }, TItemCardStep::NumericText,
         QStringLiteral("Last Purchase Price:")},
        {"no name", [](auto& c) { c.Name.clear(); }, TItemCardStep::EmptyField, none},
        {"no unit", [](auto& c) { c.Unit.clear(); }, TItemCardStep::EmptyField, none},
        {"no code", [](auto& c) { c.Code.clear(); }, TItemCardStep::EmptyField, none},
        {"no sales account", [](auto& c) { c.Row.SalesAccount.reset(); }, TItemCardStep::Message,
         message(ItemCardRefusal::SalesAccount)},
        {"sales account 0", [](auto& c) { c.Row.SalesAccount = 0; }, TItemCardStep::Message,
         message(ItemCardRefusal::SalesAccount)},
        {"cost account 0", [](auto& c) { c.Row.CostAccount = 0; }, TItemCardStep::Message,
         message(ItemCardRefusal::CostAccount)},
        {"VAT 0", [](auto& c) { c.Row.Vat = 0; }, TItemCardStep::Message, message(ItemCardRefusal::Vat)},
        {"type -1", [](auto& c) { c.Row.Type = -1; }, TItemCardStep::Message, message(ItemCardRefusal::Type)},
        {"type empty", [](auto& c) { c.Row.Type.reset(); }, TItemCardStep::Message,
         message(ItemCardRefusal::Type)},
        {"stock item without cost of sales",
         [](auto& c) {
             // The type alone would leave the service's -1 in place anyway; it is written out
             // because -1 is the value under test and must count as no account.
             c.Row.Type = 1;
             c.Row.CostOfSalesAccount = -1;
         },
         TItemCardStep::Message, message(ItemCardRefusal::CostOfSales)},
        {"bank account as sales account", [this](auto& c) { c.Row.SalesAccount = bank; },
         TItemCardStep::Message, message(ItemCardRefusal::MoneyAccount)},
        {"bank account hidden in a service's cost of sales",
         [this](auto& c) { c.Row.CostOfSalesAccount = bank; }, TItemCardStep::Message,
         message(ItemCardRefusal::MoneyAccount)},
        {"service on an invoice line becomes a stock item",
         [&](auto& c) {
             // Assigning a whole new card resets IsNew, ItemId and TypeAtOpening, so these are set
             // after it. The opening type of 2 against the card's 1 is what makes this a change of
             // type.
             c = Card(1, QStringLiteral("SERV"));
             c.IsNew = false;
             c.ItemId = service;
             c.TypeAtOpening = 2;
         },
         TItemCardStep::Message, message(ItemTypeInUseText)},
        {"service on archived lines only becomes a stock item",
         [&](auto& c) {
             // The archived line does not stop the change of type, although an archived line does
             // stop a delete, as DeleteRefusesItemsInUseAndClearsTheFlag shows.
             c = Card(1, QStringLiteral("ARCH"));
             c.IsNew = false;
             c.ItemId = archivedOnly;
             c.TypeAtOpening = 2;
         },
         TItemCardStep::Passed, none},
        {"the code of another item", [](auto& c) { c.Code = QStringLiteral("serv "); },
         TItemCardStep::Message, message(ItemCodeTakenText)},
        {"its own code",
         [&](auto& c) {
             // ItemId is what lets the search for a taken code pass over the item itself. In the
             // case before, the new card's "serv " is refused against SERV, so case and trailing
             // blanks do not make a code different.
             c.Code = QStringLiteral("SERV");
             c.IsNew = false;
             c.ItemId = service;
             c.TypeAtOpening = 2;
         },
         TItemCardStep::Passed, none},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh card, so a change made by one case, or by the check
        // itself, cannot reach the next.
        TItemCardInput in = Card(2);
        c.Make(in);
        const TItemCardCheck check = CheckItemCard(Db(), in);
        EXPECT_EQ(int(check.Step), int(c.Step)) << c.Name;
        EXPECT_EQ(check.Text, c.Text) << c.Name;
    }
    // A stock item without a method gets the average method.
    TItemCardInput stock = Card(1);
    // CheckItemCard may write to the card it is given: the missing method is filled in the
    // caller's own input, so the save that follows must use that same input and not an earlier
    // copy.
    stock.Row.Method.reset();
    EXPECT_TRUE(CheckItemCard(Db(), stock).Passed());
    EXPECT_EQ(stock.Row.Method, 2);
}

TEST_P(ArticlesTest, AFailingMoneyAccountQueryRefusesTheSave)
{
    // Dropping the table makes the query for money accounts fail. The check must then answer with
    // a refusal and a text, since passing would let a bank account through unexamined.
    Db().Execute(QStringLiteral("DROP TABLE REPORTDESCS"));
    TItemCardInput in = Card(2);
    const TItemCardCheck check = CheckItemCard(Db(), in);
    EXPECT_EQ(int(check.Step), int(TItemCardStep::Message));
    EXPECT_FALSE(check.Text.isEmpty());
}

TEST_P(ArticlesTest, PolandsDeclarationBasisOpensTheAccountAndThenPasses)
{
    // Three things together call for the basis: Poland, a VAT rate that is not 0 in whole numbers,
    // and an enabled field on an account with DECLAREDBY 0. The steps below take them away one at
    // a time.
    TItemCardInput in = Card(2);
    in.Country = QStringLiteral("PL");
    TItemCardCheck check = CheckItemCard(Db(), in);
    EXPECT_EQ(int(check.Step), int(TItemCardStep::Declaration));
    // The check names the cost account, not the sales account, so that the caller knows which
    // account card to open.
    EXPECT_EQ(check.AccountId, accounts[1]);
    in.Row.Vat = zeroVat; // 0.4 is a rate of 0 in whole numbers
    EXPECT_TRUE(CheckItemCard(Db(), in).Passed());
    in.Row.Vat = vat;
    in.DeclarationFieldEnabled = false;
    EXPECT_TRUE(CheckItemCard(Db(), in).Passed());
    in.DeclarationFieldEnabled = true;
    // The account card sets the basis: the second Save passes.
    Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET DECLAREDBY = 1 WHERE ID = ?"), {accounts[1]});
    EXPECT_TRUE(CheckItemCard(Db(), in).Passed());
}

TEST_P(ArticlesTest, NewAndEditWriteTheCardAndKeepTheStockAccountFlags)
{
    // A new item starts without stock whatever the card showed.
    TItemCardInput in = Card(1);
    in.StockQuantity = QStringLiteral("5");
    in.StockTotal = QStringLiteral("50");
    const int id = SaveItemCard(Db(), Texts(in));
    // The typed 5 and 50 are dropped and there is no balance date, so stock can only come in
    // through a later posting or edit.
    EXPECT_EQ(Row(QStringLiteral("SELECT CODE, TYPEID, METHODID, STOCKQUANTITY, STOCKTOTAL, BALANCEDATE FROM "
                                 "ARTICLES WHERE ID = ?"),
                  id),
              (QStringList{"BOLT", "1", "2", "0", "0", ""}));
    // The save marks the inventory account as a stock account in iswhat; the rest of the test
    // follows this flag from account to account.
    EXPECT_EQ(Flag(accounts[2]), 1);

    // The list's edit: the inventory account from A to B moves the flag.
    const QStringList loaded = EditItemTexts(Db(), id, QStringLiteral("Item"));
    EXPECT_EQ(loaded[Code], QStringLiteral("BOLT"));
    EXPECT_EQ(loaded[InventoryAccountId], QString::number(accounts[2]));
    QStringList edited = loaded;
    // The new inventory account is written to LossAccountId, although the loaded texts show it
    // under InventoryAccountId. In the table, a stock item's inventory account is kept in
    // LOSSACCOUNTID, as the direct UPDATE below also relies on.
    edited[LossAccountId] = QString::number(accounts[3]);
    edited[Name] = QStringLiteral("Bolt M10");
    // An edit carries the item's ID, the texts as they were loaded and the type at opening. The
    // save compares against these texts, so they must be the loaded ones and not the edited list.
    const TItemCardEdit edit{id, loaded, 1};
    EXPECT_EQ(SaveItemCard(Db(), edited, &edit), id);
    EXPECT_EQ(Flag(accounts[2]), 0);
    EXPECT_EQ(Flag(accounts[3]), 1);
    // A second stock item on B keeps B's flag when the first leaves it; a type away from Inventory
    // Item takes its flag along when it was the last.
    const int other = AddItem(1, QStringLiteral("NUT"));
    // The statement moves NUT to account B behind the program's back, so no flag is touched by it.
    // B's flag is still the one set by the first item's edit.
    Db().Execute(QStringLiteral("UPDATE ARTICLES SET LOSSACCOUNTID = ? WHERE ID = ?"), {accounts[3], other});
    QStringList service = EditItemTexts(Db(), id, QStringLiteral("Item"));
    service[TypeId] = QStringLiteral("2");
    service[LossAccountId] = QString::number(accounts[1]);
    const TItemCardEdit toService{id, EditItemTexts(Db(), id, QStringLiteral("Item")), 1};
    SaveItemCard(Db(), service, &toService);
    // NUT still uses B, so B keeps its flag when the first item leaves. The cost account the
    // service now uses gets none, as only a stock item's account is flagged.
    EXPECT_EQ(Flag(accounts[3]), 1);
    EXPECT_EQ(Flag(accounts[1]), 0);

    // The card's figures as typed: an apostrophe-free code, prices, rate, stock to 3 decimals and cents.
    QStringList figures = EditItemTexts(Db(), other, QStringLiteral("Item"));
    // The quantity is rounded to 3 decimals, so 2.0004 is stored as 2, and the total to cents, so
    // 10.005 is stored as 10.01. The rate already has 3 decimals and is kept.
    figures[StockQuantity] = QStringLiteral("2.0004");
    figures[StockTotal] = QStringLiteral("10.005");
    figures[AleRate] = QStringLiteral("12.346");
    const TItemCardEdit figuresEdit{other, EditItemTexts(Db(), other, QStringLiteral("Item")), 1};
    SaveItemCard(Db(), figures, &figuresEdit);
    EXPECT_EQ(
        Row(QStringLiteral("SELECT STOCKQUANTITY, STOCKTOTAL, ALERATE FROM ARTICLES WHERE ID = ?"), other),
        (QStringList{"2", "10.01", "12.346"}));
}

TEST_P(ArticlesTest, AnEditKeepsAReceiptPostedMeanwhileElsewhere)
{
    const int id = AddItem(1);
    // The texts are loaded before the receipt, so they still show a stock of 0 when the save runs.
    const QStringList loaded = EditItemTexts(Db(), id, QStringLiteral("Item"));
    {
        // The receipt runs on a connection of its own and is committed before the block ends, so
        // the save below meets it as finished work of another workstation.
        TDatabase other;
        company->Connect(other);
        TTransaction unit(other);
        StockReceipt(other, QLatin1String(StockDocument::Bill), 9, true, 30, 3, 10, EncodeDate(2014, 5, 6),
                     id, 1);
        unit.Commit();
    }
    QStringList edited = loaded;
    edited[Name] = QStringLiteral("Renamed");
    const TItemCardEdit edit{id, loaded, 1};
    SaveItemCard(Db(), edited, &edit);
    // The stock figures in the edited texts equal the loaded ones, so the save leaves the stored
    // ones alone: 10 pieces for 30 at 3 remain. Writing the whole card would have put the stock
    // back to 0 and the last purchase price back to 7.
    EXPECT_EQ(Row(QStringLiteral("SELECT NAME, STOCKQUANTITY, STOCKTOTAL, STOCKPRICE, LASTPURCHASEPRICE FROM "
                                 "ARTICLES WHERE ID = ?"),
                  id),
              (QStringList{"Renamed", "10", "30", "3", "3"}));
    // A figure the card changed is written.
    QStringList counted = EditItemTexts(Db(), id, QStringLiteral("Item"));
    // The edit takes the texts before the quantity is altered. Made one line later it would hold 9
    // as the loaded figure too, and the save would see no change to write.
    const TItemCardEdit second{id, counted, 1};
    counted[StockQuantity] = QStringLiteral("9");
    SaveItemCard(Db(), counted, &second);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT STOCKQUANTITY FROM ARTICLES WHERE ID = ?"), {id}), 9);
}

TEST_P(ArticlesTest, TheSaveRepeatsItsChecksAndRefusesLongTexts)
{
    const int service = AddItem(2, QStringLiteral("SERV"));
    // Another workstation puts the service on an invoice after the card's check.
    const QStringList loaded = EditItemTexts(Db(), service, QStringLiteral("Item"));
    QStringList stocked = loaded;
    stocked[TypeId] = QStringLiteral("1");
    stocked[LossAccountId] = QString::number(accounts[2]);
    {
        TDatabase other;
        company->Connect(other);
        // The line is added after the texts were loaded, so only a check made inside the save
        // itself can notice it.
        AddInvoiceLine(other, service);
    }
    const TItemCardEdit edit{service, loaded, 2};
    // Taken after the other workstation's line and before the first refused save; one comparison
    // further down then covers all four refusals.
    const QStringList before = Snapshot();
    try {
        SaveItemCard(Db(), stocked, &edit);
        // Reaching this line means that no exception came; without it a save that wrongly succeeds
        // would pass unnoticed.
        ADD_FAILURE() << "saved";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QLatin1String(ItemTypeInUseText));
    }
    // A code taken meanwhile, an item deleted meanwhile, a unit longer than its column.
    QStringList taken = Texts(Card(2, QStringLiteral("serv")));
    EXPECT_THROW(SaveItemCard(Db(), taken), EDatabaseError);
    QStringList gone = loaded;
    // No item has this ID, which stands for one deleted since it was loaded. An update that finds
    // no row would otherwise end without an error.
    const TItemCardEdit goneEdit{service + 100, loaded, 2};
    try {
        SaveItemCard(Db(), gone, &goneEdit);
        ADD_FAILURE() << "saved";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QLatin1String(ItemDeletedText));
    }
    QStringList longUnit = Texts(Card(2, QStringLiteral("NEW")));
    // Nine characters against a column of eight: the save names the field and its limit instead of
    // cutting the text or leaving the error to the engine.
    longUnit[Unit] = QStringLiteral("123456789");
    try {
        SaveItemCard(Db(), longUnit);
        ADD_FAILURE() << "saved";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unit can hold at most 8 characters"));
    }
    EXPECT_EQ(Snapshot(), before);
    // An apostrophe is a text like any other once the card made it a blank: bound, never SQL.
    QStringList quoted = Texts(Card(2, NormaliseItemCode(QStringLiteral("O'K"))));
    // Only the code has its apostrophe replaced by a blank. The name keeps its own, so the stored
    // text must match what was typed character for character.
    quoted[Name] = QStringLiteral("it's; DROP TABLE ARTICLES");
    const int id = SaveItemCard(Db(), quoted);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT CODE || '/' || NAME FROM ARTICLES WHERE ID = ?"), {id})
            .toString(),
        QStringLiteral("O K/it's; DROP TABLE ARTICLES"));
}

TEST_P(ArticlesTest, DeleteRefusesItemsInUseAndClearsTheFlag)
{
    // Each item is placed on one kind of document only, so the message in the answer shows which
    // check found it. FREE is on none and shares the inventory account with INV.
    const int onInventory = AddItem(1, QStringLiteral("INV"));
    const int onArchivedInvoice = AddItem(2, QStringLiteral("AIN"));
    const int onArchivedBill = AddItem(2, QStringLiteral("ABI"));
    const int onContract = AddItem(2, QStringLiteral("CON"));
    const int free = AddItem(1, QStringLiteral("FREE"));
    Db().Execute(QStringLiteral("INSERT INTO INVENTORYDETAILS (INVENTORYID, ARTICLEID) VALUES (1, ?)"),
                 {onInventory});
    Db().Execute(QStringLiteral("INSERT INTO CONTRACTDETAILS (CONTRACTID, ARTICLEID) VALUES (1, ?)"),
                 {onContract});
    AddInvoiceLine(Db(), onArchivedInvoice, true);
    Db().Execute(QStringLiteral("INSERT INTO BILLDETAILS_ARCHIVE (BILLID, ARTICLEID) VALUES (1, ?)"),
                 {onArchivedBill});
    struct Case {
        int Id;
        const char* Message;
    };
    // The snapshot is taken once all items and lines are in place, and is compared after the five
    // refusals and the declined question together.
    const QStringList before = Snapshot();
    for (const Case& c : {Case{1, ItemReservedText}, Case{onInventory, ItemOnInventoryText},
                          Case{onArchivedInvoice, ItemOnInvoicesText}, Case{onArchivedBill, ItemOnBillsText},
                          Case{onContract, ItemOnContractsText}}) {
        bool asked = false;
        // The callback notes that it was called and answers yes. An item in use must be refused
        // before the user is asked, so asked has to stay false.
        const TDeleteResult r = DeleteItem(Db(), c.Id, [&] { return asked = true; });
        EXPECT_EQ(int(r.Outcome), int(TDeleteOutcome::InUse)) << c.Message;
        EXPECT_EQ(r.Messages, QStringList{QLatin1String(c.Message)});
        EXPECT_FALSE(asked);
    }
    // Answering no is an outcome of its own, apart from InUse, and must leave both the item and
    // the account flag as they were.
    EXPECT_EQ(DeleteItem(Db(), free, [] { return false; }).Outcome, TDeleteOutcome::Declined);
    EXPECT_EQ(Snapshot(), before);
    // The last stock item on the inventory account takes the flag along; the other keeps it while
    // an item still uses it.
    Db().Execute(QStringLiteral("DELETE FROM INVENTORYDETAILS"));
    EXPECT_EQ(DeleteItem(Db(), free, [] { return true; }).Outcome, TDeleteOutcome::Deleted);
    // INV still uses the same inventory account, so the flag outlives the first delete and falls
    // only with the second.
    EXPECT_EQ(Flag(accounts[2]), 1);
    EXPECT_EQ(DeleteItem(Db(), onInventory, [] { return true; }).Outcome, TDeleteOutcome::Deleted);
    EXPECT_EQ(Flag(accounts[2]), 0);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES WHERE ID IN (?, ?)"), {free, onInventory}),
              0);
}

TEST_P(ArticlesTest, AnItemPutOnADocumentMeanwhileIsNotDeleted)
{
    // The item is on no document at first, so the delete gets as far as the question.
    const int id = AddItem(1);
    TDatabase other;
    company->Connect(other);
    // The other workstation's bill line arrives while the question is shown.
    const TDeleteResult r = DeleteItem(Db(), id, [&] {
        // Only this callback creates a bill line, so the refusal below proves that the use is
        // looked up again after the answer and not just before the question.
        other.Execute(QStringLiteral("INSERT INTO BILLDETAILS (BILLID, ARTICLEID) VALUES (1, ?)"), {id});
        return true;
    });
    EXPECT_EQ(int(r.Outcome), int(TDeleteOutcome::InUse));
    EXPECT_EQ(r.Messages, QStringList{QLatin1String(ItemOnBillsText)});
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES WHERE ID = ?"), {id}), 1);
    // The refused delete must not have cleared the flag either, as the item still uses the
    // account.
    EXPECT_EQ(Flag(accounts[2]), 1);
}

TEST_P(ArticlesTest, OneCodeAddedTwiceAtOnceGivesOneRowAndOneRefusal)
{
    // Both saves get the same texts, and each connection may find the code free before the other
    // has written. The outcome must still be one number and one error, whichever comes first.
    const QStringList texts = Texts(Card(1, QStringLiteral("TWICE")));
    const TNumbersTaken taken =
        TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, 1,
                          [&](TDatabase& db, int) -> std::optional<int> { return SaveItemCard(db, texts); });
    EXPECT_EQ(taken.Numbers.size(), 1u);
    EXPECT_EQ(taken.Errors, 1);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES WHERE CODE = 'TWICE'")), 1);
}

TEST_P(ArticlesTest, NewEditAndDeleteWithTheNthWriteFailingChangeNothing)
{
    // The edit and the delete work on this one item, so the delete has to be the last action in
    // the list.
    const int id = AddItem(1, QStringLiteral("OLD"));
    const QStringList loaded = EditItemTexts(Db(), id, QStringLiteral("Item"));
    QStringList edited = loaded;
    // A new inventory account makes the edit move the flag as well as write the item, so a failure
    // can fall between writes that belong together.
    edited[LossAccountId] = QString::number(accounts[3]);
    edited[StockQuantity] = QStringLiteral("4");
    const TItemCardEdit edit{id, loaded, 1};
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"new", [&] { AddItem(1, QStringLiteral("NEW")); }},
        {"edit", [&] { SaveItemCard(Db(), edited, &edit); }},
        {"delete", [&] { DeleteItem(Db(), id, [] { return true; }); }},
    };
    for (const auto& [name, action] : actions) {
        const QStringList before = Snapshot();
        // Each round lets a later write fail. An action with two writes fails at n = 1 and n = 2
        // and runs through at n = 3, which ends the loop.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << name << " write " << n);
            TDatabase::FailNthWriteForTests(n);
            try {
                action();
            } catch (const EEngineError& e) {
                EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
                // Whatever was written before the failing write has to be undone, in the items and
                // in the account flags alike. This also lets the next round start from the same
                // state.
                EXPECT_EQ(Snapshot(), before);
                // A failure that never stops coming would keep the loop running for ever, so the
                // test gives up at 20.
                ASSERT_LT(n, 20);
                continue;
            }
            // In the round that succeeds, the failure is still waiting for a write that never
            // came. It is switched off here, or it would strike a later action.
            TDatabase::FailNthWriteForTests(0);
            // At least one round must have failed, which shows that the action writes at all and
            // that the failure reached it; the changed snapshot shows that the last round did its
            // work.
            EXPECT_GE(n, 2);
            EXPECT_NE(Snapshot(), before);
            break;
        }
    }
}

// Each TEST_P above runs once for a company in a file and once for one on a server, so its
// statements and expected texts must hold on both engines.
INSTANTIATE_TEST_SUITE_P(Engines, ArticlesTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace articles_books_test
