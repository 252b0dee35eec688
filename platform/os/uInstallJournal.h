#pragma once
// Replacing a program's files so that a crash at any moment leaves the old set or the new one,
// whole. The new files wait complete in a staging folder inside the program folder; a journal,
// written and made durable first, names them; each old file keeps a second name until the journal
// says that the whole set is in, and only then do the second names go. Whoever starts next (the
// updater or the program) finishes a journal marked done, or puts every old file back.

#include "platform/os/uFileLock.h"

#include <QString>
#include <QStringList>
#include <functional>

inline const char* const InstallJournalFile = ".install-journal";
inline const char* const InstallStagingFolder = ".install-staging/";
inline const char* const InstallBackupSuffix = ".install-old";
// Held by whoever replaces files or finishes a journal; the program does not start while it is held.
inline const char* const InstallMutexName = "ZolbekUpdaterUnzipOnProgress";
// Every running copy of the program holds this file of the program folder shared; files are
// replaced only under its exclusive lock.
inline const char* const ProgramInUseFile = "zolbek";

// Called between the steps of an installation with the step's name (tests stop there).
using TInstallCheckpoint = std::function<void(const char* step)>;

// True when the relative name is one of the installation's own working names (the journal, the
// staging folder, a backup name), which an installed file must not take.
bool IsInstallWorkName(const QString& relativeName);

// Moves the staged files (names relative to the staging folder, "/" between folders, every one a
// safe relative name) into the program folder, then removes the files directly in the program
// folder that match removeMasks ("*.set"). The caller holds InstallMutexName. On a failure the old
// files are put back before EOSError or EInOutError is raised.
void InstallStagedFiles(const QString& programFolder, const QStringList& names,
                        const QStringList& removeMasks, const TInstallCheckpoint& checkpoint = {});

enum class TInstallJournalOutcome {
    None,       // no journal and no staging folder: nothing was pending
    Finished,   // a journal marked done was finished: the new set stands
    RolledBack, // an unfinished installation was undone: the old set stands
    Busy        // another program holds InstallMutexName: it is at work, nothing was touched
};

// At a start: takes InstallMutexName for the time it works, unless another program holds it.
// Raises EOSError when a file cannot be put back (the journal stays for the next start).
TInstallJournalOutcome FinishInstallJournal(const QString& programFolder);
// The same for a caller that holds InstallMutexName already.
TInstallJournalOutcome FinishInstallJournalHeld(const QString& programFolder);

// Takes the program-in-use file of the program folder in the mode. True when it is held, or when
// the file is not there (nothing to guard); false when another holder conflicts (busy) or it cannot
// be opened.
bool LockProgramInUse(TFileLock& lock, const QString& programFolder, TLockMode mode);

// A program's start: finishes or undoes what an installation left (FinishInstallJournal), then holds
// the program-in-use file shared for the program's life. False when the updater holds it (the start
// ends); a journal that cannot be settled, or a lock that cannot be asked, is logged and the start
// goes on.
bool StartWithProgramFiles(TFileLock& programInUse, const QString& programFolder);
