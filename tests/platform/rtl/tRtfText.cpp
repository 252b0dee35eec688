// The plain text of rich-text files: what word processors write reads back as its text, and what the
// writer makes reads back unchanged.

#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uRtfText.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(RtfText, ReadsTheBodyTextOfAWordProcessorsFile)
{
    // Font and colour tables, a generator destination, formatting words, a hex code-page letter, a
    // Unicode letter with its fallback, escaped braces and backslash, a tab and paragraphs.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1257\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl "
        ";\\red255\\green0\\blue0;}\n"
        "{\\*\\generator Riched20 10.0;}\\viewkind4\\uc1\\pard\\f0\\fs20 Tere, \\b kallis\\b0  klient!\\par\n"
        "T\\'e4nan \\u8364?100 \\{x\\} a\\\\b\\tab c\\par\n"
        "\\par\n"
        "Rida\\line j\\u228\\'e4rgmine\\par\n}";
    EXPECT_EQ(RtfToPlainText(rtf).toStdString(),
              QStringLiteral("Tere, kallis klient!\nTänan €100 {x} a\\b\tc\n\nRida\njärgmine").toStdString());
}

TEST(RtfText, TextThatIsNoRtfIsTakenAsItIs)
{
    EXPECT_EQ(RtfToPlainText("Lihtne tekst\nõ"), QStringLiteral("Lihtne tekst\nõ"));
    EXPECT_EQ(RtfToPlainText(""), QString());
}

TEST(RtfText, WrittenTextReadsBackUnchanged)
{
    for (const QString& text :
         {QString(), QStringLiteral("Üks rida"), QStringLiteral("a\n\nb\tc {d} e\\f"),
          QStringLiteral("Łódź — Õismäe €"), QStringLiteral("\nleading and trailing\n")}) {
        SCOPED_TRACE(text.toStdString());
        const QByteArray rtf = PlainTextToRtf(text);
        EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
        for (const char c : rtf)
            EXPECT_LT((unsigned char)c, 0x80); // 7-bit, as RTF is
        EXPECT_EQ(RtfToPlainText(rtf), text);
    }
    // Windows line ends are paragraphs like line feeds.
    EXPECT_EQ(RtfToPlainText(PlainTextToRtf(QStringLiteral("a\r\nb"))), QStringLiteral("a\nb"));
}

TEST(RtfText, FilesRoundTripAndAMissingFileIsAnError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("emailfooter.rtf"));
    WriteRtfTextFile(path, QStringLiteral("Lugupidamisega\nKala AS"));
    EXPECT_EQ(ReadRtfTextFile(path), QStringLiteral("Lugupidamisega\nKala AS"));
    EXPECT_THROW(ReadRtfTextFile(dir.filePath(QStringLiteral("missing.rtf"))), EInOutError);
    EXPECT_THROW(WriteRtfTextFile(dir.filePath(QStringLiteral("no/such/folder.rtf")), QStringLiteral("x")),
                 EInOutError);
}
