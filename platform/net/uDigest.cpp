/*
 * Computes MD5 and SHA-256 digests of memory buffers and files through OpenSSL. DigestOfBuffer and
 * DigestOfFile both take a context from NewContext, feed it and close it with Finish, which gives
 * raw bytes; the remaining functions only choose the algorithm and the text form. Failures to set
 * up or finish a digest, or to open or read a file, are thrown as exceptions.
 */
#include "platform/net/uDigest.h"

#include "platform/rtl/uExceptions.h"

#include <QFile>
#include <memory>
#include <openssl/evp.h>

namespace {

using TMdContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Any kind other than Md5 selects SHA-256, so a new enumerator needs its own branch here. The
// smart pointer frees the context when a later step throws.
TMdContext NewContext(TDigestKind kind)
{
    TMdContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const EVP_MD* md = kind == TDigestKind::Md5 ? EVP_md5() : EVP_sha256();
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1)
        throw Exception(QStringLiteral("Cannot initialise the digest"));
    return ctx;
}

// Ends the context, which takes no more data afterwards. The length comes from OpenSSL: 16 bytes
// for MD5, 32 for SHA-256.
QByteArray Finish(EVP_MD_CTX* ctx)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx, out, &len) != 1)
        throw Exception(QStringLiteral("Cannot compute the digest"));
    return QByteArray(reinterpret_cast<const char*>(out), int(len));
}

QString Hex(const QByteArray& raw)
{
    return QString::fromLatin1(raw.toHex());
}

} // namespace

QByteArray DigestOfBuffer(TDigestKind kind, const QByteArray& data)
{
    TMdContext ctx = NewContext(kind);
    EVP_DigestUpdate(ctx.get(), data.constData(), size_t(data.size()));
    return Finish(ctx.get());
}

QByteArray DigestOfFile(TDigestKind kind, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file %1: %2").arg(fileName, file.errorString()));
    TMdContext ctx = NewContext(kind);
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (;;) {
        // Reading in blocks keeps memory use constant whatever the file size. With full reads,
        // 150,000 bytes arrive as 65,536, 65,536 and 18,928, then 0 ends the loop.
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0)
            throw EInOutError(QStringLiteral("Cannot read file %1: %2").arg(fileName, file.errorString()));
        if (n == 0)
            break;
        EVP_DigestUpdate(ctx.get(), block.constData(), size_t(n));
    }
    return Finish(ctx.get());
}

QString Md5Hex(const QByteArray& data)
{
    return Hex(DigestOfBuffer(TDigestKind::Md5, data));
}
QString Md5FileHex(const QString& fileName)
{
    return Hex(DigestOfFile(TDigestKind::Md5, fileName));
}
QString Sha256Hex(const QByteArray& data)
{
    return Hex(DigestOfBuffer(TDigestKind::Sha256, data));
}
QString Sha256FileHex(const QString& fileName)
{
    return Hex(DigestOfFile(TDigestKind::Sha256, fileName));
}

// Encodes the 16 raw bytes, not their hex text, giving 24 characters including padding.
QString Md5Base64(const QByteArray& data)
{
    return QString::fromLatin1(DigestOfBuffer(TDigestKind::Md5, data).toBase64());
}

QString Md5FileBase64(const QString& fileName)
{
    return QString::fromLatin1(DigestOfFile(TDigestKind::Md5, fileName).toBase64());
}
