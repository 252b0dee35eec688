// The main window's command surfaces (tabs, groups, large buttons with their drop-downs and the
// application menu) and its shared lookup views, each laid down by one table.

#include "app/fMain.h"

#include "app/uData.h"
#include "platform/db/uDataSet.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uRibbon.h"

#include <QFrame>
#include <QTabWidget>

namespace {

// One row of the ribbon's layout. Kinds: Tab, Group (in the current tab), Large and Small buttons
// (in the current group; Large with a menu name is a split button, or a plain drop-down when Split
// is false), Menu (the menu that the following entries go into; "app" is the application menu),
// Entry (in the current menu; with a menu name a submenu), Separator (in the current menu or group).
enum class TKind { Tab, Group, Large, Small, Menu, Entry, Separator };
// Names and captions are pointers to string literals, so the table can be constexpr and the checks
// below can walk it at compile time. A row may leave out its last fields: {Small, "Riigid1",
// "C&ountries"} gets no drop-down and keeps Split true. Separator rows pass null for both name and
// caption, and Menu rows for the caption, so code that reads these fields must expect null.
struct TRibbonRow {
    TKind Kind;
    const char* Name;
    const char* Caption;
    // Null means that the command drops nothing down. A name given here needs a Menu row of the
    // same name, or the build stops at the check below.
    const char* MenuName = nullptr;
    // Read for Large rows only, where BuildRibbon passes it to AddLargeButton.
    bool Split = true;
};

using enum TKind;
// The order of the rows carries meaning. BuildRibbon goes from top to bottom and remembers the
// current tab, group and menu, so a Group must come after its Tab, a button after its Group and an
// Entry after its Menu. The tabs stand before the first Menu row because from that row on a
// Separator goes into a menu and no longer into a group. A command listed several times is created
// by its first row; the later rows place the same command again.
constexpr TRibbonRow RibbonLayout[] = {
    {Tab, "ribFile", "Company"},
    {Group, "grpCompany", "Company"},
    {Large, "menChange", "&Company Management..."},
    {Group, "grpDatabase", "Database"},
    {Large, "Vrskenda1", "&Refresh Database"},
    {Large, "Seadistused1", "&Settings", "popSettings", false},
    {Large, "UserManagment", "Users && Permissions"},
    {Group, "grpRegisters", "Registers"},
    {Small, "Riigid1", "C&ountries"},
    {Small, "Valuutad1", "C&urrencies"},
    {Small, "Majandusaastad1", "Financial Years"},
    {Small, "menArchive", "Archive"},
    {Group, "grpBackup", "Backup"},
    {Small, "menBackup", "&Backup Database..."},
    {Small, "menRestore", "Restore Database..."},
    {Group, "grpMaintenance", "Maintenance"},
    {Small, "Andmetekorrastamine1", "Data Verification"},
    {Small, "Akendealgseadistusetaastamine1", "Default Visual Settings..."},
    {Group, "grpExit", "Exit"},
    {Large, "menExit", "E&xit"},
    // The classic menus live on the two hidden tabs: the start-up timer, "norights" and the rights
    // still switch them and the commands that only they hold.
    {Tab, "ribMaintain", "Maintain"},
    {Group, "grpMenus", "Menus"},
    {Large, "menProgram", "&File", "popProgram", false},
    {Large, "Dokumendid1", "Tasks", "popDocuments", false},
    {Large, "menBaseData", "Maintain", "popBaseData", false},
    {Tab, "ribReports", "Reports"},
    {Group, "grpReports", "Reports"},
    {Large, "Aruanded1", "Reports", "popReports", false},
    {Tab, "ribTasks", "Tasks"},
    {Group, "grpTasks", "Tasks"},
    {Large, "menInvoices", "&Sales", "popSales"},
    {Large, "menBank", "Bank", "popBank"},
    {Large, "menCash", "&Cash", "popCash"},
    {Large, "menBills", "P&urchases", "popPurchases"},
    {Large, "menBatches", "&Finance", "popGL"},
    {Large, "menDeclaration", "&Taxes", "popTaxes"},
    {Large, "menInventory", "I&nventory", "popInventory"},
    {Large, "Amortisatsiooniarvestus1", "Fixed Assets", "popFixedAssets"},
    {Large, "menHelp", "&Help", "popHelp"},

    {Menu, "popProgram", nullptr},
    {Entry, "menSettings", "&Settings", "popSettings"},
    {Entry, "Konteeringuteseadistus1", "&Default Accounts"},
    {Separator, nullptr, nullptr},
    {Entry, "menRestore2", "Restore Database..."},

    {Menu, "popDocuments", nullptr},
    {Entry, "menInvoices", "&Sales", "popSales"},
    {Entry, "menBank", "Bank", "popBank"},
    {Entry, "menCash", "&Cash", "popCash"},
    {Entry, "menBills", "P&urchases", "popPurchases"},
    {Entry, "menBatches", "&Finance", "popGL"},
    {Entry, "menDeclaration", "&Taxes", "popTaxes"},
    {Entry, "menInventory", "I&nventory", "popInventory"},
    {Entry, "Amortisatsiooniarvestus1", "Fixed Assets", "popFixedAssets"},

    {Menu, "popBaseData", nullptr},
    {Entry, "dxGroups", "Groups", "popGroups"},
    {Separator, nullptr, nullptr},
    {Entry, "menBalanceDesc", "Balance Sheet Form"},
    {Entry, "menProfitDesc", "Income Statement Form"},

    {Menu, "popGroups", nullptr},
    {Entry, "menCustomerGroup", "Customer Groups"},
    {Entry, "menVendorGroups", "Vendor Groups"},
    {Entry, "menItemGroups", "Item Groups"},

    {Menu, "popReports", nullptr},

    {Menu, "popDeclarations", nullptr},

    {Menu, "popSettings", nullptr},
    {Entry, "menCompanySettings", "Company Settings"},
    {Entry, "menInvoiceSettings", "Invoice Settings"},
    {Entry, "menProgramSettings", "Program Settings"},
    {Entry, "menDefaultAccounts", "Default Accounts"},
    {Entry, "menInvenorySettings", "Inventory Settings"},
    {Entry, "menTaxDeclarationSettings", "Tax Declaration Settings"},
    {Entry, "menBankImportSettings", "Bank Statement Import Settings"},

    {Menu, "popSales", nullptr},
    {Entry, "menInvoicesOpen", "&Invoices"},
    {Entry, "menContracts", "Recurring Invoices"},
    {Entry, "menInvoiceEmailing", "Invoice e-mailing/printing"},
    {Separator, nullptr, nullptr},
    {Entry, "menClients", "&Customers"},
    {Entry, "menCustomerGroup", "Customer Groups"},
    {Entry, "menArticlesSales", "Items and Services"},
    {Entry, "menItemGroups", "Item Groups"},
    {Entry, "menPaymentTypes", "Payment Types"},
    {Entry, "menComments", "C&omments"},
    {Separator, nullptr, nullptr},
    {Entry, "dxBarButton22", "Sales Report"},
    {Separator, nullptr, nullptr},
    {Entry, "dxBarButton24", "Customer Debts Summary Report"},
    {Entry, "dxBarButton25", "Customer Debts Detail Report"},
    {Entry, "dxBarButton26", "Payment Term Report"},
    {Separator, nullptr, nullptr},
    {Entry, "dxBarButton23", "Customer Incomings Report"},

    {Menu, "popBank", nullptr},
    {Entry, "menBankPayments", "Bank &Journals"},
    {Entry, "Suhtleminepangaga1", "Payment Orders"},
    {Entry, "menBankImport", "Bank Statement Import"},
    {Entry, "menEInvoices", "Summary file of E-Invoices"},
    {Separator, nullptr, nullptr},
    {Entry, "menSettlement", "Customer / Vendor Equalizations"},
    {Entry, "menTaxSettlement", "Tax Equalizations"},
    {Separator, nullptr, nullptr},
    {Entry, "menPaymentTypes", "Payment Types"},
    {Entry, "menBankAccounts", "Bank Accounts"},

    {Menu, "popCash", nullptr},
    {Entry, "menCashPayments", "&Cash Journals"},
    {Separator, nullptr, nullptr},
    {Entry, "menPaymentTypes", "Payment Types"},
    {Separator, nullptr, nullptr},
    {Entry, "dxBarButton27", "Cash Book"},

    {Menu, "popPurchases", nullptr},
    {Entry, "menBillsOpen", "&Bills"},
    {Separator, nullptr, nullptr},
    {Entry, "menPurveyors", "Vendors"},
    {Entry, "menVendorGroups", "Vendor Groups"},
    {Entry, "menArticlesPurchases", "Items and Services"},
    {Entry, "menItemGroups", "Item Groups"},
    {Entry, "menPaymentTypes", "Payment Types"},
    {Separator, nullptr, nullptr},
    {Entry, "dxBarButton29", "Purchases Report"},
    {Separator, nullptr, nullptr},
    {Entry, "dxBarButton31", "Payables Summary Report"},
    {Entry, "dxBarButton32", "Payables Detail Report"},
    {Entry, "dxBarButton30", "Payment Obligation Report"},
    {Separator, nullptr, nullptr},
    {Entry, "dxBarButton33", "Vendor Payments Report"},

    {Menu, "popGL", nullptr},
    {Entry, "menGeneralJournals", "&General Journals"},
    {Separator, nullptr, nullptr},
    {Entry, "menChart", "Chart of &Accounts"},
    {Entry, "menBatchcodes", "&Transaction Codes"},
    {Entry, "menDivisions", "Departments"},
    {Separator, nullptr, nullptr},
    {Entry, "dxBarButton34", "General Ledger"},
    {Entry, "dxBarButton38", "Statement Of Accounts"},
    {Entry, "dxBarButton37", "Transactions Report"},
    {Separator, nullptr, nullptr},
    {Entry, "dxBarButton36", "Balance Sheet"},
    {Entry, "dxBarButton35", "Income Statement"},
    {Entry, "menCashFlowReport", "Cash Flow Report"},
    {Entry, "dxBarButton28", "Cash Income and Expenditure Report"},
    {Separator, nullptr, nullptr},
    {Entry, "menProjectsCostCenters", "P&rojects / Cost Centers", "popProjects"},
    {Entry, "menUserReports", "User Reports"},
    {Entry, "btnUserReport1", ""},
    {Entry, "btnUserReport2", ""},
    {Entry, "btnUserReport3", ""},
    {Entry, "btnUserReport4", ""},
    {Entry, "btnUserReport5", ""},
    {Entry, "btnUserReport6", ""},
    {Entry, "btnUserReport7", ""},
    {Entry, "btnUserReport8", ""},
    {Entry, "btnUserReport9", ""},
    {Entry, "btnUserReport10", ""},

    {Menu, "popProjects", nullptr},
    {Entry, "menProjects", "Projects"},
    {Entry, "dxBarButton43", "Projects Summary Report"},
    {Entry, "dxBarButton45", "Projects Detail Report"},
    {Separator, nullptr, nullptr},
    {Entry, "menExpesneses", "Cost Centers"},
    {Entry, "dxBarButton47", "Cost Centers Summary Report"},
    {Entry, "dxBarButton46", "Cost Centers Detail Report"},
    {Entry, "dxBarButton44", "Cost Center Summary Monitoring Report"},
    {Entry, "dxBarButton48", "Cost Center Details Monitoring Report"},

    {Menu, "popTaxes", nullptr},
    {Entry, "menKibedeklaratsioon1", "Tax Declaration"},
    {Entry, "menDeclarationSubItems", "Declarations", "popDeclarations"},
    {Entry, "menTaxes", "&VAT"},
    {Entry, "menTaxAccounts", "Tax Accounts"},
    {Entry, "menSalesTaxGroup", "Sales Tax Groups"},
    {Entry, "menSalesTaxCodes", "Sales Tax Codes"},
    {Separator, nullptr, nullptr},
    {Entry, "menSalesTaxLiability", "Sales Tax Liability"},
    {Entry, "menTaxDebtSummary", "Tax Debt Summary Report"},
    {Entry, "menTaxDebtDetail", "Tax Debt Detail Report"},
    {Entry, "menTaxPayments", "Tax Payments Report"},
    {Entry, "menTaxDebtToPay", "Tax Obligation Report"},

    {Menu, "popInventory", nullptr},
    {Entry, "menInventoryJournals", "I&nventory Journals"},
    {Entry, "menArticlesInventory", "Items and Services"},
    {Entry, "menItemGroups", "Item Groups"},
    {Entry, "menInventoryCalc", "Inventory re-calculation"},
    {Separator, nullptr, nullptr},
    {Entry, "dxBarButton40", "Item Costing Report"},
    {Entry, "dxBarButton41", "Inventory Monitoring Report"},
    {Entry, "dxBarButton42", "Inventory List"},

    {Menu, "popFixedAssets", nullptr},
    {Entry, "menAssetDepreciation", "Asset Depreciation"},
    {Entry, "menFAssets", "&Fixed Assets"},
    {Separator, nullptr, nullptr},
    {Entry, "menFAssetsReport", "Fixed Assets Report"},

    {Menu, "popHelp", nullptr},
    {Entry, "menGeneralHelp", "&Manual"},
    {Entry, "menQuickStart", "&Quick Start Guide"},
    {Entry, "Saadaksimusedjaettepanekud1", "Request &Support"},
    {Entry, "MenZolbekHomePage", "Vrenk Zolbek Web Site"},
    {Entry, "menZolbekInFacebook", "Vrenk Zolbek in Facebook"},
    {Entry, "menRemoteHelp", "Remote Help"},
    {Separator, nullptr, nullptr},
    {Entry, "VersiooniUuendamine", "Check for &Update"},
    {Separator, nullptr, nullptr},
    {Entry, "menHelpProgram", "&About"},

    {Menu, "app", nullptr},
    {Entry, "menChange", "&Company Management..."},
    {Entry, "Vrskenda1", "&Refresh Database"},
    {Separator, nullptr, nullptr},
    {Entry, "menBackup", "&Backup Database..."},
    {Entry, "menRestore", "Restore Database..."},
    {Entry, "Akendealgseadistusetaastamine1", "Default Visual Settings..."},
    {Separator, nullptr, nullptr},
    {Entry, "menDataImport", "Data Import", "popDataImport"},
    {Entry, "Andmetekorrastamine1", "Data Verification"},
    {Entry, "menInventoryCalc", "Inventory re-calculation"},
    {Separator, nullptr, nullptr},
    {Entry, "menExit", "E&xit"},

    {Menu, "popDataImport", nullptr},
    {Entry, "Pearaamatukandeimport1", "General Journal Entry"},
    {Separator, nullptr, nullptr},
    {Entry, "Klientideimport1", "Customers"},
    {Entry, "Hankijateimport1", "Vendors"},
    {Entry, "Artikliteimport1", "Items and Services"},
};

// A name names one thing, since commands are found by name without regard to case: tabs, groups and
// menus appear once, a command that sits in several places has the same caption and drop-down in
// each, every drop-down named has its menu rows, and every menu is dropped down somewhere.
constexpr char LowerAscii(char c)
{
    // Only the letters A to Z change: 'E' is 69, and 69 - 65 + 97 gives 101, 'e'. All other
    // characters, such as '&' or digits, pass through. It is written out here because the C
    // library's tolower cannot run in a constant expression.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
// Compares two C strings at compile time. Null equals only null, so a row without a drop-down
// differs from a row that has one, and no null pointer is read.
constexpr bool SameChars(const char* a, const char* b, bool ignoreCase)
{
    // When either pointer is null, this is true only if both are.
    if (!a || !b)
        return a == b;
    // Stops at the first difference or at the end of the shorter string.
    for (; *a && *b; ++a, ++b)
        if (ignoreCase ? LowerAscii(*a) != LowerAscii(*b) : *a != *b)
            return false;
    // At least one string has ended here, and they are equal only if both have. For "menBank" and
    // "menBankImport" the first seven characters match, then the end of one meets the 'I' of the
    // other, which gives false.
    return *a == *b;
}
// Used for command names and for drop-down names alike. Two nulls count as the same name, which
// RowsAgree relies on when neither of two rows has a drop-down.
constexpr bool SameName(const char* a, const char* b)
{
    return SameChars(a, b, true);
}
// These are the kinds for which BuildRibbon finds or creates a command. Tabs, groups, menus and
// separators have no command behind them.
constexpr bool IsCommandRow(TKind kind)
{
    return kind == Large || kind == Small || kind == Entry;
}
// Tells whether two different rows may stand in the table together. The order of the two does not
// matter. Split is not compared, since each button passes its own value.
constexpr bool RowsAgree(const TRibbonRow& a, const TRibbonRow& b)
{
    // Separators have no name, and rows with different names cannot clash.
    if (!a.Name || !b.Name || !SameName(a.Name, b.Name))
        return true;
    // The same name twice is allowed for commands only. "menInvoices" is a Large button on the
    // Tasks tab and an Entry in popDocuments, both with "&Sales" and popSales, so they agree; a
    // second Menu row called popSales would not. The caption is compared exactly because
    // BuildRibbon takes it from the first row, and a different one further down would be dropped
    // without notice.
    return IsCommandRow(a.Kind) && IsCommandRow(b.Kind) && SameChars(a.Caption, b.Caption, false) &&
           SameName(a.MenuName, b.MenuName);
}
// Makes one pass over the whole table for each row, checking the row against its later rows and
// looking for the partner its drop-down or menu needs. The work grows with the square of the
// number of rows, and compilers limit how many steps a constant expression may take, which matters
// if the table grows a lot.
constexpr bool LayoutNamesAgree()
{
    for (const TRibbonRow& a : RibbonLayout) {
        // A row that names no drop-down has nothing to look for, so it starts out satisfied.
        bool menuRows = !a.MenuName;
        // Only Menu rows must be dropped down by some row. The application menu is the exception:
        // it belongs to the ribbon itself and no row names it as its drop-down.
        bool droppedDown = a.Kind != Menu || SameName(a.Name, "app");
        for (const TRibbonRow& b : RibbonLayout) {
            // Comparing addresses takes each pair once and leaves out a row paired with itself;
            // without that a Tab, Group or Menu row would clash with its own name.
            if (&a < &b && !RowsAgree(a, b))
                return false;
            // Both searches look at all rows, not just the later ones, because a drop-down is
            // often named long before its Menu row: "Seadistused1" on the first tab names
            // popSettings, whose rows come much further down.
            menuRows = menuRows || (b.Kind == Menu && SameName(b.Name, a.MenuName));
            droppedDown = droppedDown || SameName(b.MenuName, a.Name);
        }
        // Can be decided only after the inner loop has seen the whole table.
        if (!menuRows || !droppedDown)
            return false;
    }
    return true;
}
// A mistyped menu name or a caption changed in only one of its places stops the build here, so
// BuildRibbon needs no such checks at run time.
static_assert(LayoutNamesAgree(), "ribbon rows disagree about a name or a drop-down menu");

// Entries that start hidden; the login and the company's country make them visible.
constexpr const char* HiddenAtStart[] = {"UserManagment",        "menArchive",       "menDeclarationSubItems",
                                         "menUserReports",       "menSalesTaxGroup", "menSalesTaxCodes",
                                         "menSalesTaxLiability", "btnUserReport1",   "btnUserReport2",
                                         "btnUserReport3",       "btnUserReport4",   "btnUserReport5",
                                         "btnUserReport6",       "btnUserReport7",   "btnUserReport8",
                                         "btnUserReport9",       "btnUserReport10"};
// BuildRibbon uses the result of FindCommand for these names without testing it for null, so each
// must belong to a command row. A tab, group or menu of that name would not do.
constexpr bool HiddenAtStartAreCommands()
{
    // The row is searched for by name without regard to case, like the other layout checks.
    for (const char* name : HiddenAtStart) {
        bool found = false;
        for (const TRibbonRow& row : RibbonLayout)
            found = found || (IsCommandRow(row.Kind) && SameName(row.Name, name));
        if (!found)
            return false;
    }
    return true;
}
// When a command is renamed or removed in RibbonLayout, HiddenAtStart has to follow; otherwise the
// build stops here.
static_assert(HiddenAtStartAreCommands(), "a command hidden at start is missing from the ribbon");

// The shared lookup views: name, data source of the data module, key field, and the visible
// columns as "Caption=FIELD" (a leading "*" marks the column the list is sorted by).
struct TViewRow {
    // View() finds the view by this name, and the table of hidden columns in
    // SetupLookupViewColumns refers to it too. Both match with regard to case, so the spelling
    // must be the same everywhere.
    const char* Name;
    // Looked up by name in the data module. Several views may share one source: layGrid_Cash and
    // layGrid_Cash2 both use srcCash.
    const char* Source;
    // The key need not be among the visible columns, and in this table it never is.
    const char* Key;
    // The list refers to an array that it does not own. For this table at namespace scope the
    // array lives as long as the table; a row built in a function and kept for longer would be
    // left pointing at nothing.
    std::initializer_list<const char*> Columns;
};
// Mark at most one column in a row with the star, since a later one would replace the earlier. A
// row without a star leaves the sort field of its view as it was created. An empty caption is
// allowed, as in "=CODE". Unlike the ribbon's names, these names and fields are not checked at
// compile time.
const TViewRow LookupViews[] = {
    {"layGrid_Currencies", "srcCurrencies", "ID", {"*Code=CODE", "Name=NAME"}},
    {"layGrid_Accounts", "srcAccounts", "ID", {"*Code=CODE", "Name=NAME"}},
    {"layGrid_Divisions", "srcDivisions", "ID", {"*Code=CODE", "Name=NAME"}},
    {"layGrid_DivisionsCODE", "srcDivisions", "ID", {"*Code=CODE", "Name=NAME"}},
    {"layGrid_BatchCodes", "srcBatchCodes", "ID", {"*Code=CODE", "Name=NAME"}},
    {"layGrid_Combo", "srcCombo", "Autoinc", {"*Name=Value1"}},
    {"layGrid_Customers", "srcCustomers", "AutoInc", {"*Code=CUSTOMERNO", "Name=Company"}},
    {"layGrid_VendorsTaxCollectors", "srcVendors", "AutoInc", {"*Code=CUSTOMERNO", "Name=Company"}},
    {"layGrid_Projects", "srcProjects", "ID", {"Code=CODE", "Name=NAME"}},
    {"layGrid_Expences", "srcExpenses", "ID", {"Code=CODE", "Name=NAME", "Active=ISACTIVE", "Ended=ENDED"}},
    {"layGrid_Articles", "srcArticles", "ID", {"*Code=CODE", "Name=NAME", "Unit=UNIT"}},
    {"layGrid_Comments", "srcComments", "ID", {"*Code=CODE", "Name=COMMENT"}},
    {"layGrid_Cash", "srcCash", "ID", {"Payment Type=NAME", "Currency=CURRENCYCODE"}},
    {"layGrid_Taxes", "srcTaxes", "ID", {"*Code=CODE", "Name=NAME"}},
    {"layGrid_CashI", "srcCashI", "ID", {"Name=NAME"}},
    {"layGrid_CashB", "srcCashB", "ID", {"Name=NAME"}},
    {"layGrid_Banks", "srcBanks", "ID", {"Name=BANKNAME", "Account=BANKACCOUNTNR", "Currency=CURRENCYCODE"}},
    {"layGrid_InvArticles", "srcInventoryArticle", "ID", {"*Code=CODE", "Name=NAME", "Unit=UNIT"}},
    {"layGrid_GroupsVendors", "srcGroupsVendors", "ID", {"=CODE", "=INFO"}},
    {"layGrid_GroupsCustomers", "srcGroupsCustomers", "ID", {"=CODE", "=INFO"}},
    {"layGrid_GroupsItems", "srcGroupsItems", "ID", {"=CODE", "=INFO"}},
    {"layGrid_SalesTaxCodes", "srcSalesTaxCodes", "ID", {"Name=NAME"}},
    {"layGrid_SalesTaxGroups", "srcSalesTaxGroups", "ID", {"Sales Tax group name=NAME"}},
    {"layGrid_PaymentTypes", "srcPaymentTypes", "ID", {"Name=NAME", "*Type=TYPEID"}},
    {"layGrid_PaymentTypesBankAccount", "srcPaymentTypesBankAccounts", "ID", {"Name=NAME"}},
    {"layGrid_TaxCollectors", "srcTaxCollectors", "AutoInc", {"Code=CUSTOMERNO", "Name=Company"}},
    {"layGrid_VendorsOnly", "srcVendorsOnly", "AutoInc", {"*Code=CUSTOMERNO", "Name=Company"}},
    {"layGrid_Cash2", "srcCash", "ID", {"Payment Type=NAME", "Currency=CURRENCYCODE"}},
    {"layGrid_Banks2", "srcBanks", "ID", {"Name=BANKNAME", "Account=BANKACCOUNTNR", "Currency=CURRENCYCODE"}},
    {"layTempBilKir", "srcTempBilKir", "ID", {"Description=DESCRIPTION"}},
    {"layTempCashFlowDesc", "srcTempCashFlowDesc", "ID", {"Description=DESCRIPTION"}},
};

} // namespace

// One pass over RibbonLayout builds tabs, groups, menus and commands; only then are commands
// hidden and given their handlers, because both steps look up by name what the pass has created.
// Commands and menus are searched for before they are added, tabs, groups and buttons are not.
void TfrmMain::BuildRibbon()
{
    // The current places, null until a row sets them. Tab and group are used without a test, so
    // the table must begin with a Tab followed by a Group.
    TRibbonTab* tab = nullptr;
    TRibbonGroup* group = nullptr;
    TRibbonMenu* menu = nullptr;
    // Finds the command by name or creates it, so that "menExit" on the ribbon and in the
    // application menu is one object, and a handler or a visibility set on it holds for both.
    auto command = [this](const TRibbonRow& row) {
        TRibbonCommand* found = dxRibbon1->FindCommand(QLatin1String(row.Name));
        return found ? found : dxRibbon1->AddCommand(QLatin1String(row.Name), QLatin1String(row.Caption));
    };
    // A menu is created at its first mention, whether by a button that drops it down or by its own
    // Menu row. The two may therefore come in either order and still get the same menu.
    auto menuNamed = [this](const char* name) {
        // This comparison regards case, so the rows must write "app" exactly like this to reach
        // the application menu.
        if (qstrcmp(name, "app") == 0)
            return dxRibbon1->ApplicationMenu();
        TRibbonMenu* found = dxRibbon1->FindMenu(QLatin1String(name));
        return found ? found : dxRibbon1->AddMenu(QLatin1String(name));
    };
    for (const TRibbonRow& row : RibbonLayout) {
        switch (row.Kind) {
        case Tab:
            // The group of the previous tab stays current until the next Group row, so a button
            // placed directly after a Tab row would end up on the tab before.
            tab = dxRibbon1->AddTab(QLatin1String(row.Name), QLatin1String(row.Caption));
            break;
        case Group:
            group = tab->AddGroup(QLatin1String(row.Name), QLatin1String(row.Caption));
            break;
        case Large: {
            TRibbonCommand* cmd = command(row);
            // A command that appears again gets the same drop-down set again; the layout check has
            // made sure that its rows name the same menu.
            if (row.MenuName)
                cmd->SetDropDown(menuNamed(row.MenuName));
            // With a drop-down, the default true gives a split button, as for "menInvoices";
            // "Seadistused1" passes false and becomes a plain drop-down.
            group->AddLargeButton(cmd, row.Split);
            break;
        }
        case Small:
            // A drop-down or Split value on a Small row would be ignored here; no row gives one.
            group->AddSmallButton(command(row));
            break;
        case Menu:
            // Stays current until the next Menu row. A menu without entries, such as popReports,
            // is created all the same and is empty after this pass.
            menu = menuNamed(row.Name);
            break;
        case Entry: {
            TRibbonCommand* cmd = command(row);
            // This makes the entry a submenu: "dxGroups" in popBaseData opens popGroups, whose own
            // rows follow later.
            if (row.MenuName)
                cmd->SetDropDown(menuNamed(row.MenuName));
            menu->AddCommand(cmd);
            break;
        }
        case Separator:
            // Once a Menu row has been read, menu is never null again. In the present table the
            // separators all come after one, so they go into menus.
            if (menu)
                menu->AddSeparator();
            else
                group->AddSeparator();
            break;
        }
    }
    // Only "Company" and "Tasks" show.
    dxRibbon1->SetTabVisible(QStringLiteral("ribMaintain"), false);
    dxRibbon1->SetTabVisible(QStringLiteral("ribReports"), false);
    dxRibbon1->SetApplicationButtonCaption(QStringLiteral("&File"));
    // Must come after the pass above, or FindCommand would find nothing. The result is used
    // without a test, which HiddenAtStartAreCommands makes possible.
    for (const char* name : HiddenAtStart)
        dxRibbon1->FindCommand(QLatin1String(name))->SetVisible(false);
    // Connects a command to a method of the window that takes no arguments; the command passed to
    // OnClick is dropped. The inner function copies the method pointer because it is called long
    // after BuildRibbon has returned, and it holds the window's pointer, so the window must still
    // exist when a click arrives.
    const auto handle = [this](const char* name, void (TfrmMain::*handler)()) {
        dxRibbon1->FindCommand(QLatin1String(name))->OnClick = [this, handler](TRibbonCommand*) {
            (this->*handler)();
        };
    };
    // A name used with handle must have a command row in RibbonLayout. The compile-time checks do
    // not cover these names, and the command found is used without a test.
    handle("menExit", &TfrmMain::menExitClick);
    handle("Saadaksimusedjaettepanekud1", &TfrmMain::Saadaksimusedjaettepanekud1Click);
    handle("MenZolbekHomePage", &TfrmMain::MenZolbekHomePageClick);
}

// Creates the views with their visible columns. It has to run before SetupLookupViewColumns, which
// passes over a view that does not exist yet and adds the hidden columns after the ones made here.
void TfrmMain::BuildLookupViews()
{
    for (const TViewRow& row : LookupViews) {
        // Without a data module the view is still created, with no source, so that View() can find
        // it.
        TDataSource* source = Data ? Data->FindDataSource(QLatin1String(row.Source)) : nullptr;
        // The window is the parent and owns the view, so nothing here deletes it.
        auto* view = new TGridView(this, QLatin1String(row.Name), source, QLatin1String(row.Key));
        for (const char* column : row.Columns) {
            QString columnText = QLatin1String(column);
            // "*Code=CUSTOMERNO" is taken apart in steps: the star is noted and removed, leaving
            // "Code=CUSTOMERNO", then the part before '=' becomes the caption and the rest the
            // field. The star has to go first, or it would show in the caption.
            const bool sorted = columnText.startsWith(QLatin1Char('*'));
            if (sorted)
                columnText.remove(0, 1);
            // For "=CODE" this part is empty, and the column gets an empty caption.
            const QString caption = columnText.section(QLatin1Char('='), 0, 0);
            // Takes everything after the first '='. A text without '=' would give an empty field,
            // so even a column without a caption must keep the sign.
            const QString field = columnText.section(QLatin1Char('='), 1);
            // The column is named after its field alone, CUSTOMERNO for example, whereas
            // SetupLookupViewColumns puts the view's name in front, as in
            // layGrid_CustomersContact. Code that looks for a column by name must allow for both
            // forms.
            view->AddColumn(field, field, caption);
            if (sorted)
                view->SortFieldName = field;
        }
    }
}

// Returns null when there is no such view, and callers have to test for that. Only direct children
// of the window are searched, so a grid of the same name deeper in one of its panels is not found.
// The name is matched with regard to case, unlike the ribbon's command names.
TGridView* TfrmMain::View(const QString& name) const
{
    return findChild<TGridView*>(name, Qt::FindDirectChildrenOnly);
}
