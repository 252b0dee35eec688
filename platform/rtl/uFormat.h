#pragma once
// Numbers and dates as text, with the runtime's pattern languages.
//
// FormatFloat patterns: up to three sections "positive;negative;zero". In a section "0" is a
// digit that always shows, "#" one that shows only when needed, the first "." the decimal point
// (printed as DecimalSeparator), "," anywhere turns on thousands grouping with ThousandSeparator,
// 'text' and "text" are literal, "E+00"/"E-00" give the exponent form. Any other character is
// literal; between integer digit places it shows only once a digit has been printed, so
// "# ### ##0.00" prints 5 as "5.00" and 1234567 as "1 234 567.00". Shown digits are the value's
// 15 significant digits rounded half away from zero (1.005 -> "1.01" with "0.00"). A value that
// rounds to zero uses the zero section, else the first one, so no "-0.00" is ever printed.
//
// FormatDateTime patterns: y/yy two-digit year, yyyy; m mm mmm mmmm month (minutes right after an
// hour); d dd ddd dddd, ddddd short date, dddddd long date; h hh, n nn, s ss, z zzz; t short time,
// tt long time; am/pm a/p ampm switch to the 12-hour clock; c short date and long time; "/" and
// ":" the settings' separators; quoted text literal.

#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormatSettings.h"

#include <QString>
#include <cstdint>

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };

// General form: 15 significant digits, no trailing zeros, exponent form ("1E-5", "1.5E20") for
// magnitudes below 0.0001 or of 1E15 and more.
QString FloatToStr(double value, const TFormatSettings& settings = FormatSettings());
// precision: significant digits; digits: decimals for ffFixed/ffNumber, the exponent's least
// digits for ffGeneral/ffExponent.
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings = FormatSettings());
QString FormatFloat(const QString& pattern, double value, const TFormatSettings& settings = FormatSettings());
QString IntToStr(int64_t value);

QString FormatDateTime(const QString& pattern, TDateTime value,
                       const TFormatSettings& settings = FormatSettings());
// Short date; long time; short date followed by the long time unless the time is midnight.
QString DateToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
QString TimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
QString DateTimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
