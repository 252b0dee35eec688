#pragma once
// Databases of the test server copied ahead of the tests that need them. A copy of a template takes
// the server tens of milliseconds (a whole database of small files); a filler keeps a few ready copies
// of every test company template and of the empty database, away from the tests' path: under CTest a
// process pg_test_server leaves beside the run's server, in a program run by hand a thread of its own.
//
// Each ready copy is announced by a file of its name in the cluster folder's "ready" folder, written
// once the copy stands. A test claims one by renaming that file into "claimed", with its program's
// tag in the new name, and connects to the copy under the name it has: no connection to the server's
// own database, no statement. Only one rename of a file succeeds, so two tests never share a copy;
// when none is left, the test makes its own as before: the ready copies only save time.
//
// A ready copy is only ever made by the server from a finished template (one marked as a template)
// and nobody connects to it before a test claims it, so a test's database is as fresh as one made
// for it.
//
// A program's tag is its process id and that process's start time, so that a later program given the
// same process id is told apart. The same process that fills drops the databases of test
// programs that ended (Sweep): those named with an ended program's tag, and the copies it claimed
// with every database named after them, so that a program does not wait at its end for its
// databases' files to be removed.
//
// The connections here are plain libpq ones, not the database layer's: the filler runs while tests
// count their writes (TDatabase::FailNthWriteForTests), and must count none of them.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

// One connection to the test server's own database "postgres" as its superuser, named to the
// server's other sessions by its application name.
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

// The start of the names of the ready copies of a template (empty: the server's empty database):
// short, so that a name a test or a restore makes from a copy's name stays within the server's 63
// characters as one made from a test's own name would.
inline QString ReadyPrefix(const QString& templateDatabase)
{
    QString kind = templateDatabase.isEmpty() ? QStringLiteral("empty") : templateDatabase;
    if (kind.startsWith(TemplatePrefix))
        kind = kind.mid(TemplatePrefix.size());
    return QStringLiteral("zolbek_ready_%1_").arg(kind);
}

// The folders of the ready copies' files and of the claimed ones', in the cluster's folder.
inline QString ReadyFolder(const QString& cluster)
{
    return QDir(cluster).filePath(QStringLiteral("ready"));
}
inline QString ClaimedFolder(const QString& cluster)
{
    return QDir(cluster).filePath(QStringLiteral("claimed"));
}

// The start time of a running process in clock ticks after the system's start, in base 36; empty
// when there is no such process or it has ended (a zombie not yet reaped).
inline QString StartTime(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    if (end < 0)
        return {};
    // After the name: the state (the stat's third field) and so on; the start time is the 22nd.
    const QList<QByteArray> fields = line.mid(end + 2).split(' ');
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X")
        return {};
    return QString::number(fields[19].toULongLong(), 36);
}

// A program's tag: "<process id>_<start time>", a part of the names it makes that is its own.
inline QString ProgramTag(qint64 pid)
{
    return QStringLiteral("%1_%2").arg(pid).arg(StartTime(pid));
}

// Whether the program of a tag still runs.
inline bool ProgramRuns(const QString& tag)
{
    const qint64 pid = tag.section(QLatin1Char('_'), 0, 0).toLongLong();
    const QString start = StartTime(pid);
    return !start.isEmpty() && tag == QStringLiteral("%1_%2").arg(pid).arg(start);
}

// Claims a ready copy of the template for the program of tag; its database's name, or empty when
// none was left.
inline QString Claim(const QString& cluster, const QString& templateDatabase, const QString& tag)
{
    if (cluster.isEmpty())
        return {};
    const QDir ready(ReadyFolder(cluster));
    const QString claimed = ClaimedFolder(cluster);
    for (const QString& name : ready.entryList({ReadyPrefix(templateDatabase) + u'*'}, QDir::Files))
        if (::rename(QFile::encodeName(ready.filePath(name)).constData(),
                     QFile::encodeName(QDir(claimed).filePath(name + u'@' + tag)).constData()) == 0)
            return name;
    return {}; // none, or every one was claimed by another test meanwhile
}

// The folder where the filler marks each finished template by a file of its name: a template
// stands for good once marked, whether or not a copy of it is ready at that moment.
inline QString TemplatesFolder(const QString& cluster)
{
    return QDir(cluster).filePath(QStringLiteral("templates"));
}

// Whether the template is finished: marked, or a ready copy of it is there.
inline bool TemplateStands(const QString& cluster, const QString& templateDatabase)
{
    return !cluster.isEmpty() &&
           (QFileInfo::exists(QDir(TemplatesFolder(cluster)).filePath(templateDatabase)) ||
            !QDir(ReadyFolder(cluster))
                 .entryList({ReadyPrefix(templateDatabase) + u'*'}, QDir::Files)
                 .isEmpty());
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

// The tag in the name of a database a test program made ("_<process id>_<start time>_" followed by
// its count: the first such part of the name, so that a database named after a test's, such as the
// one a restore keeps beside it, is that program's too); empty when the name has none.
inline QString TagOfName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("_([0-9]+_[0-9a-z]+)_[0-9]+"));
    return pattern.match(name).captured(1);
}

// The databases to drop, of the names given: those of test programs that ended (TagOfName), and the
// copies that ended programs claimed (in deadClaims) with every database named after one. Copies made
// ahead and the templates are no program's.
inline QStringList LeftOver(const QStringList& names, const QStringList& deadClaims)
{
    QStringList out;
    for (const QString& name : names) {
        bool claimed = false;
        for (const QString& claim : deadClaims)
            claimed = claimed || name == claim || name.startsWith(claim + u'_');
        if (name.startsWith(QLatin1String("zolbek_ready_"))) {
            if (claimed)
                out << name;
            continue;
        }
        const QString tag = TagOfName(name);
        if (claimed || (!tag.isEmpty() && !ProgramRuns(tag)))
            out << name;
    }
    return out;
}

// Drops the databases of test programs that ended (LeftOver) until stop is set or the server is
// gone: a program's databases go after it, off its path, and a long run does not fill the disk.
// Whatever connection a test left to one is ended with it.
inline void Sweep(int port, const QString& cluster, const std::atomic<bool>& stop)
{
    const QDir claimed(ClaimedFolder(cluster));
    for (int refused = 0; !stop && refused < 3;) {
        TPgAdminLink link(port, "zolbek-test sweeper");
        if (!link.Ok()) {
            ++refused;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        refused = 0;
        while (!stop && link.Ok()) {
            // The claims first: a database named after a claim is only made once the claim stands.
            QStringList deadClaims, deadFiles;
            for (const QString& file : claimed.entryList(QDir::Files))
                if (!ProgramRuns(file.section(u'@', 1))) {
                    deadClaims << file.section(u'@', 0, 0);
                    deadFiles << file;
                }
            QStringList names;
            if (!link.Exec("SELECT datname FROM pg_database WHERE NOT datistemplate", {}, &names))
                break;
            const QStringList drop = LeftOver(names, deadClaims);
            bool dropped = true;
            for (const QString& name : drop)
                dropped = link.Exec("DROP DATABASE IF EXISTS " + link.Identifier(name) + " WITH (FORCE)") &&
                          dropped;
            if (dropped)
                for (const QString& file : deadFiles)
                    QFile::remove(claimed.filePath(file));
            if (drop.isEmpty())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

// Keeps Depth ready copies of every finished test company template and of the empty database until
// stop is set or the server is gone (its connection lost and not to be made again), each announced
// by its file in the ready folder of cluster. tag makes the copies' names its own; it starts with a
// letter, so that no copy's name, nor one named after it, reads as a test program's (TagOfName).
inline void Fill(int port, const QString& tag, const QString& cluster, const std::atomic<bool>& stop)
{
    const QDir ready(ReadyFolder(cluster));
    const QDir marks(TemplatesFolder(cluster));
    if (!QDir().mkpath(ready.path()) || !QDir().mkpath(ClaimedFolder(cluster)) ||
        !QDir().mkpath(marks.path()))
        return; // the tests make their own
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
        // The templates are asked for now and then, the files of the copies at every round: a test
        // claims one without a word to the server.
        QStringList templates;
        QElapsedTimer asked;
        while (!stop && link.Ok()) {
            if (!asked.isValid() || asked.elapsed() > 200) {
                templates = QStringList{QString()};
                if (!link.Exec("SELECT datname FROM pg_database WHERE datistemplate AND "
                               "left(datname, length($1)) = $1 ORDER BY datname",
                               {TemplatePrefix.toUtf8()}, &templates))
                    break;
                for (const QString& t : templates)
                    if (!t.isEmpty() && !marks.exists(t))
                        static_cast<void>(QFile(marks.filePath(t)).open(QIODevice::WriteOnly));
                asked.start();
            }
            const QStringList names = ready.entryList(QDir::Files);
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
            const QString name = ReadyPrefix(lowest) + tag + QStringLiteral("_n%1").arg(++made);
            if (link.Exec(CreateSql(link, lowest, name, serverVersion))) {
                QFile announce(ready.filePath(name));
                if (!announce.open(QIODevice::WriteOnly))
                    link.Exec("DROP DATABASE " + link.Identifier(name));
            } else if (link.Ok()) {
                // A template being dropped as it was copied: the next round sees what is there.
                asked.invalidate();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
}

} // namespace readydb
