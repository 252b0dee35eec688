/*
 * Turns a session or a company list entry into a login for a PostgreSQL server, and uses server
 * connections to list companies, hold the company lock and count other sessions. An entry becomes
 * session settings, these give a host and port, and that pair selects the ini section of the
 * account, so storing and reading must derive it the same way. Nothing is remembered here between
 * calls. The lock belongs to the server session behind the TDatabase passed in, so it must be
 * taken and released on the same connection.
 */
#include "app/uServerLogin.h"

#include "app/uCompanyList.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uPaths.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace {

// Reader and writer share these key names; accounts already stored are found only while they stay
// the same.
const QString ServerAccountUserKey = QStringLiteral("User");
const QString ServerAccountPasswordKey = QStringLiteral("Password");

QString PrivateFolderOr(const QString& privateFolder)
{
    // A folder given by the caller wins. Without a data module the empty text goes back, and
    // ReadServerAccount then yields an empty account.
    if (!privateFolder.isEmpty() || !Data)
        return privateFolder;
    return Data->PrivateFolder;
}

// The lock functions take the two keys as bound values.
QVariantList CompanyLockKeys()
{
    // Shared and exclusive requests must name this same pair, in this order, or they would not
    // conflict with each other.
    return {CompanyLockClass, CompanyLockKey};
}

} // namespace

TServerAccount ReadServerAccount(const QString& privateFolder, const QString& address, int port)
{
    TServerAccount account;
    if (privateFolder.isEmpty())
        return account;
    TIniFile ini(ServerAccountFile(privateFolder));
    const QString section = ServerAccountSection(address, port);
    account.User = ini.ReadString(section, ServerAccountUserKey, QString());
    const QString stored = ini.ReadString(section, ServerAccountPasswordKey, QString());
    // An empty stored text means no password is kept, so it is neither decrypted nor warned about.
    if (!stored.isEmpty()) {
        account.Password = CryptText(QStringLiteral("D"), stored, privateFolder);
        // The user name stays filled when decryption fails. The warning names the section, not the
        // stored text.
        if (account.Password.isEmpty())
            qWarning().noquote() << "The stored password of the database server" << section
                                 << "cannot be decrypted with this installation's key";
    }
    return account;
}

void WriteServerAccount(const QString& privateFolder, const QString& address, int port,
                        const TServerAccount& account)
{
    QString stored;
    // Encryption comes before the file is touched, so a failure leaves the old user and password
    // together. An empty password skips it and is stored as empty text.
    if (!account.Password.isEmpty()) {
        stored = CryptText(QStringLiteral("E"), account.Password, privateFolder);
        if (stored.isEmpty())
            throw EInOutError(
                QStringLiteral("The password of the database server cannot be encrypted: the key "
                               "file of the installation cannot be read or made"));
    }
    TIniFile ini(ServerAccountFile(privateFolder));
    const QString section = ServerAccountSection(address, port);
    ini.WriteString(section, ServerAccountUserKey, account.User);
    ini.WriteString(section, ServerAccountPasswordKey, stored);
}

int ServerPortOfText(const QString& port)
{
    const QString text = port.trimmed();
    // These ports are compared as text after trimming: " 12005 " gives 5432, while "5433" goes on
    // to be read as a number and "70000" or "abc" ends as 0.
    if (text.isEmpty() || text == QLatin1String("12001") || text == QLatin1String("12005"))
        return DefaultServerPort;
    bool valid = false;
    const int number = text.toInt(&valid);
    return valid && number >= 1 && number <= 65535 ? number : 0;
}

TServerLogin ServerLoginOfSession(const TSessionSettings& session, const QString& privateFolder)
{
    TServerLogin login;
    // The text chosen here is also the one the account is looked up by, together with the port.
    login.Host = session.RemoteAddress.isEmpty() ? session.RemoteHost : session.RemoteAddress;
    login.Port = session.RemotePort;
    login.Database = session.RemoteDatabase;
    const TServerAccount account = ReadServerAccount(PrivateFolderOr(privateFolder), login.Host, login.Port);
    login.User = account.User;
    login.Password = account.Password;
    return login;
}

TServerLogin ServerLoginOfEntry(const TCompanyEntry& entry, const QString& privateFolder)
{
    TSessionSettings session;
    if (!SessionOfEntry(entry, session))
        throw EDatabaseError(QStringLiteral("The port \"%1\" is not a port number").arg(entry.Port));
    return ServerLoginOfSession(session, privateFolder);
}

void StoreServerAccount(const QString& privateFolder, const TCompanyEntry& entry, const QString& user,
                        const QString& password)
{
    // Built only for its host and port, so that the account is written where ServerLoginOfSession
    // will look; the account read along the way is dropped.
    const TServerLogin login = ServerLoginOfEntry(entry, privateFolder);
    WriteServerAccount(privateFolder, login.Host, login.Port, TServerAccount{user, password});
}

QStringList ServerCompanyDatabases(const TServerLogin& login)
{
    // Only read here: nothing is made in the databases looked at, which this account need not own.
    TServerLogin passing = login;
    passing.PassingThrough = true;
    TDatabase catalogue;
    catalogue.OpenServer(passing);
    // Templates and databases closed to this account are filtered out here, which spares a failing
    // connection for each.
    const auto rows = catalogue.ExecuteRows(
        QStringLiteral("SELECT datname FROM pg_database WHERE datallowconn AND NOT datistemplate "
                       "AND has_database_privilege(datname, 'CONNECT') ORDER BY datname"));
    QStringList companies;
    for (const QVariantList& row : rows) {
        TServerLogin each = passing;
        each.Database = row.value(0).toString();
        // The try stands inside the loop so that one unusable database is skipped and the rest are
        // still looked at. An error of the catalogue connection is outside it and reaches the
        // caller.
        try {
            TDatabase db;
            db.OpenServer(each);
            if (db.TableExists(QStringLiteral("usersettings")))
                companies << each.Database;
        } catch (const EDatabaseError& e) {
            // A database this account cannot use is no company of its.
            qWarning().noquote() << e.Message();
        }
    }
    return companies;
}

bool TryHoldServerCompany(TDatabase& database, bool exclusive)
{
    const QString sql = exclusive ? QStringLiteral("SELECT pg_try_advisory_lock(?, ?)")
                                  : QStringLiteral("SELECT pg_try_advisory_lock_shared(?, ?)");
    return database.ExecuteScalar(sql, CompanyLockKeys()).toBool();
}

// The server counts repeated holds of one session, so a single unlock could leave some behind;
// this call frees them all, shared or exclusive.
void ReleaseServerCompany(TDatabase& database)
{
    // The company lock is the only advisory lock a Zolbek session takes.
    database.ExecuteScalar(QStringLiteral("SELECT pg_advisory_unlock_all()"));
}

int OtherServerSessions(TDatabase& database, int waitMs, const QStringList& databases)
{
    QString where = QStringLiteral("datname = current_database()");
    QVariantList names;
    // One placeholder is made per name, so three names give "datname IN (?,?,?)" and the names
    // themselves stay bound values.
    if (!databases.isEmpty()) {
        where = QStringLiteral("datname IN (%1)")
                    .arg(QStringList(databases.size(), QStringLiteral("?")).join(u','));
        for (const QString& name : databases)
            names << name;
    }
    // The backend type leaves out the server's own background processes, which would otherwise
    // count as users.
    const QString sql = QStringLiteral("SELECT pid FROM pg_catalog.pg_stat_activity WHERE %1 AND pid <> "
                                       "pg_backend_pid() AND backend_type = 'client backend'")
                            .arg(where);
    QElapsedTimer waited;
    waited.start();
    // The query runs before the time is checked, so a waitMs of 0 still gives one reading.
    for (;;) {
        const auto rows = database.ExecuteRows(sql, names);
        const bool onlyClosedHere = std::all_of(rows.cbegin(), rows.cend(), [&](const QVariantList& row) {
            return TDatabase::ClosedHereLately(database, row.value(0).toLongLong());
        });
        // Two lingering sessions and one foreign one return 3 at once. When the time runs out,
        // sessions closed here but still listed are counted too. The empty test is needed because
        // all_of is true for no rows.
        if (rows.empty() || !onlyClosedHere || waited.elapsed() >= waitMs)
            return int(rows.size());
        QThread::msleep(10);
    }
}
