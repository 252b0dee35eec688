/*
 * Reads, changes and writes the tab-separated company list, and turns names and entries into
 * folder names and connection settings. UpdateCompanyList is the path for a change: it locks,
 * reads, hands the entries to the caller's function and writes them back if that function returns
 * true. Fields are addressed by column number, and SetCompanyEntryValue cuts a value to its
 * column's width. For a new company, NameToFolderName makes a folder name, IsHoldableFolderName
 * checks that the list can hold it and FreeFolderName finds one not yet taken.
 */
#include "app/uCompanyList.h"

#include "app/uData.h"
#include "app/uServerLogin.h"
#include "platform/rtl/uExceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// Widths by column number, counted in QString characters. The order must match CompanyListFields
// and the pointers in EntryField; a change to one needs the same change in the others, and in the
// column count 7 used below.
constexpr int FieldWidths[] = {64, 20, 128, 20, 20, 20, 16};
// The column of the company's folder, `Andmebaas`.
constexpr int FolderColumn = 2;

// The pointer leads into the entry itself and is valid no longer than the entry. A column outside
// 0 to 6 gives null.
QString* EntryField(TCompanyEntry& entry, int column)
{
    QString* fields[] = {&entry.FirmaNimi,      &entry.Server, &entry.Andmebaas, &entry.Protokoll,
                         &entry.ConnectionType, &entry.Port,   &entry.IP};
    return column >= 0 && column < 7 ? fields[column] : nullptr;
}

bool IsPathDelimiter(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

const char* CodePageOfCountry(const QString& countryCode)
{
    const QString code = countryCode.toUpper();
    if (code == QLatin1String("EE"))
        return "windows-1257";
    if (code == QLatin1String("PL"))
        return "windows-1250";
    return "windows-1252";
}

} // namespace

const QStringList& CompanyListFields()
{
    static const QStringList fields = {
        QStringLiteral("FirmaNimi"), QStringLiteral("Server"),         QStringLiteral("Andmebaas"),
        QStringLiteral("Protokoll"), QStringLiteral("ConnectionType"), QStringLiteral("Port"),
        QStringLiteral("IP")};
    return fields;
}

int CompanyListFieldWidth(int column)
{
    return column >= 0 && column < 7 ? FieldWidths[column] : 0;
}

QString CompanyEntryValue(const TCompanyEntry& entry, int column)
{
    // The cast just lets reading share EntryField; the entry is not changed through it.
    QString* field = EntryField(const_cast<TCompanyEntry&>(entry), column);
    return field ? *field : QString();
}

// An unknown column is ignored. ReadCompanyList relies on this when it passes -1 for a column it
// skips.
void SetCompanyEntryValue(TCompanyEntry& entry, int column, const QString& value)
{
    if (QString* field = EntryField(entry, column))
        *field = value.left(FieldWidths[column]);
}

TCompanyEntry DefaultCompanyEntry()
{
    return {QStringLiteral("DEMO"),     QStringLiteral("localhost"), QStringLiteral("demo"),
            QStringLiteral(" "),        QStringLiteral("localhost"), QString(),
            QStringLiteral("127.0.0.1")};
}

TCompanyEntry NewLocalCompanyEntry(const QString& name, const QString& folderName)
{
    TCompanyEntry entry{name.trimmed(),
                        QStringLiteral("localhost"),
                        folderName,
                        QStringLiteral("Optimistic"),
                        QString(),
                        QStringLiteral("12005"),
                        QStringLiteral("127.0.0.1")};
    // The values above went in uncut. Passing each through the setter applies the widths, so a
    // name of 70 characters is kept as its first 64, just as it would be after reading the list
    // again.
    for (int column = 0; column < 7; ++column)
        SetCompanyEntryValue(entry, column, CompanyEntryValue(entry, column));
    return entry;
}

bool DecodeOutsideLine(const QByteArray& line, const QString& countryCode, QString& text)
{
    // UTF-8 is tried first because text in a Windows code page seldom happens to be valid UTF-8: a
    // lone byte E4, "ä" in windows-1252, fails here and goes to the code page. Stateless makes a
    // sequence cut off at the end of the line an error. When the method returns false, the text
    // may hold a partial result and must not be used.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(line);
    if (!utf8.hasError())
        return true;
    QStringDecoder codePage(CodePageOfCountry(countryCode), QStringDecoder::Flag::Stateless);
    // Qt may be built without support for this code page.
    if (!codePage.isValid())
        return false;
    text = codePage.decode(line);
    if (codePage.hasError())
        return false;
    // Bytes the code page leaves undefined come out as replacement or C1 control characters.
    for (const QChar c : text)
        if (c == QChar::ReplacementCharacter || (c.unicode() >= 0x80 && c.unicode() <= 0x9F))
            return false;
    return true;
}

TCompanyListRead ReadCompanyList(const QString& path, const QString& countryCode, QList<TCompanyEntry>& list)
{
    QFile file(path);
    if (!file.exists())
        return TCompanyListRead::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return TCompanyListRead::Unreadable;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return TCompanyListRead::Unreadable;
    // A byte order mark would otherwise stick to the first column name, which would then match no
    // field.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // The pair goes first; replacing single carriage returns first would turn each "\r\n" into two
    // line ends and add an empty entry after every line.
    bytes.replace("\r\n", "\n").replace('\r', '\n');
    QList<QByteArray> raw = bytes.split('\n');
    while (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast();
    // A file with nothing but line ends counts as missing, so UpdateCompanyList may fill it,
    // whereas an unreadable one is refused.
    if (raw.isEmpty())
        return TCompanyListRead::Missing;
    QStringList lines;
    for (const QByteArray& line : raw) {
        QString text;
        if (!DecodeOutsideLine(line, countryCode, text))
            return TCompanyListRead::Unreadable;
        lines << text;
    }

    // Which field each column of the file fills (-1: skipped).
    QList<int> columns;
    // Columns are matched by name, so their order in the file is free. A header of "Andmebaas",
    // "Note", "Port" gives 2, -1, 5.
    for (const QString& name : lines.first().split(QLatin1Char('\t'))) {
        int found = -1;
        for (int i = 0; i < CompanyListFields().size() && found < 0; ++i)
            if (CompanyListFields()[i].compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                found = i;
        columns << found;
    }
    // Without the folder column the first line is no header (a list that lost it, or another file):
    // its lines would all become entries that open nothing.
    if (!columns.contains(FolderColumn))
        return TCompanyListRead::Unreadable;
    // Cleared only once the whole file is decoded and its header accepted, so any other result
    // leaves the caller's list as it was.
    list.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList values = lines[i].split(QLatin1Char('\t'));
        TCompanyEntry entry;
        // Surplus values are dropped, and a short line leaves its remaining fields as a new entry
        // has them.
        for (qsizetype c = 0; c < values.size() && c < columns.size(); ++c)
            SetCompanyEntryValue(entry, columns[c], values[c]);
        list << entry;
    }
    return TCompanyListRead::Read;
}

void WriteCompanyList(const QString& path, const QList<TCompanyEntry>& list)
{
    // A tab or line end inside a value would shift the columns or split the entry when the list is
    // read back.
    const auto clean = [](QString value) {
        for (QChar& c : value)
            if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                c = QLatin1Char(' ');
        return value;
    };
    QString text = CompanyListFields().join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    for (const TCompanyEntry& entry : list) {
        QStringList values;
        for (int column = 0; column < 7; ++column)
            values << clean(CompanyEntryValue(entry, column));
        text += values.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    }
    // QSaveFile writes beside the target and replaces it at commit, so a failure in any step below
    // leaves the old list in place.
    QSaveFile file(path);
    // Owner-only whatever the umask: the list decides which folders the program opens as companies.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(text.toUtf8()) < 0 || !file.commit())
        throw EInOutError(
            QStringLiteral("Cannot write the company list '%1': %2").arg(path, file.errorString()));
}

void UpdateCompanyList(const QString& path, const QString& countryCode,
                       const std::function<bool(QList<TCompanyEntry>&)>& change)
{
    // The lock is held until the method returns, covering read, change and write; otherwise two
    // programs could read the same list and the later write would drop the other's change. It is a
    // file of its own because the write replaces the list file.
    QLockFile lock(path + QStringLiteral(".lock"));
    // Not stale by age while its holder lives (an unreadable lock file after an hour).
    lock.setStaleLockTime(3600 * 1000);
    if (!lock.tryLock(10000))
        throw EInOutError(QStringLiteral("The company list '%1' is locked by another program").arg(path));
    QList<TCompanyEntry> list;
    // A missing list is accepted and gives the change function an empty one. An unreadable list
    // stops here, since writing would replace entries that could not be read.
    if (ReadCompanyList(path, countryCode, list) == TCompanyListRead::Unreadable)
        throw ECompanyRefused(QLatin1String(CompanyListUnreadableText));
    if (change(list))
        WriteCompanyList(path, list);
}

// Keeps what follows the last delimiter of either kind: "C:\books\demo" becomes "demo". The result
// tells whether a write is needed, as the change function of UpdateCompanyList must.
bool ShortenFolderPaths(QList<TCompanyEntry>& list)
{
    bool changed = false;
    for (TCompanyEntry& entry : list) {
        qsizetype last = -1;
        for (qsizetype i = 0; i < entry.Andmebaas.size(); ++i)
            if (IsPathDelimiter(entry.Andmebaas[i]))
                last = i;
        if (last >= 0) {
            entry.Andmebaas = entry.Andmebaas.mid(last + 1);
            changed = true;
        }
    }
    return changed;
}

QString LastPathComponent(const QString& path)
{
    QString text = path;
    // One closing delimiter is dropped first, so "data/demo/" gives "demo" and not an empty text.
    if (!text.isEmpty() && IsPathDelimiter(text.back()))
        text.chop(1);
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        if (IsPathDelimiter(text[i]))
            return text.mid(i + 1);
    return text;
}

bool IsReservedDeviceName(const QString& name)
{
    // Names Windows reserves for devices. The whole trimmed name is compared without regard to
    // case, so "con" matches and "Contoso" does not.
    static const QStringList devices = {
        QStringLiteral("CON"),  QStringLiteral("PRN"),  QStringLiteral("AUX"),  QStringLiteral("NUL"),
        QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("LPT1"),
        QStringLiteral("LPT2"), QStringLiteral("LPT3")};
    return devices.contains(name.trimmed().toUpper());
}

QString NameToFolderName(const QString& name)
{
    static const QString toUnderscore = QStringLiteral("\\/:*?\"<>|;.,");
    // The two texts run in parallel: a letter found in the first is replaced by the one at the
    // same position in the second. "Õun OÜ: test" becomes "Oun OU_ test". Since dots and both
    // slashes turn into underscores, the result stays a single path component; ".." becomes "__".
    static const QString marked = QStringLiteral(u"üäöõÜÄÕÖ");
    static const QString plain = QStringLiteral("uaooUAOO");
    QString result = name.trimmed();
    for (QChar& c : result) {
        if (toUnderscore.contains(c))
            c = QLatin1Char('_');
        else if (const qsizetype i = marked.indexOf(c); i >= 0)
            c = plain[i];
    }
    if (IsReservedDeviceName(result))
        result = QLatin1Char('_') + result + QLatin1Char('_');
    return result;
}

bool IsHoldableFolderName(const QString& folderName)
{
    // A name wider than the column would be cut in the list and then point to another folder. The
    // byte limit is separate, since common file systems allow 255 bytes: 128 characters of three
    // bytes each fit the column but take 384.
    if (folderName.isEmpty() || folderName.size() > FieldWidths[FolderColumn] ||
        folderName.toUtf8().size() > 255)
        return false;
    for (const QChar c : folderName)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

// Tries the plain name, then " (2)" to " (200)", and gives an empty text when all are taken.
// Nothing is created, so the name is free only at the moment of the check. The suffix adds length:
// 126 characters become 130, over the column's 128.
QString FreeFolderName(const QString& dataFolder, const QString& folderName)
{
    const QDir data(dataFolder);
    if (!QFileInfo::exists(data.filePath(folderName)))
        return folderName;
    for (int number = 2; number <= 200; ++number) {
        const QString candidate = folderName + QStringLiteral(" (%1)").arg(number);
        if (!QFileInfo::exists(data.filePath(candidate)))
            return candidate;
    }
    return {};
}

bool SessionOfEntry(const TCompanyEntry& entry, TSessionSettings& session)
{
    session.RemoteHost = entry.Server.isEmpty() ? QStringLiteral("localhost") : entry.Server;
    session.Remote = session.RemoteHost != QLatin1String("localhost");
    // Without a listed address a server is reached by its name, not at this computer.
    session.RemoteAddress = !entry.IP.isEmpty() ? entry.IP
                            : session.Remote    ? session.RemoteHost
                                                : QStringLiteral("127.0.0.1");
    session.RemotePort = ServerPortOfText(entry.Port);
    session.RemoteDatabase = entry.Andmebaas;
    return session.RemotePort != 0;
}
