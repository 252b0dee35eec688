/*
 * Runs a scripted SMTP session against a real socket, so a test can drive a mail client and then
 * ask what the client sent. The derived constructor calls Start, which listens, learns the port
 * and launches a thread; that thread accepts connections and hands each socket to Serve. Serve
 * wraps the socket in a TConn, answers line by line according to the options, and stores what it
 * saw under the mutex that the accessors also take. The certificate object is only borrowed, so it
 * must outlive a server that uses TLS.
 */
#pragma once
// An SMTP server on 127.0.0.1 for the tests (plain, STARTTLS, implicit TLS, AUTH PLAIN and LOGIN)
// that records what it receives, on its own thread serving one connection at a time, and the
// self-signed certificate and server base it stands on. Header-only, so that any test program
// can start one without linking the network tests' units.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <mutex>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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

// The derived class calls Start once its own members exist, and Stop in its own destructor,
// because the thread calls the virtual Serve and uses those members. The base destructor does not
// join, and destroying a std::thread that is still joinable terminates the program.
class TTestServerBase {
public:
    virtual ~TTestServerBase();
    quint16 Port() const { return FPort; }

protected:
    void Start();
    void Stop();
    // Runs on the server thread. The accept loop closes fd after the return, so an implementation
    // must leave it open, and it must return for Stop to finish.
    virtual void Serve(int fd) = 0;
    std::atomic<bool> FStop{false};

private:
    int FListen = -1;
    // In host byte order; written before the thread starts and not changed afterwards, so Port
    // needs no lock.
    quint16 FPort = 0;
    std::thread FThread;
};

struct TSmtpServerOptions {
    bool ImplicitTls = false;
    bool OfferStartTls = false;
    bool InjectAfterStartTls = false; // a plain-text reply slipped in behind the go-ahead
    bool DropAtDataEnd = false;       // the connection closed after a message's last line, unanswered
    bool Silent = false;              // accepts and never says a word until the client goes
    QStringList AuthMechanisms;       // e.g. {"PLAIN", "LOGIN"}; empty: no AUTH offered
    QString User = QStringLiteral("user");
    QString Password = QStringLiteral("secret");
    // Not owned; must be set when ImplicitTls or OfferStartTls is on, since Serve then
    // dereferences it.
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
    // Set together with the stored message, so a DATA that breaks off or is dropped at its end
    // does not set it.
    bool FDataSeen = false;
    bool FLoggedIn = false;
    bool FTlsAtMailFrom = false;
};

namespace tSmtpTestServerDetail {

// One accepted connection, plain or TLS, blocking with the socket's own time-outs.
struct TConn {
    // Borrowed: the destructor ends TLS but leaves the descriptor to the accept loop, so the
    // socket is still open when the closing TLS notice is sent.
    int Fd;
    SSL* Ssl = nullptr;
    // Bytes received but not yet asked for; one read may bring several lines or part of one.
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
        // Stored before the handshake, so the destructor frees it even when SSL_accept fails.
        Ssl = SSL_new(ctx);
        SSL_set_fd(Ssl, Fd);
        return SSL_accept(Ssl) == 1;
    }

    bool Fill()
    {
        char chunk[4096];
        const int n = Ssl ? SSL_read(Ssl, chunk, sizeof chunk) : int(::recv(Fd, chunk, sizeof chunk, 0));
        // End of stream, an error and a receive time-out all count as the end of the connection.
        if (n <= 0)
            return false;
        Buffer.append(chunk, n);
        return true;
    }

    bool ReadLine(QByteArray& line)
    {
        for (;;) {
            // The whole buffer is searched again after each read, so a line end split between two
            // reads is still found. With "NOOP\r\nQU" buffered, the line is "NOOP" and "QU" waits
            // for the rest.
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
        // A partial send counts as failure. The flag stops a vanished client from raising SIGPIPE
        // here; SSL_write has no such flag and relies on Start ignoring the signal.
        return ::send(Fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL) == data.size();
    }
};

} // namespace tSmtpTestServerDetail

inline TTestCertificate::TTestCertificate()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), long(reinterpret_cast<intptr_t>(this) & 0x7fffffff));
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    // Issuer equal to subject makes it self-signed, so a client accepts it only if told to trust
    // CertFile.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san =
        X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(cert, key, EVP_sha256());

    FILE* f = fopen(CertFile().toLocal8Bit().constData(), "w");
    PEM_write_X509(f, cert);
    fclose(f);

    FCtx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(FCtx, cert);
    SSL_CTX_use_PrivateKey(FCtx, key);
    // The context holds its own references to the certificate and key, so the local ones can go.
    X509_free(cert);
    EVP_PKEY_free(key);
}

inline TTestCertificate::~TTestCertificate()
{
    SSL_CTX_free(FCtx);
}

inline TTestServerBase::~TTestServerBase() = default;

inline void TTestServerBase::Start()
{
    // This holds for the whole test process, not just for this server's thread.
    std::signal(SIGPIPE, SIG_IGN);
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays zero, so the system picks a free one and servers can run side by side;
    // getsockname below reads back which.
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
            // Waiting at most 50 ms at a time lets an idle loop notice FStop soon, where a plain
            // accept could block Stop indefinitely.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(FListen, nullptr, nullptr);
            if (fd < 0)
                continue;
            // A client that goes quiet makes a read fail after five seconds, which ends its
            // session instead of holding the thread.
            timeval tv{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            Serve(fd);
            ::close(fd);
        }
    });
}

inline void TTestServerBase::Stop()
{
    // The order matters: the flag lets the loop end, and the socket is closed only after the join,
    // so the thread never polls a closed or reused descriptor. A second call does nothing more.
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    if (FListen >= 0)
        ::close(FListen);
    FListen = -1;
}

inline TSmtpTestServer::TSmtpTestServer(const TSmtpServerOptions& options) : FOptions(options)
{
    Start();
}

inline TSmtpTestServer::~TSmtpTestServer()
{
    Stop();
}

inline QStringList TSmtpTestServer::Commands() const
{
    std::lock_guard lock(FMutex);
    return FCommands;
}

inline QList<QByteArray> TSmtpTestServer::Messages() const
{
    std::lock_guard lock(FMutex);
    return FMessages;
}

inline bool TSmtpTestServer::DataSeen() const
{
    std::lock_guard lock(FMutex);
    return FDataSeen;
}

inline bool TSmtpTestServer::LoggedIn() const
{
    std::lock_guard lock(FMutex);
    return FLoggedIn;
}

inline bool TSmtpTestServer::TlsAtMailFrom() const
{
    std::lock_guard lock(FMutex);
    return FTlsAtMailFrom;
}

// Recorded lines and messages add up over all connections, while the login and TLS flags keep the
// value last set, even by an earlier connection.
inline void TSmtpTestServer::Serve(int fd)
{
    tSmtpTestServerDetail::TConn c(fd);
    if (FOptions.Silent) {
        char byte;
        // Incoming bytes are read and thrown away, so that the client's closing shows up as a recv
        // result of zero; the short poll also lets Stop end the wait.
        while (!FStop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && ::recv(fd, &byte, 1, 0) <= 0)
                return;
        }
        return;
    }
    if (FOptions.ImplicitTls && !c.StartTls(FOptions.Certificate->ServerContext()))
        return;
    c.Write("220 test.local ESMTP ready\r\n");
    const auto record = [this](const QByteArray& line) {
        std::lock_guard lock(FMutex);
        FCommands << QString::fromUtf8(line);
    };
    const auto checkLogin = [this](const QByteArray& user, const QByteArray& password) {
        std::lock_guard lock(FMutex);
        // Each attempt overwrites the flag, so a failed login after a good one leaves it false.
        FLoggedIn = user == FOptions.User.toUtf8() && password == FOptions.Password.toUtf8();
        return FLoggedIn;
    };
    QByteArray line;
    while (c.ReadLine(line)) {
        record(line);
        // The text before the first space, or the whole line if there is none, in upper case:
        // "mail FROM:<a@b>" gives "MAIL".
        const QByteArray verb = line.left(line.indexOf(' ') < 0 ? line.size() : line.indexOf(' ')).toUpper();
        if (verb == "EHLO") {
            QByteArray reply = "250-test.local\r\n";
            // Offered only while the connection is plain, so the EHLO a client repeats after the
            // handshake gets a list without it.
            if (FOptions.OfferStartTls && !c.Ssl)
                reply += "250-STARTTLS\r\n";
            if (!FOptions.AuthMechanisms.isEmpty())
                reply += "250-AUTH " + FOptions.AuthMechanisms.join(QLatin1Char(' ')).toLatin1() + "\r\n";
            // A hyphen after the code announces more lines and a space marks the last, so this
            // line must close the reply whatever was added before it.
            c.Write(reply + "250 8BITMIME\r\n");
        } else if (verb == "STARTTLS" && FOptions.OfferStartTls && !c.Ssl) {
            // Both lines leave in one plain-text write ahead of the handshake, so a client that
            // kept its read buffer would take the second for a reply to a later command.
            c.Write(FOptions.InjectAfterStartTls ? "220 2.0.0 Ready to start TLS\r\n250 injected\r\n"
                                                 : "220 2.0.0 Ready to start TLS\r\n");
            if (!c.StartTls(FOptions.Certificate->ServerContext()))
                return;
        } else if (line.startsWith("AUTH PLAIN")) {
            // Skips "AUTH PLAIN" and its space. Without an initial response this is empty, and the
            // client is prompted to send it on a line of its own.
            QByteArray response = line.mid(11);
            if (response.isEmpty()) {
                c.Write("334 \r\n");
                if (!c.ReadLine(response))
                    return;
                record(response);
            }
            // The decoded response is three fields separated by NUL bytes: "\0user\0secret" splits
            // into "", "user" and "secret". The first field is not checked.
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
            // The recipient's text picks the answer, so one message can have both accepted and
            // rejected recipients.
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
                // Undoes the client's dot-stuffing: "..end" is stored as ".end". The lone dot is
                // tested first, and the line end that ReadLine removed is put back.
                message += (line.startsWith('.') ? line.mid(1) : line) + "\r\n";
            }
            if (FOptions.DropAtDataEnd)
                return;
            {
                // Stored before the reply goes out, so a client that has its 250 will find the
                // message in Messages.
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
