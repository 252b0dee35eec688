#pragma once
// Generated benchmark companies kept between runs: with ZOLBEK_BENCH_COMPANIES naming a folder, a
// company a benchmark filled is copied there once (under a name that says what it holds), and a
// later run, of this program or of another build of it, opens a copy of it instead of filling it
// again. A run then spends its minutes on what it measures, and the measured code starts, as the
// program does, on a company it opened rather than in a process that has just written it. Without
// the variable every run fills its own companies.
//
// The name must change with anything that changes what the filling writes.

#include "platform/db/uDatabase.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QUuid>

// The kept company of that name, empty when none is kept (or no folder is set).
inline QString BenchKeptCompany(const QString& name)
{
    const QByteArray root = qgetenv("ZOLBEK_BENCH_COMPANIES");
    if (root.isEmpty())
        return {};
    const QString folder = QDir(QString::fromLocal8Bit(root)).filePath(name);
    return QFileInfo::exists(QDir(folder).filePath(QStringLiteral("done"))) ? folder : QString();
}

// Copies the files of a company folder into `to` (made); false when a file could not be copied.
inline bool BenchCopyCompanyFiles(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QString& file : QDir(from).entryList(QDir::Files)) {
        // A closed company's journal files hold nothing (it is checkpointed first); the marker is
        // the cache's own.
        if (file.endsWith(QLatin1String("-wal")) || file.endsWith(QLatin1String("-shm")) ||
            file == QLatin1String("done"))
            continue;
        if (!QFile::copy(QDir(from).filePath(file), QDir(to).filePath(file)))
            return false;
    }
    return true;
}

// Opens a copy of the kept company of that name in `folder`; false when none is kept.
inline bool BenchOpenKeptCompany(const QString& name, const QString& folder, TDatabase& db)
{
    const QString kept = BenchKeptCompany(name);
    if (kept.isEmpty() || !BenchCopyCompanyFiles(kept, folder))
        return false;
    db.OpenCompanyFolder(folder);
    return true;
}

// Keeps the company just filled in `folder` (open on db) under that name, when a folder is set and
// none is kept yet. Written beside the others and marked done last, so that a run that stops half
// way, or another program keeping the same company at once, leaves no half copy to be opened.
inline void BenchKeepCompany(const QString& name, const QString& folder, TDatabase& db)
{
    const QByteArray root = qgetenv("ZOLBEK_BENCH_COMPANIES");
    if (root.isEmpty() || !BenchKeptCompany(name).isEmpty())
        return;
    db.Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    QDir rootDir(QString::fromLocal8Bit(root));
    const QString part = rootDir.filePath(name + QStringLiteral(".part-") +
                                          QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!BenchCopyCompanyFiles(folder, part)) {
        QDir(part).removeRecursively();
        return;
    }
    QFile marker(QDir(part).filePath(QStringLiteral("done")));
    const bool marked = marker.open(QIODevice::WriteOnly);
    marker.close();
    if (!marked || !rootDir.rename(QFileInfo(part).fileName(), name))
        QDir(part).removeRecursively();
}
