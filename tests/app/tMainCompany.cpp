// The main window's company commands through their handlers: the open-windows check, the company
// change (also from the login window), the refresh that keeps the user, the visual reset, the work
// after a login, the update notice, the declaration entries, the equalizations and the rights each
// handler checks.
#include "app/fLogin.h"
#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "app/uStartup.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uRibbon.h"
#include "tests/support/tFiles.h"
#include "tMainFixture.h"

#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A long-lived editor that records what the main window asks of it.
class TCompanyFakeEditor : public TDocumentEditor {
public:
    // Set by the tests and read through AnyVisible. Show does not set it, so an editor opened by a
    // command does not by itself block the next one.
    bool Visible = false;
    int Kind = 0;
    // Raising, looking up, refreshing and the previous/next update leave no entry here, so
    // comparisons of the whole list ignore them.
    QStringList Calls;
    // This editor never refuses for being busy. Being visible is the one state these tests use to
    // block a command.
    bool Busy() const override { return false; }
    void Show() override { Calls << QStringLiteral("show"); }
    bool Minimized() const override { return false; }
    void Restore() override { Calls << QStringLiteral("restore"); }
    void BringToFront() override {}
    void ClearListFilter() override { Calls << QStringLiteral("filter off"); }
    bool Locate(int) override { return false; }
    void Refresh() override {}
    void SetPrevNext() override {}
    bool AnyVisible() const override { return Visible; }
    void ShowNewOnly() override { Calls << QStringLiteral("new only"); }
    int PaymentKind() const override { return Kind; }
    void SetPaymentKind(int kind) override { Kind = kind; }
    // Logged as "reload list", the trace by which the tests see that the main window told the
    // editors to fetch their lists again.
    void ClearListReloadFlag() override { Calls << QStringLiteral("reload list"); }
};

const char* const CompanyLetters = "MOLVCBPD";
// Registered in set-up and withdrawn in tear-down from this one list. Opening one of them adds its
// name and mode to Created.
const char* const CompanyTargets[] = {"frmCountries",      "frmCash",          "frmVendors",
                                      "frmCustomers",      "frmParams",        "frmInventorySettings",
                                      "frmSalesTaxGroups", "frmSalesTaxCodes", "frmInvoiceMailingReport",
                                      "frmInvoiceSettings"};

class MainCompanyTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        // These flags belong to the whole program, not to a window. They are cleared before the
        // start and again in tear-down, so a test that ends the program or resets its settings
        // does not influence the next.
        ResetApplicationTerminated();
        ResetVisualSettingsOnExit = false;
        TMainWindowFixture::SetUp();
        TDatabase& db = Company->Db();
        // Two users are added, so a refresh that keeps Mari has to find her among several.
        db.ExecuteScript(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0);"
                                        "INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Jaan', 0);"));
        for (const char* target : CompanyTargets)
            RegisterWindowFactory(QLatin1String(target), [this, target](TfrmMain& owner, int mode) {
                // The mode is part of the entry, so the parameters window opened in mode 3 is
                // logged as "frmParams 3".
                Created << QStringLiteral("%1 %2").arg(QLatin1String(target)).arg(mode);
                return new TForm(&owner, QLatin1String(target));
            });
        for (const char* letter = CompanyLetters; *letter; ++letter)
            RegisterDocumentEditor(*letter, &Editors[*letter]);
        // The main window is built after the users, factories and editors are in place, and the
        // login after it because it needs the ribbon.
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        Login = std::make_unique<TfrmUserLogin>();
        Login->Ribbon = Main->dxRibbon1;
        Login->OpenUsers();
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
    }
    void TearDown() override
    {
        for (const char* target : CompanyTargets)
            RegisterWindowFactory(QLatin1String(target), {});
        for (const char* letter = CompanyLetters; *letter; ++letter)
            RegisterDocumentEditor(*letter, nullptr);
        // Chooser and login are released before the base fixture takes its own objects down, since
        // the login still points at the main window's ribbon.
        Chooser.reset();
        Login.reset();
        TMainWindowFixture::TearDown();
        ResetApplicationTerminated();
        ResetVisualSettingsOnExit = false;
        ProgramClosing = false;
    }
    TDatabase& Db() { return *Data->database; }
    // Puts the program into the state after start-up. Until then the open-windows check lets
    // everything pass.
    void AllCreated() { Data->lblAreAllFormsCreated = QStringLiteral("True"); }
    // Builds one statement for all columns: VENDORS alone becomes "VENDORS = '-'", and a second
    // column is put behind a comma. The list must not be empty, because the statement would then
    // have no column name. The new login puts the changed rights into force.
    void Deny(const QStringList& fields)
    {
        Db().Execute(QStringLiteral("UPDATE USERS SET %1 WHERE USERNAME = 'Mari'")
                         .arg(fields.join(QStringLiteral(" = '-', ")) + QStringLiteral(" = '-'")));
        Login->tblUsers->Refresh();
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
    }
    void Click(const char* command) { Main->Command(QLatin1String(command))->Click(); }
    // Gives a test its own company chooser and makes sure that the command leading to it can be
    // clicked.
    void MakeChooser()
    {
        // A company given on the command line switches the command off; these tests want it.
        Main->Command(QStringLiteral("menChange"))->SetEnabled(true);
        Chooser = std::make_unique<TfrmLogin>();
        Chooser->AddOnShow = false;
    }

    QHash<char, TCompanyFakeEditor> Editors;
    QStringList Created;
    std::unique_ptr<TfrmUserLogin> Login;
    std::unique_ptr<TfrmLogin> Chooser;
};

// The common beginning of the refusal. When a particular window is found open, a line with its
// caption follows, and for a visible document editor the text stands alone.
const QString ClosePlease = QStringLiteral("Before you can continue, please close all open windows");

TEST_F(MainCompanyTest, OpenWindowsBlockTheCompanyCommandsOnceEveryWindowExists)
{
    MakeChooser();
    // During the start-up everything is allowed and nothing is said.
    Click("Riigid1");
    // A visible editor would block later on. Here it must not, because the start-up has not been
    // marked as finished yet.
    Editors['M'].Visible = true;
    EXPECT_TRUE(Main->CheckAllWindowsClosed());
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    AllCreated();

    // An open on-demand window ("Countries") blocks the refresh.
    Editors['M'].Visible = false;
    // The deletion is only scheduled, so the events are worked off before the next click. That
    // click then makes a new window instead of raising the old one.
    Main->FindOwnedForm(QStringLiteral("frmCountries"))->deleteLater();
    ProcessMessages();
    Click("Riigid1");
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    Click("Vrskenda1");
    ASSERT_EQ(TModalHub::ShownTexts().size(), 1);
    // Only the beginning is compared, because the fake countries window is given no caption of its
    // own by this test.
    EXPECT_TRUE(TModalHub::ShownTexts().front().startsWith(ClosePlease + QStringLiteral("\nOpen window: ")));
    EXPECT_TRUE(Editors['M'].Calls.isEmpty()); // the database was not reopened
    delete Main->FindOwnedForm(QStringLiteral("frmCountries"));
    TModalHub::Reset();

    // A document in edit (its editor visible) refuses the company change: no chooser, ribbon kept.
    Editors['O'].Visible = true;
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    Click("menChange");
    // The exact text without a window line shows that the refusal came from the editor and not
    // from a form.
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{ClosePlease});
    EXPECT_FALSE(Chooser->Visible());
    EXPECT_TRUE(Main->dxRibbon1->isEnabled());
    Editors['O'].Visible = false;
    TModalHub::Reset();

    // A document editor the main window owns stays made after it closes: hidden it does not block,
    // shown it does.
    // So do the payment lists and the linked-documents pop-up, which the main window owns.
    for (const char* name : {"frmBankPayment", "frmCashPaymentOpen", "frmBankPaymentOpen", "frmTest"}) {
        SCOPED_TRACE(name);
        // Owned by the main window but not shown yet, the way a closed editor is kept. Existing
        // alone must not count as open.
        auto* kept = new TForm(Main.get(), QLatin1String(name));
        EXPECT_TRUE(Main->CheckAllWindowsClosed());
        kept->Show();
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        EXPECT_FALSE(Main->CheckAllWindowsClosed());
        // Removed before the next name, so that each round has just one window that could block.
        delete kept;
        TModalHub::Reset();
    }

    // The archive windows have no editor; a visible one blocks as well, even minimized behind the
    // main window: it is named and brought forward.
    TForm archive(nullptr, QStringLiteral("frmArchiveOpen"));
    archive.SetCaption(QStringLiteral("Archive"));
    archive.Show();
    archive.showMinimized();
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    EXPECT_FALSE(Main->CheckAllWindowsClosed());
    // The check restores the window as well as naming it, so the user can see what to close.
    EXPECT_FALSE(archive.isMinimized());
    archive.Hide();
    EXPECT_TRUE(Main->CheckAllWindowsClosed());
    // One text in total: the second check, made with the window hidden, added none.
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{ClosePlease + QStringLiteral("\nOpen window: Archive")});
}

// A window the window manager closed is no open window, also before the event loop has freed it;
// once freed it is gone from the main window, and the command makes a new one. A minimized window
// and a report's preview (its report window stands hidden meanwhile) still block.
TEST_F(MainCompanyTest, AWindowClosedByTheWindowManagerNoLongerBlocksTheCompanyCommands)
{
    MakeChooser();
    AllCreated();
    // Replaces the factory from set-up for this test with one whose windows free themselves on
    // closing. It does not log to Created, and tear-down withdraws it under the same name.
    RegisterWindowFactory(QStringLiteral("frmCountries"), [](TfrmMain& owner, int) {
        auto* window = new TForm(&owner, QStringLiteral("frmCountries"));
        window->SetDefaultCloseAction(TCloseAction::caFree);
        return window;
    });
    // Goes through both moments after a close: while the form still waits to be freed, and after
    // it is gone.
    for (const bool freedFirst : {false, true}) {
        SCOPED_TRACE(freedFirst ? "freed before the command" : "not yet freed");
        Click("Riigid1");
        // A guarded pointer that turns null when the form is destroyed, so the test can ask about
        // it without touching freed memory.
        QPointer<TForm> countries = Main->FindOwnedForm(QStringLiteral("frmCountries"));
        ASSERT_TRUE(countries && countries->isVisible());
        countries->close(); // the window manager's close request (its close box)
        if (freedFirst)
            ProcessMessages();
        // Must pass in both rounds. In the first the form still exists, so the check has to go by
        // its being closed and not by its presence.
        EXPECT_TRUE(Main->CheckAllWindowsClosed());
        EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
        ProcessMessages();
        EXPECT_TRUE(countries.isNull());
        EXPECT_EQ(Main->FindOwnedForm(QStringLiteral("frmCountries")), nullptr);
    }
    // The company change makes the same check, so the chooser appearing shows that the closed
    // window no longer counts.
    Click("menChange");
    EXPECT_TRUE(Chooser->Visible());
    Chooser->Hide();
    Main->dxRibbon1->setEnabled(true); // as the chooser's Cancel gives it back

    Click("Riigid1");
    TForm* countries = Main->FindOwnedForm(QStringLiteral("frmCountries"));
    ASSERT_NE(countries, nullptr);
    // Minimized is not closed: the form is still in use and must block.
    countries->showMinimized();
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    EXPECT_FALSE(Main->CheckAllWindowsClosed());
    delete countries;
    TModalHub::Reset();

    // Stands for a report's preview and has no owner, so it is found by its being visible, like
    // the archive window above.
    TForm preview(nullptr, QStringLiteral("ppPrintPreview"));
    preview.Show();
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    EXPECT_FALSE(Main->CheckAllWindowsClosed());
    preview.Hide();
    EXPECT_TRUE(Main->CheckAllWindowsClosed());
}

TEST_F(MainCompanyTest, ChangingCompanyFromTheLoginClosesItWithoutEndingTheProgram)
{
    MakeChooser();
    AllCreated();
    Login->Show();
    // Set as the login has it when closing it would end the program. The command has to clear it
    // before the window goes, or changing the company would close everything.
    Login->CloseProgram = true;
    Click("menChange");
    EXPECT_FALSE(Login->Visible());
    EXPECT_FALSE(Login->CloseProgram);
    EXPECT_FALSE(ProgramClosing);
    EXPECT_FALSE(ApplicationTerminated());
    EXPECT_TRUE(Chooser->Visible());
    EXPECT_TRUE(Chooser->OpenedForChange);
    // Reached from the login the chooser may not be cancelled. Further down, with the login
    // already closed, the same button must be enabled.
    EXPECT_FALSE(Chooser->btnNewCancel->isEnabled());
    EXPECT_FALSE(Main->dxRibbon1->isEnabled());
    // The close box follows the ribbon: while the chooser keeps the ribbon disabled, the main
    // window may not be closed either.
    EXPECT_FALSE(Main->CloseBoxAllowed());
    // The lists of the document windows lose their filters.
    for (const char letter : {'M', 'O', 'B', 'C', 'P', 'V', 'L'})
        EXPECT_TRUE(Editors[letter].Calls.contains(QStringLiteral("filter off"))) << letter;
    // The chooser gives the ribbon back when it closes; the Close command follows.
    Main->dxRibbon1->setEnabled(true);
    EXPECT_TRUE(Main->CloseBoxAllowed());

    // Without the login the chooser may be cancelled.
    Chooser->Hide();
    Click("menChange");
    EXPECT_TRUE(Chooser->Visible());
    EXPECT_TRUE(Chooser->btnNewCancel->isEnabled());
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
}

TEST_F(MainCompanyTest, TheStartUpTimerTakesTheCompanyCommandBackFromTheChooser)
{
    Main->Command(QStringLiteral("menChange"))->SetEnabled(true);
    // The program's chooser, made after the main window, binds the command to itself.
    std::unique_ptr<TfrmLogin> chooser(MakeCompanyChooser());
    chooser->AddOnShow = false;
    // With these hooks empty and the wait replaced by nothing, the timer's work can be run
    // directly, without a login window, a posted message or a real delay.
    Main->StartHooks.OpenLogin = {};
    Main->StartHooks.PostMainMessage = {};
    Main->StartHooks.Wait = [](int) {};
    // Calls the handler itself instead of waiting for the timer. After it the command must lead to
    // the main window's own handler again.
    Main->Timer1Timer();
    AllCreated();
    Editors['B'].Visible = true;
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    Click("menChange");
    // The chooser's own binding would have opened it. The refusal proves that the click went
    // through the open-windows check.
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{ClosePlease});
    EXPECT_FALSE(chooser->Visible());
}

TEST_F(MainCompanyTest, TheRefreshReopensTheDatabaseAndKeepsTheLoggedInUser)
{
    AllCreated();
    ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
    // Writes through its own connection after the program has opened the company, so finding the
    // row later proves that the data was read anew.
    TDatabase other;
    other.OpenCompanyFolder(Company->Folder(), false);
    other.Execute(QStringLiteral("INSERT INTO TAXES (NAME) VALUES ('Teise jaama maks')"));
    Click("Vrskenda1");
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    EXPECT_FALSE(Main->NoDatabase);
    EXPECT_TRUE(Login->tblUsers->Active());
    // Reopening the database closes the users table as well, so the refresh has to find the user
    // again by itself.
    EXPECT_EQ(Login->UserValue(QStringLiteral("USERNAME")), QStringLiteral("Mari"));
    // The exact list shows that the refresh only marks the lists for reloading and does not show,
    // restore or unfilter the editor.
    EXPECT_EQ(Editors['M'].Calls, QStringList{QStringLiteral("reload list")});
    EXPECT_EQ(Editors['O'].Calls, QStringList{QStringLiteral("reload list")});
    EXPECT_TRUE(Data->tblTaxes->Locate(QStringLiteral("NAME"), QStringLiteral("Teise jaama maks")));
}

TEST_F(MainCompanyTest, TheVisualResetAsksAndKeepsExactlyTheFiveSettingsFiles)
{
    const QStringList kept = {"lastlogin.ini", "Language.ini", "sets.ini", "uploader.ini", "updater.ini"};
    // Two more settings files are written next to the five that stay. They are what the reset is
    // expected to remove.
    for (const QString& name : kept + QStringList{"forms2.ini", "grid_openinvoice.ini"})
        WriteBytes(ProgramDir() + name, "[x]\n");
    // Declining must leave the files, the reset flag and the closing flag exactly as they were.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // "No"
    Click("Akendealgseadistusetaastamine1");
    EXPECT_FALSE(ResetVisualSettingsOnExit);
    EXPECT_FALSE(ProgramClosing);
    EXPECT_TRUE(QFileInfo::exists(ProgramDir() + QStringLiteral("forms2.ini")));

    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // "Yes"
    Click("Akendealgseadistusetaastamine1");
    // The hub was not cleared in between, so the two entries are the declined question and the
    // accepted one.
    ASSERT_EQ(TModalHub::Shown().size(), 2);
    EXPECT_EQ(TModalHub::Shown().last().Title, QStringLiteral("Restoring Default Visual Settings..."));
    EXPECT_TRUE(ResetVisualSettingsOnExit);
    // Accepting also starts closing the program, which is why tear-down clears this flag.
    EXPECT_TRUE(ProgramClosing);
    QStringList left = QDir(ProgramDir()).entryList({QStringLiteral("*.ini")}, QDir::Files);
    left.sort(Qt::CaseInsensitive);
    // The program's own zolbek.ini lies in the same folder and stays too. Both lists are sorted
    // the same way, so the order in which the folder is read does not matter.
    QStringList expected = kept + QStringList{"zolbek.ini"};
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(left, expected);
}

TEST_F(MainCompanyTest, AfterALoginTheSettingsAreAskedForOnlyWhenARequiredOneIsEmpty)
{
    const struct {
        // The rows change one setting at a time. A threshold of "0" is a value and asks nothing,
        // while an empty one opens the settings.
        const char* Label;
        const char* RegNr;
        const char* Bound;
        bool SettingsDenied;
        bool Asked;
    } cases[] = {
        {"no registry number", "", "0", false, true},
        {"threshold 0 counts as set", "10000001", "0", false, false},
        {"no threshold", "10000001", "", false, true},
        {"a user who may not change the settings", "", "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        Created.clear();
        TModalHub::Reset();
        SetUserSetting(Db(), QStringLiteral("company-regnr"), QLatin1String(c.RegNr));
        SetUserSetting(Db(), QStringLiteral("vat_tax_bound"), QLatin1String(c.Bound));
        // Nothing in the loop gives this right back, so the row that denies it has to stay the
        // last.
        if (c.SettingsDenied)
            Deny({QStringLiteral("SETTINGS")});
        // Queued only when a window is expected. The check for left-over answers below then proves
        // that the settings window really took it.
        if (c.Asked)
            TModalHub::QueueAnswer(TModalAnswer::Ok());
        // The message arrives through the main window's queue.
        Main->StartHooks.PostMainMessage(1122);
        ProcessMessages();
        // The settings have to open in mode 3. For the last user both settings are missing, yet
        // nothing may open, because he could not fill them in.
        EXPECT_EQ(Created, c.Asked ? QStringList{QStringLiteral("frmParams 3")} : QStringList());
        EXPECT_EQ(TModalHub::PendingAnswers(), 0);
        EXPECT_TRUE(Editors['M'].Calls.contains(QStringLiteral("reload list")));
    }
}

TEST_F(MainCompanyTest, UpdateCompletedIsToldOnceAndAFailedUpdateUnlessSwitchedOff)
{
    const struct {
        const char* Label;
        const char* Stored;
        bool Marker; // "dontDoDatabaseUpdate.txt"
        QStringList Told;
    } cases[] = {
        {"completed", "2014.088", true, {QStringLiteral("Update completed")}},
        {"failed",
         "2013.050",
         false,
         {QStringLiteral("Update failed. Please try again or re-install the program")}},
        {"failed, switched off", "2013.050", true, {}},
        {"no update", "updateinprogress", false, {}},
    };
    const QString ini = ProgramDir() + QStringLiteral("zolbek.ini");
    const QString marker = ProgramDir() + QStringLiteral("dontDoDatabaseUpdate.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        // The window is taken down first, so the one built below meets the stored value and the
        // marker file as a new start would.
        Main.reset();
        QFile::remove(marker);
        if (c.Marker)
            WriteBytes(marker);
        TIniFile(ini).WriteString(QStringLiteral("frmMain"), QStringLiteral("updateinprogress"),
                                  QLatin1String(c.Stored));
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        TModalHub::Reset();
        // As many answers as expected texts: one for a notice, none for the silent cases.
        for (int k = 0; k < c.Told.size(); ++k)
            TModalHub::QueueAnswer(TModalAnswer::Ok());
        // The start-up timer must wait until the placement has been restored, which is where the
        // update notice is given.
        EXPECT_FALSE(Main->Timer1->Enabled());
        // The program's start runs this on the window's first showing.
        Main->Show();
        Main->FormStorage1RestorePlacement();
        EXPECT_TRUE(Main->Timer1->Enabled());
        // Stopped at once, so that its start-up work does not run in the middle of the test.
        Main->Timer1->SetEnabled(false);
        EXPECT_EQ(TModalHub::ShownTexts(), c.Told);
        // The stored version is replaced by the plain word, which is the value that stands for no
        // update. This is what keeps the notice from coming twice.
        EXPECT_EQ(TIniFile(ini).ReadString(QStringLiteral("frmMain"), QStringLiteral("updateinprogress"), {}),
                  QStringLiteral("updateinprogress"));
        // A completed update removes the marker; a failed one leaves it.
        EXPECT_EQ(QFileInfo::exists(marker),
                  c.Marker && QLatin1String(c.Stored) != QLatin1String("2014.088"));
        // The next start says nothing.
        Main.reset();
        // A second start with the files as the first one left them.
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        TModalHub::Reset();
        Main->Show();
        Main->FormStorage1RestorePlacement();
        EXPECT_TRUE(Main->Timer1->Enabled());
        Main->Timer1->SetEnabled(false);
        EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    }
}

TEST_F(MainCompanyTest, OneDeclarationNameGivesTaxesItsOwnDefinitionAndMoreKeepTheDesignedCommand)
{
    QTemporaryDir forms;
    // Points the program at a folder of the test's own. The path has to end with a slash, because
    // the file name is joined directly to it.
    LocalizationModule->FormsFolder = forms.path() + QLatin1Char('/');
    const QString file = forms.filePath(QStringLiteral("company.db"));
    {
        // Lives in its own block, so the connection is closed before the file's bytes are read
        // below.
        TDatabase definitions;
        definitions.Open(file);
        // Two definitions share the name KMD, so there are two rows but only one declaration to
        // offer.
        definitions.ExecuteScript(
            QStringLiteral("PRAGMA journal_mode = DELETE;"
                           "CREATE TABLE DECLARATIONS (ID INTEGER PRIMARY KEY, NAME TEXT);"
                           "INSERT INTO DECLARATIONS VALUES (4, 'KMD'), (9, 'KMD');"));
    }
    // Reads the byte at offset 18 of the SQLite header, which is 1 for a rollback journal and 2
    // for write-ahead logging. An unreadable file gives 0, which matches neither.
    const auto journalModeByte = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.read(20).at(18) : char(0);
    };
    // Makes sure of the starting mode, or the comparison after the build would say nothing about
    // who changed it.
    ASSERT_EQ(journalModeByte(), 1);
    Main->BuildDeclarationEntries();
    // The shipped file is only read: its journal mode stays, as a read-only program folder needs.
    EXPECT_EQ(journalModeByte(), 1);
    // Counts names, not rows: the definitions 4 and 9 are both KMD and make one.
    EXPECT_EQ(Main->DeclarationCount, 1);
    EXPECT_EQ(Login->DeclarationDefinitionCount, 1);
    EXPECT_TRUE(Main->Command(QStringLiteral("menDeclaration"))->Visible());
    Click("menDeclaration");
    // With a single name the command leads to that declaration's own definition, the first of the
    // two ids.
    EXPECT_EQ(SelectedDeclarationId, QStringLiteral("4"));

    {
        TDatabase definitions;
        definitions.Open(file);
        // A second name, so one button can no longer stand for the only declaration and the
        // command falls back to its designed number 1.
        definitions.Execute(QStringLiteral("INSERT INTO DECLARATIONS VALUES (12, 'KMD INF')"));
    }
    Main->BuildDeclarationEntries();
    // Each name appears once, although KMD has two rows.
    EXPECT_EQ(Main->DeclarationNamesList, (QStringList{QStringLiteral("KMD"), QStringLiteral("KMD INF")}));
    Click("menDeclaration");
    EXPECT_EQ(SelectedDeclarationId, QStringLiteral("1"));

    // Without a definition folder nothing is read and the designed command stays.
    LocalizationModule->FormsFolder = forms.path() + QStringLiteral("/missing/");
    Main->BuildDeclarationEntries();
    // The count from the build before must not survive when the folder is missing.
    EXPECT_EQ(Main->DeclarationCount, 0);
    Click("menDeclaration");
    EXPECT_EQ(SelectedDeclarationId, QStringLiteral("1"));
}

TEST_F(MainCompanyTest, EqualizationsRefuseOrFollowUpOrOpenTheCashWindowInTheirKind)
{
    struct TCase {
        const char* Label;
        const char* Command;
        bool Visible;
        // The kind the open cash window is in: 0 for cash payments, 1 for customer and vendor
        // equalizations, 2 for tax equalizations. It matters only when the window is visible.
        int WindowKind;
        const char* Setup;
        QStringList Denied;
        const char* Text;  // empty: the window opens
        const char* Opens; // the follow-up's window
    };
    // The first three rows are stopped by an open window of another kind, the next three by a
    // missing partner or payment type, and the last two open the window. An open window of the
    // same kind does not block, as the last row shows.
    const TCase cases[] = {
        {"cash payments open",
         "menSettlement",
         true,
         0,
         "",
         {},
         "Before accessing equalization transactions, please close cash payment windows",
         ""},
        {"tax over customer / vendor",
         "menTaxSettlement",
         true,
         1,
         "",
         {},
         "Please close customer / vendor equalization windows",
         ""},
        {"customer / vendor over tax",
         "menSettlement",
         true,
         2,
         "",
         {},
         "Please close tax equalization windows",
         ""},
        {"no partners",
         "menSettlement",
         false,
         0,
         "",
         {},
         "No customers and vendors found in the database. Can not continue",
         "frmVendors 0"},
        {"no partners, customers only",
         "menSettlement",
         false,
         0,
         "",
         {"VENDORS"},
         "No customers and vendors found in the database. Can not continue",
         "frmCustomers 0"},
        {"no equalization type",
         "menTaxSettlement",
         false,
         0,
         "INSERT INTO CONTACTS (COMPANY, RELATIONTYPE) VALUES ('Kask', 2)",
         {},
         "For equalization transactions, please add payment type of type equalization.",
         "frmCash 4"},
        {"tax equalization opens",
         "menTaxSettlement",
         false,
         0,
         "INSERT INTO CONTACTS (COMPANY, RELATIONTYPE) VALUES ('Kask', 2);"
         "INSERT INTO CASH (NAME, CASHTYPE) VALUES ('Tasaarveldus', 4)",
         {},
         "",
         ""},
        {"customer / vendor over an open one of its kind",
         "menSettlement",
         true,
         1,
         "INSERT INTO CONTACTS (COMPANY, RELATIONTYPE) VALUES ('Kask', 2);"
         "INSERT INTO CASH (NAME, CASHTYPE) VALUES ('Tasaarveldus', 4)",
         {},
         "",
         ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // Brings the data back to the same start for each row: no payments, no equalization type
        // and only contact 1. VENDORS is given back because it is the only right a row takes away.
        Db().ExecuteScript(QStringLiteral("DELETE FROM PAYMENTS; DELETE FROM CASH WHERE CASHTYPE = 4;"
                                          "DELETE FROM CONTACTS WHERE AUTOINC <> 1;"
                                          "UPDATE USERS SET VENDORS = 'X' WHERE USERNAME = 'Mari'"));
        Login->tblUsers->Refresh();
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
        if (*c.Setup)
            Db().ExecuteScript(QLatin1String(c.Setup));
        // Skipped for an empty list, since Deny needs at least one column to write.
        if (!c.Denied.isEmpty())
            Deny(c.Denied);
        // The search returns a list of its own, so forms can be deleted while going through it.
        // Without this a follow-up window from an earlier row would be raised and not logged
        // again.
        for (TForm* form : Main->findChildren<TForm*>(QString(), Qt::FindDirectChildrenOnly))
            delete form;
        Created.clear();
        TModalHub::Reset();
        TCompanyFakeEditor& cash = Editors['C'];
        // Clears the editor in place. The registered address stays the same, so the main window
        // goes on talking to this object.
        cash = TCompanyFakeEditor();
        cash.Visible = c.Visible;
        cash.Kind = c.WindowKind;
        if (*c.Text)
            TModalHub::QueueAnswer(TModalAnswer::Ok());
        Click(c.Command);
        // The kind the command should put the window into: 2 for the tax command and 1 for the
        // customer and vendor command.
        const int kind = qstrcmp(c.Command, "menTaxSettlement") == 0 ? 2 : 1;
        if (*c.Text) {
            EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QLatin1String(c.Text)});
            EXPECT_FALSE(cash.Calls.contains(QStringLiteral("show")));
            // A refused command must leave an open window in the kind it was in.
            EXPECT_EQ(cash.Kind, c.WindowKind);
        } else {
            EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
            // Compared in order: the window is restored and switched to new entries before it is
            // shown.
            EXPECT_EQ(cash.Calls, (QStringList{QStringLiteral("restore"), QStringLiteral("new only"),
                                               QStringLiteral("show")}));
            EXPECT_EQ(cash.Kind, kind);
        }
        // Without vendor rights the missing partner leads to the customers window instead, so this
        // also checks which register is chosen.
        EXPECT_EQ(Created, *c.Opens ? QStringList{QLatin1String(c.Opens)} : QStringList());
    }
}

TEST_F(MainCompanyTest, EachCommandChecksItsRightWhenRun)
{
    const struct {
        const char* Command;
        const char* Right;
    } cases[] = {
        {"menInvenorySettings", "SETTINGS"},   {"menInvoiceSettings", "SETTINGS"},
        {"menSalesTaxGroup", "SETTINGS"},      {"menSalesTaxCodes", "SETTINGS"},
        {"menInvoiceEmailing", "INVOICESV"},   {"menSettlement", "CASHJOURNALSV"},
        {"menTaxSettlement", "CASHJOURNALSV"}, {"menInventoryCalc", "INVENTORYJOURNALSE"},
    };
    // Each round takes away a single right and gives it back at the end, so a refusal can only
    // come from the right named in the row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command);
        Db().Execute(
            QStringLiteral("UPDATE USERS SET %1 = 'X' WHERE USERNAME = 'Mari'").arg(QLatin1String(c.Right)));
        Deny({QLatin1String(c.Right)});
        Created.clear();
        TModalHub::Reset();
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        // The rights hide the ribbon's entry; a handler reached another way still refuses.
        for (const TCommandState& state : CommandStates())
            if (state.Commands.contains(QLatin1String(c.Command)))
                Main->RunCommand(state.Handler, Main->Command(QLatin1String(c.Command)));
        // Exactly one text: the handler ran once, refused and went no further. The two checks
        // after it confirm that neither a window nor the cash editor was reached.
        EXPECT_EQ(TModalHub::ShownTexts(),
                  QStringList{QStringLiteral("Your user account has no rights for this command")});
        EXPECT_TRUE(Created.isEmpty());
        EXPECT_TRUE(Editors['C'].Calls.isEmpty());
        Db().Execute(
            QStringLiteral("UPDATE USERS SET %1 = 'X' WHERE USERNAME = 'Mari'").arg(QLatin1String(c.Right)));
        // The users table has to be reread before the login, or the selection would still take
        // over the denied right.
        Login->tblUsers->Refresh();
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
    }
    // With the right the settings windows open modally.
    TModalHub::Reset();
    // The settings window is modal, so its answer has to be waiting before the click.
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    Click("menInvenorySettings");
    EXPECT_EQ(Created, QStringList{QStringLiteral("frmInventorySettings 0")});
}

TEST_F(MainCompanyTest, TheKeepAliveTimerRefreshesTheTaxRates)
{
    ASSERT_TRUE(Data->tblTaxes->Active());
    // Counted before the other connection adds its row. The table is already open, so it does not
    // see that row until it is refreshed.
    const int before = Data->tblTaxes->RecordCount();
    TDatabase other;
    other.OpenCompanyFolder(Company->Folder(), false);
    other.Execute(QStringLiteral("INSERT INTO TAXES (NAME) VALUES ('Uus')"));
    // The interval is in milliseconds: 290000 is 4 minutes and 50 seconds.
    EXPECT_EQ(Main->TimerToPreventTimeOut->Interval(), 290000);
    // Runs the timer's work at once, so the test does not wait for the interval.
    EXPECT_TRUE(Main->TimerToPreventTimeOut->Fire());
    EXPECT_EQ(Data->tblTaxes->RecordCount(), before + 1);
}

} // namespace
