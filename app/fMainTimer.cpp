// The main window's re-login to the last company, its caption, and the one-shot start-up sequence
// that runs once the window is shown.

#include "app/fMain.h"
#include "app/uCompanyList.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uOpenFailure.h"
#include "app/uPeriods.h"
#include "app/uServerLogin.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uIniFile.h"
#include "platform/ui/uRibbon.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uUi.h"

#include <QFileInfo>
#include <QStringList>
#include <QThread>

namespace {

// Key "2" of the last login: a plain name is a company folder below the private folder's "data/".
QString CompanyFolderOf(const QString& privateFolder, const QString& value)
{
    if (QFileInfo(value).isAbsolute())
        return value;
    return privateFolder + QStringLiteral("data/") + value;
}

} // namespace

QString MainWindowCaption(const QString& owner, const QString& company)
{
    QStringList parts;
    for (const QString& part : {owner.trimmed(), company.trimmed()})
        if (!part.isEmpty())
            parts << part;
    if (parts.isEmpty())
        return QStringLiteral("Vrenk Zolbek.");
    return QStringLiteral("Vrenk Zolbek.    ") + parts.join(QStringLiteral(" - "));
}

void TfrmMain::reLogin()
{
    if (!Data)
        return;
    const QString section = TData::GetWindowsUserName();
    const QString lastLoginPath = PrivateFolder + QStringLiteral("lastlogin.ini");
    const bool haveLastLogin = QFileInfo::exists(lastLoginPath);
    TIniFile lastLogin(lastLoginPath);
    auto key = [&](const char* name, const QString& fallback) {
        return lastLogin.ReadString(section, QLatin1String(name), fallback);
    };
    const QString owner = StartHooks.OwnerName ? StartHooks.OwnerName() : QString();

    // The last company as a list entry: keys "2" (folder, or the database on a server), "4" (host),
    // "5" (address) and "7" (port); "3" (lock protocol) and "6" (connection type) are not used.
    TCompanyEntry last;
    last.Andmebaas = key("2", QStringLiteral("DEMO"));
    last.Server = key("4", QStringLiteral("localhost"));
    last.IP = key("5", QStringLiteral("127.0.0.1"));
    last.Port = key("7", QString());

    bool registered = false;
    QString folder;
    if (haveLastLogin) {
        Data->SetSessionActive(false);
        const bool remote = last.Server.toLower() != QLatin1String("localhost");
        if (remote) {
            // The server's companies; a server that cannot be reached lists none.
            try {
                edtRemoteDatabase = StartHooks.ServerDatabaseNames
                                        ? StartHooks.ServerDatabaseNames()
                                        : ServerCompanyDatabases(ServerLoginOfEntry(last, PrivateFolder));
            } catch (const Exception& e) {
                qWarning().noquote() << "Listing the server's companies failed:" << e.Message();
                edtRemoteDatabase.clear();
            }
        } else {
            edtRemoteDatabase.clear();
        }
        folder = CompanyFolderOf(PrivateFolder, last.Andmebaas);
        for (const QString& name : std::as_const(edtRemoteDatabase))
            if (name.toLower() == last.Andmebaas.toLower() || name.toLower() == folder.toLower())
                registered = true;
    }

    if (haveLastLogin && (registered || QFileInfo(folder).isDir())) {
        Data->SetSessionActive(false);
        folder = CompanyFolderOf(PrivateFolder, last.Andmebaas);
        if (DatabaseFolderFromCommandLine) {
            folder = CommandLineFolder;
            last.Andmebaas = CommandLineFolder;
        }
        Data->SetDatabaseDirectory(folder);
        // The port as the chooser reads it, so that a company opened there on a server's own port
        // is opened here again.
        if (!SessionOfEntry(last, Data->Session))
            Data->Session.RemotePort = DefaultServerPort;
        Data->ConnectDatabase();
        const QString noConnection = QStringLiteral(" <<< No database connection >>> ");
        CurrentCompanyName = key("2", noConnection);
        if (CurrentCompanyName != noConnection) {
            try {
                CurrentCompanyName = Data->GetCompanyName();
            } catch (const Exception&) {
                // The open step reports a database it cannot read.
            }
        }
        SetCaption(MainWindowCaption(owner, CurrentCompanyName));
        return;
    }

    // No company to open: a folder that does not exist, so that the company chooser is shown.
    Data->SetSessionActive(false);
    Data->Session = TSessionSettings{};
    Data->SetDatabaseDirectory(
        DatabaseFolderFromCommandLine ? CommandLineFolder : PrivateFolder + QLatin1String(NoCompanyFolder));
    // The caption says so even though the missing folder cannot be connected.
    SetCaption(MainWindowCaption(owner, TranslateMain(QStringLiteral("Demo Company"))));
    // Without a last company there is nothing to connect: the chooser follows, and no failure is
    // logged for a folder that was never meant to exist. A folder the command line names is tried.
    if (DatabaseFolderFromCommandLine)
        Data->ConnectDatabase();
    if (!Data->SessionActive())
        NoDatabase = true;
}

void TfrmMain::UpdateCaption()
{
    try {
        const QString owner = StartHooks.OwnerName ? StartHooks.OwnerName() : QString();
        const QString company = Data ? Data->GetCompanyName() : QString();
        SetCaption(MainWindowCaption(owner, company));
    } catch (...) {
        // The caption keeps its last text.
    }
}

void TfrmMain::Timer1Timer()
{
    Timer1->SetEnabled(false);
    ProcessMessages();
    if (StartHooks.BuildDeclarationCommands)
        StartHooks.BuildDeclarationCommands();
    if (!NoDatabase && StartHooks.OpenLogin)
        StartHooks.OpenLogin();
    for (const char* name : {"menProgram", "Dokumendid1", "menBaseData", "Aruanded1", "menHelp"})
        if (TRibbonCommand* command = Command(QLatin1String(name)))
            command->SetEnabled(true);
    HttpConnectTimeout = 8000;
    HttpReadTimeout = 8000;

    auto wait = [this](int ms) {
        if (StartHooks.Wait)
            StartHooks.Wait(ms);
        else
            QThread::msleep(ulong(ms));
    };
    const QString version = QLatin1String(TData::ProgramVersion);
    if (QFileInfo::exists(ProgramFolder + QStringLiteral("dontupdate.txt"))) {
        if (StartHooks.StartInformationChannel)
            StartHooks.StartInformationChannel(version);
        wait(200);
        QString backupToServer;
        try {
            if (Data)
                backupToServer = Data->GetUserSetting(QStringLiteral("backuptoserver"));
        } catch (const Exception&) {
            backupToServer.clear();
        }
        if (backupToServer != QLatin1String("-") && !UpdatePending && StartHooks.StartUploaderProgram)
            StartHooks.StartUploaderProgram(0);
    } else {
        if (TRibbonCommand* command = Command(QStringLiteral("VersiooniUuendamine")))
            command->SetEnabled(false);
        if (StartHooks.StartVersionCheck)
            StartHooks.StartVersionCheck(version, true);
        wait(200);
    }
    if (StartHooks.PostMainMessage) {
        StartHooks.PostMainMessage(1121);
        StartHooks.PostMainMessage(1122);
    }
}

bool TfrmMain::IsDateInArchivedPeriod(TDateTime date)
{
    return Data && ::IsDateInArchivedPeriod(Data->tblPeriods, date);
}
