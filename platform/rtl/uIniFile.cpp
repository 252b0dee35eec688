/*
 * Holds an ini file as a plain list of text lines and answers each request by scanning them, so
 * comments, blank lines and the order of keys survive a rewrite. FindSection narrows a request to
 * a range of lines and FindKey searches that range. Reads call Refresh before they look at the
 * lines, and edits also end with Changed. The typed readers and writers convert to and from text
 * around ReadString and WriteString. Load and Save move the whole list from and to disk.
 */
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five unused codes map as Windows does.
QString DecodeWindows1252(const QByteArray& bytes)
{
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString s;
    s.reserve(bytes.size());
    for (const char ch : bytes) {
        // Plain char may be signed: byte 0xE4 would then be -28 and give the wrong character.
        const auto b = static_cast<unsigned char>(ch);
        s += (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return s;
}

// The whole text is taken as UTF-8 or, if any sequence is invalid, as Windows-1252. A lone 0xE4
// before "n" is invalid UTF-8, so that file takes the second way. Save writes UTF-8, so such a
// file changes encoding when saved.
QString DecodeText(QByteArray bytes)
{
    // Removed first because the Windows-1252 way would turn the mark into three characters before
    // the first "[", hiding that header.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work when its result is converted to QString, so hasError means
    // something only after this line.
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? DecodeWindows1252(bytes) : text;
}

// A line break inside a name or value would become a separate line at the next Load.
QString OneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

bool IsHeader(const QString& trimmed)
{
    return trimmed.startsWith(QLatin1Char('['));
}

// Without a closing bracket the rest of the line is the name. "[ Main ] x" has its bracket at 7,
// so the 6 characters from 1 are taken and trimmed to "Main".
QString HeaderName(const QString& trimmed)
{
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    return trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

// A key line gives its name and value; comments and other lines give false.
bool SplitKeyLine(const QString& line, QString& name, QString& value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return false;
    // The first "=" splits, so "a = b=c" gives "a" and "b=c". A ";" after the value belongs to the
    // value.
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    name = t.left(eq).trimmed();
    value = t.mid(eq + 1).trimmed();
    return !name.isEmpty();
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TCustomIniFile::TCustomIniFile(QString fileName) : FFileName(std::move(fileName)) {}

TCustomIniFile::~TCustomIniFile() = default;

// A file that cannot be opened leaves an empty list and raises no error.
void TCustomIniFile::Load()
{
    FLines.clear();
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = DecodeText(file.readAll());
    FLines = text.split(QLatin1Char('\n'));
    for (QString& line : FLines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // Text ending in a line feed splits into one extra empty line; kept, it would add a blank line
    // on each Load and Save.
    if (!FLines.isEmpty() && FLines.last().isEmpty())
        FLines.removeLast();
}

// QSaveFile replaces the target only on commit, so a failed write leaves the old contents in
// place.
void TCustomIniFile::Save()
{
    QByteArray bytes;
    for (const QString& line : std::as_const(FLines)) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    QSaveFile file(FFileName);
    // A new settings file is its owner's alone whatever the umask (one holds the servers' logins);
    // an existing one keeps its mode.
    const bool fresh = !QFile::exists(FFileName);
    if (!file.open(QIODevice::WriteOnly) ||
        (fresh && !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) ||
        file.write(bytes) != bytes.size() || !file.commit())
        throw EInOutError(QStringLiteral("Unable to write to %1").arg(FFileName));
}

// The range runs from the header's index up to, not including, the next header of any name. For
// "[A]", "x=1", "[B]" section A gives header 0 and end 2. Only the first section of a name is
// found.
TCustomIniFile::Range TCustomIniFile::FindSection(const QString& section) const
{
    Range r;
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        const QString t = FLines[i].trimmed();
        if (!IsHeader(t))
            continue;
        if (r.header >= 0) {
            r.end = i;
            return r;
        }
        if (SameName(HeaderName(t), section.trimmed()))
            r.header = i;
    }
    if (r.header >= 0)
        r.end = FLines.size();
    return r;
}

// A range without a header gives -1, so callers may pass FindSection's result unchecked. The first
// of duplicate keys wins, and value is untouched when nothing matches. The ident must come
// trimmed, as the stored names are.
qsizetype TCustomIniFile::FindKey(const Range& range, const QString& ident, QString* value) const
{
    QString name, v;
    for (qsizetype i = range.header + 1; range.header >= 0 && i < range.end; ++i) {
        if (SplitKeyLine(FLines[i], name, v) && SameName(name, ident)) {
            if (value)
                *value = v;
            return i;
        }
    }
    return -1;
}

// A key that is present with nothing after "=" gives an empty string, not the default.
QString TCustomIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue)
{
    Refresh();
    QString value;
    return FindKey(FindSection(section), ident.trimmed(), &value) >= 0 ? value : defaultValue;
}

int TCustomIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue)
{
    return StrToIntDef(ReadString(section, ident, QString()), defaultValue);
}

bool TCustomIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue)
{
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

double TCustomIniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue)
{
    return StrToFloatDef(ReadString(section, ident, QString()), defaultValue);
}

TDateTime TCustomIniFile::ReadDate(const QString& section, const QString& ident, TDateTime defaultValue)
{
    TDateTime result = defaultValue;
    // The default is returned explicitly, whatever a failed parse leaves in result.
    return TryStrToDate(ReadString(section, ident, QString()), result) ? result : defaultValue;
}

void TCustomIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    Refresh();
    const QString sectionName = OneLine(section).trimmed();
    const QString name = OneLine(ident).trimmed();
    const QString line = name + QLatin1Char('=') + OneLine(value);
    const Range r = FindSection(sectionName);
    if (r.header < 0) {
        FLines << QLatin1Char('[') + sectionName + QLatin1Char(']') << line;
    } else if (const qsizetype at = FindKey(r, name); at >= 0) {
        // The name keeps its spelling from the file: writing "width" over "Width = 5" gives
        // "Width=7".
        QString oldName, oldValue;
        SplitKeyLine(FLines[at], oldName, oldValue);
        FLines[at] = oldName + QLatin1Char('=') + OneLine(value);
    } else {
        // After the section's last non-blank line, so blank lines between sections stay.
        qsizetype insertAt = r.end;
        // With "[A]", "x=1", "", "[B]" the index goes from 3 to 2, ahead of the blank line. The
        // header check stops it at the line after the header in an empty section.
        while (insertAt - 1 > r.header && FLines[insertAt - 1].trimmed().isEmpty())
            --insertAt;
        FLines.insert(insertAt, line);
    }
    Changed();
}

void TCustomIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TCustomIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// The text uses the current settings' decimal separator: 1.5 is stored as "1,5" under the Estonian
// ones.
void TCustomIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    WriteString(section, ident, FloatToStr(value));
}

// Duplicate keys are all listed, in file order, though ReadString sees just the first.
QList<std::pair<QString, QString>> TCustomIniFile::KeyValues(const QString& section)
{
    Refresh();
    QList<std::pair<QString, QString>> pairs;
    const Range r = FindSection(section);
    QString name, value;
    for (qsizetype i = r.header + 1; r.header >= 0 && i < r.end; ++i)
        if (SplitKeyLine(FLines[i], name, value))
            pairs.append({name, value});
    return pairs;
}

QStringList TCustomIniFile::ReadSection(const QString& section)
{
    QStringList keys;
    for (const auto& [name, value] : KeyValues(section))
        keys << name;
    return keys;
}

QStringList TCustomIniFile::ReadSections()
{
    Refresh();
    QStringList sections;
    for (const QString& line : std::as_const(FLines)) {
        const QString t = line.trimmed();
        if (IsHeader(t) && !sections.contains(HeaderName(t), Qt::CaseInsensitive))
            sections << HeaderName(t);
    }
    return sections;
}

QStringList TCustomIniFile::ReadSectionValues(const QString& section)
{
    QStringList values;
    for (const auto& [name, value] : KeyValues(section))
        values << name + QLatin1Char('=') + value;
    return values;
}

// A header with no key lines under it counts as not existing.
bool TCustomIniFile::SectionExists(const QString& section)
{
    return !ReadSection(section).isEmpty();
}

bool TCustomIniFile::ValueExists(const QString& section, const QString& ident)
{
    Refresh();
    return FindKey(FindSection(section), ident.trimmed()) >= 0;
}

void TCustomIniFile::EraseSection(const QString& section)
{
    Refresh();
    bool erased = false;
    // Every header of that name goes, with all lines up to the next section.
    for (Range r = FindSection(section); r.header >= 0; r = FindSection(section)) {
        FLines.remove(r.header, r.end - r.header);
        erased = true;
    }
    if (erased)
        Changed();
}

// Removes the first match only, so a later duplicate in the section becomes the one that is read.
void TCustomIniFile::DeleteKey(const QString& section, const QString& ident)
{
    Refresh();
    const qsizetype at = FindKey(FindSection(section), ident.trimmed());
    if (at < 0)
        return;
    FLines.removeAt(at);
    Changed();
}

// The base constructor only stores the name, so the lines are read here.
TMemIniFile::TMemIniFile(QString fileName) : TCustomIniFile(std::move(fileName))
{
    Load();
}
