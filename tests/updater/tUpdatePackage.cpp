// The updater's start, its archive rules, the publisher's proof, and the installation that a crash
// at any step leaves old or new.
#include "tests/updater/tUpdaterFixture.h"

#include "platform/net/uUpdateSource.h"
#include "platform/os/uInstallFolders.h"
#include "platform/os/uMutex.h"
#include "platform/rtl/uIniFile.h"
#include "updater/uUpdatePackage.h"
#include "updater/uUpdaterSetup.h"

#include <QDir>

namespace {

TEST(UpdaterStart, ArgumentsModesAndFolders)
{
    struct TRow {
        QStringList Args;
        bool Valid, Hidden, OnTop;
    } rows[] = {
        {{"hidden", "https://h/u.zip"}, true, true, false},
        {{"visible", "https://h/u.zip"}, true, false, true},
        {{"Hidden", "https://h/u.zip"}, true, false, false}, // the word is compared as written
        {{"other", "https://h/u.zip"}, true, false, false},
        {{"hidden"}, false, false, false},
        {{}, false, false, false},
        {{"hidden", "https://h/u.zip", "x"}, false, false, false},
    };
    for (const TRow& r : rows) {
        const TUpdaterArguments a = ParseUpdaterArguments(r.Args);
        EXPECT_EQ(a.Valid, r.Valid) << r.Args.join(' ').toStdString();
        if (a.Valid) {
            EXPECT_EQ(a.Hidden(), r.Hidden) << r.Args.join(' ').toStdString();
            EXPECT_EQ(a.PutOnTop(), r.OnTop) << r.Args.join(' ').toStdString();
        }
    }
    EXPECT_EQ(GetOperatingSystem(), -1);
    TUpdateInstallation inst;
    // Even with the old systems' marker file the data folder is the program folder.
    WriteUpdateFile(inst.Program() + QStringLiteral("VistaCompatibility.txt"), "");
    EXPECT_EQ(GetDBFDPath(inst.Program()), inst.Program());
    const TUpdaterPaths p = MakeUpdaterPaths(inst.Program(), inst.Address());
    EXPECT_EQ(p.DataFolder, inst.Program());
    EXPECT_EQ(p.PrivateFolder, inst.Program()); // PrivateFolder=.
    EXPECT_EQ(p.TempArchive, inst.TempArchive());
    EXPECT_EQ(p.ProgramFile, inst.Program() + QStringLiteral("zolbek"));
}

TEST(UpdaterStart, LanguageTextsFallBackToTheBuiltInOnes)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("updater.ini"));
    WriteUpdateFile(ini, "[Lang]\nLBL_CONNECTING=Connecting ...\nBTN_HIDEMSG=\n");
    const TUpdaterTexts texts(ini);
    EXPECT_EQ(texts.Text("LBL_CONNECTING"), QStringLiteral("Connecting ..."));
    EXPECT_EQ(texts.Text("BTN_HIDEMSG"), QStringLiteral("Peida teade"));              // empty value
    EXPECT_EQ(texts.Text("CPT_ZOLBEKMESSAGE"), QStringLiteral("Vrenk Zolbek teade")); // missing key
    EXPECT_EQ(TUpdaterTexts(dir.filePath(QStringLiteral("none.ini"))).Text("BTN_CLOSEMSG"),
              QStringLiteral("Sulge teade"));
}

TEST(UpdateSource, KeysSignaturesAndDigests)
{
    const TUpdateKeys keys;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.zip"));
    WriteUpdateFile(file, "archive bytes");
    const QByteArray signature = keys.Sign("archive bytes");
    const QByteArray key = DecodeUpdatePublicKey(QString::fromLatin1(keys.PublicKey().toBase64()));
    ASSERT_EQ(key, keys.PublicKey());
    EXPECT_TRUE(VerifyUpdateSignature(file, DecodeUpdateSignature(signature), key));
    EXPECT_TRUE(VerifyUpdateSignature(file, DecodeUpdateSignature(signature.toBase64() + "\n"), key));
    EXPECT_FALSE(VerifyUpdateSignature(file, keys.Sign("archive byteS"), key));
    EXPECT_FALSE(VerifyUpdateSignature(file, TUpdateKeys().Sign("archive bytes"), key)); // another key
    EXPECT_FALSE(VerifyUpdateSignature(dir.filePath(QStringLiteral("none")), signature, key));
    EXPECT_TRUE(DecodeUpdateSignature("too short").isEmpty());
    EXPECT_TRUE(DecodeUpdatePublicKey(QStringLiteral("bm90IGEga2V5")).isEmpty()); // 9 bytes
    // The PEM form of the same key.
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(key.constData()), 32);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, pkey);
    char* pem = nullptr;
    const long n = BIO_get_mem_data(bio, &pem);
    EXPECT_EQ(DecodeUpdatePublicKey(QString::fromLatin1(pem, int(n))), key);
    BIO_free(bio);
    EVP_PKEY_free(pkey);

    const QByteArray hex(64, 'A');
    EXPECT_EQ(DecodeUpdateDigest(hex + "  zolbek_ee.zip\n"), QString(64, QLatin1Char('a')));
    EXPECT_TRUE(DecodeUpdateDigest(hex.left(63)).isEmpty());
    EXPECT_TRUE(DecodeUpdateDigest("<html>not found</html>").isEmpty());
}

TEST(UpdateSource, OnlyHttpsOnTheConfiguredHost)
{
    const QString base = QStringLiteral("https://dl.example.test/update/");
    EXPECT_TRUE(IsAllowedDownloadUrl(QStringLiteral("https://dl.example.test/update/z.zip"), base));
    EXPECT_FALSE(IsAllowedDownloadUrl(QStringLiteral("http://dl.example.test/update/z.zip"), base));
    EXPECT_FALSE(IsAllowedDownloadUrl(QStringLiteral("https://evil.test/update/z.zip"), base));
    EXPECT_FALSE(IsAllowedDownloadUrl(QStringLiteral("https://dl.example.test:444/z.zip"), base));
    EXPECT_FALSE(IsAllowedDownloadUrl(QStringLiteral("https://dl.example.test/z.zip"), QString()));
}

// Each row: the archive's entries (after an in-place rename or type change), and whether it passes.
TEST(UpdateArchive, EntriesThatMayBeInstalled)
{
    TUpdateInstallation inst;
    QDir().mkpath(inst.Root() + QStringLiteral("elsewhere"));
    QFile::link(inst.Root() + QStringLiteral("elsewhere"), inst.Program() + QStringLiteral("Linked"));
    struct TRow {
        const char* Name;
        QByteArray RenameTo; // same length; empty: kept
        quint32 UnixType;    // 0: a plain file
        bool Private;        // a portable installation
        bool Passes;
    } rows[] = {
        {"Reports/x.rtm", {}, 0, true, true},
        {"updater.ini", {}, 0, true, true}, // the updater's language file is an installation file
        {"zz/x", "../x", 0, true, false},   // leaves the folder
        {"zzzz", "/etc", 0, true, false},   // absolute
        {"a__b", "a//b", 0, true, false},   // two spellings of one name
        {"a_b", "a\nb", 0, true, false},    // a control character
        {"data/x", {}, 0, false, false},    // the companies' folder, portable or not
        {"DATA/demo/company.db", {}, 0, false, false},
        {"link", {}, 0120000, true, false}, // a link
        {"dev", {}, 0020000, true, false},  // a device
        {"zolbek.ini", {}, 0, true, false}, // a setting of the private folder
        {"grid_login.ini", {}, 0, true, false},
        {"sets.ini", {}, 0, true, true},    // merged into the installation's own
        {"zolbek.ini", {}, 0, false, true}, // settings live elsewhere: an installation file
        {".install-journal", {}, 0, true, false},
        {"x.install-old", {}, 0, true, false},
        {"Linked/x", {}, 0, true, false}, // through a link out of the program folder
    };
    for (const TRow& r : rows) {
        QByteArray archive = UpdateArchiveBytes({{QString::fromLatin1(r.Name), "x"}});
        QByteArray name = r.Name;
        if (!r.RenameTo.isEmpty()) {
            archive = RenameArchiveEntry(archive, name, r.RenameTo);
            name = r.RenameTo;
        }
        if (r.UnixType)
            archive = SetArchiveEntryType(archive, name, r.UnixType);
        const QString path = inst.Root() + QStringLiteral("check.zip");
        WriteUpdateFile(path, archive);
        TUpdaterPaths paths = MakeUpdaterPaths(inst.Program(), inst.Address());
        if (!r.Private)
            paths.PrivateFolder = inst.Root() + QStringLiteral("share/zolbek/");
        const QString refused = CheckUpdateArchive(TZipReader(path), paths);
        EXPECT_EQ(refused.isEmpty(), r.Passes) << name.toStdString() << ": " << refused.toStdString();
    }
    // A private folder below the program folder is out of reach as a whole.
    const QString path = inst.Root() + QStringLiteral("check.zip");
    WriteUpdateFile(path, UpdateArchiveBytes({{QStringLiteral("Books/Reports/x.rtm"), "x"}}));
    TUpdaterPaths paths = MakeUpdaterPaths(inst.Program(), inst.Address());
    paths.PrivateFolder = inst.Program() + QStringLiteral("books/");
    EXPECT_FALSE(CheckUpdateArchive(TZipReader(path), paths).isEmpty());
    WriteUpdateFile(path,
                    UpdateArchiveBytes({{QStringLiteral("zolbek"), "x"}, {QStringLiteral("ZOLBEK"), "y"}}));
    EXPECT_TRUE(CheckUpdateArchive(TZipReader(path), paths).isEmpty()); // two names on this system
}

struct TUpdateTestCrash {};

// What the next start finds after the updater died at the given step of the installation.
void InstallCrashingAt(TUpdateInstallation& inst, int crashAt, int* steps = nullptr)
{
    const TUpdaterPaths paths = MakeUpdaterPaths(inst.Program(), inst.Address());
    WriteUpdateFile(paths.TempArchive, inst.Archive);
    int count = 0;
    TInstallHooks hooks;
    hooks.Checkpoint = [&](const char*) {
        if (++count == crashAt)
            throw TUpdateTestCrash{};
    };
    try {
        const TUpdateStep step = InstallUpdate(paths, paths.TempArchive, hooks);
        EXPECT_EQ(step.State, usInstalled) << step.Problem.toStdString();
    } catch (const TUpdateTestCrash&) {
    }
    if (steps)
        *steps = count;
}

TEST(UpdateInstall, ReplacesInstallationFilesAndKeepsTheBooks)
{
    TUpdateInstallation inst;
    int steps = 0;
    InstallCrashingAt(inst, 0, &steps);
    EXPECT_EQ(inst.ProgramHashes(), inst.NewHashes());
    inst.ExpectUserFilesKept();
    EXPECT_FALSE(QFileInfo::exists(inst.Program() + QStringLiteral("drolm"))); // its own file is skipped
    EXPECT_GE(steps, 10);
}

// A crash at every step: the next start (the platform routine both programs call) leaves the old
// set or the new one, hash for hash, and never a working file.
TEST(UpdateInstall, ACrashAtAnyStepLeavesTheOldOrTheNewSet)
{
    int steps = 0;
    {
        TUpdateInstallation probe;
        InstallCrashingAt(probe, 0, &steps);
    }
    bool sawOld = false, sawNew = false;
    for (int at = 1; at <= steps; ++at) {
        TUpdateInstallation inst;
        InstallCrashingAt(inst, at);
        const TInstallJournalOutcome outcome = FinishInstallJournal(inst.Program());
        const THashes after = inst.ProgramHashes();
        const bool isOld = after == inst.OldHashes(), isNew = after == inst.NewHashes();
        EXPECT_TRUE(isOld || isNew) << "crash at step " << at;
        EXPECT_EQ(isNew, outcome == TInstallJournalOutcome::Finished || at == steps)
            << "crash at step " << at;
        sawOld |= isOld;
        sawNew |= isNew;
        inst.ExpectUserFilesKept();
        EXPECT_EQ(FinishInstallJournal(inst.Program()), TInstallJournalOutcome::None);
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

// An update that carries "sets.ini" as the build writes it beside the program: its new keys join the
// installation's, whose own keys keep their values, in a portable installation and in one whose
// private folder lies elsewhere (whose settings files the update never touches).
TEST(UpdateInstall, TheArchivesSetsIniAddsKeysAndKeepsTheInstallations)
{
    for (const bool portable : {true, false}) {
        SCOPED_TRACE(portable ? "portable" : "installed");
        TUpdateInstallation inst;
        const QString privateFolder = inst.Root() + QStringLiteral("books/");
        if (!portable) {
            WriteUpdateFile(privateFolder + QStringLiteral("zolbek.ini"), "[Settings]\nLanguage=US\n");
            TIniFile(inst.Program() + QStringLiteral("sets.ini"))
                .WriteString(QStringLiteral("Folders"), QStringLiteral("PrivateFolder"), privateFolder);
        }
        const QByteArray installed = ReadUpdateFile(inst.Program() + QStringLiteral("sets.ini"));
        const QByteArray privateBefore = ReadUpdateFile(privateFolder + QStringLiteral("zolbek.ini"));
        inst.New[QStringLiteral("sets.ini")] =
            "[Folders]\nPrivateFolder=\n[Online]\nUpdateBaseAddress=https://example.invalid/\n"
            "UpdatePublicKey=\nCaFile=\nUploadEndpoint0=https://upload.example.invalid/\n[Print]\nMargin=5\n";
        inst.PublishArchive(UpdateArchiveBytes(inst.New));
        const TUpdaterPaths paths = MakeUpdaterPaths(inst.Program(), inst.Address());
        WriteUpdateFile(paths.TempArchive, inst.Archive);
        const TUpdateStep step = InstallUpdate(paths, paths.TempArchive);
        ASSERT_EQ(step.State, usInstalled) << step.Problem.toStdString();

        TIniFile before(inst.Root() + QStringLiteral("before.ini"));
        WriteUpdateFile(before.FileName(), installed);
        TIniFile after(inst.Program() + QStringLiteral("sets.ini"));
        for (const QString& section : before.ReadSections())
            for (const QString& key : before.ReadSection(section))
                EXPECT_EQ(after.ReadString(section, key, QStringLiteral("(gone)")),
                          before.ReadString(section, key, {}))
                    << section.toStdString() << "/" << key.toStdString();
        EXPECT_EQ(after.ReadString(QStringLiteral("Online"), QStringLiteral("UploadEndpoint0"), {}),
                  QStringLiteral("https://upload.example.invalid/"));
        EXPECT_EQ(after.ReadString(QStringLiteral("Print"), QStringLiteral("Margin"), {}),
                  QStringLiteral("5"));
        EXPECT_EQ(InstallationPrivateFolderOf(inst.Program()), portable ? inst.Program() : privateFolder);
        EXPECT_EQ(ReadUpdateFile(privateFolder + QStringLiteral("zolbek.ini")), privateBefore);
        EXPECT_EQ(ReadUpdateFile(inst.Program() + QStringLiteral("zolbek")),
                  inst.New[QStringLiteral("zolbek")]);
    }
}

TEST(UpdateInstall, AFailedReplacementPutsTheOldFilesBack)
{
    // "gone.set/x" cannot be made where "gone.set" is a file: the set fails after the first files
    // have been replaced.
    TUpdateInstallation inst;
    inst.New[QStringLiteral("gone.set/x")] = "x";
    inst.PublishArchive(UpdateArchiveBytes(inst.New));
    const THashes before = inst.ProgramHashes();
    const TUpdaterPaths paths = MakeUpdaterPaths(inst.Program(), inst.Address());
    WriteUpdateFile(paths.TempArchive, inst.Archive);
    QStringList steps;
    TInstallHooks hooks;
    hooks.Checkpoint = [&](const char* step) { steps << QString::fromLatin1(step); };
    const TUpdateStep step = InstallUpdate(paths, paths.TempArchive, hooks);
    EXPECT_EQ(step.State, usInstallFailed);
    EXPECT_TRUE(steps.contains(QStringLiteral("replaced")));
    EXPECT_EQ(inst.ProgramHashes(), before);
    // A folder where the new version has a file is refused before anything moves.
    QFile::remove(inst.Program() + QStringLiteral("Reports/SalesInvoice.rtm"));
    QDir().mkpath(inst.Program() + QStringLiteral("Reports/SalesInvoice.rtm/inner"));
    inst.New.remove(QStringLiteral("gone.set/x"));
    inst.PublishArchive(UpdateArchiveBytes(inst.New));
    WriteUpdateFile(paths.TempArchive, inst.Archive);
    const THashes withFolder = inst.ProgramHashes();
    EXPECT_EQ(InstallUpdate(paths, paths.TempArchive).State, usInstallFailed);
    EXPECT_EQ(inst.ProgramHashes(), withFolder);
}

TEST(UpdateInstall, AStartWaitsForNobodyAndStopsWhileTheUpdaterHoldsTheFiles)
{
    TUpdateInstallation inst;
    InstallCrashingAt(inst, 6); // within the replacement
    {
        // The updater at work: the start leaves its files alone and does not run.
        TNamedMutex updater{QLatin1String(InstallMutexName)};
        ASSERT_TRUE(updater.TryAcquire());
        TFileLock exclusive;
        ASSERT_TRUE(LockProgramInUse(exclusive, inst.Program(), TLockMode::Exclusive));
        EXPECT_EQ(FinishInstallJournal(inst.Program()), TInstallJournalOutcome::Busy);
        TFileLock programInUse;
        EXPECT_FALSE(StartWithProgramFiles(programInUse, inst.Program()));
    }
    TFileLock programInUse;
    EXPECT_TRUE(StartWithProgramFiles(programInUse, inst.Program()));
    EXPECT_EQ(inst.ProgramHashes(), inst.OldHashes());
    // A running copy makes the files busy for the updater; a second copy shares them.
    TProgramFilesCheck check(inst.Program());
    EXPECT_TRUE(check.AnyListedFileInUse());
    TFileLock second;
    EXPECT_TRUE(StartWithProgramFiles(second, inst.Program()));
    programInUse.Unlock();
    second.Unlock();
    EXPECT_FALSE(check.AnyListedFileInUse());
    TFileLock third;
    EXPECT_FALSE(StartWithProgramFiles(third, inst.Program())); // the check holds them now
}

TEST(UpdateInstall, FilesStillInUseAfterTheSixPasses)
{
    TUpdateInstallation inst;
    TFileLock running;
    ASSERT_TRUE(LockProgramInUse(running, inst.Program(), TLockMode::Shared));
    QList<int> pauses;
    TProgramFilesCheck check(inst.Program());
    EXPECT_TRUE(check.WaitUntilFilesFree([&](int ms) { pauses << ms; }));
    EXPECT_EQ(pauses, (QList<int>{2000, 3000, 4000, 5000, 6000, 7000}));
    // Free at the third pass: the check stops there.
    pauses.clear();
    TProgramFilesCheck later(inst.Program());
    EXPECT_FALSE(later.WaitUntilFilesFree([&](int ms) {
        pauses << ms;
        if (pauses.size() == 3)
            running.Unlock();
    }));
    EXPECT_EQ(pauses.size(), 3);
}

} // namespace
