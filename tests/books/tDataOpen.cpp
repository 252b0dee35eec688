// Opening a company database: the structure version rules, the backup before an upgrade, the
// refusals, the last-used version stamp and the shared tables.

#include "app/uCompanyEvents.h"
#include "tests/support/tFiles.h"
#include "tests/support/tDataFixture.h"

#include "platform/db/uDataSet.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"
#include "platform/zip/uZip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Opens company databases through data->OpenDatabase() and checks what each open leaves behind:
// the stored structure version, the steps run, the messages, the backup archives and the locks on
// the company folder. The upgrade cases share one path: set the stored version, register steps,
// open, then compare the lists the fixture recorded. Steps given to AddStep show up in ran, while
// those supplied by FillMissingSteps do not, so ran lists just the steps a test names. Refusals
// arrive as exceptions, and the checks after them show that the company was left as it stood. The
// last test pins the version list and the ordinals on which the counter texts of the upgrade tests
// rest.
const QString NeedsUpdating = QStringLiteral(
    "Your database needs updating. Please make sure other users are not using the database and take few "
    "moments, "
    "as the update can take several minutes, depending how much transactions you have and how fast is your "
    "computer");

// Gives bare file names without the folder, so callers join them to the folder again before
// opening one. A folder that does not exist also gives an empty list.
QStringList BackupFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("backup_*.zip")}, QDir::Files);
}

} // namespace

TEST_F(DataTest, CurrentDatabaseRunsNoStepMakesNoBackupAndShowsNothing)
{
    // With a step registered, an empty ran shows that the open passed it over, not that there was
    // nothing to run.
    AddStep(QStringLiteral("2014.007"));
    data->OpenDatabase();
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_TRUE(BackupFiles(company->Folder()).isEmpty());
    EXPECT_FALSE(QFile::exists(data->LocalProgramDataFolder() + QStringLiteral("dontDoDatabaseLogin.txt")));
    // "False" is the answer for a local company; ServerDatabases has the case that turns it to
    // "True".
    EXPECT_EQ(data->lblRemoteUpgradeException, QStringLiteral("False"));
    EXPECT_EQ(data->UpdateForm(), nullptr);
}

TEST_F(DataTest, OlderDatabaseRunsTheLaterStepsAfterOneBackup)
{
    // Steps at or below the stored version are skipped: of the five registered below, 2008.001 and
    // 2009.010 must not run, and the other three must run in ascending order.
    SetStoredVersion(QStringLiteral("2009.010"));
    for (const char* v : {"2008.001", "2009.010", "2009.011", "2010.003", "2014.007"})
        AddStep(QLatin1String(v));
    // An open refuses when a step still to run has no code, so the gaps between the named steps
    // have to be filled before an upgrade can go through.
    FillMissingSteps();
    // Report templates and the logo belong in the backup, and so does ProblemLog.txt, which lies
    // in the private folder outside the company. notes.txt is the counter-example: lying in the
    // company folder is not enough to be archived.
    WriteBytes(QDir(company->Folder()).filePath(QStringLiteral("invoice.rtm")), "x");
    WriteBytes(QDir(company->Folder()).filePath(QStringLiteral("ilogo.jpg")), "x");
    WriteBytes(QDir(company->Folder()).filePath(QStringLiteral("notes.txt")), "x");
    QTemporaryDir privateFolder;
    data->PrivateFolder = privateFolder.path();
    WriteBytes(QDir(privateFolder.path()).filePath(QStringLiteral("ProblemLog.txt")), "x");

    data->OpenDatabase();

    EXPECT_EQ(ran, (QStringList{"2009.011", "2010.003", "2014.007"}));
    // The version ends at the last step of the list, 2014.020, and not at 2014.007, because the
    // filled-in steps run and count too.
    EXPECT_EQ(Setting(QStringLiteral("database-version")), UpgradeStepVersions().last());
    EXPECT_EQ(messages, QStringList{NeedsUpdating});
    EXPECT_TRUE(QFile::exists(data->LocalProgramDataFolder() + QStringLiteral("dontDoDatabaseLogin.txt")));
    EXPECT_FALSE(data->UpgradeMarkerHeld());
    EXPECT_EQ(data->UpdateForm(), nullptr);
    // The counter starts at the first banner step of the run: ordinal 41 (2009.011) of 107.
    EXPECT_EQ(updateLabels.first(), QStringLiteral("Processing update:  1 / 67"));
    // Every banner step from there on but 2013.014, which the driver does not run.
    EXPECT_EQ(updateLabels.last(), QStringLiteral("Processing update:  66 / 67"));

    const QStringList backups = BackupFiles(company->Folder());
    // The name carries 2014.088, the version that LastUsedVersion expects as the stamp, and not
    // the structure version 2009.010 being upgraded. This is an ASSERT because the lines below
    // read the first entry.
    ASSERT_EQ(backups, QStringList{QStringLiteral("backup_2014.088_2014 05 06 - 13 45.zip")});
    TZipReader zip(QDir(company->Folder()).filePath(backups.first()));
    QStringList names;
    for (const auto& e : zip.Entries())
        names << e.Name;
    EXPECT_TRUE(names.contains(QStringLiteral("company.db")));
    EXPECT_TRUE(names.contains(QStringLiteral("invoice.rtm")));
    EXPECT_TRUE(names.contains(QStringLiteral("ilogo.jpg")));
    EXPECT_TRUE(names.contains(QStringLiteral("ProblemLog.txt")));
    EXPECT_FALSE(names.contains(QStringLiteral("notes.txt")));
    EXPECT_FALSE(names.contains(QStringLiteral("company.lck")));
    zip.Test();

    // The bar: every database file under 99, then 99 and 100, and the window closed.
    ASSERT_GE(progress.size(), 5);
    EXPECT_TRUE(progress.first().startsWith(
        QStringLiteral("show Please wait while Vrenk Zolbek updates your database")));
    EXPECT_EQ(progress.mid(progress.size() - 3), (QStringList{"99", "100", "close"}));
    // Leaving out the opening "show" entry and the three closing ones gives size - 4 entries, so
    // the minimum of five checked above ensures that at least one percentage is looked at.
    for (const QString& p : progress.mid(1, progress.size() - 4))
        EXPECT_LE(p.toInt(), 98) << p.toStdString();

    // The archive holds the database as it was before the steps.
    const QString restored = QDir(privateFolder.path()).filePath(QStringLiteral("restored"));
    zip.ExtractAll(restored);
    TDatabase old;
    // The extracted files are opened as a company folder of their own, so the version read below
    // comes from the archive and not from the upgraded database.
    old.OpenCompanyFolder(restored);
    EXPECT_EQ(
        old.ExecuteScalar(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = 'database-version'"))
            .toString(),
        QStringLiteral("2009.010"));
}

TEST_F(DataTest, MissingVersionRunsEveryStepAndDatesOpenEndedProjects)
{
    // Without the row the database counts as older than 2004.001, the first step of the list, so
    // even that step runs.
    company->Db().Execute(QStringLiteral("DELETE FROM USERSETTINGS WHERE NAME = 'database-version'"));
    // P1 has no end date and must get EmptyDate during the upgrade. P2 already has one and shows
    // that existing dates are not overwritten.
    company->Db().Execute(QStringLiteral("INSERT INTO PROJECTS (CODE, NAME) VALUES ('P1', 'Open')"));
    company->Db().Execute(
        QStringLiteral("INSERT INTO PROJECTS (CODE, NAME, ENDED) VALUES ('P2', 'Done', '2013-12-31')"));
    AddStep(QStringLiteral("2004.001"));
    AddStep(QStringLiteral("2014.007"));
    FillMissingSteps();

    data->OpenDatabase();

    EXPECT_EQ(ran, (QStringList{"2004.001", "2014.007"}));
    EXPECT_EQ(Setting(QStringLiteral("database-version")), UpgradeStepVersions().last());
    EXPECT_EQ(company->Db()
                  .ExecuteScalar(QStringLiteral("SELECT ENDED FROM PROJECTS WHERE CODE = 'P1'"))
                  .toString(),
              DateToIsoText(EmptyDate));
    EXPECT_EQ(company->Db()
                  .ExecuteScalar(QStringLiteral("SELECT ENDED FROM PROJECTS WHERE CODE = 'P2'"))
                  .toString(),
              QStringLiteral("2013-12-31"));
    // One archive serves the whole run, however many steps it has.
    EXPECT_EQ(BackupFiles(company->Folder()).size(), 1);
}

TEST_F(DataTest, FailedStepLeavesTheVersionAndTheDatabaseOfTheLastFinishedStep)
{
    SetStoredVersion(QStringLiteral("2014.005"));
    AddStep(QStringLiteral("2014.006"),
            QStringLiteral("CREATE TABLE STEP6 (ID INTEGER);\nINSERT INTO STEP6 VALUES (6);"));
    // The third statement fails after the first two have succeeded. That STEP7 is missing
    // afterwards shows that the step is undone as a whole, its CREATE TABLE included.
    AddStep(QStringLiteral("2014.007"), QStringLiteral("CREATE TABLE STEP7 (ID INTEGER);\nINSERT INTO STEP7 "
                                                       "VALUES (7);\nINSERT INTO NOSUCHTABLE VALUES (1);"));

    int opened = 0;
    const QMetaObject::Connection heard =
        QObject::connect(&CompanyEvents(), &TCompanyEvents::CompanyOpened, [&opened] { ++opened; });
    EXPECT_THROW(data->OpenDatabase(), EDatabaseError);
    EXPECT_EQ(opened, 0);

    // The failed step is in the list as well: ran tells which steps were started, and the stored
    // version tells which were finished.
    EXPECT_EQ(ran, (QStringList{"2014.006", "2014.007"}));
    // The version is stored step by step, so the finished 2014.006 keeps its stamp and its table
    // when the next step fails.
    EXPECT_EQ(Setting(QStringLiteral("database-version")), QStringLiteral("2014.006"));
    EXPECT_TRUE(company->Db().TableExists(QStringLiteral("STEP6")));
    EXPECT_FALSE(company->Db().TableExists(QStringLiteral("STEP7")));
    EXPECT_FALSE(data->UpgradeMarkerHeld());
    // The session is closed first, so that the next check sees whether an exclusive lock has
    // outlived the failed upgrade.
    data->SetSessionActive(false);
    EXPECT_FALSE(IsLockedExclusive(company->Folder()));

    // The next open runs the failed step again from its start.
    ran.clear();
    // The new script takes the place of the failing one under the same version. Its CREATE TABLE
    // would fail if the first attempt had left STEP7 behind.
    AddStep(QStringLiteral("2014.007"), QStringLiteral("CREATE TABLE STEP7 (ID INTEGER);"));
    data->OpenDatabase();
    // 2014.006 is not repeated, since its version was stored before the failure.
    EXPECT_EQ(ran, QStringList{QStringLiteral("2014.007")});
    EXPECT_EQ(Setting(QStringLiteral("database-version")), UpgradeStepVersions().last());
    // Windows kept open hear of the company only once it is open.
    EXPECT_EQ(opened, 1);
    // The slot writes to the local counter, so the connection must be cut before the test returns.
    QObject::disconnect(heard);
}

TEST_F(DataTest, ASubStepLetterRunsThatStepAgain)
{
    // With the letter the stored version counts as just below the plain step: 2009.006 runs again,
    // whereas a stored 2009.006 would begin at 2009.007. Step 2009.005 still counts as done.
    SetStoredVersion(QStringLiteral("2009.006a"));
    for (const char* v : {"2009.005", "2009.006", "2009.007"})
        AddStep(QLatin1String(v));
    FillMissingSteps();
    data->OpenDatabase();
    EXPECT_EQ(ran, (QStringList{"2009.006", "2009.007"}));
}

TEST_F(DataTest, CounterOfARunFromTheLastStepOf2007)
{
    SetStoredVersion(QStringLiteral("2007.016"));
    AddStep(QStringLiteral("2007.017"));
    AddStep(QStringLiteral("2008.006"));
    FillMissingSteps();
    data->OpenDatabase();
    ASSERT_FALSE(updateLabels.isEmpty());
    // The total runs from the ordinal of the first step with a banner to the end of the list:
    // 2007.017 has ordinal 18 of 107, which gives 107 - 18 + 1 = 90.
    EXPECT_EQ(updateLabels.first(), QStringLiteral("Processing update:  1 / 90"));
    EXPECT_EQ(ran, (QStringList{"2007.017", "2008.006"}));
}

TEST_F(DataTest, AnotherLockHolderMakesTheOpenRefuse)
{
    // The returned handle owns the lock, which stays in place until other.reset() below.
    auto other = TryLockExclusive(company->Folder());
    ASSERT_TRUE(other);
    try {
        data->OpenDatabase();
        FAIL() << "the open went through";
    } catch (const EEngineError& e) {
        EXPECT_TRUE(IsOpenRefusal(e, QLatin1String(OpenRefusalUpdating)));
        EXPECT_FALSE(IsOpenRefusal(e, QLatin1String(OpenRefusalRemoteUpgrade)));
        // The refusal has the form of an engine error about a table that does not exist, while the
        // real reason goes to the user through messages. Callers tell refusals apart with
        // IsOpenRefusal, so the code and the text are pinned here.
        EXPECT_EQ(e.ErrorCode(), 11010);
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Engine Error # 11010 Table or backup file 'surra_murra' does not exist"));
    }
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Zolbek has detected that another user is currently updating your "
                                         "database. You cannot log in right now. Please try again later")});
    EXPECT_FALSE(data->SessionActive());

    other.reset();
    messages.clear();
    // The same data object opens normally once the lock is gone, so a refusal leaves nothing
    // behind that blocks a later try.
    data->OpenDatabase();
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DataTest, AnotherProgramHoldingTheCompanyMakesTheOpenRefuse)
{
    // The lock has to come from a separate process here, which needs the flock tool; machines
    // without it skip the test.
    const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
    if (flock.isEmpty())
        GTEST_SKIP() << "no flock program";
    QProcess other;
    // flock holds the lock until its command ends, which is when our end of its input closes.
    other.start(flock,
                {QStringLiteral("-o"), QDir(company->Folder()).filePath(QLatin1String(ExclusiveLockFileName)),
                 QStringLiteral("-c"), QStringLiteral("echo locked; read line")});
    // The echo runs only after flock has taken the lock, so its output is the sign that the open
    // below will meet a held company. Opening earlier would be a race.
    ASSERT_TRUE(other.waitForReadyRead(10000));
    try {
        data->OpenDatabase();
        // ADD_FAILURE lets the test go on to end the other process, where FAIL would return at
        // once.
        ADD_FAILURE() << "the open went through";
    } catch (const EEngineError& e) {
        EXPECT_TRUE(IsOpenRefusal(e, QLatin1String(OpenRefusalUpdating)));
    }
    // Closing the input ends the read, and with it flock and its lock. The wait below makes sure
    // of that before the second open, which fails the test by throwing if it is refused.
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(10000));
    data->OpenDatabase();
}

TEST_F(DataTest, UpgradeIsImpossibleWhileAnotherProgramHasTheCompanyOpen)
{
    SetStoredVersion(QStringLiteral("2013.001"));
    AddStep(QStringLiteral("2014.007"));
    FillMissingSteps();
    {
        // The block sets the life of the other program: it has the company open until the closing
        // brace.
        TOtherProgram other(company->Folder());
        ASSERT_EQ(other.Output(), QStringLiteral("open"));
        try {
            data->OpenDatabase();
            FAIL() << "the upgrade went through";
        } catch (const EEngineError& e) {
            EXPECT_TRUE(IsOpenRefusal(e, QLatin1String(OpenRefusalUpdating)));
        }
        // The order matters: the user is first told that an update is needed, and only then does
        // the attempt to get the company alone fail.
        EXPECT_EQ(messages, (QStringList{NeedsUpdating,
                                         QStringLiteral("Updating is impossible because some other user is "
                                                        "using this database")}));
        EXPECT_TRUE(ran.isEmpty());
        EXPECT_TRUE(BackupFiles(company->Folder()).isEmpty());
        // The marker file belongs to an upgrade that has begun;
        // OlderDatabaseRunsTheLaterStepsAfterOneBackup finds it after a run. A refusal at the lock
        // comes before it is written.
        EXPECT_FALSE(
            QFile::exists(data->LocalProgramDataFolder() + QStringLiteral("dontDoDatabaseLogin.txt")));
        EXPECT_EQ(Setting(QStringLiteral("database-version")), QStringLiteral("2013.001"));
        EXPECT_FALSE(data->SessionActive());
        EXPECT_FALSE(data->FolderHeld());
    }
    // Once the other program has ended, the same open upgrades.
    messages.clear();
    data->OpenDatabase();
    EXPECT_EQ(ran, QStringList{QStringLiteral("2014.007")});
    EXPECT_EQ(Setting(QStringLiteral("database-version")), UpgradeStepVersions().last());
}

TEST_F(DataTest, AnOpenCompanyIsHeldSharedSoOtherProgramsMayOpenIt)
{
    data->OpenDatabase();
    EXPECT_TRUE(data->FolderHeld());
    EXPECT_FALSE(data->UpgradeMarkerHeld());
    // The shared hold of the open session is enough to keep an exclusive lock out, and this is
    // what stops an upgrade while somebody works in the company.
    EXPECT_EQ(TryLockExclusive(company->Folder()), nullptr);
    TOtherProgram other(company->Folder());
    EXPECT_EQ(other.Output(), QStringLiteral("open"));
    data->SetSessionActive(false);
    EXPECT_FALSE(data->FolderHeld());
}

TEST_F(DataTest, AnOldVersionWithAStepLackingCodeIsRefusedUnchanged)
{
    SetStoredVersion(QStringLiteral("2012.003"));
    FillMissingSteps();
    // Removing one step after filling all the gaps leaves 2013.005 as the one step without code,
    // which the message must then name.
    UnregisterUpgradeStep(QStringLiteral("2013.005"));
    try {
        data->OpenDatabase();
        FAIL() << "the open went through";
    } catch (const EEngineError& e) {
        EXPECT_TRUE(IsOpenRefusal(e, QLatin1String(OpenRefusalUpdating)));
    }
    // This is the only message: the search for missing code comes before the notice that the
    // database needs updating, and before the backup and the first step.
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "This program cannot update your database: the database structure is older "
                            "than this program can update (update step 2013.005 is not available). Your "
                            "database was not changed.")});
    EXPECT_TRUE(BackupFiles(company->Folder()).isEmpty());
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_FALSE(QFile::exists(data->LocalProgramDataFolder() + QStringLiteral("dontDoDatabaseLogin.txt")));
    EXPECT_EQ(Setting(QStringLiteral("database-version")), QStringLiteral("2012.003"));
    EXPECT_FALSE(data->SessionActive());

    // A step already passed may lack code: only the steps still to run matter.
    SetStoredVersion(QStringLiteral("2013.005"));
    messages.clear();
    data->OpenDatabase();
    EXPECT_EQ(Setting(QStringLiteral("database-version")), UpgradeStepVersions().last());
}

TEST_F(DataTest, OpeningAFolderWithoutADatabaseCreatesNothing)
{
    // EmptyFile both prepares the case and states the expected outcome: after the refusal the file
    // must exist exactly when it did before.
    const struct {
        const char* Name;
        bool EmptyFile;
        const char* Message;
    } cases[] = {
        {"no file", false, "There is no database file"},
        {"zero-byte file", true, "is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir folder;
        const QString file = QDir(folder.path()).filePath(QLatin1String(CompanyDatabaseFileName));
        if (c.EmptyFile)
            WriteBytes(file, QByteArray());
        data->SetDatabaseDirectory(folder.path());
        try {
            data->OpenDatabase();
            FAIL() << "the open went through";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.Message))) << e.Message().toStdString();
        }
        EXPECT_FALSE(data->SessionActive());
        EXPECT_EQ(QFileInfo::exists(file), c.EmptyFile);
        // QFileInfo gives size 0 for a missing file too, so one check serves both cases.
        EXPECT_EQ(QFileInfo(file).size(), 0);
        // A "-wal" file is the write-ahead log of SQLite; finding one would mean that the engine
        // had opened the file before the refusal.
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal")));
    }
}

TEST_F(DataTest, TheUpgradeHoldsTheCompanyForItsWholeRun)
{
    SetStoredVersion(QStringLiteral("2014.006"));
    bool heldDuringStep = false;
    // This step needs a body of its own and so is registered without AddStep; its version is added
    // to the fixture's list by hand.
    registered << QStringLiteral("2014.007");
    RegisterUpgradeStep(QStringLiteral("2014.007"), [&](TUpdateForm& form) {
        // Checks the flag and also tries the lock itself, since the flag alone would not show that
        // others are kept out.
        heldDuringStep = data->UpgradeMarkerHeld() && !TryLockExclusive(company->Folder());
        form.RunScript(QStringLiteral("2014.007"));
    });
    FillMissingSteps();
    data->OpenDatabase();
    EXPECT_TRUE(heldDuringStep);
    // Afterwards the company is held shared, as by any open.
    EXPECT_TRUE(data->FolderHeld());
    EXPECT_FALSE(data->UpgradeMarkerHeld());
}

// The rule goes by the host the session names (tests/books/tServerSessions.cpp has it on a server).
TEST_F(DataTest, ServerDatabases)
{
    // A server database below the current structure is never upgraded from a client.
    data->Session = TSessionSettings{};
    data->Session.RemoteHost = QStringLiteral("server1");
    SetStoredVersion(QStringLiteral("2013.001"));
    AddStep(QStringLiteral("2014.007"));
    data->SetSessionActive(true);
    // Called directly on the active session and not through OpenDatabase, so the host name alone
    // decides and no server is needed. The version stays low and the label turns to "True", with
    // no step run and no message shown.
    data->UpgradeStructure();
    EXPECT_EQ(data->lblRemoteUpgradeException, QStringLiteral("True"));
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DataTest, LastUsedVersion)
{
    // Measured against 2014.088: a newer stamp warns and is kept, an older or empty one is raised
    // to 2014.088 without a warning, and a text that is no version, such as "abc", is left alone
    // in silence.
    const struct {
        const char* Stored;
        bool Warns;
        const char* After;
    } cases[] = {
        {"2015.001", true, "2015.001"},  {"2014.100", true, "2014.100"}, {"2014.050", false, "2014.088"},
        {"2014.088", false, "2014.088"}, {"", false, "2014.088"},        {"abc", false, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        company->Db().Execute(
            QStringLiteral("UPDATE USERSETTINGS SET VALUE = ? WHERE NAME = 'last_used_version'"),
            {QString::fromLatin1(c.Stored)});
        // All cases reopen the same company through the same data object, so messages of the case
        // before would spoil the count.
        messages.clear();
        data->OpenDatabase();
        EXPECT_EQ(Setting(QStringLiteral("last_used_version")), QLatin1String(c.After));
        EXPECT_EQ(messages.size(), c.Warns ? 1 : 0);
        if (c.Warns) {
            EXPECT_TRUE(messages.first().startsWith(
                QStringLiteral("WARNING! Your database has recently been accessed")));
        }
    }
}

TEST_F(DataTest, ProfitAccountsAndTheirLabel)
{
    const int cppa = Setting(QStringLiteral("cppa")).toInt();
    ASSERT_GT(cppa, 1);
    data->OpenDatabase();
    EXPECT_EQ(data->lblWhereWeHoldCPPA, QString::number(cppa));
    EXPECT_EQ(data->CurrentProfitAccountId, cppa);
    EXPECT_EQ(data->CurrentProfitAccountCode,
              company->Db()
                  .ExecuteScalar(QStringLiteral("SELECT CODE FROM ACCOUNTS WHERE ID = ?"), {cppa})
                  .toString());
    EXPECT_GT(data->PreviousProfitAccountId, 1);

    // A setting that is no number must not stop the open. It clears the label and sets the ids to
    // 0, so the values of the first open do not linger.
    company->Db().Execute(QStringLiteral("UPDATE USERSETTINGS SET VALUE = 'abc' WHERE NAME = 'cppa'"));
    data->OpenDatabase();
    EXPECT_EQ(data->lblWhereWeHoldCPPA, QString());
    EXPECT_EQ(data->CurrentProfitAccountId, 0);
    EXPECT_EQ(data->CurrentProfitAccountReportDescId, 0);
}

TEST_F(DataTest, OpenStampsTheLanguageAndOpensTheSharedTables)
{
    data->LanguageFileName = QStringLiteral("english.dat");
    data->lblAreAllFormsCreated = QStringLiteral("True");
    TTable users(&company->Db(), QStringLiteral("USERS"));
    data->LoginUsersTable = &users;
    data->OpenDatabase();

    // The setting named majorversion holds the name of the language file, not a version number.
    EXPECT_EQ(Setting(QStringLiteral("majorversion")), QStringLiteral("english.dat"));
    EXPECT_TRUE(users.Active());
    EXPECT_DOUBLE_EQ(data->DefaultDeadline, 14);
    EXPECT_DOUBLE_EQ(data->DefaultRounding, 0);
    // The element type is spelled out so that pointers to different classes derived from TDataSet
    // can stand in one list.
    for (TDataSet* ds : std::initializer_list<TDataSet*>{
             data->tblAccounts, data->tblEntriesMain, data->tblEntries, data->tblCustomers,
             data->queTaxAccounts, data->tblProjects, data->tblGroupsItems, data->tblVaria, data->tblTemp})
        EXPECT_TRUE(ds->Active()) << ds->Name().toStdString();

    // The filters and orders of the catalogue reach the database layer.
    data->tblDivisions->First();
    // The row with ID 1 is hidden from the divisions, while the customers table below does find
    // its row 1, so such a filter is particular to a table.
    EXPECT_FALSE(data->tblDivisions->Locate(QStringLiteral("ID"), 1));
    EXPECT_TRUE(data->tblCustomers->Locate(QStringLiteral("AutoInc"), 1));
    data->queTaxAccounts->First();
    EXPECT_NE(data->queTaxAccounts->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    EXPECT_NE(data->FindDataSource(QStringLiteral("srcAccounts")), nullptr);

    data->tblMemMain->Open();
    // Opening the data set is what creates its table, and it does so in the shared memory database
    // and not in the company file.
    EXPECT_TRUE(TDatabase::MemoryDatabase()->TableExists(QStringLiteral("memory.FOR_BANKCOMDETAILS")));
    EXPECT_EQ(data->tblMemMain->FieldByName(QStringLiteral("ACCOUNTNR"))->Size(), 34);
    data->tblMemMain->Close();

    data->CloseTables();
    EXPECT_FALSE(data->tblAccounts->Active());
    EXPECT_FALSE(data->tblCustomers->Active());
}

// Pins the list of steps and the two numbers derived from a version text: the comparable number
// that orders the steps, and the ordinal that feeds the "Processing update" counter. A new step at
// the end changes the size, the last entry and the totals the upgrade tests expect.
TEST(UpgradeSteps, VersionList)
{
    const QStringList& list = UpgradeStepVersions();
    EXPECT_EQ(list.size(), 145);
    EXPECT_EQ(list.first(), QStringLiteral("2004.001"));
    EXPECT_EQ(list.last(), QStringLiteral("2014.020"));
    // The step is left out of the list but still has a place in the ordinals, which is why a full
    // run from 2009.011 ends at 66 / 67.
    EXPECT_FALSE(list.contains(QStringLiteral("2013.014")));
    // Strictly ascending, so the list has no duplicates either.
    for (int i = 1; i < list.size(); ++i)
        EXPECT_LT(UpgradeVersionNumber(list[i - 1]), UpgradeVersionNumber(list[i]));
    // 0 marks a step without a banner, which does not count in the progress text.
    EXPECT_EQ(UpgradeStepOrdinal(QStringLiteral("2006.014")), 0);
    EXPECT_EQ(UpgradeStepOrdinal(QStringLiteral("2007.017")), 18);
    EXPECT_EQ(UpgradeStepOrdinal(QStringLiteral("2008.006")), 0);
    EXPECT_EQ(UpgradeStepOrdinal(QStringLiteral("2009.007")), 37);
    EXPECT_EQ(UpgradeStepOrdinal(QStringLiteral("2014.007")), 94);
    EXPECT_EQ(UpgradeStepOrdinal(QStringLiteral("2014.008")), 95);
    EXPECT_EQ(UpgradeStepOrdinal(QStringLiteral("2014.009")), 96);
    EXPECT_EQ(UpgradeStepOrdinal(QStringLiteral("2014.010")), 97);
    EXPECT_EQ(UpgradeStepOrdinal(QStringLiteral("2014.011")), 98);
    EXPECT_EQ(UpgradeStepOrdinal(QStringLiteral("2014.013")), 100);
    EXPECT_EQ(UpgradeStepOrdinal(QStringLiteral("2014.014")), 101);
    EXPECT_EQ(UpgradeStepOrdinal(QStringLiteral("2014.015")), 102);
    EXPECT_EQ(UpgradeStepOrdinal(QStringLiteral("2014.016")), 103);
    EXPECT_EQ(UpgradeStepOrdinal(QStringLiteral("2014.017")), 104);
    EXPECT_EQ(UpgradeStepOrdinal(QStringLiteral("2014.018")), 105);
    EXPECT_EQ(UpgradeStepOrdinal(QStringLiteral("2014.019")), 106);
    EXPECT_EQ(UpgradeStepOrdinal(QStringLiteral("2014.020")), 107);
    EXPECT_EQ(UpgradeVersionNumber(QString()), 0);
    // The year times 1000 plus the step: 2014 * 1000 + 7 = 2014007. An empty text gives 0, below
    // every step, but a text that is no version throws.
    EXPECT_EQ(UpgradeVersionNumber(QStringLiteral("2014.007")), 2014007);
    EXPECT_THROW(UpgradeVersionNumber(QStringLiteral("new")), EConvertError);
}
