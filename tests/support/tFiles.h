#pragma once
// Small file helpers of the app tests: whole-file bytes, a file's access mode and one setting of
// the company database in a folder.

#include "platform/db/uDatabase.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a whole file, making its folder when missing.
inline void WriteBytes(const QString& path, const QByteArray& bytes = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The permission bits of a file or folder (-1 when it cannot be read).
inline int FileMode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

inline QString CompanySetting(const QString& folder, const QString& name)
{
    TDatabase db;
    db.OpenCompanyFolder(folder);
    return db.ExecuteScalar(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = ?"), {name})
        .toString();
}
