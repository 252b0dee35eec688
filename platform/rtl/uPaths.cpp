/*
 * Splits and joins path texts and asks the file system about them. The name helpers work on the
 * characters alone, through two shared searches for the last slash and the last dot, so the path
 * need not exist. The program folder is worked out at each call, from an override held for the
 * whole process or else from the running executable.
 */
#include "platform/rtl/uPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Where the name part of a path begins.
qsizetype NameStart(const QString& fileName)
{
    // Without a slash lastIndexOf gives -1, so the name starts at 0 and the folder part is empty.
    return fileName.lastIndexOf(QLatin1Char('/')) + 1;
}

qsizetype ExtensionStart(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot before the name belongs to a folder: in "a.b/c" the dot is at 1 and the name starts at
    // 4, so there is no extension.
    return dot >= NameStart(fileName) ? dot : -1;
}

} // namespace

QString IncludeTrailingPathDelimiter(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString ExtractFilePath(const QString& fileName)
{
    return fileName.left(NameStart(fileName));
}

QString ExtractFileName(const QString& fileName)
{
    return fileName.mid(NameStart(fileName));
}

QString ExtractFileExt(const QString& fileName)
{
    const qsizetype dot = ExtensionStart(fileName);
    return dot < 0 ? QString() : fileName.mid(dot);
}

QString ChangeFileExt(const QString& fileName, const QString& extension)
{
    const qsizetype dot = ExtensionStart(fileName);
    return (dot < 0 ? fileName : fileName.left(dot)) + extension;
}

bool FileExists(const QString& fileName)
{
    // exists() follows symbolic links, so a link whose target is gone counts as no file.
    const QFileInfo info(fileName);
    return !fileName.isEmpty() && info.exists() && !info.isDir();
}

bool DirectoryExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool ForceDirectories(const QString& path)
{
    return !path.isEmpty() && QDir().mkpath(path);
}

bool DeleteFile(const QString& fileName)
{
    return FileExists(fileName) && QFile::remove(fileName);
}

namespace {
QString ProgramFolderOverride;
}

QString ProgramFolder()
{
    if (!ProgramFolderOverride.isEmpty())
        return ProgramFolderOverride;
    // Before the application object exists Qt cannot tell; the kernel always can.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                     : QFileInfo(QStringLiteral("/proc/self/exe"))
                                                           .canonicalFilePath()
                                                           .section(QLatin1Char('/'), 0, -2);
    return IncludeTrailingPathDelimiter(dir);
}

void SetProgramFolderForTests(const QString& folder)
{
    // Made absolute here, so a later change of the working directory does not move the folder.
    ProgramFolderOverride =
        folder.isEmpty() ? QString() : IncludeTrailingPathDelimiter(QDir(folder).absolutePath());
}

QString TempFolder()
{
    return IncludeTrailingPathDelimiter(QDir::tempPath());
}
