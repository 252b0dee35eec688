/*
 * Checks the parts of a mail job that work on plain values and small files: the settings text, the
 * delay and language file, the attachment type, the transport, the body and the message id. Most
 * tests run a table of inputs through one function and print the input when a case fails. The
 * tests share no state, and those that need files write them to a temporary folder of their own.
 */
#include "mailer/uYrvaJob.h"
#include "mailer/uYrvaSend.h"
#include "platform/net/uMailMessage.h"
#include "platform/rtl/uRtfText.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(YrvaJob, SettingsTextIsReadCaseBlindWithItsDefaults)
{
    // Section and key names are in mixed case on purpose, since the lookup must ignore case.
    // SECURITY is left out, so its field must come back as 0.
    const TConfigData c =
        ReadConfigData(QStringLiteral("[smtp]\r\naddress=mail.firma.ee\r\nPort=x25\r\n"
                                      "NEEDSAUTH=1\r\n[Email]\r\nSenderAddress=a@b.ee\r\n"
                                      "[ZOLBEK]\r\nVERSION=2014.88\r\nAPPLICATIONWHANDLE=77\r\n"));
    EXPECT_EQ(c.Address, QStringLiteral("mail.firma.ee"));
    EXPECT_EQ(c.Port, 25) << "a port that is not a whole number";
    EXPECT_EQ(c.NeedsAuth, 1);
    EXPECT_EQ(c.Security, 0);
    EXPECT_EQ(c.SenderAddress, QStringLiteral("a@b.ee"));
    EXPECT_EQ(c.Version, QStringLiteral("2014.88"));
    EXPECT_EQ(c.ApplicationHandle, 77);
    // A text with no settings at all must still give port 25 and not 0.
    EXPECT_EQ(ReadConfigData(QString()).Port, 25);
}

TEST(YrvaJob, DelayIsClampedToOneToHundredEightySeconds)
{
    // "0" and "-5" are numbers and are clamped to 1, while "ten", "" and "9.5" are not whole
    // numbers and give the default of 10.
    const std::pair<const char*, int> cases[] = {{"0", 1},     {"-5", 1},    {"1", 1},     {"10", 10},
                                                 {"180", 180}, {"181", 180}, {"500", 180}, {"ten", 10},
                                                 {"", 10},     {"9.5", 10}};
    for (const auto& [text, delay] : cases)
        EXPECT_EQ(DelayOfText(QLatin1String(text)), delay) << text;
    EXPECT_EQ(TYrvaTexts().Delay(), 10) << "no language file";
    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("yrva.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[LANG]\r\nDELAY=500\r\nBTN_CLOSE=Sulge\r\nLBL_FINISHED=\r\n");
    // Closing writes the buffered text to disk; before that, TYrvaTexts, which opens the file by
    // name, could find it empty.
    ini.close();
    const TYrvaTexts texts(ini.fileName());
    EXPECT_EQ(texts.Delay(), 180);
    EXPECT_EQ(texts.GetLangText(QStringLiteral("BTN_CLOSE"), QStringLiteral("Close")),
              QStringLiteral("Sulge"));
    EXPECT_EQ(texts.GetLangText(QStringLiteral("LBL_FINISHED"), QStringLiteral("Finished")),
              QStringLiteral("Finished"))
        << "an empty value gives the default";
    // Status 5 has no text in this file and falls back to the built-in one; 6 has no name and
    // gives "Unknown".
    EXPECT_EQ(texts.StatusText(6), QStringLiteral("Unknown"));
    EXPECT_EQ(texts.StatusText(5), QStringLiteral("Aborted"));
}

TEST(YrvaJob, AttachmentTypesFollowTheExtension)
{
    // The extension is matched without regard to case. An extension with no entry and a name with
    // no extension both end at the general binary type.
    const std::pair<const char*, const char*> cases[] = {{"Invoice 7.pdf", "application/pdf"},
                                                         {"scan.Tiff", "image/tiff"},
                                                         {"photo.JPE", "image/jpeg"},
                                                         {"card.vcf", "text/x-vcard"},
                                                         {"rows.csv", "application/octet-stream"},
                                                         {"README", "application/octet-stream"}};
    for (const auto& [name, type] : cases)
        EXPECT_EQ(MimeTypeOfExtension(QLatin1String(name)), QLatin1String(type)) << name;
}

// NEEDSAUTH decides first; with a login only an encrypted connection will do.
TEST(YrvaJob, TransportOfTheJobSettings)
{
    struct TCase {
        int NeedsAuth, Security;
        TSmtpTlsMode Tls;
        TSmtpAuthMode Auth;
    };
    // With NeedsAuth at 0 or below, even Security 3 gives a plain connection. Above 0, 3 gives
    // implicit TLS and the other values, 7 included, give required STARTTLS.
    const TCase cases[] = {{0, 0, TSmtpTlsMode::None, TSmtpAuthMode::None},
                           {0, 3, TSmtpTlsMode::None, TSmtpAuthMode::None},
                           {-1, 1, TSmtpTlsMode::None, TSmtpAuthMode::None},
                           {1, 0, TSmtpTlsMode::StartTlsRequired, TSmtpAuthMode::Login},
                           {1, 1, TSmtpTlsMode::StartTlsRequired, TSmtpAuthMode::Login},
                           {1, 2, TSmtpTlsMode::StartTlsRequired, TSmtpAuthMode::Login},
                           {1, 3, TSmtpTlsMode::Implicit, TSmtpAuthMode::Login},
                           {2, 7, TSmtpTlsMode::StartTlsRequired, TSmtpAuthMode::Login}};
    for (const TCase& c : cases) {
        TConfigData config;
        config.NeedsAuth = c.NeedsAuth;
        config.Security = c.Security;
        config.UserName = QStringLiteral("user");
        // 70000 is above 65535, the highest TCP port, so the settings must come out with port 25.
        config.Port = 70000;
        const TSmtpSettings s = TransportOfConfig(config, QStringLiteral("pw"));
        EXPECT_EQ(s.TlsMode, c.Tls) << c.NeedsAuth << "/" << c.Security;
        EXPECT_EQ(s.AuthMode, c.Auth) << c.NeedsAuth << "/" << c.Security;
        // Without a login the password handed in is dropped, so it does not travel on in the
        // settings.
        EXPECT_EQ(s.Password, c.NeedsAuth > 0 ? QStringLiteral("pw") : QString());
        EXPECT_TRUE(s.VerifyCertificate);
        EXPECT_EQ(s.Port, 25);
    }
}

TEST(YrvaJob, BodyIsTheFootersTextOrADash)
{
    QTemporaryDir dir;
    EXPECT_EQ(YrvaMailBody(dir.path(), QStringLiteral("emailfooter.rtf")), QStringLiteral("-"));
    // A footer of line breaks, blanks and tabs counts as no text, the same as a missing file.
    WriteRtfTextFile(dir.filePath(QStringLiteral("emailfooter.rtf")), QStringLiteral("\n\n \t\n"));
    EXPECT_EQ(YrvaMailBody(dir.path(), QStringLiteral("emailfooter.rtf")), QStringLiteral("-"));
    WriteRtfTextFile(dir.filePath(QStringLiteral("emailfooter.rtf")), QStringLiteral("Tere\nBooks Ltd"));
    EXPECT_TRUE(
        YrvaMailBody(dir.path(), QStringLiteral("emailfooter.rtf")).contains(QStringLiteral("Books Ltd")));
    // The footer with text is still in the folder, so an empty name must not find it.
    EXPECT_EQ(YrvaMailBody(dir.path(), QString()), QStringLiteral("-"));
}

TEST(YrvaJob, MessageIdOfARowIsStableAndSafe)
{
    EXPECT_EQ(YrvaMessageId(QStringLiteral("1412240905070005"), 7, QStringLiteral("a@firma.ee")),
              QStringLiteral("<yrva.1412240905070005.7@firma.ee>"));
    EXPECT_EQ(YrvaMessageId(QStringLiteral("x>y\r\n"), 8, QStringLiteral("no address")),
              QStringLiteral("<yrva.xy.8@zolbek.invalid>"));
    // A lone carriage return is enough for a refusal, and the text names the field so that the log
    // shows which value was wrong.
    EXPECT_TRUE(HeaderValueRefusal(QStringLiteral("subject"), QStringLiteral("a\rb"))
                    .contains(QLatin1String("subject")));
    EXPECT_TRUE(HeaderValueRefusal(QStringLiteral("subject"), QStringLiteral("a b")).isEmpty());
}
