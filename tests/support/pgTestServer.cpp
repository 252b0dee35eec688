// The database server of a whole test run: "pg_test_server start <folder>" is the run's set-up test,
// "pg_test_server stop <folder>" its clean-up (tests/support/CMakeLists.txt). The start writes
// <folder>/server.txt, which the tests read (tests/support/tPgServer.h): the server's port, or why
// there is none. A server that a killed run left behind is stopped first.
#include "tests/support/tPgCluster.h"
#include "tests/support/tPgReady.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <cstdio>

namespace {

QString StateFile(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("server.txt"));
}

const QLatin1String ClusterPrefix("zolbek-test-server-");

// The cluster's folder: inside the run's folder, or the folder of its own the start made for it
// elsewhere. Only a folder of one of these two kinds is ever removed, whatever the state file says.
QString ClusterFolder(const QString& folder)
{
    const QString inside = QDir(folder).filePath(QStringLiteral("cluster"));
    QFile state(StateFile(folder));
    if (state.open(QIODevice::ReadOnly))
        for (const QByteArray& line : state.readAll().split('\n'))
            if (line.startsWith("cluster=")) {
                const QString named = QDir::cleanPath(QString::fromUtf8(line.mid(8)));
                if (named == inside || QFileInfo(named).fileName().startsWith(ClusterPrefix))
                    return named;
            }
    return inside;
}

// Stops the server of the run's folder if one runs and removes its files; false when it would not stop.
bool StopAndRemove(const QString& folder)
{
    const QString cluster = ClusterFolder(folder);
    const pid_t pid = TPgCluster::RunningServer(cluster);
    if (pid > 0 && !TPgCluster::StopServer(pid)) {
        std::fprintf(stderr, "The test server (process %d) did not stop\n", int(pid));
        return false;
    }
    QFile::remove(StateFile(folder));
    QDir(cluster).removeRecursively();
    return true;
}

bool WriteState(const QString& folder, const QByteArray& text)
{
    QSaveFile state(StateFile(folder));
    return state.open(QIODevice::WriteOnly) && state.write(text) == text.size() && state.commit();
}

// A new folder for a cluster under base, given to nobody else.
QString NewFolderUnder(const QString& base)
{
    QTemporaryDir made(QDir(base).filePath(ClusterPrefix + QStringLiteral("XXXXXX")));
    made.setAutoRemove(false);
    return made.isValid() ? made.path() : QString();
}

// Forks a process left for the run: true in it, false in this program. Like the server, it keeps none
// of this program's files open: CTest waits for the end of the set-up test's output.
bool LeaveProcess()
{
    std::fflush(nullptr);
    if (fork() != 0)
        return false;
    setsid();
    for (int fd = 0; fd < 1024; ++fd)
        close(fd);
    const int null = open("/dev/null", O_RDWR);
    if (null == 0) {
        dup2(null, 1);
        dup2(null, 2);
    }
    return true;
}

// Leaves a process that copies databases ahead for the run's tests and drops those of the test
// programs that ended (tests/support/tPgReady.h); it ends when the server does.
void StartFiller(int port, const QString& cluster)
{
    if (!LeaveProcess())
        return;
    const std::atomic<bool> never = false;
    std::thread sweeper([port, &cluster, &never] { readydb::Sweep(port, cluster, never); });
    readydb::Fill(port, QStringLiteral("f%1").arg(getpid()), cluster, never);
    sweeper.join();
    _exit(0);
}

// Leaves a process that makes the test companies' template databases (makeTestTemplates.cpp), so
// that the first test of each country does not wait for it; it ends once they stand (or the server
// is gone).
void StartTemplateMaker(const QString& folder)
{
    if (!LeaveProcess())
        return;
    const QByteArray server = QFile::encodeName(folder);
    execl(MAKE_TEST_TEMPLATES_PROGRAM, MAKE_TEST_TEMPLATES_PROGRAM, server.constData(),
          static_cast<char*>(nullptr));
    _exit(127);
}

int Start(const QString& folder)
{
    if (!StopAndRemove(folder) || !QDir().mkpath(folder))
        return 1;
    // Where the cluster goes: in memory when there is room (a test's company is a copy of a
    // thousand small files, ten times slower to make on a disk), else in the run's folder; when
    // the server's own user cannot reach the build tree (a home folder closed to others), in a
    // temporary folder. The state names it before the server starts, so that the clean-up (or the
    // next run's set-up, after a killed one) finds it.
    const QString memory = TPgCluster::MemoryFolder();
    QByteArray state;
    int port = 0;
    QString started;
    for (int attempt = 0; attempt < 3; ++attempt) {
        QString place;
        if (attempt == 0)
            place = memory.isEmpty() ? QString() : NewFolderUnder(memory);
        else if (attempt == 1)
            place = QDir(folder).filePath(QStringLiteral("cluster"));
        else
            place = NewFolderUnder(QDir::tempPath());
        if (place.isEmpty())
            continue;
        if (!WriteState(folder, "cluster=" + place.toUtf8() + '\n'))
            break;
        TPgCluster cluster(place, true);
        if (cluster.Start()) {
            port = cluster.Port();
            started = place;
            state = "port=" + QByteArray::number(port) + "\ncluster=" + place.toUtf8() + '\n';
            break;
        }
        QDir(place).removeRecursively();
        if (!cluster.Missing().isEmpty()) {
            state = "missing=" + cluster.Missing().simplified().toUtf8() + '\n';
            break;
        }
        if (state.isEmpty())
            state = "failure=" + cluster.Failure().simplified().toUtf8() + '\n';
    }
    if (!WriteState(folder, state)) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(StateFile(folder)));
        return 1;
    }
    // The tests report a missing or failing server themselves: every other test still runs.
    std::printf("%s", state.constData());
    if (port > 0) {
        StartFiller(port, started);
        StartTemplateMaker(folder);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QString command = argc == 3 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString folder = argc == 3 ? QDir(QString::fromLocal8Bit(argv[2])).absolutePath() : QString();
    if (command == QLatin1String("start"))
        return Start(folder);
    if (command == QLatin1String("stop"))
        return StopAndRemove(folder) ? 0 : 1;
    std::fprintf(stderr, "usage: pg_test_server start|stop <folder>\n");
    return 2;
}
