/*
 * Checks the rules for saving and deleting user accounts and for the length of their texts.
 * CheckUserRow takes the edited values and a database, and answers with acceptance, the name to
 * store and a list of refusals; UserDeleteRefusal answers with a text that is empty when deletion
 * is allowed. The rule tests run on a temporary company with two seeded users, the length tests
 * once per database engine.
 */
#include "app/uUserChecks.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/uCompanyFixture.h"

#include <gtest/gtest.h>

namespace {

// A company with the administrator and the user "Mari" (ID of her row in MariId).
class UserChecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TDatabase& db = Company.Db();
        // Removes existing users, so that the name checks meet just the two rows added below.
        db.Execute(QStringLiteral("DELETE FROM USERS"));
        db.Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Administrator', 1)"));
        // The name is stored with blanks around it, so "MARI" is found to be taken only if the
        // stored name is trimmed and case is ignored.
        db.Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES (' Mari ', 0)"));
        MariId = int(db.LastInsertId());
    }
    TTempCompany Company;
    int MariId = 0;
};

TEST_F(UserChecksTest, ARowIsSavedOnlyWithAFreeNameAndAMatchingConfirmation)
{
    // Name is compared for accepted cases only. Refusals must match in full and in order.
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
    // Passing her row ID lets the check skip her own row; without it, "Mari" would clash with
    // herself.
    const QVariant mari = MariId;
    // Values go by position: typed name, earlier name, row ID, three flags, password,
    // confirmation. An empty ID stands for a new row, whose passwords must always match. On an
    // existing row they are compared only when the third flag is true, so "pw" without a
    // confirmation passes in the last case. A reserved name on another row gives two refusals, the
    // second being the one for an empty name.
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
    // Mari is logged in here, so the administrator is refused for being the administrator and not
    // for being the current user.
    EXPECT_EQ(UserDeleteRefusal(true, QStringLiteral("Administrator"), QStringLiteral("Mari")),
              QStringLiteral("You cannot delete Administrator account"));
    EXPECT_EQ(UserDeleteRefusal(false, QStringLiteral("Mari"), QStringLiteral("Mari")),
              QStringLiteral("You cannot delete your own account as long as you are logged in"));
    // An empty answer means that the user may be deleted.
    EXPECT_TRUE(UserDeleteRefusal(false, QStringLiteral("Jaan"), QStringLiteral("Mari")).isEmpty());
}

// A user's name and password hint at their columns' size pass the check and are written whole on
// both engines; one character more is refused naming the field, before any write.
class UserTextLimitsTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        // The server is required before the company is created, since creating one on that engine
        // depends on it.
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        company = std::make_unique<TEngineCompany>(GetParam(), QStringLiteral("EE"));
    }
    // Created in SetUp because the engine is known only from the test parameter; it is released
    // with the fixture.
    std::unique_ptr<TEngineCompany> company;
};

TEST_P(UserTextLimitsTest, NameAndHintFitTheirColumnsOrAreRefusedByName)
{
    // The texts at the limit consist of non-ASCII letters, which take two bytes each in UTF-8: 30
    // of them make 60 bytes. Passing shows that the limit counts characters and not bytes.
    const struct {
        const char* What;
        QString Name;
        QString Hint;
        QString Refusal;
    } cases[] = {
        {"at the limits", QString(30, QChar(0xF5)), QString(30, QChar(0xFC)), {}},
        {"name one past", QString(31, QLatin1Char('N')), {}, "User Name can hold at most 30 characters"},
        {"hint one past", QStringLiteral("Jaan"), QString(31, QLatin1Char('H')),
         "Password hint can hold at most 30 characters"},
    };
    TDatabase& db = company->Db();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TUserRowEdit edit;
        edit.TypedName = c.Name;
        edit.Hint = c.Hint;
        // Equal passwords keep the confirmation rule quiet, so a refusal can come only from the
        // lengths.
        edit.Password = edit.Confirm = QStringLiteral("pw");
        const TUserRowCheck check = CheckUserRow(db, edit);
        if (!c.Refusal.isEmpty()) {
            EXPECT_FALSE(check.Accepted);
            EXPECT_EQ(check.Refusals, QStringList{c.Refusal});
            // A refused case ends here and never reaches the insert.
            continue;
        }
        ASSERT_TRUE(check.Accepted) << check.Refusals.join(QLatin1Char('|')).toStdString();
        // CheckUserRow only judges the row, so the test inserts it itself, using the name that the
        // check returned.
        db.Execute(QStringLiteral("INSERT INTO USERS (USERNAME, PASSWORDHINT, ISADMIN) VALUES (?, ?, ?)"),
                   {check.Name, c.Hint, false});
        // Reading both columns back shows that neither engine cut or altered the text.
        EXPECT_EQ(db.ExecuteRows(QStringLiteral("SELECT USERNAME, PASSWORDHINT FROM USERS WHERE ID = ?"),
                                 {db.LastInsertId()}),
                  (std::vector<QVariantList>{{c.Name, c.Hint}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, UserTextLimitsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
