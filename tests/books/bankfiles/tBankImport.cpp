/*
 * Runs the import worklist through its life against a company database on both engines: a
 * statement goes in, its rows and header come back over another connection, entries are deleted,
 * the worklist is cleared, and the settings are checked and saved. The statements are built as
 * values, so no XML is parsed here. The fixture gives every test its own company and temporary
 * folder, and its text snapshot of the tables is how the tests show that a refused or failed
 * operation left nothing behind. The matching hook is shared by the whole program and has to be
 * reset after each test.
 */
#include "bankfiles/uBankImport.h"
#include "bankfiles/uBankImportSettings.h"
#include "app/uSettings.h"
#include "platform/rtl/uIniFile.h"
#include "platform/xml/uXmlDocument.h"
#include "tests/books/bankfiles/tCamtFixtures.h"
#include "tests/support/tPrinters.h"
#include "tests/support/tRace.h"
#include "tests/support/tServerCompany.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Only the reference, amount and side vary; the other values are repeated literally in the
// expected rows of the restart test, so a change here has to be made there too. They differ from
// one another, which makes two swapped columns show up.
TCamtEntry BankImportEntry(const QString& ref, double amount, const QString& side)
{
    TCamtEntry e;
    e.AccServicerRef = ref;
    e.Amount = amount;
    e.CdtDbtInd = side;
    e.Currency = QStringLiteral("EUR");
    e.BookingDate = QStringLiteral("2014-05-02");
    e.ValueDate = QStringLiteral("2014-05-03");
    e.DbtrName = QStringLiteral("Põld OÜ");
    e.DbtrAccount = QStringLiteral("EE111");
    e.CdtrName = QStringLiteral("Books Ltd");
    e.CdtrAccount = CamtOwnIban;
    e.Status = QStringLiteral("BOOK");
    e.Document = QStringLiteral("PO-7");
    e.ReferenceNr = QStringLiteral("1232");
    e.Description = QStringLiteral("Invoice 17");
    e.TrxDomnCode = QStringLiteral("PMNT");
    e.TrxFmlyCode = QStringLiteral("RCDT");
    e.TrxSubFmlyCode = QStringLiteral("ESCT");
    e.TrxPrtryCode = QStringLiteral("MK");
    e.TrxPrtryIssuer = QStringLiteral("BANK");
    return e;
}

// Each call builds a new statement, so a test may alter its copy without touching what another
// import gets. R-1 is money in with all fields set, R-2 money out with gaps.
TCamtRead BankImportStatement()
{
    TCamtRead read;
    read.Header.Date = QStringLiteral("01.05.2014 - 31.05.2014");
    read.Header.Account = CamtOwnIban;
    read.Header.Name = QStringLiteral("Books Ltd");
    read.Header.Currency = QStringLiteral("EUR");
    read.Entries = {BankImportEntry("R-1", 100.5, "CRDT"), BankImportEntry("R-2", 20, "DBIT")};
    // Two empty fields in the second entry let the restart test check that an absent date and an
    // absent name come back empty instead of taking over those of the first entry.
    read.Entries[1].BookingDate.clear();
    read.Entries[1].DbtrName.clear();
    return read;
}

// Parameterised by company engine. Holds the path of the header file and the helpers that fill the
// worklist with proposals and turn the stored state into comparable text.
class BankImportTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // Only the path is set; the file does not exist until an import writes it, so each test
        // begins without a stored header file.
        ini = dir.filePath(QLatin1String(BankImportIniName));
    }
    void TearDown() override
    {
        // The hook outlives the test object. TearDown runs after a failed assertion too, so a
        // lambda set by one test cannot run in the imports of the next.
        BankImportMatchHook = nullptr;
        EngineCompanyTest::TearDown();
    }

    // The worklist, its proposals, their splits and the stored header, as text.
    QStringList Snapshot(TDatabase& db)
    {
        // Every query has a fixed order, so two snapshots are equal when the rows are. A null and
        // an empty text look the same here, and the header's ini file is not included; a test that
        // cares about either checks it separately.
        QStringList out;
        for (const char* sql :
             {"select * from BIMPORT order by ID", "select * from BIMPORTDETAILS order by ID",
              "select * from BIMPORTPROJECTS order by ID",
              "select NAME, VALUE from USERSETTINGS where NAME like 'bankimport-%' or NAME like "
              "'default-accounts-%' "
              "order by NAME, ID"})
            for (const QVariantList& row : db.ExecuteRows(QLatin1String(sql))) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << v.toString();
                out << cells.join(QLatin1Char('|'));
            }
        return out;
    }
    QStringList Snapshot() { return Snapshot(Db()); }

    // Proposals of both entries, each with a split.
    void AddProposals()
    {
        // Meant to be called once for each worklist, after the import: the stamps start at 101 on
        // every call, so a second call would repeat them.
        const std::vector<QVariantList> ids =
            Db().ExecuteRows(QStringLiteral("select ID from BIMPORT order by ID"));
        int stamp = 100;
        for (const QVariantList& id : ids) {
            Db().Execute(
                QStringLiteral("insert into BIMPORTDETAILS (BIMPORTID, AMOUNT, MODULEID, TIMESTAMPID) "
                               "values (?, 1, 'W', ?)"),
                {id[0], ++stamp});
            // The split points to its proposal by the proposal's TIMESTAMPID, not by its ID, and
            // to the entry by DOCUMENTID. The first entry gets proposal and split 101, the second
            // 102.
            Db().Execute(
                QStringLiteral("insert into BIMPORTPROJECTS (DETAILID, SUMMA, DOCUMENTID) values (?, 1, ?)"),
                {stamp, id[0]});
        }
    }

    // Removed together with the fixture object, and with it any header file a test left.
    QTemporaryDir dir;
    QString ini;
};

TEST_P(BankImportTest, TheWorklistAndItsHeaderSurviveARestart)
{
    // No matching hook is set, so both entries stay and the counts of read and imported entries
    // agree.
    const TBankImportOutcome outcome = ImportStatement(Db(), BankImportStatement(), "may.xml", ini);
    ASSERT_EQ(outcome.Refusal, QString());
    EXPECT_EQ(outcome.Read, 2);
    EXPECT_EQ(outcome.Imported, 2);

    // Another workstation (or the program started again) sees the rows field by field and the header,
    // also when the ini file is gone.
    QFile::remove(ini);
    // A connection of its own sees only what the import has committed, which is what a restarted
    // program would find.
    TDatabase other;
    company->Connect(other);
    const std::vector<QVariantList> rows = other.ExecuteRows(QStringLiteral(
        "select ACCSERVICERREF, DBTRNAME, DBTRACCOUNT, CDTRNAME, CDTRACCOUNT, CDTDBTIND, STATUS, AMOUNT, "
        "CURRENCY, "
        "BOOKINGDATE, VALUEDATE, DOCUMENT, REFERENCENR, DESCRIPTION, TRXDOMNCODE, TRXFMLYCODE, "
        "TRXSUBFMLYCODE, "
        "TRXPRTRYCODE, TRXPRTRYISSUER, CDTAMOUNT, MATCHVALUE, PARTNERID from BIMPORT order by ID"));
    ASSERT_EQ(rows.size(), 2u);
    // In the column order of the query above. The last three, CDTAMOUNT, MATCHVALUE and PARTNERID,
    // are not filled by an import without matching.
    const QStringList expected[] = {
        {"R-1",        "Põld OÜ",    "EE111", "Books Ltd", CamtOwnIban,  "CRDT", "BOOK", "100.5", "EUR",
         "2014-05-02", "2014-05-03", "PO-7",  "1232",      "Invoice 17", "PMNT", "RCDT", "ESCT",  "MK",
         "BANK",       "",           "",      ""},
        {"R-2",  "",           "EE111", "Books Ltd", CamtOwnIban,  "DBIT", "BOOK", "20",   "EUR",
         "",     "2014-05-03", "PO-7",  "1232",      "Invoice 17", "PMNT", "RCDT", "ESCT", "MK",
         "BANK", "",           "",      ""},
    };
    for (size_t r = 0; r < 2; ++r)
        for (int c = 0; c < expected[r].size(); ++c) {
            const QVariant& v = rows[r][size_t(c)];
            // Makes the engines' values comparable. Column 7, the amount, goes through a double,
            // so 20.00 and 20 both give "20"; columns 9 and 10 keep ten characters, so a date with
            // a time part is cut to 2014-05-02; left(-1) keeps the other texts whole.
            const QString text = v.isNull() ? QString()
                                 : c == 7   ? QString::number(v.toDouble())
                                            : v.toString().left(c == 9 || c == 10 ? 10 : -1);
            EXPECT_EQ(text, expected[r][c]) << "row " << r << " column " << c;
        }
    // The ini file was removed above, so this header can only come from the database.
    const TStatementHeader header = LoadStatementHeader(other, ini);
    TStatementHeader want = BankImportStatement().Header;
    // The parsed header carries no file name; the import adds the one it was given.
    want.File = QStringLiteral("may.xml");
    EXPECT_EQ(header, want);
    other.Close();

    // A header file of an older worklist is read when the settings hold none; a missing one leaves
    // the proposals.
    AddProposals();
    // The snapshot covers the stored header rows as well, so equality afterwards means that
    // loading a header writes nothing to these tables.
    const QStringList before = Snapshot();
    EXPECT_EQ(LoadStatementHeader(Db(), dir.filePath("none.ini")), want);
    EXPECT_EQ(Snapshot(), before);
    Db().Execute(QStringLiteral("delete from USERSETTINGS where NAME like 'bankimport-statement-%'"));
    {
        // With the stored rows deleted, the file is the only source left. It is new and holds just
        // the account, so "EE-OLD" cannot stem from the import.
        TMemIniFile file(ini);
        file.WriteString("Main", "Account", "EE-OLD");
        file.UpdateFile();
    }
    EXPECT_EQ(LoadStatementHeader(Db(), ini).Account, "EE-OLD");
}

TEST_P(BankImportTest, OneStatementAtATime)
{
    ASSERT_EQ(ImportStatement(Db(), BankImportStatement(), "may.xml", ini).Refusal, QString());
    // Taken after the first import, so the refused second one must leave both the rows and the
    // stored file name "may.xml" as they were.
    const QStringList before = Snapshot();
    EXPECT_EQ(ImportStatement(Db(), BankImportStatement(), "june.xml", ini).Refusal,
              BankImportText::WorklistNotEmpty);
    EXPECT_EQ(Snapshot(), before);
    ClearBankImport(Db(), ini);

    // Two workstations importing at once: one worklist, the other refused.
    const TNumbersTaken taken = TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, 1,
                                                  [&](TDatabase& db, int w) -> std::optional<int> {
                                                      // The header path is left empty so that the
                                                      // competing imports share nothing but the database.
                                                      // A refused import yields no number; the one that
                                                      // succeeds yields its count of entries read, 2.
                                                      const TBankImportOutcome o = ImportStatement(
                                                          db, BankImportStatement(), QString::number(w), {});
                                                      if (!o.Refusal.isEmpty())
                                                          return std::nullopt;
                                                      return o.Read;
                                                  });
    // Losing the race has to end in a refusal, not in an exception. One number 2 and two rows
    // together show that a single import got through; a second one would have made four rows.
    EXPECT_EQ(taken.Errors, 0);
    EXPECT_EQ(taken.Numbers, std::vector<int>{2});
    EXPECT_EQ(BankImportRowCount(Db()), 2);
}

TEST_P(BankImportTest, AValueThatDoesNotFitIsRefusedNotCut)
{
    struct Case {
        int Length;
        bool Fits;
    };
    // The two lengths lie on either side of the limit of CDTRNAME: 140 characters are stored
    // whole, 141 refuse the import.
    for (const Case c : {Case{140, true}, Case{141, false}}) {
        SCOPED_TRACE(c.Length);
        TCamtRead read = BankImportStatement();
        // Index 1 is the second entry, which the refusal calls "Entry 2" because it counts from
        // one.
        read.Entries[1].CdtrName = QString(c.Length, QLatin1Char('n'));
        const TBankImportOutcome outcome = ImportStatement(Db(), read, "may.xml", ini);
        EXPECT_EQ(outcome.Refusal.isEmpty(), c.Fits) << outcome.Refusal.toStdString();
        if (c.Fits)
            EXPECT_EQ(Db().ExecuteScalar("select CDTRNAME from BIMPORT where ACCSERVICERREF = 'R-2'")
                          .toString()
                          .size(),
                      140);
        else
            EXPECT_TRUE(outcome.Refusal.contains("Entry 2, CDTRNAME")) << outcome.Refusal.toStdString();
        // Without this the second round would be refused for a worklist that is not empty, and the
        // refusal would not name the column.
        ClearBankImport(Db(), ini);
    }
}

TEST_P(BankImportTest, TheMatchingOfEachEntryJoinsTheImport)
{
    // The matching deletes the entries imported before and keeps the rest.
    BankImportMatchHook = [](TDatabase& db, int id) {
        // Returning true keeps the entry. For R-1 the hook deletes the row itself and returns
        // false, which takes the entry out of the imported count.
        if (db.ExecuteScalar("select ACCSERVICERREF from BIMPORT where ID = ?", {id}).toString() != "R-1")
            return true;
        db.Execute("delete from BIMPORT where ID = ?", {id});
        return false;
    };
    std::vector<int> progress;
    const TBankImportOutcome outcome = ImportStatement(Db(), BankImportStatement(), "may.xml", ini,
                                                       [&](int done, int) { progress.push_back(done); });
    // Read counts the statement's entries, Imported those left after matching. Progress is
    // reported for a dropped entry too, hence 1 and 2 instead of a single call.
    EXPECT_EQ(outcome.Read, 2);
    EXPECT_EQ(outcome.Imported, 1);
    EXPECT_EQ(progress, (std::vector<int>{1, 2}));
    EXPECT_EQ(Db().ExecuteScalar("select ACCSERVICERREF from BIMPORT").toString(), "R-2");

    // A matching that fails leaves no worklist.
    ClearBankImport(Db(), ini);
    // The exception must reach the caller, and the rows inserted before the hook ran must be gone
    // with it.
    BankImportMatchHook = [](TDatabase&, int) -> bool { throw EDatabaseError("matching failed"); };
    EXPECT_THROW(ImportStatement(Db(), BankImportStatement(), "may.xml", ini), EDatabaseError);
    EXPECT_EQ(BankImportRowCount(Db()), 0);
}

TEST_P(BankImportTest, DeleteAndClear)
{
    ASSERT_EQ(ImportStatement(Db(), BankImportStatement(), "may.xml", ini).Refusal, QString());
    AddProposals();
    ASSERT_TRUE(QFile::exists(ini));
    // The lowest ID belongs to R-1, since entries are inserted in the order of the statement.
    const int first = Db().ExecuteScalar("select min(ID) from BIMPORT").toInt();
    EXPECT_TRUE(DeleteBankImportEntry(Db(), first));
    EXPECT_EQ(Db().ExecuteScalar("select count(*) from BIMPORT").toInt(), 1);
    EXPECT_EQ(Db().ExecuteScalar("select count(*) from BIMPORTDETAILS where BIMPORTID = ?", {first}).toInt(),
              0);
    // Works because AddProposals stored the entry's ID as DOCUMENTID. The remaining split is that
    // of R-2, so the delete must not reach beyond its own entry.
    EXPECT_EQ(
        Db().ExecuteScalar("select count(*) from BIMPORTPROJECTS where DOCUMENTID = ?", {first}).toInt(), 0);
    EXPECT_EQ(Db().ExecuteScalar("select count(*) from BIMPORTPROJECTS").toInt(), 1);
    // The header still describes the entry that is left, so the file goes only when the worklist
    // is cleared.
    EXPECT_TRUE(QFile::exists(ini));
    // A second workstation deleting the same entry finds it gone.
    TDatabase other;
    company->Connect(other);
    // An entry that no longer exists is reported by the return value, not by an exception.
    EXPECT_FALSE(DeleteBankImportEntry(other, first));
    other.Close();

    ClearBankImport(Db(), ini);
    for (const char* table : {"BIMPORT", "BIMPORTDETAILS", "BIMPORTPROJECTS"})
        EXPECT_EQ(
            Db().ExecuteScalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt(),
            0);
    EXPECT_FALSE(QFile::exists(ini));
    // An equal default header shows that the copy in the database was removed as well; a stored
    // one would have been returned even without the file.
    EXPECT_EQ(LoadStatementHeader(Db(), ini), TStatementHeader());
}

TEST_P(BankImportTest, AFailedWriteChangesNothing)
{
    struct Step {
        const char* Name;
        std::function<void()> Run;
    };
    // Captured by reference and filled just before the delete step, as the row does not exist when
    // the steps are set up.
    int entry = 0;
    // The order matters because the steps share one database: the import makes the rows that the
    // delete needs, and the delete leaves one entry for the clear.
    const Step steps[] = {
        {"import", [&] { ImportStatement(Db(), BankImportStatement(), "may.xml", ini); }},
        {"delete", [&] { DeleteBankImportEntry(Db(), entry); }},
        {"clear", [&] { ClearBankImport(Db(), ini); }},
        {"settings", [&] { SaveBankImportSettings(Db(), {}); }},
    };
    for (const Step& s : steps) {
        if (QLatin1String(s.Name) == QLatin1String("delete")) {
            AddProposals();
            entry = Db().ExecuteScalar("select min(ID) from BIMPORT").toInt();
        }
        const QStringList before = Snapshot();
        const bool iniBefore = QFile::exists(ini);
        // Repeats the step with its first, second, third write failing until it gets through. A
        // step of three writes throws for n = 1, 2 and 3 and succeeds at n = 4. Repeating is
        // possible because each failed attempt leaves the starting state.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << s.Name << ", write " << n);
            TDatabase::FailNthWriteForTests(n);
            try {
                s.Run();
            } catch (const EEngineError& e) {
                // The code tells the simulated failure from a genuine database error, which would
                // otherwise pass for the expected one.
                EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
                EXPECT_EQ(Snapshot(), before);
                EXPECT_EQ(QFile::exists(ini), iniBefore);
                continue;
            }
            // Disarms the counter, which would otherwise still be waiting for write n and hit the
            // next step or the snapshot's setup.
            TDatabase::FailNthWriteForTests(0);
            // Success at n = 1 would mean that no write was intercepted and nothing was tested.
            EXPECT_GE(n, 2);
            break;
        }
    }
    EXPECT_EQ(BankImportRowCount(Db()), 0);
}

TEST_P(BankImportTest, Settings)
{
    // Returns the new row's ID, so the statement has to be a single insert.
    const auto add = [&](const QString& sql, const QVariantList& values = {}) {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    };
    const int account =
        add("insert into ACCOUNTS (CODE, NAME, ISPARENT, ISDELETED) values ('F1', 'Fees', 0, 0)");
    // A summary account and, next, a deleted one: both exist in the table but may not be chosen.
    const int parent =
        add("insert into ACCOUNTS (CODE, NAME, ISPARENT, ISDELETED) values ('F2', 'Sum', 1, 0)");
    const int gone = add("insert into ACCOUNTS (CODE, NAME, ISPARENT, ISDELETED) values ('F3', 'Old', 0, 1)");
    // The cases below accept type 1 as vendor and type 0 as customer, type 2 as customer too, and
    // the tax collector as vendor.
    const int vendor = add("insert into CONTACTS (Company, RELATIONTYPE) values ('V', 1)");
    const int customer = add("insert into CONTACTS (Company, RELATIONTYPE) values ('C', 0)");
    const int both = add("insert into CONTACTS (Company, RELATIONTYPE) values ('B', 2)");
    const int collector =
        add("insert into CONTACTS (Company, RELATIONTYPE, ISTAXCOLLECTOR) values ('T', 3, ?)", {true});
    const int division = add("insert into DIVISIONS (CODE, NAME, ISDELETED) values ('D1', 'One', 0)");

    // The order is fee account, interest account, vendor, customer, department; 0 stands for no
    // choice.
    const TBankImportSettings full{account, account, vendor, customer, division};
    // Complete and Refusals are independent: settings with a gap are incomplete yet can be saved,
    // while settings with every field filled can still be refused for what they point to.
    struct Case {
        const char* Name;
        TBankImportSettings Settings;
        bool Complete;
        QStringList Refusals;
    };
    const auto notInList = [](const char* caption) {
        return QString::fromLatin1(BankImportSettingsText::NotInList).arg(QLatin1String(caption));
    };
    // The department is the one optional field. In the last case division + 1 follows the newest
    // department, so no row has that ID.
    const Case cases[] = {
        {"all set", full, true, {}},
        {"no department", {account, account, vendor, customer, 0}, true, {}},
        {"no customer", {account, account, vendor, 0, division}, false, {}},
        {"no fee account", {0, account, vendor, customer, 0}, false, {}},
        {"partners of both kinds, a tax collector", {account, account, collector, both, 0}, true, {}},
        {"a summary and a deleted account",
         {parent, gone, vendor, customer, 0},
         true,
         {notInList(BankImportSettingsText::FeeAccount), notInList(BankImportSettingsText::InterestAccount)}},
        {"the first account",
         {1, account, vendor, customer, 0},
         true,
         {notInList(BankImportSettingsText::FeeAccount)}},
        {"partners of the wrong kind",
         {account, account, customer, vendor, 0},
         true,
         {notInList(BankImportSettingsText::Vendor), notInList(BankImportSettingsText::Customer)}},
        {"a department that is gone",
         {account, account, vendor, customer, division + 1},
         true,
         {notInList(BankImportSettingsText::Division)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SettingsComplete(c.Settings), c.Complete);
        EXPECT_EQ(CheckBankImportSettings(Db(), c.Settings), c.Refusals);
        // Read before the attempt, so a refused save can be shown to keep what the previous
        // accepted case stored.
        const TBankImportSettings stored = ReadBankImportSettings(Db());
        if (c.Refusals.isEmpty()) {
            SaveBankImportSettings(Db(), c.Settings);
            EXPECT_EQ(ReadBankImportSettings(Db()), c.Settings);
        } else {
            EXPECT_THROW(SaveBankImportSettings(Db(), c.Settings), EDatabaseError);
            EXPECT_EQ(ReadBankImportSettings(Db()), stored);
        }
    }
    // An emptied choice is stored as an empty text.
    SaveBankImportSettings(Db(), {account, account, vendor, 0, 0});
    // An empty result alone does not prove that a row exists, so the query after it looks for the
    // row. An earlier case had stored a customer, which the empty text must replace.
    EXPECT_EQ(GetUserSetting(Db(), "bankimport-customer"), QString());
    EXPECT_TRUE(
        Db().ExecuteScalar("select 1 from USERSETTINGS where NAME = 'bankimport-customer'").isValid());
}

} // namespace

// Every test of the fixture runs once on each engine, with the engine's name in the test name.
INSTANTIATE_TEST_SUITE_P(Engines, BankImportTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
