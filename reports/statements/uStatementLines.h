#pragma once
// The lines of a statement layout (REPORTDESCS, one layout per REPORTID: 0 income statement, 1
// balance sheet, 2 cash flow) and their formula language: "#" + the code of another line of the
// same layout, terms joined by "+" or "-" (#100+#110-#120). The formula passes evaluate the formula
// lines of any layout's period values; the cash flow uses them too.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class TDatabase;

enum TStatementLayout : int { slIncomeStatement = 0, slBalanceSheet = 1, slCashFlow = 2 };

// TYPEID of a line.
enum : int { ltEmpty = 1, ltAccounts = 2, ltFormula = 3 };
// CONDITION of a line.
enum : int { lcAlways = 1, lcNotZero = 2, lcPositive = 3, lcNegative = 4, lcNever = 5 };

struct TStatementLine {
    int ReportId = 0;
    int Id = 0; // 0 for a line not yet saved
    QString Nr;
    QString Description;
    int TypeId = ltAccounts;
    QString Formula;
    int Condition = lcAlways;
    int Style = 0;
};

// The lines of a layout ordered by code as text ("10" before "9"), then id.
std::vector<TStatementLine> ReadStatementLines(TDatabase& db, int reportId);

// ---- Formula terms -------------------------------------------------------------------------------

constexpr int MaxFormulaTerms = 99;

struct TFormulaTerm {
    QString Code;
    bool Minus = false; // the current sign when the term's "#" came
    QChar Sign;         // '+' or '-' directly before the "#", else null
};

// The terms of a formula: "#" starts a term under the current sign (which is not reset, so the
// third term of #1-#2#3 is subtracted too); "+" or "-" ends the code and sets the sign; any other
// character joins the code. Text before the first "#" belongs to no term. None when the formula
// holds more than MaxFormulaTerms terms.
std::optional<std::vector<TFormulaTerm>> SplitFormula(const QString& formula);

// What the line editor's formula check finds: codes that name no line of the layout (the formula is
// invalid) and operators other than "+", "-" (a warning only).
struct TFormulaProblem {
    enum TKind { NotFound, BadOperator, TooManyTerms } Kind;
    QString Code; // NotFound: the code looked up
};
struct TFormulaCheck {
    bool Valid = true;
    std::vector<TFormulaProblem> Problems;
};
// The editor's walk over the formula (the first character doubled in front), looking each term's
// code up among the codes of the layout. An empty formula passes; one of more terms than the split
// takes is invalid.
TFormulaCheck CheckLayoutFormula(const QString& formula, const QStringList& layoutCodes);

// The codes of the layout's lines whose formula has a term naming the code exactly (a code inside a
// longer code does not count).
QStringList LinesUsingCode(TDatabase& db, int reportId, const QString& code);

// ---- The line editor's save and the list's delete ------------------------------------------------

struct TLineSaveResult {
    bool Saved = false;
    bool CodeTaken = false;
    TFormulaCheck Formula;
    bool NoCode = false;
    int Id = 0;
};
// Saves a line (new when line.Id is 0) when the code is free in its layout and not empty and the
// formula is valid; nothing is written otherwise, and every problem is listed together. A line
// whose formula box is disabled (formulaEnabled false) saves with an empty formula.
TLineSaveResult SaveStatementLine(TDatabase& db, TStatementLine line, bool formulaEnabled);

struct TLineDeleteResult {
    bool Deleted = false;
    bool TiedToAccounts = false;
    QStringList UsedBy; // codes of lines whose formula uses it
};
// Refuses while accounts are tied to the line or (balance sheet, and checked only when no account
// refusal stopped the income statement) a formula uses its code; else deletes it. confirm is asked
// only when nothing refuses.
TLineDeleteResult DeleteStatementLine(TDatabase& db, int lineId, const std::function<bool()>& confirm);

// The ACCOUNTS column that ties an account to a line of the layout: CASHFLOWID for the cash flow,
// REPORTDESCID for the statements.
QString LayoutAccountColumn(int reportId);

// Whether the line's type may change: not for an account line while accounts are tied to it.
bool LineTypeLocked(TDatabase& db, const TStatementLine& line);

// ---- Formula passes ------------------------------------------------------------------------------

// One line of a period as the passes see it: a formula still to evaluate, and its value (none:
// empty).
struct TPassLine {
    QString Nr;
    QString Formula;
    std::optional<double> Value;
};

struct TPassResult {
    bool SawFormula = false;
    int Evaluated = 0;
    bool AnyTermFound = false;
};

// One pass in the lines' order: each formula whose terms all name lines with a value is evaluated,
// written to its line and emptied. A formula without "#" is left as it stands.
TPassResult ProcessLines(std::vector<TPassLine>& lines);

// The passes until no formula with a term remains; false (the layout cannot be evaluated) when a
// pass evaluates nothing while such formulas remain: a cycle, a code naming no line, a line that
// never gets a value.
bool RunFormulaPasses(std::vector<TPassLine>& lines);
