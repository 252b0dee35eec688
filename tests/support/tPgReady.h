#pragma once
// Databases of the test server copied ahead of the tests that need them. A copy of a template takes
// the server tens of milliseconds (a whole database of small files); a test that finds one ready takes
// it by renaming it to its own name, which costs a catalogue update. A filler keeps a few ready copies
// of every test company template and of the empty database, away from the tests' path: under CTest a
// process pg_test_server leaves beside the run's server, in a program run by hand a thread of its own.
//
// A ready copy is only ever made by the server from a finished template (one marked as a template)
// and nobody connects to it before a test takes it, so a test's database is as fresh as one made for
// it. When two tests race for one copy, the second rename fails and that test takes the next, or
// makes its own as before: the ready copies only save time, a test never depends on them.
//
// The same process drops the databases of test programs that ended (Sweep), so that a program does
// not wait at its end for its databases' files to be removed.
//
// The connections here are plain libpq ones, not the database layer's: the filler runs while tests
// count their writes (TDatabase::FailNthWriteForTests), and must count none of them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// One connection to the test server's own database "postgres" as its superuser. Its application
// name tells the server's other sessions who holds it (readydb::OwnerName).
class TPgAdminLink {
public:
    explicit TPgAdminLink(int port, const QByteArray& applicationName = "zolbek-test")
    {
        const QByteArray portText = QByteArray::number(port);
        const char* keys[] = {
            "host", "port", "dbname", "user", "sslmode", "connect_timeout", "application_name", nullptr};
        const char* values[] = {"127.0.0.1", portText.constData(),        "postgres", "zolbek", "disable",
                                "5",         applicationName.constData(), nullptr};
        FConn = PQconnectdbParams(keys, values, 0);
        if (!Ok())
            FError =
                FConn ? QString::fromUtf8(PQerrorMessage(FConn)).trimmed() : QStringLiteral("out of memory");
    }
    ~TPgAdminLink() { PQfinish(FConn); }
    TPgAdminLink(const TPgAdminLink&) = delete;
    TPgAdminLink& operator=(const TPgAdminLink&) = delete;

    bool Ok() const { return FConn && PQstatus(FConn) == CONNECTION_OK; }

    // Runs one statement with its text parameters; the first column of its rows in rows when given.
    // False when it failed (Error says why).
    bool Exec(const QByteArray& sql, const QList<QByteArray>& params = {}, QStringList* rows = nullptr)
    {
        if (!Ok())
            return false;
        std::vector<const char*> values;
        for (const QByteArray& p : params)
            values.push_back(p.constData());
        PGresult* r = PQexecParams(FConn, sql.constData(), int(values.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(r);
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (ok && rows)
            for (int row = 0; row < PQntuples(r); ++row)
                *rows << QString::fromUtf8(PQgetvalue(r, row, 0));
        FError = ok ? QString() : QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        return ok;
    }

    const QString& Error() const { return FError; }

    // A name as an SQL identifier, whatever it holds.
    QByteArray Identifier(const QString& name) const
    {
        const QByteArray utf8 = name.toUtf8();
        char* quoted = PQescapeIdentifier(FConn, utf8.constData(), size_t(utf8.size()));
        const QByteArray result = quoted ? QByteArray(quoted) : QByteArray();
        PQfreemem(quoted);
        return result;
    }

private:
    PGconn* FConn = nullptr;
    QString FError;
};

namespace readydb {

// The templates of the test companies (tests/support/tServerCompany.h) start with this.
inline const QString TemplatePrefix = QStringLiteral("zolbek_template_");

// How many copies of each template are kept ready: enough for the tests that start together in a
// parallel run while the next ones are being made.
constexpr int Depth = 4;

// The start of the names of the ready copies of a template (empty: the server's empty database).
inline QString ReadyPrefix(const QString& templateDatabase)
{
    return QStringLiteral("zolbek_ready_%1_")
        .arg(templateDatabase.isEmpty() ? QStringLiteral("empty") : templateDatabase);
}

// The statement that makes database name as a copy of the template (empty: an empty database). A
// copy of the files is quicker than the default strategy, which writes the whole template through
// the log as well: an empty database too is a copy of the server's 7 MB one.
inline QByteArray CreateSql(TPgAdminLink& link, const QString& templateDatabase, const QString& name,
                            int serverVersion)
{
    QByteArray sql = "CREATE DATABASE " + link.Identifier(name);
    if (!templateDatabase.isEmpty())
        sql += " TEMPLATE " + link.Identifier(templateDatabase);
    if (serverVersion >= 150000)
        sql += " STRATEGY FILE_COPY";
    return sql;
}

// Takes a ready copy of the template and names it name; false when none was left.
inline bool Take(TPgAdminLink& link, const QString& templateDatabase, const QString& name)
{
    const QString prefix = ReadyPrefix(templateDatabase);
    QStringList ready;
    if (!link.Exec("SELECT datname FROM pg_database WHERE left(datname, length($1)) = $1 ORDER BY oid",
                   {prefix.toUtf8()}, &ready))
        return false;
    for (const QString& candidate : ready)
        if (link.Exec("ALTER DATABASE " + link.Identifier(candidate) + " RENAME TO " + link.Identifier(name)))
            return true;
    return false; // every one was taken by another test meanwhile
}

// The application name of a test program's connection to the server's own database: the program's
// tag (the part of the names it makes that is its own). It holds that connection as long as it runs,
// so a database named with a tag nobody holds is left over by a program that ended.
inline QByteArray OwnerName(const QString& tag)
{
    return "zolbek-test " + tag.toUtf8();
}

// The databases of test programs that ended: a name with a program's tag ("_<process id>_<random>_"
// followed by its count) whose owner connection (OwnerName) is gone. Copies made ahead and the
// templates are no program's.
inline const QByteArray LeftOverSql =
    "SELECT d.datname FROM pg_database d WHERE NOT d.datistemplate "
    "AND left(d.datname, 13) <> 'zolbek_ready_' AND d.datname ~ '_[0-9]+_[0-9a-z]+_[0-9]+' "
    "AND NOT EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.application_name = "
    "'zolbek-test ' || substring(d.datname from '_([0-9]+_[0-9a-z]+)_[0-9]+'))";

// Drops the databases of test programs that ended (LeftOverSql) until stop is set or the server is
// gone: a program's databases go after it, off its path, and a long run does not fill the disk.
// Whatever connection a test left to one is ended with it.
inline void Sweep(int port, const std::atomic<bool>& stop)
{
    for (int refused = 0; !stop && refused < 3;) {
        TPgAdminLink link(port, "zolbek-test sweeper");
        if (!link.Ok()) {
            ++refused;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        refused = 0;
        while (!stop && link.Ok()) {
            QStringList names;
            if (!link.Exec(LeftOverSql, {}, &names))
                break;
            for (const QString& name : names)
                link.Exec("DROP DATABASE IF EXISTS " + link.Identifier(name) + " WITH (FORCE)");
            if (names.isEmpty())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

// Keeps Depth ready copies of every finished test company template and of the empty database until
// stop is set or the server is gone (its connection lost and not to be made again). tag makes the
// copies' names its own.
inline void Fill(int port, const QString& tag, const std::atomic<bool>& stop)
{
    int made = 0;
    for (int refused = 0; !stop && refused < 3;) {
        TPgAdminLink link(port);
        QStringList version;
        if (!link.Exec("SHOW server_version_num", {}, &version)) {
            ++refused;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        refused = 0;
        const int serverVersion = version.value(0).toInt();
        while (!stop && link.Ok()) {
            QStringList templates{QString()};
            QStringList names;
            if (!link.Exec("SELECT datname FROM pg_database WHERE datistemplate AND "
                           "left(datname, length($1)) = $1 ORDER BY datname",
                           {TemplatePrefix.toUtf8()}, &templates) ||
                !link.Exec("SELECT datname FROM pg_database WHERE left(datname, 13) = 'zolbek_ready_'", {},
                           &names))
                break;
            // The emptiest pool first, so that a burst on one template does not starve the others.
            QString lowest;
            int lowestCount = Depth;
            for (const QString& t : templates) {
                const QString prefix = ReadyPrefix(t);
                const int count = int(std::count_if(names.cbegin(), names.cend(),
                                                    [&](const QString& n) { return n.startsWith(prefix); }));
                if (count < lowestCount) {
                    lowestCount = count;
                    lowest = t;
                }
            }
            if (lowestCount >= Depth) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            const QString name = ReadyPrefix(lowest) + tag + QStringLiteral("_%1").arg(++made);
            if (!link.Exec(CreateSql(link, lowest, name, serverVersion)) && link.Ok())
                // A template being dropped as it was copied: the next round sees what is there.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

} // namespace readydb
