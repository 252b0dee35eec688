/*
 * Drives one maintenance window with two uses, the re-calculation of the stock and the data
 * verification. The text of a hidden label says which: FormShow arranges the fields by it and
 * Start branches on it, so it must be set before the window is shown. A re-calculation takes the
 * company for this program alone, runs with hooks that feed the progress bar and the memo, and
 * then opens the company again. Abort only raises a flag that the run asks for through a hook. The
 * memo can be printed or previewed by way of a memory table.
 */
#include "inventory/fLog.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "app/uServerLogin.h"
#include "inventory/uStockRecalc.h"
#include "inventory/uTableScan.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/os/uProcess.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"
#include "app/uMainRoutines.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QVBoxLayout>

namespace log_window {

// Looks at the disk on each call, so a flag file put beside the program takes effect at the next
// question. The name is read as UTF-8 because one of the flag files has a letter outside ASCII.
bool FlagFileBesideProgram(const char* name)
{
    return QFileInfo::exists(QDir(ProgramFolder()).filePath(QString::fromUtf8(name)));
}

QPushButton* LogButton(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QLatin1String(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QCheckBox* LogCheck(QWidget* parent, const char* name, const char* caption)
{
    auto* c = new QCheckBox(QLatin1String(caption), parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// Writes a text file into the settings folder and opens it on the desktop.
void WriteAndOpen(const QString& name, const QString& text)
{
    // Without the data module the folder is empty and the path is relative to the current
    // directory.
    const QString folder = Data ? Data->PrivateFolder : QString();
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    // An older file of that name is overwritten. A failed opening or writing leaves as an
    // exception that names the path, so the desktop is not asked to open a file that was not
    // written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        throw EInOutError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    // Closed before the desktop opens it, since the text may still be in the buffer and the other
    // program would read an incomplete file.
    file.close();
    OpenWithDesktop(path, {QStringLiteral("file")});
}

} // namespace log_window

// The part that can verify data puts its function in through the returned reference. Until then
// the function is empty, which StartDataVerification tests before it calls it. Being a local
// static, it is ready at the first call, whatever the order of start-up.
std::function<void(const TDataVerificationTasks&)>& DataVerificationRunner()
{
    static std::function<void(const TDataVerificationTasks&)> runner;
    return runner;
}

// Builds every control for both uses; FormShow later shows the ones its mode needs. CreateForm
// comes last, when the controls it may work on exist.
TfrmLog::TfrmLog(QWidget* owner) : TForm(owner, QStringLiteral("frmLog"))
{
    using namespace log_window;
    SetCaption(QLatin1String(LogText::InventoryCaption));
    resize(551, 381);
    setMinimumSize(500, 350);
    auto* layout = new QVBoxLayout(this);

    auto* bars = new QHBoxLayout;
    btnStart = LogButton(this, "btnStart", "Start");
    btnExit = LogButton(this, "btnExit", "Close");
    btnPrint = LogButton(this, "btnPrint", "Print");
    btnPreview = LogButton(this, "btnPreview", "Preview");
    btnLabu = LogButton(this, "btnLabu", "Läbu");
    btnInvAruanne = LogButton(this, "btnInvAruanne", "Report");
    btnHelp = LogButton(this, "btnHelp", "Help");
    for (QPushButton* b : {btnStart, btnExit, btnPrint, btnPreview, btnLabu, btnInvAruanne, btnHelp})
        bars->addWidget(b);
    bars->addStretch();
    // Both stay hidden in ordinary use: FormCreate shows the first and ShowOutcome the second,
    // each only when its flag file is there.
    btnLabu->hide();
    btnInvAruanne->hide();
    layout->addLayout(bars);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panel = new QVBoxLayout(Panel1);
    Label1 = new QLabel(QStringLiteral("Select one or more tasks you would like to perform"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    bold.setUnderline(true);
    Label1->setFont(bold);
    panel->addWidget(Label1);
    chkCustomer = LogCheck(Panel1, "chkCustomer", "Check customer debt");
    chkVendor = LogCheck(Panel1, "chkVendor", "Check vendor debt");
    chkTechnical = LogCheck(Panel1, "chkTechnical", "Repair data files and structures");
    chkAccountMisuse = LogCheck(Panel1, "chkAccountMisuse", "Account misuse report");
    chkTestUser = LogCheck(Panel1, "chkTestUser", "Test user");
    for (QCheckBox* c : {chkCustomer, chkVendor, chkTechnical, chkAccountMisuse, chkTestUser})
        panel->addWidget(c);
    auto* dateRow = new QHBoxLayout;
    cxLabel1 = new QLabel(QStringLiteral("Calculate inventory since:"), Panel1);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    edtDate = new QLineEdit(Panel1);
    edtDate->setObjectName(QStringLiteral("edtDate"));
    dateRow->addWidget(cxLabel1);
    dateRow->addWidget(edtDate);
    dateRow->addStretch();
    panel->addLayout(dateRow);
    layout->addWidget(Panel1);

    mem = new QPlainTextEdit(this);
    mem->setObjectName(QStringLiteral("mem"));
    mem->setReadOnly(true);
    mem->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(mem, 1);
    memID = new QPlainTextEdit(this);
    memID->setObjectName(QStringLiteral("memID"));
    memID->hide();
    lblInventoryOrDataCheck = new QLabel(this);
    lblInventoryOrDataCheck->setObjectName(QStringLiteral("lblInventoryOrDataCheck"));
    // Never shown; its text is the window's mode and is compared in InventoryMode.
    lblInventoryOrDataCheck->hide();

    // The floating progress bar, over the window's middle while a re-calculation runs.
    barProgress = new QWidget(this);
    barProgress->setObjectName(QStringLiteral("Progress"));
    // Without a filled background the memo would show through the bar that lies over it.
    barProgress->setAutoFillBackground(true);
    auto* progressLayout = new QVBoxLayout(barProgress);
    lblProgressBar = new QLabel(barProgress);
    lblProgressBar->setObjectName(QStringLiteral("lblProgressBar"));
    lblProgress = new QLabel(barProgress);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    progress = new QProgressBar(barProgress);
    progress->setObjectName(QStringLiteral("progress"));
    btnAbort = LogButton(barProgress, "btnAbort", "Abort");
    progressLayout->addWidget(lblProgressBar);
    progressLayout->addWidget(lblProgress);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(progress, 1);
    progressRow->addWidget(btnAbort);
    progressLayout->addLayout(progressRow);
    // The bar is in no layout, so its size is fixed here, and its place is worked out in
    // resizeEvent and SetIdle.
    barProgress->resize(360, 90);
    barProgress->hide();

    connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
    connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnPreview, &QPushButton::clicked, this, [this] { btnPreviewClick(); });
    connect(btnLabu, &QPushButton::clicked, this, [this] { btnLabuClick(); });
    connect(btnInvAruanne, &QPushButton::clicked, this, [this] { btnInvAruanneClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { Action1Execute(); });
    connect(btnAbort, &QPushButton::clicked, this, [this] { btnAbortClick(); });
    // Comes when the field is left or Enter is pressed, not at each keystroke, so a half-typed
    // date is not replaced.
    connect(edtDate, &QLineEdit::editingFinished, this, [this] { edtDatePropertiesValidate(); });
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setObjectName(QStringLiteral("actCancel"));
    // Goes through actCancelExecute and not straight to Close, so that Escape heeds a disabled
    // Close button.
    connect(esc, &QShortcut::activated, this, [this] { actCancelExecute(); });
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    f1->setObjectName(QStringLiteral("Action1"));
    connect(f1, &QShortcut::activated, this, [this] { Action1Execute(); });
    CreateForm();
}

TfrmLog::~TfrmLog() = default;

// Looks the text up among the "Log" translations, or returns it unchanged when there is no data
// module.
QString TfrmLog::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QStringLiteral("Log")) : text;
}

bool TfrmLog::InventoryMode() const
{
    return lblInventoryOrDataCheck->text() == QLatin1String(LogText::Inventory);
}

void TfrmLog::FormCreate()
{
    ApplyPanelColors(this);
    if (Data) {
        if (!Data->PrivateFolder.isEmpty())
            SetPlacementFile(QDir(Data->PrivateFolder).filePath(QStringLiteral("log.ini")));
        Data->TranslateForm(this, QStringLiteral("Log"));
    }
    // Read once, when the window is made: the memo becomes editable and the row scan gets its
    // button. A file added later does not change a window that already exists.
    if (log_window::FlagFileBesideProgram("development.txt")) {
        mem->setReadOnly(false);
        btnLabu->show();
    }
}

// Puts the window back to its starting state on each showing, by mode, and so undoes what the last
// run disabled or checked.
void TfrmLog::FormShow()
{
    // Showing the window again for its changed close box is no new showing.
    if (FSettingCloseBox)
        return;
    btnInvAruanne->hide();
    if (InventoryMode()) {
        // Today is the start date unless the database is connected and can propose a better one.
        TDateTime start = Date();
        if (Data && Data->database && Data->database->Connected()) {
            try {
                start = DefaultStockRecalcStart(*Data->database, Date());
            } catch (const Exception& e) {
                // The proposal is a courtesy: today stands.
                LogProblem(e);
            }
        }
        edtDate->setText(DateToStr(start));
        for (QWidget* w : std::initializer_list<QWidget*>{Label1, chkCustomer, chkVendor, chkTechnical,
                                                          chkAccountMisuse, chkTestUser})
            w->hide();
        Panel1->setFixedHeight(50);
        cxLabel1->show();
        edtDate->show();
        edtDate->setEnabled(true);
        SetCaption(T(QLatin1String(LogText::InventoryCaption)));
        mem->clear();
    } else {
        SetCaption(T(QLatin1String(LogText::DataCaption)));
        Panel1->setFixedHeight(117);
        for (QWidget* w : std::initializer_list<QWidget*>{Label1, chkCustomer, chkVendor, chkTechnical})
            w->show();
        chkAccountMisuse->hide();
        chkTestUser->setVisible(log_window::FlagFileBesideProgram("development.txt") ||
                                log_window::FlagFileBesideProgram("tavrin.txt"));
        // A verification leaves its tasks disabled, so they are enabled and cleared here for the
        // next one.
        for (QCheckBox* c : {chkCustomer, chkVendor, chkTechnical, chkAccountMisuse, chkTestUser}) {
            c->setChecked(false);
            c->setEnabled(true);
        }
        cxLabel1->hide();
        edtDate->hide();
    }
    // Start and Close are on again after whatever the last run left. There is nothing to print
    // before a run, so Print and Preview wait for one to end.
    btnStart->setEnabled(true);
    btnExit->setEnabled(true);
    btnPrint->setEnabled(false);
    btnPreview->setEnabled(false);
    barProgress->hide();
}

void TfrmLog::FormCloseQuery(bool& canClose)
{
    // Mid-run the window cannot close: Abort is the way to stop.
    canClose = !FRunning;
}

// Keeps the progress bar in the middle, a little above centre. At 551 by 381 with a bar of 360 by
// 90, it goes to x = 191 / 2 = 95 and y = 190 - 20 - 45 = 125. The constructor sets the size
// before the bar exists, which works because Qt holds the resize event back until the window is
// shown.
void TfrmLog::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    barProgress->move((width() - barProgress->width()) / 2, height() / 2 - 20 - barProgress->height() / 2);
}

void TfrmLog::btnStartClick()
{
    if (InventoryMode())
        StartInventory();
    else
        StartDataVerification();
}

// Collects the checked tasks, asks for confirmation and hands them to the registered runner. The
// early returns come before any control is disabled, so the window stays usable after them.
void TfrmLog::StartDataVerification()
{
    TDataVerificationTasks tasks;
    tasks.Customer = chkCustomer->isChecked();
    tasks.Vendor = chkVendor->isChecked();
    tasks.Technical = chkTechnical->isChecked();
    tasks.AccountMisuse = chkAccountMisuse->isChecked();
    tasks.TestUser = chkTestUser->isChecked();
    if (!tasks.Customer && !tasks.Vendor && !tasks.Technical && !tasks.AccountMisuse && !tasks.TestUser) {
        ShowInMessageWindow(T(QLatin1String(LogText::NoTask)));
        return;
    }
    // Button 1 is No, counted from Yes as 0, and it ends the matter here.
    if (ShowDialog(T(QLatin1String(LogText::DataCaption)), T(QLatin1String(LogText::VerificationQuestion)), 0,
                   {T(QStringLiteral("Yes")), T(QStringLiteral("No"))}) == TfrmDialog::ButtonResult(1))
        return;
    // This is a copy, so the function stays alive through the run even if another one is
    // registered meanwhile.
    const auto runner = DataVerificationRunner();
    if (!runner) {
        ShowInMessageWindow(T(QLatin1String(LogText::VerificationMissing)));
        return;
    }
    ShowInMessageWindow(T(QLatin1String(LogText::OtherUsersWarning)));
    for (QWidget* w :
         std::initializer_list<QWidget*>{btnStart, btnExit, btnPrint, btnPreview, chkCustomer, chkVendor,
                                         chkTechnical, chkAccountMisuse, chkTestUser, edtDate})
        w->setEnabled(false);
    {
        // The inner block ends the hourglass as soon as the runner returns. The messages are
        // processed first so that the controls just disabled are drawn that way before the long
        // work starts.
        THourglass hourglass;
        ProcessMessages();
        runner(tasks);
    }
    // The run has opened the company again: the document lists are read anew, and Close, Print and
    // Preview come back; Start and the tasks stay off until the window is shown again.
    for (const char letter : {'M', 'O'})
        if (TDocumentEditor* editor = DocumentEditor(letter))
            editor->ClearListReloadFlag();
    for (QWidget* w : std::initializer_list<QWidget*>{btnExit, btnPrint, btnPreview})
        w->setEnabled(true);
}

// Switches the window between waiting and running: the ordinary buttons and the date go one way,
// Abort and the progress bar the other.
void TfrmLog::SetIdle(bool idle)
{
    for (QWidget* w : std::initializer_list<QWidget*>{btnStart, btnExit, btnPrint, btnPreview, edtDate})
        w->setEnabled(idle);
    btnAbort->setEnabled(!idle);
    // Changing the close box shows the window anew. While the flag is set FormShow returns at
    // once; otherwise it would reset the date and clear the memo in the middle of a run.
    FSettingCloseBox = true;
    SetCloseBoxAllowed(idle);
    FSettingCloseBox = false;
    if (idle) {
        barProgress->hide();
    } else {
        // Placed again on each start by the reckoning of resizeEvent, then raised above the memo.
        barProgress->move((width() - barProgress->width()) / 2,
                          height() / 2 - 20 - barProgress->height() / 2);
        barProgress->show();
        barProgress->raise();
    }
}

// Checks the start date, takes the company for itself, runs the re-calculation and gives the
// company back. Errors on the way are logged and the first one's text is kept in failure, so that
// the reopening and the return to idle still happen before it is shown.
void TfrmLog::StartInventory()
{
    if (!Data || !Data->database)
        return;
    TDateTime start = 0;
    if (!TryStrToDate(edtDate->text().trimmed(), start)) {
        ShowInMessageWindow(T(QLatin1String(StockRecalcText::InvalidDate)));
        return;
    }
    // Drops a time of day typed with the date, so the run starts at the beginning of that day.
    start = DateOf(start);
    TDatabase& db = *Data->database;
    const TStockRecalcRefusal refusal = CheckStockRecalcStart(db, start, Date());
    if (refusal != TStockRecalcRefusal::None) {
        ShowInMessageWindow(T(QLatin1String(StockRecalcRefusalText(refusal))));
        return;
    }

    // Cleared for each run; an abort left over from the last one would stop this one too.
    AbortRequested = false;
    CurrentDocumentDate = start;
    // From here FormCloseQuery refuses to close the window, which the hooks below go on using.
    FRunning = true;
    SetIdle(false);
    // SetIdle has just enabled Abort. It is turned off again until the first progress report, so
    // it cannot be pressed while the company is still being taken.
    btnAbort->setEnabled(false);
    btnInvAruanne->hide();
    QString failure;
    // The company for this program alone, as a structure upgrade holds it: on a file the connection
    // lets go and the folder's lock is taken exclusively; on a server the company lock is taken
    // exclusively and no other session may be on the database.
    const bool server = db.IsServer();
    bool held = false;
    try {
        Data->CloseTables();
        // Needs the connection, so it stands before the session of a file database is let go.
        ClearStockRecalcTrace(db);
        if (!server)
            Data->SetSessionActive(false);
        // Both conditions must hold on a server: the lock taken and no other session counted. On a
        // file the lock is enough, and the connection is then opened again under it.
        held = Data->HoldFolder(true) && (!server || OtherServerSessions(db, 1000) == 0);
        if (held && !server)
            Data->SetSessionActive(true);
    } catch (const Exception& e) {
        LogProblem(e);
        failure = e.Message();
    }
    // No hold and no error means that someone else is in the company. With an error its own text
    // is shown at the end instead.
    if (!held && failure.isEmpty()) {
        ShowInMessageWindow(T(QLatin1String(StockRecalcText::OtherUser)));
    } else if (held) {
        LogLine(T(QLatin1String(StockRecalcText::Started)));
        TStockRunHooks hooks;
        hooks.Translate = [this](const QString& text) { return T(text); };
        // An empty bar text keeps the heading shown before, so a step can report its items alone.
        // A negative maximum becomes 0, which also gives clamp a valid range, and the position is
        // kept within it: 12 of 10 is shown as 10.
        hooks.Progress = [this](const QString& bar, const QString& item, int position, int max) {
            if (!bar.isEmpty())
                lblProgressBar->setText(bar);
            lblProgress->setText(item);
            progress->setMaximum(std::max(max, 0));
            progress->setValue(std::clamp(position, 0, std::max(max, 0)));
            // The first report shows that the run itself has begun, so there is now something to
            // abort.
            btnAbort->setEnabled(true);
        };
        // The run works in the window's own thread. Without this pump the window would not be
        // drawn and the click on Abort would not arrive.
        hooks.Pump = [] { ProcessMessages(); };
        hooks.AbortRequested = [this] { return AbortRequested; };
        hooks.LogLine = [](const QString& line) { LogLine(line); };
        hooks.PlainLine = [this](const QString& line) { mem->appendPlainText(line); };
        TRecalcOptions options;
        options.Start = start;
        options.Estonian = Localization && Localization->CountryCode().toUpper() == QLatin1String("EE");
        // Without the localization 1 January 2011 stands in as the euro date, and the conversion
        // below returns the amount unchanged.
        options.EuroDate = Localization ? Localization->EuroDate : EncodeDate(2011, 1, 1);
        options.Convert = [](int kind, TDateTime date, double rate, double amount) {
            return Localization ? Localization->ConvertCurrency(kind, date, rate, amount) : amount;
        };
        options.Translate = hooks.Translate;
        // The trace is read only by the developer's report.
        options.KeepTrace = log_window::FlagFileBesideProgram("development.txt") ||
                            log_window::FlagFileBesideProgram("vägatest.txt");
        try {
            THourglass hourglass;
            const TStockRecalcResult result = RunStockRecalc(db, options, hooks);
            CurrentDocumentDate = result.AbortedAt;
            // Kept in the database, where btnInvAruanneClick reads it later for its report.
            StoreStockRecalcTrace(db, result.Trace);
            ShowOutcome(result);
        } catch (const Exception& e) {
            LogProblem(e);
            failure = e.Message();
        }
    }
    // Back to the shared hold, the company opened again and the document lists read anew.
    try {
        // Only a hold that was gained is given back, while the opening below is tried in either
        // case, because the tables were closed before the hold was asked for.
        if (held)
            Data->CloseUpgradeMarker();
        Data->OpenDatabase();
    } catch (const Exception& e) {
        LogProblem(e);
        // An earlier failure is kept, as it is more likely the cause than the trouble in reopening
        // that follows it.
        if (failure.isEmpty())
            failure = e.Message();
    }
    for (const char letter : {'M', 'O'})
        if (TDocumentEditor* editor = DocumentEditor(letter))
            editor->ClearListReloadFlag();
    QApplication::beep();
    // Cleared before the window turns idle, so that closing is allowed by the time the close box
    // returns.
    FRunning = false;
    SetIdle(true);
    // Shown last, when the company is open again and the window can be used.
    if (!failure.isEmpty())
        ShowInMessageWindow(failure);
}

// Writes the end of a run into the memo. An abort gives the date it had reached, wrong documents
// give the list of them and the note that nothing was started, and a completed run adds only the
// extras switched on by flag files.
void TfrmLog::ShowOutcome(const TStockRecalcResult& result)
{
    switch (result.Outcome) {
    case TStockRecalcOutcome::Aborted:
        barProgress->hide();
        LogLine(T(QLatin1String(StockRecalcText::Terminated)) + QLatin1Char(' ') +
                DateToStr(result.AbortedAt));
        break;
    case TStockRecalcOutcome::DocumentsWrong: {
        barProgress->hide();
        mem->appendPlainText(QString());
        mem->appendPlainText(QString());
        mem->appendPlainText(T(QLatin1String(StockRecalcText::CheckDocuments)));
        ProcessMessages();
        mem->appendPlainText(QString());
        QString report = result.Report;
        // The report ends with a line break, and splitting would make an empty last line of it:
        // "a", break, "b", break gives "a" and "b" once the last break is cut off.
        if (report.endsWith(QLatin1String("\r\n")))
            report.chop(2);
        for (const QString& line : report.split(QStringLiteral("\r\n")))
            mem->appendPlainText(line);
        mem->appendPlainText(T(QLatin1String(StockRecalcText::NotStarted)));
        break;
    }
    case TStockRecalcOutcome::Ended:
        if (log_window::FlagFileBesideProgram("development.txt") ||
            log_window::FlagFileBesideProgram("vägatest.txt"))
            btnInvAruanne->show();
        if (log_window::FlagFileBesideProgram("development.txt") ||
            log_window::FlagFileBesideProgram("tavrin.txt"))
            for (const QString& line : StockRecalcDeveloperListing(*Data->database))
                mem->appendPlainText(line);
        break;
    }
}

// Only sets the flag; the run stops when it next asks for it. The click arrives through the pump,
// so the run stands still while the question is open, and No lets it go on as if nothing had
// happened.
void TfrmLog::btnAbortClick()
{
    if (ShowDialog(T(QStringLiteral("Confirmation...")), T(QLatin1String(LogText::AbortQuestion)), 0,
                   {T(QStringLiteral("Yes")), T(QStringLiteral("No"))}) != TfrmDialog::ButtonResult(1))
        AbortRequested = true;
}

void TfrmLog::btnExitClick()
{
    Close();
}

// Close is disabled during a run, and Escape then does nothing.
void TfrmLog::actCancelExecute()
{
    if (btnExit->isEnabled())
        btnExitClick();
}

void TfrmLog::Action1Execute()
{
    ::ShowHelpTopic(InventoryMode() ? QStringLiteral("24") : QStringLiteral("23"));
}

// A date that cannot be read is replaced by today's. StartInventory reads the field again and
// makes its own check.
void TfrmLog::edtDatePropertiesValidate()
{
    TDateTime date = 0;
    if (!TryStrToDate(edtDate->text().trimmed(), date))
        edtDate->setText(DateToStr(Date()));
}

// Puts the memo's present text into the table that the report reads, so lines added since the last
// printout are included.
void TfrmLog::Button1Click()
{
    if (Data && Data->database)
        FillLogPrintTable(*Data->database, mem->toPlainText());
}

void TfrmLog::btnPrintClick()
{
    Output(true);
}

void TfrmLog::btnPreviewClick()
{
    Output(false);
}

// The memo as a report: the caption as its title, the memo stretching over the pages, the company,
// the page and the print time in the footer.
void TfrmLog::Output(bool printer)
{
    if (!Data || !Data->database)
        return;
    Button1Click();
    // The report is put together once, on the first printout or preview; later calls only renew
    // its texts and rows.
    if (!FReport) {
        FReport = std::make_unique<TppReport>(QStringLiteral("rep"));
        FLogRows = std::make_unique<TQuery>(Data->database);
        // The memo's text has to come back in the order it was stored, which the sorting by ID
        // gives.
        FLogRows->SetSQL(QStringLiteral("select MEMO from memory.TEMP_LOG order by ID"));
        FReport->AddPipeline(QStringLiteral("Log"), FLogRows.get());
        FReport->DataPipeline = QStringLiteral("Log");
        FReport->Page.SetMargins(6.35);
        FReport->PageHeader()->AddLabel(QStringLiteral("lblTitle"),
                                        QStringLiteral("Data Verification Report"), 0, 2, 180, 7);
        TppComponent* memo =
            FReport->Detail()->Add(TppComponentKind::DBMemo, QStringLiteral("dbMemo"), 0, 0, 197, 5);
        memo->DataPipeline = QStringLiteral("Log");
        memo->DataField = QStringLiteral("MEMO");
        memo->Stretch = true;
        memo->WordWrap = true;
        TppBand* footer = FReport->PageFooter();
        footer->AddLine(QStringLiteral("lnFooter"), 0, 0, 197);
        footer->AddLabel(QStringLiteral("lblCompany"), QString(), 0, 2, 90);
        TppComponent* page =
            footer->Add(TppComponentKind::SystemVariable, QStringLiteral("varPage"), 100, 2, 30, 4.5);
        page->VarType = TppSysVar::PageNoDesc;
        page->DisplayFormat = QStringLiteral("%1/%2");
        TppComponent* printed =
            footer->Add(TppComponentKind::SystemVariable, QStringLiteral("varPrinted"), 140, 2, 57, 4.5);
        printed->VarType = TppSysVar::PrintDateTime;
        footer->SetEvent(ppEvents::AfterGenerate, [this](TppObject*) {
            if (TppComponent* company = FReport->FindComponent(QStringLiteral("lblCompany")))
                company->Text = Data ? Data->GetCompanyName() : QString();
        });
    }
    // The preview's title, its file name and the printed document's title are the window's caption.
    FReport->Caption = Caption();
    if (TppComponent* title = FReport->FindComponent(QStringLiteral("lblTitle")))
        title->Text = Caption();
    if (TppComponent* company = FReport->FindComponent(QStringLiteral("lblCompany")))
        company->Text = Data->GetCompanyName();
    // The table has just been filled again, and a query left open would still show the rows it
    // read before.
    FLogRows->Close();
    FLogRows->Open();
    FReport->ResetOutput();
    FReport->DeviceType = printer ? ppDevice::Printer : ppDevice::Screen;
    try {
        FReport->Print();
    } catch (const EModalUnanswered&) {
        // Handlers are tried in order, so this one stands before the general one, and the
        // exception goes on to the caller without being reported as a printing problem.
        throw;
    } catch (const Exception& e) {
        LogProblem(e);
        ShowInMessageWindow(e.Message());
    }
}

void TfrmLog::btnLabuClick()
{
    if (!Data || !Data->database)
        return;
    // An empty result means that no broken rows were found, and only a message appears. Otherwise
    // the findings go into a text file that is opened at once.
    const QString text = ScanBrokenRows(*Data->database);
    if (text.isEmpty()) {
        ShowInMessageWindow(T(QLatin1String(LogText::DatabaseOk)));
        return;
    }
    log_window::WriteAndOpen(QLatin1String(TableScanFileName), text + QStringLiteral("\r\n"));
}

// Uses the trace stored by the last run. A run keeps one under the same two flag files that make
// ShowOutcome show this button.
void TfrmLog::btnInvAruanneClick()
{
    if (!Data || !Data->database)
        return;
    log_window::WriteAndOpen(
        QStringLiteral("log_inventory.txt"),
        StockRecalcTraceReport(*Data->database, [this](const QString& t) { return T(t); }));
}

void RegisterLogWindow()
{
    // The window lives from the main window's making to its end; it is no owned window of the main
    // window (those are the ones a company change wants closed).
    RegisterMainWindowPart(QStringLiteral("frmLog"), [](TfrmMain& main) {
        // A QPointer turns null when its window is deleted, so a main window made later gets a new
        // log window, while a second call with one still alive changes nothing.
        static QPointer<TfrmLog> window;
        if (window)
            return;
        window = new TfrmLog;
        // The copy ties the clean-up to this very window, whatever the static pointer holds by
        // then. The window has no parent to delete it, so the end of the main window does, and if
        // it is already gone the delete of a null pointer does nothing.
        QPointer<TfrmLog> made = window;
        QObject::connect(&main, &QObject::destroyed, [made] { delete made.data(); });
    });
}
