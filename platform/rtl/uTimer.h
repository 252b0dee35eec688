#pragma once
// TTimer with the program's semantics: runs OnTimer every Interval milliseconds while Enabled;
// enabled at creation; an interval of 0 never fires; changing the interval while enabled starts
// counting again. Tests call Fire() instead of waiting for the clock. QtCore only, so the books
// (an editor's edit lock) may keep one.

#include <QObject>
#include <QTimer>
#include <functional>

class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* owner = nullptr, const QString& name = {}, int interval = 1000,
                    bool enabled = true);

    int Interval() const { return FInterval; }
    void SetInterval(int ms);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    std::function<void(TTimer*)> OnTimer;

    // Runs OnTimer now as a tick would, when the timer is enabled; returns whether it ran.
    bool Fire();

private:
    void Update();
    QTimer FTimer;
    int FInterval;
    bool FEnabled;
};
