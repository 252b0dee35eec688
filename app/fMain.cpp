/*
 * Runs the main window's life from start-up to close: it builds the shared queries, memory tables
 * and timers, prepares the user's folders, opens the last company and winds everything down at
 * exit. FormCreate is a chain of steps in which a fatal one sets StartFailed, calls
 * TerminateApplication and returns, while later steps test both states before they go on.
 * OpenCompany ends that chain and hands a failed open to HandleOpenFailure, which may start a
 * repair. FormCloseQuery decides whether the program may end and FormClose does the work of ending
 * it. A start marker in the file system links one run to the next: ReadMarkerFiles creates it and
 * FormClose removes it. The other methods are mostly thin forwards to free functions.
 */
#include "app/fWindowRoutines.h"
#include "app/fMain.h"
#include "app/uCompanyFolder.h"

#include "app/fUpgrade.h"
#include "app/uData.h"
#include "app/fExceptionHandler.h"
#include "app/uFieldChecks.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uRepair.h"
#include "app/uStartup.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"
#include "platform/os/uFolders.h"
#include "platform/os/uInstallFolders.h"
#include "platform/os/uMessages.h"
#include "platform/os/uMutex.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uRibbon.h"
#include "platform/rtl/uTimer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPrinterInfo>
#include <QTextStream>
#include <QThread>
#include <QVBoxLayout>

// The constructor points this at the new window and the destructor clears it, so code that can run
// before or after the window's life must expect null.
TfrmMain* frmMain = nullptr;
bool ProgramClosing = false;
bool ResetVisualSettingsOnExit = false;

namespace {

// Marker files are only ever probed or touched; none of them may stop the start or the close.
void TouchFile(const QString& path)
{
    // Append mode creates a missing file but leaves the content of an existing one alone. A failed
    // open is ignored on purpose.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.close();
}

void RemoveFile(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

QStringList ReadLines(const QString& path)
{
    // A file that cannot be opened gives an empty list, but an empty file gives a list with one
    // empty string, because split always yields at least one part. Callers therefore have to test
    // the text of a line as well as the size of the list. Lines are not trimmed here.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

void SetCommandEnabled(TRibbon* ribbon, const char* name, bool enabled)
{
    // A name the ribbon does not know is skipped, so the command lists in ReadCommandLine need not
    // match the ribbon exactly. A misspelt name goes unnoticed for the same reason.
    if (TRibbonCommand* command = ribbon->FindCommand(QLatin1String(name)))
        command->SetEnabled(enabled);
}

// The long-lived document editors whose New button is disabled while a document is in edit.
const char* const DocumentEditors[] = {"frmBill",         "frmInvoice",        "frmBankPayment",
                                       "frmCashPayment",  "frmTaxDeclaration", "frmInventory",
                                       "frmAmortization", "frmJournalEntry",   "frmTaxDeclarationPL"};

void SetCommandVisible(TRibbon* ribbon, const char* name, bool visible)
{
    if (TRibbonCommand* command = ribbon->FindCommand(QLatin1String(name)))
        command->SetVisible(visible);
}

} // namespace

bool IsKeptOnVisualReset(const QString& fileName)
{
    static const QStringList kept = {QStringLiteral("lastlogin.ini"), QStringLiteral("language.ini"),
                                     QStringLiteral("sets.ini"), QStringLiteral("uploader.ini"),
                                     QStringLiteral("updater.ini")};
    // File names are compared without regard to case, so "Sets.INI" is kept just as "sets.ini" is.
    return kept.contains(fileName, Qt::CaseInsensitive);
}

TfrmMain::TfrmMain(const QStringList& arguments, QWidget* owner)
    : TForm(owner, QStringLiteral("frmMain")), FArguments(arguments)
{
    // The order matters. The global is set first, so code reached from the steps below can already
    // find the window. BuildComponents must precede the other builders because it creates
    // dxRibbon1, and CreateForm comes last because FormCreate uses the ribbon, the labels and the
    // queries' owner as finished objects.
    frmMain = this;
    SetCaption(QStringLiteral("Vrenk Zolbek"));
    resize(1000, 640);
    BuildComponents();
    BuildRibbon();
    ConnectCommands();
    BuildLookupViews();
    SetupLookupViewColumns();
    CreateForm();
}

TfrmMain::~TfrmMain()
{
    // The handler installed by FormCreate captures this window, so it has to be taken out before
    // the window is gone; otherwise a later error would call into a destroyed object.
    if (ApplicationExceptionHandlerInstalled())
        SetApplicationExceptionHandler({});
    // Only the window that the global still points at may clear it; a second instance that has
    // taken it over keeps its pointer.
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::BuildComponents()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    dxRibbon1 = new TRibbon(this);
    layout->addWidget(dxRibbon1);
    BuildServices(layout);
    layout->addStretch(1);
    lblBackupStatus = new QLabel(QStringLiteral("Making automatic backup..."), this);
    lblBackupStatus->setObjectName(QStringLiteral("lblBackupStatus"));
    lblBackupStatus->hide();
    layout->addWidget(lblBackupStatus);

    auto hiddenLabel = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->hide();
        return label;
    };
    ver_label = hiddenLabel("ver_label");
    lblLanguageFile = hiddenLabel("lblLanguageFile");

    // The queries and tblDescriptions are bound to the database once, here. The data module must
    // therefore exist before the window is made; without it they are created with a null database.
    TDatabase* db = Data ? Data->database : nullptr;
    auto query = [this, db](const char* name) {
        auto* query = new TQuery(db, this);
        query->SetName(QLatin1String(name));
        return query;
    };
    InUse = query("InUse");
    q = query("q");
    qq = query("qq");
    qqq = query("qqq");
    qqqq = query("qqqq");
    // Only this scratch query asks for a live result, one whose rows can be edited in place; the
    // others keep the default.
    qqqq->SetRequestLive(true);
    queArticles = query("queArticles");
    qItems = query("qItems");
    qProtsess = query("qProtsess");

    // The split dialog's memory tables (ledger/uProjectSplits.cpp, SplitMemoryTableDef): whichever
    // makes a table first, both see the same columns, and the row id is numbered by the table.
    auto splitTable = [this](const char* name, const char* tableName, bool isInvoice) {
        auto* table = new TMemTable(QLatin1String(tableName), this);
        table->SetName(QLatin1String(name));
        table->AddFieldDef(QStringLiteral("ID"), TFieldType::ftAutoInc);
        for (const char* field : {"PERCENT", "QUANTITY", "SUMMA"})
            table->AddFieldDef(QLatin1String(field), TFieldType::ftFloat);
        table->AddFieldDef(QStringLiteral("INUSE"), TFieldType::ftBoolean);
        table->AddFieldDef(QStringLiteral("GROUPID"), TFieldType::ftInteger);
        table->AddFieldDef(QStringLiteral("DETAILID"), TFieldType::ftInteger);
        table->AddFieldDef(QStringLiteral("NAME"), TFieldType::ftString, 32);
        table->AddFieldDef(QStringLiteral("MODULEID"), TFieldType::ftInteger);
        // Only the two project tables carry this column, and it sits between MODULEID and
        // ACCOUNTID. Code that addresses columns by position would see ACCOUNTID shifted by one
        // between project and expense tables.
        if (isInvoice)
            table->AddFieldDef(QStringLiteral("ISINVOICE"), TFieldType::ftBoolean);
        table->AddFieldDef(QStringLiteral("ACCOUNTID"), TFieldType::ftInteger);
        return table;
    };
    tblProjects = splitTable("tblProjects", "SPROJECTS", true);
    tblExpenses = splitTable("tblExpenses", "SEXPENSES", false);
    tblSaveProjects = splitTable("tblSaveProjects", "SAVEPROJECTS", true);
    tblSaveExpenses = splitTable("tblSaveExpenses", "SAVEEXPENSES", false);
    tReportCaption = new TMemTable(QStringLiteral("ReportCaption"), this);
    tReportCaption->SetName(QStringLiteral("tReportCaption"));
    tReportCaption->AddFieldDef(QStringLiteral("FilterCaption"), TFieldType::ftString, 200);
    tReportCaption->AddFieldDef(QStringLiteral("ReportTitle"), TFieldType::ftString, 200);
    tblDescriptions = new TTable(db, QStringLiteral("DECLARATIONS"), this);
    tblDescriptions->SetName(QStringLiteral("tblDescriptions"));

    // Their handlers come with the start-up sequence, the report dialogs and the keep-alive refresh.
    Timer1 = new TTimer(this, QStringLiteral("Timer1"), 1, false);
    // This is the one timer that gets its handler here; the other two stay without one until their
    // own subsystems set it.
    Timer1->OnTimer = [this](TTimer*) { Timer1Timer(); };
    TimerForReports = new TTimer(this, QStringLiteral("TimerForReports"), 2000, false);
    TimerToPreventTimeOut = new TTimer(this, QStringLiteral("TimerToPreventTimeOut"), 290000, true);
}

TRibbonCommand* TfrmMain::Command(const QString& name) const
{
    return dxRibbon1->FindCommand(name);
}

bool TfrmMain::OpenLanguageTable()
{
    // A missing data module is raised as an exception so that it takes the same path as a table
    // that fails to open: one message, StartFailed set and the program told to end. The false
    // result is what makes FormCreate stop, since TerminateApplication alone does not leave the
    // calling method.
    try {
        const QString languageFile = Localization ? Localization->LanguageFile : QString();
        lblLanguageFile->setText(languageFile);
        if (!Data)
            throw EDatabaseError(QStringLiteral("No data module"));
        Data->LanguageFolder = ProgramFolder + QStringLiteral("Languages/");
        // The table in use is the private copy; the program folder is only read.
        Data->OpenLanguageTable();
        return true;
    } catch (const Exception&) {
        TModalHub::ShowMessage(QStringLiteral("Language files are missing. Please reinstall Zolbek"));
        StartFailed = true;
        TerminateApplication();
        return false;
    }
}

void TfrmMain::ReadMarkerFiles()
{
    // FormClose removes this marker, so finding it now means that an earlier start has not reached
    // its close. The company is then not opened automatically: OpenCompany refuses while
    // SkipDatabaseLogin is set, unless a folder was given on the command line. The marker is left
    // in place in that case and goes away with the next regular close.
    if (QFileInfo::exists(StartMarkerPath()))
        SkipDatabaseLogin = true;
    else
        TouchFile(StartMarkerPath());

    // The report printer, when the named one is installed; otherwise reports keep the default one.
    const QStringList printer = ReadLines(PrivateFolder + QStringLiteral("OverridePrinter.txt"));
    // Only the first line counts. The emptiness test has to come before first(), which must not be
    // called on an empty list, and a blank line means no override. The name is then accepted only
    // if the system knows a printer by it.
    const QString printerName = printer.isEmpty() ? QString() : printer.first().trimmed();
    PrinterOverridden = !printerName.isEmpty() && !QPrinterInfo::printerInfo(printerName).isNull();
    OverridePrinterName = PrinterOverridden ? printerName : QString();

    const QStringList colors = ReadLines(PrivateFolder + QStringLiteral("ZolbekColors.txt"));
    if (colors.size() >= 2) {
        // Colour numbers may be written signed; only their low 32 bits count.
        bool ok1 = false, ok2 = false;
        // The mask turns a signed number into its 32-bit pattern: "-1" becomes 0xFFFFFFFF, and
        // "255" stays 0x000000FF. Text that is not a number leaves the ok flag false.
        const auto color1 = unsigned(colors.at(0).trimmed().toLongLong(&ok1) & 0xFFFFFFFF);
        const auto color2 = unsigned(colors.at(1).trimmed().toLongLong(&ok2) & 0xFFFFFFFF);
        // Both lines must be numbers and at least one must differ from zero, so "0" and "0" leave
        // the panel colours as they were, while "0" and "255" are applied.
        if (ok1 && ok2 && (color1 != 0 || color2 != 0)) {
            TPanelColors& panel = PanelColors();
            panel.Use = true;
            panel.Color1 = color1;
            panel.Color2 = color2;
            // An "X" on the third line keeps the window's own background; the panel colours set
            // above still apply.
            const bool keepDesktopLook = colors.size() >= 3 && colors.at(2).trimmed() == QLatin1String("X");
            if (!keepDesktopLook) {
                // The lowest byte is red, then green, then blue. 255 (0x0000FF) gives "#ff0000",
                // pure red, and 16711680 (0xFF0000) gives "#0000ff", pure blue. The fourth byte is
                // not used.
                const QColor c(int(color1 & 0xFF), int((color1 >> 8) & 0xFF), int((color1 >> 16) & 0xFF));
                setStyleSheet(QStringLiteral("TfrmMain { background: %1; }").arg(c.name()));
            }
        }
    }
}

void TfrmMain::ReadCommandLine()
{
    DatabaseFolderFromCommandLine = false;
    // value() returns an empty string for an argument that was not given, so no length check is
    // needed here or for the second argument.
    const QString first = FArguments.value(0);
    if (!first.isEmpty()) {
        if (QFileInfo(first).isDir()) {
            DatabaseFolderFromCommandLine = true;
            // The path is made absolute at once, so a later change of the working directory cannot
            // make a relative argument point elsewhere. With a fixed folder, the commands that
            // would change, back up or restore the company are disabled.
            CommandLineFolder = QFileInfo(first).absoluteFilePath();
            for (const char* name : {"menChange", "menBackup", "menRestore", "menRestore2"})
                SetCommandEnabled(dxRibbon1, name, false);
        } else if (first == QLatin1String("dontDoDatabaseLogin")) {
            SkipDatabaseLogin = true;
        }
    }
    // This is tested independently of the first argument, so it works beside a folder, the login
    // switch or an unknown word. It has to be the second argument and is compared with its exact
    // case.
    if (FArguments.value(1) == QLatin1String("norights"))
        for (const char* name : {"menProgram", "menPurveyors", "menBank", "menCash", "menBills", "menBatches",
                                 "menInventory", "Amortisatsiooniarvestus1", "Suhtleminepangaga1", "menChart",
                                 "menBatchcodes", "menFAssets", "menPaymentTypes", "menDivisions",
                                 "menProjects", "menExpesneses", "Seadistused1", "VersiooniUuendamine"})
            SetCommandEnabled(dxRibbon1, name, false);
}

void TfrmMain::PrepareSessionFolders()
{
    // "none" doubles as the default and as the value that means no relocation, so a missing entry,
    // an unreadable file and an explicit "none" all end in LocalFolder. LocalFolder must already
    // be set when this runs.
    QString privateDir = QStringLiteral("none");
    try {
        privateDir =
            TIniFile(PrivateFolder + QStringLiteral("zolbek.ini"))
                .ReadString(QStringLiteral("main"), QStringLiteral("PrivateDir"), QStringLiteral("none"));
    } catch (const Exception& e) {
        // An unreadable setting means the default place, as a missing one does.
        qWarning().noquote() << "Reading PrivateDir of zolbek.ini failed:" << e.Message();
        privateDir = QStringLiteral("none");
    }
    // With PrivateDir set to "D:/Work" the session folder becomes "D:/Work/Vrenk
    // Zolbek/temp/Session/"; with "none" it is "temp/Session/" under LocalFolder.
    const QString base = privateDir != QLatin1String("none")
                             ? IncludeTrailingPathDelimiter(privateDir) + QStringLiteral("Vrenk Zolbek/")
                             : LocalFolder;
    SessionPrivateDir = base + QStringLiteral("temp/Session/");
    MemorySessionPrivateDir = base + QStringLiteral("temp/MSession/");
    // mkpath creates missing parents too and succeeds when the folder already exists. Its result
    // is not looked at, so a failure shows only when something is written there.
    QDir().mkpath(SessionPrivateDir);
    QDir().mkpath(MemorySessionPrivateDir);
}

void TfrmMain::FormCreate()
{
    // 1. Ribbon, flags, translation section.
    dxRibbon1->SetActiveTab(QStringLiteral("ribTasks"));
    StartFailed = false;
    ProgramClosing = false;

    // 2. The local application folder.
    LocalFolder = LocalApplicationFolder();

    // 3. There is no old-system mode here: the version check answers "no special mode".
    // 4. Folders and the information channel's store.
    IChannelStoreName = QStringLiteral("ichannel.msg");
    // The leading :: picks the free function; inside the class the plain name means the member
    // being assigned.
    ProgramFolder = IncludeTrailingPathDelimiter(::ProgramFolder());
    // The user's folders, and the books' folder; without them no company can be opened or added.
    try {
        MakeOwnerOnlyFolder(LocalFolder);
        PrivateFolder = PreparePrivateFolder(ProgramFolder);
    } catch (const Exception& e) {
        TModalHub::ShowMessage(e.Message());
        StartFailed = true;
        TerminateApplication();
        return;
    }
    if (Data)
        Data->PrivateFolder = PrivateFolder;

    // 5. The language table.
    if (!OpenLanguageTable())
        return;

    // 8. Relocated data folders are asked for by this marker.
    if (QFileInfo::exists(ProgramFolder + QStringLiteral("VistaCompatibility.txt")))
        VistaMode = true;

    // 9. A program in a system-wide folder keeps its companies in the user's data folder.
    if (!ApplicationTerminated() && !StartFailed) {
        // The company folders have to be in their final place before the write test, the marker
        // files and OpenCompany, which all work from PrivateFolder or the company's location. A
        // failed move ends the start rather than going on with data in two places.
        try {
            RelocateDatabases();
        } catch (const Exception& e) {
            qWarning().noquote() << "Relocating the data folders:" << e.Message();
            TModalHub::ShowMessage(TranslateMain(
                QStringLiteral("Zolbek update failed to be Windows Vista or Windows 7 compatible.")));
            StartFailed = true;
            TerminateApplication();
            return;
        }
        // The relocation can also end the start without raising, by setting the flag itself.
        if (StartFailed)
            return;
    }

    // 10. The program writes in its private folder (never in its own, which may be read-only);
    // without that right it cannot run.
    if (!ApplicationTerminated() && !StartFailed && !VistaMode) {
        // The value is written and then read back, so a write that is lost without an exception
        // counts as a failure just like one that raises. The probe file is deleted in either case,
        // before the user is told.
        const QString testFile = PrivateFolder + QStringLiteral("test.ini");
        TIniFile test(testFile);
        bool written = true;
        try {
            test.WriteString(QStringLiteral("test"), QStringLiteral("test_a"), QStringLiteral("test_b"));
            written = test.ReadString(QStringLiteral("test"), QStringLiteral("test_a"), {}) ==
                      QLatin1String("test_b");
        } catch (const Exception&) {
            // The failed write is the answer: the user is told below.
            written = false;
        }
        QFile::remove(testFile);
        if (!written) {
            TModalHub::ShowMessage(TranslateMain(QStringLiteral(
                                       "This program needs full read/write permissions in its data folder "
                                       "and subfolders. Contact your computer administrator to get "
                                       "additional permissions")) +
                                   QStringLiteral(" (") + QDir::toNativeSeparators(PrivateFolder) +
                                   QLatin1Char(')'));
            StartFailed = true;
            TerminateApplication();
            return;
        }
    }

    // 11.-13. Marker files, printer override, panel colours.
    ReadMarkerFiles();

    // 15. Company name state and the placement storage.
    if (Data)
        Data->lblCompanyNameExsists = QStringLiteral("YES");
    // ResetVisualSettings reads this path back later, so it has to be set before any window
    // placement is stored.
    SetPlacementFile(PrivateFolder + QStringLiteral("zolbek.ini"));

    // 16. Command line.
    ReadCommandLine();

    // 17. The application-wide exception handler.
    THourglass hourglass;
    // The lambda holds a pointer to this window; the destructor removes it again.
    SetApplicationExceptionHandler([this](const Exception& e) { AppException(e); });

    // 19. Version.
    ver_label->setText(QLatin1String(TData::ProgramVersion));

    // 20. Translation, session folders, country commands, translator mode.
    if (!ApplicationTerminated() && !StartFailed) {
        if (Data)
            Data->TranslateForm(this, QStringLiteral("Main"));
        PrepareSessionFolders();
        // These depend on the country alone, as no company is open yet. OpenCompany makes a second
        // pass once it knows the company name, and that later pass wins where both name the same
        // command.
        for (const TCommandVisibility& command :
             CountryStartCommands(Localization ? Localization->CountryCode() : QString()))
            SetCommandVisible(dxRibbon1, command.Command, command.Visible);
        imgTranslate->setVisible(QFileInfo::exists(ProgramFolder + QStringLiteral("translator.txt")));
        // Stays true until OpenDatabase has succeeded, so other windows see no database while the
        // open is still under way.
        NoDatabase = true;
        DemoRegistered = QFileInfo(PrivateFolder + QStringLiteral("data/demo")).isDir();
    }

    // 22.-23. The last company.
    if (!ApplicationTerminated() && !StartFailed)
        OpenCompany();
}

void TfrmMain::OpenCompany()
{
    // Must come before OpenDatabase, because it tells the data module which folder to open.
    reLogin();
    try {
        if (!Data)
            throw EDatabaseError(QStringLiteral("No data module"));
        // The refusal is raised like a real open error, so both go through HandleOpenFailure. A
        // leftover start marker or "dontDoDatabaseLogin" leads here; a folder on the command line
        // overrides the marker, since the user has named the company to open.
        if (SkipDatabaseLogin && !DatabaseFolderFromCommandLine)
            RaiseOpenRefusal(QLatin1String(OpenRefusalNoLogin));
        Data->OpenDatabase();
        NoDatabase = false;
    } catch (const Exception& e) {
        HandleOpenFailure(e);
        return;
    }
    // 24.-26.
    try {
        // A failure here is only logged: the company is open by now, and missing report captions
        // are no reason to give it up.
        tReportCaption->CreateTable();
        tReportCaption->Open();
    } catch (const Exception& e) {
        qWarning().noquote() << "Report captions:" << e.Message();
    }
    lblBackupStatus->setText(TranslateMain(QStringLiteral("Making automatic backup...")));
    UpdateContactPanel(QStringLiteral("UpdateAllFromSettings"));
    // The name has to be read before the caption and the command pass below, which both use it.
    CurrentCompanyName = Data->GetCompanyName();
    UpdateCaption();
    for (const TCommandVisibility& command :
         CountryCompanyCommands(Localization ? Localization->CountryCode() : QString(), CurrentCompanyName))
        SetCommandVisible(dxRibbon1, command.Command, command.Visible);
    ProcessMessages();
}

void TfrmMain::HandleOpenFailure(const Exception& e)
{
    const TOpenFailureAnswer answer = ::HandleOpenFailure(e, PrivateFolder);
    // Qt keeps override cursors on a stack, and FormCreate's hourglass can still be on it. All of
    // them are popped so that the windows below do not appear under a busy cursor.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    // The order sets the priority: a needed remote upgrade is reported first and suppresses the
    // repair, and the demo message comes last. That one is also left out when the login was
    // skipped on purpose, as nothing went wrong then.
    if (answer.RemoteUpgradeNeeded)
        ShowInMessageWindow(TranslateMain(QLatin1String(RemoteUpgradeText)));
    else if (answer.Kind == TOpenFailure::Repair)
        RepairAndReport([](const QString& text) { ShowInMessageWindow(text); });
    else if (answer.Kind == TOpenFailure::Damaged)
        ShowInMessageWindow(DamagedReport(Data ? Data->DatabaseDirectory() : QString(), TranslateMain));
    else if (answer.Demo && !SkipDatabaseLogin)
        TModalHub::MessageDlg(TranslateMain(QLatin1String(DemoCannotConnectText)), TMsgDlgType::mtError, mbOK,
                              TranslateMain(QStringLiteral("Error")));
    // This holds after a repair too: mending the files does not open the company.
    NoDatabase = true;
}

bool TfrmMain::IsLongLivedWindow(const QString& name)
{
    // The payment lists and the pop-up belong to the main window rather than to their editors.
    static const char* const kept[] = {"frmBankPaymentOpen", "frmCashPaymentOpen", "frmTest"};
    for (const char* editor : DocumentEditors)
        if (name.compare(QLatin1String(editor), Qt::CaseInsensitive) == 0)
            return true;
    for (const char* window : kept)
        if (name.compare(QLatin1String(window), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool TfrmMain::DocumentsInEdit() const
{
    // A disabled New button is the sign that an editor holds an unfinished document; one such
    // editor is enough for the answer.
    for (const char* name : DocumentEditors)
        if (IsWindowEditing(name, "btnNew", false))
            return true;
    return false;
}

bool TfrmMain::IsPaymentBeingEdited() const
{
    // A payment window is editing while its New is disabled, as it counts itself. Its Edit is also
    // disabled over a payment of a closed period, an empty list or for a user without the right to
    // edit, where nothing is being edited and nothing may block the journal or the declaration.
    return IsWindowEditing("frmCashPayment", "btnNew") || IsWindowEditing("frmBankPayment", "btnNew");
}

void TfrmMain::FormCloseQuery(bool& canClose)
{
    // The program must not end in the middle of a structure upgrade step.
    canClose = !(UpgradeWindow() && UpgradeWindow()->Running());
    if (!canClose)
        return;
    // The flag is text, not a boolean, and needs exactly "True". Until then the document editors
    // are not looked at.
    if (Data && Data->lblAreAllFormsCreated == QLatin1String("True") && DocumentsInEdit()) {
        const int answer = TModalHub::MessageDlg(
            TranslateMain(
                QStringLiteral("You have some unsaved documents open. Are you sure you want to close "
                               "this program?")),
            TMsgDlgType::mtConfirmation, mbYesNo, TranslateMain(QStringLiteral("Confirmation...")));
        canClose = answer == mrYes;
    }
    if (canClose)
        canClose = ConfirmStopMailing(0);
    if (!canClose)
        return;
    TNamedMutex updateWaiting(QStringLiteral("ZolbekUpdaterIsReadyToInstall"));
    bool noUpdate = true;
    try {
        // Another process holding the mutex means that an update is waiting, so failing to get it
        // is the signal. It is released at once, because this program only asks and must not
        // appear as a holder itself.
        noUpdate = updateWaiting.TryAcquire();
        updateWaiting.Release();
    } catch (const Exception&) {
        // A mutex that cannot be asked counts as held: the user is warned rather than surprised.
        noUpdate = false;
    }
    if (!noUpdate)
        TModalHub::ShowMessage(
            TranslateMain(QStringLiteral("Updates will be installed after Zolbek is closed.")) + QChar(13) +
            TranslateMain(QStringLiteral("PLEASE DO NOT TURN OFF THE COMPUTER until the update "
                                         "is finished.")));
}

void TfrmMain::ResetVisualSettings()
{
    // The placement path is set aside and emptied while the files go. The file FormCreate chose,
    // zolbek.ini, is not on the kept list, so it is deleted with the others; the path must be
    // restored before SavePlacement, which then writes the file anew.
    const QString placement = PlacementFile();
    SetPlacementFile({});
    const QDir folder(PrivateFolder);
    for (const QString& name : folder.entryList({QStringLiteral("*.ini")}, QDir::Files))
        if (!IsKeptOnVisualReset(name))
            QFile::remove(folder.filePath(name));
    // The main window's own placement is written again, so it opens where it was.
    SetPlacementFile(placement);
    SavePlacement();
}

void TfrmMain::FormClose(TCloseAction& action)
{
    // Set before anything is stopped, so that code running during the steps below can tell that
    // the program is ending.
    ProgramClosing = true;
    // The threads are ended before tables are closed and files deleted, so none of them is still
    // at work on what is taken away below.
    StopOnlineThreads();
    if (Data && Data->lblAreAllFormsCreated == QLatin1String("True"))
        for (const auto& [window, table] :
             {std::pair{"frmBill", "tblMBills"}, std::pair{"frmInvoice", "tblMInvoices"}})
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String(window))
                    if (auto* memory = top->findChild<TDataSet*>(QLatin1String(table)))
                        memory->Close();
    RemoveFile(PrivateFolder + QStringLiteral("doResetParams.ini"));
    if (ResetVisualSettingsOnExit)
        ResetVisualSettings();
    // Removed before the backup, so a backup that fails or hangs does not make the next start look
    // like one after an unfinished run.
    RemoveFile(StartMarkerPath());
    // With an update pending no backup is made. The uploader is told to stop and gets two seconds
    // to end, during which this thread is blocked.
    if (UpdatePending) {
        StopUploaderProgram();
        QThread::msleep(2000);
    } else if (!QFileInfo::exists(ProgramFolder + QStringLiteral("dontbackup.txt"))) {
        try {
            BackupOnExit(0);
            if (lblBackupStatus->isVisible()) {
                hide();
                ProcessMessages();
            }
        } catch (const Exception& e) {
            // The program still ends; the failed backup goes to the problem log.
            LogProblem(e);
        }
    }
    if (imgTranslate->isVisible()) {
        try {
            BackupLanguages();
        } catch (const Exception& e) {
            LogProblem(e);
        }
    }
    DeletePrivateDirTempFiles();
    // The window is only hidden here; the program's end comes from TerminateApplication, called
    // last so that the steps above have finished.
    action = TCloseAction::caHide;
    TerminateApplication();
}

void TfrmMain::menExitClick()
{
    Close();
}

void TfrmMain::BackupOnExit(int reason)
{
    if (BackupOnExitHandler)
        BackupOnExitHandler(reason);
}

void TfrmMain::StopUploaderProgram()
{
    try {
        // A failure is logged and swallowed, so FormClose goes on to its remaining steps.
        SendMessageToClass(QLatin1String(UploaderWindowClass), UploaderStopMessage, 0, 0, 10000);
    } catch (const Exception& e) {
        // An uploader that is not running needs no stopping.
        qWarning().noquote() << "Stopping the uploader:" << e.Message();
    }
}

void TfrmMain::BackupLanguages()
{
    if (BackupLanguagesHandler)
        BackupLanguagesHandler();
}

std::function<TRepairResult(TData& data)>& CompanyTablesRebuilder()
{
    // A function-local static is created on the first call, so the maintenance code can assign
    // through the returned reference at any time, even during static initialisation, without
    // depending on the order of source files.
    static std::function<TRepairResult(TData&)> rebuilder;
    return rebuilder;
}

TRepairResult TfrmMain::RebuildTables()
{
    // Without a data module the result is a default one and nothing is logged. An unset rebuilder
    // raises instead, so the caller can tell the two apart.
    if (!Data)
        return {};
    const auto& rebuild = CompanyTablesRebuilder();
    if (!rebuild)
        throw Exception(QStringLiteral("The rebuild of the tables is not available"));
    const QString folder = Data->DatabaseDirectory();
    THourglass hourglass;
    TRepairResult result = rebuild(*Data);
    // A file that the rebuild cannot mend (a damaged table page, a damaged file header) goes to the
    // file repair, which rebuilds it into a fresh file and keeps the original.
    if (!result.Repaired && !result.InUse && !Data->Session.Remote) {
        // The second repair replaces the whole result, so the first log is saved and put in front
        // of the new one. This stage is skipped when the rebuild succeeded, when another program
        // has the company open and when the session is remote.
        const QStringList log = result.Log;
        result = RepairCompanyDatabase(folder);
        result.Log = log + result.Log;
    }
    // Each repair leaves one entry whatever its outcome, its steps joined by "; ", as in "Repair
    // || folder || step one; step two || time".
    AppendProblemLog(PrivateFolder, QStringLiteral("Repair || ") + folder + QStringLiteral(" || ") +
                                        result.Log.join(QStringLiteral("; ")) + QStringLiteral(" || ") +
                                        DateTimeToStr(Now()));
    return result;
}

bool TfrmMain::RepairAndReport(const std::function<void(const QString&)>& show)
{
    // The work is wrapped rather than run here, so that RepairWithReport can announce it first and
    // run it afterwards. The beep marks the end of a long repair and is not reached when
    // RebuildTables raises.
    const auto repair = [this] {
        TRepairResult result = RebuildTables();
        QApplication::beep();
        return result;
    };
    return RepairWithReport(Data ? Data->DatabaseDirectory() : QString(), repair, show, TranslateMain);
}

void TfrmMain::DeletePrivateDirTempFiles()
{
    for (const QString& folder : {SessionPrivateDir, MemorySessionPrivateDir}) {
        // The names stay empty when the start failed before PrepareSessionFolders. The check
        // matters because QDir treats an empty path as the current directory, and the patterns
        // below would then delete files there. Subfolders are not entered.
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            continue;
        const QDir dir(folder);
        for (const QString& name : dir.entryList(
                 {QStringLiteral("*.tmp"), QStringLiteral("*.idx"), QStringLiteral("*.blb")}, QDir::Files))
            QFile::remove(dir.filePath(name));
    }
}

bool TfrmMain::CheckNumericText(const QString& text, const QString& fieldCaption)
{
    // The leading :: is essential in this and the following forwards: the member has the same
    // name, so without it the method would call itself without end.
    return ::CheckNumericText(text, fieldCaption);
}

bool TfrmMain::IsFieldEmpty(const QString& text)
{
    return ::IsFieldEmpty(text);
}

QString TfrmMain::CommaSum(const QString& text)
{
    return ::CommaSum(text);
}

QString TfrmMain::CommaToDot(const QString& text)
{
    return ::CommaToDot(text);
}

void TfrmMain::LogLine(const QString& text)
{
    ::LogLine(text);
}

bool TfrmMain::IsNewDeclarationName(const QString& name)
{
    return ::IsNewDeclarationName(name);
}

bool TfrmMain::IsFirstOpenInRun(const QString& formName)
{
    // PrivateFolder is filled in by FormCreate, so this and CryptText give meaningful results only
    // after that step has run.
    return ::IsFirstOpenInRun(PrivateFolder, formName);
}

QString TfrmMain::CryptText(const QString& mode, const QString& text)
{
    return ::CryptText(mode, text, PrivateFolder);
}

QString TfrmMain::GetDefaultMailClient()
{
    return ::GetDefaultMailClient();
}

void TfrmMain::AppException(const Exception& e)
{
    ::AppException(e);
}
