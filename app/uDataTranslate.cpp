// Translation of texts and windows through the language table, and where that table lives.

#include "app/uData.h"

#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/db/uTable.h"
#include "platform/os/uFolders.h"
#include "platform/os/uOSError.h"
#include "platform/rtl/uPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

namespace {

constexpr int FormSize = 25;
constexpr int TextSize = 250;

bool SamePlace(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// Copies through a temporary name, so a copy that failed halfway is never taken for the table.
bool CopyWritable(const QString& from, const QString& to)
{
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(from, part))
        return false;
    QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (!QFile::rename(part, to)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

// The private copy's note of the shipped table it was made from: its size and time of change.
QString ShippedStamp(const QString& shipped)
{
    const QFileInfo info(shipped);
    return QStringLiteral("%1 %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

QString StampFile(const QString& copy)
{
    return copy + QStringLiteral(".shipped");
}

// Makes the private copy afresh from the shipped table, keeping the rows the old copy collected or a
// translator added that the shipped table lacks (the shipped rows win), then notes where it came
// from. False when no copy could be made.
bool RenewPrivateTable(const QString& shipped, const QString& copy)
{
    const QString fresh = copy + QStringLiteral(".new");
    if (!CopyWritable(shipped, fresh))
        return false;
    if (QFileInfo(copy).isFile()) {
        try {
            TDatabase db;
            db.Open(fresh, false);
            db.Execute(QStringLiteral("ATTACH DATABASE ? AS kept"), {copy});
            db.Execute(QStringLiteral("INSERT INTO %1 (Form, Original, Translated, Version) "
                                      "SELECT Form, Original, Translated, Version FROM kept.%1 AS k "
                                      "WHERE NOT EXISTS (SELECT 1 FROM %1 AS n "
                                      "WHERE n.Form = k.Form AND n.Original = k.Original) ORDER BY k.ID")
                           .arg(QuoteName(QLatin1String(LanguageTableName))));
            db.Execute(QStringLiteral("DETACH DATABASE kept"));
            db.Close();
        } catch (const Exception&) {
            // An old copy that cannot be read leaves the shipped table alone.
        }
    }
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(copy + QLatin1String(suffix));
    if (!QFile::rename(fresh, copy)) {
        QFile::remove(fresh);
        return false;
    }
    QFile stamp(StampFile(copy));
    if (stamp.open(QIODevice::WriteOnly | QIODevice::Truncate))
        stamp.write(ShippedStamp(shipped).toUtf8());
    return true;
}

QString ReadStamp(const QString& copy)
{
    QFile stamp(StampFile(copy));
    return stamp.open(QIODevice::ReadOnly) ? QString::fromUtf8(stamp.readAll()) : QString();
}

// The table the program uses in place of a shipped one: the private copy below the private folder
// (the local application folder when the private folder is the program folder itself), made or
// renewed whenever the shipped table is new or changed. The program folder is never written, so
// it may be read-only: a data module with no private place (a tool, a test without one) or whose copy
// cannot be made has no table rather than the shipped one opened in place.
QString PrivateLanguageTable(TData& data, const QString& shippedFolder, const QString& name)
{
    const QString shipped = LanguageFilePath(shippedFolder, name);
    QString privateBase = data.PrivateFolder;
    if (privateBase.isEmpty() || SamePlace(privateBase, shippedFolder + QStringLiteral("..")))
        privateBase = data.LocalProgramDataFolder();
    if (privateBase.isEmpty())
        throw EDatabaseError(
            QStringLiteral("The language table '%1' is not opened: there is no private folder for its copy "
                           "(%2 is only read)")
                .arg(name, shipped));
    const QString copyFolder = IncludeTrailingPathDelimiter(privateBase) + QStringLiteral("Languages/");
    const QString copy = LanguageFilePath(copyFolder, name);
    // The private folder's own table (the language folder lies in it), or a copy whose shipped table
    // has gone.
    if (SamePlace(copy, shipped) || !QFileInfo(shipped).isFile())
        return QFileInfo(copy).isFile() ? copy : shipped;
    if (QFileInfo(copy).isFile() && ReadStamp(copy) == ShippedStamp(shipped))
        return copy;
    // The folder is the user's alone, as the private folder is, whatever the umask.
    try {
        MakeOwnerOnlyFolder(copyFolder);
        if (RenewPrivateTable(shipped, copy))
            return copy;
    } catch (const EOSError&) {
        // No folder for the copy: an older copy still serves, else there is no table.
    }
    if (QFileInfo(copy).isFile())
        return copy;
    throw EDatabaseError(QStringLiteral("The language table '%1' is not opened: its copy '%2' cannot be made")
                             .arg(name, copy));
}

// The table of the English texts: the language whose words the program's originals mostly are.
constexpr const char* EnglishLanguageFile = "UK";
constexpr const char* EnglishDatabaseName = "EnglishLanguage";

QString LanguageLookup(TDatabase& db, const QString& text, const QString& formName, bool* found)
{
    const auto rows = db.ExecuteRows(
        QStringLiteral("SELECT Translated FROM %1 WHERE Form = ? AND Original = ? ORDER BY ID LIMIT 1")
            .arg(QuoteName(QLatin1String(LanguageTableName))),
        {formName, text});
    *found = !rows.empty();
    return *found ? rows.front().value(0).toString() : text;
}

} // namespace

const TTableDef& LanguageTableDef()
{
    static const TTableDef def = [] {
        TTableDef d;
        d.Name = QLatin1String(LanguageTableName);
        const auto field = [&d](const char* name, TFieldType type, int size) {
            TFieldDef f;
            f.Name = QLatin1String(name);
            f.DataType = type;
            f.Size = size;
            d.Fields.push_back(f);
        };
        field("ID", ftAutoInc, 0);
        field("Form", ftString, FormSize);
        field("Original", ftString, TextSize);
        field("Translated", ftString, TextSize);
        field("Version", ftString, 10);
        TIndexDef index;
        index.Name = QStringLiteral("Sekundaarne");
        index.Fields = QStringList{QStringLiteral("Form"), QStringLiteral("Original")};
        d.Indexes.push_back(index);
        return d;
    }();
    return def;
}

QString LanguageFilePath(const QString& folder, const QString& languageFile)
{
    // The name comes from "Language.ini": it names a file in the folder and nothing outside it.
    if (languageFile.isEmpty() || languageFile.contains(QLatin1Char('/')) ||
        languageFile.contains(QLatin1Char('\\')) || languageFile.startsWith(QLatin1Char('.')))
        throw EDatabaseError(QStringLiteral("'%1' is not a language table name").arg(languageFile));
    return IncludeTrailingPathDelimiter(folder) + languageFile + QStringLiteral(".db");
}

namespace {

// English only: the program's English originals as they are, and the few it carries in Estonian in
// the English table's words, read from that table (the private copy when one was made) and never
// added to it.
QString EnglishOnlyText(TData& data, const QString& text, const QString& formName)
{
    try {
        auto* english =
            data.findChild<TDatabase*>(QLatin1String(EnglishDatabaseName), Qt::FindDirectChildrenOnly);
        if (!english) {
            const QString shippedFolder =
                data.LanguageFolder.isEmpty()
                    ? IncludeTrailingPathDelimiter(ProgramFolder()) + QStringLiteral("Languages/")
                    : IncludeTrailingPathDelimiter(data.LanguageFolder);
            const QString path =
                PrivateLanguageTable(data, shippedFolder, QLatin1String(EnglishLanguageFile));
            if (!QFileInfo(path).isFile())
                return text;
            english = new TDatabase(&data);
            english->setObjectName(QLatin1String(EnglishDatabaseName));
            english->SetDatabaseName(QLatin1String(EnglishDatabaseName));
            english->Open(path);
        }
        bool found = false;
        return LanguageLookup(*english, text, formName, &found);
    } catch (...) {
        // A missing or damaged English table leaves the text as the program has it.
    }
    return text;
}

} // namespace

QString TData::TranslateText(const QString& text, const QString& formName)
{
    // A text longer than the table's fields could never be found again and would be added anew on
    // every call.
    if (formName.size() > FormSize || text.size() > TextSize)
        return text;
    if (EnglishOnly && formName != QLatin1String(SystemSection))
        return EnglishOnlyText(*this, text, formName);
    try {
        if (!LanguageTableOpen()) {
            if (LanguageFileName.isEmpty())
                return text;
            OpenLanguageTable();
        }
        bool found = false;
        const QString translated = LanguageLookup(*LanguageDatabase, text, formName, &found);
        if (found)
            return translated;
        // The table learns the texts it lacks, so a translator finds every text the program shows.
        LanguageDatabase->Execute(
            QStringLiteral("INSERT INTO %1 (Form, Original, Translated, Version) VALUES (?, ?, ?, ?)")
                .arg(QuoteName(QLatin1String(LanguageTableName))),
            {formName, text, text, QLatin1String(ProgramVersion)});
    } catch (...) {
        // A missing, read-only or locked table leaves the text untranslated.
    }
    return text;
}

bool TData::LanguageTableOpen() const
{
    return LanguageDatabase && LanguageDatabase->Connected();
}

void TData::CloseLanguageTable()
{
    if (tblLanguage)
        tblLanguage->Close();
    if (LanguageDatabase)
        LanguageDatabase->Close();
    // The English table is found again with the next table, whose folder may be another.
    delete findChild<TDatabase*>(QLatin1String(EnglishDatabaseName), Qt::FindDirectChildrenOnly);
    FLanguageTablePath.clear();
}

void TData::OpenLanguageTable()
{
    CloseLanguageTable();
    const QString shippedFolder = LanguageFolder.isEmpty() ? IncludeTrailingPathDelimiter(ProgramFolder()) +
                                                                 QStringLiteral("Languages/")
                                                           : IncludeTrailingPathDelimiter(LanguageFolder);
    const QString shipped = LanguageFilePath(shippedFolder, LanguageFileName);
    const QString path = PrivateLanguageTable(*this, shippedFolder, LanguageFileName);
    if (!QFileInfo(path).isFile())
        throw EDatabaseError(
            QStringLiteral("The language table '%1' is missing (%2)").arg(LanguageFileName, shipped));

    // The table is created before its database, so it goes first when the data module is freed.
    if (!tblLanguage) {
        tblLanguage = new TTable(this);
        tblLanguage->SetName(QStringLiteral("tblLanguage"));
    }
    if (!LanguageDatabase) {
        LanguageDatabase = new TDatabase(this);
        LanguageDatabase->SetDatabaseName(QStringLiteral("Language"));
    }
    LanguageDatabase->Open(path);
    if (!LanguageDatabase->TableExists(QLatin1String(LanguageTableName))) {
        LanguageDatabase->Close();
        throw EDatabaseError(
            QStringLiteral("The language table '%1' is damaged (%2)").arg(LanguageFileName, path));
    }
    tblLanguage->SetDatabase(LanguageDatabase);
    tblLanguage->SetTableName(QLatin1String(LanguageTableName));
    tblLanguage->SetIndexName(QStringLiteral("Sekundaarne"));
    tblLanguage->Open();
    FLanguageTablePath = path;
}
