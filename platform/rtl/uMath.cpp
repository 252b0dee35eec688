#include "platform/rtl/uMath.h"
#include "platform/rtl/uExceptions.h"

#include <cfenv>
#include <cmath>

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
