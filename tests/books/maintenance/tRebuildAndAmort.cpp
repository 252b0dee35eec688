// The table rebuild (its indexes made again from the structure, a damaged index mended, a damaged
// table reported), the depreciation chains and the problem report.

#include "maintenance/uAmortFix.h"
#include "maintenance/uRebuildTables.h"
#include "tests/books/maintenance/tVerificationFixture.h"
#include "tests/support/tDataFixture.h"

#include <QTemporaryDir>

namespace {

// Adds an index listing to the engine-parameterised fixture, so the rebuild's effect can be
// compared as plain string lists.
class RebuildTest : public VerificationTest {
public:
    // Names are lower-cased and sorted, so two listings are equal when they hold the same indexes,
    // whatever letter case or order the database reports.
    QStringList IndexNames(const QString& table)
    {
        QStringList names;
        for (const TIndexInfo& index : Db().GetIndexes(table))
            names << index.Name.toLower();
        names.sort();
        return names;
    }
};

class AmortTest : public VerificationTest {
public:
    // Returns the new row's ID, which Runs and Chain take as their asset. Every asset gets the
    // same CODE, so only this ID tells them apart.
    int Asset(double price, double start)
    {
        return Inserted("insert into FASSETS (CODE, PRICE, PRICESTART) values ('A', ?, ?)", {price, start});
    }
    // Runs in order of their period start (inserted out of order on purpose).
    void Runs(int asset, const QList<double>& sums, double storedFirstBefore)
    {
        // Counting down inserts the latest period first: three sums go in as 2014-03-01,
        // 2014-02-01, 2014-01-01. A chain that followed insertion order instead of PeriodStart
        // would come out reversed and fail the test.
        for (int k = int(sums.size()) - 1; k >= 0; --k) {
            // The month is k + 1 padded to two digits, so k = 0 gives 2014-01-01. This yields
            // valid months for at most twelve sums.
            const int run = Inserted("insert into AMORT (PeriodStart) values (?)",
                                     {QStringLiteral("2014-%1-01").arg(k + 1, 2, 10, QLatin1Char('0'))});
            // Only the earliest run gets a stored starting value; every other VALUEBEFORE and
            // every VALUEAFTER is 0, so the expected figures can only come from the fix.
            Exec("insert into AMORTDETAIL (AMORTID, ASSETID, PERIODSUM, VALUEBEFORE, VALUEAFTER) values (?, "
                 "?, ?, ?, 0)",
                 {run, asset, sums[k], k == 0 ? storedFirstBefore : 0.0});
        }
    }
    // Gives one "before/after" string per run in period order, such as "1000/900". The inner join
    // leaves out detail rows whose run does not exist, so those have to be checked separately.
    QStringList Chain(int asset)
    {
        QStringList out;
        for (const QVariantList& row : Db().ExecuteRows(
                 QStringLiteral(
                     "select d.VALUEBEFORE, d.VALUEAFTER from AMORTDETAIL d join AMORT a on a.ID = "
                     "d.AMORTID where d.ASSETID = ? order by a.PeriodStart"),
                 {asset}))
            out << QStringLiteral("%1/%2").arg(row.value(0).toDouble()).arg(row.value(1).toDouble());
        return out;
    }
};

} // namespace

// A dropped index is made again, a stray one dropped; the keys stay; a second run changes nothing.
TEST_P(RebuildTest, IndexesFollowTheStructure)
{
    // Both listings are taken before any change and serve as the expected state after the rebuild.
    const QStringList accounts = IndexNames(QStringLiteral("ACCOUNTS"));
    const QStringList paid = IndexNames(QStringLiteral("PAID"));
    Exec("DROP INDEX \"ACCOUNTS_CODEIDX\"");
    Exec("CREATE INDEX STRAY_PAID ON PAID (PAID)");
    // Proves that the drop took effect; otherwise the later comparison would pass even if the
    // rebuild did nothing.
    ASSERT_NE(IndexNames(QStringLiteral("ACCOUNTS")), accounts);

    const TRebuildTablesResult result = RebuildTables(Db());
    EXPECT_TRUE(result.Repaired) << (result.Failed + result.Problems).join(u'\n').toStdString();
    // An assertion rather than an expectation, because the next check reads element 0.
    ASSERT_EQ(result.Dropped.size(), 1);
    EXPECT_EQ(result.Dropped[0].toLower(), QStringLiteral("paid.stray_paid"));
    EXPECT_EQ(IndexNames(QStringLiteral("ACCOUNTS")), accounts);
    EXPECT_EQ(IndexNames(QStringLiteral("PAID")), paid);
    EXPECT_TRUE(RebuildTables(Db()).Dropped.isEmpty());
    // The key still refuses a second row of the same number.
    const int id = AddAccount(QStringLiteral("K1"));
    // The ID repeats while the CODE differs, so the refusal comes from the key on ID and not from
    // a repeated code.
    EXPECT_THROW(Exec("insert into ACCOUNTS (ID, CODE) values (?, 'K2')", {id}), EDatabaseError);
}

// An overwritten index page is mended in place; an overwritten table page is reported, not repaired.
TEST(RebuildTables, DamagedIndexMendedDamagedTableReported)
{
    // Each pass builds its own company, so the damage of one case cannot reach the other.
    for (const bool tablePage : {false, true}) {
        TTempCompany company(QStringLiteral("EE"));
        TDatabase& db = company.Db();
        db.Execute(QStringLiteral("CREATE TABLE NOTES (ID INTEGER PRIMARY KEY, TEXT VARCHAR(200))"));
        {
            TTransaction unit(db);
            // 600 names of 120 characters and, below, 600 notes of 150 give both tables and the
            // code index a fair amount of content before a page is overwritten.
            for (int i = 0; i < 600; ++i)
                db.Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME) VALUES (?, ?)"),
                           {QStringLiteral("X%1").arg(i), QString(120, QChar(u'a' + i % 26))});
            for (int i = 0; i < 600; ++i)
                db.Execute(QStringLiteral("INSERT INTO NOTES (TEXT) VALUES (?)"),
                           {QString(150, QChar(u'b'))});
            unit.Commit();
        }
        const int accounts = db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS")).toInt();
        OverwriteFirstPage(db, tablePage ? QStringLiteral("NOTES") : QStringLiteral("ACCOUNTS_CODEIDX"));
        // The folder is opened again after the overwrite, so the checks and the rebuild work on a
        // freshly opened database.
        db.OpenCompanyFolder(company.Folder(), false);
        // Damage may show up as a list of problems or as an exception from the check itself; both
        // count as not sound.
        const auto sound = [&db] {
            try {
                return db.IntegrityProblems().isEmpty();
            } catch (const EDatabaseError&) {
                return false;
            }
        };
        ASSERT_FALSE(sound());

        const TRebuildTablesResult result = RebuildTables(db);
        if (tablePage) {
            EXPECT_FALSE(result.Repaired);
            EXPECT_FALSE(result.Problems.isEmpty());
            // The table stays damaged here, so the soundness and row checks below apply only to
            // the index case.
            continue;
        }
        EXPECT_TRUE(result.Repaired) << (result.Failed + result.Problems).join(u'\n').toStdString();
        EXPECT_TRUE(sound());
        EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS WHERE CODE = 'X7'")).toInt(),
                  1);
        EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS")).toInt(), accounts);
    }
}

// Another program holding the company: refused, the file untouched; the rebuild leaves it closed.
TEST_F(DataTest, CompanyRebuildIsRefusedWhileAnotherProgramHoldsIt)
{
    // The missing index is the marker: still absent after the refused call, present again after
    // the successful one.
    company->Db().Execute(QStringLiteral("DROP INDEX \"ACCOUNTS_CODEIDX\""));
    {
        // The inner block limits the other program's lifetime; it must be gone before the second
        // rebuild, which is expected to succeed.
        TOtherProgram other(company->Folder());
        ASSERT_EQ(other.Output(), QStringLiteral("open"));
        const TRebuildTablesResult refused = RebuildCompanyTables(*data);
        EXPECT_TRUE(refused.InUse);
        EXPECT_FALSE(refused.Repaired);
        EXPECT_FALSE(company->Db()
                         .IndexNames(QStringLiteral("ACCOUNTS"))
                         .contains(QStringLiteral("ACCOUNTS_CODEIDX")));
    }
    const TRebuildTablesResult done = RebuildCompanyTables(*data);
    EXPECT_TRUE(done.Repaired) << (done.Failed + done.Problems).join(u'\n').toStdString();
    EXPECT_FALSE(data->SessionActive());
    EXPECT_FALSE(IsLockedExclusive(company->Folder()));
    // The rebuild has closed the company, so it must be opened again before its indexes can be
    // read.
    company->Reopen();
    EXPECT_TRUE(
        company->Db().IndexNames(QStringLiteral("ACCOUNTS")).contains(QStringLiteral("ACCOUNTS_CODEIDX")));
}

// Each asset's chain starts from PRICE - PRICESTART; below 0 is written as 0 while the chain goes
// on; rows of vanished runs go.
TEST_P(AmortTest, ChainsStartFromTheAssetsValue)
{
    const int plain = Asset(1000, 0);
    Runs(plain, {100, 100, 100}, 1000);
    // The stored first value of 1000 is wrong on purpose: the chain must start at 1000 - 200 =
    // 800.
    const int started = Asset(1000, 200);
    Runs(started, {100, 100, 100}, 1000);
    // 250 less 100 twice leaves 50; the third run would reach -50 and is written as 0, and the
    // fourth reads 0/0.
    const int falling = Asset(250, 0);
    Runs(falling, {100, 100, 100, 100}, 250);
    // No AMORT row has the ID 999, as only ten runs are inserted here, so this detail row belongs
    // to a vanished run.
    Exec("insert into AMORTDETAIL (AMORTID, ASSETID, PERIODSUM) values (999, ?, 5)", {plain});

    TTransaction unit(Db());
    FixDepreciationChains(Db());
    unit.Commit();

    EXPECT_EQ(Chain(plain), (QStringList{"1000/900", "900/800", "800/700"}));
    EXPECT_EQ(Chain(started), (QStringList{"800/700", "700/600", "600/500"}));
    EXPECT_EQ(Chain(falling), (QStringList{"250/150", "150/50", "50/0", "0/0"}));
    EXPECT_EQ(Scalar("select COUNT(*) from AMORTDETAIL where AMORTID = 999").toInt(), 0);
}

TEST(ProblemReport, CrashEntriesAndTheProblemLog)
{
    QTemporaryDir dir;
    // Opening for writing replaces earlier content, and the file is closed when the lambda ends,
    // so the report reads the full text. A failed open ends only the lambda, not the test.
    const auto write = [&dir](const char* name, const QByteArray& text) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // Returns each text unchanged, so the expected strings below are the untranslated ones.
    const auto same = [](const QString& text) { return text; };
    EXPECT_EQ(ShowProblemLog(dir.path(), same), QString());

    // The sample mixes both line endings, starts with a line that belongs to no entry and ends
    // without a line break; the report must still find two entries.
    write("Zolbek.elf", "header\r\n  2.1 Date   : 01.02.2014 10:00\r\n  2.5 Message: Access violation\r\n"
                        "  2.1 Date   : 03.02.2014 11:00\n  2.5 Message: Disk full");
    const QString heading =
        QStringLiteral("Problems are listed in ascending order - earlier problems are located at the "
                       "beginning and the most recent problems at the end");
    const QString crash =
        heading + QStringLiteral("\r\n\r\n1.)  Access violation   ||    01.02.2014 10:00\r\n"
                                 "2.)  Disk full   ||    03.02.2014 11:00\r\n");
    EXPECT_EQ(ShowProblemLog(dir.path(), same), crash + QStringLiteral("\r\n"));

    // Bare line feeds come out as CR LF, and the last line gains one too.
    write("ProblemLog.txt", "first || x\nsecond || y");
    EXPECT_EQ(ShowProblemLog(dir.path(), same),
              crash + QStringLiteral("\r\nProblems found when login to a database was performed\r\n\r\n"
                                     "first || x\r\nsecond || y\r\n"));
    // With the crash file gone, the report must open directly with the login heading, without the
    // crash heading or a leading blank line.
    QFile::remove(dir.filePath(QStringLiteral("Zolbek.elf")));
    EXPECT_TRUE(ShowProblemLog(dir.path(), same).startsWith(QLatin1String("Problems found when login")));
}

// Runs each RebuildTest case once per engine, with CompanyEngineName supplying the suffix of the
// test name.
INSTANTIATE_TEST_SUITE_P(Engines, RebuildTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
INSTANTIATE_TEST_SUITE_P(Engines, AmortTest, ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server),
                         CompanyEngineName);
