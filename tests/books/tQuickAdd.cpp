/*
 * Exercises the quick-add cards for items and partners: the values a card starts with, the
 * quantity text shown for stock items, and the saving of a finished item card. An item card is a
 * list of texts addressed by position; the tests take the starting list, overwrite entries as a
 * user would, pass it to the save and read ARTICLES and ACCOUNTS back. The first fixture works on
 * one company, while the second runs its tests on both company engines. The number format settings
 * and the simulated write failure belong to no fixture object, so tests must set or clear them
 * themselves.
 */
#include "app/uQuickAdd.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormatSettings.h"
#include "tests/support/tDataFixture.h"
#include "tests/support/tRace.h"
#include "tests/support/tServerCompany.h"

#include <QDir>
#include <atomic>
#include <gtest/gtest.h>

namespace quick_add_books_test {

class QuickAddBooksTest : public DataTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the lines below already use its data and
        // company.
        DataTest::SetUp();
        ASSERT_TRUE(privateDir.isValid());
        // The path ends with a slash, and the country test later looks for ProblemLog.txt directly
        // inside this directory.
        data->PrivateFolder = privateDir.path() + QLatin1Char('/');
        for (const char* code : {"1000", "2000", "3000", "4000"}) {
            Db().Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, iswhat) "
                                        "values (?, ?, 3, 0, 0)"),
                         {QLatin1String(code), QLatin1String(code)});
            // The id is read straight after its own insert, before the next one replaces it. The
            // list keeps the order of the codes, so accounts[0] is "1000" and accounts[3] is
            // "4000".
            accounts << int(Db().LastInsertId());
        }
    }
    void TearDown() override
    {
        // The failure count is static, not part of the fixture, so one left armed would reach into
        // the next test. Zero switches it off before the base class starts to tear down.
        TDatabase::FailNthWriteForTests(0);
        DataTest::TearDown();
    }
    TDatabase& Db() { return company->Db(); }

    // Removes the directory and its contents when the fixture is destroyed, which is after
    // TearDown has run.
    QTemporaryDir privateDir;
    QList<int> accounts;
};

TEST_F(QuickAddBooksTest, ItemCardListStartsFromTheSettingsAndTheDocumentKind)
{
    // Three different accounts go into settings 1, 4 and 14, so a value that lands in the wrong
    // position of the list shows up as a wrong id.
    SetUserSetting(Db(), QStringLiteral("default-accounts-1"), QString::number(accounts[0]));
    SetUserSetting(Db(), QStringLiteral("default-accounts-4"), QString::number(accounts[1]));
    SetUserSetting(Db(), QStringLiteral("default-accounts-14"), QString::number(accounts[2]));
    SetUserSetting(Db(), QStringLiteral("default-accounts-2"), QString()); // empty reads as "0"
    const QStringList invoice = QuickAddItemTexts(Db(), false, QStringLiteral("Kaup / teenus"));
    ASSERT_EQ(invoice.size(), 25);
    // The position is the meaning here: settings 1 and 4 arrive at positions 5 and 6, setting 14
    // at position 14. A {} entry is a null string, which Qt compares equal to an empty one, so
    // this check does not tell the two apart.
    const QStringList expected = {QStringLiteral("Kaup / teenus"),
                                  {},
                                  {},
                                  QStringLiteral("0"),
                                  QStringLiteral("0"),
                                  QString::number(accounts[0]),
                                  QString::number(accounts[1]),
                                  QStringLiteral("0"),
                                  QStringLiteral("0"),
                                  {},
                                  QStringLiteral("2"),
                                  QStringLiteral("-1"),
                                  QStringLiteral("0"),
                                  QStringLiteral("0"),
                                  QString::number(accounts[2]),
                                  QStringLiteral("0"),
                                  QStringLiteral("2"),
                                  QStringLiteral("0"),
                                  QStringLiteral("0"),
                                  QStringLiteral("1"),
                                  {},
                                  QStringLiteral("0"),
                                  QStringLiteral("0"),
                                  QStringLiteral("0"),
                                  {}};
    EXPECT_EQ(invoice, expected);
    // The flag alone changes the starting type: true gives type 1, the type whose save later marks
    // an account.
    EXPECT_EQ(QuickAddItemTexts(Db(), true, {})[ItemCardText::TypeId], QStringLiteral("1"));
}

TEST_F(QuickAddBooksTest, NewPartnerRowCarriesTheDefaultsAndTheHomeCountryInAnyCase)
{
    // The city row is a decoy with the wanted code but the wrong type, and the Finnish row comes
    // before the Estonian one, so neither "any row with this code" nor "the first country" gives
    // the right answer. The Estonian code is stored as 'ee' and asked for as "EE".
    Db().ExecuteScript(
        QStringLiteral("delete from COMBO where type = 'country';"
                       "insert into COMBO (Type, Value1, CODE) values ('city', 'Tallinn', 'EE');"
                       "insert into COMBO (Type, Value1, CODE) values ('country', 'Soome', 'FI');"
                       "insert into COMBO (Type, Value1, CODE) values ('country', 'Eesti', 'ee');"));
    const int estonia =
        Db().ExecuteScalar(QStringLiteral("select Autoinc from COMBO where Value1 = 'Eesti'")).toInt();
    // Settings 5 to 8 receive accounts[0] to accounts[3]. The checks below show how they pair up:
    // a customer takes 5 and 7, a vendor takes 6 and 8, each time the main account first and the
    // prepayment account second.
    for (int i = 5; i <= 8; ++i)
        SetUserSetting(Db(), QStringLiteral("default-accounts-%1").arg(i), QString::number(accounts[i - 5]));

    const TNewPartnerDefaults customer = NewPartnerDefaults(Db(), false, 7, QStringLiteral("EE"));
    EXPECT_EQ(customer.RelationType, 0);
    EXPECT_EQ(customer.AccountId, accounts[0]);
    EXPECT_EQ(customer.PrepaymentAccountId, accounts[2]);
    EXPECT_EQ(customer.CurrencyId, 7);
    EXPECT_EQ(customer.CountryId, estonia);
    const TNewPartnerDefaults vendor = NewPartnerDefaults(Db(), true, 7, QStringLiteral("ee"));
    EXPECT_EQ(vendor.RelationType, 1);
    EXPECT_EQ(vendor.AccountId, accounts[1]);
    EXPECT_EQ(vendor.PrepaymentAccountId, accounts[3]);
    EXPECT_EQ(vendor.CountryId, estonia);
    // A code without a country row yields 0, not an error.
    EXPECT_EQ(HomeCountryId(Db(), QStringLiteral("PL")), 0);
    // A UK company's country row carries the ISO code.
    Db().Execute(
        QStringLiteral("insert into COMBO (Type, Value1, CODE) values ('country', 'United Kingdom', 'GB')"));
    const int uk =
        Db().ExecuteScalar(QStringLiteral("select Autoinc from COMBO where Value1 = 'United Kingdom'"))
            .toInt();
    EXPECT_EQ(HomeCountryId(Db(), QStringLiteral("UK")), uk);
    EXPECT_EQ(HomeCountryId(Db(), QStringLiteral("GB")), uk);
    EXPECT_EQ(HomeCountryId(Db(), QStringLiteral("FI")),
              Db().ExecuteScalar(QStringLiteral("select Autoinc from COMBO where Value1 = 'Soome'")).toInt());

    // Made twice: still one row, in edit.
    for (int round = 0; round < 2; ++round) {
        // The table object is new in each round and destroyed at its end, so a record count of 1
        // in the second round shows that nothing was carried over from the first.
        TMemTable row;
        // The flag and the defaults must agree: with true the accounts go into the vendor columns,
        // and the customer column CACCOUNTID stays null.
        PrepareNewPartnerRow(row, true, vendor);
        EXPECT_EQ(row.TableName(), QStringLiteral("MEMVENDOR_"));
        EXPECT_EQ(row.RecordCount(), 1);
        EXPECT_EQ(row.State(), TDataSetState::dsEdit);
        EXPECT_EQ(row.FieldByName(QStringLiteral("RELATIONTYPE"))->AsInteger(), 1);
        EXPECT_EQ(row.FieldByName(QStringLiteral("VACCOUNTID"))->AsInteger(), accounts[1]);
        EXPECT_EQ(row.FieldByName(QStringLiteral("VPPAccountID"))->AsInteger(), accounts[3]);
        EXPECT_EQ(row.FieldByName(QStringLiteral("Custom3_id"))->AsInteger(), 7);
        EXPECT_EQ(row.FieldByName(QStringLiteral("Country_id"))->AsInteger(), estonia);
        EXPECT_FALSE(row.FieldByName(QStringLiteral("ISTAXCOLLECTOR"))->AsBoolean());
        EXPECT_TRUE(row.FieldByName(QStringLiteral("CACCOUNTID"))->IsNull());
        // Leaves the edit state before the table goes out of scope.
        row.Cancel();
    }
}

TEST_F(QuickAddBooksTest, CountryIsZeroWhenThePickListCannotBeRead)
{
    // Renaming the table makes the lookup itself fail while the database stays usable. The caller
    // must still get 0, the same answer as for an unknown country, instead of an exception.
    Db().Execute(QStringLiteral("alter table COMBO rename to COMBO_AWAY"));
    EXPECT_EQ(HomeCountryId(Db(), QStringLiteral("EE")), 0);
    // The log file is what separates this case from a country that is simply not listed: the
    // failure is swallowed for the caller but still recorded.
    EXPECT_TRUE(QDir(privateDir.path()).exists(QStringLiteral("ProblemLog.txt")));
}

TEST_F(QuickAddBooksTest, StockQuantityTextOnlyForInventoryItemsByTheLocale)
{
    // Type is a QVariant so that an item without a type, a null value, can be one of the cases.
    struct TCase {
        QVariant Type;
        double Quantity;
        const char* Estonian;
        const char* British;
    };
    // Both locales group thousands with a blank and show three decimals; the decimal sign is what
    // differs. 1234567.0004 therefore loses its last digit and ends in ,000, while a quantity of 0
    // is still written out for type 1.
    const TCase cases[] = {
        {1, 1234.5, "1 234,500", "1 234.500"},
        {1, -1234.5, "-1 234,500", "-1 234.500"},
        {1, 0, "0,000", "0.000"},
        {1, 1234567.0004, "1 234 567,000", "1 234 567.000"},
        {2, 1234.5, "", ""},
        {3, 5, "", ""},
        {QVariant(), 5, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Type.toString().toStdString() << " " << c.Quantity);
        // StockQuantityText takes no locale argument, so the settings are switched before each
        // call. The last case leaves the British format in force, which later tests must not rely
        // on.
        SetCountryFormatSettings(QStringLiteral("EE"));
        EXPECT_EQ(StockQuantityText(c.Type, c.Quantity), QLatin1String(c.Estonian));
        SetCountryFormatSettings(QStringLiteral("UK"));
        EXPECT_EQ(StockQuantityText(c.Type, c.Quantity), QLatin1String(c.British));
        // An expected text that starts with the terminating zero is empty, so this ties the two
        // functions together: a quantity counts as shown exactly when its text is not empty. Zero
        // in stock is shown, type 2 is not.
        EXPECT_EQ(IsStockQuantityShown(c.Type), *c.British != 0);
    }
}

// The item card's save, on a company folder and on a company database on a server.
class QuickAddItemSaveTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        // CardReturns types the price as "12,5", which needs the decimal comma, and an earlier
        // test may have left other settings behind.
        SetCountryFormatSettings(QStringLiteral("EE"));
        EngineCompanyTest::SetUp();
        // A skip or a fatal failure inside the base set-up returns from that function alone, so
        // this one would carry on and use a company that may not be there.
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* code : {"1000", "2000", "3000", "4000"}) {
            Db().Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, iswhat) "
                                        "values (?, ?, 3, 0, 0)"),
                         {QLatin1String(code), QLatin1String(code)});
            accounts << int(Db().LastInsertId());
        }
    }
    int Count(const char* sql) { return Db().ExecuteScalar(QLatin1String(sql)).toInt(); }

    // The list a card returns after the user named the item.
    QStringList CardReturns(const QString& type)
    {
        // Starting from the real defaults keeps the entries the user did not touch at valid
        // values; the lines below overwrite the ones a user fills in.
        QStringList t = QuickAddItemTexts(Db(), false, QStringLiteral("Item"));
        t[ItemCardText::Code] = QStringLiteral("BOLT");
        t[ItemCardText::Name] = QStringLiteral("Bolt M8");
        t[ItemCardText::Unit] = QStringLiteral("pcs");
        t[ItemCardText::SalesPrice] = QStringLiteral("12,5");
        // This is the account that saving an inventory item is expected to mark with iswhat = 1.
        t[ItemCardText::LossAccountId] = QString::number(accounts[1]);
        t[ItemCardText::TypeId] = type;
        return t;
    }

    QList<int> accounts;
};

TEST_P(QuickAddItemSaveTest, SavedItemIsOneRowAndAnInventoryItemMarksItsCostAccount)
{
    // The type 2 item is saved first, while no account is marked, so the count of 0 below shows
    // that such an item leaves the accounts alone.
    const int service = SaveQuickAddedItem(Db(), CardReturns(QStringLiteral("2")));
    EXPECT_EQ(Count("select count(*) from ACCOUNTS where iswhat = 1"), 0);
    QStringList stockTexts = CardReturns(QStringLiteral("1"));
    // One code is one item: the second save of "BOLT" is refused, nothing written.
    EXPECT_THROW(SaveQuickAddedItem(Db(), stockTexts), EDatabaseError);
    // Nothing but the code changes, so the refusal above can be put down to the code.
    stockTexts[ItemCardText::Code] = QStringLiteral("NUT");
    const int stock = SaveQuickAddedItem(Db(), stockTexts);
    EXPECT_NE(service, stock);
    // Looking the row up by the returned number also proves that the number is the ID of the saved
    // row.
    const auto rows = Db().ExecuteRows(
        QStringLiteral("select CODE, NAME, UNIT, SALESPRICE, LOSSACCOUNTID, TYPEID, METHODID, ACTIVEIN, "
                       "STOCKQUANTITY, STOCKPRICE, STOCKTOTAL from ARTICLES where ID = ?"),
        {stock});
    ASSERT_EQ(rows.size(), 1u);
    const QVariantList& r = rows.front();
    EXPECT_EQ(r[0].toString(), QStringLiteral("NUT"));
    EXPECT_EQ(r[1].toString(), QStringLiteral("Bolt M8"));
    EXPECT_EQ(r[2].toString(), QStringLiteral("pcs"));
    EXPECT_DOUBLE_EQ(r[3].toDouble(), 12.5); // "12,5" read by the Estonian locale
    EXPECT_EQ(r[4].toInt(), accounts[1]);
    EXPECT_EQ(r[5].toInt(), 1);
    // CardReturns does not set these two values, so they show what an untouched card saves.
    EXPECT_EQ(r[6].toInt(), -1);
    EXPECT_EQ(r[7].toInt(), 2);
    // A null QVariant also converts to 0.0, so the null check is needed to show that a real zero
    // was stored.
    for (int i = 8; i <= 10; ++i) {
        EXPECT_FALSE(r[i].isNull());
        EXPECT_EQ(r[i].toDouble(), 0.0);
    }
    const auto marked = Db().ExecuteRows(QStringLiteral("select ID from ACCOUNTS where iswhat = 1"));
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked.front()[0].toInt(), accounts[1]);
}

TEST_P(QuickAddItemSaveTest, UnreadableNumberOrAFailedWriteLeavesNothing)
{
    // One row with two counts, so a single comparison covers both tables the save writes to.
    const auto snapshot = [this] {
        return Db().ExecuteRows(QStringLiteral("select (select count(*) from ARTICLES), "
                                               "(select count(*) from ACCOUNTS where iswhat = 1)"));
    };
    const auto before = snapshot();
    QStringList bad = CardReturns(QStringLiteral("1"));
    // The price cannot be read as a number, so the save must stop before it leaves anything
    // behind.
    bad[ItemCardText::SalesPrice] = QStringLiteral("12x");
    EXPECT_THROW(SaveQuickAddedItem(Db(), bad), EConvertError);
    EXPECT_EQ(snapshot(), before);

    // Fails the first write, then the second, and so on, until n is larger than the number of
    // writes in a save and the save goes through. With three writes, rounds 1 to 3 fail and round
    // 4 succeeds. All rounds use the same code, which works because a failed round leaves no row
    // to collide with.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "write " << n);
        TDatabase::FailNthWriteForTests(n);
        try {
            SaveQuickAddedItem(Db(), CardReturns(QStringLiteral("1")));
        } catch (const EEngineError& e) {
            // Tells the simulated failure from a genuine engine error, which must not count as a
            // passed round.
            EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
            EXPECT_EQ(snapshot(), before);
            ASSERT_LT(n, 20); // a save that never goes through
            continue;
        }
        // The save made fewer than n writes, so the failure is still armed and has to be cleared
        // before anything else writes.
        TDatabase::FailNthWriteForTests(0);
        EXPECT_GE(n, 3); // the lock claim, the row and the account each failed once
        EXPECT_NE(snapshot(), before);
        break;
    }
}

TEST_P(QuickAddItemSaveTest, TwoWorkstationsAddingItemsAtOnceKeepEveryItem)
{
    constexpr int Items = 10;
    // Each workstation's list is made beforehand: only the workstations' own connections run at once.
    QStringList texts[2] = {CardReturns(QStringLiteral("1")), CardReturns(QStringLiteral("1"))};
    // Workstation 0 uses accounts[2] and workstation 1 accounts[3], so both must be marked at the
    // end; if one workstation's mark were lost, the final count would be 1.
    for (int w = 0; w < 2; ++w)
        texts[w][ItemCardText::LossAccountId] = QString::number(accounts[2 + w]);
    // Takes a function that connects a workstation's own database and one that performs a single
    // save; the id of the saved item serves as the number taken.
    const TNumbersTaken taken = TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, Items,
                                                  [&texts](TDatabase& db, int w) {
                                                      // Each save its own code: one code saved twice is
                                                      // refused the second time.
                                                      static std::atomic<int> serial = 0;
                                                      // Both workstations run this at once, so the shared
                                                      // list is only read and the changes go into a copy.
                                                      QStringList own = texts[w];
                                                      // The counter is static and atomic: no two saves get
                                                      // the same code, and the numbering goes on when the
                                                      // test runs again for the other engine in the same
                                                      // process.
                                                      own[ItemCardText::Code] =
                                                          QStringLiteral("B%1").arg(serial++);
                                                      return std::optional<int>(SaveQuickAddedItem(db, own));
                                                  });
    EXPECT_EQ(taken.Errors, 0);
    ASSERT_EQ(taken.Numbers.size(), size_t(2 * Items));
    // adjacent_find sees equal neighbours only, so the check for duplicates depends on Numbers
    // being in order.
    EXPECT_EQ(std::adjacent_find(taken.Numbers.begin(), taken.Numbers.end()), taken.Numbers.end());
    EXPECT_EQ(Count("select count(*) from ARTICLES"), 2 * Items);
    EXPECT_EQ(Count("select count(*) from ACCOUNTS where iswhat = 1"), 2);
}

// Texts longer than their columns are refused, naming the field, on either engine.
TEST_P(QuickAddItemSaveTest, LongTextsAreRefused)
{
    QStringList texts = CardReturns(QStringLiteral("2"));
    // One character over the limit of 100.
    texts[ItemCardText::Name] = QString(101, QLatin1Char('n'));
    const int before = Db().ExecuteScalar(QStringLiteral("select COUNT(*) from ARTICLES")).toInt();
    try {
        SaveQuickAddedItem(Db(), texts);
        // Without this line a save that accepts the text would skip the message check unnoticed.
        ADD_FAILURE() << "saved";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Name can hold at most 100 characters"));
    }
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from ARTICLES")).toInt(), before);
}

// Runs each of the parameterised tests once per engine and names the runs after it.
INSTANTIATE_TEST_SUITE_P(Engines, QuickAddItemSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace quick_add_books_test
