// Translation of texts and windows through the language table, and where that table lives.

#include "app/uData.h"

#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

namespace {

constexpr int FormSize = 25;
constexpr int TextSize = 250;

// A folder or file counts as read-only when this user may not write it, or when it grants writing
// to nobody at all (so an installation made read-only stays untouched even for root).
bool IsWritable(const QString& path)
{
    const QFileInfo info(path);
    constexpr auto anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return info.exists() && info.isWritable() && (info.permissions() & anyWrite);
}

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
            const QString name = QLatin1String(EnglishLanguageFile);
            QString path = LanguageFilePath(shippedFolder, name);
            QString privateBase = data.PrivateFolder;
            if (privateBase.isEmpty() || SamePlace(privateBase, shippedFolder + QStringLiteral("..")))
                privateBase = data.LocalProgramDataFolder();
            if (!privateBase.isEmpty()) {
                // As the table in use: a read-only installation's table is read from a private copy.
                const QString copyFolder =
                    IncludeTrailingPathDelimiter(privateBase) + QStringLiteral("Languages/");
                const QString copy = LanguageFilePath(copyFolder, name);
                if (QFileInfo(copy).isFile() ||
                    (QFileInfo(path).isFile() && !(IsWritable(path) && IsWritable(shippedFolder)) &&
                     QDir().mkpath(copyFolder) && CopyWritable(path, copy)))
                    path = copy;
            }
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

    // An installed program folder may be read-only: the table is then copied once to the private
    // folder and used there, so what it learns is kept.
    // (The private folder may be the program folder itself, the parent of its "Languages".)
    QString privateBase = PrivateFolder;
    if (privateBase.isEmpty() || SamePlace(privateBase, shippedFolder + QStringLiteral("..")))
        privateBase = LocalProgramDataFolder();
    const QString copyFolder = privateBase.isEmpty()
                                   ? QString()
                                   : IncludeTrailingPathDelimiter(privateBase) + QStringLiteral("Languages/");
    const QString copy = copyFolder.isEmpty() ? QString() : LanguageFilePath(copyFolder, LanguageFileName);

    QString path = shipped;
    if (!copy.isEmpty() && !SamePlace(copy, shipped) && QFileInfo(copy).isFile()) {
        path = copy;
    } else if (!QFileInfo(shipped).isFile()) {
        throw EDatabaseError(
            QStringLiteral("The language table '%1' is missing (%2)").arg(LanguageFileName, shipped));
    } else if (!(IsWritable(shipped) && IsWritable(shippedFolder)) && !copy.isEmpty() &&
               QDir().mkpath(copyFolder) && CopyWritable(shipped, copy)) {
        path = copy;
    }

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
