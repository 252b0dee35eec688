/*
 * Works out where an installation keeps its settings, certificates, private data and cache, purely
 * as path strings: no folder is made here. The program folder's settings file is looked up afresh
 * on each call, and what it names wins over the user's own folder. Folder results end in a slash
 * so that a file name can be appended directly.
 */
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

QString InstallationSettingsFile(const QString& programFolder)
{
    return InstallFoldersWithSlash(programFolder) + QLatin1String(InstallSettingsFileName);
}

QString InstallationCaFile(const QString& programFolder)
{
    const QString settings = InstallationSettingsFile(programFolder);
    // Without a settings file the answer is empty, and no ini object is made for it.
    if (!QFileInfo(settings).isFile())
        return {};
    const QString named = TIniFile(settings)
                              .ReadString(QLatin1String(OnlineSettingsSection), QStringLiteral("CaFile"), {})
                              .trimmed();
    // A relative name is taken from the program folder, not from wherever the program was started.
    return named.isEmpty() ? named : QDir(InstallFoldersWithSlash(programFolder)).absoluteFilePath(named);
}

QString InstallationPrivateFolderOf(const QString& programFolder)
{
    const QString program = InstallFoldersWithSlash(programFolder);
    const QString settings = InstallationSettingsFile(programFolder);
    QString named;
    if (QFileInfo(settings).isFile())
        named = TIniFile(settings)
                    .ReadString(QLatin1String(PrivateFolderSection), QLatin1String(PrivateFolderKey), {})
                    .trimmed();
    // With program folder "/opt/z/", the value "." becomes "/opt/z/." and is cleaned to "/opt/z/";
    // an absolute value is kept as it is.
    if (!named.isEmpty())
        return InstallFoldersWithSlash(QDir(program).absoluteFilePath(named));
    const QString user = UserDataFolder(QStringLiteral("zolbek"));
    return user.isEmpty() ? QString() : InstallFoldersWithSlash(user);
}

QString UserCacheFolder(const QString& name)
{
    QString home = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative value is ignored, as the XDG rules ask; otherwise the cache would move with the
    // current folder.
    if (home.isEmpty() || QDir::isRelativePath(home)) {
        const QString user = QDir::homePath();
        if (user.isEmpty())
            return {};
        home = user + QStringLiteral("/.cache");
    }
    return InstallFoldersWithSlash(home + QLatin1Char('/') + name);
}

QString ServerAccountFile(const QString& privateFolder)
{
    return IncludeTrailingPathDelimiter(privateFolder) + QStringLiteral("zolbek.ini");
}

QString ServerAccountSection(const QString& address, int port)
{
    // " MyHost " and "myhost" with port 5000 share the section "DatabaseServer myhost:5000".
    return QStringLiteral("DatabaseServer %1:%2").arg(address.trimmed().toLower()).arg(port);
}
