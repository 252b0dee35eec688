// The download: only from the configured https host, only of the announced size, and only what the
// publisher signed (or, without a key, what matches the digest published beside it).
#include "tests/updater/tUpdaterFixture.h"

#include "platform/net/uUpdateSource.h"
#include "updater/uUpdatePackage.h"

namespace {

// Runs DownloadUpdate against a local HTTPS server and checks the state it returns, the files it
// leaves and, in places, the requests it made. A table row takes a freshly published update and
// alters its settings, its routes or the address before the download starts; the expected state
// then decides which files must exist. Two further tests carry the proven copy on into
// InstallUpdate, and set the stop before and during a transfer.
struct TDownloadCase {
    const char* Name;
    // Gets the address by reference, so a row can change what is asked for as well as what is
    // served.
    std::function<void(TUpdateInstallation&, QString& address)> Arrange;
    int State;
};

TEST(UpdateDownload, OnlyTheAnnouncedAndProvenArchiveIsKept)
{
    // Flips the lowest bit of the middle byte. The size stays as announced and the signature and
    // digest routes still belong to the original, so only the proof can tell the difference.
    const auto changedByte = [](TUpdateInstallation& inst, QString&) {
        QByteArray tampered = inst.Archive;
        tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 1);
        inst.Server().SetRoute("/update/zolbek_ee.zip", {tampered});
    };
    const TDownloadCase cases[] = {
        {"signed", [](TUpdateInstallation&, QString&) {}, usDownloaded},
        {"digest without a key", [](TUpdateInstallation& inst, QString&) { inst.SetSettings(false); },
         usDownloaded},
        {"a changed byte", changedByte, usDownloadFailed},
        {"a changed byte, digest",
         [&](TUpdateInstallation& inst, QString& a) {
             inst.SetSettings(false);
             changedByte(inst, a);
         },
         usDownloadFailed},
        {"another key's signature",
         [](TUpdateInstallation& inst, QString&) {
             // The temporary TUpdateKeys makes a new key pair: the signature is well formed and
             // fits the archive, but not the public key in sets.ini.
             inst.Server().SetRoute("/update/zolbek_ee.zip.sig", {TUpdateKeys().Sign(inst.Archive)});
         },
         usDownloadFailed},
        {"no signature",
         [](TUpdateInstallation& inst, QString&) { inst.Server().RemoveRoute("/update/zolbek_ee.zip.sig"); },
         usDownloadFailed},
        {"no digest",
         [](TUpdateInstallation& inst, QString&) {
             // Without a key the digest is the only proof left, so its absence must fail the
             // download.
             inst.SetSettings(false);
             inst.Server().RemoveRoute("/update/zolbek_ee.zip.sha256");
         },
         usDownloadFailed},
        {"an http address",
         [](TUpdateInstallation&, QString& a) {
             a.replace(QStringLiteral("https:"), QStringLiteral("http:"));
         },
         usDownloadFailed},
        {"an http base",
         [](TUpdateInstallation& inst, QString&) {
             // Only the configured base becomes http; the requested address stays https.
             inst.SetSettings(true, inst.Server()
                                        .Url(QStringLiteral("/update/"))
                                        .replace(QStringLiteral("https:"), QStringLiteral("http:")));
         },
         usDownloadFailed},
        {"a foreign host",
         [](TUpdateInstallation&, QString& a) {
             a.replace(QStringLiteral("localhost"), QStringLiteral("127.0.0.1"));
         },
         usDownloadFailed},
        {"a short download",
         [](TUpdateInstallation& inst, QString&) {
             TUpdateRoute r;
             // The headers promise 100 bytes more than the body has, while signature and digest
             // fit the bytes really sent.
             r.Announced = inst.Archive.size() + 100;
             inst.PublishArchive(inst.Archive, r);
         },
         usDownloadFailed},
        {"no HEAD answer",
         [](TUpdateInstallation& inst, QString&) {
             TUpdateRoute r;
             // HEAD gets a 404 but GET is still answered, so the download must succeed without the
             // HEAD answer.
             r.HeadFails = true;
             inst.PublishArchive(inst.Archive, r);
         },
         usDownloaded},
        {"a signed archive with an entry ../x",
         [](TUpdateInstallation& inst, QString&) {
             // PublishArchive signs the bytes after the rename, so the proof holds and the refusal
             // has to come from the entry's name.
             inst.PublishArchive(
                 RenameArchiveEntry(UpdateArchiveBytes({{QStringLiteral("zz/x"), "x"}}), "zz/x", "../x"));
         },
         usDownloadFailed},
        {"a signed archive with data/x",
         [](TUpdateInstallation& inst, QString&) {
             inst.PublishArchive(UpdateArchiveBytes({{QStringLiteral("data/x"), "x"}}));
         },
         usDownloadFailed},
        {"a signed archive with a link",
         [](TUpdateInstallation& inst, QString&) {
             // The entry's contents, "/bin/sh", would be the link's target.
             inst.PublishArchive(SetArchiveEntryType(
                 UpdateArchiveBytes({{QStringLiteral("zolbek"), "/bin/sh"}}), "zolbek", 0120000));
         },
         usDownloadFailed},
    };
    for (const TDownloadCase& c : cases) {
        TUpdateInstallation inst;
        QString address = inst.Address();
        // Must come before the paths are made and ReadUpdateSource is called, since it may change
        // the address and sets.ini.
        c.Arrange(inst, address);
        const TUpdaterPaths paths = MakeUpdaterPaths(inst.Program(), address);
        TUpdaterStop stop;
        QList<int> pauses;
        TDownloadHooks hooks;
        // Notes the pause instead of waiting, so the row with retries costs no real time.
        hooks.Sleep = [&](int ms) {
            pauses << ms;
            return false;
        };
        // Taken after Arrange, because SetSettings rewrites sets.ini inside the program folder.
        const THashes before = inst.ProgramHashes();
        const TUpdateStep step = DownloadUpdate(paths, ReadUpdateSource(inst.Program()), stop, hooks);
        EXPECT_EQ(step.State, c.State) << c.Name << ": " << step.Problem.toStdString();
        EXPECT_EQ(QFileInfo::exists(paths.TempArchive), c.State == usDownloaded) << c.Name;
        if (c.State == usDownloaded) {
            EXPECT_EQ(ReadUpdateFile(paths.TempArchive), inst.Archive) << c.Name;
            EXPECT_EQ(ReadUpdateFile(step.Verified), inst.Archive) << c.Name;
            // The proven copy is the caller's to remove; left here, it would be found by the
            // "verified-*" check below.
            RemoveVerifiedUpdate(step.Verified);
        }
        EXPECT_TRUE(QDir(inst.Root() + QStringLiteral("cache/zolbek"))
                        .entryList({QStringLiteral("verified-*")}, QDir::Dirs)
                        .isEmpty())
            << c.Name << ": no proven copy is left behind";
        EXPECT_EQ(inst.ProgramHashes(), before) << c.Name;
        if (QLatin1String(c.Name) == QLatin1String("no HEAD answer")) {
            EXPECT_EQ(pauses, (QList<int>{2000, 2000})) << "three HEAD attempts, 2 s apart";
        }
        if (QLatin1String(c.Name) == QLatin1String("a foreign host") ||
            QLatin1String(c.Name) == QLatin1String("an http address")) {
            // Serve lists a request, HEAD included, once it has read its headers; an empty list
            // means none got that far.
            EXPECT_TRUE(inst.Server().Requests().isEmpty()) << c.Name;
        }
    }
}

// What is installed is the archive that was proven, in a folder only this user may enter, whatever
// is written to the download's file afterwards.
TEST(UpdateDownload, TheProvenCopyIsWhatIsInstalled)
{
    TUpdateInstallation inst;
    const TUpdaterPaths paths = MakeUpdaterPaths(inst.Program(), inst.Address());
    TUpdaterStop stop;
    const TUpdateStep step = DownloadUpdate(paths, ReadUpdateSource(inst.Program()), stop);
    ASSERT_EQ(step.State, usDownloaded) << step.Problem.toStdString();
    // In Qt's permission bits 0x0070 is the group and 0x0007 the others; the owner's bits lie
    // outside the mask.
    EXPECT_EQ((QFileInfo(QFileInfo(step.Verified).path()).permissions() & 0x0077).toInt(), 0)
        << "no right of the group or others";
    QMap<QString, QByteArray> forged = inst.New;
    forged[QStringLiteral("zolbek")] = "a program nobody signed";
    // Overwrites the download after it was proven; installing from this file would bring in the
    // forged program.
    WriteUpdateFile(paths.TempArchive, UpdateArchiveBytes(forged));
    EXPECT_EQ(InstallUpdate(paths, step.Verified).State, usInstalled);
    // NewHashes is computed from inst.New, which the forged map only copied.
    EXPECT_EQ(inst.ProgramHashes(), inst.NewHashes());
    RemoveVerifiedUpdate(step.Verified);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(step.Verified).path()));
}

TEST(UpdateDownload, AStopEndsTheRun)
{
    TUpdateInstallation inst;
    const TUpdaterPaths paths = MakeUpdaterPaths(inst.Program(), inst.Address());
    {
        TUpdaterStop stop;
        stop.Set();
        // A stop set beforehand gives usDownloadStopped, unlike one during the transfer, which
        // gives usDownloadFailed.
        EXPECT_EQ(DownloadUpdate(paths, ReadUpdateSource(inst.Program()), stop).State, usDownloadStopped);
        EXPECT_TRUE(inst.Server().Requests().isEmpty());
    }
    // A stop during the transfer: a failed download, nothing kept.
    TUpdateRoute slow;
    slow.SliceDelayMs = 50;
    // The server sends slices of 8192 bytes, so the 200000 added bytes make at least 25 slices
    // and, at 50 ms each, over a second in which the stop can take effect.
    inst.PublishArchive(inst.Archive + QByteArray(200000, 'z'), slow);
    TUpdaterStop stop;
    TDownloadHooks hooks;
    hooks.Progress = [&](qint64 done) {
        // Waits for the first bytes, so that the stop falls within the transfer and not before it.
        if (done > 0)
            stop.Set();
    };
    const TUpdateStep step = DownloadUpdate(paths, ReadUpdateSource(inst.Program()), stop, hooks);
    EXPECT_EQ(step.State, usDownloadFailed) << step.Problem.toStdString();
    EXPECT_FALSE(QFileInfo::exists(paths.TempArchive));
}

} // namespace
