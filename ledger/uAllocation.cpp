/*
 * Turns one percent, quantity or amount into a row's three shares, sums the rows, and decides from
 * those sums whether the split may be saved or needs its rounding settled. AllocationEntryValue is
 * the gate for entries: it turns unusable ones into 0, while RecalcAllocationRow applies no range
 * check of its own. The functions keep no state, so totals taken before a row changes are stale
 * and must be taken again. AllocateByPercent runs the whole chain over a split: shares first, then
 * totals, then the rounding step.
 */
#include "ledger/uAllocation.h"

#include "platform/rtl/uConvert.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uTypedNumber.h"

#include <cmath>

namespace {

constexpr double AllocationLimit = 100000000;

// Whether the value lies between 0 and the bound, on the bound's side; a bound of 0 takes any value.
bool AllocationWithin(double value, double bound)
{
    if (bound == 0)
        return true;
    // A credit line has a negative bound: with -50, an entry of -20 passes, while 20 and -60 do
    // not.
    return bound > 0 ? value >= 0 && value <= bound : value >= bound && value <= 0;
}

bool AllocationSame(double total, double target)
{
    // Sums of hundredths carry binary noise: 0.1 + 0.2 and 0.3 differ as doubles but are equal at
    // 15 digits. Comparing the raw sums would reject splits that add up on screen.
    return AllocationShown(total) == AllocationShown(target);
}

} // namespace

double RoundHundredths(double value)
{
    return RoundMoney(value, 0.01);
}

double AllocationShown(double value)
{
    return QString::number(value, 'g', 15).toDouble();
}

double AllocationEntryValue(TAllocationColumn column, const QString& typed, const TAllocationLine& line)
{
    double value = 0;
    if (!TryReadTypedNumber(typed, value))
        return 0;
    return AllocationEntryValue(column, value, line);
}

double AllocationEntryValue(TAllocationColumn column, double value, const TAllocationLine& line)
{
    // NaN compares false with everything, so the percent test below would let it through and
    // RoundHundredths would raise on it later.
    if (!std::isfinite(value))
        return 0;
    switch (column) {
    case TAllocationColumn::Percent:
        return value < 0 || value > 100 ? 0 : value;
    case TAllocationColumn::Quantity:
        return value > AllocationLimit || !AllocationWithin(value, line.Quantity) ? 0 : value;
    case TAllocationColumn::Amount:
        return std::fabs(value) > AllocationLimit || !AllocationWithin(value, line.Amount) ? 0 : value;
    }
    return 0;
}

void RecalcAllocationRow(TAllocationRow& row, TAllocationColumn column, double value,
                         const TAllocationLine& line)
{
    const double q = line.Quantity;
    const double s = line.Amount;
    switch (column) {
    case TAllocationColumn::Percent:
        // The shares come from the value as passed, not from the rounded percent: 33.333 on an
        // amount of 1000 stores 33.33 % but 333.33, where the rounded percent would give 333.30.
        row.Percent = RoundHundredths(value);
        row.Quantity = RoundHundredths(value * q / 100);
        row.Summa = RoundHundredths(value * s / 100);
        break;
    case TAllocationColumn::Quantity:
        if (q == 0) {
            row.Quantity = value; // nothing to derive the others from
            break;
        }
        // A quantity of 3 on a line of 8 with amount 100 gives 37.5 % and an amount of 37.50.
        row.Percent = RoundHundredths(value / q * 100);
        row.Quantity = RoundHundredths(value);
        row.Summa = RoundHundredths(value * s / q);
        break;
    case TAllocationColumn::Amount:
        if (s == 0) {
            row.Summa = value;
            break;
        }
        // An amount of 10 on a line of 30 with quantity 3 gives 33.33 % and a quantity of 1.
        row.Percent = RoundHundredths(value / s * 100);
        row.Quantity = RoundHundredths(value * q / s);
        row.Summa = RoundHundredths(value);
        break;
    }
    if (value != 0)
        row.InUse = true;
}

void TickAllocationRow(TAllocationRow& row, bool ticked, const TAllocationLine& line)
{
    // The tick is set here because the recalculation only ever sets it: with the 0 of an unticked
    // row it would leave the old tick standing.
    row.InUse = ticked;
    RecalcAllocationRow(row, TAllocationColumn::Percent, ticked ? 100 : 0, line);
}

TAllocationTotals AllocationTotals(const std::vector<TAllocationRow>& rows)
{
    TAllocationTotals t;
    // Every row counts, ticked or not, and the sums stay unrounded; the comparisons round them
    // through AllocationShown.
    for (const TAllocationRow& r : rows) {
        t.Percent += r.Percent;
        t.Quantity += r.Quantity;
        t.Amount += r.Summa;
    }
    return t;
}

double AllocationTotal(const TAllocationTotals& totals, TAllocationColumn column)
{
    switch (column) {
    case TAllocationColumn::Percent:
        return totals.Percent;
    case TAllocationColumn::Quantity:
        return totals.Quantity;
    case TAllocationColumn::Amount:
        return totals.Amount;
    }
    return 0;
}

double AllocationTarget(TAllocationColumn column, const TAllocationLine& line)
{
    switch (column) {
    case TAllocationColumn::Percent:
        return 100;
    case TAllocationColumn::Quantity:
        return line.Quantity;
    case TAllocationColumn::Amount:
        return line.Amount;
    }
    return 0;
}

bool AllocationSaveAllowed(const TAllocationTotals& totals, const TAllocationLine& line)
{
    const double p = AllocationShown(totals.Percent);
    const double q = AllocationShown(totals.Quantity);
    const double s = AllocationShown(totals.Amount);
    // One matching column is enough: three rows of 33.33 % total 99.99, yet the split passes when
    // their amounts reach the line amount.
    if (p == 100 || q == AllocationShown(line.Quantity) || s == AllocationShown(line.Amount))
        return true;
    return p == 0 && q == 0 && s == 0;
}

bool AllocationOpenSaveAllowed(const TAllocationTotals& totals, const TAllocationLine& line)
{
    // A total of 0 means the column is not allocated, which is no mismatch. The percent total is
    // not looked at here.
    const auto off = [](double total, double target) {
        return AllocationShown(total) != 0 && !AllocationSame(total, target);
    };
    return !off(totals.Quantity, line.Quantity) && !off(totals.Amount, line.Amount);
}

bool AllocationColumnExact(const TAllocationTotals& totals, TAllocationColumn active,
                           const TAllocationLine& line)
{
    return AllocationSame(AllocationTotal(totals, active), AllocationTarget(active, line));
}

void AllocationRoundingStep(TAllocationRow& lastRow, const TAllocationTotals& totals,
                            const TAllocationLine& line)
{
    const auto settle = [&](double& value, TAllocationColumn column) {
        const double total = AllocationTotal(totals, column);
        const double target = AllocationTarget(column, line);
        // Without the test for 0, a column nobody allocated would put its whole target on the last
        // row. The totals must include lastRow as it stands. Example: 33.33, 33.33 and 33.34 % of
        // 10 give 3.33 each, 9.99 in all, so the last row becomes 3.34.
        if (AllocationShown(total) != 0 && !AllocationSame(total, target))
            value = RoundHundredths(value + (target - total));
    };
    settle(lastRow.Percent, TAllocationColumn::Percent);
    settle(lastRow.Quantity, TAllocationColumn::Quantity);
    settle(lastRow.Summa, TAllocationColumn::Amount);
}

void AllocateByPercent(std::vector<TAllocationRow>& rows, const TAllocationLine& line)
{
    TAllocationRow* last = nullptr;
    for (TAllocationRow& r : rows)
        if (r.Percent != 0) {
            RecalcAllocationRow(r, TAllocationColumn::Percent, r.Percent, line);
            last = &r;
        }
    // The totals are taken after the loop because it has just rewritten the shares. When the
    // percents do not reach 100, the gap to the line is a part left unallocated, not a rounding
    // difference, and stays.
    if (last && AllocationColumnExact(AllocationTotals(rows), TAllocationColumn::Percent, line))
        AllocationRoundingStep(*last, AllocationTotals(rows), line);
}
