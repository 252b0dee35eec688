#include "platform/os/uFileLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// flock has no time-out; a timed wait polls at this interval.
constexpr int PollIntervalMs = 10;

int OpenForLock(const QByteArray& path, bool create)
{
    const int flags = O_CLOEXEC | (create ? O_RDWR | O_CREAT : O_RDONLY);
    int fd;
    do
        fd = ::open(path.constData(), flags, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int FlockRetrying(int fd, int operation)
{
    int rc;
    do
        rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

TFileLock::~TFileLock()
{
    Unlock();
}

bool TFileLock::Lock(const QString& path, TLockMode mode, int timeoutMs, bool create)
{
    Unlock();
    FPath = path;
    FErrorText.clear();
    FBusy = FMissing = false;
    const int fd = OpenForLock(QFile::encodeName(path), create);
    if (fd < 0) {
        FMissing = errno == ENOENT;
        FErrorText =
            QStringLiteral("Cannot open \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const int operation = mode == TLockMode::Exclusive ? LOCK_EX : LOCK_SH;
    int rc;
    if (timeoutMs < 0) {
        rc = FlockRetrying(fd, operation);
    } else {
        const QDeadlineTimer deadline(timeoutMs);
        while ((rc = FlockRetrying(fd, operation | LOCK_NB)) != 0 && errno == EWOULDBLOCK &&
               !deadline.hasExpired())
            QThread::msleep(qMin<qint64>(PollIntervalMs, qMax<qint64>(1, deadline.remainingTime())));
    }
    if (rc != 0) {
        FBusy = errno == EWOULDBLOCK;
        FErrorText = errno == EWOULDBLOCK ? QStringLiteral("\"%1\" is locked by another program").arg(path)
                                          : QStringLiteral("Cannot lock \"%1\": %2")
                                                .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    FHandle = fd;
    return true;
}

bool TFileLock::Relock(TLockMode mode)
{
    if (FHandle < 0)
        return false;
    if (FlockRetrying(FHandle, (mode == TLockMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
        return true;
    FBusy = errno == EWOULDBLOCK;
    FErrorText = QStringLiteral("Cannot change the lock on \"%1\": %2")
                     .arg(FPath, QString::fromLocal8Bit(std::strerror(errno)));
    Unlock();
    return false;
}

void TFileLock::Unlock()
{
    if (FHandle < 0)
        return;
    ::flock(FHandle, LOCK_UN);
    ::close(FHandle);
    FHandle = -1;
}

bool IsFileLocked(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do
        fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno != ENOENT && errno != ENOTDIR;
    const bool locked = FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}
