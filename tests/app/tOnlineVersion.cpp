// The version check against an HTTPS server on 127.0.0.1: which answers start the stand-in updater,
// with which arguments, and how a closing program cuts downloads and retry pauses short.

#include "app/uVersionCheck.h"
#include "tOnlineFixture.h"

#include <QFileInfo>
#include <future>

namespace {

// Checks the version check end to end and its address and settings rules on their own. Each test
// sets the server's routes and hands RunVersionCheck or DownloadFile the fixture's Info() and
// Stop. Platform actions pass through hooks that note themselves in Calls, so a test compares both
// the outcome and the order of side effects. The stop tests run the download on a second thread
// and set the shared Stop from the first.
class VersionCheckTest : public TOnlineTest {
protected:
    // The platform's calls, with the uploader's stop and the updater's start recorded.
    TVersionCheckHooks RecordingHooks()
    {
        TVersionCheckHooks hooks = PlatformVersionCheckHooks();
        hooks.StopUploader = [this] { Calls << QStringLiteral("stop uploader"); };
        // The platform's own start is copied before the hook is replaced, so the recorder can pass
        // the call on to it. The stop of the uploader is recorded and not passed on.
        auto start = hooks.StartUpdater;
        hooks.StartUpdater = [this, start](const QString& program, const QStringList& args) {
            // The file name alone is noted, which keeps the expected lists free of the temporary
            // folder's path.
            Calls << QStringLiteral("start ") + QFileInfo(program).fileName();
            return start(program, args);
        };
        return hooks;
    }
    QStringList Calls;
    TOnlineStop Stop;
};

TEST_F(VersionCheckTest, AnyOtherVersionStartsTheUpdaterHiddenWithTheArchiveOnTheConfiguredHost)
{
    const QString base = BaseAddress();
    const QString otherHost = base; // same port, but the address instead of the name
    // Info()'s own version is 2014.088, as the "equal" row shows. The check asks for a difference,
    // not for a higher number: 2013.500 starts the updater too, and so does the fallback 2003.001.
    // A version must have four digits, a dot and three digits, so 2014.08 and 2014.0890 are both
    // refused.
    struct Case {
        const char* Name;
        QByteArray File;
        TVersionCheckOutcome Outcome;
        QString Archive; // the second argument when started
    } cases[] = {
        {"newer", "[Zolbek]\nVersion=2014.089\nDownloadURL=" + (base + "next/").toUtf8() + "\n",
         TVersionCheckOutcome::UpdateStarted, base + "next/zolbek_ee.zip"},
        {"older", "[Zolbek]\nVersion=2013.500\nDownloadURL=" + base.toUtf8() + "\n",
         TVersionCheckOutcome::UpdateStarted, base + "zolbek_ee.zip"},
        {"no keys: 2003.001 from the base", "[Zolbek]\nOther=1\n", TVersionCheckOutcome::UpdateStarted,
         base + "zolbek_ee.zip"},
        {"equal, blanks trimmed", "[Zolbek]\nVersion= 2014.088 \n", TVersionCheckOutcome::Latest, {}},
        // What is not a version file, or offers no program version, starts nothing.
        {"an error page",
         "<html><body>Service unavailable</body></html>\n",
         TVersionCheckOutcome::NotAVersion,
         {}},
        {"empty", "", TVersionCheckOutcome::NotAVersion, {}},
        {"not a version", "[Zolbek]\nVersion=latest\n", TVersionCheckOutcome::NotAVersion, {}},
        {"a digit short", "[Zolbek]\nVersion=2014.08\n", TVersionCheckOutcome::NotAVersion, {}},
        {"a digit over", "[Zolbek]\nVersion=2014.0890\n", TVersionCheckOutcome::NotAVersion, {}},
        {"trailing text", "[Zolbek]\nVersion=2014.089 beta\n", TVersionCheckOutcome::NotAVersion, {}},
        {"another host",
         "[Zolbek]\nVersion=2015.001\nDownloadURL=" +
             QString(otherHost).replace(QStringLiteral("localhost"), QStringLiteral("127.0.0.1")).toUtf8() +
             "\n",
         TVersionCheckOutcome::BadAddress,
         {}},
        {"plain http",
         "[Zolbek]\nVersion=2015.001\nDownloadURL=" +
             QString(base).replace(QStringLiteral("https:"), QStringLiteral("http:")).toUtf8() + "\n",
         TVersionCheckOutcome::BadAddress,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Calls.clear();
        InstallUpdater();
        // Arguments left by the row before would otherwise let a start that passed nothing look
        // right.
        QFile::remove(ArgsFile());
        Server->SetRoute("/update/zolbek_ee.txt", c.File);
        TVersionCheckHooks hooks = RecordingHooks();
        EXPECT_EQ(RunVersionCheck(Info(), hooks, Stop), c.Outcome);
        if (c.Outcome == TVersionCheckOutcome::UpdateStarted) {
            EXPECT_EQ(Calls, (QStringList{"stop uploader", "start drolm"}));
            EXPECT_EQ(UpdaterArgs(), (QStringList{"hidden", c.Archive}));
        } else {
            // A refused or equal version must not stop the uploader either, since no update
            // follows.
            EXPECT_TRUE(Calls.isEmpty());
        }
        // The version file exists only while a check runs.
        EXPECT_FALSE(QFileInfo::exists(PrivateDir() + QStringLiteral("zolbek_ee.txt")));
    }
}

TEST_F(VersionCheckTest, FetchesTheChannelFileAndLeavesAMissingUpdaterAlone)
{
    Server->SetRoute("/channel/ichannel.txt", "<MESSAGE>\nID=1\n</MESSAGE>\n");
    // This version differs and would start an update, but no InstallUpdater() call was made, so
    // the check must end before the uploader is stopped.
    Server->SetRoute("/update/zolbek_ee.txt", "[Zolbek]\nVersion=2099.001\n");
    TVersionCheckHooks hooks = RecordingHooks();
    EXPECT_EQ(RunVersionCheck(Info(), hooks, Stop), TVersionCheckOutcome::NoUpdater);
    EXPECT_TRUE(Calls.isEmpty());
    QFile channel(PrivateDir() + QStringLiteral("ichannel.txt"));
    ASSERT_TRUE(channel.open(QIODevice::ReadOnly));
    EXPECT_EQ(channel.readAll(), QByteArray("<MESSAGE>\nID=1\n</MESSAGE>\n"));
}

TEST_F(VersionCheckTest, ARunningUpdaterIsToldToStopAndAwaitedFirst)
{
    InstallUpdater();
    Server->SetRoute("/update/zolbek_ee.txt", "[Zolbek]\nVersion=2014.088\n");
    TVersionCheckHooks hooks = RecordingHooks();
    // The window is reported on looks 1 and 2 and gone on look 3. The message goes out once, after
    // the first look; the later looks are the wait for the window to go.
    int looks = 0;
    hooks.WindowExists = [&](const QString& cls) {
        Calls << QStringLiteral("look ") + cls;
        return ++looks < 3;
    };
    hooks.SendToWindow = [&](const QString& cls, unsigned msg) {
        Calls << QStringLiteral("%1 %2").arg(cls).arg(msg);
    };
    EXPECT_EQ(RunVersionCheck(Info(), hooks, Stop), TVersionCheckOutcome::Latest);
    EXPECT_EQ(Calls, (QStringList{"look TfrmZolbekUpdMain", "TfrmZolbekUpdMain 32770",
                                  "look TfrmZolbekUpdMain", "look TfrmZolbekUpdMain"}));
}

TEST_F(VersionCheckTest, NoBaseAddressMeansNoVersionRequest)
{
    TProgramVersionInfo info = Info();
    info.UpdateBaseAddress.clear();
    TVersionCheckHooks hooks = RecordingHooks();
    EXPECT_EQ(RunVersionCheck(info, hooks, Stop), TVersionCheckOutcome::Skipped);
    // The requests are tested by path and not by number, because the channel file may still be
    // fetched without a base address.
    for (const THttpTestRequest& r : Server->Requests())
        EXPECT_FALSE(r.Path.startsWith("/update/"));
}

TEST_F(VersionCheckTest, DownloadsOnlyHttpsWithinTheSizeCapAndReplacesTheFileOnlyOnSuccess)
{
    const QString target = PrivateDir() + QStringLiteral("x.txt");
    WriteFile(target, "before");
    Server->SetRoute("/big", QByteArray(64, 'x'));
    // The body is 64 bytes and the cap 63, so it is one byte too long. At line's end the same body
    // passes with a cap of 64: the cap itself is allowed.
    EXPECT_FALSE(DownloadFile(Info(), Server->Url("/big"), target, 0, Stop, 63));
    EXPECT_FALSE(DownloadFile(Info(), Server->Url("/missing"), target, 0, Stop));
    EXPECT_FALSE(
        DownloadFile(Info(), QStringLiteral("http://localhost:%1/big").arg(Server->Port()), target, 0, Stop));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("before"));
    // A QFile that is still open refuses a second open(), so it is closed before the download that
    // replaces the file and the later read.
    kept.close();
    // One request each for the oversized and the missing file: a retry count of 0 means a single
    // attempt.
    EXPECT_EQ(Server->Requests().size(), 2); // nothing went out for the http address
    EXPECT_TRUE(DownloadFile(Info(), Server->Url("/big"), target, 0, Stop, 64));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(64, 'x'));
}

TEST_F(VersionCheckTest, AStopEndsTheRetryPauses)
{
    // The future of std::async waits for its thread when destroyed, so a failed assertion below
    // still leaves no thread using the fixture.
    auto done = std::async(std::launch::async, [this] {
        return DownloadFile(Info(), Server->Url("/missing"), PrivateDir() + QStringLiteral("y.txt"), 5, Stop);
    });
    // The first two attempts come at once (the first pause is 0 s); the next would come after 2 s.
    for (int i = 0; i < 500 && Server->Requests().size() < 2; ++i)
        QThread::msleep(10);
    ASSERT_EQ(Server->Requests().size(), 2);
    // Set during the 2 s pause before the third attempt; the unchanged count of 2 at the end shows
    // that this attempt was dropped.
    Stop.Set();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(done.get());
    EXPECT_EQ(Server->Requests().size(), 2);
}

TEST_F(VersionCheckTest, AStopEndsADownloadFromAServerThatNeverAnswers)
{
    TSilentServer silent;
    ASSERT_NE(silent.Port(), 0);
    const QString url = QStringLiteral("https://localhost:%1/update/zolbek_ee.txt").arg(silent.Port());
    TProgramVersionInfo info = Info();
    // Both timeouts are far above the 5 s allowed below, so a download that ends in time was ended
    // by the stop.
    info.ConnectTimeoutMs = 60000;
    info.ReadTimeoutMs = 60000;
    auto done = std::async(std::launch::async,
                           [&] { return DownloadFile(info, url, PrivateDir() + "z.txt", 5, Stop); });
    // Gives the other thread time to get into the download, so that the stop meets it under way.
    QThread::msleep(300);
    Stop.Set();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(done.get());
}

TEST(VersionCheckRules, AddressesAndArguments)
{
    const QString base = QStringLiteral("https://dl.example.test/update/");
    // Host names compare without regard to case, and the path may differ from the base's.
    EXPECT_TRUE(IsAllowedDownloadUrl(QStringLiteral("https://DL.example.test/other/"), base));
    EXPECT_FALSE(IsAllowedDownloadUrl(QStringLiteral("https://dl.example.test:8443/update/"), base));
    EXPECT_FALSE(IsAllowedDownloadUrl(QStringLiteral("http://dl.example.test/update/"), base));
    EXPECT_FALSE(IsAllowedDownloadUrl(QStringLiteral("https://evil.test/update/"), base));
    // What stands before the @ is user information, so the host here is evil.test. The next line
    // shows that user information is refused even with the right host.
    EXPECT_FALSE(IsAllowedDownloadUrl(QStringLiteral("https://dl.example.test@evil.test/"), base));
    EXPECT_FALSE(IsAllowedDownloadUrl(QStringLiteral("https://x@dl.example.test/"), base));
    EXPECT_EQ(UpdaterArguments(QStringLiteral("visible"), base, QStringLiteral("zolbek_ee.zip")),
              (QStringList{"visible", base + "zolbek_ee.zip"}));
}

TEST(VersionCheckRules, SettingsComeFromTheInstallationFileAndAreEmptyWithoutIt)
{
    QTemporaryDir dir;
    EXPECT_TRUE(ReadOnlineSettings(dir.path()).UpdateBaseAddress.isEmpty());
    QFile file(dir.filePath(QStringLiteral("sets.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The base address has no slash at its end and must come back with one, because archive names
    // are appended directly to it. Another section comes first, so the keys must be taken from
    // [Online].
    file.write("[Type1]\nName=Company\nFileName=t.zip\n\n[Online]\nUpdateBaseAddress=https://dl.test/u\n"
               "CrashReportServer=mail.test\nCrashReportPort=587\nCrashReportPassword=p w\n");
    file.close();
    const TOnlineSettings s = ReadOnlineSettings(dir.path());
    EXPECT_EQ(s.UpdateBaseAddress, QStringLiteral("https://dl.test/u/"));
    EXPECT_EQ(s.CrashServer, QStringLiteral("mail.test"));
    EXPECT_EQ(s.CrashPort, 587);
    EXPECT_EQ(s.CrashPassword, QStringLiteral("p w"));
    EXPECT_FALSE(s.CrashImplicitTls);
}

} // namespace
