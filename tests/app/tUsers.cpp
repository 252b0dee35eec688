/*
 * Runs the login window, the user list and the user editor against a temporary company database,
 * without anyone at the screen. A test queues answers for the modal windows, clicks a button of
 * the user list, and the queued answers then fill in the editor and dismiss the messages. Answers
 * must be queued before the click and in the order the windows appear. Results are read back from
 * the USERS table by SQL, from the texts the modal hub recorded, and from which ribbon commands
 * are visible after a login.
 */
#include "app/fDialog.h"
#include "app/fUserLogin.h"
#include "app/fUserSettings.h"
#include "app/fUsers.h"
#include "app/uData.h"
#include "app/uPasswords.h"
#include "app/uRights.h"
#include "platform/ui/uWholeText.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uRibbon.h"
#include "tests/support/uCompanyFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QLabel>
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Every ribbon command a right toggles at login.
const char* const RibbonCommands[] = {"menInvoices",
                                      "menBank",
                                      "menCash",
                                      "menBills",
                                      "menBatches",
                                      "Pearaamatukandeimport1",
                                      "menInventory",
                                      "Amortisatsiooniarvestus1",
                                      "menDeclaration",
                                      "menDeclarationSubItems",
                                      "Suhtleminepangaga1",
                                      "menArchive",
                                      "Majandusaastad1",
                                      "menClients",
                                      "Klientideimport1",
                                      "menArticlesSales",
                                      "menArticlesPurchases",
                                      "menArticlesInventory",
                                      "Artikliteimport1",
                                      "menComments",
                                      "menPurveyors",
                                      "Hankijateimport1",
                                      "menChart",
                                      "menBatchcodes",
                                      "menFAssets",
                                      "menPaymentTypes",
                                      "menDivisions",
                                      "menProjects",
                                      "menExpesneses",
                                      "menSettings",
                                      "UserManagment",
                                      "Riigid1",
                                      "Valuutad1",
                                      "menUserReports",
                                      "menBalanceDesc",
                                      "menProfitDesc",
                                      "menTaxes",
                                      "Konteeringuteseadistus1",
                                      "menRestore2",
                                      "menCustomerGroup",
                                      "menVendorGroups",
                                      "menItemGroups"};

// Holds a fresh company, data module, ribbon and set of windows for each test. The company is
// declared first and is not reset in TearDown, so its folder is destroyed last, after the data
// module that uses it.
class UsersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Queued mode is switched on before any window exists, and the reset drops answers and
        // texts left by an earlier test.
        TModalHub::SetQueued(true);
        TModalHub::Reset();
        company = std::make_unique<TTempCompany>(QStringLiteral("EE"));
        data = std::make_unique<TData>();
        data->SetDatabaseDirectory(company->Folder());
        data->SetSessionActive(true);
        ribbon = std::make_unique<TRibbon>();
        // The login looks commands up by name, so the ribbon gets one command per name, with the
        // name used for both arguments.
        for (const char* name : RibbonCommands)
            ribbon->AddCommand(QLatin1String(name), QLatin1String(name));
        settings = std::make_unique<TfrmUserSettings>();
        userLogin = std::make_unique<TfrmUserLogin>();
        // The login window holds a plain pointer to the ribbon and does not own it. TearDown
        // destroys the window while the ribbon is still alive.
        userLogin->Ribbon = ribbon.get();
        // One definition decides which declarations command the login handles; the first test
        // relies on this when it skips menDeclarationSubItems.
        userLogin->DeclarationDefinitionCount = 1;
        users = std::make_unique<TfrmUsers>();
        dialog = std::make_unique<TfrmDialog>();
    }
    void TearDown() override
    {
        // The windows go first, while the data module still exists, then the session is ended, and
        // the data module goes last.
        dialog.reset();
        users.reset();
        userLogin.reset();
        settings.reset();
        data->SetSessionActive(false);
        data.reset();
        TModalHub::Reset();
    }

    // The lookup result is used without a check, so the name must be one of RibbonCommands.
    bool Visible(const char* command) const { return ribbon->FindCommand(QLatin1String(command))->Visible(); }

    // Logs in; false when the window refused.
    bool LogIn(const QString& name, const QString& password)
    {
        EXPECT_TRUE(userLogin->SelectUser(name));
        // Preset to true because a successful login clears it. Without this, a refused login that
        // follows a successful one would still find false and be reported as a success.
        userLogin->CloseProgram = true;
        userLogin->edtPassword->setText(password);
        userLogin->btnLoginClick();
        return !userLogin->CloseProgram;
    }

    // The new user editor: name, password and its confirmation, some rights switched off, "Save".
    static TModalAnswer NewUser(const QString& name, const QString& password, const QString& confirmation,
                                const QStringList& denied)
    {
        // The lambda runs later, when the editor opens, so it captures copies of the arguments;
        // references would be dangling by then.
        return TModalAnswer::Do([=](TForm& form) {
            // The cast holds only if the next modal window is the user editor, which is why the
            // order of the queue matters.
            auto& editor = static_cast<TfrmUserSettings&>(form);
            editor.edtUserName->setText(name);
            editor.edtPassword->setText(password);
            // In Qt, setText does not emit textEdited, so the signal is sent by hand to make the
            // editor see the password as typed.
            emit editor.edtPassword->textEdited(password);
            editor.edtConfirm->setText(confirmation);
            // Boxes that are not listed keep the state the editor opened with, which for a new
            // user is stored as "X".
            for (const QString& field : denied)
                editor.RightBox(field)->setChecked(false);
            editor.btnSaveClick();
            // A refused save leaves the editor open. Cancelling it then brings up the question
            // about saving, so a test that expects a refusal must also queue an answer for that
            // question.
            if (editor.Visible())
                editor.btnCancelClick();
            return int(mrNone);
        });
    }

    QVariant UserField(const QString& name, const QString& field)
    {
        // A column name cannot be bound as a parameter, so it is placed into the text, which also
        // lets callers pass COUNT(*). The user name is bound.
        return data->database->ExecuteScalar(
            QStringLiteral("SELECT %1 FROM USERS WHERE USERNAME = ?").arg(field), {name});
    }

    std::unique_ptr<TTempCompany> company;
    std::unique_ptr<TData> data;
    std::unique_ptr<TRibbon> ribbon;
    std::unique_ptr<TfrmUserSettings> settings;
    std::unique_ptr<TfrmUserLogin> userLogin;
    std::unique_ptr<TfrmUsers> users;
    std::unique_ptr<TfrmDialog> dialog;
};

TEST_F(UsersTest, AUserCreatedByTheAdministratorSeesOnlyWhatTheRightsAllow)
{
    // The Administrator of a fresh company logs in with an empty password.
    ASSERT_TRUE(LogIn(QStringLiteral("Administrator"), {}));
    EXPECT_TRUE(Visible("UserManagment"));

    // Switching the view right off takes the edit right with it.
    TModalHub::QueueAnswer(NewUser(
        QStringLiteral("Mari"), QStringLiteral("s3cret"), QStringLiteral("s3cret"),
        {QStringLiteral("INVOICESV"), QStringLiteral("CUSTOMERS"), QStringLiteral("RESTORINGABACKUP")}));
    users->btnNewClick();
    ASSERT_EQ(UserField(QStringLiteral("Mari"), QStringLiteral("COUNT(*)")).toInt(), 1);
    const QString stored = UserField(QStringLiteral("Mari"), QStringLiteral("PASSWORD")).toString();
    // The stored value must not contain the password as text, yet must still verify against it.
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("s3cret"), stored));
    for (const QString& field : AllRightFields()) {
        // INVOICESE was not in the list given to the editor; it is expected to be "-" because
        // switching off INVOICESV takes it along.
        const bool denied = field == u"INVOICESV" || field == u"INVOICESE" || field == u"CUSTOMERS" ||
                            field == u"RESTORINGABACKUP";
        EXPECT_EQ(UserField(QStringLiteral("Mari"), field).toString(), denied ? u"-" : u"X")
            << field.toStdString();
    }

    // A wrong password is refused and changes nothing.
    TModalHub::QueueAnswer(mrOk);
    // The password differs from the right one only in the case of its first letter. The
    // Administrator's commands must stay as they were, so menInvoices is still visible although
    // Mari may not see it.
    EXPECT_FALSE(LogIn(QStringLiteral("Mari"), QStringLiteral("S3cret")));
    EXPECT_EQ(TModalHub::ShownTexts().last(), QStringLiteral("Incorrect password. Please try again"));
    EXPECT_TRUE(Visible("menInvoices"));

    ASSERT_TRUE(LogIn(QStringLiteral("Mari"), QStringLiteral("s3cret")));
    const QStringList hidden = {QStringLiteral("menInvoices"), QStringLiteral("menClients"),
                                QStringLiteral("Klientideimport1"), QStringLiteral("menRestore2"),
                                QStringLiteral("menDeclarationSubItems")};
    for (const char* name : RibbonCommands) {
        // menDeclarationSubItems is not the declarations command of a company with one definition,
        // so the login leaves it as it was.
        if (QLatin1String(name) == QLatin1String("menDeclarationSubItems"))
            continue;
        // Checks both directions: the denied commands are hidden, and a right that hid some other
        // command as well would fail here too.
        EXPECT_EQ(Visible(name), !hidden.contains(QLatin1String(name))) << name;
    }
    // SETTINGS "X" shows the users command to a user who is not the Administrator.
    EXPECT_TRUE(Visible("UserManagment"));
}

// The list's title shows whole, however narrow a saved placement left the window.
TEST_F(UsersTest, TheListsTitleIsWhole)
{
    // The narrow size is set before Show, so the window has to widen itself while it is being
    // shown.
    users->resize(120, 200);
    users->Show();
    EXPECT_GE(users->width(), WindowTitleWholeWidth(*users));
    EXPECT_EQ(users->windowTitle(), QStringLiteral("Users & Permissions"));
}

// The editor, however narrow a saved placement left it, shows its title, its pages' captions and every
// caption on each page whole (measured in each control's font).
TEST_F(UsersTest, TheEditorShowsItsCaptionsWhole)
{
    settings->resize(150, 200);
    settings->Show();
    // Lets pending layout work finish, so the sizes read below are final.
    QCoreApplication::processEvents();
    EXPECT_GE(settings->width(), WindowTitleWholeWidth(*settings));
    QTabBar* tabs = settings->PageControl1->tabBar();
    ASSERT_EQ(tabs->count(), 3);
    for (int i = 0; i < tabs->count(); ++i) {
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        const QRect tab = tabs->tabRect(i);
        EXPECT_GE(tab.width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)));
        EXPECT_GE(tab.left(), 0);
        // QRect::right() is the last pixel inside the rectangle, hence the minus one: in a bar 300
        // wide the last tab may end at 299. Tabs scrolled out of view would break this limit or
        // the one on the left.
        EXPECT_LE(tab.right(), tabs->width() - 1);
    }
    for (int i = 0; i < tabs->count(); ++i) {
        // A page gets its final layout once it is the current one, so each page is brought to the
        // front and its events processed before it is measured.
        settings->PageControl1->setCurrentIndex(i);
        QCoreApplication::processEvents();
        QWidget* page = settings->PageControl1->widget(i);
        for (QLabel* label : page->findChildren<QLabel*>()) {
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        }
        for (QCheckBox* box : page->findChildren<QCheckBox*>()) {
            SCOPED_TRACE(box->text().toStdString());
            // A check box needs room for its indicator as well as its text, so the size hint is
            // used instead of the text width alone.
            EXPECT_GE(box->width(), box->minimumSizeHint().width());
        }
    }
    settings->hide();
}

TEST_F(UsersTest, EditorRules)
{
    ASSERT_TRUE(LogIn(QStringLiteral("Administrator"), {}));
    // Confirmation that differs, then a name that exists: both refused, nothing stored.
    TModalHub::QueueAnswer(NewUser(QStringLiteral("Juku"), QStringLiteral("a"), QStringLiteral("b"), {}));
    // The answers are used from the inside out: the editor's Save raises this message, then its
    // Cancel raises the closing question answered by btn1, all within the single click on New.
    TModalHub::QueueAnswer(mrOk);                                        // the mismatch message
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // do not save on close
    users->btnNewClick();
    EXPECT_TRUE(TModalHub::ShownTexts().contains(
        QStringLiteral("The password and password confirmation entered are not identical")));
    // COUNT(*) yields a row even when no user matches, so a missing user reads as 0.
    EXPECT_EQ(UserField(QStringLiteral("Juku"), QStringLiteral("COUNT(*)")).toInt(), 0);

    TModalHub::QueueAnswer(NewUser(QStringLiteral("Administrator"), {}, {}, {}));
    TModalHub::QueueAnswer(mrOk); // only one Administrator
    TModalHub::QueueAnswer(mrOk); // the empty name
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    users->btnNewClick();
    EXPECT_TRUE(TModalHub::ShownTexts().contains(QStringLiteral("Only one Administrator is allowed")));
    // The count is still 1, the row that came with the company, so no second Administrator was
    // stored.
    EXPECT_EQ(UserField(QStringLiteral("Administrator"), QStringLiteral("COUNT(*)")).toInt(), 1);

    // An edit right checks the view right; a user without a password logs in without one.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& editor = static_cast<TfrmUserSettings&>(form);
        editor.edtUserName->setText(QStringLiteral("Juku"));
        editor.RightBox(QStringLiteral("BILLSV"))->setChecked(false);
        // The order matters: the view box is switched off first, and checking the edit box must
        // switch it on again. In the opposite order the view box would end up off.
        editor.RightBox(QStringLiteral("BILLSE"))->setChecked(true);
        editor.btnSaveClick();
        return int(mrNone);
    }));
    users->btnNewClick();
    EXPECT_EQ(UserField(QStringLiteral("Juku"), QStringLiteral("BILLSV")).toString(), QStringLiteral("X"));
    // An empty and a null QString compare equal, so this accepts either an empty or a NULL column.
    EXPECT_EQ(UserField(QStringLiteral("Juku"), QStringLiteral("PASSWORD")).toString(), QString());
    // This login also prepares the next check, since it makes Juku the logged-in user whose own
    // row must not be deleted.
    EXPECT_TRUE(LogIn(QStringLiteral("Juku"), {}));

    // The Administrator row cannot be deleted, nor the logged-in user's own row.
    users->OpenUsers();
    for (const QString& name : {QStringLiteral("Administrator"), QStringLiteral("Juku")}) {
        // Delete works on the current row of the table, so the cursor is moved to the user first.
        ASSERT_TRUE(users->tblUsers->Locate(QStringLiteral("USERNAME"), name));
        // One answer for the refusal message that each of the two attempts brings up.
        TModalHub::QueueAnswer(mrOk);
        users->btnDelClick();
        EXPECT_EQ(UserField(name, QStringLiteral("COUNT(*)")).toInt(), 1);
    }
    EXPECT_TRUE(TModalHub::ShownTexts().contains(QStringLiteral("You cannot delete Administrator account")));
}

TEST_F(UsersTest, ANameDifferingOnlyInCaseOrBlanksIsADuplicate)
{
    ASSERT_TRUE(LogIn(QStringLiteral("Administrator"), {}));
    TModalHub::QueueAnswer(NewUser(QStringLiteral(" Mari "), {}, {}, {}));
    users->btnNewClick();
    // The name was entered as " Mari " and is found as "Mari", so the blanks around it were
    // removed before storing.
    ASSERT_EQ(UserField(QStringLiteral("Mari"), QStringLiteral("COUNT(*)")).toInt(), 1); // stored trimmed

    // The spellings cover surrounding blanks, a change of case, both together, and a tab in front.
    for (const char* name : {" Administrator ", "administrator", "mari", "MARI  ", "\tmari"}) {
        SCOPED_TRACE(name);
        // Clears the recorded texts, so the message checked below comes from this round and not
        // from an earlier one.
        TModalHub::Reset();
        TModalHub::QueueAnswer(NewUser(QString::fromUtf8(name), {}, {}, {}));
        TModalHub::QueueAnswer(mrOk);                                        // the duplicate message
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // do not save on close
        users->btnNewClick();
        EXPECT_TRUE(
            TModalHub::ShownTexts().contains(QStringLiteral("User with the same name already exists")));
        // The two users are the Administrator and Mari; a spelling that slipped through would make
        // it three.
        EXPECT_EQ(data->database->ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM USERS")).toInt(), 2);
    }

    // A user may change the letter case of its own name.
    users->OpenUsers();
    ASSERT_TRUE(users->tblUsers->Locate(QStringLiteral("USERNAME"), QStringLiteral("Mari")));
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& editor = static_cast<TfrmUserSettings&>(form);
        // "MARI" equals "Mari" when case is ignored, so the duplicate check must leave out the row
        // being edited, or this save would be refused.
        editor.edtUserName->setText(QStringLiteral("MARI"));
        editor.btnSaveClick();
        return int(mrNone);
    }));
    users->btnEditClick();
    EXPECT_EQ(UserField(QStringLiteral("MARI"), QStringLiteral("COUNT(*)")).toInt(), 1);
}

// Unchecking writes "-" to every right it covers even where the box already showed unchecked
// (a right stored empty or with another value); the boxes start from the row each time.
TEST_F(UsersTest, DeselectingWritesDashWhateverWasStored)
{
    ASSERT_TRUE(LogIn(QStringLiteral("Administrator"), {}));
    TModalHub::QueueAnswer(NewUser(QStringLiteral("Juku"), {}, {}, {}));
    users->btnNewClick();
    // Written by SQL because the editor itself stores "X" or "-"; this gives an empty value, a
    // NULL and an unknown letter among the maintenance rights, and an empty edit right.
    data->database->Execute(QStringLiteral("UPDATE USERS SET CUSTOMERS = '', VENDORS = NULL, GROUPS = 'Y', "
                                           "BILLSE = '' WHERE USERNAME = 'Juku'"));

    users->OpenUsers();
    // The rows were changed behind the table's back, so it is reloaded before the editor takes its
    // values from it.
    users->tblUsers->Refresh();
    // An editor left with "Select / Deselect all" checked for an earlier user.
    settings->TrSelAll->setChecked(true);
    ASSERT_TRUE(users->tblUsers->Locate(QStringLiteral("USERNAME"), QStringLiteral("Juku")));
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& editor = static_cast<TfrmUserSettings&>(form);
        // The check mark left above must not carry over to the user opened now.
        EXPECT_FALSE(editor.TrSelAll->isChecked());
        EXPECT_FALSE(editor.RightBox(QStringLiteral("CUSTOMERS"))->isChecked());
        // Deselect all from a checked box, whatever the rows held.
        editor.TrSelAll->setChecked(true);
        // Set first and then clicked, so the click goes from checked to unchecked just as a user's
        // would. setChecked alone does not emit Qt's clicked signal.
        editor.TrSelAll->click();
        // View off takes an edit right stored empty with it.
        editor.RightBox(QStringLiteral("BILLSV"))->setChecked(false);
        editor.btnSaveClick();
        return int(mrNone);
    }));
    users->btnEditClick();
    // Expects "-" for the whole maintenance list, including rights whose boxes were already
    // unchecked and so did not change when everything was deselected.
    for (const TMaintenanceRight& right : MaintenanceRights())
        EXPECT_EQ(UserField(QStringLiteral("Juku"), QLatin1String(right.Field)).toString(),
                  QStringLiteral("-"))
            << right.Field;
    // BILLSE was stored empty and its own box was never touched; the "-" comes from switching off
    // BILLSV.
    EXPECT_EQ(UserField(QStringLiteral("Juku"), QStringLiteral("BILLSE")).toString(), QStringLiteral("-"));
    // Deselect all stops at the maintenance rights, so an invoice right keeps its "X".
    EXPECT_EQ(UserField(QStringLiteral("Juku"), QStringLiteral("INVOICESE")).toString(), QStringLiteral("X"));
}

} // namespace
