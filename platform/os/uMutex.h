#pragma once
// Named mutexes between programs: an exclusive flock() on a file named after the mutex in the
// runtime folder. "Exists" means some holder owns it; the kernel frees it when the holder dies.

#include "platform/os/uFileLock.h"

#include <QString>

class TNamedMutex {
public:
    explicit TNamedMutex(const QString& name);
    ~TNamedMutex() = default;
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    // Creates the mutex owned by the caller; false when someone else (another program, or another
    // TNamedMutex of the same name) owns it already. Raises EOSError when the runtime folder is
    // unusable.
    bool TryAcquire();
    // Waits for ownership at most timeoutMs (negative: no limit). True when owned.
    bool Acquire(int timeoutMs);
    void Release();

    bool Owned() const { return FLock.Locked(); }
    const QString& Name() const { return FName; }

private:
    QString FName;
    TFileLock FLock;
};

// The lock file of a mutex name.
QString MutexFilePath(const QString& name);
// True while someone owns the mutex. Like every call here, raises EOSError when the runtime folder is
// unusable.
bool MutexExists(const QString& name);
// Waits until nobody owns the mutex, at most timeoutMs (negative: no limit); false on time-out.
// The caller does not own it afterwards.
bool WaitForMutexRelease(const QString& name, int timeoutMs);
