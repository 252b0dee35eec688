#pragma once
// The database server of the tests of server connections. Under CTest, one server serves the whole
// run: the run's set-up test starts it (tests/support/pgTestServer.cpp) and every test finds it
// through ZOLBEK_TEST_SERVER, the folder where the set-up wrote its port (or why there is none).
// A test program run by hand starts its own server on first use, stopped when the program ends.
// When the server's programs are not installed, Missing() says so and the tests skip; when they are
// there but fail, Failure() says why and the tests fail.
//
// Tests of one run share the server, so each works in databases of its own: their names carry the
// process's id and a random part (its tag). The program holds one connection to the server's own
// database, named after its tag, while it runs; once it has ended, the run's set-up process drops
// the databases it made (readydb::Sweep), off the next test's path.

#include "platform/db/uDatabase.h"
#include "tests/support/tPgCluster.h"
#include "tests/support/tPgReady.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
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
    TServerLogin NewDatabase() { return NewDatabaseFrom({}, UniqueName(QStringLiteral("zolbek_test"))); }

    // A new database named name, a copy of the template database given (empty: an empty database):
    // one copied ahead when there is one (tests/support/tPgReady.h), else copied now.
    TServerLogin NewDatabaseFrom(const QString& templateDatabase, const QString& name)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (!readydb::Take(*FLink, templateDatabase, name) &&
            !FLink->Exec(readydb::CreateSql(*FLink, templateDatabase, name, FVersion)))
            throw EDatabaseError(
                QStringLiteral("Cannot make the test database %1: %2").arg(name, FLink->Error()));
        return Login(name);
    }

    // The first column of the rows of a question for the server's catalogue, asked on the connection
    // this program holds anyway (text parameters $1, $2, ...).
    QStringList Catalog(const QByteArray& sql, const QList<QByteArray>& params = {})
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        QStringList rows;
        if (!FLink->Exec(sql, params, &rows))
            throw EDatabaseError(
                QStringLiteral("The test server refused %1: %2").arg(QString::fromUtf8(sql), FLink->Error()));
        return rows;
    }

    TServerLogin Login(const QString& database) const
    {
        return TServerLogin{QStringLiteral("127.0.0.1"), FPort, database, QStringLiteral("zolbek"), {}};
    }

    // A database name (or any other name on the server) no other test program of the run uses:
    // prefix_<process id>_<random>_<count>, a plain lower-case name.
    static QString UniqueName(const QString& prefix)
    {
        Instance(); // the connection that keeps the name's databases from the sweeper comes first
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
    // This program's part of the names it makes: its id, and a random part should a later program
    // of the same run get the same id.
    static const QString& ProcessTag()
    {
        static const QString tag = QStringLiteral("%1_%2").arg(getpid()).arg(
            QString::number(QRandomGenerator::system()->bounded(36 * 36 * 36 * 36), 36));
        return tag;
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
        } else if (!ReadShared(shared)) {
            return;
        }
        // One connection serves every question for the catalogue and every database made; it is
        // also the mark that this program still runs (readydb::OwnerName).
        FLink = std::make_unique<TPgAdminLink>(FPort, readydb::OwnerName(ProcessTag()));
        QStringList version;
        if (!FLink->Exec("SHOW server_version_num", {}, &version)) {
            FFailure = QStringLiteral("Cannot connect to the test server: ") + FLink->Error();
            return;
        }
        FVersion = version.value(0).toInt();
        // A server of this program's own has nobody else to copy its databases ahead; it goes with
        // its files, so nothing has to be dropped.
        if (FCluster)
            FFiller = std::thread([this] { readydb::Fill(FPort, ProcessTag(), FStopFiller); });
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
    std::unique_ptr<TPgAdminLink> FLink; // takes and makes the tests' databases, asks the catalogue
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
