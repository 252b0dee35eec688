/*
 * Turns text into integers, floating point numbers, dates and times under the given format
 * settings. The Try routines do the work and write their result only on success; the throwing
 * forms wrap them through OrConvertError, and the Def forms substitute a default. Dates and times
 * are read by scan functions that share one Scanner, so a date scan can leave its cursor where a
 * time scan goes on. A scan may stop before the end of the text, so its caller must check with
 * Finished that only blanks remain. Left-out and two-digit years depend on the clock behind
 * Date().
 */
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Both values go into a single arg call, so a "%2" inside the user's text is shown as it stands
// and not replaced.
[[noreturn]] void ConvertError(const QString& text, const char* what)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid %2").arg(text, QLatin1String(what)));
}

// The throwing form of a Try routine.
template <typename T, typename TryConvert>
T OrConvertError(const QString& text, const char* what, TryConvert tryConvert)
{
    // T appears in no parameter, so callers must name it, as in OrConvertError<int>. The callback
    // fills result by reference.
    T result{};
    if (!tryConvert(result))
        ConvertError(text, what);
    return result;
}

// ASCII digits only. QChar::isDigit would also accept digits of other scripts, which the casts to
// char in TryStrToFloat could not carry.
bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A cursor over the text being read, with the scanning steps dates and times share.
struct Scanner {
    // A reference, not a copy: the text must outlive the scanner.
    const QString& s;
    qsizetype pos = 0;

    bool AtEnd() const { return pos >= s.size(); }

    void SkipBlanks()
    {
        while (pos < s.size() && s[pos] == QLatin1Char(' '))
            ++pos;
    }

    // Up to four digits, so that no value overflows.
    bool Number(int& value, int& length)
    {
        // Length counts leading zeros, which lets ScanDate tell "26" (two digits, windowed) from
        // "0026" (the year 26). A fifth digit stays unread: "20261" gives 2026 and the leftover
        // "1" makes a later step fail.
        SkipBlanks();
        value = 0;
        length = 0;
        while (pos < s.size() && IsDigit(s[pos]) && length < 4) {
            value = value * 10 + s[pos].digitValue();
            ++pos;
            ++length;
        }
        return length > 0;
    }

    bool Char(QChar c)
    {
        // Blanks before the character stay consumed even when it does not match. That does no
        // harm, because the other scanning steps skip blanks too.
        SkipBlanks();
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }

    bool Word(const QString& word)
    {
        SkipBlanks();
        // An empty word must not match: it would succeed without moving the cursor, and a blank AM
        // text in the settings would then turn every time into a morning one.
        if (!word.isEmpty() && QStringView(s).mid(pos, word.size()).compare(word, Qt::CaseInsensitive) == 0) {
            pos += word.size();
            return true;
        }
        return false;
    }
};

enum class DateOrder { MDY, DMY, YMD };

// The first D, M or Y in the format decides alone: "dd.mm.yyyy" is DMY and "yyyy-mm-dd" is YMD. A
// format with none of these letters counts as MDY.
DateOrder OrderOf(const QString& shortDateFormat)
{
    for (const QChar c : shortDateFormat) {
        switch (c.toUpper().unicode()) {
        case 'D':
            return DateOrder::DMY;
        case 'M':
            return DateOrder::MDY;
        case 'Y':
            return DateOrder::YMD;
        default:
            break;
        }
    }
    return DateOrder::MDY;
}

bool ScanDate(Scanner& sc, TDateTime& result, const TFormatSettings& settings)
{
    const DateOrder order = OrderOf(settings.ShortDateFormat);
    int n1, n2, n3, l1, l2, l3 = 0;
    if (!sc.Number(n1, l1) || !sc.Char(settings.DateSeparator) || !sc.Number(n2, l2))
        return false;
    int year, month, day, yearLength;
    // A second separator promises a third number, so "5.1." fails. Without it the year is left out
    // and the two numbers are day and month.
    if (sc.Char(settings.DateSeparator)) {
        if (!sc.Number(n3, l3))
            return false;
        switch (order) {
        case DateOrder::MDY:
            year = n3, yearLength = l3, month = n1, day = n2;
            break;
        case DateOrder::DMY:
            year = n3, yearLength = l3, month = n2, day = n1;
            break;
        case DateOrder::YMD:
            year = n1, yearLength = l1, month = n2, day = n3;
            break;
        }
        if (yearLength <= 2) {
            // Two-digit years fall in the hundred years that start fifty years ago.
            const int windowStart = YearOf(Date()) - 50;
            // Starts from the century of the window's first year and moves on by one century if
            // that falls before the window. With 2026 as this year the window starts at 1976: 80
            // gives 1980, while 26 gives 1926 and then 2026.
            year += windowStart - windowStart % 100;
            if (year < windowStart)
                year += 100;
        }
    } else {
        year = YearOf(Date());
        // Only day-first formats put the day first here; a YMD format without its year leaves
        // month and day, the same order as MDY.
        if (order == DateOrder::DMY)
            day = n1, month = n2;
        else
            month = n1, day = n2;
    }
    // Ranges are checked here and not while scanning, so 31 April is refused by TryEncodeDate.
    return TryEncodeDate(year, month, day, result);
}

bool ScanTime(Scanner& sc, TDateTime& result, const TFormatSettings& settings)
{
    // Tries the settings' own texts first, then the English ones, and leaves base alone when none
    // matches. Base is the number of hours to add; -1 means no marker was seen.
    auto amPm = [&](int& base) {
        if (sc.Word(settings.TimeAMString) || sc.Word(QStringLiteral("AM")))
            base = 0;
        else if (sc.Word(settings.TimePMString) || sc.Word(QStringLiteral("PM")))
            base = 12;
    };
    int base = -1;
    amPm(base);
    int hour, minute = 0, second = 0, msec = 0, length;
    if (!sc.Number(hour, length))
        return false;
    if (sc.Char(settings.TimeSeparator)) {
        if (!sc.Number(minute, length))
            return false;
        if (sc.Char(settings.TimeSeparator)) {
            if (!sc.Number(second, length))
                return false;
            if (sc.Char(settings.DecimalSeparator) && !sc.Number(msec, length))
                return false;
        }
    }
    // The marker may stand before or after the time, but not both: in "AM 5 PM" the second one
    // stays unread and the caller's Finished check refuses the text.
    if (base < 0)
        amPm(base);
    if (base >= 0) {
        // With a marker the hour must be 1..12. Twelve counts as zero before the base is added: 12
        // AM is 0, 12 PM is 12 and 1 PM is 13.
        if (hour == 0 || hour > 12)
            return false;
        hour = (hour == 12 ? 0 : hour) + base;
    }
    return TryEncodeTime(hour, minute, second, msec, result);
}

bool Finished(Scanner& sc)
{
    // Moves the cursor over trailing blanks as it checks.
    sc.SkipBlanks();
    return sc.AtEnd();
}

// Reads the whole text with one scan; the result is set only on success.
bool ScanWhole(const QString& text, TDateTime& result, const TFormatSettings& settings,
               bool (*scan)(Scanner&, TDateTime&, const TFormatSettings&))
{
    Scanner sc{text};
    TDateTime value = 0;
    if (!scan(sc, value, settings) || !Finished(sc))
        return false;
    result = value;
    return true;
}

} // namespace

bool TryStrToInt(const QString& text, int& result)
{
    qsizetype i = 0;
    // Control characters such as tabs are skipped here as well, unlike in the other conversions,
    // which skip spaces only.
    while (i < text.size() && text[i].unicode() <= ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    int base = 10;
    if (i < text.size() && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    const std::string digits = text.mid(i).toStdString();
    if (digits.empty())
        return false;
    unsigned long long magnitude = 0;
    // The unsigned parse takes no sign of its own, so "--5" fails, and it must use up all the
    // digits, so "12abc" fails too. A number too large for 64 bits comes back as an error.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (error != std::errc() || end != digits.data() + digits.size())
        return false;
    // The negative range reaches one further than the positive one. Hexadecimal text has the same
    // limits, so "$FFFFFFFF" is refused and does not wrap to -1.
    const unsigned long long limit = negative ? 2147483648ULL : 2147483647ULL;
    if (magnitude > limit)
        return false;
    // Negated as a 64-bit value, since 2147483648 does not fit an int before its sign is applied.
    result = negative ? static_cast<int>(-static_cast<long long>(magnitude)) : static_cast<int>(magnitude);
    return true;
}

int StrToInt(const QString& text)
{
    return OrConvertError<int>(text, "integer value", [&](int& r) { return TryStrToInt(text, r); });
}

int StrToIntDef(const QString& text, int defaultValue)
{
    int result = 0;
    return TryStrToInt(text, result) ? result : defaultValue;
}

bool TryStrToFloat(const QString& text, double& result, const TFormatSettings& settings)
{
    // Rebuilt as plain "[-]digits.digitsE[-]digits" text for an exact, locale-free conversion.
    std::string plain;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    // A leading plus is dropped because from_chars does not accept one; in the exponent it does,
    // so there the sign is copied.
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        plain += text[i++] == QLatin1Char('-') ? "-" : "";
    int mantissaDigits = 0;
    while (i < n && IsDigit(text[i])) {
        plain += static_cast<char>(text[i++].unicode());
        ++mantissaDigits;
    }
    if (i < n && text[i] == settings.DecimalSeparator) {
        plain += '.';
        ++i;
        while (i < n && IsDigit(text[i])) {
            plain += static_cast<char>(text[i++].unicode());
            ++mantissaDigits;
        }
    }
    // One digit on either side of the separator is enough: ".5" and "5." pass, a lone separator
    // does not.
    if (mantissaDigits == 0)
        return false;
    if (i < n && (text[i] == QLatin1Char('E') || text[i] == QLatin1Char('e'))) {
        plain += 'e';
        ++i;
        if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
            plain += static_cast<char>(text[i++].unicode());
        int exponentDigits = 0;
        while (i < n && IsDigit(text[i])) {
            plain += static_cast<char>(text[i++].unicode());
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    // Anything unread refuses the text, including a "." when the settings use a comma as decimal
    // separator.
    if (i != n)
        return false;
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // A number outside the range of a double, such as 1E999, is reported as an error and refused.
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return false;
    result = value;
    return true;
}

double StrToFloat(const QString& text, const TFormatSettings& settings)
{
    return OrConvertError<double>(text, "floating point value",
                                  [&](double& r) { return TryStrToFloat(text, r, settings); });
}

double StrToFloatDef(const QString& text, double defaultValue, const TFormatSettings& settings)
{
    double result = 0;
    return TryStrToFloat(text, result, settings) ? result : defaultValue;
}

bool TryStrToDate(const QString& text, TDateTime& result, const TFormatSettings& settings)
{
    return ScanWhole(text, result, settings, ScanDate);
}

TDateTime StrToDate(const QString& text, const TFormatSettings& settings)
{
    return OrConvertError<TDateTime>(text, "date",
                                     [&](TDateTime& r) { return TryStrToDate(text, r, settings); });
}

bool TryStrToTime(const QString& text, TDateTime& result, const TFormatSettings& settings)
{
    return ScanWhole(text, result, settings, ScanTime);
}

TDateTime StrToTime(const QString& text, const TFormatSettings& settings)
{
    return OrConvertError<TDateTime>(text, "time",
                                     [&](TDateTime& r) { return TryStrToTime(text, r, settings); });
}

bool TryStrToDateTime(const QString& text, TDateTime& result, const TFormatSettings& settings)
{
    // One scanner serves both parts, so the time is read from where the date ended. The fallback
    // to a time alone starts again from the beginning of the text.
    Scanner sc{text};
    TDateTime date = 0, time = 0;
    if (!ScanDate(sc, date, settings)) {
        // Not a date: a time alone, on day 0.
        return TryStrToTime(text, result, settings);
    }
    // After a date either nothing follows, which leaves the time at midnight, or the rest must be
    // one complete time.
    if (!Finished(sc) && (!ScanTime(sc, time, settings) || !Finished(sc)))
        return false;
    // Before the epoch the time still counts forward from the start of the day.
    result = date < 0 ? date - time : date + time;
    return true;
}

TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings)
{
    return OrConvertError<TDateTime>(text, "date and time",
                                     [&](TDateTime& r) { return TryStrToDateTime(text, r, settings); });
}
