#include "app/uData.h"
#include "app/uDataUpgrade.h"

#include "app/uServerLogin.h"
#include "app/uUpgradeSteps.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uPaths.h"
#include "platform/zip/uZip.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <algorithm>

namespace {

// While it lives the upgrade window exists and the company folder is held exclusively; the window
// goes and the folder is held shared again when the upgrade ends, also when a step fails.
class TUpgradeRun {
public:
    explicit TUpgradeRun(TData& data, std::unique_ptr<TUpdateForm>& form) : FData(data), FForm(form) {}
    ~TUpgradeRun()
    {
        if (FForm && FData.Hooks.UpdateFormClosed)
            FData.Hooks.UpdateFormClosed();
        FForm.reset();
        FData.CloseUpgradeMarker();
    }
    TUpgradeRun(const TUpgradeRun&) = delete;
    TUpgradeRun& operator=(const TUpgradeRun&) = delete;

private:
    TData& FData;
    std::unique_ptr<TUpdateForm>& FForm;
};

} // namespace

QString StoredStructureVersion(TDatabase& db)
{
    // Settings rows have no ID before 2006.001, so the row is found by its name alone.
    const auto rows =
        db.ExecuteRows(QStringLiteral("SELECT MIN(VALUE) FROM USERSETTINGS WHERE NAME = 'database-version'"));
    return rows.empty() || rows.front()[0].isNull() ? QString() : rows.front()[0].toString();
}

void TData::UpgradeStructure()
{
    const int version = UpgradeVersionNumber(StoredStructureVersion(*database));
    CloseTables();

    const int current = UpgradeVersionNumber(QLatin1String(CurrentStructureVersion));
    // A database on a server is upgraded on the server computer, never from a client.
    if (version < current && Session.RemoteHost.toLower() != QLatin1String("localhost")) {
        lblRemoteUpgradeException = QStringLiteral("True");
        return;
    }
    if (version >= current)
        return;
    CheckUpgradeStepsExist(version);

    TUpgradeRun run(*this, FUpdateForm);
    ShowMessage(
        TranslateText(QStringLiteral("Your database needs updating. Please make sure other users are not "
                                     "using the database and take few moments, as the update can take "
                                     "several minutes, depending how much transactions you have and how "
                                     "fast is your computer"),
                      QLatin1String(TranslationSection)));
    // Our own connection lets go of the folder; the exclusive hold then proves that no other
    // program has the company open, and tells programs that come later that an upgrade runs. On a
    // server the connection stays (the server's lock lives with it): the exclusive hold refuses
    // while another Zolbek has the company open, and no other session (of any program) may be on
    // the database.
    const bool server = database->IsServer();
    if (!server)
        SetSessionActive(false);
    if (!HoldFolder(true) || (server && OtherServerSessions(*database, 1000) > 0)) {
        ShowMessage(TranslateText(
            QStringLiteral("Updating is impossible because some other user is using this database"),
            QLatin1String(TranslationSection)));
        CloseUpgradeMarker();
        SetSessionActive(false);
        RaiseOpenRefusal(QLatin1String(OpenRefusalUpdating));
    }
    WriteUpgradeStartMarker();
    SetSessionActive(true);
    BackupBeforeUpgrade();

    FUpdateForm = std::make_unique<TUpdateForm>(*this, *database);
    FUpdateForm->lblMaxVer = QString::number(UpgradeMaxOrdinal);
    FUpdateForm->StepsDone = 0;
    if (Hooks.UpdateFormChanged)
        FUpdateForm->OnChange = Hooks.UpdateFormChanged;
    RunUpgradeSteps(version);
}

// A step the driver would run but that has no code yet cannot be passed over: the steps after it
// rely on what it makes. The database stays as it is and no backup is written.
void TData::CheckUpgradeStepsExist(int storedVersion)
{
    for (const QString& step : UpgradeStepVersions()) {
        if (storedVersion >= UpgradeVersionNumber(step) || FindUpgradeStep(step))
            continue;
        SetSessionActive(false);
        ShowMessage(TranslateText(QStringLiteral("This program cannot update your database: the database "
                                                 "structure is older than this program can update (update "
                                                 "step %1 is not available). Your database was not "
                                                 "changed."),
                                  QLatin1String(TranslationSection))
                        .arg(step));
        RaiseOpenRefusal(QLatin1String(OpenRefusalUpdating));
    }
}

// A start after an interrupted upgrade must not open the database by itself.
void TData::WriteUpgradeStartMarker()
{
    const QString folder = LocalProgramDataFolder();
    if (folder.isEmpty() || !ForceDirectories(folder))
        return;
    QFile marker(folder + QStringLiteral("dontDoDatabaseLogin.txt"));
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qWarning().noquote() << "Cannot write" << marker.fileName();
}

namespace {

// The deferred effects of the step now running; null outside a step run.
std::vector<std::function<void()>>* DataUpgradePendingEffects = nullptr;

} // namespace

void DeferUntilStepCommitted(std::function<void()> effect)
{
    if (DataUpgradePendingEffects)
        DataUpgradePendingEffects->push_back(std::move(effect));
    else
        effect();
}

void RunUpgradeStep(TDatabase& db, TUpdateForm& form, const QString& version)
{
    const int number = UpgradeVersionNumber(version);
    const TUpgradeStep* proc = FindUpgradeStep(version);
    if (!proc)
        throw EDatabaseError(QStringLiteral("The upgrade step %1 has no code").arg(version));
    std::vector<std::function<void()>> effects;
    struct TPending {
        std::vector<std::function<void()>>* Saved;
        ~TPending() { DataUpgradePendingEffects = Saved; }
    } pending{DataUpgradePendingEffects};
    DataUpgradePendingEffects = &effects;
    {
        TTransaction transaction(db);
        if (const int ordinal = UpgradeStepOrdinal(version))
            form.Banner(ordinal, QString::number(number));
        (*proc)(form);
        if (number == 2005010 && !db.IsServer()) {
            // Open-ended projects and cost centres carry the empty date, not a missing one. A server's
            // date type has no year before 1: there the end stays missing, which the registers read
            // as the empty date too.
            const QVariantList emptyDate{DateToIsoText(EmptyDate)};
            db.Execute(QStringLiteral("UPDATE PROJECTS SET ENDED = ? WHERE ENDED IS NULL"), emptyDate);
            db.Execute(QStringLiteral("UPDATE EXPENSES SET ENDED = ? WHERE ENDED IS NULL"), emptyDate);
        }
        transaction.Commit();
    }
    DataUpgradePendingEffects = pending.Saved;
    for (const auto& effect : effects)
        effect();
}

// Each step runs in its own transaction and records its version inside it, so a failed step
// leaves the database and `database-version` as the previous step left them. A failure ends the
// run at once.
void TData::RunUpgradeSteps(int storedVersion)
{
    for (const QString& step : UpgradeStepVersions())
        if (storedVersion < UpgradeVersionNumber(step))
            RunUpgradeStep(*database, *FUpdateForm, step);
}

// A zip of the company's database file(s) and layouts, with the problem logs and the company's
// pictures, in the company folder, before the structure changes.
void TData::BackupBeforeUpgrade()
{
    auto progress = [this](int position) {
        if (Hooks.ProgressPosition)
            Hooks.ProgressPosition(position);
    };
    if (Hooks.ProgressShow)
        Hooks.ProgressShow(
            TranslateText(QStringLiteral("Please wait while Vrenk Zolbek updates your database"),
                          QStringLiteral("Main")),
            TranslateText(QStringLiteral("Creating backup..."), QLatin1String(TranslationSection)));
    progress(0);
    struct TCloseProgress {
        const TDataHooks& Hooks;
        ~TCloseProgress()
        {
            if (Hooks.ProgressClose)
                Hooks.ProgressClose();
        }
    } closeProgress{Hooks};

    // A database on a server has no files here to archive (the server's own backups keep it), and
    // its connection holds the upgrade's lock: it stays.
    if (database->IsServer()) {
        progress(100);
        return;
    }
    SetSessionActive(false);
    try {
        WriteBackupArchive(progress);
    } catch (...) {
        SetSessionActive(true);
        throw;
    }
    progress(100);
    SetSessionActive(true);
}

void TData::WriteBackupArchive(const std::function<void(int)>& progress)
{
    const QDir folder(FDirectory);
    if (!FDirectory.isEmpty() && folder.exists() && !Session.Remote) {
        const QString archive = folder.filePath(
            QStringLiteral("backup_") + QLatin1String(ProgramVersion) + QStringLiteral("_") +
            FormatDateTime(QStringLiteral("yyyy mm dd - hh nn"), Now()) + QStringLiteral(".zip"));
        TZipWriter zip(archive);
        zip.SetBaseFolder(FDirectory);

        const QString dbFile = QLatin1String(CompanyDatabaseFileName);
        QStringList files;
        for (const QString& name : {dbFile, dbFile + QStringLiteral("-wal"), dbFile + QStringLiteral("-shm")})
            if (FileExists(folder.filePath(name)))
                files << name;
        QStringList layouts =
            folder.entryList({QStringLiteral("*.rtm")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        files << layouts;
        const int n = int(files.size());
        for (int i = 0; i < n; ++i) {
            progress(int(std::min<int64_t>(Round(double(i + 1) / n * 100), 98)));
            zip.AddFile(folder.filePath(files[i]));
        }
        if (!PrivateFolder.isEmpty())
            for (const char* name : {"ProblemLog.txt", "Zolbek.elf"}) {
                const QString path = IncludeTrailingPathDelimiter(PrivateFolder) + QLatin1String(name);
                if (FileExists(path))
                    zip.AddFile(path);
            }
        for (const char* name : {"ilogo.jpg", "ilogo.bmp", "cperson.bmp", "emailfooter.rtf"})
            if (FileExists(folder.filePath(QLatin1String(name))))
                zip.AddFile(folder.filePath(QLatin1String(name)));
        progress(99);
        zip.Close();
        FLastBackupFile = archive;
    }
}
