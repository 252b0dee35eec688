/*
 * Tests named mutexes and file locks, both between two processes and between objects within this
 * one. A contender is expected to fail while the holder lives, and to succeed once it releases, is
 * destroyed or is killed. Timed waits use a second thread that releases after 100 ms, so the
 * waiting call is normally already blocked by then. Mutex files lie in the fixture's runtime
 * folder, so mutexes do not carry over from one test to the next.
 */
#include "platform/os/uFileLock.h"
#include "platform/os/uFolders.h"
#include "platform/os/uMutex.h"
#include "tOsFixture.h"

#include <QFileInfo>

#include <thread>
#include <unistd.h>

using MutexTest = OsTest;

TEST_F(MutexTest, MutexOfAnotherProgramIsFreedWhenItDiesEvenIfItsChildLives)
{
    const QString name = QStringLiteral("VrenkZolbekMainAppIsRunning");
    const QString ready = TempPath(QStringLiteral("ready"));
    THelperProcess holder({QStringLiteral("hold"), name, ready});
    ASSERT_TRUE(holder.Started());
    // The helper writes its child's pid only once it owns the mutex, so the file also says that
    // the mutex is held. A missing file reads as 0.
    const qint64 child = WaitForFile(ready).toLongLong();
    ASSERT_GT(child, 0) << "the helper did not take the mutex";

    EXPECT_TRUE(MutexExists(name));
    TNamedMutex mine(name);
    EXPECT_FALSE(mine.TryAcquire());
    EXPECT_FALSE(mine.Owned());

    // The child started while the mutex was held must not keep it alive.
    holder.Kill();
    EXPECT_TRUE(WaitForMutexRelease(name, 10000));
    EXPECT_FALSE(MutexExists(name));
    EXPECT_TRUE(mine.TryAcquire());
    // The child was started detached and outlives its killed parent, so it is ended here by pid;
    // otherwise it would sleep on until its own time limit.
    KillProcess(child);
}

TEST_F(MutexTest, WaitForReleaseTimesOutWhileHeldAndReturnsOnRelease)
{
    const QString name = QStringLiteral("ZolbekUpdaterUnzipOnProgress");
    EXPECT_FALSE(MutexExists(name));
    EXPECT_TRUE(WaitForMutexRelease(name, 0)); // never created: nobody holds it

    TNamedMutex owner(name);
    ASSERT_TRUE(owner.TryAcquire());
    EXPECT_TRUE(MutexExists(name));
    EXPECT_FALSE(WaitForMutexRelease(name, 50));

    // The mutex is released from a thread other than the one that took it, so ownership belongs to
    // the object and not to the thread.
    std::thread releaser([&owner] {
        QThread::msleep(100);
        owner.Release();
    });
    EXPECT_TRUE(WaitForMutexRelease(name, 10000));
    releaser.join();
    EXPECT_FALSE(MutexExists(name));
}

TEST_F(MutexTest, AcquireWaitsForTheOwner)
{
    const QString name = QStringLiteral("ZolbekUpdaterIsReadyToInstall");
    TNamedMutex owner(name);
    ASSERT_TRUE(owner.TryAcquire());
    TNamedMutex waiter(name);
    EXPECT_FALSE(waiter.Acquire(50));

    std::thread releaser([&owner] {
        QThread::msleep(100);
        owner.Release();
    });
    // The failed wait of 50 ms left the object usable: the same waiter acquires as soon as the
    // owner lets go.
    EXPECT_TRUE(waiter.Acquire(-1));
    releaser.join();
    EXPECT_TRUE(waiter.Owned());
    EXPECT_FALSE(owner.TryAcquire());
}

TEST_F(MutexTest, OwnershipEndsWithTheObject)
{
    // The slash, the dots and the space would lead out of the folder if the name were used as a
    // path. The last check wants the file directly in the runtime folder.
    const QString name = QStringLiteral("a/../b c");
    {
        TNamedMutex first(name);
        ASSERT_TRUE(first.TryAcquire());
        EXPECT_TRUE(first.TryAcquire()); // owning twice is owning
        TNamedMutex second(name);
        EXPECT_FALSE(second.TryAcquire());
    }
    // Both objects have left their scope without a Release call, so the destructor must have freed
    // the mutex.
    EXPECT_FALSE(MutexExists(name));
    EXPECT_EQ(QFileInfo(MutexFilePath(name)).absolutePath() + QLatin1Char('/'), RuntimeFolder());
}

TEST_F(MutexTest, FileLockedWhileAnotherHolderHasIt)
{
    const QString path = TempPath(QStringLiteral("test.dat"));
    EXPECT_FALSE(IsFileLocked(path)); // missing
    {
        // The inner scope closes the file, leaving it present but unheld for the next check.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(IsFileLocked(path));

    // A shared hold also counts as locked, since it keeps an exclusive locker out.
    for (TLockMode mode : {TLockMode::Shared, TLockMode::Exclusive}) {
        TFileLock holder;
        ASSERT_TRUE(holder.Lock(path, mode));
        EXPECT_TRUE(IsFileLocked(path));
        TFileLock other;
        EXPECT_FALSE(other.Lock(path, TLockMode::Exclusive));
        EXPECT_TRUE(other.WasBusy());
        holder.Unlock();
        EXPECT_FALSE(IsFileLocked(path));
    }

    TFileLock missing;
    // A missing file is reported apart from a busy one, and Lock without its fourth argument does
    // not create it.
    EXPECT_FALSE(missing.Lock(TempPath(QStringLiteral("nothing.dat")), TLockMode::Shared));
    EXPECT_TRUE(missing.WasMissing());
    EXPECT_FALSE(missing.ErrorText().isEmpty());
}

// A timed wait is woken by the holder's release, and one that runs out says what it waited for.
TEST_F(MutexTest, TimedFileLockWaitsForTheReleaseOrSaysWhatItWaitedFor)
{
    const QString path = TempPath(QStringLiteral("queue.lck"));
    TFileLock holder;
    // The file does not exist yet; the final argument lets Lock create it.
    ASSERT_TRUE(holder.Lock(path, TLockMode::Exclusive, 0, true));
    TFileLock waiter;
    EXPECT_FALSE(waiter.Lock(path, TLockMode::Shared, 30));
    EXPECT_TRUE(waiter.WasBusy());
    EXPECT_EQ(waiter.ErrorText(),
              QStringLiteral("\"%1\" was still locked by another program after waiting 30 ms").arg(path));

    std::thread releaser([&holder] {
        QThread::msleep(100);
        holder.Unlock();
    });
    // The waiter that timed out is used again, now for an exclusive hold. The limit of a minute is
    // far above the 100 ms of the releaser, so a slow machine does not fail the test.
    EXPECT_TRUE(waiter.Lock(path, TLockMode::Exclusive, 60000)) << waiter.ErrorText().toStdString();
    releaser.join();
    EXPECT_TRUE(waiter.Locked());
}

TEST_F(MutexTest, ReadOnlyFileCountsAsLocked)
{
    // Permission bits do not stop root from writing, so the file would not count as locked.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    const QString path = TempPath(QStringLiteral("readonly.dat"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.setPermissions(QFileDevice::ReadOwner);
    }
    // Nobody holds the file; being unable to open it for writing is enough to count as locked.
    EXPECT_TRUE(IsFileLocked(path));
}

TEST_F(MutexTest, RelockChangesTheModeOnTheSameFile)
{
    const QString path = TempPath(QStringLiteral("company.lck"));
    TFileLock lock;
    ASSERT_TRUE(lock.Lock(path, TLockMode::Shared, 0, true));
    // Alone, the shared hold becomes exclusive and back.
    ASSERT_TRUE(lock.Relock(TLockMode::Exclusive));
    TFileLock other;
    // The refusal shows that the change to exclusive took effect, and the success after the next
    // Relock shows that the change back did too.
    EXPECT_FALSE(other.Lock(path, TLockMode::Shared));
    ASSERT_TRUE(lock.Relock(TLockMode::Shared));
    ASSERT_TRUE(other.Lock(path, TLockMode::Shared));
    // With another shared holder the change is refused, and the first hold is gone.
    EXPECT_FALSE(lock.Relock(TLockMode::Exclusive));
    EXPECT_TRUE(lock.WasBusy());
    EXPECT_FALSE(lock.Locked());
    other.Unlock();
    // With the other holder gone nothing is left on the file, which confirms that the refused
    // Relock gave up its own hold as well.
    EXPECT_FALSE(IsFileLocked(path));
    EXPECT_FALSE(lock.Relock(TLockMode::Shared)); // nothing held
}
