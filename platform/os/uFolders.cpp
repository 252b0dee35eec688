/*
 * Finds the user's folders, makes folders and files that other users cannot write to, and derives
 * names for the user, the computer and program objects. The two ways of making a folder differ:
 * RuntimeFolder goes through EnsurePrivateFolder, which refuses a folder of another user, while
 * MakeOwnerOnlyFolder accepts one and leaves its mode alone. MachineId and SafeFileName both rely
 * on StableNameHash, so a change to that hash changes their results.
 */
#include "platform/os/uFolders.h"
#include "platform/os/uOSError.h"
#include "platform/rtl/uStrings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString WithSlash(const QString& folder)
{
    // Empty text stays empty, so a folder that cannot be determined never turns into the root "/".
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

// Makes sure the folder exists as a directory of this user that nobody else can enter. A folder in
// a shared place (/tmp) that someone else made first is refused: it could be read or swapped.
void EnsurePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw EOSError(QStringLiteral("Cannot create the runtime folder \"%1\": %2")
                           .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    // An existing entry passed mkdir as EEXIST, so it is judged here. lstat does not follow a
    // link, so a symbolic link is refused even when it leads to a folder.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw EOSError(QStringLiteral("The runtime folder \"%1\" is not a folder").arg(folder));
    if (st.st_uid != ::geteuid())
        throw EOSError(QStringLiteral("The runtime folder \"%1\" belongs to another user").arg(folder));
    // Any right of the group or others triggers the change: 0755 & 077 is 055, so the folder
    // becomes 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        throw EOSError(QStringLiteral("Cannot make the runtime folder \"%1\" private").arg(folder));
}

QString MachineIdFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.read(64).trimmed();
    if (text.size() < 8)
        return {};
    bool ok = false;
    // The first 8 digits fill 32 bits: "deadbeef..." gives "3735928559". Text that is not
    // hexadecimal gives an empty result, and MachineId goes on to its next source.
    const quint32 value = text.left(8).toUInt(&ok, 16);
    return ok ? QString::number(value) : QString();
}

} // namespace

QString DesktopFolder()
{
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

QString DocumentsFolder()
{
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString LocalAppDataFolder()
{
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString UserDataFolder(const QString& name)
{
    const QString home = LocalAppDataFolder();
    // Without this test an empty home would leave just the name, a path relative to the current
    // folder.
    return home.isEmpty() ? QString() : WithSlash(home + name);
}

void MakeOwnerOnlyFolder(const QString& folder)
{
    if (folder.isEmpty())
        return;
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    // From the root down, so that every folder made here gets the owner-only mode.
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    // For "/home/u/app" this tries "/home", "/home/u" and "/home/u/app"; parts that exist answer
    // EEXIST and keep their mode.
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(path);
        if (::mkdir(name.constData(), 0700) == 0) {
            // mkdir applies the umask, which may also take the owner's rights.
            if (::chmod(name.constData(), 0700) != 0)
                throw EOSError(QStringLiteral("Cannot set the access rights of \"%1\": %2")
                                   .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        } else if (errno != EEXIST) {
            throw EOSError(QStringLiteral("Cannot create the folder \"%1\": %2")
                               .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
    const QByteArray name = QFile::encodeName(clean);
    struct stat st {};
    // EEXIST is also the answer for a plain file, so the last part is checked here. stat follows
    // links, so a link to a folder is accepted.
    if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw EOSError(QStringLiteral("\"%1\" is not a folder").arg(clean));
    // Mode 0775 becomes 0755. The mask 07755 keeps the set-id and sticky bits and drops the file
    // type bits that st_mode carries.
    if (st.st_uid == ::geteuid() && (st.st_mode & 022) != 0 &&
        ::chmod(name.constData(), st.st_mode & 07755) != 0)
        throw EOSError(QStringLiteral("Cannot take other users' write right from \"%1\"").arg(clean));
}

void MakeOwnerOnlyFile(const QString& path, bool createMissing)
{
    const QByteArray name = QFile::encodeName(path);
    if (createMissing) {
        // O_EXCL makes the call succeed only for a file created here, so the mode 0600 is never
        // forced on an existing file.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // The umask may have taken the owner's rights too.
            const int changed = ::fchmod(fd, 0600);
            ::close(fd);
            if (changed != 0)
                throw EOSError(QStringLiteral("Cannot set the access rights of \"%1\"").arg(path));
            return;
        }
        if (errno != EEXIST)
            throw EOSError(QStringLiteral("Cannot create the file \"%1\": %2")
                               .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    struct stat st {};
    // Without createMissing a missing file ends here quietly, as there are no rights to take away.
    if (::stat(name.constData(), &st) != 0)
        return;
    if (st.st_uid == ::geteuid() && (st.st_mode & 022) != 0 &&
        ::chmod(name.constData(), st.st_mode & 07755) != 0)
        throw EOSError(QStringLiteral("Cannot take other users' write right from \"%1\"").arg(path));
}

QString RuntimeFolder()
{
    QString folder = qEnvironmentVariable("ZOLBEK_RUNTIME_DIR");
    if (folder.isEmpty()) {
        const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
        // The user id keeps the users' folders apart in the shared /tmp: user 1000 gets
        // "/tmp/zolbek-1000".
        folder = !xdg.isEmpty() && QDir(xdg).exists() ? xdg + QStringLiteral("/zolbek")
                                                      : QStringLiteral("/tmp/zolbek-%1").arg(::geteuid());
    }
    // cleanPath also drops a trailing slash, with which lstat would follow a symbolic link.
    // EnsurePrivateFolder makes only the last folder, so the parent has to exist.
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    EnsurePrivateFolder(folder);
    return WithSlash(folder);
}

QString UserName()
{
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name && *entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

QString ComputerName()
{
    return QSysInfo::machineHostName();
}

QString MachineId()
{
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        const QString id = MachineIdFromFile(QString::fromLatin1(file));
        if (!id.isEmpty())
            return id;
    }
    // With this fallback the number changes when the computer is renamed.
    return QString::number(StableNameHash(ComputerName().toUtf8()));
}

QString SafeFileName(const QString& name, int maxLength)
{
    QString safe;
    safe.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // A leading dot is replaced, so the result is never "." or "..". Letters outside ASCII
        // become '_' too.
        const bool plain = (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('_') ||
                           c == QLatin1Char('-') || (c == QLatin1Char('.') && i > 0);
        safe.append(plain ? c : QLatin1Char('_'));
    }
    if (safe == name && safe.size() <= maxLength && !safe.isEmpty())
        return safe;
    const QString hash = QStringLiteral("%1").arg(StableNameHash(name.toUtf8()), 8, 16, QLatin1Char('0'));
    // The '~' and 8 hash digits take 9 characters, so a limit of 64 leaves 55 for the name: "a/b"
    // becomes "a_b~" and the digits. Since '~' is not a plain character, a hashed name cannot
    // equal one returned unchanged. A limit below 9 still gives all 9 characters.
    return safe.left(qMax(0, maxLength - 9)) + QLatin1Char('~') + hash;
}
