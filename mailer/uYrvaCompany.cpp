/*
 * Turns the mailer's first argument into a company and opens that company under a shared lock.
 * YrvaCompanyOfArgument accepts a server entry or an existing folder and gives each an Identity,
 * from which the mutex name is made. TYrvaConnection::Open then locks in the order each kind
 * needs: on a server the database is opened first, because the lock belongs to its session, while
 * a folder's lock file is tried before the database.
 */
#include "mailer/uYrvaCompany.h"

#include "platform/net/uCryptText.h"
#include "platform/os/uFolders.h"
#include "platform/os/uInstallFolders.h"
#include "platform/os/uProgramLocks.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <unistd.h>

namespace {

const QString YrvaServerScheme = QStringLiteral("server");

// The company lock on a server, as Zolbek takes it.
bool YrvaHoldServerCompany(TDatabase& db)
{
    // Returns false at once instead of waiting when the lock is held exclusively. PostgreSQL keeps
    // it until the session ends, so closing the connection releases it.
    return db
        .ExecuteScalar(QStringLiteral("SELECT pg_try_advisory_lock_shared(?, ?)"),
                       {CompanyLockClass, CompanyLockKey})
        .toBool();
}

QString YrvaCompanyHeld()
{
    return QStringLiteral("The company is being upgraded or repaired; the e-mails are not sent now");
}

} // namespace

QString YrvaServerArgument(const QString& address, int port, const QString& database)
{
    QUrl url;
    url.setScheme(YrvaServerScheme);
    url.setHost(address.trimmed());
    url.setPort(port);
    // A URL with a host needs a path that starts with a slash; YrvaCompanyOfArgument cuts it off
    // again, so firm becomes /firm and then firm.
    url.setPath(QLatin1Char('/') + database);
    return url.toString();
}

// Reports an unusable argument by leaving Valid false; the caller must check that before using the
// other fields.
TYrvaCompany YrvaCompanyOfArgument(const QString& argument, const QString& privateFolder)
{
    TYrvaCompany company;
    const QString text = argument.trimmed();
    if (text.startsWith(YrvaServerScheme + QStringLiteral("://"), Qt::CaseInsensitive)) {
        const QUrl url(text);
        const QString database = url.path().mid(1);
        // port() is -1 when the entry names none, so a port is required. A database such as a/b is
        // refused, as the name also becomes one folder under data/.
        if (!url.isValid() || url.host().isEmpty() || url.port() < 1 || database.isEmpty() ||
            database.contains(QLatin1Char('/')))
            return company;
        company.Server = true;
        company.Login.Host = url.host();
        company.Login.Port = url.port();
        company.Login.Database = database;
        // Without a private folder the entry is still valid, but its user, password and Folder
        // stay empty.
        if (!privateFolder.isEmpty()) {
            TIniFile ini(ServerAccountFile(privateFolder));
            const QString section = ServerAccountSection(url.host(), url.port());
            company.Login.User = ini.ReadString(section, QStringLiteral("User"), {});
            const QString stored = ini.ReadString(section, QStringLiteral("Password"), {});
            if (!stored.isEmpty())
                company.Login.Password = CryptText(QStringLiteral("D"), stored, privateFolder);
            company.Folder = IncludeTrailingPathDelimiter(privateFolder) + QStringLiteral("data/") + database;
        }
        // Built from the parsed parts with the host in lower case, so DB1 and db1 lead to the same
        // mutex; the database name keeps its case.
        company.Identity = YrvaServerArgument(url.host().toLower(), url.port(), database);
        company.Valid = true;
        return company;
    }
    if (text.isEmpty() || !QFileInfo(text).isDir())
        return company;
    company.Folder = QDir::cleanPath(QFileInfo(text).absoluteFilePath());
    // The canonical path resolves symbolic links, so two paths to one folder share a mutex, while
    // Folder keeps the path as given.
    company.Identity = QFileInfo(company.Folder).canonicalFilePath();
    company.Valid = true;
    return company;
}

QString YrvaCompanyMutexName(const TYrvaCompany& company)
{
    return MailerCompanyMutexName(company.Identity);
}

TYrvaConnection::~TYrvaConnection()
{
    Close();
}

// Closes what was open before, so one object can be opened again for another company.
void TYrvaConnection::Open(const TYrvaCompany& company)
{
    Close();
    if (company.Server) {
        FDb.OpenServer(company.Login);
        if (!YrvaHoldServerCompany(FDb)) {
            FDb.Close();
            throw EDatabaseError(YrvaCompanyHeld());
        }
        // A connection made again must hold the company again before it is used.
        FDb.SetAfterReconnect([this] {
            // A lost session takes its advisory lock with it, so the new one must ask again; an
            // upgrade may have started in between.
            if (!YrvaHoldServerCompany(FDb))
                throw EDatabaseError(YrvaCompanyHeld());
        });
        return;
    }
    auto lock = std::make_unique<TFileLock>();
    const QString path = QDir(company.Folder).filePath(QLatin1String(ExclusiveLockFileName));
    bool held = lock->Lock(path, TLockMode::Shared);
    // A missing lock file is created and the lock tried once more. The descriptor is closed at
    // once, as only the file's existence is needed here.
    if (!held && lock->WasMissing()) {
        if (const int fd = OpenCompanyLockFile(company.Folder); fd >= 0)
            ::close(fd);
        held = lock->Lock(path, TLockMode::Shared);
    }
    if (!held && lock->WasBusy())
        throw EDatabaseError(YrvaCompanyHeld());
    // Kept before the folder is opened, so a lock that was obtained already covers the opening.
    if (held)
        FLock = std::move(lock);
    // Never creates a company: a folder without one is not a company.
    FDb.OpenCompanyFolder(company.Folder, false);
}

// Closes the database before releasing the file lock, so nobody can take the company exclusively
// while it is still open here. Repeated calls do nothing more.
void TYrvaConnection::Close()
{
    if (FDb.Connected())
        FDb.Close();
    FLock.reset();
}
