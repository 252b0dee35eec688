#pragma once
// The updater's work below its window: fetching the update archive, proving that the publisher made
// it, judging its entries, waiting until no copy of Zolbek uses the program's files, and installing
// the files whole (platform/os/uInstallJournal).

#include "platform/net/uTransferStop.h"
#include "platform/net/uUpdateSource.h"
#include "platform/os/uFileLock.h"
#include "updater/uUpdaterSetup.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class THttpClient;
class TZipReader;

// A stop request (message 0x8002, or the program closing): ends the transfer at once and every
// pause of the run.
using TUpdaterStop = TTransferStop;

struct TDownloadHooks {
    std::function<void(qint64 size)> SizeKnown; // the announced size, when the HEAD request told it
    std::function<void(qint64 done)> Progress;
    // Pauses between HEAD attempts; true when the run was stopped meanwhile. Empty: the stop's Wait.
    std::function<bool(int ms)> Sleep;
    int ConnectTimeoutMs = 7000;
    int ReadTimeoutMs = 7000;
};

struct TUpdateStep {
    int State = usStart;
    QString Problem;  // why it failed, for the log; empty on success
    QString Verified; // after a download: the proven copy of the archive, the one to install
};

// TupdThread's run: the archive's address must be allowed for the configured base address; HEAD (3
// tries, 2 s apart; a failure only leaves the size unknown), GET into the temporary archive, which
// must have the announced size. The archive is then copied into a new folder of this run that only
// this user may enter, and the copy is proven: the publisher's proof (VerifyUpdateArchive) and the
// entries (CheckUpdateArchive). State 2 when all holds, with the copy in Verified (it alone is
// installed, so nothing written to the download's file later is), 1 when stopped before the
// transfer, 3 otherwise (the temporary archive and the copy are then gone).
TUpdateStep DownloadUpdate(const TUpdaterPaths& paths, const TUpdateSource& source, TUpdaterStop& stop,
                           const TDownloadHooks& hooks = {});

// Removes the proven copy and its folder.
void RemoveVerifiedUpdate(const QString& verifiedArchive);

// The installation's settings stay its own: the keys of the update's "sets.ini" (incoming) that the
// installed one lacks are added to a copy of the installed one, which takes incoming's place; every
// key the installation has keeps its value (the private folder, the update address and key, the
// certificates). Without an installed file, incoming stays as it is. Raises EInOutError.
void MergeUpdateSettings(const QString& installed, const QString& incoming);

// The detached signature (address + ".sig") checked against the configured public key; without a key
// the SHA-256 digest published beside the archive (address + ".sha256"). Empty when the archive is
// proven; else what failed.
QString VerifyUpdateArchive(THttpClient& client, const QString& archive, const QString& address,
                            const TUpdateSource& source);

// Empty when every entry may be installed: relative names only (no "..", no absolute path, no
// backslash, no control character), plain files and folders only (no link, no device), nothing in
// "data/", in the private folder when it lies in the program folder, or named like the private
// folder's settings files (not "sets.ini", which is merged), and no name used by the installation
// itself. Else what is refused.
QString CheckUpdateArchive(const TZipReader& archive, const TUpdaterPaths& paths);
// The private folder's own files that an update never replaces, when the private folder is the
// program folder (a portable installation).
bool IsPrivateSettingsFile(const QString& name);

// Holds the program-in-use file exclusively while no copy of Zolbek holds it.
class TProgramFilesCheck {
public:
    explicit TProgramFilesCheck(QString programFolder = {}) : FProgramFolder(std::move(programFolder)) {}
    void SetProgramFolder(const QString& folder) { FProgramFolder = folder; }
    // True when a running Zolbek holds the program-in-use file (it is not free); false when the
    // check now holds it, or the file is not there.
    bool AnyListedFileInUse();
    // Passes n = 2 to 7: sleep n seconds, then AnyListedFileInUse; the result of the last pass.
    bool WaitUntilFilesFree(const std::function<void(int ms)>& sleep);
    void Release() { FLock.Unlock(); }

private:
    QString FProgramFolder;
    TFileLock FLock;
};

// True when the updater can replace files in the program folder.
bool ProgramFolderWritable(const QString& programFolder);

struct TInstallHooks {
    std::function<void(int percent)> Progress;
    std::function<void(const char* step)> Checkpoint;
};

// TZipThread's run, under the install mutex and the exclusive program-in-use lock: the proven copy
// (TUpdateStep::Verified) is checked against the installation again, extracted whole into the
// staging folder (Drolm's own file left out; a "sets.ini" merged into the installed one,
// MergeUpdateSettings), and its files are moved in under the journal; the "*.set" files go once the
// new set stands. State 5 when installed; 6 with the old files in place when anything failed.
TUpdateStep InstallUpdate(const TUpdaterPaths& paths, const QString& verifiedArchive,
                          const TInstallHooks& hooks = {});
