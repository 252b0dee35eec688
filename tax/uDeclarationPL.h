#pragma once
// The Polish VAT-7 declaration below its window: the working copy of one declaration (positions 1
// to 60), proposing the next period, computing from the definition, the line formulas, the declared
// total, and saving and deleting with the closing batch and the tax obligation.
//
// Amounts are kept in cents, so a position never passes through text cut to a width. The window
// binds its editors to the memory table MTAXDECLARATIONSPL (PolishDeclarationTableDef) and moves a
// row between the table and TDeclarationPL with the two helpers below.
//
// A definition's line formula is the head of a select, "select <arithmetic> as Result", whose
// arithmetic names positions as LineNo1 to LineNo60; it is evaluated by TMathParser on the working
// copy (no statement runs), so a formula sees the results of lower positions of the same pass.
//
// The save is one unit of work with the declarations' write claim first; a stored declaration is
// edited under the "TAX" edit lock, which the save checks again under the claim.

#include "platform/db/uSchema.h"
#include "platform/rtl/uDateTime.h"
#include "tax/uDeclarationSave.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TDatabase;

inline constexpr int PolishLineCount = 60;
inline const char* const PolishDeclarationTable = "MTAXDECLARATIONSPL";
// The working tables definition scripts may leave in the memory database.
inline const char* const PolishWorkingTables[] = {"KDDetails",  "KDSummary",    "mementries", "amementries",
                                                  "membatches", "nonoaccounts", "KDRep1"};

namespace DeclarationPLText {
inline const char* const Section = "TaxDeclarationPL";
inline const char* const NoDefinition = "No declaration definition covers the selected period.";
// %1: the position.
inline const char* const FormulaFailed = "The formula of position %1 can not be calculated. Can not save";
inline const char* const TooLarge = "The value on line %1 is too long to be saved. Can not save";
inline const char* const NoPayments = "No payments found";
} // namespace DeclarationPLText

// The working copy: one row of MTAXDECLARATIONSPL.
struct TDeclarationPL {
    int DefinitionId = 0; // DECLARATIONVERSIONID: the definition, also the layout
    int Id = 0;           // DECLARATIONID: the stored declaration, 0 until the first save
    int TaxId = 0;        // the tax collector's contact, 0 for none
    int BatchId = 0;      // the closing batch, 0 for none
    QString BatchInfo;    // "DE - n"
    QString RedBatch;     // "-" or "X"; empty until the first save
    int64_t TotalSumCents = 0;
    TDateTime Begin = 0, End = 0;
    int64_t AlreadyPaidCents = 0;                 // PAID of the declaration's obligation
    std::array<int64_t, PolishLineCount> Lines{}; // cents of positions 1..60

    int64_t Line(int n) const { return Lines[size_t(n - 1)]; }
    void SetLine(int n, int64_t cents) { Lines[size_t(n - 1)] = cents; }
    double LineValue(int n) const { return double(Line(n)) / 100; }
};

// The memory table the window binds to, and moving one row between it and the working copy (the
// row is found by DECLARATIONID; writing appends it when missing).
TTableDef PolishDeclarationTableDef();
void WritePolishWorkingRow(TDatabase& db, const TDeclarationPL& row);
std::optional<TDeclarationPL> ReadPolishWorkingRow(TDatabase& db, int declarationId);

// "taxdeclaration-period" as months: a whole number; anything else, and 0, is 1.
int PolishPeriodMonths(const QString& setting);
// "taxdeclaration-payertype" as a number: anything that is not a whole number is 0.
int PolishPayerType(const QString& setting);

// The proposal for a new declaration.
struct TPolishPeriodProposal {
    TDateTime Begin = 0, End = 0;
    bool First = false; // no stored declaration: the first-declaration dialog is shown
    int16_t Months = 1;
    int LatestId = 0; // the stored declaration with the latest end date, 0 for none
};
// Algorithm of the proposal: the month after the latest end date, or the month in which the
// financial period holding today begins (financialStart). The period is not stretched yet.
TPolishPeriodProposal ProposeNextPeriod(TDatabase& db, TDateTime financialStart,
                                        const QString& periodSetting);
// The chosen period: the month of begin (the dialog's date for a first declaration), its end moved
// to the quarter's (3) or the year's (12) end; the start does not move.
TPolishPeriodProposal ChoosePolishPeriod(TPolishPeriodProposal proposal, TDateTime begin);
// The first definition covering the period, 0 when none does (New is then refused with NoDefinition).
int PolishDefinitionFor(TDatabase& definitions, TDateTime begin, TDateTime end);

// The new declaration's row: the collector found by its customer number (the system text
// "VAT_ACCOUNT_CODE"), all positions 0 and position 37 carried from position 55 of the latest one.
TDeclarationPL NewPolishDeclaration(TDatabase& db, const TPolishPeriodProposal& period, int definitionId,
                                    const QString& collectorCustomerNo);

// The stored declarations in the order of their id, and one of them (none when it is gone).
std::vector<TDeclarationPL> LoadDeclarations(TDatabase& db);
std::optional<TDeclarationPL> ReloadDeclaration(TDatabase& db, int declarationId);

// One position's slot of a layout.
struct TVat7LineSlot {
    QString Calculation;
    int CanEnter = 0;
    QString LineNoText;
    int LineNo = 0;         // 1..60
    bool HasEditor = false; // layout 1: positions 10 to 55
};
struct TVat7Layout {
    int Layout = 0; // 1 or 2; 0: the definition has no layout
    std::array<TVat7LineSlot, PolishLineCount> Slots;
    // The editable positions (CanEnter > 0 and an editor), ascending.
    std::vector<int> Enterable() const;
};
TVat7Layout LoadLineDefinitions(TDatabase& definitions, int definitionId);
// Enter on position n: the next enterable position, or the first one after the last; 0 for none.
int NextEnterablePosition(const TVat7Layout& layout, int n);

// Runs the definition's details script for the row's period and copies the summary's columns s1..s60
// into the positions; positions without a column keep their amount. Raises EDeclarationDefinition
// or the engine's error when a script fails.
void ComputeFromDefinition(TDatabase& db, TDatabase& definitions, TDeclarationPL& row);

// The monitoring report's data: runs the definition's details script for the row's period as the
// computation does and answers its report query (checked, placeholders as stored), whose nine
// columns are jrknr, rida, dokument2, kuupaev, deklarkuupaev, kanne, viide, summa and vat; empty
// when the definition has none. The caller drops memory.KDDetails when the report is done.
QString PreparePolishMonitoringReport(TDatabase& db, TDatabase& definitions, const TDeclarationPL& row);

// One formula head on the row: its value, none when the head is not "select <arithmetic> as Result"
// or the arithmetic fails (an unknown name, a division by zero, ...).
std::optional<double> EvaluatePolishFormula(const QString& head, const TDeclarationPL& row);

// Evaluates the formulas of the layout's slots with an editor, in ascending position order, into
// the row. Answers the first position whose formula fails (evaluation stops there), none when all
// passed.
std::optional<int> EvaluateLineFormulas(const TVat7Layout& layout, TDeclarationPL& row);

struct TDeclaredTotalPL {
    int64_t TotalCents = 0;
    int DecisiveLineNo = 0; // 48, 50 or 0
    int64_t OutputVatCents = 0;
};
TDeclaredTotalPL ComputeDeclaredTotal(const TDeclarationPL& row);

struct TPolishSaveContext {
    QString User;                                     // the holder of the edit lock of a stored declaration
    int BaseCurrencyId = 0;                           // of the period end
    std::function<QString(const QString&)> Translate; // section "TaxDeclarationPL"; none: as written
    QString TaxesText = QStringLiteral("Taxes");      // "Taxes" translated (section "Payment")
};

// The save: formulas, declared total, the paid check (Stopped, ShowPayments), the settings of the
// closing batch, then one unit of work: the claim, the declaration still there and its lock still
// the user's, the header and its 60 positions, the closing batch (or, without a collector, the old
// batch and its unpaid obligation removed, with Notice), the obligation. On success row.Id,
// BatchId, BatchInfo, RedBatch and TotalSumCents are the stored ones; Closing.Warn asks for the
// difference message.
TDeclarationSaveResult SavePolishDeclaration(TDatabase& db, TDeclarationPL& row, const TVat7Layout& layout,
                                             const TPolishSaveContext& context);

// Delete: the right, the latest declaration only, no payment, no other editor; then one unit of
// work that checks again and removes the closing batch, the obligation and the declaration.
TDeclarationSaveResult CheckPolishDeclarationDelete(TDatabase& db, int declarationId,
                                                    const TDeclarationDeleteContext& context);
TDeclarationSaveResult DeletePolishDeclaration(TDatabase& db, int declarationId,
                                               const TDeclarationDeleteContext& context);
