#pragma once
// The uploader's texts: Estonian built-ins, each replaceable by the key of section [Lang] in
// "uploader.ini" beside the program (keys without regard to case; an empty value keeps the built-in).

#include "platform/rtl/uIniText.h"

#include <QString>

class TRuvikTexts {
public:
    TRuvikTexts() = default;
    explicit TRuvikTexts(const QString& programFolder);
    // The text of a key of the table; a key outside it gives itself.
    QString Text(const QString& key) const;
    // The built-in text of a key.
    static QString Default(const QString& key);

private:
    TLanguageText FLanguage;
};
