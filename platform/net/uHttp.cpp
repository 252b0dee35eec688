/*
 * Turns each public call into one or more libcurl transfers and a THttpResult that tells how the
 * last one ended. The public methods only name the kind of transfer; Run repeats Attempt until it
 * succeeds, is aborted or has no retries left. Attempt configures the easy handle and opens the
 * files, Perform drives the handle to its end, and Attempt then judges the outcome. The callbacks
 * run inside Perform on the calling thread and share one TTransfer with it. FAbort is the link to
 * other threads: Abort sets it, and the progress callback, Perform, Pause and Run look at it.
 */
#include "platform/net/uHttp.h"

#include <QFile>
#include <QSaveFile>
#include <chrono>
#include <curl/curl.h>

namespace {

// libcurl's global set-up has to come before its handles are made, and clients may be built on
// several threads at once; call_once makes the later ones wait for the first.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Header lines are single lines: a CR or LF in a value would start a header of its own.
QByteArray HeaderLine(const QByteArray& name, const QByteArray& value)
{
    // In libcurl's header list "Name:" with nothing behind it removes a header, while "Name;"
    // sends it with an empty value. An empty value therefore takes the semicolon form. A colon
    // inside the name would end the name early, so it becomes a blank.
    QByteArray v = value;
    v.replace('\r', ' ').replace('\n', ' ');
    QByteArray n = name.trimmed();
    n.replace('\r', ' ').replace('\n', ' ').replace(':', ' ');
    return v.isEmpty() ? n + ';' : n + ": " + v;
}

// Trims the stored name just as HeaderLine does, so a header counts as present in the form in
// which it will be sent.
bool HasHeader(const THttpHeaders& headers, const QByteArray& name)
{
    for (const auto& h : headers)
        if (h.first.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::mutex RequestWatchGuard;
TNetRequestWatch RequestWatch;

} // namespace

void SetNetRequestWatch(TNetRequestWatch watch)
{
    std::lock_guard lock(RequestWatchGuard);
    RequestWatch = std::move(watch);
}

void NoteNetRequest(const QString& address)
{
    // The watch is copied under the lock and called outside it, so a watch that calls
    // SetNetRequestWatch does not deadlock, and a slow one does not hold up other threads.
    TNetRequestWatch watch;
    {
        std::lock_guard lock(RequestWatchGuard);
        watch = RequestWatch;
    }
    if (watch)
        watch(address);
}

// The stored names need no trimming here, since OnHeader trimmed them.
QByteArray THttpResult::Header(const QByteArray& name) const
{
    for (const auto& h : Headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

// Lives on Run's stack for a single attempt and owns nothing but Result and its strings. Request
// and Data belong to the caller of the client; Target and Source point to locals of Attempt and
// are valid only until it returns.
struct THttpClient::TTransfer {
    const std::atomic<bool>* AbortFlag = nullptr;
    TKind Kind = TKind::Get;
    bool Upload = false;
    QString Url;
    const THttpRequest* Request = nullptr;
    QString FileName;
    const QByteArray* Data = nullptr;
    THttpResult Result;
    QSaveFile* Target = nullptr;
    QFile* Source = nullptr;
    // Starts at 0 with each new TTransfer, so a retry sends the buffer from its beginning.
    qint64 DataOffset = 0;
    // Lets Attempt tell a full or failing disk from a network error when it words the message.
    bool WriteFailed = false;
    bool Stalled = false; // the read time-out ended the transfer
    // The last time bytes came or went, for the read time-out.
    std::chrono::steady_clock::time_point LastActivity = std::chrono::steady_clock::now();
};

namespace {

// Any return value other than n makes libcurl end the transfer with a write error. The body of an
// error answer also goes into the target here; it does no harm there, since Attempt commits the
// file only after a 2xx status.
size_t OnWrite(char* ptr, size_t size, size_t count, void* user)
{
    auto* t = static_cast<THttpClient::TTransfer*>(user);
    const size_t n = size * count;
    t->LastActivity = std::chrono::steady_clock::now();
    if (t->Target) {
        if (t->Target->write(ptr, qint64(n)) != qint64(n)) {
            t->WriteFailed = true;
            return 0;
        }
    } else {
        t->Result.Body.append(ptr, qsizetype(n));
    }
    return n;
}

size_t OnRead(char* buffer, size_t size, size_t count, void* user)
{
    auto* t = static_cast<THttpClient::TTransfer*>(user);
    const qint64 max = qint64(size * count);
    t->LastActivity = std::chrono::steady_clock::now();
    if (t->Source) {
        const qint64 n = t->Source->read(buffer, max);
        // A negative count cast to size_t would look like an enormous block, so a failed read is
        // turned into libcurl's abort code.
        return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
    }
    // The rest of the buffer bounds the copy, and a return of 0 tells libcurl that the upload is
    // complete: 100 bytes read in blocks of 64 give 64, 36 and then 0.
    const qint64 n = qMin(max, qint64(t->Data->size()) - t->DataOffset);
    memcpy(buffer, t->Data->constData() + t->DataOffset, size_t(n));
    t->DataOffset += n;
    return size_t(n);
}

// The address of a redirect that libcurl refused for its scheme: the "Location" of the last answer,
// when that was a redirect; empty for any other failure (an address given in another scheme is
// refused before any answer comes).
QString RefusedRedirect(const THttpResult& r, int code)
{
    if (code != CURLE_UNSUPPORTED_PROTOCOL)
        return {};
    // "HTTP/1.1 302 Found" splits into three parts, and the second one starts with 3.
    const QStringList status = r.StatusLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (status.size() < 2 || !status[1].startsWith(QLatin1Char('3')))
        return {};
    return QString::fromUtf8(r.Header("location"));
}

size_t OnHeader(char* ptr, size_t size, size_t count, void* user)
{
    auto* t = static_cast<THttpClient::TTransfer*>(user);
    const size_t n = size * count;
    t->LastActivity = std::chrono::steady_clock::now();
    // libcurl passes one whole line per call, including the blank one that ends the headers;
    // trimmed, that one has no colon and is passed over. The split is at the first colon, so those
    // in a Location address stay in the value.
    const QByteArray line = QByteArray(ptr, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new answer (after a 100 Continue, say): only the final one counts.
        t->Result.Headers.clear();
        t->Result.StatusLine = QString::fromLatin1(line);
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        t->Result.Headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return n;
}

// Called by libcurl during the transfer; a return other than 0 ends it with
// CURLE_ABORTED_BY_CALLBACK. The abort flag is tested first, so Abort works without a Progress
// function too.
int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto* t = static_cast<THttpClient::TTransfer*>(user);
    if (*t->AbortFlag)
        return 1;
    if (!t->Request->Progress)
        return 0;
    // An exception must not cross libcurl's C frames: it ends the transfer like an abort.
    try {
        const bool go = t->Upload ? t->Request->Progress(qint64(ulnow), qint64(ultotal))
                                  : t->Request->Progress(qint64(dlnow), qint64(dltotal));
        return go ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

} // namespace

// Nothing is raised when a handle cannot be made: it stays null, and Attempt reports that as a
// failed result.
THttpClient::THttpClient(const THttpSettings& settings) : FSettings(settings)
{
    GlobalInit();
    FCurl = curl_easy_init();
    FMulti = curl_multi_init();
}

THttpClient::~THttpClient()
{
    // Perform has detached the easy handle from the multi handle before it returns, so the two are
    // independent by now.
    if (FMulti)
        curl_multi_cleanup(static_cast<CURLM*>(FMulti));
    if (FCurl)
        curl_easy_cleanup(static_cast<CURL*>(FCurl));
}

void THttpClient::Abort()
{
    {
        // Setting the flag under the mutex closes the gap between Pause's test of it and its going
        // to sleep; without the lock the notification could fall into that gap and be missed.
        std::lock_guard lock(FMutex);
        FAbort = true;
    }
    // The transfer may be in a retry pause or waiting in curl_multi_poll, and the caller cannot
    // know which, so both waits are woken.
    FWake.notify_all();
    if (FMulti)
        curl_multi_wakeup(static_cast<CURLM*>(FMulti));
}

// Waits, or less when Abort() comes.
void THttpClient::Pause(int ms)
{
    std::unique_lock lock(FMutex);
    // The predicate is tested before the first wait as well, so an abort that came earlier ends
    // the pause at once, and a spurious wake-up does not shorten it.
    FWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FAbort.load(); });
}

THttpResult THttpClient::Get(const QString& url, const THttpRequest& request)
{
    return Run(TKind::Get, url, request, {}, nullptr);
}

THttpResult THttpClient::GetToFile(const QString& url, const QString& fileName, const THttpRequest& request)
{
    return Run(TKind::GetToFile, url, request, fileName, nullptr);
}

THttpResult THttpClient::Head(const QString& url, const THttpRequest& request)
{
    return Run(TKind::Head, url, request, {}, nullptr);
}

THttpResult THttpClient::PutFile(const QString& url, const QString& fileName, const THttpRequest& request)
{
    return Run(TKind::PutFile, url, request, fileName, nullptr);
}

THttpResult THttpClient::PutBuffer(const QString& url, const QByteArray& data, const THttpRequest& request)
{
    return Run(TKind::PutBuffer, url, request, {}, &data);
}

THttpResult THttpClient::Run(TKind kind, const QString& url, const THttpRequest& request,
                             const QString& fileName, const QByteArray* data)
{
    // An abort applies to the running call only: clearing the flag makes the client usable again,
    // and an Abort that came before this point has no effect.
    FAbort = false;
    THttpResult last;
    for (int attempt = 1;; ++attempt) {
        // A new state for each pass keeps the body, headers and offset of a failed attempt out of
        // the next one.
        TTransfer t;
        t.AbortFlag = &FAbort;
        t.Kind = kind;
        t.Upload = kind == TKind::PutFile || kind == TKind::PutBuffer;
        t.Url = url;
        t.Request = &request;
        t.FileName = fileName;
        t.Data = data;
        Attempt(t);
        last = std::move(t.Result);
        last.Attempts = attempt;
        // Any failure except an abort is repeated, an HTTP 404 as much as a lost connection. With
        // Retries = 2, attempts 1 and 2 may go on and attempt 3 returns, so there are three at
        // most.
        if (last.Ok || last.Aborted || attempt > request.Retries)
            return last;
        const int pause = request.RetryDelayMs ? request.RetryDelayMs(attempt) : 0;
        if (pause > 0)
            Pause(pause);
        // Catches an abort during the pause; the result keeps the error text of the failed attempt
        // and is marked as aborted.
        if (FAbort) {
            last.Aborted = true;
            return last;
        }
    }
}

void THttpClient::Attempt(TTransfer& t)
{
    THttpResult& r = t.Result;
    auto* curl = static_cast<CURL*>(FCurl);
    if (!curl || !FMulti) {
        r.ErrorText = QStringLiteral("Cannot initialise the HTTP client");
        r.CurlCode = CURLE_FAILED_INIT;
        return;
    }
    NoteNetRequest(t.Url);
    // Drops the options of the previous transfer, so that the upload or no-body mode of one call
    // cannot carry over to the next. Everything needed has to be set again below.
    curl_easy_reset(curl);

    // A QSaveFile destroyed without commit() discards its temporary file, so each early return
    // below leaves an existing target as it was.
    QSaveFile target;
    QFile source;
    if (t.Kind == TKind::GetToFile) {
        target.setFileName(t.FileName);
        if (!target.open(QIODevice::WriteOnly)) {
            r.ErrorText = QStringLiteral("Cannot create file %1: %2").arg(t.FileName, target.errorString());
            r.CurlCode = CURLE_WRITE_ERROR;
            return;
        }
        t.Target = &target;
    } else if (t.Kind == TKind::PutFile) {
        source.setFileName(t.FileName);
        if (!source.open(QIODevice::ReadOnly)) {
            r.ErrorText = QStringLiteral("Cannot open file %1: %2").arg(t.FileName, source.errorString());
            r.CurlCode = CURLE_READ_ERROR;
            return;
        }
        t.Source = &source;
    }

    char errorBuffer[CURL_ERROR_SIZE] = {0};
    const QByteArray url = t.Url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps libcurl from using signals for its time-outs, which would affect the whole process in
    // a program with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Addresses come from downloaded files and signing answers: only the web's own schemes.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never leaves TLS: a plain-http answer could be swapped on the way.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = FSettings.CaFile.toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(FSettings.ConnectTimeoutMs));
    if (FSettings.TotalTimeoutMs > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(FSettings.TotalTimeoutMs));
    const QByteArray userAgent = FSettings.UserAgent.toUtf8();
    if (!userAgent.isEmpty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.constData());

    // libcurl keeps a pointer to this list and does not copy it, so it may be freed only after
    // Perform has returned.
    curl_slist* headers = nullptr;
    THttpHeaders all = FSettings.Headers + t.Request->Headers;
    const bool upload = t.Upload;
    // No 100-continue round trip: the request carries exactly the headers the caller set.
    if (upload && !HasHeader(all, "Expect"))
        headers = curl_slist_append(headers, "Expect:");
    for (const auto& h : all)
        headers = curl_slist_append(headers, HeaderLine(h.first, h.second).constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    // Progress calls are off by default in libcurl; without this OnProgress would never run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    if (t.Kind == TKind::Head)
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    // Download servers move files behind redirects; an upload goes only where it was signed for.
    if (!t.Upload) {
        // Five redirects are followed; a sixth ends the transfer with an error.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    }
    if (upload) {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, OnRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, &t);
        // Announcing the size lets libcurl send a Content-Length; it is taken from the opened file
        // or the buffer, and 0 is a valid size.
        const qint64 size = t.Source ? t.Source->size() : qint64(t.Data->size());
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    }

    const auto code = CURLcode(Perform(t));
    curl_slist_free_all(headers);

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    r.Status = int(status);
    r.ContentLength = qint64(length);
    r.CurlCode = int(code);
    // OnProgress and Perform's own check of FAbort both end in this code, so one test covers both.
    r.Aborted = code == CURLE_ABORTED_BY_CALLBACK;
    if (code != CURLE_OK) {
        // The order matters: a failed write and a stall are known only from the flags in t, and
        // libcurl's text would not name the file or the time limit. Its own text comes last, from
        // the buffer if it filled that, else the general text for the code.
        if (t.WriteFailed)
            r.ErrorText = QStringLiteral("Cannot write file %1: %2").arg(t.FileName, target.errorString());
        else if (r.Aborted)
            r.ErrorText = QStringLiteral("Transfer aborted");
        else if (t.Stalled)
            r.ErrorText = QStringLiteral("No data received or sent for %1 ms").arg(FSettings.ReadTimeoutMs);
        else if (const QString refused = RefusedRedirect(r, code); !refused.isEmpty())
            r.ErrorText = QStringLiteral("The server redirected the download to %1, which is not an https "
                                         "address; it is not followed")
                              .arg(refused);
        else
            r.ErrorText = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        return;
    }
    // To libcurl an answer with status 404 is a completed transfer, so the status is judged here,
    // before the commit; otherwise an error page would replace the target file.
    if (r.Status < 200 || r.Status >= 300) {
        r.ErrorText = r.StatusLine.isEmpty() ? QStringLiteral("HTTP error %1").arg(r.Status) : r.StatusLine;
        return;
    }
    if (t.Target && !target.commit()) {
        r.ErrorText = QStringLiteral("Cannot write file %1: %2").arg(t.FileName, target.errorString());
        return;
    }
    r.Ok = true;
}

// Runs the transfer on the multi interface, so that the read time-out is ours: it ends a transfer once no
// byte has come or gone for that long after the connection stood (libcurl's own low-speed check averages
// over whole seconds and fires seconds late).
int THttpClient::Perform(TTransfer& t)
{
    using namespace std::chrono;
    auto* curl = static_cast<CURL*>(FCurl);
    auto* multi = static_cast<CURLM*>(FMulti);
    if (curl_multi_add_handle(multi, curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    const milliseconds readTimeout(FSettings.ReadTimeoutMs);
    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        // Does what can be done without blocking and calls the callbacks from here; the waiting is
        // left to curl_multi_poll below.
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            // The multi interface hands over the result of a transfer only as a message, so the
            // queue is emptied and the entry for this handle gives the code.
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
                    code = message->data.result;
            break;
        }
        int waitMs = 1000;
        if (readTimeout.count() > 0) {
            // Connecting (TLS included) has its own time-out; the stall clock starts once it is done.
            curl_off_t connected = 0;
            // This time stays 0 until the connection is ready for the request, so LastActivity is
            // moved along up to then.
            curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &connected);
            const auto now = steady_clock::now();
            if (connected == 0)
                t.LastActivity = now;
            const auto idle = duration_cast<milliseconds>(now - t.LastActivity);
            if (idle >= readTimeout) {
                t.Stalled = true;
                code = CURLE_OPERATION_TIMEDOUT;
                break;
            }
            // Idle time is below the limit here, so the wait is above 0: with a limit of 5000 ms
            // and 4700 ms idle it is 300 ms, and the stall is noticed on time instead of up to a
            // second late.
            waitMs = int(qMin<qint64>(waitMs, (readTimeout - idle).count()));
        }
        if (FAbort) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // A curl_multi_wakeup that comes between the test of FAbort and this call is not lost: the
        // poll then returns at once.
        curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    }
    // Needed on each way out of the loop: it stops an unfinished transfer, and a handle still
    // attached could not be added again by the next attempt.
    curl_multi_remove_handle(multi, curl);
    return code;
}
