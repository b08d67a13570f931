#pragma once
// Component access shared by the curve units: float, Vector3f and Quaternionf keys are treated
// as one, three or four float components. Private to the math library.

#include <cmath>
#include <limits>

#include "Runtime/Math/AnimationCurve.h"

namespace curve_detail
{
const float kInfinity = std::numeric_limits<float>::infinity();

template<class T>
constexpr int ComponentCount() { return (int)(sizeof(T) / sizeof(float)); }

// Quaternion keys step as a whole: one stepped component holds all four.
template<class T>
constexpr bool StepsTogether() { return false; }
template<>
constexpr bool StepsTogether<Quaternionf>() { return true; }

template<class T>
float* Comp(T& v) { return reinterpret_cast<float*>(&v); }
template<class T>
const float* Comp(const T& v) { return reinterpret_cast<const float*>(&v); }

template<class T>
T Splat(float f)
{
    T v;
    for (int i = 0; i < ComponentCount<T>(); ++i)
        Comp(v)[i] = f;
    return v;
}

template<class T>
T Zero() { return Splat<T>(0.0f); }

inline bool IsFiniteTime(float t) { return std::isfinite(t); }

// Per component: true when that component's segment is stepped.
template<class T>
void SteppedComponents(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, bool stepped[4])
{
    bool any = false;
    for (int i = 0; i < ComponentCount<T>(); ++i)
    {
        stepped[i] = Comp(lhs.outSlope)[i] == kInfinity || Comp(rhs.inSlope)[i] == kInfinity;
        any = any || stepped[i];
    }
    if (StepsTogether<T>() && any)
        for (int i = 0; i < ComponentCount<T>(); ++i)
            stepped[i] = true;
}

template<class T>
bool IsWeightedSegment(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs)
{
    return (lhs.weightedMode & kOutWeighted) != 0 || (rhs.weightedMode & kInWeighted) != 0;
}

} // namespace curve_detail
