#include "app/uUserChecks.h"
#include "platform/db/uDatabase.h"
#include "tests/support/uCompanyFixture.h"

#include <gtest/gtest.h>

namespace {

// A company with the administrator and the user "Mari" (ID of her row in MariId).
class UserChecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TDatabase& db = Company.Db();
        db.Execute(QStringLiteral("DELETE FROM USERS"));
        db.Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Administrator', 1)"));
        db.Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES (' Mari ', 0)"));
        MariId = int(db.LastInsertId());
    }
    TTempCompany Company;
    int MariId = 0;
};

TEST_F(UserChecksTest, ARowIsSavedOnlyWithAFreeNameAndAMatchingConfirmation)
{
    struct TCase {
        const char* Label;
        TUserRowEdit Edit;
        bool Accepted;
        QString Name;
        QStringList Refusals;
    };
    const QString taken = QStringLiteral("User with the same name already exists");
    const QString noName = QStringLiteral("Please enter user name");
    const QString mismatch =
        QStringLiteral("The password and password confirmation entered are not identical");
    const QVariant mari = MariId;
    const TCase cases[] = {
        {"new user",
         {QStringLiteral(" Jaan "), {}, {}, false, true, false, QStringLiteral("pw"), QStringLiteral("pw")},
         true,
         QStringLiteral("Jaan"),
         {}},
        {"apostrophes blanked",
         {QStringLiteral("O'Neil"), {}, {}, false, true, false, QStringLiteral("a'b"), QStringLiteral("a'b")},
         true,
         QStringLiteral("O Neil"),
         {}},
        {"name of another user, other case",
         {QStringLiteral("MARI"), {}, {}, false, true, false, {}, {}},
         false,
         {},
         {taken}},
        {"Mari keeps her own name",
         {QStringLiteral("Mari"), QStringLiteral("Mari"), mari, false, true, false, {}, {}},
         true,
         QStringLiteral("Mari"),
         {}},
        {"Mari renamed in case only",
         {QStringLiteral("MARI"), QStringLiteral("Mari"), mari, false, true, false, {}, {}},
         true,
         QStringLiteral("MARI"),
         {}},
        {"empty name", {QStringLiteral("  "), {}, {}, false, true, false, {}, {}}, false, {}, {noName}},
        {"reserved name on another row",
         {QStringLiteral("Administrator"), {}, {}, false, true, false, {}, {}},
         false,
         {},
         {QStringLiteral("Only one Administrator is allowed"), noName}},
        {"administrator's own row",
         {QStringLiteral("Administrator"),
          QStringLiteral("Administrator"),
          QVariant(1),
          true,
          false,
          false,
          {},
          {}},
         true,
         QStringLiteral("Administrator"),
         {}},
        {"new password unconfirmed",
         {QStringLiteral("Jaan"), {}, {}, false, true, false, QStringLiteral("pw"), QStringLiteral("px")},
         false,
         {},
         {mismatch}},
        {"typed password unconfirmed",
         {QStringLiteral("Mari"), QStringLiteral("Mari"), mari, false, true, true, QStringLiteral("pw"), {}},
         false,
         {},
         {mismatch}},
        {"password untouched",
         {QStringLiteral("Mari"), QStringLiteral("Mari"), mari, false, true, false, QStringLiteral("pw"), {}},
         true,
         QStringLiteral("Mari"),
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const TUserRowCheck check = CheckUserRow(Company.Db(), c.Edit);
        EXPECT_EQ(check.Accepted, c.Accepted);
        EXPECT_EQ(check.Refusals, c.Refusals);
        if (c.Accepted) {
            EXPECT_EQ(check.Name, c.Name);
        }
    }
}

TEST(UserDelete, TheAdministratorAndTheLoggedInUserStay)
{
    EXPECT_EQ(UserDeleteRefusal(true, QStringLiteral("Administrator"), QStringLiteral("Mari")),
              QStringLiteral("You cannot delete Administrator account"));
    EXPECT_EQ(UserDeleteRefusal(false, QStringLiteral("Mari"), QStringLiteral("Mari")),
              QStringLiteral("You cannot delete your own account as long as you are logged in"));
    EXPECT_TRUE(UserDeleteRefusal(false, QStringLiteral("Jaan"), QStringLiteral("Mari")).isEmpty());
}

} // namespace
