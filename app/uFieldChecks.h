#pragma once
// Input checks of the save buttons, number texts from a comma to a point, the lines of the data
// verification log and the duplicate check of the VAT declaration entries.

#include "platform/rtl/uDateTime.h"

#include <QString>

// False, after telling the user in the message window, when the text is empty or is not a number
// in the current decimal separator; the caption is shown as the caller passes it.
bool CheckNumericText(const QString& text, const QString& fieldCaption);
// True, after telling the user, when a required field is empty.
bool IsFieldEmpty(const QString& text);
// Every "," becomes ".".
QString CommaSum(const QString& text);
// CommaToDot (the first "," only) is one of the shared routines (app/uMainRoutines.h).

// Whether a counter text is a whole number of up to 18 digits, without a sign (blanks around it
// allowed); value receives it. The rule of every counter a document or a window takes.
bool ParseWholeCounter(const QString& text, qint64& value);

// The log line: the time in the short date and long time format, " >>> " and the text.
QString FormatLogLine(const QString& text, TDateTime when);

// True when no declaration entry of this run has the name yet (exact comparison).
bool IsNewDeclarationName(const QString& name);
void AddDeclarationName(const QString& name);
void ClearDeclarationNames();
