#pragma once
// An HTTP server with fixed routes on 127.0.0.1 for the network tests, on its own thread serving one
// connection at a time; the SMTP server and the certificate come from tests/support.

#include "tests/support/tSmtpTestServer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <mutex>

struct THttpTestRequest {
    QByteArray Method;
    QByteArray Path;
    QMap<QByteArray, QByteArray> Headers; // names in lower case
    QByteArray Body;
};

// A handler's answer: the status line's rest ("200 OK"), header lines each ended by CR LF, the body;
// with Hang nothing is answered until the server stops.
struct THttpTestReply {
    QByteArray Status = "200 OK";
    QByteArray Headers;
    QByteArray Body;
    bool Hang = false;
};
// Answers a request the fixed routes leave (true), after its body has been read.
using THttpTestHandler = std::function<bool(const THttpTestRequest& request, THttpTestReply& reply)>;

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
    // Asked first for every request that no route of SetRoute or SetRedirect takes.
    void SetHandler(THttpTestHandler handler);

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
    THttpTestHandler FHandler;
};
