/*
 * Checks the pieces a mail message is built from (address lists, content types, dates) and then
 * whole encoded messages. The later tests fill a TMailMessage, turn it into bytes with
 * EncodeMailMessage and read those back with ParseMime and its helpers, so they mostly compare
 * decoded values and leave the exact encoding open. Where line length matters, the raw bytes are
 * split at LF and held to 78 characters. Each test builds its own data, so their order does not
 * matter.
 */
#include "platform/net/uMailMessage.h"
#include "tMimeReader.h"

#include <gtest/gtest.h>

TEST(MailMessage, ParsesAddressLists)
{
    struct Case {
        const char* text;
        QList<TMailAddress> expected;
    };
    const Case cases[] = {
        {"a@x.ee", {{"a@x.ee", ""}}},
        {"Mari Maasikas <mari@x.ee>, b@y.ee", {{"mari@x.ee", "Mari Maasikas"}, {"b@y.ee", ""}}},
        {"\"Tamm, Jaan\" <jaan@x.ee>", {{"jaan@x.ee", "Tamm, Jaan"}}},
        {" , a@x.ee ,", {{"a@x.ee", ""}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QList<TMailAddress> got = ParseAddressList(QString::fromUtf8(c.text));
        // Must stop the test on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(got.size(), c.expected.size());
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Address, c.expected[i].Address);
            EXPECT_EQ(got[i].Name, c.expected[i].Name);
        }
    }
}

TEST(MailMessage, ChecksAddressesAndContentTypes)
{
    EXPECT_TRUE(IsValidMailAddress(QStringLiteral("a.b@x.ee")));
    // The entry with CR LF would end an SMTP command early and begin a second RCPT TO, so it has
    // to be refused as a whole and not cut down to its good part.
    for (const char* bad : {"", "ax.ee", "@x.ee", "a@", "a b@x.ee", "a@x.ee>\r\nRCPT TO:<c@d.ee", "a<b@x.ee"})
        EXPECT_FALSE(IsValidMailAddress(QString::fromLatin1(bad))) << bad;

    // Extensions match without regard to case, as Tiff and JPE show. A name without a dot and an
    // extension with no type of its own, here csv, both give application/octet-stream.
    const QPair<const char*, const char*> types[] = {
        {"Arve 12.pdf", "application/pdf"},
        {"scan.Tiff", "image/tiff"},
        {"pilt.JPE", "image/jpeg"},
        {"list.csv", "application/octet-stream"},
        {"noextension", "application/octet-stream"},
    };
    for (const auto& [name, type] : types)
        EXPECT_EQ(MimeTypeOfExtension(QString::fromLatin1(name)), QLatin1String(type)) << name;
}

TEST(MailMessage, FormatsRfc822Dates)
{
    // The offset is in seconds, so 3 * 3600 becomes +0300. The day of the month has no leading
    // zero, while the time of day has.
    EXPECT_EQ(FormatRfc822Date(QDateTime(QDate(2024, 5, 4), QTime(17, 45, 2), Qt::OffsetFromUTC, 3 * 3600)),
              QStringLiteral("Sat, 4 May 2024 17:45:02 +0300"));
    // -12600 seconds are minus three and a half hours. The sign covers hours and minutes together,
    // giving -0330; rounding the hours down would give -04.
    EXPECT_EQ(FormatRfc822Date(QDateTime(QDate(2023, 12, 31), QTime(8, 5, 0), Qt::OffsetFromUTC, -12600)),
              QStringLiteral("Sun, 31 Dec 2023 08:05:00 -0330"));
}

TEST(MailMessage, HeadersRoundTripAndCannotBeInjected)
{
    TMailMessage m;
    m.From = {QStringLiteral("arved@firma.ee"), QStringLiteral("Õun & Pirn OÜ")};
    // The comma in the name forces quotes in the header, otherwise the entry would read as two
    // addresses.
    m.To = {{QStringLiteral("a@x.ee"), QStringLiteral("Smith, John")}};
    m.Bcc = {{QStringLiteral("hidden@x.ee"), {}}};
    // Long enough for several encoded-words, with two-byte and four-byte characters at the seams.
    m.Subject = QStringLiteral("Arve nr 15 – ülevaade ÄÖÜÕ šž 😀 ") + QString(40, QChar(0x00E4));
    // Written out unchanged, the CR LF in this value would start a real Bcc line. The text may
    // survive inside X-Mailer, but not at the start of a line.
    m.ExtraHeaders = {{QStringLiteral("X-Mailer"), QStringLiteral("Test (1.0)\r\nBcc: evil@x.ee")}};
    m.Date = QDateTime(QDate(2024, 5, 4), QTime(17, 45, 2), Qt::OffsetFromUTC, 0);

    const QByteArray raw = EncodeMailMessage(m);
    const TMimePart mail = ParseMime(raw);
    EXPECT_EQ(DecodeEncodedWords(mail.Headers.value("subject")), m.Subject);
    EXPECT_EQ(mail.Headers.value("to"), QByteArray("\"Smith, John\" <a@x.ee>"));
    // Only the start is compared, because the decoded value goes on with the address behind the
    // name.
    EXPECT_TRUE(DecodeEncodedWords(mail.Headers.value("from")).startsWith(m.From.Name));
    EXPECT_EQ(mail.Headers.value("date"), QByteArray("Sat, 4 May 2024 17:45:02 +0000"));
    // The part behind the @ is the domain of the sender's address.
    EXPECT_TRUE(mail.Headers.value("message-id").endsWith("@firma.ee>"));
    EXPECT_FALSE(mail.Headers.contains("bcc"));
    EXPECT_FALSE(raw.contains("\nBcc:"));
    // Only the header block is measured. Splitting at LF leaves the CR on the lines, so it counts
    // towards the 78.
    for (const QByteArray& line : raw.left(raw.indexOf("\r\n\r\n")).split('\n'))
        EXPECT_LE(line.size(), 78) << line.constData();
}

TEST(MailMessage, BodyIsQuotedPrintableUtf8)
{
    TMailMessage m;
    m.From = {QStringLiteral("a@x.ee"), {}};
    m.To = {{QStringLiteral("b@x.ee"), {}}};
    const QString longLine = QString(100, QLatin1Char('x')) + QStringLiteral(" = lõpp");
    // Covers what quoted-printable or SMTP treats specially: a line starting with a dot, a space
    // before a line end, a literal "=", non-ASCII letters and a line too long to go unbroken.
    m.Body = QStringLiteral("Tere, Õie!\n.punktiga rida\ntühik lõpus \n") + longLine;

    const QByteArray raw = EncodeMailMessage(m);
    const TMimePart mail = ParseMime(raw);
    EXPECT_EQ(mail.Headers.value("content-type"), QByteArray("text/plain; charset=UTF-8"));
    // Line ends come back as CR LF, with one more behind the last line. The body is copied first
    // because replace changes the string it is called on.
    EXPECT_EQ(QString::fromUtf8(mail.Body),
              QString(m.Body).replace(QLatin1String("\n"), QLatin1String("\r\n")) + QStringLiteral("\r\n"));
    for (const QByteArray& line : raw.split('\n'))
        EXPECT_LE(line.size(), 78);
}

TEST(MailMessage, HtmlAndAttachmentsNestInMixedAndAlternative)
{
    TMailMessage m;
    m.From = {QStringLiteral("a@x.ee"), {}};
    m.To = {{QStringLiteral("b@x.ee"), {}}};
    m.Body = QStringLiteral("plain");
    m.HtmlBody = QStringLiteral("<p>html</p>");
    m.Attachments << TMailAttachment::FromMemory(QStringLiteral("Ülevaade.txt"), "text");

    const TMimePart mail = ParseMime(EncodeMailMessage(m));
    ASSERT_TRUE(mail.Headers.value("content-type").startsWith("multipart/mixed;"));
    ASSERT_EQ(mail.Parts.size(), 2);
    // The expected tree is mixed(alternative(plain, html), attachment), with the plain text ahead
    // of the HTML.
    const TMimePart& alternative = mail.Parts[0];
    ASSERT_EQ(alternative.Parts.size(), 2);
    EXPECT_EQ(alternative.Parts[0].Body, QByteArray("plain\r\n"));
    EXPECT_TRUE(alternative.Parts[1].Headers.value("content-type").startsWith("text/html"));
    EXPECT_EQ(alternative.Parts[1].Body, QByteArray("<p>html</p>\r\n"));
    const TMimePart& file = mail.Parts[1];
    EXPECT_TRUE(file.Headers.value("content-type").startsWith("text/plain;"));
    // %C3%9C is the UTF-8 form of Ü. The same name is also sent in content-type, there as an
    // encoded-word, which the next check decodes.
    EXPECT_TRUE(file.Headers.value("content-disposition").contains("filename*=UTF-8''%C3%9Clevaade.txt"));
    EXPECT_EQ(DecodeEncodedWords(file.Param("content-type", "name")), QStringLiteral("Ülevaade.txt"));
    // The attachment comes back without the line end that the two text bodies gain.
    EXPECT_EQ(file.Body, QByteArray("text"));
}

TEST(MailMessage, LongAttachmentNamesFoldIntoContinuations)
{
    // The second name holds quotes and a backslash, which need escaping in a quoted parameter. In
    // the names added by the loop each õ takes six characters as %C3%B5, so even 20 of them
    // overrun a line.
    QList<QString> names = {
        QStringLiteral("Invoice ") + QString(200, QLatin1Char('x')) + QStringLiteral(".pdf"),
        QStringLiteral("Quote \"a\\b\" ") + QString(90, QLatin1Char('q')) + QStringLiteral(".pdf")};
    // Every length around the line's width, so that a cut falls next to each part of a "%xx" escape.
    for (int n = 20; n < 60; ++n)
        names << QStringLiteral("Arve_") + QString(n, QChar(0x00F5)) + QStringLiteral("_Põld OÜ.pdf");
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        TMailMessage m;
        m.From = {QStringLiteral("a@x.ee"), {}};
        m.To = {{QStringLiteral("b@x.ee"), {}}};
        m.Body = QStringLiteral("see attached");
        m.Attachments << TMailAttachment::FromMemory(name, "%PDF");
        const QByteArray raw = EncodeMailMessage(m);
        for (const QByteArray& line : raw.split('\n'))
            ASSERT_LE(line.size(), 78) << line.constData();
        // value(1) gives an empty part when there is no second one, so the checks below fail
        // instead of reading past the list.
        const TMimePart file = ParseMime(raw).Parts.value(1);
        EXPECT_EQ(file.ExtendedParam("content-disposition", "filename"), name);
        // The content type may carry the name in numbered pieces or as an encoded-word. An empty
        // result here means the first form is absent, and the second is tried.
        const QString typeName = file.ExtendedParam("content-type", "name");
        EXPECT_EQ(typeName.isEmpty() ? DecodeEncodedWords(file.Param("content-type", "name")) : typeName,
                  name);
        EXPECT_EQ(file.Body, QByteArray("%PDF"));
    }
}
