/*
 * Turns short texts into authenticated hexadecimal and back with OpenSSL, under a key kept in a
 * file. CryptText drives it: it checks the mode, has ReadKey load the key or create it on first
 * use, then hands over to Encrypt or Decrypt. Failures travel up as empty values or false, not as
 * exceptions. The key file is the only lasting state, so a text can be decrypted only while the
 * key it was made under is still there.
 */
#include "platform/net/uCryptText.h"

#include "platform/rtl/uPaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// AES-256 takes exactly 32 key bytes. The nonce and tag sizes are also the layout of stored texts,
// so changing either makes existing ones unreadable.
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
    // A short write counts as failure, and the sync comes before the link, so the final name is
    // never given to an incomplete key.
    const bool written = ::write(fd, key, KeySize) == KeySize && ::fsync(fd) == 0;
    ::close(fd);
    // Unlike a rename, link() fails when the target exists, so a key that another program has just
    // put there is not overwritten.
    const bool linked = written && ::link(tmp.constData(), QFile::encodeName(path).constData()) == 0;
    ::unlink(tmp.constData());
    // Losing that race is still success: the caller then reads the winner's key.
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
    // Asking for one byte more than a key exposes an overlong file: it yields 33 bytes and is
    // refused, as a short one is. A file of the wrong size is left in place, not regenerated.
    const QByteArray key = file.read(KeySize + 1);
    return key.size() == KeySize ? key : QByteArray();
}

QByteArray Encrypt(const QByteArray& key, const QByteArray& plain)
{
    QByteArray nonce(NonceSize, Qt::Uninitialized);
    // GCM must not repeat a nonce under one key, so each call draws a new one; the same text
    // therefore encrypts differently every time.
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
    // GCM adds no padding: a 3-byte text gives 12 + 3 + 16 = 31 bytes, or 62 hex digits.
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
    // The tag must be set before the final call, which compares it. Until that succeeds, out holds
    // unverified bytes, so plain is assigned only afterwards.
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

QString RelocatedPrivateFolder(const QString& programFolder, const QString& dataHome)
{
    // Cleaning resolves ".." before the prefix test, and the trailing delimiter keeps a folder
    // such as /usrdata from matching. For example, /opt/app with data home /home/u gives
    // /home/u/Vrenk/app/.
    const QString program = IncludeTrailingPathDelimiter(QDir::cleanPath(programFolder));
    for (const char* root : {"/usr/", "/opt/"})
        if (program.startsWith(QLatin1String(root)))
            return IncludeTrailingPathDelimiter(dataHome) + QStringLiteral("Vrenk/") +
                   program.mid(qsizetype(qstrlen(root)));
    return {};
}

QString CryptKeyFilePath(const QString& privateFolder)
{
    return IncludeTrailingPathDelimiter(privateFolder) + QStringLiteral("secret.key");
}

QString CryptText(const QString& mode, const QString& text, const QString& privateFolder)
{
    // Tested before the key is read, so an unknown mode does not create a key file.
    if (mode != QLatin1String("E") && mode != QLatin1String("D"))
        return {};
    const QByteArray key = ReadKey(privateFolder);
    if (key.isEmpty())
        return {};
    if (mode == QLatin1String("E"))
        return QString::fromLatin1(Encrypt(key, text.toUtf8()).toHex());
    const QByteArray data = QByteArray::fromHex(text.toLatin1());
    // fromHex skips invalid characters, so encoding back reveals them: "zz" decodes to nothing and
    // is refused. Upper-case digits pass.
    if (data.toHex() != text.toLower().toLatin1())
        return {};
    QByteArray plain;
    return Decrypt(key, data, plain) ? QString::fromUtf8(plain) : QString();
}
