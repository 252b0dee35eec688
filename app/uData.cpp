/*
 * Builds the tables, queries and data sources the windows share on one database connection, and
 * takes that connection through opening and closing a company, in a folder or on a server.
 * OpenDatabase drives the opening: connect and take the company lock, refuse if another program is
 * upgrading, upgrade the structure, then open the tables and read the profit accounts and
 * defaults. The lock is shared in normal use and exclusive during an upgrade; FFolderLock,
 * FServerHeld and FFolderExclusive record it and must change together. The data sets stay closed
 * until that sequence reaches them. Profit, stock and bank number methods forward to free
 * functions of the same name.
 */
#include "app/uData.h"

#include "app/uBankNumbers.h"
#include "app/uCompanyEvents.h"
#include "app/uCompanyFolder.h"
#include "app/uProfitFigures.h"
#include "app/uQueries.h"
#include "app/uRestoreMarker.h"
#include "app/uServerLogin.h"
#include "app/uSettings.h"
#include "app/uUpgradeSteps.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"
#include "platform/os/uFileLock.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uPaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

// The one instance in force: the constructor sets it, and the destructor clears it only if it
// still points to the object being destroyed.
TData* Data = nullptr;

// A refusal to open a company is raised as a table-not-found engine error whose table name is one
// of the OpenRefusal names. Handlers for missing tables therefore catch it too, and IsOpenRefusal
// tells it apart by that name. The message wording and the code have to stay in step with what
// IsTableNotFound recognises.
void RaiseOpenRefusal(const QString& name)
{
    throw EEngineError(QStringLiteral("Engine Error # %1 Table or backup file '%2' does not exist")
                           .arg(ErrTableNotFound)
                           .arg(name),
                       ErrTableNotFound);
}

// The counterpart of RaiseOpenRefusal: true only for a database error that IsTableNotFound accepts
// and whose table name equals the given one, ignoring case. An exception of another type gives
// false, because the cast yields null and the rest is not evaluated.
bool IsOpenRefusal(const Exception& e, const QString& name)
{
    const auto* db = dynamic_cast<const EDatabaseError*>(&e);
    QString table;
    return db && IsTableNotFound(*db, &table) && table.compare(name, Qt::CaseInsensitive) == 0;
}

// Makes every data set closed and tied to the one connection, so no company has to be open yet.
// The order matters for linked tables: a detail table is given its master's pointer and looks up
// the master's data source, so the master has to be made first. The objects are children of this
// one and are freed with it.
TData::TData(TDataHooks hooks, QObject* parent) : QObject(parent), Hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("Data"));
    // Set before the data sets are made, so the global is already valid while the rest of the
    // constructor runs.
    Data = this;
    database = new TDatabase(this);
    database->SetDatabaseName(QStringLiteral("database"));

    tblAccounts = MakeTable("tblAccounts", "ACCOUNTS", {.IndexFieldNames = "ID"});
    tblBatchCodes = MakeTable("tblBatchCodes", "BATCHCODES", {.IndexFieldNames = "ID"});
    tblCurrencies = MakeTable("tblCurrencies", "CURRENCIES");
    // The row with ID 1 is hidden here; the account and cash queries below leave out their row 1
    // as well.
    tblDivisions = MakeTable("tblDivisions", "DIVISIONS", {.Filter = "ID <> 1", .IndexFieldNames = "ID"});
    tblNumberSerias = MakeTable("tblNumberSerias", "NUMBERSERIAS");
    tblPeriods = MakeTable("tblPeriods", "PERIODS");
    // Six tables read REPORTDESCS with the same filter. They are separate objects so that each has
    // a cursor and an open state of its own.
    queBilKir = MakeTable("queBilKir", "REPORTDESCS", {.Filter = "ID>0"});
    tempBilKir = MakeTable("tempBilKir", "REPORTDESCS", {.Filter = "ID>0"});
    queKasKir = MakeTable("queKasKir", "REPORTDESCS", {.Filter = "ID>0"});
    tempKasKir = MakeTable("tempKasKir", "REPORTDESCS", {.Filter = "ID>0"});
    queCashFlowDesc = MakeTable("queCashFlowDesc", "REPORTDESCS", {.Filter = "ID>0"});
    tempCashFlowDesc = MakeTable("tempCashFlowDesc", "REPORTDESCS", {.Filter = "ID>0"});

    tblEntriesMain = MakeTable("tblEntriesMain", "BATCHES",
                               {.Filter = "(ModuleID='P') and (isdeleted = 0 or (isdeleted > 0 and "
                                          "(metadataid = null or metadataid = 0)))"});
    tblMBatches = MakeTable("tblMBatches", "BATCHES", {.Filter = "ModuleID='M'"});
    tblOBatches = MakeTable("tblOBatches", "BATCHES", {.Filter = "ModuleID='O'"});
    tblPBatches = MakeTable("tblPBatches", "BATCHES", {.Filter = "ModuleID='B' or ModuleID='C'"});
    // BATCHID is matched with the ID of the current tblEntriesMain row, and the second index field
    // orders the lines within the batch: with batch 7 current, the rows with BATCHID 7 show by
    // ascending ID. The three entry tables below index by BATCHID alone, so they set no order
    // within a batch.
    tblEntries = MakeTable("tblEntries", "ENTRIES",
                           {.IndexFieldNames = "BATCHID;ID", .Master = tblEntriesMain, .MasterFields = "ID"});
    tblMEntries = MakeTable("tblMEntries", "ENTRIES",
                            {.IndexFieldNames = "BATCHID", .Master = tblMBatches, .MasterFields = "ID"});
    tblOEntries = MakeTable("tblOEntries", "ENTRIES",
                            {.IndexFieldNames = "BATCHID", .Master = tblOBatches, .MasterFields = "ID"});
    tblPEntries = MakeTable("tblPEntries", "ENTRIES",
                            {.IndexFieldNames = "BATCHID", .Master = tblPBatches, .MasterFields = "ID"});
    tblTemp = MakeTable("tblTemp", "TEMP");
    tblCombo = MakeTable("tblCombo", "COMBO");
    tblBanks = MakeTable("tblBanks", "BANK", {.IndexFieldNames = "ID"});

    // Two views of PAYMENTS, told apart by which of the two ids is zero. A row with both CASHID
    // and BANKID at 0 passes both filters.
    tblIPayments = MakeTable("tblIPayments", "PAYMENTS", {.Filter = "CASHID=0"});
    tblCPayments = MakeTable("tblCPayments", "PAYMENTS", {.Filter = "BANKID=0"});
    tblIPaymentDetails =
        MakeTable("tblIPaymentDetails", "PAYMENTDETAILS",
                  {.IndexFieldNames = "PAYMENTID", .Master = tblIPayments, .MasterFields = "ID"});
    tblCPaymentDetails =
        MakeTable("tblCPaymentDetails", "PAYMENTDETAILS",
                  {.IndexFieldNames = "PAYMENTID", .Master = tblCPayments, .MasterFields = "ID"});
    tblPaid = MakeTable("tblPaid", "PAID", {.IndexFieldNames = "ID"});
    // Ordered by the engine's record number, which the row key is here.
    tblIPPaid = MakeTable("tblIPPaid", "PAID");
    tblICPaid = MakeTable("tblICPaid", "PAID");
    tblCommPaid = MakeTable("tblCommPaid", "PAID");
    tblPaid2 = MakeTable("tblPaid2", "PAID2", {.IndexFieldNames = "ID"});

    // The contact filters overlap: RELATIONTYPE 0 shows among customers, 1 among vendors and 2 in
    // both. The contact with AUTOINC 1 passes whatever its type, here and in the three vendor
    // tables that follow.
    tblCustomers = MakeTable(
        "tblCustomers", "CONTACTS",
        {.Filter = "(RELATIONTYPE=0 or RELATIONTYPE=2) or AUTOINC = 1", .IndexFieldNames = "AutoInc"});
    tblVendors = MakeTable(
        "tblVendors", "CONTACTS",
        {.Filter = "(RELATIONTYPE=1 or RELATIONTYPE=2) or AUTOINC = 1", .IndexFieldNames = "AutoInc"});
    // Together with tblVendorsOnly this splits the vendors by istaxcollector: a contact with
    // RELATIONTYPE 2 and the flag true is here and not there, although it is in tblVendors and
    // tblCustomers too. Only the contact with AUTOINC 1 is in both halves.
    tblTaxCollectors =
        MakeTable("tblTaxCollectors", "CONTACTS",
                  {.Filter = "((RELATIONTYPE=1 or RELATIONTYPE=2) and (istaxcollector=true) ) or AUTOINC = 1",
                   .IndexFieldNames = "AutoInc"});
    tblVendorsOnly = MakeTable(
        "tblVendorsOnly", "CONTACTS",
        {.Filter = "((RELATIONTYPE=1 or RELATIONTYPE=2) and (istaxcollector=false) ) or AUTOINC = 1",
         .IndexFieldNames = "AutoInc"});
    tblPartners = MakeTable("tblPartners", "CONTACTS", {.IndexFieldNames = "AutoInc"});

    tblComments = MakeTable("tblComments", "COMMENTS");
    tblArticles = MakeTable("tblArticles", "ARTICLES");
    tblInventoryArticle = MakeTable("tblInventoryArticle", "ARTICLES", {.Filter = "TYPEID=1"});
    tblTaxes = MakeTable("tblTaxes", "TAXES");
    tblCash = MakeTable("tblCash", "CASH");
    tblCommPayments = MakeTable("tblCommPayments", "BPAYMENTS");
    tblCommPaymentDetails =
        MakeTable("tblCommPaymentDetails", "BPAYMENTDETAILS",
                  {.IndexFieldNames = "PAYMENTID", .Master = tblCommPayments, .MasterFields = "ID"});
    tblProjects = MakeTable("tblProjects", "PROJECTS");
    tblExpenses = MakeTable("tblExpenses", "EXPENSES");
    tblSProjects = MakeTable("tblSProjects", "SPROJECTS");
    tblSExpenses = MakeTable("tblSExpenses", "SEXPENSES");
    tblFAssets = MakeTable("tblFAssets", "FAssets");
    tblFassetGroups = MakeTable("tblFassetGroups", "FAssetGroups");
    tblGroupsVendors = MakeTable("tblGroupsVendors", "GROUPS", {.Filter = "TYPEID=1"});
    tblGroupsCustomers = MakeTable("tblGroupsCustomers", "GROUPS", {.Filter = "TYPEID=2"});
    tblGroupsItems = MakeTable("tblGroupsItems", "GROUPS", {.Filter = "TYPEID=3"});
    tblSalesTaxGroups = MakeTable("tblSalesTaxGroups", "SALESTAXGROUPS", {.IndexFieldNames = "ID"});
    tblSalesTaxGroupsDetails =
        MakeTable("tblSalesTaxGroupsDetails", "SALESTAXGROUPSDETAILS",
                  {.IndexName = "IDXsec", .Master = tblSalesTaxGroups, .MasterFields = "ID"});
    tblSalesTaxCodes = MakeTable("tblSalesTaxCodes", "SALESTAXCODES", {.IndexFieldNames = "ID"});
    tblSalesTaxCodesDetails =
        MakeTable("tblSalesTaxCodesDetails", "SALESTAXCODESDETAILS",
                  {.IndexName = "IDXSec", .Master = tblSalesTaxCodes, .MasterFields = "ID"});
    tblPaymentTypes = MakeTable("tblPaymentTypes", "PAYMENT_TYPES", {.IndexFieldNames = "ID"});
    tblPaymentTypesBankAccounts = MakeTable("tblPaymentTypesBankAccounts", "PAYMENT_TYPES",
                                            {.Filter = "TYPEID=0", .IndexFieldNames = "ID"});
    tblMatchedPayments = MakeTable("tblMatchedPayments", "MATCHED_PAYMENTS", {.IndexFieldNames = "ID"});
    tblMatchedPaymentsDetails =
        MakeTable("tblMatchedPaymentsDetails", "MATCHED_PAYMENTDETAILS",
                  {.IndexFieldNames = "PAYMENTID;ID", .Master = tblMatchedPayments, .MasterFields = "ID"});
    // Two cursors on USER_REPORTS. The detail table follows tblUserReports, so moving in
    // tblUserReports_2 leaves the shown details alone.
    tblUserReports = MakeTable("tblUserReports", "USER_REPORTS");
    tblUserReports_2 = MakeTable("tblUserReports_2", "USER_REPORTS");
    tblUserReportDetails =
        MakeTable("tblUserReportDetails", "USER_REPORTS_DETAIL",
                  {.IndexFieldNames = "PARENT_ID", .Master = tblUserReports, .MasterFields = "ID"});
    tblUserSettings = MakeTable("tblUserSettings", "usersettings");
    tblVaria2 = MakeTable("tblVaria2", "INVOICES");
    tblTestDatabase = MakeTable("tblTestDatabase", "test");
    // Has no table name yet; OpenSharedTables sets one before it opens the table.
    tblVaria = MakeTable("tblVaria", "");

    // The payment order windows' working table; made from these fields when it is first opened.
    tblMemMain = new TMemTable(QStringLiteral("FOR_BANKCOMDETAILS"), this);
    tblMemMain->SetName(QStringLiteral("tblMemMain"));
    tblMemMain->AddFieldDef(QStringLiteral("ID"), ftAutoInc);
    for (const char* f :
         {"BANKID", "PERIODID", "PARTNERID", "CURRENCYID", "CASHID", "STATUS", "DOCNO", "CUSTOMERVENDOR"})
        tblMemMain->AddFieldDef(QLatin1String(f), ftInteger);
    tblMemMain->AddFieldDef(QStringLiteral("DATE"), ftDate);
    tblMemMain->AddFieldDef(QStringLiteral("ISDELETED"), ftSmallint);
    tblMemMain->AddFieldDef(QStringLiteral("CURRENCYRATE"), ftFloat);
    tblMemMain->AddFieldDef(QStringLiteral("SUMMA"), ftFloat);
    tblMemMain->AddFieldDef(QStringLiteral("DOPAY"), ftString, 1);
    tblMemMain->AddFieldDef(QStringLiteral("COMMENT"), ftString, 50);
    tblMemMain->AddFieldDef(QStringLiteral("SENT"), ftBoolean);
    tblMemMain->AddFieldDef(QStringLiteral("REFERENCENR"), ftString, 20);
    tblMemMain->AddFieldDef(QStringLiteral("ACCOUNTNR"), ftString, 34); // as wide as an IBAN
    tblMemMain->BeforeOpen = [this](TDataSet*) { tblMemMain->CreateTable(); };
    MakeDataSource(tblMemMain);

    queCustomerAccounts =
        MakeQuery("queCustomerAccounts", "select * from accounts\nwhere id > 1\nand isparent = 0\n"
                                         "order by code COLLATE NOCASE");
    queVendorAccounts =
        MakeQuery("queVendorAccounts", "select * from accounts\nwhere id > 1\nand isparent = 0\n"
                                       "order by code COLLATE NOCASE");
    // Unlike the customer, vendor and tax account queries, this one keeps the parent accounts and
    // sorts by the plain code. In SQLite the default order puts B1 before a1, while COLLATE NOCASE
    // puts a1 first.
    queAccounts = MakeQuery("queAccounts", "select * from accounts where id > 1\norder by code");
    // IS DISTINCT FROM also keeps a row whose id is null, which a plain comparison with 1 would
    // drop.
    queTaxAccounts =
        MakeQuery("queTaxAccounts", "select * from accounts\nwhere isparent = 0 and id IS DISTINCT FROM 1\n"
                                    "order by code COLLATE NOCASE");
    queCurrencies = MakeQuery("queCurrencies", "select * from currencies order by code");
    const char* cashForDocuments = "select * from cash\nwhere ((cashtype = 2) or (ID = 1))\nand id > 1";
    queCashI = MakeQuery("queCashI", cashForDocuments);
    queCashB = MakeQuery("queCashB", cashForDocuments);
    qCalc = MakeQuery("qCalc", cashForDocuments);
    qCalc2 = MakeQuery("qCalc2", cashForDocuments);
    qCalc3 = MakeQuery("qCalc3", cashForDocuments);
    queCash4Payment = MakeQuery("queCash4Payment", "select * from cash\nwhere cashtype = 1\nand ID > 1");
    queBalance = MakeQuery("queBalance");
    queCheck = MakeQuery("queCheck");
    queParam = MakeQuery("queParam");
    queCalc = MakeQuery("queCalc");
    // Asks for a result that can be edited; the other queries made here keep the default.
    queCalc->SetRequestLive(true);
    qUpgradeTabels = MakeQuery("qUpgradeTabels");
    qMultiUser = MakeQuery("qMultiUser");
    queCurrency = MakeQuery("queCurrency");
    QtempBilKir = MakeQuery("QtempBilKir");
    // The shared tables carry their events from the start, as every user of them expects.
    BindTableEvents();

    ReadProgramSettings();
    // The hook is optional. Without it, or when it returns nothing, the id becomes the text 0, so
    // FMachineId is not empty after construction.
    FMachineId = Hooks.MachineId ? Hooks.MachineId() : QString();
    if (FMachineId.isEmpty())
        FMachineId = QStringLiteral("0");
}

// The connection is closed before the folder lock is dropped; the other way round, another program
// could take the company exclusively while this one was still connected. A failure to close is
// only logged, because an exception must not leave a destructor.
TData::~TData()
{
    FUpdateForm.reset();
    try {
        database->Close();
    } catch (const Exception& e) {
        qWarning().noquote() << "Closing the company database failed:" << e.Message();
    }
    FFolderLock.reset();
    if (Data == this)
        Data = nullptr;
}

// Options left null are not applied, so the table keeps its own defaults for them. The name is set
// first because the data source made at the end derives its own name from it.
TTable* TData::MakeTable(const char* name, const char* tableName, const TTableOptions& options)
{
    auto* table = new TTable(database, QLatin1String(tableName), this);
    table->SetName(QLatin1String(name));
    if (options.IndexName)
        table->SetIndexName(QLatin1String(options.IndexName));
    if (options.IndexFieldNames)
        table->SetIndexFieldNames(QLatin1String(options.IndexFieldNames));
    // Setting the filter text alone does not apply it; Filtered has to be switched on as well.
    if (options.Filter) {
        table->SetFilter(QLatin1String(options.Filter));
        table->SetFiltered(true);
    }
    if (options.Master) {
        // The master's data source is found by name: tblEntriesMain loses its first three letters
        // and becomes srcEntriesMain. This relies on MakeDataSource naming it the same way, on the
        // master having been made earlier and on its name having a three-letter prefix.
        table->SetMasterSource(FindDataSource(QStringLiteral("src") + options.Master->Name().mid(3)));
        table->SetMasterFields(QLatin1String(options.MasterFields));
    }
    MakeDataSource(table);
    return table;
}

TTable* TData::MakeTable(const char* name, const char* tableName)
{
    return MakeTable(name, tableName, TTableOptions{});
}

// The SQL may be null, as for queBalance or queCheck; such a query has to be given its text before
// it is opened.
TQuery* TData::MakeQuery(const char* name, const char* sql)
{
    auto* query = new TQuery(database, this);
    query->SetName(QLatin1String(name));
    if (sql)
        query->SetSQL(QString::fromUtf8(sql));
    MakeDataSource(query);
    return query;
}

// Gives the data set a source named src plus its own name without a tbl or que prefix: tblCash
// gives srcCash. Any other name is kept whole with its first letter raised, so qCalc gives
// srcQCalc and does not collide with srcCalc of queCalc. The data set must already have a name, as
// the first letter is accessed directly.
void TData::MakeDataSource(TDataSet* dataSet)
{
    QString name = dataSet->Name();
    if (name.startsWith(QLatin1String("tbl")) || name.startsWith(QLatin1String("que")))
        name = name.mid(3);
    else
        name[0] = name[0].toUpper();
    auto* source = new TDataSource(dataSet, this);
    source->SetName(QStringLiteral("src") + name);
}

TDataSource* TData::FindDataSource(const QString& name) const
{
    // Looks only at direct children of this object and gives null when none matches. A master
    // table needs a source name that no other child shares.
    return findChild<TDataSource*>(name, Qt::FindDirectChildrenOnly);
}

// Without a hook the text goes to the log, so the opening steps can report something even where no
// window exists.
void TData::ShowMessage(const QString& text) const
{
    if (Hooks.ShowMessage)
        Hooks.ShowMessage(text);
    else
        qWarning().noquote() << text;
}

void TData::ReadProgramSettings()
{
    // Kept with the main window's placement in the private folder; until a first start has carried
    // it there, the file an earlier version kept beside the program still counts.
    const QString privateFolder = InstallationPrivateFolder(ProgramFolder());
    QString iniName = privateFolder.isEmpty() ? QString() : privateFolder + QStringLiteral("zolbek.ini");
    if (iniName.isEmpty() || !FileExists(iniName))
        iniName = IncludeTrailingPathDelimiter(ProgramFolder()) + QStringLiteral("zolbek.ini");
    // With no settings file in either place, both options keep the values they already have.
    if (!FileExists(iniName))
        return;
    TIniFile ini(iniName);
    const QString section = QStringLiteral("fParams2Window");
    // Only the exact text True switches an option on; a missing key or any other spelling, such as
    // true or 1, counts as off.
    EnglishOnly = ini.ReadString(section, QStringLiteral("chkEnglish_Checked"), QStringLiteral("False")) ==
                  QLatin1String("True");
    UseExternalEmailClient = ini.ReadString(section, QStringLiteral("chkUseExternalEmailClient_Checked"),
                                            QStringLiteral("False")) == QLatin1String("True");
}

// The open connection and the lock belong to the old folder, so both are given up before
// FDirectory changes. Setting the same folder again leaves an open session as it is. Nothing is
// opened here; that is left to SetSessionActive.
void TData::SetDatabaseDirectory(const QString& folder)
{
    if (database->Connected() && folder != FDirectory)
        SetSessionActive(false);
    FDirectory = folder;
}

void TData::SetSessionActive(bool active)
{
    // Opening goes by the login session, closing by what the connection actually is, so a company
    // is closed the right way even if the session's settings changed after it was opened.
    if (active ? Session.Remote : database->IsServer()) {
        SetServerSessionActive(active);
        return;
    }
    if (active) {
        if (database->Connected())
            return;
        // A folder being upgraded by another program is still connected here; the open step
        // refuses it (CheckNotBeingUpgraded).
        // A restore that stopped between its two renames is finished or undone first, so the
        // company opened is whole: the old copy or the new.
        FinishInterruptedRestore(FDirectory);
        // While this program holds the exclusive lock for an upgrade, reconnecting must not touch
        // it: HoldFolder(false) would turn it into a shared lock and let other users in halfway.
        // The result is not needed here, because CheckNotBeingUpgraded asks again.
        if (!UpgradeMarkerHeld())
            HoldFolder(false);
        try {
            // Only creating a company makes a database; opening one never does.
            database->OpenCompanyFolder(FDirectory, false);
        } catch (...) {
            // A failed connection gives the shared lock back, so that a company that is not open
            // does not block another program's upgrade. An exclusive lock stays with the upgrade
            // that took it.
            if (!UpgradeMarkerHeld())
                ReleaseFolder();
            throw;
        }
        return;
    }
    // A lock can remain from an attempt that never got a connection, so it is released even though
    // there is nothing to close.
    if (!database->Connected()) {
        if (!UpgradeMarkerHeld())
            ReleaseFolder();
        return;
    }
    // Folds the write-ahead log into the database file, so that the file alone is the database.
    try {
        // A failure here does not stop the closing: the log file stays beside the database, and
        // SQLite reads it at the next opening.
        database->ExecuteRows(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (const Exception& e) {
        qWarning().noquote() << "Checkpoint before closing the company database failed:" << e.Message();
    }
    database->Close();
    // Comes after the close, so that the company stays marked as in use for as long as the
    // connection exists.
    if (!UpgradeMarkerHeld())
        ReleaseFolder();
}

bool TData::SessionActive() const
{
    return database->Connected();
}

// A company on a server: connected with the session's login; the company lock is then held shared
// when it can be (a session that cannot is refused by the open step, as another program upgrades).
void TData::SetServerSessionActive(bool active)
{
    if (!active) {
        // The opposite order to a folder: letting go of the server lock is itself a call on the
        // connection, so it has to come before the close.
        ReleaseFolder();
        database->Close(); // the server lets go of the session's locks with it (and its memory tables)
        return;
    }
    if (database->Connected())
        return;
    database->OpenServer(ServerLoginOfSession(Session, PrivateFolder));
    // A lost connection that the layer makes again lost the company lock with the old session: the
    // new one takes it again in the mode held, or it is refused (another program took the company
    // exclusively meanwhile, to upgrade it) and the next action tries again.
    database->SetAfterReconnect([this] {
        // The two flags are read when the connection comes back, so they tell the mode held at the
        // moment it was lost. With no lock held there is nothing to take again and the
        // reconnection stands.
        if (FServerHeld && !TryHoldServerCompany(*database, FFolderExclusive))
            throw EDatabaseFailure(TranslateText(
                FFolderExclusive
                    ? QStringLiteral(
                          "Another user opened the database while the connection to the server was "
                          "lost, so the update cannot go on")
                    : QStringLiteral("Another user is updating the database, so the lost connection to the "
                                     "server cannot be made again now. Please try again later"),
                QLatin1String(TranslationSection)));
    });
    // The company's statements join its memory tables, which on a server are the connection's own.
    TDatabase::SetMemoryTablesDatabase(database);
    // A refusal is not acted on here: FServerHeld stays false, and CheckNotBeingUpgraded tries
    // once more and then refuses the company.
    HoldFolder(false);
}

// Takes the company lock in the wanted mode or changes the one held. False means the lock was
// refused. True does not prove that a lock is held: a missing folder, or a lock that failed for a
// reason other than another holder, also gives true so that work can go on. FolderHeld tells
// whether there really is one.
bool TData::HoldFolder(bool exclusive)
{
    if (database->IsServer()) {
        if (FServerHeld && FFolderExclusive == exclusive)
            return true;
        // A server hold changes mode by being released and taken anew. ReleaseFolder also clears
        // both flags, so FFolderExclusive is already false when the shared fallback below sets
        // only FServerHeld.
        if (FServerHeld)
            ReleaseFolder();
        if (TryHoldServerCompany(*database, exclusive)) {
            FServerHeld = true;
            FFolderExclusive = exclusive;
            return true;
        }
        // Refused the exclusive hold: the company stays held shared, as it was.
        if (exclusive && TryHoldServerCompany(*database, false))
            FServerHeld = true;
        return false;
    }
    if (!QFileInfo(FDirectory).isDir())
        return true; // nothing to hold; connecting fails on its own
    if (FFolderLock && FFolderLock->Locked()) {
        if (FFolderExclusive == exclusive)
            return true;
        // The mode is changed on the lock already held where possible, and the flag follows only
        // on success. Otherwise the code goes on to drop this lock and try for a fresh one.
        if (FFolderLock->Relock(exclusive ? TLockMode::Exclusive : TLockMode::Shared)) {
            FFolderExclusive = exclusive;
            return true;
        }
    }
    ReleaseFolder();
    const QString path = QDir(FDirectory).filePath(QLatin1String(ExclusiveLockFileName));
    const TLockMode mode = exclusive ? TLockMode::Exclusive : TLockMode::Shared;
    auto lock = std::make_unique<TFileLock>();
    // The lock is first tried on the file as it is. Only when the file is missing is it made and
    // the lock tried once more; if it cannot be made, the second try fails and the outcome is
    // decided below.
    bool held = lock->Lock(path, mode);
    if (!held && lock->WasMissing()) {
        // Made with the mode of a company folder's files, so that its group can lock it too.
        if (const int fd = OpenCompanyLockFile(FDirectory); fd >= 0)
            ::close(fd);
        held = lock->Lock(path, mode);
    }
    if (held) {
        FFolderLock = std::move(lock);
        FFolderExclusive = exclusive;
        return true;
    }
    // Another holder is the one reason to refuse. Any other failure, for instance a lock file that
    // could not be made, is logged and the company is used without a lock.
    if (lock->WasBusy())
        return false;
    qWarning().noquote() << "The company folder is used without its lock:" << lock->ErrorText();
    return true;
}

// Lets go of either kind of lock and may be called with none held. The flags are cleared even if
// the server call fails, so afterwards FolderHeld and UpgradeMarkerHeld give false.
void TData::ReleaseFolder()
{
    FFolderLock.reset();
    FFolderExclusive = false;
    if (FServerHeld && database->IsServer()) {
        try {
            ReleaseServerCompany(*database);
        } catch (const Exception& e) {
            // Closing the connection lets go of it as well.
            qWarning().noquote() << "Letting go of the company's server lock failed:" << e.Message();
        }
    }
    FServerHeld = false;
}

bool TData::FolderHeld() const
{
    if (database->IsServer())
        return FServerHeld;
    return FFolderLock && FFolderLock->Locked();
}

// The upgrade marker is no object of its own: it is the company lock held in exclusive mode, so
// FFolderExclusive counts only together with a lock that is really held.
bool TData::UpgradeMarkerHeld() const
{
    return FolderHeld() && FFolderExclusive;
}

// Ends the exclusive phase. With the company still connected the lock goes back to shared, so
// other users can come in while a further upgrade stays barred; without a connection it is
// released. A lock that is already shared is left untouched.
void TData::CloseUpgradeMarker()
{
    if (!UpgradeMarkerHeld())
        return;
    if (database->Connected())
        HoldFolder(false);
    else
        ReleaseFolder();
}

void TData::CloseTables()
{
    // A fixed list, not every table: tblFAssets and tblUserSettings, for instance, stay open. This
    // is why OpenSharedTables checks Active before it opens its first group.
    for (TDataSet* ds :
         std::initializer_list<TDataSet*>{tblTaxes,           tblArticles,         tempBilKir,
                                          tblAccounts,        tblBatchCodes,       tblCurrencies,
                                          tblDivisions,       tblNumberSerias,     tblPeriods,
                                          queBilKir,          tblComments,         tblCash,
                                          tblCombo,           tblIPayments,        tblPaid,
                                          tblPBatches,        tblPEntries,         tblCPayments,
                                          tblCPaymentDetails, tblICPaid,           tblPartners,
                                          tblIPPaid,          queCustomerAccounts, queVendorAccounts,
                                          tblCustomers,       tblVendors,          queTaxAccounts,
                                          queCash4Payment})
        ds->Close();
}

// Another program holding the company folder's lock exclusively is upgrading it.
void TData::CheckNotBeingUpgraded()
{
    // A database without the usersettings table is let through without the check.
    if (!database->TableExists(QStringLiteral("usersettings")))
        return;
    // The lock was already tried when the session opened. If that failed, it is tried once more
    // here, so an upgrade that ended in between no longer stops the login.
    if (FolderHeld() || HoldFolder(false))
        return;
    // Closed before the message is shown, so the connection is not kept open while the user reads
    // it.
    SetSessionActive(false);
    CloseUpgradeMarker();
    ShowMessage(
        TranslateText(QStringLiteral("Zolbek has detected that another user is currently updating your "
                                     "database. You cannot log in right now. Please try again later"),
                      QLatin1String(TranslationSection)));
    // Ends OpenDatabase before anything is written to the company; the caller can recognise this
    // case with IsOpenRefusal.
    RaiseOpenRefusal(QLatin1String(OpenRefusalUpdating));
}

// Whether a row of the setting exists, and its value.
bool TData::FindSettingRow(const QString& name, QString& value)
{
    return FindUserSetting(*database, name, value);
}

// Fills the majorversion setting only where its row exists and is empty: a missing row is not
// added and an existing value is not replaced. A failure is logged and the opening goes on.
void TData::StampLanguageFile()
{
    try {
        QString stored;
        if (FindSettingRow(QStringLiteral("majorversion"), stored) && stored.isEmpty())
            SetUserSetting(QStringLiteral("majorversion"), LanguageFileName);
    } catch (const Exception& e) {
        qWarning().noquote() << "Stamping the language file failed:" << e.Message();
    }
}

// A version is newer when its year is higher, or the year is the same and its number higher.
void TData::CheckLastUsedVersion()
{
    try {
        QString stored;
        if (!FindSettingRow(QStringLiteral("last_used_version"), stored))
            return;
        const QString program = QLatin1String(ProgramVersion);
        bool newer = false;
        // An empty stored value counts as not newer, so the program's version is written over it.
        if (!stored.isEmpty()) {
            // The first four characters are the year, the fifth is skipped and the next three are
            // the number. Stored 2031.104 against program 2030.250 is newer by its year; stored
            // 2030.104 against 2030.250 is not, as 104 is below 250. Changing the layout of
            // ProgramVersion would break this comparison.
            const int storedYear = StrToInt(stored.left(4));
            const int programYear = StrToInt(program.left(4));
            newer = storedYear > programYear ||
                    (storedYear == programYear && StrToInt(stored.mid(5, 3)) > StrToInt(program.mid(5, 3)));
        }
        if (newer) {
            ShowMessage(TranslateText(
                QStringLiteral(
                    "WARNING! Your database has recently been accessed with newer version of Vrenk Zolbek. "
                    "We strongly recommend you to use the latest version to access your database, to "
                    "guarantee problem-free work"),
                QLatin1String(TranslationSection)));
            // The newer version stays stored, so an older program warns at each opening and does
            // not replace it with its own.
            return;
        }
        SetUserSetting(QStringLiteral("last_used_version"), program);
    } catch (const Exception& e) {
        qWarning().noquote() << "Checking the last used version failed:" << e.Message();
    }
}

void TData::OpenSharedTables()
{
    // Closed first because the table name is changed; on a second opening the table may still be
    // open from the first.
    tblVaria->Close();
    tblVaria->SetTableName(QStringLiteral("BILLS"));
    tblVaria->Open();
    tblVaria2->Open();
    // The flag is kept as text, so it is compared with the word True. The users' table is set from
    // outside and may be absent.
    if (lblAreAllFormsCreated == QLatin1String("True") && LoginUsersTable && !LoginUsersTable->Active())
        LoginUsersTable->Open();
    for (TDataSet* ds : std::initializer_list<TDataSet*>{
             tblSProjects, tblSExpenses, tblTaxes, tblArticles, tblAccounts, tblBatchCodes, tblCurrencies,
             tblDivisions, tblFAssets, tblNumberSerias, tblPeriods, tblUserSettings})
        if (!ds->Active())
            ds->Open();

    // The `cppa` setting as the main window keeps it: its value when it is a whole number.
    QString cppa;
    // Locate moves the table to the row it finds, and the value is read from there. A value of 125
    // is kept as text, while 12a or an empty value leaves the field empty, as does a missing row.
    if (tblUserSettings->Locate(QStringLiteral("NAME"), QStringLiteral("cppa"))) {
        int id = 0;
        cppa = tblUserSettings->FieldByName(QStringLiteral("VALUE"))->AsString();
        if (!TryStrToInt(cppa, id))
            cppa.clear();
    }
    lblWhereWeHoldCPPA = cppa;

    // Each detail table in this list comes after its master, for example tblPBatches before
    // tblPEntries. Keep that order when adding tables.
    for (TDataSet* ds : std::initializer_list<TDataSet*>{tempBilKir,
                                                         tempKasKir,
                                                         queBilKir,
                                                         queKasKir,
                                                         tblComments,
                                                         tblCash,
                                                         tblCombo,
                                                         tblInventoryArticle,
                                                         tblIPayments,
                                                         tblIPaymentDetails,
                                                         tblPaid,
                                                         tblPaid2,
                                                         tblPBatches,
                                                         tblPEntries,
                                                         tblCPayments,
                                                         tblCPaymentDetails,
                                                         tblICPaid,
                                                         tblPartners,
                                                         tblIPPaid,
                                                         queCustomerAccounts,
                                                         queVendorAccounts,
                                                         tblCustomers,
                                                         tblVendors,
                                                         tblVendorsOnly,
                                                         tblTaxCollectors,
                                                         queTaxAccounts,
                                                         queCash4Payment,
                                                         tblCommPayments,
                                                         tblCommPaymentDetails,
                                                         tblCommPaid,
                                                         tblEntriesMain,
                                                         tblEntries,
                                                         tblMBatches,
                                                         tblMEntries,
                                                         tblOBatches,
                                                         tblOEntries,
                                                         tblTemp}) {
        ds->Open();
        // These three start on their last record. The move comes before their detail tables are
        // opened, so those open on the lines of that record.
        if (ds == tblIPayments || ds == tblCPayments || ds == tblEntriesMain)
            ds->Last();
    }
}

// The profit accounts: the ids from `cppa` and `pppa` with their accounts' code and report line.
void TData::ReadProfitAccounts()
{
    auto read = [this](const char* key, int& id, int& reportDescId, QString& code) {
        // Text that is no whole number becomes id 0 instead of raising an error, so a damaged
        // setting does not stop the opening.
        id = StrToIntDef(GetUserSettingOrZero(QLatin1String(key)), 0);
        const auto account = OpenOwnQuery(
            *database, QStringLiteral("select REPORTDESCID, CODE from accounts where id = :id"), {id});
        if (account->IsEmpty()) {
            // An id without an account keeps its value, while the report line becomes 0.
            reportDescId = 0;
        } else {
            reportDescId = account->FieldByName(QStringLiteral("REPORTDESCID"))->AsInteger();
            code = account->FieldByName(QStringLiteral("CODE"))->AsString();
        }
    };
    read("cppa", CurrentProfitAccountId, CurrentProfitAccountReportDescId, CurrentProfitAccountCode);
    read("pppa", PreviousProfitAccountId, PreviousProfitAccountReportDescId, PreviousProfitAccountCode);
}

// The order is essential. The lock check comes before the first write, the structure is upgraded
// before the shared tables rely on it, and CompanyOpened is sent last, so its receivers find the
// tables open and the defaults loaded. An exception from a step ends the opening there.
void TData::OpenDatabase()
{
    SetSessionActive(true);
    CheckNotBeingUpgraded();
    // The table format needs no upgrade: SQLite reads every file it wrote, and a damaged file fails
    // with an engine error on its first use.
    StampLanguageFile();

    // Reset before each upgrade, because a True left by an earlier opening would refuse this
    // company as well. It is read again right after UpgradeStructure.
    lblRemoteUpgradeException = QStringLiteral("False");
    UpgradeStructure();
    if (lblRemoteUpgradeException == QLatin1String("True"))
        RaiseOpenRefusal(QLatin1String(OpenRefusalRemoteUpgrade));

    CheckLastUsedVersion();
    OpenSharedTables();
    ReadProfitAccounts();
    if (Hooks.UpdateCaption)
        Hooks.UpdateCaption();
    DefaultRounding = GetDefaultRounding();
    DefaultDeadline = StrToFloat(GetUserSettingOrZero(QStringLiteral("default-deadline")));
    for (TDataSet* ds : std::initializer_list<TDataSet*>{tblProjects, tblExpenses, tblGroupsCustomers,
                                                         tblGroupsVendors, tblGroupsItems})
        ds->Open();
    TDatabase::MemoryDatabase();
    emit CompanyEvents().CompanyOpened();
}

// ---- Profit figures, stock moves, bank and reference numbers ----
double TData::GetAccountBalance(const QString& accountCode, int divisionId, TDateTime d1, TDateTime d2,
                                short kind, int currencyId)
{
    // The leading :: is needed: without it the name would find this method and not the free
    // function. The methods below that share a name with their free function use it for the same
    // reason.
    return ::GetAccountBalance(*database, InstallationProfitRules(), accountCode, divisionId, d1, d2, kind,
                               currencyId);
}

double TData::GetPeriodsResult(const QString& accountCode, TDateTime date)
{
    return ::GetPeriodsResult(*database, InstallationProfitRules(), accountCode, date);
}

namespace {
// The articles' table shows a stock change once it is committed.
void RefreshArticlesAfterCommit(TDatabase* database, TTable* articles)
{
    // Inside a transaction the change is not yet final, so the table is left as it is and shows
    // the change only at a later refresh. A closed table is skipped, since there is nothing to
    // reload.
    if (!database->InTransaction() && articles->Active())
        articles->Refresh();
}
} // namespace

// Hands back the free function's result and, unlike StockReceipt and RemoveStockMoves, does not
// refresh tblArticles.
TStockIssue TData::StockIssue(int articleId, double quantity, bool average)
{
    return ::StockIssue(*database, articleId, quantity, average);
}

void TData::StockReceipt(const QString& documentType, int documentId, bool average, double value,
                         double unitPrice, double quantity, TDateTime documentDate, int articleId, int lineId)
{
    ::StockReceipt(*database, documentType, documentId, average, value, unitPrice, quantity, documentDate,
                   articleId, lineId);
    // Runs only after the stock function has returned; if that throws, the table is not refreshed.
    RefreshArticlesAfterCommit(database, tblArticles);
}

void TData::RemoveStockMoves(int articleId, int documentId, const QString& documentType, bool receipt,
                             double newValue, double newUnitPrice, double newQuantity, double oldValue,
                             double oldUnitPrice, double oldQuantity, int lineId, bool deleteRows)
{
    ::RemoveStockMoves(*database, articleId, documentId, documentType, receipt, newValue, newUnitPrice,
                       newQuantity, oldValue, oldUnitPrice, oldQuantity, lineId, deleteRows);
    // The same refresh as after a receipt, as removing or changing moves alters the article's
    // stock too.
    RefreshArticlesAfterCommit(database, tblArticles);
}

TArticleStock TData::SumArticleStockMoves(int articleId)
{
    return ::SumArticleStockMoves(*database, articleId);
}

// The number is passed as text because account numbers can have more digits than an int holds.
// This and the methods after it use neither the connection nor a field, so they work with no
// company open.
int TData::Modulo97(const QString& text)
{
    return ::Modulo97(text);
}

bool TData::IsValidIban(const QString& text)
{
    return ::IsValidIban(text);
}

QString TData::AccountNrToIban(const QString& text)
{
    return ::AccountNrToIban(text);
}

QString TData::AccountNrFromIban(const QString& text)
{
    return ::AccountNrFromIban(text);
}

QString TData::AddReferenceCheckDigit(const QString& text)
{
    return ::AddReferenceCheckDigit(text);
}
