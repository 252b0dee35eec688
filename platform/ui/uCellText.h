#pragma once
// Values as the windows show and read them: stored field values to display text, and typed text
// back to dates (a typed number is read by ReadTypedNumber, platform/rtl/uTypedNumber.h).

#include "platform/ui/uWindowLayer.h"
#include "platform/db/uSchema.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariant>

// Display text of a stored value (as TField::AsVariant gives it) of a field type; numbers use the
// pattern when given, dates the short date format, booleans "True"/"False".
QString CellDisplayText(const QVariant& value, TFieldType type, const QString& displayFormat = {});

// A typed date in the current short date format (d.m.yy, a missing year is this year);
// empty text gives EmptyDate and true.
bool ParseDateText(const QString& text, TDateTime& value);

// Stored date text ('yyyy-mm-dd...'), time text ('hh:nn:ss.zzz', a time on day zero) or a number to
// TDateTime; EmptyDate for null or bad text.
TDateTime VariantToDate(const QVariant& value);

bool IsDateType(TFieldType type);
