/*
 * Drives one upload run from start to program end. FormCreate reads the settings and opens the
 * message endpoint, then btnStartClick loads the queue and hands it to a TUploadThread. The thread
 * reports through queued signals, so the labels, the log and FThread are changed on the window's
 * own thread. When it ends, OnWMUploadFinished deletes it and FinishRun shows the error dialog if
 * one is due. Each way out ends at CloseTimer, and the window closes only when FMayClose is set
 * and FThread is null.
 */
#include "uploader/fRuvikMain.h"

#include "platform/os/uFolders.h"
#include "platform/os/uMessages.h"
#include "platform/os/uUploadQueueFile.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uPaths.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uTrayIcon.h"
#include "uploader/fCancelDialog.h"
#include "uploader/fErrorDialog.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TfrmVrenkTarkvaraBackupUploaderMain::TfrmVrenkTarkvaraBackupUploaderMain(TRuvikStart start, QWidget* owner)
    : TForm(owner, QLatin1String(RuvikWindowClass)), FStart(std::move(start))
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(434, 88);
    auto* layout = new QVBoxLayout(this);
    lblUploadStatus = new QLabel(this);
    lblUploadStatus->setObjectName(QStringLiteral("lblUploadStatus"));
    lblUploadStatus->setAlignment(Qt::AlignCenter);
    lblUploadFile = new QLabel(this);
    lblUploadFile->setObjectName(QStringLiteral("lblUploadFile"));
    lblUploadFile->setAlignment(Qt::AlignCenter);
    lblUploadFile->setFixedWidth(400);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 0); // endless
    ProgressBar->hide();
    auto* row = new QHBoxLayout;
    btnHide = new QPushButton(this);
    btnHide->setObjectName(QStringLiteral("btnHide"));
    btnStart = new QPushButton(QStringLiteral("Start"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    // The button is hidden and left out of the layout; the run is started by FormCreate or by the
    // start message, through the same handler.
    btnStart->hide();
    row->addStretch();
    row->addWidget(btnHide);
    row->addStretch();
    layout->addWidget(lblUploadStatus);
    layout->addWidget(lblUploadFile);
    layout->addWidget(ProgressBar);
    layout->addLayout(row);
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    mnuShowUploaderWindow = PopupMenu->addAction(QString());
    mnuShowUploaderWindow->setObjectName(QStringLiteral("mnuShowUploaderWindow"));
    mnuCancelUploads = PopupMenu->addAction(QString());
    mnuCancelUploads->setObjectName(QStringLiteral("mnuCancelUploads"));
    CoolTrayIcon = new TTrayIcon(this, QStringLiteral("CoolTrayIcon"));
    CoolTrayIcon->SetIcon(QApplication::windowIcon());
    CoolTrayIcon->SetPopupMenu(PopupMenu);
    CoolTrayIcon->OnClick = [this] { PopupMenu->popup(QCursor::pos()); };
    // The first tick comes one second after the timer is enabled; CloseTimerTimer then lengthens
    // the interval for further attempts.
    CloseTimer = new TTimer(this, QStringLiteral("CloseTimer"), 1000, false);
    CloseTimer->OnTimer = [this](TTimer*) { CloseTimerTimer(); };
    connect(btnHide, &QPushButton::clicked, this, [this] { btnHideClick(); });
    connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
    connect(mnuShowUploaderWindow, &QAction::triggered, this, [this] { mnuShowUploaderWindowClick(); });
    connect(mnuCancelUploads, &QAction::triggered, this, [this] { mnuCancelUploadsClick(); });
    SetCloseBoxAllowed(true);
    // Comes last because FormCreate writes to the labels, menu entries and tray icon made above
    // and may start the close timer.
    CreateForm();
}

TfrmVrenkTarkvaraBackupUploaderMain::~TfrmVrenkTarkvaraBackupUploaderMain()
{
    // No exit while the thread lives: it is stopped and joined before the window goes.
    if (FThread) {
        FThread->Stop();
        FThread->wait();
        delete FThread;
    }
}

QString TfrmVrenkTarkvaraBackupUploaderMain::Text(const char* key) const
{
    return FTexts.Text(QLatin1String(key));
}

void TfrmVrenkTarkvaraBackupUploaderMain::FormCreate()
{
    FCancelled = FStopped = FFileLog = FMayClose = false;
    const QString word = FStart.Arguments.value(0).toUpper();
    // The comparison ignores case: "VrenkTolvar" gives 1. A missing or unknown first argument
    // gives 2, which btnStartClick refuses.
    FProductNumber = word == QLatin1String("VRENKZOLBEK") ? 0 : word == QLatin1String("VRENKTOLVAR") ? 1 : 2;
    FQueueFolder = FStart.QueueFolder.isEmpty() ? DocumentsFolder() + QStringLiteral("Zolbek Backup/")
                                                : IncludeTrailingPathDelimiter(FStart.QueueFolder);
    FQueueFile = FQueueFolder + QLatin1String(UploadQueueFileName);
    FLogFile = FQueueFolder + QStringLiteral("uplog.log");
    const QString program = IncludeTrailingPathDelimiter(FStart.ProgramFolder);
    // The log path and this switch must be settled before the first AddLog below, or the lines
    // about refused endpoints would miss the file.
    FFileLog = QFile::exists(program + QStringLiteral("enableuploadlog.txt"));
    FTexts = TRuvikTexts(program);
    QStringList refused;
    FSettings = ReadRuvikSettings(program, &refused);
    for (const QString& endpoint : refused)
        AddLog(QStringLiteral("Upload endpoint is not an https address, not used: ") + endpoint);
    ApplyTexts();
    try {
        FEndpoint = std::make_unique<TMessageEndpoint>(QLatin1String(RuvikWindowClass),
                                                       [this](unsigned msg, qintptr wParam, qintptr lParam) {
                                                           return HandleMessage(msg, wParam, lParam);
                                                       });
    } catch (const Exception& e) {
        // Zolbek cannot reach the window then, but the uploads still go.
        AddLog(e.Message());
    }
    // The run begins without a click, and only now, since it needs the queue path, settings and
    // texts set above.
    btnStartClick();
}

void TfrmVrenkTarkvaraBackupUploaderMain::ApplyTexts()
{
    SetCaption(Text("CPT_MAIN"));
    btnHide->setText(Text("BTN_HIDE_INFO"));
    mnuShowUploaderWindow->setText(Text("MNU_SHOWINFO"));
    mnuCancelUploads->setText(Text("MNU_CLOSE"));
    CoolTrayIcon->SetHint(Text("LBL_TRAY_HINT"));
    FStatusKey = QStringLiteral("LBL_STATUS_NOT_CONNECTED");
    lblUploadStatus->setText(Text("LBL_STATUS_NOT_CONNECTED"));
}

// Each line goes into FLog, which the error dialog shows, whether or not the file log is on. The
// file is opened anew for each line, so nothing stays buffered between calls.
void TfrmVrenkTarkvaraBackupUploaderMain::AddLog(const QString& message)
{
    const QString line =
        QLatin1Char('[') +
        FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), FStart.Hooks.Now ? FStart.Hooks.Now() : Now()) +
        QStringLiteral("] ") + message;
    FLog << line;
    if (!FFileLog)
        return;
    QFile file(FLogFile);
    // The file log is a help for support; a write error loses only that line.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append, QFile::ReadOwner | QFile::WriteOwner))
        file.write((line + QStringLiteral("\r\n")).toUtf8());
}

void TfrmVrenkTarkvaraBackupUploaderMain::LogSharedMessage(const QString& message)
{
    AddLog(message);
}

// Shows the file being worked on and the state of the run. ElideFileText gets a test that tells
// whether a candidate text fits the label's fixed width, measured in the label's own font.
void TfrmVrenkTarkvaraBackupUploaderMain::ShowStatus(const QString& fileText, const QString& statusKey)
{
    FStatusKey = statusKey;
    const QFontMetrics metrics(lblUploadFile->font());
    const int width = lblUploadFile->width();
    lblUploadFile->setText(ElideFileText(
        fileText, [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; }));
    QString status = FTexts.Text(statusKey);
    // Statuses queued by the thread before it noticed a stop still arrive afterwards; the added
    // words keep them from looking like a normal run.
    if (FCancelled || FStopped)
        status += QLatin1Char(' ') + Text("LBL_STATUS_TERM_MORE");
    lblUploadStatus->setText(status);
}

QString TfrmVrenkTarkvaraBackupUploaderMain::StatusText() const
{
    return lblUploadStatus->text();
}

QString TfrmVrenkTarkvaraBackupUploaderMain::FileText() const
{
    return lblUploadFile->text();
}

// Starts a run, or arranges the program's end when there is nothing to run. A wrong product, an
// unreadable queue file and an empty queue enable the close timer directly; a missing endpoint
// goes through FinishRun as a failure.
void TfrmVrenkTarkvaraBackupUploaderMain::btnStartClick()
{
    if (FProductNumber == 2) {
        AddLog(QStringLiteral("Incorrect parameters for program, exit"));
        CloseTimer->SetEnabled(true);
        return;
    }
    // A start message during a run changes nothing, since a second thread would overwrite the
    // pointer to the first.
    if (FThread)
        return;
    TUploadQueue queue(FQueueFile, {FStart.Hooks.Sleep, [this](const QString& m) { AddLog(m); }});
    if (!queue.LoadFromFileToList()) {
        CloseTimer->SetEnabled(true);
        return;
    }
    if (queue.List().isEmpty()) {
        AddLog(QStringLiteral("No items found in upload queue file, program exit"));
        CloseTimer->SetEnabled(true);
        return;
    }
    if (!FSettings.AnyEndpoint()) {
        // Nothing can be uploaded: a failed run, told as one (the error dialog with the log when the
        // window is asked for) and logged even without the upload log file.
        const QString problem =
            QStringLiteral("No upload endpoint in the settings (sets.ini, [Online]), program exit");
        AddLog(problem);
        qWarning().noquote() << problem;
        FRunFailed = true;
        FinishRun();
        return;
    }
    FRunFailed = false;
    // The queue is moved into the thread, so the local one must not be used from here on.
    FThread =
        new TUploadThread(std::move(queue), FSettings, FStart.Arguments.value(0), FQueueFolder, FStart.Hooks);
    connect(FThread, &TUploadThread::StatusChanged, this, &TfrmVrenkTarkvaraBackupUploaderMain::ShowStatus,
            Qt::QueuedConnection);
    connect(FThread, &TUploadThread::LogLine, this, &TfrmVrenkTarkvaraBackupUploaderMain::LogSharedMessage,
            Qt::QueuedConnection);
    // Connected before start(), so even a very short run cannot end unnoticed. The thread's
    // earlier signals are queued to the same window and are delivered before this one.
    connect(FThread, &QThread::finished, this, &TfrmVrenkTarkvaraBackupUploaderMain::OnWMUploadFinished,
            Qt::QueuedConnection);
    FThread->start();
    QTimer::singleShot(300, this, [this] {
        lblUploadFile->show();
        lblUploadStatus->show();
        // A short run may be over within these 300 ms, and the endless bar must not appear after
        // its end.
        if (FThread)
            ProgressBar->show();
        CoolTrayIcon->SetVisible(true);
        update();
    });
    // Without a tray the window is the only sign of the run.
    if (FStart.Arguments.value(1) != QLatin1String("0") || !TTrayIcon::Available())
        ShowFromTray();
}

void TfrmVrenkTarkvaraBackupUploaderMain::ShowFromTray()
{
    Show();
    BringToFront();
}

void TfrmVrenkTarkvaraBackupUploaderMain::HideToTray()
{
    // Without a tray the window stays, as there would be no icon to bring it back from.
    if (TTrayIcon::Available())
        Hide();
}

// Answers an open question with No, so that hiding or showing the main window never cancels an
// upload. The waiting mnuCancelUploadsClick then returns without stopping the thread.
void TfrmVrenkTarkvaraBackupUploaderMain::CloseCancelDialog()
{
    if (FCancelDialog && FCancelDialog->IsModal())
        FCancelDialog->SetModalResult(mrNo);
}

void TfrmVrenkTarkvaraBackupUploaderMain::btnHideClick()
{
    CloseCancelDialog();
    HideToTray();
}

void TfrmVrenkTarkvaraBackupUploaderMain::mnuShowUploaderWindowClick()
{
    CloseCancelDialog();
    ShowFromTray();
    update();
}

// Needs a live FThread, so callers test it first. The wait blocks the window's thread, so the
// queued finish handler cannot run meanwhile, and FThread is still set on return even if the
// thread has ended.
void TfrmVrenkTarkvaraBackupUploaderMain::StopThread()
{
    FStatusKey = QStringLiteral("LBL_STATUS_TERMINATING");
    lblUploadStatus->setText(Text("LBL_STATUS_TERMINATING"));
    FThread->Stop();
    // The thread's requests fail at once when aborted; a thread still busy after the wait is joined
    // before the program ends (the window does not close while it lives).
    FThread->wait(QDeadlineTimer(FStart.StopWaitMs));
}

void TfrmVrenkTarkvaraBackupUploaderMain::mnuCancelUploadsClick()
{
    if (FThread) {
        auto* dialog = new TfrmCancelDialog(FTexts, this);
        FCancelDialog = dialog;
        dialog->ShowModal();
        const bool yes = dialog->Answer();
        delete dialog;
        if (!yes)
            return;
    }
    FCancelled = true;
    AddLog(QStringLiteral("Backup file upload CANCELLED by user!"));
    // Tested again because the modal question lets events through: the run may have finished and
    // FThread been cleared while it was open.
    if (FThread)
        StopThread();
    CloseTimer->SetEnabled(true);
}

void TfrmVrenkTarkvaraBackupUploaderMain::OnWMStart()
{
    btnStartClick();
}

void TfrmVrenkTarkvaraBackupUploaderMain::OnWMPopVisible()
{
    if (FErrorDialogShown)
        return;
    CloseCancelDialog();
    ShowFromTray();
    QApplication::setActiveWindow(this);
}

// Stops on request from outside, without the question. FStopped is kept apart from FCancelled
// because it also skips the pause for showing the result.
void TfrmVrenkTarkvaraBackupUploaderMain::OnWMTerminateUpload()
{
    FStopped = true;
    if (FThread)
        StopThread();
    CloseTimer->SetEnabled(true);
}

// Reached through the thread's finished signal or the finish message, so it may be called with no
// thread or one still at work; the test below ignores both cases.
void TfrmVrenkTarkvaraBackupUploaderMain::OnWMUploadFinished()
{
    // Only the end of the run's own thread counts.
    if (!FThread || !FThread->isFinished())
        return;
    // finished is emitted while the thread is still winding down, and deleting a QThread that runs
    // is fatal, so it is joined first.
    FThread->wait();
    FRunFailed = FThread->Failed();
    lblUploadStatus->show();
    lblUploadFile->show();
    lblUploadFile->clear();
    ProgressBar->hide();
    if (!FRunFailed && !FCancelled && !FStopped) {
        FStatusKey = QStringLiteral("LBL_STATUS_SUCCESS");
        lblUploadStatus->setText(Text("LBL_STATUS_SUCCESS"));
    } else if (FCancelled) {
        FStatusKey = QStringLiteral("LBL_STATUS_TERMINATED");
        lblUploadStatus->setText(Text("LBL_STATUS_TERMINATED"));
    }
    update();
    delete FThread;
    // Must be null before FinishRun, because FormCloseQuery refuses to close while it is set.
    FThread = nullptr;
    AddLog(QStringLiteral("* Upload thread finished (WM_UPLOAD_FINISHED)"));
    // With the default of 3000 ms and one more second on the close timer, the result of a
    // successful run stays for about four seconds.
    if (FStart.ResultShowMs > 0 && !FStopped)
        QTimer::singleShot(FStart.ResultShowMs, this, [this] { FinishRun(); });
    else
        FinishRun();
}

void TfrmVrenkTarkvaraBackupUploaderMain::FinishRun()
{
    // The error dialog is for failures the user did not bring about, and only if the window is in
    // view or the second argument is "1". A run kept in the tray with "0" ends silently.
    if (FRunFailed && !FCancelled && !FStopped &&
        (isVisible() || FStart.Arguments.value(1) == QLatin1String("1"))) {
        HideToTray();
        // While the dialog is open, OnWMPopVisible does nothing, so a show request cannot raise
        // the main window over it.
        FErrorDialogShown = true;
        TfrmErrorDialog dialog(FTexts, FLog, this);
        try {
            dialog.ShowModal();
        } catch (const EModalUnanswered&) {
            // A test that queued no answer; the run closes all the same.
        }
        FErrorDialogShown = false;
    }
    CloseTimer->SetEnabled(true);
}

qintptr TfrmVrenkTarkvaraBackupUploaderMain::HandleMessage(unsigned msg, qintptr, qintptr)
{
    switch (msg) {
    case RuvikStartMessage:
        OnWMStart();
        break;
    case RuvikShowMessage:
        OnWMPopVisible();
        break;
    case RuvikStopMessage:
        OnWMTerminateUpload();
        break;
    case RuvikFinishedMessage:
        OnWMUploadFinished();
        break;
    default:
        break;
    }
    return 0;
}

// Tries to close, and tries again every ten seconds while a thread still holds the window open.
// The timer is enabled before Close() because a successful close switches it off in FormClose; the
// other order would leave it running.
void TfrmVrenkTarkvaraBackupUploaderMain::CloseTimerTimer()
{
    CloseTimer->SetEnabled(false);
    FMayClose = true;
    CloseTimer->SetInterval(10000);
    CloseTimer->SetEnabled(true);
    Close();
}

void TfrmVrenkTarkvaraBackupUploaderMain::FormCloseQuery(bool& canClose)
{
    // Before the close timer has fired, closing the window only sends it to the tray and the
    // uploads go on.
    canClose = FMayClose && FThread == nullptr;
    HideToTray();
}

void TfrmVrenkTarkvaraBackupUploaderMain::FormClose(TCloseAction& action)
{
    // The window is hidden, not destroyed; whoever listens to Closed ends the program. The
    // endpoint goes first, so no further message can start a run.
    action = TCloseAction::caHide;
    CloseTimer->SetEnabled(false);
    CoolTrayIcon->SetVisible(false);
    FEndpoint.reset();
    emit Closed();
}

// A true result does not clear FThread: that happens in OnWMUploadFinished, once the window's
// events are processed again.
bool TfrmVrenkTarkvaraBackupUploaderMain::WaitForThread(int timeoutMs)
{
    if (!FThread)
        return true;
    return timeoutMs < 0 ? FThread->wait() : FThread->wait(QDeadlineTimer(timeoutMs));
}
