#include "platform/os/uInstallFolders.h"

#include "platform/os/uFolders.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uPaths.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString InstallFoldersWithSlash(const QString& folder)
{
    return IncludeTrailingPathDelimiter(QDir::cleanPath(folder));
}

} // namespace

QString InstallationPrivateFolderOf(const QString& programFolder)
{
    const QString program = InstallFoldersWithSlash(programFolder);
    const QString settings = program + QStringLiteral("sets.ini");
    QString named;
    if (QFileInfo(settings).isFile())
        named = TIniFile(settings)
                    .ReadString(QStringLiteral("Folders"), QStringLiteral("PrivateFolder"), {})
                    .trimmed();
    if (!named.isEmpty())
        return InstallFoldersWithSlash(QDir(program).absoluteFilePath(named));
    const QString user = UserDataFolder(QStringLiteral("zolbek"));
    return user.isEmpty() ? QString() : InstallFoldersWithSlash(user);
}

QString UserCacheFolder(const QString& name)
{
    QString home = qEnvironmentVariable("XDG_CACHE_HOME");
    if (home.isEmpty() || QDir::isRelativePath(home)) {
        const QString user = QDir::homePath();
        if (user.isEmpty())
            return {};
        home = user + QStringLiteral("/.cache");
    }
    return InstallFoldersWithSlash(home + QLatin1Char('/') + name);
}
