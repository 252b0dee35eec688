/*
 * Runs the updater's main window and the state its three worker threads share. FormCreate prepares
 * paths, texts and the message endpoint, and DoBeginThreads then starts the download, manager and
 * wait threads. Workers change the window through calls queued to the main thread; a notice also
 * blocks its worker until it is closed. FormClose ends the run: it sets the stop flag, waits for
 * the threads, and only then releases the mutexes, removes the archives and perhaps starts the
 * program.
 */
#include "updater/fZolbekUpdMain.h"

#include "platform/os/uMessages.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uExceptions.h"
#include "updater/fMessage.h"
#include "updater/uUpdatePackage.h"
#include "updater/uUpdaterThreads.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

TfrmZolbekUpdMain::TfrmZolbekUpdMain(TUpdaterStart start, QWidget* owner)
    : TForm(owner, QLatin1String(UpdaterMainWindowClass)), FStart(std::move(start))
{
    setFixedSize(326, 100);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignCenter);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    // The bar stays hidden until the first SetStatus.
    ProgressBar->setVisible(false);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Close"));
    layout->addWidget(lblStatus);
    layout->addWidget(ProgressBar);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    SetDefaultCloseAction(TCloseAction::caHide);
    CreateForm();
}

TfrmZolbekUpdMain::~TfrmZolbekUpdMain()
{
    FClosing = true;
    FStop.Set();
    FNoticeWake.notify_all();
    // The threads hold references to this window, so they must have ended before they and the
    // members they use are destroyed.
    WaitForThreads(-1);
    delete FManager;
    delete FWait;
    delete FDownload;
    delete frmMessage;
}

void TfrmZolbekUpdMain::FormCreate()
{
    FState = usStart;
    frmMessage = new TfrmMessage(this);
    connect(frmMessage, &TfrmMessage::Closed, this, [this] { NoticeEnded(); });
    FArgs = ParseUpdaterArguments(FStart.Arguments);
    // The order matters: the paths need the parsed address, and the source and the texts are read
    // from places the paths name.
    FPaths = MakeUpdaterPaths(FStart.ProgramFolder, FArgs.Address, FStart.OwnExecutable);
    FilesCheck.SetProgramFolder(FPaths.DataFolder);
    FSource = ReadUpdateSource(FPaths.ProgramFolder);
    FVisible = !FArgs.Hidden();
    FTexts = TUpdaterTexts(FPaths.LanguageFile);
    lblStatus->setText(FTexts.Text("LBL_CONNECTING"));
    btnCancel->setText(FTexts.Text("BTN_HIDEMSG"));
    SetCaption(FTexts.Text("CPT_ZOLBEKVERSIONUPDATE"));
    QApplication::setApplicationDisplayName(FTexts.Text("CPT_APPLICATIONTITLE"));
    frmMessage->SetTexts(FTexts.Text("CPT_ZOLBEKMESSAGE"), FTexts.Text("BTN_CLOSEMSG"));
    try {
        FEndpoint = std::make_unique<TMessageEndpoint>(QLatin1String(UpdaterMainWindowClass),
                                                       [this](unsigned msg, qintptr, qintptr) -> qintptr {
                                                           if (msg == UpdaterMsgShow)
                                                               return OnSetVisibleMessage();
                                                           if (msg == UpdaterMsgStop)
                                                               return OnTerminateMessage();
                                                           return 0;
                                                       });
    } catch (const Exception& e) {
        // Zolbek then cannot reach this window, but the update can still go on.
        qWarning().noquote() << e.Message();
    }
    FNoticesAllowed = true;
}

void TfrmZolbekUpdMain::DoBeginThreads()
{
    FDownload = new TupdThread(*this);
    FDownload->start();
    QThread::msleep(ulong(FStart.Hooks.ThreadPauseMs));
    // The manager takes a reference to the download thread, which therefore has to exist first.
    FManager = new TManagerThread(*this, *FDownload);
    FManager->start();
    QThread::msleep(ulong(FStart.Hooks.ThreadPauseMs));
    FWait = new TWaitThread(*this);
    FWait->start();
    QThread::msleep(ulong(FStart.Hooks.ThreadPauseMs));
    if (FArgs.PutOnTop()) {
        FPutOnTop = true;
        raise();
        activateWindow();
    }
}

void TfrmZolbekUpdMain::btnCancelClick()
{
    // Despite its name, the button only minimizes the window; the download goes on.
    showMinimized();
}

void TfrmZolbekUpdMain::DoCloseProgram()
{
    // Queued, so the calling thread can go on and end. FormClose waits for the threads in the main
    // thread, and a caller that waited for it in turn would never finish.
    RunInMain([this] { Close(); });
}

qintptr TfrmZolbekUpdMain::OnSetVisibleMessage()
{
    if (!isVisible()) {
        Show();
        // FormClose starts the program only when this flag is set, so showing a hidden run also
        // makes it start the program after the installation.
        FVisible = true;
    }
    // Clears only the minimized bit; the other window states stay as they were.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
    return 1;
}

qintptr TfrmZolbekUpdMain::OnTerminateMessage()
{
    // Only asks for the stop; the window is not closed from here.
    FStop.Set();
    return 1;
}

void TfrmZolbekUpdMain::RunInMain(std::function<void()> call)
{
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void TfrmZolbekUpdMain::SetStatus(const char* key)
{
    // The text is looked up in the calling thread, and the queued call carries its own copy.
    const QString text = FTexts.Text(key);
    RunInMain([this, text] {
        lblStatus->setText(text);
        ProgressBar->setVisible(true);
    });
}

void TfrmZolbekUpdMain::SetProgress(qint64 position, qint64 maximum)
{
    RunInMain([this, position, maximum] {
        // The bar counts in kilobytes when a size would not fit its range.
        const int shift = ProgressBar->property("shift").toInt();
        // A maximum of zero or more sets the range anew; the default of -1 moves only the position
        // and reuses the stored shift.
        if (maximum >= 0) {
            // A size of 3221225472 bytes is above INT_MAX, so it is shifted by 10 and the bar's
            // maximum becomes 3145728. The position gets the same shift, or the two would not
            // compare.
            const int newShift = maximum > INT_MAX ? 10 : 0;
            ProgressBar->setProperty("shift", newShift);
            ProgressBar->setMaximum(int(maximum >> newShift));
            ProgressBar->setValue(int(qMin(position >> newShift, maximum >> newShift)));
            return;
        }
        ProgressBar->setValue(int(qMin<qint64>(position >> shift, ProgressBar->maximum())));
    });
}

// Must not be called from the main thread: the wait below would block the event loop that has to
// show the notice.
void TfrmZolbekUpdMain::ShowNotice(int top, const QString& text)
{
    {
        std::lock_guard lock(FNoticeMutex);
        FNotices << text;
        // An unattended run returns before the notice is marked open, so no window appears and
        // nothing waits.
        if (FStart.Hooks.Unattended) {
            qInfo().noquote() << "notice:" << QString(text).replace(QChar(13), QLatin1Char('|'));
            return;
        }
        // Set before the window is queued, so a notice closed before the wait begins is seen as
        // closed and the wait ends at once.
        FNoticeOpen = true;
    }
    RunInMain([this, top, text] {
        hide();
        frmMessage->SetNotice(top, text);
        frmMessage->Show();
    });
    std::unique_lock lock(FNoticeMutex);
    FNoticeWake.wait(lock, [this] { return !FNoticeOpen || FClosing.load(); });
}

void TfrmZolbekUpdMain::CloseNotice()
{
    // The waiting worker is released first, without depending on the main thread. Closing the
    // window reports the end a second time, which changes nothing.
    NoticeEnded();
    RunInMain([this] {
        if (frmMessage->isVisible())
            frmMessage->Close();
        frmMessage->repaint();
    });
}

void TfrmZolbekUpdMain::NoticeEnded()
{
    {
        std::lock_guard lock(FNoticeMutex);
        FNoticeOpen = false;
    }
    FNoticeWake.notify_all();
}

QStringList TfrmZolbekUpdMain::Notices() const
{
    std::lock_guard lock(FNoticeMutex);
    return FNotices;
}

bool TfrmZolbekUpdMain::WaitForThreads(int ms)
{
    // One deadline covers all three threads together, so ms is the total and not the time for
    // each. A negative value waits without limit, and threads not yet created are skipped.
    const QDeadlineTimer deadline = ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms);
    for (QThread* t :
         {static_cast<QThread*>(FDownload), static_cast<QThread*>(FManager), static_cast<QThread*>(FWait)})
        if (t && !t->wait(deadline))
            return false;
    return true;
}

void TfrmZolbekUpdMain::FormCloseQuery(bool& canClose)
{
    canClose = true;
}

void TfrmZolbekUpdMain::FormClose(TCloseAction& action)
{
    (void)action;
    // A second close must not release the mutexes or start the program again.
    if (FClosedOnce)
        return;
    FClosedOnce = true;
    FClosing = true;
    FStop.Set();
    FNoticeWake.notify_all();
    // Every thread has ended or ends now: the manager closes the window as its last act.
    WaitForThreads(-1);
    // No mutex outlives the updater: Zolbek may start (again) from here.
    UnzipMutex.Release();
    ReadyMutex.Release();
    RunningMutex.Release();
    FilesCheck.Release();
    // The flag is a plain bool set by other code during the run; it is read here after the threads
    // have ended.
    if (!FKeepArchive)
        QFile::remove(FPaths.TempArchive);
    // The verified copy goes in any case, even when the downloaded archive is kept.
    RemoveVerifiedUpdate(FVerified);
    // The program starts only after a completed installation and in a visible run. This comes
    // after the mutexes are released, so the new process does not find them held.
    if (FVisible && FState == usInstalled) {
        if (FStart.Hooks.StartProgram) {
            FStart.Hooks.StartProgram(FPaths.ProgramFile);
        } else {
            try {
                StartProcess(FPaths.ProgramFile, {}, FPaths.ProgramFolder);
            } catch (const Exception& e) {
                qWarning().noquote() << e.Message();
            }
        }
    }
    frmMessage->Hide();
    // Sent last, because the main program leaves its event loop on this signal and then deletes
    // the window.
    emit Closed();
}
