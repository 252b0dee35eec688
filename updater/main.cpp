// Drolm, the updater: downloads a new version of Zolbek, proves that the publisher made it, waits
// until Zolbek has ended and installs it whole. Arguments: the mode ("hidden", "visible" or any
// other word) and the address of the update archive.
//
// Test seams, set only by the updater's tests: DROLM_TEST_UNATTENDED=1 records notices on the error
// output and closes them at once; DROLM_TEST_KILL_AT=n kills the program (SIGKILL) at the n-th step
// of the installation; DROLM_TEST_FILES_SLEEP_MS=m makes each pause of the files' check m ms;
// DROLM_TEST_TIMEOUT_MS shortens the connection time-outs.

#include "platform/os/uInstallJournal.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uModalHub.h"
#include "updater/fZolbekUpdMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <csignal>
#include <memory>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Vrenk Zolbek updater"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = app.arguments().mid(1);
    const TUpdaterArguments parsed = ParseUpdaterArguments(arguments);
    if (!parsed.Valid) {
        if (qEnvironmentVariableIntValue("DROLM_TEST_UNATTENDED") == 1) {
            TModalHub::SetQueued(true);
            TModalHub::QueueAnswer(TModalAnswer::Ok());
        }
        TModalHub::ShowMessage(QLatin1String(UpdaterOutsideText));
        return 1;
    }
    TUpdaterStart start;
    start.Arguments = arguments;
    start.ProgramFolder = QCoreApplication::applicationDirPath();
    start.OwnExecutable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    start.Hooks.Unattended = qEnvironmentVariableIntValue("DROLM_TEST_UNATTENDED") == 1;
    if (const int killAt = qEnvironmentVariableIntValue("DROLM_TEST_KILL_AT"); killAt > 0) {
        auto counter = std::make_shared<std::atomic<int>>(0);
        start.Hooks.Checkpoint = [counter, killAt](const char*) {
            if (++*counter == killAt)
                ::kill(::getpid(), SIGKILL);
        };
    }
    if (qEnvironmentVariableIsSet("DROLM_TEST_FILES_SLEEP_MS")) {
        const int ms = qEnvironmentVariableIntValue("DROLM_TEST_FILES_SLEEP_MS");
        start.Hooks.FilesSleep = [ms](int) { QThread::msleep(ulong(ms)); };
    }
    if (const int timeout = qEnvironmentVariableIntValue("DROLM_TEST_TIMEOUT_MS"); timeout > 0)
        start.Hooks.ConnectTimeoutMs = start.Hooks.ReadTimeoutMs = timeout;

    // What a killed installation left is settled first: the old files back, or the new set finished.
    try {
        FinishInstallJournal(start.ProgramFolder);
    } catch (const Exception& e) {
        qWarning().noquote() << "The unfinished installation could not be settled:" << e.Message();
        return 1;
    }
    auto* window = new TfrmZolbekUpdMain(start);
    QObject::connect(window, &TfrmZolbekUpdMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (!parsed.Hidden())
        window->Show();
    window->DoBeginThreads();
    app.exec();
    const int state = window->State();
    delete window;
    return start.Hooks.Unattended ? state : 0;
}
