#pragma once
// SMTP client written on OpenSSL and POSIX sockets: it must stop after RCPT TO when it only probes a
// server and report each step's reply, which libcurl's SMTP cannot.

#include "platform/net/uMailMessage.h"

#include <QString>
#include <QStringList>
#include <memory>

enum class TSmtpTlsMode {
    None,              // plain connection
    StartTlsRequired,  // STARTTLS; fails when the server does not offer it
    StartTlsIfOffered, // STARTTLS when the server offers it, plain otherwise
    Implicit           // TLS from the first byte (the "SSL" port)
};

enum class TSmtpAuthMode { None, Plain, Login, Automatic /* PLAIN, else LOGIN, as offered */ };

struct TSmtpSettings {
    QString Host;
    quint16 Port = 25;
    QString User;
    QString Password;
    TSmtpTlsMode TlsMode = TSmtpTlsMode::None;
    TSmtpAuthMode AuthMode = TSmtpAuthMode::None;
    bool VerifyCertificate = true; // a call for a server the user marked trusted may skip it
    QString CaFile;                // empty: the system's certificate store
    int ConnectTimeoutMs = 30000;
    int ReadTimeoutMs = 60000; // for each reply and each write
    QString HeloName;          // empty: this computer's fully qualified name, else an address literal
};

// The name to greet a server with when none is set: the first of the host names that is fully qualified
// ("desk.firma.ee"), else the address literal of our end of the connection ("[192.0.2.7]",
// "[IPv6:2001:db8::7]").
QString SmtpGreetingName(const QStringList& hostNames, const QString& localAddress);

// The step of a session; a failed result names the step that failed.
enum class TSmtpStep { None, Connect, Tls, Greeting, Hello, StartTls, Auth, MailFrom, RcptTo, Data, Quit };
QString SmtpStepName(TSmtpStep step);

struct TSmtpReply {
    int Code = 0;      // 0: no reply
    QStringList Lines; // as the server sent them, code included
    QString Text() const { return Lines.join(QLatin1Char(' ')); }
};

struct TSmtpResult {
    bool Ok = false;
    TSmtpStep FailedStep = TSmtpStep::None;
    int ReplyCode = 0; // the server's code for the failed step, or the last one on success
    QStringList ReplyLines;
    QString ErrorText;   // what failed, in words (reply text, socket or TLS error)
    int SocketError = 0; // errno of a network failure, 0 otherwise
};

class TSmtpClient {
public:
    explicit TSmtpClient(const TSmtpSettings& settings = {});
    ~TSmtpClient();
    TSmtpClient(const TSmtpClient&) = delete;
    TSmtpClient& operator=(const TSmtpClient&) = delete;

    TSmtpSettings& Settings() { return FSettings; }
    const TSmtpSettings& Settings() const { return FSettings; }

    // Connects, says hello, sets up TLS and logs in as the settings say. trustServer skips the
    // certificate check for a server the user has marked trusted.
    TSmtpResult Connect(bool trustServer = false);
    bool Connected() const;
    // QUIT and close; errors are ignored.
    void Disconnect();

    // Sends over the open connection, which stays open; when none is open, connects first and
    // disconnects afterwards.
    TSmtpResult Send(const TMailMessage& message, bool trustServer = false);

    // Checks a server without sending: connect, TLS, log in, MAIL FROM, RCPT TO, then RSET and QUIT.
    // Ok when the recipient was accepted.
    TSmtpResult Probe(const QString& from, const QString& to, bool trustServer = false);

    // The server's last reply.
    const TSmtpReply& LastReply() const { return FLastReply; }
    // Our commands ("C: ...") and the server's replies ("S: ...") since the last clear; login
    // secrets are masked, the message itself is not logged.
    const QStringList& SessionLog() const { return FLog; }
    void ClearSessionLog() { FLog.clear(); }

private:
    struct TConnection;

    bool Fail(TSmtpResult& r, TSmtpStep step, const QString& error);
    bool FailReply(TSmtpResult& r, TSmtpStep step);
    bool FailNetwork(TSmtpResult& r, TSmtpStep step);
    bool ReadReply(TSmtpResult& r, TSmtpStep step);
    bool Exchange(TSmtpResult& r, TSmtpStep step, const QByteArray& command, const QString& logText = {});
    bool Command(TSmtpResult& r, TSmtpStep step, const QByteArray& command, int expectedClass,
                 const QString& logText = {});
    bool Hello(TSmtpResult& r);
    bool StartTls(TSmtpResult& r, bool trustServer);
    bool Authenticate(TSmtpResult& r);
    bool Envelope(TSmtpResult& r, const QString& from, const QStringList& recipients);
    void Close();
    void QuitKeepingReply();
    void Log(const QString& line) { FLog << line; }

    TSmtpSettings FSettings;
    std::unique_ptr<TConnection> FConnection;
    TSmtpReply FLastReply;
    QStringList FCapabilities;
    QStringList FLog;
};
