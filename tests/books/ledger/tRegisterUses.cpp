/*
 * Checks that the list of register uses, which decides whether a register's record may be deleted,
 * agrees with the company schema and is obeyed. Two plain tests compare RegisterUses and
 * UseLookalikes with the table definitions and look at the order of a delete's claims, without a
 * database. The others run on a company database: they create a record, add a row that refers to
 * it and call DeleteCodeListRecord, expecting a refusal or a deletion. Two of them open further
 * connections to act as a second workstation, one for a delete that meets an unfinished save, one
 * for account cards that went stale while open.
 */
#include "app/uCompanySchema.h"
#include "app/uRegisterUses.h"
#include "ledger/uAccounts.h"
#include "ledger/uDeleteRecords.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tServerCompany.h"

#include <QRegularExpression>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

namespace {

// What a column that refers to a register is called: a number column whose name ends so.
const QRegularExpression ReferenceName(
    QStringLiteral("(ACCOUNTID|DIVISIONID|DEPARTMENT_?ID|CURRENCYID|BATCHCODEID|PARTNERID|CUSTOMERVENDOR|"
                   "TAXOWNER|COUNTRY_?ID|^COMMENT\\d*ID|PROJECTID|EXPENSEID|GROUPID)$"),
    QRegularExpression::CaseInsensitiveOption);

// Auto-increment columns are left out, so a table's own generated key is not taken for a
// reference, and a text column passes unlisted whatever its name. AddUse relies on the same test
// to pick the columns it can fill with plain numbers.
bool IsNumberColumn(const TFieldDef& f)
{
    return f.DataType == ftInteger || f.DataType == ftSmallint || f.DataType == ftFloat ||
           f.DataType == ftLargeint;
}

bool Same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// A use marked Archived answers for two tables: with Table ENTRIES it covers the column in ENTRIES
// and in ENTRIES_ARCHIVE. Without the mark, the archive's column needs an entry of its own. A
// look-alike has no such twin, but its column may be "*", which excuses the whole table.
bool IsListed(const QString& table, const QString& column)
{
    for (const TRegisterUse& use : RegisterUses())
        if (Same(column, use.Column) &&
            (Same(table, use.Table) ||
             (use.Archived &&
              Same(table, (QLatin1String(use.Table) + QLatin1String("_ARCHIVE")).toLatin1()))))
            return true;
    for (const TUseLookalike& l : UseLookalikes())
        if (Same(table, l.Table) && (QLatin1String(l.Column) == QLatin1String("*") || Same(column, l.Column)))
            return true;
    return false;
}

// Every column of the company schema whose name says it holds a register's key is a listed use or a
// look-alike with its reason; every listed use and look-alike names a column that exists.
TEST(RegisterUses, EveryColumnNamingARegisterIsListed)
{
    // Gathered first and checked once, so a single failure names each column still to be listed as
    // TABLE.COLUMN.
    QStringList unlisted;
    for (const TTableDef& t : CompanyTables())
        for (const TFieldDef& f : t.Fields)
            if (IsNumberColumn(f) && ReferenceName.match(f.Name).hasMatch() && !IsListed(t.Name, f.Name))
                unlisted << t.Name + QLatin1Char('.') + f.Name;
    EXPECT_TRUE(unlisted.isEmpty()) << unlisted.join(QStringLiteral(", ")).toStdString();

    // The opposite direction: an entry whose table or column was renamed or dropped in the schema
    // would otherwise stay in the list unnoticed.
    for (const TRegisterUse& use : RegisterUses()) {
        SCOPED_TRACE(testing::Message() << use.Table << "." << use.Column);
        const TTableDef* table = FindCompanyTable(QLatin1String(use.Table));
        // ASSERT rather than EXPECT, because the pointer is used on the next line; a failure ends
        // the whole test, and the trace says which entry it was.
        ASSERT_NE(table, nullptr);
        EXPECT_NE(table->FindField(QLatin1String(use.Column)), nullptr);
        // Claim has to be the name of a company table too, not just any word that saves and
        // deletes agree on.
        EXPECT_NE(FindCompanyTable(QLatin1String(use.Claim)), nullptr);
        if (use.Archived) {
            const TTableDef* archive = FindCompanyTable(QLatin1String(use.Table) + QLatin1String("_ARCHIVE"));
            ASSERT_NE(archive, nullptr);
            EXPECT_NE(archive->FindField(QLatin1String(use.Column)), nullptr);
        }
    }
    for (const TUseLookalike& l : UseLookalikes()) {
        SCOPED_TRACE(testing::Message() << l.Table << "." << l.Column);
        const TTableDef* table = FindCompanyTable(QLatin1String(l.Table));
        ASSERT_NE(table, nullptr);
        EXPECT_GT(qstrlen(l.Reason), 0u);
        // A "*" entry has no column to look up, so its table and its reason are the whole check. A
        // named column must also match ReferenceName, since one that does not would never have
        // been asked for and its entry would excuse nothing.
        if (QLatin1String(l.Column) != QLatin1String("*")) {
            ASSERT_NE(table->FindField(QLatin1String(l.Column)), nullptr);
            EXPECT_TRUE(ReferenceName.match(QLatin1String(l.Column)).hasMatch()) << "not a look-alike";
        }
    }
}

// A delete claims the saves' subjects before its own register's, in one order.
TEST(RegisterUses, ADeleteClaimsTheUsingSavesFirst)
{
    const QStringList claims = RegisterUseClaims(TRegister::Divisions, QStringLiteral("DIVISIONS"));
    EXPECT_EQ(claims.last(), QStringLiteral("DIVISIONS"));
    EXPECT_TRUE(claims.contains(QStringLiteral("BATCHES")));
    EXPECT_TRUE(claims.contains(QStringLiteral("USERS")));
    // The register's own table may itself hold uses or be a claim of one, yet it must come up
    // once, at the end.
    EXPECT_EQ(claims.count(QStringLiteral("DIVISIONS")), 1);
    // Everything before the last claim must already be in sorted order. With a fixed order, two
    // deletes that share subjects take them in the same sequence and cannot each hold what the
    // other waits for.
    QStringList sorted = claims.mid(0, claims.size() - 1);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, claims.mid(0, claims.size() - 1));
}

// Helpers for the tests that run on a real company: one makes a record in any register, one adds a
// row that uses it, one looks whether the record is still there. Each test gets a fixture object
// of its own, so the counters start afresh.
class RegisterUsesTest : public EngineCompanyTest {
protected:
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    int Count(const QString& sql, const QVariantList& values = {})
    {
        return Db().ExecuteScalar(sql, values).toInt();
    }

    // Where a register's record lives and how to make one. List is the name DeleteCodeListRecord
    // knows it by; Table and Key find the row again; Insert takes exactly one bound value, the
    // code.
    struct TRegisterRecord {
        const char* List;
        const char* Table;
        const char* Key;
        const char* Insert; // ? is a code of its own
    };
    static TRegisterRecord RecordOf(TRegister reg)
    {
        switch (reg) {
        case TRegister::Accounts:
            return {CodeList::Accounts, "ACCOUNTS", "ID",
                    "INSERT INTO ACCOUNTS (CODE, NAME) VALUES (?, 'x')"};
        case TRegister::Divisions:
            return {CodeList::Divisions, "DIVISIONS", "ID",
                    "INSERT INTO DIVISIONS (CODE, NAME) VALUES (?, 'x')"};
        case TRegister::Currencies:
            return {CodeList::Currencies, "CURRENCIES", "ID",
                    "INSERT INTO CURRENCIES (CODE, NAME) VALUES (?, 'x')"};
        case TRegister::BatchCodes:
            return {CodeList::BatchCodes, "BATCHCODES", "ID",
                    "INSERT INTO BATCHCODES (CODE, NAME) VALUES (?, 'x')"};
        case TRegister::Partners:
            // Customers and vendors share this register, so one list name stands for both here; a
            // test that needs the vendor list adds it itself.
            return {CodeList::Customers, "CONTACTS", "AUTOINC",
                    "INSERT INTO CONTACTS (CUSTOMERNO) VALUES (?)"};
        case TRegister::Countries:
            return {CodeList::Countries, "COMBO", "AUTOINC",
                    "INSERT INTO COMBO (Type, CODE, Value1, Deleted) VALUES ('country', ?, 'x', '-')"};
        case TRegister::Comments:
            return {CodeList::Comments, "COMMENTS", "ID", "INSERT INTO COMMENTS (CODE) VALUES (?)"};
        case TRegister::Projects:
            return {CodeList::Projects, "PROJECTS", "ID",
                    "INSERT INTO PROJECTS (CODE, NAME) VALUES (?, 'x')"};
        case TRegister::CostCentres:
            return {CodeList::CostCentres, "EXPENSES", "ID",
                    "INSERT INTO EXPENSES (CODE, NAME) VALUES (?, 'x')"};
        case TRegister::Groups:
            return {CodeList::Groups, "GROUPS", "ID",
                    "INSERT INTO GROUPS (CODE, INFO, TYPEID) VALUES (?, 'x', 2)"};
        case TRegister::BankAccounts:
            return {CodeList::BankAccounts, "BANK", "ID", "INSERT INTO BANK (BANKNAME) VALUES (?)"};
        case TRegister::PaymentTypes:
            return {CodeList::PaymentTypes, "CASH", "ID", "INSERT INTO CASH (NAME) VALUES (?)"};
        case TRegister::Taxes:
            return {CodeList::Taxes, "TAXES", "ID", "INSERT INTO TAXES (CODE) VALUES (?)"};
        }
        // Reached when a register has no case above. The null names in this result are of no use
        // to NewRecord and Exists, so a new TRegister value needs its own case.
        return {};
    }
    int NewRecord(TRegister reg)
    {
        // Codes of three characters at most, as departments and currencies take.
        return Insert(QLatin1String(RecordOf(reg).Insert), {QLatin1Char('Z') + QString::number(++codes, 36)});
    }
    bool Exists(TRegister reg, int id)
    {
        // Table and column names cannot be bound as parameters, so they are put into the text; the
        // id is bound.
        const TRegisterRecord r = RecordOf(reg);
        return Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                         .arg(QLatin1String(r.Table), QLatin1String(r.Key)),
                     {id}) == 1;
    }

    // A row of the use's table (or its archive twin) that holds key; the columns of its unique key
    // get numbers of their own.
    void AddUse(const TRegisterUse& use, int key, bool archived)
    {
        const QString table =
            QLatin1String(use.Table) + (archived ? QLatin1String("_ARCHIVE") : QLatin1String());
        // Settings are rows of name and value, so the key goes into VALUE as text and the name
        // decides whether the row counts as a use. A condition with LIKE 'abc-%' would give the
        // name abc-x, as the wildcard becomes a plain letter.
        if (QLatin1String(use.Table) == QLatin1String("USERSETTINGS")) {
            // The setting's name: the first name the condition allows.
            static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
            const QString name = quoted.match(QLatin1String(use.Where))
                                     .captured(1)
                                     .replace(QLatin1Char('%'), QLatin1String("x"));
            Db().Execute(QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE) VALUES (?, ?)"),
                         {name, QString::number(key)});
            return;
        }
        QStringList columns{QLatin1String(use.Column)};
        QVariantList values{key};
        // Outside USERSETTINGS a condition is taken to be about TYPEID. One that contains "= 1"
        // and no DISTINCT gets a row of type 1, any other gets type 0. A use with a differently
        // worded condition needs this choice extended, or its row would not count as a use.
        if (use.Where) {
            columns << QStringLiteral("TYPEID");
            values << (QByteArray(use.Where).contains("= 1") && !QByteArray(use.Where).contains("DISTINCT")
                           ? 1
                           : 0);
        }
        const TTableDef* def = FindCompanyTable(table);
        ASSERT_NE(def, nullptr);
        // Rows for several uses can land in the same table, and equal key columns would make the
        // second insert fail. So number columns of the primary key and of unique indexes get fresh
        // values from the made counter. Columns already present are skipped, which protects the
        // key under test and a column that belongs to two indexes.
        QStringList unique = def->PrimaryKey;
        for (const TIndexDef& index : def->Indexes)
            if (index.Unique)
                unique << index.Fields;
        for (const QString& column : unique) {
            const TFieldDef* f = def->FindField(column);
            if (f && f->DataType != ftAutoInc && IsNumberColumn(*f) &&
                !columns.contains(column, Qt::CaseInsensitive)) {
                columns << column;
                values << ++made;
            }
        }
        // One placeholder for each column, so three columns give "?, ?, ?"; columns and values
        // must have grown in step.
        const QStringList marks(columns.size(), QStringLiteral("?"));
        Db().Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                     values);
    }

    // Starting codes at 36 gives two base 36 digits from the first record on: 37 is "11", so the
    // code is "Z11". The three characters last up to 1295, "Zzz".
    int made = 0, codes = 36;
};

// Each listed use, current and archived, keeps its record: the delete names it and asks nothing.
TEST_P(RegisterUsesTest, EveryUseKeepsItsRecord)
{
    for (const TRegisterUse& use : RegisterUses()) {
        for (const bool archived : {false, true}) {
            if (archived && !use.Archived)
                continue;
            SCOPED_TRACE(testing::Message() << use.Table << (archived ? "_ARCHIVE." : ".") << use.Column);
            // A new record for each use, so a refusal can come from this one row and from no
            // earlier one.
            const int id = NewRecord(use.Register);
            AddUse(use, id, archived);
            QStringList lists{QLatin1String(RecordOf(use.Register).List)};
            if (use.Register == TRegister::Partners)
                lists << QLatin1String(CodeList::Vendors);
            // A partner is tried through both lists with the same id; the second try also needs
            // the first refusal to have left the record alone.
            for (const QString& list : lists) {
                bool asked = false;
                // The callback is the question put before deleting. It answers yes, so a delete
                // that overlooked the use would go through and be seen.
                const TDeleteResult r = DeleteCodeListRecord(Db(), list, id, {}, [&] {
                    asked = true;
                    return true;
                });
                EXPECT_EQ(r.Outcome, TDeleteOutcome::InUse) << list.toStdString();
                EXPECT_FALSE(r.Messages.isEmpty());
                EXPECT_FALSE(asked);
                EXPECT_TRUE(Exists(use.Register, id));
            }
        }
    }
    // A free record of each register still goes.
    for (const TRegister reg :
         {TRegister::Accounts, TRegister::Divisions, TRegister::Currencies, TRegister::BatchCodes,
          TRegister::Partners, TRegister::Countries, TRegister::Comments, TRegister::Projects,
          TRegister::CostCentres, TRegister::Groups, TRegister::BankAccounts, TRegister::PaymentTypes}) {
        // Without this half, a delete that refused everything would pass the loop above.
        const int id = NewRecord(reg);
        EXPECT_EQ(DeleteCodeListRecord(Db(), QLatin1String(RecordOf(reg).List), id, {}, [] { return true; })
                      .Outcome,
                  TDeleteOutcome::Deleted);
        EXPECT_FALSE(Exists(reg, id));
    }
}

// The company settings that hold a record's key keep it, under their real names; another setting
// holding the same number does not.
TEST_P(RegisterUsesTest, SettingsNamingARecordKeepIt)
{
    // Keeps tells whether the setting is a real use. The two false cases hold the record's number
    // under a name that is not listed, and "batchcodeid-x" checks that a merely similar name is
    // not enough.
    struct Case {
        TRegister Register;
        const char* Setting;
        bool Keeps;
    };
    const Case cases[] = {
        {TRegister::Countries, "company-country_id", true},
        {TRegister::BatchCodes, "sales-batchcodeid", true},
        {TRegister::BatchCodes, "archive-batchcodeid", true},
        {TRegister::Currencies, "primary-currency", true},
        {TRegister::Accounts, "default-accounts-14", true},
        {TRegister::Accounts, "pppa", true},
        {TRegister::Accounts, "stockin-nr", false},
        {TRegister::BatchCodes, "batchcodeid-x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Setting);
        const int id = NewRecord(c.Register);
        // The company may already have this setting, so the old row goes first and the new one is
        // the only holder of the name.
        Db().Execute(QStringLiteral("DELETE FROM USERSETTINGS WHERE NAME = ?"), {QLatin1String(c.Setting)});
        // The value is stored with a leading space, 45 as " 45", so a use must be found by its
        // number and not by an exact match of the text.
        Db().Execute(QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE) VALUES (?, ?)"),
                     {QLatin1String(c.Setting), QStringLiteral(" %1").arg(id)});
        const TDeleteResult r =
            DeleteCodeListRecord(Db(), QLatin1String(RecordOf(c.Register).List), id, {}, [] { return true; });
        EXPECT_EQ(r.Outcome, c.Keeps ? TDeleteOutcome::InUse : TDeleteOutcome::Deleted);
        EXPECT_EQ(Exists(c.Register, id), c.Keeps);
    }
}

// A contract's shares tell a project from a cost centre: a project's share does not keep the cost
// centre of the same number.
TEST_P(RegisterUsesTest, ContractSharesKeepOnlyTheirOwnKind)
{
    // GROUPID holds the cost centre's own number, but TYPEID 0 marks the share as a project's.
    // Comparing the number alone would refuse this delete.
    const int costCentre = NewRecord(TRegister::CostCentres);
    Db().Execute(QStringLiteral("INSERT INTO CONTRACTPROJECTS (GROUPID, TYPEID) VALUES (?, 0)"),
                 {costCentre});
    EXPECT_EQ(
        DeleteCodeListRecord(Db(), QLatin1String(CodeList::CostCentres), costCentre, {}, [] { return true; })
            .Outcome,
        TDeleteOutcome::Deleted);
}

// A delete and a save that adds a use of the record, on two workstations: the delete waits for the
// save's claim and then finds the use.
TEST_P(RegisterUsesTest, ADeleteWaitsForASaveAddingAUse)
{
    const int account = NewRecord(TRegister::Accounts);
    // A connection of its own, because the open transaction must belong to the save and not to the
    // delete.
    TDatabase saving;
    company->Connect(saving);
    saving.StartTransaction();
    // The claim is taken before the row is written and is held until the commit. BATCHES is the
    // subject that a delete of an account must claim as well; that is what makes the two meet.
    saving.ClaimWrites(QStringLiteral("BATCHES"));
    saving.Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID) VALUES (7001, 1, ?)"),
                   {account});

    // Opened by the question, which shows that the delete's first look found no use, as the entry
    // is not committed yet.
    std::latch asked(1);
    TDeleteResult result;
    std::atomic<bool> failed = false;
    std::thread deleting([&] {
        TDatabase db;
        company->Connect(db);
        // An exception that left the thread's function would end the whole test program, so it is
        // turned into a flag checked after the join.
        try {
            result = DeleteCodeListRecord(db, QLatin1String(CodeList::Accounts), account, {}, [&] {
                asked.count_down();
                return true;
            });
        } catch (const Exception&) {
            failed = true;
        }
        db.Close();
    });
    asked.wait();
    // The delete is past its question: it now waits for the save's claim.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The commit makes the entry visible and lets go of the claim. The delete, already answered
    // with yes, then has to look for uses again and refuse; relying on its first look would remove
    // an account that has an entry.
    saving.Commit();
    // Joined before result is read, since result is a plain variable written by the other thread.
    deleting.join();
    saving.Close();
    EXPECT_FALSE(failed);
    EXPECT_EQ(result.Outcome, TDeleteOutcome::InUse);
    EXPECT_TRUE(Exists(TRegister::Accounts, account));
}

// The card's locks hold at the save: a code of an account with entries and the kind of an account in
// use stay, even when the card opened before the first use.
TEST_P(RegisterUsesTest, TheCardsLocksHoldAtTheSave)
{
    // Gives the text of the refusal, or an empty string when the save went through, so one
    // comparison covers both outcomes.
    const auto refusal = [&](const TAccountValues& v) {
        try {
            SaveAccount(Db(), v);
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return QString();
    };
    // Three degrees of use: posted gets an entry, which locks code and kind; named is referred to
    // by a payment type, which locks the kind but not the code; free stays unused and may change
    // both.
    const int posted = NewRecord(TRegister::Accounts);
    const int named = NewRecord(TRegister::Accounts);
    const int free = NewRecord(TRegister::Accounts);
    // Loaded before the rows below exist, so the cards know nothing of them and the refusal has to
    // come from what SaveAccount finds in the database.
    const TAccountValues postedCard = LoadAccount(Db(), posted);
    const TAccountValues namedCard = LoadAccount(Db(), named);
    // Another workstation posts and names the accounts while the cards are open.
    TDatabase other;
    company->Connect(other);
    other.Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID) VALUES (7002, 1, ?)"),
                  {posted});
    other.Execute(QStringLiteral("INSERT INTO CASH (NAME, ACCOUNTID) VALUES ('Till', ?)"), {named});
    other.Close();

    TAccountValues v = postedCard;
    v.Code = QStringLiteral("NEW1");
    EXPECT_EQ(refusal(v), QLatin1String(AccountCodeLockedText));
    // Back to the loaded card each time, so that each save changes one thing and the refusal can
    // be put down to it.
    v = postedCard;
    v.IsParent = 1;
    EXPECT_EQ(refusal(v), QLatin1String(AccountKindLockedText));
    v = postedCard;
    v.Name = QStringLiteral("Renamed");
    EXPECT_EQ(refusal(v), QString());
    v = namedCard;
    v.IsParent = 1;
    EXPECT_EQ(refusal(v), QLatin1String(AccountKindLockedText));
    // The refused kind is taken back first; otherwise it would still lock the save and hide that
    // the code may change.
    v.IsParent = 0;
    v.Code = QStringLiteral("NEW2");
    EXPECT_EQ(refusal(v), QString());
    v = LoadAccount(Db(), free);
    v.IsParent = 1;
    v.Code = QStringLiteral("NEW3");
    EXPECT_EQ(refusal(v), QString());
    // A refused save must leave nothing behind: the code is still the loaded one, although the
    // later change of name was stored.
    EXPECT_EQ(LoadAccount(Db(), posted).Code, postedCard.Code);
    EXPECT_EQ(LoadAccount(Db(), posted).Name, QStringLiteral("Renamed"));
    EXPECT_EQ(LoadAccount(Db(), free).IsParent, 1);
}

} // namespace

// Runs each TEST_P once on the file engine and once on the server engine, as claims and waiting
// have to work the same on both.
INSTANTIATE_TEST_SUITE_P(Engines, RegisterUsesTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
