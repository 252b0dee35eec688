#pragma once
// The uploader's worker: for each queued archive that still exists and is not too old it asks a
// signing service for a signed upload address, PUTs the archive there over verified HTTPS, checks
// the store's answer against the archive's MD5 digest, and then uploads and deletes its ".info"
// file. Finished entries leave the queue; failed ones stay for the next run.
//
// The signing addresses, the hosts a signed address may point at and the certificates to trust are
// the installation's settings ("sets.ini" beside the program, section [Online]).

#include "platform/net/uHttp.h"
#include "platform/rtl/uDateTime.h"
#include "uploader/uRuvikQueue.h"

#include <QDateTime>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// An entry queued longer ago than this many whole days is removed without upload.
constexpr int UploadExpiryDays = 28;
constexpr int UploadEndpointCount = 3;

struct TRuvikSettings {
    QString Endpoints[UploadEndpointCount]; // "UploadEndpoint0" .. "UploadEndpoint2"; https only
    QStringList AllowedHosts;               // "UploadHosts": the hosts a signed address may name
    QString CaFile;                         // "CaFile": empty, the system's store
    int ConnectTimeoutMs = 30000;
    int StallTimeoutMs = 60000; // longest wait without a byte coming or going
    bool AnyEndpoint() const;
};
// Reads [Online] of "sets.ini" in the program folder; an endpoint that is not an https address is
// left empty and named in refused.
TRuvikSettings ReadRuvikSettings(const QString& programFolder, QStringList* refused = nullptr);

// The storage key as the signing service takes it: UTF-8, every byte outside 0x21..0x7E and each of
// " % < > [ \ ] ^ _ ` { | } ~ & = + # ? as %XX; "/" and the other characters stay.
QString EncodeSigningKey(const QString& key);
// endpoint?key=...&content_type=...&program=...&country=...&meta_datetime=... (values encoded).
QString SigningRequestUrl(const QString& endpoint, const QString& ownerLabel, const QString& fileName,
                          const QString& contentType, const QString& program, const QString& country,
                          const QString& queueTimeText);
// The text between the first "<upload_uri>" and the first "</upload_uri>" after it; empty when none.
QString ExtractSignedUrl(const QByteArray& answer);
// A signed address is used only when it is https on one of the allowed hosts (compared without case).
bool SignedUrlAllowed(const QString& url, const QStringList& allowedHosts);
// "Sat, 4 May 2024 17:45:02 +0300": English names, the local offset from UTC.
QString Rfc822DateText(const QDateTime& local);
// True when a header line of the answer holds the digest (compared without case).
bool ResponseHasChecksum(const THttpHeaders& headers, const QString& digest);
// The file text cut to its first (length - 1 - n) characters and " ..." for n = 0, 1, ... until it fits.
QString ElideFileText(const QString& text, const std::function<bool(const QString&)>& fits);

struct TUploadRunHooks {
    std::function<void(int ms)> Sleep; // empty: a real wait that a stop cuts short
    std::function<TDateTime()> Now;    // empty: the clock
    std::function<void(const QString& fileText, const QString& statusKey)> Status;
    std::function<void(const QString& message)> Log;
};

// One run through the queue list, on the calling thread.
class TUploadRun {
public:
    TUploadRun(TUploadQueue& queue, TRuvikSettings settings, QString program, QString backupFolder,
               TUploadRunHooks hooks);

    void Execute();
    // Safe from any thread: ends the running request and every wait; the current entry stays queued.
    void Stop();
    bool Stopped() const { return FStop; }
    // The last signing request or upload attempt failed.
    bool NetworkError() const { return FNetworkError; }
    // Some entry stayed queued, or an info file did not go, for any reason but a stop.
    bool Failed() const { return FFailed; }

    QString GetSignedUrl(const QString& address, bool showStatus);
    void UploadInfoFile();
    // A pause of the run (the hook's, or a wait that a stop cuts short).
    void Sleep(int ms);

private:
    void UploadEntry(int index);
    void Finish(int index);
    TDateTime Clock() const;
    void Status(const QString& key);
    void Log(const QString& message);
    THttpRequest Request(const THttpHeaders& headers = {}) const;
    THttpHeaders PutHeaders(const char* contentType) const;
    bool OpenWithRetries(const QString& path, int stepMs, bool showStatus);

    TUploadQueue& FQueue;
    TRuvikSettings FSettings;
    QString FProgram;
    QString FBackupFolder;
    TUploadRunHooks FHooks;
    THttpClient* FClient = nullptr;
    std::mutex FMutex; // guards FClient against Stop
    std::condition_variable FWake;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FNetworkError{false};
    std::atomic<bool> FFailed{false};
    TUploadQueueRecord FRecord;
    QString FFileText;
    QString FDateText;
    QString FLastError;
    THttpResult FLast;
};

// The run on a thread of its own: status and log lines reach the window as queued signals, so a
// window that waits for the thread never blocks it.
class TUploadThread : public QThread {
    Q_OBJECT
public:
    TUploadThread(TUploadQueue queue, TRuvikSettings settings, QString program, QString backupFolder,
                  TUploadRunHooks hooks, QObject* parent = nullptr);
    ~TUploadThread() override;
    // Asks the run to end and aborts its transfer; the thread ends soon after.
    void Stop();
    bool NetworkError() const { return FRun.NetworkError(); }
    bool Failed() const { return FRun.Failed(); }
    const TUploadQueue& Queue() const { return FQueue; }

signals:
    void StatusChanged(const QString& fileText, const QString& statusKey);
    void LogLine(const QString& message);

protected:
    void run() override;

private:
    TUploadQueue FQueue;
    TUploadRun FRun;
};
