/*
 * Uploads the queued archives one after another: each entry is checked, its endpoint is asked for
 * a signed address, the archive is put there, and the answer must confirm the checksum before the
 * upload counts as done. The entry's state (record, date text, last response) lives in members
 * that the helpers read, so UploadEntry has to fill them in order. Stop may come from another
 * thread; it sets a flag, aborts the running request and wakes a sleeping retry. FFailed gathers
 * failures that leave work undone, while refused entries are merely logged and dropped.
 * TUploadThread runs this in a QThread and turns the hooks into signals.
 */
#include "uploader/uUploadThread.h"

#include "platform/net/uDigest.h"
#include "platform/os/uInstallFolders.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uIniText.h"
#include "platform/rtl/uPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace {

// A signing answer is a short text; anything longer is no answer of the service.
constexpr qint64 MaxSigningAnswerBytes = 64 * 1024;

// StrictMode refuses a malformed address instead of repairing it. host is written only on success.
bool UploadThreadHttpsUrl(const QString& text, QString* host = nullptr)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        return false;
    if (host)
        *host = url.host();
    return true;
}

} // namespace

bool TRuvikSettings::AnyEndpoint() const
{
    return std::any_of(std::begin(Endpoints), std::end(Endpoints),
                       [](const QString& e) { return !e.isEmpty(); });
}

TRuvikSettings ReadRuvikSettings(const QString& programFolder, QStringList* refused)
{
    TRuvikSettings s;
    QFile file(InstallationSettingsFile(programFolder));
    // Without a settings file the result has no endpoints and no allowed hosts, so nothing can be
    // uploaded.
    if (!file.open(QIODevice::ReadOnly))
        return s;
    const TIniText ini(QString::fromUtf8(file.readAll()));
    const QString section = QLatin1String(OnlineSettingsSection);
    for (int i = 0; i < UploadEndpointCount; ++i) {
        const QString endpoint =
            ini.ReadString(section, QStringLiteral("UploadEndpoint%1").arg(i), {}).trimmed();
        // An empty or refused address leaves its slot blank and does not shift the later ones,
        // because queue lines name endpoints by number.
        if (endpoint.isEmpty())
            continue;
        if (UploadThreadHttpsUrl(endpoint))
            s.Endpoints[i] = endpoint;
        else if (refused)
            *refused << endpoint;
    }
    // Commas, semicolons and blanks all separate, and empty pieces are skipped: "one, two" gives
    // two hosts. An empty list makes SignedUrlAllowed refuse every address.
    for (const QString& host : ini.ReadString(section, QStringLiteral("UploadHosts"), {})
                                   .split(QRegularExpression(QStringLiteral("[,; ]")), Qt::SkipEmptyParts))
        s.AllowedHosts << host.trimmed();
    s.CaFile = ini.ReadString(section, QStringLiteral("CaFile"), {}).trimmed();
    return s;
}

// Works on the UTF-8 bytes, so "ü b.zip" becomes "%C3%BC%20b.zip". A slash is not in the special
// set and stays as it is, which keeps the label and the file name apart in the key.
QString EncodeSigningKey(const QString& key)
{
    static const QByteArray special = "\"%<>[\\]^_`{|}~&=+#?";
    QString out;
    for (const char c : key.toUtf8()) {
        // Where char is signed, the byte 0xC3 would be negative; the cast keeps the range test and
        // the hex digits right.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x21 || b > 0x7E || special.contains(c))
            out += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        else
            out += QLatin1Char(c);
    }
    return out;
}

QString SigningRequestUrl(const QString& endpoint, const QString& ownerLabel, const QString& fileName,
                          const QString& contentType, const QString& program, const QString& country,
                          const QString& queueTimeText)
{
    // Unlike the key's encoding this one also escapes the slash: "application/zip" becomes
    // "application%2Fzip".
    const auto value = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    return endpoint + QStringLiteral("?key=") + EncodeSigningKey(ownerLabel + QLatin1Char('/') + fileName) +
           QStringLiteral("&content_type=") + value(contentType) + QStringLiteral("&program=") +
           value(program) + QStringLiteral("&country=") + value(country.toLower()) +
           QStringLiteral("&meta_datetime=") + value(queueTimeText);
}

// Gives an empty text when either mark is missing. The closing mark is searched only after the
// opening one, so the length taken cannot be negative.
QString ExtractSignedUrl(const QByteArray& answer)
{
    const QString text = QString::fromUtf8(answer);
    const QString open = QStringLiteral("<upload_uri>");
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype end = text.indexOf(QStringLiteral("</upload_uri>"), start + open.size());
    if (end < 0)
        return {};
    return text.mid(start + open.size(), end - start - open.size()).trimmed();
}

// The host must equal a list entry apart from case; an entry does not cover its subdomains.
bool SignedUrlAllowed(const QString& url, const QStringList& allowedHosts)
{
    QString host;
    if (!UploadThreadHttpsUrl(url, &host))
        return false;
    return std::any_of(allowedHosts.begin(), allowedHosts.end(), [&](const QString& allowed) {
        return allowed.compare(host, Qt::CaseInsensitive) == 0;
    });
}

// The names come from fixed English tables, so the text does not follow the system language. local
// must hold a valid date, since weekday and month are used as indexes after subtracting 1.
QString Rfc822DateText(const QDateTime& local)
{
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = local.date();
    const QTime t = local.time();
    // Minutes from seconds: -12600 gives -210, written as "-0330". The sign is written on its own
    // and qAbs keeps it out of the hour and minute parts.
    const int offset = local.offsetFromUtc() / 60;
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 %8%9%10")
        .arg(QLatin1String(days[d.dayOfWeek() - 1]))
        .arg(d.day())
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
        .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
}

bool ResponseHasChecksum(const THttpHeaders& headers, const QString& digest)
{
    // An empty text is contained in every header, so without this test a missing digest would
    // count as confirmed.
    if (digest.isEmpty())
        return false;
    const QByteArray wanted = digest.toLatin1().toUpper();
    return std::any_of(headers.begin(), headers.end(), [&](const QPair<QByteArray, QByteArray>& h) {
        // Upper case on both sides makes the case of the hex digits irrelevant, and searching
        // inside the line allows for quotes around the value.
        return (h.first + ": " + h.second).toUpper().contains(wanted);
    });
}

QString ElideFileText(const QString& text, const std::function<bool(const QString&)>& fits)
{
    if (fits(text))
        return text;
    // Drops one more character each round: "abc" is tried as "ab ...", "a ..." and " ...". The
    // bare dots are returned even when they do not fit, and an empty text skips the loop.
    for (qsizetype n = 0; text.size() - 1 - n >= 0; ++n) {
        const QString cut = text.left(text.size() - 1 - n) + QStringLiteral(" ...");
        if (fits(cut))
            return cut;
    }
    return QStringLiteral(" ...");
}

// Holds the queue by reference, so the queue must outlive the run.
TUploadRun::TUploadRun(TUploadQueue& queue, TRuvikSettings settings, QString program, QString backupFolder,
                       TUploadRunHooks hooks)
    : FQueue(queue), FSettings(std::move(settings)), FProgram(std::move(program)),
      FBackupFolder(std::move(backupFolder)), FHooks(std::move(hooks))
{
}

void TUploadRun::Stop()
{
    {
        // The lock keeps Execute from clearing FClient between the test and Abort. Setting the
        // flag under it also means that Sleep cannot miss the wake-up between checking the flag
        // and starting to wait.
        std::lock_guard lock(FMutex);
        FStop = true;
        if (FClient)
            FClient->Abort();
    }
    FWake.notify_all();
}

void TUploadRun::Sleep(int ms)
{
    // A Sleep hook replaces the interruptible wait below, so a stop during the hook does not
    // shorten it.
    if (FHooks.Sleep) {
        if (!FStop)
            FHooks.Sleep(ms);
        return;
    }
    std::unique_lock lock(FMutex);
    // The predicate ends the wait at once when the stop came earlier, and ignores spurious
    // wake-ups.
    FWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FStop.load(); });
}

TDateTime TUploadRun::Clock() const
{
    return FHooks.Now ? FHooks.Now() : Now();
}

void TUploadRun::Status(const QString& key)
{
    if (FHooks.Status)
        FHooks.Status(FFileText, key);
}

void TUploadRun::Log(const QString& message)
{
    if (FHooks.Log)
        FHooks.Log(message);
}

THttpRequest TUploadRun::Request(const THttpHeaders& headers) const
{
    THttpRequest request;
    request.Headers = headers;
    // A stop that came between two requests still ends the next one at its first progress call.
    request.Progress = [this](qint64, qint64) { return !FStop; };
    return request;
}

// Reads FDateText and FRecord, which UploadEntry must have set. The info file is sent with the
// same date text as its archive.
THttpHeaders TUploadRun::PutHeaders(const char* contentType) const
{
    return {{"Content-Type", contentType},
            {"Date", FDateText.toLatin1()},
            {"x-amz-meta-datetime", FRecord.QueueTimeText.toUtf8()}};
}

// Whether the file opens for reading: up to 5 attempts, n x stepMs after failed attempt n.
bool TUploadRun::OpenWithRetries(const QString& path, int stepMs, bool showStatus)
{
    // Only tests that the file opens; the handle closes again on return. The wait also follows the
    // fifth failure, so a step of 1000 ms adds up to 1+2+3+4+5 = 15 seconds.
    for (int n = 1; n <= 5 && !FStop; ++n) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return true;
        if (showStatus)
            Status(QStringLiteral("LBL_STATUS_OPENING_FILE"));
        Sleep(n * stepMs);
    }
    return false;
}

void TUploadRun::Execute()
{
    Log(QStringLiteral("* Upload thread started"));
    THttpSettings http;
    http.CaFile = FSettings.CaFile;
    http.ConnectTimeoutMs = FSettings.ConnectTimeoutMs;
    http.ReadTimeoutMs = FSettings.StallTimeoutMs;
    THttpClient client(http);
    {
        // The client is local to this call; the pointer is published under the lock so that Stop
        // can reach the running request.
        std::lock_guard lock(FMutex);
        FClient = &client;
    }
    // The list may grow while the run goes on: finishing an entry re-reads the file.
    for (int i = 0; i < FQueue.List().size() && !FStop; ++i)
        UploadEntry(i);
    // Cleared under the lock before the client is destroyed, so a Stop that comes later finds null
    // instead of a dead object.
    std::lock_guard lock(FMutex);
    FClient = nullptr;
}

void TUploadRun::Finish(int index)
{
    FQueue.FinishEntry(index);
}

// An entry ends in one of three ways. What cannot succeed later (refused path, missing file,
// expired, wrong endpoint number) is finished without setting FFailed. Trouble that may pass sets
// FFailed and leaves the entry queued. A stop leaves it queued and sets nothing.
void TUploadRun::UploadEntry(int index)
{
    const QString line = FQueue.List().value(index);
    if (line.contains(QLatin1String(QueueDoneSuffix)))
        return;
    FRecord = ParseQueueLine(line);
    const QString prefix = QStringLiteral("Upload queue: ") + FRecord.ArchivePath + QStringLiteral(" - ");
    bool missing = false;
    const QString unsafe = UnsafeArchiveReason(FRecord.ArchivePath, FBackupFolder, missing);
    if (!unsafe.isEmpty()) {
        // Queue lines are outside input: nothing outside the backup folder is read, sent or deleted.
        Log(prefix + unsafe + QStringLiteral(", NOT uploaded, removed from queue"));
        Finish(index);
        return;
    }
    if (missing) {
        Log(prefix + QStringLiteral("File not found!"));
        Finish(index);
        return;
    }
    // An unreadable queue time is 0 and counts as expired; the log then shows the raw text, as
    // there is no date to format.
    if (FRecord.QueueTime == 0 || DaysBetween(Clock(), FRecord.QueueTime) > UploadExpiryDays) {
        Log(prefix + QStringLiteral("File expired! Added into queue more than 28 days ago (") +
            (FRecord.QueueTime == 0 ? FRecord.QueueTimeText : DateToStr(FRecord.QueueTime)) +
            QStringLiteral(") NOT uploaded, removed from queue"));
        Finish(index);
        return;
    }
    // Must come before Endpoints is indexed; the parser's -1 for an unreadable number ends here
    // too.
    if (FRecord.EndpointNumber < 0 || FRecord.EndpointNumber >= UploadEndpointCount) {
        Log(prefix + QStringLiteral("Unknown endpoint number, NOT uploaded, removed from queue"));
        Finish(index);
        return;
    }
    const QString endpoint = FSettings.Endpoints[FRecord.EndpointNumber];
    // A valid number without an address depends on the settings, which may change, so the entry
    // stays queued.
    if (endpoint.isEmpty()) {
        Log(prefix +
            QStringLiteral("No upload address for endpoint %1 in the settings").arg(FRecord.EndpointNumber));
        FFailed = true;
        return;
    }

    FFileText = FRecord.ArchiveFileName;
    Status(QStringLiteral("LBL_STATUS_FILE_UPLOADING"));
    // Tested before signing, so that a locked archive costs no request to the signing service.
    const bool opened = OpenWithRetries(FRecord.ArchivePath, 1000, true);
    if (FStop)
        return;
    if (!opened) {
        Log(QStringLiteral("Upload backup file stream: ") + FRecord.ArchivePath +
            QStringLiteral(" - Opening error, file access denied!"));
        FFailed = true;
        return;
    }

    const QString signedUrl =
        GetSignedUrl(SigningRequestUrl(endpoint, FRecord.OwnerLabel, FRecord.ArchiveFileName,
                                       QLatin1String(ArchiveContentType), FProgram, FRecord.CountryCode,
                                       FRecord.QueueTimeText),
                     true);
    if (signedUrl.isEmpty()) {
        if (!FStop)
            FFailed = true;
        Sleep(200);
        return;
    }

    FDateText = Rfc822DateText(DateTimeToQDateTime(Clock()));
    QString digest;
    try {
        // Taken before sending: if the archive changes between here and the upload, the server's
        // checksum will not match and the entry stays queued.
        digest = Md5FileHex(FRecord.ArchivePath);
    } catch (const EInOutError& e) {
        Log(QStringLiteral("Upload backup file stream: ") + FRecord.ArchivePath + QStringLiteral(" - ") +
            e.Message());
        FFailed = true;
        return;
    }
    const THttpHeaders headers = PutHeaders(ArchiveContentType);
    // FLast still holds the signing answer; clearing it keeps that out of the checks and the log
    // line below.
    FLast = {};
    bool put = false;
    // All five tries use the same signed address, with waits of 2+4+6+8 = 20 seconds between them.
    for (int n = 1; n <= 5 && !FStop; ++n) {
        Status(QStringLiteral("LBL_STATUS_FILE_UPLOADING"));
        FLastError.clear();
        FLast = FClient->PutFile(signedUrl, FRecord.ArchivePath, Request(headers));
        if (FLast.Ok) {
            FNetworkError = false;
            put = true;
            break;
        }
        // Comes before the error is recorded, so a request aborted by Stop does not count as a
        // network error.
        if (FStop)
            return;
        FNetworkError = true;
        FLastError = FLast.ErrorText;
        // Chosen by the HTTP status: 503 shows the waiting-for-response text, while 403 or no
        // status shows the waiting-for-connection text.
        Status(FLast.Status >= 500 ? QStringLiteral("LBL_STATUS_WAITING_RESPONSE")
                                   : QStringLiteral("LBL_STATUS_WAITING_CONNECTION"));
        if (n < 5)
            Sleep(n * 2000);
    }
    if (FStop)
        return;
    QString result;
    // A request that went through is not enough: a 201, or a 200 without the digest in its
    // headers, leaves the entry queued and marks the run as failed.
    const bool verified = put && FLast.Status == 200 && ResponseHasChecksum(FLast.Headers, digest);
    if (verified) {
        FRecord.Done = true;
        result = QStringLiteral("(Uploaded OK, removed from queue)");
        Finish(index);
    } else {
        FFailed = true;
    }
    Log(QStringLiteral("Backup file upload: ") + FRecord.ArchivePath + QLatin1Char(' ') + FLast.StatusLine +
        QLatin1Char(' ') + FLastError + result);
    // The entry is already finished here, so a failure with the info file sets FFailed but does
    // not bring the entry back.
    if (FRecord.Done && QFileInfo::exists(FRecord.InfoFilePath))
        UploadInfoFile();
}

// Used for the archive and the info file. An empty result means a stop or a failure, and callers
// look at FStop to tell which. Four tries wait 1+2+3 = 6 seconds between them.
QString TUploadRun::GetSignedUrl(const QString& address, bool showStatus)
{
    QByteArray answer;
    bool got = false;
    FLast = {};
    for (int n = 1; n <= 4; ++n) {
        if (FStop)
            return {};
        if (showStatus)
            Status(QStringLiteral("LBL_STATUS_AUTHENTING"));
        FLastError.clear();
        THttpRequest request = Request();
        // Replaces the plain stop check from Request and adds the size limit: a count of 65536
        // still passes, 65537 ends the request.
        request.Progress = [this](qint64 done, qint64) { return !FStop && done <= MaxSigningAnswerBytes; };
        FLast = FClient->Get(address, request);
        if (FLast.Ok) {
            answer = FLast.Body;
            got = true;
            break;
        }
        if (FStop)
            return {};
        FNetworkError = true;
        if (showStatus)
            Status(QStringLiteral("LBL_STATUS_WAITING_AUTH_RESPONSE"));
        FLastError = FLast.ErrorText;
        if (n < 4)
            Sleep(n * 1000);
    }
    if (FStop)
        return {};
    QString url;
    QString warning;
    if (got) {
        FNetworkError = false;
        url = ExtractSignedUrl(answer);
        if (url.isEmpty()) {
            warning = QStringLiteral("WARNING: Signing server returned incorrect signed URL");
        } else if (!SignedUrlAllowed(url, FSettings.AllowedHosts)) {
            warning =
                QStringLiteral("WARNING: Signed URL is not an https address of an allowed host, not used");
            // Cleared so that callers need only the one test for an empty address.
            url.clear();
        }
    } else {
        warning = QStringLiteral("WARNING: Signing server returned incorrect signed URL");
    }
    Log(QStringLiteral("HTTPGetSignedURL: ") + FLast.StatusLine + QLatin1Char(' ') + FLastError +
        QLatin1Char(' ') + warning);
    return url;
}

// Reuses the record and date text of the archive just sent. Unlike the archive it shows no status,
// counts as sent without a checksum comparison, and is deleted locally afterwards.
void TUploadRun::UploadInfoFile()
{
    if (FStop || !QFileInfo::exists(FRecord.InfoFilePath))
        return;
    const QString path = FRecord.InfoFilePath;
    if (!InfoFileUsable(path)) {
        Log(QStringLiteral("Upload info file stream: ") + path +
            QStringLiteral(" - Not a regular file, not sent"));
        FFailed = true;
        return;
    }
    // The signing key contains the file name and the request the content type, so the archive's
    // signed address cannot serve here.
    const QString signedUrl =
        GetSignedUrl(SigningRequestUrl(FSettings.Endpoints[FRecord.EndpointNumber], FRecord.OwnerLabel,
                                       FRecord.InfoFileName, QLatin1String(InfoContentType), FProgram,
                                       FRecord.CountryCode, FRecord.QueueTimeText),
                     false);
    if (signedUrl.isEmpty()) {
        if (!FStop)
            FFailed = true;
        return;
    }
    const bool opened = OpenWithRetries(path, 500, false);
    if (FStop)
        return;
    if (!opened) {
        Log(QStringLiteral("Upload info file stream: ") + path +
            QStringLiteral(" - Opening error, file access denied!"));
        FFailed = true;
        return;
    }
    const THttpHeaders headers = PutHeaders(InfoContentType);
    FLast = {};
    bool put = false;
    for (int n = 1; n <= 5 && !FStop; ++n) {
        FLastError.clear();
        FLast = FClient->PutFile(signedUrl, path, Request(headers));
        if (FLast.Ok) {
            put = true;
            break;
        }
        FLastError = FLast.ErrorText;
        if (n < 5 && !FStop)
            Sleep(n * 500);
    }
    Sleep(100);
    Log(QStringLiteral("Info file upload: ") + path + QLatin1Char(' ') + FLast.StatusLine + QLatin1Char(' ') +
        FLastError);
    // Returning here keeps the local info file when it was not sent; the removal below is reached
    // only after a successful put.
    if (!put) {
        if (!FStop)
            FFailed = true;
        return;
    }
    Sleep(200);
    if (QFile::remove(path))
        Log(QStringLiteral("Info file deleted: ") + path);
}

TUploadThread::TUploadThread(TUploadQueue queue, TRuvikSettings settings, QString program,
                             QString backupFolder, TUploadRunHooks hooks, QObject* parent)
    : QThread(parent), FQueue(std::move(queue)),
      FRun(FQueue, std::move(settings), std::move(program), std::move(backupFolder), [&] {
          // Status and Log hooks passed in are replaced by signals, while Sleep and Now stay as
          // given. The signals are emitted on the upload thread, so receivers in the window's
          // thread need queued delivery, which Qt's default connection type provides.
          hooks.Status = [this](const QString& file, const QString& key) { emit StatusChanged(file, key); };
          hooks.Log = [this](const QString& message) { emit LogLine(message); };
          return hooks;
      }())
{
    // The queue's retry waits go through the run's Sleep, so Stop cuts them short as well. After a
    // stop the remaining attempts follow without a pause.
    FQueue.SetHooks(
        {[this](int ms) { FRun.Sleep(ms); }, [this](const QString& message) { emit LogLine(message); }});
}

// A QThread must not be destroyed while it runs. Stop comes first, as wait alone would block until
// the rest of the queue is done.
TUploadThread::~TUploadThread()
{
    Stop();
    wait();
}

void TUploadThread::Stop()
{
    requestInterruption();
    FRun.Stop();
}

void TUploadThread::run()
{
    // An exception that left run() would end the whole program, so it is caught here and turned
    // into a log line.
    try {
        FRun.Execute();
    } catch (const std::exception& e) {
        // The entries not finished stay queued for the next run.
        emit LogLine(QStringLiteral("Upload thread failed: ") + QString::fromUtf8(e.what()));
    }
}
