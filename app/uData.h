#pragma once
// TData, the data module: the open company's database connection, the shared tables and queries
// every subsystem reads and writes through, opening a company database (with its structure
// upgrade and the backup before it), the settings store and the money, number and date helpers.

#include "app/uStockMoves.h"
#include "app/uLocalization.h"
#include "app/uPeriods.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TDatabase;
class TDataSet;
class TDataSource;
class TFileLock;
class TMemTable;
class TQuery;
class TTable;
class TUpdateForm;
class QWidget;
struct TTableDef;

// The names of the missing tables by which an open refuses (the callers tell them apart).
inline const char* const OpenRefusalUpdating = "surra_murra";  // another user is upgrading
inline const char* const OpenRefusalRemoteUpgrade = "xxxxxxx"; // a server database needs upgrading
inline const char* const OpenRefusalNoLogin = "xxx";           // the start wants no automatic login

// Raises the engine's missing-table error (code 11010) for one of the names above:
// "Engine Error # 11010 Table or backup file 'surra_murra' does not exist".
[[noreturn]] void RaiseOpenRefusal(const QString& name);
// True when e is the refusal of that name.
bool IsOpenRefusal(const Exception& e, const QString& name);

// What the data module needs of the windows and of the operating system. The program's start
// fills it from the window and system layers; tests fill it with recorders. A missing entry does
// nothing (a message is then only written to the log).
struct TDataHooks {
    // A plain message box with OK.
    std::function<void(const QString& text)> ShowMessage;
    // The progress window of the backup before an upgrade.
    std::function<void(const QString& caption, const QString& text)> ProgressShow;
    std::function<void(int position)> ProgressPosition;
    std::function<void()> ProgressClose;
    // The upgrade window changed (shown, counter, bar).
    std::function<void(const TUpdateForm& form)> UpdateFormChanged;
    // The upgrade run ended (finished or failed): the upgrade window goes.
    std::function<void()> UpdateFormClosed;
    // The main window refreshes its caption (company name, version).
    std::function<void()> UpdateCaption;
    // The company database could not be connected (the main window then has no database).
    std::function<void()> DatabaseUnavailable;
    // The computer's identifier (unsigned decimal text) and the user's local application-data
    // folder; empty when unknown.
    std::function<QString()> MachineId;
    std::function<QString()> LocalAppDataFolder;
};

// Where the open company lies: a folder of this computer, or a database on a server (a remote
// session, app/uServerLogin.h).
struct TSessionSettings {
    bool Remote = false;
    QString RemoteHost = QStringLiteral("localhost");
    QString RemoteAddress = QStringLiteral("127.0.0.1");
    int RemotePort = 5432;
    // The company's database on the server.
    QString RemoteDatabase;
};

class TData : public QObject {
    Q_OBJECT
public:
    explicit TData(TDataHooks hooks = {}, QObject* parent = nullptr);
    ~TData() override;

    static constexpr const char* ProgramVersion = "2014.088";
    // The section under which the data module's own messages are translated.
    static constexpr const char* TranslationSection = "Data";

    TDataHooks Hooks;
    TSessionSettings Session;
    bool EnglishOnly = false;
    bool UseExternalEmailClient = false;
    // The folder with the program's settings files ("ProblemLog.txt", "Zolbek.elf").
    QString PrivateFolder;
    // The language file name: the language table's name, also stamped into `majorversion` (set by
    // the localization module).
    QString LanguageFileName;

    // Signals with the main window, kept here until that window exists: the texts are the ones
    // the callers compare ("True"/"False", the `cppa` id, "YES"/"NO").
    QString lblRemoteUpgradeException;
    QString lblWhereWeHoldCPPA;
    QString lblAreAllFormsCreated;
    // The list whose record the last Delete command of a code-list window named (ledger/uDeleteRecords.h).
    QString CodeListName;
    // The code dialog's exchange (ledger/fEditBase.h): the register sets them before, the dialog on
    // Save (the caption then "OK").
    QString CodeEditCaption;
    QString CodeEditCode;
    QString CodeEditName;
    int CodeEditMaxLength = 8;
    QString lblCompanyNameExsists;
    // Which kind the shared invoice and bill editor shows: true after the invoices command.
    bool InvoiceMode = false;
    // The login window's user table; opened by OpenDatabase once all windows exist.
    TDataSet* LoginUsersTable = nullptr;

    // The company folder and its connection.
    void SetDatabaseDirectory(const QString& folder);
    const QString& DatabaseDirectory() const { return FDirectory; }
    TDatabase* database = nullptr;
    // Connects (true) or disconnects the company database; the WAL is checkpointed first.
    void SetSessionActive(bool active);
    bool SessionActive() const;

    // Opening a company database: lock check, structure upgrade, version stamp, shared tables.
    // Raises when the database must not or cannot be opened (IsOpenRefusal tells the refusals).
    void OpenDatabase();
    void UpgradeStructure();
    void UpgradeDatabase() { UpgradeStructure(); }
    void BackupBeforeUpgrade();
    // Closes the shared tables before maintenance.
    void CloseTables();
    // Lets go of the upgrade marker (the company folder's lock held exclusively) if it is held; a
    // connected session goes back to holding the folder shared.
    void CloseUpgradeMarker();
    bool UpgradeMarkerHeld() const;
    // Whether this program holds the company folder's lock (shared while connected, exclusive
    // while upgrading).
    bool FolderHeld() const;
    // Takes (or changes to) the folder lock in the mode (on a server, the company lock); false only
    // when another program holds a conflicting lock. A lock file that cannot be made leaves the
    // folder unlocked, as before.
    bool HoldFolder(bool exclusive);
    // The upgrade window while an upgrade runs, else nullptr.
    TUpdateForm* UpdateForm() const { return FUpdateForm.get(); }
    // The archive the last BackupBeforeUpgrade wrote.
    const QString& LastBackupFile() const { return FLastBackupFile; }

    // Values read at open.
    int CurrentProfitAccountId = 0;
    int CurrentProfitAccountReportDescId = 0;
    QString CurrentProfitAccountCode;
    int PreviousProfitAccountId = 0;
    int PreviousProfitAccountReportDescId = 0;
    QString PreviousProfitAccountCode;
    double DefaultRounding = 0;
    double DefaultDeadline = 0;

    // Translation through the language table (uDataTranslate.cpp). TranslateText never raises: a
    // text the table lacks is added with itself as translation and returned unchanged; in
    // English-only mode every section but "#SYSTEM#" returns the text as it is.
    QString TranslateText(const QString& text, const QString& formName);
    // Translates the window and its components tagged 1 under the section (captions, hints,
    // texts, lines, items; a help button's hint once more under "Main"). Built with the windows
    // (fWindowRoutines.cpp): only windows call it.
    void TranslateForm(QWidget* form, const QString& formName);

    // The language table: the SQLite file "<LanguageFileName>.db" in LanguageFolder (the program
    // folder's "Languages/" when empty) holding the table LANGUAGE. When that folder cannot be
    // written, the file is copied once to the private folder's "Languages/" and used from there.
    QString LanguageFolder;
    TDatabase* LanguageDatabase = nullptr;
    TTable* tblLanguage = nullptr;
    // Opens the table of LanguageFileName; raises EDatabaseError when its file is missing.
    void OpenLanguageTable();
    void CloseLanguageTable();
    bool LanguageTableOpen() const;
    // The file in use (the private copy after one was made); empty while closed.
    const QString& LanguageTablePath() const { return FLanguageTablePath; }

    // Settings store (USERSETTINGS).
    QString GetUserSetting(const QString& name);
    QString GetUserSettingOrZero(const QString& name);
    void SetUserSetting(const QString& name, const QString& value);
    int GetPrimaryCurrencyId();
    double GetDefaultRounding();
    void SetDefaultRounding(double step);
    QString GetCompanyName();

    // Money, number, text and date helpers.
    // Money through RoundMoney; guards: 0 for a value that is no finite number.
    static double RoundCents(double value);
    static double RoundToStep(double value, double step);
    static double AddPercent(double value, double percent);
    static QString FloatToSql(double value);
    static QString DateToSql(TDateTime date);
    static QString DateTextToSql(const QString& text);
    static QString DateTimeToSql(TDateTime date);
    QString NormalizeNumberText(const QString& text);
    static QString FormatAmountDot(double value);
    static int CountDecimals(double value);
    static QString KeepDigits(const QString& text);
    static bool IsBlank(const QString& text);
    static int QuarterOfDate(TDateTime date);
    QString GetLocalAppDataPath() const;
    QString GetMachineId() const;
    // The program's folder for its own files below the local application-data folder.
    QString LocalProgramDataFolder() const;

    // Shared tables and queries (their data sources are named "src" and the name without its
    // "tbl"/"que" prefix, e.g. srcAccounts; FindDataSource finds them).
    TDataSource* FindDataSource(const QString& name) const;

    TTable* tblAccounts;
    TTable* tblBatchCodes;
    TTable* tblCurrencies;
    TTable* tblDivisions;
    TTable* tblNumberSerias;
    TTable* tblPeriods;
    TTable* queBilKir;
    TTable* tempBilKir;
    TTable* queKasKir;
    TTable* tempKasKir;
    TTable* queCashFlowDesc;
    TTable* tempCashFlowDesc;
    TTable* tblEntriesMain;
    TTable* tblMBatches;
    TTable* tblOBatches;
    TTable* tblPBatches;
    TTable* tblEntries;
    TTable* tblMEntries;
    TTable* tblOEntries;
    TTable* tblPEntries;
    TTable* tblTemp;
    TTable* tblCombo;
    TTable* tblBanks;
    TTable* tblIPayments;
    TTable* tblCPayments;
    TTable* tblIPaymentDetails;
    TTable* tblCPaymentDetails;
    TTable* tblPaid;
    TTable* tblIPPaid;
    TTable* tblICPaid;
    TTable* tblCommPaid;
    TTable* tblPaid2;
    TTable* tblCustomers;
    TTable* tblVendors;
    TTable* tblTaxCollectors;
    TTable* tblVendorsOnly;
    TTable* tblPartners;
    TTable* tblComments;
    TTable* tblArticles;
    TTable* tblInventoryArticle;
    TTable* tblTaxes;
    TTable* tblCash;
    TTable* tblCommPayments;
    TTable* tblCommPaymentDetails;
    TTable* tblProjects;
    TTable* tblExpenses;
    TTable* tblSProjects;
    TTable* tblSExpenses;
    TTable* tblFAssets;
    TTable* tblFassetGroups;
    TTable* tblGroupsVendors;
    TTable* tblGroupsCustomers;
    TTable* tblGroupsItems;
    TTable* tblSalesTaxGroups;
    TTable* tblSalesTaxGroupsDetails;
    TTable* tblSalesTaxCodes;
    TTable* tblSalesTaxCodesDetails;
    TTable* tblPaymentTypes;
    TTable* tblPaymentTypesBankAccounts;
    TTable* tblMatchedPayments;
    TTable* tblMatchedPaymentsDetails;
    TTable* tblUserReports;
    TTable* tblUserReports_2;
    TTable* tblUserReportDetails;
    TTable* tblUserSettings;
    TTable* tblVaria2;
    TTable* tblTestDatabase;
    TTable* tblVaria;
    TMemTable* tblMemMain;

    TQuery* queCustomerAccounts;
    TQuery* queVendorAccounts;
    TQuery* queAccounts;
    TQuery* queTaxAccounts;
    TQuery* queCurrencies;
    TQuery* queCashI;
    TQuery* queCashB;
    TQuery* qCalc;
    TQuery* qCalc2;
    TQuery* qCalc3;
    TQuery* queCash4Payment;
    TQuery* queBalance;
    TQuery* queCheck;
    TQuery* queParam;
    TQuery* queCalc;
    TQuery* qUpgradeTabels;
    TQuery* qMultiUser;
    TQuery* queCurrency;
    TQuery* QtempBilKir;

    // ---- Periods, currencies, table events and small shared routines (uDataPeriods.cpp,
    // uDataEvents.cpp) ----
    // A period's first and last day, both without time; the zero date twice when no period holds
    // the date.
    using TPeriodBounds = ::TPeriodBounds;
    // A country row of the pick-list table; Id -1 when there is none (uLocalization.h).
    using TCountryInfo = ::TCountryInfo;
    // The period routines forward to uPeriods.h: PERIODS is read afresh on every call (no cache); the
    // date texts are in the short date format.
    int GetPeriodIdOfDate(TDateTime date);
    TDateTime GetPeriodStart(TDateTime date);
    QString GetPeriodStartText(const QString& dateText);
    QString GetPeriodEndText(const QString& dateText);
    TPeriodBounds GetPeriodBounds(TDateTime date);
    QString GetPreviousPeriodDate(const QString& dateText, bool wantStart);
    bool IsRangeInOnePeriod(TDateTime start, TDateTime finish);
    // Raises EConvertError when either date lies in no period.
    bool AreDatesInSamePeriod(TDateTime date1, TDateTime date2);
    // False (logged) when the periods cannot be read: a save is then refused, never let through.
    bool IsDateInOpenPeriod(TDateTime date);
    // The base currency in force on a date (by the localization's code of that date); 0 or empty
    // when CURRENCIES has no such row.
    int GetBaseCurrencyId(TDateTime date);
    QString GetBaseCurrencyCodeOfDate(TDateTime date);
    bool IsBaseCurrency(int currencyId, TDateTime date);
    int GetCurrencyIdByCode(const QString& code);

    // Binds the shared tables' events (journal lines, bank and cash payments); the constructor calls it.
    void BindTableEvents();
    // The journal lines' BeforePost and AfterPost carry the FIRSTID rule (every line keeps its first
    // ID). A window that needs those events chains its handler here (run before the rule on
    // BeforePost, after it on AfterPost); one that assigns them over the rule is refused:
    // CheckBoundEvents raises EDatabaseFailure, and so does the next post of a line (the rule is
    // still applied to it).
    void ChainEntriesBeforePost(std::function<void(TDataSet*)> handler);
    void ChainEntriesAfterPost(std::function<void(TDataSet*)> handler);
    void CheckBoundEvents() const;
    void tblEntriesBeforePost(TDataSet* dataSet);
    void tblEntriesCalcFields(TDataSet* dataSet);
    void tblIPaymentsAfterInsert(TDataSet* dataSet);
    void tblCPaymentsAfterInsert(TDataSet* dataSet);
    // Connects the company database; a failure only sets the main window's NoDatabase.
    void ConnectDatabase();
    static QString GetWindowsUserName();
    TCountryInfo GetCountryInfo(int countryId);
    // Writes the shares of amount into the main window's saved split rows that match filter:
    // project rows get the negated share, cost-centre rows the absolute one. Built with the windows
    // (fWindowRoutines.cpp), as the rows are the main window's; the books call AllocateSplitSums.
    void AllocateProjectSums(const QString& filter, double projectSum, double expenseSum, double amount);
    // The same on given split tables (either may be nullptr).
    static void AllocateSplitSums(TDataSet* projects, TDataSet* expenses, const QString& filter,
                                  double projectSum, double expenseSum, double amount);
    // ---- end of periods, currencies and table events ----

    // ---- Profit figures, stock moves, bank and reference numbers: forwarders to uProfitFigures,
    // uStockMoves and uBankNumbers on this database and installation ----
    double GetAccountBalance(const QString& accountCode, int divisionId, TDateTime d1, TDateTime d2,
                             short kind, int currencyId);
    double GetPeriodsResult(const QString& accountCode, TDateTime date);
    // The stock routines join the caller's transaction; tblArticles is refreshed once nothing is
    // left uncommitted.
    TStockIssue StockIssue(int articleId, double quantity, bool average);
    void StockReceipt(const QString& documentType, int documentId, bool average, double value,
                      double unitPrice, double quantity, TDateTime documentDate, int articleId, int lineId);
    void RemoveStockMoves(int articleId, int documentId, const QString& documentType, bool receipt,
                          double newValue, double newUnitPrice, double newQuantity, double oldValue,
                          double oldUnitPrice, double oldQuantity, int lineId, bool deleteRows);
    TArticleStock SumArticleStockMoves(int articleId);
    static int Modulo97(const QString& text);
    static bool IsValidIban(const QString& text);
    static QString AccountNrToIban(const QString& text);
    static QString AccountNrFromIban(const QString& text);
    static QString AddReferenceCheckDigit(const QString& text);
    // ---- end of profit figures, stock moves and bank numbers ----

private:
    struct TEntriesBeforePost;
    struct TEntriesAfterPost;
    struct TTableOptions {
        const char* Filter = nullptr;
        const char* IndexFieldNames = nullptr;
        const char* IndexName = nullptr;
        TTable* Master = nullptr;
        const char* MasterFields = nullptr;
    };
    TTable* MakeTable(const char* name, const char* tableName, const TTableOptions& options);
    TTable* MakeTable(const char* name, const char* tableName);
    TQuery* MakeQuery(const char* name, const char* sql = nullptr);
    void MakeDataSource(TDataSet* dataSet);
    void ShowMessage(const QString& text) const;
    void ReadProgramSettings();
    void CheckNotBeingUpgraded();
    void SetServerSessionActive(bool active);
    void ReleaseFolder();
    // Refuses an upgrade that would pass over a listed step without code.
    void CheckUpgradeStepsExist(int storedVersion);
    bool FindSettingRow(const QString& name, QString& value);
    void StampLanguageFile();
    void CheckLastUsedVersion();
    void OpenSharedTables();
    void ReadProfitAccounts();
    void WriteUpgradeStartMarker();
    void RunUpgradeSteps(int storedVersion);
    void WriteBackupArchive(const std::function<void(int)>& progress);

    QString FDirectory;
    QString FLanguageTablePath;
    QString FMachineId;
    QString FLastBackupFile;
    // Every program that has the company open holds its folder's lock file shared; the structure
    // upgrade holds it exclusively, so it runs only when no other program has the company open.
    std::unique_ptr<TFileLock> FFolderLock;
    bool FFolderExclusive = false;
    // A server connection holds the company's server lock (shared, or exclusive while upgrading).
    bool FServerHeld = false;
    std::unique_ptr<TUpdateForm> FUpdateForm;
};

// The language tables: the table inside each language file, its definition (fields Form,
// Original, Translated, Version; index "Sekundaarne" on Form and Original, case-sensitive), the
// section of per-language configuration values and the file of a language in a folder.
inline const char* const LanguageTableName = "LANGUAGE";
inline const char* const SystemSection = "#SYSTEM#";
const TTableDef& LanguageTableDef();
QString LanguageFilePath(const QString& folder, const QString& languageFile);

// The rounding step of a stored "default-round" text. The text is "#0.00" in the writer's locale, so a
// decimal comma and a decimal point both read; the step is kept to cents. A negative step, or a text
// that is no number (then readable is false), gives 0: no rounding.
double ParseRoundingStep(const QString& stored, bool* readable = nullptr);

// The one data module of the program: set when it is created, cleared when it is freed.
extern TData* Data;
