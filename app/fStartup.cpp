#include "app/fStartup.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/fDialog.h"
#include "app/fAddEdit.h"
#include "app/fLogin.h"
#include "app/fUserLogin.h"
#include "app/fUserSettings.h"
#include "app/fUsers.h"
#include "app/fMsg.h"
#include "app/fProgress.h"
#include "app/fUpgrade.h"
#include "app/fSplash.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "platform/os/uFolders.h"
#include "platform/os/uMutex.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uUi.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The progress window of the backup before an upgrade: made when it is shown, freed when closed.
std::unique_ptr<TfrmProgress> DataProgress;

} // namespace

TDataHooks ProgramDataHooks()
{
    TDataHooks hooks;
    hooks.ShowMessage = [](const QString& text) { ShowInMessageWindow(text); };
    hooks.ProgressShow = [](const QString& caption, const QString& text) {
        DataProgress = std::make_unique<TfrmProgress>();
        DataProgress->SetCaption(caption);
        DataProgress->SetText(text);
        DataProgress->SetPosition(0);
        DataProgress->Show();
        ProcessMessages();
    };
    hooks.ProgressPosition = [](int position) {
        if (DataProgress) {
            DataProgress->SetPosition(position);
            ProcessMessages();
        }
    };
    hooks.ProgressClose = [] { DataProgress.reset(); };
    ConnectUpgradeWindow(hooks);
    hooks.UpdateCaption = [] {
        if (frmMain)
            frmMain->UpdateCaption();
    };
    hooks.DatabaseUnavailable = [] {
        if (frmMain)
            frmMain->NoDatabase = true;
    };
    hooks.MachineId = [] { return MachineId(); };
    hooks.LocalAppDataFolder = [] { return LocalAppDataFolder(); };
    return hooks;
}

// The windows of later rows join this table as they are written, one line each.
const std::vector<TStartupRow>& StartupTable()
{
    static const std::vector<TStartupRow> table = {
        {"TData", TStartupStage::Core, [] { return new TData(ProgramDataHooks()); }},
        {"TLocalization", TStartupStage::Core, [] { return new TLocalization(); }},
        {"TfrmMain", TStartupStage::Core,
         [] {
             auto* main = new TfrmMain(QCoreApplication::arguments().mid(1));
             main->ConnectOnlineServices();
             return main;
         }},
        {"TfrmMsg", TStartupStage::Core, [] { return new TfrmMsg(); }},
        {"TfrmDialog", TStartupStage::Dialogs, [] { return new TfrmDialog(); }},
        // Company chooser and user windows (login issue): the entry editor before the chooser.
        {"TfrmAddEdit", TStartupStage::Dialogs, [] { return new TfrmAddEdit(); }},
        {"TfrmLogin", TStartupStage::Dialogs, [] { return MakeCompanyChooser(); }},
        {"TfrmUserSettings", TStartupStage::Windows, [] { return new TfrmUserSettings(); }},
        {"TfrmUserLogin", TStartupStage::Windows, [] { return new TfrmUserLogin(); }},
        {"TfrmUsers", TStartupStage::Windows, [] { return MakeUsersWindow(); }},
    };
    return table;
}

TStartup::TStartup(std::vector<TStartupRow> table) : FTable(std::move(table)) {}

TStartup::~TStartup()
{
    Finish();
}

bool TStartup::MainMutexHeld() const
{
    return FMainMutex && FMainMutex->Owned();
}

TStartResult TStartup::Start()
{
    ResetApplicationTerminated();
    InstallWindowHooks();
    // The updater holds this while it replaces the program's files: end at once, showing nothing.
    {
        TNamedMutex unzip(QStringLiteral("ZolbekUpdaterUnzipOnProgress"));
        try {
            if (!unzip.TryAcquire())
                return TStartResult::UpdaterBusy;
        } catch (const Exception& e) {
            // A mutex that cannot be asked is taken for the updater at work: starting over its files
            // would be worse than not starting.
            qWarning().noquote() << "Asking the updater's mutex failed:" << e.Message();
            return TStartResult::UpdaterBusy;
        }
        unzip.Release();
    }
    // Held for the whole run; the updater waits for its release. A second copy of the program does
    // not own it and is not refused.
    FMainMutex = std::make_unique<TNamedMutex>(QStringLiteral("VrenkZolbekMainAppIsRunning"));
    try {
        FMainMutex->TryAcquire();
    } catch (const Exception& e) {
        qWarning().noquote() << e.Message();
    }

    FDevelopment = QFileInfo::exists(ProgramFolder() + QStringLiteral("development.txt"));
    if (!FDevelopment)
        ShowSplash();
    QCoreApplication::setApplicationName(QStringLiteral("Vrenk Zolbek"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vrenk Zolbek"));

    if (!CreateStage(TStartupStage::Core) || ApplicationTerminated() || (frmMain && frmMain->StartFailed)) {
        FreeSplash();
        return TStartResult::Failed;
    }
    if (!CreateStage(TStartupStage::Dialogs) || ApplicationTerminated()) {
        FreeSplash();
        return TStartResult::Failed;
    }
    try {
        CreateStage(TStartupStage::Windows);
        // A long-lived window that assigned over the data module's bound events stops the start.
        if (Data)
            Data->CheckBoundEvents();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Start-up failed:" << e.what();
        FailurePath();
        return TStartResult::Failed;
    }
    if (!FDevelopment)
        FreeSplash();
    return TStartResult::Running;
}

// Rows of the core and the dialogs handle their own failures; one that raises anyway ends the start.
bool TStartup::CreateStage(TStartupStage stage)
{
    for (const TStartupRow& row : FTable) {
        if (row.Stage != stage)
            continue;
        if (stage == TStartupStage::Windows) {
            FObjects.push_back(row.Create());
        } else {
            try {
                FObjects.push_back(row.Create());
            } catch (const std::exception& e) {
                qWarning().noquote() << "Could not create" << row.ClassName << ":" << e.what();
                TerminateApplication();
                return false;
            }
        }
        FCreated.emplace_back(QLatin1String(row.ClassName));
        if (frmMain && FObjects.back() == frmMain && !frmMain->StartFailed && !ApplicationTerminated())
            frmMain->Show();
        if (ApplicationTerminated() || (frmMain && frmMain->StartFailed))
            return stage != TStartupStage::Core;
    }
    return true;
}

void TStartup::FailurePath()
{
    // The failure path runs after a failure and must reach its end: what fails here is only logged.
    try {
        FreeSplash();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Freeing the splash failed:" << e.what();
    }
    if (Data) {
        try {
            Data->SetSessionActive(false);
        } catch (const Exception& e) {
            LogProblem(e);
        }
    }
    QDir().mkpath(LocalApplicationFolder());
    QFile marker(StartMarkerPath());
    if (marker.open(QIODevice::WriteOnly | QIODevice::Append))
        marker.close();
    const QString text = QStringLiteral("Zolbek had problems opening your database. Please restart your "
                                        "computer and try again. If that does not "
                                        "help, your database is probably damaged");
    ShowInMessageWindow(Data ? Data->TranslateText(text, QLatin1String(TData::TranslationSection)) : text);
    TerminateApplication();
}

void TStartup::ShowSplash()
{
    frmSplash = new TfrmSplash(ProgramFolder(), Now());
    frmSplash->Show();
    frmSplash->repaint();
    ProcessMessages();
}

void TStartup::FreeSplash()
{
    delete frmSplash;
    frmSplash = nullptr;
}

int TStartup::Run()
{
    const TStartResult result = Start();
    if (result == TStartResult::Running && !ApplicationTerminated())
        QApplication::exec();
    Finish();
    return 0;
}

void TStartup::Finish()
{
    FreeSplash();
    while (!FObjects.empty()) {
        QObject* object = FObjects.back();
        FObjects.pop_back();
        delete object;
    }
    if (FMainMutex)
        FMainMutex->Release();
    FMainMutex.reset();
}
