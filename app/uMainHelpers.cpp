#include "app/uMainHelpers.h"

#include "app/fMsg.h"
#include "app/uMainRoutines.h"
#include "platform/os/uFolders.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"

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

void ShowInMessageWindow(const QString& text)
{
    if (frmMsg)
        frmMsg->ShowText(text);
    else
        TModalHub::ShowMessage(text);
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
        ProcessMessages();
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
