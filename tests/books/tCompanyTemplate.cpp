/*
 * Checks the companies that are built for each country and the function that creates them. The
 * TemplateOfCountry tests run once per country code and compare a new company first with the table
 * catalogue and then with the rows it needs at the start. Many of those rows are reached in two
 * steps, as USERSETTINGS holds the id of a currency, account or code and the row is then read by
 * that id. The CompanyTemplate tests use one country each to check how values are stored, and
 * after that call CreateCompanyDatabase on folders of their own to check refusals and failures.
 * The last one reads the list of company types in the program folder.
 */
#include "app/uCompanySchema.h"
#include "app/uCompanyTemplate.h"
#include "app/uPasswords.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/db/uTable.h"
#include "tests/support/uCompanyFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <map>

namespace {

// Returns the value as text whatever it stands for; callers that expect an id convert it
// themselves.
QString Setting(TDatabase& db, const QString& name)
{
    return db.ExecuteScalar(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = ?"), {name})
        .toString();
}

// Puts the problems on one line as table.field and detail, separated by semicolons, for use in a
// failure message.
QString Describe(const std::vector<TSchemaProblem>& problems)
{
    QStringList out;
    for (const auto& p : problems)
        out << p.Table + u'.' + p.Field + u' ' + p.Detail;
    return out.join(u"; ");
}

// The parameter is the country code. The class holds no state, so each test sets up its own
// company.
class TemplateOfCountry : public ::testing::TestWithParam<const char*> {};

} // namespace

// The built archive holds a complete database at the current structure version.
TEST_P(TemplateOfCountry, BuiltArchiveMatchesTheSchema)
{
    // The database belongs to the company object, which has to stay alive as long as the reference
    // below is used.
    auto company = TTempCompany::FromTemplate(QLatin1String(GetParam()));
    TDatabase& db = company->Db();
    for (const auto& table : CompanyTables()) {
        const auto problems = CheckTable(db, table);
        EXPECT_TRUE(problems.empty()) << qPrintable(Describe(problems));
    }
    // Ties the template to the schema constant: raising the structure version without building the
    // templates again fails here.
    EXPECT_EQ(Setting(db, QStringLiteral("database-version")), CompanyStructureVersion);
}

// What an empty company needs before its first document.
TEST_P(TemplateOfCountry, EmptyCompanyIsReadyForWork)
{
    const QString country = QLatin1String(GetParam());
    // The year is passed in so that the period checked below can be seen to follow the argument.
    TTempCompany company(country, 2031);
    TDatabase& db = company.Db();

    // Base currency first, so every "CURRENCYID = 1" default names it.
    const QString base = country == u"PL"   ? QStringLiteral("PLN")
                         : country == u"UK" ? QStringLiteral("GBP")
                                            : QStringLiteral("EUR");
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT CODE FROM CURRENCIES WHERE ID = 1")).toString(), base);
    // The setting holds the id of the currency and not its code.
    EXPECT_EQ(Setting(db, QStringLiteral("primary-currency")), QStringLiteral("1"));
    // The kroon is expected in the Estonian company only, next to the euro as its base currency.
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM CURRENCIES WHERE CODE = 'EEK'")).toInt(),
              country == u"EE" ? 1 : 0);

    const auto period = db.ExecuteRows(QStringLiteral("SELECT CODE, START, FINISH, ACTIVE FROM PERIODS"));
    // One period and no more, covering the whole calendar year; the row is indexed below in the
    // order of the SELECT list.
    ASSERT_EQ(period.size(), 1u);
    EXPECT_EQ(period[0][0].toString(), QStringLiteral("2031"));
    EXPECT_EQ(period[0][1].toString(), QStringLiteral("2031-01-01"));
    EXPECT_EQ(period[0][2].toString(), QStringLiteral("2031-12-31"));
    EXPECT_EQ(period[0][3].toInt(), 1);

    // The reserved "none" rows, and no real row taking id 1 where 1 means none.
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM DIVISIONS WHERE ID = 1")).toInt(), 1);
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM CONTACTS WHERE AutoInc = 1")).toInt(), 1);
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT TAX FROM TAXES WHERE ID = 1")).toDouble(), 0.0);
    // The lowest id must be above 1, which leaves 1 free for "none". An empty table would give
    // NULL, read as 0, and fail as well.
    EXPECT_GT(db.ExecuteScalar(QStringLiteral("SELECT MIN(ID) FROM ACCOUNTS")).toInt(), 1);
    EXPECT_GT(db.ExecuteScalar(QStringLiteral("SELECT MIN(ID) FROM BATCHCODES")).toInt(), 1);
    db.Execute(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME) VALUES ('A', 'First item')"));
    // The first item a user adds must not get id 1 either, even though ARTICLES has no real rows
    // yet.
    EXPECT_GT(db.LastInsertId(), 1);

    // Default accounts name detail accounts of the right kind.
    struct Kind {
        const char* key;
        int type;
    } kinds[] = {{"default-accounts-1", 2}, {"default-accounts-5", 0},  {"default-accounts-6", 1},
                 {"default-accounts-9", 2}, {"default-accounts-10", 3}, {"default-accounts-14", 3}};
    // The setting gives an id and the id gives the account. A missing setting converts to 0, which
    // no account has, so it ends in the row count assertion with the key named.
    for (const auto& k : kinds) {
        const auto row = db.ExecuteRows(QStringLiteral("SELECT TYPEID, ISPARENT FROM ACCOUNTS WHERE ID = ?"),
                                        {Setting(db, QLatin1String(k.key)).toInt()});
        ASSERT_EQ(row.size(), 1u) << k.key;
        EXPECT_EQ(row[0][0].toInt(), k.type) << k.key;
        EXPECT_EQ(row[0][1].toInt(), 0) << k.key;
    }
    // A new item starts as a service: the default sales account is the chart's services sales account.
    const std::map<QString, QString> servicesSales{{QStringLiteral("EE"), QStringLiteral("3112")},
                                                   {QStringLiteral("FI"), QStringLiteral("3002")},
                                                   {QStringLiteral("PL"), QStringLiteral("701")},
                                                   {QStringLiteral("UK"), QStringLiteral("4010")}};
    // The expected code is fetched with at(), which throws for a country that is not in the map,
    // so a new country needs an entry there.
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT CODE FROM ACCOUNTS WHERE ID = ?"),
                               {Setting(db, QStringLiteral("default-accounts-1")).toInt()})
                  .toString(),
              servicesSales.at(country));
    const int accounts = db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS")).toInt();
    // A range and not a fixed number, as the charts of the four countries differ in size.
    EXPECT_GE(accounts, 60);
    EXPECT_LE(accounts, 120);
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS WHERE CODE = ''")).toInt(), 0);

    // Money accounts sit on the cash line of the cash-flow layout; every other detail account on the
    // line of accounts still to be placed; summary accounts on none.
    const auto lines = db.ExecuteRows(QStringLiteral(
        "SELECT COALESCE(r.NR, ''), a.ISPARENT, COUNT(*) FROM ACCOUNTS a LEFT JOIN REPORTDESCS r "
        "ON r.ID = a.CASHFLOWID AND r.REPORTID = 2 GROUP BY COALESCE(r.NR, ''), a.ISPARENT ORDER BY 1, 2"));
    // Exactly three groups may come out, one for each rule above. A detail account without a
    // cash-flow line would form a fourth group, with an empty line and 0.
    ASSERT_EQ(lines.size(), 3u);
    // Each key is the line followed by ISPARENT: summary accounts have no line, so theirs is just
    // "1". The blank in front of RAHA is part of the line's name and sorts it before PUUDUB.
    EXPECT_EQ(lines[0][0].toString() + lines[0][1].toString(), QStringLiteral("1"));
    EXPECT_EQ(lines[1][0].toString() + lines[1][1].toString(), QStringLiteral(" RAHA0"));
    EXPECT_EQ(lines[1][2].toInt(), 3);
    EXPECT_EQ(lines[2][0].toString() + lines[2][1].toString(), QStringLiteral("PUUDUB0"));

    // VAT rates book to the VAT accounts; the tax declaration has its transaction code.
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM TAXES WHERE ID > 1 AND TAX > 0 AND "
                                              "(SALESACCOUNTID IS NULL OR SALESACCOUNTID < 2)"))
                  .toInt(),
              0);
    // The blank at the start of the code is part of the stored value.
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT CODE FROM BATCHCODES WHERE ID = ?"),
                               {Setting(db, QStringLiteral("taxdeclaration-batchcodeid")).toInt()})
                  .toString(),
              country == u"EE" ? QStringLiteral(" KD") : QStringLiteral(" TD"));
    EXPECT_FALSE(Setting(db, QStringLiteral("company-country_id")).isEmpty());

    // The Administrator, with every right and no password asked.
    const auto admin = db.ExecuteRows(QStringLiteral("SELECT ISADMIN, PASSWORD, INVOICESE, SETTINGS, GROUPS "
                                                     "FROM USERS WHERE USERNAME = 'Administrator'"));
    ASSERT_EQ(admin.size(), 1u);
    EXPECT_EQ(admin[0][0].toInt(), 1);
    // An empty and a null QString compare as equal, so both an empty password and a NULL one pass.
    EXPECT_EQ(admin[0][1].toString(), QString());
    // Each of the three rights holds an X when granted, so a single missing right makes the joined
    // text shorter.
    EXPECT_EQ(admin[0][2].toString() + admin[0][3].toString() + admin[0][4].toString(),
              QStringLiteral("XXX"));
}

INSTANTIATE_TEST_SUITE_P(Countries, TemplateOfCountry, ::testing::Values("EE", "FI", "PL", "UK"));

// An account's parent is the account with the longest code that its own code starts with. For 2211
// that is 22, as this chart has no 221 between them; 1 has no parent at all.
TEST(CompanyTemplate, SummaryAccountsAreTheLongestCodePrefix)
{
    TTempCompany company(QStringLiteral("EE"));
    TDatabase& db = company.Db();
    struct Case {
        const char* code;
        const char* parent; // "" = top level
        int isParent;
    } cases[] = {{"1", "", 1}, {"11", "1", 1}, {"111", "11", 1}, {"1111", "111", 0}, {"2211", "22", 0}};
    for (const auto& c : cases) {
        const auto row =
            db.ExecuteRows(QStringLiteral("SELECT p.CODE, a.ISPARENT FROM ACCOUNTS a "
                                          "LEFT JOIN ACCOUNTS p ON p.ID = a.PARENTID WHERE a.CODE = ?"),
                           {QLatin1String(c.code)});
        ASSERT_EQ(row.size(), 1u) << c.code;
        // The LEFT JOIN keeps a top-level account in the result with a NULL parent code, which
        // reads as the empty text in the case list.
        EXPECT_EQ(row[0][0].toString(), QLatin1String(c.parent)) << c.code;
        EXPECT_EQ(row[0][1].toInt(), c.isParent) << c.code;
    }
}

TEST(CompanyTemplate, TextLongerThanItsFieldIsCut)
{
    TTempCompany company(QStringLiteral("FI"));
    TTable accounts(&company.Db(), QStringLiteral("ACCOUNTS"));
    accounts.Open();
    accounts.Append();
    // Nine characters for a field of eight. The first three take two bytes each in UTF-8, so the
    // expected result, which loses only the 9, shows that characters are counted and not bytes.
    accounts.FieldByName(QStringLiteral("CODE"))->SetAsString(QStringLiteral("ÄÖÅ456789"));
    accounts.FieldByName(QStringLiteral("NAME"))->SetAsString(QString(200, u'ä'));
    accounts.Post();
    // Read back with SQL and not through the table object, so the check sees what was stored.
    const auto row =
        company.Db().ExecuteRows(QStringLiteral("SELECT CODE, NAME FROM ACCOUNTS WHERE CODE LIKE 'Ä%'"));
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0].toString(), QStringLiteral("ÄÖÅ45678"));
    EXPECT_EQ(row[0][1].toString(), QString(150, u'ä'));
}

// A stored password hash must fit the field whole, or no password would ever verify again.
TEST(CompanyTemplate, AdministratorPasswordIsStoredHashed)
{
    TTempCompany company(QStringLiteral("PL"));
    const QString clear = QStringLiteral("Zażółć gęślą jaźń");
    {
        // The inner block ends the table object before the company is reopened.
        TTable users(&company.Db(), QStringLiteral("USERS"));
        users.Open();
        // Edit works on the current row, so the Administrator has to be found first.
        ASSERT_TRUE(users.Locate(QStringLiteral("USERNAME"), QStringLiteral("Administrator")));
        users.Edit();
        users.FieldByName(QStringLiteral("PASSWORD"))->SetAsString(HashPassword(clear));
        users.Post();
    }
    // Reopening makes the check read the stored hash from the database and not from anything the
    // old connection held.
    company.Reopen();
    const QString stored =
        company.Db()
            .ExecuteScalar(QStringLiteral("SELECT PASSWORD FROM USERS WHERE USERNAME = 'Administrator'"))
            .toString();
    EXPECT_NE(stored, clear);
    EXPECT_TRUE(VerifyPassword(clear, stored));
    // Differs from the right password only in the case of its first letter, which must be enough
    // to fail.
    EXPECT_FALSE(VerifyPassword(QStringLiteral("zażółć gęślą jaźń"), stored));
}

TEST(CompanyTemplate, SecondNumberOfAPairFollowsTheFirst)
{
    TTempCompany company(QStringLiteral("UK"));
    TDatabase& db = company.Db();
    // AUTO_ID is left out, so it must take the value of the new ID. The next insert names 500 for
    // it, and a given value has to be kept.
    db.Execute(QStringLiteral("INSERT INTO AMORTDETAIL (AMORTID, ASSETID) VALUES (1, 7)"));
    db.Execute(QStringLiteral("INSERT INTO AMORTDETAIL (AMORTID, ASSETID, AUTO_ID) VALUES (1, 8, 500)"));
    const auto rows = db.ExecuteRows(QStringLiteral("SELECT ID, AUTO_ID FROM AMORTDETAIL ORDER BY ASSETID"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1].toLongLong(), rows[0][0].toLongLong());
    EXPECT_EQ(rows[1][1].toLongLong(), 500);
}

// The settings writer inserts whole rows with 0 for the engine-numbered ID.
TEST(CompanyTemplate, SettingsInsertedWithIdZeroGetFreshIds)
{
    TTempCompany company(QStringLiteral("EE"));
    TDatabase& db = company.Db();
    // The values go in by position as NAME, VALUE, SETTINGTYPE and ID, so the last 0 is the ID.
    // Inserting two such rows shows that 0 is replaced and not stored, as the second would
    // otherwise repeat the first.
    db.Execute(QStringLiteral("insert into usersettings values ('a-key', 'one', 0, 0)"));
    db.Execute(QStringLiteral("insert into usersettings values ('b-key', 'two', 0, 0)"));
    const auto rows = db.ExecuteRows(
        QStringLiteral("SELECT VALUE, ID FROM USERSETTINGS WHERE NAME IN ('a-key', 'b-key') ORDER BY NAME"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("one"));
    EXPECT_EQ(rows[1][0].toString(), QStringLiteral("two"));
    EXPECT_GT(rows[0][1].toInt(), 0);
    EXPECT_GT(rows[1][1].toInt(), rows[0][1].toInt());
}

TEST(CompanyTemplate, CreationRefusesBadInputAndNeverOverwrites)
{
    QTemporaryDir dir;
    // The folder does not exist yet; creating the company has to make it.
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("acme"));
    const QString file = QDir(folder).filePath(QLatin1String(CompanyDatabaseFileName));

    // An unknown country and a year out of range are both refused, and the check after them shows
    // that neither attempt leaves a database file.
    EXPECT_THROW(CreateCompanyDatabase(folder, QStringLiteral("XX"), 2014), EDatabaseError);
    EXPECT_THROW(CreateCompanyDatabase(folder, QStringLiteral("EE"), 1800), EDatabaseError);
    EXPECT_FALSE(QFile::exists(file));

    // The country code is accepted in lower case too.
    CreateCompanyDatabase(folder, QStringLiteral("ee"), 2014);
    {
        TDatabase db;
        db.OpenCompanyFolder(folder);
        // Marks the database, so that an overwrite by the second creation would show as a lost
        // name.
        db.Execute(QStringLiteral("UPDATE USERSETTINGS SET VALUE = 'Acme' WHERE NAME = 'company-name'"));
        db.Close();
    }
    // An existing database is reported as a file error and not as a database error. The year
    // differs from the first call, so the period checked below would also give away a replacement.
    EXPECT_THROW(CreateCompanyDatabase(folder, QStringLiteral("EE"), 2015), EInOutError);
    TDatabase db;
    db.OpenCompanyFolder(folder);
    EXPECT_EQ(Setting(db, QStringLiteral("company-name")), QStringLiteral("Acme"));
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT CODE FROM PERIODS")).toString(),
              QStringLiteral("2014"));
}

// A creation that fails half-way leaves no database that looks like a company.
TEST(CompanyTemplate, FailedCreationLeavesNoDatabase)
{
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("half"));
    // Makes the 40th write fail, which falls after creation has begun. The setting is static and
    // not tied to one database, so it has to be put back to 0 before anything else writes.
    TDatabase::FailNthWriteForTests(40);
    EXPECT_THROW(CreateCompanyDatabase(folder, QStringLiteral("PL"), 2014), EDatabaseError);
    TDatabase::FailNthWriteForTests(0);
    // The folder itself may stay, but no file may be left in it.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    // The same folder must work for a second try; a leftover database would make this call refuse.
    CreateCompanyDatabase(folder, QStringLiteral("PL"), 2014);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QLatin1String(CompanyDatabaseFileName))));
}

TEST(CompanyTemplate, SetsIniListsEveryTypeWithItsArchive)
{
    const QString bin = TTempCompany::ProgramFolder();
    // Each group describes one company type by its name and the file of its archive, given
    // relative to the program folder.
    QSettings sets(QDir(bin).filePath(QStringLiteral("sets.ini")), QSettings::IniFormat);
    QStringList names;
    for (const auto& group : sets.childGroups()) {
        sets.beginGroup(group);
        names << sets.value(QStringLiteral("Name")).toString();
        EXPECT_TRUE(QFile::exists(QDir(bin).filePath(sets.value(QStringLiteral("FileName")).toString())));
        // Must match beginGroup, or the next group would be looked up inside this one.
        sets.endGroup();
    }
    // Sorted because the order of the groups in the file need not follow the names.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Estonia"), QStringLiteral("Finland"),
                                  QStringLiteral("Poland"), QStringLiteral("United Kingdom")}));
    EXPECT_TRUE(QFile::exists(QDir(bin).filePath(QStringLiteral("data/demo/company.db"))));
}
