#include "app/uAddCompany.h"

#include "app/uCompanyFolder.h"
#include "app/uCompanySchema.h"
#include "app/uCompanyTemplate.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/uServerLogin.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/os/uFolders.h"
#include "platform/os/uOSError.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uPaths.h"
#include "platform/zip/uZip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

const QString TempPrefix = QStringLiteral(".adding-");
// Inside a company put in place and not yet listed: the add's token, then the name for the list.
const QString UnlistedMark = QStringLiteral(".unlisted");

// Every file step of an add passes the database layer's write switch, so a test can make the n-th
// write of an add fail, whether it goes to a file or to the database.
void BeforeFileWrite()
{
    TDatabase::CheckWriteForTests();
}

QString DataFolderOf(const QString& privateFolder)
{
    return IncludeTrailingPathDelimiter(privateFolder) + QStringLiteral("data/");
}

QString ListPathOf(const QString& privateFolder)
{
    return IncludeTrailingPathDelimiter(privateFolder) + QLatin1String(CompanyListFileName);
}

bool IsToken(const QString& token)
{
    if (token.isEmpty())
        return false;
    for (const QChar c : token)
        if (!c.isDigit() && (c < QLatin1Char('a') || c > QLatin1Char('f')))
            return false;
    return true;
}

// The lock of the add with this token; nullptr while a living program holds it.
std::unique_ptr<QLockFile> TryLockAdd(const QString& dataFolder, const QString& token)
{
    auto lock = std::make_unique<QLockFile>(dataFolder + TempPrefix + token + QStringLiteral(".lock"));
    // A holder that died gives the lock up at once; one that left an unreadable lock file, after an hour.
    lock->setStaleLockTime(3600 * 1000);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

// The add in progress: its lock, its temporary folder and, once renamed, its final place. Undoes
// everything unless Finish() was called; the lock goes last, so no other program sees a half undo.
class TPendingAdd {
public:
    explicit TPendingAdd(const QString& dataFolder)
    {
        for (int attempt = 0; attempt < 10 && !FLock; ++attempt) {
            FToken = QString::number(QRandomGenerator::global()->generate64(), 16);
            if (QFileInfo::exists(dataFolder + TempPrefix + FToken))
                continue;
            BeforeFileWrite();
            FLock = TryLockAdd(dataFolder, FToken);
        }
        if (!FLock)
            throw EInOutError(QStringLiteral("Cannot start a new company in '%1'").arg(dataFolder));
        FTemp = dataFolder + TempPrefix + FToken;
        BeforeFileWrite();
        if (!QDir().mkdir(FTemp))
            throw EInOutError(QStringLiteral("Cannot create the folder '%1'").arg(FTemp));
        FFolder = FTemp;
    }
    ~TPendingAdd()
    {
        if (FDone || FFolder.isEmpty())
            return;
        // A company that cannot be moved back keeps its mark: the next chooser lists it, whole.
        if (FFolder != FTemp && !QDir().rename(FFolder, FTemp))
            return;
        QDir(FTemp).removeRecursively();
    }
    TPendingAdd(const TPendingAdd&) = delete;
    TPendingAdd& operator=(const TPendingAdd&) = delete;

    const QString& Token() const { return FToken; }
    const QString& Folder() const { return FFolder; }
    void PlacedAt(const QString& folder) { FFolder = folder; }
    // The company is listed: the mark goes (one left behind is removed by the next chooser).
    void Finish()
    {
        FDone = true;
        QFile::remove(FFolder + QLatin1Char('/') + UnlistedMark);
    }

private:
    std::unique_ptr<QLockFile> FLock;
    QString FToken;
    QString FTemp;
    QString FFolder;
    bool FDone = false;
};

// The archive must hold a company database and nothing that lands outside the new folder.
void CheckTemplateArchive(const QString& archive)
{
    try {
        TZipReader zip(archive);
        if (zip.IndexOf(QLatin1String(CompanyDatabaseFileName), Qt::CaseSensitive) < 0)
            throw ECompanyRefused(QLatin1String(UnusableTemplateText));
        for (const TZipEntry& entry : zip.Entries())
            if (!TZipReader::IsSafeEntryName(entry.Name))
                throw ECompanyRefused(QLatin1String(UnusableTemplateText));
    } catch (const EInOutError&) {
        throw ECompanyRefused(QLatin1String(UnusableTemplateText));
    }
}

// A company database of this program's structure (or, for a backup, of any structure with its
// settings) that passes the integrity check.
void CheckCompanyDatabase(TDatabase& db, bool earlierStructure = false)
{
    if (earlierStructure) {
        if (!db.IntegrityProblems().isEmpty() || !db.TableExists(QStringLiteral("USERSETTINGS")))
            throw ECompanyRefused(QLatin1String(UnusableTemplateText));
        return;
    }
    bool usable =
        db.IntegrityProblems().isEmpty() &&
        db.ExecuteScalar(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = 'database-version'"))
                .toString() == CompanyStructureVersion;
    for (const auto& table : CompanyTables())
        usable = usable && CheckTable(db, table).empty();
    if (!usable)
        throw ECompanyRefused(QLatin1String(UnusableTemplateText));
}

// Writes the company's name as typed and its unique id, in one transaction (joining a running one).
void WriteCompanyIdentity(TDatabase& db, const TAddCompanyRequest& request)
{
    TTransaction unit(db);
    if (db.Execute(QStringLiteral("UPDATE USERSETTINGS SET VALUE = ? WHERE NAME = 'company-name'"),
                   {request.TypedName}) == 0)
        db.Execute(QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE) VALUES ('company-name', ?)"),
                   {request.TypedName});
    const int ids =
        db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM USERSETTINGS WHERE NAME = 'unique-id'"))
            .toInt();
    if (ids == 1)
        db.Execute(QStringLiteral("UPDATE USERSETTINGS SET VALUE = ? WHERE NAME = 'unique-id'"),
                   {request.UniqueId});
    else if (ids == 0)
        db.Execute(QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE) VALUES ('unique-id', ?)"),
                   {request.UniqueId});
    unit.Commit();
}

// Opens the company database extracted into folder and checks it; an unreadable one is refused.
void OpenTemplateDatabase(TDatabase& db, const QString& folder, bool earlierStructure = false)
{
    try {
        if (!QFileInfo(QDir(folder).filePath(QLatin1String(CompanyDatabaseFileName))).isFile())
            throw ECompanyRefused(QLatin1String(UnusableTemplateText));
        db.OpenCompanyFolder(folder, false);
        CheckCompanyDatabase(db, earlierStructure);
    } catch (const ECompanyRefused&) {
        throw;
    } catch (const Exception&) {
        // Not a database the engine can read.
        throw ECompanyRefused(QLatin1String(UnusableTemplateText));
    }
}

// Checks the extracted database and gives it the company's name and unique id, in one transaction.
void NameCompanyDatabase(const QString& folder, const TAddCompanyRequest& request)
{
    TDatabase db;
    OpenTemplateDatabase(db, folder, request.EarlierStructure);
    WriteCompanyIdentity(db, request);
    db.Close();
}

// Copies every row of the company tables from the template into a company database on a server.
void CopyCompanyRows(TDatabase& from, TDatabase& to)
{
    CopyCompanyRowsToServer(from, to, CompanyTables());
}

// The server's database of a company being added: created on construction, dropped on destruction
// unless kept, so a failure leaves the server as it was.
class TPendingServerDatabase {
public:
    explicit TPendingServerDatabase(const TServerLogin& login) : FName(login.Database)
    {
        TServerLogin admin = login;
        admin.Database = QStringLiteral("postgres"); // the server's maintenance database
        admin.PassingThrough = true;                 // used only to create the company's own
        FAdmin.OpenServer(admin);
        if (Exists())
            throw ECompanyRefused(QLatin1String(ServerDatabaseExistsText));
        // The name is checked as plain and is quoted all the same: it never becomes SQL text of its own.
        try {
            FAdmin.Execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'")
                               .arg(QuoteName(FName)));
        } catch (const EEngineError&) {
            // Another workstation made it first: its company stays, this add is refused.
            if (Exists())
                throw ECompanyRefused(QLatin1String(ServerDatabaseExistsText));
            throw;
        }
        FCreated = true;
    }
    ~TPendingServerDatabase()
    {
        if (!FCreated || FKept)
            return;
        try {
            FAdmin.Execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(QuoteName(FName)));
        } catch (const Exception& e) {
            // The name stays taken; the next add with it is refused, and the log says why.
            LogProblem(e);
        }
    }
    TPendingServerDatabase(const TPendingServerDatabase&) = delete;
    TPendingServerDatabase& operator=(const TPendingServerDatabase&) = delete;
    void Keep() { FKept = true; }

private:
    bool Exists()
    {
        return FAdmin
            .ExecuteScalar(QStringLiteral("SELECT 1 FROM pg_catalog.pg_database WHERE datname = ?"), {FName})
            .isValid();
    }

    TDatabase FAdmin;
    QString FName;
    bool FCreated = false;
    bool FKept = false;
};

void WriteUnlistedMark(const QString& folder, const QString& token, const QString& name)
{
    BeforeFileWrite();
    QSaveFile mark(folder + QLatin1Char('/') + UnlistedMark);
    if (!mark.open(QIODevice::WriteOnly) || mark.write((token + QLatin1Char('\n') + name).toUtf8()) < 0 ||
        !mark.commit())
        throw EInOutError(QStringLiteral("Cannot write '%1'").arg(mark.fileName()));
}

// Puts entry into the list, in place of an entry that names the same folder (one whose folder was
// gone, since the folder was free).
void ListCompany(const QString& listPath, const QString& countryCode, const TCompanyEntry& entry,
                 bool countWrite)
{
    UpdateCompanyList(listPath, countryCode, [&](QList<TCompanyEntry>& list) {
        if (countWrite)
            BeforeFileWrite();
        for (TCompanyEntry& listed : list)
            if (listed.Andmebaas == entry.Andmebaas) {
                if (listed == entry)
                    return false;
                listed = entry;
                return true;
            }
        list << entry;
        return true;
    });
}

// Lists the company of a folder that carries the mark, unless its add is still running.
void FinishUnlistedCompany(const QString& dataFolder, const QString& folderName, const QString& listPath,
                           const QString& countryCode)
{
    QFile mark(dataFolder + folderName + QLatin1Char('/') + UnlistedMark);
    if (!mark.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = mark.readAll().split('\n');
    mark.close();
    const QString token = QString::fromUtf8(lines.value(0)).trimmed();
    std::unique_ptr<QLockFile> lock;
    if (IsToken(token)) {
        lock = TryLockAdd(dataFolder, token);
        if (!lock)
            return;
    }
    ListCompany(listPath, countryCode, NewLocalCompanyEntry(QString::fromUtf8(lines.value(1)), folderName),
                false);
    mark.remove();
}

} // namespace

QList<TOfferedCompanyType> ReadCompanyTypes(const QString& programFolder)
{
    QList<TOfferedCompanyType> types;
    const QString folder = IncludeTrailingPathDelimiter(programFolder);
    const QString path = folder + QStringLiteral("sets.ini");
    if (!QFileInfo::exists(path))
        return types;
    TMemIniFile ini(path);
    for (const QString& section : ini.ReadSections()) {
        const QString name = ini.ReadString(section, QStringLiteral("Name"), {});
        if (!name.isEmpty())
            types.append({name, folder + ini.ReadString(section, QStringLiteral("FileName"), {})});
    }
    return types;
}

void ListExistingCompany(const QString& privateFolder, const QString& countryCode, const QString& typedName,
                         const QString& folderName)
{
    UpdateCompanyList(ListPathOf(privateFolder), countryCode, [&](QList<TCompanyEntry>& list) {
        list << NewLocalCompanyEntry(typedName, folderName);
        return true;
    });
}

TAddedCompany AddCompany(const TAddCompanyRequest& given)
{
    TAddCompanyRequest request = given;
    if (request.UniqueId.isEmpty())
        request.UniqueId = MakeFileStamp();
    if (request.TypedName.trimmed().isEmpty())
        throw ECompanyRefused(QLatin1String(EmptyCompanyNameText));
    const QString dataFolder = DataFolderOf(request.PrivateFolder);
    const QString listPath = ListPathOf(request.PrivateFolder);
    const QString wanted = NameToFolderName(request.TypedName);
    const auto freeFolderName = [&] {
        const QString name = FreeFolderName(dataFolder, wanted);
        if (name.isEmpty() || !IsHoldableFolderName(name))
            throw ECompanyRefused(QLatin1String(NoCompanyFolderText));
        return name;
    };

    // Everything that can refuse is asked before anything is written.
    freeFolderName();
    {
        QList<TCompanyEntry> list;
        if (ReadCompanyList(listPath, request.CountryCode, list) == TCompanyListRead::Unreadable)
            throw ECompanyRefused(QLatin1String(CompanyListUnreadableText));
    }
    CheckTemplateArchive(request.TemplateArchive);
    FinishInterruptedAdds(request.PrivateFolder, request.CountryCode);

    if (!QFileInfo(dataFolder).isDir()) {
        BeforeFileWrite();
        // Owner-only whatever the umask: another user who could write here could swap a company.
        try {
            MakeOwnerOnlyFolder(dataFolder);
        } catch (const EOSError& e) {
            throw EInOutError(
                QStringLiteral("Cannot create the folder '%1': %2").arg(dataFolder, e.Message()));
        }
    }
    TPendingAdd pending(dataFolder);
    // Closed to other users before anything lands in it.
    BeforeFileWrite();
    SetCompanyFolderModes(pending.Folder());
    TZipReader(request.TemplateArchive).ExtractAll(pending.Folder(), [&request](const TZipEntry& entry) {
        if (request.TakeEntry && !request.TakeEntry(entry.Name))
            return false;
        BeforeFileWrite();
        return true;
    });
    // Before the engine opens it: the files it makes beside the database take the database's mode.
    BeforeFileWrite();
    SetCompanyFolderModes(pending.Folder());
    NameCompanyDatabase(pending.Folder(), request);
    // Files the engine made beside the database get the modes as well.
    BeforeFileWrite();
    SetCompanyFolderModes(pending.Folder());
    WriteUnlistedMark(pending.Folder(), pending.Token(), request.TypedName.trimmed());

    // Another program may take the free name first: then the next one.
    QString folderName;
    for (int attempt = 1;; ++attempt) {
        folderName = freeFolderName();
        BeforeFileWrite();
        if (QDir().rename(pending.Folder(), dataFolder + folderName))
            break;
        if (attempt == 3 || !QFileInfo::exists(dataFolder + folderName))
            throw EInOutError(
                QStringLiteral("Cannot move the new company to '%1'").arg(dataFolder + folderName));
    }
    pending.PlacedAt(dataFolder + folderName);

    TAddedCompany added{folderName, dataFolder + folderName,
                        NewLocalCompanyEntry(request.TypedName, folderName)};
    ListCompany(listPath, request.CountryCode, added.Entry, true);
    pending.Finish();
    return added;
}

bool IsPlainServerDatabaseName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    return plain.match(name).hasMatch();
}

TAddedCompany AddServerCompany(const TAddServerCompanyRequest& given)
{
    TAddCompanyRequest request = given.Company;
    if (request.UniqueId.isEmpty())
        request.UniqueId = MakeFileStamp();
    if (request.TypedName.trimmed().isEmpty())
        throw ECompanyRefused(QLatin1String(EmptyCompanyNameText));
    const QString host = given.Place.Server.trimmed();
    // The list tells this computer by "localhost" exactly; "LOCALHOST" is the server on this computer.
    if (host.isEmpty() || host == QLatin1String("localhost"))
        throw ECompanyRefused(QLatin1String(ServerHostNameText));
    const QString database = given.Place.Andmebaas.trimmed();
    if (!IsPlainServerDatabaseName(database))
        throw ECompanyRefused(QLatin1String(ServerDatabaseNameText));
    const QString listPath = ListPathOf(request.PrivateFolder);
    {
        QList<TCompanyEntry> list;
        if (ReadCompanyList(listPath, request.CountryCode, list) == TCompanyListRead::Unreadable)
            throw ECompanyRefused(QLatin1String(CompanyListUnreadableText));
    }
    CheckTemplateArchive(request.TemplateArchive);
    TCompanyEntry entry = given.Place;
    entry.Andmebaas = database;
    const TServerLogin login = ServerLoginOfEntry(entry, request.PrivateFolder);

    // The template is read where nobody else looks and goes when the add ends.
    QTemporaryDir work;
    if (!work.isValid())
        throw EInOutError(QStringLiteral("Cannot create a temporary folder: %1").arg(work.errorString()));
    TZipReader(request.TemplateArchive).ExtractAll(work.path(), [](const TZipEntry&) { return true; });
    TDatabase from;
    OpenTemplateDatabase(from, work.path());

    TPendingServerDatabase pending(login);
    {
        TDatabase to;
        to.OpenServer(login);
        TTransaction unit(to);
        CreateCompanyTables(to);
        CopyCompanyRows(from, to);
        WriteCompanyIdentity(to, request);
        CheckCompanyDatabase(to);
        unit.Commit();
    }
    from.Close();

    entry.FirmaNimi = request.TypedName.trimmed();
    if (entry.Protokoll.isEmpty())
        entry.Protokoll = QStringLiteral("Optimistic");
    for (int column = 0; column < int(CompanyListFields().size()); ++column)
        SetCompanyEntryValue(entry, column, CompanyEntryValue(entry, column));
    ListCompany(listPath, request.CountryCode, entry, true);
    pending.Keep();
    return {database, {}, entry};
}

void FinishInterruptedAdds(const QString& privateFolder, const QString& countryCode)
{
    const QString dataFolder = DataFolderOf(privateFolder);
    const QDir data(dataFolder);
    if (!data.exists())
        return;
    // Temporary folders and lock files of adds that died.
    for (QString name : data.entryList({TempPrefix + QLatin1Char('*')},
                                       QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QString token = name.mid(TempPrefix.size());
        if (token.endsWith(QLatin1String(".lock")))
            token.chop(5);
        if (!IsToken(token))
            continue;
        if (const auto lock = TryLockAdd(dataFolder, token))
            QDir(dataFolder + TempPrefix + token).removeRecursively();
    }
    // Companies put in place but not listed.
    for (const QString& name : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!QFileInfo::exists(dataFolder + name + QLatin1Char('/') + UnlistedMark))
            continue;
        try {
            FinishUnlistedCompany(dataFolder, name, ListPathOf(privateFolder), countryCode);
        } catch (const Exception&) {
            // Finished by a later chooser.
        }
    }
}

void CopyCompanyRowsToServer(TDatabase& from, TDatabase& to, const std::vector<TTableDef>& tables)
{
    for (const auto& table : tables) {
        CopyCompanyTableRows(from, to, table);
        // The numbering goes on where the file's would: past the rows it holds and past
        // the ids it has used, so that a placeholder id inserted and deleted (1, "none") is never
        // given to a new row.
        const qint64 used =
            from.ExecuteScalar(
                    QStringLiteral("SELECT COALESCE(MAX(seq), 0) FROM sqlite_sequence WHERE upper(name) = ?"),
                    {table.Name.toUpper()})
                .toLongLong();
        for (const auto& f : table.Fields)
            if (f.DataType == ftAutoInc)
                to.ExecuteScalar(
                    QStringLiteral(
                        "SELECT setval(pg_get_serial_sequence(?, ?), GREATEST(COALESCE(MAX(%1), 0), "
                        "?) + 1, false) FROM %2")
                        .arg(QuoteName(f.Name), QuoteName(table.Name)),
                    {table.Name.toLower(), f.Name.toLower(), used});
    }
}

void CopyCompanyTableRows(TDatabase& from, TDatabase& to, const TTableDef& table)
{
    constexpr int RowsPerStatement = 200; // each statement is a round trip to a server
    QStringList quoted;
    for (const auto& f : table.Fields)
        quoted << QuoteName(f.Name);
    const QString columns = quoted.join(u", ");
    const QString rowMarks =
        u'(' + QStringList(qsizetype(table.Fields.size()), QStringLiteral("?")).join(u", ") + u')';
    const auto rows =
        from.ExecuteRows(QStringLiteral("SELECT %1 FROM %2").arg(columns, QuoteName(table.Name)));
    for (size_t first = 0; first < rows.size(); first += RowsPerStatement) {
        const size_t last = std::min(rows.size(), first + RowsPerStatement);
        QStringList marks;
        QVariantList values;
        for (size_t i = first; i < last; ++i) {
            marks << rowMarks;
            values << rows[i];
        }
        to.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                       .arg(QuoteName(table.Name), columns, marks.join(u", ")),
                   values);
    }
}
