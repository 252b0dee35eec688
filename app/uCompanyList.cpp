#include "app/uCompanyList.h"

#include "platform/rtl/uExceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

constexpr int FieldWidths[] = {64, 20, 128, 20, 20, 20, 16};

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
    QString* field = EntryField(const_cast<TCompanyEntry&>(entry), column);
    return field ? *field : QString();
}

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
    for (int column = 0; column < 7; ++column)
        SetCompanyEntryValue(entry, column, CompanyEntryValue(entry, column));
    return entry;
}

QString DecodeOutsideText(const QByteArray& bytes, const QString& countryCode)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    QStringDecoder codePage(CodePageOfCountry(countryCode));
    if (!codePage.isValid())
        return QString::fromLatin1(bytes);
    return codePage.decode(bytes);
}

bool ReadCompanyList(const QString& path, const QString& countryCode, QList<TCompanyEntry>& list)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = DecodeOutsideText(file.readAll(), countryCode);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return false;

    // Which field each column of the file fills (-1: skipped).
    QList<int> columns;
    for (const QString& name : lines.first().split(QLatin1Char('\t'))) {
        int found = -1;
        for (int i = 0; i < CompanyListFields().size() && found < 0; ++i)
            if (CompanyListFields()[i].compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                found = i;
        columns << found;
    }
    list.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList values = lines[i].split(QLatin1Char('\t'));
        TCompanyEntry entry;
        for (qsizetype c = 0; c < values.size() && c < columns.size(); ++c)
            SetCompanyEntryValue(entry, columns[c], values[c]);
        list << entry;
    }
    return true;
}

void WriteCompanyList(const QString& path, const QList<TCompanyEntry>& list)
{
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw EInOutError(
            QStringLiteral("Cannot write the company list '%1': %2").arg(path, file.errorString()));
}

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
    if (!text.isEmpty() && IsPathDelimiter(text.back()))
        text.chop(1);
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        if (IsPathDelimiter(text[i]))
            return text.mid(i + 1);
    return text;
}

bool IsReservedDeviceName(const QString& name)
{
    static const QStringList devices = {
        QStringLiteral("CON"),  QStringLiteral("PRN"),  QStringLiteral("AUX"),  QStringLiteral("NUL"),
        QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("LPT1"),
        QStringLiteral("LPT2"), QStringLiteral("LPT3")};
    return devices.contains(name.trimmed().toUpper());
}

QString NameToFolderName(const QString& name)
{
    static const QString toUnderscore = QStringLiteral("\\/:*?\"<>|;.,");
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
