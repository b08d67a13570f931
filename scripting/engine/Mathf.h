#pragma once
// Scalar math of the script API (Mathf), the float limits it takes its epsilon from
// (MathConstants), the script face of the engine's shared random generator (Random), and two small
// data types: an integer range and a float range attribute. Mathf is computed here except
// NextPowerOfTwo, PerlinNoise and the two colour-space curves, which are engine calls; every Random
// operation is an engine call.

#include <cstdint>

#include "platform/managed/Corlib.h"
#include "platform/managed/ManagedObject.h"

namespace VivovEngine
{
struct Vector2;
struct Vector3;

struct MathConstants
{
    // Smallest normal float (bits 0x00800000) and smallest subnormal float (bits 0x00000001).
    static constexpr float FloatMinNormal = 1.17549435E-38f;
    static constexpr float FloatMinDenormal = 1.4E-45f;
    // The player runs with flush-to-zero semantics assumed, so Mathf takes the normal minimum.
    static constexpr bool IsFlushToZeroEnabled = true;
};

struct Mathf
{
    static constexpr float PI = 3.14159274f;
    static constexpr float Infinity = __builtin_huge_valf();
    static constexpr float NegativeInfinity = -__builtin_huge_valf();
    static constexpr float Deg2Rad = 0.0174532924f;
    static constexpr float Rad2Deg = 57.29578f;
    // Every test of Mathf, the vectors and the rotations that speaks of "the epsilon" reads this.
    static constexpr float Epsilon =
        MathConstants::IsFlushToZeroEnabled ? MathConstants::FloatMinNormal : MathConstants::FloatMinDenormal;

    // Trigonometry and logarithms go through double precision and are narrowed to float.
    static float Sin(float f);
    static float Cos(float f);
    static float Tan(float f);
    static float Asin(float f);
    static float Acos(float f);
    static float Atan(float f);
    static float Atan2(float y, float x);
    static float Pow(float f, float p);
    static float Log(float f);
    static float Log(float f, float p);
    static float Sqrt(float f);
    static float Abs(float f);
    static int32_t Abs(int32_t value);

    // a < b ? a : b, so Min(NaN, x) is x and Min(x, NaN) is NaN.
    static float Min(float a, float b) { return a < b ? a : b; }
    static int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
    static float Max(float a, float b) { return a > b ? a : b; }
    static int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
    // 0 for an empty array; a null array raises NullReferenceException.
    static float Min(Managed::ArrayOf<float> values);
    static int32_t Max(Managed::ArrayOf<int32_t> values);

    static float Ceil(float f);
    static float Floor(float f);
    // Half to even: 0.5 gives 0, 1.5 gives 2, 2.5 gives 2, -2.5 gives -2.
    static float Round(float f);
    static int32_t RoundToInt(float f);
    // Out-of-range values saturate, NaN gives 0.
    static int32_t CeilToInt(float f);
    static int32_t FloorToInt(float f);
    // 1 for f >= 0 (also -0), else -1 (also NaN).
    static float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }

    static float Clamp(float value, float min, float max);
    static int32_t Clamp(int32_t value, int32_t min, int32_t max);
    static float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }
    static float Lerp(float a, float b, float t) { return (b - a) * Clamp01(t) + a; }
    static float InverseLerp(float a, float b, float value);
    static float Repeat(float t, float length);
    static float DeltaAngle(float current, float target);
    static float LerpAngle(float a, float b, float t);
    static float MoveTowards(float current, float target, float maxDelta);
    static float SmoothStep(float from, float to, float t);
    static bool Approximately(float a, float b);
    // A critically damped spring step; currentVelocity is read and written.
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                            float deltaTime);
    // maxSpeed +infinity and the frame's delta time.
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime);
    static float SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                                 float deltaTime);
    static float SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime);

    // Engine calls.
    static int32_t NextPowerOfTwo(int32_t value);
    static float PerlinNoise(float x, float y);
    static float GammaToLinearSpace(float value);
    static float LinearToGammaSpace(float value);
};

// The engine's one shared generator; nothing is kept on the script side.
struct Random
{
    static void InitState(int32_t seed);
    // Both ends can come out.
    static float Range(float min, float max);
    // min inclusive, max exclusive when min < max; min without a draw when equal.
    static int32_t Range(int32_t min, int32_t max);
    static float value();
    static Vector2 insideUnitCircle();
    static Vector3 onUnitSphere();
};

struct IntegerRange
{
    int32_t start;
    int32_t length;

    IntegerRange() = default;
    constexpr IntegerRange(int32_t s, int32_t l) : start(s), length(l) {}
    // start + length, wrapping.
    int32_t end() const { return static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(length)); }
};

// A float range attached to a field as metadata.
class ValueRangeAttribute : public Managed::AttributeObject
{
public:
    using Super = Managed::AttributeObject;
    // Only the attribute tables make these.
    static ValueRangeAttribute* Create(float minimum, float maximum);
    float min = 0.0f;
    float max = 0.0f;
};

// Saturating float/double to int32 conversion with NaN giving 0 (the script runtime's rule).
int32_t SaturatingToInt32(double value);

} // namespace VivovEngine
