// A company added and used on a server by roles that are not superusers: the adding role may only log
// in and create databases, a workstation's role may only log in and use the company it was given.
#include "app/uAddCompany.h"
#include "app/uData.h"
#include "app/uServerLogin.h"
#include "app/uSettings.h"
#include "app/uUpgradeSteps.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uPgCatalog.h"
#include "tests/support/tDataOn.h"
#include "tests/support/tServerCompany.h"
#include <gtest/gtest.h>

namespace {

// Roles of the test server for one test, dropped with the databases they own when it ends.
class TServerRoles {
public:
    TServerRoles() { FAdmin.OpenServer(TPgServer::Instance().Login(QStringLiteral("postgres"))); }
    ~TServerRoles()
    {
        for (const QString& database : FDatabases)
            FAdmin.Execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
        for (const QString& role : FRoles)
            FAdmin.Execute(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    }
    QString Make(const QString& rights)
    {
        const QString role = TPgServer::UniqueName(QStringLiteral("role"));
        FAdmin.Execute(QStringLiteral("CREATE ROLE %1 %2").arg(role, rights));
        FRoles << role;
        return role;
    }
    void DropsAtEnd(const QString& database) { FDatabases << database; }
    TDatabase& Admin() { return FAdmin; }

private:
    TDatabase FAdmin;
    QStringList FRoles, FDatabases;
};

TServerLogin As(TServerLogin login, const QString& role)
{
    login.User = role;
    login.Password.clear(); // the test server trusts its local logins
    return login;
}

} // namespace

TEST(ServerRole, ALoginThatMayCreateDatabasesAddsACompanyAnotherOnlyUsesIt)
{
    ZOLBEK_REQUIRE_TEST_SERVER();
    TServerRoles roles;
    // As on a fresh PostgreSQL 15: nobody but the owner may create in the maintenance database's
    // schema public (older servers let every role, so take that away here).
    roles.Admin().Execute(QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC"));
    const QString owner = roles.Make(QStringLiteral("LOGIN CREATEDB"));
    ASSERT_FALSE(
        roles.Admin()
            .ExecuteScalar(QStringLiteral("SELECT has_schema_privilege(?, 'public', 'CREATE')"), {owner})
            .toBool());

    // A fresh server's maintenance database has no collation of the program's (the test server's admin
    // made one there; another test program's admin may make it again at any time, which only hides
    // the fault this shows).
    roles.Admin().Execute(QStringLiteral("DROP COLLATION IF EXISTS public.zolbek_nocase"));

    TServerPrivateFolder folder;
    const QString database = TServerPrivateFolder::NewDatabaseName();
    roles.DropsAtEnd(database);
    const TAddServerCompanyRequest request = folder.Request(QStringLiteral("Acme"), database);
    StoreServerAccount(folder.Path(), request.Place, owner, {});
    const TAddedCompany added = AddServerCompany(request);
    const TServerLogin login = ServerLoginOfEntry(added.Entry, folder.Path());
    ASSERT_EQ(login.User, owner);
    {
        TDatabase db;
        db.OpenServer(login);
        EXPECT_EQ(
            db.ExecuteScalar(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = 'company-name'"))
                .toString(),
            QStringLiteral("Acme"));
        EXPECT_TRUE(db.IntegrityProblems().isEmpty());
    }
    // Nothing was left in the maintenance database, and the owner's listing finds the company.
    EXPECT_FALSE(
        roles.Admin()
            .ExecuteScalar(QStringLiteral("SELECT 1 FROM pg_collation WHERE collname = 'zolbek_nocase' "
                                          "AND collowner = (SELECT oid FROM pg_roles WHERE rolname = ?)"),
                           {owner})
            .isValid());
    EXPECT_TRUE(ServerCompanyDatabases(As(TPgServer::Instance().Login(QStringLiteral("postgres")), owner))
                    .contains(database));

    // A workstation's role, given the company's tables, opens it and reads case-blind.
    const QString worker = roles.Make(QStringLiteral("LOGIN"));
    {
        TDatabase db;
        db.OpenServer(login);
        db.Execute(QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA public TO %1").arg(worker));
        db.Execute(QStringLiteral("GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO %1").arg(worker));
    }
    TDatabase db;
    db.OpenServer(As(login, worker));
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = 'COMPANY-NAME' "
                                              "COLLATE zolbek_nocase"))
                  .toString(),
              QStringLiteral("Acme"));
    // The owner made the layer's functions with the company; the workstation's role uses them.
    EXPECT_TRUE(HasServerFunctions(db));
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT ROUND(2.5) || UPPER('õ')")).toString(),
              QStringLiteral("3Õ"));
    db.Close();

    // The company as 2014.017 left it, upgraded by the workstation's role, which may not create in
    // schema public: the step goes through without them, and the role's sessions make their own.
    {
        TDatabase owned;
        owned.OpenServer(login);
        owned.Execute(QStringLiteral("DROP FUNCTION public.zolbek_functions_v1()"));
    }
    db.OpenServer(As(login, worker));
    ASSERT_FALSE(HasServerFunctions(db));
    {
        TData data;
        const TDataOn onDb(data, db);
        SetUserSetting(db, QStringLiteral("database-version"), QStringLiteral("2014.017"));
        TUpdateForm form(data, db);
        TTransaction unit(db);
        (*FindUpgradeStep(QStringLiteral("2014.018")))(form);
        unit.Commit();
    }
    EXPECT_EQ(GetUserSetting(db, QStringLiteral("database-version")), QStringLiteral("2014.018"));
    EXPECT_FALSE(HasServerFunctions(db));
    TDatabase next;
    next.OpenServer(As(login, worker));
    EXPECT_EQ(next.ExecuteScalar(QStringLiteral("SELECT ROUND(2.5) || UPPER('õ')")).toString(),
              QStringLiteral("3Õ"));
}

// A company database without the collation that this login may not make: the open fails and says what
// is missing, instead of a bare permission error.
TEST(ServerRole, AMissingCollationTheLoginMayNotMakeIsNamed)
{
    ZOLBEK_REQUIRE_TEST_SERVER();
    TServerRoles roles;
    const QString worker = roles.Make(QStringLiteral("LOGIN"));
    const QString database = TPgServer::UniqueName(QStringLiteral("zolbek_bare"));
    roles.Admin().Execute(QStringLiteral("CREATE DATABASE %1").arg(database));
    roles.DropsAtEnd(database);
    {
        TServerLogin passing = TPgServer::Instance().Login(database);
        passing.PassingThrough = true;
        TDatabase owner;
        owner.OpenServer(passing);
        owner.Execute(QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC"));
    }
    TDatabase db;
    try {
        db.OpenServer(As(TPgServer::Instance().Login(database), worker));
        ADD_FAILURE() << "opened";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("public.zolbek_nocase")))
            << e.Message().toStdString();
    }
    // Passing through it, the same login connects and makes nothing.
    db.OpenServer([&] {
        TServerLogin passing = As(TPgServer::Instance().Login(database), worker);
        passing.PassingThrough = true;
        return passing;
    }());
    EXPECT_FALSE(
        db.ExecuteScalar(QStringLiteral("SELECT 1 FROM pg_collation WHERE collname = 'zolbek_nocase'"))
            .isValid());
}
