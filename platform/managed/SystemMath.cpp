// "System.Math" functions with the base class library's argument rules.

#include "platform/managed/SystemMath.h"

#include <cfenv>

#include "platform/managed/Exceptions.h"

namespace Managed::SystemMath
{
namespace
{
template<class T>
T ClampChecked(T v, T min, T max)
{
    if (min > max)
        RaiseArgument("'min' cannot be greater than 'max'.");
    return v < min ? min : (v > max ? max : v);
}
} // namespace

double Clamp(double v, double min, double max)
{
    return ClampChecked(v, min, max);
}
float Clamp(float v, float min, float max)
{
    return ClampChecked(v, min, max);
}
int32_t Clamp(int32_t v, int32_t min, int32_t max)
{
    return ClampChecked(v, min, max);
}

double Round(double v)
{
    // The default rounding mode rounds halves to even.
    return std::nearbyint(v);
}

double Round(double v, int32_t digits)
{
    if (digits < 0 || digits > 15)
        RaiseArgumentOutOfRange("digits", "Rounding digits must be between 0 and 15, inclusive.");
    if (std::fabs(v) >= 1e16)
        return v;
    double power = std::pow(10.0, digits);
    double scaled = v * power;
    if (!std::isfinite(scaled))
        return v;
    return std::nearbyint(scaled) / power;
}

double RoundAwayFromZero(double v)
{
    return std::round(v);
}

double Log(double v, double newBase)
{
    if (std::isnan(v) || std::isnan(newBase) || newBase == 1.0 || newBase < 0 ||
        (newBase == 0.0 && v != 1.0) || (std::isinf(newBase) && v != 1.0))
        return std::numeric_limits<double>::quiet_NaN();
    if (v == 1.0 && (newBase == 0.0 || std::isinf(newBase)))
        return 0.0;
    return std::log(v) / std::log(newBase);
}

int32_t Sign(double v)
{
    if (std::isnan(v))
        RaiseCorlib("System", "ArithmeticException", "Function does not accept floating point Not-a-Number values.");
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

int32_t Sign(int64_t v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

} // namespace Managed::SystemMath
