/*
 * Connects backup, restore, archiving, table rebuild and verification to the main window through
 * window factories, window parts and replaceable functions. RegisterMaintenanceWindows sets these
 * up, and the handlers run later, when they are called. The backup on exit closes the program's
 * own session, works on a second connection under an exclusive lock, and passes the archive on to
 * the upload queue and the uploader; it does not open the session again. AnyTableFileLocked and
 * ReleaseExclusiveHold form a pair around work that needs the company alone.
 */
#include "maintenance/fMaintenanceWindows.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fLogin.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/uRepair.h"
#include "app/uSettings.h"
#include "maintenance/fBackup.h"
#include "maintenance/fRestore.h"
#include "inventory/fLog.h"
#include "maintenance/fArchive.h"
#include "maintenance/fDataVerification.h"
#include "maintenance/fYearArchive.h"
#include "maintenance/uAmortFix.h"
#include "maintenance/uBackup.h"
#include "maintenance/uRebuildTables.h"
#include "maintenance/uUploadQueue.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/os/uInstallFolders.h"
#include "platform/os/uMessages.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

namespace {

bool MaintenanceUploaderInstalled()
{
    // Looks beside the program for a file; a folder of that name does not count.
    return QFileInfo(ProgramBesidePath(QLatin1String(UploaderProgramName))).isFile();
}

} // namespace

bool AskEnableBackupUpload(TDatabase& db)
{
    // Without the uploader the setting would have no effect here, so nothing is asked and the
    // answer is no.
    if (!MaintenanceUploaderInstalled())
        return false;
    const QString text =
        TranslateMain(
            QStringLiteral("Automated backup uploading to the server is disabled in General Settings.")) +
        QChar(13) +
        TranslateMain(QStringLiteral("Would you like to change this option to enable automated uploads?"));
    // ShowDialog answers with the number of the button, counted from 1: 1 is Yes, and with every
    // other result the setting is left alone.
    if (ShowDialog(QString(), text, 0,
                   {TranslateMain(QStringLiteral("Yes")), TranslateMain(QStringLiteral("No"))}) != 1)
        return false;
    SetUserSetting(db, QStringLiteral("backuptoserver"), QStringLiteral("X"));
    return true;
}

void StartUploaderProgram(bool visible)
{
    // A failure to reach a running uploader is only a warning and does not keep the program below
    // from being started.
    if (visible) {
        try {
            PostMessageToClass(QLatin1String(UploaderWindowClass), UploaderShowMessage, 0, 0);
        } catch (const Exception& e) {
            // No uploader runs yet: the one started below shows itself.
            qWarning().noquote() << "Showing the uploader:" << e.Message();
        }
    }
    if (!MaintenanceUploaderInstalled())
        return;
    try {
        // The second argument carries the visible flag as text, "1" or "0". A failed start is
        // logged and not passed on, so an exit goes on without the uploader.
        StartProgramBeside(
            QLatin1String(UploaderProgramName),
            {QStringLiteral("vrenkzolbek"), visible ? QStringLiteral("1") : QStringLiteral("0")});
    } catch (const Exception& e) {
        LogProblem(e);
    }
}

// Works in three stages: decide on the open session, close it, then back up through db. The early
// returns leave the program's session untouched; once SetSessionActive(false) has run, the session
// stays closed whether the backup succeeded or not. An Exception raised in the last stage is
// caught here, so it does not stop the exit or the change of company.
void RunBackupOnExit(TfrmMain& main, int reason)
{
    // A company on a database server is backed up on the server computer only.
    if (!Data || !Data->SessionActive() || Data->Session.Remote || Data->database->IsServer())
        return;
    // Most exits are not due: that is read on the program's own connection, and then nothing else is
    // touched (no connection closed, no backup folder made).
    QString lastBackup;
    // A setting that is missing and one that is empty are both passed on as "0", so ExitBackupDue
    // gets a text to work with in either case.
    if (!FindUserSetting(*Data->database, QStringLiteral("last-backup"), lastBackup) || lastBackup.isEmpty())
        lastBackup = QStringLiteral("0");
    const TExitBackupDecision decision = ExitBackupDue(
        lastBackup, Data->GetUserSetting(QStringLiteral("backupdays")), Now(), FormatSettings());
    // A decision can be NotDue and still have RewriteLastBackup set. The run then goes on, but
    // with BackupFolder left empty, as the folder is looked up only for Due.
    if (decision.Due == TExitBackupDue::NotDue && !decision.RewriteLastBackup)
        return;
    const QString context = UploadContextText(reason);
    // The folder, the upload setting and the company name are read from Data before its session is
    // closed; the run below works from these copies.
    const QString folder = Data->DatabaseDirectory();
    // The program's own connection lets go of the company (and its shared lock), so that the backup
    // can hold it alone; the routine works on a connection of its own, as the program is about to
    // close or to open another company.
    const bool uploadSetting = Data->GetUserSetting(QStringLiteral("backuptoserver")) != QLatin1String("-");
    const QString companyName = Data->GetCompanyName();
    Data->SetSessionActive(false);
    // Declared outside the try block so that the lock outlives both the HoldExclusive call that
    // takes it and db: the backup's connection is gone before the company is released, also when
    // an exception ends the run.
    std::unique_ptr<TExclusiveLock> hold;
    try {
        TDatabase db;
        db.OpenCompanyFolder(folder, false);
        // Only "-" counts as switched off, so "X" and an empty setting both start as true.
        // HandOver may turn this copy to true after asking the user.
        bool uploading = uploadSetting;
        TExitBackupRun run;
        run.CompanyFolder = folder;
        run.PrivateFolder = main.PrivateFolder;
        if (decision.Due == TExitBackupDue::Due)
            run.BackupFolder = CompanyBackupFolders();
        run.CompanyName = companyName;
        run.ComputerName = GetComputerNameText();
        run.UserName = GetUserNameText();
        run.Now = Now();
        // Another program with the company open keeps its lock: no backup rather than a torn one.
        run.HoldExclusive = [&] {
            hold = TryLockExclusive(folder);
            return hold != nullptr;
        };
        // Without the uploader nothing is queued and the user is not asked. With uploading
        // switched off the question comes first: a Yes is stored through db and the hand-over goes
        // on, a No ends it before an entry is written.
        run.HandOver = [&](const QString& archive) {
            if (!MaintenanceUploaderInstalled())
                return;
            if (!uploading)
                uploading = AskEnableBackupUpload(db);
            if (!uploading)
                return;
            TUploadQueueEntry entry;
            entry.OwnerLabel = main.StartHooks.OwnerName ? main.StartHooks.OwnerName() : GetUserNameText();
            entry.ArchivePath = archive;
            entry.Context = context;
            entry.CountryCode = Localization ? Localization->CountryCode() : QString();
            entry.QueueTime = Now();
            entry.CompanyName = run.CompanyName;
            entry.ComputerName = run.ComputerName;
            entry.ProgramVersion = QLatin1String(TData::ProgramVersion);
            entry.DataPath = run.CompanyFolder;
            // Formatted from QueueTime and not from another Now(), so both fields name the same
            // day even when midnight passes in between.
            entry.ShortDate = DateToStr(entry.QueueTime);
            // The counts are read through db, as the program's own session is closed by now.
            TQuery counts(&db);
            entry.Counts = CountTableRecords(counts);
            // The entry is written before the uploader is started, so that it is in the queue when
            // the uploader looks. The file name is added straight to BackupFolder, which therefore
            // has to end with a separator.
            WriteUploadQueueEntry(run.BackupFolder + QLatin1String(UploadQueueFileName), entry);
            // Reason 0 starts the uploader visible and reason 1 hidden; with another reason the
            // entry only waits in the queue.
            if (reason == 0 || reason == 1)
                StartUploaderProgram(reason == 0);
        };
        main.lblBackupStatus->setText(TranslateMain(QStringLiteral("Backing up the database...")));
        main.lblBackupStatus->show();
        // Lets the label be painted before the backup keeps the window busy.
        ProcessMessages();
        RunExitBackup(db, run, FormatSettings());
        db.Close();
        main.lblBackupStatus->hide();
    } catch (const Exception& e) {
        // The label goes first, or it would still announce a running backup behind the message.
        main.lblBackupStatus->hide();
        LogProblem(e);
        TModalHub::ShowMessage(
            TranslateMain(QStringLiteral("Backup failed. Possible causes may be that other user is connected "
                                         "to the database, you are using "
                                         "limited Windows account, etc.")));
    }
}

// HoldFolder(true) tells whether the exclusive hold was got, so its result is turned round. After
// a false answer the caller has the hold and must give it back with ReleaseExclusiveHold. With no
// Data nothing can be held, and the answer is the cautious one, busy.
bool AnyTableFileLocked()
{
    if (!Data)
        return true;
    THourglass hourglass;
    try {
        return !Data->HoldFolder(true);
    } catch (const Exception& e) {
        LogProblem(e);
        return true;
    }
}

void ReleaseExclusiveHold()
{
    if (!Data)
        return;
    try {
        Data->HoldFolder(false);
    } catch (const Exception& e) {
        // The connection keeps working; the next open takes the hold again.
        LogProblem(e);
    }
}

void ReportZipFailure()
{
    // The window open last decides, as the modal one is on top.
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Walks the list from its end and returns after the first backup or restore window, so at most
    // one message appears. Names are compared in capitals, so the case of the object name does not
    // matter.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        const QString name = (*it)->objectName().toUpper();
        if (name == QLatin1String("FRMRESTORE"))
            TModalHub::ShowMessage(
                TranslateMain(QStringLiteral("An error occured on restoring the database")));
        else if (name == QLatin1String("FRMBACKUP"))
            TModalHub::ShowMessage(
                TranslateMain(QStringLiteral("An error occured on backing up the database")));
        else
            continue;
        return;
    }
}

void RunLanguageBackup()
{
    if (!Data || Data->LanguageTablePath().isEmpty())
        return;
    const QString folder =
        CompanyBackupFolders() + QLatin1String(LanguageBackupFolderName) + QLatin1Char('/');
    // Failures are not caught in this function: the caller gets this exception as well as those of
    // the writing below.
    if (!QDir().mkpath(folder))
        throw EInOutError(QStringLiteral("Cannot create the folder \"%1\"").arg(folder));
    ProcessMessages();
    WriteLanguageBackup(
        QFileInfo(Data->LanguageTablePath()).absolutePath(),
        folder + LanguageBackupFileName(Localization ? Localization->CountryCode() : QString(), Now()));
}

void RegisterBackupWindows()
{
    RegisterWindowFactory(QStringLiteral("frmBackup"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmBackup(&owner); });
    RegisterWindowFactory(QStringLiteral("frmRestore"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmRestore(&owner); });
    // The outer function receives the main window and only stores the handler; the backup itself
    // runs when the handler is called.
    RegisterMainWindowPart(QStringLiteral("languageBackup"),
                           [](TfrmMain& main) { main.BackupLanguagesHandler = [] { RunLanguageBackup(); }; });
}

void RegisterArchiveWindows()
{
    // "Archive Management": the archive window, made for the command and shown modally once every
    // other window is closed.
    RegisterWindowFactory(QStringLiteral("frmArchive"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmArchive(&owner); });
}

void RegisterProblemReport()
{
    ProblemReportBuilder() = [](const QString& settingsFolder) {
        return ShowProblemLog(settingsFolder, [](const QString& text) { return TranslateMain(text); });
    };
}

void RegisterTablesRebuild()
{
    // Fits the rebuild's result into the repair's result type. The log lists the dropped indexes
    // first, each with its prefix, then the entries of Failed and Problems unchanged.
    CompanyTablesRebuilder() = [](TData& data) {
        const TRebuildTablesResult rebuilt = RebuildCompanyTables(data);
        TRepairResult result;
        result.InUse = rebuilt.InUse;
        result.Repaired = rebuilt.Repaired;
        for (const QString& index : rebuilt.Dropped)
            result.Log << QStringLiteral("Index dropped: ") + index;
        result.Log << rebuilt.Failed << rebuilt.Problems;
        return result;
    };
}

void RegisterMaintenanceWindows()
{
    RegisterBackupWindows();
    RegisterArchiveWindows();
    RegisterYearArchive();
    RegisterProblemReport();
    RegisterTablesRebuild();
    // The values are passed by position, so their order must match the fields of
    // TVerificationTasks. The returned outcome is dropped, as refusals and errors have already
    // been shown by then.
    DataVerificationRunner() = [](const TDataVerificationTasks& t) {
        RunMainDataVerification({t.Customer, t.Vendor, t.Technical, t.AccountMisuse, t.TestUser});
    };
    RegisterMainWindowPart(QStringLiteral("backupOnExit"), [](TfrmMain& main) {
        // The handler holds a reference to main and is stored in main itself, so it must not be
        // copied to a place that outlives the window.
        main.BackupOnExitHandler = [&main](int reason) { RunBackupOnExit(main, reason); };
        main.StartHooks.StartUploaderProgram = [](int flag) { StartUploaderProgram(flag != 0); };
    });
}
