#include "platform/qt/Rounding.h"

#include <cfenv>
#include <climits>
#include <cmath>

namespace qv {

namespace {

int Saturate(double Value)
{
    if (std::isnan(Value))
        return 0;
    if (Value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (Value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(Value);
}

} // namespace

int Rnd(double Value)
{
    // nearbyint follows the rounding mode; only to-nearest gives halves to even.
    const int mode = std::fegetround();
    if (mode != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(Value);
    if (mode != FE_TONEAREST)
        std::fesetround(mode);
    return Saturate(r);
}

int Trunc(double Value)
{
    return Saturate(std::trunc(Value));
}

double RoundZoom(double Value)
{
    if (!std::isfinite(Value))
        return 0.0;
    const double scaled = Value * 100.0;
    if (!std::isfinite(scaled))
        return 0.0;
    return std::round(scaled) / 100.0;
}

} // namespace qv
