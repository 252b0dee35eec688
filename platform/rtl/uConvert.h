#pragma once
// Text to numbers, dates and times. The Try forms never throw; the others raise EConvertError
// with the runtime's message ("'abc' is not a valid floating point value").
//
// Numbers: leading and trailing blanks, a sign, the settings' DecimalSeparator only (no grouping),
// an optional exponent. Integers also take "$FF" and "0xFF".
// Dates follow the order of the settings' ShortDateFormat with its DateSeparator; the year may be
// left out (this year) or given with two digits (within 50 years before this year .. 49 after),
// so "5.1" and "05.01.26" read under "dd.mm.yyyy". Times are h[:n[:s[<decimal>z]]] with an
// optional AM/PM.

#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormatSettings.h"

#include <QString>

bool TryStrToInt(const QString& text, int& result);
int StrToInt(const QString& text);
int StrToIntDef(const QString& text, int defaultValue);

bool TryStrToFloat(const QString& text, double& result, const TFormatSettings& settings = FormatSettings());
double StrToFloat(const QString& text, const TFormatSettings& settings = FormatSettings());
double StrToFloatDef(const QString& text, double defaultValue,
                     const TFormatSettings& settings = FormatSettings());

bool TryStrToDate(const QString& text, TDateTime& result, const TFormatSettings& settings = FormatSettings());
TDateTime StrToDate(const QString& text, const TFormatSettings& settings = FormatSettings());
bool TryStrToTime(const QString& text, TDateTime& result, const TFormatSettings& settings = FormatSettings());
TDateTime StrToTime(const QString& text, const TFormatSettings& settings = FormatSettings());
// A date, a date followed by a time, or a time alone.
bool TryStrToDateTime(const QString& text, TDateTime& result,
                      const TFormatSettings& settings = FormatSettings());
TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings = FormatSettings());
