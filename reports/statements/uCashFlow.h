#pragma once
// The classification of cash movements: every amount that entered or left a cash account (an account
// whose cash-flow line has the code " RAHA") in a period, attributed to the cash-flow lines of the
// accounts on the other side of the movement. Journal batches share their cash over their other
// entries (less the entries of the excluded line "EI"); payments of invoices and bills over the
// documents' entries in proportion to the share they pay; tax payments, other payment lines,
// documents paid on the spot and payments of archived documents add rows of their own.
//
// Each step is one SQL statement that leaves a table of the memory database (memory.<step>), so
// every step can be read after a run; the run replaces them. The assembly leaves
// memory.CashFlow1_Details (the attributed rows at cents, one per movement: entry, date, document,
// amount and the payment line that shares it out) and memory.CashFlow1_Summary (one sum per
// cash-flow line). Every amount is in base currency: entries as posted, a document's share of its
// cash as a ratio of its own amounts, a payment's cash as its line's entry posted it. A division by zero (a
// share of a total of 0, an open item or document of total or rate 0) gives its row no share, and each
// rounding step gives the rest to its one row.
//
// The cash-flow report then adds the lines up, evaluates the layout's formulas, applies the
// conditions, the rate and the rounding, and appends the change of the cash accounts.

#include "app/uProfitFigures.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TDatabase;

// The reserved codes of the cash-flow layout.
inline const QString CashLineCode = QStringLiteral(" RAHA");
inline const QString ExcludedLineCode = QStringLiteral("EI");
inline const QString UnassignedLineCode = QStringLiteral("PUUDUB");
bool IsReservedCashFlowCode(const QString& code);

struct TCashFlowPeriod {
    TDateTime From = 0, To = 0; // both inclusive
};

// The memory tables of the journal-batch steps under the names a run gives them: the cash-flow run
// starts from "cashflowbatches", the cash income and expenditure report from "cashflowbatches2"
// with its own date rule.
struct TJournalCashTables {
    QString Batches = QStringLiteral("cashflowbatches");
};

// The steps in the order a run makes them (the tables a test may read).
QStringList CashFlowStepTables();

// Drops the step tables of a run (as a window that made them closes).
void DropCashFlowTables(TDatabase& db);

// Runs the whole classification for the period.
void ClassifyCashFlows(TDatabase& db, const TProfitRules& rules, const TCashFlowPeriod& period);

// The journal-batch steps alone (they fill memory.CashFlow1_1), with the date rule of the cash-flow
// run (estonianRule false: condition D) or of the cash income and expenditure report (true: the
// batch date from the changeover on, or an entry in the euro at rate 1, in every country).
void ClassifyJournalBatches(TDatabase& db, const TProfitRules& rules, const TCashFlowPeriod& period,
                            const TJournalCashTables& tables, bool incomeReportRule);

// An attributed row as the steps and the assembly keep it.
struct TCashFlowRow {
    int EntryId = 0;
    int BatchId = 0;
    int AccountId = 0;
    QString AccountCode;
    TDateTime Date = 0;
    QString Document, Code;
    int Nr = 0;
    QString PaymentBatchInfo;
    double Debit = 0, Credit = 0, Summa = 0;
    std::optional<int> CashFlowId; // none: the account has no cash-flow line
    QString CashFlowCode, CashFlowDesc;
    int CashFlowType = 0;
};
// The rows of a memory table of the row format, by entry id and date.
std::vector<TCashFlowRow> ReadCashFlowRows(TDatabase& db, const QString& table);

struct TCashFlowSum {
    std::optional<int> CashFlowId;
    QString CashFlowCode;
    int CashFlowType = 0;
    double Summa = 0;
};
std::vector<TCashFlowSum> ReadCashFlowSummary(TDatabase& db);

// ---- The cash-flow report ------------------------------------------------------------------------

enum TCashFlowRounding : int { crNone = 0, crWithoutDigits = 1, crThousands = 2 };

struct TCashFlowRequest {
    TCashFlowPeriod Period;
    QString RateText = QStringLiteral("1"); // every amount is divided by it unless it reads "1"
    int Rounding = crNone;
};

// A printed line: a cash-flow line (with its amount after formula, rate and rounding; none for an
// Empty line) or the cash-change line (id 9999, type 0).
struct TCashFlowLine {
    int Id = 0;
    QString Nr, Description;
    int TypeId = 0, Condition = 0, Style = 0;
    std::optional<double> Amount;
};

struct TCashAccountChange {
    int AccountId = 0;
    QString Code, Name;
    double StartBalance = 0, EndBalance = 0, Balance = 0;
};

struct TCashFlowReport {
    // False when the layout's formulas cannot be evaluated ("Error found in the cashflow description
    // formula"): nothing is printed.
    bool Ok = true;
    std::vector<TCashFlowLine> Lines;  // kept lines by code, then the cash-change line
    std::vector<TCashFlowRow> Details; // CashFlow1_Details
    std::vector<TCashAccountChange> CashAccounts;
    double CashChange = 0; // before rate and rounding
};

// The rate as a number: "1" for a text that is no number.
double CashFlowRate(const QString& rateText);

// An amount after the rate and the rounding of the report: the money rounding to cents, or ("In
// thousands" and "Without digits") to whole numbers, halves away from zero.
double CashFlowPrinted(double amount, const QString& rateText, int rounding);

// The balance of an account at the end of a date (debit - credit), with the euro changeover's
// choice of entries for a report starting on from.
double CashAccountBalance(TDatabase& db, const TProfitRules& rules, int accountId, TDateTime date,
                          TDateTime from);

// Runs the classification and builds the report.
TCashFlowReport ComputeCashFlowReport(TDatabase& db, const TProfitRules& rules,
                                      const TCashFlowRequest& request);
