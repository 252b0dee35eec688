/*
 * Answers one HTTP request per connection. Serve makes the TLS handshake when there is a
 * certificate, reads and records the request, and then picks the answer: a redirect set by the
 * test, then a route set by the test, then the handler, then the built-in paths. The setters and
 * Requests may be called while Serve runs on another thread, so the request list, routes,
 * redirects and handler are touched only under FMutex. FStop cuts the long waits and large bodies
 * short.
 */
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

THttpTestServer::THttpTestServer(QByteArray fileBody, int flakyFailures, const TTestCertificate* certificate)
    : FFileBody(std::move(fileBody)), FFlakyFailures(flakyFailures), FCertificate(certificate)
{
    // Started last, when the fields Serve reads are set.
    Start();
}

THttpTestServer::~THttpTestServer()
{
    // Stopped here and not left to the base class, because Serve uses fields of this class that
    // are gone once this destructor has finished.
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
    // Returns a copy made under the lock, so the caller can walk it while further requests arrive.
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

void THttpTestServer::SetHandler(THttpTestHandler handler)
{
    std::lock_guard lock(FMutex);
    FHandler = std::move(handler);
}

void THttpTestServer::Serve(int fd)
{
    tSmtpTestServerDetail::TConn c(fd);
    // A client that breaks off the handshake leaves no entry in FRequests.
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
    // The empty line ends the headers. Names are stored in lower case, which the content-length
    // lookup below relies on.
    while (c.ReadLine(line) && !line.isEmpty()) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.Headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
    }
    // A missing or unreadable length counts as 0, and no body is read.
    const qsizetype length = request.Headers.value("content-length", "0").toLongLong();
    if (length > 0 && !c.ReadExact(length, request.Body))
        return;
    int served = 0;
    {
        std::lock_guard lock(FMutex);
        FRequests << request;
        // Counts the requests for all paths so far, this one included.
        served = int(FRequests.size());
    }

    const auto answer = [&](const QByteArray& status, const QByteArray& headers, const QByteArray& body) {
        QByteArray head = "HTTP/1.1 " + status + "\r\nConnection: close\r\n" + headers;
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        // HEAD gets the same headers as GET, with the full Content-Length, but no body.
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
    THttpTestHandler handler;
    {
        // Everything needed is copied under the lock, which is released before the handler runs or
        // the answer is written. A handler may therefore call SetRoute or Requests without
        // blocking on FMutex.
        std::lock_guard lock(FMutex);
        // The query is cut only for the test's own routes, so /a?x=1 finds /a. The built-in paths
        // below compare the whole request path.
        const QByteArray path = request.Path.left(request.Path.indexOf('?') < 0 ? request.Path.size()
                                                                                : request.Path.indexOf('?'));
        isRouted = FRoutes.contains(path);
        routed = FRoutes.value(path);
        redirect = FRedirects.value(path);
        handler = FHandler;
    }
    THttpTestReply reply;
    // The handler comes last in the condition, so it is not called for a path with a route or
    // redirect. When it returns false, the built-in paths get their turn.
    if (!isRouted && redirect.isEmpty() && handler && handler(request, reply)) {
        if (reply.Hang) {
            // 500 waits of 20 ms are ten seconds at most; FStop ends them within one wait.
            for (int i = 0; i < 500 && !FStop; ++i)
                ::usleep(20000);
            return;
        }
        answer(reply.Status, reply.Headers, reply.Body);
    } else if (!redirect.isEmpty()) {
        answer("302 Found", "Location: " + redirect + "\r\n", {});
    } else if (isRouted) {
        answer("200 OK", "Content-Type: text/plain\r\n", routed);
    } else if (request.Path == "/file") {
        answer("200 OK", "Content-Type: application/zip\r\n", FFileBody);
    } else if (request.Path == "/moved") {
        answer("302 Found", "Location: /file\r\n", {});
    } else if (request.Path == "/slow") {
        // Holds the connection for about two seconds and then ends it without a reply.
        for (int i = 0; i < 100 && !FStop; ++i)
            ::usleep(20000);
    } else if (request.Path == "/stall") {
        const QByteArray half = FFileBody.left(FFileBody.size() / 2);
        // Announces the whole length but sends half, so a client keeps waiting for the rest.
        c.Write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                QByteArray::number(FFileBody.size()) + "\r\n\r\n" + half);
        for (int i = 0; i < 500 && !FStop; ++i)
            ::usleep(20000);
    } else if (request.Path == "/upload" && request.Method == "PUT") {
        const QByteArray md5 = QCryptographicHash::hash(request.Body, QCryptographicHash::Md5).toHex();
        answer("200 OK", "ETag: \"" + md5 + "\"\r\n", {});
    } else if (request.Path == "/flaky") {
        // With FFlakyFailures at 2 and no other requests before, the first two get 503 and the
        // third 200. Requests for other paths use up failures too.
        if (served <= FFlakyFailures)
            answer("503 Service Unavailable", {}, "busy");
        else
            answer("200 OK", {}, "fine");
    } else {
        answer("404 Not Found", {}, "missing");
    }
}
