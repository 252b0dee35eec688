#pragma once
// The background threads of the online services (version check, information channel, statistics).
// Each works on its own copy of its record and touches no dataset or widget; its result comes back
// to the owner's thread by a queued call. Stopping sets the stop signal, which ends every wait and
// transfer at once, and waits for the threads; the owner's destructor stops them, so no thread
// outlives the window that owns them.

#include "app/uVersionCheck.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

class TOnlineThreads : public QObject {
    Q_OBJECT
public:
    explicit TOnlineThreads(QObject* parent = nullptr);
    ~TOnlineThreads() override;

    TOnlineStop& Stop() { return *FStop; }

    // Runs work on a new thread and then done with its result on this object's thread, unless the
    // threads were stopped meanwhile.
    template <typename R> void Run(std::function<R(TOnlineStop&)> work, std::function<void(const R&)> done)
    {
        auto result = std::make_shared<R>();
        Start([work = std::move(work), result](TOnlineStop& stop) { *result = work(stop); },
              [done = std::move(done), result] {
                  if (done)
                      done(*result);
              });
    }

    // Sets the stop signal and waits for every thread, at most timeoutMs in all; true when all ended.
    bool StopAll(int timeoutMs = 5000);
    // Threads that have not ended yet.
    int Running() const;
    // Waits until no thread runs, letting queued results arrive (for tests); false on time-out.
    bool WaitIdle(int timeoutMs);

private:
    void Start(std::function<void(TOnlineStop&)> work, std::function<void()> done);

    std::shared_ptr<TOnlineStop> FStop;
    std::vector<QPointer<QThread>> FThreads;
    int FPendingResults = 0;
};
