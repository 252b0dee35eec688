#include "app/uCompanyFolder.h"

#include "platform/rtl/uExceptions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// Only the owner, group and other flags: Qt's "user" flags describe the running user, not the file.
constexpr QFile::Permissions ModeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                        QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
constexpr QFile::Permissions FolderMode =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup; // 0750
constexpr QFile::Permissions FileMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup; // 0640

void SetMode(const QString& path, QFile::Permissions mode)
{
    if (!QFile::setPermissions(path, mode))
        throw EInOutError(QStringLiteral("Cannot set the access rights of '%1'").arg(path));
}

void Tighten(const QString& path, QFile::Permissions allowed)
{
    const QFile::Permissions now = QFile::permissions(path) & ModeBits;
    if ((now & ~allowed) != 0)
        QFile::setPermissions(path, now & allowed);
}

} // namespace

void SetCompanyFolderModes(const QString& folder)
{
    SetMode(folder, FolderMode);
    QDirIterator it(folder, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (!info.isSymLink())
            SetMode(info.filePath(), info.isDir() ? FolderMode : FileMode);
    }
}

void TightenCompanyFolderModes(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return;
    Tighten(folder, FolderMode);
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        Tighten(info.filePath(), FileMode);
}
