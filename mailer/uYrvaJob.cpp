/*
 * Turns the text settings of a queued mail job into typed values and derives from them what a
 * sending run needs. ReadConfigData fills the TConfigData that TransportOfConfig later maps to
 * SMTP settings, while its sender address and version go into YrvaMessageId and YrvaMailerHeader.
 * The yrva.ini values pass through TYrvaTexts to the two clamping parsers. Apart from the texts
 * TYrvaTexts holds, results depend on the arguments alone.
 */
#include "mailer/uYrvaJob.h"

#include "platform/rtl/uConvert.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

TConfigData ReadConfigData(const QString& settingsText)
{
    const TIniText ini(settingsText);
    const QString smtp = QStringLiteral("SMTP"), email = QStringLiteral("EMAIL"),
                  zolbek = QStringLiteral("ZOLBEK");
    TConfigData c;
    c.SmtpId = ini.ReadInteger(smtp, QStringLiteral("ID"), 0);
    c.Description = ini.ReadString(smtp, QStringLiteral("DESC"), {});
    c.Address = ini.ReadString(smtp, QStringLiteral("ADDRESS"), {});
    c.Port = ini.ReadInteger(smtp, QStringLiteral("PORT"), 25);
    c.NeedsAuth = ini.ReadInteger(smtp, QStringLiteral("NEEDSAUTH"), 0);
    c.Security = ini.ReadInteger(smtp, QStringLiteral("SECURITY"), 0);
    c.UserName = ini.ReadString(smtp, QStringLiteral("USERNAME"), {});
    c.Password = ini.ReadString(smtp, QStringLiteral("PASSWD"), {});
    c.CompanyName = ini.ReadString(email, QStringLiteral("COMPANYNAME"), {});
    c.SenderAddress = ini.ReadString(email, QStringLiteral("SENDERADDRESS"), {});
    c.BodyFileName = ini.ReadString(email, QStringLiteral("BODYFILENAME"), {});
    c.Bcc = ini.ReadString(email, QStringLiteral("BCC"), {});
    c.ApplicationHandle = ini.ReadInteger(zolbek, QStringLiteral("APPLICATIONWHANDLE"), 0);
    c.DataPath = ini.ReadString(zolbek, QStringLiteral("DATAPATH"), {});
    c.Version = ini.ReadString(zolbek, QStringLiteral("VERSION"), {});
    // Parsed into a local, so text that is no date leaves CreationTime at 0.
    TDateTime created = 0;
    if (TryStrToDateTime(ini.ReadString(zolbek, QStringLiteral("CREATIONTIME"), {}), created))
        c.CreationTime = created;
    return c;
}

int DelayOfText(const QString& text)
{
    bool ok = false;
    // Parsed as 64 bits so that a number too big for int is still clamped: "5000000000" gives 180
    // and "0" gives 1, while "2.5" or an empty text fails and gives 10.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return DefaultDelay;
    return int(qBound(1LL, value, 180LL));
}

int ClaimTimeoutOfText(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    // ClaimTimeout() passes an empty default, so a missing key ends here with 900; a readable "60"
    // is raised to 300 below.
    if (!ok)
        return DefaultClaimTimeout;
    return int(qBound(qlonglong(MinClaimTimeout), value, qlonglong(MaxClaimTimeout)));
}

TYrvaTexts::TYrvaTexts(const QString& iniPath) : FTexts(iniPath) {}

// Every lookup goes to section LANG, so DELAY and CLAIMTIMEOUT are found there beside the labels.
QString TYrvaTexts::GetLangText(const QString& key, const QString& defaultValue) const
{
    return FTexts.GetLanguageText(QStringLiteral("LANG"), key, defaultValue);
}

QString TYrvaTexts::StatusText(int status) const
{
    switch (status) {
    case ysPending:
        return GetLangText(QStringLiteral("LBL_STATUSPENDING"), QStringLiteral("Pending"));
    case ysSent:
        return GetLangText(QStringLiteral("LBL_STATUSSENT"), QStringLiteral("Sent"));
    case ysSending:
        return GetLangText(QStringLiteral("LBL_STATUSSENDING"), QStringLiteral("Sending..."));
    case ysFailed:
        return GetLangText(QStringLiteral("LBL_STATUSFAILED"), QStringLiteral("Failed"));
    case ysAborted:
        return GetLangText(QStringLiteral("LBL_STATUSABORTED"), QStringLiteral("Aborted"));
    default:
        return QStringLiteral("Unknown");
    }
}

TSmtpSettings TransportOfConfig(const TConfigData& config, const QString& password)
{
    TSmtpSettings s;
    s.Host = config.Address.trimmed();
    // The range is tested before narrowing to 16 bits; otherwise 70000 would wrap to port 4464.
    s.Port = config.Port >= 1 && config.Port <= 65535 ? quint16(config.Port) : quint16(25);
    s.VerifyCertificate = true;
    if (config.NeedsAuth <= 0)
        return s;
    s.User = config.UserName;
    // The caller's decrypted password is used, since config.Password holds the stored encrypted
    // form.
    s.Password = password;
    s.AuthMode = TSmtpAuthMode::Login;
    s.TlsMode = config.Security == 3 ? TSmtpTlsMode::Implicit : TSmtpTlsMode::StartTlsRequired;
    return s;
}

QString PlainLoginRefusalText()
{
    return QStringLiteral("The server offers no encryption (STARTTLS), so the login is not sent over a "
                          "plain connection");
}

QString HeaderValueRefusal(const QString& caption, const QString& value)
{
    // A NUL is refused too, under the same wording; SendRow keeps the first refusal it gets and
    // does not send the mail.
    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')) || value.contains(QChar(0)))
        return QStringLiteral("The %1 holds a line break, so the e-mail is not sent").arg(caption);
    return {};
}

QString YrvaMessageId(const QString& messageKey, int rowId, const QString& senderAddress)
{
    // The sender's domain as the header may carry it: ASCII (an international name in its ACE form),
    // letters, digits, dots and hyphens, as long as a host name may be.
    const QString domain =
        QString::fromLatin1(QUrl::toAce(senderAddress.section(QLatin1Char('@'), -1).trimmed()));
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    // Without an "@", section() returns the whole text, so "example" would pass as a host name if
    // the sign were not tested separately.
    const bool usable =
        senderAddress.contains(QLatin1Char('@')) && domain.size() <= 253 && hostName.match(domain).hasMatch();
    QString key;
    // Only ASCII letters and digits are kept, so the key cannot break the id's syntax or bring a
    // "%" into the arg() chain below.
    for (const QChar ch : messageKey)
        if (ch.isLetterOrNumber() && ch.unicode() < 128)
            key += ch;
    if (key.isEmpty())
        key = QStringLiteral("company");
    return QStringLiteral("<yrva.%1.%2@%3>")
        .arg(key)
        .arg(rowId)
        .arg(usable ? domain : QStringLiteral("zolbek.invalid"));
}

QString YrvaMailerHeader(const QString& version)
{
    return QStringLiteral("Vrenk Zolbek (") + version + QLatin1Char(')');
}
