/*
 * Parses ini text once into a map and answers every lookup from that map. The constructor and the
 * readers build their keys with the same helper, so names match whatever their case or outer
 * blanks. The language class fills such a map from a file and adds its own rule for empty values.
 */
#include "platform/rtl/uIniText.h"

#include <QFile>
#include <QStringList>

namespace {

QString IniTextKey(const QString& section, const QString& key)
{
    // Parsed names come from single lines and cannot hold a line feed, so "a" with "bc" stays
    // apart from "ab" with "c".
    return section.trimmed().toUpper() + QLatin1Char('\n') + key.trimmed().toUpper();
}

} // namespace

TIniText::TIniText(const QString& text)
{
    QString section;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // An equals sign at position 0 means an empty key, so "=x" is dropped too.
        if (equals <= 0 || line.startsWith(QLatin1Char(';')))
            continue;
        const QString key = IniTextKey(section, line.left(equals));
        if (!FValues.contains(key)) // the first of a repeated key counts, as an ini reader finds it
            FValues.insert(key, line.mid(equals + 1).trimmed());
    }
}

QString TIniText::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return FValues.value(IniTextKey(section, key), defaultValue);
}

int TIniText::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    bool ok = false;
    const int value = ReadString(section, key, QString()).toInt(&ok);
    return ok ? value : defaultValue;
}

TLanguageText::TLanguageText(const QString& iniPath)
{
    QFile file(iniPath);
    if (file.open(QIODevice::ReadOnly))
        FIni = TIniText(QString::fromUtf8(file.readAll()));
}

QString TLanguageText::GetLanguageText(const QString& section, const QString& key,
                                       const QString& defaultValue) const
{
    const QString value = FIni.ReadString(section, key, QString());
    return value.isEmpty() ? defaultValue : value;
}
