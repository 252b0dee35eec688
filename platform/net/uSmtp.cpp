/*
 * Delivers mail over SMTP on a non-blocking socket, plain or under OpenSSL. Connect runs the
 * session up to login, Envelope names sender and recipients, and Send adds the message, while
 * Probe stops before DATA. Commands go out one at a time through Exchange, and ReadReply collects
 * each answer in FLastReply before the next is sent. TConnection keeps the socket, the TLS state
 * and its last error; a network failure destroys it, so code that continues after a failed step
 * must ask Connected() first.
 */
#include "platform/net/uSmtp.h"

#include "platform/net/uHttp.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket BIO that sends with MSG_NOSIGNAL: a server that hangs up must give an error, not a
// SIGPIPE that ends the program.
int BioWrite(BIO* b, const char* data, int len)
{
    // The retry flag has to reflect this call alone: SSL_get_error turns it into
    // SSL_ERROR_WANT_WRITE, on which SslCall waits and tries again. Without it a full send buffer
    // would count as a fatal error.
    BIO_clear_retry_flags(b);
    const int fd = int(reinterpret_cast<intptr_t>(BIO_get_data(b)));
    const ssize_t n = ::send(fd, data, size_t(len), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(b);
    return int(n);
}

int BioRead(BIO* b, char* data, int len)
{
    // Works as BioWrite does, with the read flag. A recv of 0, the server's end of stream, sets no
    // flag, so it is not taken for a wait.
    BIO_clear_retry_flags(b);
    const int fd = int(reinterpret_cast<intptr_t>(BIO_get_data(b)));
    const ssize_t n = ::recv(fd, data, size_t(len), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(b);
    return int(n);
}

long BioCtrl(BIO*, int cmd, long, void*)
{
    // OpenSSL flushes its BIO during the handshake and takes 0 for a failure. Nothing is buffered
    // here, so 1 is the true answer; other commands are reported as unsupported.
    return cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

int BioCreate(BIO* b)
{
    // OpenSSL refuses to read or write through a BIO whose init flag is not set.
    BIO_set_init(b, 1);
    return 1;
}

BIO_METHOD* SocketBioMethod()
{
    // One method table serves all connections and is never freed. call_once keeps two threads that
    // open their first TLS connection together from each building one.
    static BIO_METHOD* method = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "nosignal socket");
        BIO_meth_set_write(method, BioWrite);
        BIO_meth_set_read(method, BioRead);
        BIO_meth_set_ctrl(method, BioCtrl);
        BIO_meth_set_create(method, BioCreate);
    });
    return method;
}

QString OpenSslErrorText()
{
    // Takes the oldest queued error, usually nearest the cause, and empties the rest of the queue
    // so that it cannot be blamed on a later call.
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0)
        return QStringLiteral("TLS error");
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

bool IsIpAddress(const QString& host)
{
    // Only literals count, and no name is looked up. A character outside Latin-1 becomes '?',
    // which neither parse accepts. The buffer has the size of an IPv6 address, so the IPv4 result
    // fits too.
    const QByteArray h = host.toLatin1();
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, h.constData(), buf) == 1 || inet_pton(AF_INET6, h.constData(), buf) == 1;
}

} // namespace

// One TCP connection, plain or with TLS, with time-outs on every wait.
struct TSmtpClient::TConnection {
    // -1 means no socket. The destructor closes whatever is left here, so a descriptor closed
    // elsewhere must be set back to -1.
    int Fd = -1;
    SSL_CTX* Ctx = nullptr;
    // Null while the connection is plain; WriteAll and ReadLine choose between the socket and TLS
    // by it.
    SSL* Ssl = nullptr;
    // Bytes received but not yet returned by ReadLine; may hold the start of the next line or
    // several whole ones.
    QByteArray Buffer;
    // The limit Wait applies. Open swaps in the connect time-out for a while, and Disconnect
    // lowers it.
    int TimeoutMs = 60000;
    // Text and errno value of the last failure. They die with the connection, so callers copy them
    // before Close.
    QString Error;
    int Errno = 0;

    ~TConnection()
    {
        // SSL_shutdown still writes a close notice through the BIO, so the socket must be open
        // until the end. SSL_free also frees the BIO, which has no destroy callback and so leaves
        // the descriptor to the close below.
        if (Ssl) {
            SSL_shutdown(Ssl);
            SSL_free(Ssl);
        }
        if (Ctx)
            SSL_CTX_free(Ctx);
        if (Fd >= 0)
            ::close(Fd);
    }

    bool SetError(const QString& text, int err = 0)
    {
        // Returns false in each case, so a failing method can record the error and return in one
        // statement.
        Error = text;
        Errno = err;
        return false;
    }

    bool Wait(short events, const QElapsedTimer& timer)
    {
        for (;;) {
            // The caller's timer keeps running over repeated waits, so they share one allowance:
            // with 60000 ms and 45000 already gone, poll gets 15000. After a signal or an expired
            // poll the loop computes the rest again, and the check below reports the time-out.
            const int left = TimeoutMs - int(timer.elapsed());
            if (left <= 0)
                return SetError(QStringLiteral("Connection timed out"), ETIMEDOUT);
            pollfd p{Fd, events, 0};
            const int n = ::poll(&p, 1, left);
            // This also covers a hang-up or socket error; the send, recv or SSL call that follows
            // then reports the actual cause.
            if (n > 0)
                return true;
            if (n < 0 && errno != EINTR)
                return SetError(QString::fromLocal8Bit(strerror(errno)), errno);
        }
    }

    bool Open(const QString& host, quint16 port, int connectTimeoutMs)
    {
        NoteNetRequest(QStringLiteral("smtp://%1:%2").arg(host).arg(port));
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        // The resolver's return codes are not errno values. Only EAI_SYSTEM points to errno; the
        // others are reported as EHOSTUNREACH so that Errno keeps one meaning.
        const int rc =
            ::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &list);
        if (rc != 0)
            return SetError(
                QStringLiteral("Cannot resolve %1: %2").arg(host, QString::fromLocal8Bit(gai_strerror(rc))),
                rc == EAI_SYSTEM ? errno : EHOSTUNREACH);
        std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(list, &freeaddrinfo);
        // Tries the addresses in the resolver's order until one answers. Each gets the full
        // connect time-out, so three silent addresses at 10 s each take 30 s.
        for (addrinfo* ai = list; ai; ai = ai->ai_next) {
            Fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
            if (Fd < 0) {
                SetError(QString::fromLocal8Bit(strerror(errno)), errno);
                continue;
            }
            QElapsedTimer timer;
            timer.start();
            const int saved = TimeoutMs;
            // Wait knows only TimeoutMs, so the connect limit is put there for this attempt and
            // the old value restored on success and failure alike.
            TimeoutMs = connectTimeoutMs;
            bool ok = ::connect(Fd, ai->ai_addr, ai->ai_addrlen) == 0;
            // A non-blocking connect normally returns EINPROGRESS. The socket turns writable when
            // the attempt ends, whether it worked or not, so SO_ERROR has to be read for the
            // outcome.
            if (!ok && errno == EINPROGRESS && Wait(POLLOUT, timer)) {
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(Fd, SOL_SOCKET, SO_ERROR, &err, &len);
                ok = err == 0;
                if (!ok)
                    SetError(QString::fromLocal8Bit(strerror(err)), err);
            } else if (!ok && errno != EINPROGRESS) {
                SetError(QString::fromLocal8Bit(strerror(errno)), errno);
            }
            TimeoutMs = saved;
            if (ok)
                return true;
            ::close(Fd);
            // Keeps the destructor from closing the same number again, which might by then belong
            // to another open file.
            Fd = -1;
        }
        return false;
    }

    // Runs an OpenSSL call until it completes, waiting on the socket as it asks.
    template <typename F> int SslCall(F call, const QElapsedTimer& timer)
    {
        // Repeats the same call with the same arguments, as OpenSSL requires after a WANT result.
        // Either direction can be asked for whatever the call, since a handshake both reads and
        // writes. All rounds share the caller's timer.
        for (;;) {
            // SSL_get_error also looks at the error queue, so an old entry would distort its
            // answer. errno is cleared so that SSL_ERROR_SYSCALL with errno 0 can be read as the
            // server closing the connection.
            ERR_clear_error();
            errno = 0;
            const int n = call();
            if (n > 0)
                return n;
            const int e = SSL_get_error(Ssl, n);
            if (e == SSL_ERROR_WANT_READ) {
                if (!Wait(POLLIN, timer))
                    return -1;
            } else if (e == SSL_ERROR_WANT_WRITE) {
                if (!Wait(POLLOUT, timer))
                    return -1;
            } else if (e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && errno == 0)) {
                SetError(QStringLiteral("Connection closed by the server"), ECONNRESET);
                return -1;
            } else if (e == SSL_ERROR_SYSCALL) {
                SetError(QString::fromLocal8Bit(strerror(errno)), errno);
                return -1;
            } else {
                SetError(OpenSslErrorText());
                return -1;
            }
        }
    }

    bool StartTls(const QString& host, bool verify, const QString& caFile)
    {
        // Plain text that arrived after the server's go-ahead would later pass as protected: refuse.
        if (!Buffer.isEmpty())
            return SetError(QStringLiteral("The server sent data before the TLS handshake"));
        Ctx = SSL_CTX_new(TLS_client_method());
        if (!Ctx)
            return SetError(OpenSslErrorText());
        // An empty caFile selects OpenSSL's default certificate locations; otherwise only the
        // given file is loaded. A load failure ends the attempt here, before the handshake.
        if (verify) {
            const bool loaded =
                caFile.isEmpty()
                    ? SSL_CTX_set_default_verify_paths(Ctx) == 1
                    : SSL_CTX_load_verify_locations(Ctx, caFile.toLocal8Bit().constData(), nullptr) == 1;
            if (!loaded)
                return SetError(
                    QStringLiteral("Cannot load the trusted certificates: %1").arg(OpenSslErrorText()));
            SSL_CTX_set_verify(Ctx, SSL_VERIFY_PEER, nullptr);
        } else {
            SSL_CTX_set_verify(Ctx, SSL_VERIFY_NONE, nullptr);
        }
        Ssl = SSL_new(Ctx);
        BIO* bio = BIO_new(SocketBioMethod());
        if (!Ssl || !bio)
            return SetError(OpenSslErrorText());
        // The descriptor's value itself is stored in the pointer, not an address, and BioWrite and
        // BioRead cast it back.
        BIO_set_data(bio, reinterpret_cast<void*>(intptr_t(Fd)));
        // Passes ownership of the BIO to Ssl; one BIO used for both directions is released once,
        // so it must not be freed separately.
        SSL_set_bio(Ssl, bio, bio);
        const QByteArray name = host.toUtf8();
        // SSL_VERIFY_PEER checks the certificate chain but not whom it was issued to, so the
        // expected address or name is set here as well. The server name extension is for DNS names
        // only and is left out for a literal address.
        if (IsIpAddress(host)) {
            if (verify)
                X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(Ssl), name.constData());
        } else {
            SSL_set_tlsext_host_name(Ssl, name.constData());
            if (verify)
                SSL_set1_host(Ssl, name.constData());
        }
        QElapsedTimer timer;
        timer.start();
        if (SslCall([this] { return SSL_connect(Ssl); }, timer) > 0)
            return true;
        // A rejected certificate reaches SslCall as a general handshake error; the verify result
        // gives the real reason. For other failures the text gets a prefix and Errno stays as
        // SslCall set it.
        const long verifyResult = SSL_get_verify_result(Ssl);
        if (verify && verifyResult != X509_V_OK)
            return SetError(QStringLiteral("The server's certificate is not trusted: %1")
                                .arg(QString::fromLatin1(X509_verify_cert_error_string(verifyResult))));
        Error = QStringLiteral("TLS handshake failed: %1").arg(Error);
        return false;
    }

    // The time-out is the longest wait without progress, so a large message on a slow line is fine.
    bool WriteAll(const QByteArray& data)
    {
        QElapsedTimer timer;
        qsizetype done = 0;
        while (done < data.size()) {
            // Restarted for each round. Under TLS a round is a whole chunk, because SSL_write
            // reports success only when all of it has been written.
            timer.start();
            // At most 1 MiB at a time, which also fits the int length SSL_write takes: 2.5 MiB
            // goes as 1, 1 and 0.5. A plain send may accept less, and the next round starts from
            // what was taken.
            const int chunk = int(qMin<qsizetype>(data.size() - done, 1 << 20));
            if (Ssl) {
                const int n = SslCall([&] { return SSL_write(Ssl, data.constData() + done, chunk); }, timer);
                if (n <= 0)
                    return false;
                done += n;
            } else {
                const ssize_t n = ::send(Fd, data.constData() + done, size_t(chunk), MSG_NOSIGNAL);
                if (n > 0)
                    done += n;
                else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                    if (!Wait(POLLOUT, timer))
                        return false;
                } else
                    return SetError(QString::fromLocal8Bit(strerror(errno)), errno);
            }
        }
        return true;
    }

    bool ReadLine(QByteArray& line, const QElapsedTimer& timer)
    {
        for (;;) {
            // Looks in the buffer before reading. If "250-A\r\n250 B\r\n" arrives at once, the
            // first call returns "250-A" and the second returns "250 B" without touching the
            // socket.
            const qsizetype end = Buffer.indexOf('\n');
            if (end >= 0) {
                line = Buffer.left(end);
                // A bare LF ends a line as well as CRLF does.
                if (line.endsWith('\r'))
                    line.chop(1);
                Buffer.remove(0, end + 1);
                return true;
            }
            // Bounds memory when a server sends no line end. It is tested before each read, so the
            // buffer can reach 64 KiB plus one 4096-byte chunk.
            if (Buffer.size() > 64 * 1024)
                return SetError(QStringLiteral("The server's reply line is too long"));
            char chunk[4096];
            if (Ssl) {
                const int n = SslCall([&] { return SSL_read(Ssl, chunk, sizeof chunk); }, timer);
                if (n <= 0)
                    return false;
                Buffer.append(chunk, n);
            } else {
                const ssize_t n = ::recv(Fd, chunk, sizeof chunk, 0);
                if (n > 0)
                    Buffer.append(chunk, n);
                else if (n == 0)
                    return SetError(QStringLiteral("Connection closed by the server"), ECONNRESET);
                else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                    if (!Wait(POLLIN, timer))
                        return false;
                } else
                    return SetError(QString::fromLocal8Bit(strerror(errno)), errno);
            }
        }
    }
};

QString SmtpStepName(TSmtpStep step)
{
    // None gives an empty text, and so does a value outside the enumeration through the return
    // after the switch. The texts appear in Fail's log line, as in "Error (EHLO): ...".
    switch (step) {
    case TSmtpStep::None:
        return QString();
    case TSmtpStep::Connect:
        return QStringLiteral("connect");
    case TSmtpStep::Tls:
        return QStringLiteral("TLS");
    case TSmtpStep::Greeting:
        return QStringLiteral("greeting");
    case TSmtpStep::Hello:
        return QStringLiteral("EHLO");
    case TSmtpStep::StartTls:
        return QStringLiteral("STARTTLS");
    case TSmtpStep::Auth:
        return QStringLiteral("AUTH");
    case TSmtpStep::MailFrom:
        return QStringLiteral("MAIL FROM");
    case TSmtpStep::RcptTo:
        return QStringLiteral("RCPT TO");
    case TSmtpStep::Data:
        return QStringLiteral("DATA");
    case TSmtpStep::Quit:
        return QStringLiteral("QUIT");
    }
    return QString();
}

TSmtpClient::TSmtpClient(const TSmtpSettings& settings) : FSettings(settings) {}

TSmtpClient::~TSmtpClient()
{
    // Sends QUIT if a connection is open, so destruction may wait briefly for the server.
    Disconnect();
}

bool TSmtpClient::Connected() const
{
    // Says only that a connection object exists. A line dropped by the server is noticed at the
    // next command, whose failure calls Close.
    return FConnection != nullptr;
}

void TSmtpClient::Close()
{
    // Drops the connection without QUIT. The capabilities belong to it and go too, but FLastReply
    // stays for the caller to read.
    FConnection.reset();
    FCapabilities.clear();
}

bool TSmtpClient::Fail(TSmtpResult& r, TSmtpStep step, const QString& error)
{
    r.Ok = false;
    r.FailedStep = step;
    r.ErrorText = error;
    // Clears the reply fields, so a local or network error does not carry the code of an earlier
    // successful step. SocketError is left as the caller set it.
    r.ReplyCode = 0;
    r.ReplyLines.clear();
    Log(QStringLiteral("Error (%1): %2").arg(SmtpStepName(step), error));
    return false;
}

// A network or TLS failure ends the connection: nothing more can be said on it.
bool TSmtpClient::FailNetwork(TSmtpResult& r, TSmtpStep step)
{
    // Error and Errno must be copied before Close destroys the connection that holds them.
    r.SocketError = FConnection->Errno;
    const QString error = FConnection->Error;
    Close();
    return Fail(r, step, error);
}

bool TSmtpClient::FailReply(TSmtpResult& r, TSmtpStep step)
{
    // Fail comes first because it clears the code and lines that are then filled in. Unlike
    // FailNetwork this leaves the connection open, as a refusal does not end the session.
    Fail(r, step, FLastReply.Text());
    r.ReplyCode = FLastReply.Code;
    r.ReplyLines = FLastReply.Lines;
    return false;
}

bool TSmtpClient::ReadReply(TSmtpResult& r, TSmtpStep step)
{
    FLastReply = TSmtpReply();
    // One timer for the complete reply, so a server cannot stretch the wait by sending its lines
    // slowly.
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QByteArray line;
        if (!FConnection->ReadLine(line, timer))
            return FailNetwork(r, step);
        const QString text = QString::fromUtf8(line);
        FLastReply.Lines << text;
        Log(QStringLiteral("S: ") + text);
        bool numeric = false;
        const int code = line.left(3).toInt(&numeric);
        if (line.size() < 3 || !numeric) {
            // After a line without a reply code, later answers could no longer be matched to
            // commands, so the connection is dropped.
            Close();
            return Fail(r, step, QStringLiteral("The server's reply is not SMTP: %1").arg(text));
        }
        // "250-SIZE" announces more lines, while "250 OK" or a bare "250" ends the reply. The last
        // line's code counts. True means only that a reply was read: a 550 also returns true, and
        // the caller judges it.
        if (line.size() == 3 || line[3] != '-') {
            FLastReply.Code = code;
            r.ReplyCode = code;
            r.ReplyLines = FLastReply.Lines;
            return true;
        }
    }
}

bool TSmtpClient::Exchange(TSmtpResult& r, TSmtpStep step, const QByteArray& command, const QString& logText)
{
    // logText stands in for the command in the log and is needed wherever the command carries a
    // password. Empty means the command itself is logged.
    Log(QStringLiteral("C: ") + (logText.isEmpty() ? QString::fromUtf8(command) : logText));
    if (!FConnection->WriteAll(command + "\r\n"))
        return FailNetwork(r, step);
    return ReadReply(r, step);
}

bool TSmtpClient::Command(TSmtpResult& r, TSmtpStep step, const QByteArray& command, int expectedClass,
                          const QString& logText)
{
    // expectedClass is the first digit, so 354 / 100 = 3 satisfies DATA. When Exchange fails it
    // has already filled r, and the connection may be gone, so FailReply runs only for an
    // unexpected code.
    return Exchange(r, step, command, logText) &&
           (FLastReply.Code / 100 == expectedClass || FailReply(r, step));
}

void TSmtpClient::QuitKeepingReply()
{
    // The QUIT exchange overwrites FLastReply, usually with a 221, and would hide the reply that
    // explains the result.
    const TSmtpReply last = FLastReply;
    Disconnect();
    FLastReply = last;
}

namespace {

// A domain name of at least two labels of letters, digits and inner hyphens, the last not all digits.
bool IsFullyQualifiedName(const QString& name)
{
    if (name.size() > 253)
        return false;
    // "localhost" gives one label and fails. Empty labels are kept by the split, so a doubled or
    // trailing dot fails in the loop below.
    const QStringList labels = name.split(QLatin1Char('.'));
    if (labels.size() < 2)
        return false;
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) ||
            label.endsWith(QLatin1Char('-')))
            return false;
        for (QChar c : label)
            if (c.unicode() > 0x7F || !(c.isLetterOrNumber() || c == QLatin1Char('-')))
                return false;
    }
    bool digits = true;
    for (QChar c : labels.last())
        digits = digits && c.isDigit();
    return !digits;
}

// This computer's names: the host name and the canonical name the resolver gives for it.
QStringList LocalHostNames()
{
    QStringList names;
    char host[256] = {0};
    // Leaving out the last byte of the zeroed array guarantees a terminator even if the host name
    // fills it.
    if (::gethostname(host, sizeof host - 1) != 0 || !host[0])
        return names;
    names << QString::fromLatin1(host);
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    // The canonical name is optional: if the resolver fails, the list still has the host name,
    // which comes first and is therefore preferred by SmtpGreetingName.
    if (::getaddrinfo(host, nullptr, &hints, &found) == 0) {
        if (found && found->ai_canonname)
            names << QString::fromLatin1(found->ai_canonname);
        ::freeaddrinfo(found);
    }
    return names;
}

// The address of our end of a connected socket as text, empty when unknown.
QString LocalAddress(int fd)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return {};
    char text[INET6_ADDRSTRLEN] = {0};
    // The port and address fields lie differently in the two structures, so the family decides
    // where inet_ntop reads.
    const void* raw = address.ss_family == AF_INET6
                          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr)
                          : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&address)->sin_addr);
    return ::inet_ntop(address.ss_family, raw, text, sizeof text) ? QString::fromLatin1(text) : QString();
}

} // namespace

QString SmtpGreetingName(const QStringList& hostNames, const QString& localAddress)
{
    for (const QString& name : hostNames)
        if (IsFullyQualifiedName(name))
            return name;
    QString address = localAddress;
    if (address.startsWith(QLatin1String("::ffff:"), Qt::CaseInsensitive) &&
        address.contains(QLatin1Char('.')))
        address = address.mid(7);
    if (address.isEmpty())
        address = QStringLiteral("127.0.0.1");
    return address.contains(QLatin1Char(':')) ? QStringLiteral("[IPv6:%1]").arg(address)
                                              : QStringLiteral("[%1]").arg(address);
}

bool TSmtpClient::Hello(TSmtpResult& r)
{
    QString name = FSettings.HeloName.trimmed();
    // The configured name is used only if it is not empty and consists of visible ASCII; "my pc"
    // has a blank and is replaced by a computed name. This also keeps line breaks out of the
    // command.
    bool plain = !name.isEmpty();
    for (QChar c : name)
        plain = plain && c.unicode() > 0x20 && c.unicode() < 0x7F;
    // Servers that check the greeting want a fully qualified name or an address literal.
    if (!plain)
        name = SmtpGreetingName(LocalHostNames(), LocalAddress(FConnection->Fd));
    // Hello runs again after STARTTLS, and what was offered before the handshake must not count
    // afterwards.
    FCapabilities.clear();
    // A separate result keeps the error of a refused EHLO out of r when HELO then succeeds.
    TSmtpResult ehlo;
    if (Command(ehlo, TSmtpStep::Hello, "EHLO " + name.toLatin1(), 2)) {
        for (int i = 1; i < FLastReply.Lines.size(); ++i)
            FCapabilities << FLastReply.Lines[i].mid(4).trimmed().toUpper();
        r = ehlo;
        return true;
    }
    // After a network failure FConnection is null and HELO would use it; only a refused EHLO may
    // be followed by HELO.
    if (!Connected()) {
        r = ehlo;
        return false;
    }
    // A server without ESMTP: HELO, and no extensions.
    return Command(r, TSmtpStep::Hello, "HELO " + name.toLatin1(), 2);
}

bool TSmtpClient::StartTls(TSmtpResult& r, bool trustServer)
{
    // trustServer switches the certificate check off for this connection only, without changing
    // the settings.
    const bool verify = FSettings.VerifyCertificate && !trustServer;
    if (!FConnection->StartTls(FSettings.Host.trimmed(), verify, FSettings.CaFile))
        return FailNetwork(r, TSmtpStep::Tls);
    Log(QStringLiteral("TLS established (%1)").arg(QString::fromLatin1(SSL_get_version(FConnection->Ssl))));
    return true;
}

bool TSmtpClient::Authenticate(TSmtpResult& r)
{
    // Some servers write "AUTH=LOGIN" instead of "AUTH LOGIN". Both prefixes have 5 characters,
    // and lists from several lines are merged.
    QStringList offered;
    for (const QString& cap : FCapabilities)
        if (cap.startsWith(QLatin1String("AUTH ")) || cap.startsWith(QLatin1String("AUTH=")))
            offered << cap.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);

    TSmtpAuthMode mode = FSettings.AuthMode;
    // Only the automatic mode looks at the offer, taking PLAIN before LOGIN. A mode set explicitly
    // is tried even if the server did not announce it.
    if (mode == TSmtpAuthMode::Automatic) {
        if (offered.contains(QLatin1String("PLAIN")))
            mode = TSmtpAuthMode::Plain;
        else if (offered.contains(QLatin1String("LOGIN")))
            mode = TSmtpAuthMode::Login;
        else
            return Fail(r, TSmtpStep::Auth,
                        QStringLiteral("The server offers neither AUTH PLAIN nor AUTH LOGIN"));
    }
    const QByteArray user = FSettings.User.toUtf8();
    const QByteArray password = FSettings.Password.toUtf8();
    if (mode == TSmtpAuthMode::Plain) {
        // The first zero byte follows an empty authorization identity, the second separates user
        // and password. User "u" with password "p" gives "AHUAcA==".
        const QByteArray response = ('\0' + user + '\0' + password).toBase64();
        // Exchange and not Command, because 334 is a valid answer here besides the 2xx class.
        if (!Exchange(r, TSmtpStep::Auth, "AUTH PLAIN " + response, QStringLiteral("AUTH PLAIN ****")))
            return false;
        // A server that wants the response after an empty challenge.
        if (FLastReply.Code == 334)
            return Command(r, TSmtpStep::Auth, response, 2, QStringLiteral("****"));
        return FLastReply.Code / 100 == 2 || FailReply(r, TSmtpStep::Auth);
    }
    // The server asks twice with a 3xx reply, for user and then password, and confirms with 2xx.
    // The chain stops at the first refusal.
    return Command(r, TSmtpStep::Auth, "AUTH LOGIN", 3) && Command(r, TSmtpStep::Auth, user.toBase64(), 3) &&
           Command(r, TSmtpStep::Auth, password.toBase64(), 2, QStringLiteral("****"));
}

TSmtpResult TSmtpClient::Connect(bool trustServer)
{
    // A connection still open is dropped without QUIT, so each call starts a new session.
    Close();
    FLastReply = TSmtpReply();
    TSmtpResult r;
    const QString host = FSettings.Host.trimmed();
    Log(QStringLiteral("Connecting to %1:%2").arg(host).arg(FSettings.Port));
    FConnection = std::make_unique<TConnection>();
    FConnection->TimeoutMs = FSettings.ReadTimeoutMs;
    if (host.isEmpty() || !FConnection->Open(host, FSettings.Port, FSettings.ConnectTimeoutMs)) {
        r.SocketError = host.isEmpty() ? EDESTADDRREQ : FConnection->Errno;
        // Taken before Close, which destroys the connection and its error text.
        const QString error = host.isEmpty() ? QStringLiteral("No server address") : FConnection->Error;
        Close();
        Fail(r, TSmtpStep::Connect,
             QStringLiteral("Cannot connect to %1:%2: %3").arg(host).arg(FSettings.Port).arg(error));
        return r;
    }
    // The order matters: implicit TLS comes before the greeting, STARTTLS needs the capabilities
    // from Hello, and login comes last so that it runs under TLS whenever TLS was set up. Each
    // step fills r on failure.
    const bool ok = [&] {
        if (FSettings.TlsMode == TSmtpTlsMode::Implicit && !StartTls(r, trustServer))
            return false;
        if (!ReadReply(r, TSmtpStep::Greeting) ||
            (FLastReply.Code != 220 && !FailReply(r, TSmtpStep::Greeting)))
            return false;
        if (!Hello(r))
            return false;
        const bool offered = FCapabilities.contains(QLatin1String("STARTTLS"));
        if (FSettings.TlsMode == TSmtpTlsMode::StartTlsRequired && !offered)
            return Fail(r, TSmtpStep::StartTls, QStringLiteral("The server does not offer STARTTLS"));
        // With StartTlsIfOffered and no offer the session continues in plain text; only
        // StartTlsRequired makes the missing offer an error.
        if ((FSettings.TlsMode == TSmtpTlsMode::StartTlsRequired ||
             (FSettings.TlsMode == TSmtpTlsMode::StartTlsIfOffered && offered))) {
            // The second Hello is required because TLS resets the session, and many servers
            // announce AUTH only then.
            if (!Command(r, TSmtpStep::StartTls, "STARTTLS", 2) || !StartTls(r, trustServer) || !Hello(r))
                return false;
        }
        return FSettings.AuthMode == TSmtpAuthMode::None || Authenticate(r);
    }();
    if (!ok) {
        // Does nothing if the failed step already closed the connection, since Disconnect returns
        // at once.
        QuitKeepingReply();
        return r;
    }
    r.Ok = true;
    return r;
}

void TSmtpClient::Disconnect()
{
    if (!Connected())
        return;
    // Limits the wait for a silent server at the end to 5 s, or less if the setting is lower. The
    // connection is discarded afterwards, so the old value is not restored.
    FConnection->TimeoutMs = qMin(FConnection->TimeoutMs, 5000);
    TSmtpResult ignored;
    Exchange(ignored, TSmtpStep::Quit, "QUIT");
    Close();
}

bool TSmtpClient::Envelope(TSmtpResult& r, const QString& from, const QStringList& recipients)
{
    if (!Command(r, TSmtpStep::MailFrom, "MAIL FROM:<" + from.toUtf8() + '>', 2))
        return false;
    // The first refused recipient ends the envelope, so a message goes to all recipients or to
    // none.
    for (const QString& to : recipients)
        if (!Command(r, TSmtpStep::RcptTo, "RCPT TO:<" + to.toUtf8() + '>', 2))
            return false;
    return true;
}

namespace {

// Addresses go into SMTP commands as they stand, so one with a blank, bracket or line break would
// change the command: such an address is refused before anything is sent.
bool CheckAddresses(TSmtpResult& r, const QString& from, const QStringList& recipients)
{
    r.Ok = false;
    if (!IsValidMailAddress(from)) {
        r.FailedStep = TSmtpStep::MailFrom;
        r.ErrorText = QStringLiteral("Invalid sender address: %1").arg(from);
        return false;
    }
    if (recipients.isEmpty()) {
        r.FailedStep = TSmtpStep::RcptTo;
        r.ErrorText = QStringLiteral("No recipient");
        return false;
    }
    for (const QString& to : recipients)
        if (!IsValidMailAddress(to)) {
            r.FailedStep = TSmtpStep::RcptTo;
            r.ErrorText = QStringLiteral("Invalid recipient address: %1").arg(to);
            return false;
        }
    return true;
}

QByteArray DotStuffed(const QByteArray& message)
{
    QByteArray out;
    out.reserve(message.size() + message.size() / 64 + 8);
    // True at the start too, so a dot as the very first character is doubled: ".a\r\n" becomes
    // "..a\r\n" and then gets the closing ".\r\n". Without doubling, a line with a single dot
    // would end the message early.
    bool lineStart = true;
    for (char c : message) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    // The closing dot must stand on a line of its own, so a missing final line end is added first.
    if (!out.endsWith("\r\n"))
        out += "\r\n";
    return out + ".\r\n";
}

} // namespace

TSmtpResult TSmtpClient::Send(const TMailMessage& message, bool trustServer)
{
    TSmtpResult r;
    const QString from = message.From.Address.trimmed();
    const QStringList recipients = message.Recipients();
    if (!CheckAddresses(r, from, recipients)) {
        Log(QStringLiteral("Error: ") + r.ErrorText);
        return r;
    }
    // Remembers who opened the connection: one opened here is closed at the end, one from an
    // earlier Connect stays open. trustServer matters only in the first case.
    const bool opened = !Connected();
    if (opened) {
        r = Connect(trustServer);
        if (!r.Ok)
            return r;
    }
    const QByteArray data = DotStuffed(EncodeMailMessage(message));
    const bool sent = [&] {
        if (!Envelope(r, from, recipients) || !Command(r, TSmtpStep::Data, "DATA", 3))
            return false;
        // Logs the size, dot-stuffing and closing line included, in place of the text.
        Log(QStringLiteral("C: <message, %1 bytes>").arg(data.size()));
        if (!FConnection->WriteAll(data))
            return FailNetwork(r, TSmtpStep::Data);
        // The server takes responsibility for the message only with this second reply; the 354 to
        // DATA merely invites the text.
        return ReadReply(r, TSmtpStep::Data) && (FLastReply.Code == 250 || FailReply(r, TSmtpStep::Data));
    }();
    r.Ok = sent;
    if (sent) {
        r.FailedStep = TSmtpStep::None;
        r.ErrorText.clear();
    } else if (Connected() && !opened) {
        // Leave the kept connection ready for the next message.
        TSmtpResult ignored;
        // RSET discards the half-made transaction, so the next MAIL FROM starts afresh. Its reply
        // is ignored, and FLastReply is put back to the one that explains the failure.
        const TSmtpReply failed = FLastReply;
        Exchange(ignored, TSmtpStep::None, "RSET");
        FLastReply = failed;
    }
    if (opened)
        QuitKeepingReply();
    return r;
}

TSmtpResult TSmtpClient::Probe(const QString& from, const QString& to, bool trustServer)
{
    TSmtpResult r;
    if (!CheckAddresses(r, from.trimmed(), {to.trimmed()})) {
        Log(QStringLiteral("Error: ") + r.ErrorText);
        return r;
    }
    r = Connect(trustServer);
    if (!r.Ok)
        return r;
    // Goes as far as RCPT TO and never sends DATA, so the server judges both addresses but no
    // message is delivered.
    r.Ok = Envelope(r, from.trimmed(), {to.trimmed()});
    // Saved before RSET replaces it. QuitKeepingReply would preserve only the RSET reply, so the
    // envelope's answer is restored after it.
    const TSmtpReply last = FLastReply;
    if (Connected()) {
        TSmtpResult ignored;
        Exchange(ignored, TSmtpStep::None, "RSET");
    }
    QuitKeepingReply();
    FLastReply = last;
    return r;
}
