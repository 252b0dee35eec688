#include "app/uServerLogin.h"

#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uPaths.h"

namespace {

const QString ServerSettingsFile = QStringLiteral("zolbek.ini");

QString HostOf(const TCompanyEntry& entry)
{
    return entry.IP.trimmed().isEmpty() ? entry.Server.trimmed() : entry.IP.trimmed();
}

int PortOf(const TCompanyEntry& entry)
{
    if (entry.Port.trimmed().isEmpty())
        return DefaultServerPort;
    bool ok = false;
    const int port = entry.Port.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        throw EDatabaseError(QStringLiteral("The port \"%1\" is not a port number").arg(entry.Port));
    return port;
}

// One section per server, so companies on one server share its account.
QString SectionOf(const TCompanyEntry& entry)
{
    return QStringLiteral("DatabaseServer %1:%2").arg(HostOf(entry)).arg(PortOf(entry));
}

QString SettingsPath(const QString& privateFolder)
{
    return IncludeTrailingPathDelimiter(privateFolder) + ServerSettingsFile;
}

} // namespace

TServerLogin ServerLoginOfEntry(const TCompanyEntry& entry, const QString& privateFolder)
{
    TServerLogin login;
    login.Host = HostOf(entry);
    login.Port = PortOf(entry);
    login.Database = entry.Andmebaas.trimmed();
    TMemIniFile ini(SettingsPath(privateFolder));
    const QString section = SectionOf(entry);
    login.User = ini.ReadString(section, QStringLiteral("User"), {});
    const QString stored = ini.ReadString(section, QStringLiteral("Password"), {});
    if (!stored.isEmpty()) {
        login.Password = CryptText(QStringLiteral("D"), stored, privateFolder);
        if (login.Password.isEmpty())
            throw EDatabaseError(
                QStringLiteral("The stored password for the database server %1 cannot be read").arg(section));
    }
    return login;
}

TServerLogin ServerLoginOfEntry(const TCompanyEntry& entry)
{
    return ServerLoginOfEntry(entry, Data ? Data->PrivateFolder : QString());
}

void StoreServerAccount(const QString& privateFolder, const TCompanyEntry& entry, const QString& user,
                        const QString& password)
{
    QString stored;
    if (!password.isEmpty()) {
        stored = CryptText(QStringLiteral("E"), password, privateFolder);
        if (stored.isEmpty())
            throw EInOutError(QStringLiteral("The password for the database server cannot be encrypted"));
    }
    TIniFile ini(SettingsPath(privateFolder));
    const QString section = SectionOf(entry);
    ini.WriteString(section, QStringLiteral("User"), user);
    if (stored.isEmpty())
        ini.DeleteKey(section, QStringLiteral("Password"));
    else
        ini.WriteString(section, QStringLiteral("Password"), stored);
}
