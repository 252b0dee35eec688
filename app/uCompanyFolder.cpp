/*
 * Prepares the private folder for a start and sets the access rights of company folders.
 * PreparePrivateFolder finds and makes the folder, and when it holds no company list yet,
 * CarryOver copies the companies, then the settings files, then the list. That order matters,
 * because the list is what makes later starts skip the copying. Each company passes through
 * CopyFolderChecked and SetCompanyFolderModes under a temporary name before it gets its own.
 * Setting modes raises an error on failure, while tightening an existing folder goes on without
 * one.
 */
#include "app/uCompanyFolder.h"

#include "app/uCompanyList.h"
#include "platform/os/uFolders.h"
#include "platform/os/uInstallFolders.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uPaths.h"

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

// Only removes rights: with 0640 allowed, 0664 becomes 0640 and 0600 stays 0600. The result of the
// change is not checked, so a file of another owner does not stop the caller.
void Tighten(const QString& path, QFile::Permissions allowed)
{
    const QFile::Permissions now = QFile::permissions(path) & ModeBits;
    if ((now & ~allowed) != 0)
        QFile::setPermissions(path, now & allowed);
}

QString WithSlash(const QString& folder)
{
    return IncludeTrailingPathDelimiter(QDir::cleanPath(folder));
}

bool SameFolder(const QString& a, const QString& b)
{
    // The canonical path resolves links, so a link and its target count as one folder. It is empty
    // for a path that does not exist, and then the cleaned texts are compared.
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    return ca.isEmpty() || cb.isEmpty() ? WithSlash(a) == WithSlash(b) : ca == cb;
}

// Settings files the private folder keeps, carried over from the program folder as they are; the
// company list comes last, since it marks the carry-over as done.
const char* const CarriedSettingsFiles[] = {"lastlogin.ini",      "zolbek.ini",     "secret.key",
                                            "forms2.ini",         "grid_login.ini", "ZolbekColors.txt",
                                            "OverridePrinter.txt"};

void CopyOwnerOnly(const QString& from, const QString& to)
{
    // QFile::copy does not overwrite, so an existing target raises here as well.
    if (!QFile::copy(from, to))
        throw EInOutError(QStringLiteral("Cannot copy '%1' to '%2'").arg(from, to));
    if (!QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner))
        throw EInOutError(QStringLiteral("Cannot set the access rights of '%1'").arg(to));
}

// A company folder, copied whole under a hidden temporary name and then renamed, so that a failed
// copy never leaves a half company that would be listed or opened.
void CopyCompanyFolder(const QString& source, const QString& newData, const QString& name)
{
    const QString staging = newData + QStringLiteral(".carrying-") + name;
    // Clears what a copy that was broken off left under this name.
    QDir(staging).removeRecursively();
    CopyFolderChecked(source, staging);
    // The modes are set before the rename, so the folder never appears under its final name with
    // wider rights.
    SetCompanyFolderModes(staging);
    if (!QDir().rename(staging, newData + name))
        throw EInOutError(QStringLiteral("Cannot move '%1' to '%2'").arg(staging, newData + name));
}

// Can be run again after a failure: companies and settings files already present are skipped, so a
// later start copies just what is still missing and does not overwrite what is there.
void CarryOver(const QString& programFolder, const QString& privateFolder)
{
    const QString oldData = programFolder + QStringLiteral("data/");
    const QString newData = privateFolder + QStringLiteral("data/");
    // Every company folder, so that each entry naming one by its folder name opens it here.
    for (const QFileInfo& folder : QDir(oldData).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (!folder.isSymLink() && !QFileInfo::exists(newData + folder.fileName()))
            CopyCompanyFolder(folder.filePath(), newData, folder.fileName());
    for (const char* name : CarriedSettingsFiles) {
        const QString from = programFolder + QLatin1String(name);
        const QString to = privateFolder + QLatin1String(name);
        if (QFileInfo(from).isFile() && !QFileInfo::exists(to))
            CopyOwnerOnly(from, to);
    }
    // Copied after everything else. Were it copied earlier, a failure in a later step would leave
    // a list behind, and the next start would not carry over the rest.
    const QString oldList = programFolder + QLatin1String(CompanyListFileName);
    if (QFileInfo(oldList).isFile())
        CopyOwnerOnly(oldList, privateFolder + QLatin1String(CompanyListFileName));
}

} // namespace

bool SameFileContents(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    constexpr qint64 Chunk = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(Chunk), y = fb.read(Chunk);
        // An empty read before the end counts as a difference; without this test two failing reads
        // would compare equal and the loop might not end.
        if (x.isEmpty() || x != y)
            return false;
    }
    // A read error can look like the end of a file, so both error states are checked too. Two
    // empty files skip the loop and are equal.
    return fb.atEnd() && fa.error() == QFileDevice::NoError && fb.error() == QFileDevice::NoError;
}

void CopyFolderChecked(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        throw EInOutError(QStringLiteral("Cannot create the folder '%1'").arg(to));
    for (const QFileInfo& entry :
         QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isSymLink())
            continue; // a link is not company data; following it could copy anything
        if (entry.isDir()) {
            CopyFolderChecked(entry.filePath(), target);
            continue;
        }
        // Needed because QFile::copy refuses an existing target. If the removal fails, the copy
        // below fails and reports it.
        QFile::remove(target);
        if (!QFile::copy(entry.filePath(), target))
            throw EInOutError(QStringLiteral("Cannot copy '%1' to '%2'").arg(entry.filePath(), target));
        // Read back before the source may go: a short write or a failing disk is found here.
        if (!SameFileContents(entry.filePath(), target))
            throw EInOutError(
                QStringLiteral("The copy '%1' differs from '%2'").arg(target, entry.filePath()));
    }
}

QString InstallationPrivateFolder(const QString& programFolder)
{
    // One reading of the installation's settings, shared with the updater.
    return InstallationPrivateFolderOf(programFolder);
}

QString PreparePrivateFolder(const QString& programFolder)
{
    const QString program = WithSlash(programFolder);
    const QString folder = InstallationPrivateFolder(program);
    if (folder.isEmpty())
        throw EInOutError(
            QStringLiteral("The folder for the company list and companies cannot be determined"));
    // Read before anything is made or copied, so that it tells the state the previous start left.
    const bool hasList = QFileInfo::exists(folder + QLatin1String(CompanyListFileName));
    MakeOwnerOnlyFolder(folder);
    MakeOwnerOnlyFolder(folder + QStringLiteral("data"));
    // When both names lead to the same folder there is nothing to carry over. An error raised in
    // CarryOver leaves this method, so no path is returned for a half-filled folder.
    if (!hasList && !SameFolder(folder, program))
        CarryOver(program, folder);
    MakeOwnerOnlyFile(folder + QStringLiteral("zolbek.ini"));
    MakeOwnerOnlyFile(folder + QLatin1String(CompanyListFileName), false);
    return folder;
}

void SetCompanyFolderModes(const QString& folder, bool ownerOnly)
{
    // Owner only: the group's rights go as well (0700, 0600).
    const QFile::Permissions group = QFile::ReadGroup | QFile::ExeGroup;
    // Taking away the group bits turns 0750 into 0700 and 0640 into 0600; a file has no group
    // execute bit to lose.
    const QFile::Permissions folderMode = ownerOnly ? FolderMode & ~group : FolderMode;
    const QFile::Permissions fileMode = ownerOnly ? FileMode & ~group : FileMode;
    SetMode(folder, folderMode);
    // The iterator does not return the starting folder itself, which is why its mode is set
    // separately above.
    QDirIterator it(folder, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // Setting the mode of a link would change its target, which may lie outside the company
        // folder.
        if (!info.isSymLink())
            SetMode(info.filePath(), info.isDir() ? folderMode : fileMode);
    }
}

// Judges by the folder's own bits, not by those of its files: 0750 has group rights, 0700 has
// none.
bool IsOwnerOnlyCompanyFolder(const QString& folder)
{
    return !(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ExeGroup));
}

// Subfolders are not entered, and links are left out because a change would reach their targets.
void TightenCompanyFolderModes(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return;
    Tighten(folder, FolderMode);
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        Tighten(info.filePath(), FileMode);
}
