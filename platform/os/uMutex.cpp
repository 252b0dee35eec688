#include "platform/os/uMutex.h"
#include "platform/os/uFolders.h"
#include "platform/os/uOSError.h"

namespace {

// A probe (MutexExists, WaitForMutexRelease) holds a shared lock for a moment; an owner that tries
// just then must not read that as "owned by someone else", so a try waits this long.
constexpr int ProbeGraceMs = 20;

// Takes and drops a shared lock: true when nobody owned the mutex within the time.
bool ProbeFree(const QString& name, int timeoutMs)
{
    TFileLock probe;
    if (probe.Lock(MutexFilePath(name), TLockMode::Shared, timeoutMs))
        return true;
    if (probe.WasBusy())
        return false;
    if (probe.WasMissing())
        return true; // never created, so nobody owns it
    throw EOSError(probe.ErrorText());
}

} // namespace

QString MutexFilePath(const QString& name)
{
    if (name.isEmpty())
        throw EOSError(QStringLiteral("A mutex needs a name"));
    return RuntimeFolder() + QStringLiteral("mutex-") + SafeFileName(name) + QStringLiteral(".lock");
}

TNamedMutex::TNamedMutex(const QString& name) : FName(name) {}

bool TNamedMutex::TryAcquire()
{
    return Acquire(ProbeGraceMs);
}

bool TNamedMutex::Acquire(int timeoutMs)
{
    if (Owned())
        return true;
    // The lock files are never deleted: removing one while another program waits on it would let
    // two programs own "the same" mutex.
    if (FLock.Lock(MutexFilePath(FName), TLockMode::Exclusive, timeoutMs, true))
        return true;
    if (!FLock.WasBusy())
        throw EOSError(FLock.ErrorText());
    return false;
}

void TNamedMutex::Release()
{
    FLock.Unlock();
}

bool MutexExists(const QString& name)
{
    return !ProbeFree(name, 0);
}

bool WaitForMutexRelease(const QString& name, int timeoutMs)
{
    return ProbeFree(name, timeoutMs);
}
