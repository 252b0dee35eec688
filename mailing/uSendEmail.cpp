/*
 * Prepares one invoice e-mail, sends it and judges the result. SmtpSettingsOfServer and
 * BuildOneEmail supply what SendOneEmail needs, and its outcome comes down to one number that
 * DecideAfterSend and SendResultHint work from. That number is either an SMTP reply code or a
 * Windows socket error number, so a code added to SmtpFailureCode has to be known to the functions
 * that read it. After a server failure SendScanServers gives the servers to try, StoreServerScore
 * keeps a server's score, and StampEmailSent records the sending on the invoice.
 */
#include "mailing/uSendEmail.h"

#include "app/uMainHelpers.h"
#include "documents/sales/uInvoiceMailing.h"
#include "documents/sales/uInvoicePrint.h"
#include "platform/db/uDatabase.h"
#include "platform/net/uMailMessage.h"
#include "platform/net/uSmtp.h"
#include "platform/rtl/uExceptions.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>

TSendQuestion SendEmailQuestion(TDateTime docDate, TDateTime sentDate, TDateTime today)
{
    // The date goes first: an invoice that was already sent and also has a doubtful date raises
    // only the date question.
    if (InvoiceDateNeedsQuestion(docDate, today))
        return TSendQuestion::Date;
    return sentDate > 0 ? TSendQuestion::AlreadySent : TSendQuestion::None;
}

QString SendEmailLogLine(const QString& text, const QDateTime& at)
{
    if (text.isEmpty())
        return {};
    QString line = text;
    // Keeps one entry on one line. Each character is replaced singly, so a CR LF pair leaves two
    // blanks.
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QLatin1Char('[') + at.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QStringLiteral("] ") +
           line;
}

QString EmailBodyText(const QString& text)
{
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r') &&
            c != QLatin1Char('\n'))
            return text;
    // Reached for an empty text or one of blanks, tabs and line breaks only; any other text is
    // returned unchanged, with its leading blanks.
    return QStringLiteral("-");
}

TSmtpSettings SmtpSettingsOfServer(const TSmtpServerRow& row, const QString& privateFolder)
{
    TSmtpSettings s;
    s.Host = row.Address.trimmed();
    // Clamped before the cast, which would otherwise wrap: 70000 would become port 4464.
    s.Port = quint16(std::clamp(row.Port, 0, 65535));
    // The TLS mode is the server's whether or not it asks for a login: a server without a login
    // still gets its mail encrypted when it is set so.
    s.TlsMode = row.Security == 1   ? TSmtpTlsMode::StartTlsRequired
                : row.Security == 2 ? TSmtpTlsMode::StartTlsIfOffered
                : row.Security == 3 ? TSmtpTlsMode::Implicit
                                    : TSmtpTlsMode::None;
    // Without a login the user name and password of the row are left out, even when it still holds
    // them.
    if (row.NeedsAuth >= 1) {
        s.AuthMode = TSmtpAuthMode::Automatic;
        s.User = row.Username;
        s.Password =
            row.Passwd.isEmpty() ? QString() : CryptText(QStringLiteral("D"), row.Passwd, privateFolder);
    }
    return s;
}

QStringList EmailInfoBlock(const TEmailInfo& info)
{
    const auto yesNo = [](bool on) { return on ? QStringLiteral("YES") : QStringLiteral("NO"); };
    QStringList lines{QStringLiteral("--- e-mail information ---"),
                      QStringLiteral("Recipients: ") + info.To.join(QStringLiteral(", ")),
                      QStringLiteral("CC: "),
                      QStringLiteral("From address: ") + info.SenderAddress,
                      QStringLiteral("From name: ") + info.SenderName,
                      QStringLiteral("Attached file name: ") + info.AttachmentName,
                      QStringLiteral("Attached file size: %1 bytes (%2 Kb)")
                          .arg(info.AttachmentSize)
                          .arg(info.AttachmentSize / 1024),
                      QStringLiteral("SMTP server: ") + info.Host,
                      QStringLiteral("SMTP port: ") + QString::number(info.Port)};
    if (!info.NeedsAuth) {
        lines << QStringLiteral("SMTP auth: NO");
    } else {
        // The log tells only whether a user name and a password are present, never their text.
        lines << QStringLiteral("SMTP auth required: YES")
              << QStringLiteral("SMTP auth username present: ") + yesNo(info.HasUser)
              << QStringLiteral("SMTP password present: ") + yesNo(info.HasPassword);
    }
    // The security line stands for every server, as the mode applies with or without a login.
    static const char* const security[] = {"NONE", "TLS", "TLS if available", "SSL"};
    // The range test guards the array index. The order of the names must match the Security values
    // as SmtpSettingsOfServer maps them: 1 required TLS, 2 TLS if offered, 3 implicit.
    if (info.Security >= 0 && info.Security <= 3)
        lines << QStringLiteral("SMTP security: ") + QLatin1String(security[info.Security]);
    lines << QStringLiteral("--- eof e-mail information ---") << QString();
    return lines;
}

namespace {

QList<TMailAddress> SendEmailAddresses(const QString& text, const char* field)
{
    // Tested on the raw text before parsing, because a line break inside an address would split
    // the mail header it is written to.
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')))
        throw EInOutError(QStringLiteral("The %1 address holds a line break").arg(QLatin1String(field)));
    const QList<TMailAddress> list = ParseAddressList(text);
    for (const TMailAddress& a : list)
        if (!IsValidMailAddress(a.Address))
            throw EInOutError(
                QStringLiteral("\"%1\" is no valid %2 address").arg(a.Address, QLatin1String(field)));
    return list;
}

} // namespace

TMailMessage BuildOneEmail(const TOneEmail& mail)
{
    TMailMessage m;
    const QList<TMailAddress> from = SendEmailAddresses(mail.SenderAddress, "sender");
    // Two sender addresses are refused just like none, since only the first would be used.
    if (from.size() != 1)
        throw EInOutError(QStringLiteral("The sender address is missing"));
    m.From = {from.front().Address, mail.SenderName};
    m.To = SendEmailAddresses(mail.To, "recipient");
    if (m.To.isEmpty())
        throw EInOutError(QStringLiteral("The recipient address is missing"));
    // Copies go out as Bcc, so the recipient does not see them. Unlike the sender and the
    // recipient, this list may be empty.
    m.Bcc = SendEmailAddresses(mail.Bcc, "copy");
    m.Subject = mail.Subject;
    m.Body = EmailBodyText(mail.Body);
    m.ExtraHeaders << qMakePair(QStringLiteral("X-Mailer"),
                                QStringLiteral("Vrenk Zolbek (%1)").arg(mail.Version));
    if (!mail.AttachmentName.isEmpty())
        m.Attachments << TMailAttachment::FromMemory(mail.AttachmentName, mail.Pdf);
    // An attachment that cannot be read stops the mail: an empty part would go unnoticed.
    for (const QString& path : mail.FilePaths)
        m.Attachments << TMailAttachment::FromFile(path, QFileInfo(path).fileName());
    return m;
}

int SmtpFailureCode(const TSmtpResult& result)
{
    // A socket error outranks a reply: a server that answered 220 and then timed out gives 10060,
    // not 220.
    if (result.ReplyCode != 0 && result.SocketError == 0)
        return result.ReplyCode;
    // Turned into the Windows numbers that IsServerFailureCode and SendResultHint list. Left
    // alone, a refused connection would keep the platform's own errno and match neither. Errors
    // without a translation pass through as they are.
    switch (result.SocketError) {
    case 0:
        return 0;
    case ECONNREFUSED:
        return 10061;
    case ETIMEDOUT:
        return 10060;
    case EHOSTUNREACH:
    case ENETUNREACH:
        return 11001;
    case ENOTSOCK:
    case EBADF:
        return 10038;
    default:
        return result.SocketError;
    }
}

TSendOutcome SendOneEmail(const TSmtpSettings& settings, const TMailMessage& message)
{
    TSendOutcome outcome;
    TSmtpClient client(settings);
    const TSmtpResult result = client.Send(message);
    // Collected before the result is looked at, so that a failed sending keeps its session log
    // too.
    for (const QString& line : client.SessionLog())
        outcome.Log << line;
    if (!result.Ok) {
        outcome.Log << result.ErrorText;
        outcome.Code = SmtpFailureCode(result);
        return outcome;
    }
    // Taken only when the last reply says so.
    outcome.Code = client.LastReply().Code != 0 ? client.LastReply().Code : result.ReplyCode;
    // Success needs exactly 250. A sending the client reports as good but with another last code
    // still counts as failed here.
    outcome.Ok = outcome.Code == 250;
    return outcome;
}

bool IsServerFailureCode(int code)
{
    // Login failures such as 530 and 535 are not in this list, so they start no scan of other
    // servers.
    switch (code) {
    case 450:
    case 504:
    case 550:
    case 554:
    case 10038:
    case 10060:
    case 10061:
    case 11001:
        return true;
    default:
        return false;
    }
}

int ClampScore(int score)
{
    return std::clamp(score, 0, 10);
}

// Only computes; storing the new score is up to the caller. A success moves the score up by one
// and a failure down by one, within 0 to 10. With mode 10 and score 5, code 10061 gives Scan and
// score 4, while code 535 gives Kind 3 and score 4. In any other mode a failure gives Kind 2.
TSendDecision DecideAfterSend(int mode, bool ok, int code, int score)
{
    TSendDecision d;
    if (ok) {
        d.Kind = 1;
        d.Score = ClampScore(score + 1);
        return d;
    }
    d.Score = ClampScore(score - 1);
    if (mode == 10 && IsServerFailureCode(code))
        d.Scan = true;
    else
        d.Kind = mode == 10 ? 3 : 2;
    return d;
}

QString SendResultHint(int code)
{
    // Covers more codes than IsServerFailureCode: 451, 530 and 535 have a hint although they start
    // no scan.
    switch (code) {
    case 1:
    case 2:
    case 530:
        return QStringLiteral("Please check outgoing server settings.");
    case 450:
    case 550:
        return QStringLiteral("Please check the recipient and sender address.");
    case 451:
        return QStringLiteral("Connection closed by the server.");
    case 504:
    case 554:
        return QStringLiteral("Relaying denied using selected server.");
    case 535:
        return QStringLiteral("Please check your username and password.");
    case 10013:
        return QStringLiteral("Problem might be caused by firewall or antivirus software.");
    case 10038:
    case 10060:
    case 10061:
    case 11001:
        return QStringLiteral("Cannot connect to the server.");
    default:
        return {};
    }
}

std::vector<TSmtpServerRow> SendScanServers(const std::vector<TSmtpServerRow>& rows, int excludedId)
{
    std::vector<TSmtpServerRow> servers;
    for (const TSmtpServerRow& row : rows) {
        if (excludedId != 0 && row.AutoID == excludedId)
            continue;
        // The rows are copied, so clearing Param1 below does not touch the caller's scores.
        servers.push_back(row);
        // The first scan goes by Priority alone: scores decide only after a failure.
        if (excludedId == 0)
            servers.back().Param1 = 0;
    }
    return SmtpScanOrder(servers);
}

// `rows` must be the complete list, because the whole of it is written to the file. The result of
// SendScanServers will not do: it may lack a server and have its scores cleared.
bool StoreServerScore(const QString& listPath, std::vector<TSmtpServerRow>& rows, int autoId, int score)
{
    for (TSmtpServerRow& row : rows) {
        if (row.AutoID != autoId)
            continue;
        const int clamped = ClampScore(score);
        // Saves a write when nothing changes, for instance when a server already at 10 succeeds
        // again. False therefore means "not written", for an unknown id as well.
        if (row.Param1 == clamped)
            return false;
        row.Param1 = clamped;
        WriteSmtpServerList(listPath, rows);
        return true;
    }
    return false;
}

void StampEmailSent(TDatabase& db, int invoiceId, const QDateTime& at)
{
    TTransaction unit(db);
    db.ClaimWrites(QStringLiteral("INVOICES"));
    // Only the stamp: the rest of the row is another workstation's to change meanwhile.
    const int changed = db.Execute(QStringLiteral("UPDATE INVOICES SET EMAIL_SENT_DATE = ? WHERE ID = ?"),
                                   {DateTimeToIsoText(QDateTimeToDateTime(at)), invoiceId});
    // No row changes when the invoice has been deleted meanwhile. The throw leaves before Commit,
    // so the caller learns that no stamp was stored.
    if (changed != 1)
        throw EDatabaseError(QStringLiteral("The invoice %1 is no longer stored").arg(invoiceId));
    unit.Commit();
}
