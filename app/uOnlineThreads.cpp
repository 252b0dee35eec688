#include "app/uOnlineThreads.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

TOnlineThreads::TOnlineThreads(QObject* parent) : QObject(parent), FStop(std::make_shared<TOnlineStop>()) {}

TOnlineThreads::~TOnlineThreads()
{
    StopAll();
    // A thread frees itself from its finished call, which is queued to this object and dropped with
    // it: an ended thread is freed here, and one that outlasted the wait frees itself when it ends.
    for (const QPointer<QThread>& t : FThreads) {
        if (!t)
            continue;
        if (t->isFinished())
            delete t.data();
        else
            connect(t.data(), &QThread::finished, t.data(), &QObject::deleteLater);
    }
}

void TOnlineThreads::Start(std::function<void(TOnlineStop&)> work, std::function<void()> done)
{
    if (FStop->IsSet())
        return;
    std::erase_if(FThreads, [](const QPointer<QThread>& t) { return !t || t->isFinished(); });
    // The thread keeps the stop signal alive even if it should outlast its owner's bound wait.
    QThread* thread = QThread::create([work = std::move(work), stop = FStop] { work(*stop); });
    ++FPendingResults;
    connect(
        thread, &QThread::finished, this,
        [this, thread, done = std::move(done)] {
            --FPendingResults;
            thread->deleteLater();
            if (!FStop->IsSet())
                done();
        },
        Qt::QueuedConnection);
    FThreads.emplace_back(thread);
    thread->start();
}

bool TOnlineThreads::StopAll(int timeoutMs)
{
    FStop->Set();
    const QDeadlineTimer deadline(timeoutMs);
    bool allEnded = true;
    for (const QPointer<QThread>& t : FThreads)
        if (t && !t->wait(deadline))
            allEnded = false;
    return allEnded;
}

int TOnlineThreads::Running() const
{
    int n = 0;
    for (const QPointer<QThread>& t : FThreads)
        if (t && !t->isFinished())
            ++n;
    return n;
}

bool TOnlineThreads::WaitIdle(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (FPendingResults > 0) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}
