// Companies on a database server: the data module's session on the server, the company lock between
// workstations (a program upgrading refuses an open; an open company, or any other session, refuses an
// upgrade), an upgrade only from the server computer, the server's company list, and a server that
// cannot be reached.

#include "app/uCompanySchema.h"
#include "app/uData.h"
#include "app/uServerLogin.h"
#include "app/uUpgradeSteps.h"
#include "platform/db/uSchemaSql.h"
#include "tests/support/tFreePort.h"
#include "tests/support/tPgServer.h"
#include "tests/support/tRows.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString NeedsUpdatingText = QStringLiteral(
    "Your database needs updating. Please make sure other users are not using the database and take few "
    "moments, as the update can take several minutes, depending how much transactions you have and how fast "
    "is your computer");
const QString UpdatingImpossibleText =
    QStringLiteral("Updating is impossible because some other user is using this database");

// Another Zolbek program on the server company (tests/books/helpers/holdcompany.cpp).
class TServerProgram {
public:
    TServerProgram(const char* mode, const QString& privateFolder, const TServerLogin& login)
    {
        FProcess.start(QStringLiteral(HOLD_COMPANY_PROGRAM), {QLatin1String(mode), privateFolder, login.Host,
                                                              QString::number(login.Port), login.Database});
        if (FProcess.waitForReadyRead(20000))
            FOutput = QString::fromUtf8(FProcess.readLine()).trimmed();
    }
    ~TServerProgram() { End(); }
    TServerProgram(const TServerProgram&) = delete;
    TServerProgram& operator=(const TServerProgram&) = delete;
    const QString& Output() const { return FOutput; }
    // Lets the program go on and waits until it has ended.
    void End()
    {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(20000))
            FProcess.kill();
    }

private:
    QProcess FProcess;
    QString FOutput;
};

class ServerSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TEST_SERVER();
        // The layer's functions and collation stand in it, as in a company's database.
        login = TPgServer::Instance().NewCopyOf(TPgServer::Instance().LayerTemplate());
        {
            auto admin = Other();
            CreateTableFromDef(*admin, *FindCompanyTable(QStringLiteral("USERSETTINGS")));
            admin->Execute(
                QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE) VALUES ('database-version', ?)"),
                {QLatin1String(CurrentStructureVersion)});
        }
        TServerLogin server = login;
        server.Database = QStringLiteral("postgres");
        catalogue.OpenServer(server);
        // The account is the installation's setting, not part of the company's entry.
        WriteServerAccount(privateFolder.path(), login.Host, login.Port, {login.User, login.Password});

        TDataHooks hooks;
        hooks.ShowMessage = [this](const QString& text) { messages << text; };
        hooks.LocalAppDataFolder = [this] { return privateFolder.path(); };
        data = std::make_unique<TData>(hooks);
        data->PrivateFolder = privateFolder.path();
        data->Session = Session("dbhost");
    }

    void TearDown() override
    {
        data.reset();
        for (const QString& v : registered)
            UnregisterUpgradeStep(v);
    }

    TSessionSettings Session(const char* host) const
    {
        TSessionSettings session;
        session.Remote = true;
        session.RemoteHost = QLatin1String(host);
        session.RemoteAddress = login.Host;
        session.RemotePort = login.Port;
        session.RemoteDatabase = login.Database;
        return session;
    }

    QString StoredVersion()
    {
        return Other()
            ->ExecuteScalar(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = 'database-version'"))
            .toString();
    }
    // Sets the version and waits until the server has ended the session that set it (a closed
    // connection's session ends a moment later on the server), so that an upgrade finds no one.
    void SetStoredVersion(const QString& version)
    {
        Other()->Execute(QStringLiteral("UPDATE USERSETTINGS SET VALUE = ? WHERE NAME = 'database-version'"),
                         {version});
        WaitUntilNoSessions();
    }
    void WaitUntilNoSessions() { WaitUntilSessions(0); }
    // Ends as soon as the company is down to `left` sessions, however loaded the machine; the minute
    // is only the bound after which a session that never ends fails the test.
    void WaitUntilSessions(int left)
    {
        const QDeadlineTimer guard(60000);
        while (Sessions() > left && !guard.hasExpired())
            QThread::msleep(10);
        ASSERT_EQ(Sessions(), left);
    }
    int Sessions()
    {
        return catalogue
            .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = ?"),
                           {login.Database})
            .toInt();
    }
    // Every listed step records its run; `during` runs inside the last one.
    void AddSteps(const std::function<void()>& during = {})
    {
        for (const QString& version : UpgradeStepVersions()) {
            registered << version;
            RegisterUpgradeStep(version, [this, version, during](TUpdateForm& form) {
                ran << version;
                if (during && version == UpgradeStepVersions().last())
                    during();
                form.RunScript(version);
            });
        }
    }
    // A second workstation's connection.
    std::unique_ptr<TDatabase> Other()
    {
        auto db = std::make_unique<TDatabase>();
        db->OpenServer(login);
        return db;
    }
    void ExpectRefusal(const char* name)
    {
        try {
            data->OpenDatabase();
            ADD_FAILURE() << "the open went through";
        } catch (const Exception& e) {
            EXPECT_TRUE(IsOpenRefusal(e, QLatin1String(name))) << e.Message().toStdString();
        }
    }

    TServerLogin login;
    TDatabase catalogue; // on the server's own database, so it is no session of the company's
    QTemporaryDir privateFolder;
    std::unique_ptr<TData> data;
    QStringList messages, ran, registered;
};

TEST_F(ServerSessionTest, AConnectedCompanyIsHeldSharedUntilItsSessionCloses)
{
    data->SetSessionActive(true);
    EXPECT_TRUE(data->database->IsServer());
    EXPECT_TRUE(data->FolderHeld());
    EXPECT_FALSE(data->UpgradeMarkerHeld());
    EXPECT_EQ(data->GetUserSetting(QStringLiteral("database-version")),
              QLatin1String(CurrentStructureVersion));

    auto other = Other();
    EXPECT_FALSE(TryHoldServerCompany(*other, true));
    EXPECT_TRUE(TryHoldServerCompany(*other, false)); // a second workstation opens it too
    ReleaseServerCompany(*other);

    data->SetSessionActive(false);
    EXPECT_FALSE(data->SessionActive());
    EXPECT_FALSE(data->FolderHeld());
    EXPECT_TRUE(TryHoldServerCompany(*other, true));
}

TEST_F(ServerSessionTest, AProgramUpgradingOnTheServerRefusesTheOpen)
{
    SetStoredVersion(QStringLiteral("2014.006"));
    TServerProgram upgrading("--server-upgrade", privateFolder.path(), login);
    ASSERT_EQ(upgrading.Output(), QStringLiteral("upgrading"));

    ExpectRefusal(OpenRefusalUpdating);
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Zolbek has detected that another user is currently updating your "
                                         "database. You cannot log in right now. Please try again later")});
    EXPECT_FALSE(data->SessionActive());

    // Once the upgrade has ended the company is open to others again.
    upgrading.End();
    WaitUntilNoSessions();
    EXPECT_EQ(StoredVersion(), QLatin1String(CurrentStructureVersion));
    messages.clear();
    data->SetSessionActive(true);
    EXPECT_TRUE(data->FolderHeld());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ServerSessionTest, AnUpgradeIsRefusedWhileAnyOtherSessionIsOnTheDatabase)
{
    const char* const others[] = {"a Zolbek program", "another program's session"};
    data->Session = Session("LOCALHOST");
    SetStoredVersion(QStringLiteral("2013.001"));
    AddSteps();
    for (const char* what : others) {
        SCOPED_TRACE(what);
        messages.clear();
        std::unique_ptr<TServerProgram> program;
        std::unique_ptr<TDatabase> plain;
        if (what == others[0]) {
            program = std::make_unique<TServerProgram>("--server", privateFolder.path(), login);
            ASSERT_EQ(program->Output(), QStringLiteral("open"));
        } else {
            plain = Other();
        }
        ExpectRefusal(OpenRefusalUpdating);
        EXPECT_EQ(messages, (QStringList{NeedsUpdatingText, UpdatingImpossibleText}));
        EXPECT_TRUE(ran.isEmpty());
        EXPECT_EQ(StoredVersion(), QStringLiteral("2013.001"));
        EXPECT_FALSE(data->SessionActive());
    }
}

// A session this program has just closed is still listed for a moment: a check for other sessions
// waits for it to end, but counts a session that is still open (or another program's) at once.
TEST_F(ServerSessionTest, OnlySessionsThisProgramClosedAreWaitedFor)
{
    auto mine = Other();
    auto open = Other();
    const qint64 minePid = mine->ExecuteScalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    const qint64 openPid = open->ExecuteScalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    EXPECT_FALSE(TDatabase::ClosedHereLately(catalogue, minePid));
    mine->Close();
    EXPECT_TRUE(TDatabase::ClosedHereLately(catalogue, minePid));
    EXPECT_FALSE(TDatabase::ClosedHereLately(catalogue, openPid));
    TDatabase file;
    file.Open(QStringLiteral(":memory:"));
    EXPECT_FALSE(TDatabase::ClosedHereLately(file, minePid)); // no server, no process of one
    // The open session is counted (the closed one too while it is still listed).
    const int withOpen = OtherServerSessions(catalogue, 60000, {login.Database});
    EXPECT_GE(withOpen, 1);
    EXPECT_LE(withOpen, 2);
    open->Close();
    EXPECT_EQ(OtherServerSessions(catalogue, 60000, {login.Database}), 0);
    EXPECT_EQ(Sessions(), 0);
}

TEST_F(ServerSessionTest, TheServerComputerUpgradesHoldingTheCompanyExclusively)
{
    data->Session = Session("LOCALHOST");
    SetStoredVersion(QStringLiteral("2014.005"));
    bool heldDuringStep = false;
    AddSteps([&] {
        auto other = Other();
        heldDuringStep = data->UpgradeMarkerHeld() && !TryHoldServerCompany(*other, false);
    });
    data->SetSessionActive(true);
    data->UpgradeStructure();
    EXPECT_EQ(ran, (QStringList{
                       QStringLiteral("2014.006"), QStringLiteral("2014.007"), QStringLiteral("2014.008"),
                       QStringLiteral("2014.009"), QStringLiteral("2014.010"), QStringLiteral("2014.011"),
                       QStringLiteral("2014.012"), QStringLiteral("2014.013"), QStringLiteral("2014.014"),
                       QStringLiteral("2014.015"), QStringLiteral("2014.016"), QStringLiteral("2014.017"),
                       QStringLiteral("2014.018"), QStringLiteral("2014.019"), QStringLiteral("2014.020")}));
    EXPECT_EQ(StoredVersion(), QLatin1String(CurrentStructureVersion));
    EXPECT_TRUE(heldDuringStep);
    EXPECT_EQ(messages, QStringList{NeedsUpdatingText});
    // Afterwards held shared, as by any open, on the same connection.
    EXPECT_TRUE(data->SessionActive());
    EXPECT_TRUE(data->FolderHeld());
    EXPECT_FALSE(data->UpgradeMarkerHeld());
    auto other = Other();
    EXPECT_TRUE(TryHoldServerCompany(*other, false));
}

// The program's own steps run on a server too: the shares' report index comes with 2014.008.
TEST_F(ServerSessionTest, TheProgramsOwnStepsRunOnTheServer)
{
    {
        auto admin = Other();
        for (const char* table : {"SPROJECTS", "SPROJECTS_ARCHIVE", "SEXPENSES"}) {
            CreateTableFromDef(*admin, *FindCompanyTable(QLatin1String(table)));
            admin->Execute(
                QStringLiteral("DROP INDEX IF EXISTS \"%1_IDX_SPLITS_REPORT\"").arg(QLatin1String(table)));
        }
    }
    data->Session = Session("LOCALHOST");
    SetStoredVersion(QStringLiteral("2014.007"));
    data->SetSessionActive(true);
    const auto indexes = [this] {
        return data->database
            ->ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE lower(indexname) LIKE "
                                           "'%idx_splits_report'"))
            .toInt();
    };
    ASSERT_EQ(indexes(), 0);
    data->UpgradeStructure();
    EXPECT_EQ(StoredVersion(), QLatin1String(CurrentStructureVersion));
    EXPECT_EQ(indexes(), 3);
}

// 2014.010 indexes the numbers a save looks up; one index already there is met without a failure.
TEST_F(ServerSessionTest, TheSaveNumberIndexesComeWithTheUpgrade)
{
    const QStringList names{QStringLiteral("BATCHES_IDX_CODE_NR"), QStringLiteral("BILLS_IDX_BILLNR"),
                            QStringLiteral("INVOICES_IDX_BILLNR"), QStringLiteral("INVOICES_IDX_NR")};
    {
        auto admin = Other();
        for (const char* table : {"BATCHES", "INVOICES", "BILLS"})
            CreateTableFromDef(*admin, *FindCompanyTable(QLatin1String(table)));
        for (const QString& name : names.mid(0, 3))
            admin->Execute(QStringLiteral("DROP INDEX \"%1\"").arg(name));
    }
    data->Session = Session("LOCALHOST");
    SetStoredVersion(QStringLiteral("2014.009"));
    data->SetSessionActive(true);
    const auto present = [this] {
        QStringList found = RowsAsText(
            *data->database,
            QStringLiteral("SELECT upper(indexname) FROM pg_indexes WHERE upper(indexname) LIKE '%IDX_%NR' "
                           "AND upper(indexname) NOT LIKE '%REFERENCENR'"));
        found.sort();
        return found;
    };
    ASSERT_EQ(present(), names.mid(3));
    data->UpgradeStructure();
    EXPECT_EQ(StoredVersion(), QLatin1String(CurrentStructureVersion));
    EXPECT_EQ(present(), names);
}

TEST_F(ServerSessionTest, AClientNeverUpgradesAServerDatabase)
{
    SetStoredVersion(QStringLiteral("2013.001"));
    AddSteps();
    ExpectRefusal(OpenRefusalRemoteUpgrade);
    EXPECT_EQ(data->lblRemoteUpgradeException, QStringLiteral("True"));
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(StoredVersion(), QStringLiteral("2013.001"));
}

// A company is a database that holds the settings table; the server's other databases are not listed.
TEST_F(ServerSessionTest, TheServerListsItsCompanies)
{
    const TServerLogin notACompany = TPgServer::Instance().NewDatabase();
    const QStringList companies = ServerCompanyDatabases(login);
    EXPECT_TRUE(companies.contains(login.Database));
    EXPECT_FALSE(companies.contains(notACompany.Database));
    EXPECT_FALSE(companies.contains(QStringLiteral("postgres")));

    // Asked through a database that is not there, nothing is listed.
    TServerLogin missing = login;
    missing.Database = QStringLiteral("no_such_company");
    EXPECT_THROW(ServerCompanyDatabases(missing), EDatabaseError);
}

TEST_F(ServerSessionTest, AServerThatCannotBeReachedFailsNamingItButNotThePassword)
{
    const int closed = FreeLocalPort();
    WriteServerAccount(privateFolder.path(), login.Host, closed,
                       {QStringLiteral("anna"), QStringLiteral("pw-9sEcret")});
    data->Session.RemotePort = closed;
    try {
        data->OpenDatabase();
        FAIL() << "the open went through";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("127.0.0.1:%1").arg(closed)))
            << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("pw-9sEcret")));
    }
    EXPECT_FALSE(data->SessionActive());
    EXPECT_FALSE(data->FolderHeld());
}

// The server ends the company's session (as a restart does): the next action connects again and
// holds the company shared again, unless another program took it exclusively meanwhile.
TEST_F(ServerSessionTest, ALostConnectionIsMadeAgainAtTheNextActionHoldingTheCompanyAgain)
{
    data->SetSessionActive(true);
    auto other = Other();
    const auto endSession = [&] {
        catalogue.ExecuteScalar(
            QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                           "datname = ? AND application_name = 'zolbek' AND pid <> ?"),
            {login.Database, other->ExecuteScalar(QStringLiteral("SELECT pg_backend_pid()"))});
        WaitUntilSessions(1);
    };

    // Another program upgrading holds the company when the connection is made again: refused, and
    // tried again at the next action.
    endSession();
    ASSERT_TRUE(TryHoldServerCompany(*other, true));
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(data->GetUserSetting(QStringLiteral("database-version")), EDatabaseFailure);
    ReleaseServerCompany(*other);

    EXPECT_EQ(data->GetUserSetting(QStringLiteral("database-version")),
              QLatin1String(CurrentStructureVersion));
    EXPECT_TRUE(data->FolderHeld());
    EXPECT_FALSE(TryHoldServerCompany(*other, true));

    // Ended again with nothing in the way: held again at the next action. A read: a write sent
    // before the end reached this side would rightly be told as of unknown outcome.
    endSession();
    EXPECT_EQ(data->GetUserSetting(QStringLiteral("database-version")),
              QLatin1String(CurrentStructureVersion));
    EXPECT_FALSE(TryHoldServerCompany(*other, true));
    EXPECT_TRUE(TryHoldServerCompany(*other, false));
}

} // namespace
