#pragma once
// Rounding and comparison of the 64-bit binary numbers that hold money and quantities.

#include <cstdint>

// Rounds to the nearest integer, ties to even, on the exact binary value: 2.5 -> 2, 3.5 -> 4,
// and 1.005 * 100 (which is 100.49999...) -> 100. Raises EInvalidOp for NaN, infinities and
// values outside the 64-bit integer range.
int64_t Round(double value);

// Drops the fraction (towards zero); raises EInvalidOp like Round.
int64_t Trunc(double value);

// The fraction with the sign of the value: Frac(-1.25) = -0.25.
double Frac(double value);

// True when a and b differ by at most epsilon; an epsilon of 0 picks one that scales with the
// smaller magnitude (1e-12 relative, at least 1e-12).
bool SameValue(double a, double b, double epsilon = 0);

// The one rounding of money (and of any amount rounded to a step: cents, 0.05, 0.10, 1.00, a
// quantity's 0.001): to the nearest multiple of the step, halves away from zero, judged on the
// value as a decimal of 15 significant digits, the precision a double keeps of a typed amount. So
// 4.725 (binary 4.72499999...) is a half and gives 4.73, -4.725 gives -4.73, 3 × 1.115 gives 3.35
// and -3 × 1.115 gives -3.35: a credit mirrors its debit to the cent. The result is the double
// nearest to the rounded decimal. A step of 0 counts as 0.01; a negative step as its magnitude.
// Raises EInvalidOp for NaN, infinities and a step that is no finite number.
double RoundMoney(double value, double step = 0.01);

// The whole cents of an amount rounded by RoundMoney; raises EInvalidOp past the 64-bit range.
int64_t MoneyCents(double value);
