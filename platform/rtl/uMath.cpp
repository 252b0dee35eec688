#include "platform/rtl/uMath.h"
#include "platform/rtl/uExceptions.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// 2^63: the first double outside int64_t; -2^63 itself is inside.
constexpr double kInt64Limit = 9223372036854775808.0;

int64_t ToInt64(double whole)
{
    if (!(whole >= -kInt64Limit && whole < kInt64Limit))
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    return static_cast<int64_t>(whole);
}

} // namespace

int64_t Round(double value)
{
    // std::nearbyint follows the current rounding mode; the program never leaves the default
    // (to nearest, ties to even), but a library could, so the mode is pinned here.
    const int saved = std::fegetround();
    if (saved != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    const double whole = std::nearbyint(value);
    if (saved != FE_TONEAREST)
        std::fesetround(saved);
    return ToInt64(whole);
}

int64_t Trunc(double value)
{
    return ToInt64(std::trunc(value));
}

double Frac(double value)
{
    return value - std::trunc(value);
}

bool SameValue(double a, double b, double epsilon)
{
    constexpr double kResolution = 1e-12;
    if (epsilon == 0)
        epsilon = std::fmax(std::fmin(std::fabs(a), std::fabs(b)) * kResolution, kResolution);
    return a > b ? (a - b) <= epsilon : (b - a) <= epsilon;
}

namespace {

// A finite double as a decimal of 15 significant digits: value = mantissa × 10^exponent.
struct TDecimal15 {
    bool Negative = false;
    __int128 Mantissa = 0;
    int Exponent = 0;
};

TDecimal15 Decimal15(double value)
{
    // "%.14e" writes d.dddddddddddddde±x: 15 significant digits, correctly rounded.
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", std::fabs(value));
    TDecimal15 d;
    d.Negative = std::signbit(value) && value != 0;
    const char* p = text;
    int digits = 0;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') {
            d.Mantissa = d.Mantissa * 10 + (*p - '0');
            ++digits;
        }
    d.Exponent = (*p == 'e' ? std::atoi(p + 1) : 0) - (digits - 1);
    // Trailing zeros say nothing: a shorter mantissa keeps the scaling below small.
    while (d.Mantissa != 0 && d.Mantissa % 10 == 0) {
        d.Mantissa /= 10;
        ++d.Exponent;
    }
    return d;
}

__int128 MathPow10(int n)
{
    __int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// The double nearest to ±whole × 10^exponent (strtod rounds correctly).
double MathFromDecimal(bool negative, __int128 whole, int exponent)
{
    if (whole == 0)
        return 0.0;
    char digits[64];
    int n = 0;
    for (__int128 w = whole; w != 0; w /= 10)
        digits[n++] = char('0' + int(w % 10));
    char text[96];
    int at = 0;
    if (negative)
        text[at++] = '-';
    while (n > 0)
        text[at++] = digits[--n];
    at += std::snprintf(text + at, sizeof text - size_t(at), "e%d", exponent);
    return std::strtod(text, nullptr);
}

// The exact decimal form: value / step as a fraction of two whole numbers, rounded halves away
// from zero, times the step.
double RoundMoneyDecimal(double value, double step)
{
    const TDecimal15 v = Decimal15(value);
    const TDecimal15 s = Decimal15(step);
    if (v.Mantissa == 0)
        return 0.0;
    // value / step = (v.M / s.M) × 10^k.
    const int k = v.Exponent - s.Exponent;
    if (k > 20)
        return value; // whole steps already, far beyond any amount
    if (k < -36)
        return 0.0; // far below half a step
    __int128 numerator = v.Mantissa;
    __int128 denominator = s.Mantissa;
    if (k >= 0)
        numerator *= MathPow10(k);
    else
        denominator *= MathPow10(-k);
    __int128 q = numerator / denominator;
    if (2 * (numerator % denominator) >= denominator)
        ++q;
    return MathFromDecimal(v.Negative, q * s.Mantissa, s.Exponent);
}

} // namespace

double RoundMoney(double value, double step)
{
    if (!std::isfinite(value) || !std::isfinite(step))
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    step = std::fabs(step);
    if (step == 0)
        step = 0.01;
    // The common case without strings: a step of 1/n (0.01, 0.05, 0.1, 1, 0.001) whose scaled value
    // lies clearly off a half. Near a half, or for another step, the decimal form decides.
    const double perUnit = std::nearbyint(1 / step);
    if (perUnit >= 1 && perUnit <= 1e6 && std::fabs(perUnit * step - 1) < 1e-12) {
        const double scaled = value * perUnit;
        const double magnitude = std::fabs(scaled);
        if (magnitude < 1e14) {
            const double fraction = magnitude - std::floor(magnitude);
            // One unit of the 15th significant digit of the value, in steps, with room to spare.
            const double doubt = magnitude * 1e-13 + 1e-9;
            if (std::fabs(fraction - 0.5) > doubt) {
                const double whole = std::floor(magnitude) + (fraction > 0.5 ? 1 : 0);
                if (whole == 0)
                    return 0.0; // never a negative zero
                const double result = whole / perUnit;
                return scaled < 0 ? -result : result;
            }
        }
    }
    return RoundMoneyDecimal(value, step);
}

int64_t MoneyCents(double value)
{
    const double cents = RoundMoney(value) * 100;
    return ToInt64(std::nearbyint(cents));
}
