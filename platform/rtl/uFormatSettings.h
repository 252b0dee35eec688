#pragma once
// Number and date conventions of the country the program runs for. One process-wide object is
// current (FormatSettings()); the formatting and parsing routines take it as their default.
// Change it on the main thread only, before other threads format with it.

#include <QChar>
#include <QString>
#include <array>

struct TFormatSettings {
    QChar DecimalSeparator;
    QChar ThousandSeparator;
    QChar DateSeparator;
    QString ShortDateFormat;
    QString LongDateFormat;
    QChar TimeSeparator;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QString TimeAMString;
    QString TimePMString;
    // Index 0 is Sunday, as in the Delphi 1-based arrays shifted by one.
    std::array<QString, 7> ShortDayNames;
    std::array<QString, 7> LongDayNames;
    // Index 0 is January.
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
};

// The settings of a country: "EE", "FI", "PL" or "UK" (case does not matter). Any other code
// gives false and leaves result unchanged.
bool CountryFormatSettings(const QString& countryCode, TFormatSettings& result);

// The current settings; Estonian until SetCountryFormatSettings picks another country.
TFormatSettings& FormatSettings();
// Makes the country's settings current; false (and no change) for an unknown code.
bool SetCountryFormatSettings(const QString& countryCode);
