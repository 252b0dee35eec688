/*
 * Runs the main window's ribbon commands against a company database and checks what they open,
 * refuse or say. The fixture fills the registers, registers window factories and document editors
 * that log how they are used, builds the main window and logs a user in. A test then changes rows
 * or rights through the program's own connection, queues answers for the messages it expects,
 * triggers a command and compares the logs. Factories and editors sit in registries that outlast a
 * test, so tear-down withdraws them. Later tests cover wheel input, window stacking, ribbon
 * pictures, a web address and rows written over a second connection.
 */
#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/os/uProcess.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uRibbon.h"
#include "platform/ui/uUi.h"
#include "tMainFixture.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// A long-lived editor that records what the main window asks of it.
class TFakeEditor : public TDocumentEditor {
public:
    // Set by a test to play an editor in the middle of a document. No method of the fake changes
    // it, so it stays set until the test ends.
    bool IsBusy = false;
    bool IsMinimized = false;
    bool Shown = false;
    bool Visible = false;
    // The main window can change this through SetPaymentKind, and that leaves no entry in Calls.
    int Kind = 0;
    // Holds the actions in the order they arrive. The questions Busy, Minimized, AnyVisible and
    // PaymentKind are not logged, so a test can compare the whole list without caring how often
    // the main window asks.
    QStringList Calls;
    QList<int> Batches; // the batches Locate finds
    bool Busy() const override { return IsBusy; }
    void Show() override
    {
        // Nothing sets this back to false, so one unwanted opening keeps showing in later checks
        // even after Calls is cleared. It is separate from Visible, which a test sets by hand.
        Shown = true;
        Calls << QStringLiteral("show");
    }
    bool Minimized() const override { return IsMinimized; }
    void Restore() override
    {
        // Clears the state as well as logging, so a later Minimized answers false and a second
        // opening would not be restored again.
        IsMinimized = false;
        Calls << QStringLiteral("restore");
    }
    void BringToFront() override { Calls << QStringLiteral("front"); }
    void ClearListFilter() override { Calls << QStringLiteral("filter off"); }
    bool Locate(int batchId) override
    {
        // Logged before the answer is worked out, so a failed lookup leaves a trace too. An empty
        // Calls therefore proves that the editor was not even asked for the batch.
        Calls << QStringLiteral("locate %1").arg(batchId);
        return Batches.contains(batchId);
    }
    void Refresh() override { Calls << QStringLiteral("refresh"); }
    void SetPrevNext() override { Calls << QStringLiteral("prev/next"); }
    bool AnyVisible() const override { return Visible; }
    void ShowNewOnly() override { Calls << QStringLiteral("new only"); }
    int PaymentKind() const override { return Kind; }
    void SetPaymentKind(int kind) override { Kind = kind; }
};

// Read one character at a time up to the closing zero. Each letter is both the key into Editors
// and the letter the editor is registered under, so set-up and tear-down must walk the same
// string.
const char* const Letters = "MOLVCBPD";
// Set-up registers a factory for each of these names and tear-down removes the same ones. A window
// left out of this list would not be logged in Created.
const char* const FakeTargets[] = {"frmArticles", "frmCustomers",     "frmVendors",
                                   "frmBanks",    "frmCash",          "frmFAssets",
                                   "frmDefault",  "frmAccountsTable", "frmCountries"};

// The main window over a company with every register filled, the user Mari logged in, fake
// windows for the registers and fake editors for the documents.
class MainCommandsTest : public TMainWindowFixture {
protected:
    // The order matters: the base fixture supplies Company, the rows and factories are in place
    // before the main window is built, and the login comes last because it takes the main window's
    // ribbon.
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        TDatabase& db = Company->Db();
        SetUserSetting(db, QStringLiteral("default-accounts-1"), QStringLiteral("1"));
        // The contact gets RELATIONTYPE 2, which counts as customer and as vendor. The cases below
        // turn it into 1 to be left without customers and into 0 to be left without vendors.
        db.ExecuteScript(
            QStringLiteral("INSERT INTO CONTACTS (Company, RELATIONTYPE) VALUES ('Kask OÜ', 2);"
                           "INSERT INTO ARTICLES (CODE, NAME, ACTIVEIN, TYPEID) VALUES ('K', 'Stock', 2, 1);"
                           "INSERT INTO BANK (BANKNAME) VALUES ('Pank');"
                           "INSERT INTO CASH (NAME, CASHTYPE) VALUES ('Kassa', 1);"
                           "INSERT INTO FASSETS (CODE) VALUES ('A1');"
                           "INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0);"));
        for (const char* target : FakeTargets)
            RegisterWindowFactory(QLatin1String(target), [this, target](TfrmMain& owner, int mode) {
                // Logs the target and its mode in one string, so opening frmCash in mode 1 is
                // found in Created as "frmCash 1".
                Created << QStringLiteral("%1 %2").arg(QLatin1String(target)).arg(mode);
                // The main window becomes the owner, which is what lets FindOwnedForm find the
                // fake afterwards.
                return new TForm(&owner, QLatin1String(target));
            });
        for (const char* letter = Letters; *letter; ++letter)
            RegisterDocumentEditor(*letter, &Editors[*letter]);
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        Login = std::make_unique<TfrmUserLogin>();
        Login->Ribbon = Main->dxRibbon1;
        Login->OpenUsers();
        // A fatal failure during set-up makes GoogleTest skip the test body, so no test runs
        // without a logged-in user.
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
    }
    void TearDown() override
    {
        // An empty factory withdraws the registration. The registered lambdas hold this fixture's
        // address and the registered editors are its members, so neither may stay behind when the
        // fixture is destroyed.
        for (const char* target : FakeTargets)
            RegisterWindowFactory(QLatin1String(target), {});
        for (const char* letter = Letters; *letter; ++letter)
            RegisterDocumentEditor(*letter, nullptr);
        // The login holds a pointer to the main window's ribbon, so it goes before the base
        // fixture takes its own objects down.
        Login.reset();
        TMainWindowFixture::TearDown();
    }
    // The connection the program itself works on. Changes made here inside an open transaction are
    // therefore visible to the commands under test before anything is committed.
    TDatabase& Db() { return *Data->database; }
    // Writes '-' into each named rights column, then rereads the users and selects Mari again,
    // because the rights in force are those taken over at selection. With an empty list it is just
    // a fresh login. The assertion inside ends this helper, not the calling test.
    void Deny(const QStringList& fields)
    {
        for (const QString& field : fields)
            Db().Execute(QStringLiteral("UPDATE USERS SET %1 = '-' WHERE USERNAME = 'Mari'").arg(field));
        Login->tblUsers->Refresh();
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
    }
    // The second argument names the drop-down menu the command is chosen from, for commands whose
    // result depends on it. An empty one stands for a click on the command itself.
    void Click(const char* command, const char* via = "")
    {
        Main->Command(QLatin1String(command))->Click(QLatin1String(via));
    }
    // SQLite counts the rows inserted, updated and deleted since the connection was opened and
    // does not lower the count on a rollback. Two equal readings therefore mean that nothing was
    // written in between, not even something undone later.
    int Changes() { return Db().ExecuteScalar(QStringLiteral("SELECT total_changes()")).toInt(); }

    QHash<char, TFakeEditor> Editors;
    QStringList Created;
    std::unique_ptr<TfrmUserLogin> Login;
};

// Each case empties one register or switches one setting off inside a transaction, clicks the
// command and undoes everything, so the cases do not depend on each other's data.
TEST_F(MainCommandsTest, EachRefusalShowsItsTextRunsTheFollowUpOnlyWithTheRightAndOpensNothing)
{
    struct TCase {
        const char* Label;
        const char* Command;
        const char* Setup;
        QStringList Denied;
        const char* Text;
        // Null when the user lacks the right to fill the register. The message is then all that
        // happens and Created must stay empty.
        const char* FollowUp; // the window the follow-up creates
        char Editor;
    };
    // The setup statements spare the row with number 1 in ARTICLES, CONTACTS and BANK. The
    // expected messages show that this row alone does not count as an item, a partner or a bank
    // account.
    const TCase cases[] = {
        {"no default accounts",
         "menInvoices",
         "UPDATE USERSETTINGS SET VALUE = '0' WHERE NAME = 'default-accounts-1'",
         {},
         "Please set all required accounts in Settings - Default Account Settings to continue",
         "frmDefault 0",
         'M'},
        {"no items",
         "menInvoices",
         "DELETE FROM ARTICLES WHERE ID > 1",
         {},
         "No active invoice items or services found in the database. Can not continue",
         "frmArticles 0",
         'M'},
        {"no items, no right",
         "menInvoices",
         "DELETE FROM ARTICLES WHERE ID > 1",
         {"ITEMSANDSERVICES"},
         "No active invoice items or services found in the database. You have also no permission to change "
         "or add "
         "items. Can not continue",
         nullptr,
         'M'},
        {"no customers",
         "menInvoicesOpen",
         "UPDATE CONTACTS SET RELATIONTYPE = 1 WHERE AUTOINC > 1",
         {},
         "No customers found in the database. Can not continue",
         "frmCustomers 0",
         'M'},
        {"no customers, no right",
         "menInvoices",
         "UPDATE CONTACTS SET RELATIONTYPE = 1 WHERE AUTOINC > 1",
         {"CUSTOMERS"},
         "No customers found in the database and you have no permissions to add or edit them",
         nullptr,
         'M'},
        {"no vendors",
         "menBills",
         "UPDATE CONTACTS SET RELATIONTYPE = 0 WHERE AUTOINC > 1",
         {},
         "No vendors found in the database. Can not continue",
         "frmVendors 0",
         'O'},
        {"no bank accounts",
         "menBank",
         "DELETE FROM BANK WHERE ID > 1",
         {},
         "No bank accounts found. Can not continue",
         "frmBanks 0",
         'B'},
        {"no partners, no rights",
         "menBankPayments",
         "DELETE FROM CONTACTS WHERE AUTOINC > 1",
         {"CUSTOMERS", "VENDORS"},
         "No customers and vendors found in the database. Also, you dont have permissions to add or change "
         "them",
         nullptr,
         'B'},
        {"no payment types",
         "menCash",
         "DELETE FROM CASH WHERE CASHTYPE = 1",
         {},
         "No payment types found. Can not continue",
         "frmCash 1",
         'C'},
        {"no payment types, no right",
         "menCashPayments",
         "DELETE FROM CASH WHERE CASHTYPE = 1",
         {"PAYMENTTYPES"},
         "No payment types found. Also, you dont have permissions to add or change them",
         nullptr,
         'C'},
        {"no stock items",
         "menInventory",
         "DELETE FROM ARTICLES WHERE ID > 1",
         {},
         "No active inventory items or services found in the database. Can not continue",
         "frmArticles 0",
         'L'},
        {"no fixed assets",
         "Amortisatsiooniarvestus1",
         "DELETE FROM FASSETS",
         {},
         "You have no fixed assets to depreciate",
         "frmFAssets 0",
         'V'},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // Opened on the program's connection before the setup statement, so it covers the changed
        // register and the denied rights alike.
        TTransaction scratch(Db());
        Db().Execute(QLatin1String(c.Setup));
        // Also called with an empty list, so each case starts from a new login made after its
        // setup.
        Deny(c.Denied);
        TModalHub::Reset();
        Created.clear();
        // Read after the setup and the denial, which write rows themselves. Taken earlier, the
        // comparison below would count those writes as the command's.
        const int changes = Changes();
        // The refusal is a modal message and needs its answer queued before the click. The default
        // accounts case needs a second one, because its follow-up window is modal too.
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        if (c.FollowUp && QLatin1String(c.FollowUp) == QLatin1String("frmDefault 0"))
            TModalHub::QueueAnswer(TModalAnswer::Ok()); // the default accounts dialog is modal
        Click(c.Command);
        // The message, then the follow-up's window (a modal one is recorded too).
        EXPECT_EQ(TModalHub::ShownTexts().value(0).toStdString(), c.Text);
        // Compares the whole list, so a second window would fail it as well. For "no payment
        // types" it must be exactly "frmCash 1", while the same case without the right expects an
        // empty list.
        EXPECT_EQ(Created, c.FollowUp ? QStringList{QLatin1String(c.FollowUp)} : QStringList{});
        EXPECT_FALSE(Editors[c.Editor].Shown);
        EXPECT_EQ(Changes(), changes);
        scratch.Rollback();
        // The rollback changes the rows under the open users table. Rereading it afterwards brings
        // the rights the case took away back into view.
        Login->tblUsers->Refresh();
        for (QObject* window : Main->children())
            if (auto* form = qobject_cast<TForm*>(window); form && form != Login.get())
                delete form;
    }
    // A refused invoices command leaves the flag set; a shown invoice window clears it.
    EXPECT_TRUE(Main->OpeningInvoiceWindow);
    // With the last case rolled back the registers are filled again, so the command refused above
    // now passes the same checks and reaches its editor.
    Click("menInvoices");
    EXPECT_TRUE(Editors['M'].Shown);
    // Invoices and bills share this flag. The sales command turns it on and the purchase command
    // below must turn it off again.
    EXPECT_TRUE(Data->InvoiceMode);
    EXPECT_FALSE(Main->OpeningInvoiceWindow);
    Click("menBills");
    EXPECT_FALSE(Data->InvoiceMode);
}

// The register a refusal's message sends the user to comes in front of the main window, which had
// the focus, and takes it.
TEST_F(MainCommandsTest, TheRegisterAMessageOpensIsTheActiveWindow)
{
    Main->Show();
    Main->activateWindow();
    // Activation arrives as an event, so the queue is worked off before the active window is read.
    ProcessMessages();
    // Without this starting point the last check would prove little, since it could not tell that
    // the focus moved away from the main window.
    ASSERT_EQ(QApplication::activeWindow(), Main.get());
    TTransaction scratch(Db());
    Db().Execute(QStringLiteral("UPDATE CONTACTS SET RELATIONTYPE = 1 WHERE AUTOINC > 1"));
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    Click("menInvoicesOpen");
    ProcessMessages();
    ASSERT_EQ(Created, QStringList{"frmCustomers 0"});
    EXPECT_EQ(QApplication::activeWindow(), Main->FindOwnedForm(QStringLiteral("frmCustomers")));
    scratch.Rollback();
}

// Both commands reuse their open window, so Created stays at two entries after four clicks. They
// differ in what they do to a minimized one: the accounts table comes back to normal, the
// countries window stays minimized.
TEST_F(MainCommandsTest, ASecondClickRaisesTheOpenWindowAndNormalFrontRowsRestoreIt)
{
    Click("menChart");
    Click("Riigid1");
    ASSERT_EQ(Created, (QStringList{"frmAccountsTable 0", "frmCountries 0"}));
    for (const char* name : {"frmAccountsTable", "frmCountries"})
        Main->FindOwnedForm(QLatin1String(name))->SetWindowState(TWindowState::wsMinimized);
    Click("menChart");
    Click("Riigid1");
    EXPECT_EQ(Created.size(), 2);
    EXPECT_EQ(Main->FindOwnedForm(QStringLiteral("frmAccountsTable"))->WindowState(), TWindowState::wsNormal);
    EXPECT_EQ(Main->FindOwnedForm(QStringLiteral("frmCountries"))->WindowState(), TWindowState::wsMinimized);

    // Closed (freed), the next command makes a new one.
    delete Main->FindOwnedForm(QStringLiteral("frmAccountsTable"));
    // With the old window deleted there is nothing to raise, so the factory runs a third time.
    Click("menChart");
    EXPECT_EQ(Created.size(), 3);
}

TEST_F(MainCommandsTest, PaymentTypesModeByDropDownAndRefusedWhileACashPaymentIsEdited)
{
    // The menu the command is chosen from decides the mode handed to the window. Chosen from
    // popBank, for instance, it must log "frmCash 4".
    const std::pair<const char*, int> drops[] = {
        {"popCash", 1}, {"popSales", 2}, {"popPurchases", 3}, {"popBank", 4}};
    for (const auto& [menu, mode] : drops) {
        Click("menPaymentTypes", menu);
        EXPECT_EQ(Created.last(), QStringLiteral("frmCash %1").arg(mode)) << menu;
        // The window must go before the next round. Otherwise the next click would find it open
        // and the factory would not be asked with the new mode.
        delete Main->FindOwnedForm(QStringLiteral("frmCash"));
    }
    // The fake now plays a cash window that is open and in edit. With Kind still 0 the refusal
    // speaks of cash payments, and with Kind 2 it speaks of equalizations.
    Editors['C'].Visible = true;
    Editors['C'].IsBusy = true;
    Created.clear();
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    Click("menPaymentTypes", "popCash");
    Editors['C'].Kind = 2;
    Click("menPaymentTypes", "popCash");
    EXPECT_EQ(TModalHub::ShownTexts(),
              (QStringList{"Please close cash payment windows", "Please close equalization windows"}));
    EXPECT_TRUE(Created.isEmpty());
}

TEST_F(MainCommandsTest, ItemsAndVendorCommandsSetTheModesTheirWindowsRead)
{
    // The value before any items command has run. The purchases command then sets 1 and the
    // inventory command sets 2.
    EXPECT_EQ(Main->ItemsViewMode, 100);
    Click("menArticlesPurchases");
    EXPECT_EQ(Main->ItemsViewMode, 1);
    Click("menArticlesInventory");
    EXPECT_EQ(Main->ItemsViewMode, 2);
    Click("menTaxAccounts");
    // This command and the next open the same vendors window, and only this flag tells them apart.
    // The second command has to clear it, or the window would stay in tax mode.
    EXPECT_TRUE(Main->TaxAccountsMode);
    Click("menPurveyors");
    EXPECT_FALSE(Main->TaxAccountsMode);
    // Four clicks make two windows: the second command of each pair finds the window of the first
    // already open.
    EXPECT_EQ(Created, (QStringList{"frmArticles 0", "frmVendors 0"}));
}

TEST_F(MainCommandsTest, UnwiredCommandsAreDisabledUntilTheirWindowRegisters)
{
    // The report's own window is taken away for the case and given back after it.
    const TWindowFactory registered = WindowFactory(QStringLiteral("frmFAssetsReport"));
    RegisterWindowFactory(QStringLiteral("frmFAssetsReport"), {});
    // Without a factory the command reports itself disabled, and running its handler by name does
    // nothing and returns false.
    EXPECT_FALSE(Main->Command(QStringLiteral("menFAssetsReport"))->Enabled());
    EXPECT_FALSE(Main->RunCommand(QStringLiteral("menFAssetsReportClick")));
    RegisterWindowFactory(QStringLiteral("frmFAssetsReport"), [](TfrmMain& owner, int) {
        return new TForm(&owner, QStringLiteral("frmFAssetsReport"));
    });
    EXPECT_TRUE(Main->Command(QStringLiteral("menFAssetsReport"))->Enabled());
    EXPECT_TRUE(Main->RunCommand(QStringLiteral("menFAssetsReportClick")));
    EXPECT_NE(Main->FindOwnedForm(QStringLiteral("frmFAssetsReport")), nullptr);
    RegisterWindowFactory(QStringLiteral("frmFAssetsReport"), {});
    EXPECT_FALSE(Main->Command(QStringLiteral("menFAssetsReport"))->Enabled());
    // A command the rights (or "norights") turned off stays off when its window registers later.
    Main->Command(QStringLiteral("menFAssetsReport"))->SetEnabled(false);
    RegisterWindowFactory(QStringLiteral("frmFAssetsReport"), [](TfrmMain& owner, int) {
        return new TForm(&owner, QStringLiteral("frmFAssetsReport"));
    });
    EXPECT_FALSE(Main->Command(QStringLiteral("menFAssetsReport"))->Enabled());
    // Enabled needs both the switch and a registered window. The window has been registered since
    // the step before, so turning the switch on is now enough.
    Main->Command(QStringLiteral("menFAssetsReport"))->SetEnabled(true);
    EXPECT_TRUE(Main->Command(QStringLiteral("menFAssetsReport"))->Enabled());
    // The registry is shared by the whole test program, so the factory found at the start has to
    // go back for the tests that follow.
    RegisterWindowFactory(QStringLiteral("frmFAssetsReport"), registered);
    // Every table command names a ribbon command that exists (or is run by code only).
    for (const TCommandState& state : CommandStates())
        for (const QString& name : state.Commands)
            EXPECT_NE(Main->Command(name), nullptr) << name.toStdString();
}

TEST_F(MainCommandsTest, DeclarationCommandsPassTheirTag)
{
    // As designed the command carries the number 1, and the click hands it on as text together
    // with the declaration's name.
    Click("menDeclaration");
    EXPECT_EQ(SelectedDeclarationId, QStringLiteral("1"));
    EXPECT_EQ(SelectedDeclarationName, QStringLiteral("Käibedeklaratsioon"));
    // One definition: the "Taxes" button runs the per-definition handler with the definition's id.
    TRibbonCommand* taxes = Main->Command(QStringLiteral("menDeclaration"));
    SetTag(taxes, 7);
    // Replaces the designed handler, so the id now comes from the tag set above. Tag 7 must arrive
    // as "7".
    taxes->OnClick = [this](TRibbonCommand* sender) { Main->TaxButtonOnClick(sender); };
    taxes->Click();
    EXPECT_EQ(SelectedDeclarationId, QStringLiteral("7"));
    EXPECT_TRUE(Editors['D'].Calls.contains(QStringLiteral("front")));
}

TEST_F(MainCommandsTest, UserReportEntriesFollowPositionsAndStaleOnesHideOnClick)
{
    // Four reports on the positions 1, 2, 2 and 5 give three entries: B and C share one, and D
    // takes entry 3 because gaps between positions are not kept.
    Db().Execute(
        QStringLiteral("INSERT INTO USER_REPORTS (NAME, POSITION) VALUES ('A', 1), ('B', 2), ('C', 2), "
                       "('D', 5)"));
    QStringList opened;
    // Takes the place of the real opening and notes the name. The list is captured by reference,
    // so it has to outlive the clicks below.
    Main->OpenUserReport = [&opened](const QString& name) { opened << name; };
    auto entry = [this](int k) { return Main->Command(QStringLiteral("btnUserReport%1").arg(k)); };
    Main->dxRibbon1->FindMenu(QStringLiteral("popGL"))->Popup();
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(entry(k)->Visible(), k <= 3) << k;
    EXPECT_EQ(entry(3)->Caption(), QStringLiteral("D"));

    Db().Execute(QStringLiteral("DELETE FROM USER_REPORTS WHERE NAME = 'D'"));
    // Opening the menu again does not remove the entry of the deleted report. Only the click on it
    // finds the report gone and hides the entry.
    Main->dxRibbon1->FindMenu(QStringLiteral("popGL"))->Popup();
    EXPECT_TRUE(entry(3)->Visible());
    EXPECT_EQ(entry(3)->Caption(), QStringLiteral("D"));
    entry(3)->Click();
    EXPECT_FALSE(entry(3)->Visible());
    entry(1)->Click();
    // Just A was opened, so the click on the stale entry opened nothing.
    EXPECT_EQ(opened, QStringList{"A"});
}

TEST_F(MainCommandsTest, OpeningByBatchChecksInTheLettersOrderAndTellsAMissingBatch)
{
    Db().Execute(QStringLiteral("INSERT INTO BATCHES (ID, MODULEID) VALUES (40, 'P'), (41, 'B'), (42, 'C')"));
    // The editor finds only batch 40. It also starts minimized, which is why "restore" appears in
    // the expected calls.
    Editors['P'].Batches = {40};
    Editors['P'].IsMinimized = true;
    Main->OpenDocumentById(QStringLiteral("P"), 40);
    // The order is part of the check: the filter goes off first, the window is shown and raised,
    // and only then is the batch looked up and the view refreshed.
    EXPECT_EQ(Editors['P'].Calls,
              (QStringList{"filter off", "show", "restore", "front", "locate 40", "prev/next", "refresh"}));
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());

    // A batch of another kind is reported, not shown as whatever the editor was on.
    Editors['P'].Calls.clear();
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    // Batch 41 belongs to letter B. The kind is compared before the editor is touched, so the call
    // list stays empty and not even a lookup is logged.
    Main->OpenDocumentById(QStringLiteral("P"), 41);
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{"The document of journal batch 41 was not found"});
    EXPECT_TRUE(Editors['P'].Calls.isEmpty());

    // Busy and without the right: the bank tells the right, the cash the busy editor (and raises it).
    Deny({"BANKJOURNALSV", "CASHJOURNALSV"});
    TModalHub::Reset();
    // Both editors are busy and both rights are denied, so the text that appears tells which check
    // comes first for each letter.
    Editors['B'].IsBusy = Editors['C'].IsBusy = true;
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    Main->OpenDocumentById(QStringLiteral("B"), 41);
    Main->OpenDocumentById(QStringLiteral("C"), 42);
    EXPECT_EQ(
        TModalHub::ShownTexts(),
        (QStringList{"Your user account has no rights to access bank payments",
                     "To open the document, please finish the current document you are editing or adding "
                     "right now"}));
    EXPECT_TRUE(Editors['B'].Calls.isEmpty());
    EXPECT_EQ(Editors['C'].Calls, QStringList{"front"});

    TModalHub::Reset();
    // A letter no document has and an empty letter are passed over without a message or an error.
    Main->OpenDocumentById(QStringLiteral("X"), 40);
    Main->OpenDocumentById(QString(), 40);
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
}

TEST_F(MainCommandsTest, OneAdministratorWithoutPasswordIsNotAskedAndSeesTheUsersCommand)
{
    // Leaves exactly one user, so there is no user to choose between when the login starts.
    Db().Execute(QStringLiteral("DELETE FROM USERS"));
    Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN, PASSWORD) VALUES ('Admin', 1, '')"));
    Login->tblUsers->Refresh();
    Main->btnOpenLoginClick();
    EXPECT_TRUE(TModalHub::Shown().isEmpty());
    EXPECT_TRUE(Main->Command(QStringLiteral("UserManagment"))->Visible());

    // A single user with a password is asked for it, and the login marks the user by ID.
    Db().Execute(QStringLiteral("UPDATE USERS SET PASSWORD = 'x', ISADMIN = 0"));
    Login->tblUsers->Refresh();
    // The login dialog is modal. The queued callback ends it with mrOk as if it had been
    // confirmed.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm&) { return int(mrOk); }));
    Main->btnOpenLoginClick();
    ASSERT_EQ(TModalHub::Shown().size(), 1);
    EXPECT_EQ(TModalHub::Shown().first().FormName, QStringLiteral("frmUserLogin"));
    EXPECT_EQ(Main->lblLogedInUser->text(), QStringLiteral("Admin"));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT JUSTFORHELP FROM USERS")).toString(),
              QStringLiteral("1"));
}

} // namespace

namespace {

// Records the keys a widget receives.
class TKeyRecorder : public QObject {
public:
    QList<int> Released;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Key presses are left out on purpose, because the wheel is expected to turn up as a
        // release alone.
        if (event->type() == QEvent::KeyRelease)
            Released << static_cast<QKeyEvent*>(event)->key();
        // Returning false passes the event on, so recording does not change what the widget does
        // with it.
        return false;
    }
};

// Delivers the event at once, without the queue. In Qt a vertical delta of 120 is one notch of the
// wheel away from the user and -120 is one notch back.
bool SendWheel(QWidget* target, int delta)
{
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    return !QApplication::sendEvent(target, &wheel) || wheel.isAccepted();
}

} // namespace

TEST_F(MainCommandsTest, TheWheelOverAClosedEditorLookupBecomesAnArrowKeyRelease)
{
    // The wheel is translated only when this text says that start-up has finished, which the end
    // of the test checks by clearing it.
    Data->lblAreAllFormsCreated = QStringLiteral("True");
    TForm invoice(nullptr, QStringLiteral("frmInvoice"));
    auto* currency = new TDBLookupBox(&invoice, QStringLiteral("lstCurrency"));
    auto* other = new TDBLookupBox(&invoice, QStringLiteral("lstOther"));
    invoice.Show();
    TKeyRecorder keys;
    for (QWidget* box : {static_cast<QWidget*>(currency), static_cast<QWidget*>(other)}) {
        box->setFocusPolicy(Qt::StrongFocus);
        box->installEventFilter(&keys);
    }
    currency->setFocus();
    QApplication::setActiveWindow(&invoice);
    ASSERT_TRUE(currency->hasFocus() || currency->isAncestorOf(QApplication::focusWidget()));
    // The focus may sit on a child inside the lookup, so the recorder listens there too. If it is
    // the lookup itself, Qt moves the filter instead of adding it twice, and no key is counted
    // double.
    QApplication::focusWidget()->installEventFilter(&keys);
    SendWheel(currency, 120);
    SendWheel(currency, -120);
    // The notch up gives the Up key and the notch down gives the Down key, in the order they were
    // sent.
    EXPECT_EQ(keys.Released, (QList<int>{Qt::Key_Up, Qt::Key_Down}));

    // Another lookup, or before start-up has finished, the wheel is left alone.
    keys.Released.clear();
    other->setFocus();
    QApplication::focusWidget()->installEventFilter(&keys);
    SendWheel(other, 120);
    currency->setFocus();
    Data->lblAreAllFormsCreated.clear();
    SendWheel(currency, 120);
    EXPECT_TRUE(keys.Released.isEmpty());
}

TEST_F(MainCommandsTest, RegisteredWindowsGoOnTopWhenTheProgramIsActivated)
{
    Data->lblAreAllFormsCreated = QStringLiteral("True");
    auto split = std::make_unique<TForm>(nullptr, QStringLiteral("frmProjects"));
    split->Show();
    Main->RegisterWindowHandle(3, split.get());
    // Qt rebuilds a top-level window when its flags change, which can move it, so the place is
    // remembered for comparison.
    const QRect place = split->geometry();
    Main->ApplicationEvents1Activate();
    EXPECT_TRUE(split->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(split->geometry(), place);
    Main->ApplicationEvents1Deactivate();
    EXPECT_FALSE(split->windowFlags() & Qt::WindowStaysOnTopHint);
    // A window that went away leaves its slot empty.
    split.reset();
    // The slot was filled with a window that no longer exists. Activation has to get past it
    // without touching the freed form.
    Main->ApplicationEvents1Activate();
    Main->RegisterWindowHandle(3, nullptr);
}

TEST_F(MainCommandsTest, TheRibbonShowsThemePicturesAndThePictureOfTheWindowIsKept)
{
    for (const TCommandIcon& row : CommandIcons()) {
        TRibbonCommand* command = Main->Command(QLatin1String(row.Command));
        ASSERT_NE(command, nullptr) << row.Command;
        EXPECT_FALSE(command->Icon().isNull()) << row.Command << " " << row.Icon;
    }
    // A fixed size keeps the saved picture the same shape from run to run.
    Main->resize(1100, 260);
    Main->Show();
    ProcessMessages();
    const QString artifacts = QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts");
    QDir().mkpath(artifacts);
    EXPECT_TRUE(Main->grab().save(artifacts + QStringLiteral("/main-window.png")));
}

TEST_F(MainCommandsTest, TheCommunityAddressOpensOnlyAsAWebAddress)
{
    // Records the addresses the program asks the desktop to open, so it has to exist before the
    // first click.
    TDesktopOpenRecorder opened;
    // The shipped tables set no address: the page is said not to be set up, and nothing opens.
    TModalHub::Reset();
    TModalHub::QueueAnswer(mrOk);
    Click("menZolbekInFacebook");
    EXPECT_TRUE(opened.Targets().isEmpty());
    EXPECT_TRUE(TModalHub::ShownTexts().contains(
        QStringLiteral("The community page is not set up in this installation")));

    // As an installation sets it in its language table.
    TDatabase* languages = Data->tblLanguage->Database();
    languages->Execute(QStringLiteral(
        "UPDATE LANGUAGE SET Translated = 'https://community.test' WHERE Original = 'URL_FACEBOOK'"));
    // The translation is read through an open table, so the row changed by the statement above has
    // to be reread before the click.
    Data->tblLanguage->Refresh();
    Click("menZolbekInFacebook");
    ASSERT_EQ(opened.Targets().size(), 1);
    EXPECT_EQ(opened.Targets().first(), QStringLiteral("https://community.test"));

    // A language table edited to point elsewhere opens nothing: no web address is none set.
    languages->Execute(QStringLiteral(
        "UPDATE LANGUAGE SET Translated = 'file:///etc/passwd' WHERE Original = 'URL_FACEBOOK'"));
    Data->tblLanguage->Refresh();
    TModalHub::QueueAnswer(mrOk);
    Click("menZolbekInFacebook");
    // Still the one address from the step before. The file address is refused by its scheme and
    // gets the same message as a missing one.
    EXPECT_EQ(opened.Targets().size(), 1);
    EXPECT_EQ(TModalHub::ShownTexts().count(
                  QStringLiteral("The community page is not set up in this installation")),
              2);
}

TEST_F(MainCommandsTest, RefreshAllShowsWhatAnotherWorkstationWrote)
{
    TTable* banks = Data->tblBanks;
    if (!banks->Active())
        banks->Open();
    // The table is open and counted before the other connection writes, so the extra row can only
    // come from the refresh.
    const int before = banks->RecordCount();
    // A second connection to the same company folder plays the other workstation.
    TDatabase other;
    other.OpenCompanyFolder(Company->Folder(), false);
    other.Execute(QStringLiteral("INSERT INTO BANK (BANKNAME) VALUES ('Teine pank')"));
    Main->btnRefreshAllClick();
    EXPECT_EQ(banks->RecordCount(), before + 1);
}
