#pragma once
// Ini texts held in memory, for the companion programs' language and settings texts that are read
// once and never written: "[section]" and "key=value" lines (CR LF or LF), names matched without
// regard to case, values trimmed; the first of a repeated key counts.

#include <QMap>
#include <QString>

class TIniText {
public:
    explicit TIniText(const QString& text = {});
    // The default when the key is missing.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // A decimal whole number; anything else gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;

private:
    QMap<QString, QString> FValues; // "section\nkey" in upper case
};

// The texts of a program's language file (e.g. "uploader.ini" beside the program). The file is read
// once; a missing or unreadable file leaves every text at its default.
class TLanguageText {
public:
    TLanguageText() = default;
    explicit TLanguageText(const QString& iniPath);
    // The built-in default when the key is missing or its value is empty.
    QString GetLanguageText(const QString& section, const QString& key, const QString& defaultValue) const;

private:
    TIniText FIni;
};
