/*
 * Swaps a set of staged files into the program folder under a journal on disk, so that an
 * interrupted run can be completed or undone later. InstallStagedFiles checks every name, writes a
 * pending journal, swaps the files one by one and rewrites the journal as done; that second write
 * is the turning point between undoing and completing. At a start, StartWithProgramFiles goes
 * through FinishInstallJournal, which reads the journal and picks the direction. Both directions
 * delete the journal after their other file work and tolerate files already gone, so they can be
 * repeated after another crash.
 */
#include "platform/os/uInstallJournal.h"

#include "platform/os/uMutex.h"
#include "platform/os/uOSError.h"
#include "platform/os/uRenameExchange.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDebug>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// The journal, one line each: the header, the state ("pending" or "done"), the masks of files to
// remove when done, then one line per file: "o <name>" when an old file of that name existed, "n
// <name>" when the name is new.

namespace {

// Compared exactly when read, so a changed text makes every journal already on disk count as
// damaged.
const char* const InstallJournalHeader = "install-journal 1";

// Names and HadOld run in parallel: entry i of both describes the same file, so they must be
// appended to together.
struct TInstallJournal {
    bool Done = false;
    QStringList Masks;
    QStringList Names;
    QList<bool> HadOld;
};

// Reads errno, so it must be called straight after the system call that failed.
QString InstallJournalError(const QString& what, const QString& path)
{
    return QStringLiteral("%1 \"%2\": %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

QByteArray InstallJournalNative(const QString& path)
{
    return QFile::encodeName(path);
}

// Looks at the name itself without following a link, so a link that leads nowhere still counts as
// an existing old file.
bool InstallJournalExists(const QString& path)
{
    struct stat st;
    return ::lstat(InstallJournalNative(path).constData(), &st) == 0;
}

// Device and inode together identify a file, so two hard links to it compare equal. False when
// either name is missing.
bool InstallJournalSameFile(const QString& a, const QString& b)
{
    struct stat sa, sb;
    return ::lstat(InstallJournalNative(a).constData(), &sa) == 0 &&
           ::lstat(InstallJournalNative(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Replaces an existing target in one step, so other programs see either the old file or the new
// one under that name.
void InstallJournalRename(const QString& from, const QString& to)
{
    if (::rename(InstallJournalNative(from).constData(), InstallJournalNative(to).constData()) != 0)
        throw EOSError(InstallJournalError(QStringLiteral("Cannot rename to \"%1\"").arg(to), from));
}

// A file or parent folder that is already missing counts as deleted, which lets a rollback or
// clean-up run again over work half done.
void InstallJournalUnlink(const QString& path)
{
    if (::unlink(InstallJournalNative(path).constData()) != 0 && errno != ENOENT && errno != ENOTDIR)
        throw EOSError(InstallJournalError(QStringLiteral("Cannot delete"), path));
}

void WriteInstallJournal(const QString& programFolder, const TInstallJournal& j)
{
    // With mask "*.set", an existing "zolbek" and a new "lib/a", the lines are "install-journal
    // 1", "pending", "*.set", "o zolbek", "n lib/a". Masks are joined by spaces, so no mask may
    // contain one.
    QByteArray text = QByteArray(InstallJournalHeader) + '\n' + (j.Done ? "done" : "pending") + '\n' +
                      j.Masks.join(QLatin1Char(' ')).toUtf8() + '\n';
    for (int i = 0; i < j.Names.size(); ++i)
        text += (j.HadOld[i] ? "o " : "n ") + j.Names[i].toUtf8() + '\n';
    // Written whole under another name, made durable, then renamed over the old one.
    const QString path = programFolder + QLatin1String(InstallJournalFile);
    const QString temp = path + QStringLiteral(".new");
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
        !file.flush())
        throw EInOutError(QStringLiteral("Cannot write the installation journal \"%1\"").arg(temp));
    file.close();
    // The content must be on disk before the rename; otherwise a crash could leave the journal's
    // name on an incomplete file.
    SyncFile(temp);
    InstallJournalRename(temp, path);
    // The rename is a change to the folder, so the folder is synced as well.
    SyncFolder(programFolder);
}

// False when there is no journal; raises when it is there but unreadable or not ours.
bool ReadInstallJournal(const QString& programFolder, TInstallJournal& j)
{
    QFile file(programFolder + QLatin1String(InstallJournalFile));
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot read the installation journal \"%1\"").arg(file.fileName()));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The mask line must be there even when it is empty, hence at least three lines.
    if (lines.size() < 3 || lines[0] != InstallJournalHeader || (lines[1] != "done" && lines[1] != "pending"))
        throw EInOutError(QStringLiteral("The installation journal \"%1\" is damaged").arg(file.fileName()));
    j.Done = lines[1] == "done";
    j.Masks = QString::fromUtf8(lines[2]).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 3; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // The newline that ends the file leaves an empty last part after the split.
        if (line.isEmpty())
            continue;
        const QString name = QString::fromUtf8(line.mid(2));
        // These names are later joined to the program folder for renaming and deleting, so an
        // absolute name or a ".." part, which could lead outside it, rejects the whole journal.
        if (line.size() < 3 || (line[0] != 'o' && line[0] != 'n') || line[1] != ' ' ||
            !QDir::isRelativePath(name) || name.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            throw EInOutError(
                QStringLiteral("The installation journal \"%1\" is damaged").arg(file.fileName()));
        j.Names << name;
        j.HadOld << (line[0] == 'o');
    }
    return true;
}

// Syncs each folder once: "a", "lib/b" and "lib/c" give the program folder and "lib/". A folder
// that does not exist is skipped, as a rollback may come before the folder of a new file was made.
void SyncInstallFolders(const QString& programFolder, const QStringList& names)
{
    QStringList folders{programFolder};
    for (const QString& name : names) {
        const QString folder = ExtractFilePath(programFolder + name);
        if (!folders.contains(folder))
            folders << folder;
    }
    for (const QString& folder : folders)
        if (QFileInfo(folder).isDir())
            SyncFolder(folder);
}

void RemoveInstallStaging(const QString& programFolder)
{
    QDir staging(programFolder + QLatin1String(InstallStagingFolder));
    if (staging.exists() && !staging.removeRecursively())
        throw EOSError(QStringLiteral("Cannot remove the staging folder \"%1\"").arg(staging.path()));
}

// Every old file back under its name, every new name gone; then the journal goes.
void RollBackInstallJournal(const QString& programFolder, const TInstallJournal& j)
{
    // Undone in the opposite order to the installation; the signed index also ends the loop at
    // once for an empty list.
    for (qsizetype i = j.Names.size() - 1; i >= 0; --i) {
        const QString target = programFolder + j.Names[i];
        const QString backup = target + QLatin1String(InstallBackupSuffix);
        if (j.HadOld[i]) {
            // The backup is also missing when an earlier, interrupted rollback has already put
            // this file back.
            if (!InstallJournalExists(backup))
                continue; // never touched
            // Both names may still be the old file (linked, not yet replaced): rename would do nothing.
            if (InstallJournalSameFile(backup, target))
                InstallJournalUnlink(backup);
            else
                InstallJournalRename(backup, target);
        } else {
            // Nothing had this name when the journal was written, so whatever is there now came
            // from the installation.
            InstallJournalUnlink(target);
        }
    }
    SyncInstallFolders(programFolder, j.Names);
    RemoveInstallStaging(programFolder);
    // Until this line a crash leaves the journal in place, and the next start repeats the
    // rollback.
    InstallJournalUnlink(programFolder + QLatin1String(InstallJournalFile));
    SyncFolder(programFolder);
}

// Run once the new set stands. The backups go first and the journal last, so an interrupted
// clean-up is taken up again at the next start.
void FinishDoneInstallJournal(const QString& programFolder, const TInstallJournal& j)
{
    for (qsizetype i = 0; i < j.Names.size(); ++i)
        if (j.HadOld[i])
            InstallJournalUnlink(programFolder + j.Names[i] + QLatin1String(InstallBackupSuffix));
    if (!j.Masks.isEmpty()) {
        // Looks only directly in the program folder, not below it; Hidden adds names that begin
        // with a dot.
        const QFileInfoList removed = QDir(programFolder).entryInfoList(j.Masks, QDir::Files | QDir::Hidden);
        for (const QFileInfo& file : removed)
            InstallJournalUnlink(file.filePath());
    }
    RemoveInstallStaging(programFolder);
    InstallJournalUnlink(programFolder + QLatin1String(InstallJournalFile));
    SyncFolder(programFolder);
}

} // namespace

bool IsInstallWorkName(const QString& relativeName)
{
    const QString first = relativeName.section(QLatin1Char('/'), 0, 0);
    // Drops the final slash, so that ".install-staging" alone and ".install-staging/a" both match
    // by their first part. The journal names are compared whole, so "lib/.install-journal" is not
    // a work name, while the backup ending counts in any folder.
    const QString staging = QString::fromLatin1(InstallStagingFolder).chopped(1);
    return first.compare(staging, Qt::CaseInsensitive) == 0 ||
           relativeName.compare(QLatin1String(InstallJournalFile), Qt::CaseInsensitive) == 0 ||
           relativeName.compare(QLatin1String(InstallJournalFile) + QStringLiteral(".new"),
                                Qt::CaseInsensitive) == 0 ||
           relativeName.endsWith(QLatin1String(InstallBackupSuffix), Qt::CaseInsensitive);
}

// All names are checked before anything in the program folder changes, so a refused name leaves
// the old set as it was.
void InstallStagedFiles(const QString& programFolder, const QStringList& names,
                        const QStringList& removeMasks, const TInstallCheckpoint& checkpoint)
{
    const QString program = IncludeTrailingPathDelimiter(programFolder);
    const QString staging = program + QLatin1String(InstallStagingFolder);
    const auto step = [&](const char* name) {
        if (checkpoint)
            checkpoint(name);
    };
    TInstallJournal j;
    j.Masks = removeMasks;
    for (const QString& name : names) {
        // A line break in a name would split its journal entry in two.
        if (name.isEmpty() || !QDir::isRelativePath(name) ||
            name.split(QLatin1Char('/')).contains(QStringLiteral("..")) || name.contains(QLatin1Char('\n')) ||
            IsInstallWorkName(name))
            throw EInOutError(QStringLiteral("\"%1\" cannot be installed").arg(name));
        if (!QFileInfo(staging + name).isFile())
            throw EInOutError(QStringLiteral("\"%1\" is not staged").arg(name));
        // Only files are replaced: a folder under the name would move aside as a whole.
        const QFileInfo old(program + name);
        // A link to a folder is allowed, because renaming over it replaces the link and not the
        // folder behind it.
        if (old.isDir() && !old.isSymLink())
            throw EInOutError(
                QStringLiteral("\"%1\" is a folder; a file cannot replace it").arg(old.filePath()));
        j.Names << name;
        // Recorded now, because after the swap an old file and a new one could no longer be told
        // apart by the name.
        j.HadOld << InstallJournalExists(program + name);
    }
    // The staged files and their folders are durable before the journal names them.
    for (const QString& name : names)
        SyncFile(staging + name);
    SyncInstallFolders(staging, names);
    step("staged");
    // From here on a crash is answered by a rollback at the next start, until the journal says
    // done.
    WriteInstallJournal(program, j);
    step("journal");
    try {
        for (int i = 0; i < j.Names.size(); ++i) {
            const QString target = program + j.Names[i];
            if (j.HadOld[i]) {
                const QString backup = target + QLatin1String(InstallBackupSuffix);
                // A link cannot be made over an existing name, so a leftover backup has to go
                // first.
                InstallJournalUnlink(backup);
                // A second name for the old file, so the target is never missing; where links are
                // not possible the old file moves aside (a rollback moves it back).
                if (::link(InstallJournalNative(target).constData(),
                           InstallJournalNative(backup).constData()) != 0)
                    InstallJournalRename(target, backup);
                step("backup");
            } else if (!QDir().mkpath(ExtractFilePath(target))) {
                throw EOSError(QStringLiteral("Cannot make the folder of \"%1\"").arg(target));
            }
            InstallJournalRename(staging + j.Names[i], target);
            step("replaced");
        }
        // The renames must be on disk before the journal says done; otherwise a crash could leave
        // a done journal beside files that never arrived.
        SyncInstallFolders(program, j.Names);
        j.Done = true;
        WriteInstallJournal(program, j);
    } catch (const Exception&) {
        // If the rollback itself raises before it deletes the journal, that error replaces the
        // first one and the journal stays for the next start.
        RollBackInstallJournal(program, j);
        throw;
    }
    step("done");
    // Outside the try block on purpose: the new set already stands, so a failure here must not
    // undo it, and the done journal lets a later start complete the clean-up.
    FinishDoneInstallJournal(program, j);
    step("finished");
}

TInstallJournalOutcome FinishInstallJournalHeld(const QString& programFolder)
{
    const QString program = IncludeTrailingPathDelimiter(programFolder);
    TInstallJournal j;
    if (!ReadInstallJournal(program, j)) {
        // Files extracted before a journal was written were never in place: they only go.
        if (!QFileInfo(program + QLatin1String(InstallStagingFolder)).isDir())
            return TInstallJournalOutcome::None;
        RemoveInstallStaging(program);
        InstallJournalUnlink(program + QLatin1String(InstallJournalFile) + QStringLiteral(".new"));
        return TInstallJournalOutcome::RolledBack;
    }
    // Left by a crash while the journal was being rewritten; only the file under the real name
    // decides what happens.
    InstallJournalUnlink(program + QLatin1String(InstallJournalFile) + QStringLiteral(".new"));
    if (j.Done) {
        FinishDoneInstallJournal(program, j);
        return TInstallJournalOutcome::Finished;
    }
    RollBackInstallJournal(program, j);
    return TInstallJournalOutcome::RolledBack;
}

TInstallJournalOutcome FinishInstallJournal(const QString& programFolder)
{
    const QString program = IncludeTrailingPathDelimiter(programFolder);
    // The usual start has nothing to do and asks no mutex.
    if (!InstallJournalExists(program + QLatin1String(InstallJournalFile)) &&
        !InstallJournalExists(program + QLatin1String(InstallStagingFolder)))
        return TInstallJournalOutcome::None;
    TNamedMutex mutex{QLatin1String(InstallMutexName)};
    if (!mutex.TryAcquire())
        return TInstallJournalOutcome::Busy;
    // Reads the journal again under the mutex, since another program may have settled it after the
    // check above.
    return FinishInstallJournalHeld(program);
}

bool LockProgramInUse(TFileLock& lock, const QString& programFolder, TLockMode mode)
{
    const QString path = IncludeTrailingPathDelimiter(programFolder) + QLatin1String(ProgramInUseFile);
    if (lock.Lock(path, mode, 0, false))
        return true;
    // True does not tell a held lock from a missing file; after false, the lock object still knows
    // whether it was busy.
    return lock.WasMissing();
}

bool StartWithProgramFiles(TFileLock& programInUse, const QString& programFolder)
{
    try {
        FinishInstallJournal(programFolder);
    } catch (const Exception& e) {
        qWarning().noquote() << "An unfinished installation could not be settled:" << e.Message();
    }
    if (LockProgramInUse(programInUse, programFolder, TLockMode::Shared))
        return true;
    // Only a conflicting holder ends the start, since the program's files may be changing at that
    // moment.
    if (programInUse.WasBusy())
        return false;
    qWarning().noquote() << programInUse.ErrorText();
    return true;
}
