/*
 * Builds the number and date conventions of four countries and keeps one set as the process-wide
 * current one. Each country function starts from Base, which fills the separators, patterns and
 * clock settings, then adds its name lists through Names. CountryFormatSettings picks the country
 * function by code. SetCountryFormatSettings passes it the object FormatSettings returns, so a
 * switch overwrites that object in place and references already handed out see the new values.
 */
#include "platform/rtl/uFormatSettings.h"

namespace {

// Leaves the four name arrays empty, so a country function must fill them all. In a date pattern
// "/" prints dateSep, while a dot or dash is spelled out, so such a pattern and dateSep have to be
// changed together.
TFormatSettings Base(QChar decimal, QChar thousand, QChar dateSep, const char* shortDate,
                     const char* longDate)
{
    TFormatSettings s;
    s.DecimalSeparator = decimal;
    s.ThousandSeparator = thousand;
    s.DateSeparator = dateSep;
    s.ShortDateFormat = QString::fromUtf8(shortDate);
    s.LongDateFormat = QString::fromUtf8(longDate);
    s.TimeSeparator = QLatin1Char(':');
    // Minutes are nn, since mm means the month unless it follows an hour.
    s.ShortTimeFormat = QStringLiteral("hh:nn");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    s.TimeAMString = QStringLiteral("AM");
    s.TimePMString = QStringLiteral("PM");
    return s;
}

// N is the list's length and must match the field: eleven month names would give an array of 11,
// which cannot be assigned to one of 12, so a forgotten name stops the build.
template <size_t N> std::array<QString, N> Names(const char* const (&utf8)[N])
{
    std::array<QString, N> result;
    for (size_t i = 0; i < N; ++i)
        result[i] = QString::fromUtf8(utf8[i]);
    return result;
}

TFormatSettings Estonian()
{
    TFormatSettings s =
        Base(QLatin1Char(','), QLatin1Char(' '), QLatin1Char('.'), "dd.mm.yyyy", "d. mmmm yyyy");
    s.ShortDayNames = Names({"P", "E", "T", "K", "N", "R", "L"});
    s.LongDayNames =
        Names({"pühapäev", "esmaspäev", "teisipäev", "kolmapäev", "neljapäev", "reede", "laupäev"});
    s.ShortMonthNames = Names(
        {"jaan", "veebr", "märts", "apr", "mai", "juuni", "juuli", "aug", "sept", "okt", "nov", "dets"});
    s.LongMonthNames = Names({"jaanuar", "veebruar", "märts", "aprill", "mai", "juuni", "juuli", "august",
                              "september", "oktoober", "november", "detsember"});
    return s;
}

// The quotes in the long date keep the t of "ta" from being read as the short time code.
TFormatSettings Finnish()
{
    // The long date puts the month in the partitive: "13. joulukuuta 2026".
    TFormatSettings s =
        Base(QLatin1Char(','), QLatin1Char(' '), QLatin1Char('.'), "d.m.yyyy", "d. mmmm'ta 'yyyy");
    s.ShortDayNames = Names({"su", "ma", "ti", "ke", "to", "pe", "la"});
    s.LongDayNames =
        Names({"sunnuntai", "maanantai", "tiistai", "keskiviikko", "torstai", "perjantai", "lauantai"});
    s.ShortMonthNames = Names({"tammi", "helmi", "maalis", "huhti", "touko", "kesä", "heinä", "elo", "syys",
                               "loka", "marras", "joulu"});
    s.LongMonthNames = Names({"tammikuu", "helmikuu", "maaliskuu", "huhtikuu", "toukokuu", "kesäkuu",
                              "heinäkuu", "elokuu", "syyskuu", "lokakuu", "marraskuu", "joulukuu"});
    return s;
}

TFormatSettings Polish()
{
    TFormatSettings s =
        Base(QLatin1Char(','), QLatin1Char(' '), QLatin1Char('-'), "yyyy-mm-dd", "d mmmm yyyy");
    s.ShortDayNames = Names({"niedz.", "pon.", "wt.", "śr.", "czw.", "pt.", "sob."});
    s.LongDayNames = Names({"niedziela", "poniedziałek", "wtorek", "środa", "czwartek", "piątek", "sobota"});
    s.ShortMonthNames =
        Names({"sty", "lut", "mar", "kwi", "maj", "cze", "lip", "sie", "wrz", "paź", "lis", "gru"});
    s.LongMonthNames = Names({"styczeń", "luty", "marzec", "kwiecień", "maj", "czerwiec", "lipiec",
                              "sierpień", "wrzesień", "październik", "listopad", "grudzień"});
    return s;
}

TFormatSettings British()
{
    TFormatSettings s =
        Base(QLatin1Char('.'), QLatin1Char(','), QLatin1Char('/'), "dd/mm/yyyy", "dd mmmm yyyy");
    s.ShortDayNames = Names({"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"});
    s.LongDayNames = Names({"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
    s.ShortMonthNames =
        Names({"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"});
    s.LongMonthNames = Names({"January", "February", "March", "April", "May", "June", "July", "August",
                              "September", "October", "November", "December"});
    return s;
}

} // namespace

// Result is assigned only on a match; SetCountryFormatSettings relies on this to keep the current
// settings when the code is unknown, as "GB" is.
bool CountryFormatSettings(const QString& countryCode, TFormatSettings& result)
{
    const QString code = countryCode.trimmed().toUpper();
    if (code == QLatin1String("EE"))
        result = Estonian();
    else if (code == QLatin1String("FI"))
        result = Finnish();
    else if (code == QLatin1String("PL"))
        result = Polish();
    else if (code == QLatin1String("UK"))
        result = British();
    else
        return false;
    return true;
}

// Built on the first call, so static initialisers elsewhere can already format with it.
TFormatSettings& FormatSettings()
{
    static TFormatSettings current = Estonian();
    return current;
}

bool SetCountryFormatSettings(const QString& countryCode)
{
    return CountryFormatSettings(countryCode, FormatSettings());
}
