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
