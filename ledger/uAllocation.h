#pragma once
// The allocation of one document line over projects or cost centres, as numbers: every row holds a
// percent of the line, a share of its quantity and a share of its amount, and one of the three is
// typed at a time (the active column); the other two follow from it. Each number is kept in
// hundredths by the money rounding (halves away from zero, so a credit line's shares mirror a debit
// line's). When the typed column adds up exactly (100 %, the line quantity or the line amount), the
// rounding differences of the other two columns go to the row typed last, so that every column that
// is allocated at all adds up as well.
//
// Totals are compared as the footer shows them: written with 15 significant digits and read back,
// so that 33.33 + 33.33 + 33.34 is 100.

#include <QString>
#include <vector>

// The editable number columns, numbered as the dialog's active column.
enum class TAllocationColumn { Percent = 1, Quantity = 2, Amount = 3 };

// A row of a split (the memory tables SPROJECTS/SEXPENSES and their saved twins).
struct TAllocationRow {
    int Id = 0;
    double Percent = 0;
    double Quantity = 0;
    double Summa = 0;
    bool InUse = false;
    int GroupId = 0;  // PROJECTS.ID or EXPENSES.ID
    int DetailId = 0; // the line's memory id
    QString Name;     // empty for a stored share of an entry no longer offered
    int ModuleId = 0;
    bool IsInvoice = false; // project rows only
    int AccountId = 0;

    bool IsZero() const { return Percent == 0 && Quantity == 0 && Summa == 0; }
};

struct TAllocationTotals {
    double Percent = 0;
    double Quantity = 0;
    double Amount = 0;
};

// The line being allocated: its quantity (Q) and amount (S).
struct TAllocationLine {
    double Quantity = 0;
    double Amount = 0;
};

// The value in hundredths by the money rounding (RoundMoney): 0.125 gives 0.13, -25.025 gives -25.03.
// Raises EInvalidOp for a value that is no finite number.
double RoundHundredths(double value);

// A total as the footer shows it: its text of at most 15 significant digits, read back.
double AllocationShown(double value);

// The value a typed entry of the column stands for; 0 when it is not a number or out of range.
// Percent: 0..100. Quantity: not above 100 000 000 and between 0 and the line quantity (either
// sign; a line quantity of 0 takes any value). Amount: absolute value not above 100 000 000 and
// between 0 and the line amount in the same way. Either decimal separator is taken.
double AllocationEntryValue(TAllocationColumn column, const QString& typed, const TAllocationLine& line);
double AllocationEntryValue(TAllocationColumn column, double value, const TAllocationLine& line);

// Sets the row's three numbers from the value of one column (each in hundredths). A Quantity entry
// with a line quantity of 0, or an Amount entry with a line amount of 0, changes the typed column
// only. A non-zero value ticks the row; 0 leaves the tick as it was.
void RecalcAllocationRow(TAllocationRow& row, TAllocationColumn column, double value,
                         const TAllocationLine& line);

// Ticking a row gives it 100 %, unticking 0 %.
void TickAllocationRow(TAllocationRow& row, bool ticked, const TAllocationLine& line);

TAllocationTotals AllocationTotals(const std::vector<TAllocationRow>& rows);

// The total of a column and what it must reach (100, the line quantity, the line amount).
double AllocationTotal(const TAllocationTotals& totals, TAllocationColumn column);
double AllocationTarget(TAllocationColumn column, const TAllocationLine& line);

// Save is allowed when any column adds up to its target, or when nothing is allocated at all.
bool AllocationSaveAllowed(const TAllocationTotals& totals, const TAllocationLine& line);

// Save as the dialog opens: refused while the quantity total or the amount total is neither 0 nor
// its target.
bool AllocationOpenSaveAllowed(const TAllocationTotals& totals, const TAllocationLine& line);

// Whether the active column adds up, so that the rounding step is due.
bool AllocationColumnExact(const TAllocationTotals& totals, TAllocationColumn active,
                           const TAllocationLine& line);

// The rounding step on the row typed last: for Percent, Quantity and Amount in turn, a column
// whose total is neither its target nor 0 gets the difference added to that row, in hundredths.
void AllocationRoundingStep(TAllocationRow& lastRow, const TAllocationTotals& totals,
                            const TAllocationLine& line);

// A split's percents laid on a line amount, as the dialog's silent confirmation does: every row
// with a percent gets its quantity and amount from it (in hundredths), and when the percents add
// up to 100 the rounding step settles the last of those rows, so that the amounts add up to the
// line to the cent.
void AllocateByPercent(std::vector<TAllocationRow>& rows, const TAllocationLine& line);
