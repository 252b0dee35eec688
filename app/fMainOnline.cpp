// The main window's online services: the version check with its hand-over to the updater, the
// information channel's links, the usage statistics, the crash reporter with its error window, and
// the hand-over to the mailer. The work itself lives in the units below the windows; this file
// gathers the window's values, starts the threads and shows their results.

#include "app/fDialog.h"
#include "app/fError.h"
#include "app/fMain.h"
#include "app/uCrashReport.h"
#include "app/uData.h"
#include "app/uExceptionHandler.h"
#include "app/uInfoChannel.h"
#include "app/uLocalization.h"
#include "app/uMailerHandOver.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uOnlineThreads.h"
#include "app/uUsageStats.h"
#include "platform/os/uInstallFolders.h"
#include "platform/os/uMutex.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uIniFile.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uRibbon.h"
#include "platform/ui/uUi.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <QDebug>

namespace {

// This object name is the key by which StateOf, MainWindowHandle and IChnLabel find the state
// among the window's direct children. They cast the result without a type check, so no other
// direct child may carry it.
const char* const StateName = "OnlineState";
constexpr unsigned SendStatsMessage = 1121;
// The pitch of the stack. Each label is 3 pixels lower than this, so 20 pixel rows are separated
// by a gap of 3.
constexpr int LinkSpacing = 23;

// What the main window keeps for its online services; a child of the window, so the threads stop
// and the endpoint closes when the window goes.
class TMainOnlineState : public QObject {
public:
    // The window is the parent of this object and of the five labels, while the threads object is
    // a child of this one, so Qt's ownership frees them and none is deleted by hand.
    explicit TMainOnlineState(TfrmMain* main) : QObject(main), Main(main), Threads(new TOnlineThreads(this))
    {
        // Without the name StateOf would not find this object and would build a second one with
        // five more labels.
        setObjectName(QLatin1String(StateName));
        // The labels are named from 1 while the array counts from 0, so IChnLabel1 is Links[0].
        for (int i = 0; i < 5; ++i) {
            auto* link = new QLabel(main);
            link->setObjectName(QStringLiteral("IChnLabel%1").arg(i + 1));
            link->setCursor(Qt::PointingHandCursor);
            link->setAttribute(Qt::WA_TranslucentBackground);
            // Titles come from the channel store; as plain text, any markup in them is displayed
            // literally instead of being rendered.
            link->setTextFormat(Qt::PlainText);
            link->hide();
            // QLabel has no click signal, so the mouse release is picked up in eventFilter.
            link->installEventFilter(this);
            Links[i] = link;
        }
        main->installEventFilter(this);
        PlaceLinks();
    }

    // The flag limits the clearing to a handler that ConnectOnlineServices really installed; a
    // state created merely by a lookup leaves the crash handler alone.
    ~TMainOnlineState() override
    {
        // The crash hook reaches this window; it goes with it.
        if (CrashHookSet)
            SetCrashHandler({});
    }

    // Anchored to the lower right, stacked from the top 23 pixels apart.
    void PlaceLinks()
    {
        // In a window 1000 wide and 700 high the first link gets y = 700 - 16 - 5 * 23 = 569 and
        // the fifth 661. A link of the minimum width 200 starts at x = 784.
        for (int i = 0; i < 5; ++i) {
            Links[i]->adjustSize();
            // The label is first sized to its text, then held to at least 200 pixels. A longer
            // title grows to the left, because the right edge stays 16 pixels inside the window.
            const int width = qMax(Links[i]->width(), 200);
            Links[i]->setGeometry(Main->width() - width - 16, Main->height() - 16 - (5 - i) * LinkSpacing,
                                  width, LinkSpacing - 3);
        }
    }

    // Watches two kinds of object: the main window for resizing and the labels for clicks. The
    // base result is returned, so the events still reach their targets.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == Main && event->type() == QEvent::Resize)
            PlaceLinks();
        if (event->type() == QEvent::MouseButtonRelease)
            for (QLabel* link : Links)
                if (watched == link && link->property("clickable").toBool())
                    Main->IChnLabelClick(link);
        return QObject::eventFilter(watched, event);
    }

    TfrmMain* Main;
    TOnlineThreads* Threads;
    QLabel* Links[5];
    // Empty until ConnectOnlineServices has created it, and it stays empty if that fails;
    // MainWindowHandle then reports 0.
    std::unique_ptr<TMessageEndpoint> Endpoint;
    // The store as the links show it; loaded by ShowChannelMessages.
    QList<TIChnRow> Rows;
    // True only while Rows holds at least one row; IChnLabelClick ignores clicks otherwise.
    bool StoreOpen = false;
    // Set before the channel thread starts and cleared in its result callback. In between, a click
    // does not write the store file.
    bool ChannelRunning = false;
    bool CrashHookSet = false;
    // Owns the error window that ExceptionNotify creates on first need; the code there reaches the
    // window through the global frmError.
    std::unique_ptr<TfrmError> ErrorWindow;
};

// Finds the window's state or creates it on first use, so callers need no set-up order. Creation
// makes widgets, so this belongs on the window's thread. The const methods do their own lookup,
// because they must not create anything.
TMainOnlineState& StateOf(TfrmMain* main)
{
    if (auto* state = main->findChild<QObject*>(QLatin1String(StateName), Qt::FindDirectChildrenOnly))
        return *static_cast<TMainOnlineState*>(state);
    return *new TMainOnlineState(main);
}

void ShowTranslated(const char* text)
{
    ShowInMessageWindow(TranslateMain(QLatin1String(text)));
}

// TColor order: red in the low byte.
QColor ColourOf(unsigned value)
{
    // For example 0xFF0000 gives red 0, green 0 and blue 255, which is blue and not red.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// The platform's hooks with the uploader stop replaced. The background check uses them as they
// are; ZolbekVersionUpdate, running in the window's thread, puts its own uploader stop in their
// place.
TVersionCheckHooks VersionCheckHooks()
{
    TVersionCheckHooks hooks = PlatformVersionCheckHooks();
    // From the thread: only the message to the uploader, no window.
    hooks.StopUploader = [] {
        // A failed message must not end the version check, so the exception stops here.
        try {
            SendMessageToClass(QLatin1String(UploaderWindowClass), UploaderStopMessage, 0, 0, 10000);
        } catch (const Exception&) {
        }
    };
    return hooks;
}

} // namespace

TOnlineThreads* TfrmMain::OnlineThreads()
{
    return StateOf(this).Threads;
}

// Wires the window to its online services: start hooks, the update command, the message endpoint
// and the crash handling. The threads themselves start later, when the hooks are called.
void TfrmMain::ConnectOnlineServices()
{
    TMainOnlineState& state = StateOf(this);
    FStartSequencePending = !isVisible();
    StartHooks.StartVersionCheck = [this](const QString&, bool) { StartVersionCheck(); };
    StartHooks.StartInformationChannel = [this](const QString&) { StartInformationChannel(); };
    // The earlier hook is copied before it is replaced, so that messages other than the statistics
    // one still reach it.
    auto previousPost = StartHooks.PostMainMessage;
    StartHooks.PostMainMessage = [this, previousPost](unsigned message) {
        // The zero timer lets the poster return before the statistics are gathered. With the
        // window as context, Qt drops the call if the window is destroyed first.
        if (message == SendStatsMessage)
            QTimer::singleShot(0, this, [this] { WMSendStats(); });
        else if (previousPost)
            previousPost(message);
    };
    if (TRibbonCommand* command = Command(QStringLiteral("VersiooniUuendamine")))
        command->OnClick = [this](TRibbonCommand*) {
            THourglass hourglass;
            ZolbekVersionUpdate();
        };
    // Without an endpoint the program still runs; the failure is only logged and the remaining
    // set-up goes on.
    try {
        state.Endpoint = std::make_unique<TMessageEndpoint>(
            QStringLiteral("TfrmMain"), [this](unsigned message, qintptr, qintptr) -> qintptr {
                if (message == SendStatsMessage)
                    WMSendStats();
                else if (message == MailerSentMessage)
                    WMInvoicesSent();
                return 0;
            });
    } catch (const Exception& e) {
        qWarning().noquote() << "The main window's message endpoint:" << e.Message();
    }
    SetCrashHandler([this](const TCrashEvent& event) { ExceptionNotify(event); });
    // Set right after the handler, which captures this window, so that the state's destructor
    // knows it has to remove it.
    state.CrashHookSet = true;
    InstallFatalCrashHandlers(PrivateFolder);
    // Deferred to the event loop because offering the report can open a modal window, which should
    // not happen in the middle of the set-up.
    QTimer::singleShot(0, this, [this] { OfferPendingCrashReport(); });
}

void TfrmMain::StopOnlineThreads()
{
    StateOf(this).Threads->StopAll();
}

// Returns 0 when there is no state or no endpoint yet, and creates neither.
quint32 TfrmMain::MainWindowHandle() const
{
    auto* state = findChild<QObject*>(QLatin1String(StateName), Qt::FindDirectChildrenOnly);
    const auto* online = static_cast<TMainOnlineState*>(state);
    return online && online->Endpoint ? online->Endpoint->Handle() : 0;
}

// ---- Version check ----

void TfrmMain::GetProgramVersionInfo(TProgramVersionInfo& info)
{
    // Collects everything the check needs from the window, its data and the settings into one
    // value. The thread functions capture a copy of it, so they need not read the window's fields
    // while they run.
    TVersionInfoSources sources;
    sources.ProgramVersion = QLatin1String(TData::ProgramVersion);
    sources.CountryCode = Localization ? Localization->CountryCode() : QString();
    sources.ProgramFolder = ProgramFolder;
    sources.PrivateFolder = PrivateFolder;
    sources.IChnRemoteName = SystemText(QStringLiteral("INFOCHANNEL_FILENAME"));
    sources.IChnBaseAddress = SystemText(QStringLiteral("URL_INFOCHANNEL_MAIN"));
    sources.WindowSettingsFile = PlacementFile();
    sources.UnderProgramFiles = IsInProgramFiles();
    // Any setting other than "-" counts as uploading enabled, an empty one included. With no data
    // module, or when the setting cannot be read, uploading is off.
    try {
        sources.UploadingEnabled =
            Data && Data->GetUserSetting(QStringLiteral("backuptoserver")) != QLatin1String("-");
    } catch (const Exception&) {
        sources.UploadingEnabled = false;
    }
    sources.MainWindow = MainWindowHandle();
    sources.Settings = ReadOnlineSettings(ProgramFolder);
    info = MakeProgramVersionInfo(sources);
    // A timeout of zero or below is taken as not set and replaced by 8000 ms; 3000, for instance,
    // is kept.
    info.ConnectTimeoutMs = HttpConnectTimeout > 0 ? HttpConnectTimeout : 8000;
    info.ReadTimeoutMs = HttpReadTimeout > 0 ? HttpReadTimeout : 8000;
}

// The background check. The first function does the work with its own copy of the values, and the
// second handles the outcome: it cleans up, then starts the information channel and, where
// allowed, the uploader.
void TfrmMain::StartVersionCheck()
{
    TProgramVersionInfo info;
    GetProgramVersionInfo(info);
    OnlineThreads()->Run<TVersionCheckOutcome>(
        [info](TOnlineStop& stop) {
            TVersionCheckHooks hooks = VersionCheckHooks();
            return RunVersionCheck(info, hooks, stop);
        },
        [this, info](const TVersionCheckOutcome& outcome) {
            QFile::remove(VersionFilePath(info));
            if (outcome == TVersionCheckOutcome::UpdateStarted) {
                UpdatePending = true;
                // This must come before StartInformationChannel below, which reads the stored
                // checksum and hands it to the channel thread.
                SetIChnTxtFileMD5sum(QStringLiteral("none"));
            }
            // The channel starts after every reported outcome of the check, a failed one included.
            StartInformationChannel();
            // The uploader is not started while an update is pending. A failure to start it is
            // swallowed, so that the update command below is still enabled.
            if (info.UploadingEnabled && !UpdatePending && StartHooks.StartUploaderProgram) {
                try {
                    StartHooks.StartUploaderProgram(0);
                } catch (const Exception&) {
                }
            }
            if (TRibbonCommand* command = Command(QStringLiteral("VersiooniUuendamine")))
                command->SetEnabled(true);
        });
}

// The check asked for by the user. Unlike StartVersionCheck it runs to its end in the calling
// thread and reports the result in a message. The early returns go from missing set-up, through a
// missing updater and a waiting update, to an updater window that is already there.
void TfrmMain::ZolbekVersionUpdate()
{
    TProgramVersionInfo info;
    GetProgramVersionInfo(info);
    if (!IsHttpsAddress(info.UpdateBaseAddress)) {
        ShowTranslated("Checking for updates is not set up in this installation");
        return;
    }
    TOnlineStop& stop = OnlineThreads()->Stop();
    DownloadFile(info, info.IChnAddress, info.PrivateFolder + info.IChnLocalName, 0, stop);
    if (!QFileInfo(UpdaterProgramPath(info)).isFile()) {
        ShowTranslated("Update failed. Please re-install the program");
        return;
    }
    // The mutex is only probed: when it can be taken it is released at once. If it is held
    // elsewhere, or the probe throws, an update is treated as already waiting and no second check
    // begins.
    TNamedMutex ready{QLatin1String(UpdaterReadyMutex)};
    bool waiting = true;
    try {
        waiting = !ready.TryAcquire();
        ready.Release();
    } catch (const Exception&) {
        waiting = true;
    }
    if (waiting) {
        ShowTranslated("Updates will be installed after program closing ,then program starts automatically");
        return;
    }
    TVersionCheckHooks hooks = VersionCheckHooks();
    hooks.StopUploader = [this] { StopUploaderProgram(); };
    // An updater window that already exists is told to show itself instead of a second updater
    // being started.
    if (hooks.WindowExists(QLatin1String(UpdaterWindowClass))) {
        hooks.SendToWindow(QLatin1String(UpdaterWindowClass), UpdaterShowMessage);
        return;
    }
    // Pending window events are handled now, because the check that follows blocks this thread.
    ProcessMessages();
    const TVersionCheckOutcome outcome =
        CheckVersionAndStartUpdater(info, QStringLiteral("visible"), 1, hooks, stop);
    // Override cursors stack, and the command's click handler has pushed an hourglass. All are
    // removed so that the messages below appear with the normal cursor.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    switch (outcome) {
    case TVersionCheckOutcome::UpdateStarted:
        UpdatePending = true;
        break;
    case TVersionCheckOutcome::Latest:
        ShowTranslated("You are using the latest version");
        break;
    case TVersionCheckOutcome::NoConnection:
        ShowTranslated("Unable to create connection, please try again later");
        break;
    case TVersionCheckOutcome::NotAVersion:
        ShowTranslated("The update server did not offer a program version. Please try again later");
        break;
    case TVersionCheckOutcome::BadAddress:
        ShowTranslated("The update is not offered from the update server's address and was not started");
        break;
    case TVersionCheckOutcome::NoUpdater:
    case TVersionCheckOutcome::UpdaterFailed:
        ShowTranslated("Update failed. Please re-install the program");
        break;
    // Outcomes not listed above end without a message.
    default:
        break;
    }
}

// ---- Information channel ----

QString TfrmMain::IChnTxtFileMD5sum() const
{
    // "none" stands for no known checksum: no settings file, no stored value or a failed read all
    // give it, so callers need no error handling.
    if (PlacementFile().isEmpty())
        return QStringLiteral("none");
    try {
        return TIniFile(PlacementFile())
            .ReadString(Name(), QStringLiteral("IChnTxtFileMD5sum"), QStringLiteral("none"));
    } catch (const Exception&) {
        return QStringLiteral("none");
    }
}

void TfrmMain::SetIChnTxtFileMD5sum(const QString& checksum)
{
    if (PlacementFile().isEmpty())
        return;
    // A failed write is only logged, and the previously stored checksum then remains in use.
    try {
        TIniFile(PlacementFile()).WriteString(Name(), QStringLiteral("IChnTxtFileMD5sum"), checksum);
    } catch (const Exception& e) {
        qWarning().noquote() << e.Message();
    }
}

// Numbers run from 1 to 5. Any other number, or a call before the state exists, gives null.
QLabel* TfrmMain::IChnLabel(int number) const
{
    auto* state = findChild<QObject*>(QLatin1String(StateName), Qt::FindDirectChildrenOnly);
    return state && number >= 1 && number <= 5 ? static_cast<TMainOnlineState*>(state)->Links[number - 1]
                                               : nullptr;
}

// Reads the version values and the old checksum here, runs the channel in a thread, and shows the
// result back in the window.
void TfrmMain::StartInformationChannel()
{
    TMainOnlineState& state = StateOf(this);
    TProgramVersionInfo info;
    GetProgramVersionInfo(info);
    const QString checksum = IChnTxtFileMD5sum();
    state.ChannelRunning = true;
    OnlineThreads()->Run<TIChnResult>(
        [info, checksum](TOnlineStop& stop) { return RunChannelProcess(info, checksum, stop); },
        [this, info](const TIChnResult& result) {
            StateOf(this).ChannelRunning = false;
            // An empty checksum in the result leaves the stored one as it was.
            if (!result.Checksum.isEmpty())
                SetIChnTxtFileMD5sum(result.Checksum);
            QFile::remove(info.PrivateFolder + info.IChnLocalName);
            ShowChannelMessages(result.StoreEmpty);
        });
}

// Brings the links into line with the store file. An empty or missing store clears them, an
// unreadable one changes nothing, and a readable one replaces both the rows and the links.
void TfrmMain::ShowChannelMessages(bool storeEmpty)
{
    TMainOnlineState& state = StateOf(this);
    const QString storeFile = PrivateFolder + IChannelStoreName;
    // Returns every link to hidden and not clickable, so links that get no message this time do
    // not keep an old title or Tag.
    const auto reset = [&state] {
        for (QLabel* link : state.Links) {
            link->setProperty("clickable", false);
            link->setProperty("Tag", 0);
            link->hide();
            link->setText({});
            QPalette palette = link->palette();
            palette.setColor(QPalette::WindowText, ColourOf(0xFF0000));
            link->setPalette(palette);
        }
    };
    if (storeEmpty || !QFileInfo::exists(storeFile)) {
        reset();
        state.Rows.clear();
        state.StoreOpen = false;
        return;
    }
    // Loaded into a local list first, so a failed load cannot leave the rows out of step with the
    // links on screen.
    QList<TIChnRow> rows;
    // A store that cannot be read leaves the links as they are.
    if (!LoadChannelStore(storeFile, rows))
        return;
    reset();
    state.Rows = rows;
    state.StoreOpen = !rows.isEmpty();
    for (const TIChnLink& placed : PlaceChannelLinks(state.Rows)) {
        QLabel* link = state.Links[placed.Number - 1];
        link->setText(placed.Title);
        // The Tag ties the label to its row: IChnLabelClick looks for the row whose DisplayKey
        // equals it.
        link->setProperty("Tag", placed.Tag);
        QPalette palette = link->palette();
        palette.setColor(QPalette::WindowText, ColourOf(placed.Colour));
        link->setPalette(palette);
        QFont font = link->font();
        font.setBold(placed.Bold);
        link->setFont(font);
        // A Tag of 0 or below means there is no message behind the link, so it is hidden and its
        // clicks are ignored.
        link->setProperty("clickable", placed.Tag > 0);
        link->setVisible(placed.Tag > 0);
    }
    // The new titles change the label widths, so the links have to be placed again.
    state.PlaceLinks();
}

// Opens the message's address in the desktop's browser, marks the message as opened and saves that
// mark. Clicks on a foreign label, without a loaded store or with no matching row do nothing.
void TfrmMain::IChnLabelClick(QLabel* link)
{
    TMainOnlineState& state = StateOf(this);
    if (!link || !state.StoreOpen || !std::count(std::begin(state.Links), std::end(state.Links), link))
        return;
    const int tag = link->property("Tag").toInt();
    auto row = std::find_if(state.Rows.begin(), state.Rows.end(),
                            [tag](const TIChnRow& r) { return r.DisplayKey == tag; });
    if (row == state.Rows.end())
        return;
    const QString url = row->AsBlock().Value(QStringLiteral("URL")).trimmed();
    if (!url.isEmpty()) {
        try {
            // Only http and https are passed as schemes for an address that comes from the store.
            OpenWithDesktop(url, {QStringLiteral("http"), QStringLiteral("https")});
        } catch (const Exception& e) {
            qWarning().noquote() << "Channel link:" << e.Message();
        }
    }
    // State 2 marks an opened message. The old value is kept so that the file is written on the
    // first click only; clicking again opens the address without rewriting the store.
    const bool wasOpened = row->State == 2;
    row->State = 2;
    QFont font = link->font();
    font.setBold(false);
    link->setFont(font);
    // While the channel thread rewrites the store it is not written from here.
    if (!wasOpened && !state.ChannelRunning) {
        try {
            SaveChannelStore(PrivateFolder + IChannelStoreName, state.Rows);
        } catch (const Exception& e) {
            qWarning().noquote() << e.Message();
        }
    }
}

// ---- Usage statistics ----

void TfrmMain::WMSendStats()
{
    // Statistics need an open database, so nothing is gathered without one.
    if (!Data || NoDatabase)
        return;
    TStats stats;
    stats.Address = SystemText(QStringLiteral("URL_STATS"));
    // Tested before gathering, so that no counting is done when the statistics are not wanted.
    if (!StatsWanted(ProgramFolder, stats.Address))
        return;
    // At most two characters, in capitals; empty when no localization is loaded. It also serves as
    // the language unless the program is set to English only.
    const QString country = Localization ? Localization->CountryCode().toUpper().left(2) : QString();
    stats.Country = country;
    stats.Language = Data->EnglishOnly ? QStringLiteral("EN") : country;
    stats.ProgramVersion = QLatin1String(TData::ProgramVersion);
    {
        // The gathering runs in this thread because it reads the data module. The inner block ends
        // the hourglass before the sending starts in the background.
        THourglass hourglass;
        GatherStats(*Data, Date(), stats);
    }
    const QString caFile = ReadOnlineSettings(ProgramFolder).CaFile;
    // The empty second argument means that nobody is told the result; sending statistics stays
    // silent either way.
    OnlineThreads()->Run<bool>([stats, caFile](TOnlineStop& stop) { return SendStats(stats, caFile, stop); },
                               {});
}

// ---- Crash reports ----

QString TfrmMain::ListOpenWindows() const
{
    // These forms are left out of the second loop below, whatever the case of their names.
    static const QStringList reportMenus = {
        QStringLiteral("frmAruanded_kassa"), QStringLiteral("frmAruanded_ladu"),
        QStringLiteral("frmAruanded_myyk"), QStringLiteral("frmAruanded_ost"),
        QStringLiteral("frmAruanded_projekt")};
    // Each name is followed by a tab and a bar, so windows A and B give "A", tab, bar, "B", tab,
    // bar between two lines of equals signs.
    QString text = QStringLiteral("=====\n");
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && !top->objectName().isEmpty())
            text += top->objectName() + QStringLiteral("\t|");
    // Forms embedded in the main window are not top-level widgets, so they need this second
    // search.
    for (TForm* child : findChildren<TForm*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !reportMenus.contains(child->objectName(), Qt::CaseInsensitive))
            text += child->objectName() + QStringLiteral("\t|");
    return text + QStringLiteral("\n=====");
}

// Decides what becomes of an exception: dropped, passed to the plain handling, answered with a
// message, or turned into a report. Only the last case gathers details and opens the error window,
// and nothing is sent unless the user chooses it there.
void TfrmMain::ExceptionNotify(const TCrashEvent& event)
{
    // The failed operation may have left an hourglass behind, which would otherwise stay over the
    // windows shown below.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    const TCrashSignal signal = TakeCrashSignal();
    if (signal == TCrashSignal::DisableException || ProgramClosing)
        return;
    // Passed on: the application's plain handling, which ignores the engine's own two classes.
    const auto passOn = [&event] {
        if (!IsIgnoredExceptionClass(event.ClassName))
            ::AppException(Exception(event.Message));
    };
    if (signal == TCrashSignal::DateError)
        return passOn();
    const bool startupDone = Data && Data->lblAreAllFormsCreated == QLatin1String("True");
    const TCrashDecision decision = ClassifyCrash(event, startupDone);
    switch (decision.Action) {
    case TCrashAction::Handled:
        return;
    case TCrashAction::PassOn:
        return passOn();
    case TCrashAction::ShowMessage:
        return ShowInMessageWindow(TranslateMain(decision.Text));
    case TCrashAction::FocusMain:
        activateWindow();
        return;
    case TCrashAction::Report:
        break;
    }
    // With this file in the program folder the exception is shown in a plain message box, and no
    // report is made.
    if (QFileInfo::exists(ProgramFolder + QStringLiteral("development.txt"))) {
        TModalHub::ShowMessage(event.ClassName + QStringLiteral(": ") + event.Message);
        return;
    }
    // The report is made first, so that the details show exactly what would be sent.
    TCrashReportParts parts;
    // The crash may itself come from the database, so a failure to read the name leaves it empty
    // and the report goes on.
    try {
        parts.CompanyName = Data && !NoDatabase ? Data->GetCompanyName() : QString();
    } catch (const Exception&) {
    }
    parts.ProgramVersion = QLatin1String(TData::ProgramVersion);
    QFile problems(PrivateFolder + QStringLiteral("ProblemLog.txt"));
    // At most the first 64 KB of the log are taken; if the file cannot be opened the summary stays
    // empty.
    if (problems.open(QIODevice::ReadOnly))
        parts.ProblemSummary = QString::fromUtf8(problems.read(64 * 1024));
    parts.RegionalSettings = GetRegionalSettingsText();
    parts.OpenWindows = ListOpenWindows();
    parts.Processes = GetProcessListText();
    const QString body = CrashReportText(parts);
    // The subject is the first 200 characters of the message, or "Error" when there is none.
    const QString subject = event.Message.isEmpty() ? QStringLiteral("Error") : event.Message.left(200);

    TMainOnlineState& state = StateOf(this);
    if (!frmError)
        state.ErrorWindow = std::make_unique<TfrmError>();
    frmError->AntivirusMode = decision.Antivirus;
    frmError->cxMemo1->setPlainText(subject + QStringLiteral("\n\n") + body);
    lblInvoiceErrorForFMJ.clear();
    frmError->ShowModal();
    // Label2 carries the user's answer back from the error window; any value other than "Send"
    // ends here.
    if (frmError->Label2 != QLatin1String("Send"))
        return;
    THourglass hourglass;
    // Sent in this thread, so the window waits under the hourglass until the attempt is over.
    const TCrashSendResult sent = SendCrashReport(ReadOnlineSettings(ProgramFolder), subject, body);
    if (!sent.Configured)
        ShowTranslated("Sending error reports is not set up in this installation");
    else if (!sent.Ok)
        qWarning().noquote() << "The error report was not sent:" << sent.Error;
}

// Shows a crash report left in the private folder by taking the normal path of ExceptionNotify,
// with the saved text as the message and the event marked fatal.
void TfrmMain::OfferPendingCrashReport()
{
    const QString text = TakePendingCrashReport(PrivateFolder);
    if (text.isEmpty())
        return;
    TCrashEvent event;
    event.Message = text;
    event.Fatal = true;
    ExceptionNotify(event);
}

// ---- Mailer ----

bool TfrmMain::ConfirmStopMailing(int reason)
{
    // Connects the mailer logic to this window's dialogs, so that the logic itself needs no
    // windows.
    TMailerHandOverHooks hooks;
    hooks.Translate = [](const QString& text) { return TranslateMain(text); };
    hooks.Ask = [](const QString& question) {
        // Only mrOk counts as a yes; any other way of closing the question is a no.
        return ShowDialog(TranslateMain(QStringLiteral("Confirmation...")), question, 0,
                          {TranslateMain(QStringLiteral("Yes")), TranslateMain(QStringLiteral("No"))}) ==
               mrOk;
    };
    hooks.Show = [](const QString& text) { ShowInMessageWindow(text); };
    // Window events are handled before each sleep, so the program keeps repainting while the
    // mailer is waited for in this thread.
    hooks.Wait = [](int ms) {
        ProcessMessages();
        QThread::msleep(ulong(ms));
    };
    // The leading colons are needed: without them the name would mean this member function, which
    // takes only the reason.
    return ::ConfirmStopMailing(reason, hooks);
}

void TfrmMain::WMInvoicesSent()
{
    // The message can arrive while the program is closing or before a refresh function is set; it
    // is ignored then.
    if (!ProgramClosing && InvoiceListRefresh)
        InvoiceListRefresh();
}
