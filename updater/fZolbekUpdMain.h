#pragma once
// Drolm's main window: a status line, a progress bar and "Peida teade". Zolbek finds it by its
// class name and sends it 0x807A (show, and restart Zolbek after the installation) and 0x8002 (stop
// the download). Its threads do the work (updater/uUpdaterThreads.h); they change the window only
// through calls queued to the main thread, and the manager closes it at the end of every path.

#include "platform/net/uUpdateSource.h"
#include "platform/os/uInstallJournal.h"
#include "platform/os/uMutex.h"
#include "platform/ui/uForm.h"
#include "updater/uUpdatePackage.h"
#include "updater/uUpdaterSetup.h"

#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QLabel;
class QProgressBar;
class QPushButton;
class TMessageEndpoint;
class TfrmMessage;
class TupdThread;
class TManagerThread;
class TWaitThread;

// What the run reaches outside itself; tests replace the pauses, the program start and the person
// who closes notices.
struct TUpdaterHooks {
    std::function<void(int ms)> FilesSleep;           // the pauses of WaitUntilFilesFree
    std::function<void(const char* step)> Checkpoint; // between the installation's steps
    // Starts Zolbek again; empty: the program file is started.
    std::function<void(const QString& programFile)> StartProgram;
    bool Unattended = false; // a notice is recorded and closes at once
    int ThreadPauseMs = 100; // DoBeginThreads' pauses between the threads' starts
    int ConnectTimeoutMs = 7000;
    int ReadTimeoutMs = 7000;
};

struct TUpdaterStart {
    QStringList Arguments; // after the program's name
    QString ProgramFolder;
    QString OwnExecutable = QStringLiteral("drolm");
    TUpdaterHooks Hooks;
};

class TfrmZolbekUpdMain : public TForm {
    Q_OBJECT
public:
    explicit TfrmZolbekUpdMain(TUpdaterStart start, QWidget* owner = nullptr);
    ~TfrmZolbekUpdMain() override;

    void btnCancelClick();
    void DoBeginThreads();
    void DoCloseProgram();
    qintptr OnSetVisibleMessage();
    qintptr OnTerminateMessage();

    // The run's shared state, read and set by the threads.
    int State() const { return FState.load(); }
    void SetState(int state) { FState = state; }
    bool VisibleFlag() const { return FVisible.load(); }
    void SetVisibleFlag(bool visible) { FVisible = visible; }
    bool NoticesAllowed() const { return FNoticesAllowed.load(); }
    void SetNoticesAllowed(bool allowed) { FNoticesAllowed = allowed; }
    // The manager holds Zolbek's mutex itself (no Zolbek runs).
    std::atomic<bool> OwnsRunningMutex{false};
    bool Closing() const { return FClosing.load(); }

    const TUpdaterArguments& Arguments() const { return FArgs; }
    const TUpdaterPaths& Paths() const { return FPaths; }
    const TUpdaterTexts& Texts() const { return FTexts; }
    const TUpdateSource& Source() const { return FSource; }
    const TUpdaterHooks& Hooks() const { return FStart.Hooks; }
    TUpdaterStop& Stop() { return FStop; }
    // The three mutexes, given up when the window closes.
    TNamedMutex RunningMutex{QLatin1String(MainAppRunningMutexName)};
    TNamedMutex ReadyMutex{QLatin1String(UpdaterReadyMutexName)};
    TNamedMutex UnzipMutex{QLatin1String(InstallMutexName)};
    TProgramFilesCheck FilesCheck;

    // From any thread: the call runs in the main thread, later.
    void RunInMain(std::function<void()> call);
    // From a worker: shows the notice in the main thread (the main window hidden) and waits until the
    // user or the wait thread closes it, or the window closes.
    void ShowNotice(int top, const QString& text);
    // From the wait thread: a notice that waits goes away.
    void CloseNotice();
    void SetStatus(const char* key);
    void SetProgress(qint64 position, qint64 maximum = -1);
    // The verified archive stays for an installation by someone who may write the program folder.
    void KeepArchive() { FKeepArchive = true; }
    // The proven copy the download made, the one installed; set by the download thread before it
    // ends, read after it has ended.
    const QString& VerifiedArchive() const { return FVerified; }
    void SetVerifiedArchive(const QString& archive) { FVerified = archive; }

    // Notices shown so far, and whether the window was put on top (for tests).
    QStringList Notices() const;
    bool PutOnTop() const { return FPutOnTop; }
    bool WaitForThreads(int ms);

    QLabel* lblStatus = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btnCancel = nullptr;
    TfrmMessage* frmMessage = nullptr;

signals:
    void Closed();

protected:
    void FormCreate() override;
    void FormCloseQuery(bool& canClose) override;
    void FormClose(TCloseAction& action) override;

private:
    void NoticeEnded();

    TUpdaterStart FStart;
    TUpdaterArguments FArgs;
    TUpdaterPaths FPaths;
    TUpdaterTexts FTexts;
    TUpdateSource FSource;
    TUpdaterStop FStop;
    std::atomic<int> FState{usStart};
    std::atomic<bool> FVisible{true};
    std::atomic<bool> FNoticesAllowed{false};
    std::atomic<bool> FClosing{false};
    bool FKeepArchive = false;
    QString FVerified;
    bool FPutOnTop = false;
    bool FClosedOnce = false;
    mutable std::mutex FNoticeMutex;
    std::condition_variable FNoticeWake;
    bool FNoticeOpen = false;
    QStringList FNotices;
    std::unique_ptr<TMessageEndpoint> FEndpoint;
    TupdThread* FDownload = nullptr;
    TManagerThread* FManager = nullptr;
    TWaitThread* FWait = nullptr;
};
