#pragma once
// The online services' shared ground and the version check: the record every online thread copies
// (TProgramVersionInfo), the installation's online settings, the stop signal that ends the threads
// when the program closes, the download routine with its retry pauses, and the version check with
// its hand-over to the updater "drolm".
//
// Every address is configuration: the update base address and the crash-report mail account come
// from the installation's settings file ("sets.ini" beside the program, section [Online]); an empty
// address switches that service off. Only https addresses are used, with the certificate verified.

#include "platform/net/uTransferStop.h"
#include "platform/net/uUpdateSource.h"
#include "platform/os/uInstallFolders.h"
#include "platform/os/uMessages.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>

class THttpClient;

// The updater's names shared with the updater program.
inline const char* const UpdaterWindowClass = "TfrmZolbekUpdMain";
inline const char* const UpdaterReadyMutex = "ZolbekUpdaterIsReadyToInstall";
constexpr unsigned UpdaterStopMessage = 32770; // stop the running download
constexpr unsigned UpdaterShowMessage = 32890; // show the window

// Downloaded text files are read only up to this size; a larger answer counts as a failed download.
constexpr qint64 MaxDownloadedTextBytes = 1024 * 1024;

// The installation's online settings ("sets.ini" in the program folder, section [Online]; a section
// without "Name" is no company type). The password is used for the login only, never logged or shown.
struct TOnlineSettings {
    QString UpdateBaseAddress;     // "UpdateBaseAddress": the update folder, ending with "/"
    QString CaFile;                // "CaFile": certificates to trust; empty: the system's store
    QString CrashMailbox;          // "CrashReportMailbox": recipient and sender of crash reports
    QString CrashServer;           // "CrashReportServer"
    int CrashPort = 25;            // "CrashReportPort"
    bool CrashImplicitTls = false; // "CrashReportTls" = "implicit"; else STARTTLS, required
    QString CrashUser;             // "CrashReportUser"
    QString CrashPassword;         // "CrashReportPassword"
    QString CrashFallbackServer;   // "CrashReportFallbackServer": no login
    int CrashFallbackPort = 25;    // "CrashReportFallbackPort"
};
inline const char* const OnlineSettingsFile = "sets.ini";
TOnlineSettings ReadOnlineSettings(const QString& programFolder);

// The record every online thread takes a copy of.
struct TProgramVersionInfo {
    QString ProgramVersion;
    QString UpdateBaseAddress;
    QString UpdaterFileName = QStringLiteral("drolm.exe");
    QString CountryCode; // lower case, "ee"
    QString VersionFileName;
    QString UpdateArchiveName;
    QString ProgramFolder; // each folder ends in "/"
    QString PrivateFolder;
    QString IChnLocalName = QStringLiteral("ichannel.txt");
    QString IChnRemoteName;
    QString IChnAddress;
    QString IChnBaseAddress;
    QString WindowSettingsFile;
    bool UnderProgramFiles = false;
    int WindowsVersionCode = 0; // 8 and 9 were the old systems that skip the check; here always 0
    bool UploadingEnabled = false;
    TWindowHandle MainWindow = 0;
    // HTTP: the certificates to trust and the time-outs the start-up sets.
    QString CaFile;
    int ConnectTimeoutMs = 8000;
    int ReadTimeoutMs = 8000;
};

// Fills the derived fields (file names from the country code, the channel's address).
struct TVersionInfoSources {
    QString ProgramVersion;
    QString CountryCode;
    QString ProgramFolder;
    QString PrivateFolder;
    QString IChnRemoteName;  // "#SYSTEM#" INFOCHANNEL_FILENAME
    QString IChnBaseAddress; // "#SYSTEM#" URL_INFOCHANNEL_MAIN
    QString WindowSettingsFile;
    bool UnderProgramFiles = false;
    bool UploadingEnabled = false;
    TWindowHandle MainWindow = 0;
    TOnlineSettings Settings;
};
TProgramVersionInfo MakeProgramVersionInfo(const TVersionInfoSources& sources);

// The program is closing: every online thread stops at its next step, its waits end at once and
// its transfers are aborted. Shared by the threads and the main window.
using TOnlineStop = TTransferStop;

// GETs the address into the file (replaced only on success) with 1 + retries attempts; after the
// k-th failed attempt (k from 0) it pauses k * 2 s, also after the last one. A stop ends it at once
// with false. A non-https address, an answer above maxBytes and a file that cannot be written fail.
bool DownloadFile(const TProgramVersionInfo& info, const QString& address, const QString& fileName,
                  int retries, TOnlineStop& stop, qint64 maxBytes = MaxDownloadedTextBytes);

// The version file: [Zolbek] "Version" (default "2003.001") and "DownloadURL" (default the base).
// IsVersion is false when the file holds no section [Zolbek] (an error page served with 200, say) or
// its version is not a program version: such a file changes nothing.
struct TVersionFile {
    QString Version;
    QString DownloadURL;
    bool IsVersion = false;
};
TVersionFile ReadVersionFile(const QString& fileName, const QString& baseAddress);
// A program version as the program writes its own: four digits of the year, a full stop and three
// digits, blanks around it allowed.
bool IsProgramVersionText(const QString& text);
// Any difference counts (an older server version too); compared trimmed, as text.
bool VersionDiffers(const QString& offered, const QString& programVersion);
// The updater's command line: the mode ("hidden" or "visible"), then the archive's address.
QStringList UpdaterArguments(const QString& mode, const QString& downloadUrl, const QString& archiveName);

// What the version check reaches outside itself; the program fills it with the platform's calls,
// tests with recorders.
struct TVersionCheckHooks {
    std::function<bool(const QString& className)> WindowExists;
    std::function<void(const QString& className, unsigned message)> SendToWindow;
    std::function<void()> StopUploader;
    // Starts the updater; false when it could not be started.
    std::function<bool(const QString& program, const QStringList& args)> StartUpdater;
};
// The platform's calls.
TVersionCheckHooks PlatformVersionCheckHooks();

enum class TVersionCheckOutcome {
    Stopped,       // the program is closing
    Skipped,       // no base address, or an old system under Program Files
    NoConnection,  // the version file could not be fetched
    NotAVersion,   // the fetched file offers no program version: nothing started
    BadAddress,    // "DownloadURL" is not https on the configured host: nothing started
    Latest,        // same version
    NoUpdater,     // the updater program is missing
    UpdaterFailed, // it would not start
    UpdateStarted
};

// The version-check thread's work on its own copy of the record: fetches the channel file, stops a
// running updater, fetches the version file and starts the updater ("hidden") for a different version.
TVersionCheckOutcome RunVersionCheck(const TProgramVersionInfo& info, TVersionCheckHooks& hooks,
                                     TOnlineStop& stop);

// The manual check's decision after its download (step 6 on): "visible" mode, no retries beyond one.
TVersionCheckOutcome CheckVersionAndStartUpdater(const TProgramVersionInfo& info, const QString& mode,
                                                 int retries, TVersionCheckHooks& hooks, TOnlineStop& stop);

// The version file's place in the private folder.
QString VersionFilePath(const TProgramVersionInfo& info);
// The updater program in the program folder ("drolm.exe" is "drolm" here).
QString UpdaterProgramPath(const TProgramVersionInfo& info);
