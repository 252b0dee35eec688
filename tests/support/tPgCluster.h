#pragma once
// Starts and stops a throwaway PostgreSQL server for the tests: initdb in a folder of its own, then
// the server on 127.0.0.1 at a free port with its log in that folder. The server refuses to run as
// root, so under root it runs as the unprivileged "postgres" (or "nobody") user. When the server's
// programs are not installed, Missing says so (the tests skip); when they are there but fail,
// Failure says why (the tests fail).
//
// Attached, the server is this process's child and ends with it (the kernel stops it too if the
// process dies). Detached, it outlives this process: one server for a whole test run, started by the
// run's set-up test and stopped by its clean-up (tests/support/pgTestServer.cpp).

#include "platform/db/uDatabase.h"
#include "tests/support/tFreePort.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QThread>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

class TPgCluster {
public:
    // folder: where the cluster's data ("data") and its log ("server.log") go; made when missing.
    TPgCluster(const QString& folder, bool detached) : FFolder(folder), FDetached(detached) {}

    const QString& Folder() const { return FFolder; }
    const QString& Missing() const { return FMissing; }
    const QString& Failure() const { return FFailure; }
    int Port() const { return FPort; }
    pid_t Pid() const { return FPid; }

    // The login of a database of this server as its superuser.
    TServerLogin Login(const QString& database) const
    {
        return TServerLogin{QStringLiteral("127.0.0.1"), FPort, database, QStringLiteral("zolbek"), {}};
    }

    // Makes the cluster and starts its server; false with Missing or Failure set when it does not run.
    bool Start()
    {
        const QString bin = BinDir();
        if (bin.isEmpty()) {
            FMissing =
                QStringLiteral("The PostgreSQL server programs (initdb, postgres) are not installed under "
                               "/usr/lib/postgresql/*/bin: install the postgresql package (scripts/setup)");
            return false;
        }
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("postgres");
            pw = pw ? pw : getpwnam("nobody");
            if (!pw) {
                FMissing =
                    QStringLiteral("Running as root and there is no unprivileged user (postgres or nobody) "
                                   "to run the PostgreSQL server as");
                return false;
            }
            FUid = pw->pw_uid;
            FGid = pw->pw_gid;
        }
        if (!QDir().mkpath(FFolder) ||
            (geteuid() == 0 && chown(QFile::encodeName(FFolder).constData(), FUid, FGid) != 0)) {
            FFailure = QStringLiteral("Cannot make the server's folder %1 for its user").arg(FFolder);
            return false;
        }
        const QString data = FFolder + QStringLiteral("/data");
        if (Run({bin + QStringLiteral("/initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"),
                 QStringLiteral("zolbek"), QStringLiteral("-A"), QStringLiteral("trust"),
                 QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                 QStringLiteral("--no-sync")},
                false) != 0) {
            FFailure = QStringLiteral("initdb failed in %1: ").arg(FFolder) + Log();
            return false;
        }
        // A port found free may be taken before the server binds it: then try another. Nothing the
        // tests keep needs to survive a crash, so the server never waits for the disk; TCP only. A test's
        // statement runs once, so compiling it to machine code (a large table's plan would be) costs more
        // than it saves. Its databases live for one test, too briefly to need vacuuming, and a vacuum worker
        // on a database copied ahead would keep a test from taking it (tests/support/tPgReady.h).
        for (int attempt = 0; attempt < 3 && FPid <= 0; ++attempt) {
            FPort = FreeLocalPort();
            QStringList args{bin + QStringLiteral("/postgres"), QStringLiteral("-D"), data};
            args << QStringLiteral("-p") << QString::number(FPort) << QStringLiteral("-h")
                 << QStringLiteral("127.0.0.1") << QStringLiteral("-k") << QString() << QStringLiteral("-F");
            for (const char* setting :
                 {"synchronous_commit=off", "full_page_writes=off", "shared_buffers=32MB",
                  "max_connections=200", "jit=off", "autovacuum=off"})
                args << QStringLiteral("-c") << QLatin1String(setting);
            FPid = Run(args, true);
            if (!WaitUntilReady()) {
                if (FPid > 0)
                    Stop();
                FPid = -1;
            }
        }
        if (FPid <= 0) {
            FFailure = QStringLiteral("The PostgreSQL server did not start: ") + Log();
            return false;
        }
        return true;
    }

    // Ends the server (a fast shutdown: its sessions end, it writes nothing more) and waits for it.
    void Stop()
    {
        if (FPid > 0)
            StopServer(FPid);
        FPid = -1;
    }

    // Ends a server by its process id, whether this process started it or not; false when it is
    // still there after every signal.
    static bool StopServer(pid_t pid)
    {
        for (const int signal : {SIGINT, SIGQUIT, SIGKILL}) {
            kill(pid, signal);
            for (int i = 0; i < 300; ++i) {
                if (Gone(pid))
                    return true;
                QThread::msleep(20);
            }
        }
        return Gone(pid);
    }

    // Whether the process of a server left by an earlier run is still there (its id read from the
    // server's own pid file, and the process checked to be a server so that a reused id is spared).
    static pid_t RunningServer(const QString& folder)
    {
        QFile pidFile(folder + QStringLiteral("/data/postmaster.pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return -1;
        const pid_t pid = pid_t(pidFile.readLine().trimmed().toLongLong());
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (pid <= 0 || Gone(pid) || !comm.open(QIODevice::ReadOnly) ||
            !comm.readAll().startsWith("postgres"))
            return -1;
        return pid;
    }

    // A folder in memory to put clusters in when it has room for a test run's databases (a small
    // container's /dev/shm has not); empty when there is none.
    static QString MemoryFolder()
    {
        const QString shm = QStringLiteral("/dev/shm");
        const QStorageInfo storage(shm);
        if (!storage.isValid() || storage.isReadOnly() ||
            storage.bytesAvailable() < 2LL * 1024 * 1024 * 1024 || access("/dev/shm", W_OK | X_OK) != 0)
            return {};
        return shm;
    }

    QString Log() const
    {
        QFile f(FFolder + QStringLiteral("/server.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).right(2000) : QString();
    }

private:
    static QString BinDir()
    {
        QStringList versions =
            QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(),
                  [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
        for (const QString& v : versions) {
            const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
            if (QFile::exists(bin + QStringLiteral("/initdb")) &&
                QFile::exists(bin + QStringLiteral("/postgres")))
                return bin;
        }
        return {};
    }

    // Our own child is reaped here; a server another process started is gone when it no longer
    // exists or is a zombie waiting for a parent that does not reap.
    static bool Gone(pid_t pid)
    {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        if (kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        return end >= 0 && line.mid(end + 2, 1) == "Z";
    }

    // This process's environment for the server, made before the fork (a child of a threaded program
    // may not allocate). Every session is a new server process whose memory is first touched page by
    // page, and a page fault costs tens of microseconds on a virtual machine: the server's allocator
    // asks for transparent huge pages (where the system gives them on request), a fraction of the faults.
    static std::vector<QByteArray> ServerEnvironment()
    {
        QByteArray tunables = qgetenv("GLIBC_TUNABLES");
        tunables += QByteArray(tunables.isEmpty() ? "" : ":") + "glibc.malloc.hugetlb=1";
        std::vector<QByteArray> environment{"GLIBC_TUNABLES=" + tunables};
        for (char** e = environ; *e; ++e)
            if (qstrncmp(*e, "GLIBC_TUNABLES=", 15) != 0)
                environment.emplace_back(*e);
        return environment;
    }

    // Starts a program as the server's user with its output in the log; a server is left running
    // (its pid returned), anything else is waited for (its exit status returned).
    int Run(const QStringList& args, bool server)
    {
        std::vector<QByteArray> bytes;
        for (const QString& a : args)
            bytes.push_back(QFile::encodeName(a));
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        const QByteArray dir = QFile::encodeName(FFolder);
        const int log = open(QFile::encodeName(FFolder + QStringLiteral("/server.log")).constData(),
                             O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const bool detached = FDetached && server;
        std::vector<QByteArray> environment = server ? ServerEnvironment() : std::vector<QByteArray>{};
        std::vector<char*> envp;
        for (QByteArray& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            if (detached)
                setsid(); // no signal meant for the test that started it reaches it
            if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(FGid) != 0 || setuid(FUid) != 0))
                _exit(126);
            if (server && !detached)
                prctl(PR_SET_PDEATHSIG, SIGQUIT); // after setuid, which clears it
            if (chdir(dir.constData()) != 0)
                _exit(126);
            if (null >= 0)
                dup2(null, 0);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            // A detached server keeps none of the starter's files open: a test runner waiting for
            // the end of the starter's output would otherwise wait for the server's end.
            if (detached)
                for (int fd = 3; fd < 1024; ++fd)
                    close(fd);
            if (server)
                execve(argv[0], argv.data(), envp.data());
            else
                execv(argv[0], argv.data());
            _exit(127);
        }
        if (log >= 0)
            close(log);
        if (null >= 0)
            close(null);
        if (pid < 0 || server)
            return pid;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool WaitUntilReady()
    {
        for (int i = 0; i < 600; ++i) {
            if (Gone(FPid)) {
                FPid = -1; // the server ended (its port was taken, or it failed)
                return false;
            }
            try {
                TDatabase probe;
                probe.OpenServer(Login(QStringLiteral("postgres")));
                return true;
            } catch (const EDatabaseError&) {
                QThread::msleep(50); // still starting
            }
        }
        return false;
    }

    QString FFolder;
    bool FDetached = false;
    QString FMissing, FFailure;
    uid_t FUid = 0;
    gid_t FGid = 0;
    int FPort = 0;
    pid_t FPid = -1;
};
