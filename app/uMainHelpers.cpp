#include "app/uMainHelpers.h"

#include "app/uMainRoutines.h"
#include "platform/os/uFolders.h"
#include "platform/os/uOSError.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uPaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int KeySize = 32;
constexpr int NonceSize = 12;
constexpr int TagSize = 16;

// Writes a new key next to its final name and links it into place, so a reader never sees half a
// key and two programs starting together end up with the same one.
bool CreateKeyFile(const QString& path)
{
    unsigned char key[KeySize];
    if (RAND_bytes(key, KeySize) != 1)
        return false;
    const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".%1.tmp").arg(::getpid()));
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, key, KeySize) == KeySize && ::fsync(fd) == 0;
    ::close(fd);
    const bool linked = written && ::link(tmp.constData(), QFile::encodeName(path).constData()) == 0;
    ::unlink(tmp.constData());
    return linked || QFileInfo::exists(path);
}

QByteArray ReadKey(const QString& privateFolder)
{
    const QString path = CryptKeyFilePath(privateFolder);
    if (!QFileInfo::exists(path) && !CreateKeyFile(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray key = file.read(KeySize + 1);
    return key.size() == KeySize ? key : QByteArray();
}

QByteArray Encrypt(const QByteArray& key, const QByteArray& plain)
{
    QByteArray nonce(NonceSize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), NonceSize) != 1)
        return {};
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    QByteArray tag(TagSize, Qt::Uninitialized);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, total = 0;
    bool ok =
        ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) == 1 &&
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                          reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size())) == 1;
    total = len;
    ok = ok && EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &len) == 1;
    total += len;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, TagSize, tag.data()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return {};
    out.truncate(total);
    return nonce + out + tag;
}

// Empty on any failure, including a cipher text that was changed or made under another key.
bool Decrypt(const QByteArray& key, const QByteArray& data, QByteArray& plain)
{
    if (data.size() < NonceSize + TagSize)
        return false;
    const QByteArray nonce = data.left(NonceSize);
    const QByteArray cipher = data.mid(NonceSize, data.size() - NonceSize - TagSize);
    QByteArray tag = data.right(TagSize);
    QByteArray out(cipher.size() + 16, Qt::Uninitialized);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, total = 0;
    bool ok =
        ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) == 1 &&
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                          reinterpret_cast<const unsigned char*>(cipher.constData()),
                          int(cipher.size())) == 1;
    total = len;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, TagSize, tag.data()) == 1 &&
         EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &len) == 1;
    total += len;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return false;
    plain = out.left(total);
    return true;
}

} // namespace

QString LocalApplicationFolder()
{
    const QString base = LocalAppDataFolder();
    return base.isEmpty() ? QString() : IncludeTrailingPathDelimiter(base) + QStringLiteral("Vrenk Zolbek/");
}

QString StartMarkerPath()
{
    return LocalApplicationFolder() + QStringLiteral("dontDoDatabaseLogin.txt");
}

QString TranslateMain(const QString& text)
{
    return TranslatedText(text, QStringLiteral("Main"));
}

namespace {
TMessageWindowHook MessageWindowHook;
}

void SetMessageWindowHook(TMessageWindowHook hook)
{
    MessageWindowHook = std::move(hook);
}

void ShowInMessageWindow(const QString& text)
{
    if (MessageWindowHook)
        MessageWindowHook(text);
    else
        qWarning().noquote() << text;
}

bool IsParamsStoreEnabled()
{
    return true;
}

bool IsFirstOpenInRun(const QString& privateFolder, const QString& formName)
{
    TIniFile ini(IncludeTrailingPathDelimiter(privateFolder) + QStringLiteral("doResetParams.ini"));
    const QString value = ini.ReadString(QStringLiteral("Forms"), formName, QStringLiteral("1"));
    ini.WriteString(QStringLiteral("Forms"), formName, QStringLiteral("0"));
    return value == QLatin1String("1");
}

bool IsInProgramFiles()
{
    const QString folder = ProgramFolder();
    return folder.startsWith(QLatin1String("/usr/")) || folder.startsWith(QLatin1String("/opt/"));
}

QString RelocatedPrivateFolder(const QString& programFolder, const QString& dataHome)
{
    const QString program = IncludeTrailingPathDelimiter(QDir::cleanPath(programFolder));
    for (const char* root : {"/usr/", "/opt/"})
        if (program.startsWith(QLatin1String(root)))
            return IncludeTrailingPathDelimiter(dataHome) + QStringLiteral("Vrenk/") +
                   program.mid(qsizetype(qstrlen(root)));
    return {};
}

namespace {

// The settings files of the private folder that move with it (the installation's own files, such as
// "sets.ini", stay with the program).
bool IsPrivateSettingsFile(const QString& name)
{
    static const QStringList named = {QStringLiteral("databases.lst"), QStringLiteral("ProblemLog.txt"),
                                      QStringLiteral("OverridePrinter.txt"),
                                      QStringLiteral("ZolbekColors.txt"), QStringLiteral("secret.key")};
    if (named.contains(name, Qt::CaseInsensitive))
        return true;
    return name.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive) &&
           name.compare(QLatin1String("sets.ini"), Qt::CaseInsensitive) != 0 &&
           name.compare(QLatin1String("test.ini"), Qt::CaseInsensitive) != 0;
}

void CopyFileOrRaise(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw EOSError(QStringLiteral("Cannot copy %1 to %2").arg(from, to));
    QFile::setPermissions(to, QFile::permissions(from));
}

void CopyTreeOrRaise(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        throw EOSError(QStringLiteral("Cannot create the folder %1").arg(to));
    const QDir source(from);
    for (const QFileInfo& entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot |
                                                       QDir::Hidden | QDir::System)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isSymLink())
            continue; // a link is not company data; following it could copy anything
        if (entry.isDir())
            CopyTreeOrRaise(entry.filePath(), target);
        else
            CopyFileOrRaise(entry.filePath(), target);
    }
}

} // namespace

bool MovePrivateFolder(const QString& oldPrivate, const QString& newPrivate)
{
    const QDir target(newPrivate);
    if (QFileInfo(target.filePath(QStringLiteral("data"))).isDir())
        return false;
    if (!QDir().mkpath(newPrivate))
        throw EOSError(QStringLiteral("Cannot create the folder %1").arg(newPrivate));
    const QDir source(oldPrivate);
    const QStringList settings = source.entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : settings)
        if (IsPrivateSettingsFile(name))
            CopyFileOrRaise(source.filePath(name), target.filePath(name));
    const QString staging = target.filePath(QStringLiteral("data.moving"));
    QDir(staging).removeRecursively();
    if (QFileInfo(source.filePath(QStringLiteral("data"))).isDir())
        CopyTreeOrRaise(source.filePath(QStringLiteral("data")), staging);
    else if (!QDir().mkpath(staging))
        throw EOSError(QStringLiteral("Cannot create the folder %1").arg(staging));
    if (!QDir().rename(staging, target.filePath(QStringLiteral("data"))))
        throw EOSError(QStringLiteral("Cannot move the company folders into %1").arg(newPrivate));
    // Everything is in its new place; the old copies go where the program may remove them (a
    // system-wide installation folder usually keeps them).
    for (const QString& name : settings)
        if (IsPrivateSettingsFile(name))
            QFile::remove(source.filePath(name));
    QDir(source.filePath(QStringLiteral("data"))).removeRecursively();
    return true;
}

QString CryptKeyFilePath(const QString& privateFolder)
{
    return IncludeTrailingPathDelimiter(privateFolder) + QStringLiteral("secret.key");
}

QString CryptText(const QString& mode, const QString& text, const QString& privateFolder)
{
    if (mode != QLatin1String("E") && mode != QLatin1String("D"))
        return {};
    const QByteArray key = ReadKey(privateFolder);
    if (key.isEmpty())
        return {};
    if (mode == QLatin1String("E"))
        return QString::fromLatin1(Encrypt(key, text.toUtf8()).toHex());
    const QByteArray data = QByteArray::fromHex(text.toLatin1());
    if (data.toHex() != text.toLower().toLatin1())
        return {};
    QByteArray plain;
    return Decrypt(key, data, plain) ? QString::fromUtf8(plain) : QString();
}

void ListCompanyFolders(const QString& privateFolder, const QString& prefix, QStringList& list)
{
    const QDir data(IncludeTrailingPathDelimiter(privateFolder) + QStringLiteral("data"));
    for (const QString& name : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        list.append(prefix + QLatin1Char('/') + name);
        QCoreApplication::processEvents();
    }
}

QString GetDefaultMailClient()
{
    const QString key = QStringLiteral("Default Applications/x-scheme-handler/mailto");
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation) +
             QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QString path = IncludeTrailingPathDelimiter(folder) + QStringLiteral("mimeapps.list");
        if (!QFileInfo::exists(path))
            continue;
        const QString value = QSettings(path, QSettings::IniFormat).value(key).toString();
        const QString first = value.section(QLatin1Char(';'), 0, 0).trimmed();
        if (!first.isEmpty())
            return first;
    }
    return {};
}

QString GetRegionalSettingsText()
{
    const QString stars = QString(23, QLatin1Char('*')) + QStringLiteral("\r\n");
    QString text = stars;
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE",
                             "LC_MONETARY", "LC_MESSAGES", "LC_PAPER", "LC_MEASUREMENT"}) {
        if (qEnvironmentVariableIsSet(name))
            text += QStringLiteral("**  %1  |%2|  \r\n").arg(QLatin1String(name), qEnvironmentVariable(name));
    }
    return text + stars;
}

QString GetProcessListText()
{
    const QString stars = QString(23, QLatin1Char('*'));
    QString lines;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        entry.toInt(&isPid);
        if (!isPid)
            continue;
        const QString exe = QFileInfo(proc.filePath(entry + QStringLiteral("/exe"))).symLinkTarget();
        QFile comm(proc.filePath(entry + QStringLiteral("/comm")));
        QString name = exe;
        if (name.isEmpty() && comm.open(QIODevice::ReadOnly))
            name = QString::fromUtf8(comm.readAll()).trimmed();
        if (!name.isEmpty())
            lines += QStringLiteral("**  ") + name + QStringLiteral("\r\n");
    }
    if (lines.isEmpty())
        lines = QStringLiteral("<could not get a list of running processes>");
    return stars + QStringLiteral("\r\n") + lines + stars;
}
