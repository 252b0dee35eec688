// Drolm's window and threads in this process: the paths of a run from the download to the close,
// the hand-over with a running Zolbek, the messages Zolbek sends, and the restart rule.
#include "tests/updater/tUpdaterFixture.h"

#include "platform/os/uMessages.h"
#include "platform/os/uMutex.h"
#include "updater/fMessage.h"
#include "updater/fZolbekUpdMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A folder this process cannot write while the object lives: read only for a user; the superuser
// passes permission bits, so for it the folder is made immutable, which the kernel refuses to
// write for everyone. Made() is false when the file system keeps no such attribute.
class TUnwritableFolder {
public:
    explicit TUnwritableFolder(const QString& folder) : FFolder(folder)
    {
        if (::geteuid() != 0)
            FMade = QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        else
            FMade = SetImmutable(true);
    }
    ~TUnwritableFolder()
    {
        if (!FMade)
            return;
        if (::geteuid() != 0)
            QFile::setPermissions(FFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        else
            SetImmutable(false);
    }
    bool Made() const { return FMade; }

private:
    bool SetImmutable(bool on) const
    {
        const int fd = ::open(QFile::encodeName(FFolder).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    QString FFolder;
    bool FMade = false;
};

QString UpdTestJoin(std::initializer_list<const char*> keys)
{
    QStringList lines;
    for (const char* key : keys)
        lines << TUpdaterTexts::Default(key);
    return lines.join(QChar(13));
}

// One run of the window in this process.
class TUpdaterRun {
public:
    TUpdaterRun(TUpdateInstallation& inst, const QString& mode, bool unattended = true) : FInst(inst)
    {
        FStart.Arguments = {mode, inst.Address()};
        FStart.ProgramFolder = inst.Program();
        FStart.Hooks.Unattended = unattended;
        FStart.Hooks.ThreadPauseMs = 5;
        FStart.Hooks.ConnectTimeoutMs = FStart.Hooks.ReadTimeoutMs = 3000;
        FStart.Hooks.FilesSleep = [this](int ms) { Pauses << ms; };
        // Zolbek starts again only once the updater has let go of every mutex.
        FStart.Hooks.StartProgram = [this](const QString& program) {
            Restarted << program;
            MutexesFreeAtRestart = !MutexExists(QLatin1String(MainAppRunningMutexName)) &&
                                   !MutexExists(QLatin1String(UpdaterReadyMutexName)) &&
                                   !MutexExists(QLatin1String(InstallMutexName));
        };
    }
    TUpdaterHooks& Hooks() { return FStart.Hooks; }

    void Begin()
    {
        Window = std::make_unique<TfrmZolbekUpdMain>(FStart);
        FClosed = std::make_unique<QSignalSpy>(Window.get(), &TfrmZolbekUpdMain::Closed);
        if (FStart.Arguments[0] != QLatin1String("hidden"))
            Window->Show();
        Window->DoBeginThreads();
    }
    bool WaitClosed(int ms = 30000) { return FClosed->count() > 0 || FClosed->wait(ms); }
    bool Closed() const { return FClosed->count() > 0; }

    std::unique_ptr<TfrmZolbekUpdMain> Window;
    QStringList Restarted;
    QList<int> Pauses;
    bool MutexesFreeAtRestart = false;

private:
    TUpdateInstallation& FInst;
    TUpdaterStart FStart;
    std::unique_ptr<QSignalSpy> FClosed;
};

bool UpdTestMutexesFree()
{
    return !MutexExists(QLatin1String(MainAppRunningMutexName)) &&
           !MutexExists(QLatin1String(UpdaterReadyMutexName)) &&
           !MutexExists(QLatin1String(InstallMutexName));
}

TEST(UpdaterWindow, AHiddenRunInstallsAndDoesNotRestart)
{
    TUpdateInstallation inst;
    TUpdaterRun run(inst, QStringLiteral("hidden"));
    run.Begin();
    ASSERT_TRUE(run.WaitClosed());
    EXPECT_EQ(run.Window->State(), usInstalled);
    EXPECT_EQ(inst.ProgramHashes(), inst.NewHashes());
    inst.ExpectUserFilesKept();
    EXPECT_TRUE(run.Restarted.isEmpty());
    EXPECT_TRUE(run.Window->Notices().isEmpty());
    EXPECT_FALSE(run.Window->isVisible());
    EXPECT_FALSE(QFileInfo::exists(inst.TempArchive()));
    EXPECT_TRUE(UpdTestMutexesFree());
}

TEST(UpdaterWindow, AVisibleRunRestartsZolbek)
{
    for (const char* mode : {"visible", "manual"}) {
        TUpdateInstallation inst;
        TUpdaterRun run(inst, QLatin1String(mode));
        run.Begin();
        EXPECT_EQ(run.Window->PutOnTop(), QLatin1String(mode) == QLatin1String("visible")) << mode;
        ASSERT_TRUE(run.WaitClosed()) << mode;
        EXPECT_EQ(run.Window->State(), usInstalled) << mode;
        EXPECT_EQ(inst.ProgramHashes(), inst.NewHashes()) << mode;
        EXPECT_EQ(run.Restarted, QStringList{inst.Program() + QStringLiteral("zolbek")}) << mode;
        EXPECT_TRUE(run.MutexesFreeAtRestart) << mode;
        EXPECT_EQ(run.Window->Caption(), QStringLiteral("Vrenk Zolbek versiooniuuendus"));
        EXPECT_EQ(run.Window->btnCancel->text(), QStringLiteral("Peida teade"));
    }
}

// The installation's "updater.ini", as the build places it beside the program: Drolm's window and
// its message window in English, no key left at its Estonian built-in text.
TEST(UpdaterWindow, TheShippedLanguageFileSpeaksEnglish)
{
    TUpdateInstallation inst;
    const QString shipped =
        QDir(qEnvironmentVariable("ZOLBEK_BIN_DIR")).filePath(QStringLiteral("updater.ini"));
    ASSERT_TRUE(QFile::copy(shipped, inst.Program() + QStringLiteral("updater.ini")))
        << shipped.toStdString();
    const TUpdaterTexts texts(inst.Program() + QStringLiteral("updater.ini"));
    for (const char* key :
         {"CPT_APPLICATIONTITLE", "CPT_ZOLBEKVERSIONUPDATE", "LBL_CONNECTING", "BTN_HIDEMSG",
          "LBL_DOWNLOADINGPROGRESS", "LBL_CHECKINGFILES", "LBL_PROGRAMUPDATINGPROGRESS", "LBL_DOWNLOADERROR",
          "MSG_MANUALDOWNLOADCOMPLETE", "MSG_AUTODOWNLOADCOMPLETE", "LBL_UPDATESTARTSAFTERCLOSING",
          "LBL_UPDATEUNPACKERROR1", "LBL_UPDATEUNPACKERROR2", "LBL_UPDATEUNPACKERROR3", "MSG_UNZIPERROR1",
          "MSG_UNZIPERROR2", "CPT_ZOLBEKMESSAGE", "BTN_CLOSEMSG"}) {
        EXPECT_FALSE(TUpdaterTexts::Default(key).isEmpty()) << key;
        EXPECT_NE(texts.Text(key), TUpdaterTexts::Default(key)) << key;
    }

    TUpdaterRun run(inst, QStringLiteral("visible"));
    run.Begin();
    EXPECT_EQ(run.Window->Caption(), QStringLiteral("Vrenk Zolbek version update"));
    EXPECT_EQ(run.Window->btnCancel->text(), QStringLiteral("Hide message"));
    EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Vrenk Zolbek updater"));
    ASSERT_TRUE(run.WaitClosed());
    EXPECT_EQ(run.Window->State(), usInstalled);
    run.Window->frmMessage->Show();
    EXPECT_EQ(run.Window->frmMessage->Caption(), QStringLiteral("Vrenk Zolbek message"));
    EXPECT_EQ(run.Window->frmMessage->btnClose->text(), QStringLiteral("Close message"));
    run.Window->frmMessage->btnCloseClick();
}

TEST(UpdaterWindow, ShowMessageMakesAHiddenRunRestartZolbek)
{
    TUpdateInstallation inst;
    TUpdateRoute slow;
    slow.SliceDelayMs = 100;
    inst.PublishArchive(inst.Archive, slow);
    TUpdaterRun run(inst, QStringLiteral("hidden"));
    run.Begin();
    const TMessageResult sent =
        SendMessageToClass(QLatin1String(UpdaterMainWindowClass), UpdaterMsgShow, 0, 0, 5000);
    EXPECT_TRUE(sent.Delivered());
    EXPECT_TRUE(run.Window->isVisible());
    ASSERT_TRUE(run.WaitClosed());
    EXPECT_EQ(run.Window->State(), usInstalled);
    EXPECT_EQ(run.Restarted.size(), 1);
}

TEST(UpdaterWindow, StopMessageDuringTheDownloadFailsIt)
{
    TUpdateInstallation inst;
    TUpdateRoute slow;
    slow.SliceDelayMs = 100;
    inst.PublishArchive(inst.Archive + QByteArray(100000, 'z'), slow);
    TUpdaterRun run(inst, QStringLiteral("visible"));
    run.Begin();
    // The transfer is running once the server saw the GET.
    QTRY_VERIFY_WITH_TIMEOUT(inst.Server().Requests().contains(QStringLiteral("GET /update/zolbek_ee.zip")),
                             10000);
    EXPECT_TRUE(
        SendMessageToClass(QLatin1String(UpdaterMainWindowClass), UpdaterMsgStop, 0, 0, 5000).Delivered());
    ASSERT_TRUE(run.WaitClosed());
    EXPECT_EQ(run.Window->State(), usDownloadFailed);
    EXPECT_EQ(run.Window->Notices(), QStringList{TUpdaterTexts::Default("LBL_DOWNLOADERROR")});
    EXPECT_EQ(inst.ProgramHashes(), inst.OldHashes());
    EXPECT_TRUE(run.Restarted.isEmpty());
}

// A failed download tells a visible run and says nothing in a hidden one.
TEST(UpdaterWindow, AFailedDownloadChangesNothing)
{
    for (const char* mode : {"visible", "hidden"}) {
        TUpdateInstallation inst;
        inst.Server().SetRoute("/update/zolbek_ee.zip.sig", {TUpdateKeys().Sign(inst.Archive)});
        TUpdaterRun run(inst, QLatin1String(mode));
        run.Begin();
        ASSERT_TRUE(run.WaitClosed()) << mode;
        EXPECT_EQ(run.Window->State(), usDownloadFailed) << mode;
        EXPECT_EQ(run.Window->Notices().size(), QLatin1String(mode) == QLatin1String("visible") ? 1 : 0)
            << mode;
        EXPECT_EQ(inst.ProgramHashes(), inst.OldHashes()) << mode;
        EXPECT_FALSE(QFileInfo::exists(inst.TempArchive())) << mode;
        EXPECT_TRUE(run.Restarted.isEmpty()) << mode;
    }
}

// Zolbek runs when the download ends: the notice waits for the user, the installation for Zolbek's
// end; when Zolbek ends the notice goes by itself, the update is installed and Zolbek started again.
TEST(UpdaterWindow, TheInstallationWaitsForZolbekToEnd)
{
    TUpdateInstallation inst;
    auto zolbek = std::make_unique<TNamedMutex>(QLatin1String(MainAppRunningMutexName));
    ASSERT_TRUE(zolbek->TryAcquire());
    TUpdaterRun run(inst, QStringLiteral("hidden"), false);
    run.Begin();
    QTRY_VERIFY_WITH_TIMEOUT(run.Window->frmMessage->isVisible(), 10000);
    EXPECT_EQ(run.Window->frmMessage->NoticeText(),
              UpdTestJoin({"MSG_AUTODOWNLOADCOMPLETE", "LBL_UPDATESTARTSAFTERCLOSING"}));
    EXPECT_EQ(run.Window->frmMessage->lblMessage->y(), 25);
    QTest::qWait(300);
    EXPECT_FALSE(MutexExists(QLatin1String(InstallMutexName))); // Zolbek may still start meanwhile
    EXPECT_FALSE(run.Closed());
    EXPECT_EQ(inst.ProgramHashes(), inst.OldHashes());
    zolbek.reset(); // Zolbek ends
    ASSERT_TRUE(run.WaitClosed());
    EXPECT_FALSE(run.Window->frmMessage->isVisible());
    EXPECT_EQ(run.Window->State(), usInstalled);
    EXPECT_EQ(inst.ProgramHashes(), inst.NewHashes());
    EXPECT_EQ(run.Restarted.size(), 1);
    EXPECT_TRUE(run.MutexesFreeAtRestart);
    EXPECT_TRUE(UpdTestMutexesFree());
}

TEST(UpdaterWindow, FilesInUseInEveryPassInstallNothing)
{
    TUpdateInstallation inst;
    TFileLock another; // a copy of Zolbek that does not hold the mutex (another user's)
    ASSERT_TRUE(LockProgramInUse(another, inst.Program(), TLockMode::Shared));
    TUpdaterRun run(inst, QStringLiteral("visible"));
    run.Begin();
    ASSERT_TRUE(run.WaitClosed());
    EXPECT_EQ(run.Pauses, (QList<int>{2000, 3000, 4000, 5000, 6000, 7000}));
    EXPECT_EQ(run.Window->Notices(),
              QStringList{UpdTestJoin(
                  {"LBL_UPDATEUNPACKERROR1", "LBL_UPDATEUNPACKERROR2", "LBL_UPDATEUNPACKERROR3"})});
    EXPECT_EQ(run.Window->State(), usDownloaded);
    EXPECT_EQ(inst.ProgramHashes(), inst.OldHashes());
    EXPECT_TRUE(run.Restarted.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(inst.TempArchive()));
}

TEST(UpdaterWindow, AFailedInstallationKeepsTheOldProgram)
{
    TUpdateInstallation inst;
    inst.New[QStringLiteral("gone.set/x")] = "x";
    inst.PublishArchive(UpdateArchiveBytes(inst.New));
    TUpdaterRun run(inst, QStringLiteral("visible"));
    run.Begin();
    ASSERT_TRUE(run.WaitClosed());
    EXPECT_EQ(run.Window->State(), usInstallFailed);
    EXPECT_EQ(run.Window->Notices(), QStringList{UpdTestJoin({"MSG_UNZIPERROR1", "MSG_UNZIPERROR2"})});
    EXPECT_EQ(inst.ProgramHashes(), inst.OldHashes());
    EXPECT_TRUE(run.Restarted.isEmpty());
}

// Someone else installs: the proven archive stays in the cache and the user is told it is there.
TEST(UpdaterWindow, AProgramFolderTheUserCannotWriteOnlyDownloads)
{
    TUpdateInstallation inst;
    TUpdaterRun run(inst, QStringLiteral("visible"));
    // The updater's own check meets the folder: read only for a user, immutable for the superuser.
    TUnwritableFolder locked(inst.Program());
    ASSERT_TRUE(locked.Made()) << "the folder could not be made unwritable";
    run.Begin();
    ASSERT_TRUE(run.WaitClosed());
    EXPECT_EQ(run.Window->State(), usDownloaded);
    EXPECT_EQ(run.Window->Notices(), QStringList{TUpdaterTexts::Default("MSG_MANUALDOWNLOADCOMPLETE") +
                                                 QChar(13) + inst.TempArchive()});
    EXPECT_EQ(ReadUpdateFile(inst.TempArchive()), inst.Archive);
    EXPECT_EQ(inst.ProgramHashes(), inst.OldHashes());
    EXPECT_TRUE(run.Restarted.isEmpty());
}

// Each way a program folder cannot be written, also for the superuser, who passes every permission
// bit: a read-only folder (immutable for the superuser), a folder whose parent is a file, and a file
// where the folder should be (even one with execute bits).
TEST(UpdaterWindow, ProgramFolderWritableFollowsTheRights)
{
    QTemporaryDir dir;
    EXPECT_TRUE(ProgramFolderWritable(dir.path()));
    {
        TUnwritableFolder locked(dir.path());
        ASSERT_TRUE(locked.Made());
        EXPECT_FALSE(ProgramFolderWritable(dir.path()));
    }
    EXPECT_TRUE(ProgramFolderWritable(dir.path()));
    const QString file = dir.filePath(QStringLiteral("program"));
    WriteUpdateFile(file, "not a folder");
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(ProgramFolderWritable(file));
    EXPECT_FALSE(ProgramFolderWritable(file + QStringLiteral("/zolbek")));
}

} // namespace
