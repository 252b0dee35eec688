/*
 * Selects the invoices of a period, loads and stores the SMTP servers as JSON, probes those
 * servers, and replaces the mailing queue with a new job. The functions hold no state between
 * calls: the database, the file path and the rows all come from the caller. A server is known by
 * its AutoID, which the ini import numbers, the JSON file keeps, ScanSmtpServers answers and
 * FindSmtpServer looks up. The chosen row travels inside TMailingJob, which QueueInvoiceMails
 * turns into text and stores ahead of the invoice rows.
 */
#include "documents/sales/uInvoiceMailing.h"

#include "app/uData.h"
#include "app/uQueries.h"
#include "app/uReportFiles.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/net/uSmtp.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uIniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>

// ---- The list ----

QString InvoiceMailingListSql(const TInvoiceMailingFilter& filter)
{
    // The outer joins keep an invoice whose customer or currency row is missing; its name, address
    // or code is then NULL. The column names and aliases are the ones ReadInvoiceMailingList looks
    // up, so both must change together.
    QString sql = QStringLiteral(
        "SELECT I.ID, I.DOCDATE, I.BILLNR, C.Company AS Customer, C.Email AS Email, I.TOTALSUM, "
        "U.CODE AS CurrencyCode, I.DEADLINE FROM INVOICES I LEFT OUTER JOIN CONTACTS C ON C.AutoInc = "
        "I.PARTNERID LEFT OUTER JOIN CURRENCIES U ON U.ID = I.CURRENCYID WHERE I.DOCDATE >= :from AND "
        "I.DOCDATE <= :to");
    // An address of blanks is none; a sent invoice carries its date (a missing value is NULL here).
    if (filter.Email)
        sql += QStringLiteral(" AND TRIM(COALESCE(C.Email, '')) <> '' AND I.EMAIL_SENT_DATE IS NULL");
    // Both NULL and 0 count as having no contract.
    if (filter.ContractsOnly)
        sql += QStringLiteral(" AND I.CONTRACTID IS NOT NULL AND I.CONTRACTID > 0");
    // ID comes last so that invoices sharing a date and number still have a fixed order.
    sql += QStringLiteral(" ORDER BY I.DOCDATE DESC, I.BILLNR, I.ID");
    return sql;
}

std::vector<TInvoiceMailingRow> ReadInvoiceMailingList(TDatabase& db, const TInvoiceMailingFilter& filter)
{
    std::vector<TInvoiceMailingRow> rows;
    // The two dates are given in the order in which :from and :to stand in the statement.
    auto q = OpenOwnQuery(db, InvoiceMailingListSql(filter),
                          {TData::DateToSql(filter.From), TData::DateToSql(filter.To)});
    for (q->First(); !q->Eof(); q->Next()) {
        TInvoiceMailingRow row;
        row.Id = q->FieldByName(QStringLiteral("ID"))->AsInteger();
        row.DocDate = q->FieldByName(QStringLiteral("DOCDATE"))->AsDateTime();
        row.BillNr = q->FieldByName(QStringLiteral("BILLNR"))->AsString();
        row.Customer = q->FieldByName(QStringLiteral("Customer"))->AsString();
        // The statement trims only for its test and returns the address as stored, so surrounding
        // blanks are taken off here.
        row.Email = q->FieldByName(QStringLiteral("Email"))->AsString().trimmed();
        row.TotalSum = q->FieldByName(QStringLiteral("TOTALSUM"))->AsFloat();
        row.Currency = q->FieldByName(QStringLiteral("CurrencyCode"))->AsString();
        row.Deadline = q->FieldByName(QStringLiteral("DEADLINE"))->AsDateTime();
        // Selected is not read from the database; each row starts with its default, true.
        rows.push_back(row);
    }
    return rows;
}

// ---- The SMTP server list ----

namespace {

// The key names must match those in InvoiceMailingServerOfJson letter for letter. A key renamed on
// one side only raises no error: the reader would quietly use its default.
QJsonObject InvoiceMailingServerJson(const TSmtpServerRow& row)
{
    return QJsonObject{{QStringLiteral("AutoID"), row.AutoID},
                       {QStringLiteral("ID"), row.ID},
                       {QStringLiteral("Description"), row.Description},
                       {QStringLiteral("Address"), row.Address},
                       {QStringLiteral("Port"), row.Port},
                       {QStringLiteral("Username"), row.Username},
                       {QStringLiteral("Passwd"), row.Passwd},
                       {QStringLiteral("NeedsAuth"), row.NeedsAuth},
                       {QStringLiteral("AuthType"), row.AuthType},
                       {QStringLiteral("Security"), row.Security},
                       {QStringLiteral("SPType"), row.SPType},
                       {QStringLiteral("Priority"), row.Priority},
                       {QStringLiteral("NLA"), row.NLA},
                       {QStringLiteral("Param1"), row.Param1},
                       {QStringLiteral("Param2"), row.Param2},
                       {QStringLiteral("Param3"), row.Param3}};
}

// Tolerates an incomplete entry: a missing key, or one of the wrong type, takes the fallback, so
// an entry without Port gets 25 and one without Priority gets 9999. Texts are cut to the field
// lengths noted at TSmtpServerRow.
TSmtpServerRow InvoiceMailingServerOfJson(const QJsonObject& o)
{
    TSmtpServerRow row;
    const auto i = [&o](const char* key, int fallback) {
        return o.value(QLatin1String(key)).toInt(fallback);
    };
    const auto s = [&o](const char* key, int size) {
        return o.value(QLatin1String(key)).toString().left(size);
    };
    row.AutoID = i("AutoID", 0);
    row.ID = i("ID", 0);
    row.Description = s("Description", 32);
    row.Address = s("Address", 92);
    row.Port = i("Port", 25);
    row.Username = s("Username", 128);
    row.Passwd = s("Passwd", 512);
    row.NeedsAuth = i("NeedsAuth", 0);
    row.AuthType = i("AuthType", 0);
    row.Security = i("Security", 0);
    row.SPType = i("SPType", 0);
    row.Priority = i("Priority", 9999);
    row.NLA = s("NLA", 128);
    // The score is held within 0..10 because SmtpScanOrder ranks by it before anything else: a
    // stored 14 becomes 10 and -3 becomes 0.
    row.Param1 = std::clamp(i("Param1", 0), 0, 10);
    row.Param2 = i("Param2", 0);
    row.Param3 = i("Param3", 0);
    return row;
}

} // namespace

std::vector<TSmtpServerRow> ReadSmtpServerList(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot read the server list %1: %2").arg(path, file.errorString()));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // Broken JSON, a root that is not an object and a missing or non-array "servers" are all
    // refused with the same message. An empty array passes and gives an empty list.
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        !doc.object().value(QStringLiteral("servers")).isArray())
        throw EInOutError(QStringLiteral("The server list %1 is not readable").arg(path));
    std::vector<TSmtpServerRow> rows;
    for (const QJsonValue& value : doc.object().value(QStringLiteral("servers")).toArray())
        rows.push_back(InvoiceMailingServerOfJson(value.toObject()));
    return rows;
}

void WriteSmtpServerList(const QString& path, const std::vector<TSmtpServerRow>& rows)
{
    QJsonArray servers;
    for (const TSmtpServerRow& row : rows)
        servers.append(InvoiceMailingServerJson(row));
    // QSaveFile leaves the existing list untouched until commit() succeeds; leaving by an
    // exception before that discards the new content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(
            QStringLiteral("Cannot write the server list %1: %2").arg(path, file.errorString()));
    // Only its owner reads it: it holds the stored passwords.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The result of the write needs no test here: QSaveFile remembers a write error and commit()
    // then fails.
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("servers"), servers}}).toJson());
    if (!file.commit())
        throw EInOutError(
            QStringLiteral("Cannot write the server list %1: %2").arg(path, file.errorString()));
}

// A missing ini file gives an empty list, whereas ReadSmtpServerList raises an error for a missing
// file.
std::vector<TSmtpServerRow> ReadSmtpServerIni(const QString& iniPath)
{
    std::vector<TSmtpServerRow> rows;
    if (!QFileInfo::exists(iniPath))
        return rows;
    TIniFile ini(iniPath);
    int autoId = 0;
    for (const QString& section : ini.ReadSections()) {
        if (section.toUpper() == QLatin1String("_SETTINGS_"))
            continue;
        TSmtpServerRow row;
        // Counted after the skip, so the settings section uses up no number: sections A,
        // _SETTINGS_, B give A 1 and B 2. Starting at 1 keeps 0 free for "no server" in
        // FindSmtpServer.
        row.AutoID = ++autoId;
        row.ID = ini.ReadInteger(section, QStringLiteral("ID"), 0);
        row.Description = ini.ReadString(section, QStringLiteral("Desc"), {}).left(32);
        row.Address = ini.ReadString(section, QStringLiteral("Address"), {}).left(92);
        row.Port = ini.ReadInteger(section, QStringLiteral("Port"), 25);
        row.NeedsAuth = ini.ReadInteger(section, QStringLiteral("Auth"), 0) == 1 ? 1 : 0;
        row.SPType = ini.ReadInteger(section, QStringLiteral("SPType"), 0);
        row.Security = ini.ReadInteger(section, QStringLiteral("Security"), 0);
        row.Priority = ini.ReadInteger(section, QStringLiteral("Priority"), 9999);
        rows.push_back(row);
    }
    return rows;
}

// The pointer leads into the caller's vector and holds only while that vector lives and is not
// changed.
const TSmtpServerRow* FindSmtpServer(const std::vector<TSmtpServerRow>& rows, int autoId)
{
    // 0 stands for no selection, so it must not match a row whose AutoID was missing in the file
    // and defaulted to 0.
    if (autoId == 0)
        return nullptr;
    for (const TSmtpServerRow& row : rows)
        if (row.AutoID == autoId)
            return &row;
    return nullptr;
}

// ---- The server scan ----

std::vector<TSmtpServerRow> SmtpScanOrder(const std::vector<TSmtpServerRow>& rows)
{
    std::vector<TSmtpServerRow> order;
    for (const TSmtpServerRow& row : rows)
        if (row.SPType != 2)
            order.push_back(row);
    // The sort must be stable, or rows equal in both score and priority would lose the list's
    // order. For example, score/priority pairs 3/10, 5/50, 5/20 are probed as 5/20, 5/50, 3/10.
    std::stable_sort(order.begin(), order.end(), [](const TSmtpServerRow& a, const TSmtpServerRow& b) {
        if (a.Param1 != b.Param1)
            return a.Param1 > b.Param1;
        return a.Priority < b.Priority;
    });
    return order;
}

int ScanSmtpServers(const std::vector<TSmtpServerRow>& rows, const TSmtpScanSettings& settings,
                    const std::function<bool()>& stop, const std::function<void(const QString&)>& report)
{
    for (const TSmtpServerRow& row : SmtpScanOrder(rows)) {
        // Stopping ends the scan with -1, the same answer as when no server accepted, so a caller
        // that needs the difference must remember its own stop. An empty stop function means the
        // scan runs on.
        if (stop && stop())
            break;
        TSmtpSettings smtp;
        smtp.Host = row.Address;
        smtp.Port = quint16(row.Port);
        // Maps the stored Security number to the client's mode; 0 and numbers outside 1..3 give a
        // connection without TLS.
        smtp.TlsMode = row.Security == 1   ? TSmtpTlsMode::StartTlsRequired
                       : row.Security == 2 ? TSmtpTlsMode::StartTlsIfOffered
                       : row.Security == 3 ? TSmtpTlsMode::Implicit
                                           : TSmtpTlsMode::None;
        smtp.AuthMode = TSmtpAuthMode::None; // the probe only asks whether the recipient is taken
        smtp.ConnectTimeoutMs = settings.ConnectTimeoutMs;
        smtp.ReadTimeoutMs = settings.ReadTimeoutMs;
        smtp.CaFile = settings.CaFile;
        QString line = row.Address + QLatin1Char(':') + QString::number(row.Port) + QStringLiteral("   ");
        TSmtpClient client(smtp);
        const TSmtpResult result = client.Probe(settings.From, settings.To);
        const bool found = result.Ok;
        if (found) {
            line += QStringLiteral(" 250 OK ");
        } else if (result.SocketError != 0) {
            line += result.ErrorText + QStringLiteral(" (") + QString::number(result.SocketError) +
                    QLatin1Char(')');
        } else if (!result.ReplyLines.isEmpty()) {
            for (const QString& reply : result.ReplyLines)
                line += reply + QLatin1Char(' ');
        } else {
            line += result.ErrorText;
        }
        // Reported before the return below, so the line of the successful server is shown too.
        if (report)
            report(line);
        if (found)
            return row.AutoID;
    }
    return -1;
}

// ---- The job ----

QString MailingJobSettingsText(const TMailingJob& job)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    // Both helpers append to the same text, so the order of the calls below is the order of the
    // lines, and a key belongs to the section opened last.
    const auto section = [&](const char* name) {
        text += QLatin1Char('[') + QLatin1String(name) + QLatin1Char(']') + crlf;
    };
    const auto key = [&](const char* name, const QString& value) {
        text += QLatin1String(name) + QLatin1Char('=') + value + crlf;
    };
    const TSmtpServerRow& s = job.Server;
    section("SMTP");
    key("ID", QString::number(s.ID));
    key("DESC", s.Description);
    key("ADDRESS", s.Address);
    key("PORT", QString::number(s.Port));
    key("NEEDSAUTH", QString::number(s.NeedsAuth));
    key("USERNAME", s.Username);
    key("PASSWD", s.Passwd);
    key("SECURITY", QString::number(s.Security));
    text += crlf;
    section("EMAIL");
    // The body file name is fixed and does not come from the job.
    key("BODYFILENAME", QStringLiteral("emailfooter.rtf"));
    key("COMPANYNAME", job.CompanyName);
    key("SENDERADDRESS", job.SenderAddress);
    key("BCC", job.Bcc);
    text += crlf;
    section("ZOLBEK");
    key("VERSION", job.Version);
    key("APPLICATIONWHANDLE", QString::number(job.MainWindowHandle));
    key("CREATIONTIME", job.CreationTime);
    key("DATAPATH", job.DataPath);
    text += crlf;
    return text;
}

QString InvoiceMailSubject(const QString& companyName, const QString& invoiceNo, const QString& billNr)
{
    // The cut is made after joining, so the limit covers company, label and number together and
    // drops characters from the end.
    return (companyName + QLatin1Char(' ') + invoiceNo + QLatin1Char(' ') + billNr).left(250);
}

QString InvoiceMailAttachmentName(const QString& subject)
{
    return MakeAsciiFileName(subject) + QStringLiteral(".pdf");
}

// IS DISTINCT FROM also counts rows whose SESSIONID is NULL, which a plain <> would pass over. The
// settings row, STATUS 999, is not counted.
int ForeignUnsentMails(TDatabase& db, const QString& sessionId)
{
    return db
        .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM yrva WHERE STATUS IN (1, 3) AND SESSIONID IS "
                                      "DISTINCT FROM :session"),
                       {sessionId})
        .toInt();
}

TQueueOutcome QueueInvoiceMails(TDatabase& db, const QString& sessionId, const TMailingJob& job,
                                const std::vector<TQueuedInvoice>& invoices, bool dropForeign)
{
    TTransaction transaction(db);
    // The claim comes before the count, so that the check for foreign mails and the delete after
    // it work on the same queue.
    db.ClaimWrites(QStringLiteral("yrva"));
    if (!dropForeign && ForeignUnsentMails(db, sessionId) > 0)
        return TQueueOutcome::ForeignJob;
    // Empties the whole table, including this workstation's own unsent rows and the previous
    // settings row, so one settings row remains after the insert below.
    db.Execute(QStringLiteral("DELETE FROM yrva"));
    const QString session = sessionId.left(16);
    // The settings text is stored as UTF-8 bytes. It is written even when the invoice list is
    // empty.
    db.Execute(QStringLiteral("INSERT INTO yrva (SESSIONID, STATUS, LOG) VALUES (?, 999, ?)"),
               {session, MailingJobSettingsText(job).toUtf8()});
    for (const TQueuedInvoice& invoice : invoices)
        db.Execute(QStringLiteral("INSERT INTO yrva (SESSIONID, INVOICEID, RCPTNAME, RCPTADDRESS, SUBJECT, "
                                  "ATTACHMENTNAME, ATTACHMENT, STATUS) VALUES (?, ?, ?, ?, ?, ?, ?, 1)"),
                   {session, invoice.InvoiceId, invoice.RcptName.left(250), invoice.RcptAddress.left(128),
                    invoice.Subject.left(250), invoice.AttachmentName.left(250), invoice.Pdf});
    // Reached only when each insert succeeded; an exception on the way leaves the delete
    // uncommitted as well, so the earlier queue stays.
    transaction.Commit();
    return TQueueOutcome::Written;
}

TDateTime InvoiceEmailSentDate(TDatabase& db, int invoiceId)
{
    auto q =
        OpenOwnQuery(db, QStringLiteral("SELECT EMAIL_SENT_DATE FROM INVOICES WHERE ID = :id"), {invoiceId});
    if (q->Eof())
        return 0;
    TField* field = q->FieldByName(QStringLiteral("EMAIL_SENT_DATE"));
    // A NULL date and a missing invoice both answer 0, which EmailSentMark turns into "not sent".
    return field->IsNull() ? 0 : field->AsDateTime();
}

// Compares with day 1 of the date count: 45000.5 gives 1, while 0 and 0.5 give 0. Exactly 1 passes
// both tests and gives -1.
int EmailSentMark(TDateTime sentDate)
{
    if (sentDate > 1)
        return 1;
    if (sentDate < 1)
        return 0;
    return -1;
}
