#pragma once
// Exclusive use of a file between programs, as advisory flock() locks. The kernel drops a lock when
// its holder closes the file or dies, so a crashed program never leaves a file locked.

#include <QString>

enum class TLockMode { Shared, Exclusive };

// Holds a lock on one file until Unlock or destruction. The descriptor is not inherited by programs
// started meanwhile, so a lock never outlives its holder in a child.
class TFileLock {
public:
    TFileLock() = default;
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // Takes the lock, waiting at most timeoutMs (0: do not wait, negative: no limit). False when
    // another holder keeps a conflicting lock or the file cannot be opened; ErrorText() says which.
    // With create set a missing file is made (mode 0600), else a missing file fails.
    bool Lock(const QString& path, TLockMode mode, int timeoutMs = 0, bool create = false);
    void Unlock();
    // Changes the held lock to another mode on the same file without waiting. False when another
    // holder conflicts; the lock is then lost (flock gives up the old mode before taking the new).
    bool Relock(TLockMode mode);

    bool Locked() const { return FHandle >= 0; }
    const QString& Path() const { return FPath; }
    const QString& ErrorText() const { return FErrorText; }
    // After a failed Lock: the file was there but another holder kept it.
    bool WasBusy() const { return FBusy; }
    // After a failed Lock: the file was not there.
    bool WasMissing() const { return FMissing; }

private:
    int FHandle = -1;
    bool FBusy = false;
    bool FMissing = false;
    QString FPath;
    QString FErrorText;
};

// True when the file exists and cannot be used exclusively now: another program holds a lock on it,
// or it cannot be opened for reading and writing (read-only, a running executable). False for a
// missing file.
bool IsFileLocked(const QString& path);
