/*
 * Anchors the buffer digests to fixed vectors, then uses them as the reference for the digests of
 * a file.
 */
#include "platform/net/uDigest.h"
#include "platform/rtl/uExceptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Digest, KnownVectors)
{
    struct Case {
        const char* input;
        const char* md5;
        const char* sha256;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0",
         "f7846f55cf23e14eebeab5b4e1550cad5b509e3348fbc4efa3a1413d393cb650"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Md5Hex(c.input), QLatin1String(c.md5));
        EXPECT_EQ(Sha256Hex(c.input), QLatin1String(c.sha256));
    }
    // Base64 covers the 16 raw digest bytes, not the 32 hex digits, hence 24 characters with
    // padding.
    EXPECT_EQ(Md5Base64(""), QStringLiteral("1B2M2Y8AsgTpgAmY7PhCfg=="));
}

TEST(Digest, FileOfManyBlocksMatchesBuffer)
{
    QTemporaryDir dir;
    QByteArray data;
    // The i / 256 term makes neighbouring 256-byte runs differ: byte 0 is 0, byte 256 is 1. With i
    // * 7 alone they would all be equal, and a block read twice could go unnoticed.
    for (int i = 0; i < 300000; ++i)
        data += char(i * 7 + i / 256);
    const QString path = dir.filePath(QStringLiteral("data.bin"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    // Flushes QFile's buffer; the digests below open the file by its path.
    f.close();

    EXPECT_EQ(Md5FileHex(path), Md5Hex(data));
    EXPECT_EQ(Sha256FileHex(path), Sha256Hex(data));
    EXPECT_EQ(Md5FileBase64(path), Md5Base64(data));
    EXPECT_THROW(Md5FileHex(dir.filePath(QStringLiteral("missing.bin"))), EInOutError);
}
