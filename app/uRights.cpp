/*
 * Sets up the users table, compares user names, and holds the lists that tie user rights to their
 * fields and to the menu items they govern. TaskRights and MaintenanceRights are the base lists;
 * AllRightFields flattens them into field names, while RibbonRights builds its own list on each
 * call. RibbonRights repeats the field names as literals, so a field renamed in a base list must
 * be renamed there too. The global Data supplies the database and the translations, and it is
 * tested for null before each use.
 */
#include "app/uRights.h"

#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"

// Sets the table up without opening it. source is an output: its old value is overwritten with a
// new data source bound to this table.
TTable* MakeUsersTable(QObject* owner, TDataSource*& source)
{
    auto* table = new TTable(owner);
    table->SetName(QStringLiteral("tblUsers"));
    table->SetTableName(QStringLiteral("USERS"));
    table->SetIndexFieldNames(QStringLiteral("USERNAME"));
    // The data module opens the login's cursor itself once all windows exist.
    if (Data)
        table->SetDatabase(Data->database);
    source = new TDataSource(table, owner);
    source->SetName(QStringLiteral("srcUsers"));
    return table;
}

// A table already open is left as it is. The database is set again here because Data may have been
// null when MakeUsersTable ran, and this has to come before Open.
void OpenUsersTable(TTable& table)
{
    if (table.Active())
        return;
    if (Data)
        table.SetDatabase(Data->database);
    table.Open();
}

// The comparison runs in Qt, whose case folding covers letters beyond ASCII, which SQLite's
// built-in one does not: " Õie " matches "õie". A null exceptId tests every row; with exceptId 3,
// the row with ID 3 is passed over, so that user can keep the name.
bool IsUserNameTaken(TDatabase& database, const QString& name, const QVariant& exceptId)
{
    const QString wanted = name.trimmed();
    for (const QVariantList& row : database.ExecuteRows(QStringLiteral("SELECT ID, USERNAME FROM USERS")))
        if ((exceptId.isNull() || row.value(0).toLongLong() != exceptId.toLongLong()) &&
            row.value(1).toString().trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TranslateUserText(const QString& text)
{
    return Data ? Data->TranslateText(text, QStringLiteral("User")) : text;
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<TTaskRight>& TaskRights()
{
    static const std::vector<TTaskRight> rights = {
        {"Invoices", "INVOICESV", "INVOICESE", "TrInvoicesV", "TrInvoicesE"},
        {"Bank Journals", "BANKJOURNALSV", "BANKJOURNALSE", "TrBankV", "TrBankE"},
        {"Cash Journals", "CASHJOURNALSV", "CASHJOURNALSE", "TrCashV", "TrCashE"},
        {"Bills", "BILLSV", "BILLSE", "TrBillV", "TrBillE"},
        {"General Journals", "GENERALJOURNALSV", "GENERALJOURNALSE", "TrGenV", "TrGenE"},
        {"Inventory Journals", "INVENTORYJOURNALSV", "INVENTORYJOURNALSE", "TrInvV", "TrInvE"},
        {"Fixed Asset Depreciations", "FIXEDASSETDEPRECIATIONSV", "FIXEDASSETDEPRECIATIONSE", "TrFAssetV",
         "TrFAssetE"},
        {"Declarations", "DECLARATIONSV", "DECLARATIONSE", "TrDeclV", "TrDeclE"},
        {"Payment Orders", "PAYMENTORDERSV", "PAYMENTORDERSE", "TrPayV", "TrPayE"},
        {"Financial Years Managment", "ARCHIVEMANAGMENTV", "ARCHIVEMANAGMENTE", "TrArchiveV", "TrArchiveE"},
    };
    return rights;
}

const std::vector<TMaintenanceRight>& MaintenanceRights()
{
    static const std::vector<TMaintenanceRight> rights = {
        {"Customers", "CUSTOMERS", "TrCustomer"},
        {"Items and Services", "ITEMSANDSERVICES", "TrItem"},
        {"Comments", "COMMENTS", "TrComments"},
        {"Vendors", "VENDORS", "TrVendors"},
        {"Chart Of Accounts", "CHARTOFACCOUNTS", "TrAccounts"},
        {"Transaction Codes", "TRANSACTIONSCODES", "TrTrCodes"},
        {"Fixed Assets", "FIXEDASSETS", "TrAssets"},
        {"Payment Types", "PAYMENTTYPES", "TrPayments"},
        {"Bank Accounts", "BANKACCOUNTS", "TrAccountsB"},
        {"Departments", "DEPARTMENTS", "TrDepartments"},
        {"Projects", "PROJECTS", "TrProjects"},
        {"Cost Centers", "COSTCENTERS", "TrCostCenters"},
        {"Settings", "SETTINGS", "TrSettings"},
        {"Restoring a backup", "RESTORINGABACKUP", "TrBackUp"},
        {"Dimensions", "GROUPS", "TrGroups"},
    };
    return rights;
}

// The order is fixed: the view and edit field of each task, then the maintenance fields. That
// makes 10 times 2 plus 15, so 35 names.
QStringList AllRightFields()
{
    QStringList fields;
    for (const TTaskRight& right : TaskRights())
        fields << QLatin1String(right.ViewField) << QLatin1String(right.EditField);
    for (const TMaintenanceRight& right : MaintenanceRights())
        fields << QLatin1String(right.Field);
    return fields;
}

// Returned by value because the content depends on both arguments. A moment other than Login takes
// the second choice wherever the two differ. General journals are the one task whose edit field is
// listed beside its view field.
std::vector<TRibbonRight> RibbonRights(TRightsMoment moment, int declarationCount)
{
    const bool login = moment == TRightsMoment::Login;
    const auto list = [](std::initializer_list<const char*> names) {
        QStringList result;
        for (const char* name : names)
            result << QLatin1String(name);
        return result;
    };
    // Some entries vary: a declarationCount of 1 gives menDeclaration, while 0 or 2 gives
    // menDeclarationSubItems; SETTINGS covers ten items at login and only Seadistused1 otherwise;
    // GROUPS gains dxGroups outside login. menBank stands under both BANKJOURNALSV and
    // BANKACCOUNTS, so renaming it touches two entries.
    std::vector<TRibbonRight> rights = {
        {QStringLiteral("INVOICESV"), list({"menInvoices"})},
        {QStringLiteral("BANKJOURNALSV"), list({"menBank"})},
        {QStringLiteral("CASHJOURNALSV"), list({"menCash"})},
        {QStringLiteral("BILLSV"), list({"menBills"})},
        {QStringLiteral("GENERALJOURNALSV"), list({"menBatches"})},
        {QStringLiteral("GENERALJOURNALSE"), list({"Pearaamatukandeimport1"})},
        {QStringLiteral("INVENTORYJOURNALSV"), list({"menInventory"})},
        {QStringLiteral("FIXEDASSETDEPRECIATIONSV"), list({"Amortisatsiooniarvestus1"})},
        {QStringLiteral("DECLARATIONSV"),
         list({declarationCount == 1 ? "menDeclaration" : "menDeclarationSubItems"})},
        {QStringLiteral("PAYMENTORDERSV"), list({"Suhtleminepangaga1"})},
        {QStringLiteral("ARCHIVEMANAGMENTV"),
         login ? list({"menArchive", "Majandusaastad1"}) : list({"menArchive"})},
        {QStringLiteral("CUSTOMERS"), list({"menClients", "Klientideimport1"})},
        {QStringLiteral("ITEMSANDSERVICES"),
         list({"menArticlesSales", "menArticlesPurchases", "menArticlesInventory", "Artikliteimport1"})},
        {QStringLiteral("COMMENTS"), list({"menComments"})},
        {QStringLiteral("VENDORS"), list({"menPurveyors", "Hankijateimport1"})},
        {QStringLiteral("CHARTOFACCOUNTS"), list({"menChart"})},
        {QStringLiteral("TRANSACTIONSCODES"), list({"menBatchcodes"})},
        {QStringLiteral("FIXEDASSETS"), list({"menFAssets"})},
        {QStringLiteral("PAYMENTTYPES"), list({"menPaymentTypes"})},
        {QStringLiteral("BANKACCOUNTS"), list({"menBank"})},
        {QStringLiteral("DEPARTMENTS"), list({"menDivisions"})},
        {QStringLiteral("PROJECTS"), list({"menProjects"})},
        {QStringLiteral("COSTCENTERS"), list({"menExpesneses"})},
        {QStringLiteral("SETTINGS"), login ? list({"menSettings", "Seadistused1", "UserManagment", "Riigid1",
                                                   "Valuutad1", "menUserReports", "menBalanceDesc",
                                                   "menProfitDesc", "menTaxes", "Konteeringuteseadistus1"})
                                           : list({"Seadistused1"})},
        // The old menu's entry and the ribbon's button both restore.
        {QStringLiteral("RESTORINGABACKUP"), list({"menRestore", "menRestore2"})},
        {QStringLiteral("GROUPS"),
         login ? list({"menCustomerGroup", "menVendorGroups", "menItemGroups"})
               : list({"dxGroups", "menCustomerGroup", "menVendorGroups", "menItemGroups"})},
    };
    return rights;
}
