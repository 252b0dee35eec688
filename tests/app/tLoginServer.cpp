// The company chooser with companies on a database server (the test server): the entry's name comes
// from the server company, a database that is no company and an upgrade that only the server computer
// may make are refused with their messages, and the chooser shows itself again.

#include "app/uCompanySchema.h"
#include "app/uOpenFailure.h"
#include "app/uServerLogin.h"
#include "platform/db/uSchemaSql.h"
#include "platform/ui/uModalHub.h"
#include "tLoginFixture.h"
#include "tests/support/tFiles.h"
#include "tests/support/tPgServer.h"

namespace {

class LoginServerTest : public LoginTest {
protected:
    void SetUp() override
    {
        LoginTest::SetUp();
        REQUIRE_TEST_SERVER();
        MakeLogin();
    }

    // A server company of the given structure version; none without one (a database, no company).
    TServerLogin ServerCompany(const char* version)
    {
        const TServerLogin server = TPgServer::Instance().NewDatabase();
        if (version) {
            TDatabase db;
            db.OpenServer(server);
            CreateTableFromDef(db, *FindCompanyTable(QStringLiteral("USERSETTINGS")));
            db.Execute(
                QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE) VALUES ('database-version', ?), "
                               "('company-name', 'Serveri OÜ')"),
                {QLatin1String(version)});
        }
        WriteServerAccount(ProgramDir(), server.Host, server.Port, {server.User, server.Password});
        return server;
    }

    void OpenEntryOf(const TServerLogin& server)
    {
        login->mem = {{QStringLiteral("X"),
                       QStringLiteral("dbhost"),
                       server.Database,
                       QStringLiteral("Optimistic"),
                       {},
                       QString::number(server.Port),
                       server.Host}};
        login->SetCurrent(0);
        TModalHub::Reset();
        TModalHub::QueueAnswer(mrOk);
        login->btnLoginClick();
    }
};

TEST_F(LoginServerTest, AnUpgradeOnlyTheServerComputerMayMakeIsRefusedAfterTheNameIsRead)
{
    const TServerLogin server = ServerCompany("2013.001");
    OpenEntryOf(server);
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QLatin1String(RemoteUpgradeText)});
    EXPECT_EQ(login->CurrentEntry()->FirmaNimi, QStringLiteral("Serveri OÜ"));
    EXPECT_FALSE(data->SessionActive());
    EXPECT_TRUE(login->Visible());

    // The list keeps the server's fields.
    const QByteArray list = ReadBytes(ProgramDir() + QStringLiteral("databases.lst"));
    EXPECT_TRUE(list.contains(("\tdbhost\t" + server.Database + "\tOptimistic\t\t" +
                               QString::number(server.Port) + "\t" + server.Host)
                                  .toUtf8()));
}

TEST_F(LoginServerTest, ADatabaseThatIsNoCompanyCannotBeOpened)
{
    OpenEntryOf(ServerCompany(nullptr));
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QStringLiteral("Can not connect to the database")});
    EXPECT_FALSE(data->SessionActive());
    EXPECT_FALSE(QFileInfo::exists(ProgramDir() + QStringLiteral("lastlogin.ini")));
    EXPECT_TRUE(login->Visible());
}

} // namespace
