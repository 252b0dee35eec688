#pragma once
// A number as a user types it into an amount, quantity or price field: the one reading every such
// field of the program uses.
//
// - The settings' decimal separator is the decimal mark. The other of '.' and ',' is read too, where
//   the text leaves no doubt what it is:
//   - both present: the right-most one is the decimal mark, the other groups thousands;
//   - the other one twice or more: it groups thousands ("1.234.567");
//   - the other one once: a decimal mark ("1.5", "1.115", "0.115", ".5"), except where the settings
//     group thousands with it (English: ',') and the text has the form of a group: one to three
//     digits, not led by a 0, the mark, then exactly three digits ("1,115", "12,345"). That text is
//     refused as ambiguous, not guessed: the format itself writes it for 1115, a user of the other
//     convention means 1.115, and neither an amount nor a quantity nor a price can tell the two apart
//     by its decimals. Where the settings group with blanks (Estonian, Finnish, Polish) a point is
//     never a thousands mark of the format, so "1.115" is 1.115; a field of cents then applies its
//     own rule to the third decimal, as it does to "1,115".
// - Blanks (also the no-break ones) group thousands too. A grouped whole part has groups of three
//   digits after a first group of one to three; the decimals are never grouped.
// - A sign in front, and an exponent ("1e15", "2,5E-3").
// Anything else (letters, two decimal marks, a misplaced group, inf, nan, a value beyond a double) is
// no number; it is never read as 0.

#include "platform/rtl/uFormatSettings.h"

#include <QString>
#include <functional>

enum class TTypedNumberKind {
    Number,
    Empty,     // nothing but blanks
    NoNumber,  // not a number
    Ambiguous, // the settings' thousands mark once, as a decimal mark and as a group alike
};

struct TTypedNumber {
    TTypedNumberKind Kind = TTypedNumberKind::NoNumber;
    double Value = 0;        // Number: the value
    double GroupedValue = 0; // Ambiguous: the value read as a thousands group (1115)
    double DecimalValue = 0; // Ambiguous: the value read as a decimal mark (1.115)
    bool IsNumber() const { return Kind == TTypedNumberKind::Number; }
};

TTypedNumber ReadTypedNumber(const QString& text, const TFormatSettings& settings = FormatSettings());
// True with the value for a number; false for anything else (empty text included).
bool TryReadTypedNumber(const QString& text, double& value,
                        const TFormatSettings& settings = FormatSettings());

// The refusals, naming the field: %1 the field's caption, %2 the text as typed; the ambiguous one
// also %3 and %4, the two readings in the settings' format.
inline const char* const TypedNumberNoNumberText = "%1: \"%2\" is not a number";
inline const char* const TypedNumberAmbiguousText =
    "%1: \"%2\" may mean %3 or %4; please type the one you mean";

// The refusal of a reading that is no number (empty for a number; for empty text the no-number one),
// with translate applied to the template when given; a caption's trailing colon is left out.
QString TypedNumberRefusal(const TTypedNumber& reading, const QString& text, const QString& caption,
                           const std::function<QString(const QString&)>& translate = {},
                           const TFormatSettings& settings = FormatSettings());
// The refusal of what a user left in a number field: empty for a number and for blank text (the
// field's own rule says what an emptied field holds), else TypedNumberRefusal's.
QString TypedTextRefusal(const QString& text, const QString& caption,
                         const std::function<QString(const QString&)>& translate = {},
                         const TFormatSettings& settings = FormatSettings());
