#pragma once
// Waits for a condition that another thread or program brings about, running the window events
// meanwhile (queued signals, timers, messages); false when it did not come in time.

#include "platform/ui/uUi.h"

#include <QElapsedTimer>
#include <QThread>

template <typename F> bool WaitForCondition(F done, int timeoutMs = 20000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < timeoutMs) {
        ProcessMessages();
        QThread::msleep(5);
    }
    ProcessMessages();
    return done();
}
