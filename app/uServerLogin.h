#pragma once
// Companies kept on a database server: where a company of the list is reached, the server account
// kept per server in the private folder (its password encrypted like the SMTP passwords, never in
// "databases.lst" or a log), the server's company list, and the server-side company lock that takes
// the place of the company folder's lock.
//
// A company on a server is a database on it; the list's `Andmebaas` is the database's name.
// The server is reached at the listed address (`IP`), or at the listed host (`Server`) when no
// address is listed. The port is the listed one, except that an empty port and the earlier
// engine's ports "12001" and "12005" (which older lists and the chooser's local entries carry) mean
// the server's standard port 5432.
//
// The structure of a server company is upgraded only from the server computer: a session whose
// host is "localhost" in another case (an entry's `Server` "LOCALHOST") is a server session that
// counts as on the server computer; from any other host the upgrade is refused.
//
// The company lock: every program with the company open holds the server's advisory lock
// CompanyLockKey shared; the structure upgrade holds it exclusively. The server keeps advisory
// locks per database and frees them when a session ends, also when its program dies.

#include "platform/db/uDatabase.h"
#include "platform/os/uInstallFolders.h"
#include "platform/os/uProgramLocks.h"

#include <QString>
#include <QStringList>

struct TCompanyEntry;
struct TSessionSettings;

inline constexpr int DefaultServerPort = 5432;
// The advisory lock of a company database (CompanyLockClass, CompanyLockKey) and the server
// accounts' file and sections (ServerAccountFile, ServerAccountSection) are the platform's, which
// the mailer reads too.

// The account a server is logged in with. An empty user is the operating system's user name.
struct TServerAccount {
    QString User;
    QString Password;
    bool operator==(const TServerAccount&) const = default;
};

// Reads the account kept for the server; an empty one when none is kept or the stored password
// cannot be decrypted (the key file changed).
TServerAccount ReadServerAccount(const QString& privateFolder, const QString& address, int port);
// Keeps the account for the server, the password encrypted under the installation's key; raises
// EInOutError when the password cannot be encrypted (nothing is then written).
void WriteServerAccount(const QString& privateFolder, const QString& address, int port,
                        const TServerAccount& account);

// The port a listed `Port` text means on a server; 0 when it is no port number (1..65535).
int ServerPortOfText(const QString& port);

// The login of a session on a server: address, port and database from the session, the account
// from the private folder (the data module's when privateFolder is empty).
TServerLogin ServerLoginOfSession(const TSessionSettings& session, const QString& privateFolder = {});
// Raises EDatabaseError when the entry's port is no port number.
TServerLogin ServerLoginOfEntry(const TCompanyEntry& entry, const QString& privateFolder = {});
// Keeps the account for the server of a listed company (an empty password removes the stored
// one). Raises EDatabaseError when the entry's port is no port number, EInOutError when the
// password cannot be encrypted (nothing is then written).
void StoreServerAccount(const QString& privateFolder, const TCompanyEntry& entry, const QString& user,
                        const QString& password);

// The databases of the server that are companies: those this account may connect to that hold the
// settings table USERSETTINGS, which every company database has. The catalogue is read over a
// connection to login.Database. Raises EDatabaseError when that cannot be connected (the server
// cannot be reached, or has no such database).
QStringList ServerCompanyDatabases(const TServerLogin& login);

// Takes the company lock on a server connection, shared or exclusive, without waiting; false when
// another session holds it in a conflicting mode. A session going from shared to exclusive lets go
// of its shared hold first (ReleaseServerCompany).
bool TryHoldServerCompany(TDatabase& database, bool exclusive);
// Lets go of every hold of the company lock this session has.
void ReleaseServerCompany(TDatabase& database);
// The other client sessions on the databases named (none named: the connection's own database), the
// connection's own session not counted. A session that this program has just closed stays listed
// for a moment (TDatabase::ClosedHereLately): while only such sessions are listed, they are asked for
// again until they are gone or waitMs has passed (our own company list, read just before, closes its
// sessions so). Any other session is counted at once: waiting would not make it leave.
int OtherServerSessions(TDatabase& database, int waitMs = 0, const QStringList& databases = {});
