/*
 * Wraps a QTimer whose ticks all pass through Fire, while construction and each real change of
 * interval or enabled state go through Update, which restarts or stops it.
 */
#include "platform/rtl/uTimer.h"

TTimer::TTimer(QObject* owner, const QString& name, int interval, bool enabled)
    : QObject(owner), FInterval(interval), FEnabled(enabled)
{
    if (!name.isEmpty())
        setObjectName(name);
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, [this] { Fire(); });
    Update();
}

void TTimer::SetInterval(int ms)
{
    if (ms == FInterval)
        return;
    FInterval = ms;
    Update();
}

void TTimer::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    Update();
}

void TTimer::Update()
{
    FTimer.stop();
    if (FEnabled && FInterval > 0)
        FTimer.start(FInterval);
}

bool TTimer::Fire()
{
    // The interval is not checked, so a direct call runs OnTimer even at interval 0.
    if (!FEnabled || !OnTimer)
        return false;
    OnTimer(this);
    return true;
}
