#pragma once
// "System.Math" for script code: the results the base class library gives, including its NaN
// rules (Max and Min return NaN when either operand is NaN) and rounding half to even.

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace Managed::SystemMath
{
constexpr double PI = 3.14159265358979323846;
constexpr double E = 2.7182818284590452354;

template<class T>
T Abs(T v)
{
    return v < 0 ? -v : v;
}
inline double Abs(double v)
{
    return std::fabs(v);
}
inline float Abs(float v)
{
    return std::fabs(v);
}

template<class T>
T Max(T a, T b)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        if (std::isnan(a) || std::isnan(b))
            return std::numeric_limits<T>::quiet_NaN();
    }
    return a > b ? a : b;
}
template<class T>
T Min(T a, T b)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        if (std::isnan(a) || std::isnan(b))
            return std::numeric_limits<T>::quiet_NaN();
    }
    return a < b ? a : b;
}
// Raises ArgumentException when min > max.
double Clamp(double v, double min, double max);
float Clamp(float v, float min, float max);
int32_t Clamp(int32_t v, int32_t min, int32_t max);

// Half to even ("banker's rounding").
double Round(double v);
// Rounds to the number of fractional digits (0..15; others raise ArgumentOutOfRangeException).
double Round(double v, int32_t digits);
// Half away from zero.
double RoundAwayFromZero(double v);
inline double Floor(double v)
{
    return std::floor(v);
}
inline double Ceiling(double v)
{
    return std::ceil(v);
}
inline double Truncate(double v)
{
    return std::trunc(v);
}
inline double Sqrt(double v)
{
    return std::sqrt(v);
}
inline double Pow(double x, double y)
{
    return std::pow(x, y);
}
inline double Exp(double v)
{
    return std::exp(v);
}
inline double Log(double v)
{
    return std::log(v);
}
double Log(double v, double newBase);
inline double Log10(double v)
{
    return std::log10(v);
}
inline double Sin(double v)
{
    return std::sin(v);
}
inline double Cos(double v)
{
    return std::cos(v);
}
inline double Tan(double v)
{
    return std::tan(v);
}
inline double Asin(double v)
{
    return std::asin(v);
}
inline double Acos(double v)
{
    return std::acos(v);
}
inline double Atan(double v)
{
    return std::atan(v);
}
inline double Atan2(double y, double x)
{
    return std::atan2(y, x);
}
// -1, 0 or 1; NaN raises ArithmeticException.
int32_t Sign(double v);
int32_t Sign(int64_t v);

} // namespace Managed::SystemMath
