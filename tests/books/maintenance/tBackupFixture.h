#pragma once
// Company folders for the backup and restore tests, made inside a folder of the test's own, so the
// old folder a restore keeps beside the company goes with the test's folder.

#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "tests/support/uCompanyFixture.h"

#include <QDir>
#include <QFile>
#include <QString>

// A company folder "<parent>/<name>" whose setting "probe" holds the value given, not open.
inline QString MakeProbeCompany(const QString& parent, const QString& probe, const QString& name = "Firma")
{
    TTempCompany company;
    SetUserSetting(company.Db(), QStringLiteral("probe"), probe);
    company.Db().ExecuteRows(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    company.Db().Close();
    const QString folder = QDir(parent).filePath(name);
    QDir().mkpath(folder);
    QFile::copy(QDir(company.Folder()).filePath("company.db"), QDir(folder).filePath("company.db"));
    return folder;
}

// The "probe" setting of a company folder, opened the way a workstation opens it.
inline QString ReadProbe(const QString& folder)
{
    TDatabase db;
    db.OpenCompanyFolder(folder, false);
    const QString value = GetUserSetting(db, QStringLiteral("probe"));
    const bool whole = db.IntegrityProblems().isEmpty();
    db.Close();
    return whole ? value : QStringLiteral("<damaged>");
}
