// The main window's commands: the dispatch table, the single-window rule, the document commands
// with their checks (uCommandChecks.h), opening a document by its journal batch, the user-report
// entries, the shared-data refresh and the main-window side of the login.

#include "app/fMainCommands.h"
#include "app/fMain.h"

#include "app/fParams.h"
#include "app/fAbout.h"
#include "app/fInventorySettings.h"
#include "app/fUserLogin.h"
#include "app/uCommandChecks.h"
#include "app/uCompanyCommands.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uRibbon.h"
#include "platform/ui/uUi.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <map>
#include <vector>

// Turns ribbon clicks and named handler calls into windows, document editors and tools.
// ConnectCommands ties the ribbon to handler names; RunCommand looks the name up in the command
// table, checks that the target is registered and that the user holds the right, then branches on
// the row's kind. Window factories and document editors arrive from elsewhere through the Register
// functions into process-wide maps, and a change to either map recomputes which commands are
// available. Document commands pass a check that can show a message and run a follow-up command
// instead. The login, the data refresh and the window stacking work on the same main window and on
// the shared Data and frmUserLogin objects, which several methods test for null first.
QString SelectedDeclarationName;
// Holds the tag of the clicked declaration entry as decimal text, set together with the name by
// ShowDeclaration before the declaration editor is refreshed.
QString SelectedDeclarationId;

namespace {

// If open: what a command does with the window already open.
enum class TIfOpen { NormalFront, Front, FrontNormal, NormalShownFront };
// What a row runs. Window: the single-window rule on Target; ModalWindow: the same rule, the window
// created shown modally and freed once closed; Modal: created, shown modally and freed; the others
// are the document commands and the handlers told by name.
enum class TRun {
    Window,
    ModalWindow,
    Modal,
    Invoices,
    Bills,
    BankPayments,
    CashPayments,
    PaymentTypes,
    Journal,
    Inventory,
    Depreciation,
    Declaration,
    Help,
    Facebook,
    RemoteHelp,
    VersionUpdate,
    Users,
    CompanyChange,
    RefreshDatabase,
    VisualReset,
    Settlement,
    InventoryCalc,
    DataVerification,
    Maintenance,
};
// Set before the window is looked for.
enum class TBefore { None, Vendors, TaxAccounts, ItemsSales, ItemsPurchases, ItemsInventory };

// Rows are filled by position, so a new field belongs at the end, with a default; otherwise the
// values in the existing rows shift to other fields. A row that needs a later field has to spell
// out the ones before it, which is why many rows repeat TBefore::None and 0 ahead of a right.
struct TCommandRow {
    const char* Handler;
    const char* Commands; // the ribbon commands that run it, separated by blanks
    // For rows whose run kind uses an editor, IsWired reads just the first character, so "M"
    // stands for the editor registered under 'M'. Rows that need neither a window nor an editor
    // leave this empty.
    const char* Target;   // the window's target name; the module letter for the document commands
    TRun Run = TRun::Window;
    TIfOpen IfOpen = TIfOpen::NormalFront;
    TBefore Before = TBefore::None;
    int Mode = 0; // the factory's mode; the help topic
    // The user's right the command needs ("-" refuses it), if any.
    const char* Right = nullptr;
};

using enum TRun;
using enum TIfOpen;
// Order matters where rows share a handler, since RowOf returns the first match. menSettingsClick
// has three rows: called without a sender it takes the first one, mode 1, while a click on
// menCompanySettings reaches the row with mode 4. A row with an empty command text has no ribbon
// entry and is reached by handler name from code.
constexpr TCommandRow CommandTable[] = {
    // On-demand windows.
    {"_menChartClick", "menChart", "frmAccountsTable"},
    {"_menBatchcodesClick", "menBatchcodes", "frmBatchCodes"},
    {"_menDivisionsClick", "menDivisions", "frmDivisions"},
    {"menCurrenciesClick", "Valuutad1", "frmCurrencies"},
    {"Riigid1Click", "Riigid1", "frmCountries", Window, Front},
    {"menCustomerGroupClick", "menCustomerGroup", "frmGroupsCustomers"},
    {"menItemGroupClick", "menItemGroups", "frmGroupsItems"},
    {"menVendorGroupsClick", "menVendorGroups", "frmGroupsVendors", Window, Front},
    {"_menCommentsClick", "menComments", "frmComments"},
    {"_menProjectsClick", "menProjects", "frmBaseProjects", Window, Front},
    {"_menExpesnesesClick", "menExpesneses", "frmBaseExpenses", Window, Front},
    {"Majandusaastad1Click", "Majandusaastad1", "frmPeriods", ModalWindow, Front},
    {"_menClientsClick", "menClients", "frmCustomers", Window, FrontNormal},
    {"_menPurveyorsClick", "menPurveyors", "frmVendors", Window, NormalFront, TBefore::Vendors},
    {"menTaxAccountsClick", "menTaxAccounts", "frmVendors", Window, Front, TBefore::TaxAccounts},
    {"_menArticlesClick", "", "frmArticles", Window, Front},
    {"menArticlesSalesClick", "menArticlesSales", "frmArticles", Window, NormalFront, TBefore::ItemsSales},
    {"menArticlesPurchasesClick", "menArticlesPurchases", "frmArticles", Window, Front,
     TBefore::ItemsPurchases},
    {"menArticlesInventoryClick", "menArticlesInventory", "frmArticles", Window, Front,
     TBefore::ItemsInventory},
    {"_menBankClick", "menBankAccounts", "frmBanks"},
    {"menPaymentTypesClick", "menPaymentTypes", "frmCash", PaymentTypes},
    {"menTaxesClick", "menTaxes", "frmTaxes", Window, Front},
    {"_Pohivarad1Click", "menFAssets", "frmFAssets", Window, Front},
    {"menContractsClick", "menContracts", "frmContracts"},
    {"menEInvoicesClick", "menEInvoices", "frmEInvoiceReport", Window, Front},
    {"menBankImportClick", "menBankImport", "frmBankImport", Window, Front},
    {"_Suhtleminepangaga1Click", "Suhtleminepangaga1", "frmBankCom", Window, NormalShownFront},
    {"menBalanceDescClick", "menBalanceDesc", "frmBilansiKirjeldus"},
    {"menProfitDescClick", "menProfitDesc", "frmKasumiaruandeKirjeldus", Window, Front},
    {"menCashFlowDescClick", "", "frmCashFlowDescription", Window, Front},
    {"menCashFlowReportClick", "menCashFlowReport", "frmCashFlowReport"},
    {"menFAssetsReportClick", "menFAssetsReport", "frmFAssetsReport"},
    // Reports.
    {"dxBarButton22Click", "dxBarButton22", "frmSalesReport", Window, FrontNormal},
    {"dxBarButton23Click", "dxBarButton23", "frmSalesDebIncomeReport"},
    {"dxBarButton24Click", "dxBarButton24", "frmSalesDebReport"},
    {"dxBarButton25Click", "dxBarButton25", "frmSalesDebDetailReport", Window, Front},
    {"dxBarButton26Click", "dxBarButton26", "frmSalesDebTermReport"},
    {"dxBarButton27Click", "dxBarButton27", "frmCashBookReport"},
    {"dxBarButton28Click", "dxBarButton28", "frmCashRevenueReport"},
    {"dxBarButton29Click", "dxBarButton29", "frmPurchaseReport", Window, Front},
    {"dxBarButton30Click", "dxBarButton30 menTaxDebtToPay", "frmPurchaseDebToPayReport", Window, FrontNormal},
    {"dxBarButton31Click", "dxBarButton31 menTaxDebtSummary", "frmPurchaseDebReport"},
    {"dxBarButton32Click", "dxBarButton32 menTaxDebtDetail", "frmPurchaseDebDetailReport", Window,
     FrontNormal},
    {"dxBarButton33Click", "dxBarButton33 menTaxPayments", "frmPurchaseDebIncomeReport", Window, FrontNormal},
    {"dxBarButton34Click", "dxBarButton34", "frmAccountR"},
    {"dxBarButton35Click", "dxBarButton35", "frmProfit3"},
    {"dxBarButton36Click", "dxBarButton36", "frmBalance3"},
    {"dxBarButton37Click", "dxBarButton37", "frmDayR"},
    {"dxBarButton38Click", "dxBarButton38", "frmRevenueR"},
    {"menSalesTaxLiabilityClick", "menSalesTaxLiability", "frmReportSalesTaxLiability"},
    {"dxBarButton40Click", "dxBarButton40", "repInventoryInOutDetails"},
    {"dxBarButton41Click", "dxBarButton41", "repInventoryStateCheck"},
    {"dxBarButton42Click", "dxBarButton42", "repInventoryState"},
    {"dxBarButton43Click", "dxBarButton43", "frmProjectsR", Window, NormalFront, TBefore::None, 1},
    {"dxBarButton44Click", "dxBarButton44", "frmExpensesTestR"},
    {"dxBarButton45Click", "dxBarButton45", "frmProjectsDetailR", Window, NormalFront, TBefore::None, 1},
    {"dxBarButton46Click", "dxBarButton46", "frmExpencesDetailR"},
    {"dxBarButton47Click", "dxBarButton47", "frmExpencesR"},
    {"dxBarButton48Click", "dxBarButton48", "frmExpensesTestDetailR"},
    // Modal windows: the factory is asked with the mode.
    {"menSettingsClick", "menProgramSettings", "frmParams", Modal, Front, TBefore::None, 1},
    {"menSettingsClick", "menCompanySettings", "frmParams", Modal, Front, TBefore::None, 4},
    {"menSettingsClick", "menDefaultAccounts Konteeringuteseadistus1", "frmParams", Modal, Front,
     TBefore::None, 2},
    {"Konteeringuteseadistus12Click", "", "frmDefault", Modal},
    {"menTaxDeclarationSettingsClick", "menTaxDeclarationSettings", "frmTaxDeclarationSettings", Modal},
    {"menBankImportSettingsClick", "menBankImportSettings", "frmBankImportSettings", Modal},
    {"_menHelpProgramClick", "menHelpProgram", "frmAbout", Modal},
    {"Pearaamatukandeimport1Click", "Pearaamatukandeimport1", "frmImport", Modal},
    {"Klientideimport1Click", "Klientideimport1", "frmImport", Modal, Front, TBefore::None, 1},
    {"Hankijateimport1Click", "Hankijateimport1", "frmImport", Modal, Front, TBefore::None, 2},
    {"Artikliteimport1Click", "Artikliteimport1", "frmImport", Modal, Front, TBefore::None, 3},
    // Document commands: the target is the editor's module letter.
    {"_menInvoicesClick", "menInvoices menInvoicesOpen", "M", Invoices},
    {"_menBillsClick", "menBills menBillsOpen", "O", Bills},
    {"_menBankPaymentsClick", "menBank menBankPayments", "B", BankPayments},
    // Run by code only: the bank payment editor with a new payment, and with the payment list. The
    // Bank menu holds one "Bank Journals" entry.
    {"dxBarButton5Click", "", "B", BankPayments, NormalFront, TBefore::None, 1},
    {"dxBarButton14Click", "", "B", BankPayments, NormalFront, TBefore::None, 2},
    {"_menCashPaymentsClick", "menCash menCashPayments", "C", CashPayments},
    {"_menBatchesClick", "menBatches menGeneralJournals", "P", Journal},
    {"_menInventoryClick", "menInventory menInventoryJournals", "L", Inventory},
    {"_Amortisatsiooniarvestus1Click", "Amortisatsiooniarvestus1 menAssetDepreciation", "V", Depreciation},
    {"menKibedeklaratsioon1Click", "menDeclaration menKibedeklaratsioon1", "D", Declaration},
    // Other commands.
    {"menGeneralHelpClick", "menGeneralHelp menHelp", "", Help, Front, TBefore::None, 117},
    {"menQuickStartClick", "menQuickStart", "", Help, Front, TBefore::None, 1301100924},
    {"menZolbekInFacebookClick", "menZolbekInFacebook", "", Facebook},
    {"menRemoteHelpClick", "menRemoteHelp", "", RemoteHelp},
    {"_Versiooniuuendamine1Click", "VersiooniUuendamine", "", VersionUpdate},
    {"UserManagment2Click", "UserManagment", "", Users},
    // The open company as a whole, the equalizations and the further settings and tax windows.
    {"menChangeClick", "menChange", "", CompanyChange},
    {"Vrskenda1Click", "Vrskenda1", "", RefreshDatabase},
    {"Akendealgseadistusetaastamine1Click", "Akendealgseadistusetaastamine1", "", VisualReset},
    {"menSettlementClick", "menSettlement menTaxSettlement", "C", Settlement, Front, TBefore::None, 0,
     "CASHJOURNALSV"},
    {"menInventoryCalcClick", "menInventoryCalc", "L", InventoryCalc, Front, TBefore::None, 0,
     "INVENTORYJOURNALSE"},
    {"menInvenorySettingsClick", "menInvenorySettings", "frmInventorySettings", Modal, Front, TBefore::None,
     0, "SETTINGS"},
    {"menInvoiceSettingsClick", "menInvoiceSettings", "frmInvoiceSettings", Modal, Front, TBefore::None, 0,
     "SETTINGS"},
    // The maintenance windows: no other window may be open; created, shown modally and freed. Until
    // their windows register, the commands stay disabled. The backup and the restore first ask to stop
    // a running e-mail send (the mode is the reason told to the mailer).
    {"menBackupClick", "menBackup", "frmBackup", Maintenance, Front, TBefore::None, 2},
    {"menRestoreClick", "menRestore menRestore2", "frmRestore", Maintenance, Front, TBefore::None, 3,
     "RESTORINGABACKUP"},
    // The data verification shows the inventory's long-lived maintenance window in its other mode.
    {"Andmetekorrastamine1Click", "Andmetekorrastamine1", "L", DataVerification},
    {"menArchiveClick", "menArchive", "frmArchive", Maintenance},
    {"menInvoiceEmailingClick", "menInvoiceEmailing", "frmInvoiceMailingReport", Window, FrontNormal,
     TBefore::None, 0, "INVOICESV"},
    {"menSalesTaxGroupClick", "menSalesTaxGroup", "frmSalesTaxGroups", Window, Front, TBefore::None, 0,
     "SETTINGS"},
    {"menSalesTaxCodesClick", "menSalesTaxCodes", "frmSalesTaxCodes", Window, Front, TBefore::None, 0,
     "SETTINGS"},
};

// The map is built on first call, so a registration made during static initialization elsewhere
// still finds it ready. Keys are lower case; RegisterWindowFactory and WindowFactory both convert
// the name, and code that touches the map directly must do the same.
std::map<QString, TWindowFactory>& Factories()
{
    static std::map<QString, TWindowFactory> factories;
    return factories;
}

// Keys here keep their case, unlike the factory names, so a part can be replaced or removed only
// under the exact name it was registered with.
std::map<QString, TMainWindowPart>& MainWindowParts()
{
    static std::map<QString, TMainWindowPart> parts;
    return parts;
}

// Holds plain pointers that nothing here deletes. An editor that goes away before the program ends
// has to be unregistered first by passing null to RegisterDocumentEditor, or later commands would
// call through a dangling pointer.
std::map<char, TDocumentEditor*>& Editors()
{
    static std::map<char, TDocumentEditor*> editors;
    return editors;
}

TWindowFactory FactoryOf(const char* target)
{
    return WindowFactory(QString::fromLatin1(target));
}

// Decides whether a row can run at present: window rows need a factory, editor rows need an editor
// under their letter, and the remaining kinds need nothing registered. RunCommand relies on this
// answer when it uses a factory or an editor without a further null check, so a new run kind that
// needs either one must be added to the matching group and not be left to the default.
bool IsWired(const TCommandRow& row)
{
    switch (row.Run) {
    case Window:
    case ModalWindow:
    case Modal:
    case Maintenance:
    case PaymentTypes:
        return bool(FactoryOf(row.Target));
    case Invoices:
    case Bills:
    case BankPayments:
    case CashPayments:
    case Journal:
    case Inventory:
    case Depreciation:
    case Declaration:
    case Settlement:
    case InventoryCalc:
    case DataVerification:
        return DocumentEditor(row.Target[0]) != nullptr;
    case RemoteHelp:
        // The remote help program of the original platform does not exist here.
        return false;
    default:
        return true;
    }
}

// Skipping empty parts makes a row without ribbon commands yield an empty list instead of one
// empty name. "menBank menBankPayments" yields two names, and both run the same row.
QStringList CommandsOf(const TCommandRow& row)
{
    return QString::fromLatin1(row.Commands).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Makes each table command available as its window is registered (the rights still decide whether it
// is enabled); a command that several rows share (the "Settings" entries) counts as wired when any of
// its rows is.
void ApplyCommandStates()
{
    // Windows and editors may register before the main window exists. Those calls end here, and
    // ConnectCommands applies the states once the ribbon is there.
    if (!frmMain)
        return;
    // The results are gathered per command before any is applied, so a later row that is not wired
    // cannot switch off a command that an earlier row made available.
    QHash<QString, bool> wired;
    for (const TCommandRow& row : CommandTable)
        for (const QString& name : CommandsOf(row))
            wired[name.toLower()] = wired.value(name.toLower()) || IsWired(row);
    for (auto it = wired.cbegin(); it != wired.cend(); ++it)
        if (TRibbonCommand* command = frmMain->Command(it.key()))
            command->SetAvailable(it.value());
}

// Finds the first row with this handler, ignoring case. An empty command name matches on the
// handler alone; a given one must also be among the row's commands, which is how rows sharing a
// handler are told apart.
const TCommandRow* RowOf(const QString& handler, const QString& command)
{
    for (const TCommandRow& row : CommandTable)
        if (handler.compare(QLatin1String(row.Handler), Qt::CaseInsensitive) == 0 &&
            (command.isEmpty() || CommandsOf(row).contains(command, Qt::CaseInsensitive)))
            return &row;
    return nullptr;
}

// Reads the value from the login window's current user, or gives an empty string while there is no
// login window. It is also handed to the document checks as their way of asking for rights.
QString UserRight(const QString& field)
{
    return frmUserLogin ? frmUserLogin->UserValue(field) : QString();
}

void Say(const QString& text)
{
    ShowInMessageWindow(TranslateMain(text));
}

// Shows the refusal and runs its follow-up; true when the command may go on.
bool Passes(TfrmMain& main, const TCommandRefusal& refusal)
{
    if (!refusal.Refused())
        return true;
    Say(refusal.Text);
    if (!refusal.FollowUp.isEmpty())
        main.RunCommand(refusal.FollowUp);
    return false;
}

// The two declaration commands differ only in the Polish declaration's name.
void ShowDeclaration(TRibbonCommand* sender, const QString& polishName);
void ShowDataVerification(TfrmMain& main);

// Restores the editor only when it is minimized, so a window that is merely behind others keeps
// its state.
void BringUp(TDocumentEditor& editor)
{
    editor.Show();
    if (editor.Minimized())
        editor.Restore();
    editor.BringToFront();
}

// The lookup fields of the document editors over which the wheel must not step through values.
struct TWheelGuardRow {
    const char* Window;
    std::initializer_list<const char*> Lookups;
};
// Windows and fields are matched by exact object name. Renaming a lookup or its form without
// changing this table silently ends the guard for it.
const TWheelGuardRow WheelGuarded[] = {
    {"frmBankPayment", {"lstBankAccount", "lookClient", "edtCurrency"}},
    {"frmCashPayment", {"lstCashAccount", "lookClient", "edtCurrency"}},
    {"frmInvoice", {"lstCustomer", "lstCurrency", "lstDivision", "edtCash"}},
    {"frmBill", {"lstCustomer", "lstCurrency", "lstDivision", "edtCash"}},
    {"frmJournalEntry", {"lookupBatchCode", "lookupCurrency"}},
    {"frmBankComDetails", {"lstBankAccount", "lookClient"}},
};

// A dropped-down list is left alone so the wheel can still scroll it. The row is chosen by the
// top-level window's name, so a field of the same name in another window is not affected.
bool IsWheelGuarded(const TDBLookupBox& box)
{
    const QWidget* window = box.window();
    if (!window->isVisible() || box.DroppedDown())
        return false;
    for (const TWheelGuardRow& row : WheelGuarded)
        if (window->objectName() == QLatin1String(row.Window))
            for (const char* name : row.Lookups)
                if (box.objectName() == QLatin1String(name))
                    return true;
    return false;
}

// The application's message hook: the wheel over a focused, closed lookup of a document editor
// becomes a release of the Up (wheel forward) or Down key, so it never changes the field's value.
class TApplicationEvents : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The type test comes first because this runs for each event in the program. The Data
        // tests hold the guard back until the flag says that all forms have been created.
        if (event->type() != QEvent::Wheel || !Data || Data->lblAreAllFormsCreated != QLatin1String("True"))
            return false;
        QWidget* focus = QApplication::focusWidget();
        auto* target = qobject_cast<QWidget*>(watched);
        TDBLookupBox* box = nullptr;
        // Focus may sit in an inner widget of the lookup, such as its edit field, so the search
        // climbs the parents until it meets a lookup box.
        for (QWidget* w = focus; w && !box; w = w->parentWidget())
            box = qobject_cast<TDBLookupBox*>(w);
        // The wheel must be over the focused box itself or one of its children. Turning it over
        // another part of the window is left to normal handling, so the form still scrolls.
        if (!box || !target || !(target == box || box->isAncestorOf(target)) || !IsWheelGuarded(*box))
            return false;
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        QKeyEvent release(QEvent::KeyRelease, delta > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
        // Sending the key passes through this same filter again, which lets it by because it is
        // not a wheel event. Only the release is sent, without a press, and the wheel event itself
        // ends here.
        QApplication::sendEvent(focus, &release);
        return true;
    }
};

} // namespace

// An empty factory removes the entry, and registering a name again replaces the earlier factory.
// Either way the command states are recomputed, so a window registered late becomes reachable at
// once.
void RegisterWindowFactory(const QString& targetName, TWindowFactory factory)
{
    if (factory)
        Factories()[targetName.toLower()] = std::move(factory);
    else
        Factories().erase(targetName.toLower());
    ApplyCommandStates();
}

// Registering only stores the part; ConnectCommands runs the stored ones with the main window. A
// part added after that call is therefore not run by it.
void RegisterMainWindowPart(const QString& name, TMainWindowPart part)
{
    if (part)
        MainWindowParts()[name] = std::move(part);
    else
        MainWindowParts().erase(name);
}

// Gives an empty factory for an unknown name, which callers test as a bool before calling it.
TWindowFactory WindowFactory(const QString& targetName)
{
    const auto found = Factories().find(targetName.toLower());
    return found == Factories().end() ? TWindowFactory() : found->second;
}

// Null removes the letter. The command states are recomputed as for window factories, since
// IsWired looks for editors too.
void RegisterDocumentEditor(char letter, TDocumentEditor* editor)
{
    if (editor)
        Editors()[letter] = editor;
    else
        Editors().erase(letter);
    ApplyCommandStates();
}

TDocumentEditor* DocumentEditor(char letter)
{
    const auto found = Editors().find(letter);
    return found == Editors().end() ? nullptr : found->second;
}

// Reports one entry per table row in table order, unlike ApplyCommandStates, which merges the rows
// by command name. A handler with several rows therefore appears several times.
QList<TCommandState> CommandStates()
{
    QList<TCommandState> states;
    for (const TCommandRow& row : CommandTable)
        states << TCommandState{QLatin1String(row.Handler), CommandsOf(row), QLatin1String(row.Target),
                                IsWired(row)};
    return states;
}

namespace {

// Builds a factory that creates the window with the main window as its owner and ignores the mode.
// A window that depends on the mode needs its own lambda, as frmParams has.
template <class TWindow> TWindowFactory PlainWindow()
{
    return [](TfrmMain& owner, int) -> TForm* { return new TWindow(&owner); };
}

// The windows of app/ that open on demand, by target name. The subsystems register theirs from
// their own registration units (RegisterLedgerWindows(), ...), which the program's start calls.
const std::vector<std::pair<const char*, TWindowFactory>>& OwnWindowFactories()
{
    static const std::vector<std::pair<const char*, TWindowFactory>> factories = {
        {"frmParams", [](TfrmMain& owner, int mode) -> TForm* { return new TfrmParams(&owner, mode); }},
        {"frmInventorySettings", PlainWindow<TfrmInventorySettings>()},
        {"frmAbout", PlainWindow<TfrmAbout>()},
    };
    return factories;
}

} // namespace

// Meant to run once the ribbon exists, since the commands are looked up by name and names the
// ribbon lacks are skipped. The handlers are attached first, then icons, own factories and
// registered parts; the availability is computed last, when everything registered so far is known.
void TfrmMain::ConnectCommands()
{
    for (const TCommandRow& row : CommandTable)
        for (const QString& name : CommandsOf(row))
            if (TRibbonCommand* command = Command(name)) {
                // Only the handler name is captured, not the row. At the click the sender's name
                // picks the row again, so two buttons with the same handler can still run
                // different modes.
                const QString handler = QLatin1String(row.Handler);
                command->OnClick = [this, handler](TRibbonCommand* sender) { RunCommand(handler, sender); };
            }
    if (TRibbonMenu* finance = dxRibbon1->FindMenu(QStringLiteral("popGL")))
        finance->OnPopup = [this](TRibbonMenu*) { popGLPopup(); };
    // The ten entries share one handler and are told apart by the sender. Their captions come
    // later, when popGLPopup fills them in.
    for (int k = 1; k <= 10; ++k)
        if (TRibbonCommand* entry = Command(QStringLiteral("btnUserReport%1").arg(k)))
            entry->OnClick = [this](TRibbonCommand* sender) { btnUserReportClick(sender); };
    if (TRibbonCommand* userReports = Command(QStringLiteral("menUserReports")))
        userReports->OnClick = [this](TRibbonCommand*) { menUserReportsClick(); };
    // The designed declaration entries pass Tag 1; the entries built per definition carry its ID.
    for (const char* name : {"menDeclaration", "menKibedeklaratsioon1"})
        if (TRibbonCommand* command = Command(QLatin1String(name)))
            SetTag(command, 1);
    for (const TCommandIcon& row : CommandIcons())
        if (TRibbonCommand* command = Command(QLatin1String(row.Command)))
            command->SetIcon(ThemeIcon(QLatin1String(row.Icon)));
    // Large buttons laid down before their picture came show it above the caption now.
    for (QToolButton* button : dxRibbon1->findChildren<QToolButton*>())
        if (button->toolButtonStyle() == Qt::ToolButtonTextOnly && !button->icon().isNull())
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Lets the start code trigger the login step through a hook, without calling the main window's
    // method by name.
    StartHooks.OpenLogin = [this] { btnOpenLoginClick(); };
    // The windows of app/; a stand-in registered before the main window (the tests') stays.
    for (const auto& [target, factory] : OwnWindowFactories())
        if (!FactoryOf(target))
            RegisterWindowFactory(QLatin1String(target), factory);
    ConnectCompanyCommands();
    for (const auto& [name, part] : MainWindowParts())
        part(*this);
    // The filter is a child of the main window, so it is destroyed with it, and Qt then stops
    // calling it.
    qApp->installEventFilter(new TApplicationEvents(this));
    // Passing this as the context ends the connection when the main window is destroyed. Other
    // states, such as hidden or suspended, change nothing in the window order.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            ApplicationEvents1Activate();
        else if (state == Qt::ApplicationInactive)
            ApplicationEvents1Deactivate();
    });
    ApplyCommandStates();
}

// Returns false when the handler is unknown or its row is not wired, and true in all other cases.
// True does not mean that a window opened: a denied right, a refused check or a factory that
// returned null also end in true.
bool TfrmMain::RunCommand(const QString& handler, TRibbonCommand* sender)
{
    const TCommandRow* row = RowOf(handler, sender ? sender->objectName() : QString());
    // The sender may belong to another handler, as when menSettlementClick passes its own button
    // on to the payment types follow-up. Its name is then in none of that handler's rows, and the
    // search is repeated by handler alone.
    if (!row)
        row = RowOf(handler, {});
    if (!row || !IsWired(*row))
        return false;
    // The right is tested after the wiring and before anything is changed or opened. Rows without
    // a right go straight on, and the document commands ask for theirs inside their own checks.
    if (row->Right && RightDenied(UserRight(QLatin1String(row->Right)))) {
        Say(QStringLiteral("Your user account has no rights for this command"));
        return true;
    }
    TDatabase& db = *Data->database;
    const TRightValue right = UserRight;
    // Implements the single-window rule. When a window with the target name is already open it is
    // brought forward as the row says, and the mode is not used; the mode reaches only a newly
    // created window.
    const auto runWindow = [this, row](int mode) {
        if (TForm* open = FindOwnedForm(QLatin1String(row->Target))) {
            switch (row->IfOpen) {
            case NormalFront:
                open->SetWindowState(TWindowState::wsNormal);
                open->BringToFront();
                break;
            case Front:
                open->BringToFront();
                break;
            case FrontNormal:
                open->BringToFront();
                open->SetWindowState(TWindowState::wsNormal);
                break;
            case NormalShownFront:
                open->SetWindowState(TWindowState::wsNormal);
                open->Show();
                open->BringToFront();
                break;
            }
            return;
        }
        // The factory is known to exist, because IsWired checked it above for each kind of row
        // that comes here. The factory may still return null, and then the command quietly does
        // nothing.
        TForm* window = FactoryOf(row->Target)(*this, mode);
        if (!window)
            return;
        // FindOwnedForm searches by this name, so without it the next click would not find the
        // window and would create a second one.
        window->setObjectName(QLatin1String(row->Target));
        if (row->Run == ModalWindow) {
            window->ShowModal();
            // The window is freed when control is back in the event loop and not inside this call,
            // so events still pending for it can finish.
            window->deleteLater();
            return;
        }
        // A factory may already have shown its window, and then it is not shown a second time.
        if (!window->Visible())
            window->Show();
    };
    switch (row->Run) {
    case ModalWindow:
    case Window:
        // Vendors and tax accounts share frmVendors, and the three item lists share frmArticles,
        // so these fields tell which view was asked for. They are set before the window is looked
        // for and thus hold the new value whether it is reused or created.
        switch (row->Before) {
        case TBefore::Vendors:
            TaxAccountsMode = false;
            break;
        case TBefore::TaxAccounts:
            TaxAccountsMode = true;
            break;
        case TBefore::ItemsSales:
            ItemsViewMode = 0;
            break;
        case TBefore::ItemsPurchases:
            ItemsViewMode = 1;
            break;
        case TBefore::ItemsInventory:
            ItemsViewMode = 2;
            break;
        case TBefore::None:
            break;
        }
        runWindow(row->Mode);
        break;
    case Maintenance:
    case Modal: {
        // The order of the tests matters: the question about stopping the mailer comes only once
        // no other window is open. Mode 0, used by the archive, skips the question, while the
        // backup asks with reason 2 and the restore with reason 3.
        if (row->Run == Maintenance &&
            (!CheckAllWindowsClosed() || (row->Mode != 0 && !ConfirmStopMailing(row->Mode))))
            break;
        // Modal rows get a new window on each run and never reuse an open one, so the mode always
        // reaches the factory. The pointer frees the window at the end of this block, also when an
        // exception leaves it.
        std::unique_ptr<TForm> window(FactoryOf(row->Target)(*this, row->Mode));
        if (!window)
            break;
        window->ShowModal();
        // Called while the window still exists, because the follow-up work receives it as an
        // argument.
        if (row->Run == Maintenance)
            AfterMaintenanceWindow(*window);
        break;
    }
    case PaymentTypes: {
        // The cash editor may be missing here, since this row is wired by the window factory and
        // not by an editor. An editor that is visible and busy blocks the list, and the message
        // names the kind of window that has to be closed.
        if (TDocumentEditor* cash = DocumentEditor('C'); cash && cash->AnyVisible() && cash->Busy()) {
            Say(cash->PaymentKind() != 0 ? QStringLiteral("Please close equalization windows")
                                         : QStringLiteral("Please close cash payment windows"));
            break;
        }
        // The table's mode is not used for this row. The list's mode is worked out from the place
        // of the click and the name of the clicked command, both empty when code runs the handler
        // without a sender.
        runWindow(PaymentTypesListMode(sender ? sender->ClickedIn() : QString(),
                                       sender ? sender->objectName() : QString()));
        break;
    }
    case Invoices:
        OpeningInvoiceWindow = true;
        if (!CheckInvoicePrerequisites())
            break;
        // Invoices set this flag and bills clear it. It changes only after the checks have passed,
        // so a refused command leaves the current mode as it was.
        Data->InvoiceMode = true;
        DocumentEditor('M')->Show();
        DocumentEditor('M')->Restore();
        OpeningInvoiceWindow = false;
        break;
    case Bills:
        if (!CheckBillPrerequisites())
            break;
        Data->InvoiceMode = false;
        DocumentEditor('O')->Show();
        break;
    case BankPayments:
        if (Passes(*this, CheckBankPaymentCommand(db, right))) {
            DocumentEditor('B')->ShowNewOnly();
            DocumentEditor('B')->Show();
            // The click on New or Open comes after Show, so it acts on an editor that is already
            // on screen. Mode 0, the ordinary menu entry, just shows the editor.
            if (row->Mode == 1)
                DocumentEditor('B')->ClickNew();
            else if (row->Mode == 2)
                DocumentEditor('B')->ClickOpen();
        }
        break;
    case CashPayments: {
        TDocumentEditor* cash = DocumentEditor('C');
        // Cash payments and equalizations share the one 'C' editor, told apart by its payment
        // kind, where 0 means ordinary payments. While it is visible with another kind, switching
        // it would change the window under the user, so the command refuses.
        if (cash->AnyVisible() && cash->PaymentKind() != 0) {
            Say(QStringLiteral("Before accessing cash payments, please close equalization windows"));
            break;
        }
        if (!Passes(*this, CheckCashPaymentCommand(db, right)))
            break;
        cash->Restore();
        cash->ShowNewOnly();
        // Reached with a kind other than 0 only when the editor is hidden, left over from an
        // earlier equalization. It is switched back before being shown.
        if (cash->PaymentKind() != 0)
            cash->SetPaymentKind(0);
        cash->Show();
        break;
    }
    case Journal:
        DocumentEditor('P')->Restore();
        DocumentEditor('P')->Show();
        break;
    case Inventory:
        // As with the depreciation, the editor is shown only after its check has passed; a refusal
        // has already given its message by then.
        if (Passes(*this, CheckInventoryCommand(db, right))) {
            DocumentEditor('L')->Show();
            DocumentEditor('L')->BringToFront();
        }
        break;
    case Depreciation:
        if (Passes(*this, CheckDepreciationCommand(db))) {
            DocumentEditor('V')->Show();
            DocumentEditor('V')->BringToFront();
        }
        break;
    case Declaration:
        ShowDeclaration(sender, QStringLiteral("Deklaracja dla podatku"));
        break;
    case Help:
        ShowHelpTopic(QString::number(row->Mode));
        break;
    case Facebook: {
        const QString address =
            Data->TranslateText(QStringLiteral("URL_FACEBOOK"), QStringLiteral("#SYSTEM#")).trimmed();
        // Only a web address: the language table is a file anyone may edit.
        if (IsWebAddressSet(address))
            OpenWithDesktop(address, {QStringLiteral("http"), QStringLiteral("https")});
        else
            ShowInMessageWindow(
                TranslateMain(QStringLiteral("The community page is not set up in this installation")));
        break;
    }
    case RemoteHelp:
        break;
    case VersionUpdate: {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ZolbekVersionUpdate();
        QApplication::restoreOverrideCursor();
        break;
    }
    case Users:
        UserManagment2Click();
        break;
    case CompanyChange:
        menChangeClick();
        break;
    case RefreshDatabase:
        Vrskenda1Click();
        break;
    case VisualReset:
        Akendealgseadistusetaastamine1Click();
        break;
    case Settlement:
        menSettlementClick(sender);
        break;
    case InventoryCalc:
        menInventoryCalcClick();
        break;
    case DataVerification:
        ShowDataVerification(*this);
        break;
    }
    return true;
}

bool TfrmMain::IsDefaultAccountSet()
{
    // The leading colons reach the free function of the same name. Without them the method's own
    // name would be found first and would hide it.
    return ::IsDefaultAccountSet(*Data->database);
}

// Besides answering, this shows the refusal and starts its follow-up command, so it should not be
// called just to look up a state.
bool TfrmMain::CheckInvoicePrerequisites()
{
    return Passes(*this, CheckInvoiceCommand(*Data->database, UserRight));
}

bool TfrmMain::CheckBillPrerequisites()
{
    return Passes(*this, CheckBillCommand(*Data->database, UserRight));
}

// Calls ShowDeclaration directly and not through RunCommand, so neither the wiring nor a table
// right is tested on this path. ShowDeclaration copes with a missing editor itself.
void TfrmMain::TaxButtonOnClick(TRibbonCommand* sender)
{
    ShowDeclaration(sender, QStringLiteral("Deklaracja dla Polska"));
}

void TfrmMain::menSettlementClick(TRibbonCommand* sender)
{
    TDocumentEditor* cash = DocumentEditor('C');
    if (!cash || !Data)
        return;
    // The tax settlement button gives kind 2. Any other sender, and a call without one, gives kind
    // 1. The kind is then compared with what the cash editor is showing.
    const int kind =
        sender && sender->objectName().compare(QLatin1String("menTaxSettlement"), Qt::CaseInsensitive) == 0
            ? 2
            : 1;
    // The state of the window is tested before the database checks, so a cash window in the way is
    // reported before any missing setup.
    if (!Passes(*this, CheckSettlementWindow(kind, cash->AnyVisible(), cash->PaymentKind())))
        return;
    const TCommandRefusal refusal = CheckSettlementCommand(*Data->database, UserRight);
    // Does by hand what Passes does, because the payment types list needs the clicked button to
    // work out its mode. Passes would run the follow-up without a sender.
    if (refusal.Refused()) {
        Say(refusal.Text);
        // The payment types list opens in the equalization entries' mode.
        if (!refusal.FollowUp.isEmpty())
            RunCommand(refusal.FollowUp,
                       refusal.FollowUp == QLatin1String(PaymentTypesCommand) ? sender : nullptr);
        return;
    }
    // Rereads the cash table before the editor is shown, but only if it is open; a closed table is
    // left closed.
    if (Data->tblCash->Active())
        Data->tblCash->Refresh();
    cash->Restore();
    cash->ShowNewOnly();
    if (cash->PaymentKind() != kind)
        cash->SetPaymentKind(kind);
    cash->Show();
}

namespace {

// The long-lived maintenance window ("frmLog") that the inventory registration makes; null when the
// program has none.
TForm* MaintenanceLogWindow()
{
    TForm* log = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("frmLog"))
            log = qobject_cast<TForm*>(window);
    return log;
}

// The data verification mode: the mode label emptied, the memo cleared, the caption translated.
void ShowDataVerification(TfrmMain& main)
{
    // The check for open windows comes first, so nothing in the log window changes when the
    // command is refused.
    if (!main.CheckAllWindowsClosed())
        return;
    TForm* log = MaintenanceLogWindow();
    if (!log) {
        Say(QStringLiteral("The data verification is not available"));
        return;
    }
    // The log window outlives each use and also serves the inventory re-calculation, so the label
    // still holds whatever the last use left. An empty label means data verification and
    // "Inventory" means re-calculation; both callers set it each time, before showing the window.
    if (auto* mode = log->findChild<QLabel*>(QStringLiteral("lblInventoryOrDataCheck")))
        mode->clear();
    if (auto* memo = log->findChild<QPlainTextEdit*>(QStringLiteral("mem")))
        memo->clear();
    if (Data)
        log->SetCaption(Data->TranslateText(log->Caption(), QStringLiteral("Log")));
    log->ShowModal();
}

} // namespace

void TfrmMain::menInventoryCalcClick()
{
    if (!CheckAllWindowsClosed())
        return;
    TForm* log = MaintenanceLogWindow();
    if (!log) {
        Say(QStringLiteral("The inventory re-calculation is not available"));
        return;
    }
    // Sets the counterpart of the empty label used by the data verification. The window is shown
    // modally, so this method returns once the user has closed it.
    if (auto* mode = log->findChild<QLabel*>(QStringLiteral("lblInventoryOrDataCheck")))
        mode->setText(QStringLiteral("Inventory"));
    log->ShowModal();
}

namespace {

void ShowDeclaration(TRibbonCommand* sender, const QString& polishName)
{
    // The country code is compared in upper case, so "ee" and "EE" give the same name. For a
    // country other than these three, or without localization, the selected name stays as it was.
    const QString country = Localization ? Localization->CountryCode().toUpper() : QString();
    if (country == QLatin1String("EE"))
        SelectedDeclarationName = QStringLiteral("Käibedeklaratsioon");
    else if (country == QLatin1String("FI"))
        SelectedDeclarationName = QStringLiteral("Kausiveroilmoitus");
    else if (country == QLatin1String("PL"))
        SelectedDeclarationName = polishName;
    // The designed entries give "1", an entry built for a definition with ID 7 gives "7", and a
    // call without a sender gives "0".
    SelectedDeclarationId = QString::number(sender ? Tag(sender) : 0);
    // TaxButtonOnClick gets here without the wiring test, so the editor may be missing. Both
    // selected values are set by now, before the editor is refreshed.
    if (TDocumentEditor* declaration = DocumentEditor('D')) {
        declaration->Refresh();
        declaration->Show();
        declaration->BringToFront();
    }
}

} // namespace

// Takes a module letter and a journal batch ID and shows that document in its editor. Rights, a
// busy editor and the existence of the batch are checked in turn before the editor's list or
// position is touched, so a refusal leaves the user's current work alone. An unknown letter or an
// unregistered editor ends without a message.
void TfrmMain::OpenDocumentById(const QString& letter, int batchId)
{
    const TOpenDocumentRule* rule = OpenDocumentRule(letter);
    TDocumentEditor* editor = rule ? DocumentEditor(rule->Letter) : nullptr;
    if (!editor)
        return;
    const bool denied = RightDenied(UserRight(QLatin1String(rule->RightField)));
    switch (DecideOpenDocument(*rule, editor->Busy(), denied)) {
    case TOpenOutcome::NoRight:
        Say(QLatin1String(rule->RightText));
        return;
    case TOpenOutcome::Busy:
        Say(QLatin1String(rule->BusyText));
        if (rule->FrontWhenBusy) {
            try {
                if (editor->Minimized())
                    editor->Restore();
                editor->BringToFront();
            } catch (const Exception& e) {
                // Placing the window is a courtesy; the message has been given.
                qWarning().noquote() << "Bringing the busy editor to the front failed:" << e.Message();
            }
        }
        return;
    case TOpenOutcome::Open:
        break;
    }
    // A batch that is not there (deleted meanwhile, or of another document kind) is told, rather
    // than showing whatever document the editor was on.
    const auto notFound = [batchId] {
        ShowInMessageWindow(
            TranslateMain(QStringLiteral("The document of journal batch %1 was not found")).arg(batchId));
    };
    // Tested before the editor is brought up, so a missing batch gives the message without a
    // window appearing. The Locate test further down catches the case where the batch exists but
    // the editor cannot move to it; the editor is already on screen then.
    if (!BatchOfModuleExists(*Data->database, letter, batchId)) {
        notFound();
        return;
    }
    // A filter left on the list could hide the wanted document from Locate, so it is cleared
    // first.
    editor->ClearListFilter();
    BringUp(*editor);
    if (!editor->Locate(batchId)) {
        notFound();
        return;
    }
    // The steps after moving differ by editor. 'L' and 'D' refresh and then set the previous and
    // next state, 'V' and 'P' do it the other way round, and 'M', 'O' and 'B' only refresh.
    // Editors under another letter stay as Locate left them.
    switch (rule->Letter) {
    case 'L':
    case 'D':
    case 'M':
    case 'O':
    case 'B':
        editor->Refresh();
        if (rule->Letter == 'L' || rule->Letter == 'D')
            editor->SetPrevNext();
        break;
    case 'V':
    case 'P':
        editor->SetPrevNext();
        editor->Refresh();
        break;
    default:
        break;
    }
}

// Runs each time the menu opens, so renamed reports show up without a restart. The list counts
// from 0 and the entries from 1: the first name goes to btnUserReport1. Names without a matching
// entry are skipped.
void TfrmMain::popGLPopup()
{
    const QStringList names = UserReportEntries(*Data->database);
    for (int k = 0; k < names.size(); ++k)
        if (TRibbonCommand* entry = Command(QStringLiteral("btnUserReport%1").arg(k + 1))) {
            entry->SetCaption(names.at(k));
            entry->SetVisible(true);
        }
}

void TfrmMain::btnRefreshAllClick()
{
    if (!Data)
        return;
    // Missing tables and closed ones are skipped. Refreshing must not open a table that no window
    // has asked for yet.
    for (TDataSet* table : std::initializer_list<TDataSet*>{
             Data->tblAccounts,  Data->tblArticles,   Data->tblCurrencies,      Data->tblComments,
             Data->tblCustomers, Data->tblDivisions,  Data->tblPeriods,         Data->tblProjects,
             Data->tblExpenses,  Data->tblBatchCodes, Data->tblVendors,         Data->tblUserSettings,
             Data->tblCPayments, Data->tblIPayments,  Data->tblIPaymentDetails, Data->tblPaid,
             Data->tblPBatches,  Data->tblPEntries,   Data->tblCPayments,       Data->tblBanks,
             Data->tblCash,      Data->tblSProjects,  Data->tblSExpenses,       Data->tblFAssets})
        if (table && table->Active())
            table->Refresh();
    // The invoice window reads its own rows: shown again when it is not editing.
    if (TDocumentEditor* invoices = DocumentEditor('M'); invoices && invoices->AnyVisible())
        invoices->Refresh();
}

void TfrmMain::UserManagment2Click()
{
    TForm* users = FindOwnedForm(QStringLiteral("frmUsers"));
    // The user window need not be owned by the main window, so the search goes on through all
    // top-level windows, this time ignoring case.
    if (!users)
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName().compare(QLatin1String("frmUsers"), Qt::CaseInsensitive) == 0)
                users = qobject_cast<TForm*>(window);
    if (!users)
        return;
    // Qt does not apply a changed modality to a window that is already visible, so it is closed
    // first and then shown again modally.
    if (users->Visible())
        users->Close();
    users->ShowModal();
}

// Runs when a company is opened, through the StartHooks entry set in ConnectCommands. It enables
// the ribbon, resets the session, and then either sets the session user without asking or shows
// the login window.
void TfrmMain::btnOpenLoginClick()
{
    dxRibbon1->setEnabled(true);
    UpdateCaption();
    if (!lblLogedInUser) {
        lblLogedInUser = new QLabel(this);
        lblLogedInUser->setObjectName(QStringLiteral("lblLogedInUser"));
        lblLogedInUser->hide();
    }
    // Emptied before any early return, so the name of the previous company's user does not stay on
    // screen.
    lblLogedInUser->clear();
    if (!frmUserLogin || !Data)
        return;
    // A company was opened: its session starts with nobody.
    frmUserLogin->ForgetSessionUser();
    // The user list is opened after the old session user has been dropped and before the login
    // decision and the preselection, which come next.
    frmUserLogin->OpenUsers();
    TDatabase& db = *Data->database;
    const TLoginDecision decision = DecideLogin(db);
    // When no login is asked for, the session user is set directly and the label stays empty. The
    // users command is made visible only if the decision says so.
    if (!decision.AskLogin) {
        frmUserLogin->SetSessionUser();
        if (decision.ShowUsersCommand)
            if (TRibbonCommand* users = Command(QStringLiteral("UserManagment")))
                users->SetVisible(true);
        return;
    }
    // The login window may already be on screen from an earlier call. Showing it modally again
    // would nest a second loop, so this call leaves it to the first.
    if (frmUserLogin->Visible())
        return;
    const QVariant last =
        db.ExecuteScalar(QStringLiteral("SELECT USERNAME FROM USERS WHERE ID = ?"), {LastLoggedInUser(db)});
    // The value is invalid when no user has the remembered ID, for example after that user was
    // deleted. The window then opens without a preselected user.
    if (last.isValid())
        frmUserLogin->SelectUser(last.toString());
    frmUserLogin->ShowModal();
    ShowLoggedInUser();
}

void TfrmMain::ShowLoggedInUser()
{
    if (!frmUserLogin || !Data)
        return;
    if (!lblLogedInUser) {
        lblLogedInUser = new QLabel(this);
        lblLogedInUser->setObjectName(QStringLiteral("lblLogedInUser"));
    }
    const QString userName = frmUserLogin->UserValue(QStringLiteral("USERNAME"));
    lblLogedInUser->setText(userName);
    // The label must take its new size before it is moved, because its width decides the position.
    // With a main window 1200 by 800 and a label 80 wide, it lands at x = 1200 - 80 - 20 = 1100
    // and y = 800 - 60 = 740.
    lblLogedInUser->adjustSize();
    lblLogedInUser->move(width() - lblLogedInUser->width() - 20, height() - 60);
    lblLogedInUser->show();
    try {
        MarkLastLoggedInUser(*Data->database, frmUserLogin->UserValue(QStringLiteral("ID")).toInt());
    } catch (const Exception& e) {
        // Only the next login's preselection is lost; the user stays logged in.
        qWarning().noquote() << "Marking the last logged-in user failed:" << e.Message();
    }
}

namespace {

// The guarded pointers turn null when their window is destroyed, so a closed window needs no
// unregistering. The slots run from 0 to 8.
QPointer<QWidget> WindowHandles[9];

// Places a window on top of the others (or back among them) without activating it, keeping its
// position and size. Errors of placing are ignored: the z-order is a courtesy.
void PlaceOnTop(QWidget* window, bool onTop)
{
    // A hidden window must be left out, because the show() below would make it appear.
    if (!window || !window->isVisible())
        return;
    // Changing a window flag makes Qt hide the window and may move it. That is why the geometry is
    // saved and set again, and why show() must follow; the attribute keeps that show from taking
    // the focus.
    const QRect geometry = window->geometry();
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    window->setWindowFlag(Qt::WindowStaysOnBottomHint, false);
    window->setGeometry(geometry);
    window->show();
    // Dropping the stay-on-top flag alone could leave the window above the others, so it is also
    // sent to the back.
    if (!onTop)
        window->lower();
}

} // namespace

void TfrmMain::RegisterWindowHandle(int slot, QWidget* window)
{
    // A slot outside 0 to 8 is ignored. Registering a taken slot replaces its window, and passing
    // null empties it.
    if (slot >= 0 && slot < int(std::size(WindowHandles)))
        WindowHandles[slot] = window;
}

void TfrmMain::ApplicationEvents1Activate()
{
    if (!Data || Data->lblAreAllFormsCreated != QLatin1String("True"))
        return;
    for (const QPointer<QWidget>& window : WindowHandles)
        PlaceOnTop(window, true);
    // Message and dialog windows are raised after the registered ones, otherwise those would now
    // cover a message that waits for an answer.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("frmMsg") ||
            window->objectName() == QLatin1String("frmDialog"))
            window->raise();
}

// Takes the registered windows back out of the top layer when the user switches to another
// application, so they do not float above its windows.
void TfrmMain::ApplicationEvents1Deactivate()
{
    if (!Data || Data->lblAreAllFormsCreated != QLatin1String("True"))
        return;
    for (const QPointer<QWidget>& window : WindowHandles)
        PlaceOnTop(window, false);
}

// Pairs command names with icon names. ConnectCommands looks each command up and skips those the
// ribbon lacks, so a surplus row does no harm.
const QList<TCommandIcon>& CommandIcons()
{
    static const QList<TCommandIcon> icons = {
        {"menChange", "system-file-manager"},
        {"Vrskenda1", "view-refresh"},
        {"Seadistused1", "preferences-system"},
        {"UserManagment", "system-users"},
        {"Riigid1", "preferences-desktop-locale"},
        {"Valuutad1", "accessories-calculator"},
        {"Majandusaastad1", "x-office-calendar"},
        {"menArchive", "package-x-generic"},
        {"menBackup", "document-save"},
        {"menRestore", "document-revert"},
        {"Andmetekorrastamine1", "tools-check-spelling"},
        {"Akendealgseadistusetaastamine1", "preferences-desktop-theme"},
        {"menExit", "application-exit"},
        {"menInvoices", "x-office-document"},
        {"menBank", "network-server"},
        {"menCash", "accessories-calculator"},
        {"menBills", "x-office-document-template"},
        {"menBatches", "x-office-spreadsheet"},
        {"menDeclaration", "accessories-text-editor"},
        {"menInventory", "package-x-generic"},
        {"Amortisatsiooniarvestus1", "computer"},
        {"menHelp", "help-browser"},
        {"menGeneralHelp", "help-contents"},
        {"menHelpProgram", "help-about"},
        {"VersiooniUuendamine", "software-update-available"},
        {"menClients", "x-office-address-book"},
        {"menPurveyors", "x-office-address-book"},
        {"menChart", "x-office-spreadsheet"},
        {"menSettings", "preferences-system"},
    };
    return icons;
}

// Collects one picture per size, from the first folder that has it: an icon found in both legacy
// and apps at 24x24 is taken from legacy. Qt then picks the best size when drawing. If no file is
// found the icon stays null, and ConnectCommands keeps such a button text-only.
QIcon ThemeIcon(const QString& iconName)
{
    // Read from the theme's folders, not through the desktop's current theme: the pictures then
    // look the same on every desktop and under the tests' offscreen platform.
    static const QString root = QStringLiteral("/usr/share/icons/Adwaita/");
    QIcon icon;
    for (const char* size : {"16x16", "24x24", "32x32", "48x48", "64x64"})
        for (const char* context : {"legacy", "places", "mimetypes", "devices", "apps"}) {
            const QString file = root + QLatin1String(size) + QLatin1Char('/') + QLatin1String(context) +
                                 QLatin1Char('/') + iconName + QStringLiteral(".png");
            if (QFileInfo::exists(file)) {
                icon.addFile(file);
                // Leaves the folder loop only; the search goes on with the next size.
                break;
            }
        }
    return icon;
}
