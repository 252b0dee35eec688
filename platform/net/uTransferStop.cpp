/*
 * Ends waits and aborts registered HTTP clients; Set and Register share one mutex, so a client
 * that registers after the stop is aborted too.
 */
#include "platform/net/uTransferStop.h"

#include "platform/net/uHttp.h"

#include <chrono>

void TTransferStop::Set()
{
    {
        std::lock_guard lock(FMutex);
        FSet = true;
        for (THttpClient* client : FClients)
            client->Abort();
    }
    FWake.notify_all();
}

bool TTransferStop::Wait(int ms)
{
    std::unique_lock lock(FMutex);
    FWake.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 0), [this] { return FSet.load(); });
    return FSet.load();
}

void TTransferStop::Register(THttpClient* client)
{
    std::lock_guard lock(FMutex);
    FClients.insert(client);
    if (FSet)
        client->Abort();
}

void TTransferStop::Unregister(THttpClient* client)
{
    // Waits for a running Set to finish, so its loop cannot reach the client after this returns.
    std::lock_guard lock(FMutex);
    FClients.erase(client);
}
