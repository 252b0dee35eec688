/*
 * Packs a company's database copy and files into a zip archive, records it in LOG, and decides
 * when a backup on exit is due and which old archives go. Archives are built under a scratch name
 * beside their final path, checked, then renamed, so a half-written one does not appear under the
 * real name. RunExitBackup ties the parts together: the decision, the exclusive hold, MakeBackup,
 * the hand-over, then the rotation. The LOG rows link the steps, as the rotation finds its
 * archives by the names and keys that MakeBackup stored. The language backup follows the same
 * scratch-and-rename path but writes no LOG row.
 */
#include "maintenance/uBackup.h"

#include "app/uCodeRegisters.h"
#include "app/uCompanySchema.h"
#include "app/uCompanyTemplate.h"
#include "app/uMainRoutines.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/db/uSqliteBackup.h"
#include "platform/os/uFolders.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/zip/uZip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// The engine's own files in a company folder: the database goes into an archive as a copy, never as
// the live file, its log or its lock.
bool IsBackupEngineFile(const QString& name)
{
    // The prefix covers the side files "company.db-wal", "company.db-shm" and
    // "company.db-journal"; lower-casing first catches them in capitals too.
    const QString lower = name.toLower();
    return lower == QLatin1String(CompanyDatabaseFileName) ||
           lower.startsWith(QStringLiteral("company.db-")) || lower == QLatin1String(ExclusiveLockFileName);
}

// A name in the folder of path that no other file has, for work in progress there.
QString BackupScratchName(const QString& path, const QString& tag)
{
    // Staying in the target's folder keeps the later rename within one file system. For "Firm.zip"
    // and the tag "db" the name is ".Firm.zip.db-" and eight random hex digits; the leading dot
    // hides it.
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.%1.%2-%3")
                                     .arg(info.fileName(), tag)
                                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// Removes a scratch database with the side files SQLite may leave beside it. The empty suffix
// stands for the file itself, and a missing file is no error, so this can run before and after the
// work.
void RemoveBackupScratch(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// The server's tables, read in one snapshot, into a fresh file made from the schema: every row as
// stored, and the numbering of each engine-numbered column carried on where the server's was.
void CopyServerCompany(TDatabase& server, const QString& targetFile)
{
    TDatabase file;
    file.Open(targetFile);
    {
        TTransaction unit(file);
        CreateCompanyTables(file);
        // One snapshot spans the whole loop, so rows in different tables that refer to each other
        // are copied as of the same moment.
        TReadSnapshot snapshot(server);
        for (const auto& table : CompanyTables()) {
            CopyCompanyTableRows(server, file, table);
            for (const auto& f : table.Fields) {
                if (f.DataType != ftAutoInc)
                    continue;
                // A sequence that has not been used yet has no last value; COALESCE turns that
                // into 0 and the numbering is left alone.
                const qint64 used =
                    server
                        .ExecuteScalar(QStringLiteral("SELECT COALESCE(pg_sequence_last_value(CAST("
                                                      "pg_get_serial_sequence(?, ?) AS regclass)), 0)"),
                                       {table.Name.toLower(), f.Name.toLower()})
                        .toLongLong();
                // If the highest copied ID is 40 but the server had numbered up to 57, seq becomes
                // 57 and the next row gets 58, so numbers of deleted rows are not given out again.
                // SQLite has no sequence row for a table without inserts, so an UPDATE that hits
                // nothing is followed by an INSERT.
                if (used > 0 && file.Execute(QStringLiteral("UPDATE sqlite_sequence SET seq = MAX(seq, ?) "
                                                            "WHERE upper(name) = ?"),
                                             {used, table.Name.toUpper()}) == 0)
                    file.Execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"),
                                 {table.Name, used});
            }
        }
        unit.Commit();
    }
    // SQLite cannot leave WAL mode inside a transaction, so this waits for the block above to end.
    // Afterwards the copy is one file with no log beside it that the zip would miss.
    file.ExecuteRows(QStringLiteral("PRAGMA journal_mode=DELETE"));
    file.Close();
}

// Runs on the scratch file, so the archive has its narrow permissions before it gets its final
// name.
void SetBackupOwnerOnly(const QString& path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// Writes and checks the archive under a scratch name beside archivePath; returns that name.
QString WriteCheckedArchive(const TBackupContents& contents, const QString& archivePath,
                            const std::function<void(int index)>& progress)
{
    const QString scratchDb = BackupScratchName(archivePath, QStringLiteral("db"));
    const QString scratchZip = BackupScratchName(archivePath, QStringLiteral("zip"));
    try {
        // The archive first: a place that cannot be written is the archive's failure, told as such.
        TZipWriter zip(scratchZip);
        zip.SetLevel(1);
        CopyCompanyDatabase(contents, scratchDb);
        const QStringList files = contents.CompanyFolder.isEmpty()
                                      ? QStringList()
                                      : CompanyFolderFiles(contents.CompanyFolder, contents.Masks);
        // Step 0 stands for the database; company file i then reports i + 1, even when its name is
        // taken and it is skipped.
        if (progress)
            progress(0);
        // One entry per name: an extra file whose name the company folder already gave (its own
        // "ProblemLog.txt") stays out, as a restore puts the entries into the company folder and
        // an unzip keeps only one of two entries of a name.
        QSet<QString> names{QLatin1String(ArchiveDatabaseEntry)};
        zip.AddFile(scratchDb, QLatin1String(ArchiveDatabaseEntry));
        for (int i = 0; i < files.size(); ++i) {
            if (progress)
                progress(i + 1);
            const QString name = QFileInfo(files[i]).fileName();
            if (!names.contains(name)) {
                names.insert(name);
                zip.AddFile(files[i], name);
            }
        }
        for (const QString& extra : contents.ExtraFiles) {
            const QString name = QFileInfo(extra).fileName();
            if (QFileInfo(extra).isFile() && !names.contains(name)) {
                names.insert(name);
                zip.AddFile(extra, name);
            }
        }
        // Closing finishes the zip, so the scratch database can go and the read-back sees a
        // complete archive.
        zip.Close();
        RemoveBackupScratch(scratchDb);
        TZipReader(scratchZip).Test();
        SetBackupOwnerOnly(scratchZip);
        return scratchZip;
    } catch (...) {
        RemoveBackupScratch(scratchDb);
        QFile::remove(scratchZip);
        throw;
    }
}

void RenameBackupArchive(const QString& from, const QString& to)
{
    // The C rename replaces an existing file of that name, which QFile::rename refuses to do.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw EInOutError(QStringLiteral("Cannot give the archive its name \"%1\": %2")
                              .arg(to, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

QString CompanyBackupFolders()
{
    const QString folder =
        IncludeTrailingPathDelimiter(DocumentsFolder()) + QLatin1String(BackupFolderName) + QLatin1Char('/');
    // The mode is set just when the folder is made here; an existing folder keeps its own.
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            throw EInOutError(QStringLiteral("Cannot create the backup folder \"%1\"").arg(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    return folder;
}

QStringList CompanyFolderFiles(const QString& companyFolder, const QString& masks)
{
    // QDir matches masks without regard to case, so "*.dat" also takes "STOCK.DAT". Empty parts
    // are skipped, and with no mask left QDir lists every file; the engine's files are still
    // filtered out below.
    const QStringList names =
        QDir(companyFolder)
            .entryList(masks.split(u';', Qt::SkipEmptyParts), QDir::Files | QDir::Hidden, QDir::Name);
    QStringList files;
    for (const QString& name : names)
        if (!IsBackupEngineFile(name))
            files << QDir(companyFolder).filePath(name);
    return files;
}

QStringList BackupExtraFiles(const QString& privateFolder, const QString& companyFolder)
{
    QStringList files;
    for (const char* name : {"ProblemLog.txt", "Zolbek.elf"})
        files << QDir(privateFolder).filePath(QLatin1String(name));
    if (!companyFolder.isEmpty()) // a server company has no folder here
        for (const char* name : {"ilogo.jpg", "ilogo.bmp", "cperson.bmp", "emailfooter.rtf"})
            files << QDir(companyFolder).filePath(QLatin1String(name));
    // WriteCheckedArchive tests for existence again, as a file can vanish between this list and
    // the zip.
    QStringList existing;
    for (const QString& f : files)
        if (QFileInfo(f).isFile())
            existing << f;
    return existing;
}

TBackupContents CompanyBackupContents(TDatabase& db, const QString& masks)
{
    // Either Server or CompanyFolder is set, and CopyCompanyDatabase goes by Server first. The
    // pointer is borrowed, so db must outlive the contents.
    TBackupContents contents;
    if (db.IsServer())
        contents.Server = &db;
    else
        contents.CompanyFolder = db.Directory();
    contents.Masks = masks;
    return contents;
}

void CopyCompanyDatabase(const TBackupContents& contents, const QString& targetFile)
{
    // Clears leftovers, side files included: the tables have to be created in an empty file, and
    // an old log must not meet a new database.
    RemoveBackupScratch(targetFile);
    try {
        if (contents.Server)
            CopyServerCompany(*contents.Server, targetFile);
        else
            SnapshotDatabaseFile(
                QDir(contents.CompanyFolder).filePath(QLatin1String(CompanyDatabaseFileName)), targetFile);
    } catch (...) {
        RemoveBackupScratch(targetFile);
        throw;
    }
}

void WriteBackupArchive(const TBackupContents& contents, const QString& archivePath,
                        const std::function<void(int index)>& progress)
{
    const QString scratch = WriteCheckedArchive(contents, archivePath, progress);
    try {
        RenameBackupArchive(scratch, archivePath);
    } catch (...) {
        QFile::remove(scratch);
        throw;
    }
}

QString ExitBackupKey(const QString& name)
{
    // "WORKSTATION1" becomes "WORKSTAT"; names alike in their first eight characters share one
    // rotation.
    return name.left(8);
}

QString ManualBackupKey(const QString& name)
{
    // "WORKSTATION1" becomes "_WORKSTA", which the rotation's lookup for "WORKSTAT" does not
    // match.
    return (QStringLiteral("_") + name).left(8);
}

void MakeBackup(TDatabase& db, const TBackupContents& contents, const QString& archivePath,
                const TBackupLogRow& log, const QString& lastBackupText,
                const std::function<void(int index)>& progress)
{
    for (const auto& [column, text] :
         {std::pair{"NAME", log.Name}, std::pair{"COMPUTER", log.Computer}, std::pair{"USERNAME", log.User}})
        if (const QString refusal = CheckColumnText("LOG", column, QLatin1String(column), text);
            !refusal.isEmpty())
            throw EDatabaseError(refusal);
    // The slow part runs before the transaction opens, so LOG is not claimed while the files are
    // packed.
    const QString scratch = WriteCheckedArchive(contents, archivePath, progress);
    bool renamed = false;
    try {
        TTransaction unit(db);
        db.ClaimWrites(QStringLiteral("LOG"));
        db.Execute(QStringLiteral("INSERT INTO LOG (NAME, COMPUTER, USERNAME) VALUES (?, ?, ?)"),
                   {log.Name, log.Computer, log.User});
        SetUserSetting(db, QStringLiteral("last-backup"), lastBackupText);
        // The rename sits between the writes and the commit: if it fails, nothing is committed.
        // The flag tells the handler which of the two names the file has by then.
        RenameBackupArchive(scratch, archivePath);
        renamed = true;
        unit.Commit();
    } catch (...) {
        QFile::remove(renamed ? archivePath : scratch);
        throw;
    }
}

TExitBackupDecision ExitBackupDue(const QString& lastBackup, const QString& backupDays, TDateTime now,
                                  const TFormatSettings& settings)
{
    TExitBackupDecision decision;
    if (lastBackup.trimmed().isEmpty() || lastBackup.trimmed() == QLatin1String("0")) {
        decision.Due = TExitBackupDue::WriteDefaults;
        return decision;
    }
    TDateTime stored = 0;
    // An unreadable date becomes today, so the backup is not due now and the interval starts
    // afresh.
    if (!TryStrToDate(lastBackup, stored, settings)) {
        stored = DateOf(now);
        decision.RewriteLastBackup = true;
    }
    int days = StrToIntDef(backupDays.trimmed(), 0);
    if (days <= 0)
        days = 7;
    // With a stored date of the 1st and 7 days, the backup is due from midnight at the start of
    // the 8th.
    const bool reached = now >= IncDay(DateOf(stored), days);
    // A date far ahead of the clock would otherwise hold backups off until it passed. Stored as
    // the 10th, it is due at noon on the 8th (1.5 days ahead) but not on the 9th.
    const bool ahead = DateOf(stored) - now > 1;
    decision.Due = reached || ahead ? TExitBackupDue::Due : TExitBackupDue::NotDue;
    return decision;
}

int ExitBackupsKept(const QString& backupCount)
{
    // "25" keeps 25; "3", an empty text or a word keeps 10.
    return std::max(10, StrToIntDef(backupCount.trimmed(), 0));
}

QString ExitBackupFileName(const QString& companyName, TDateTime now)
{
    return CleanFileName(companyName) + QLatin1Char(' ') + FormatDateTime(QStringLiteral("yyyy mm dd"), now) +
           QStringLiteral(".zip");
}

QString ManualBackupFileName(const QString& companyName, TDateTime now)
{
    // In this format "nn" is the minutes, as "mm" is the month.
    return CleanFileName(companyName) + QLatin1Char(' ') +
           FormatDateTime(QStringLiteral("dd mm yyyy - h nn"), now) + QStringLiteral(".zip");
}

QString LanguageBackupFileName(const QString& countryCode, TDateTime now)
{
    return QStringLiteral("Languages_") + countryCode + QLatin1Char('_') +
           FormatDateTime(QStringLiteral("yyyy-mm-dd_hh-nn"), now) + QStringLiteral(".zip");
}

int WriteLanguageBackup(const QString& languageFolder, const QString& archivePath)
{
    const QStringList tables =
        QDir(languageFolder).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
    const QString scratchZip = BackupScratchName(archivePath, QStringLiteral("zip"));
    QStringList copies;
    try {
        TZipWriter zip(scratchZip);
        zip.SetLevel(1);
        for (const QString& name : tables) {
            // The table in use may be written while it is copied: the engine's copy is whole.
            const QString copy = BackupScratchName(archivePath, QStringLiteral("db"));
            // Listed before it is made, so the handler also removes a copy that broke off halfway.
            copies << copy;
            SnapshotDatabaseFile(QDir(languageFolder).filePath(name), copy);
            zip.AddFile(copy, name);
        }
        zip.Close();
        for (const QString& copy : copies)
            RemoveBackupScratch(copy);
        TZipReader(scratchZip).Test();
        SetBackupOwnerOnly(scratchZip);
        RenameBackupArchive(scratchZip, archivePath);
    } catch (...) {
        for (const QString& copy : copies)
            RemoveBackupScratch(copy);
        QFile::remove(scratchZip);
        throw;
    }
    return int(tables.size());
}

bool IsRotatableArchiveName(const QString& name)
{
    // The name comes from a table and ends up in a file deletion, so it must not lead out of the
    // backup folder. "../a.zip" fails on its slash, a bare ".zip" on its length, and "A.ZIP"
    // passes.
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0)) &&
           name != QLatin1String(".") && name != QLatin1String("..") &&
           name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) && name.size() > 4;
}

QStringList RotateExitBackups(TDatabase& db, const QString& backupFolder, const QString& computerKey,
                              const QString& userKey, int kept)
{
    const QDir folder(backupFolder);
    const auto present = [&](const QString& name) {
        // A name that is not a plain zip name counts as gone too: its row is removed and no file
        // is touched.
        return IsRotatableArchiveName(name) && QFileInfo(folder.filePath(name)).isFile();
    };
    // IDs rise with each backup, so this order puts the oldest row first, which the cut below
    // relies on.
    const QString select =
        QStringLiteral("SELECT ID, NAME FROM LOG WHERE COMPUTER = ? AND USERNAME = ? ORDER BY ID");
    QStringList deleted;
    TTransaction unit(db);
    db.ClaimWrites(QStringLiteral("LOG"));
    // Rows whose archive is gone no longer count toward the kept number.
    QList<QVariant> gone;
    auto rows = db.ExecuteRows(select, {computerKey, userKey});
    std::vector<QVariantList> left;
    for (const auto& row : rows) {
        if (present(row[1].toString().trimmed()))
            left.push_back(row);
        else
            gone << row[0];
    }
    for (const QVariant& id : gone)
        db.Execute(QStringLiteral("DELETE FROM LOG WHERE ID = ?"), {id});
    // The oldest beyond the kept number: files first, so a failure after them leaves rows that the
    // next clean-up removes, never archives that no row counts.
    const qsizetype excess = qsizetype(left.size()) - kept;
    // Two backups of one day share a name: an archive that a row kept still names stays.
    QSet<QString> keptNames;
    // With 12 rows left and 10 kept, excess is 2: rows 2 to 11 give the kept names and rows 0 and
    // 1 go. With 9 rows excess is -1, so the start is held at 0 and the loop below does not run.
    for (size_t i = size_t(std::max<qsizetype>(excess, 0)); i < left.size(); ++i)
        keptNames.insert(left[i][1].toString().trimmed());
    for (qsizetype i = 0; i < excess; ++i) {
        const QString name = left[size_t(i)][1].toString().trimmed();
        if (IsRotatableArchiveName(name) && !keptNames.contains(name)) {
            const QString archive = folder.filePath(name);
            if (QFile::remove(archive))
                deleted << name;
            // Only the last suffix is swapped: "A.B.zip" goes with "A.B.info".
            QFile::remove(QFileInfo(archive).path() + QLatin1Char('/') +
                          QFileInfo(archive).completeBaseName() + QStringLiteral(".info"));
        }
        db.Execute(QStringLiteral("DELETE FROM LOG WHERE ID = ?"), {left[size_t(i)][0]});
    }
    unit.Commit();
    return deleted;
}

TExitBackupOutcome RunExitBackup(TDatabase& db, const TExitBackupRun& run, const TFormatSettings& settings)
{
    QString lastBackup;
    if (!FindUserSetting(db, QStringLiteral("last-backup"), lastBackup) || lastBackup.isEmpty())
        lastBackup = QStringLiteral("0");
    const TExitBackupDecision decision =
        ExitBackupDue(lastBackup, GetUserSetting(db, QStringLiteral("backupdays")), run.Now, settings);
    // Written with the same settings that ExitBackupDue reads with, so the text parses again on
    // the next run.
    const QString today = DateToStr(DateOf(run.Now), settings);
    if (decision.Due == TExitBackupDue::WriteDefaults) {
        // One transaction, so a first run stores all three defaults or none.
        TTransaction unit(db);
        SetUserSetting(db, QStringLiteral("last-backup"), today);
        SetUserSetting(db, QStringLiteral("backupdays"), QStringLiteral("7"));
        SetUserSetting(db, QStringLiteral("backupcount"), QStringLiteral("10"));
        unit.Commit();
        return TExitBackupOutcome::DefaultsWritten;
    }
    if (decision.RewriteLastBackup)
        SetUserSetting(db, QStringLiteral("last-backup"), today);
    if (decision.Due == TExitBackupDue::NotDue)
        return TExitBackupOutcome::NotDue;
    // The hold is asked for just when a backup is due, and without a callback the company counts
    // as free. Busy leaves the date of the last backup as it was, so the next exit tries again.
    if (run.HoldExclusive && !run.HoldExclusive())
        return TExitBackupOutcome::Busy;

    const QString name = ExitBackupFileName(run.CompanyName, run.Now);
    const QString archive = QDir(run.BackupFolder).filePath(name);
    const QString computerKey = ExitBackupKey(run.ComputerName), userKey = ExitBackupKey(run.UserName);
    TBackupContents contents;
    contents.CompanyFolder = run.CompanyFolder;
    contents.Masks = QLatin1String(ExitBackupMasks);
    contents.ExtraFiles = BackupExtraFiles(run.PrivateFolder, run.CompanyFolder);
    MakeBackup(db, contents, archive, {name, computerKey, userKey}, today);
    // The backup is already committed here: an exception from the hand-over skips the rotation but
    // leaves the archive and its row.
    if (run.HandOver)
        run.HandOver(archive);
    // Coming last, the rotation counts the new archive among those kept.
    RotateExitBackups(db, run.BackupFolder, computerKey, userKey,
                      ExitBackupsKept(GetUserSetting(db, QStringLiteral("backupcount"))));
    return TExitBackupOutcome::Made;
}
