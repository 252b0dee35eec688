#pragma once
// Shared by the operating-system tests: a private runtime folder per test, and the helper program
// run as a second process.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

// Each test gets its own runtime folder; the helper processes inherit it through the environment.
class OsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRuntime.isValid());
        qputenv("ZOLBEK_RUNTIME_DIR", QFile::encodeName(FRuntime.path()));
    }
    void TearDown() override { qunsetenv("ZOLBEK_RUNTIME_DIR"); }

    QString TempPath(const QString& name) const { return FRuntime.filePath(name); }

    QTemporaryDir FRuntime;
};

inline QString HelperProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/os_test_helper");
}

// Waits for a file another process writes; empty when it does not appear in time.
inline QByteArray WaitForFile(const QString& path, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QThread::msleep(10);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The helper program in one mode; killed when the test ends.
class THelperProcess {
public:
    explicit THelperProcess(const QStringList& args) { FProcess.start(HelperProgram(), args); }
    ~THelperProcess() { Kill(); }

    bool Started() { return FProcess.waitForStarted(10000); }
    void Kill()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.kill();
        FProcess.waitForFinished(10000);
    }

private:
    QProcess FProcess;
};

// Ends a process that is not our child (a detached start).
inline void KillProcess(qint64 pid)
{
    if (pid > 0)
        ::kill(pid_t(pid), SIGKILL);
}
