#pragma once
// HTTP and HTTPS client over libcurl for downloads, uploads and small requests. It never raises for
// network or server errors: every call returns a result and the caller decides.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// Every request this layer is about to make, before any name lookup: an HTTP transfer by its
// address, a mail server's connection by "smtp://host:port". None is watched by default; tests
// record through it that nothing leaves the machine. Called on the requesting thread.
using TNetRequestWatch = std::function<void(const QString& address)>;
void SetNetRequestWatch(TNetRequestWatch watch);
void NoteNetRequest(const QString& address);

using THttpHeaders = QList<QPair<QByteArray, QByteArray>>;
// Bytes so far and the total (0 while unknown); returns false to abort the transfer. Called on the
// calling thread during the transfer, also while no data flows (about once a second).
using THttpProgress = std::function<bool(qint64 done, qint64 total)>;

struct THttpSettings {
    int ConnectTimeoutMs = 30000;
    int ReadTimeoutMs = 0;  // longest wait without any data once connected; 0: none
    int TotalTimeoutMs = 0; // 0: none
    QString UserAgent;      // empty: no User-Agent header
    QString CaFile;         // empty: the system's certificate store
    THttpHeaders Headers;   // sent with every request, e.g. Accept
};

struct THttpRequest {
    THttpHeaders Headers; // for this request only
    int Retries = 0;      // further attempts after a failed one (not after an abort)
    // The pause in milliseconds after failed attempt n (1, 2, ...) before the next; none when empty.
    std::function<int(int failedAttempt)> RetryDelayMs;
    THttpProgress Progress;
};

struct THttpResult {
    bool Ok = false; // the transfer completed with a 2xx status (GET and HEAD follow redirects to https only)
    int Status = 0;  // the final HTTP status, 0 when no answer came
    QString StatusLine;
    THttpHeaders Headers;      // of the final answer
    QByteArray Body;           // the answer's body, except for a GET into a file
    qint64 ContentLength = -1; // as announced by the server; -1 unknown
    int CurlCode = 0;
    QString ErrorText;
    bool Aborted = false; // stopped by the progress callback or Abort()
    int Attempts = 0;

    // The first header of that name, compared without case; empty when there is none.
    QByteArray Header(const QByteArray& name) const;
};

// One transfer at a time per client; only Abort() may be called from another thread.
class THttpClient {
public:
    explicit THttpClient(const THttpSettings& settings = {});
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    THttpSettings& Settings() { return FSettings; }

    THttpResult Get(const QString& url, const THttpRequest& request = {});
    // Downloads into a temporary file beside the target and renames it on success, so a failed or
    // aborted download never leaves a partial file under the target's name.
    THttpResult GetToFile(const QString& url, const QString& fileName, const THttpRequest& request = {});
    THttpResult Head(const QString& url, const THttpRequest& request = {});
    // Streams the file from disk; the caller's headers give Content-Type and the like.
    THttpResult PutFile(const QString& url, const QString& fileName, const THttpRequest& request = {});
    THttpResult PutBuffer(const QString& url, const QByteArray& data, const THttpRequest& request = {});

    // Safe from any thread: ends the running transfer and its pending retries.
    void Abort();

    struct TTransfer; // the state of one attempt, shared with libcurl's callbacks

private:
    enum class TKind { Get, GetToFile, Head, PutFile, PutBuffer };

    THttpResult Run(TKind kind, const QString& url, const THttpRequest& request, const QString& fileName,
                    const QByteArray* data);
    void Attempt(TTransfer& t);
    int Perform(TTransfer& t); // a CURLcode
    void Pause(int ms);

    THttpSettings FSettings;
    void* FCurl = nullptr;
    void* FMulti = nullptr;
    std::atomic<bool> FAbort{false};
    std::mutex FMutex;
    std::condition_variable FWake;
};
