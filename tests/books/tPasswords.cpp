/*
 * Checks hashing and verification as a pair: a hash made from a clear text must be accepted with
 * that text and refused with a near miss. Stored values are text fields joined by '$', and an
 * empty stored value stands for no password.
 */
#include "app/uPasswords.h"

#include <gtest/gtest.h>

#include <QStringList>

TEST(Passwords, HashIsSaltedAndVerifies)
{
    // The text itself holds '$', the separator of the stored form, and a letter outside ASCII.
    const QString clear = QStringLiteral("Sala$õna 1");
    const QString a = HashPassword(clear);
    const QString b = HashPassword(clear);
    EXPECT_NE(a, clear);
    EXPECT_FALSE(a.contains(clear));
    EXPECT_NE(a, b); // a fresh salt each time
    EXPECT_TRUE(a.startsWith(QStringLiteral("pbkdf2-sha256$")));
    EXPECT_TRUE(VerifyPassword(clear, a));
    EXPECT_TRUE(VerifyPassword(clear, b));
    EXPECT_FALSE(VerifyPassword(QStringLiteral("sala$õna 1"), a)); // case counts
    EXPECT_FALSE(VerifyPassword(QString(), a));
}

TEST(Passwords, EmptyPasswordMeansNoneAsked)
{
    EXPECT_EQ(HashPassword(QString()), QString());
    EXPECT_TRUE(VerifyPassword(QString(), QString()));
    EXPECT_FALSE(VerifyPassword(QStringLiteral("x"), QString()));
}

TEST(Passwords, StoredValuesOfAnotherFormNeverMatch)
{
    const QString good = HashPassword(QStringLiteral("secret"));
    // The split must give fields 0 to 3. Apart from the clear text, the values below change or
    // drop one field and keep the rest.
    const QStringList parts = good.split(u'$');
    const QString bad[] = {
        QStringLiteral("secret"), // a clear text left by an older program
        QStringLiteral("pbkdf2-sha256$0$") + parts[2] + u'$' + parts[3],
        QStringLiteral("pbkdf2-sha1$") + parts[1] + u'$' + parts[2] + u'$' + parts[3],
        parts[0] + u'$' + parts[1] + u'$' + parts[2] + QStringLiteral("$AAAA"),
        parts[0] + u'$' + parts[1] + u'$' + parts[2],
    };
    for (const auto& stored : bad)
        EXPECT_FALSE(VerifyPassword(QStringLiteral("secret"), stored)) << qPrintable(stored);
}
