/*
 * Checks what the main window does when its start-up timer fires and when it logs in again to the
 * last company. CreateMain builds the window and swaps its StartHooks for lambdas that append a
 * line to Calls. RunTimer then fires Timer1 by hand, so Calls holds the steps in the order they
 * ran, and the tests compare that list. The ReLoginTest cases write lastlogin.ini before the step
 * that is to read it, either the window's construction or a direct reLogin call, and then inspect
 * the session, the folder and the caption.
 */
#include "app/fMain.h"
#include "app/fStartup.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uCompanySchema.h"
#include "app/uServerLogin.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/os/uFolders.h"
#include "platform/ui/uRibbon.h"
#include "platform/rtl/uTimer.h"
#include "tMainFixture.h"
#include "tests/support/tPgServer.h"
#include "tests/support/uCompanyFixture.h"

#include <QFileInfo>
#include <QMutex>
#include <memory>

namespace {

// The warnings and errors the program writes to its log while it lives.
class TLoggedProblems {
public:
    TLoggedProblems()
    {
        QMutexLocker lock(&Mutex);
        Logged.clear();
        // From here until the destructor, warnings go into Logged and are not passed on to the
        // previous handler. The list is emptied first, so an earlier instance leaves nothing
        // behind.
        Previous = qInstallMessageHandler(&TLoggedProblems::Handle);
    }
    ~TLoggedProblems() { qInstallMessageHandler(Previous); }
    QStringList Texts() const
    {
        QMutexLocker lock(&Mutex);
        return Logged;
    }

private:
    // Can run on whichever thread logs, hence the lock around the list.
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtDebugMsg || type == QtInfoMsg)
            return;
        QMutexLocker lock(&Mutex);
        Logged << text;
    }
    // Qt takes the handler as a plain function pointer with no object attached, so the list and
    // its lock must be static. Two instances alive at once would therefore share one list, and the
    // second would clear it.
    static inline QMutex Mutex;
    static inline QStringList Logged;
    QtMessageHandler Previous = nullptr;
};

// The main window with its start-up hooks recorded.
class StartupTimerTest : public TMainWindowFixture {
protected:
    // The hooks are replaced only after the constructor has run. What the window does while it is
    // being built, such as opening a company, is not recorded and does not see the "Owner OÜ"
    // name.
    void CreateMain(const QStringList& args)
    {
        Main = std::make_unique<TfrmMain>(args);
        TMainStartHooks& h = Main->StartHooks;
        h.BuildDeclarationCommands = [this] { Calls << QStringLiteral("declarations"); };
        h.OpenLogin = [this] { Calls << QStringLiteral("login"); };
        h.StartInformationChannel = [this](const QString& v) { Calls << QStringLiteral("ichannel ") + v; };
        h.StartVersionCheck = [this](const QString& v, bool automatic) {
            Calls << QStringLiteral("versioncheck %1 %2").arg(v).arg(automatic);
        };
        h.StartUploaderProgram = [this](int flag) { Calls << QStringLiteral("uploader %1").arg(flag); };
        h.PostMainMessage = [this](unsigned m) { Calls << QStringLiteral("post %1").arg(m); };
        // Only notes the wait instead of sleeping, so "wait 200" costs the test no time.
        h.Wait = [this](int ms) { Calls << QStringLiteral("wait %1").arg(ms); };
        h.OwnerName = [] { return QStringLiteral("Owner OÜ"); };
    }
    // The timer must be off again after one firing, so it is enabled here on every call, which
    // lets a test run it several times on one window. A failed ASSERT leaves only this helper, not
    // the calling test.
    void RunTimer()
    {
        Main->Timer1->SetEnabled(true);
        ASSERT_TRUE(Main->Timer1->Fire());
        EXPECT_FALSE(Main->Timer1->Enabled());
    }
    // The file is flushed and closed when the QFile goes out of scope, so it can be read as soon
    // as this returns. The default content makes an empty file, enough for "dontupdate.txt", where
    // presence is what counts. An existing file is overwritten.
    void WriteProgramFile(const QString& name, const QByteArray& content = {})
    {
        QFile file(ProgramDir() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The command must exist, since the result of the lookup is used without a check.
    bool Enabled(const char* command) const { return Main->Command(QLatin1String(command))->Enabled(); }

    QStringList Calls;
};

const QString Version = QLatin1String(TData::ProgramVersion);

TEST_F(StartupTimerTest, WithDontUpdateTheInformationChannelAndUploaderStartInsteadOfTheVersionCheck)
{
    WriteProgramFile(QStringLiteral("dontupdate.txt"));
    CreateMain({Company->Folder()});
    ASSERT_FALSE(Main->NoDatabase);
    // The menus the ribbon has of File, Tasks, Maintain, Reports and Help.
    const char* const menus[] = {"menProgram", "Dokumendid1", "menBaseData", "Aruanded1", "menHelp"};
    // The loops below skip menus that are not there, so without this check they could pass having
    // tested nothing.
    ASSERT_NE(Main->Command(QStringLiteral("menHelp")), nullptr);
    // Switched off first, so that finding them enabled afterwards proves the timer run did it.
    for (const char* name : menus)
        if (TRibbonCommand* command = Main->Command(QLatin1String(name)))
            command->SetEnabled(false);
    RunTimer();
    EXPECT_EQ(Calls, (QStringList{"declarations", "login", "ichannel " + Version, "wait 200", "uploader 0",
                                  "post 1121", "post 1122"}));
    EXPECT_TRUE(Enabled("VersiooniUuendamine"));
    for (const char* name : menus)
        if (Main->Command(QLatin1String(name))) {
            EXPECT_TRUE(Enabled(name)) << name;
        }
    EXPECT_EQ(Main->HttpConnectTimeout, 8000);
    EXPECT_EQ(Main->HttpReadTimeout, 8000);
}

TEST_F(StartupTimerTest, TheUploaderStaysOffWhenNotWantedOrAnUpdateIsPending)
{
    WriteProgramFile(QStringLiteral("dontupdate.txt"));
    CreateMain({Company->Folder()});
    DataModule->SetUserSetting(QStringLiteral("backuptoserver"), QStringLiteral("-"));
    RunTimer();
    EXPECT_FALSE(Calls.contains(QStringLiteral("uploader 0")));

    // With the setting back to "1", the pending update is the one reason left for the uploader to
    // stay off. The third run lifts that too and shows that the uploader does start on this same
    // window.
    DataModule->SetUserSetting(QStringLiteral("backuptoserver"), QStringLiteral("1"));
    Main->UpdatePending = true;
    Calls.clear();
    RunTimer();
    EXPECT_FALSE(Calls.contains(QStringLiteral("uploader 0")));
    Main->UpdatePending = false;
    // Calls keeps growing over the runs, so it is emptied to make the check speak of the last run
    // alone.
    Calls.clear();
    RunTimer();
    EXPECT_TRUE(Calls.contains(QStringLiteral("uploader 0")));
}

TEST_F(StartupTimerTest, WithoutDontUpdateTheVersionCheckRunsAndCheckForUpdateIsDisabled)
{
    CreateMain({Company->Folder()});
    RunTimer();
    // The 1 after the version is the automatic flag. The uploader is absent here, though nothing
    // switched it off.
    EXPECT_EQ(Calls, (QStringList{"declarations", "login", "versioncheck " + Version + " 1", "wait 200",
                                  "post 1121", "post 1122"}));
    EXPECT_FALSE(Enabled("VersiooniUuendamine"));
}

// No company is open: no user login, but the menus, the checks and the settings prompt still come.
TEST_F(StartupTimerTest, WithoutACompanyTheLoginIsSkipped)
{
    CreateMain({});
    ASSERT_TRUE(Main->NoDatabase);
    // A first start is no problem: nothing goes into the problem log that backups carry.
    EXPECT_FALSE(QFileInfo::exists(ProgramDir() + QStringLiteral("ProblemLog.txt")));
    RunTimer();
    EXPECT_EQ(Calls, (QStringList{"declarations", "versioncheck " + Version + " 1", "wait 200", "post 1121",
                                  "post 1122"}));
    EXPECT_TRUE(Enabled("menHelp"));
}

class ReLoginTest : public StartupTimerTest {
protected:
    // Writes the section of the current user: key 2 is the folder, 4 the host name, 5 the address
    // and 7 the port. The host decides whether the session is remote: "localhost" gives a local
    // one even with an address and port listed, "dbhost" a remote one.
    void WriteLastLogin(const QString& folder, const QString& host = QStringLiteral("localhost"))
    {
        WriteProgramFile(
            QStringLiteral("lastlogin.ini"),
            QStringLiteral("[%1]\n2=%2\n4=%3\n5=127.0.0.1\n7=9999\n").arg(UserName(), folder, host).toUtf8());
    }
};

// The port is read as the chooser reads it, so a company on a server's own port opens again.
TEST_F(ReLoginTest, OpensTheLastCompanyOnItsListedPort)
{
    // Must precede CreateMain, because the window opens the last company while it is being built.
    WriteLastLogin(Company->Folder());
    CreateMain({});
    EXPECT_FALSE(Main->NoDatabase);
    EXPECT_EQ(DataModule->DatabaseDirectory(), Company->Folder());
    EXPECT_EQ(DataModule->Session.RemotePort, 9999);
    EXPECT_EQ(DataModule->Session.RemoteAddress, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(DataModule->Session.Remote);
    // The owner hook was set after the company had been opened, so the caption has to be built
    // again to pick it up.
    Main->UpdateCaption();
    EXPECT_EQ(Main->Caption(), "Vrenk Zolbek.    Owner OÜ - " + DataModule->GetCompanyName());
}

// Without an owner name (none is set on most installations) or a company name the caption leaves
// the part out with its separator.
TEST_F(ReLoginTest, TheCaptionLeavesOutAnEmptyOwnerOrCompanyWithItsSeparator)
{
    struct TCase {
        const char* Owner;
        const char* Company;
        const char* Caption;
    };
    // An owner of blanks counts as empty: "  " with "Books Ltd" gives "Vrenk Zolbek.    Books
    // Ltd", without the " - ". With both parts empty the four spaces go as well.
    const TCase cases[] = {{"Owner OÜ", "Books Ltd", "Vrenk Zolbek.    Owner OÜ - Books Ltd"},
                           {"", "Books Ltd", "Vrenk Zolbek.    Books Ltd"},
                           {"  ", "Books Ltd", "Vrenk Zolbek.    Books Ltd"},
                           {"Owner OÜ", "", "Vrenk Zolbek.    Owner OÜ"},
                           {"", "", "Vrenk Zolbek."}};
    for (const TCase& c : cases)
        EXPECT_EQ(MainWindowCaption(QString::fromUtf8(c.Owner), QString::fromUtf8(c.Company)),
                  QString::fromUtf8(c.Caption))
            << c.Owner << "|" << c.Company;

    // The window as it opens the last company and after the login's refresh.
    WriteLastLogin(Company->Folder());
    CreateMain({});
    Main->StartHooks.OwnerName = [] { return QString(); };
    Main->reLogin();
    // The caption expected below always has the four spaces, which is right only when there is a
    // company name to follow them.
    ASSERT_FALSE(DataModule->GetCompanyName().isEmpty());
    const QString caption = QStringLiteral("Vrenk Zolbek.    ") + DataModule->GetCompanyName();
    EXPECT_EQ(Main->Caption(), caption);
    Main->UpdateCaption();
    EXPECT_EQ(Main->Caption(), caption);
}

TEST_F(ReLoginTest, WithoutALastCompanyNoneOpensAndTheCaptionSaysDemoCompany)
{
    // The empty folder stands for no lastlogin.ini at all and comes first, because the "gone"
    // round writes the file.
    for (const QString& folder : {QString(), QStringLiteral("gone")}) {
        SCOPED_TRACE(folder.toStdString());
        CreateMain({});
        if (!folder.isEmpty())
            WriteLastLogin(folder); // below the private folder's data/, which does not hold it
        // Created after the window, so that it collects only what reLogin logs.
        const TLoggedProblems log;
        Main->reLogin();
        // A missing demo company is no failure: nothing is logged.
        EXPECT_TRUE(log.Texts().filter(QStringLiteral("demo_not_exists")).isEmpty())
            << log.Texts().join(u'\n').toStdString();
        EXPECT_TRUE(Main->NoDatabase);
        EXPECT_FALSE(DataModule->SessionActive());
        EXPECT_EQ(DataModule->DatabaseDirectory(), ProgramDir() + QStringLiteral("data/demo_not_exists"));
        EXPECT_EQ(Main->Caption(), QStringLiteral("Vrenk Zolbek.    Owner OÜ - Demo Company"));
        // Assigning a new window in the next round would build it before the old one is destroyed,
        // so the old one goes first.
        Main.reset();
    }
}

TEST_F(ReLoginTest, TheCommandLineFolderWinsEvenWithoutALastLogin)
{
    CreateMain({Company->Folder()});
    EXPECT_FALSE(Main->NoDatabase);
    EXPECT_EQ(DataModule->DatabaseDirectory(), Company->Folder());
}

// The open step reports a failed connection; connecting only marks it.
TEST_F(ReLoginTest, AFailedConnectionOnlySetsNoDatabase)
{
    CreateMain({Company->Folder()});
    ASSERT_FALSE(Main->NoDatabase);
    DataModule->SetSessionActive(false);
    DataModule->SetDatabaseDirectory(RootPath(QStringLiteral("missing")));
    // Puts in the handler from ProgramDataHooks(), so the test sees how that one reacts:
    // NoDatabase is set and no message is shown.
    DataModule->Hooks.DatabaseUnavailable = ProgramDataHooks().DatabaseUnavailable;
    DataModule->ConnectDatabase();
    EXPECT_TRUE(Main->NoDatabase);
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
}

TEST_F(ReLoginTest, AFolderTheServerListsIsUsedThoughNoLocalFolderExists)
{
    const QString folder = RootPath(QStringLiteral("server/books"));
    CreateMain({});
    // Written after the start, whose failed open forgets the last login.
    WriteLastLogin(folder, QStringLiteral("dbhost"));
    // The server lists the name in upper case, so the match has to ignore case. The session keeps
    // the spelling of the last login, while edtRemoteDatabase keeps the server's.
    Main->StartHooks.ServerDatabaseNames = [folder] { return QStringList{folder.toUpper()}; };
    Main->reLogin();
    EXPECT_TRUE(DataModule->Session.Remote);
    EXPECT_EQ(DataModule->Session.RemoteHost, QStringLiteral("dbhost"));
    EXPECT_EQ(DataModule->DatabaseDirectory(), folder);
    EXPECT_EQ(Main->edtRemoteDatabase, QStringList{folder.toUpper()});
}

// On the test server: the server lists the last company among its companies, and the re-login
// connects to it at the listed address and port with the account kept for that server.
TEST_F(ReLoginTest, ACompanyTheServerListsIsConnected)
{
    REQUIRE_TEST_SERVER();
    const TServerLogin server = TPgServer::Instance().NewDatabase();
    {
        // The inner scope ends this connection before the window makes its own.
        TDatabase db;
        db.OpenServer(server);
        CreateTableFromDef(db, *FindCompanyTable(QStringLiteral("USERSETTINGS")));
    }
    CreateMain({});
    // Needs the window's PrivateFolder, so it comes after CreateMain. The account is stored by
    // host and port, which must equal keys 5 and 7 written below.
    WriteServerAccount(Main->PrivateFolder, server.Host, server.Port, {server.User, server.Password});
    // Key 4 is just the name "dbhost"; the real address stands in key 5, so the connection
    // succeeds only if that one is used. The first arg call fills %1 to %3 and the second puts the
    // port in %4.
    WriteProgramFile(QStringLiteral("lastlogin.ini"), QStringLiteral("[%1]\n2=%2\n4=dbhost\n5=%3\n7=%4\n")
                                                          .arg(UserName(), server.Database, server.Host)
                                                          .arg(server.Port)
                                                          .toUtf8());
    Main->reLogin();
    EXPECT_TRUE(Main->edtRemoteDatabase.contains(server.Database));
    EXPECT_TRUE(DataModule->Session.Remote);
    EXPECT_EQ(DataModule->Session.RemoteDatabase, server.Database);
    EXPECT_EQ(DataModule->Session.RemotePort, server.Port);
    // Stops the test here on failure, since the next line uses the open database.
    ASSERT_TRUE(DataModule->SessionActive());
    EXPECT_TRUE(DataModule->database->IsServer());
    DataModule->SetSessionActive(false);
}

} // namespace
