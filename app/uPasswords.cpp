/*
 * Turns a clear password into a text that carries its own scheme, iteration count and salt, and
 * checks a candidate against such a text. Both functions run Derive: hashing feeds it a new random
 * salt and Iterations, checking feeds it the values read back from the stored text.
 */
#include "app/uPasswords.h"

#include "platform/rtl/uExceptions.h"

#include <QByteArray>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

const QString Scheme = QStringLiteral("pbkdf2-sha256");
// Used for new hashes only; changing it leaves stored ones valid, since each is checked with its
// own count.
constexpr int Iterations = 120000;
constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;

QByteArray Derive(const QString& clear, const QByteArray& salt, int iterations)
{
    const QByteArray pass = clear.toUtf8();
    QByteArray out(HashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(pass.constData(), pass.size(),
                          reinterpret_cast<const unsigned char*>(salt.constData()), salt.size(), iterations,
                          EVP_sha256(), out.size(), reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw Exception(QStringLiteral("Password hashing failed"));
    return out;
}

} // namespace

QString HashPassword(const QString& clear)
{
    if (clear.isEmpty())
        return {};
    QByteArray salt(SaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), salt.size()) != 1)
        throw Exception(QStringLiteral("No random data for the password salt"));
    const QByteArray hash = Derive(clear, salt, Iterations);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(Scheme)
        .arg(Iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool VerifyPassword(const QString& clear, const QString& stored)
{
    if (stored.isEmpty())
        return clear.isEmpty();
    // Base64 has no '$', so a text built by HashPassword splits into exactly four parts.
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts[0] != Scheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // The length must be settled before the comparison below, which reads HashBytes bytes from
    // both buffers whatever their size.
    if (salt.isEmpty() || expected.size() != HashBytes)
        return false;
    const QByteArray actual = Derive(clear, salt, iterations);
    return CRYPTO_memcmp(actual.constData(), expected.constData(), HashBytes) == 0;
}
