#pragma once
// The mailer's job as Zolbek queues it in the table yrva: the settings row's ini text read into the
// job settings, the pause between mails from "yrva.ini", the list texts, the SMTP transport a job
// asks for and the checks that keep a header from being split.
//
// Status codes of the queue and of the mailer's list: 1 pending (written by Zolbek; a failed send
// leaves it), 2 sent, 3 sending (stored while a mailer holds the row's claim, see uYrvaSend.h), 4
// failed (stored only for an empty attachment), 5 aborted (list only), 999 the settings row.

#include "platform/net/uSmtp.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uIniText.h"

#include <QMap>
#include <QString>

enum TYrvaStatus { ysPending = 1, ysSent = 2, ysSending = 3, ysFailed = 4, ysAborted = 5, ysSettings = 999 };

// The job settings, read once before the sending starts and only read afterwards.
struct TConfigData {
    int SmtpId = 0;
    QString Description;
    QString Address;
    int Port = 25;
    int NeedsAuth = 0;
    int Security = 0;
    QString UserName;
    QString Password; // as stored: CryptText of the installation's key, never in the clear
    QString CompanyName;
    QString SenderAddress;
    QString BodyFileName;
    QString Bcc; // read, not applied: a mail's blind copies come from its row
    int ApplicationHandle = 0;
    QString DataPath;
    QString Version;
    TDateTime CreationTime = 0;
};

// The job settings of the settings row's LOG, with the defaults of missing keys (PORT 25, numbers 0).
TConfigData ReadConfigData(const QString& settingsText);

// The pause between mails in seconds from the text of DELAY: a whole number clamped to 1..180,
// anything else 10.
int DelayOfText(const QString& text);
constexpr int DefaultDelay = 10;

// How old another sender's claim on a row must be before it counts as left by a sender that died
// and is taken over, in seconds, from the text of CLAIMTIMEOUT: by default 15 minutes; never less
// than 5 minutes, so that it stays clearly longer than one SMTP exchange's time-outs (30 s to connect,
// 60 s for each reply), and never more than a day.
int ClaimTimeoutOfText(const QString& text);
constexpr int DefaultClaimTimeout = 900;
constexpr int MinClaimTimeout = 300;
constexpr int MaxClaimTimeout = 86400;

// Language texts of section LANG of "yrva.ini": the built-in default when there is no file, the key
// is missing or its value is empty.
class TYrvaTexts {
public:
    TYrvaTexts() = default;
    // Reads the file; a missing or unreadable file leaves every text at its default.
    explicit TYrvaTexts(const QString& iniPath);
    QString GetLangText(const QString& key, const QString& defaultValue) const;
    // The list's text of a status code ("Unknown" outside 1..5).
    QString StatusText(int status) const;
    int Delay() const { return DelayOfText(GetLangText(QStringLiteral("DELAY"), QStringLiteral("10"))); }
    int ClaimTimeout() const { return ClaimTimeoutOfText(GetLangText(QStringLiteral("CLAIMTIMEOUT"), {})); }

private:
    TLanguageText FTexts;
};

// The SMTP settings of a job. NEEDSAUTH decides first: 0 or less is a plain connection without a
// login, whatever SECURITY says. With a login, SECURITY 3 is TLS from the first byte and every other
// value STARTTLS that the server must offer: a login never goes out over a plain connection (the
// row then fails saying why). Certificates are verified; the time-outs are the caller's.
TSmtpSettings TransportOfConfig(const TConfigData& config, const QString& password);
// The log line that explains a refused plain login, for a failure at the STARTTLS step of a job
// whose SECURITY asked for no encryption or for encryption only if offered.
QString PlainLoginRefusalText();

// Why a header value cannot be sent ("" when it can): a CR or LF would end the header and let the
// rest of the value add headers or commands of its own.
QString HeaderValueRefusal(const QString& caption, const QString& value);

// The message id of a queued mail, "<yrva.<key>.<row>@<sender's domain>>": the key is the row's own
// (made by the run that first claimed it), so every attempt at the row sends the same id and a mail
// sent twice (the mailer died between the server's answer and its record) is known as one.
QString YrvaMessageId(const QString& messageKey, int rowId, const QString& senderAddress);

// The X-Mailer header's value.
QString YrvaMailerHeader(const QString& version);
