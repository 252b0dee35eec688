#include "platform/os/uFileLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <ctime>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// flock has no time-out of its own. A timed wait blocks in flock all the same, so the kernel wakes
// it the moment the holder lets go (a poll at intervals can miss every free moment of a holder
// that takes the lock again and again on a loaded machine); a timer of the waiting thread ends the
// wait at the deadline with a signal whose handler does nothing, which makes flock return EINTR.
// Where the timer cannot be made, the wait polls at this interval.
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

void FileLockDeadlineHandler(int) {}

int FileLockDeadlineSignal()
{
    static const int number = [] {
        const int wake = SIGRTMIN + 3;
        struct sigaction action = {};
        action.sa_handler = FileLockDeadlineHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the blocked flock must return
        return ::sigaction(wake, &action, nullptr) == 0 ? wake : 0;
    }();
    return number;
}

// Takes the lock, waiting until the deadline; errno EWOULDBLOCK when it passed first.
int FlockUntil(int fd, int operation, const QDeadlineTimer& deadline)
{
    int rc = FlockRetrying(fd, operation | LOCK_NB);
    if (rc == 0 || errno != EWOULDBLOCK || deadline.hasExpired())
        return rc;
    const int number = FileLockDeadlineSignal();
    timer_t timer;
    sigevent event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = number;
    event._sigev_un._tid = ::gettid();
    if (number == 0 || ::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
        while ((rc = ::flock(fd, operation | LOCK_NB)) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
               !deadline.hasExpired())
            QThread::msleep(qMin<qint64>(PollIntervalMs, qMax<qint64>(1, deadline.remainingTime())));
        return rc;
    }
    sigset_t wake, before;
    sigemptyset(&wake);
    sigaddset(&wake, number);
    ::pthread_sigmask(SIG_UNBLOCK, &wake, &before);
    // The first signal at the deadline, then one every 10 ms: a signal that came just before flock
    // started to wait is followed by another.
    const qint64 remainingNs = qMax<qint64>(1, deadline.remainingTimeNSecs());
    itimerspec when = {};
    when.it_value.tv_sec = time_t(remainingNs / 1000000000);
    when.it_value.tv_nsec = long(remainingNs % 1000000000);
    when.it_interval.tv_nsec = long(PollIntervalMs) * 1000000;
    ::timer_settime(timer, 0, &when, nullptr);
    while ((rc = ::flock(fd, operation)) != 0 && errno == EINTR && !deadline.hasExpired()) {
    }
    const int error = errno;
    ::timer_delete(timer);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (rc != 0)
        errno = error == EINTR ? EWOULDBLOCK : error;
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
        rc = FlockUntil(fd, operation, QDeadlineTimer(timeoutMs));
    }
    if (rc != 0) {
        FBusy = errno == EWOULDBLOCK;
        // A timed wait says how long it waited, so a log tells a busy holder from a stuck one.
        FErrorText = errno == EWOULDBLOCK
                         ? (timeoutMs > 0 ? QStringLiteral("\"%1\" was still locked by another program after "
                                                           "waiting %2 ms")
                                                .arg(path)
                                                .arg(timeoutMs)
                                          : QStringLiteral("\"%1\" is locked by another program").arg(path))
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
