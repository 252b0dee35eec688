/*
 * Swaps two paths with one renameat2 call and flushes files or folders with fsync. The exchange is
 * not flushed by itself: a caller that needs it to survive a power loss calls SyncFolder on the
 * parent folders afterwards. Failures become EOSError with the system's error text, except that an
 * exchange the system does not support gives false.
 */
#include "platform/os/uRenameExchange.h"

#include "platform/os/uOSError.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

[[noreturn]] void RenameExchangeFail(const QString& what, const QString& path, int error)
{
    throw EOSError(
        QStringLiteral("%1 \"%2\": %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

void SyncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        RenameExchangeFail(QStringLiteral("Cannot open"), path, errno);
    const int rc = ::fsync(fd);
    // close may overwrite errno, so the result of fsync is saved first.
    const int error = errno;
    ::close(fd);
    if (rc != 0)
        RenameExchangeFail(QStringLiteral("Cannot write to disk"), path, error);
}

} // namespace

bool RenameExchange(const QString& first, const QString& second)
{
    if (::renameat2(AT_FDCWD, QFile::encodeName(first).constData(), AT_FDCWD,
                    QFile::encodeName(second).constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)
        return false;
    RenameExchangeFail(QStringLiteral("Cannot exchange \"%1\" with").arg(first), second, errno);
}

void SyncFolder(const QString& folder)
{
    SyncPath(folder, O_RDONLY | O_DIRECTORY);
}

void SyncFile(const QString& file)
{
    SyncPath(file, O_RDONLY);
}
