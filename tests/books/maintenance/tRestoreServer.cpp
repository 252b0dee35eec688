// Restoring a company kept on a database server: the archive (of either kind of company) fills a new
// database, which takes the company's name in one server transaction; every refusal and every failure
// leaves the company's database as it was and no database of the restore behind.
#include "maintenance/uBackup.h"
#include "maintenance/uRestore.h"

#include "app/uSettings.h"
#include "app/uUpgradeStructure.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/zip/uZip.h"
#include "tests/books/maintenance/tBackupFixture.h"
#include "tests/support/tChildTest.h"
#include "tests/support/tServerCompany.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

QString RestoreServerProbe(const TServerLogin& login)
{
    TDatabase db;
    db.OpenServer(login);
    return GetUserSetting(db, QStringLiteral("probe"));
}

// The server's databases whose names begin with the company's.
QStringList RestoreServerDatabases(const QString& company)
{
    return TPgServer::Instance().Catalog(
        // The company and the copies named after it (its name and "_"): another test's company whose
        // name only begins with this one's (a ready copy "..._n1" beside "..._n10") is not one of them.
        "SELECT datname FROM pg_database WHERE datname = $1 OR left(datname, length($1) + 1) = $1 || '_' "
        "ORDER BY datname",
        {company.toUtf8()});
}

class RestoreServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZOLBEK_REQUIRE_TEST_SERVER();
        Company = std::make_unique<TServerCompany>();
        // The archive is made of the company itself, with its probe "new" and one comment more.
        SetUserSetting(Company->Db(), QStringLiteral("probe"), QStringLiteral("new"));
        Company->Db().Execute(QStringLiteral("INSERT INTO COMMENTS (COMMENT) VALUES ('archived')"));
        TBackupContents contents;
        contents.Server = &Company->Db();
        Archive = Dir.filePath("server.zip");
        WriteBackupArchive(contents, Archive);
        SetUserSetting(Company->Db(), QStringLiteral("probe"), QStringLiteral("old"));
        Company->Db().Execute(QStringLiteral("DELETE FROM COMMENTS WHERE COMMENT = 'archived'"));
        Company->Db().Close();
        Databases = RestoreServerDatabases(Login().Database);
    }
    void TearDown() override
    {
        TDatabase::FailNthWriteForTests(0);
        SetRestoreStepHookForTests({});
    }
    const TServerLogin& Login() const { return Company->Login(); }
    void ExpectUnchanged(const std::string& trace)
    {
        EXPECT_EQ(RestoreServerProbe(Login()), "old") << trace;
        EXPECT_EQ(RestoreServerDatabases(Login().Database), Databases) << trace;
    }
    QTemporaryDir Dir;
    std::unique_ptr<TServerCompany> Company;
    QString Archive;
    QStringList Databases;
};

TEST_F(RestoreServerTest, NewDatabaseTakesTheNameAndTheOldStaysDated)
{
    QString kept;
    const TRestoreCheck check = RestoreServerCompany(Archive, Login(), &kept);
    ASSERT_EQ(check.Refusal, TRestoreRefusal::None) << check.Detail.toStdString();
    EXPECT_EQ(RestoreServerProbe(Login()), "new");
    TServerLogin old = Login();
    old.Database = kept;
    EXPECT_EQ(RestoreServerProbe(old), "old");
    EXPECT_TRUE(kept.startsWith(Login().Database + "_before_restore_")) << kept.toStdString();
    EXPECT_LE(kept.size(), 63);
    EXPECT_EQ(RestoreServerDatabases(Login().Database).size(), Databases.size() + 1); // the kept one only

    // The server numbers new rows after the restored ones, and the company is whole.
    TDatabase db;
    db.OpenServer(Login());
    EXPECT_TRUE(db.IntegrityProblems().isEmpty());
    // The tables made at the archive's version have that version's partial indexes too.
    EXPECT_TRUE(
        db.IndexNames(QStringLiteral("PAID")).contains(QStringLiteral("PAID_IDX_OPEN"), Qt::CaseInsensitive));
    EXPECT_EQ(db.ExecuteScalar("SELECT COUNT(*) FROM COMMENTS WHERE COMMENT = 'archived'").toInt(), 1);
    const int maxId = db.ExecuteScalar("SELECT MAX(ID) FROM COMMENTS").toInt();
    db.Execute("INSERT INTO COMMENTS (COMMENT) VALUES ('after')");
    EXPECT_GT(db.ExecuteScalar("SELECT MAX(ID) FROM COMMENTS").toInt(), maxId);
    db.Close();

    // A second restore keeps only its own copy of the old company: the first copy is dropped.
    QString second;
    ASSERT_EQ(RestoreServerCompany(Archive, Login(), &second).Refusal, TRestoreRefusal::None);
    EXPECT_NE(second, kept);
    const QStringList after = RestoreServerDatabases(Login().Database);
    EXPECT_EQ(after.size(), Databases.size() + 1) << after.join(' ').toStdString();
    EXPECT_TRUE(after.contains(second));
    EXPECT_FALSE(after.contains(kept));
}

TEST_F(RestoreServerTest, AFolderCompanysArchiveRestoresOntoTheServer)
{
    const QString folder = MakeProbeCompany(Dir.path(), QStringLiteral("from a folder"));
    TBackupContents contents;
    contents.CompanyFolder = folder;
    contents.Masks = QLatin1String(ManualBackupMasks);
    const QString archive = Dir.filePath("folder.zip");
    WriteBackupArchive(contents, archive);
    ASSERT_EQ(RestoreServerCompany(archive, Login()).Refusal, TRestoreRefusal::None);
    EXPECT_EQ(RestoreServerProbe(Login()), "from a folder");
}

TEST_F(RestoreServerTest, AnOlderArchiveKeepsItsStructureForTheUpgradeAtOpen)
{
    const QString version = QStringLiteral("2012.001");
    const QString folder = Dir.filePath("older");
    QDir().mkpath(folder);
    {
        TDatabase db;
        db.Open(QDir(folder).filePath("company.db"));
        CreateStructureAtVersion(db, version);
        db.Execute("INSERT INTO USERSETTINGS (NAME, VALUE) VALUES ('database-version', ?)", {version});
        db.Execute("INSERT INTO USERSETTINGS (NAME, VALUE) VALUES ('probe', 'older')");
        db.Close();
    }
    const QString archive = Dir.filePath("older.zip");
    {
        TZipWriter zip(archive);
        zip.AddFile(QDir(folder).filePath("company.db"), "company.db");
        zip.Close();
    }
    const TRestoreCheck check = RestoreServerCompany(archive, Login());
    ASSERT_EQ(check.Refusal, TRestoreRefusal::None) << check.Detail.toStdString();
    TDatabase db;
    db.OpenServer(Login());
    EXPECT_EQ(GetUserSetting(db, "database-version"), version);
    EXPECT_EQ(GetUserSetting(db, "probe"), "older");
    for (const TTableDef& table : StructureAtVersion(version)) {
        EXPECT_EQ(db.GetColumns(table.Name).size(), table.Fields.size()) << table.Name.toStdString();
    }
}

TEST_F(RestoreServerTest, RefusalsLeaveTheCompanyAsItWas)
{
    TTempCompany newer;
    newer.Db().Execute("UPDATE USERSETTINGS SET VALUE = '2099.001' WHERE NAME = 'database-version'");
    newer.Db().ExecuteRows("PRAGMA wal_checkpoint(TRUNCATE)");
    const QString newerArchive = Dir.filePath("newer.zip");
    {
        TZipWriter zip(newerArchive);
        zip.AddFile(QDir(newer.Folder()).filePath("company.db"), "company.db");
        zip.Close();
    }
    const QString text = Dir.filePath("text.zip");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an archive");
    }
    const struct {
        const char* What;
        QString Archive;
        TRestoreRefusal Refusal;
    } cases[] = {
        {"not a zip", text, TRestoreRefusal::NotAnArchive},
        {"newer version", newerArchive, TRestoreRefusal::NewerVersion},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RestoreServerCompany(c.Archive, Login()).Refusal, c.Refusal) << c.What;
        ExpectUnchanged(c.What);
    }

    // Another workstation on the company: refused before anything is made.
    TDatabase other;
    other.OpenServer(Login());
    const TRestoreCheck busy = RestoreServerCompany(Archive, Login());
    EXPECT_EQ(busy.Refusal, TRestoreRefusal::Busy);
    EXPECT_EQ(RestoreRefusalText(busy.Refusal),
              "Other user is connected to the database. Cannot start restoring.");
    other.Close();
    ExpectUnchanged("busy");
}

TEST_F(RestoreServerTest, FailingWritesLeaveTheOldCompanyAndNoNewDatabase)
{
    // Each write a database of its own costs a second on the server: the rows' writes are sampled,
    // doubling, and the two renames fail through the step hook.
    int n = 1;
    for (;; n *= 2) {
        ASSERT_LT(n, 4096);
        TDatabase::FailNthWriteForTests(n);
        try {
            RestoreServerCompany(Archive, Login());
            break;
        } catch (const EEngineError& e) {
            ASSERT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure) << e.Message().toStdString();
        }
        ExpectUnchanged("write " + std::to_string(n));
    }
    TDatabase::FailNthWriteForTests(0);
    EXPECT_GT(n, 2);
    EXPECT_EQ(RestoreServerProbe(Login()), "new");
    // A failure between the two renames or before their commit: the server undoes both.
    const QStringList databases = RestoreServerDatabases(Login().Database);
    for (const int step : {6, 7}) {
        SetRestoreStepHookForTests([step](int at) {
            if (at == step)
                throw EDatabaseError(QStringLiteral("stopped at the exchange"));
        });
        EXPECT_THROW(RestoreServerCompany(Archive, Login()), EDatabaseError) << step;
        SetRestoreStepHookForTests({});
        EXPECT_EQ(RestoreServerProbe(Login()), "new") << step;
        EXPECT_EQ(RestoreServerDatabases(Login().Database), databases) << step;
    }
}

// A connection that stays on the company's database while the restore fills the new one: the
// exchange is refused by the server and nothing is left.
TEST_F(RestoreServerTest, AWorkstationConnectingDuringTheFillStopsTheExchange)
{
    std::unique_ptr<TDatabase> late;
    SetRestoreStepHookForTests([&](int step) {
        if (step == 5) {
            late = std::make_unique<TDatabase>();
            late->OpenServer(Login());
        }
    });
    EXPECT_THROW(RestoreServerCompany(Archive, Login()), Exception);
    SetRestoreStepHookForTests({});
    EXPECT_EQ(GetUserSetting(*late, "probe"), "old");
    late->Close();
    ExpectUnchanged("late connection");
}

// A second restore of the company started while the first fills its new database: it is told that
// another restore is running and changes nothing; the first goes on to the end.
TEST_F(RestoreServerTest, ASecondRestoreAtOnceIsToldAnotherIsRunning)
{
    TRestoreCheck second;
    bool started = false;
    SetRestoreStepHookForTests([&](int step) {
        if (step != 4 || started)
            return;
        started = true;
        second = RestoreServerCompany(Archive, Login());
    });
    const TRestoreCheck first = RestoreServerCompany(Archive, Login());
    SetRestoreStepHookForTests({});
    ASSERT_TRUE(started);
    EXPECT_EQ(second.Refusal, TRestoreRefusal::Restoring) << second.Detail.toStdString();
    EXPECT_EQ(RestoreRefusalText(second.Refusal),
              "Another restore of this company is running. Cannot start restoring.");
    ASSERT_EQ(first.Refusal, TRestoreRefusal::None) << first.Detail.toStdString();
    EXPECT_EQ(RestoreServerProbe(Login()), "new");
    EXPECT_EQ(RestoreServerDatabases(Login().Database).size(), Databases.size() + 1);
    // The lock went with the first restore's session: the next restore runs.
    EXPECT_EQ(RestoreServerCompany(Archive, Login()).Refusal, TRestoreRefusal::None);
}

// The child of the kill test: restores onto the server database named in the environment and is
// killed at the step given, or after the delay given.
//   ZOLBEK_RESTORE_SERVER_KILL = archive \n host \n port \n database \n user \n step (0: none) \n
//   delay in ms (0: none)
TEST(RestoreServerKillChild, Run)
{
    const QStringList args = qEnvironmentVariable("ZOLBEK_RESTORE_SERVER_KILL").split('\n');
    if (args.size() != 7)
        GTEST_SKIP() << "run by RestoreServerTest.KilledAtEveryStepOrAtRandomLeavesOldOrNewAndIsClearedUp";
    const int step = args[5].toInt();
    SetRestoreStepHookForTests([step](int at) {
        if (at == step)
            ::kill(::getpid(), SIGKILL);
    });
    if (const int delay = args[6].toInt(); delay > 0)
        std::thread([delay] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            ::kill(::getpid(), SIGKILL);
        }).detach();
    RestoreServerCompany(args[0], TServerLogin{args[1], args[2].toInt(), args[3], args[4], {}});
}

TEST_F(RestoreServerTest, KilledAtEveryStepOrAtRandomLeavesOldOrNewAndIsClearedUp)
{
    const QRegularExpression leftover(QStringLiteral("_restore-[0-9a-f]{8}$"));
    std::mt19937 random(97);
    struct TRun {
        int Step;
        int Delay;
    };
    QList<TRun> runs;
    for (int step = 1; step <= 7; ++step)
        runs.append({step, 0});
    for (int i = 0; i < 6; ++i)
        runs.append({0, std::uniform_int_distribution<int>(50, 2500)(random)});
    int leftovers = 0;
    for (const TRun& run : runs) {
        const std::string trace = "step " + std::to_string(run.Step) + " delay " + std::to_string(run.Delay);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZOLBEK_RESTORE_SERVER_KILL",
                   QStringList{Archive, Login().Host, QString::number(Login().Port), Login().Database,
                               Login().User, QString::number(run.Step), QString::number(run.Delay)}
                       .join('\n'));
        StartChildTest(child, QStringLiteral("RestoreServerKillChild.Run"), env);
        ASSERT_TRUE(child.waitForFinished(60000)) << trace;
        if (run.Step > 0) {
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << trace;
        }
        TDatabase db;
        db.OpenServer(Login());
        const QString probe = GetUserSetting(db, "probe");
        EXPECT_TRUE(probe == "old" || probe == "new") << trace << ": " << probe.toStdString();
        if (run.Step > 0) {
            EXPECT_EQ(probe, "old") << trace; // every step is before the exchange's commit
        }
        EXPECT_TRUE(db.IntegrityProblems().isEmpty()) << trace;
        db.Close();
        leftovers =
            std::max(leftovers, int(RestoreServerDatabases(Login().Database).filter(leftover).size()));
    }
    EXPECT_GT(leftovers, 0); // a kill while the new database is filled leaves it
    // The next restore drops what the killed ones left, and the company is the new one; a database
    // that only looks alike (a name a company may have) stays.
    const QString lookalike = Login().Database.left(46) + "_restore_1234abcd";
    TPgServer::Instance().NewDatabaseFrom({}, lookalike);
    ASSERT_EQ(RestoreServerCompany(Archive, Login()).Refusal, TRestoreRefusal::None);
    EXPECT_EQ(RestoreServerProbe(Login()), "new");
    EXPECT_EQ(RestoreServerDatabases(Login().Database).filter(leftover), QStringList());
    EXPECT_TRUE(RestoreServerDatabases(Login().Database).contains(lookalike));
}

} // namespace
