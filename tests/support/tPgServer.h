#pragma once
// The database server of the tests of server connections. Under CTest, one server serves the whole
// run: the run's set-up test starts it (tests/support/pgTestServer.cpp) and every test finds it
// through ZOLBEK_TEST_SERVER, the folder where the set-up wrote its port (or why there is none).
// A test program run by hand starts its own server on first use, stopped when the program ends.
// When the server's programs are not installed, Missing() says so and the tests skip; when they are
// there but fail, Failure() says why and the tests fail.
//
// Tests of one run share the server, so each works in databases of its own: a copy made ahead that
// it claimed (tests/support/tPgReady.h), or one named with its program's tag (the process's id and
// start time). A program connects to the server's own database only when it has to make a database
// or ask the catalogue; once it has ended, the run's set-up process drops the databases it claimed
// or made (readydb::Sweep), off the next test's path.

#include "platform/db/uDatabase.h"
#include "platform/db/uPgCatalog.h"
#include "tests/support/tPgCluster.h"
#include "tests/support/tPgReady.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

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
    TServerLogin NewDatabase() { return NewCopyOf({}); }

    // The login of a new copy of the template database given (empty: an empty database): one copied
    // ahead when there is one (tests/support/tPgReady.h), under the name it was made with, else
    // copied now under a name of this program's.
    TServerLogin NewCopyOf(const QString& templateDatabase)
    {
        const QString claimed = readydb::Claim(FClusterFolder, templateDatabase, ProcessTag());
        if (!claimed.isEmpty())
            return Login(claimed);
        return NewDatabaseFrom(templateDatabase,
                               UniqueName(templateDatabase.isEmpty() ? QStringLiteral("zolbek_test")
                                                                     : QStringLiteral("zolbek_company")));
    }

    // A new database named name, a copy of the template database given (empty: an empty database).
    TServerLogin NewDatabaseFrom(const QString& templateDatabase, const QString& name)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        TPgAdminLink& link = Link();
        if (!link.Exec(readydb::CreateSql(link, templateDatabase, name, FVersion)))
            throw EDatabaseError(
                QStringLiteral("Cannot make the test database %1: %2").arg(name, link.Error()));
        return Login(name);
    }

    // The template database name of this server, made by make(name) once per server and marked a
    // template closed to connections, so that every copy of it is made by the server itself. Test
    // programs that run at once take turns making it (an advisory lock); one that died halfway
    // leaves a database not yet marked as a template, which the next one replaces. The filler's mark
    // (or a ready copy) shows that it stands, without a word to the server; else the catalogue is
    // asked.
    QString Template(const QString& name, const std::function<void(const QString&)>& make)
    {
        static std::mutex mutex;
        static QStringList made;
        const std::lock_guard<std::mutex> lock(mutex);
        if (made.contains(name) || readydb::TemplateStands(FClusterFolder, name))
            return name;
        const QByteArray isTemplate = "SELECT datname FROM pg_database WHERE datname = $1 AND datistemplate";
        if (Catalog(isTemplate, {name.toUtf8()}).isEmpty()) {
            TPgAdminLink turn(FPort, "zolbek-test templates"); // its lock goes with it, whatever is thrown
            const QByteArray key = "134618978346347"; // the templates' turn, one key for every template
            if (!turn.Exec("SELECT pg_advisory_lock($1::bigint)", {key}))
                throw EDatabaseError(QStringLiteral("Cannot take the templates' turn: ") + turn.Error());
            if (Catalog(isTemplate, {name.toUtf8()}).isEmpty()) {
                if (!turn.Exec("DROP DATABASE IF EXISTS " + turn.Identifier(name) + " WITH (FORCE)"))
                    throw EDatabaseError(QStringLiteral("Cannot drop %1: %2").arg(name, turn.Error()));
                make(name);
                if (!turn.Exec("ALTER DATABASE " + turn.Identifier(name) +
                               " WITH IS_TEMPLATE true ALLOW_CONNECTIONS false"))
                    throw EDatabaseError(
                        QStringLiteral("Cannot mark %1 a template: %2").arg(name, turn.Error()));
            }
        }
        made << name;
        return name;
    }

    // The template of an empty database in which the layer's owner has made what it makes in every
    // company database: its functions, and the case-blind collation its first connection makes.
    QString LayerTemplate()
    {
        return Template(readydb::TemplatePrefix + QStringLiteral("layer"), [this](const QString& name) {
            NewDatabaseFrom({}, name);
            TDatabase owner;
            owner.OpenServer(Login(name));
            if (!CreateServerFunctions(owner))
                throw EDatabaseError(QStringLiteral("The test server's role may not make functions in ") +
                                     name);
        });
    }

    // The first column of the rows of a question for the server's catalogue, asked on this program's
    // connection to the server's own database (text parameters $1, $2, ...).
    QStringList Catalog(const QByteArray& sql, const QList<QByteArray>& params = {})
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        TPgAdminLink& link = Link();
        QStringList rows;
        if (!link.Exec(sql, params, &rows))
            throw EDatabaseError(
                QStringLiteral("The test server refused %1: %2").arg(QString::fromUtf8(sql), link.Error()));
        return rows;
    }

    TServerLogin Login(const QString& database) const
    {
        return TServerLogin{QStringLiteral("127.0.0.1"), FPort, database, QStringLiteral("zolbek"), {}};
    }

    // A database name (or any other name on the server) no other test program of the run uses:
    // prefix_<process id>_<start time>_<count>, a plain lower-case name.
    static QString UniqueName(const QString& prefix)
    {
        static std::atomic<int> counter = 0;
        return QStringLiteral("%1_%2_%3").arg(prefix, ProcessTag()).arg(++counter);
    }

    ~TPgServer()
    {
        // Its own server goes with its files; the shared one outlives this program.
        FStopFiller = true;
        if (FFiller.joinable())
            FFiller.join();
        FLink.reset();
        if (FCluster)
            FCluster->Stop();
    }

    TPgServer(const TPgServer&) = delete;
    TPgServer& operator=(const TPgServer&) = delete;

private:
    // This program's part of the names it makes: its id, and its start time should a later program
    // of the same run get the same id.
    static const QString& ProcessTag()
    {
        static const QString tag = readydb::ProgramTag(getpid());
        return tag;
    }

    // The connection to the server's own database, made at its first use (FMutex held).
    TPgAdminLink& Link()
    {
        if (!FLink) {
            auto link = std::make_unique<TPgAdminLink>(FPort);
            QStringList version;
            if (!link->Exec("SHOW server_version_num", {}, &version))
                throw EDatabaseError(QStringLiteral("Cannot connect to the test server: ") + link->Error());
            FVersion = version.value(0).toInt();
            FLink = std::move(link);
        }
        return *FLink;
    }

    TPgServer()
    {
        const QString shared = qEnvironmentVariable("ZOLBEK_TEST_SERVER");
        if (shared.isEmpty()) {
            // In the temporary folder, as the benchmarks that use it have always measured it.
            FOwnFolder = std::make_unique<QTemporaryDir>(
                QDir::temp().filePath(QStringLiteral("zolbek-test-server-XXXXXX")));
            if (!FOwnFolder->isValid()) {
                FFailure = QStringLiteral("Cannot make a temporary folder for the server");
                return;
            }
            FCluster = std::make_unique<TPgCluster>(FOwnFolder->path(), false);
            if (!FCluster->Start()) {
                FMissing = FCluster->Missing();
                FFailure = FCluster->Failure();
                return;
            }
            FPort = FCluster->Port();
            FClusterFolder = FOwnFolder->path();
            // A server of this program's own has nobody else to copy its databases ahead; it goes
            // with its files, so nothing has to be dropped.
            FFiller = std::thread(
                [this] { readydb::Fill(FPort, QStringLiteral("h"), FClusterFolder, FStopFiller); });
        } else {
            ReadShared(shared);
        }
    }

    // The state the run's set-up test left: "port=", or "missing=" / "failure=" with the reason.
    bool ReadShared(const QString& folder)
    {
        QFile state(QDir(folder).filePath(QStringLiteral("server.txt")));
        if (!state.open(QIODevice::ReadOnly)) {
            FFailure = QStringLiteral("The test run's server was not started: %1 is missing (its set-up "
                                      "test, PgServer.Start, runs first under CTest)")
                           .arg(state.fileName());
            return false;
        }
        for (const QByteArray& line : state.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            const QByteArray key = line.left(eq);
            const QString value = QString::fromUtf8(line.mid(eq + 1));
            if (key == "port")
                FPort = value.toInt();
            else if (key == "cluster")
                FClusterFolder = value;
            else if (key == "missing")
                FMissing = value;
            else if (key == "failure")
                FFailure = value;
        }
        if (FMissing.isEmpty() && FFailure.isEmpty() && FPort <= 0)
            FFailure = QStringLiteral("%1 names no port").arg(state.fileName());
        return FMissing.isEmpty() && FFailure.isEmpty();
    }

    std::unique_ptr<QTemporaryDir> FOwnFolder;
    std::unique_ptr<TPgCluster> FCluster;
    QString FMissing, FFailure;
    int FPort = 0;
    int FVersion = 0;
    std::mutex FMutex;
    QString FClusterFolder;              // where the copies made ahead are announced
    std::unique_ptr<TPgAdminLink> FLink; // makes the tests' databases, asks the catalogue
    std::atomic<bool> FStopFiller = false;
    std::thread FFiller;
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
