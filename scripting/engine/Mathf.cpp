// Mathf, Random and the small math types of the script API.

#include "scripting/engine/Mathf.h"

#include <cmath>
#include <limits>

#include "Runtime/Math/FloatConversion.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/TypeTraits.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Vector.h"

namespace VivovEngine
{
int32_t SaturatingToInt32(double value)
{
    return ::SaturatingToInt32(value);
}

namespace
{
// Half to even on the widened value.
double RoundHalfToEven(float f)
{
    double value = static_cast<double>(f);
    double integral;
    double fraction = std::modf(value, &integral);
    if (value >= 0.0)
    {
        if (fraction == 0.5)
            return std::fmod(integral, 2.0) == 0.0 ? integral : integral + 1.0;
        return std::floor(value + 0.5);
    }
    if (fraction == -0.5)
        return std::fmod(integral, 2.0) == 0.0 ? integral : integral - 1.0;
    return std::ceil(value - 0.5);
}

float DeltaTime()
{
    return Bound<"VivovEngine.Time::get_deltaTime()", float (*)()>()();
}
} // namespace

float Mathf::Sin(float f) { return static_cast<float>(std::sin(static_cast<double>(f))); }
float Mathf::Cos(float f) { return static_cast<float>(std::cos(static_cast<double>(f))); }
float Mathf::Tan(float f) { return static_cast<float>(std::tan(static_cast<double>(f))); }
float Mathf::Asin(float f) { return static_cast<float>(std::asin(static_cast<double>(f))); }
float Mathf::Acos(float f) { return static_cast<float>(std::acos(static_cast<double>(f))); }
float Mathf::Atan(float f) { return static_cast<float>(std::atan(static_cast<double>(f))); }

float Mathf::Atan2(float y, float x)
{
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

float Mathf::Pow(float f, float p)
{
    return static_cast<float>(std::pow(static_cast<double>(f), static_cast<double>(p)));
}

float Mathf::Log(float f)
{
    return static_cast<float>(std::log(static_cast<double>(f)));
}

float Mathf::Log(float f, float p)
{
    // The class library's rules: NaN operands give NaN; base 1 gives NaN unless the value is 1;
    // base 0 or +infinity gives NaN unless the value is 1.
    double a = static_cast<double>(f);
    double newBase = static_cast<double>(p);
    if (a != a)
        return static_cast<float>(a);
    if (newBase != newBase)
        return static_cast<float>(newBase);
    if (newBase == 1.0)
        return std::numeric_limits<float>::quiet_NaN();
    if (a != 1.0 && (newBase == 0.0 || std::isinf(newBase)))
        return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(std::log(a) / std::log(newBase));
}

float Mathf::Sqrt(float f) { return std::sqrt(f); }
float Mathf::Abs(float f) { return std::fabs(f); }

int32_t Mathf::Abs(int32_t value)
{
    // The most negative value stays itself.
    return value < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(value)) : value;
}

float Mathf::Min(Managed::ArrayOf<float> values)
{
    if (values == nullptr)
        Managed::RaiseNullReference();
    int32_t n = values->GetLength();
    if (n == 0)
        return 0.0f;
    float m = values->GetUnchecked(0);
    for (int32_t i = 1; i < n; ++i)
        if (values->GetUnchecked(i) < m)
            m = values->GetUnchecked(i);
    return m;
}

int32_t Mathf::Max(Managed::ArrayOf<int32_t> values)
{
    if (values == nullptr)
        Managed::RaiseNullReference();
    int32_t n = values->GetLength();
    if (n == 0)
        return 0;
    int32_t m = values->GetUnchecked(0);
    for (int32_t i = 1; i < n; ++i)
        if (values->GetUnchecked(i) > m)
            m = values->GetUnchecked(i);
    return m;
}

float Mathf::Ceil(float f) { return std::ceil(f); }
float Mathf::Floor(float f) { return std::floor(f); }
float Mathf::Round(float f) { return static_cast<float>(RoundHalfToEven(f)); }
int32_t Mathf::RoundToInt(float f) { return SaturatingToInt32(RoundHalfToEven(f)); }
int32_t Mathf::CeilToInt(float f) { return SaturatingToInt32(std::ceil(static_cast<double>(f))); }
int32_t Mathf::FloorToInt(float f) { return SaturatingToInt32(std::floor(static_cast<double>(f))); }

float Mathf::Clamp(float value, float min, float max)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

int32_t Mathf::Clamp(int32_t value, int32_t min, int32_t max)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

float Mathf::InverseLerp(float a, float b, float value)
{
    if (a == b)
        return 0.0f;
    return Clamp01((value - a) / (b - a));
}

float Mathf::Repeat(float t, float length)
{
    return Clamp(t - Floor(t / length) * length, 0.0f, length);
}

float Mathf::DeltaAngle(float current, float target)
{
    float d = Repeat(target - current, 360.0f);
    if (d > 180.0f)
        d -= 360.0f;
    return d;
}

float Mathf::LerpAngle(float a, float b, float t)
{
    float d = Repeat(b - a, 360.0f);
    if (d > 180.0f)
        d -= 360.0f;
    return d * Clamp01(t) + a;
}

float Mathf::MoveTowards(float current, float target, float maxDelta)
{
    if (Abs(target - current) <= maxDelta)
        return target;
    return current + Sign(target - current) * maxDelta;
}

float Mathf::SmoothStep(float from, float to, float t)
{
    t = Clamp01(t);
    t = t * (3.0f * t) - t * (t * (2.0f * t));
    return to * t + from * (1.0f - t);
}

bool Mathf::Approximately(float a, float b)
{
    return Abs(b - a) < Max(1E-06f * Max(Abs(a), Abs(b)), Epsilon * 8.0f);
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                        float deltaTime)
{
    smoothTime = Max(smoothTime, 0.0001f);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTo = target;
    float maxChange = maxSpeed * smoothTime;
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (currentVelocity + omega * change) * deltaTime;
    float output = target + (change + temp) * exp;
    if ((originalTo - current > 0.0f) == (output > originalTo))
    {
        output = originalTo;
        currentVelocity = (output - originalTo) / deltaTime;
    }
    else
        currentVelocity = (currentVelocity - omega * temp) * exp;
    return output;
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime)
{
    return SmoothDamp(current, target, currentVelocity, smoothTime, Infinity, DeltaTime());
}

float Mathf::SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                             float deltaTime)
{
    target = current + DeltaAngle(current, target);
    return SmoothDamp(current, target, currentVelocity, smoothTime, maxSpeed, deltaTime);
}

float Mathf::SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime)
{
    return SmoothDampAngle(current, target, currentVelocity, smoothTime, Infinity, DeltaTime());
}

int32_t Mathf::NextPowerOfTwo(int32_t value)
{
    return Bound<"VivovEngine.Mathf::NextPowerOfTwo(System.Int32)", int32_t (*)(int32_t)>()(value);
}

float Mathf::PerlinNoise(float x, float y)
{
    return Bound<"VivovEngine.Mathf::PerlinNoise(System.Single,System.Single)", float (*)(float, float)>()(x, y);
}

float Mathf::GammaToLinearSpace(float value)
{
    return Bound<"VivovEngine.Mathf::GammaToLinearSpace(System.Single)", float (*)(float)>()(value);
}

float Mathf::LinearToGammaSpace(float value)
{
    return Bound<"VivovEngine.Mathf::LinearToGammaSpace(System.Single)", float (*)(float)>()(value);
}

ValueRangeAttribute* ValueRangeAttribute::Create(float minimum, float maximum)
{
    auto* attribute = Managed::New<ValueRangeAttribute>();
    attribute->min = minimum;
    attribute->max = maximum;
    return attribute;
}

// ---- Random -------------------------------------------------------------------------------------

void Random::InitState(int32_t seed)
{
    Bound<"VivovEngine.Random::InitState(System.Int32)", void (*)(int32_t)>()(seed);
}

float Random::Range(float min, float max)
{
    return Bound<"VivovEngine.Random::Range(System.Single,System.Single)", float (*)(float, float)>()(min, max);
}

int32_t Random::Range(int32_t min, int32_t max)
{
    return Bound<"VivovEngine.Random::RandomRangeInt(System.Int32,System.Int32)", int32_t (*)(int32_t, int32_t)>()(
        min, max);
}

float Random::value()
{
    return Bound<"VivovEngine.Random::get_value()", float (*)()>()();
}

Vector2 Random::insideUnitCircle()
{
    Vector2 result{0.0f, 0.0f};
    Bound<"VivovEngine.Random::GetRandomUnitCircle(VivovEngine.Vector2&)", void (*)(Vector2*)>()(&result);
    return result;
}

Vector3 Random::onUnitSphere()
{
    Vector3 result{0.0f, 0.0f, 0.0f};
    Bound<"VivovEngine.Random::get_onUnitSphere_Injected(VivovEngine.Vector3&)", void (*)(Vector3*)>()(&result);
    return result;
}

} // namespace VivovEngine
