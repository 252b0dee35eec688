#include "maintenance/uRestore.h"

#include "app/uAddCompany.h"
#include "app/uCompanyFolder.h"
#include "app/uCompanySchema.h"
#include "app/uRestoreMarker.h"
#include "app/uServerLogin.h"
#include "app/uUpgradeStructure.h"
#include "maintenance/uBackup.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/os/uRenameExchange.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/zip/uZip.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

std::function<void(int step)>& RestoreStepHook()
{
    static std::function<void(int step)> hook;
    return hook;
}

bool& RestoreUsesExchange()
{
    static bool use = true;
    return use;
}

void RestoreStep(int step)
{
    if (RestoreStepHook())
        RestoreStepHook()(step);
}

QString RestoreStagingPath(const QString& companyFolder)
{
    const QFileInfo info(QDir::cleanPath(companyFolder));
    return info.absolutePath() + QStringLiteral("/.%1.restore-%2")
                                     .arg(info.fileName())
                                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

bool MatchesRestoreMasks(const QString& name, const char* masks)
{
    for (const QString& mask : QString::fromLatin1(masks).split(u';', Qt::SkipEmptyParts))
        if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                               QRegularExpression::CaseInsensitiveOption)
                .match(name)
                .hasMatch())
            return true;
    return false;
}

bool IsRestoreDatabaseEntry(const QString& name)
{
    return name.compare(QLatin1String(ArchiveDatabaseEntry), Qt::CaseInsensitive) == 0;
}

// The structure versions this program reads: "yyyy.nnn" with an optional sub-step letter, not newer
// than its own; an older one is upgraded when the company is opened.
bool IsRestoreUpgradableVersion(const QString& version, QString& detail)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}\\.\\d{3}[a-z]?$"));
    if (version.isEmpty())
        return true; // before the first numbered step
    if (!form.match(version).hasMatch()) {
        detail = QStringLiteral("the structure version \"%1\" is not one this program knows").arg(version);
        return false;
    }
    if (version.left(8) > CompanyStructureVersion) {
        detail = QStringLiteral("the structure version %1 is newer than this program's %2")
                     .arg(version, CompanyStructureVersion);
        return false;
    }
    return true;
}

// Extracts the archive's entries into staging after checking it whole; the refusal when it is not a
// company backup.
TRestoreCheck ExtractCheckedArchive(const QString& archivePath, const QString& staging,
                                    QString* structureVersion = nullptr)
{
    std::unique_ptr<TZipReader> zip;
    try {
        zip = std::make_unique<TZipReader>(archivePath);
        zip->Test();
    } catch (const EInOutError& e) {
        return {TRestoreRefusal::NotAnArchive, e.Message()};
    }
    bool database = false;
    for (const TZipEntry& e : zip->Entries()) {
        if (e.Kind != TZipEntryKind::File || !IsRestoreBareName(e.Name))
            return {TRestoreRefusal::UnsafeEntry,
                    QStringLiteral("the entry \"%1\" is not a plain file").arg(e.Name)};
        database = database || IsRestoreDatabaseEntry(e.Name);
    }
    if (!database)
        return {TRestoreRefusal::NoDatabase, QStringLiteral("the archive holds no \"company.db\"")};
    RestoreStep(2);
    if (!QDir().mkpath(staging))
        throw EInOutError(QStringLiteral("Cannot create the folder \"%1\"").arg(staging));
    for (const TZipEntry& e : zip->Entries()) {
        const bool database = IsRestoreDatabaseEntry(e.Name);
        if (database || MatchesRestoreMasks(e.Name, RestoreEntryMasks))
            zip->ExtractEntry(
                e.Name, QDir(staging).filePath(database ? QLatin1String(ArchiveDatabaseEntry) : e.Name));
    }
    RestoreStep(3);
    try {
        TDatabase db;
        db.Open(QDir(staging).filePath(QLatin1String(ArchiveDatabaseEntry)), false);
        const QStringList problems = db.IntegrityProblems();
        if (!problems.isEmpty())
            return {TRestoreRefusal::NotACompany, problems.join(QStringLiteral("; "))};
        if (!db.TableExists(QStringLiteral("USERSETTINGS")))
            return {TRestoreRefusal::NotACompany, QStringLiteral("the database has no settings table")};
        const QString version =
            db.ExecuteScalar(
                  QStringLiteral("SELECT MAX(VALUE) FROM USERSETTINGS WHERE NAME = 'database-version'"))
                .toString()
                .trimmed();
        db.Close();
        QString detail;
        if (!IsRestoreUpgradableVersion(version, detail))
            return {TRestoreRefusal::NewerVersion, detail};
        if (structureVersion)
            *structureVersion = version;
    } catch (const EDatabaseError& e) {
        return {TRestoreRefusal::NotACompany, e.Message()};
    }
    return {};
}

// The company folder's files that stay: everything but the replaced masks, the engine's own files and
// what the archive brought; subfolders with all they hold.
void CopyRestoreKeptFiles(const QString& companyFolder, const QString& staging)
{
    const QDir from(companyFolder);
    QDirIterator it(companyFolder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = from.relativeFilePath(path);
        const QString name = QFileInfo(path).fileName();
        if (!relative.contains(u'/')) {
            const QString lower = name.toLower();
            if (MatchesRestoreMasks(name, RestoreReplacedMasks) ||
                lower == QLatin1String(CompanyDatabaseFileName) ||
                lower.startsWith(QStringLiteral("company.db-")) ||
                lower == QLatin1String(ExclusiveLockFileName))
                continue;
        }
        const QString target = QDir(staging).filePath(relative);
        if (QFileInfo::exists(target))
            continue; // the archive's copy wins
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(path, target))
            throw EInOutError(QStringLiteral("Cannot copy \"%1\" to \"%2\"").arg(path, target));
    }
}

void SyncRestoreFolder(const QString& folder)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        SyncFile(it.next());
    SyncFolder(folder);
}

void WriteRestoreFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString()));
}

// The new database of a server restore: created on construction, dropped on destruction unless it
// took the company's place, so a failure leaves the server as it was.
class TRestoreServerDatabase {
public:
    TRestoreServerDatabase(TDatabase& admin, const QString& name) : FAdmin(admin), FName(name)
    {
        FAdmin.Execute(
            QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(QuoteName(FName)));
    }
    ~TRestoreServerDatabase()
    {
        if (FKept)
            return;
        try {
            FAdmin.Execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(QuoteName(FName)));
        } catch (const Exception& e) {
            // A database under a name of its own, never the company's: the log says it is left.
            qWarning().noquote() << "Dropping the restore's database" << FName << "failed:" << e.Message();
        }
    }
    TRestoreServerDatabase(const TRestoreServerDatabase&) = delete;
    TRestoreServerDatabase& operator=(const TRestoreServerDatabase&) = delete;
    void Keep() { FKept = true; }

private:
    TDatabase& FAdmin;
    QString FName;
    bool FKept = false;
};

bool RestoreServerDatabaseExists(TDatabase& admin, const QString& name)
{
    return admin
        .ExecuteScalar(QStringLiteral("SELECT 1 FROM pg_catalog.pg_database WHERE datname = ?"), {name})
        .isValid();
}

// A name of at most 63 characters: the database's name cut to leave room for the suffix.
QString RestoreServerName(const QString& database, const QString& suffix)
{
    return database.left(63 - suffix.size()) + suffix;
}

// The new database of a restore: "_restore-" and eight hexadecimal digits after the company's name.
// A company's database is named in letters, digits and "_" only, so no company ever has such a name
// and a restore's leftover is known by its name alone.
const char* const RestoreServerFreshSuffix = "_restore-";
constexpr int RestoreServerFreshDigits = 8;

QString RestoreServerFreshName(const QString& database)
{
    return RestoreServerName(database,
                             QLatin1String(RestoreServerFreshSuffix) +
                                 QStringLiteral("%1").arg(QRandomGenerator::global()->generate(),
                                                          RestoreServerFreshDigits, 16, QLatin1Char('0')));
}

// Drops the new databases that a restore of this company killed before its exchange left behind.
// One that a connection is on (a restore running elsewhere) is left alone.
void RemoveRestoreServerLeftovers(TDatabase& admin, const QString& database)
{
    const QString prefix = RestoreServerName(database, QLatin1String(RestoreServerFreshSuffix) +
                                                           QString(RestoreServerFreshDigits, u'0'))
                               .chopped(RestoreServerFreshDigits);
    const QRegularExpression leftover(QStringLiteral("^%1[0-9a-f]{%2}$")
                                          .arg(QRegularExpression::escape(prefix))
                                          .arg(RestoreServerFreshDigits));
    const auto rows = admin.ExecuteRows(
        QStringLiteral("SELECT datname FROM pg_catalog.pg_database WHERE left(datname, ?) = ?"),
        {int(prefix.size()), prefix});
    for (const QVariantList& row : rows) {
        const QString name = row.value(0).toString();
        if (!leftover.match(name).hasMatch())
            continue;
        try {
            admin.Execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(QuoteName(name)));
        } catch (const EDatabaseError& e) {
            qWarning().noquote() << "The restore's leftover database" << name << "stays:" << e.Message();
        }
    }
}

// Only the last copy of the old company is kept: the copies earlier restores of the company kept
// beside it are removed once a restore has put its own there. Each is first renamed to a hidden
// name, so that one removed half way never looks like a whole copy; hidden ones a crash left go
// too. A copy that cannot be removed stays; the restore is done all the same.
void RemoveEarlierKeptFolders(const QString& folder, const QString& kept)
{
    const QFileInfo company(folder);
    const QRegularExpression copy(
        QStringLiteral("^%1\\d{4}-\\d{2}-\\d{2} \\d{6}( \\(\\d+\\))?$")
            .arg(QRegularExpression::escape(company.fileName() + QStringLiteral(" before restore "))));
    const QLatin1String removing(".removing");
    const QDir parent = company.absoluteDir();
    for (const QFileInfo& entry :
         parent.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QString name = entry.fileName();
        const bool hidden = name.startsWith(QLatin1Char('.')) && name.endsWith(removing);
        const QString copyName = hidden ? name.mid(1).chopped(removing.size()) : name;
        if (copyName == QFileInfo(kept).fileName() || !copy.match(copyName).hasMatch())
            continue;
        try {
            QString doomed = entry.filePath();
            if (!hidden) {
                doomed = parent.filePath(QLatin1Char('.') + name + removing);
                RenameRestoreFolder(entry.filePath(), doomed);
            }
            RemoveRestoreFolder(doomed);
        } catch (const Exception& e) {
            qWarning().noquote() << "An earlier copy of the company stays:" << e.Message();
        }
    }
}

// The same for a server company: the databases earlier restores kept under the company's dated
// name are dropped once this restore has kept its own. Only where the company's name is short
// enough to stand whole in the dated name; a longer one is cut, and a cut name could be another
// company's. One that a connection is on stays.
void DropEarlierKeptDatabases(TDatabase& admin, const QString& database, const QString& kept)
{
    const QString prefix = database + QStringLiteral("_before_restore_");
    if (KeptServerDatabaseName(database, 0).size() != prefix.size() + 15)
        return;
    const QRegularExpression copy(
        QStringLiteral("^%1\\d{8}_\\d{6}(_\\d+)?$").arg(QRegularExpression::escape(prefix)));
    const auto rows = admin.ExecuteRows(
        QStringLiteral("SELECT datname FROM pg_catalog.pg_database WHERE left(datname, ?) = ?"),
        {int(prefix.size()), prefix});
    for (const QVariantList& row : rows) {
        const QString name = row.value(0).toString();
        if (name == kept || !copy.match(name).hasMatch())
            continue;
        try {
            admin.Execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(QuoteName(name)));
        } catch (const EDatabaseError& e) {
            qWarning().noquote() << "An earlier copy of the company's database" << name
                                 << "stays:" << e.Message();
        }
    }
}

} // namespace

QString RestoreRefusalText(TRestoreRefusal refusal)
{
    switch (refusal) {
    case TRestoreRefusal::None:
        return {};
    case TRestoreRefusal::NotAnArchive:
        return QStringLiteral(
            "The file you selected is not a valid Zolbek backup file. Please select a valid "
            "backup file. No changes were made to database");
    case TRestoreRefusal::UnsafeEntry:
    case TRestoreRefusal::NoDatabase:
    case TRestoreRefusal::NotACompany:
        return QStringLiteral("Selected file is not a valid Vrenk Zolbek backup file. Can not restore");
    case TRestoreRefusal::Busy:
        return QStringLiteral("Other user is connected to the database. Cannot start restoring.");
    case TRestoreRefusal::Restoring:
        return QStringLiteral("Another restore of this company is running. Cannot start restoring.");
    case TRestoreRefusal::NewerVersion:
        return QStringLiteral("The backup was made by a newer version of Zolbek. Please update the program "
                              "before restoring it");
    }
    return {};
}

TRestoreCheck CheckBackupArchive(const QString& archivePath)
{
    const QString staging =
        QDir::tempPath() + QStringLiteral("/zolbek-restore-check-%1")
                               .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    struct TRemove {
        QString Folder;
        ~TRemove() { QDir(Folder).removeRecursively(); }
    } remove{staging};
    return ExtractCheckedArchive(archivePath, staging);
}

TRestoreCheck RestoreAsNewCompany(const QString& archivePath, const QString& privateFolder,
                                  const QString& name, const QString& countryCode, TAddedCompany* added)
{
    if (name.trimmed().isEmpty())
        throw ECompanyRefused(QLatin1String(EmptyCompanyNameText));
    const TRestoreCheck check = CheckBackupArchive(archivePath);
    if (check.Refusal != TRestoreRefusal::None)
        return check;
    TAddCompanyRequest request;
    request.PrivateFolder = privateFolder;
    request.TemplateArchive = archivePath;
    request.TypedName = name;
    request.CountryCode = countryCode;
    request.EarlierStructure = true;
    request.TakeEntry = [](const QString& entry) {
        return IsRestoreDatabaseEntry(entry) || MatchesRestoreMasks(entry, RestoreEntryMasks);
    };
    const TAddedCompany made = AddCompany(request);
    if (added)
        *added = made;
    return {};
}

TRestoreCheck RestoreCompanyFolder(const QString& archivePath, const QString& companyFolder,
                                   QString* keptFolder)
{
    const QString folder = QDir::cleanPath(QFileInfo(companyFolder).absoluteFilePath());
    FinishInterruptedRestore(folder);
    if (!QFileInfo(folder).isDir())
        throw EInOutError(QStringLiteral("The company folder \"%1\" does not exist").arg(folder));
    const QString staging = RestoreStagingPath(folder);
    const QString kept = KeptFolderName(folder, Now());
    const QString marker = RestoreMarkerPath(folder);
    RestoreStep(1);
    // The marker first: whatever stops the restore from here on, the next open knows what to undo.
    WriteRestoreFile(marker,
                     (QFileInfo(staging).fileName() + u'\n' + QFileInfo(kept).fileName() + u'\n').toUtf8());
    SyncFolder(QFileInfo(folder).absolutePath());
    try {
        const TRestoreCheck check = ExtractCheckedArchive(archivePath, staging);
        if (check.Refusal != TRestoreRefusal::None) {
            RemoveRestoreFolder(staging);
            QFile::remove(marker);
            return check;
        }
        RestoreStep(4);
        CopyRestoreKeptFiles(folder, staging);
        WriteRestoreFile(QDir(staging).filePath(QLatin1String(RestoreStampName)), {});
        // The restored books keep the modes of the company's books, whatever the umask made them.
        SetCompanyFolderModes(staging, IsOwnerOnlyCompanyFolder(folder));
        SyncRestoreFolder(staging);
        RestoreStep(5);
    } catch (...) {
        RemoveRestoreFolder(staging);
        QFile::remove(marker);
        throw;
    }
    if (RestoreUsesExchange() && RenameExchange(staging, folder)) {
        SyncFolder(QFileInfo(folder).absolutePath());
        RestoreStep(6);
        RenameRestoreFolder(staging, kept);
    } else {
        RenameRestoreFolder(folder, kept);
        SyncFolder(QFileInfo(folder).absolutePath());
        RestoreStep(6);
        RenameRestoreFolder(staging, folder);
    }
    SyncFolder(QFileInfo(folder).absolutePath());
    RestoreStep(7);
    QFile::remove(QDir(folder).filePath(QLatin1String(RestoreStampName)));
    RestoreStep(8);
    QFile::remove(marker);
    SyncFolder(QFileInfo(folder).absolutePath());
    RemoveEarlierKeptFolders(folder, kept);
    if (keptFolder)
        *keptFolder = kept;
    return {};
}

QString KeptServerDatabaseName(const QString& database, TDateTime now)
{
    return RestoreServerName(database, QStringLiteral("_before_restore_") +
                                           FormatDateTime(QStringLiteral("yyyymmdd_hhnnss"), now));
}

TRestoreCheck RestoreServerCompany(const QString& archivePath, const TServerLogin& login,
                                   QString* keptDatabase)
{
    QTemporaryDir work;
    if (!work.isValid())
        throw EInOutError(QStringLiteral("Cannot create a temporary folder: %1").arg(work.errorString()));
    const QString staging = work.filePath(QStringLiteral("staging"));
    QString version;
    RestoreStep(1);
    const TRestoreCheck check = ExtractCheckedArchive(archivePath, staging, &version);
    if (check.Refusal != TRestoreRefusal::None)
        return check;

    TServerLogin adminLogin = login;
    adminLogin.Database = QStringLiteral("postgres"); // the server's maintenance database
    adminLogin.PassingThrough = true;
    TDatabase admin;
    admin.OpenServer(adminLogin);
    // Held by this session until it closes: of two restores of the company at once, the second is
    // told so here instead of finding the name gone at its exchange.
    if (!admin
             .ExecuteScalar(
                 QStringLiteral("SELECT pg_try_advisory_lock(hashtext('zolbek restore'), hashtext(?))"),
                 {login.Database})
             .toBool())
        return {TRestoreRefusal::Restoring,
                QStringLiteral("another restore of \"%1\" is running").arg(login.Database)};
    if (!RestoreServerDatabaseExists(admin, login.Database))
        throw EDatabaseError(
            QStringLiteral("The server has no database \"%1\" to restore into").arg(login.Database));
    // The company's own connection, closed just before, may still be listed for a moment.
    if (OtherServerSessions(admin, 2000, {login.Database}) > 0)
        return {TRestoreRefusal::Busy, QStringLiteral("another connection is on \"%1\"").arg(login.Database)};

    RemoveRestoreServerLeftovers(admin, login.Database);
    const QString fresh = RestoreServerFreshName(login.Database);
    TRestoreServerDatabase pending(admin, fresh);
    RestoreStep(4);
    {
        TDatabase from;
        from.Open(QDir(staging).filePath(QLatin1String(ArchiveDatabaseEntry)), false);
        TServerLogin target = login;
        target.Database = fresh;
        TDatabase to;
        to.OpenServer(target);
        TTransaction unit(to);
        CreateStructureAtVersion(to, version);
        CopyCompanyRowsToServer(from, to, StructureAtVersion(version));
        unit.Commit();
    }
    RestoreStep(5);
    QString kept = KeptServerDatabaseName(login.Database, Now());
    for (int n = 2; RestoreServerDatabaseExists(admin, kept); ++n)
        kept = RestoreServerName(KeptServerDatabaseName(login.Database, Now()), QStringLiteral("_%1").arg(n));
    {
        // The server refuses to rename a database that a connection is on, so the exchange happens
        // only when no workstation has either open; a connection made meanwhile finds the old or
        // the new one, whole.
        TTransaction unit(admin);
        TDatabase::CheckWriteForTests();
        admin.Execute(
            QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(QuoteName(login.Database), QuoteName(kept)));
        RestoreStep(6);
        TDatabase::CheckWriteForTests();
        admin.Execute(QStringLiteral("ALTER DATABASE %1 RENAME TO %2")
                          .arg(QuoteName(fresh), QuoteName(login.Database)));
        RestoreStep(7);
        unit.Commit();
    }
    pending.Keep();
    DropEarlierKeptDatabases(admin, login.Database, kept);
    if (keptDatabase)
        *keptDatabase = kept;
    return {};
}

void SetRestoreStepHookForTests(std::function<void(int step)> hook)
{
    RestoreStepHook() = std::move(hook);
}

void UseRenameExchangeForTests(bool use)
{
    RestoreUsesExchange() = use;
}
