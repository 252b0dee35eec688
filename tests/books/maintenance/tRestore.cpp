// Restoring a company folder: an archive is checked whole before anything changes, the new folder
// takes the company's place in one step, and a restore killed at any moment leaves the old company
// or the new one, whole.
#include "maintenance/uBackup.h"
#include "maintenance/uRestore.h"

#include "app/uAddCompany.h"
#include "app/uCompanyList.h"

#include "platform/db/uDatabase.h"
#include "platform/zip/uZip.h"
#include "tests/books/maintenance/tBackupFixture.h"
#include "tests/support/tChildTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <csignal>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

// A stored (uncompressed) archive written byte by byte, so a test can hold entries our writer never
// makes: folders in names, links, devices, wrong CRCs.
struct TRestoreRawEntry {
    // Entry name written raw into both headers, so "../x.dat" or "sub/x.dat" reaches the reader
    // exactly as given.
    QByteArray Name;
    QByteArray Data;
    // File type and permission bits as in a Unix st_mode, in octal. The default 0100644 is a
    // regular file; the refusal cases use 0120777 for a symbolic link and 0020644 for a character
    // device.
    quint32 UnixMode = 0100644;
    bool WrongCrc = false;
};

// Builds the archive in one pass: each entry's local header and data go to out while its central
// directory record gathers in dir. The directory and the end record are appended after the last
// entry. No name or mode is checked here, since the bad ones are the point.
QByteArray RestoreStoredArchive(const QList<TRestoreRawEntry>& entries)
{
    QByteArray out, dir;
    // ZIP numbers are little-endian, low byte first, and u32 is two u16 calls with the low half
    // first. 0x00210000 thus comes out as the bytes 00 00 21 00.
    const auto u16 = [](QByteArray& b, quint32 v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    const auto u32 = [&](QByteArray& b, quint32 v) { u16(b, v & 0xFFFF), u16(b, v >> 16); };
    for (const TRestoreRawEntry& e : entries) {
        quint32 crc =
            quint32(crc32(0, reinterpret_cast<const Bytef*>(e.Data.constData()), uInt(e.Data.size())));
        // One flipped bit goes into the local header and the directory alike, so the two agree
        // with each other and only a CRC computed over the data shows the mismatch.
        if (e.WrongCrc)
            crc ^= 1;
        // Taken before the signature is appended, because the directory must point at the start of
        // the local header.
        const quint32 offset = quint32(out.size());
        out += "PK\x03\x04";
        // Version needed 2.0, flag 0x800 for UTF-8 names, method 0 (stored). The time and date are
        // written as one number: time 0 in the low half, and 0x0021 in the high half, which is 1
        // January 1980.
        u16(out, 20), u16(out, 0x800), u16(out, 0), u32(out, 0x00210000), u32(out, crc);
        // Compressed and uncompressed size are the same number, as stored data is not packed.
        u32(out, quint32(e.Data.size())), u32(out, quint32(e.Data.size()));
        u16(out, quint32(e.Name.size())), u16(out, 0);
        out += e.Name + e.Data;
        dir += "PK\x01\x02";
        // The high byte 3 of 0x0314 says the entry was made on Unix. That is what gives the mode
        // in the external attributes below its meaning; without it a reader may ignore the link
        // and device types.
        u16(dir, 0x0314), u16(dir, 20), u16(dir, 0x800), u16(dir, 0), u32(dir, 0x00210000), u32(dir, crc);
        u32(dir, quint32(e.Data.size())), u32(dir, quint32(e.Data.size()));
        u16(dir, quint32(e.Name.size())), u16(dir, 0), u16(dir, 0), u16(dir, 0), u16(dir, 0);
        // The Unix mode sits in the upper 16 bits of the external attributes: 0120777 is 0xA1FF,
        // written as 0xA1FF0000.
        u32(dir, e.UnixMode << 16), u32(dir, offset);
        dir += e.Name;
    }
    // Must be read before dir is appended, since the end record gives the directory's start and
    // not its end.
    const quint32 dirStart = quint32(out.size());
    out += dir;
    out += "PK\x05\x06";
    u16(out, 0), u16(out, 0), u16(out, quint32(entries.size())), u16(out, quint32(entries.size()));
    u32(out, quint32(dir.size())), u32(out, dirStart), u16(out, 0);
    return out;
}

// A file that cannot be opened reads as empty, the same as a file with no bytes.
QByteArray RestoreReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it. A failed open ends only this function, and the
// calling test goes on with the failure recorded. The file is closed, and so flushed, on return.
void RestoreWriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// Hidden names are included so that staging folders and markers beginning with a dot show up. The
// order by name lets two listings be compared with ==.
QStringList RestoreListing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives each test a company whose probe is "old" and an archive of another whose probe is "new",
// so one read of the probe tells which of the two stands in a folder.
class RestoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Company = MakeProbeCompany(Dir.path(), QStringLiteral("old"));
        RestoreWriteAll(QDir(Company).filePath("notes.txt"), "kept");
        // The archive holds no logo, so this file tells replaced kinds, which must go, from the
        // folder's own files such as notes.txt, which must stay.
        RestoreWriteAll(QDir(Company).filePath("ilogo.jpg"), "old logo");
        const QString source = MakeProbeCompany(Dir.path(), QStringLiteral("new"), "Source");
        RestoreWriteAll(QDir(source).filePath("layout.rtm"), "layout");
        RestoreWriteAll(QDir(source).filePath("settings.ini"), "ini");
        TBackupContents contents;
        contents.CompanyFolder = source;
        contents.Masks = QLatin1String(ManualBackupMasks);
        Archive = Dir.filePath("backup.zip");
        WriteBackupArchive(contents, Archive);
        // With the source gone, whatever a restore brings in can only come from the archive, and
        // the source does not appear in listings of Dir.
        QDir(source).removeRecursively();
        // The lambda runs at once and returns the bytes themselves, because the temporary folder
        // is deleted when it ends. The hand-made archives use these bytes as their sound
        // company.db.
        NewDatabase = [&] {
            QTemporaryDir unpacked;
            TZipReader(Archive).ExtractEntry("company.db", unpacked.filePath("company.db"));
            return RestoreReadAll(unpacked.filePath("company.db"));
        }();
    }
    void TearDown() override
    {
        // The hook and the exchange switch are set through free functions and outlast the fixture,
        // so they are put back here. TearDown also runs after a failed ASSERT in the test.
        SetRestoreStepHookForTests({});
        UseRenameExchangeForTests(true);
    }
    QTemporaryDir Dir;
    QString Company;
    QString Archive;
    QByteArray NewDatabase;
};

TEST_F(RestoreTest, NewFolderTakesThePlaceAndTheOldStaysBesideDated)
{
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "one-step exchange" : "two renames");
        UseRenameExchangeForTests(exchange);
        // Each pass has its own company, A then B, so the second does not meet the copy kept by
        // the first.
        const QString company = MakeProbeCompany(Dir.path(), QStringLiteral("old"), exchange ? "A" : "B");
        RestoreWriteAll(QDir(company).filePath("notes.txt"), "kept");
        RestoreWriteAll(QDir(company).filePath("ilogo.jpg"), "old logo");
        QString kept;
        ASSERT_EQ(RestoreCompanyFolder(Archive, company, &kept).Refusal, TRestoreRefusal::None);
        EXPECT_EQ(ReadProbe(company), "new");
        // The archive's files come in, ".ini" entries stay in the archive; the folder's own files that
        // the backup does not replace stay; the replaced kinds go.
        const QStringList listing = RestoreListing(company);
        EXPECT_TRUE(listing.contains("layout.rtm"));
        EXPECT_FALSE(listing.contains("settings.ini"));
        EXPECT_EQ(RestoreReadAll(QDir(company).filePath("notes.txt")), "kept");
        EXPECT_FALSE(listing.contains("ilogo.jpg"));
        EXPECT_FALSE(listing.contains(".restore-new"));
        // The kept path must still open as a company, not merely exist.
        EXPECT_EQ(ReadProbe(kept), "old");
        EXPECT_TRUE(
            QFileInfo(kept).fileName().startsWith(QFileInfo(company).fileName() + " before restore "));
        for (const QString& name : RestoreListing(Dir.path())) {
            EXPECT_FALSE(name.startsWith('.')) << name.toStdString(); // no staging folder, no marker
        }
    }
}

// Restores of one company keep only the last copy of the old company beside it: the copies earlier
// restores kept, and one a crash left half removed, go; another company's copies and folders of other
// names stay.
TEST_F(RestoreTest, OnlyTheLastCopyOfTheOldCompanyIsKept)
{
    const QDir dir(Dir.path());
    // Names of copies as restores leave them: a dated one, a second one with the same time, and a
    // hidden one whose removal was under way. They count as copies of the fixture's company only
    // while its folder is called Firma.
    const QStringList earlier = {"Firma before restore 2020-01-01 101010",
                                 "Firma before restore 2020-01-01 101010 (2)",
                                 ".Firma before restore 2020-01-02 101010.removing"};
    // Near misses: Firma2 shares only the first letters, and the other has the right beginning but
    // no date after it.
    const QStringList others = {"Firma2 before restore 2020-01-01 101010", "Firma before restore notes"};
    for (const QString& name : earlier + others) {
        ASSERT_TRUE(dir.mkpath(name));
        // Plain text, not a database, so the earlier copies have to be removed without being
        // opened as companies.
        RestoreWriteAll(dir.filePath(name + "/company.db"), "an old copy");
    }
    QString first, second;
    ASSERT_EQ(RestoreCompanyFolder(Archive, Company, &first).Refusal, TRestoreRefusal::None);
    // Searches for the phrase anywhere in the name, so the hidden ".removing" folder is counted
    // too if it is left.
    const auto copies = [&] {
        QStringList out;
        for (const QString& name : RestoreListing(Dir.path()))
            if (name.contains(" before restore ") && !others.contains(name))
                out << name;
        return out;
    };
    EXPECT_EQ(copies(), QStringList{QFileInfo(first).fileName()});
    EXPECT_EQ(ReadProbe(first), "old");
    ASSERT_EQ(RestoreCompanyFolder(Archive, Company, &second).Refusal, TRestoreRefusal::None);
    // Both restores can fall within the same second, and the names must differ even then.
    EXPECT_NE(second, first);
    EXPECT_EQ(copies(), QStringList{QFileInfo(second).fileName()});
    // The second restore replaced a company that was already restored, so its copy reads "new";
    // the copy reading "old" went with the first.
    EXPECT_EQ(ReadProbe(second), "new");
    for (const QString& name : others)
        EXPECT_EQ(RestoreReadAll(dir.filePath(name + "/company.db")), "an old copy") << name.toStdString();
}

TEST_F(RestoreTest, RefusedArchivesLeaveTheCompanyUnchanged)
{
    QByteArray whole = RestoreReadAll(Archive);
    TTempCompany newer;
    newer.Db().Execute("UPDATE USERSETTINGS SET VALUE = '2099.001' WHERE NAME = 'database-version'");
    // The database is still open, and its latest changes may sit in the write-ahead log. The
    // checkpoint moves them into company.db, so reading that one file gets the changed version.
    newer.Db().ExecuteRows("PRAGMA wal_checkpoint(TRUNCATE)");
    const QByteArray newerDb = RestoreReadAll(QDir(newer.Folder()).filePath("company.db"));
    TTempCompany noSettings;
    noSettings.Db().Execute("DROP TABLE USERSETTINGS");
    noSettings.Db().ExecuteRows("PRAGMA wal_checkpoint(TRUNCATE)");
    const QByteArray noSettingsDb = RestoreReadAll(QDir(noSettings.Folder()).filePath("company.db"));

    // Entry cases carry a sound company.db beside the bad entry, so the refusal can only come from
    // that entry. The text case begins like an SQLite header but has "?" where the header has a
    // zero byte, so comparing just the visible words would let it through.
    const struct TCase {
        const char* What;
        QByteArray Bytes;
        TRestoreRefusal Refusal;
    } cases[] = {
        {"truncated", whole.left(whole.size() / 2), TRestoreRefusal::NotAnArchive},
        {"not a zip", "plain text", TRestoreRefusal::NotAnArchive},
        {"bad CRC", RestoreStoredArchive({{"company.db", NewDatabase, 0100644, true}}),
         TRestoreRefusal::NotAnArchive},
        {"no company.db", RestoreStoredArchive({{"notes.txt", "x"}}), TRestoreRefusal::NoDatabase},
        {"parent folder", RestoreStoredArchive({{"company.db", NewDatabase}, {"../x.dat", "x"}}),
         TRestoreRefusal::UnsafeEntry},
        {"folder part", RestoreStoredArchive({{"company.db", NewDatabase}, {"sub/x.dat", "x"}}),
         TRestoreRefusal::UnsafeEntry},
        {"link", RestoreStoredArchive({{"company.db", NewDatabase}, {"notes.txt", "/etc/passwd", 0120777}}),
         TRestoreRefusal::UnsafeEntry},
        {"device", RestoreStoredArchive({{"company.db", NewDatabase}, {"dev.dat", "", 0020644}}),
         TRestoreRefusal::UnsafeEntry},
        {"text as company.db", RestoreStoredArchive({{"company.db", "SQLite format 3? no, just text"}}),
         TRestoreRefusal::NotACompany},
        {"no settings table", RestoreStoredArchive({{"company.db", noSettingsDb}}),
         TRestoreRefusal::NotACompany},
        {"newer version", RestoreStoredArchive({{"company.db", newerDb}}), TRestoreRefusal::NewerVersion},
    };
    const QByteArray before = RestoreReadAll(QDir(Company).filePath("company.db"));
    // Made before the parent folder is listed below; otherwise the folder for the cases would
    // itself look like a change.
    QDir().mkpath(Dir.filePath("cases"));
    // A private folder holding the demo entry, for the restores as a new company.
    QTemporaryDir privateFolder;
    QDir().mkpath(privateFolder.filePath("data"));
    const QString list = privateFolder.filePath("databases.lst");
    WriteCompanyList(list, {DefaultCompanyEntry()});
    const QByteArray listBefore = RestoreReadAll(list);
    const QStringList listing = RestoreListing(Company), parent = RestoreListing(Dir.path());
    for (const TCase& c : cases) {
        QDir().mkpath(Dir.filePath("cases"));
        const QString path = Dir.filePath("cases/case.zip");
        RestoreWriteAll(path, c.Bytes);
        const TRestoreCheck check = RestoreCompanyFolder(path, Company);
        EXPECT_EQ(check.Refusal, c.Refusal) << c.What << ": " << check.Detail.toStdString();
        EXPECT_FALSE(RestoreRefusalText(check.Refusal).isEmpty()) << c.What;
        // The check alone must give the same answer as the full restore.
        EXPECT_EQ(CheckBackupArchive(path).Refusal, c.Refusal) << c.What;
        EXPECT_EQ(RestoreReadAll(QDir(Company).filePath("company.db")), before) << c.What;
        EXPECT_EQ(RestoreListing(Company), listing) << c.What;
        EXPECT_EQ(RestoreListing(Dir.path()), parent) << c.What;
        // Restored as a new company, refused alike: no folder made, nothing listed.
        EXPECT_EQ(
            RestoreAsNewCompany(path, privateFolder.path(), QStringLiteral("Restored"), QStringLiteral("EE"))
                .Refusal,
            c.Refusal)
            << c.What;
        EXPECT_EQ(RestoreListing(privateFolder.filePath("data")), QStringList{}) << c.What;
        EXPECT_EQ(RestoreReadAll(list), listBefore) << c.What;
        QFile::remove(path);
    }
    EXPECT_EQ(ReadProbe(Company), "old");
    EXPECT_EQ(CheckBackupArchive(Archive).Refusal, TRestoreRefusal::None);
    // The sound archive restores as a new company beside the rest, listed under its name.
    TAddedCompany added;
    // Run after the refusals with the same folder and list, this shows that the empty data folder
    // and unchanged list above came from the refusals and not from a call that never adds
    // anything.
    EXPECT_EQ(RestoreAsNewCompany(Archive, privateFolder.path(), QStringLiteral("Restored"),
                                  QStringLiteral("EE"), &added)
                  .Refusal,
              TRestoreRefusal::None);
    EXPECT_EQ(ReadProbe(added.FolderPath), "new");
    EXPECT_EQ(RestoreListing(privateFolder.filePath("data")), QStringList{added.FolderName});
    EXPECT_NE(RestoreReadAll(list), listBefore);
}

// The child of the kill tests: restores and is killed at a step or after a delay.
//   ZOLBEK_RESTORE_KILL = archive \n company folder \n step (0: none) \n exchange (1/0) \n delay in µs (0:
//   none)
TEST(RestoreKillChild, Run)
{
    const QStringList args = qEnvironmentVariable("ZOLBEK_RESTORE_KILL").split('\n');
    // An unset variable splits into one empty string, so in an ordinary run of all tests the size
    // is 1 and the child skips itself.
    if (args.size() != 5)
        GTEST_SKIP() << "run by RestoreTest.KilledAtEveryStepAndAtRandomMomentsLeavesOldOrNew";
    const int step = args[2].toInt();
    UseRenameExchangeForTests(args[3] == "1");
    // SIGKILL cannot be caught, so no destructor or cleanup runs and the disk stays as it was at
    // that step.
    SetRestoreStepHookForTests([step](int at) {
        if (at == step)
            ::kill(::getpid(), SIGKILL);
    });
    // The thread races the restore. If the restore ends first the process exits normally, which is
    // why the parent demands a crash only for runs with a step.
    if (const int delay = args[4].toInt(); delay > 0)
        std::thread([delay] {
            ::usleep(useconds_t(delay));
            ::kill(::getpid(), SIGKILL);
        }).detach();
    RestoreCompanyFolder(args[0], args[1]);
}

TEST_F(RestoreTest, KilledAtEveryStepAndAtRandomMomentsLeavesOldOrNew)
{
    // A fixed seed, so the delays do not change from run to run.
    std::mt19937 random(97);
    struct TRun {
        int Step;
        int Delay;
    };
    QList<TRun> runs;
    for (int step = 1; step <= 8; ++step)
        runs.append({step, 0});
    for (int i = 0; i < 12; ++i)
        runs.append({0, int(std::uniform_int_distribution<int>(1, 60000)(random))});
    int n = 0, sawNew = 0, sawOld = 0;
    // 8 steps and 12 delays, each with both ways of exchange, make 40 runs on companies K1 to K40.
    for (const bool exchange : {true, false})
        for (const TRun& run : runs) {
            const QString company =
                MakeProbeCompany(Dir.path(), QStringLiteral("old"), QStringLiteral("K%1").arg(++n));
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("ZOLBEK_RESTORE_KILL", QStringList{Archive, company, QString::number(run.Step),
                                                          exchange ? "1" : "0", QString::number(run.Delay)}
                                                  .join('\n'));
            StartChildTest(child, QStringLiteral("RestoreKillChild.Run"), env);
            ASSERT_TRUE(child.waitForFinished(60000));
            const std::string trace = (exchange ? "exchange step " : "renames step ") +
                                      std::to_string(run.Step) + " delay " + std::to_string(run.Delay);
            if (run.Step > 0) {
                // A normal exit here would mean the step was never reached, and the run would
                // prove nothing.
                EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << trace;
            }
            // Must come before the probe is read: it settles what the killed restore left, and the
            // checks below hold for the state after it.
            FinishInterruptedRestore(company);
            const QString probe = ReadProbe(company);
            EXPECT_TRUE(probe == "old" || probe == "new") << trace << ": " << probe.toStdString();
            if (run.Step > 0) {
                // The outcome turns between steps 5 and 6: killed at 1 to 5 the old company
                // stands, at 6 to 8 the new one, with either way of exchange.
                EXPECT_EQ(probe, run.Step <= 5 ? "old" : "new") << trace;
            }
            (probe == "new" ? sawNew : sawOld)++;
            EXPECT_FALSE(QFileInfo::exists(QDir(company).filePath(".restore-new"))) << trace;
            for (const QString& name : RestoreListing(Dir.path())) {
                EXPECT_FALSE(name.startsWith('.')) << trace << ": " << name.toStdString();
            }
        }
    // Both outcomes must have occurred. The step runs alone give 10 old and 6 new, whatever the
    // random delays hit.
    EXPECT_GT(sawNew, 0);
    EXPECT_GT(sawOld, 0);
}

} // namespace
