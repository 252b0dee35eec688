#pragma once
// One invoice sent by e-mail from the program over SMTP: the questions before sending, the message
// with its attachments, the connection settings of a server of the list, the send with its log, the
// result's kind and hint, the server's success score and whether a failure asks for a server scan,
// and the invoice's sent stamp.
//
// A send succeeds only when the server took the message (its last reply 250). The TLS mode of a
// server applies whether or not it asks for a login, and certificates are checked. Addresses are
// checked before anything is sent: a line break or anything that is no address refuses the mail, as
// does an attachment that cannot be read.

#include "platform/rtl/uDateTime.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

class TDatabase;
struct TMailMessage;
struct TSmtpResult;
struct TSmtpServerRow;
struct TSmtpSettings;

namespace SendEmailText {
inline const char* const DateQuestion = "Invoice date is:";
inline const char* const SentQuestion = "The invoice was already sent at:";
inline const char* const SendAnyway = "Would you like to send it anyway?";
inline const char* const Sent = "E-mail sent successfully.";
inline const char* const NotSent = "An error occured and e-mail was not sent.";
inline const char* const CheckAddresses = "Please check the recipient and sender address";
inline const char* const CheckServerSettings = "and outgoing server settings.";
inline const char* const ScanWait = "Please wait, automatic configuration in progress...";
inline const char* const NoServerRow = "Cannot locate SMTP server by ID (memSMTPServers)";
inline const char* const Aborted = "Sending aborted";
inline const char* const Started = "--- Sending started ---";
inline const char* const FinishedOk = "--- Sending finished OK ---";
inline const char* const ScanStarted = "--- Server scanning thread started ---";
inline const char* const ScanFinished = "--- Server scanning thread finished ---";
inline const char* const ScanNone = "Scan result: NO available SMTP server found";
} // namespace SendEmailText

// The question before sending: the date one when the invoice date lies more than 14 whole days from
// today (either way), else the sent one when the invoice was sent before, else none.
enum class TSendQuestion { None, Date, AlreadySent };
TSendQuestion SendEmailQuestion(TDateTime docDate, TDateTime sentDate, TDateTime today);

// A log line: "[dd.mm.yyyy hh:mm:ss] " + the text with line breaks made blanks; empty for an empty text.
QString SendEmailLogLine(const QString& text, const QDateTime& at);
// The body as sent: "-" for a text of blanks, tabs and line breaks only.
QString EmailBodyText(const QString& text);

// The connection to a server of the list: host and port, the TLS mode by Security (0 none, 1
// STARTTLS required, 2 STARTTLS when offered, 3 implicit) whether or not it logs in, and a login
// (PLAIN, else LOGIN) with the deciphered password when NeedsAuth is 1 or more.
TSmtpSettings SmtpSettingsOfServer(const TSmtpServerRow& row, const QString& privateFolder);

// The information block of the log.
struct TEmailInfo {
    QStringList To;
    QString SenderAddress, SenderName;
    QString AttachmentName;
    qint64 AttachmentSize = 0;
    QString Host;
    int Port = 0;
    bool NeedsAuth = false;
    bool HasUser = false, HasPassword = false;
    int Security = 0;
};
QStringList EmailInfoBlock(const TEmailInfo& info);

// What the window hands over for one mail.
struct TOneEmail {
    QString SenderName, SenderAddress;
    QString To, Bcc; // address lists as typed
    QString Subject, Body;
    QString AttachmentName;
    QByteArray Pdf;
    QStringList FilePaths; // further attachments
    QString Version;       // for the X-Mailer header
};
// The message; raises EInOutError naming what is wrong: no recipient, an address with a line break
// or that is no address, an attachment that cannot be read.
TMailMessage BuildOneEmail(const TOneEmail& mail);

// The code of a failure as the hints know it: the server's reply code, else the network error as the
// numbers of the hint table (refused 10061, timed out 10060, unknown host 11001, no socket 10038),
// else the system's error number, else 0.
int SmtpFailureCode(const TSmtpResult& result);

struct TSendOutcome {
    bool Ok = false; // the message was taken (the last reply 250)
    int Code = 0;    // on a failure: SmtpFailureCode; on success 250
    QStringList Log; // the session's reply lines and the error text
};
// Connects, sends and disconnects. connectTimeoutMs and readTimeoutMs of 0 keep the client's.
TSendOutcome SendOneEmail(const TSmtpSettings& settings, const TMailMessage& message);

// After a send: the result's kind (1 sent, 2 failed with the code's hint, 3 failed, check addresses and
// settings; 0 none yet), whether a scan follows (only after the first attempt, for a server failure),
// and the new score (one up or down, between 0 and 10).
struct TSendDecision {
    int Kind = 0;
    bool Scan = false;
    int Score = 0;
};
bool IsServerFailureCode(int code);
TSendDecision DecideAfterSend(int mode, bool ok, int code, int score);
// The second line of kind 2 by code.
QString SendResultHint(int code);
int ClampScore(int score);

// The servers a scan probes, in order: the first scan by Priority (then the list's order); a scan
// after a failure without the failed server, best score first. Never SPType 2.
std::vector<TSmtpServerRow> SendScanServers(const std::vector<TSmtpServerRow>& rows, int excludedId);
// Stores a server's new score in the list file when it changed; answers whether it wrote.
bool StoreServerScore(const QString& listPath, std::vector<TSmtpServerRow>& rows, int autoId, int score);

// Stamps the invoice as sent: EMAIL_SENT_DATE only, in one transaction under the invoices' claim.
// Raises EDatabaseError when the invoice is no longer stored.
void StampEmailSent(TDatabase& db, int invoiceId, const QDateTime& at);
