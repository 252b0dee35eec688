// The backup and restore windows on both engines: what they write, what they refuse, and that a
// company another workstation has open is left alone.
#include "maintenance/fBackup.h"
#include "maintenance/fMaintenanceWindows.h"
#include "maintenance/fRestore.h"

#include "app/uCompanyList.h"
#include "app/uMailerHandOver.h"
#include "app/uMainRoutines.h"
#include "app/uServerLogin.h"
#include "app/uSettings.h"
#include "maintenance/uBackup.h"
#include "maintenance/uUploadQueue.h"
#include "platform/os/uFileLock.h"
#include "platform/os/uInstallFolders.h"
#include "platform/os/uMessages.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uPaths.h"
#include "platform/zip/uZip.h"
#include "tests/app/tEngineSession.h"
#include "tests/app/tMainFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// The documents folder (and with it the backup folder) inside the test's own folder.
class TBackupWindowHome {
public:
    TBackupWindowHome() : FHome(qgetenv("HOME")), FConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", FDir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", FDir.filePath(".config").toUtf8());
    }
    ~TBackupWindowHome()
    {
        qputenv("HOME", FHome);
        if (FConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", FConfig);
    }
    QString Path(const QString& name) const { return FDir.filePath(name); }

private:
    QTemporaryDir FDir;
    QByteArray FHome;
    QByteArray FConfig;
};

// A restore keeps the company's old folder beside it under a dated name; the test removes the ones it
// made, which its company's temporary folder does not take with it.
class TKeptRestoreFolders {
public:
    void Watch(const QString& companyFolder) { FCompany = QFileInfo(QDir::cleanPath(companyFolder)); }
    ~TKeptRestoreFolders()
    {
        if (FCompany.fileName().isEmpty())
            return;
        const QDir parent = FCompany.dir();
        for (const QString& name :
             parent.entryList({FCompany.fileName() + QStringLiteral(" before restore *")},
                              QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(parent.filePath(name)).removeRecursively();
    }

private:
    QFileInfo FCompany;
};

class BackupWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        Server = Db().IsServer();
        if (Server) {
            // On the server computer, where a server company's backup and restore are made.
            session.Data()->Session.RemoteHost = QStringLiteral("LOCALHOST");
            // The restore reads the server's account from the data module's private folder.
            const TServerLogin login = TPgServer::Instance().Login(QStringLiteral("postgres"));
            WriteServerAccount(session.Data()->PrivateFolder, session.Data()->Session.RemoteAddress,
                               session.Data()->Session.RemotePort, {login.User, login.Password});
        }
        SetUserSetting(Db(), QStringLiteral("last-backup"), QStringLiteral("01.01.2014"));
        Rows = LogRows();
    }
    int LogRows() { return Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM LOG")).toInt(); }
    QString LastBackup() { return GetUserSetting(Db(), QStringLiteral("last-backup")); }
    QStringList Files(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Another program or workstation with the company open. The server's hold is let go on the
    // connection itself: a closed connection's backend ends later, and its lock would outlive the block.
    struct TOtherHolder {
        TOtherHolder() = default;
        TOtherHolder(TOtherHolder&&) = default;
        ~TOtherHolder()
        {
            if (Connection && Connection->IsServer())
                ReleaseServerCompany(*Connection);
        }
        std::unique_ptr<TFileLock> Lock;
        std::unique_ptr<TDatabase> Connection;
    };
    TOtherHolder HoldElsewhere()
    {
        TOtherHolder other;
        if (Server) {
            other.Connection = std::make_unique<TDatabase>();
            session.Connect(*other.Connection);
            EXPECT_TRUE(TryHoldServerCompany(*other.Connection, false));
        } else {
            other.Lock = std::make_unique<TFileLock>();
            EXPECT_TRUE(other.Lock->Lock(
                QDir(session.Data()->DatabaseDirectory()).filePath(QLatin1String(ExclusiveLockFileName)),
                TLockMode::Shared));
        }
        return other;
    }
    TBackupWindowHome Home;
    QTemporaryDir Out;
    bool Server = false;
    int Rows = 0;
};

TEST_P(BackupWindowTest, ProposesTheNameAndMakesTheArchiveWithItsRecord)
{
    if (Stopped())
        return;
    TfrmBackup window;
    window.Show();
    window.Activate();
    const QString folder = Home.Path("Documents/Zolbek Backup/");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(
        window.edtFile->text().startsWith(folder + CleanFileName(session.Data()->GetCompanyName()) + " "))
        << window.edtFile->text().toStdString();
    EXPECT_TRUE(window.edtFile->text().endsWith(".zip"));

    // A name typed without an extension gets ".zip"; characters a file name must not hold become blanks.
    window.edtFile->setText(Out.filePath("Books: May"));
    window.btnOkClick();
    EXPECT_FALSE(window.Visible());
    EXPECT_EQ(Files(Out.path()), QStringList{"Books  May.zip"});
    EXPECT_EQ(LogRows(), Rows + 1);
    const auto row =
        Db().ExecuteRows(QStringLiteral("SELECT NAME, COMPUTER, USERNAME FROM LOG ORDER BY ID DESC")).front();
    EXPECT_EQ(row[0].toString().trimmed(), "Books  May.zip--manualy");
    EXPECT_TRUE(row[1].toString().startsWith('_'));
    EXPECT_TRUE(row[2].toString().startsWith('_'));
    EXPECT_EQ(LastBackup(), DateToStr(Date()));
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty()) << TModalHub::ShownTexts().join('|').toStdString();
    // The company is held shared again, so other workstations may open it.
    TDatabase other;
    session.Connect(other);
    if (Server) {
        EXPECT_TRUE(TryHoldServerCompany(other, false));
    }

    // The folder is remembered for the next backup.
    TfrmBackup next;
    next.Show();
    next.Activate();
    EXPECT_TRUE(next.edtFile->text().startsWith(Out.path() + "/")) << next.edtFile->text().toStdString();
}

TEST_P(BackupWindowTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    if (Stopped())
        return;
    const QString path = Out.filePath("old.zip");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an older archive");
    }
    TfrmBackup window;
    window.Show();
    window.Activate();
    window.edtFile->setText(path);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // "Cancel"
    window.btnOkClick();
    EXPECT_TRUE(window.Visible());
    EXPECT_EQ(QFileInfo(path).size(), 16);
    EXPECT_EQ(LogRows(), Rows);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // "Overwrite"
    window.btnOkClick();
    EXPECT_FALSE(window.Visible());
    EXPECT_GT(QFileInfo(path).size(), 16);
    EXPECT_EQ(LogRows(), Rows + 1);
}

TEST_P(BackupWindowTest, RefusalsAndFailuresLeaveNoArchiveNoRecordAndNoLastBackup)
{
    if (Stopped())
        return;
    const QString failed = QStringLiteral(
        "WARNING! Backup failed. Please restart your computer, make sure no other users are accessing this "
        "database and try again");
    // Another workstation or program has the company open.
    {
        auto other = HoldElsewhere();
        TfrmBackup window;
        window.Show();
        window.Activate();
        window.edtFile->setText(Out.filePath("busy.zip"));
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        window.btnOkClick();
        EXPECT_EQ(TModalHub::ShownTexts(),
                  QStringList{"Other user is connected to the database. Cannot proceed."});
        EXPECT_FALSE(window.Visible());
    }
    EXPECT_TRUE(Files(Out.path()).isEmpty());
    EXPECT_TRUE(session.Data()->FolderHeld());

    // A company on another computer is backed up there.
    TModalHub::Reset();
    session.Data()->Session.RemoteHost = QStringLiteral("books-server");
    {
        TfrmBackup window;
        window.Show();
        window.Activate();
        window.edtFile->setText(Out.filePath("remote.zip"));
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        window.btnOkClick();
        EXPECT_TRUE(window.Visible());
        EXPECT_EQ(TModalHub::ShownTexts(),
                  QStringList{"Database is not located in your local computer. Please "
                              "make backup from the server computer"});
    }
    session.Data()->Session.RemoteHost = Server ? QStringLiteral("LOCALHOST") : QStringLiteral("localhost");

    // A folder that cannot be written: the zip failure is told, then the failure.
    TModalHub::Reset();
    {
        TfrmBackup window;
        window.Show();
        window.Activate();
        window.edtFile->setText(Out.filePath("missing/a.zip"));
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        window.btnOkClick();
        EXPECT_EQ(TModalHub::ShownTexts(),
                  (QStringList{"An error occured on backing up the database", failed}));
    }

    // The n-th write failing: the record is written with the archive or not at all.
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 40); // a server company's copy into the archive writes its tables too
        TModalHub::Reset();
        TDatabase::FailNthWriteForTests(n);
        TfrmBackup window;
        window.Show();
        window.Activate();
        window.edtFile->setText(Out.filePath("nth.zip"));
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        window.btnOkClick();
        TDatabase::FailNthWriteForTests(0);
        if (TModalHub::ShownTexts().isEmpty()) {
            EXPECT_GT(n, 2);
            break;
        }
        EXPECT_EQ(TModalHub::ShownTexts(), QStringList{failed}) << n;
        EXPECT_TRUE(Files(Out.path()).isEmpty()) << n;
        EXPECT_EQ(LogRows(), Rows) << n;
        EXPECT_EQ(LastBackup(), "01.01.2014") << n;
    }
    EXPECT_EQ(Files(Out.path()), QStringList{"nth.zip"});
    EXPECT_EQ(LogRows(), Rows + 1);
}

// The restore window over an archive of the company itself, made while its probe said "new".
class RestoreWindowTest : public BackupWindowTest {
protected:
    void SetUp() override
    {
        BackupWindowTest::SetUp();
        if (Stopped())
            return;
        if (!Server)
            Kept.Watch(session.Data()->DatabaseDirectory());
        SetUserSetting(Db(), QStringLiteral("probe"), QStringLiteral("new"));
        TBackupContents contents;
        if (Server)
            contents.Server = &Db();
        else
            contents.CompanyFolder = session.Data()->DatabaseDirectory();
        contents.Masks = QLatin1String(ManualBackupMasks);
        WriteBackupArchive(contents, Out.filePath("Books.zip"));
        QFile text(Out.filePath("Text.zip"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not an archive");
        text.close();
        SetUserSetting(Db(), QStringLiteral("probe"), QStringLiteral("old"));
    }
    // Opens the window on the archives' folder with the archive named chosen.
    std::unique_ptr<TfrmRestore> Window(const QString& archive)
    {
        auto window = std::make_unique<TfrmRestore>();
        window->Show();
        window->Activate();
        window->edtDir->setText(Out.path());
        const auto found = window->grid->findItems(archive, Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1);
        if (!found.isEmpty())
            window->grid->setCurrentItem(found.front());
        window->gridClick();
        return window;
    }
    // Both questions answered "yes", with the warning between them.
    void AnswerYes()
    {
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    }
    QString Probe() { return GetUserSetting(Db(), QStringLiteral("probe")); }

    TKeptRestoreFolders Kept;
};

TEST_P(RestoreWindowTest, RestoresTheChosenArchiveAndLeavesTheCompanyClosed)
{
    if (Stopped())
        return;
    auto window = Window(QStringLiteral("Books.zip"));
    EXPECT_EQ(window->grid->count(), 2);
    EXPECT_TRUE(window->btnOK->isEnabled());
    // The chooser empties the field first: cancelled, nothing is listed; a folder chosen lists its
    // archives again.
    TModalHub::QueueAnswer(TModalAnswer::Cancel());
    window->edtDirButtonClick();
    EXPECT_TRUE(window->edtDir->text().isEmpty());
    EXPECT_EQ(window->grid->count(), 0);
    TModalHub::QueueAnswer(TModalAnswer::WithText(Out.path()));
    window->edtDirButtonClick();
    EXPECT_EQ(window->edtDir->text(), Out.path());
    ASSERT_EQ(window->grid->count(), 2);
    window->grid->setCurrentItem(
        window->grid->findItems(QStringLiteral("Books.zip"), Qt::MatchExactly).front());
    window->gridClick();
    AnswerYes();
    window->btnOkClick();
    EXPECT_EQ(window->indi->text(), "jaa") << TModalHub::ShownTexts().join('|').toStdString();
    EXPECT_FALSE(window->Visible());
    EXPECT_FALSE(session.Data()->SessionActive());
    session.Data()->SetSessionActive(true);
    EXPECT_EQ(Probe(), "new");
}

TEST_P(RestoreWindowTest, RefusedOrDeclinedRestoresOpenTheCompanyAsItWas)
{
    if (Stopped())
        return;
    // Declined at the first question: the window stays, nothing happens.
    {
        auto window = Window(QStringLiteral("Books.zip"));
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
        window->btnOkClick();
        EXPECT_TRUE(window->Visible());
        EXPECT_TRUE(session.Data()->SessionActive());
        window->btnCancelClick();
        EXPECT_EQ(window->indi->text(), "eih");
    }
    // Not an archive: refused, told, and the company opened again.
    TModalHub::Reset();
    {
        auto window = Window(QStringLiteral("Text.zip"));
        AnswerYes();
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        window->btnOkClick();
        EXPECT_EQ(window->indi->text(), "failed");
        EXPECT_TRUE(TModalHub::ShownTexts().contains("Restoring failed"));
        EXPECT_TRUE(session.Data()->SessionActive());
        EXPECT_EQ(Probe(), "old");
    }
    // Another workstation on the company.
    TModalHub::Reset();
    {
        auto other = HoldElsewhere();
        auto window = Window(QStringLiteral("Books.zip"));
        AnswerYes();
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        window->btnOkClick();
        EXPECT_TRUE(TModalHub::ShownTexts().contains(
            "Other user is connected to the database. Cannot start restoring."))
            << TModalHub::ShownTexts().join('|').toStdString();
        EXPECT_FALSE(window->Visible());
        EXPECT_EQ(window->indi->text(), "failed");
    }
    EXPECT_TRUE(session.Data()->SessionActive());
    EXPECT_EQ(Probe(), "old");
    // A write failing in a server's restore: told, and the company opened again as it was (a folder's
    // restore writes no rows; its failures are the books' tests).
    if (Server) {
        TModalHub::Reset();
        auto window = Window(QStringLiteral("Books.zip"));
        AnswerYes();
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        TDatabase::FailNthWriteForTests(1);
        window->btnOkClick();
        TDatabase::FailNthWriteForTests(0);
        EXPECT_TRUE(window->Visible());
        window->Close();
        EXPECT_EQ(window->indi->text(), "failed");
        EXPECT_TRUE(session.Data()->SessionActive());
        EXPECT_EQ(Probe(), "old");
    }
    // No file selected.
    TModalHub::Reset();
    {
        TfrmRestore window;
        window.Show();
        window.edtDir->setText(Out.filePath("missing"));
        EXPECT_EQ(window.grid->count(), 0);
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        window.btnOkClick();
        EXPECT_EQ(TModalHub::ShownTexts(), QStringList{"Please select the backup to restore"});
    }
}

// A restore as a new company: the company is made under the name typed, listed, and named so in its
// own settings, with the modes of a company's books whatever the umask; the open company stays open
// and untouched.
TEST_P(RestoreWindowTest, RestoresIntoANewCompanyReadBackFromTheList)
{
    if (Stopped())
        return;
    const mode_t kept = ::umask(0002);
    auto window = Window(QStringLiteral("Books.zip"));
    window->chkNewCompany->setChecked(true);
    EXPECT_TRUE(window->edtNewName->isEnabled());
    // Without a name nothing is made.
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    window->btnOkClick();
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{"Please enter company name"});
    EXPECT_TRUE(window->Visible());
    const QString name = QStringLiteral("Põhjala Kohvik (copy)");
    window->edtNewName->setText(name);
    TModalHub::QueueAnswer(TModalAnswer::Ok()); // where the new company is opened
    window->btnOkClick();
    ::umask(kept);
    EXPECT_EQ(window->indi->text(), "uus") << TModalHub::ShownTexts().join('|').toStdString();
    EXPECT_FALSE(window->Visible());
    EXPECT_TRUE(session.Data()->SessionActive());
    EXPECT_EQ(Probe(), "old");

    const QString privateFolder = IncludeTrailingPathDelimiter(session.Data()->PrivateFolder);
    QList<TCompanyEntry> list;
    ReadCompanyList(privateFolder + QLatin1String(CompanyListFileName), QStringLiteral("EE"), list);
    const auto entry =
        std::find_if(list.begin(), list.end(), [&](const TCompanyEntry& e) { return e.FirmaNimi == name; });
    ASSERT_NE(entry, list.end());
    const QString folder = privateFolder + QStringLiteral("data/") + entry->Andmebaas;
    TDatabase restored;
    restored.OpenCompanyFolder(folder, false);
    EXPECT_EQ(GetUserSetting(restored, QStringLiteral("company-name")), name);
    EXPECT_EQ(GetUserSetting(restored, QStringLiteral("probe")), "new");
    EXPECT_NE(GetUserSetting(restored, QStringLiteral("unique-id")),
              GetUserSetting(Db(), QStringLiteral("unique-id")));
    restored.Close();
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0777, QFileDevice::Permissions(0x0750));
    EXPECT_EQ(QFileInfo(QDir(folder).filePath(QStringLiteral("company.db"))).permissions() & 0x0777,
              QFileDevice::Permissions(0x0640));
}

// A restore into the open company keeps the modes of its books, whatever the umask.
TEST_P(RestoreWindowTest, ARestoredFolderKeepsTheModesOfTheBooks)
{
    if (Stopped() || Server)
        return;
    const QString folder = session.Data()->DatabaseDirectory();
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x0700)));
    const mode_t kept = ::umask(0022);
    auto window = Window(QStringLiteral("Books.zip"));
    AnswerYes();
    window->btnOkClick();
    ::umask(kept);
    ASSERT_EQ(window->indi->text(), "jaa");
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0777, QFileDevice::Permissions(0x0700));
    EXPECT_EQ(QFileInfo(QDir(folder).filePath(QStringLiteral("company.db"))).permissions() & 0x0777,
              QFileDevice::Permissions(0x0600));
    session.Data()->SetSessionActive(true);
}

INSTANTIATE_TEST_SUITE_P(Engines, BackupWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
INSTANTIATE_TEST_SUITE_P(Engines, RestoreWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// The menu commands on the main window: the windows come from their factories; a restore that
// replaced the company asks for a new start and ends the program with the company closed.
class BackupMenuTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        ResetApplicationTerminated();
        TMainWindowFixture::SetUp();
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        ASSERT_FALSE(Main->NoDatabase);
        Kept.Watch(Company->Folder());
    }
    TKeptRestoreFolders Kept;
    TBackupWindowHome Home;
    QTemporaryDir Out;
};

TEST_F(BackupMenuTest, BackupThenRestoreThroughTheMenuEndsTheProgram)
{
    const QString archive = Out.filePath("Menu.zip");
    Data->SetUserSetting(QStringLiteral("probe"), QStringLiteral("new"));
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& window) {
        auto& backup = dynamic_cast<TfrmBackup&>(window);
        backup.edtFile->setText(archive);
        backup.btnOkClick();
        return int(mrNone);
    }));
    EXPECT_TRUE(Main->RunCommand(QStringLiteral("menBackupClick")));
    ASSERT_TRUE(QFileInfo(archive).isFile()) << TModalHub::ShownTexts().join('|').toStdString();
    Data->SetUserSetting(QStringLiteral("probe"), QStringLiteral("old"));

    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& window) {
        dynamic_cast<TfrmRestore&>(window).Restore(archive);
        return int(mrNone);
    }));
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    EXPECT_TRUE(Main->RunCommand(QStringLiteral("menRestoreClick")));
    EXPECT_EQ(TModalHub::ShownTexts().last(), "Restoring completed. Please restart the program");
    EXPECT_FALSE(Data->SessionActive());
    EXPECT_TRUE(ApplicationTerminated());
    TDatabase db;
    db.OpenCompanyFolder(Company->Folder(), false);
    EXPECT_EQ(GetUserSetting(db, QStringLiteral("probe")), "new");
}

// The language backup on close: the language tables in use go into "Languages/" of the backup folder.
TEST_F(BackupMenuTest, TheLanguageBackupArchivesTheTablesInUse)
{
    Main->BackupLanguages();
    const QDir folder(Home.Path("Documents/Zolbek Backup/Languages"));
    const QStringList archives = folder.entryList({"Languages_*.zip"}, QDir::Files);
    ASSERT_EQ(archives.size(), 1) << folder.path().toStdString();
    TZipReader zip(folder.filePath(archives.front()));
    EXPECT_NO_THROW(zip.Test());
    QStringList names;
    for (const TZipEntry& e : zip.Entries())
        names << e.Name;
    EXPECT_TRUE(names.contains(QFileInfo(Data->LanguageTablePath()).fileName()))
        << names.join(',').toStdString();
}

// The backup on exit hands its archive to the uploader installed beside the program: a queue line and
// the ".info" beside the archive, then the uploader started from the program folder, shown on a
// program exit and in the tray only on a company change. Without the uploader, or with uploading left
// off, the archive only stays in the backup folder; a start that fails is not told to the user.
TEST_F(BackupMenuTest, TheExitBackupHandsItsArchiveToTheUploaderBesideTheProgram)
{
    const QString uploader = ProgramDir() + QLatin1String(UploaderProgramName);
    const QString backups = Home.Path("Documents/Zolbek Backup/");
    const QString queue = backups + QLatin1String(UploadQueueFileName);
    TProcessStartRecorder starts;
    QList<unsigned> shown;
    TMessageEndpoint running(QLatin1String(UploaderWindowClass),
                             [&shown](unsigned msg, qintptr, qintptr) -> qintptr {
                                 shown << msg;
                                 return 0;
                             });
    const QString question = "Automated backup uploading to the server is disabled in General Settings.\r"
                             "Would you like to change this option to enable automated uploads?";
    const QStringList none;
    const struct {
        const char* Name;
        bool Installed;
        const char* Upload; // backuptoserver before the exit
        const char* Answer; // to the question, when asked
        int Reason;
        bool StartFails;
        int Lines;         // in the queue afterwards
        const char* Shown; // the start's second argument; "" no start
        const char* UploadAfter;
    } cases[] = {
        {"no uploader", false, "X", "", 0, false, 0, "", "X"},
        {"uploading off, kept off", true, "-", "btn1", 1, false, 0, "", "-"},
        {"uploading off, switched on", true, "-", "btn0", 1, false, 1, "0", "X"},
        {"program exit", true, "X", "", 0, false, 2, "1", "X"},
        {"never set, start fails", true, "", "", 0, true, 3, "1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(uploader);
        if (c.Installed) {
            QFile program(uploader);
            ASSERT_TRUE(program.open(QIODevice::WriteOnly) && program.write("#!/bin/sh\n") > 0);
            program.close();
            program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        if (!Data->SessionActive())
            Data->SetSessionActive(true);
        Data->SetUserSetting(QStringLiteral("last-backup"), QStringLiteral("01.01.2014"));
        Data->SetUserSetting(QStringLiteral("backupdays"), QStringLiteral("7"));
        Data->SetUserSetting(QStringLiteral("backuptoserver"), QLatin1String(c.Upload));
        const int startsBefore = int(starts.Starts().size());
        starts.Fail = c.StartFails;
        shown.clear();
        TModalHub::Reset();
        if (*c.Answer)
            TModalHub::QueueAnswer(TModalAnswer::Press(QLatin1String(c.Answer)));

        Main->BackupOnExit(c.Reason);
        QCoreApplication::processEvents();

        const QStringList archives = QDir(backups).entryList({QStringLiteral("*.zip")}, QDir::Files);
        ASSERT_EQ(archives.size(), 1) << TModalHub::ShownTexts().join('|').toStdString();
        const QString archive = backups + archives.front();
        EXPECT_EQ(TModalHub::ShownTexts(), *c.Answer ? QStringList{question} : none);
        QFile lines(queue);
        QStringList queued;
        if (lines.open(QIODevice::ReadOnly))
            queued = QString::fromLatin1(lines.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(queued.size(), c.Lines);
        if (c.Lines > 0) {
            const QStringList fields = queued.back().split(QLatin1Char('|'));
            ASSERT_EQ(fields.size(), 5) << queued.back().toStdString();
            EXPECT_EQ(fields[1], archive);
            EXPECT_EQ(fields[4], QStringLiteral("1"));
            TIniFile info(UploadInfoPath(archive));
            EXPECT_EQ(info.ReadString(QStringLiteral("General"), QStringLiteral("BackupFile"), QString()),
                      archives.front());
            EXPECT_EQ(info.ReadString(QStringLiteral("General"), QStringLiteral("Context"), QString()),
                      c.Reason == 0 ? QStringLiteral("ProgramExit") : QStringLiteral("CompanyChange"));
        } else {
            EXPECT_FALSE(QFileInfo::exists(UploadInfoPath(archive)));
        }
        const QList<QStringList> started = starts.Starts().mid(startsBefore);
        QList<QStringList> expected;
        if (*c.Shown)
            expected << QStringList{uploader, QStringLiteral("vrenkzolbek"), QLatin1String(c.Shown)};
        EXPECT_EQ(started, expected);
        // A visible start first shows an uploader that already runs.
        EXPECT_EQ(shown, *c.Shown == '1' ? QList<unsigned>{UploaderShowMessage} : QList<unsigned>{});
        Data->SetSessionActive(true);
        EXPECT_EQ(Data->GetUserSetting(QStringLiteral("backuptoserver")), QLatin1String(c.UploadAfter));
    }
}

// A running e-mail send the user keeps: neither window opens, and the question names what stops it.
TEST_F(BackupMenuTest, AnEmailSendTheUserKeepsLeavesBothWindowsShut)
{
    TMessageEndpoint mailer(QLatin1String(MailerWindowClass), [](unsigned msg, qintptr, qintptr) -> qintptr {
        return msg == MailerQueryMessage ? 1 : 0; // sending
    });
    const struct {
        const char* Command;
        int Reason;
    } cases[] = {{"menBackupClick", StopForBackup}, {"menRestoreClick", StopForRestore}};
    for (const auto& c : cases) {
        TModalHub::Reset();
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // "No"
        EXPECT_TRUE(Main->RunCommand(QLatin1String(c.Command)));
        ASSERT_EQ(TModalHub::Shown().size(), 1) << c.Command; // the question only, no window
        EXPECT_EQ(TModalHub::Shown()[0].Text,
                  "E-mailing invoices is in progress. " + StopMailingQuestion(c.Reason, nullptr))
            << c.Command;
    }
    EXPECT_TRUE(Data->SessionActive());
}

} // namespace
