#pragma once
// A stop signal for threads that transfer over HTTP: once set, every wait ends at once and every
// registered client's transfer is aborted.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

class THttpClient;

class TTransferStop {
public:
    void Set();
    bool IsSet() const { return FSet.load(); }
    // Waits ms, or less when the stop comes; true when stopped.
    bool Wait(int ms);
    // A client that is aborted when the stop comes while it is registered.
    void Register(THttpClient* client);
    void Unregister(THttpClient* client);

private:
    std::atomic<bool> FSet{false};
    std::mutex FMutex;
    std::condition_variable FWake;
    std::set<THttpClient*> FClients;
};
