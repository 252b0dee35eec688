#pragma once
// TfrmMain, the main window: the ribbon with every command, the shared components other windows
// use (scratch queries, the edit-lock query, the split memory tables, the lookup views, timers),
// the program's folders and start-up flags, and the close query and close sequence.

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"
#include "app/uOpenFailure.h"
#include "app/uProblemLog.h"
#include "app/uQuickAdd.h"
#include "platform/rtl/uDateTime.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class Exception;
class QFrame;
class QLabel;
class QVBoxLayout;
class TGridView;
class TMemTable;
class TQuery;
class TRibbon;
class TRibbonCommand;
class TTable;
class TTimer;
struct TRepairResult;
class TData;
class TOnlineThreads;
struct TCrashEvent;
struct TProgramVersionInfo;

// What the start-up timer and the re-login reach in other subsystems (the user login, the VAT
// declaration commands, the background threads and programs, the main window's own messages). The
// program's start fills them as those subsystems arrive; tests fill them with recorders. A missing
// entry does nothing.
struct TMainStartHooks {
    std::function<void()> BuildDeclarationCommands;
    // Presses the hidden login button: the user login.
    std::function<void()> OpenLogin;
    std::function<void(const QString& version)> StartInformationChannel;
    std::function<void(const QString& version, bool automatic)> StartVersionCheck;
    std::function<void(int flag)> StartUploaderProgram;
    // Posts a message to the main window (1121 usage statistics, 1122 company settings prompt).
    std::function<void(unsigned message)> PostMainMessage;
    // Waits; the default sleeps.
    std::function<void(int ms)> Wait;
    // The installation's owner name for the caption.
    std::function<QString()> OwnerName;
    // The companies the last login's database server lists (tests); unset, the server is asked.
    std::function<QStringList()> ServerDatabaseNames;
};

// True from the first step of the main window's close on.
extern bool ProgramClosing;
// Set by the command that restores the default visual settings just before it closes the program.
extern bool ResetVisualSettingsOnExit;

// The ini files of the private folder that the visual-settings reset keeps.
bool IsKeptOnVisualReset(const QString& fileName);

// The main window's caption: the product name, then the installation's owner name and the company
// name, " - " between the two; a part that is empty (or only blanks) is left out with its separator.
QString MainWindowCaption(const QString& owner, const QString& company);

class TfrmMain : public TForm {
    Q_OBJECT
public:
    // arguments: the command line without the program (argument 1 a company folder or
    // "dontDoDatabaseLogin", argument 2 "norights").
    explicit TfrmMain(const QStringList& arguments, QWidget* owner = nullptr);
    ~TfrmMain() override;

    // Start-up flags and values other windows read.
    bool StartFailed = false;
    bool NoDatabase = true;
    bool UpdatePending = false;
    bool VistaMode = false;
    bool Windows7Mode = false;
    bool SkipDatabaseLogin = false;
    bool DatabaseFolderFromCommandLine = false;
    QString CommandLineFolder;
    bool PrinterOverridden = false;
    QString OverridePrinterName;
    bool DemoRegistered = false;
    QString CurrentCompanyName;
    QString IChannelStoreName;
    bool TaxAccountsMode = false;
    int ItemsViewMode = 100;
    bool OpeningInvoiceWindow = false;
    // payment orders
    // The payment order chosen in the payment-order chooser (0: none; cleared when the chooser is
    // made) and its partner kind (the order's CUSTOMERVENDOR), for the editor that imports it.
    int ChosenPaymentOrderId = 0;
    int ChosenPaymentOrderPartnerKind = 0;
    // end payment orders

    // Folders (each ends in "/").
    QString ProgramFolder;
    QString PrivateFolder;
    QString LocalFolder;
    QString SessionPrivateDir;
    QString MemorySessionPrivateDir;

    // Shared components.
    TRibbon* dxRibbon1;
    TQuery* InUse;
    TQuery* q;
    TQuery* qq;
    TQuery* qqq;
    TQuery* qqqq;
    TQuery* queArticles;
    TQuery* qItems;
    TQuery* qProtsess;
    TMemTable* tblProjects;
    TMemTable* tblExpenses;
    TMemTable* tblSaveProjects;
    TMemTable* tblSaveExpenses;
    TMemTable* tReportCaption;
    TTable* tblDescriptions;
    TTimer* Timer1;
    TTimer* TimerForReports;
    TTimer* TimerToPreventTimeOut;
    QLabel* ver_label;
    QLabel* lblLanguageFile;
    QLabel* imgTranslate;
    QLabel* lblBackupStatus;
    // The company's contact person at the top right (fMainServices.cpp).
    QFrame* ContactPersonPanel;
    QLabel* lblCPersonName;
    QLabel* lblCPersonPhone;
    QLabel* lblCpersonEmail; // the address, only as the link's target
    QLabel* imgCPersonThumb;

    TRibbonCommand* Command(const QString& name) const;
    TGridView* View(const QString& name) const;

    // The close query's document check: whether any long-lived document editor has a document in
    // edit (its New button disabled).
    bool DocumentsInEdit() const;
    // Whether the name is one of the long-lived windows the main window owns (the document editors,
    // the payment lists and the linked-documents pop-up), which stay made after they close.
    static bool IsLongLivedWindow(const QString& name);

    // Services of the main window told with their own units; until those exist they do nothing.
    bool ConfirmStopMailing(int reason);
    // The backup on exit (reason 0 program exit, 1 company change) and the language backup are made
    // by the maintenance subsystem, which sets the handlers when it registers; unset, nothing is made.
    void BackupOnExit(int reason);
    std::function<void(int reason)> BackupOnExitHandler;
    void StopUploaderProgram();
    void BackupLanguages();
    std::function<void()> BackupLanguagesHandler;
    // Repairs the open company's database (the data module's connection is closed first) and
    // writes what was done to the problem log.
    TRepairResult RebuildTables();
    // Tells the user that the repair starts, runs it and tells how it ended, each through show;
    // true when the database passes the integrity check afterwards.
    bool RepairAndReport(const std::function<void(const QString&)>& show);
    void DeletePrivateDirTempFiles();
    void UpdateCaption();
    // Points the data module at the last company (or the command line's folder).
    void reLogin();
    // ---- Start-up timer, re-login and archived periods (fMainTimer.cpp, uPeriods.cpp) ----
    TMainStartHooks StartHooks;
    // The HTTP client's time-outs, set by the start-up timer.
    int HttpConnectTimeout = 0;
    int HttpReadTimeout = 0;
    // The database names of the server the re-login asked.
    QStringList edtRemoteDatabase;
    // The one-shot start-up sequence run by Timer1.
    void Timer1Timer();
    // True when the period holding the date is archived; moves the data module's tblPeriods.
    bool IsDateInArchivedPeriod(TDateTime date);
    // ---- end of start-up timer ----

    // ---- Help, links and small services (fMainServices.cpp) ----
    // Modes: "UnAssign" (no panel), "VisualUpdate" (links where there is something to open),
    // "UpdateAllFromSettings" (the company settings, then the links).
    void UpdateContactPanel(const QString& mode);
    // The name opens a mail to the address, the phone a call.
    void ContactLabelClick(QLabel* label);
    void ShowHelpTopic(const QString& topic);
    void runHelpExecute();
    // Starts the desktop's calculator; says so when there is none.
    void runcalcExecute();
    void Saadaksimusedjaettepanekud1Click();
    void MenZolbekHomePageClick();
    void imgTranslateClick();
    // Whether a bank or cash payment is open for editing (the journal and declaration saves wait).
    bool IsPaymentBeingEdited() const;
    // A program in a system-wide folder keeps its data in the user's data folder (see
    // MovePrivateFolder); raises when the move fails.
    void RelocateDatabases();
    // ---- end of help, links and small services ----

    // ---- The report designer (fMainDesigner.cpp) ----
    // The layout designer window, made on first use and kept for the run.
    class TppDesigner* RepDesigner();
    // Shows the designer modally over the report, whose layout was loaded from fileName (saved
    // back there); handlers bind the layout's events again after an undo. With saveAndClose the
    // "File" menu is hidden and "Save and Close" comes first in the menu bar. Returns the modal
    // result.
    int ShowRepDesigner(class TppReport& report, const QString& fileName, bool saveAndClose = false,
                        const struct TppEventRegistry* handlers = nullptr);
    // Each show of the designer: the first in a run gives the window F1 for its help.
    void RepDesignerShow();

private:
    TppDesigner* FRepDesigner = nullptr;
    bool FRepDesignerShown = false;

public:
    // ---- end of the report designer ----

    // ---- Report output and printers (fMainReports.cpp) ----
    // Sends a prepared report to a destination: "" the preview, "P"/"P2" the printer with one or
    // two copies, "PDF" a file on the desktop that is then opened, "EXCEL" the window's grid (a
    // TDBGrid; anything else: nothing) as a spreadsheet on the desktop, opened, "JPG" JPEG files on
    // the desktop; any other code nothing. The form's caption names the files; a file that cannot
    // be written on the desktop is asked for through the save dialog. Printing and preview errors
    // reach the caller.
    void OutputReport(TForm* form, class TppReport& report, const QString& destination, QWidget* grid);
    // The user's desktop folder; raises EOSError when it cannot be found.
    QString GetDesktopFolder();
    // Report and document windows hand their reports over at creation: each gets the override
    // printer of "OverridePrinter.txt" while one is in force.
    void SetReportPrinters(const QList<class TppReport*>& reports);
    QString CleanFileName(const QString& text);
    QString MakeAsciiFileName(const QString& text);
    // "User Reports": the user-report manager, brought to the front when it is open. Opens it
    // (the user reports window fills it); until then the command says it is not available.
    void menUserReportsClick();
    std::function<void()> OpenUserReportManager;
    // ---- end of report output ----

    // ---- Online services (fMainOnline.cpp): version check and updater, information channel, usage
    // statistics, crash reports, the mailer hand-over ----
    // Fills the start-up hooks, the main window's message endpoint (1121 statistics, 32817 invoices
    // sent) and the crash hook, and lets the window's first showing run the start sequence
    // (FormStorage1RestorePlacement); the program's start calls it once the window exists.
    void ConnectOnlineServices();
    // Ends the online threads and waits for them (the close calls it).
    void StopOnlineThreads();
    TOnlineThreads* OnlineThreads();
    // The handle other programs are given for this window; 0 before ConnectOnlineServices.
    quint32 MainWindowHandle() const;
    void GetProgramVersionInfo(TProgramVersionInfo& info);
    void StartVersionCheck();
    void ZolbekVersionUpdate();
    void StartInformationChannel();
    // The channel file's checksum of the last processed file ("none" at first), kept in the window
    // settings file.
    QString IChnTxtFileMD5sum() const;
    void SetIChnTxtFileMD5sum(const QString& checksum);
    QLabel* IChnLabel(int number) const; // 1..5
    void ShowChannelMessages(bool storeEmpty);
    void IChnLabelClick(QLabel* link);
    void WMSendStats(); // message 1121
    // The crash reporter: every error that reaches it, and a fatal crash's report left at last run.
    void ExceptionNotify(const TCrashEvent& event);
    void OfferPendingCrashReport();
    QString ListOpenWindows() const;
    // Set by a window before it raises an error whose report goes out without question; the error
    // window is shown all the same.
    QString lblInvoiceErrorForFMJ;
    // Message 32817 from the mailer: the invoice list refreshes (filled by the invoice list).
    std::function<void()> InvoiceListRefresh;
    void WMInvoicesSent();
    // ---- end of online services ----

    // ---- Command dispatch, documents by journal batch, the login (fMainCommands.cpp) ----
    // Binds the dispatch table to the ribbon; unwired commands are disabled.
    void ConnectCommands();
    // Runs the handler of the table by name, as a click of sender; false when it is not wired.
    bool RunCommand(const QString& handler, TRibbonCommand* sender = nullptr);
    bool IsDefaultAccountSet();
    bool CheckInvoicePrerequisites();
    bool CheckBillPrerequisites();
    void TaxButtonOnClick(TRibbonCommand* sender);
    void OpenDocumentById(const QString& letter, int batchId);
    void popGLPopup();
    void btnUserReportClick(TRibbonCommand* entry);
    // Opens the user report of a name (the user reports window fills it).
    std::function<void(const QString& name)> OpenUserReport;
    void btnRefreshAllClick();
    void UserManagment2Click();
    void btnOpenLoginClick();
    // After a login: the user's name in the corner, and the user marked as the last logged in.
    void ShowLoggedInUser();
    QLabel* lblLogedInUser = nullptr;
    // Auxiliary windows (the split dialog, the import window) register here while shown; activating
    // the program puts them on top, deactivating it back among the others.
    // Nine slots (0..8); null clears one.
    void RegisterWindowHandle(int slot, QWidget* window);
    void ApplicationEvents1Activate();
    void ApplicationEvents1Deactivate();
    // ---- end of command dispatch ----

    // ---- Company change, refresh, visual reset, after-login work, the VAT declaration entries and
    // the equalization and settings commands (fMainCompany.cpp) ----
    // Whether the open company may be switched, reopened or left: no on-demand window is open and no
    // long-lived document window or list is visible. Tells the user when not.
    bool CheckAllWindowsClosed();
    // After a maintenance window closed: a restore that replaced the company (its result label `indi`
    // says "jaa") asks for a new start and ends the program, the company closed (so no backup on exit
    // copies the restored company over the next rotation's).
    void AfterMaintenanceWindow(TForm& window);
    void menChangeClick();
    void Vrskenda1Click();
    void Akendealgseadistusetaastamine1Click();
    // Message 1122, after every login: the company settings are asked for while the registry number
    // or the VAT threshold is empty.
    void WMAfterLogin();
    void TimerToPreventTimeOutTimer();
    // After the stored window settings were read: the update notice, then the start-up timer.
    void FormStorage1RestorePlacement();
    // The update label kept with the window settings ("updateinprogress" when no update ran).
    QLabel* updateinprogress = nullptr;
    // Reads the declaration definitions of the country and gives "&Taxes" its handler.
    void BuildDeclarationEntries();
    int DeclarationCount = 0;
    QStringList DeclarationNamesList;
    QStringList DeclarationIdsList;
    // "Customer / Vendor Equalizations" (kind 1) and "Tax Equalizations" (kind 2).
    void menSettlementClick(TRibbonCommand* sender);
    void menInventoryCalcClick();
    // ---- end of company commands ----

    // ---- Quick-add from the look-ups and the shared look-up views' columns (fMainQuickAdd.cpp) ----
    // The cards and documents the strips reach; filled as those windows arrive.
    TQuickAddHooks QuickAddHooks;
    // Set while an item card opened from a strip is shown: the documents keep their item drop-down
    // closed meanwhile.
    bool QuickAddItemActive = false;
    // A document's look-up of the key dropped down: its view's drop-down gets the key's strip below the
    // list (one strip per slot). Any other key does nothing.
    void ShowQuickAddPanel(const QString& key);
    // The click of a strip, by its tag.
    void Panel1Click(int tag);
    // The strip a slot holds (TQuickAddSlot), null when none.
    QWidget* QuickAddStrip(int slot) const;
    // A new tax account (a vendor of type "Tax Account") through the vendor card, for a window that asks
    // for one; its AutoInc, nothing when refused or cancelled.
    std::optional<int> QuickAddTaxAccount();

private:
    // The shared views' hidden columns, the items' quantity cells and the report lines' style.
    void SetupLookupViewColumns();
    void QuickAddPartner(int tag, bool vendor);
    void QuickAddItem(int tag);
    QPointer<QWidget> FQuickAddStrips[QuickAddSlotCount];

public:
    // ---- end of quick-add ----

    // Routines other windows call through the main window.
    bool CheckNumericText(const QString& text, const QString& fieldCaption);
    bool IsFieldEmpty(const QString& text);
    QString CommaSum(const QString& text);
    QString CommaToDot(const QString& text);
    void LogLine(const QString& text);
    bool IsNewDeclarationName(const QString& name);
    bool IsFirstOpenInRun(const QString& formName);
    QString CryptText(const QString& mode, const QString& text);
    QString GetDefaultMailClient();
    void AppException(const Exception& e);

    void menExitClick();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;
    void FormClose(TCloseAction& action) override;

private:
    void BuildComponents();
    void BuildRibbon();
    void BuildLookupViews();
    void BuildServices(QVBoxLayout* layout);
    bool OpenLanguageTable();
    void ReadMarkerFiles();
    void ReadCommandLine();
    void PrepareSessionFolders();
    void OpenCompany();
    void HandleOpenFailure(const Exception& e);
    void ResetVisualSettings();
    // Binds the company commands and the keep-alive timer (fMainCompany.cpp).
    void ConnectCompanyCommands();
    // Set by the program's start (ConnectOnlineServices): the first showing reads the stored update
    // label and starts the start-up timer.
    bool FStartSequencePending = false;

    QStringList FArguments;
};

extern TfrmMain* frmMain;

// The rebuild of the open company's tables that the main window's repair runs first: what it did in
// Log, Repaired when the database passes the check afterwards, InUse (nothing done) while another
// program has the company open. The maintenance part of the program sets it; unset, the repair
// raises "The rebuild of the tables is not available".
std::function<TRepairResult(TData& data)>& CompanyTablesRebuilder();
