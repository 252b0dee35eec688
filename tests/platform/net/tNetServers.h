#pragma once
// Small servers on 127.0.0.1 for the network tests: an SMTP server (plain, STARTTLS, implicit TLS,
// AUTH PLAIN and LOGIN) that records what it receives, and an HTTP server with fixed routes.
// Each runs its own thread and serves one connection at a time.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <thread>

typedef struct ssl_ctx_st SSL_CTX;

// A self-signed certificate for localhost and 127.0.0.1, made at run time.
class TTestCertificate {
public:
    TTestCertificate();
    ~TTestCertificate();
    QString CertFile() const { return FDir.filePath(QStringLiteral("cert.pem")); }
    SSL_CTX* ServerContext() const { return FCtx; }

private:
    QTemporaryDir FDir;
    SSL_CTX* FCtx = nullptr;
};

class TTestServerBase {
public:
    virtual ~TTestServerBase();
    quint16 Port() const { return FPort; }

protected:
    void Start();
    void Stop();
    virtual void Serve(int fd) = 0;
    std::atomic<bool> FStop{false};

private:
    int FListen = -1;
    quint16 FPort = 0;
    std::thread FThread;
};

struct TSmtpServerOptions {
    bool ImplicitTls = false;
    bool OfferStartTls = false;
    bool InjectAfterStartTls = false; // a plain-text reply slipped in behind the go-ahead
    QStringList AuthMechanisms;       // e.g. {"PLAIN", "LOGIN"}; empty: no AUTH offered
    QString User = QStringLiteral("user");
    QString Password = QStringLiteral("secret");
    const TTestCertificate* Certificate = nullptr;
};

class TSmtpTestServer : public TTestServerBase {
public:
    explicit TSmtpTestServer(const TSmtpServerOptions& options);
    ~TSmtpTestServer() override;

    QStringList Commands() const;       // every line received outside DATA
    QList<QByteArray> Messages() const; // DATA contents, dots removed
    bool DataSeen() const;
    bool LoggedIn() const;
    bool TlsAtMailFrom() const; // the connection was encrypted when MAIL FROM came

protected:
    void Serve(int fd) override;

private:
    TSmtpServerOptions FOptions;
    mutable std::mutex FMutex;
    QStringList FCommands;
    QList<QByteArray> FMessages;
    bool FDataSeen = false;
    bool FLoggedIn = false;
    bool FTlsAtMailFrom = false;
};

struct THttpTestRequest {
    QByteArray Method;
    QByteArray Path;
    QMap<QByteArray, QByteArray> Headers; // names in lower case
    QByteArray Body;
};

// Routes: GET/HEAD /file (FileBody), /moved (302 to /file), GET /slow (never answers), GET /stall (the
// headers and half of FileBody, then silence for up to ten seconds), PUT /upload (answers
// with an ETag of the body's MD5), GET /flaky (503 until FlakyFailures requests have failed), anything else
// 404.
class THttpTestServer : public TTestServerBase {
public:
    // With a certificate the server speaks HTTPS.
    explicit THttpTestServer(QByteArray fileBody, int flakyFailures = 0,
                             const TTestCertificate* certificate = nullptr);
    ~THttpTestServer() override;
    QString Url(const char* path) const;
    QList<THttpTestRequest> Requests() const;
    // A further route: GET of exactly this path (query string removed) answers the body.
    void SetRoute(const QByteArray& path, const QByteArray& body);
    // A further route: GET or HEAD of exactly this path answers 302 to the location.
    void SetRedirect(const QByteArray& path, const QByteArray& location);

protected:
    void Serve(int fd) override;

private:
    QByteArray FFileBody;
    int FFlakyFailures;
    const TTestCertificate* FCertificate;
    mutable std::mutex FMutex;
    QList<THttpTestRequest> FRequests;
    QMap<QByteArray, QByteArray> FRoutes;
    QMap<QByteArray, QByteArray> FRedirects;
};
