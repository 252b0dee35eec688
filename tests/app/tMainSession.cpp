// The logged-in user across a refresh of the database, a login and the user editor's close, when
// another workstation deleted that user's row.

#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uRibbon.h"
#include "tMainFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

const QString NotFound = QStringLiteral("Your user account was not found. Please log in again");

// The main window on a company whose users are the Administrator (every right, first in the list),
// Mari and Jaan; Mari has logged in.
class MainSessionTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        Company->Db().ExecuteScript(
            QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0);"
                           "INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Jaan', 0);"));
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        Login = std::make_unique<TfrmUserLogin>();
        Login->Ribbon = Main->dxRibbon1;
        Data->lblAreAllFormsCreated = QStringLiteral("True");
        LogIn("Mari");
    }
    void TearDown() override
    {
        TModalHub::Reset();
        Login.reset();
        TMainWindowFixture::TearDown();
    }
    void LogIn(const char* user)
    {
        ASSERT_TRUE(Login->SelectUser(QLatin1String(user)));
        Login->btnLoginClick();
        ASSERT_EQ(Login->UserValue(QStringLiteral("USERNAME")), QLatin1String(user));
    }
    // Another workstation deletes the user.
    void DeleteElsewhere(const char* user)
    {
        TDatabase other;
        other.OpenCompanyFolder(Company->Folder(), false);
        other.Execute(QStringLiteral("DELETE FROM USERS WHERE USERNAME = ?"), {QLatin1String(user)});
    }
    // The login window, when it comes, logs the user in (or, with null, is closed without a login).
    void AnswerLogin(const char* user)
    {
        TModalHub::QueueAnswer(TModalAnswer::Ok()); // the message
        TModalHub::QueueAnswer(TModalAnswer::Do([user](TForm& form) {
            auto& login = static_cast<TfrmUserLogin&>(form);
            if (!user)
                return int(mrCancel);
            EXPECT_TRUE(login.SelectUser(QLatin1String(user)));
            login.btnLoginClick();
            return int(mrNone);
        }));
    }
    QStringList FormsShown()
    {
        QStringList forms;
        for (const TModalRequest& r : TModalHub::Shown())
            if (r.Kind == TModalKind::Form)
                forms << r.FormName;
        return forms;
    }

    std::unique_ptr<TfrmUserLogin> Login;
};

TEST_F(MainSessionTest, ARefreshWithoutTheUsersRowEndsTheSessionAtTheLogin)
{
    // The user is still there: the refresh keeps her without a word.
    Main->Command(QStringLiteral("Vrskenda1"))->Click();
    EXPECT_TRUE(TModalHub::Shown().isEmpty());
    EXPECT_EQ(Login->UserValue(QStringLiteral("USERNAME")), QStringLiteral("Mari"));

    // Deleted on another workstation: told, and logged in again as another user, not left with the
    // first row's (the Administrator's) rights.
    DeleteElsewhere("Mari");
    AnswerLogin("Jaan");
    Main->Command(QStringLiteral("Vrskenda1"))->Click();
    EXPECT_EQ(TModalHub::ShownTexts().value(0), NotFound);
    EXPECT_EQ(FormsShown(), QStringList{QStringLiteral("frmUserLogin")});
    EXPECT_EQ(Login->UserValue(QStringLiteral("USERNAME")), QStringLiteral("Jaan"));
    EXPECT_EQ(Login->SessionUserId(), Login->tblUsers->FieldByName(QStringLiteral("ID"))->Value());
    ASSERT_NE(Main->lblLogedInUser, nullptr);
    EXPECT_EQ(Main->lblLogedInUser->text(), QStringLiteral("Jaan"));
    EXPECT_TRUE(Main->dxRibbon1->isEnabled());

    // The login closed without a login: nothing more can be run until the program has closed.
    TModalHub::Reset();
    DeleteElsewhere("Jaan");
    AnswerLogin(nullptr);
    Main->Command(QStringLiteral("Vrskenda1"))->Click();
    EXPECT_EQ(TModalHub::ShownTexts().value(0), NotFound);
    EXPECT_TRUE(Login->SessionUserId().isNull());
    EXPECT_FALSE(Main->dxRibbon1->isEnabled());
}

TEST_F(MainSessionTest, TheUserEditorClosingWithoutTheUsersRowEndsTheSessionAtTheLogin)
{
    DeleteElsewhere("Mari");
    AnswerLogin("Jaan");
    Login->ApplyRightsAfterEdit();
    EXPECT_EQ(TModalHub::ShownTexts().value(0), NotFound);
    EXPECT_EQ(Login->UserValue(QStringLiteral("USERNAME")), QStringLiteral("Jaan"));
}

TEST_F(MainSessionTest, ALoginAsAUserDeletedSinceTheListWasReadIsRefused)
{
    Login->Show();
    EXPECT_TRUE(Login->SessionUserId().isNull());
    ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
    DeleteElsewhere("Mari");
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    Login->btnLoginClick();
    EXPECT_EQ(TModalHub::ShownTexts(),
              QStringList{QStringLiteral("This user no longer exists. Please choose a user from the list")});
    EXPECT_TRUE(Login->Visible());
    EXPECT_NE(Login->UserValue(QStringLiteral("USERNAME")), QStringLiteral("Mari"));
    // The list now holds the users as they are; another one logs in.
    ASSERT_TRUE(Login->SelectUser(QStringLiteral("Jaan")));
    Login->btnLoginClick();
    EXPECT_FALSE(Login->Visible());
    EXPECT_EQ(Login->UserValue(QStringLiteral("USERNAME")), QStringLiteral("Jaan"));
}

} // namespace
