// A stand-in for Zolbek in the updater's tests: it starts as Zolbek starts (settles an unfinished
// installation, holds the program file shared, refuses to run while the updater installs, holds
// Zolbek's mutex), writes one line per start to $STANDIN_LOG, and runs until the file
// $STANDIN_QUIT exists (at once when that is not set).

#include "platform/os/uInstallJournal.h"
#include "platform/os/uMutex.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    TFileLock programInUse;
    if (!StartWithProgramFiles(programInUse, folder))
        return 3;
    TNamedMutex unzip{QStringLiteral("ZolbekUpdaterUnzipOnProgress")};
    if (!unzip.TryAcquire())
        return 4;
    unzip.Release();
    TNamedMutex running{QStringLiteral("VrenkZolbekMainAppIsRunning")};
    running.TryAcquire();
    QFile log(qEnvironmentVariable("STANDIN_LOG"));
    if (log.open(QIODevice::Append)) {
        log.write("started\n");
        log.close();
    }
    const QString quit = qEnvironmentVariable("STANDIN_QUIT");
    while (!quit.isEmpty() && !QFileInfo::exists(quit))
        QThread::msleep(20);
    return 0;
}
