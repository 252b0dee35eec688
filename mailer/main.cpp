// Yrva, the mailer: sends the invoice e-mails Zolbek queued in the company's table yrva.
// Arguments: the company (its folder, or "server://<address>:<port>/<database>") and the decimal
// handle of Zolbek's main window.
//
// Test seams, set only by the mailer's tests: YRVA_TEST_UNATTENDED=1 answers the final message and
// closes the window after a run, the program then ending with the run's end code;
// YRVA_TEST_KILL_AT=n kills the program (SIGKILL) at the n-th of the points where a crash matters
// (before claiming a row, before connecting, before sending, between the server's answer and the
// commit, after it); YRVA_TEST_START_AT=<ms since the epoch> waits until that moment before the
// window opens, so that two mailers start together.

#include "mailer/fYrvaMain.h"
#include "platform/ui/uModalHub.h"

#include <QApplication>
#include <QDateTime>
#include <QThread>

#include <atomic>
#include <csignal>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (const qint64 startAt = qEnvironmentVariable("YRVA_TEST_START_AT").toLongLong(); startAt > 0)
        while (QDateTime::currentMSecsSinceEpoch() < startAt)
            QThread::usleep(200);
    QApplication app(argc, argv);
    TYrvaStart start;
    start.Arguments = app.arguments().mid(1);
    start.ProgramFolder = QCoreApplication::applicationDirPath();
    start.Unattended = qEnvironmentVariableIntValue("YRVA_TEST_UNATTENDED") == 1;
    if (start.Unattended) {
        TModalHub::SetQueued(true);
        for (int i = 0; i < 4; ++i)
            TModalHub::QueueAnswer(TModalAnswer::Ok());
    }
    if (const int killAt = qEnvironmentVariableIntValue("YRVA_TEST_KILL_AT"); killAt > 0) {
        auto counter = std::make_shared<std::atomic<int>>(0);
        start.Hooks.Checkpoint = [counter, killAt](const char*) {
            if (++*counter == killAt)
                ::kill(::getpid(), SIGKILL);
        };
    }
    if (const int slice = qEnvironmentVariableIntValue("YRVA_TEST_PAUSE_MS"); slice > 0)
        start.Hooks.Sleep = [slice](int) { QThread::msleep(ulong(slice)); };
    auto* window = new TVrenkZolbekYRVAMainForm(start);
    QObject::connect(window, &TVrenkZolbekYRVAMainForm::Closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window->Show();
    app.exec();
    // A stopped run ends at its next pause slice, or after the mail it is sending.
    const bool ended = window->WaitForThread(120000);
    const int code = window->EndCode();
    if (!ended)
        ::_exit(yeAborted); // the kernel lets go of the company's lock and the mutex
    delete window;
    return start.Unattended && code >= 0 ? code : 0;
}
