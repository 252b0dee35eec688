/*
 * Reads the update settings from sets.ini and checks the addresses, keys, digests and signatures
 * that updates depend on. ReadUpdateSource keeps the public key as text; DecodeUpdatePublicKey
 * turns it into bytes, as DecodeUpdateSignature does for a signature file. The decoders report
 * failure as an empty result, and VerifyUpdateSignature refuses every length but the exact one, so
 * a failed decode ends as a failed check.
 */
#include "platform/net/uUpdateSource.h"

#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

constexpr int UpdateSourceKeyBytes = 32;
constexpr int UpdateSourceSignatureBytes = 64;

QByteArray UpdateSourceBase64(const QByteArray& text, int expectedBytes)
{
    // Only the ends are trimmed: a line break inside the base64 text is a decoding error and gives
    // an empty result. With padding, 32 bytes take 44 characters and 64 bytes take 88.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != expectedBytes)
        return {};
    return decoded.decoded;
}

} // namespace

TUpdateSource ReadUpdateSource(const QString& programFolder)
{
    TUpdateSource s;
    const QString path = IncludeTrailingPathDelimiter(programFolder) + QStringLiteral("sets.ini");
    if (!QFileInfo(path).isFile())
        return s;
    try {
        TMemIniFile ini(path);
        const QString section = QStringLiteral("Online");
        s.UpdateBaseAddress = ini.ReadString(section, QStringLiteral("UpdateBaseAddress"), {}).trimmed();
        // An empty address must stay empty, because a lone "/" would no longer read as "no
        // updates".
        if (!s.UpdateBaseAddress.isEmpty() && !s.UpdateBaseAddress.endsWith(QLatin1Char('/')))
            s.UpdateBaseAddress += QLatin1Char('/');
        s.CaFile = ini.ReadString(section, QStringLiteral("CaFile"), {}).trimmed();
        s.PublicKey = ini.ReadString(section, QStringLiteral("UpdatePublicKey"), {}).trimmed();
    } catch (const Exception&) {
        // An unreadable file switches updates off.
        return TUpdateSource{};
    }
    return s;
}

bool IsHttpsAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool IsAllowedDownloadUrl(const QString& url, const QString& baseAddress)
{
    if (!IsHttpsAddress(url) || !IsHttpsAddress(baseAddress))
        return false;
    const QUrl a(url), b(baseAddress);
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(443) == b.port(443) &&
           a.userInfo().isEmpty();
}

QByteArray DecodeUpdatePublicKey(const QString& text)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    if (!bytes.startsWith("-----BEGIN"))
        return UpdateSourceBase64(bytes, UpdateSourceKeyBytes);
    // The BIO reads straight from the buffer of bytes without copying it, so bytes has to outlive
    // bio.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())),
                                                  BIO_free);
    if (!bio)
        return {};
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    // A PEM block may hold another kind of key, such as RSA, which parses well but is refused
    // here.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return {};
    QByteArray raw(UpdateSourceKeyBytes, '\0');
    // Goes in as the room in the buffer and comes back as the number of bytes written.
    size_t length = size_t(raw.size());
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length) != 1 ||
        length != size_t(UpdateSourceKeyBytes))
        return {};
    return raw;
}

QByteArray DecodeUpdateSignature(const QByteArray& fileContents)
{
    // The two forms cannot be confused: 64 bytes written as base64 are longer than 64 characters.
    if (fileContents.size() == UpdateSourceSignatureBytes)
        return fileContents;
    return UpdateSourceBase64(fileContents, UpdateSourceSignatureBytes);
}

QString DecodeUpdateDigest(const QByteArray& fileContents)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    // Only the first 4096 bytes are searched. Leading white space is skipped, and an empty file
    // gives an empty word, which the pattern rejects.
    const QString first = QString::fromLatin1(fileContents.left(4096))
                              .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
                              .value(0);
    return hex.match(first).hasMatch() ? first.toLower() : QString();
}

bool VerifyUpdateSignature(const QString& fileName, const QByteArray& signature, const QByteArray& publicKey)
{
    if (signature.size() != UpdateSourceSignatureBytes || publicKey.size() != UpdateSourceKeyBytes)
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Ed25519 signs the message whole, so the archive is mapped rather than read into memory.
    const qint64 size = file.size();
    // An empty file cannot be mapped; data then stays null and the static byte below serves as a
    // valid pointer with length 0.
    const uchar* data = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !data)
        return false;
    static const unsigned char empty = 0;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    size_t(publicKey.size())),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing; OpenSSL refuses one here.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // A mismatch gives 0 and other errors may give a negative value, so only 1 counts as success.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), data ? data : &empty, size_t(size)) == 1;
}
