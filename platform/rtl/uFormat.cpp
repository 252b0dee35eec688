/*
 * Prints numbers, dates and times as text, either in set formats or from a pattern, using the
 * separators and names in the settings. Numbers first become a Decimal, a string of significant
 * digits with a decimal point position, and are rounded there, so the printed digits follow
 * decimal rules and not binary ones. FormatFloat then picks a pattern section, measures it with
 * Analyze, prepares rounded digits and lets Render lay them over the pattern. Dates are split into
 * DateParts once, and AppendFormat walks the pattern, calling itself for tokens that stand for a
 * whole format from the settings.
 */
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uExceptions.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A non-negative decimal: value = 0.d1d2d3... x 10^point. Zero has no digits.
struct Decimal {
    // ASCII digits without zeros at the end: 1234.5 is "12345" with point 4, 1200 is "12" with
    // point 4, and 0.05 is "5" with point -1.
    std::string digits;
    int point = 0;

    bool IsZero() const { return digits.empty(); }

    void StripTrailingZeros()
    {
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        // Zero must have a single form, no digits and point 0, because IsZero looks only at the
        // digits.
        if (digits.empty())
            point = 0;
    }

    // Keeps the first `keep` digits, rounding half away from zero on the decimal text.
    void RoundAt(int keep)
    {
        if (keep >= static_cast<int>(digits.size()))
            return;
        // The cut lies left of even the first digit's neighbour, so nothing can round up: 0.004 to
        // one decimal has keep -1 and becomes zero.
        if (keep < 0) {
            digits.clear();
            point = 0;
            return;
        }
        // With keep 0 the first digit still decides: 0.7 to no decimals becomes 1, while 0.4
        // becomes zero.
        const bool up = digits[static_cast<size_t>(keep)] >= '5';
        digits.resize(static_cast<size_t>(keep));
        if (up) {
            // Nines at the end turn into zeros, which this form does not store, so they are just
            // removed and the carry goes to the digit before them.
            while (!digits.empty() && digits.back() == '9')
                digits.pop_back();
            if (digits.empty()) {
                // All kept digits were nines (or none were kept): the carry adds a digit in front.
                digits.assign(1, '1');
                // The value reached the next power of ten: 9.96 to one decimal keeps "99", which
                // becomes "1" with point 2, that is 10.
                ++point;
            } else {
                digits.back() = static_cast<char>(digits.back() + 1);
            }
        }
        StripTrailingZeros();
    }

    // The index-th significant digit; positions beyond the stored digits (or before them) are 0.
    char DigitAt(int index) const
    {
        return index >= 0 && index < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(index)]
                                                                     : '0';
    }

    std::string IntegerDigits() const
    {
        // Empty for values below 1; callers that want a "0" there add it themselves. Zeros
        // stripped from the end come back through DigitAt, so 1200 gives "1200".
        std::string s;
        for (int i = 0; i < point; ++i)
            s += DigitAt(i);
        return s;
    }

    std::string FractionDigits(int count) const
    {
        // For small values point + i starts below zero and DigitAt supplies the leading zeros:
        // 0.05 to two places gives "05".
        std::string s;
        for (int i = 0; i < count; ++i)
            s += DigitAt(point + i);
        return s;
    }
};

// The magnitude of a finite value with `precision` significant digits: its 15 significant
// digits (correctly rounded from the binary value), rounded on as decimal text when fewer are
// wanted, so 1234.5 to four digits is 1235 as the runtime prints it.
Decimal ToDecimal(double value, int precision)
{
    // The value must be finite, since "inf" or "nan" has no digits to collect; the public routines
    // filter those out before they get here.
    precision = std::clamp(precision, 1, 18);
    char buf[64];
    // At least 15 digits are printed even when fewer are wanted, so the final rounding works on
    // decimal text. Asking for four digits directly would round the binary value instead.
    std::snprintf(buf, sizeof buf, "%.*e", std::max(precision, 15) - 1, std::fabs(value));
    Decimal d;
    // Only digits are collected, so whatever decimal point the C locale makes snprintf write is
    // skipped.
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            d.digits += *p;
    // The "e" form has one digit before its point and Decimal has none, hence the + 1: 1234.5
    // prints with e+03 and gets point 4.
    d.point = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
    d.StripTrailingZeros();
    d.RoundAt(precision);
    return d;
}

QString Latin1(const std::string& s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

QString ExponentText(int exponent, bool alwaysSign, int minDigits)
{
    QString s = exponent < 0 ? QStringLiteral("-") : (alwaysSign ? QStringLiteral("+") : QString());
    // minDigits only pads: exponent 5 with two digits gives "05", and 123 stays "123".
    return s + QString::number(std::abs(exponent)).rightJustified(minDigits, QLatin1Char('0'));
}

QString SpecialText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString GeneralText(double value, int precision, int expDigits, const TFormatSettings& settings)
{
    if (!std::isfinite(value))
        return SpecialText(value);
    const Decimal d = ToDecimal(value, precision);
    // Negative zero ends here as well, so it prints without a sign.
    if (d.IsZero())
        return QStringLiteral("0");
    QString s = value < 0 ? QStringLiteral("-") : QString();
    // Plain notation holds while the integer digits fit the precision and the value is not too
    // small. With 15 digits, 0.0001 (point -3) stays plain, while 0.00001 becomes "1E-5" and 1e15
    // becomes "1E15".
    if (d.point > std::clamp(precision, 1, 18) || d.point < -3) {
        s += QLatin1Char(d.digits[0]);
        if (d.digits.size() > 1)
            s += settings.DecimalSeparator + Latin1(d.digits.substr(1));
        return s + QLatin1Char('E') + ExponentText(d.point - 1, false, expDigits);
    }
    const std::string whole = d.IntegerDigits();
    s += whole.empty() ? QStringLiteral("0") : Latin1(whole);
    // For 1234.5 this is 5 - 4 = 1 decimal; for 0.05 it is 1 + 1 = 2, counting the zero after the
    // separator. Whole numbers give zero or less.
    const int decimals = static_cast<int>(d.digits.size()) - d.point;
    if (decimals > 0)
        s += settings.DecimalSeparator + Latin1(d.FractionDigits(decimals));
    return s;
}

QString Grouped(const std::string& whole, QChar separator)
{
    QString s;
    const int n = static_cast<int>(whole.size());
    for (int i = 0; i < n; ++i) {
        s += QLatin1Char(whole[static_cast<size_t>(i)]);
        // Groups are counted from the right, so a separator follows a digit when a multiple of
        // three digits is still to come: 1234567 breaks after "1" and after "4".
        const int left = n - i - 1;
        if (left > 0 && left % 3 == 0)
            s += separator;
    }
    return s;
}

// ---- FormatFloat ----

QStringList SplitSections(const QString& pattern)
{
    // A semicolon inside quotes does not split. The quotes stay in the section text because
    // Analyze and Render parse them again. The list has at least one entry, even for a pattern
    // without semicolons.
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

bool IsExponentAt(const QString& s, qsizetype i)
{
    // An E counts as an exponent only when a sign follows; otherwise it is ordinary text. The
    // index i must lie inside the string.
    return (s[i] == QLatin1Char('E') || s[i] == QLatin1Char('e')) && i + 1 < s.size() &&
           (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'));
}

// What a section asks for. "#,##0.0#" has four integer places, at least one integer digit, at most
// two decimals, at least one decimal, and grouping.
struct SectionLayout {
    int intPlaces = 0;
    int minInt = 0;
    int maxDec = 0;
    int minDec = 0;
    bool thousands = false;
    bool scientific = false;
};

SectionLayout Analyze(const QString& section)
{
    SectionLayout l;
    int firstIntZero = -1;
    bool inDecimals = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text holds no places. An unclosed quote runs to the end of the section;
            // Render steps over quotes in the same way, and the two must agree or the places would
            // not line up.
            const qsizetype end = section.indexOf(c, i + 1);
            i = end < 0 ? section.size() : end;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (inDecimals) {
                ++l.maxDec;
                // The last 0 among the decimals sets the minimum, so "0.#0" demands both decimals.
                if (c == QLatin1Char('0'))
                    l.minDec = l.maxDec;
            } else {
                if (c == QLatin1Char('0') && firstIntZero < 0)
                    firstIntZero = l.intPlaces;
                ++l.intPlaces;
            }
        } else if (c == QLatin1Char('.')) {
            inDecimals = true;
        } else if (c == QLatin1Char(',')) {
            l.thousands = true;
        } else if (IsExponentAt(section, i)) {
            l.scientific = true;
            // The zeros after the exponent sign are its width, not digit places, so counting stops
            // here.
            break;
        }
    }
    // From the first 0 on, each integer place must be filled, including later # places: "#0##"
    // demands three digits.
    l.minInt = firstIntZero < 0 ? 0 : l.intPlaces - firstIntZero;
    return l;
}

// The digits a section prints, already rounded: the integer digits right-aligned on the integer
// places, the fraction digits left-aligned on the decimal places.
struct Digits {
    std::string whole;
    std::string fraction;
    int exponent = 0;
    // Tells whether the value is zero after rounding, which FormatFloat uses to choose the zero
    // section.
    bool zero = true;
};

Digits FixedDigits(double magnitude, const SectionLayout& l)
{
    Decimal d = ToDecimal(magnitude, 15);
    // Keeps the integer digits plus maxDec more. 1234.567 under "#,##0.00" has point 4, keeps six
    // digits and becomes "1234" and "57".
    d.RoundAt(d.point + l.maxDec);
    Digits r;
    r.zero = d.IsZero();
    r.whole = d.IntegerDigits();
    if (static_cast<int>(r.whole.size()) < l.minInt)
        r.whole.insert(0, static_cast<size_t>(l.minInt) - r.whole.size(), '0');
    r.fraction = d.FractionDigits(l.maxDec);
    // Optional decimals at the end are dropped while they are zero, down to the places that a 0
    // demands.
    while (static_cast<int>(r.fraction.size()) > l.minDec && r.fraction.back() == '0')
        r.fraction.pop_back();
    return r;
}

Digits ScientificDigits(double magnitude, const SectionLayout& l)
{
    const int intCount = std::max(l.intPlaces, 1);
    Decimal d = ToDecimal(magnitude, 15);
    d.RoundAt(intCount + l.maxDec);
    Digits r;
    r.zero = d.IsZero();
    // Taken after rounding, since a carry moves the point. Under "0.00E+00", 12345 keeps "123" and
    // gets 5 - 1 = 4, while 9.999 becomes 1.00 with exponent 1.
    r.exponent = r.zero ? 0 : d.point - intCount;
    for (int i = 0; i < intCount; ++i)
        r.whole += d.DigitAt(i);
    r.fraction.clear();
    for (int i = 0; i < l.maxDec; ++i)
        r.fraction += d.DigitAt(intCount + i);
    while (static_cast<int>(r.fraction.size()) > l.minDec && r.fraction.back() == '0')
        r.fraction.pop_back();
    return r;
}

QString Render(const QString& section, const SectionLayout& l, const Digits& digits,
               const TFormatSettings& settings)
{
    QString out;
    const std::string& whole = digits.whole;
    const int n = static_cast<int>(whole.size());
    const int k = l.intPlaces;
    int place = 0;
    int printed = 0;
    bool inDecimals = false;
    int decimalIndex = 0;
    // Scientific output has no thousand separators, even if the section contains a comma.
    const bool grouping = l.thousands && !l.scientific;

    auto putIntDigit = [&](int index) {
        out += QLatin1Char(whole[static_cast<size_t>(index)]);
        ++printed;
        // Counts the digits still to print, so separators land correctly however many digits the
        // first place takes.
        const int left = n - printed;
        if (grouping && left > 0 && left % 3 == 0)
            out += settings.ThousandSeparator;
    };
    auto putAllIntDigits = [&] {
        for (int i = 0; i < n; ++i)
            putIntDigit(i);
    };

    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = section.indexOf(c, i + 1);
            out += section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1);
            i = end < 0 ? section.size() : end;
        } else if (!inDecimals && (c == QLatin1Char('0') || c == QLatin1Char('#'))) {
            // The first place also takes the digits for which the pattern has no place.
            if (place == 0)
                for (int d = 0; d < n - k; ++d)
                    putIntDigit(d);
            // Digits are aligned on the right. With fewer digits than places the index starts
            // negative and those places print nothing. With more, the surplus has already gone
            // out: 1234567 under "0-00" prints "1234" and "5" at the first place, giving
            // "12345-67".
            const int index = place - (k - n);
            if (index >= 0)
                putIntDigit(index);
            ++place;
        } else if (c == QLatin1Char('.')) {
            if (inDecimals)
                continue;
            // A pattern such as ".00" has no integer place, so the integer digits are printed
            // before the separator: 12.5 gives "12.50".
            if (k == 0)
                putAllIntDigits();
            // No decimals left means no separator either, so 5 under "0.##" prints as "5".
            if (!digits.fraction.empty())
                out += settings.DecimalSeparator;
            inDecimals = true;
        } else if (inDecimals && (c == QLatin1Char('0') || c == QLatin1Char('#'))) {
            // Places whose zeros were trimmed print nothing.
            if (decimalIndex < static_cast<int>(digits.fraction.size()))
                out += QLatin1Char(digits.fraction[static_cast<size_t>(decimalIndex)]);
            ++decimalIndex;
        } else if (c == QLatin1Char(',')) {
            // The comma only switches grouping on, wherever it stands; putIntDigit writes the
            // actual separators.
            continue;
        } else if (l.scientific && IsExponentAt(section, i)) {
            if (!inDecimals && k == 0)
                putAllIntDigits();
            qsizetype j = i + 2;
            int expDigits = 0;
            while (j < section.size() && section[j] == QLatin1Char('0')) {
                ++expDigits;
                ++j;
            }
            // The letter keeps the case used in the pattern. "E+" shows the sign of positive
            // exponents too, "E-" only a minus, and the zeros counted above set the least width.
            out += c + ExponentText(digits.exponent, section[i + 1] == QLatin1Char('+'), expDigits);
            // What follows the exponent is literal text.
            for (; j < section.size(); ++j)
                out += section[j];
            break;
        } else if (!inDecimals && place > 0 && place < k && printed == 0) {
            // Grouping text before the first printed digit is dropped.
            continue;
        } else {
            out += c;
        }
    }
    return out;
}

QString FormatSection(const QString& section, double magnitude, const TFormatSettings& settings, bool& zero)
{
    const SectionLayout l = Analyze(section);
    const Digits digits = l.scientific ? ScientificDigits(magnitude, l) : FixedDigits(magnitude, l);
    zero = digits.zero;
    return Render(section, l, digits, settings);
}

} // namespace

QString FloatToStr(double value, const TFormatSettings& settings)
{
    // Fifteen digits hide binary noise: 0.1 + 0.2 prints as 0.3.
    return GeneralText(value, 15, 0, settings);
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings)
{
    if (!std::isfinite(value))
        return SpecialText(value);
    // The meaning of digits depends on the format: the least exponent width for ffGeneral and
    // ffExponent, the number of decimals for the others.
    precision = std::clamp(precision, 1, 18);
    digits = std::max(digits, 0);
    if (format == ffGeneral)
        return GeneralText(value, precision, digits, settings);
    Decimal d = ToDecimal(value, precision);
    // A value with more integer digits than the precision covers falls back to exponent form in
    // the fixed formats too, as its last integer digits would be unknown.
    if (format == ffExponent || d.point > precision) {
        // The mantissa shows all `precision` digits, the exponent always has a sign.
        const int expDigits = format == ffExponent ? digits : 0;
        QString s = value < 0 && !d.IsZero() ? QStringLiteral("-") : QString();
        const int exponent = d.IsZero() ? 0 : d.point - 1;
        s += QLatin1Char(d.DigitAt(0));
        if (precision > 1) {
            std::string rest;
            for (int i = 1; i < precision; ++i)
                rest += d.DigitAt(i);
            s += settings.DecimalSeparator + Latin1(rest);
        }
        return s + QLatin1Char('E') + ExponentText(exponent, true, expDigits);
    }
    d.RoundAt(d.point + digits);
    // The sign is decided after rounding, so -0.004 with two decimals prints "0.00" without a
    // minus.
    QString s = value < 0 && !d.IsZero() ? QStringLiteral("-") : QString();
    std::string whole = d.IntegerDigits();
    if (whole.empty())
        whole.assign(1, '0');
    s += format == ffNumber ? Grouped(whole, settings.ThousandSeparator) : Latin1(whole);
    if (digits > 0)
        s += settings.DecimalSeparator + Latin1(d.FractionDigits(digits));
    return s;
}

QString FormatFloat(const QString& pattern, double value, const TFormatSettings& settings)
{
    if (pattern.isEmpty() || !std::isfinite(value))
        return FloatToStr(value, settings);
    const QStringList sections = SplitSections(pattern);
    // An empty section counts as absent, so "0.00;;" treats negative and zero values with the
    // first section.
    auto has = [&](int i) { return sections.size() > i && !sections[i].isEmpty(); };
    const double magnitude = std::fabs(value);
    const bool negative = value < 0;
    bool zero = true;
    // The negative section receives the magnitude and must bring its own sign: -1.5 under
    // "0.00;(0.00)" gives "(1.50)". Without such a section the first one is used and a minus is
    // put in front.
    if (negative && has(1)) {
        const QString s = FormatSection(sections[1], magnitude, settings, zero);
        if (!zero)
            return s;
    } else if (value != 0) {
        const QString s = FormatSection(sections[0], magnitude, settings, zero);
        if (!zero)
            return negative ? QLatin1Char('-') + s : s;
    }
    // Reached by zero and by values that a section rounded to zero. They print as a true zero, so
    // -0.001 under "0.00" gives "0.00" and a third section such as 'none' applies to them too.
    return FormatSection(has(2) ? sections[2] : sections[0], 0, settings, zero);
}

QString IntToStr(int64_t value)
{
    return QString::number(value);
}

// ---- FormatDateTime ----

namespace {

struct DateParts {
    int year, month, day, hour, minute, second, msec, weekDay;
};

QString Number(int value, int digits)
{
    // The sign stays outside the padding: -17 in four digits is "-0017".
    QString s = QString::number(std::abs(value)).rightJustified(digits, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + s : s;
}

bool StartsWithNoCase(const QString& s, qsizetype at, const char* word)
{
    const QLatin1String w(word);
    // The length test comes first, so a word cut off by the end of the pattern does not match.
    return s.size() - at >= w.size() && QStringView(s).mid(at, w.size()).compare(w, Qt::CaseInsensitive) == 0;
}

// An hour shows on the 12-hour clock when an am/pm marker follows before the next hour.
bool TwelveHourClock(const QString& pattern, qsizetype from)
{
    bool quoted = false;
    for (qsizetype i = from; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && (c == QLatin1Char('a') || c == QLatin1Char('A'))) {
            // The first unquoted "a" settles the question, whether or not it starts a marker.
            return StartsWithNoCase(pattern, i, "am/pm") || StartsWithNoCase(pattern, i, "a/p") ||
                   StartsWithNoCase(pattern, i, "ampm");
        } else if (!quoted && (c == QLatin1Char('h') || c == QLatin1Char('H'))) {
            // A later hour token is judged by the marker after it, so the search for this one ends
            // here.
            return false;
        }
    }
    return false;
}

void AppendFormat(QString& out, const QString& pattern, const DateParts& p, const TFormatSettings& s,
                  int depth)
{
    // The latest letter token, upper-cased. Separators, quotes and digits leave it unchanged,
    // which lets an M after "hh:" still see the H.
    QChar last;
    qsizetype i = 0;
    auto runLength = [&](QChar token) {
        qsizetype n = 0;
        while (i + n < pattern.size() && pattern[i + n].toUpper() == token)
            ++n;
        return static_cast<int>(n);
    };
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        QChar token = c.toUpper();
        if (token.unicode() >= 'A' && token.unicode() <= 'Z') {
            // An M right after an hour means minutes: in "hh:mm dd/mm" the first pair is minutes,
            // and the second follows a D and is the month.
            if (token == QLatin1Char('M') && last == QLatin1Char('H'))
                token = QLatin1Char('N');
            last = token;
        }
        // The number of pattern characters the token uses up. It must be at least 1, or the loop
        // would not move on.
        int count = 1;
        switch (token.unicode()) {
        case 'Y':
            count = runLength(QLatin1Char('Y'));
            // Up to two letters give the last two digits of the year, brought into 0..99 for
            // negative years; longer runs give at least four digits.
            out += count <= 2 ? Number(((p.year % 100) + 100) % 100, 2) : Number(p.year, 4);
            break;
        case 'M':
            count = runLength(QLatin1Char('M'));
            if (count <= 2)
                out += Number(p.month, count);
            else
                out += (count == 3 ? s.ShortMonthNames : s.LongMonthNames)[static_cast<size_t>(p.month - 1)];
            break;
        case 'D':
            count = runLength(QLatin1Char('D'));
            if (count <= 2)
                out += Number(p.day, count);
            else if (count <= 4)
                out += (count == 3 ? s.ShortDayNames : s.LongDayNames)[static_cast<size_t>(p.weekDay - 1)];
            else if (depth < 2)
                AppendFormat(out, count == 5 ? s.ShortDateFormat : s.LongDateFormat, p, s, depth + 1);
            break;
        case 'H': {
            count = runLength(QLatin1Char('H'));
            int hour = p.hour;
            // The search starts behind the hour letters. On the 12-hour clock 0 shows as 12, 12
            // stays, and 13 becomes 1.
            if (TwelveHourClock(pattern, i + count))
                hour = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
            out += Number(hour, std::min(count, 2));
            break;
        }
        case 'N':
            // The run is counted on the letter in the pattern, because the token may be an M that
            // was changed to N above.
            count = runLength(c.toUpper());
            out += Number(p.minute, std::min(count, 2));
            break;
        case 'S':
            count = runLength(QLatin1Char('S'));
            out += Number(p.second, std::min(count, 2));
            break;
        case 'Z':
            count = runLength(QLatin1Char('Z'));
            out += Number(p.msec, std::min(count, 3));
            break;
        case 'T':
            count = runLength(QLatin1Char('T'));
            if (depth < 2)
                AppendFormat(out, count == 1 ? s.ShortTimeFormat : s.LongTimeFormat, p, s, depth + 1);
            break;
        case 'C':
            count = runLength(QLatin1Char('C'));
            if (depth < 2) {
                AppendFormat(out, s.ShortDateFormat, p, s, depth + 1);
                // A value at exact midnight prints as a date alone.
                if (p.hour || p.minute || p.second || p.msec) {
                    out += QLatin1Char(' ');
                    AppendFormat(out, s.LongTimeFormat, p, s, depth + 1);
                }
            }
            break;
        case 'A': {
            const bool pm = p.hour >= 12;
            if (StartsWithNoCase(pattern, i, "am/pm")) {
                // Prints the marker out of the pattern itself, so "AM/PM" gives capitals and
                // "am/pm" small letters. Only "ampm" uses the texts from the settings.
                out += pattern.mid(pm ? i + 3 : i, 2);
                count = 5;
            } else if (StartsWithNoCase(pattern, i, "a/p")) {
                out += pattern[pm ? i + 2 : i];
                count = 3;
            } else if (StartsWithNoCase(pattern, i, "ampm")) {
                out += pm ? s.TimePMString : s.TimeAMString;
                count = 4;
            } else {
                out += c;
            }
            break;
        }
        case '/':
            out += s.DateSeparator;
            break;
        case ':':
            out += s.TimeSeparator;
            break;
        case '\'':
        case '"': {
            const qsizetype end = pattern.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            // Covers both quotes. Without a closing quote this goes one past the end, which simply
            // ends the loop.
            count = static_cast<int>(stop - i + 1);
            break;
        }
        default:
            out += c;
            break;
        }
        i += count;
    }
}

} // namespace

QString FormatDateTime(const QString& pattern, TDateTime value, const TFormatSettings& settings)
{
    // Beyond the years 1..9999 and the empty date there is no calendar to show (NaN included).
    if (!(std::fabs(value) < 3e6))
        throw EConvertError(QStringLiteral("Invalid date and time value"));
    DateParts p{};
    DecodeDate(value, p.year, p.month, p.day);
    DecodeTime(value, p.hour, p.minute, p.second, p.msec);
    // Counts from Sunday = 1, so AppendFormat subtracts 1 to index the day names.
    p.weekDay = DayOfWeek(value);
    QString out;
    AppendFormat(out, pattern.isEmpty() ? QStringLiteral("c") : pattern, p, settings, 0);
    return out;
}

QString DateToStr(TDateTime value, const TFormatSettings& settings)
{
    // Five d's select ShortDateFormat from the settings.
    return FormatDateTime(QStringLiteral("ddddd"), value, settings);
}

QString TimeToStr(TDateTime value, const TFormatSettings& settings)
{
    // Two t's select LongTimeFormat; a single one would select the short form.
    return FormatDateTime(QStringLiteral("tt"), value, settings);
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(QStringLiteral("c"), value, settings);
}
