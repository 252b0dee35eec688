#pragma once
// A throwaway database server for the tests of server connections: one per test program, started
// on first use on 127.0.0.1 at a free port with its files in a temporary folder, and stopped when
// the program ends (the kernel stops it too if the program dies). The server refuses to run as
// root, so under root it runs as the unprivileged "postgres" (or "nobody") user. When the server's
// programs are not installed, Missing() says so and the tests skip; when they are there but fail,
// Failure() says why and the tests fail.

#include "platform/db/uDatabase.h"
#include "tests/support/tFreePort.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

class TPgServer {
public:
    static TPgServer& Instance()
    {
        static TPgServer server;
        return server;
    }

    const QString& Missing() const { return FMissing; }
    const QString& Failure() const { return FFailure; }

    // The login of a new empty database on the server.
    TServerLogin NewDatabase()
    {
        TServerLogin login = Login(QStringLiteral("zolbek_test_%1").arg(++FDatabases));
        FAdmin->Execute(QStringLiteral("CREATE DATABASE ") + login.Database);
        return login;
    }

    TServerLogin Login(const QString& database) const
    {
        return TServerLogin{QStringLiteral("127.0.0.1"), FPort, database, QStringLiteral("zolbek"), {}};
    }

    ~TPgServer()
    {
        FAdmin.reset();
        if (FPid > 0) {
            kill(FPid, SIGINT); // fast shutdown: ends the sessions, writes nothing more
            waitpid(FPid, nullptr, 0);
        }
    }

    TPgServer(const TPgServer&) = delete;
    TPgServer& operator=(const TPgServer&) = delete;

private:
    TPgServer()
    {
        const QString bin = BinDir();
        if (bin.isEmpty()) {
            FMissing =
                QStringLiteral("The PostgreSQL server programs (initdb, postgres) are not installed under "
                               "/usr/lib/postgresql/*/bin: install the postgresql package (scripts/setup)");
            return;
        }
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("postgres");
            pw = pw ? pw : getpwnam("nobody");
            if (!pw) {
                FMissing =
                    QStringLiteral("Running as root and there is no unprivileged user (postgres or nobody) "
                                   "to run the PostgreSQL server as");
                return;
            }
            FUid = pw->pw_uid;
            FGid = pw->pw_gid;
            if (chown(QFile::encodeName(FDir.path()).constData(), FUid, FGid) != 0) {
                FFailure = QStringLiteral("Cannot give the server's folder to its user");
                return;
            }
        }
        const QString data = FDir.filePath(QStringLiteral("data"));
        if (Run({bin + QStringLiteral("/initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"),
                 QStringLiteral("zolbek"), QStringLiteral("-A"), QStringLiteral("trust"),
                 QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                 QStringLiteral("--no-sync")},
                false) != 0) {
            FFailure = QStringLiteral("initdb failed: ") + Log();
            return;
        }
        // A port found free may be taken before the server binds it: then try another.
        for (int attempt = 0; attempt < 3 && FPid <= 0; ++attempt) {
            FPort = FreeLocalPort();
            FPid = Run({bin + QStringLiteral("/postgres"), QStringLiteral("-D"), data, QStringLiteral("-p"),
                        QString::number(FPort), QStringLiteral("-k"), FDir.path(), QStringLiteral("-h"),
                        QStringLiteral("127.0.0.1"), QStringLiteral("-F"), QStringLiteral("-c"),
                        QStringLiteral("shared_buffers=16MB"), QStringLiteral("-c"),
                        QStringLiteral("full_page_writes=off")},
                       true);
            if (!WaitUntilReady()) {
                if (FPid > 0)
                    waitpid(FPid, nullptr, 0);
                FPid = -1;
            }
        }
        if (FPid <= 0)
            FFailure = QStringLiteral("The PostgreSQL server did not start: ") + Log();
    }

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
        const QByteArray dir = QFile::encodeName(FDir.path());
        const int log = open(QFile::encodeName(FDir.filePath(QStringLiteral("server.log"))).constData(),
                             O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const pid_t pid = fork();
        if (pid == 0) {
            if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(FGid) != 0 || setuid(FUid) != 0))
                _exit(126);
            if (server)
                prctl(PR_SET_PDEATHSIG, SIGQUIT); // after setuid, which clears it
            if (chdir(dir.constData()) != 0)
                _exit(126);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (log >= 0)
            close(log);
        if (pid < 0 || server)
            return pid;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool WaitUntilReady()
    {
        for (int i = 0; i < 600; ++i) {
            if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
                FPid = -1; // the server ended (its port was taken, or it failed)
                return false;
            }
            try {
                auto admin = std::make_unique<TDatabase>();
                admin->OpenServer(Login(QStringLiteral("postgres")));
                FAdmin = std::move(admin);
                return true;
            } catch (const EDatabaseError&) {
                QThread::msleep(50); // still starting
            }
        }
        kill(FPid, SIGQUIT);
        return false;
    }

    QString Log() const
    {
        QFile f(FDir.filePath(QStringLiteral("server.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).right(2000) : QString();
    }

    QTemporaryDir FDir;
    QString FMissing, FFailure;
    uid_t FUid = 0;
    gid_t FGid = 0;
    int FPort = 0;
    pid_t FPid = -1;
    int FDatabases = 0;
    std::unique_ptr<TDatabase> FAdmin;
};

// In a test (or its fixture's SetUp): skips it with the reason when the server's programs are
// missing, fails it when the server did not start.
#define REQUIRE_TEST_SERVER()                                                                                \
    do {                                                                                                     \
        if (!TPgServer::Instance().Missing().isEmpty())                                                      \
            GTEST_SKIP() << TPgServer::Instance().Missing().toStdString();                                   \
        ASSERT_TRUE(TPgServer::Instance().Failure().isEmpty())                                               \
            << TPgServer::Instance().Failure().toStdString();                                                \
    } while (false)
