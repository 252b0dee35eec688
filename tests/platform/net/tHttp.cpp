/*
 * Drives one HTTP client against local test servers, which speak https when they are given a
 * certificate. The fixture supplies a fresh client and an empty directory for each test, which may
 * then adjust Settings before its request. The checks compare the returned THttpResult with what
 * the server recorded and with the files left in the directory. A failed transfer is expected to
 * come back as a result with Ok false and a curl code or HTTP status, not as an exception.
 */
#include "platform/net/uDigest.h"
#include "platform/net/uHttp.h"
#include "tNetServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Gives the same bytes for the same size, so a test can call it again for the expected body
// instead of keeping a copy. The shifted term varies the pattern between 256-byte runs: byte 1 is
// 31, byte 256 is 1 where i * 31 alone would give 0.
QByteArray Payload(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 31) ^ (i >> 8));
    return data;
}

// A file that can't be opened reads as empty, so this tells a missing file from a good one only
// where the expected contents are not empty.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The function returns void because ASSERT_TRUE needs that. A failed assertion leaves only this
// helper: the test is marked as failed but runs on. The data is flushed when f goes out of scope.
void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A proxy from the environment must not take the requests to 127.0.0.1 elsewhere.
        qputenv("no_proxy", "127.0.0.1,localhost");
        // Upper bounds that keep a hanging request from blocking the run; the time-out tests set
        // shorter ones. GoogleTest builds a new fixture for each test, so such changes don't carry
        // over.
        client.Settings().ConnectTimeoutMs = 5000;
        client.Settings().TotalTimeoutMs = 30000;
    }

    // Hidden files are listed too, so that a temporary file left under a dotted name would be
    // noticed.
    QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir;
    THttpClient client;
};

} // namespace

TEST_F(HttpTest, GetToFileReportsProgressAndLeavesOnlyTheTarget)
{
    const QByteArray body = Payload(300 * 1024);
    THttpTestServer server(body);
    THttpRequest request;
    // Starting at -1 lets a first report of 0 bytes pass and keeps "never called" distinct from a
    // real value.
    qint64 lastDone = -1;
    qint64 lastTotal = -1;
    int calls = 0;
    request.Progress = [&](qint64 done, qint64 total) {
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
        ++calls;
        // True lets the transfer go on; the next test returns false to stop it.
        return true;
    };
    const QString target = dir.filePath(QStringLiteral("zolbek_ee.zip"));
    const THttpResult r = client.GetToFile(server.Url("/file"), target, request);

    ASSERT_TRUE(r.Ok) << r.ErrorText.toStdString();
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Header("content-type"), QByteArray("application/zip"));
    EXPECT_GT(calls, 0);
    EXPECT_EQ(lastDone, body.size());
    EXPECT_EQ(lastTotal, body.size());
    EXPECT_EQ(ReadAll(target), body);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("zolbek_ee.zip")});
}

TEST_F(HttpTest, AbortedOrFailedDownloadKeepsTheOldFile)
{
    THttpTestServer server(Payload(2 * 1024 * 1024));
    const QString target = dir.filePath(QStringLiteral("ichannel.txt"));
    WriteFile(target, "old contents");

    THttpRequest request;
    // Returns false from the first report of 102400 bytes or more, far short of the 2 MiB body, so
    // the abort falls in the middle of the transfer.
    request.Progress = [](qint64 done, qint64) { return done < 100 * 1024; };
    THttpResult r = client.GetToFile(server.Url("/file"), target, request);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Aborted);
    EXPECT_EQ(r.CurlCode, int(CURLE_ABORTED_BY_CALLBACK));

    // The error answer may have a body of its own, which must not replace the target either.
    r = client.GetToFile(server.Url("/missing"), target);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Status, 404);
    EXPECT_TRUE(r.ErrorText.contains(QStringLiteral("404")));

    EXPECT_EQ(ReadAll(target), QByteArray("old contents"));
    EXPECT_EQ(Files(), QStringList{QStringLiteral("ichannel.txt")});
}

TEST_F(HttpTest, TimeOutIsAnErrorNotAThrow)
{
    THttpTestServer server({});
    client.Settings().TotalTimeoutMs = 300;
    const THttpResult r = client.Get(server.Url("/slow"));
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Aborted);
    EXPECT_EQ(r.CurlCode, int(CURLE_OPERATION_TIMEDOUT));
    EXPECT_FALSE(r.ErrorText.isEmpty());
}

TEST_F(HttpTest, ReadTimeOutEndsAStalledDownloadAtTheTimeAsked)
{
    // The answer begins, then stops: the time-out counts from the last byte, not in whole seconds.
    THttpTestServer server(Payload(64 * 1024));
    // Far below the fixture's total limit of 30000 ms, which would end the request with the same
    // curl code. The message and the elapsed time show which limit fired.
    client.Settings().ReadTimeoutMs = 1000;
    const QString target = dir.filePath(QStringLiteral("statement.xml"));
    QElapsedTimer timer;
    timer.start();
    const THttpResult r = client.GetToFile(server.Url("/stall"), target);
    const qint64 elapsed = timer.elapsed();
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Aborted);
    EXPECT_EQ(r.CurlCode, int(CURLE_OPERATION_TIMEDOUT));
    EXPECT_TRUE(r.ErrorText.contains(QStringLiteral("1000 ms"))) << r.ErrorText.toStdString();
    EXPECT_GE(elapsed, 900);
    EXPECT_LT(elapsed, 3000) << "libcurl's own low-speed check fires seconds late";
    // The part received before the stall must not stay behind under any name.
    EXPECT_TRUE(Files().isEmpty());
}

TEST_F(HttpTest, PutSendsBodyAndExactlyTheCallersHeaders)
{
    THttpTestServer server({});
    const QByteArray data = Payload(1536 * 1024); // large enough for a client to ask for 100-continue
    const QString file = dir.filePath(QStringLiteral("backup.zip"));
    WriteFile(file, data);

    THttpRequest request;
    request.Headers = {{"Content-Type", "application/zip"},
                       {"Date", "Sat, 4 May 2024 17:45:02 +0300"},
                       {"x-amz-meta-datetime", "2024-05-04 17:45:00"}};
    const THttpResult r = client.PutFile(server.Url("/upload"), file, request);
    ASSERT_TRUE(r.Ok) << r.ErrorText.toStdString();
    // The etag is searched for the digest, not compared with it, since an ETag value is normally
    // quoted.
    EXPECT_TRUE(r.Header("etag").contains(Md5FileHex(file).toLatin1()));

    const THttpTestRequest got = server.Requests().last();
    EXPECT_EQ(got.Method, QByteArray("PUT"));
    EXPECT_EQ(got.Body, data);
    EXPECT_EQ(got.Headers.value("content-length"), QByteArray::number(data.size()));
    EXPECT_EQ(got.Headers.value("content-type"), QByteArray("application/zip"));
    EXPECT_EQ(got.Headers.value("date"), QByteArray("Sat, 4 May 2024 17:45:02 +0300"));
    EXPECT_EQ(got.Headers.value("x-amz-meta-datetime"), QByteArray("2024-05-04 17:45:00"));
    // libcurl adds Expect to large uploads by itself unless it is told not to. No user agent is
    // set in this test, so none may be sent.
    EXPECT_FALSE(got.Headers.contains("expect"));
    EXPECT_FALSE(got.Headers.contains("user-agent"));

    const THttpResult small = client.PutBuffer(server.Url("/upload"), "info text", {});
    EXPECT_TRUE(small.Ok);
    EXPECT_EQ(server.Requests().last().Body, QByteArray("info text"));
}

TEST_F(HttpTest, HeadFollowsRedirectsAndGivesTheSizeWithoutTheBody)
{
    TTestCertificate certificate;
    THttpTestServer server(Payload(12345), 0, &certificate);
    // Makes the client accept the test's own certificate; without it the handshake would fail
    // before any redirect is seen.
    client.Settings().CaFile = certificate.CertFile();
    client.Settings().UserAgent = QStringLiteral("Drolm");
    const THttpResult r = client.Head(server.Url("/moved"));
    ASSERT_TRUE(r.Ok) << r.ErrorText.toStdString();
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.ContentLength, 12345);
    EXPECT_TRUE(r.Body.isEmpty());
    // The last request is the one made after the redirect: it must still be a HEAD and carry the
    // user agent.
    EXPECT_EQ(server.Requests().last().Method, QByteArray("HEAD"));
    EXPECT_EQ(server.Requests().last().Headers.value("user-agent"), QByteArray("Drolm"));
}

// A download is never handed over in the clear: a redirect to a plain http address (or any other
// scheme) is refused with a message naming it, and nothing is fetched from there or written.
TEST_F(HttpTest, RedirectsAreFollowedOnlyToHttps)
{
    TTestCertificate certificate;
    client.Settings().CaFile = certificate.CertFile();
    THttpTestServer secure(Payload(777), 0, &certificate);
    THttpTestServer plain(Payload(777));
    const QByteArray secureFile = secure.Url("/file").toUtf8();
    const QByteArray plainFile = plain.Url("/file").toUtf8();
    // Both servers offer the same three redirects, so a case can vary the starting scheme and the
    // destination independently.
    for (THttpTestServer* server : {&secure, &plain}) {
        server->SetRedirect("/to-secure", secureFile);
        server->SetRedirect("/to-plain", plainFile);
        server->SetRedirect("/to-file", "file:///etc/hostname");
    }
    struct Case {
        const THttpTestServer* From;
        const char* Path;
        QByteArray Refused; // empty: followed
    };
    const Case cases[] = {
        {&secure, "/to-secure", {}},
        {&secure, "/to-plain", plainFile},
        {&plain, "/to-secure", {}},
        {&plain, "/to-plain", plainFile},
        {&secure, "/to-file", "file:///etc/hostname"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.From->Url(c.Path).toStdString());
        // Taken anew for each case because the server's list grows over the whole loop. A refused
        // redirect that starts at the plain server adds one request, one that starts at the secure
        // server adds none.
        const qsizetype plainRequests = plain.Requests().size();
        const QString target = dir.filePath(QStringLiteral("version.txt"));
        // Removes what an earlier followed case wrote: the first case leaves version.txt, and the
        // second expects no file at all.
        QFile::remove(target);
        const THttpResult r = client.GetToFile(c.From->Url(c.Path), target);
        EXPECT_EQ(r.Ok, c.Refused.isEmpty()) << r.ErrorText.toStdString();
        if (c.Refused.isEmpty()) {
            EXPECT_EQ(ReadAll(target), Payload(777));
            continue;
        }
        EXPECT_TRUE(r.ErrorText.contains(QString::fromUtf8(c.Refused))) << r.ErrorText.toStdString();
        EXPECT_TRUE(r.ErrorText.contains(QLatin1String("not an https address"))) << r.ErrorText.toStdString();
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_EQ(Files(), QStringList());
        // The plain server was asked only for the redirect itself, if at all.
        EXPECT_EQ(plain.Requests().size(), plainRequests + (c.From == &plain ? 1 : 0));
    }
}

TEST_F(HttpTest, RetriesAsAskedWithTheCallersPauses)
{
    struct Case {
        int failures;
        int retries;
        bool ok;
        int attempts;
    };
    // With 2 failures, 2 retries reach the third attempt and succeed, while 1 retry stops after
    // the second with 503. With no failures the 5 allowed retries stay unused.
    for (const Case& c : {Case{2, 2, true, 3}, Case{2, 1, false, 2}, Case{0, 5, true, 1}}) {
        SCOPED_TRACE(c.failures * 10 + c.retries);
        // A new server for each case, so that its count of failures still to give starts afresh.
        THttpTestServer server({}, c.failures);
        THttpRequest request;
        request.Retries = c.retries;
        QList<int> pauses;
        request.RetryDelayMs = [&](int failed) {
            pauses << failed;
            return 10;
        };
        const THttpResult r = client.Get(server.Url("/flaky"), request);
        EXPECT_EQ(r.Ok, c.ok);
        EXPECT_EQ(r.Attempts, c.attempts);
        EXPECT_EQ(r.Status, c.ok ? 200 : 503);
        EXPECT_EQ(r.Body, c.ok ? QByteArray("fine") : QByteArray("busy"));
        // Pauses fall only between attempts: 3 attempts make 2 pauses, and the last failure is not
        // followed by one.
        EXPECT_EQ(pauses.size(), c.attempts - 1);
    }
}

TEST_F(HttpTest, AbortFromAnotherThreadEndsThePendingRetries)
{
    THttpTestServer server({});
    THttpRequest request;
    request.Retries = 5;
    // The abort comes after about 200 ms, while the client is waiting out the first 60 s pause, so
    // only one attempt is counted.
    request.RetryDelayMs = [](int) { return 60000; };
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        client.Abort();
    });
    const THttpResult r = client.Get(server.Url("/missing"), request);
    // Joined before the checks: destroying a std::thread that is still joinable ends the whole
    // program.
    stopper.join();
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Aborted);
    EXPECT_EQ(r.Attempts, 1);
}

TEST_F(HttpTest, OnlyWebAddressesAreFetched)
{
    const THttpResult r = client.Get(QStringLiteral("file:///etc/hostname"));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.CurlCode, int(CURLE_UNSUPPORTED_PROTOCOL));
    // The address was refused as given, so the message must not blame a redirect.
    EXPECT_FALSE(r.ErrorText.contains(QLatin1String("redirected"))) << r.ErrorText.toStdString();
    EXPECT_TRUE(r.Body.isEmpty());
}

TEST_F(HttpTest, HttpsChecksTheServersCertificate)
{
    TTestCertificate certificate;
    TTestCertificate other;
    THttpTestServer server(Payload(1000), 0, &certificate);

    client.Settings().CaFile = certificate.CertFile();
    THttpResult r = client.Get(server.Url("/file"));
    EXPECT_TRUE(r.Ok) << r.ErrorText.toStdString();
    EXPECT_EQ(r.Body, Payload(1000));

    // Only the trusted certificate changes; the server and client stay the same. The second
    // request must therefore be checked against the new setting, whatever the first one
    // established.
    client.Settings().CaFile = other.CertFile();
    r = client.Get(server.Url("/file"));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.CurlCode, int(CURLE_PEER_FAILED_VERIFICATION));
}
