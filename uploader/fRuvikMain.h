#pragma once
// The uploader's main window: reads the backup upload queue, runs the upload thread (uUploadThread.h),
// shows its progress in a small window or only as a tray icon, and closes by itself once the queue
// has been worked through. Zolbek finds it by its class name and asks it to start (0x8079), to show
// itself (0x807A) or to stop and close (0x807F); the thread's end arrives as 0x0433.

#include "platform/os/uInstallFolders.h"
#include "platform/ui/uForm.h"
#include "uploader/uRuvikTexts.h"
#include "uploader/uUploadThread.h"

#include <QPointer>
#include <QStringList>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class TMessageEndpoint;
class TTimer;
class TTrayIcon;
class TfrmCancelDialog;

// The class and the show and stop messages are those Zolbek uses (platform/os/uInstallFolders.h).
inline const char* const RuvikWindowClass = UploaderWindowClass;
constexpr unsigned RuvikStartMessage = 0x8079;
constexpr unsigned RuvikShowMessage = UploaderShowMessage;
constexpr unsigned RuvikStopMessage = UploaderStopMessage;
constexpr unsigned RuvikFinishedMessage = 0x0433;

struct TRuvikStart {
    QStringList Arguments;   // the command line's arguments, without the program
    QString ProgramFolder;   // where "sets.ini", "uploader.ini" and "enableuploadlog.txt" lie
    QString QueueFolder;     // empty: the documents folder + "Zolbek Backup/"
    TUploadRunHooks Hooks;   // for the tests: the pauses and the clock
    int ResultShowMs = 3000; // how long the run's result stays before the close timer starts
    int StopWaitMs = 6000;   // how long a cancel or stop waits for the thread in the handler
};

class TfrmVrenkTarkvaraBackupUploaderMain : public TForm {
    Q_OBJECT
public:
    explicit TfrmVrenkTarkvaraBackupUploaderMain(TRuvikStart start, QWidget* owner = nullptr);
    ~TfrmVrenkTarkvaraBackupUploaderMain() override;

    // Handlers.
    void btnStartClick();
    void btnHideClick();
    void mnuShowUploaderWindowClick();
    void mnuCancelUploadsClick();
    void CloseTimerTimer();
    qintptr HandleMessage(unsigned msg, qintptr wParam, qintptr lParam);
    void OnWMStart();
    void OnWMPopVisible();
    void OnWMTerminateUpload();
    void OnWMUploadFinished();

    // From the upload thread.
    void ShowStatus(const QString& fileText, const QString& statusKey);
    void LogSharedMessage(const QString& message);
    void AddLog(const QString& message);

    // State for the tests.
    const QStringList& Log() const { return FLog; }
    bool Uploading() const { return FThread != nullptr; }
    bool Cancelled() const { return FCancelled; }
    bool StopRequested() const { return FStopped; }
    bool MayClose() const { return FMayClose; }
    int ProductNumber() const { return FProductNumber; }
    const QString& QueueFile() const { return FQueueFile; }
    QString StatusText() const;
    QString FileText() const;
    bool RunFailed() const { return FRunFailed; }
    // Waits for the upload thread to end, at most timeoutMs (negative: no limit); true when none runs.
    bool WaitForThread(int timeoutMs);

    QLabel* lblUploadStatus = nullptr;
    QLabel* lblUploadFile = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btnHide = nullptr;
    QPushButton* btnStart = nullptr;
    TTrayIcon* CoolTrayIcon = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* mnuShowUploaderWindow = nullptr;
    QAction* mnuCancelUploads = nullptr;
    TTimer* CloseTimer = nullptr;

signals:
    // The window has closed: the program ends once the thread has.
    void Closed();

protected:
    void FormCreate() override;
    void FormCloseQuery(bool& canClose) override;
    void FormClose(TCloseAction& action) override;

private:
    void ApplyTexts();
    void ShowFromTray();
    void HideToTray();
    void CloseCancelDialog();
    void StopThread();
    void FinishRun();
    QString Text(const char* key) const;

    TRuvikStart FStart;
    TRuvikTexts FTexts;
    TRuvikSettings FSettings;
    std::unique_ptr<TMessageEndpoint> FEndpoint;
    TUploadThread* FThread = nullptr;
    QPointer<TfrmCancelDialog> FCancelDialog;
    QString FQueueFolder;
    QString FQueueFile;
    QString FLogFile;
    QStringList FLog;
    QString FStatusKey;
    int FProductNumber = 2;
    bool FFileLog = false;
    bool FCancelled = false;
    bool FStopped = false;
    bool FMayClose = false;
    bool FErrorDialogShown = false;
    bool FRunFailed = false;
};
