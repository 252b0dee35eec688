#pragma once
// Invoices of a period mailed in bulk through the mailer program's queue (table yrva) or printed one
// after the other: the list of the period, the SMTP server list file and its import, the probe of the
// servers, the job's settings text and the queue written in one transaction. The mailer reads
// exactly what is written here: one settings row (STATUS 999) and one row per invoice (STATUS 1),
// all carrying the workstation's id in SESSIONID.

#include "platform/rtl/uDateTime.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

class TDatabase;

namespace InvoiceMailingText {
inline const char* const InvoiceNo = "Invoice No.";
inline const char* const NoServerFile = "Please configure SMTP server settings in Invoice Settings";
inline const char* const MailerMissing = "Some files are missing, please re-install the program";
inline const char* const Printing = "Printing invoices...";
inline const char* const Preparing = "Preparing invoices for sending...";
inline const char* const ScanWait = "Please wait, automatic configuration in progress...";
inline const char* const ScanFailed1 = "An error occured and e-mail was not sent.";
inline const char* const ScanFailed2 = "Please check the recipient and sender address";
inline const char* const ScanFailed3 = "and outgoing server settings.";
inline const char* const ForeignJob = "Another workstation's e-mails are waiting in the mailing queue. "
                                      "Delete them and start this job?";
inline const char* const EditingInvoice =
    "Invoice editing is in progress. Please save or cancel your changes before you continue";
} // namespace InvoiceMailingText

// ---- The list ----

struct TInvoiceMailingFilter {
    bool Email = true; // e-mail: only customers with an address and invoices not sent yet
    TDateTime From = 0, To = 0;
    bool ContractsOnly = false;
};

struct TInvoiceMailingRow {
    int Id = 0;
    TDateTime DocDate = 0;
    QString BillNr;
    QString Customer;
    QString Email;
    double TotalSum = 0;
    QString Currency;
    TDateTime Deadline = 0;
    bool Selected = true;
};

// The statement of the list (parameters :from and :to, document dates, both included). An
// e-mail address of blanks counts as none; an invoice whose EMAIL_SENT_DATE is set is left out.
QString InvoiceMailingListSql(const TInvoiceMailingFilter& filter);
// The rows in the list's order: newest document date first, then the number.
std::vector<TInvoiceMailingRow> ReadInvoiceMailingList(TDatabase& db, const TInvoiceMailingFilter& filter);

// ---- The SMTP server list ----

struct TSmtpServerRow {
    int AutoID = 0;
    int ID = 0;
    QString Description; // 32
    QString Address;     // 92
    int Port = 25;
    QString Username; // 128
    QString Passwd;   // the password as stored (CryptText), never in the clear
    int NeedsAuth = 0;
    int AuthType = 0;
    int Security = 0; // 0 none, 1 TLS, 2 TLS if available, 3 SSL
    int SPType = 0;   // kind 2 is never probed
    int Priority = 9999;
    QString NLA;
    int Param1 = 0; // success score 0..10
    int Param2 = 0, Param3 = 0;
};

// The list in use is "SMTPCustom.json" in the private folder (it holds the stored passwords, which only
// the private folder's key can open); "SMTPServers.ini" is an installation file of the program folder,
// imported once while the list does not exist.
inline const char* const SmtpServerListFileName = "SMTPCustom.json";
inline const char* const SmtpServerIniFileName = "SMTPServers.ini";

// Reads the list; raises EInOutError when the file cannot be read or is not a server list.
std::vector<TSmtpServerRow> ReadSmtpServerList(const QString& path);
// Writes the list under a temporary name and renames it; raises EInOutError on a failure.
void WriteSmtpServerList(const QString& path, const std::vector<TSmtpServerRow>& rows);
// One row per section of the ini file except "_SETTINGS_" (any case), AutoID from 1 in the file's
// order. Keys and defaults: ID 0, Desc, Address, Port 25, Auth (1 gives NeedsAuth 1), SPType 0,
// Security 0, Priority 9999; user names and passwords are never read from it.
std::vector<TSmtpServerRow> ReadSmtpServerIni(const QString& iniPath);
// The selected server (the remembered AutoID) when the list holds it, else nullptr.
const TSmtpServerRow* FindSmtpServer(const std::vector<TSmtpServerRow>& rows, int autoId);

// ---- The server scan ----

// The rows to probe in order: highest success score first (equal scores: lower Priority, then the
// list's order); SPType 2 never.
std::vector<TSmtpServerRow> SmtpScanOrder(const std::vector<TSmtpServerRow>& rows);

struct TSmtpScanSettings {
    QString From, To; // the probe address, as sender and recipient
    int ConnectTimeoutMs = 15000;
    int ReadTimeoutMs = 20000;
    QString CaFile; // empty: the system's store
};
// Probes the servers in scan order until one accepts the recipient; each probe's line ("host:port",
// three blanks, " 250 OK " or the reply lines or the error with its number) goes to report. stop is
// asked before each probe. Answers the AutoID of the server found, -1 when none.
int ScanSmtpServers(const std::vector<TSmtpServerRow>& rows, const TSmtpScanSettings& settings,
                    const std::function<bool()>& stop, const std::function<void(const QString&)>& report);
// The fixed probe address of the program.
inline const char* const SmtpProbeAddress = "probe@zolbek.invalid";

// ---- The job ----

struct TMailingJob {
    TSmtpServerRow Server;
    QString CompanyName, SenderAddress, Bcc;
    QString Version;
    quint32 MainWindowHandle = 0;
    QString CreationTime; // local short date and long time
    QString DataPath;
};
// The LOG of the settings row: ini lines ended by CR LF, each section followed by an empty line.
// The password goes in only as stored.
QString MailingJobSettingsText(const TMailingJob& job);

// "<company> <Invoice No.> <number>", at most 250 characters; invoiceNo is the caller's text
// (translated unless the layout is English).
QString InvoiceMailSubject(const QString& companyName, const QString& invoiceNo, const QString& billNr);
// The subject made file-safe, with ".pdf".
QString InvoiceMailAttachmentName(const QString& subject);

struct TQueuedInvoice {
    int InvoiceId = 0;
    QString RcptName, RcptAddress;
    QString Subject, AttachmentName;
    QByteArray Pdf;
};

enum class TQueueOutcome { Written, ForeignJob };

// Rows of another workstation (SESSIONID not ours) still waiting to be sent (STATUS 1) or being sent
// by a mailer (STATUS 3).
int ForeignUnsentMails(TDatabase& db, const QString& sessionId);
// Writes the job in one transaction with the write claim on yrva: the queue emptied (earlier jobs are
// done or given up), the settings row, one row per invoice, each with sessionId. While another
// workstation's mails wait, nothing is written and ForeignJob is answered, unless dropForeign.
// Raises the layer's error when a write fails (nothing kept then).
TQueueOutcome QueueInvoiceMails(TDatabase& db, const QString& sessionId, const TMailingJob& job,
                                const std::vector<TQueuedInvoice>& invoices, bool dropForeign);

// The invoice's EMAIL_SENT_DATE (0 when empty or the invoice is missing).
TDateTime InvoiceEmailSentDate(TDatabase& db, int invoiceId);
// The sent mark: 1 sent (a real date), 0 not sent (empty), -1 leave as it is (exactly 1).
int EmailSentMark(TDateTime sentDate);
