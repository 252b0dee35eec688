// The drolm program in a process of its own, with a stand-in Zolbek in a portable program folder:
// the hand-over with a running Zolbek, the restart, and kills at every step of the installation.
#include "tests/updater/tUpdaterFixture.h"

#include "platform/os/uMutex.h"
#include "updater/uUpdaterSetup.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QThread>

namespace {

// The old version is the real updater and the stand-in; the new one a changed stand-in (it still
// runs) with new language and report files.
class TProgramInstallation : public TUpdateInstallation {
public:
    TProgramInstallation()
    {
        const QByteArray standin = ReadUpdateFile(QStringLiteral(UPDATER_STANDIN));
        Old[QStringLiteral("zolbek")] = standin;
        Old[QStringLiteral("drolm")] = ReadUpdateFile(QStringLiteral(DROLM_PROGRAM));
        for (const char* name : {"zolbek", "drolm"}) {
            const QString path = Program() + QLatin1String(name);
            WriteUpdateFile(path, Old[QLatin1String(name)]);
            QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        }
        New[QStringLiteral("zolbek")] = standin + "\nthe new version\n";
        // The new program keeps its execute right through the archive.
        const QString staged = Root() + QStringLiteral("new-zolbek");
        WriteUpdateFile(staged, New[QStringLiteral("zolbek")]);
        QFile::setPermissions(staged, QFile::permissions(staged) | QFile::ExeOwner);
        const QString path = Root() + QStringLiteral("new.zip");
        {
            TZipWriter writer(path);
            writer.AddFile(staged, QStringLiteral("zolbek"));
            for (auto it = New.begin(); it != New.end(); ++it)
                if (it.key() != QLatin1String("zolbek"))
                    writer.AddBuffer(it.key(), it.value(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
            writer.Close();
        }
        PublishArchive(ReadUpdateFile(path));
        Log = Root() + QStringLiteral("standin.log");
        Quit = Root() + QStringLiteral("standin.quit");
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DROLM_TEST_UNATTENDED"), QStringLiteral("1"));
        env.insert(QStringLiteral("DROLM_TEST_FILES_SLEEP_MS"), QStringLiteral("10"));
        env.insert(QStringLiteral("DROLM_TEST_TIMEOUT_MS"), QStringLiteral("3000"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("STANDIN_LOG"), Log);
        env.insert(QStringLiteral("STANDIN_QUIT"), Quit);
        return env;
    }

    // Starts drolm with the arguments; killAt > 0 kills it at that step of the installation.
    void StartDrolm(QProcess& p, const QStringList& args, int killAt = 0) const
    {
        QProcessEnvironment env = Environment();
        if (killAt > 0)
            env.insert(QStringLiteral("DROLM_TEST_KILL_AT"), QString::number(killAt));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(Program() + QStringLiteral("drolm"), args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    int Starts() const { return int(ReadUpdateFile(Log).count("started\n")); }

    QString Log;
    QString Quit;
};

// Waits for the process with the event loop running (drolm's own server runs on its thread).
bool UpdTestFinished(QProcess& p, int ms = 60000)
{
    return p.state() == QProcess::NotRunning || p.waitForFinished(ms);
}

TEST(UpdaterProgram, TheInstallationWaitsForTheRunningZolbekAndStartsItAgain)
{
    TProgramInstallation inst;
    QProcess zolbek;
    zolbek.setProcessEnvironment(inst.Environment());
    zolbek.start(inst.Program() + QStringLiteral("zolbek"), {});
    ASSERT_TRUE(zolbek.waitForStarted(10000));
    const QDeadlineTimer started(10000);
    while (inst.Starts() < 1 && !started.hasExpired())
        QThread::msleep(20);
    ASSERT_EQ(inst.Starts(), 1);

    QProcess drolm;
    inst.StartDrolm(drolm, {QStringLiteral("hidden"), inst.Address()});
    EXPECT_FALSE(drolm.waitForFinished(1500)); // waits for Zolbek
    EXPECT_EQ(inst.ProgramHashes(), inst.OldHashes());
    WriteUpdateFile(inst.Quit, "");
    ASSERT_TRUE(zolbek.waitForFinished(10000));
    ASSERT_TRUE(UpdTestFinished(drolm));
    EXPECT_EQ(drolm.exitCode(), usInstalled);
    EXPECT_EQ(inst.ProgramHashes(), inst.NewHashes());
    inst.ExpectUserFilesKept();
    // Zolbek was running, so the new version is started once.
    const QDeadlineTimer restarted(10000);
    while (inst.Starts() < 2 && !restarted.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(inst.Starts(), 2);
}

TEST(UpdaterProgram, OneArgumentOnlyTellsTheUser)
{
    TProgramInstallation inst;
    QProcess drolm;
    inst.StartDrolm(drolm, {inst.Address()});
    ASSERT_TRUE(UpdTestFinished(drolm));
    EXPECT_EQ(drolm.exitCode(), 1);
    EXPECT_TRUE(inst.Server().Requests().isEmpty());
    EXPECT_EQ(inst.ProgramHashes(), inst.OldHashes());
}

// Killed at every step of a hidden installation, then the next start (drolm or Zolbek, taking
// turns) settles the journal: the program folder holds the old or the new version, hash for hash.
TEST(UpdaterProgram, AKillAtAnyStepLeavesTheOldOrTheNewVersion)
{
    bool sawOld = false, sawNew = false;
    for (int killAt = 1; killAt <= 13; ++killAt) {
        TProgramInstallation inst;
        QProcess drolm;
        inst.StartDrolm(drolm, {QStringLiteral("hidden"), inst.Address()}, killAt);
        ASSERT_TRUE(UpdTestFinished(drolm)) << killAt;
        const bool killed = drolm.exitStatus() == QProcess::CrashExit;
        if (!killed) {
            EXPECT_EQ(drolm.exitCode(), usInstalled) << killAt;
            EXPECT_EQ(inst.Starts(), 0) << "a hidden run with Zolbek closed restarts nothing";
        }
        QProcess next;
        if (killAt % 2) {
            // drolm starts again for another address: it settles the folder, then its download fails.
            inst.StartDrolm(next,
                            {QStringLiteral("hidden"), QStringLiteral("https://elsewhere.invalid/u.zip")});
        } else {
            next.setProcessEnvironment(inst.Environment());
            next.start(inst.Program() + QStringLiteral("zolbek"), {});
            WriteUpdateFile(inst.Quit, "");
        }
        ASSERT_TRUE(UpdTestFinished(next)) << killAt;
        const THashes after = inst.ProgramHashes();
        const bool isOld = after == inst.OldHashes(), isNew = after == inst.NewHashes();
        EXPECT_TRUE(isOld || isNew) << "killed at step " << killAt;
        sawOld |= isOld;
        sawNew |= isNew;
        inst.ExpectUserFilesKept();
        if (!killed)
            break;
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

} // namespace
