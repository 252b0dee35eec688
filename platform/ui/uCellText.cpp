/*
 * Turns stored field values into display text and typed text into dates. CellDisplayText picks the
 * form by field type and sends date and time values through VariantToDate, which accepts both
 * numbers and stored text. Null and unreadable dates meet in EmptyDate, which is shown as empty
 * text.
 */
#include "platform/ui/uCellText.h"

#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"

bool IsDateType(TFieldType type)
{
    return type == ftDate || type == ftDateTime;
}

TDateTime VariantToDate(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return EmptyDate;
    // A number is taken as a TDateTime already and is not parsed.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong ||
        value.typeId() == QMetaType::Int)
        return value.toDouble();
    TDateTime result = EmptyDate;
    // The text is tried whole first. Only text with a colon and no hyphen, such as "14:30:00.000",
    // is tried again with day zero in front.
    const QString text = value.toString().trimmed();
    if (TryIsoTextToDateTime(text, result))
        return result;
    // A time field stores 'hh:nn:ss.zzz' alone: the time on day zero.
    if (text.contains(QLatin1Char(':')) && !text.contains(QLatin1Char('-')) &&
        TryIsoTextToDateTime(QStringLiteral("1899-12-30 ") + text, result))
        return result;
    return EmptyDate;
}

QString CellDisplayText(const QVariant& value, TFieldType type, const QString& displayFormat)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (IsNumericType(type)) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        // A value that does not convert is shown as stored, not as 0.
        if (!ok)
            return value.toString();
        if (!displayFormat.isEmpty())
            return FormatFloat(displayFormat, v);
        if (type == ftFloat || type == ftCurrency)
            return FloatToStr(v);
        // Read from the variant again and not from v, because a double holds whole numbers exactly
        // only up to 2^53.
        return QString::number(value.toLongLong());
    }
    if (IsDateType(type) || type == ftTime) {
        const TDateTime d = VariantToDate(value);
        if (d == EmptyDate)
            return {};
        if (!displayFormat.isEmpty())
            return FormatDateTime(displayFormat, d);
        if (type == ftDate)
            return DateToStr(d);
        if (type == ftTime)
            return TimeToStr(d);
        return DateTimeToStr(d);
    }
    if (type == ftBoolean)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

bool ParseDateText(const QString& text, TDateTime& value)
{
    // An emptied date field is valid input, so it must not reach the parser as a bad date.
    if (text.trimmed().isEmpty()) {
        value = EmptyDate;
        return true;
    }
    return TryStrToDate(text.trimmed(), value);
}
