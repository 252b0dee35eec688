#include "updater/uUpdaterThreads.h"

#include "platform/os/uMutex.h"
#include "updater/fZolbekUpdMain.h"

#include <QDebug>

namespace {

QString UpdaterJoin(const TUpdaterTexts& t, std::initializer_list<const char*> keys)
{
    QStringList lines;
    for (const char* key : keys)
        lines << t.Text(key);
    return lines.join(QChar(13));
}

// A mutex that cannot be asked counts as held by someone else.
bool UpdaterTryAcquire(TNamedMutex& mutex)
{
    try {
        return mutex.TryAcquire();
    } catch (const Exception& e) {
        qWarning().noquote() << e.Message();
        return false;
    }
}

// Waits for the mutex until it is owned or the run stops.
bool UpdaterAcquire(TfrmZolbekUpdMain& form, TNamedMutex& mutex)
{
    while (!form.Stop().IsSet() && !form.Closing()) {
        try {
            if (mutex.Acquire(250))
                return true;
        } catch (const Exception& e) {
            qWarning().noquote() << e.Message();
            return false;
        }
    }
    return false;
}

} // namespace

void TupdThread::run()
{
    if (FForm.Stop().IsSet()) {
        FForm.SetState(usDownloadStopped);
        return;
    }
    FForm.SetState(usDownloaded);
    TDownloadHooks hooks;
    hooks.ConnectTimeoutMs = FForm.Hooks().ConnectTimeoutMs;
    hooks.ReadTimeoutMs = FForm.Hooks().ReadTimeoutMs;
    hooks.SizeKnown = [this](qint64 size) {
        FForm.SetProgress(0, size);
        FForm.SetStatus("LBL_DOWNLOADINGPROGRESS");
    };
    hooks.Progress = [this](qint64 done) { FForm.SetProgress(done); };
    const TUpdateStep step = DownloadUpdate(FForm.Paths(), FForm.Source(), FForm.Stop(), hooks);
    FForm.SetVerifiedArchive(step.Verified);
    // A stop during the transfer ends as a failed download, one before it as a stopped one.
    FForm.SetState(step.State);
    if (!step.Problem.isEmpty())
        qWarning().noquote() << "Update download:" << step.Problem;
}

void TManagerThread::run()
{
    FDownload.wait();
    const TUpdaterTexts& t = FForm.Texts();
    switch (FForm.State()) {
    case usDownloadFailed:
        if (FForm.VisibleFlag() && FForm.NoticesAllowed())
            FForm.ShowNotice(28, t.Text("LBL_DOWNLOADERROR"));
        break;
    case usDownloaded:
        InstallPath();
        break;
    default:
        break;
    }
    FForm.DoCloseProgram();
}

void TManagerThread::InstallPath()
{
    const TUpdaterTexts& t = FForm.Texts();
    // Someone else installs this installation: the archive waits, ready, for that person.
    if (!ProgramFolderWritable(FForm.Paths().DataFolder)) {
        FForm.KeepArchive();
        if (FForm.NoticesAllowed())
            FForm.ShowNotice(25,
                             t.Text("MSG_MANUALDOWNLOADCOMPLETE") + QChar(13) + FForm.Paths().TempArchive);
        return;
    }
    const bool zolbekEnded = UpdaterTryAcquire(FForm.RunningMutex);
    FForm.OwnsRunningMutex = zolbekEnded;
    if (!zolbekEnded) {
        if (FForm.NoticesAllowed())
            FForm.ShowNotice(
                25, t.Text(FForm.VisibleFlag() ? "MSG_MANUALDOWNLOADCOMPLETE" : "MSG_AUTODOWNLOADCOMPLETE") +
                        QChar(13) + t.Text("LBL_UPDATESTARTSAFTERCLOSING"));
        // Zolbek was running: it is started again after the installation.
        FForm.SetVisibleFlag(true);
    }
    // Zolbek asks this mutex for a moment when it tests for a pending update: a short wait wins it.
    try {
        FForm.ReadyMutex.Acquire(1000);
    } catch (const Exception& e) {
        qWarning().noquote() << e.Message();
    }
    if (!zolbekEnded) {
        if (!UpdaterAcquire(FForm, FForm.RunningMutex))
            return;
        FForm.OwnsRunningMutex = true;
    }
    // From here a Zolbek that starts ends at once.
    if (!UpdaterAcquire(FForm, FForm.UnzipMutex))
        return;
    if (FForm.VisibleFlag()) {
        FForm.RunInMain([form = &FForm] {
            form->btnCancel->setEnabled(false);
            form->SetProgress(0);
            form->SetStatus("LBL_CHECKINGFILES");
            form->Show();
            form->raise();
            form->activateWindow();
        });
    }
    if (FForm.FilesCheck.WaitUntilFilesFree(FForm.Hooks().FilesSleep)) {
        if (FForm.NoticesAllowed())
            FForm.ShowNotice(15, UpdaterJoin(t, {"LBL_UPDATEUNPACKERROR1", "LBL_UPDATEUNPACKERROR2",
                                                 "LBL_UPDATEUNPACKERROR3"}));
        return;
    }
    TZipThread zip(FForm);
    zip.start();
    zip.wait();
}

void TWaitThread::run()
{
    // Zolbek has ended when nobody else holds its mutex (the manager may hold it itself).
    for (;;) {
        if (FForm.Closing())
            return;
        bool ended = FForm.OwnsRunningMutex.load();
        if (!ended) {
            try {
                ended = WaitForMutexRelease(QLatin1String(MainAppRunningMutexName), 0);
            } catch (const Exception& e) {
                qWarning().noquote() << e.Message();
                ended = true;
            }
        }
        if (ended)
            break;
        QThread::msleep(100);
    }
    if (!FForm.VisibleFlag())
        FForm.SetNoticesAllowed(false);
    FForm.CloseNotice();
}

void TZipThread::run()
{
    FForm.RunInMain([form = &FForm] {
        form->SetStatus("LBL_PROGRAMUPDATINGPROGRESS");
        form->SetProgress(0, 100);
        form->btnCancel->setEnabled(false);
    });
    TInstallHooks hooks;
    hooks.Progress = [this](int percent) { FForm.SetProgress(percent); };
    hooks.Checkpoint = FForm.Hooks().Checkpoint;
    const TUpdateStep step = InstallUpdate(FForm.Paths(), FForm.VerifiedArchive(), hooks);
    FForm.SetState(step.State);
    if (step.State == usInstallFailed) {
        qWarning().noquote() << "Update installation:" << step.Problem;
        if (FForm.VisibleFlag() && FForm.NoticesAllowed())
            FForm.ShowNotice(15, UpdaterJoin(FForm.Texts(), {"MSG_UNZIPERROR1", "MSG_UNZIPERROR2"}));
    }
}
