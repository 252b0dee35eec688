/*
 * Encrypts a password under one temporary directory, then decrypts it under the same directory and
 * under another, so the path argument alone decides whether the text can be read back.
 */
#include "platform/net/uCryptText.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// What one program of the installation stores, the other reads; another installation's key cannot.
TEST(CryptText, TheKeyFileIsSharedByTheProgramsOfOneInstallationOnly)
{
    QTemporaryDir mine, other;
    const QString stored = CryptText(QStringLiteral("E"), QStringLiteral("pässwörd"), mine.path());
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(QStringLiteral("pässwörd")));
    // The added slash spells the same directory differently and must lead to the same key file.
    EXPECT_EQ(CryptText(QStringLiteral("D"), stored, mine.path() + QLatin1Char('/')),
              QStringLiteral("pässwörd"));
    EXPECT_EQ(CryptText(QStringLiteral("D"), stored, other.path()), QString());
    EXPECT_NE(CryptText(QStringLiteral("E"), QStringLiteral("pässwörd"), mine.path()), stored)
        << "a fresh nonce";
    // Qt reports the owner's rights a second time as User flags when the current user owns the
    // file, so mode 0600 appears as four flags.
    EXPECT_EQ(QFile::permissions(CryptKeyFilePath(mine.path())),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser);
}
