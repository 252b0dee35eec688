// Backup archives on both engines: a consistent copy beside a writer, the record written with the
// archive or not at all, the backup on exit's due dates and rotation.
#include "maintenance/uBackup.h"
#include "maintenance/uRestore.h"

#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/zip/uZip.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/uCompanyFixture.h"
#include "tests/books/maintenance/tBackupFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <thread>

namespace {

// Stored dates in these tests are written day first, such as "05.05.2024", so they are parsed and
// printed with the Estonian country settings, not those of the machine running the tests.
TFormatSettings BackupTestSettings()
{
    TFormatSettings settings;
    CountryFormatSettings(QStringLiteral("EE"), settings);
    return settings;
}

int CountLogRows(TDatabase& db)
{
    return db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM LOG")).toInt();
}

// The rows of a table in the archive's "company.db".
int ArchivedRows(const QString& archive, const QString& sql)
{
    // The entry is unpacked into a scratch folder of its own, so opening the copy as a database
    // cannot leave side files next to the archive under test.
    QTemporaryDir dir;
    TZipReader(archive).ExtractEntry(QLatin1String(ArchiveDatabaseEntry), dir.filePath("company.db"));
    TDatabase db;
    db.Open(dir.filePath("company.db"), false);
    // Checked with EXPECT, so a damaged copy fails the test while the row count is still returned
    // to the caller.
    EXPECT_TRUE(db.IntegrityProblems().isEmpty());
    const int n = db.ExecuteScalar(sql).toInt();
    db.Close();
    return n;
}

// Hidden files are listed too, so a leftover scratch file with a leading dot would also fail a
// comparison. The order is by name, and a folder without files gives an empty list.
QStringList BackupFilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Each test of this fixture runs once per engine. The tests branch on GetParam() only where a
// company folder holds files that a server company does not.
class BackupTest : public EngineCompanyTest {
protected:
    // Fills in one source only: the open connection for a server company or the folder path for a
    // file company. The server pointer is borrowed from the fixture, so the result must not
    // outlive its connection.
    TBackupContents Contents()
    {
        TBackupContents contents;
        if (GetParam() == TCompanyEngine::Server)
            contents.Server = &Db();
        else
            contents.CompanyFolder = Db().Directory();
        contents.Masks = QLatin1String(ManualBackupMasks);
        return contents;
    }
    // Receives the archives. Tests compare its whole file list, so anything else written straight
    // into it would break those checks.
    QTemporaryDir Out;
};

TEST_P(BackupTest, ArchiveHoldsExactlyTheCommittedRowsBesideAWriterAndRestoresIntoAFolder)
{
    Db().Execute(QStringLiteral("INSERT INTO COMMENTS (COMMENT) VALUES ('committed')"));
    // The expected number is read from the table, not assumed to be 1, so rows the company already
    // had do not matter.
    const int committed = Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM COMMENTS")).toInt();
    if (GetParam() == TCompanyEngine::File) {
        // The temporary QFile creates an empty file and closes it at the end of the statement. It
        // stands for a non-database file that the backup masks must pick up.
        QFile(QDir(Db().Directory()).filePath("layout.rtm")).open(QIODevice::WriteOnly);
        // The committed row is still in the write-ahead log, not in the database file.
        EXPECT_GT(QFileInfo(Db().Directory() + "/company.db-wal").size(), 0);
    }
    // A second connection keeps a transaction open with an uncommitted row. The rollback has to
    // stay after WriteBackupArchive: if it came earlier, there would be no writer for the copy to
    // run beside.
    TDatabase writer;
    company->Connect(writer);
    writer.StartTransaction();
    writer.ClaimWrites(QStringLiteral("COMMENTS"));
    writer.Execute(QStringLiteral("INSERT INTO COMMENTS (COMMENT) VALUES ('uncommitted')"));

    const QString archive = Out.filePath("copy.zip");
    WriteBackupArchive(Contents(), archive);
    writer.Rollback();

    // The total alone would not settle it: a copy that lost one committed row and gained the
    // uncommitted one has the same count. The second query rules that out by the row's text.
    EXPECT_EQ(ArchivedRows(archive, QStringLiteral("SELECT COUNT(*) FROM COMMENTS")), committed);
    EXPECT_EQ(
        ArchivedRows(archive, QStringLiteral("SELECT COUNT(*) FROM COMMENTS WHERE COMMENT = 'uncommitted'")),
        0);
    EXPECT_EQ(CheckBackupArchive(archive).Refusal, TRestoreRefusal::None)
        << CheckBackupArchive(archive).Detail.toStdString();
    TZipReader zip(archive);
    QStringList names;
    for (const TZipEntry& e : zip.Entries())
        names << e.Name;
    EXPECT_EQ(names.first(), "company.db");
    for (const QString& name : names) {
        // The archived database has to be complete by itself, so neither the write-ahead log and
        // shared memory files nor a lock file may travel with it.
        EXPECT_FALSE(name.contains("-wal") || name.contains("-shm") || name.endsWith(".lck"))
            << name.toStdString();
    }
    if (GetParam() == TCompanyEngine::File) {
        EXPECT_TRUE(names.contains("layout.rtm"));
    }
    // Qt reports the current user's rights next to the owner's, so the User bits are masked out
    // first. What remains must be exactly owner read and write, with nothing for group or others.
    EXPECT_EQ(QFileInfo(archive).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(BackupFilesIn(Out.path()), QStringList{"copy.zip"}); // no scratch left beside it

    // Either kind restores into a company folder, and its numbering goes on after the copied rows.
    const QString target = MakeProbeCompany(Out.path(), QStringLiteral("old"));
    // ASSERT, because the lines below open the restored folder and mean nothing if the restore was
    // refused.
    ASSERT_EQ(RestoreCompanyFolder(archive, target).Refusal, TRestoreRefusal::None);
    TDatabase restored;
    restored.OpenCompanyFolder(target, false);
    EXPECT_EQ(restored.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM COMMENTS")).toInt(), committed);
    // Read before the insert; afterwards the maximum would be the new row's own ID and the
    // comparison would fail.
    const int maxId = restored.ExecuteScalar(QStringLiteral("SELECT MAX(ID) FROM COMMENTS")).toInt();
    restored.Execute(QStringLiteral("INSERT INTO COMMENTS (COMMENT) VALUES ('after')"));
    EXPECT_GT(restored.LastInsertId(), maxId);
}

// Moves a simulated failure through the writes of MakeBackup: round 1 fails the first write, round
// 2 the second, and so on until a round has fewer writes than n and succeeds. After each failed
// round the folder, the log and the setting must be as they were before.
TEST_P(BackupTest, EveryFailingWriteLeavesNoArchiveNoLogRowAndNoLastBackup)
{
    SetUserSetting(Db(), QStringLiteral("last-backup"), QStringLiteral("01.01.2014"));
    const int rows = CountLogRows(Db());
    const QString archive = Out.filePath("Books 2014 05 06.zip");
    int n = 1;
    for (;; ++n) {
        // Stops the loop if MakeBackup keeps failing, for instance because a failed round left
        // something behind that blocks the next.
        ASSERT_LT(n, 20);
        TDatabase::FailNthWriteForTests(n);
        try {
            MakeBackup(Db(), Contents(), archive, {"Books 2014 05 06.zip", "host", "anna"}, "06.05.2014");
            break;
        } catch (const EEngineError& e) {
            // Any other engine error would mean the round broke for a reason the test did not
            // arrange.
            ASSERT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
        }
        EXPECT_TRUE(BackupFilesIn(Out.path()).isEmpty()) << n;
        EXPECT_EQ(CountLogRows(Db()), rows) << n;
        EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("last-backup")), "01.01.2014") << n;
    }
    // The round that succeeded did not reach its n-th write, so the countdown is still running. It
    // is switched off before a later write can trip over it.
    TDatabase::FailNthWriteForTests(0);
    // With two writes, rounds 1 and 2 fail and round 3 succeeds, so n ends at 3. A smaller n would
    // mean that one of them was not covered.
    EXPECT_GT(n, 2); // the row and the setting are both writes
    EXPECT_EQ(BackupFilesIn(Out.path()), QStringList{"Books 2014 05 06.zip"});
    EXPECT_EQ(CountLogRows(Db()), rows + 1);
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("last-backup")), "06.05.2014");
}

// The archive path and the name for the log are separate arguments. The first call has a usable
// path and a 201 character log name, the second a good name and an unusable path, so each failure
// has one cause.
TEST_P(BackupTest, FailedArchiveAndTooLongLogNameLeaveNothing)
{
    SetUserSetting(Db(), QStringLiteral("last-backup"), QStringLiteral("01.01.2014"));
    const int rows = CountLogRows(Db());
    // A name the LOG row cannot hold whole is refused before anything is written.
    EXPECT_THROW(
        MakeBackup(Db(), Contents(), Out.filePath("a.zip"), {QString(201, 'n'), "host", "anna"}, "x"),
        EDatabaseError);
    // An archive folder that does not exist: the archive cannot be written.
    EXPECT_THROW(MakeBackup(Db(), Contents(), Out.filePath("missing/a.zip"), {"a.zip", "host", "anna"}, "x"),
                 Exception);
    // Checked once after both calls: neither may leave a file, a row or a changed date.
    EXPECT_TRUE(BackupFilesIn(Out.path()).isEmpty());
    EXPECT_EQ(CountLogRows(Db()), rows);
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("last-backup")), "01.01.2014");
}

INSTANTIATE_TEST_SUITE_P(Engines, BackupTest, ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server),
                         CompanyEngineName);

TEST(BackupRules, ExitBackupDueByStoredDateIntervalAndClock)
{
    const TFormatSettings ee = BackupTestSettings();
    // A TDateTime counts days, with the time of day as the fraction, so a date and a time are
    // simply added. The 10:00 here matters for the rows with a date ahead of the clock.
    const TDateTime now = EncodeDate(2024, 5, 12) + EncodeTime(10, 0, 0, 0);
    // Last and Days are the texts as they stand in the user settings, including unusable ones.
    // Tomorrow's midnight is 14 hours ahead of the clock and is accepted; the one after is 38
    // hours ahead and makes a backup due. From 31.12.2023, 133 days lead to 12 May 2024, which is
    // today, and 134 to tomorrow.
    struct TCase {
        const char* Last;
        const char* Days;
        TExitBackupDue Due;
        // True only where the stored date could not be read and has to be replaced; a date too far
        // ahead makes a backup due without this flag.
        bool Rewrite;
    } cases[] = {
        {"0", "0", TExitBackupDue::WriteDefaults, false},
        {"", "7", TExitBackupDue::WriteDefaults, false},
        {"05.05.2024", "0", TExitBackupDue::Due, false},     // "0" counts as 7: due exactly today
        {"06.05.2024", "0", TExitBackupDue::NotDue, false},  // a day short
        {"06.05.2024", "-3", TExitBackupDue::NotDue, false}, // not a positive number: 7
        {"06.05.2024", "x", TExitBackupDue::NotDue, false},
        {"11.05.2024", "1", TExitBackupDue::Due, false},    // yesterday
        {"12.05.2024", "1", TExitBackupDue::NotDue, false}, // today
        {"13.05.2024", "1", TExitBackupDue::NotDue, false}, // tomorrow: less than a day ahead
        {"14.05.2024", "1", TExitBackupDue::Due, false},    // two days ahead: the clock was wrong
        {"31.12.2023", "133", TExitBackupDue::Due, false},  // counts over month and year ends
        {"31.12.2023", "134", TExitBackupDue::NotDue, false},
        {"not a date", "7", TExitBackupDue::NotDue, true}, // read as today, written back
    };
    for (const TCase& c : cases) {
        const TExitBackupDecision d =
            ExitBackupDue(QString::fromUtf8(c.Last), QString::fromUtf8(c.Days), now, ee);
        EXPECT_EQ(d.Due, c.Due) << c.Last << " / " << c.Days;
        EXPECT_EQ(d.RewriteLastBackup, c.Rewrite) << c.Last;
    }
    // 31 January plus 30 days: 1 March in a leap year, 2 March otherwise.
    for (const auto& [year, day] : {std::pair{2024, 1}, std::pair{2023, 2}}) {
        const QString last = QStringLiteral("31.01.%1").arg(year);
        EXPECT_EQ(ExitBackupDue(last, "30", EncodeDate(year, 3, day), ee).Due, TExitBackupDue::Due) << year;
        // 0.001 of a day is about 86 seconds, so this is just before midnight: the backup falls
        // due as the day begins.
        EXPECT_EQ(ExitBackupDue(last, "30", EncodeDate(year, 3, day) - 0.001, ee).Due, TExitBackupDue::NotDue)
            << year;
    }

    // Ten is the lower limit as well as the default: "3" and "9" are raised to 10, "11" and "25"
    // are taken as they are, and empty or unreadable text gives 10.
    for (const auto& [count, kept] :
         {std::pair{"", 10}, std::pair{"3", 10}, std::pair{"9", 10}, std::pair{"10", 10}, std::pair{"11", 11},
          std::pair{"25", 25}, std::pair{"x", 10}})
        EXPECT_EQ(ExitBackupsKept(QString::fromUtf8(count)), kept) << count;

    // Each character unfit for a file name becomes one space and runs are not merged, hence three
    // spaces before the C. The name carries the date but no time, so two exits on one day give the
    // same name.
    EXPECT_EQ(ExitBackupFileName(QStringLiteral("A/B: \"C\""), now),
              QStringLiteral("A B   C  2024 05 12.zip"));
    // An empty company name leaves the leading space in place. The hour is not padded, the minute
    // is: 9 05.
    EXPECT_EQ(ManualBackupFileName(QString(), EncodeDate(2024, 5, 2) + EncodeTime(9, 5, 0, 0)),
              QStringLiteral(" 02 05 2024 - 9 05.zip"));
    // Both keys are cut to eight characters, and the manual one spends its first on the
    // underscore. That prefix keeps manual rows apart from the exit rows that rotation looks up.
    EXPECT_EQ(ManualBackupKey(QStringLiteral("WORKSTATION")), QStringLiteral("_WORKSTA"));
    EXPECT_EQ(ExitBackupKey(QStringLiteral("WORKSTATION")), QStringLiteral("WORKSTAT"));
}

// Rotation works on LOG rows and files together, so the fixture sets up both: a temporary company
// for the rows and a backup folder for the files.
class RotationTest : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(Folder()); }
    // One level below Dir, so that "../outside.zip" leads to a place the test can watch.
    QString Folder() const { return Dir.filePath("backups"); }
    // Adds a log row and, unless file is false, an empty file of that name. Rows count as older
    // the earlier they are added. Repeating a name gives a second row but still one file.
    void Archive(const QString& name, const QString& computer = "HOST", const QString& user = "anna",
                 bool file = true)
    {
        if (file)
            QFile(QDir(Folder()).filePath(name)).open(QIODevice::WriteOnly);
        Company.Db().Execute(QStringLiteral("INSERT INTO LOG (NAME, COMPUTER, USERNAME) VALUES (?, ?, ?)"),
                             {name, computer, user});
    }
    // Oldest row first, so first() is the oldest backup still on record.
    QStringList Logged(const QString& computer = "HOST", const QString& user = "anna")
    {
        QStringList names;
        for (const auto& row : Company.Db().ExecuteRows(
                 QStringLiteral("SELECT NAME FROM LOG WHERE COMPUTER = ? AND USERNAME = ? ORDER BY ID"),
                 {computer, user}))
            names << row[0].toString();
        return names;
    }
    QTemporaryDir Dir;
    TTempCompany Company;
};

// Starts with 13 rows for HOST and anna. The doubled oldest row and the one for the missing 05 go
// without a file being deleted, then 01 goes with its file. Left are 02 to 04 and 06 to 12, which
// makes ten.
TEST_F(RotationTest, KeepsTheNewestOfThisComputerAndUserOnly)
{
    // The oldest row names the archive that the newest row names too (two backups of one day): the
    // row goes, the archive stays.
    Archive("Firma 12.zip");
    for (int i = 1; i <= 12; ++i)
        Archive(QStringLiteral("Firma %1.zip").arg(i, 2, 10, QLatin1Char('0')));
    // A companion file with the archive's base name, which has to disappear together with the
    // archive.
    QFile(QDir(Folder()).filePath("Firma 01.info")).open(QIODevice::WriteOnly);
    QFile::remove(
        QDir(Folder()).filePath("Firma 05.zip")); // deleted by hand: its row goes, it no longer counts
    Archive("Other.zip", "OTHERPC");
    Archive("Manual.zip--manualy", "_HOST", "_anna");
    const QStringList deleted = RotateExitBackups(Company.Db(), Folder(), "HOST", "anna", 10);
    // The result names only archives removed from disk, not the rows dropped for Firma 05 or for
    // the older Firma 12.
    EXPECT_EQ(deleted, QStringList{"Firma 01.zip"});
    EXPECT_TRUE(QFileInfo::exists(QDir(Folder()).filePath("Firma 12.zip")));
    EXPECT_FALSE(QFileInfo::exists(QDir(Folder()).filePath("Firma 01.info")));
    EXPECT_EQ(Logged().size(), 10);
    EXPECT_EQ(Logged().first(), "Firma 02.zip");
    EXPECT_EQ(Logged("OTHERPC"), QStringList{"Other.zip"});
    EXPECT_EQ(Logged("_HOST", "_anna"), QStringList{"Manual.zip--manualy"});
    EXPECT_TRUE(QFileInfo::exists(QDir(Folder()).filePath("Other.zip")));
}

TEST_F(RotationTest, ANameThatIsNotABareZipOfTheFolderDeletesNothing)
{
    QFile(Dir.filePath("outside.zip")).open(QIODevice::WriteOnly);
    QFile(QDir(Folder()).filePath("notes.txt")).open(QIODevice::WriteOnly);
    // Rows only, without files: QDir::filePath returns an absolute path unchanged, so creating
    // these names would write outside the test folder.
    for (const char* name : {"../outside.zip", "notes.txt", "/etc/passwd.zip", "..", ".zip"})
        Archive(QString::fromUtf8(name), "HOST", "anna", false);
    for (int i = 1; i <= 10; ++i)
        Archive(QStringLiteral("Firma %1.zip").arg(i, 2, 10, QLatin1Char('0')));
    RotateExitBackups(Company.Db(), Folder(), "HOST", "anna", 10);
    EXPECT_TRUE(QFileInfo::exists(Dir.filePath("outside.zip")));
    EXPECT_TRUE(QFileInfo::exists(QDir(Folder()).filePath("notes.txt")));
    // Five odd rows and ten good ones make 15. The log still shrinks to ten while the files those
    // names point at stay.
    EXPECT_EQ(Logged().size(), 10);
    // Either kind of slash disqualifies a name, as does an extension with nothing before it. The
    // extension itself is matched without regard to case, as the ".ZIP" below shows.
    for (const char* name : {"../x.zip", "a/b.zip", "a\\b.zip", "..", ".", "", ".zip", "x.txt"}) {
        EXPECT_FALSE(IsRotatableArchiveName(QString::fromUtf8(name))) << name;
    }
    EXPECT_TRUE(IsRotatableArchiveName(QStringLiteral("Firma 2024 05 12.ZIP")));
}

// The backup on exit from its settings to the rotation, with a fixed clock.
// A company folder that holds its own problem log, backed up with the private folder's one among the
// extra files: one entry of the name, the folder's, which a restore puts back.
TEST(BackupNames, AFolderWithItsOwnProblemLogGivesOneEntryOfTheName)
{
    TTempCompany company;
    QTemporaryDir out;
    // The file is closed when the lambda returns, so its text is on disk before the backup reads
    // it. A failed ASSERT in here leaves only the lambda, not the test.
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(QDir(company.Folder()).filePath("ProblemLog.txt"), "the company's own log");
    ASSERT_TRUE(QDir().mkpath(out.filePath("private")));
    // The two logs differ in text, so the restored file shows which of them went into the archive.
    write(out.filePath("private/ProblemLog.txt"), "the program's log");
    // Exists only in the private folder and shows that the extra files are still added when one of
    // them gives way.
    write(out.filePath("private/Zolbek.elf"), "crash");
    TBackupContents contents;
    contents.CompanyFolder = company.Folder();
    contents.Masks = QLatin1String(ManualBackupMasks);
    contents.ExtraFiles = BackupExtraFiles(out.filePath("private"), company.Folder());
    const QString archive = out.filePath("copy.zip");
    WriteBackupArchive(contents, archive);

    QStringList names;
    TZipReader zip(archive);
    for (const TZipEntry& e : zip.Entries())
        names << e.Name;
    EXPECT_EQ(names.count("ProblemLog.txt"), 1) << names.join(' ').toStdString();
    // Compares the list with its set, so a doubled entry of any other name would be caught as
    // well.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size())
        << names.join(' ').toStdString();
    EXPECT_TRUE(names.contains("Zolbek.elf"));

    const QString target = MakeProbeCompany(out.path(), QStringLiteral("restored"));
    ASSERT_EQ(RestoreCompanyFolder(archive, target).Refusal, TRestoreRefusal::None);
    QFile restored(QDir(target).filePath("ProblemLog.txt"));
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    EXPECT_EQ(restored.readAll(), "the company's own log");
}

TEST(ExitBackup, FirstRunWritesDefaultsThenBacksUpWhenDueAndRefusesWhileAnotherHoldsTheCompany)
{
    TTempCompany company;
    QTemporaryDir out;
    const TFormatSettings ee = BackupTestSettings();
    // Removes whatever the new company came with, so the first run finds none of the three
    // settings.
    for (const char* key : {"last-backup", "backupdays", "backupcount"})
        company.Db().Execute(QStringLiteral("DELETE FROM USERSETTINGS WHERE NAME = ?"),
                             {QString::fromUtf8(key)});
    QStringList handed;
    // The same run is used for all four calls; only its clock and its way of taking the lock
    // change. The last callback stores into handed, which therefore has to outlive it.
    TExitBackupRun run{company.Folder(),
                       out.filePath("private"),
                       out.path(),
                       QStringLiteral("Books"),
                       QStringLiteral("WORKSTATION-1"),
                       QStringLiteral("anna"),
                       EncodeDate(2024, 5, 12) + 0.5,
                       [] { return true; },
                       [&](const QString& path) { handed << path; }};
    EXPECT_EQ(RunExitBackup(company.Db(), run, ee), TExitBackupOutcome::DefaultsWritten);
    // The first run records its own day without making an archive, so the interval counts from 12
    // May: with 7 days the 18th is too early and the 19th is due.
    EXPECT_EQ(GetUserSetting(company.Db(), "last-backup"), "12.05.2024");
    EXPECT_EQ(GetUserSetting(company.Db(), "backupdays"), "7");
    EXPECT_EQ(GetUserSetting(company.Db(), "backupcount"), "10");
    EXPECT_TRUE(BackupFilesIn(out.path()).isEmpty());

    run.Now = EncodeDate(2024, 5, 18) + 0.5;
    EXPECT_EQ(RunExitBackup(company.Db(), run, ee), TExitBackupOutcome::NotDue);

    // Due, but another program has the company open: nothing is written.
    run.Now = EncodeDate(2024, 5, 19) + 0.5;
    // The company is held by a separate process. The test waits for its "open" line, because
    // before that the run could still get the lock.
    QProcess holder;
    holder.start(QStringLiteral(HOLD_COMPANY_PROGRAM), {company.Folder()});
    ASSERT_TRUE(holder.waitForReadyRead(20000));
    ASSERT_EQ(holder.readLine().trimmed(), "open");
    // Declared outside the callback so that a lock it obtains lasts through the whole backup and
    // not just until the callback returns.
    std::unique_ptr<TExclusiveLock> hold;
    run.HoldExclusive = [&] { return (hold = TryLockExclusive(company.Folder())) != nullptr; };
    EXPECT_EQ(RunExitBackup(company.Db(), run, ee), TExitBackupOutcome::Busy);
    EXPECT_TRUE(BackupFilesIn(out.path()).isEmpty());
    // A busy run leaves the date alone, so the backup is still due at the next attempt.
    EXPECT_EQ(GetUserSetting(company.Db(), "last-backup"), "12.05.2024");
    // Closing its input is the signal for the holder to end. Its exit is awaited, since the next
    // run needs the company free.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(20000));

    EXPECT_EQ(RunExitBackup(company.Db(), run, ee), TExitBackupOutcome::Made);
    hold.reset();
    EXPECT_EQ(BackupFilesIn(out.path()), QStringList{"Books 2024 05 19.zip"});
    // Over the four runs the path is handed on once, for the backup that was really made.
    EXPECT_EQ(handed, QStringList{out.filePath("Books 2024 05 19.zip")});
    EXPECT_EQ(GetUserSetting(company.Db(), "last-backup"), "19.05.2024");
    const auto row = company.Db().ExecuteRows("SELECT NAME, COMPUTER, USERNAME FROM LOG");
    // Counts the whole table, so a row left by one of the three earlier runs would show. ASSERT,
    // because row[0] is read next.
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0], (QVariantList{"Books 2024 05 19.zip", "WORKSTAT", "anna"}));
}

} // namespace

namespace {

TEST(LanguageBackup, ArchivesEachLanguageTableWholeUnderItsNameOrNothing)
{
    QTemporaryDir languages, out;
    // A table in use: a committed row still in its write-ahead log goes along.
    TDatabase eesti;
    eesti.Open(languages.filePath("EESTI.db"));
    eesti.ExecuteRows(QStringLiteral("PRAGMA journal_mode=WAL"));
    eesti.Execute(QStringLiteral("CREATE TABLE LANGUAGE (FORM TEXT, ORIGINAL TEXT, TRANSLATED TEXT)"));
    eesti.Execute(QStringLiteral("INSERT INTO LANGUAGE VALUES ('Backup', 'Create', 'Loo')"));
    {
        // The second table is closed again before the backup, so one open and one idle database
        // are covered.
        TDatabase fi;
        fi.Open(languages.filePath("FI.db"));
        fi.Execute(QStringLiteral("CREATE TABLE LANGUAGE (FORM TEXT)"));
        fi.Close();
    }
    QFile(languages.filePath("notes.txt")).open(QIODevice::WriteOnly);

    const TDateTime now = EncodeDate(2014, 5, 6) + EncodeTime(9, 5, 0, 0);
    EXPECT_EQ(LanguageBackupFileName("EE", now), "Languages_EE_2014-05-06_09-05.zip");
    const QString archive = out.filePath(LanguageBackupFileName("EE", now));
    EXPECT_EQ(WriteLanguageBackup(languages.path(), archive), 2);
    TZipReader zip(archive);
    QStringList names;
    for (const TZipEntry& e : zip.Entries())
        names << e.Name;
    // The exact list shows that neither notes.txt nor the side files of the open EESTI.db are
    // taken along.
    EXPECT_EQ(names, (QStringList{"EESTI.db", "FI.db"}));
    QTemporaryDir unpacked;
    zip.ExtractEntry("EESTI.db", unpacked.filePath("EESTI.db"));
    TDatabase copy;
    copy.Open(unpacked.filePath("EESTI.db"), false);
    // The copy is opened without a write-ahead log beside it, so the row must have been brought
    // into the database file itself.
    EXPECT_EQ(copy.ExecuteScalar(QStringLiteral("SELECT TRANSLATED FROM LANGUAGE")).toString(), "Loo");
    copy.Close();
    EXPECT_EQ(QFileInfo(archive).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(BackupFilesIn(out.path()), QStringList{QFileInfo(archive).fileName()});

    // A table that cannot be read: no archive, nothing beside it.
    QFile damaged(languages.filePath("PL.db"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // 4096 letters carry no SQLite header, so this is no database despite its extension. By name
    // it sorts after the two good tables, which must not end up in a partial archive.
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    EXPECT_THROW(WriteLanguageBackup(languages.path(), out.filePath("again.zip")), Exception);
    EXPECT_EQ(BackupFilesIn(out.path()), QStringList{QFileInfo(archive).fileName()});
    // Kept open until here so that both backup attempts run while the table is in use.
    eesti.Close();
}

} // namespace
