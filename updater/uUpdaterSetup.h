#pragma once
// Drolm's start: its command line, its folders and file names, and its language texts.

#include "platform/os/uProgramLocks.h"
#include "platform/rtl/uIniText.h"

#include <QString>
#include <QStringList>

// The window class Zolbek finds the updater by, and the messages it sends it.
inline const char* const UpdaterMainWindowClass = "TfrmZolbekUpdMain";
constexpr unsigned UpdaterMsgShow = 0x807A; // WM_APP + 122: show the window, restart Zolbek after
constexpr unsigned UpdaterMsgStop = 0x8002; // WM_APP + 2: stop the download
// Its three named mutexes are the platform's: MainAppRunningMutexName, UpdaterReadyMutexName
// (platform/os/uProgramLocks.h) and InstallMutexName (platform/os/uInstallJournal.h).

inline const char* const UpdaterOutsideText = "***  Cannot run this program outside Vrenk Zolbek ***";

// The command line after the program's name: exactly the mode word and the archive's address.
struct TUpdaterArguments {
    bool Valid = false;
    QString Mode;
    QString Address;
    bool Hidden() const { return Mode == QLatin1String("hidden"); }
    bool PutOnTop() const { return Mode == QLatin1String("visible"); }
};
TUpdaterArguments ParseUpdaterArguments(const QStringList& arguments);

// The old systems' version code; no system here has one.
int GetOperatingSystem();
// The folder the older systems moved the data to; here the books never live under the program, so it
// is the program folder (with a trailing "/").
QString GetDBFDPath(const QString& programFolder);

enum TUpdaterState {
    usStart = 0,
    usDownloadStopped = 1,
    usDownloaded = 2,
    usDownloadFailed = 3,
    usInstalled = 5,
    usInstallFailed = 6
};

// Every folder ends in "/".
struct TUpdaterPaths {
    QString ProgramFolder;
    QString DataFolder;     // GetDBFDPath: where the installation files are replaced
    QString PrivateFolder;  // the books and settings of the installation; never replaced
    QString ArchiveAddress; // argument 2
    QString TempArchive;    // "kvq_temp.zip" in the user's cache folder
    QString ProgramFile;    // the program started again after an installation
    QString LanguageFile;   // "updater.ini" beside the program
    QString OwnExecutable;  // the updater's own file name, never replaced by an archive entry
};
TUpdaterPaths MakeUpdaterPaths(const QString& programFolder, const QString& address,
                               const QString& ownExecutable = QStringLiteral("drolm"));

// The texts of section [Lang] of "updater.ini", each with its built-in default.
class TUpdaterTexts {
public:
    TUpdaterTexts() = default;
    explicit TUpdaterTexts(const QString& languageFile) : FTexts(languageFile) {}
    QString Text(const char* key) const;
    // The built-in text of a key; empty for an unknown key.
    static QString Default(const char* key);

private:
    TLanguageText FTexts;
};
