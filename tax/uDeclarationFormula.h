#pragma once
// The line formula processor of the Estonian/Finnish VAT declaration: replaces every bracketed token
// of a line's formula by a number, so that TMathParser gets plain arithmetic.
//
// A token runs from "[" to the first "]" among the 999 characters from it (a "]" with no "[" before
// it starts its token at the beginning of the text). A token holding "ARVETESUMMA" is the built-in
// amount of the current line; otherwise the last character before "]" is the kind, case-blind: R the
// total of the line whose number is the code (to the cent, as it is declared), K an account's credit movement
// of the period (credit minus debit), D its debit movement; anything else is 0. The declaration's own closing
// batch does not count in account tokens. Every occurrence of a token is replaced at once by one value, in
// the locale's number format; a negative value goes in parenthesised, "(-5)", so "[4R]-[5R]" stays
// arithmetic.
//
// An "[" with no "]" after it cannot be expanded: the expansion stops and reports the formula as
// failed (the caller treats it as the line's evaluation error), instead of looping.
//
// Built-in amounts follow the fixed Estonian rules: sales turnover entries (module "M", no VATID) and
// purchase turnover entries (module "O", no VATID) by the rate of their TAXID, EU abroad meaning a
// member state other than "EE", each term R(x) = x in whole units, halves away from zero (the money
// rounding); lines 1, 2, 3, 3.1, 3.1.1, 3.2, 5, 6 and 6.1 have one, every other line 0.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

class TDatabase;

struct TDeclarationFormulaContext {
    TDateTime Begin = 0, End = 0;
    int ClosingBatchId = 0; // 0 or less: none
    // The line on which the formula stands (selects the built-in amount).
    QString CurrentLineNo;
    // The TOTALSUM text of a line of the same declaration; none when there is no such line.
    std::function<std::optional<QString>(const QString& lineNo)> LineTotal;
    // Shows "Line not found:" + " " + the code (the caller translates and shows it).
    std::function<void(const QString& lineNo)> LineNotFound;
    // Collection mode: account tokens add their codes here and give 0; line tokens give 0 silently.
    QStringList* CollectedAccounts = nullptr;
    // The period's built-in amounts, read by the first line that needs them and kept for the others
    // of one pass over the lines (none: each line reads them).
    std::optional<QVariantList>* BuiltInTerms = nullptr;
};

struct TFormulaExpansion {
    QString Text;
    bool Failed = false; // an unmatched "["
};

TFormulaExpansion ExpandDeclarationFormula(TDatabase& db, const QString& formula,
                                           const TDeclarationFormulaContext& context);

// The built-in amount of a line ("ARVETESUMMA"), 0 for a line without one. periodTerms, when given,
// keeps the period's amounts read once for the lines after it.
double DeclarationBuiltInAmount(TDatabase& db, const QString& lineNo, TDateTime begin, TDateTime end,
                                std::optional<QVariantList>* periodTerms = nullptr);

// An account's movement in the period without the closing batch: credit minus debit, or the reverse
// when debitSide.
double DeclarationAccountMovement(TDatabase& db, const QString& code, bool debitSide, TDateTime begin,
                                  TDateTime end, int closingBatchId);

// Evaluates an expanded formula: every "," becomes "." and TMathParser computes it; none when the
// parser fails.
std::optional<double> EvaluateDeclarationFormula(const QString& expanded);

// A number as the processor writes it into a formula: locale separator, no grouping, "(-x)" when
// negative.
QString DeclarationFormulaNumber(double value);
