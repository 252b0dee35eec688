#include "app/uData.h"

#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uPaths.h"
#include "platform/rtl/uTypedNumber.h"

// Money goes through the one rounding of the program (RoundMoney: halves away from zero on the
// amount as typed, so -1.005 gives -1.01 as 1.005 gives 1.01).
// RoundCents and RoundToStep are guards: a value that cannot be rounded (not a number, infinite)
// answers 0, as the callers that show a figure expect; the saves refuse such a value before they
// round it. CountDecimals answers 0 when the number cannot be written.

double TData::RoundCents(double value)
{
    try {
        return RoundMoney(value, 0.01);
    } catch (const Exception&) {
        return 0;
    }
}

// A step of 0 rounds to cents.
double TData::RoundToStep(double value, double step)
{
    try {
        return RoundMoney(value, step);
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

// A typed number in the settings' own format, whichever separator it was typed with.
QString TData::NormalizeNumberText(const QString& text)
{
    double value = 0;
    if (TryReadTypedNumber(text, value))
        return FloatToStr(value);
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
