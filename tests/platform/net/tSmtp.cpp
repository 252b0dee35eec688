/*
 * Runs TSmtpClient against a TSmtpTestServer on this computer and compares both ends: the
 * TSmtpResult and session log on the client's side, the commands, messages and TLS state on the
 * server's. The fixture makes two certificates for the whole suite; servers present the first, and
 * SettingsFor names it as the CA file. The server has to be started before its settings are made,
 * because the port comes from it. Delivered messages are read back with ParseMime. The greeting
 * rules are also checked on their own, without a server.
 */
#include "platform/net/uSmtp.h"
#include "tMimeReader.h"
#include "tests/support/tSmtpTestServer.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <memory>

namespace {

// StartServer hands the server a pointer to Certificate, which lives until the suite ends, while
// the servers belong to single tests and go earlier.
class SmtpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Certificate = new TTestCertificate;
        OtherCertificate = new TTestCertificate;
    }
    static void TearDownTestSuite()
    {
        delete Certificate;
        delete OtherCertificate;
    }

    // The caller owns the server and can end it early with reset, which the unreachable-server
    // test does.
    std::unique_ptr<TSmtpTestServer> StartServer(TSmtpServerOptions options = {})
    {
        // Replaces a certificate set in the options, so every server of this fixture presents the
        // same one.
        options.Certificate = Certificate;
        return std::make_unique<TSmtpTestServer>(options);
    }

    static TSmtpSettings SettingsFor(const TSmtpTestServer& server)
    {
        TSmtpSettings s;
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = server.Port();
        // The server's own certificate serves as the trusted CA. A test of an untrusted server
        // swaps in the other file.
        s.CaFile = Certificate->CertFile();
        s.ConnectTimeoutMs = 5000;
        s.ReadTimeoutMs = 5000;
        // Fixed, so that tests can compare the EHLO line whatever this computer is called.
        s.HeloName = QStringLiteral("client.test");
        return s;
    }

    // The recipient is taken as it is, so tests can pass one the server refuses or a malformed
    // one.
    static TMailMessage SimpleMessage(const QString& to = QStringLiteral("customer@test.local"))
    {
        TMailMessage m;
        m.From = {QStringLiteral("invoices@firma.ee"), QStringLiteral("Firma OÜ")};
        m.To = {{to, {}}};
        m.Subject = QStringLiteral("Invoice 15");
        m.Body = QStringLiteral("Hello");
        return m;
    }

    static inline TTestCertificate* Certificate = nullptr;
    static inline TTestCertificate* OtherCertificate = nullptr;
};

// Binary data that suffers from any text handling: 5000 bytes run through all 256 values about 19
// times, with NUL, CR and LF among them. The end adds a line holding only a dot, which closes the
// data in SMTP, and one with two dots.
QByteArray FakePdf()
{
    QByteArray pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    for (int i = 0; i < 5000; ++i)
        pdf += char(i % 256);
    return pdf + "\n.\r\n..\r\n%%EOF\n";
}

} // namespace

TEST_F(SmtpTest, PlainSendDeliversMimeMessageByteForByte)
{
    auto server = StartServer();
    TSmtpClient client(SettingsFor(*server));
    TMailMessage m = SimpleMessage();
    m.Cc = {{QStringLiteral("copy@test.local"), {}}};
    m.Bcc = {{QStringLiteral("hidden@test.local"), {}}};
    m.Subject = QStringLiteral("Arve nr 15 – Õismäe tee ÄÖÜ");
    m.Body = QStringLiteral("Tere!\n.rida punktiga\nLõpp");
    m.Attachments << TMailAttachment::FromMemory(QStringLiteral("Arve 15.pdf"), FakePdf());
    m.ExtraHeaders = {{QStringLiteral("X-Mailer"), QStringLiteral("Zolbek (2014.088)")}};

    const TSmtpResult r = client.Send(m);
    ASSERT_TRUE(r.Ok) << r.ErrorText.toStdString();
    EXPECT_EQ(r.ReplyCode, 250);
    // Send opened the connection itself, so it also closes it. After an explicit Connect it stays
    // open, as KeptConnectionSendsSeveralMessages checks.
    EXPECT_FALSE(client.Connected());

    const QStringList commands = server->Commands();
    EXPECT_EQ(commands.first(), QStringLiteral("EHLO client.test"));
    EXPECT_TRUE(commands.contains(QStringLiteral("MAIL FROM:<invoices@firma.ee>")));
    // Each recipient needs its own RCPT TO, the hidden one too. It shows up only in these
    // commands; the delivered headers must have no Bcc.
    for (const char* rcpt : {"customer", "copy", "hidden"})
        EXPECT_TRUE(commands.contains(QStringLiteral("RCPT TO:<%1@test.local>").arg(QLatin1String(rcpt))));
    EXPECT_EQ(commands.last(), QStringLiteral("QUIT"));

    // Has to hold before first() is called, which needs a non-empty list.
    ASSERT_EQ(server->Messages().size(), 1);
    const TMimePart mail = ParseMime(server->Messages().first());
    EXPECT_EQ(DecodeEncodedWords(mail.Headers.value("subject")), m.Subject);
    EXPECT_FALSE(mail.Headers.contains("bcc"));
    EXPECT_EQ(mail.Headers.value("x-mailer"), QByteArray("Zolbek (2014.088)"));
    ASSERT_EQ(mail.Parts.size(), 2);
    // The line starting with a dot arrives with exactly one dot, so what SMTP adds to such lines
    // in transit has been taken off again.
    EXPECT_EQ(QString::fromUtf8(mail.Parts[0].Body), QStringLiteral("Tere!\r\n.rida punktiga\r\nLõpp\r\n"));
    const TMimePart& pdf = mail.Parts[1];
    EXPECT_TRUE(pdf.Headers.value("content-type").startsWith("application/pdf;"));
    // An ASCII name goes into the plain filename parameter, so Param is enough to read it.
    EXPECT_EQ(pdf.Param("content-disposition", "filename"), QByteArray("Arve 15.pdf"));
    EXPECT_EQ(pdf.Body, FakePdf());
}

TEST_F(SmtpTest, TlsModes)
{
    struct Case {
        const char* name;
        TSmtpTlsMode mode;
        bool serverImplicit;
        bool serverOffersStartTls;
        bool ok;
        bool encrypted;
    };
    // In the last case the client must give up instead of going on unencrypted, unlike the third,
    // where the mode allows that. The last column is not looked at when ok is false.
    const Case cases[] = {
        {"STARTTLS required", TSmtpTlsMode::StartTlsRequired, false, true, true, true},
        {"STARTTLS if offered, offered", TSmtpTlsMode::StartTlsIfOffered, false, true, true, true},
        {"STARTTLS if offered, not offered", TSmtpTlsMode::StartTlsIfOffered, false, false, true, false},
        {"implicit TLS", TSmtpTlsMode::Implicit, true, false, true, true},
        {"implicit TLS by host name", TSmtpTlsMode::Implicit, true, false, true, true},
        {"STARTTLS required, not offered", TSmtpTlsMode::StartTlsRequired, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSmtpServerOptions options;
        options.ImplicitTls = c.serverImplicit;
        options.OfferStartTls = c.serverOffersStartTls;
        auto server = StartServer(options);
        TSmtpSettings settings = SettingsFor(*server);
        settings.TlsMode = c.mode;
        // The case is picked by the end of its name, so renaming it would silently drop the host
        // name check.
        if (QByteArray(c.name).endsWith("host name"))
            settings.Host = QStringLiteral("localhost"); // checked against the certificate's DNS name
        TSmtpClient client(settings);
        const TSmtpResult r = client.Send(SimpleMessage());
        EXPECT_EQ(r.Ok, c.ok) << r.ErrorText.toStdString();
        // Message data may reach the server only in the cases that are meant to succeed.
        EXPECT_EQ(server->DataSeen(), c.ok);
        if (c.ok)
            EXPECT_EQ(server->TlsAtMailFrom(), c.encrypted);
        else
            EXPECT_EQ(r.FailedStep, TSmtpStep::StartTls);
    }
}

TEST_F(SmtpTest, AuthenticatesWithoutLoggingThePassword)
{
    struct Case {
        const char* name;
        TSmtpAuthMode mode;
        QStringList offered;
        const char* password;
        bool ok;
        const char* command; // the AUTH command the server must have seen
    };
    // The offered list is what the server announces. With both mechanisms on offer the automatic
    // mode takes PLAIN although LOGIN is listed first.
    const Case cases[] = {
        {"LOGIN", TSmtpAuthMode::Login, {"LOGIN"}, "secret", true, "AUTH LOGIN"},
        {"PLAIN", TSmtpAuthMode::Plain, {"PLAIN"}, "secret", true, "AUTH PLAIN"},
        {"automatic prefers PLAIN",
         TSmtpAuthMode::Automatic,
         {"LOGIN", "PLAIN"},
         "secret",
         true,
         "AUTH PLAIN"},
        {"automatic falls back to LOGIN", TSmtpAuthMode::Automatic, {"LOGIN"}, "secret", true, "AUTH LOGIN"},
        {"wrong password", TSmtpAuthMode::Login, {"LOGIN"}, "wrong", false, "AUTH LOGIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSmtpServerOptions options;
        options.OfferStartTls = true;
        options.AuthMechanisms = c.offered;
        auto server = StartServer(options);
        TSmtpSettings settings = SettingsFor(*server);
        settings.TlsMode = TSmtpTlsMode::StartTlsRequired;
        settings.AuthMode = c.mode;
        settings.User = QStringLiteral("user");
        settings.Password = QString::fromLatin1(c.password);
        TSmtpClient client(settings);
        const TSmtpResult r = client.Send(SimpleMessage());

        EXPECT_EQ(r.Ok, c.ok) << r.ErrorText.toStdString();
        EXPECT_EQ(server->LoggedIn(), c.ok);
        // Exactly one attempt is expected, also with the wrong password: the client neither
        // repeats the command nor turns to another mechanism.
        EXPECT_TRUE(server->Commands().filter(QLatin1String(c.command)).size() == 1);
        if (!c.ok) {
            EXPECT_EQ(r.FailedStep, TSmtpStep::Auth);
            EXPECT_EQ(r.ReplyCode, 535);
            // After a failed login the client must not go on to the envelope.
            EXPECT_FALSE(server->Commands().filter(QStringLiteral("MAIL FROM")).size());
        }
        const QString log = client.SessionLog().join(QLatin1Char('\n'));
        // Shows that the log holds the server's replies, so the checks below cannot pass merely
        // because the log is empty.
        EXPECT_TRUE(log.contains(QStringLiteral("S: 250")));
        EXPECT_FALSE(log.contains(QLatin1String(c.password)));
        // LOGIN sends the password alone in base64, PLAIN sends NUL, user, NUL and password as one
        // base64 text. The log must hold neither form. The length 6 is given because the literal
        // starts with a NUL, where a plain conversion would stop.
        EXPECT_FALSE(log.contains(QString::fromLatin1(QByteArray(c.password).toBase64())));
        EXPECT_FALSE(
            log.contains(QString::fromLatin1(QByteArray("\0user\0", 6).append(c.password).toBase64())));
    }
}

TEST_F(SmtpTest, RefusedRecipientReportsTheServersReply)
{
    auto server = StartServer();
    TSmtpClient client(SettingsFor(*server));
    // The test server answers this recipient with 550. The code and text have to reach the caller
    // unchanged, and DATA must not follow.
    const TSmtpResult r = client.Send(SimpleMessage(QStringLiteral("refused@test.local")));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.FailedStep, TSmtpStep::RcptTo);
    EXPECT_EQ(r.ReplyCode, 550);
    EXPECT_TRUE(r.ReplyLines.join(QString()).contains(QStringLiteral("Recipient address rejected")));
    EXPECT_FALSE(server->DataSeen());
}

TEST_F(SmtpTest, ProbeStopsBeforeData)
{
    auto server = StartServer();
    TSmtpClient client(SettingsFor(*server));
    TSmtpResult r = client.Probe(QStringLiteral("probe@firma.ee"), QStringLiteral("customer@test.local"));
    EXPECT_TRUE(r.Ok) << r.ErrorText.toStdString();
    EXPECT_EQ(r.ReplyCode, 250);
    // mid(1) drops the EHLO line. RSET discards the envelope after the accepted recipient, so the
    // probe leaves no message behind.
    EXPECT_EQ(server->Commands().mid(1),
              QStringList({"MAIL FROM:<probe@firma.ee>", "RCPT TO:<customer@test.local>", "RSET", "QUIT"}));

    // The first probe has already sent QUIT, so this one runs on a new connection of the same
    // client.
    r = client.Probe(QStringLiteral("probe@firma.ee"), QStringLiteral("refused@test.local"));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.FailedStep, TSmtpStep::RcptTo);
    EXPECT_EQ(r.ReplyCode, 550);
    EXPECT_FALSE(server->DataSeen());
}

TEST_F(SmtpTest, UntrustedCertificateIsRefusedUnlessTheCallTrustsTheServer)
{
    // Exactly one of the two server options is on in each round, matching the client's mode.
    for (TSmtpTlsMode mode : {TSmtpTlsMode::StartTlsRequired, TSmtpTlsMode::Implicit}) {
        TSmtpServerOptions options;
        options.OfferStartTls = mode == TSmtpTlsMode::StartTlsRequired;
        options.ImplicitTls = mode == TSmtpTlsMode::Implicit;
        auto server = StartServer(options);
        TSmtpSettings settings = SettingsFor(*server);
        settings.TlsMode = mode;
        // The server presents the first certificate, so trusting only the other one makes
        // verification fail.
        settings.CaFile = OtherCertificate->CertFile();
        TSmtpClient client(settings);

        TSmtpResult r = client.Send(SimpleMessage());
        EXPECT_FALSE(r.Ok);
        // Tls stands for a failed handshake or trust check. A server that does not offer STARTTLS
        // is reported as StartTls instead, as in TlsModes.
        EXPECT_EQ(r.FailedStep, TSmtpStep::Tls);
        EXPECT_TRUE(r.ErrorText.contains(QStringLiteral("not trusted"))) << r.ErrorText.toStdString();
        EXPECT_FALSE(server->Commands().filter(QStringLiteral("MAIL")).size());

        // Same client and settings as before, so only the second argument makes the difference.
        // The connection must still be encrypted, which the last check confirms.
        r = client.Send(SimpleMessage(), true);
        EXPECT_TRUE(r.Ok) << r.ErrorText.toStdString();
        EXPECT_TRUE(server->TlsAtMailFrom());
    }
}

TEST_F(SmtpTest, PlainTextBehindTheStartTlsGoAheadIsRefused)
{
    TSmtpServerOptions options;
    options.OfferStartTls = true;
    options.InjectAfterStartTls = true;
    auto server = StartServer(options);
    TSmtpSettings settings = SettingsFor(*server);
    // Even the mode that accepts an unencrypted server has to fail here. Text sent before the
    // handshake would otherwise be taken for replies from inside the encrypted session.
    settings.TlsMode = TSmtpTlsMode::StartTlsIfOffered;
    TSmtpClient client(settings);
    const TSmtpResult r = client.Send(SimpleMessage());
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.FailedStep, TSmtpStep::Tls);
    EXPECT_FALSE(server->DataSeen());
}

TEST_F(SmtpTest, KeptConnectionSendsSeveralMessages)
{
    auto server = StartServer();
    TSmtpClient client(SettingsFor(*server));
    // An explicit Connect makes the following Send calls share one connection.
    ASSERT_TRUE(client.Connect().Ok);
    EXPECT_EQ(client.LastReply().Code, 250);
    EXPECT_TRUE(client.Send(SimpleMessage()).Ok);
    // A refused recipient must leave the session usable: the next Send succeeds on the same
    // connection.
    EXPECT_FALSE(client.Send(SimpleMessage(QStringLiteral("refused@test.local"))).Ok);
    EXPECT_EQ(client.LastReply().Code, 550);
    EXPECT_TRUE(client.Send(SimpleMessage()).Ok);
    EXPECT_TRUE(client.Connected());
    client.Disconnect();
    // Three sends with one refused leave two messages. The single EHLO shows that the client never
    // reconnected in between.
    EXPECT_EQ(server->Messages().size(), 2);
    EXPECT_EQ(server->Commands().filter(QStringLiteral("EHLO")).size(), 1);
}

TEST_F(SmtpTest, BadAddressesAndUnreachableServersFailClearly)
{
    auto server = StartServer();
    TSmtpClient client(SettingsFor(*server));
    // The address contains a line end and a second RCPT TO. It is refused before anything is sent,
    // so the server has not even seen EHLO.
    TSmtpResult r = client.Send(SimpleMessage(QStringLiteral("a@b.ee>\r\nRCPT TO:<evil@x.ee")));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.FailedStep, TSmtpStep::RcptTo);
    EXPECT_TRUE(server->Commands().isEmpty());

    // Taken while the server still exists, since SettingsFor asks it for the port.
    TSmtpSettings settings = SettingsFor(*server);
    server.reset(); // nothing listens on that port any more
    client.Settings() = settings;
    r = client.Send(SimpleMessage());
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.FailedStep, TSmtpStep::Connect);
    // A closed port on the local address refuses at once, so the error is this one and not a
    // timeout.
    EXPECT_EQ(r.SocketError, ECONNREFUSED);
}

TEST(SmtpGreeting, FullyQualifiedNameElseAnAddressLiteral)
{
    struct Case {
        QStringList names;
        const char* address;
        const char* expected;
    };
    // The first fully qualified name in the list wins, with its case kept; otherwise the address
    // goes into brackets. IPv6 gets its prefix, except that an IPv4 address mapped into IPv6 is
    // written as plain IPv4. The row of bad names covers an underscore, a leading hyphen, an empty
    // label, a trailing dot, a bare IPv4 address and a non-ASCII letter.
    const Case cases[] = {
        {{"desk.firma.ee"}, "10.0.0.7", "desk.firma.ee"},
        {{"desk", "desk.firma.ee"}, "10.0.0.7", "desk.firma.ee"}, // the resolver's canonical name
        {{"desk"}, "10.0.0.7", "[10.0.0.7]"},
        {{}, "10.0.0.7", "[10.0.0.7]"},
        {{"desk"}, "2001:db8::7", "[IPv6:2001:db8::7]"},
        {{"desk"}, "::ffff:192.0.2.7", "[192.0.2.7]"},
        {{"desk_1.firma.ee", "-x.ee", "a..ee", "ee.", "10.0.0.1", "põld.ee"}, "10.0.0.7", "[10.0.0.7]"},
        {{"Desk-1.Firma-2.EE"}, "10.0.0.7", "Desk-1.Firma-2.EE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmtpGreetingName(c.names, QString::fromLatin1(c.address)), QString::fromLatin1(c.expected))
            << c.names.join(',').toStdString();
}

TEST_F(SmtpTest, DefaultGreetingIsAFullyQualifiedNameOrAnAddressLiteral)
{
    auto server = StartServer();
    TSmtpSettings settings = SettingsFor(*server);
    // With no name set, the client has to work out its greeting itself.
    settings.HeloName.clear();
    TSmtpClient client(settings);
    ASSERT_TRUE(client.Send(SimpleMessage()).Ok);
    // value(0) gives an empty string when no command arrived, so the next check fails with a
    // message instead of reading past the list.
    const QString hello = server->Commands().value(0);
    ASSERT_TRUE(hello.startsWith(QStringLiteral("EHLO "))) << hello.toStdString();
    // Drops "EHLO " to leave the bare name. Passing that through SmtpGreetingName with no address
    // gives it back unchanged only if it counts as fully qualified.
    const QString name = hello.mid(5);
    // This computer may or may not have a domain; the connection to 127.0.0.1 gives the literal.
    EXPECT_TRUE(name == QStringLiteral("[127.0.0.1]") || SmtpGreetingName({name}, {}) == name)
        << name.toStdString();
}
