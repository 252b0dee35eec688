#pragma once
// The income statement and the balance sheet: the figures of a layout's lines for a period (income
// statement, accounts of types 2 and 3) or at a date (balance sheet, types 0 and 1 less the two
// profit accounts, plus a current-period and a previous-period profit row), optionally beside a
// comparison, merged into printed rows with the comparison first (Summa1) and the main figure
// second (Summa2).
//
// Account sums are one grouped SQL aggregate per period over ENTRIES joined to BATCHES with the date
// and currency conditions inside; lines, formulas, conditions and rounding are worked in memory over
// the layout's few lines. The entries behind an account are read only when its drill-down opens.

#include "app/uProfitFigures.h"
#include "platform/rtl/uDateTime.h"
#include "reports/statements/uStatementLines.h"

#include <QString>
#include <optional>
#include <vector>

class TDatabase;

struct TFinancialPeriod {
    TDateTime From = 0; // the income statement's first day; unused at a balance date
    TDateTime To = 0;   // the last day, or the balance date
};

struct TFinancialRequest {
    int ReportId = slBalanceSheet; // slIncomeStatement or slBalanceSheet
    TFinancialPeriod Main;
    std::optional<TFinancialPeriod> Comparison;
    int CurrencyId = 0;
    int DivisionId = 0;         // income statement: 0 all departments
    bool WithoutDigits = false; // rounding "Without digits"; else cents
};

// One account of a period: its sum on the statement's side.
struct TLayoutAccountSum {
    int LineId = 0;
    int AccountId = 0;
    QString Code, Name;
    int TypeId = 0;
    double Sum = 0;
};

// A profit row of the balance sheet: the profit of a profit account, on that account's line.
struct TProfitRow {
    int AccountId = 0;
    QString Code, Name;
    int LineId = 0;
    int TypeId = 0;
    double Amount = 0; // rounded to cents
};

// A line of a period after the passes: empty (no value) for a kept "Empty" line.
struct TPeriodLine {
    TStatementLine Line;
    std::optional<double> Value;
};

struct TPeriodFigures {
    std::vector<TLayoutAccountSum> Accounts; // by line, code, id
    std::vector<TProfitRow> ProfitRows;      // cppa's first
    std::vector<TPeriodLine> Lines;          // the kept lines, rounded
    // The lines' values before conditions and rounding, by code.
    std::vector<TPassLine> Values;
};

struct TStatementSummaryRow {
    int Id = 0;
    QString Nr, Description;
    int TypeId = 0, Style = 0;
    std::optional<double> Summa1, Summa2; // comparison, main; empty where hidden or an "Empty" line
};

struct TStatementAccountRow {
    int LineId = 0;
    QString Description; // the line's
    int AccountId = 0;
    QString Code, Name;
    int TypeId = 0;
    double Summa1 = 0, Summa2 = 0; // comparison (0 without), main
};

struct TFinancialStatement {
    // False when the layout's formulas cannot all be evaluated ("Error found in the balance sheet
    // form"): nothing is printed.
    bool Ok = true;
    bool Comparison = false;
    TPeriodFigures Main, Other;
    std::vector<TStatementSummaryRow> Summary;  // by code, id
    std::vector<TStatementAccountRow> Accounts; // by line, code, id; profit accounts left out
};

TFinancialStatement ComputeFinancialStatement(TDatabase& db, const TProfitRules& rules,
                                              const TFinancialRequest& request);

// The figures of one period (the main one when comparison is false).
TPeriodFigures ComputePeriodFigures(TDatabase& db, const TProfitRules& rules,
                                    const TFinancialRequest& request, bool comparison, bool& ok);

// The lines a period prints (values as the passes left them, in the layout's order): hidden by their
// condition on the value before rounding (a value of 0 by "If not zero", "If greater than zero" and
// "If less than zero" alike), rounded to cents or whole numbers by the money rounding (halves away from
// zero), an "Empty" line without an amount.
std::vector<TPeriodLine> KeepAndRoundLines(const std::vector<TStatementLine>& layout,
                                           const std::vector<TPassLine>& values, bool withoutDigits);

// An entry behind an account's figure, in the statement's sign.
struct TStatementEntry {
    int Id = 0, BatchId = 0;
    TDateTime Date = 0;
    QString BatchCode;
    int BatchNr = 0;
    QString Memo;
    std::optional<double> Summa1, Summa2; // comparison, main; empty for 0
};
// The entries of an account in either period, by date, batch code, number, id (an entry in both
// periods of a balance sheet lists once per period).
std::vector<TStatementEntry> ReadStatementEntries(TDatabase& db, const TProfitRules& rules,
                                                  const TFinancialRequest& request, int accountId);

// Start's checks of the balance sheet: a top-level detail account without a line, or with a line
// outside the two statement layouts.
bool AccountWithoutLine(TDatabase& db);
bool AccountWithForeignLine(TDatabase& db);
