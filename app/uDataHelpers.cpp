#include "app/uData.h"

#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uPaths.h"

// Money is rounded half to even on the binary value; the small amounts added first push values
// meant to end in 5 over the half-way point (1.005 -> 1.01, -1.005 -> -1.00).
// RoundCents and RoundToStep are guards: a value that cannot be rounded (not a number, beyond the
// integer range) answers 0, as the callers expect; CountDecimals answers 0 when the number cannot be
// written.

double TData::RoundCents(double value)
{
    try {
        return double(Round((value + 0.00001) * 100)) / 100;
    } catch (const Exception&) {
        return 0;
    }
}

// A step of 0 rounds to cents.
double TData::RoundToStep(double value, double step)
{
    if (step == 0)
        step = 0.01;
    try {
        const double k = 1 / step;
        return double(Round(k * value + 0.0001)) / k;
    } catch (const Exception&) {
        return 0;
    }
}

double TData::AddPercent(double value, double percent)
{
    return value + value * percent / 100;
}

// The general form (15 significant digits) with a point, whatever the locale's separator.
QString TData::FloatToSql(double value)
{
    QString text = FloatToStr(value);
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0)
        text[comma] = QLatin1Char('.');
    return text;
}

QString TData::DateToSql(TDateTime date)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd"), date);
}

QString TData::DateTextToSql(const QString& text)
{
    return DateToSql(StrToDate(text));
}

QString TData::DateTimeToSql(TDateTime date)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd tt"), date);
}

// A number typed with the other decimal separator is taken with the first one swapped.
QString TData::NormalizeNumberText(const QString& text)
{
    double value = 0;
    if (TryStrToFloat(text, value))
        return text;
    QString changed = text;
    qsizetype at = changed.indexOf(QLatin1Char('.'));
    if (at >= 0) {
        changed[at] = QLatin1Char(',');
    } else if ((at = changed.indexOf(QLatin1Char(','))) >= 0) {
        changed[at] = QLatin1Char('.');
    }
    if (TryStrToFloat(changed, value))
        return changed;
    ShowMessage(
        TranslateText(QStringLiteral("Please enter appropriate number"), QLatin1String(TranslationSection)));
    return {};
}

// Amounts in e-invoice and bank files: two decimals and a point.
QString TData::FormatAmountDot(double value)
{
    return FormatFloat(QStringLiteral("0.00;-0.00"), value)
        .replace(FormatSettings().DecimalSeparator, QLatin1Char('.'));
}

int TData::CountDecimals(double value)
{
    try {
        const QString text = FloatToStr(value);
        const qsizetype at = text.indexOf(FormatSettings().DecimalSeparator);
        return at < 0 ? 0 : int(text.size() - at - 1);
    } catch (const Exception&) {
        return 0;
    }
}

QString TData::KeepDigits(const QString& text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

// Only blanks count as blank; a tab is text.
bool TData::IsBlank(const QString& text)
{
    for (const QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

int TData::QuarterOfDate(TDateTime date)
{
    const int month = MonthOf(date);
    return month <= 3 ? 1 : month <= 6 ? 2 : month <= 9 ? 3 : 4;
}

QString TData::GetLocalAppDataPath() const
{
    const QString folder = Hooks.LocalAppDataFolder ? Hooks.LocalAppDataFolder() : QString();
    return folder.isEmpty() ? QString() : IncludeTrailingPathDelimiter(folder);
}

QString TData::LocalProgramDataFolder() const
{
    const QString base = GetLocalAppDataPath();
    return base.isEmpty() ? QString() : base + QStringLiteral("Vrenk Zolbek/");
}

// At most the last 16 characters: documents keep it in a column of that width.
QString TData::GetMachineId() const
{
    return FMachineId.right(16);
}
