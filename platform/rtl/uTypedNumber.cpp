/*
 * Reads typed text into a number, an ambiguous pair of readings or a refusal, and words the
 * message for a refusal. ReadTypedNumber strips the text from the outside in: blanks, sign,
 * exponent, then the decimal mark, which splits the rest into a whole part and a fraction.
 * TypedNumberWholePart checks the grouping, and TypedNumberValue joins the pieces again in one
 * plain form for conversion. The other functions build on that one reading, so what is accepted
 * and what is refused cannot drift apart.
 */
#include "platform/rtl/uTypedNumber.h"

#include "platform/rtl/uFormat.h"

#include <QStringList>
#include <charconv>
#include <cmath>
#include <string>

namespace {

bool TypedNumberDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool TypedNumberBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
}

// A whole part with its group marks (blanks, and groupMark unless null): "1 234", "1.234.567"; or
// plain digits when it has none.
// Appends the digits; false when a group is misplaced.
bool TypedNumberWholePart(const QString& whole, QChar groupMark, std::string& digits)
{
    QStringList groups;
    QString current;
    bool grouped = false;
    for (QChar c : whole) {
        if (TypedNumberDigit(c)) {
            current += c;
        } else if (TypedNumberBlank(c) || (!groupMark.isNull() && c == groupMark)) {
            // Each mark closes a group, even an empty one, so two marks in a row or one at either
            // end show up below as a group of the wrong size.
            groups << current;
            current.clear();
            grouped = true;
        } else {
            return false;
        }
    }
    groups << current;
    if (grouped) {
        // "1 234" gives the groups "1" and "234" and passes; "12 34" fails on its second group,
        // "1234 567" on its first.
        if (groups.front().isEmpty() || groups.front().size() > 3)
            return false;
        for (qsizetype i = 1; i < groups.size(); ++i)
            if (groups[i].size() != 3)
                return false;
    }
    // Digits are appended only once the grouping has passed, so a refused part leaves the caller's
    // string as it was.
    for (const QString& g : groups)
        digits += g.toStdString();
    return true;
}

// Rebuilds "[-]digits[.digits][e[-]digits]" and converts it exactly; false beyond a double.
bool TypedNumberValue(const std::string& sign, const std::string& whole, const std::string& fraction,
                      const std::string& exponent, double& value)
{
    // One side of the decimal mark must have digits: ".5" becomes "0.5" and "5." becomes "5", but
    // a lone mark or sign is refused.
    if (whole.empty() && fraction.empty())
        return false;
    std::string plain = sign + (whole.empty() ? std::string("0") : whole);
    if (!fraction.empty())
        plain += "." + fraction;
    if (!exponent.empty())
        plain += "e" + exponent;
    double v = 0;
    // from_chars ignores the locale, so the point written above is the decimal mark under any
    // settings. It reports a value out of range as an error.
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

} // namespace

TTypedNumber ReadTypedNumber(const QString& text, const TFormatSettings& settings)
{
    // The kind starts as NoNumber, so each plain "return r" below is a refusal.
    TTypedNumber r;
    qsizetype begin = 0, end = text.size();
    while (begin < end && TypedNumberBlank(text[begin]))
        ++begin;
    while (end > begin && TypedNumberBlank(text[end - 1]))
        --end;
    if (begin == end) {
        r.Kind = TTypedNumberKind::Empty;
        return r;
    }
    QString t = text.mid(begin, end - begin);
    std::string sign;
    if (t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+')) {
        // push_back, not = "-": GCC 12 at -O2 warns falsely of overlapping copies (-Wrestrict).
        if (t.front() == QLatin1Char('-'))
            sign.push_back('-');
        // A plus sign is dropped and not passed on, because from_chars does not accept one.
        t.remove(0, 1);
    }
    // The exponent: digits with a sign after the last 'e'.
    std::string exponent;
    // The exponent is cut off before the marks are looked for. Only the last 'e' counts: "1e5e3"
    // leaves "1e5", whose letter the whole part then refuses.
    const qsizetype e = std::max(t.lastIndexOf(QLatin1Char('e')), t.lastIndexOf(QLatin1Char('E')));
    if (e >= 0) {
        QString x = t.mid(e + 1);
        t.truncate(e);
        if (!x.isEmpty() && (x.front() == QLatin1Char('-') || x.front() == QLatin1Char('+'))) {
            if (x.front() == QLatin1Char('-'))
                exponent.push_back('-');
            x.remove(0, 1);
        }
        // "1e" and "1e-" end here: an exponent mark needs digits after it.
        if (x.isEmpty())
            return r;
        for (QChar c : x) {
            if (!TypedNumberDigit(c))
                return r;
            exponent += char(c.unicode());
        }
    }
    const QChar decimal = settings.DecimalSeparator;
    const QChar other = decimal == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    const qsizetype lastDecimal = t.lastIndexOf(decimal), lastOther = t.lastIndexOf(other);
    qsizetype mark = -1; // the decimal mark's position
    QChar groupMark;     // the separator that groups the whole part besides blanks, if any
    bool onlyOtherOnce = false;
    if (lastDecimal >= 0 && lastOther >= 0) {
        // Both: the right-most one is the decimal mark, once; the other groups.
        const bool decimalLast = lastDecimal > lastOther;
        const QChar m = decimalLast ? decimal : other;
        if (t.count(m) > 1)
            return r;
        // With '.' as the settings' decimal mark, "1.234,56" has its comma further right: the
        // comma becomes the mark, the point groups, and the value is 1234.56.
        mark = decimalLast ? lastDecimal : lastOther;
        groupMark = decimalLast ? other : decimal;
    } else if (lastDecimal >= 0) {
        if (t.count(decimal) > 1)
            return r;
        mark = lastDecimal;
    } else if (lastOther >= 0) {
        if (t.count(other) > 1) {
            // No decimal mark is set here, so the whole text must pass as groups: "1,234,567"
            // does, "1,23,456" does not.
            groupMark = other;
        } else {
            mark = lastOther;
            onlyOtherOnce = true;
        }
    }
    const QString wholeText = mark < 0 ? t : t.left(mark);
    const QString fractionText = mark < 0 ? QString() : t.mid(mark + 1);
    std::string whole, fraction;
    if (!TypedNumberWholePart(wholeText, groupMark, whole))
        return r;
    // Digits alone are allowed after the mark, so a blank or a separator among the decimals
    // refuses the text.
    for (QChar c : fractionText) {
        if (!TypedNumberDigit(c))
            return r;
        fraction += char(c.unicode());
    }
    // The size comparison rules out blanks in the whole part: "1 234,567" is already grouped by a
    // blank, so its comma can only be the decimal mark. "0,115" and "1234,567" do not have the
    // form of a group either and are read as decimals. "12,345" passes every test and gives 12345
    // and 12.345.
    if (onlyOtherOnce && other == settings.ThousandSeparator && fraction.size() == 3 && !whole.empty() &&
        whole.size() <= 3 && whole.front() != '0' && wholeText.size() == qsizetype(whole.size())) {
        // "1,115" where ',' groups thousands: a group as much as a decimal mark.
        if (!TypedNumberValue(sign, whole + fraction, {}, exponent, r.GroupedValue) ||
            !TypedNumberValue(sign, whole, fraction, exponent, r.DecimalValue))
            return r;
        r.Kind = TTypedNumberKind::Ambiguous;
        return r;
    }
    // The mark itself is not stored: "2,5E-3" arrives here as "2", "5" and "-3" and is converted
    // as "2.5e-3".
    if (!TypedNumberValue(sign, whole, fraction, exponent, r.Value))
        return r;
    r.Kind = TTypedNumberKind::Number;
    return r;
}

bool TryReadTypedNumber(const QString& text, double& value, const TFormatSettings& settings)
{
    const TTypedNumber r = ReadTypedNumber(text, settings);
    if (!r.IsNumber())
        return false;
    // The caller's value is set only on success and otherwise keeps what it held.
    value = r.Value;
    return true;
}

QString TypedNumberRefusal(const TTypedNumber& reading, const QString& text, const QString& caption,
                           const std::function<QString(const QString&)>& translate,
                           const TFormatSettings& settings)
{
    if (reading.IsNumber())
        return {};
    const auto tr = [&](const char* s) {
        return translate ? translate(QLatin1String(s)) : QString::fromLatin1(s);
    };
    const QString typed = text.trimmed();
    // A label's caption names the field without its colon.
    QString field = caption.trimmed();
    if (field.endsWith(QLatin1Char(':')))
        field.chop(1);
    // All texts go into a single arg call, which does not search the inserted texts again: a typed
    // "%2" stays as typed.
    if (reading.Kind == TTypedNumberKind::Ambiguous)
        return tr(TypedNumberAmbiguousText)
            .arg(field, typed, FloatToStr(reading.GroupedValue, settings),
                 FloatToStr(reading.DecimalValue, settings));
    return tr(TypedNumberNoNumberText).arg(field, typed);
}

QString TypedTextRefusal(const QString& text, const QString& caption,
                         const std::function<QString(const QString&)>& translate,
                         const TFormatSettings& settings)
{
    const TTypedNumber reading = ReadTypedNumber(text, settings);
    // Blank text must be let through here, since TypedNumberRefusal would word it as no number.
    if (reading.Kind == TTypedNumberKind::Empty)
        return {};
    return TypedNumberRefusal(reading, text, caption, translate, settings);
}
