#pragma once
// Computing an Estonian/Finnish VAT declaration on its working copy (MTAXDECLARATION and
// MTAXDECLARATION_DETAILS in the memory tables of the company connection):
// - the definition method builds the lines from the definition covering the period, runs its
//   preparation script and fills each line named by a summary column ("s" + line, "_" for ".");
//   account-based lines add the turnover of the accounts chosen on them;
// - the formula method copies the lines and formulas of a saved declaration;
// - evaluating runs every line's formula in display order, a line token reading the new total of an
//   earlier line and the old total of a later one;
// - the excluded accounts are those no account-based line may take (VAT rates' accounts, the four
//   accounts of tax collectors and of vendors, the two profit accounts).
// Account lists are read as whole numbers before they reach a statement; anything else in them is
// dropped.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class TDatabase;

// "12,15,40" as numbers; blanks and pieces that are not whole numbers are dropped.
std::vector<int> ParseAccountIdList(const QString& list);
QString JoinAccountIdList(const std::vector<int>& ids);

// Creates the working tables when missing and empties them.
void ResetWorkingDeclaration(TDatabase& db);

// Sets columns of a few rows of table, found by the key column, in one statement (with a condition,
// only the rows that meet it): each row holds its key, then one value per column; each key once.
void UpdateDeclarationRows(TDatabase& db, const QString& table, const QString& key,
                           const QStringList& columns, const std::vector<QVariantList>& rows,
                           const QString& condition = {});

struct TDeclarationBuild {
    bool IsNew = true;            // "NEW": the proposed period; "EDIT": the saved declaration's
    TDateTime Begin = 0, End = 0; // the period (proposed, or shown when editing)
    int SavedDeclarationId = 0;   // the saved declaration shown in the window, 0 when none
    int BaseCurrencyId = 0;       // "#EEKID#"
    QString Country;              // EE, FI, ...
};

// Turnover of the period at a rate that no line of the definition counts.
struct TUncountedTurnover {
    QString Code; // the rate's code
    double Rate = 0;
    double Amount = 0; // in base currency, to the cent
};

struct TDeclarationBuildResult {
    int HeaderId = 0;     // the working header's ID
    int DefinitionId = 0; // the definition used, 0 when none covers the period
    int Lines = 0;
    std::vector<TUncountedTurnover> Uncounted; // by the definition's SQL_Uncounted
};

// The definition method (BuildFromDefinition): fills the working copy from the definition covering
// the period in the definitions database. The turnover at rates that no line counts is read from the
// same work tables, so that it agrees with the lines.
TDeclarationBuildResult BuildDeclarationFromDefinition(TDatabase& db, TDatabase& definitions,
                                                       const TDeclarationBuild& build);

// The formula method copy: the saved declaration's header and lines into the working copy; when
// adding, the proposed period, no closing batch, PAID and ACCOUNTID 0. CALCMETHOD is kept.
int CopyDeclarationForFormulaMethod(TDatabase& db, int savedDeclarationId, bool adding, TDateTime begin,
                                    TDateTime end);

// The account turnover of a line (SumLineAccounts): general-journal movement (credit minus debit)
// on the listed accounts in the period plus the payment rows posted straight to them (a vendor's
// counted negative), each in base currency; Finland multiplies by the line's factor, Estonia does
// not, other countries get 0. A payment whose rate is 0 or missing is left out rather than divided by.
double SumLineAccounts(TDatabase& db, const QString& list, TDateTime periodEnd, TDateTime periodStart,
                       double multiplier, const QString& country);

// Recomputes the account turnover of one working line (CalcSum2) and its total (CalcSum1 + CalcSum2).
void RecomputeLineAccounts(TDatabase& db, int lineId, TDateTime begin, TDateTime end, const QString& country);

// Rebuilds memory.KD_tmp_excludeAccounts (BuildExcludedAccounts).
void BuildExcludedAccounts(TDatabase& db);

// An account-based line using an excluded account (ValidateLineAccounts).
struct TLineAccountRefusal {
    int AccountId = 0;
    int Condition = 0; // 1 VAT rate, 2 tax collector, 3 vendor, 0 profit account
    QString LineNo, AccountCode;
};
std::optional<TLineAccountRefusal> ValidateLineAccounts(TDatabase& db);
// The refusal's text, each part through translate: the condition's text with the line and the code,
// a line break and "Please cancel that selection.".
QString LineAccountRefusalText(const TLineAccountRefusal& refusal,
                               const std::function<QString(const QString&)>& translate);

// CheckAccountsUnique: the first ticked account that another account-based line of the declaration
// already uses, with that line's number.
struct TAccountInUse {
    int AccountId = 0;
    QString AccountCode, LineNo;
};
std::optional<TAccountInUse> AccountUsedOnAnotherLine(TDatabase& db, int lineId,
                                                      const std::vector<int>& ticked);

// Evaluates every line's formula in HIDENLINENO order (the save's evaluation): a line with a formula
// and CanEnter 0 gets TOTALSUM = CalcSum2 + its value, to the cent. The first line whose formula fails stops
// it and is returned (its LINENO); none when all passed.
struct TDeclarationEvaluation {
    TDateTime Begin = 0, End = 0;
    int ClosingBatchId = 0;
    std::function<void(const QString& lineNo)> LineNotFound;
};
std::optional<QString> EvaluateDeclarationLines(TDatabase& db, const TDeclarationEvaluation& evaluation);

// A working line's TOTALSUM as a number (empty 0).
double DeclarationLineTotal(TDatabase& db, const QString& lineNo);

// The proposed next period (ProposeNextPeriod) and its stretching to the period length.
struct TDeclarationPeriod {
    TDateTime Begin = 0, End = 0;
    bool First = false;
    int Months = 1;
};
// latestEnd: the latest saved ENDDATE, none for a company's first declaration; financialStart: the
// start of the financial period holding today; periodSetting: "taxdeclaration-period" (0 means 1;
// Estonia is always 1).
TDeclarationPeriod ProposeNextPeriod(std::optional<TDateTime> latestEnd, TDateTime financialStart,
                                     int periodSetting, const QString& country);
// The end moved to the last day of the calendar quarter (3) or of December (12).
TDeclarationPeriod StretchDeclarationPeriod(TDeclarationPeriod period);
// The latest saved ENDDATE; none when there is no declaration.
std::optional<TDateTime> LatestDeclarationEnd(TDatabase& db);
// The first declaration's start date as the dialog takes it: before 2010-01-01 becomes 2010-01-01.
TDateTime ClampFirstDeclarationDate(TDateTime date);
inline constexpr int MinFirstDeclarationYear = 2010;

// Whether "New" offers the formula method too (UpdateNewButtonStyle): declarations exist, none was
// built from a definition, and the latest ends on or after 2009-12-31.
bool OfferFormulaMethod(TDatabase& db);

// Row commands of the formula method on the working lines.
int InsertDeclarationLineAfter(TDatabase& db, int lineId);     // returns the new line's ID
bool DeleteDeclarationLine(TDatabase& db, int lineId);         // false when it is the last line
bool MoveDeclarationLine(TDatabase& db, int lineId, int step); // step -1 up, +1 down; false at an end
// Renumbers HIDENLINENO 1..n in the present order when any line lacks one.
void RepairDeclarationNumbering(TDatabase& db);
