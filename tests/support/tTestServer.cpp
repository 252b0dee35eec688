// The test server's own promises: a run's server is started, found and stopped even after a killed
// run, a server company copied from the template database is the company an add makes, and a
// database of the layer's tests holds what the layer's owner makes and nothing else.
#include "tests/support/tServerCompany.h"
#include "app/uCompanySchema.h"
#include "platform/db/uPgCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Whether done() comes true within ten seconds (a process ending or filling the server).
template <typename F> bool WaitFor(F done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10000)
        QThread::msleep(20);
    return done();
}

QVariantList SortedRows(TDatabase& db, const QString& table)
{
    QVariantList rows;
    for (const QVariantList& row : db.ExecuteRows(QStringLiteral("SELECT * FROM \"%1\"").arg(table)))
        rows << QVariant(row);
    std::sort(rows.begin(), rows.end(),
              [](const QVariant& a, const QVariant& b) { return a.toString() < b.toString(); });
    return rows;
}

} // namespace

// Every table holds the same rows, the list the same entry (but for the database), and new rows are
// numbered alike; the copy is a database of its own.
TEST(TestServer, ACompanyCopiedFromTheTemplateIsTheCompanyAnAddMakes)
{
    REQUIRE_TEST_SERVER();
    TServerPrivateFolder addedFolder;
    TAddServerCompanyRequest request =
        addedFolder.Request(QStringLiteral("Books Ltd"), TServerPrivateFolder::NewDatabaseName());
    request.Company.TemplateArchive = FixedYearTemplate(QStringLiteral("EE"));
    const TAddedCompany added = AddServerCompany(request);
    TServerCompany copied;

    TCompanyEntry expected = added.Entry;
    expected.Andmebaas = copied.Entry().Andmebaas;
    EXPECT_EQ(copied.Entry(), expected);
    QList<TCompanyEntry> listed;
    ASSERT_EQ(ReadCompanyList(copied.Folder().ListPath(), QStringLiteral("EE"), listed),
              TCompanyListRead::Read);
    EXPECT_EQ(listed, QList<TCompanyEntry>{expected});

    TDatabase original;
    original.OpenServer(ServerLoginOfEntry(added.Entry, addedFolder.Path()));
    for (const TTableDef& table : CompanyTables()) {
        SCOPED_TRACE(table.Name.toStdString());
        EXPECT_EQ(SortedRows(copied.Db(), table.Name), SortedRows(original, table.Name));
    }
    const QString insert = QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME) VALUES ('Z1', 'New')");
    original.Execute(insert);
    copied.Db().Execute(insert);
    EXPECT_EQ(copied.Db().LastInsertId(), original.LastInsertId());

    TServerCompany another;
    EXPECT_NE(another.Login().Database, copied.Login().Database);
    EXPECT_EQ(
        another.Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS WHERE CODE = 'Z1'")).toInt(),
        0);
}

// A database of the layer's tests is empty but for what the layer's owner makes in every company
// database (its functions, its case-blind collation), and each is a database of its own.
TEST(TestServer, ALayerDatabaseHoldsTheLayersFunctionsAndCollationOnly)
{
    REQUIRE_TEST_SERVER();
    TPgServer& server = TPgServer::Instance();
    TDatabase first, second;
    first.OpenServer(server.NewCopyOf(server.LayerTemplate()));
    second.OpenServer(server.NewCopyOf(server.LayerTemplate()));
    EXPECT_TRUE(HasServerFunctions(first));
    EXPECT_EQ(first
                  .ExecuteScalar(QStringLiteral(
                      "SELECT COUNT(*) FROM pg_collation c JOIN pg_namespace n ON n.oid = c.collnamespace "
                      "WHERE c.collname = 'zolbek_nocase' AND n.nspname = 'public'"))
                  .toInt(),
              1);
    EXPECT_EQ(first
                  .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM pg_class c JOIN pg_namespace n ON "
                                                "n.oid = c.relnamespace WHERE n.nspname = 'public'"))
                  .toInt(),
              0);
    first.Execute(QStringLiteral("CREATE TABLE T (ID INTEGER)"));
    EXPECT_FALSE(second.TableExists(QStringLiteral("T")));
}

// The run's set-up starts a server that outlives it and names its port; a second set-up (the next
// run after a killed one) stops the server left behind first; the clean-up stops the server and
// removes its files.
TEST(TestServer, ARunsServerIsReplacedByTheNextRunAndStoppedByTheCleanUp)
{
    REQUIRE_TEST_SERVER();
    QTemporaryDir run;
    const auto call = [&](const char* command) {
        QProcess program;
        program.start(QStringLiteral(PG_TEST_SERVER_PROGRAM), {QLatin1String(command), run.path()});
        EXPECT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        QFile state(run.filePath(QStringLiteral("server.txt")));
        QMap<QString, QString> values;
        if (state.open(QIODevice::ReadOnly))
            for (const QByteArray& line : state.readAll().split('\n'))
                if (line.contains('='))
                    values.insert(QString::fromUtf8(line.left(line.indexOf('='))),
                                  QString::fromUtf8(line.mid(line.indexOf('=') + 1)));
        return values;
    };
    const auto answers = [](int port) {
        try {
            TDatabase db;
            db.OpenServer({QStringLiteral("127.0.0.1"),
                           port,
                           QStringLiteral("postgres"),
                           QStringLiteral("zolbek"),
                           {}});
            return db.ExecuteScalar(QStringLiteral("SELECT 1")).toInt() == 1;
        } catch (const EDatabaseError&) {
            return false;
        }
    };

    // The processes the set-up left for this run: its server's and the one copying databases ahead.
    const auto leftFor = [&run] {
        int count = 0;
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (pid.toInt() > 0 && cmdline.open(QIODevice::ReadOnly) &&
                cmdline.readAll().contains(QFile::encodeName(run.path())))
                ++count;
        }
        return count;
    };
    // The empty databases copied ahead on the server, claimed or not.
    const auto readyEmpty = [](int port) {
        TPgAdminLink link(port);
        QStringList names;
        link.Exec("SELECT datname FROM pg_database WHERE left(datname, length($1)) = $1",
                  {readydb::ReadyPrefix({}).toUtf8()}, &names);
        return int(names.size());
    };

    const auto first = call("start");
    ASSERT_TRUE(first.contains(QStringLiteral("port")))
        << first.value(QStringLiteral("failure")).toStdString();
    EXPECT_TRUE(answers(first.value(QStringLiteral("port")).toInt()));
    EXPECT_TRUE(WaitFor([&] {
        return readyEmpty(first.value(QStringLiteral("port")).toInt()) == readydb::Depth;
    })) << "the set-up keeps empty databases copied ahead";
    const auto second = call("start");
    ASSERT_TRUE(second.contains(QStringLiteral("port")));
    EXPECT_FALSE(answers(first.value(QStringLiteral("port")).toInt()));
    if (second.value(QStringLiteral("cluster")) != first.value(QStringLiteral("cluster"))) {
        EXPECT_FALSE(QFileInfo::exists(first.value(QStringLiteral("cluster"))));
    }
    EXPECT_TRUE(answers(second.value(QStringLiteral("port")).toInt()));

    // The set-up's process drops the databases of a test program once it has ended, whatever
    // connection was left to them: those named with its tag and the copies made ahead it claimed, each
    // with the databases named after it (as a restore keeps one beside a test's). A running program's
    // stay, and so do the copies made ahead.
    const int port = second.value(QStringLiteral("port")).toInt();
    const QString cluster = second.value(QStringLiteral("cluster"));
    const auto exists = [port](const QString& name) {
        TPgAdminLink link(port);
        QStringList found;
        link.Exec("SELECT datname FROM pg_database WHERE datname = $1", {name.toUtf8()}, &found);
        return !found.isEmpty();
    };
    {
        // A program that ends while its databases are in use, and one that goes on running.
        QProcess ending;
        ending.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(ending.waitForStarted(10000));
        const QString endedTag = readydb::ProgramTag(ending.processId());
        const QString runningTag = readydb::ProgramTag(QCoreApplication::applicationPid());
        ASSERT_TRUE(WaitFor([&] { return readyEmpty(port) == readydb::Depth; }));
        const QString endedCopy = readydb::Claim(cluster, {}, endedTag);
        const QString runningCopy = readydb::Claim(cluster, {}, runningTag);
        ASSERT_FALSE(endedCopy.isEmpty());
        ASSERT_FALSE(runningCopy.isEmpty());
        const QStringList gone = {QStringLiteral("zolbek_company_%1_1").arg(endedTag),
                                  QStringLiteral("zolbek_company_%1_1_before_restore_20140506").arg(endedTag),
                                  endedCopy, endedCopy + QStringLiteral("_before_restore_20140506")};
        const QStringList kept = {QStringLiteral("zolbek_company_%1_1").arg(runningTag), runningCopy,
                                  runningCopy + QStringLiteral("_before_restore_20140506")};
        TPgAdminLink admin(port);
        for (const QString& name : gone + kept) {
            if (!exists(name)) {
                ASSERT_TRUE(admin.Exec("CREATE DATABASE " + admin.Identifier(name)))
                    << admin.Error().toStdString();
            }
        }
        TDatabase leftOpen;
        leftOpen.OpenServer({QStringLiteral("127.0.0.1"), port, gone.first(), QStringLiteral("zolbek"), {}});
        QThread::msleep(300);
        EXPECT_TRUE(std::all_of(gone.cbegin(), gone.cend(), exists)) << "its program still runs";
        ending.kill();
        ASSERT_TRUE(ending.waitForFinished(10000));
        EXPECT_TRUE(WaitFor([&] { return std::none_of(gone.cbegin(), gone.cend(), exists); }));
        for (const QString& name : kept)
            EXPECT_TRUE(exists(name)) << name.toStdString() << ": its program still runs";
        EXPECT_TRUE(WaitFor([&] {
            return QDir(readydb::ReadyFolder(cluster))
                       .entryList({readydb::ReadyPrefix({}) + u'*'}, QDir::Files)
                       .size() == readydb::Depth;
        })) << "the claimed copies are made again";
    }

    EXPECT_TRUE(call("stop").isEmpty());
    EXPECT_FALSE(answers(second.value(QStringLiteral("port")).toInt()));
    EXPECT_FALSE(QFileInfo::exists(second.value(QStringLiteral("cluster"))));
    EXPECT_TRUE(WaitFor([&] { return leftFor() == 0; })) << "nothing of the run is left running";
}
