/*
 * Runs one mailing of a company behind a small window. FormCreate resolves the company and takes
 * its mutex, StartMailing reads the queued rows and starts the sending thread, and that thread's
 * Progress and Ended signals come back to ShowProgress and ThreadEnded. FThread is the state they
 * share: while it is set, the button stops instead of closing, the query message is answered 1 and
 * the window refuses to close unless a stop message came. FStatus backs the list row by row, so an
 * index in one is the same index in the other.
 */
#include "mailer/fYrvaMain.h"

#include "mailer/uYrvaThread.h"
#include "platform/net/uCryptText.h"
#include "platform/os/uInstallFolders.h"
#include "platform/os/uMessages.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uModalHub.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Window heights in pixels with the list shown and hidden; the panel above the list takes 100 of
// either.
constexpr int YrvaDetailsHeight = 360;
constexpr int YrvaCompactHeight = 127;

} // namespace

// Builds the controls first and calls CreateForm last, because FormCreate and the methods it calls
// write to the label, the link, the button and the grid.
TVrenkZolbekYRVAMainForm::TVrenkZolbekYRVAMainForm(TYrvaStart start, QWidget* owner)
    : TForm(owner, QLatin1String(YrvaWindowClass)), FStart(std::move(start))
{
    setFixedWidth(494);
    // A fixed border with the system menu and a minimise button only: the customize hint makes the
    // named buttons the window's only ones, so no platform adds its default set with a maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    top->setFixedHeight(100);
    // A child widget does not paint its palette's Window colour by itself; without this the white
    // set below would not show.
    top->setAutoFillBackground(true);
    QPalette white = top->palette();
    white.setColor(QPalette::Window, Qt::white);
    top->setPalette(white);
    auto* topLayout = new QVBoxLayout(top);
    lblProgress = new QLabel(top);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setAlignment(Qt::AlignCenter);
    ProgressBar = new QProgressBar(top);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    btnAbort = new QPushButton(QStringLiteral("Abort sending"), top);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnAbort->setFixedSize(121, 25);
    lblShowInfo = new QLabel(QStringLiteral("Show information"), top);
    lblShowInfo->setObjectName(QStringLiteral("lblShowInfo"));
    lblShowInfo->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    lblShowInfo->setCursor(Qt::PointingHandCursor);
    topLayout->addWidget(lblProgress);
    topLayout->addWidget(ProgressBar);
    auto* row = new QHBoxLayout;
    row->addWidget(lblShowInfo);
    row->addStretch();
    row->addWidget(btnAbort);
    topLayout->addLayout(row);
    layout->addWidget(top);
    cxGrid = new QTableWidget(0, 3, this);
    cxGrid->setObjectName(QStringLiteral("cxGrid"));
    cxGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Must stay off: ShowProgress and ThreadEnded write a status to the grid row with the same
    // index as in FStatus, and a sorted grid would put it beside another recipient.
    cxGrid->setSortingEnabled(false);
    cxGrid->verticalHeader()->hide();
    cxGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Recipient Name"), QStringLiteral("E-Mail"), QStringLiteral("Status")});
    // The widths add up to 215 + 168 + 109 = 492, just under the window's fixed 494, so all three
    // columns fit.
    cxGrid->setColumnWidth(0, 215);
    cxGrid->setColumnWidth(1, 168);
    cxGrid->setColumnWidth(2, 109);
    cxGrid->setToolTip(QStringLiteral("No data to display"));
    layout->addWidget(cxGrid);
    // One button with two roles, chosen at the moment of the click: it aborts while a thread is
    // held and closes the window otherwise.
    connect(btnAbort, &QPushButton::clicked, this, [this] {
        if (FThread)
            StopClick();
        else
            CloseClick();
    });
    lblShowInfo->setTextInteractionFlags(Qt::NoTextInteraction);
    connect(lblShowInfo, &QLabel::linkActivated, this, [this] { lblShowInfoClick(); });
    // Closing only hides the window, since main still calls WaitForThread and EndCode on it after
    // the event loop ends and deletes it itself.
    SetDefaultCloseAction(TCloseAction::caHide);
    CreateForm();
}

// Waits without a time limit, because destroying a QThread that still runs ends the program. This
// also frees a thread whose Ended signal was never delivered, as when the event loop had already
// stopped.
TVrenkZolbekYRVAMainForm::~TVrenkZolbekYRVAMainForm()
{
    if (FThread) {
        FThread->requestInterruption();
        FThread->wait();
        delete FThread;
    }
}

// Leaves the window in one of three states: sending, about to close (no valid company, another
// mailer at work, or no mail settings), or open without a thread after StartMailing failed and its
// message was shown.
void TVrenkZolbekYRVAMainForm::FormCreate()
{
    FThread = nullptr;
    FStopRequested = false;
    FSent = false;
    FTexts = TYrvaTexts(IncludeTrailingPathDelimiter(FStart.ProgramFolder) + QStringLiteral("yrva.ini"));
    // Settled before the company is read, because both the server account and the mail password
    // are looked up with this folder.
    if (FStart.PrivateFolder.isEmpty())
        FStart.PrivateFolder = InstallationPrivateFolderOf(FStart.ProgramFolder);
    // value(0) gives an empty string when the program got no argument, which makes the company
    // invalid and closes the window below.
    FCompany = YrvaCompanyOfArgument(FStart.Arguments.value(0), FStart.PrivateFolder);
    FDetails = true;
    ShowDetails();
    try {
        FEndpoint = std::make_unique<TMessageEndpoint>(QLatin1String(YrvaWindowClass),
                                                       [this](unsigned msg, qintptr wParam, qintptr lParam) {
                                                           return HandleMessage(msg, wParam, lParam);
                                                       });
    } catch (const Exception& e) {
        // Zolbek cannot reach a window without its endpoint, but the mails can still go.
        qWarning().noquote() << e.Message();
    }
    if (!FCompany.Valid) {
        PostClose();
    } else {
        // Taken before StartMailing, so a second mailer for the same company neither opens the
        // database nor reads the queue.
        FMutex = std::make_unique<TNamedMutex>(YrvaCompanyMutexName(FCompany));
        bool first = false;
        try {
            first = FMutex->TryAcquire();
        } catch (const Exception& e) {
            // An error while acquiring leaves first false, so it is treated like a mutex held
            // elsewhere: nothing is sent.
            qWarning().noquote() << e.Message();
        }
        if (!first) {
            FMutex.reset();
            PostClose(); // another mailer sends this company's mails
            return;
        }
        try {
            StartMailing();
        } catch (const Exception& e) {
            // No thread was started, so FormCloseQuery lets the user close the window; an
            // unattended run closes it by itself.
            TModalHub::ShowMessage(e.Message());
            if (FStart.Unattended)
                PostClose();
            return;
        }
    }
    ApplyTexts();
}

// Reads the job on the window's own connection, fills the list and hands the work to a new thread.
// Errors from opening or reading go up to FormCreate, which shows them.
void TVrenkZolbekYRVAMainForm::StartMailing()
{
    FDelay = FTexts.Delay();
    FProgressText = FTexts.GetLangText(QStringLiteral("LBL_SENDINGINPROGRESS"),
                                       QStringLiteral("E-mail sending in progress..."));
    lblProgress->setText(FProgressText);
    FConnection.Open(FCompany);
    const TYrvaJob job = ReadYrvaJob(FConnection.Db());
    // Without mail settings there is nothing to send with; the window closes without a message and
    // FThread stays null.
    if (!job.HasSettings) {
        PostClose();
        return;
    }
    FStatus.clear();
    // The thread gets the id of each row read, while the list takes only pending and sending ones.
    // If one of 5 rows were in another state, the thread would get 5 ids, the list would show 4
    // and the count would run to 5.
    std::vector<int> ids;
    for (const TYrvaRow& row : job.Rows) {
        ids.push_back(row.Id);
        // A row another mailer is sending is listed as such: this run takes it over when its claim
        // has timed out.
        if (row.Status == ysPending || row.Status == ysSending)
            FStatus.push_back({row.Id, row.Name, row.Email, row.Status});
    }
    FTotal = int(job.Rows.size());
    FillList();

    // Starts from the caller's settings so that values set there survive; the fields assigned
    // below are overwritten, the certificate file only when it was left empty.
    TYrvaSendSettings settings = FStart.Send;
    settings.Config = job.Config;
    // The password is stored encrypted and is decrypted with the private folder; an empty one
    // stays empty and is not passed to CryptText.
    settings.Password = job.Config.Password.isEmpty()
                            ? QString()
                            : CryptText(QStringLiteral("D"), job.Config.Password, FStart.PrivateFolder);
    settings.Body = YrvaMailBody(FCompany.Folder, job.Config.BodyFileName);
    settings.Delay = FDelay;
    if (settings.CaFile.isEmpty())
        settings.CaFile = InstallationCaFile(FStart.ProgramFolder);
    settings.ClaimTimeoutSeconds = FTexts.ClaimTimeout();
    // Created without a parent, so the window owns it: ThreadEnded deletes it after a run, the
    // destructor if that never happened.
    FThread = new TSendEmailThread(FCompany, settings, FStart.Hooks, ids);
    // Both signals are connected before start so none is lost, and queued so the slots run in the
    // window's thread. A direct call would touch widgets from the sending thread and make
    // ThreadEnded wait for the very thread it runs in.
    connect(FThread, &TSendEmailThread::Progress, this, &TVrenkZolbekYRVAMainForm::ShowProgress,
            Qt::QueuedConnection);
    connect(FThread, &TSendEmailThread::Ended, this, &TVrenkZolbekYRVAMainForm::ThreadEnded,
            Qt::QueuedConnection);
    FThread->start();
}

void TVrenkZolbekYRVAMainForm::ApplyTexts()
{
    const QString caption =
        FTexts.GetLangText(QStringLiteral("CPT_MAIN"), QStringLiteral("Vrenk Zolbek E-Mailing"));
    SetCaption(caption);
    QApplication::setApplicationDisplayName(caption);
    cxGrid->setHorizontalHeaderLabels(
        {FTexts.GetLangText(QStringLiteral("CPT_RCPT"), QStringLiteral("Recipient")),
         FTexts.GetLangText(QStringLiteral("CPT_EMAIL"), QStringLiteral("E-Mail")),
         FTexts.GetLangText(QStringLiteral("CPT_STATUS"), QStringLiteral("Status"))});
    cxGrid->setToolTip(FTexts.GetLangText(QStringLiteral("LBL_NODATA"), QStringLiteral("No data")));
    btnAbort->setText(FTexts.GetLangText(QStringLiteral("BTN_ABORT"), QStringLiteral("Abort sending")));
    FillList();
}

// Fits the window's height to the list and words the link as the opposite of the present state:
// with the list shown it offers less information, with it hidden more.
void TVrenkZolbekYRVAMainForm::ShowDetails()
{
    cxGrid->setVisible(FDetails);
    setFixedHeight(FDetails ? YrvaDetailsHeight : YrvaCompactHeight);
    lblShowInfo->setText(QStringLiteral("<a href=\"#\">%1</a>")
                             .arg(FDetails ? FTexts.GetLangText(QStringLiteral("LBL_LESSINFO"),
                                                                QStringLiteral("Less information"))
                                           : FTexts.GetLangText(QStringLiteral("LBL_MOREINFO"),
                                                                QStringLiteral("More information"))));
}

void TVrenkZolbekYRVAMainForm::lblShowInfoClick()
{
    FDetails = !FDetails;
    ShowDetails();
}

// Rebuilds the whole grid from FStatus and may be called repeatedly: setItem takes ownership of
// the new item and deletes the one it replaces.
void TVrenkZolbekYRVAMainForm::FillList()
{
    cxGrid->setRowCount(int(FStatus.size()));
    for (int i = 0; i < int(FStatus.size()); ++i) {
        const TYrvaStatusRow& row = FStatus[size_t(i)];
        cxGrid->setItem(i, 0, new QTableWidgetItem(row.Name));
        cxGrid->setItem(i, 1, new QTableWidgetItem(row.Email));
        cxGrid->setItem(i, 2, new QTableWidgetItem(FTexts.StatusText(row.Status)));
    }
}

QString TVrenkZolbekYRVAMainForm::StatusCellText(int row) const
{
    // The grid returns null for a row outside its range or a cell never filled; both give an empty
    // text.
    const QTableWidgetItem* item = cxGrid->item(row, 2);
    return item ? item->text() : QString();
}

QString TVrenkZolbekYRVAMainForm::ProgressText() const
{
    return lblProgress->text();
}

QString TVrenkZolbekYRVAMainForm::ButtonCaption() const
{
    return btnAbort->text();
}

QString TVrenkZolbekYRVAMainForm::Count() const
{
    return QStringLiteral("(%1/%2)").arg(FProcessed).arg(FTotal);
}

// Updates the count, the bar and the status of the row with the reported id. A row that is not in
// the list matches nothing, so only the count and the bar move.
void TVrenkZolbekYRVAMainForm::ShowProgress(const TYrvaProgress& progress)
{
    FProcessed = progress.Processed;
    // The conversion drops any fraction, so 99.6 would show as 99 and the bar is not full early.
    ProgressBar->setValue(int(progress.Percentage));
    lblProgress->setText(FProgressText + Count());
    for (int i = 0; i < int(FStatus.size()); ++i) {
        if (FStatus[size_t(i)].YrvaId != progress.RowId)
            continue;
        FStatus[size_t(i)].Status = progress.Status;
        cxGrid->selectRow(i);
        cxGrid->setItem(i, 2, new QTableWidgetItem(FTexts.StatusText(progress.Status)));
    }
}

void TVrenkZolbekYRVAMainForm::BringForward()
{
    SetWindowState(TWindowState::wsNormal);
    BringToFront();
}

// Closes a run in a fixed order: wait for the thread, read its results, tell Zolbek, then either
// leave quietly after a stop message or show the outcome. The thread is deleted only after its
// results are read.
void TVrenkZolbekYRVAMainForm::ThreadEnded(int code)
{
    FEndCode = code;
    if (FThread) {
        // Ended can arrive while the thread is still finishing; its results are read, and the
        // object deleted, only once it has really stopped.
        FThread->wait();
        FSent = FSent || FThread->SentAny();
        if (!FThread->DatabaseError().isEmpty())
            qWarning().noquote() << "The e-mailing ended on a database error:" << FThread->DatabaseError();
    }
    // Comes before the check for a stop request, so Zolbek also hears of mails sent before it
    // stopped the run.
    if (FSent) {
        bool ok = false;
        const qlonglong handle = FStart.Arguments.value(1).trimmed().toLongLong(&ok);
        // Accepts 1 to 2147483647. A missing argument or one that is not a number fails the
        // conversion, and 0, -5 or 4294967296 fail the range; then no message is posted.
        if (ok && handle > 0 && handle <= 0x7fffffff) {
            try {
                PostMessageToHandle(TWindowHandle(handle), YrvaSentMessage);
            } catch (const Exception& e) {
                qWarning().noquote() << e.Message(); // Zolbek refreshes its list at its next look
            }
        }
    }
    // Deletes and clears together, because a non-null FThread means a run is held wherever it is
    // tested.
    const auto forget = [this] {
        delete FThread;
        FThread = nullptr;
    };
    // HandleMessage has already posted the close, so the result is not shown and the window is not
    // brought forward.
    if (FStopRequested) {
        forget();
        return;
    }
    btnAbort->setText(FTexts.GetLangText(QStringLiteral("BTN_CLOSE"), QStringLiteral("Close")));
    BringForward();
    // Rows not finished when the run was aborted are shown as aborted, while those with another
    // status keep it. This changes the list in memory, not the company's table.
    if (code == yeAborted) {
        for (TYrvaStatusRow& row : FStatus)
            if (row.Status == ysPending || row.Status == ysSending)
                row.Status = ysAborted;
        for (int i = 0; i < int(FStatus.size()); ++i)
            cxGrid->setItem(i, 2, new QTableWidgetItem(FTexts.StatusText(FStatus[size_t(i)].Status)));
    }
    const QString finished = FTexts.GetLangText(QStringLiteral("LBL_FINISHED"), QStringLiteral("Finished"));
    const QString suffix = QStringLiteral(" (%1/%2)").arg(FProcessed).arg(FTotal);
    QString message;
    if (code == yeAborted) {
        lblProgress->setText(FTexts.GetLangText(QStringLiteral("LBL_ABORTED"), QStringLiteral("Aborted")) +
                             suffix);
        message =
            FTexts.GetLangText(QStringLiteral("MSG_FINISHED2"), QStringLiteral("E-Mail sending aborted"));
    } else {
        lblProgress->setText(finished + suffix);
        // The success text is for yeFinished alone; any code besides it and yeAborted says that
        // some e-mails were not sent.
        message = code == yeFinished ? FTexts.GetLangText(QStringLiteral("MSG_FINISHED1"),
                                                          QStringLiteral("E-Mail sending finished"))
                                     : FTexts.GetLangText(QStringLiteral("MSG_FINISHED3"),
                                                          QStringLiteral("E-Mail sending finished, some "
                                                                         "e-mails were not sent"));
    }
    // Zolbek's question whether the mailer sends is answered 1 until the message is closed.
    TModalHub::ShowMessage(message);
    forget();
    if (FStart.Unattended)
        PostClose();
}

// Answers messages from outside the window. An unknown message gives 0, which differs from both
// answers to the query, 1 and 2.
qintptr TVrenkZolbekYRVAMainForm::HandleMessage(unsigned msg, qintptr, qintptr)
{
    switch (msg) {
    case YrvaFrontMessage:
        BringForward();
        QApplication::setActiveWindow(this);
        return 0;
    case YrvaStopMessage:
        // Set before the close is posted: FormCloseQuery lets the window close over a running
        // thread only when this flag is true.
        FStopRequested = true;
        if (FThread)
            FThread->requestInterruption();
        PostClose();
        return 0;
    case YrvaQueryMessage:
        return FThread ? 1 : 2;
    default:
        return 0;
    }
}

// Only asks the thread to end. FStopRequested stays false, so the window remains open and
// ThreadEnded later reports the abort, unlike after a stop message.
void TVrenkZolbekYRVAMainForm::StopClick()
{
    if (FThread)
        FThread->requestInterruption();
}

void TVrenkZolbekYRVAMainForm::CloseClick()
{
    Close();
}

// Closes from the event loop instead of at once. FormCreate needs this: main connects Closed to
// quit only after the constructor returns, so a close made inside it would go unheard and the
// program would keep running.
void TVrenkZolbekYRVAMainForm::PostClose()
{
    QTimer::singleShot(0, this, [this] { Close(); });
}

void TVrenkZolbekYRVAMainForm::FormCloseQuery(bool& canClose)
{
    // Three cases: no thread, close; a thread and no stop message, refuse; a thread and a stop
    // message, close while the thread is still ending.
    canClose = FThread == nullptr || FStopRequested;
}

void TVrenkZolbekYRVAMainForm::FormClose(TCloseAction& action)
{
    action = TCloseAction::caHide;
    FClosing = true;
    // Zolbek waits for the window to go: the endpoint goes with it.
    FEndpoint.reset();
    // The thread has its own connection; the window's, which held the company, closes here. The
    // program waits for a stopped thread before it ends (WaitForThread).
    // The company's mutex stays until the program ends, so no second mailer starts under it.
    FConnection.Close();
    emit Closed();
}

// Called by main after the event loop has ended, when a queued Ended no longer reaches ThreadEnded
// and FThread may still be set. False means the time ran out with the thread still running; main
// then exits without deleting the window.
bool TVrenkZolbekYRVAMainForm::WaitForThread(int timeoutMs)
{
    if (!FThread)
        return true;
    return FThread->wait(QDeadlineTimer(timeoutMs));
}
