#include "tNetServers.h"

#include <QCryptographicHash>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

TTestCertificate::TTestCertificate()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), long(reinterpret_cast<intptr_t>(this) & 0x7fffffff));
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san =
        X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    X509_sign(cert, key, EVP_sha256());

    FILE* f = fopen(CertFile().toLocal8Bit().constData(), "w");
    PEM_write_X509(f, cert);
    fclose(f);

    FCtx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(FCtx, cert);
    SSL_CTX_use_PrivateKey(FCtx, key);
    X509_free(cert);
    EVP_PKEY_free(key);
}

TTestCertificate::~TTestCertificate()
{
    SSL_CTX_free(FCtx);
}

namespace {

// One accepted connection, plain or TLS, blocking with the socket's own time-outs.
struct TConn {
    int Fd;
    SSL* Ssl = nullptr;
    QByteArray Buffer;

    explicit TConn(int fd) : Fd(fd) {}
    ~TConn()
    {
        if (Ssl) {
            SSL_shutdown(Ssl);
            SSL_free(Ssl);
        }
    }

    bool StartTls(SSL_CTX* ctx)
    {
        Ssl = SSL_new(ctx);
        SSL_set_fd(Ssl, Fd);
        return SSL_accept(Ssl) == 1;
    }

    bool Fill()
    {
        char chunk[4096];
        const int n = Ssl ? SSL_read(Ssl, chunk, sizeof chunk) : int(::recv(Fd, chunk, sizeof chunk, 0));
        if (n <= 0)
            return false;
        Buffer.append(chunk, n);
        return true;
    }

    bool ReadLine(QByteArray& line)
    {
        for (;;) {
            const qsizetype end = Buffer.indexOf("\r\n");
            if (end >= 0) {
                line = Buffer.left(end);
                Buffer.remove(0, end + 2);
                return true;
            }
            if (!Fill())
                return false;
        }
    }

    bool ReadExact(qsizetype n, QByteArray& out)
    {
        while (Buffer.size() < n)
            if (!Fill())
                return false;
        out = Buffer.left(n);
        Buffer.remove(0, n);
        return true;
    }

    bool Write(const QByteArray& data)
    {
        if (Ssl)
            return SSL_write(Ssl, data.constData(), int(data.size())) == int(data.size());
        return ::send(Fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL) == data.size();
    }
};

} // namespace

TTestServerBase::~TTestServerBase() = default;

void TTestServerBase::Start()
{
    std::signal(SIGPIPE, SIG_IGN);
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FListen, 8) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t len = sizeof addr;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    FThread = std::thread([this] {
        while (!FStop) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(FListen, nullptr, nullptr);
            if (fd < 0)
                continue;
            timeval tv{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            Serve(fd);
            ::close(fd);
        }
    });
}

void TTestServerBase::Stop()
{
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    if (FListen >= 0)
        ::close(FListen);
    FListen = -1;
}

TSmtpTestServer::TSmtpTestServer(const TSmtpServerOptions& options) : FOptions(options)
{
    Start();
}

TSmtpTestServer::~TSmtpTestServer()
{
    Stop();
}

QStringList TSmtpTestServer::Commands() const
{
    std::lock_guard lock(FMutex);
    return FCommands;
}

QList<QByteArray> TSmtpTestServer::Messages() const
{
    std::lock_guard lock(FMutex);
    return FMessages;
}

bool TSmtpTestServer::DataSeen() const
{
    std::lock_guard lock(FMutex);
    return FDataSeen;
}

bool TSmtpTestServer::LoggedIn() const
{
    std::lock_guard lock(FMutex);
    return FLoggedIn;
}

bool TSmtpTestServer::TlsAtMailFrom() const
{
    std::lock_guard lock(FMutex);
    return FTlsAtMailFrom;
}

void TSmtpTestServer::Serve(int fd)
{
    TConn c(fd);
    if (FOptions.ImplicitTls && !c.StartTls(FOptions.Certificate->ServerContext()))
        return;
    c.Write("220 test.local ESMTP ready\r\n");
    const auto record = [this](const QByteArray& line) {
        std::lock_guard lock(FMutex);
        FCommands << QString::fromUtf8(line);
    };
    const auto checkLogin = [this](const QByteArray& user, const QByteArray& password) {
        std::lock_guard lock(FMutex);
        FLoggedIn = user == FOptions.User.toUtf8() && password == FOptions.Password.toUtf8();
        return FLoggedIn;
    };
    QByteArray line;
    while (c.ReadLine(line)) {
        record(line);
        const QByteArray verb = line.left(line.indexOf(' ') < 0 ? line.size() : line.indexOf(' ')).toUpper();
        if (verb == "EHLO") {
            QByteArray reply = "250-test.local\r\n";
            if (FOptions.OfferStartTls && !c.Ssl)
                reply += "250-STARTTLS\r\n";
            if (!FOptions.AuthMechanisms.isEmpty())
                reply += "250-AUTH " + FOptions.AuthMechanisms.join(QLatin1Char(' ')).toLatin1() + "\r\n";
            c.Write(reply + "250 8BITMIME\r\n");
        } else if (verb == "STARTTLS" && FOptions.OfferStartTls && !c.Ssl) {
            c.Write(FOptions.InjectAfterStartTls ? "220 2.0.0 Ready to start TLS\r\n250 injected\r\n"
                                                 : "220 2.0.0 Ready to start TLS\r\n");
            if (!c.StartTls(FOptions.Certificate->ServerContext()))
                return;
        } else if (line.startsWith("AUTH PLAIN")) {
            QByteArray response = line.mid(11);
            if (response.isEmpty()) {
                c.Write("334 \r\n");
                if (!c.ReadLine(response))
                    return;
                record(response);
            }
            const QList<QByteArray> parts = QByteArray::fromBase64(response).split('\0');
            const bool ok = parts.size() == 3 && checkLogin(parts[1], parts[2]);
            c.Write(ok ? "235 2.7.0 Authentication successful\r\n" : "535 5.7.8 Authentication failed\r\n");
        } else if (line == "AUTH LOGIN") {
            QByteArray user, password;
            c.Write("334 VXNlcm5hbWU6\r\n");
            if (!c.ReadLine(user))
                return;
            record(user);
            c.Write("334 UGFzc3dvcmQ6\r\n");
            if (!c.ReadLine(password))
                return;
            record(password);
            const bool ok = checkLogin(QByteArray::fromBase64(user), QByteArray::fromBase64(password));
            c.Write(ok ? "235 2.7.0 Authentication successful\r\n" : "535 5.7.8 Authentication failed\r\n");
        } else if (verb == "MAIL") {
            {
                std::lock_guard lock(FMutex);
                FTlsAtMailFrom = c.Ssl != nullptr;
            }
            c.Write("250 2.1.0 Ok\r\n");
        } else if (verb == "RCPT") {
            c.Write(line.contains("refused")
                        ? "550 5.1.1 <refused@test.local>: Recipient address rejected\r\n"
                        : "250 2.1.5 Ok\r\n");
        } else if (verb == "DATA") {
            c.Write("354 End data with <CR><LF>.<CR><LF>\r\n");
            QByteArray message;
            for (;;) {
                if (!c.ReadLine(line))
                    return;
                if (line == ".")
                    break;
                message += (line.startsWith('.') ? line.mid(1) : line) + "\r\n";
            }
            {
                std::lock_guard lock(FMutex);
                FDataSeen = true;
                FMessages << message;
            }
            c.Write("250 2.0.0 Ok: queued as 1234\r\n");
        } else if (verb == "RSET" || verb == "NOOP" || verb == "HELO") {
            c.Write("250 2.0.0 Ok\r\n");
        } else if (verb == "QUIT") {
            c.Write("221 2.0.0 Bye\r\n");
            return;
        } else {
            c.Write("502 5.5.2 Error: command not recognized\r\n");
        }
    }
}

THttpTestServer::THttpTestServer(QByteArray fileBody, int flakyFailures, const TTestCertificate* certificate)
    : FFileBody(std::move(fileBody)), FFlakyFailures(flakyFailures), FCertificate(certificate)
{
    Start();
}

THttpTestServer::~THttpTestServer()
{
    Stop();
}

QString THttpTestServer::Url(const char* path) const
{
    return QStringLiteral("%1://localhost:%2%3")
        .arg(QLatin1String(FCertificate ? "https" : "http"))
        .arg(Port())
        .arg(QLatin1String(path));
}

QList<THttpTestRequest> THttpTestServer::Requests() const
{
    std::lock_guard lock(FMutex);
    return FRequests;
}

void THttpTestServer::SetRoute(const QByteArray& path, const QByteArray& body)
{
    std::lock_guard lock(FMutex);
    FRoutes[path] = body;
}

void THttpTestServer::SetRedirect(const QByteArray& path, const QByteArray& location)
{
    std::lock_guard lock(FMutex);
    FRedirects[path] = location;
}

void THttpTestServer::Serve(int fd)
{
    TConn c(fd);
    if (FCertificate && !c.StartTls(FCertificate->ServerContext()))
        return;
    THttpTestRequest request;
    QByteArray line;
    if (!c.ReadLine(line))
        return;
    const QList<QByteArray> first = line.split(' ');
    if (first.size() < 2)
        return;
    request.Method = first[0];
    request.Path = first[1];
    while (c.ReadLine(line) && !line.isEmpty()) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.Headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
    }
    const qsizetype length = request.Headers.value("content-length", "0").toLongLong();
    if (length > 0 && !c.ReadExact(length, request.Body))
        return;
    int served = 0;
    {
        std::lock_guard lock(FMutex);
        FRequests << request;
        served = int(FRequests.size());
    }

    const auto answer = [&](const QByteArray& status, const QByteArray& headers, const QByteArray& body) {
        QByteArray head = "HTTP/1.1 " + status + "\r\nConnection: close\r\n" + headers;
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        if (request.Method == "HEAD") {
            c.Write(head);
            return;
        }
        c.Write(head);
        // In slices, so that a client sees progress and can abort half-way.
        for (qsizetype i = 0; i < body.size() && !FStop; i += 16384)
            if (!c.Write(body.mid(i, 16384)))
                return;
    };

    QByteArray routed;
    bool isRouted = false;
    QByteArray redirect;
    {
        std::lock_guard lock(FMutex);
        const QByteArray path = request.Path.left(request.Path.indexOf('?') < 0 ? request.Path.size()
                                                                                : request.Path.indexOf('?'));
        isRouted = FRoutes.contains(path);
        routed = FRoutes.value(path);
        redirect = FRedirects.value(path);
    }
    if (!redirect.isEmpty()) {
        answer("302 Found", "Location: " + redirect + "\r\n", {});
    } else if (isRouted) {
        answer("200 OK", "Content-Type: text/plain\r\n", routed);
    } else if (request.Path == "/file") {
        answer("200 OK", "Content-Type: application/zip\r\n", FFileBody);
    } else if (request.Path == "/moved") {
        answer("302 Found", "Location: /file\r\n", {});
    } else if (request.Path == "/slow") {
        for (int i = 0; i < 100 && !FStop; ++i)
            ::usleep(20000);
    } else if (request.Path == "/stall") {
        const QByteArray half = FFileBody.left(FFileBody.size() / 2);
        c.Write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                QByteArray::number(FFileBody.size()) + "\r\n\r\n" + half);
        for (int i = 0; i < 500 && !FStop; ++i)
            ::usleep(20000);
    } else if (request.Path == "/upload" && request.Method == "PUT") {
        const QByteArray md5 = QCryptographicHash::hash(request.Body, QCryptographicHash::Md5).toHex();
        answer("200 OK", "ETag: \"" + md5 + "\"\r\n", {});
    } else if (request.Path == "/flaky") {
        if (served <= FFlakyFailures)
            answer("503 Service Unavailable", {}, "busy");
        else
            answer("200 OK", {}, "fine");
    } else {
        answer("404 Not Found", {}, "missing");
    }
}
