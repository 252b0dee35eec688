// An installation whose program folder is only read, with the shipped language tables and "sets.ini":
// a start with its online services, a company change and an exit write nothing into the program
// folder and ask the network nothing, not even a name lookup, while no address is set.

#include "app/fMain.h"
#include "app/uData.h"
#include "app/uMainRoutines.h"
#include "app/uOnlineThreads.h"
#include "app/uSettings.h"
#include "platform/net/uHttp.h"
#include "platform/os/uInstallFolders.h"
#include "tMainFixture.h"

#include <QDateTime>
#include <QDirIterator>
#include <QMutex>
#include <sys/stat.h>

namespace {

// Every entry below the folder with its size, time of change and permissions.
QStringList Listing(const QString& folder)
{
    QStringList rows;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(QDir(folder).relativeFilePath(info.filePath()))
                    .arg(info.size())
                    .arg(info.lastModified().toMSecsSinceEpoch())
                    .arg(int(info.permissions()), 0, 16);
    }
    rows.sort();
    return rows;
}

// Read-only for everyone (the program's own check reads the modes, so it holds for root too), or
// writable again for the temporary folder's removal.
void SetModes(const QString& folder, bool readOnly)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList entries{folder};
    while (it.hasNext())
        entries << it.next();
    for (const QString& entry : entries) {
        const bool dir = QFileInfo(entry).isDir();
        ::chmod(QFile::encodeName(entry).constData(), readOnly ? (dir ? 0555 : 0444) : (dir ? 0755 : 0644));
    }
}

class ReadOnlyInstallationTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        // The installation as built: its "sets.ini" names no private folder, so the books and
        // settings go to the user's data folder.
        const QString settings = ProgramDir() + QStringLiteral("sets.ini");
        QFile::remove(settings);
        ASSERT_TRUE(QFile::copy(
            QDir(qEnvironmentVariable("ZOLBEK_BIN_DIR")).filePath(QStringLiteral("sets.ini")), settings));
        // The backups of the change and the exit go to this home's documents folder.
        SavedHome = qgetenv("HOME");
        SavedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", RootPath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_CONFIG_HOME", RootPath(QStringLiteral("home/.config")).toUtf8());
        Second = std::make_unique<TTempCompany>(QStringLiteral("EE"));
        // Companies with their registry number and VAT threshold set: otherwise the start asks.
        for (TTempCompany* company : {Company.get(), Second.get()}) {
            SetUserSetting(company->Db(), QStringLiteral("company-regnr"), QStringLiteral("10000001"));
            SetUserSetting(company->Db(), QStringLiteral("vat_tax_bound"), QStringLiteral("0"));
        }
        SetNetRequestWatch([this](const QString& address) {
            QMutexLocker lock(&Guard);
            Requests << address;
        });
        SetModes(ProgramDir(), true);
        Before = Listing(ProgramDir());
    }
    void TearDown() override
    {
        SetNetRequestWatch({});
        SetModes(ProgramDir(), false);
        Main.reset();
        Second.reset();
        qputenv("HOME", SavedHome);
        qputenv("XDG_CONFIG_HOME", SavedConfig);
        TMainWindowFixture::TearDown();
    }
    QStringList Asked()
    {
        QMutexLocker lock(&Guard);
        return Requests;
    }
    // The start's and the change's online work: the version check and the channel after it, the
    // statistics.
    void RunOnlineServices()
    {
        Main->Timer1Timer();
        QCoreApplication::processEvents();
        ASSERT_TRUE(Main->OnlineThreads()->WaitIdle(20000));
        Main->WMSendStats();
        ASSERT_TRUE(Main->OnlineThreads()->WaitIdle(20000));
    }

    std::unique_ptr<TTempCompany> Second;
    QStringList Before;
    QByteArray SavedHome, SavedConfig;
    QMutex Guard;
    QStringList Requests;
};

TEST_F(ReadOnlyInstallationTest, AStartACompanyChangeAndAnExitLeaveTheProgramFolderAsItWasAndAskNoNetwork)
{
    // The program's data module knows its private place before the main window's first texts.
    DataModule->PrivateFolder = InstallationPrivateFolderOf(ProgramDir());
    Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
    ASSERT_FALSE(Main->StartFailed);
    ASSERT_FALSE(Main->NoDatabase);
    EXPECT_FALSE(Main->PrivateFolder.startsWith(ProgramDir()));
    Main->StartHooks.OpenLogin = {};
    std::vector<int> uploaderStarts;
    Main->StartHooks.StartUploaderProgram = [&](int flag) { uploaderStarts.push_back(flag); };
    RunOnlineServices();
    // What the table lacks is collected into the private copy.
    DataModule->TranslateText(QStringLiteral("A text no table holds"), QStringLiteral("frmReadOnly"));
    const QString table = DataModule->LanguageTablePath();
    EXPECT_TRUE(table.startsWith(Main->PrivateFolder)) << table.toStdString();
    // No help address: the help says so instead of opening a page.
    TModalHub::Reset();
    TModalHub::QueueAnswer(mrOk);
    Main->ShowHelpTopic(QStringLiteral("117"));
    EXPECT_EQ(TModalHub::ShownTexts(),
              QStringList{QStringLiteral("Help is not set up in this installation")});

    // Another company, as the chooser changes to it.
    Main->BackupOnExit(1); // the change's backup

    DataModule->SetSessionActive(false);
    DataModule->SetDatabaseDirectory(Second->Folder());
    DataModule->SetSessionActive(true);
    RunOnlineServices();

    Main->Close();
    Main.reset();
    DataModule->CloseLanguageTable();

    EXPECT_EQ(Listing(ProgramDir()).join(QLatin1Char('\n')).toStdString(),
              Before.join(QLatin1Char('\n')).toStdString());
    EXPECT_TRUE(Asked().isEmpty()) << Asked().join(QLatin1Char(' ')).toStdString();
    TDatabase copy;
    copy.Open(table, false);
    EXPECT_EQ(copy.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM LANGUAGE WHERE Original = ?"),
                                 {QStringLiteral("A text no table holds")})
                  .toInt(),
              1);
}

} // namespace
