/*
 * Fetches an update archive over HTTP, proves it, and puts its files in place of the program's
 * own. DownloadUpdate copies the finished transfer into a private folder, has VerifyUpdateArchive
 * and CheckUpdateArchive judge that copy, and returns its path in Verified. InstallUpdate takes
 * that path, repeats the entry check, extracts into a staging folder inside the program folder and
 * hands the file names to the install journal. Expected failures travel back as a TUpdateStep with
 * a state and a text, while the helpers below may raise. TProgramFilesCheck is separate: its
 * caller uses it to hold the program-in-use lock around an installation.
 */
#include "updater/uUpdatePackage.h"

#include "platform/net/uDigest.h"
#include "platform/net/uHttp.h"
#include "platform/os/uFolders.h"
#include "platform/os/uInstallFolders.h"
#include "platform/os/uInstallJournal.h"
#include "platform/os/uOSError.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uPaths.h"
#include "platform/zip/uZip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdlib>
#include <unistd.h>

namespace {

// A signature or digest file is a line; anything larger is not one.
constexpr qint64 UpdateProofMaxBytes = 4096;
// Three tries have two pauses between them, so a server that never answers HEAD costs 4 s of
// waiting on top of the requests themselves.
constexpr int UpdateHeadTries = 3;
constexpr int UpdateHeadPauseMs = 2000;

// Names the private folder keeps for itself: settings, layouts, the company list, logs and markers.
// The installation's own "sets.ini" is not among them: an update's copy is merged into it.
const char* const UpdatePrivateFileMasks[] = {"zolbek.ini",
                                              "lastlogin.ini",
                                              "Language.ini",
                                              "databases.lst",
                                              "secret.key",
                                              "forms.ini",
                                              "forms2.ini",
                                              "grid_*.ini",
                                              "params*.ini",
                                              "frm*.ini",
                                              "doResetParams.ini",
                                              "ZolbekColors.txt",
                                              "OverridePrinter.txt",
                                              "ichannel.txt",
                                              "ichannel.msg",
                                              "ProblemLog.txt",
                                              "ZolbekProblems.txt",
                                              "error_log.txt",
                                              "update_error_log.txt",
                                              "log_inventory.txt",
                                              "dontDoDatabaseUpdate.txt",
                                              "dontDoDatabaseLogin.txt"};

// Archives write a folder as "forms/" and a file as "forms/a.txt". Dropping the one closing slash
// lets both be compared as plain paths. Only one slash goes, so "forms//" becomes "forms/" and
// UpdateNameIsClean still refuses it.
QString UpdateEntryFolderless(const QString& name)
{
    return name.endsWith(QLatin1Char('/')) ? name.chopped(1) : name;
}

bool UpdateNameIsClean(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('\\')) || name.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    // The closing slash has to go first, because cleanPath drops it as well and every folder entry
    // would otherwise differ from its cleaned form. The split for ".." is needed beside cleanPath:
    // "a/../b" cleans to "b" and is caught by the comparison, but a leading ".." has nothing to
    // cancel, so "../b" comes back unchanged.
    const QString bare = UpdateEntryFolderless(name);
    // "a//b", "./a", "a/../b": one spelling per file, so the checks below see what is written.
    return !bare.isEmpty() && QDir::cleanPath(bare) == bare && bare != QLatin1String(".") &&
           !bare.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

// Both paths must be spelled the same way (cleaned, or both canonical) and folder must have no
// trailing "/". The added slash keeps neighbours apart: "/opt/app2/x" starts with "/opt/app" but
// not with "/opt/app/".
bool UpdateInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The deepest existing folder on the way to path, with links resolved.
QString UpdateExistingAncestor(QString path)
{
    // An entry's file usually does not exist yet, so the path is climbed until something can be
    // resolved. With only "/opt/app" present, "/opt/app/new/a.txt" tries the file, then "new", and
    // answers with the canonical form of "/opt/app". If "new" were a link to "/srv/x", the answer
    // would be "/srv/x", which the caller sees is outside.
    for (;;) {
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink()) {
            const QString canonical = info.canonicalFilePath();
            if (!canonical.isEmpty())
                return canonical;
        }
        const QString parent = QFileInfo(path).path();
        // The root is its own parent, so this ends the loop when nothing on the way could be
        // resolved.
        if (parent == path)
            return path;
        path = parent;
    }
}

// Verified stays empty in every failure, so a caller cannot pick up a copy that was refused.
TUpdateStep UpdateFailed(int state, const QString& problem)
{
    return {state, problem, {}};
}

// A copy of the downloaded archive in a folder of its own that only this user may enter, made for
// this run: what is proven there is what is installed, whatever later writes the download's file.
QString UpdateVerifiedCopy(const QString& downloaded)
{
    const QString cache = UserCacheFolder(QStringLiteral("zolbek"));
    // Both folders are used as ending in "/", since the pattern is appended without a separator.
    const QString base = cache.isEmpty() ? TempFolder() : cache;
    MakeOwnerOnlyFolder(base);
    // mkdtemp overwrites the six X's in this buffer with the name it chose. It therefore needs a
    // writable byte array in the file system's encoding, and pattern holds the real folder name
    // afterwards.
    QByteArray pattern = QFile::encodeName(base + QStringLiteral("verified-XXXXXX"));
    if (!::mkdtemp(pattern.data())) // made with mode 0700
        throw EOSError(QStringLiteral("Cannot make a folder in \"%1\"").arg(base));
    const QString copy = QFile::decodeName(pattern) + QStringLiteral("/update.zip");
    if (!QFile::copy(downloaded, copy)) {
        // The caller never learns the folder's name when this raises, so it has to be removed
        // here, along with any part of the copy already written.
        QDir(QFile::decodeName(pattern)).removeRecursively();
        throw EInOutError(QStringLiteral("Cannot copy \"%1\" to \"%2\"").arg(downloaded, copy));
    }
    return copy;
}

} // namespace

TUpdateStep DownloadUpdate(const TUpdaterPaths& paths, const TUpdateSource& source, TUpdaterStop& stop,
                           const TDownloadHooks& hooks)
{
    // Only a stop seen here gives usDownloadStopped. One that arrives later ends as
    // usDownloadFailed, with the temporary archive removed.
    if (stop.IsSet())
        return UpdateFailed(usDownloadStopped, QStringLiteral("stopped before the download"));
    // Code runs from the configured host over a verified connection only.
    if (!IsAllowedDownloadUrl(paths.ArchiveAddress, source.UpdateBaseAddress))
        return UpdateFailed(usDownloadFailed,
                            QStringLiteral("\"%1\" is not an https address of the configured update host")
                                .arg(paths.ArchiveAddress));
    // An archive left by an earlier run goes first, so the size measured after the transfer
    // belongs to this download.
    QFile::remove(paths.TempArchive);
    if (!QDir().mkpath(ExtractFilePath(paths.TempArchive)))
        return UpdateFailed(usDownloadFailed,
                            QStringLiteral("cannot make the folder of \"%1\"").arg(paths.TempArchive));

    THttpSettings settings;
    settings.ConnectTimeoutMs = hooks.ConnectTimeoutMs;
    settings.ReadTimeoutMs = hooks.ReadTimeoutMs;
    settings.CaFile = source.CaFile;
    THttpClient client(settings);
    // Registering lets a stop request reach this client while it is blocked in a transfer. The
    // same client later fetches the proof, so that request is covered too.
    stop.Register(&client);
    // Takes the client out of the stop on every return path. It is declared after client and so
    // destroyed before it; in the other order the stop could still hold a pointer to a dead
    // client.
    struct TUnregister {
        TUpdaterStop& Stop;
        THttpClient* Client;
        ~TUnregister() { Stop.Unregister(Client); }
    } unregister{stop, &client};
    // Both forms answer true when the run was stopped during the pause, which ends the HEAD
    // attempts early.
    const auto pause = [&](int ms) { return hooks.Sleep ? hooks.Sleep(ms) : stop.Wait(ms); };

    // The announced size shows progress and is the size the download must have; a failed HEAD only
    // leaves it unknown, the transfer's own announcement then counts.
    qint64 announced = -1;
    for (int attempt = 1; attempt <= UpdateHeadTries && !stop.IsSet(); ++attempt) {
        const THttpResult head = client.Head(paths.ArchiveAddress);
        if (head.Ok) {
            announced = head.ContentLength;
            break;
        }
        // No pause follows the last attempt, as nothing is left to wait for.
        if (attempt < UpdateHeadTries && pause(UpdateHeadPauseMs))
            break;
    }
    // A size of 0 or an unknown one is not reported, so a progress display never gets an unusable
    // total.
    if (announced > 0 && hooks.SizeKnown)
        hooks.SizeKnown(announced);

    THttpRequest request;
    // The return value steers the transfer: false ends it. The stop flag is thus looked at on each
    // progress call, whether or not the caller gave a Progress hook.
    request.Progress = [&](qint64 done, qint64) {
        if (hooks.Progress)
            hooks.Progress(done);
        return !stop.IsSet();
    };
    const THttpResult got = client.GetToFile(paths.ArchiveAddress, paths.TempArchive, request);
    // Every failure from here on goes through fail, or through refuse once the copy exists, so
    // that no rejected archive stays on disk.
    const auto fail = [&](const QString& problem) {
        QFile::remove(paths.TempArchive);
        return UpdateFailed(usDownloadFailed, problem);
    };
    if (!got.Ok)
        return fail(got.Aborted
                        ? QStringLiteral("the download was stopped")
                        : QStringLiteral("the download failed: %1 %2").arg(got.Status).arg(got.ErrorText));
    const qint64 size = QFileInfo(paths.TempArchive).size();
    // The HEAD answer takes precedence and the GET answer fills in when there was none. With HEAD
    // 1000 and GET 1200, a file of 1200 bytes is refused because it differs from 1000; with HEAD
    // unknown and GET 1200 it passes. When neither gave a size, a cut-off transfer could not be
    // told from a whole one, so the archive is refused.
    const qint64 expected = announced >= 0 ? announced : got.ContentLength;
    if (expected < 0)
        return fail(QStringLiteral("the server did not announce the archive's size"));
    if (size != expected || (got.ContentLength >= 0 && got.ContentLength != size))
        return fail(QStringLiteral("the archive has %1 bytes, %2 were announced").arg(size).arg(expected));
    // A stop can arrive after the last progress call, when the transfer itself already counts as
    // complete.
    if (stop.IsSet())
        return fail(QStringLiteral("the download was stopped"));
    // From this point the checks read the copy and not TempArchive, so what they prove is the very
    // file named in the result.
    QString verified;
    try {
        verified = UpdateVerifiedCopy(paths.TempArchive);
    } catch (const Exception& e) {
        return fail(e.Message());
    }
    const auto refuse = [&](const QString& problem) {
        RemoveVerifiedUpdate(verified);
        return fail(problem);
    };
    const QString proof = VerifyUpdateArchive(client, verified, paths.ArchiveAddress, source);
    if (!proof.isEmpty())
        return refuse(proof);
    // Opening the archive may raise on a damaged file, so the reader is built inside the try and
    // such a file is refused like any other.
    try {
        const TZipReader archive(verified);
        const QString refused = CheckUpdateArchive(archive, paths);
        if (!refused.isEmpty())
            return refuse(refused);
    } catch (const Exception& e) {
        return refuse(e.Message());
    }
    // The copy now belongs to the caller. InstallUpdate does not delete it, so
    // RemoveVerifiedUpdate has to be called when it is no longer needed.
    return {usDownloaded, {}, verified};
}

// Accepts the empty path of a failed download and does nothing then. The file goes before its
// folder because rmdir removes only an empty folder; anything else found in there keeps the folder
// in place.
void RemoveVerifiedUpdate(const QString& verifiedArchive)
{
    if (verifiedArchive.isEmpty())
        return;
    QFile::remove(verifiedArchive);
    QDir().rmdir(QFileInfo(verifiedArchive).path());
}

// With A=1 installed and A=2, B=3 incoming, the file left at incoming holds A=1, B=3. The
// installed file is only read here; the merged one replaces it later, as a staged file under the
// journal.
void MergeUpdateSettings(const QString& installed, const QString& incoming)
{
    if (!QFileInfo(installed).isFile())
        return; // a first "sets.ini" is the archive's
    struct TKey {
        QString Section, Ident, Value;
    };
    // The update's keys are collected in memory first, because the next step overwrites the file
    // they come from.
    QList<TKey> offered;
    {
        TMemIniFile update(incoming);
        for (const QString& section : update.ReadSections())
            for (const QString& ident : update.ReadSection(section))
                offered.append({section, ident, update.ReadString(section, ident, {})});
    }
    // QFile::copy does not overwrite an existing file, so incoming must be removed before the
    // installed settings can take its place.
    if (!QFile::remove(incoming) || !QFile::copy(installed, incoming))
        throw EInOutError(QStringLiteral("Cannot merge \"%1\" into \"%2\"").arg(incoming, installed));
    TMemIniFile merged(incoming);
    // Starting from the installed file and adding what is missing also keeps the keys that the
    // update does not know.
    for (const TKey& key : offered)
        if (!merged.ValueExists(key.Section, key.Ident))
            merged.WriteString(key.Section, key.Ident, key.Value);
    merged.UpdateFile();
}

QString VerifyUpdateArchive(THttpClient& client, const QString& archive, const QString& address,
                            const TUpdateSource& source)
{
    THttpRequest request;
    // Ends the transfer as soon as more than 4096 bytes are announced or received, so a huge
    // answer is not collected in memory. An unknown total given as a negative number passes, and
    // the received count then decides.
    request.Progress = [](qint64 done, qint64 total) {
        return done <= UpdateProofMaxBytes && total <= UpdateProofMaxBytes;
    };
    // The configured key alone selects the kind of proof. Once a key is set, a missing or wrong
    // signature is final and the digest is never tried instead.
    const bool signedUpdates = !source.PublicKey.isEmpty();
    const QString proofAddress =
        address + (signedUpdates ? QStringLiteral(".sig") : QStringLiteral(".sha256"));
    const THttpResult proof = client.Get(proofAddress, request);
    if (!proof.Ok || proof.Body.size() > UpdateProofMaxBytes)
        return QStringLiteral("\"%1\" could not be fetched").arg(proofAddress);
    if (signedUpdates) {
        const QByteArray key = DecodeUpdatePublicKey(source.PublicKey);
        // A key that cannot be decoded is an error of its own. Treating it as no key would quietly
        // weaken the proof to a digest.
        if (key.isEmpty())
            return QStringLiteral("the configured UpdatePublicKey is not an Ed25519 public key");
        const QByteArray signature = DecodeUpdateSignature(proof.Body);
        if (signature.isEmpty() || !VerifyUpdateSignature(archive, signature, key))
            return QStringLiteral("the archive's signature is not the publisher's");
        return {};
    }
    const QString published = DecodeUpdateDigest(proof.Body);
    if (published.isEmpty())
        return QStringLiteral("\"%1\" holds no SHA-256 digest").arg(proofAddress);
    try {
        // The comparison is exact, so both digests must be written in the same letter case.
        if (Sha256FileHex(archive) != published)
            return QStringLiteral("the archive's SHA-256 digest differs from the published one");
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

// Only names at the top of the program folder count: "grid_orders.ini" matches "grid_*.ini", while
// "sub/forms.ini" is not private.
bool IsPrivateSettingsFile(const QString& name)
{
    if (name.contains(QLatin1Char('/')))
        return false;
    for (const char* mask : UpdatePrivateFileMasks)
        if (QDir::match(QLatin1String(mask), name)) // QDir::match is case-blind here
            return true;
    return false;
}

// Stops at the first entry that breaks a rule and returns its name with the reason. Nothing is
// written, so it can run after the download and again before the installation. It raises nothing
// of its own for a bad entry; a filled string is the refusal.
QString CheckUpdateArchive(const TZipReader& archive, const TUpdaterPaths& paths)
{
    const QString program = QDir::cleanPath(QFileInfo(paths.DataFolder).absoluteFilePath());
    // canonicalFilePath is empty for a path that does not exist, hence the fallbacks to the
    // cleaned absolute path below.
    const QString canonicalProgram = QFileInfo(program).canonicalFilePath();
    // The private folder as a path inside the program folder: "" for the folder itself (portable),
    // "x/y" for a folder below it, null when it lies elsewhere.
    QString privateInside;
    // This flag is what tells the cases apart, since privateInside is empty both for a portable
    // installation and for a private folder elsewhere.
    bool privateIsInside = false;
    if (!paths.PrivateFolder.isEmpty()) {
        const QString priv = QDir::cleanPath(QFileInfo(paths.PrivateFolder).absoluteFilePath());
        const QString canonicalPriv = QFileInfo(priv).canonicalFilePath();
        const QString p = canonicalPriv.isEmpty() ? priv : canonicalPriv;
        const QString r = canonicalProgram.isEmpty() ? program : canonicalProgram;
        if (UpdateInside(p, r)) {
            privateIsInside = true;
            // With r "/opt/app" (8 characters) and p "/opt/app/books", mid(9) skips the folder and
            // its slash and leaves "books".
            privateInside = p == r ? QString() : p.mid(r.size() + 1);
        }
    }
    QSet<QString> seen;
    for (const TZipEntry& e : archive.Entries()) {
        const auto refuse = [&](const char* why) {
            return QStringLiteral("the entry \"%1\" %2").arg(e.Name, QLatin1String(why));
        };
        if (!UpdateNameIsClean(e.Name) || !TZipReader::IsSafeEntryName(e.Name))
            return refuse("is not a plain relative name");
        if (e.Kind != TZipEntryKind::File && e.Kind != TZipEntryKind::Folder)
            return refuse("is a link or a device");
        const QString name = UpdateEntryFolderless(e.Name);
        // The remaining rules concern files that would replace something, so folder entries need
        // only a clean name and an allowed kind.
        if (e.Kind == TZipEntryKind::Folder)
            continue;
        // With two entries of one name, the later could overwrite the earlier during extraction,
        // and the list of names to install would hold it twice.
        if (seen.contains(name))
            return refuse("is in the archive twice");
        seen.insert(name);
        const QString first = name.section(QLatin1Char('/'), 0, 0);
        if (first.compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
            return refuse("would replace the companies' folder");
        if (IsInstallWorkName(name))
            return refuse("takes a name the installation uses for itself");
        if (privateIsInside) {
            // In a portable installation private files sit among the program's own, so only the
            // listed names can be protected. A private subfolder is protected whole, with case
            // ignored: for "Books" the entry "books/a.dat" is refused.
            if (privateInside.isEmpty() ? IsPrivateSettingsFile(name)
                                        : UpdateInside(name.toLower(), privateInside.toLower()))
                return refuse("would replace the books or settings of the private folder");
        }
        // A link already in the program folder must not carry a file elsewhere.
        const QString reached = UpdateExistingAncestor(program + QLatin1Char('/') + name);
        // reached has its links resolved, so it must be compared with the resolved program folder.
        // Otherwise an installation that is itself reached through a link would refuse every file.
        const QString root = canonicalProgram.isEmpty() ? program : canonicalProgram;
        if (!UpdateInside(reached, root))
            return refuse("would land outside the program folder");
    }
    return {};
}

// Asking is also taking: when the answer is false because the lock was obtained, it stays held
// until Release, so no other copy can start using the files in between. A lock held already is not
// taken a second time.
bool TProgramFilesCheck::AnyListedFileInUse()
{
    if (FLock.Locked())
        return false;
    if (!LockProgramInUse(FLock, FProgramFolder, TLockMode::Exclusive))
        return true;
    return false;
}

bool TProgramFilesCheck::WaitUntilFilesFree(const std::function<void(int ms)>& sleep)
{
    // The wait comes before each check and grows from 2 s to 7 s, so a program that is just
    // closing is noticed soon and the whole wait is at most 2+3+4+5+6+7 = 27 s. The first free
    // check ends the loop. The sleep hook takes milliseconds, usleep microseconds.
    bool inUse = true;
    for (int n = 2; n <= 7 && inUse; ++n) {
        if (sleep)
            sleep(n * 1000);
        else
            ::usleep(useconds_t(n) * 1000000);
        inUse = AnyListedFileInUse();
    }
    return inUse;
}

// Replacing a file means creating, renaming and removing entries, which needs write and search
// permission on the folder and not on the files in it.
bool ProgramFolderWritable(const QString& programFolder)
{
    // The kernel's answer covers what permission bits do not: a read-only or immutable folder, a
    // read-only file system. A file in the folder's place passes it with execute bits, so the path
    // must be a folder as well.
    return QFileInfo(programFolder).isDir() &&
           ::access(QFile::encodeName(programFolder).constData(), W_OK | X_OK) == 0;
}

TUpdateStep InstallUpdate(const TUpdaterPaths& paths, const QString& verifiedArchive,
                          const TInstallHooks& hooks)
{
    // DataFolder ends in "/", which the joins with the staging folder and settings names below
    // rely on.
    const QString program = paths.DataFolder;
    try {
        // A journal a crash left behind is settled before anything new begins.
        FinishInstallJournalHeld(program);
        if (verifiedArchive.isEmpty())
            return UpdateFailed(usInstallFailed, QStringLiteral("no verified archive to install"));
        TZipReader archive(verifiedArchive);
        // The program folder may have changed since the download, for instance by a new link, so
        // the earlier answer is not relied on. Nothing has been extracted yet, so a refusal can
        // return directly.
        const QString refused = CheckUpdateArchive(archive, paths);
        if (!refused.isEmpty())
            return UpdateFailed(usInstallFailed, refused);
        const QString staging = program + QLatin1String(InstallStagingFolder);
        if (hooks.Progress)
            archive.SetProgress([&](int percent) {
                // The constant true keeps the extraction going: this hook reports progress and
                // offers no way to cancel.
                hooks.Progress(percent);
                return true;
            });
        QStringList names;
        // The filter does two jobs: its result says whether an entry is extracted, and names
        // collects the files to be moved in. An entry that is skipped must stay out of names, or
        // the journal would look for a staged file that is not there.
        archive.ExtractAll(staging, [&](const TZipEntry& e) {
            if (e.Kind != TZipEntryKind::File)
                return e.Kind == TZipEntryKind::Folder;
            // The whole entry name is compared, so "drolm" at the top is skipped whatever its
            // case, but "bin/drolm" is not.
            if (e.Name.compare(paths.OwnExecutable, Qt::CaseInsensitive) == 0)
                return false; // the updater does not replace itself while it runs
            names << e.Name;
            return true;
        });
        // The merge has to happen between extraction and the move: before, there is no incoming
        // file; after, the installation's own values would already be replaced.
        if (names.contains(QLatin1String(InstallSettingsFileName)))
            MergeUpdateSettings(program + QLatin1String(InstallSettingsFileName),
                                staging + QLatin1String(InstallSettingsFileName));
        if (hooks.Checkpoint)
            hooks.Checkpoint("extracted");
        InstallStagedFiles(program, names, {QStringLiteral("*.set")}, hooks.Checkpoint);
    } catch (const Exception& e) {
        // Files extracted but never moved in only go; a started replacement was undone.
        try {
            // Uses the same call as at the start, so a failed run is settled now and not left to
            // the next one. If that fails too, both messages are reported, the original cause
            // first.
            FinishInstallJournalHeld(program);
        } catch (const Exception& again) {
            return UpdateFailed(usInstallFailed, e.Message() + QStringLiteral("; ") + again.Message());
        }
        return UpdateFailed(usInstallFailed, e.Message());
    }
    return {usInstalled, {}, {}};
}
