/*
 * Reads the installation's online settings, downloads small text files and, when the server offers
 * a different version, hands over to the updater. MakeProgramVersionInfo turns the settings and
 * the program's own data into the one record the downloads and checks work from. RunVersionCheck
 * is the background path: it fetches the channel file, asks a running updater to stop and then
 * calls CheckVersionAndStartUpdater, which downloads, compares and starts. A shared TOnlineStop is
 * tested between the steps, and calls to other programs go through hooks.
 */
#include "app/uVersionCheck.h"

#include "platform/net/uHttp.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uPaths.h"

#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QSaveFile>

// A missing file gives the defaults, whose empty addresses mean the services are off. The settings
// are collected in a local record, and a read error throws away what was filled so far instead of
// returning half of it.
TOnlineSettings ReadOnlineSettings(const QString& programFolder)
{
    TOnlineSettings s;
    const QString path = IncludeTrailingPathDelimiter(programFolder) + QLatin1String(OnlineSettingsFile);
    if (!QFileInfo::exists(path))
        return s;
    try {
        TMemIniFile ini(path);
        const QString section = QLatin1String(OnlineSettingsSection);
        const auto text = [&](const char* key) {
            return ini.ReadString(section, QLatin1String(key), {}).trimmed();
        };
        // The update folder and the certificates are read as the updater reads them.
        const TUpdateSource source = ReadUpdateSource(programFolder);
        s.UpdateBaseAddress = source.UpdateBaseAddress;
        s.CaFile = source.CaFile;
        s.CrashMailbox = text("CrashReportMailbox");
        s.CrashServer = text("CrashReportServer");
        s.CrashPort = ini.ReadInteger(section, QStringLiteral("CrashReportPort"), 25);
        s.CrashImplicitTls =
            text("CrashReportTls").compare(QLatin1String("implicit"), Qt::CaseInsensitive) == 0;
        s.CrashUser = text("CrashReportUser");
        // Read untrimmed, unlike the other texts, because blanks can belong to a password.
        s.CrashPassword = ini.ReadString(section, QStringLiteral("CrashReportPassword"), {});
        s.CrashFallbackServer = text("CrashReportFallbackServer");
        s.CrashFallbackPort = ini.ReadInteger(section, QStringLiteral("CrashReportFallbackPort"), 25);
    } catch (const Exception&) {
        // An unreadable file switches the services off.
        return TOnlineSettings{};
    }
    return s;
}

TProgramVersionInfo MakeProgramVersionInfo(const TVersionInfoSources& sources)
{
    TProgramVersionInfo info;
    info.ProgramVersion = sources.ProgramVersion.trimmed();
    info.UpdateBaseAddress = sources.Settings.UpdateBaseAddress;
    // The lower-case code goes into both file names: "EE" gives "zolbek_ee.txt" and
    // "zolbek_ee.zip".
    info.CountryCode = sources.CountryCode.toLower();
    info.VersionFileName = QStringLiteral("zolbek_") + info.CountryCode + QStringLiteral(".txt");
    info.UpdateArchiveName = QStringLiteral("zolbek_") + info.CountryCode + QStringLiteral(".zip");
    // VersionFilePath, UpdaterProgramPath and the channel download append file names to these
    // folders directly and rely on the closing delimiter.
    info.ProgramFolder = IncludeTrailingPathDelimiter(sources.ProgramFolder);
    info.PrivateFolder = IncludeTrailingPathDelimiter(sources.PrivateFolder);
    info.IChnRemoteName = sources.IChnRemoteName;
    info.IChnBaseAddress = sources.IChnBaseAddress;
    // A channel whose address the installation has not set is never asked for.
    if (IsHttpsAddress(sources.IChnBaseAddress))
        info.IChnAddress = sources.IChnBaseAddress + sources.IChnRemoteName;
    info.WindowSettingsFile = sources.WindowSettingsFile;
    info.UnderProgramFiles = sources.UnderProgramFiles;
    info.UploadingEnabled = sources.UploadingEnabled;
    info.MainWindow = sources.MainWindow;
    info.CaFile = sources.Settings.CaFile;
    return info;
}

// Returns false for a stop and for a failure alike; a caller that must tell them apart asks
// stop.IsSet() afterwards.
bool DownloadFile(const TProgramVersionInfo& info, const QString& address, const QString& fileName,
                  int retries, TOnlineStop& stop, qint64 maxBytes)
{
    if (!IsHttpsAddress(address))
        return false;
    THttpSettings settings;
    settings.ConnectTimeoutMs = info.ConnectTimeoutMs;
    settings.ReadTimeoutMs = info.ReadTimeoutMs;
    settings.CaFile = info.CaFile;
    settings.Headers = {{"Accept", "text/html, */*"}};
    THttpClient client(settings);
    stop.Register(&client);
    THttpRequest request;
    // A stop that came between the check and the start of a transfer still ends it.
    request.Progress = [&stop, maxBytes](qint64 done, qint64 total) {
        return !stop.IsSet() && done <= maxBytes && total <= maxBytes;
    };
    bool ok = false;
    // A negative count still makes one attempt. With retries 5 the pauses are 0, 2, 4, 6, 8 and 10
    // s, so a dead server costs 30 s plus the time of six attempts.
    for (int k = 0; k <= qBound(0, retries, 255) && !stop.IsSet(); ++k) {
        const THttpResult r = client.Get(address, request);
        if (r.Ok && r.Body.size() <= maxBytes && !stop.IsSet()) {
            // QSaveFile writes beside the target and replaces it at commit, so a failed write
            // leaves the older file whole; it counts as a failed attempt and is retried.
            QSaveFile file(fileName);
            if (file.open(QIODevice::WriteOnly) && file.write(r.Body) == r.Body.size() && file.commit()) {
                ok = true;
                break;
            }
        }
        if (stop.Wait(k * 2000))
            break;
    }
    // Each way out of the loop leads here, which matters because the client dies with this
    // function.
    stop.Unregister(&client);
    return ok;
}

TVersionFile ReadVersionFile(const QString& fileName, const QString& baseAddress)
{
    TVersionFile v;
    TMemIniFile ini(fileName);
    v.Version =
        ini.ReadString(QStringLiteral("Zolbek"), QStringLiteral("Version"), QStringLiteral("2003.001"));
    v.DownloadURL = ini.ReadString(QStringLiteral("Zolbek"), QStringLiteral("DownloadURL"), baseAddress);
    // Both parts are needed: without the section the default "2003.001" is filled in, and that
    // text by itself has the form of a version.
    v.IsVersion = ini.SectionExists(QStringLiteral("Zolbek")) && IsProgramVersionText(v.Version);
    return v;
}

bool IsProgramVersionText(const QString& text)
{
    // "2024.012" passes, "2024.12" does not.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}\\.[0-9]{3}$"));
    return pattern.match(text.trimmed()).hasMatch();
}

bool VersionDiffers(const QString& offered, const QString& programVersion)
{
    return offered.trimmed() != programVersion.trimmed();
}

QStringList UpdaterArguments(const QString& mode, const QString& downloadUrl, const QString& archiveName)
{
    // Joined without a separator, so downloadUrl has to end in "/".
    return {mode, downloadUrl + archiveName};
}

// Turns platform exceptions into plain results, since the check calls the hooks without a handler
// of its own. StopUploader stays unset here and is skipped unless the program fills it in.
TVersionCheckHooks PlatformVersionCheckHooks()
{
    TVersionCheckHooks h;
    h.WindowExists = [](const QString& className) {
        try {
            return WindowClassExists(className);
        } catch (const Exception&) {
            return false;
        }
    };
    h.SendToWindow = [](const QString& className, unsigned message) {
        try {
            SendMessageToClass(className, message, 0, 0, 10000);
        } catch (const Exception&) {
        }
    };
    h.StartUpdater = [](const QString& program, const QStringList& args) {
        try {
            StartProcess(program, args);
            return true;
        } catch (const Exception&) {
            return false;
        }
    };
    return h;
}

QString VersionFilePath(const TProgramVersionInfo& info)
{
    return info.PrivateFolder + info.VersionFileName;
}

QString UpdaterProgramPath(const TProgramVersionInfo& info)
{
    // The ending is cut whatever its case, so "drolm.exe" gives "drolm" in the program folder.
    QString name = info.UpdaterFileName;
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return info.ProgramFolder + name;
}

TVersionCheckOutcome CheckVersionAndStartUpdater(const TProgramVersionInfo& info, const QString& mode,
                                                 int retries, TVersionCheckHooks& hooks, TOnlineStop& stop)
{
    const QString versionFile = VersionFilePath(info);
    // An older copy is removed first, and the new one as soon as it has been read or has failed,
    // so no version file stays behind to be taken for a later answer.
    QFile::remove(versionFile);
    if (!DownloadFile(info, info.UpdateBaseAddress + info.VersionFileName, versionFile, retries, stop)) {
        QFile::remove(versionFile);
        return stop.IsSet() ? TVersionCheckOutcome::Stopped : TVersionCheckOutcome::NoConnection;
    }
    TVersionFile offered;
    try {
        offered = ReadVersionFile(versionFile, info.UpdateBaseAddress);
    } catch (const Exception&) {
        QFile::remove(versionFile);
        return TVersionCheckOutcome::NoConnection;
    }
    QFile::remove(versionFile);
    if (stop.IsSet())
        return TVersionCheckOutcome::Stopped;
    // Has to come before the comparison: an error page reads as "2003.001", which would differ
    // from the program's version and lead on to the updater.
    if (!offered.IsVersion)
        return TVersionCheckOutcome::NotAVersion;
    if (!VersionDiffers(offered.Version, info.ProgramVersion))
        return TVersionCheckOutcome::Latest;
    const QString updater = UpdaterProgramPath(info);
    if (!QFileInfo(updater).isFile())
        return TVersionCheckOutcome::NoUpdater;
    // Downloaded code runs only from the configured host over a verified connection.
    if (!IsAllowedDownloadUrl(offered.DownloadURL, info.UpdateBaseAddress))
        return TVersionCheckOutcome::BadAddress;
    // Reached only after the other tests have passed, so a refused offer leaves the uploader
    // running.
    if (hooks.StopUploader)
        hooks.StopUploader();
    if (!hooks.StartUpdater ||
        !hooks.StartUpdater(updater, UpdaterArguments(mode, offered.DownloadURL, info.UpdateArchiveName)))
        return TVersionCheckOutcome::UpdaterFailed;
    return TVersionCheckOutcome::UpdateStarted;
}

TVersionCheckOutcome RunVersionCheck(const TProgramVersionInfo& info, TVersionCheckHooks& hooks,
                                     TOnlineStop& stop)
{
    if (stop.IsSet())
        return TVersionCheckOutcome::Stopped;
    // The channel file for the information channel's run after this one; its result does not matter.
    DownloadFile(info, info.IChnAddress, info.PrivateFolder + info.IChnLocalName, 1, stop);
    // The download's result is ignored, so a stop during it has to be asked for here.
    if (stop.IsSet())
        return TVersionCheckOutcome::Stopped;
    // This test stands after the channel download, so the channel file is asked for even where the
    // version check is skipped.
    if (!IsHttpsAddress(info.UpdateBaseAddress) ||
        (info.UnderProgramFiles && (info.WindowsVersionCode == 8 || info.WindowsVersionCode == 9)))
        return TVersionCheckOutcome::Skipped;
    // An updater from an earlier check still downloading is stopped and awaited, at most a minute.
    const QString updaterClass = QLatin1String(UpdaterWindowClass);
    if (hooks.WindowExists && hooks.WindowExists(updaterClass)) {
        if (hooks.SendToWindow)
            hooks.SendToWindow(updaterClass, UpdaterStopMessage);
        // Gives the updater two seconds, then looks every 250 ms, up to 240 times. If its window
        // is still there after that, the check goes on all the same.
        if (stop.Wait(2000))
            return TVersionCheckOutcome::Stopped;
        for (int waited = 0; waited < 60000 && hooks.WindowExists(updaterClass); waited += 250)
            if (stop.Wait(250))
                return TVersionCheckOutcome::Stopped;
    }
    return CheckVersionAndStartUpdater(info, QStringLiteral("hidden"), 5, hooks, stop);
}
