#pragma once
// Ini files: "[section]" headers and "key=value" lines, sections and keys matched without regard
// to case, names and values trimmed. Comment lines (";") and lines that are neither are kept when
// the file is rewritten. Files are read as UTF-8 (a BOM and CRLF line ends are fine), or as
// Windows-1252 when they are not valid UTF-8, and always written as UTF-8 with LF.
//
// TIniFile reads the file at each call and writes it at once, so programs that share a file see
// each other's changes; every write replaces the whole file atomically (a temporary file renamed
// over it), so a crash never leaves half a file. A failed write raises EInOutError.
// TMemIniFile reads the file once and writes only on UpdateFile.
//
// A line break in a written name or value would split the line and make new keys or sections,
// so line breaks are written as blanks.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QList>
#include <QStringList>
#include <utility>

class TCustomIniFile {
public:
    explicit TCustomIniFile(QString fileName);
    virtual ~TCustomIniFile();
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    const QString& FileName() const { return FFileName; }

    // The default comes back when the key is missing; a key with an empty value gives "".
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue);
    // Decimal or "0x"/"$" hexadecimal; anything else gives the default.
    int ReadInteger(const QString& section, const QString& ident, int defaultValue);
    // An integer, true unless 0; anything else gives the default.
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue);
    // In the current format settings, as WriteFloat writes it; ReadDate in the short date format.
    double ReadFloat(const QString& section, const QString& ident, double defaultValue);
    TDateTime ReadDate(const QString& section, const QString& ident, TDateTime defaultValue);

    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, int value);
    void WriteBool(const QString& section, const QString& ident, bool value); // "1" or "0"
    void WriteFloat(const QString& section, const QString& ident, double value);

    QStringList ReadSection(const QString& section); // the keys, in file order
    QStringList ReadSections();
    QStringList ReadSectionValues(const QString& section); // "key=value" lines
    // True when the section holds at least one key.
    bool SectionExists(const QString& section);
    bool ValueExists(const QString& section, const QString& ident);
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);

    // Writes the lines held now to the file.
    virtual void UpdateFile() = 0;

protected:
    // TIniFile refreshes from disk before each read and writes after each change.
    virtual void Refresh() {}
    virtual void Changed() {}
    void Load();
    void Save();

private:
    struct Range {
        qsizetype header = -1;
        qsizetype end = -1;
    };
    Range FindSection(const QString& section) const;
    qsizetype FindKey(const Range& range, const QString& ident, QString* value = nullptr) const;
    QList<std::pair<QString, QString>> KeyValues(const QString& section);

    QString FFileName;
    QStringList FLines;
};

class TIniFile : public TCustomIniFile {
public:
    using TCustomIniFile::TCustomIniFile;
    // Every change is on disk already.
    void UpdateFile() override {}

protected:
    void Refresh() override { Load(); }
    void Changed() override { Save(); }
};

class TMemIniFile : public TCustomIniFile {
public:
    explicit TMemIniFile(QString fileName);
    void UpdateFile() override { Save(); }
};
