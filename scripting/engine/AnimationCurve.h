#pragma once
// VivovEngine.AnimationCurve: a script object that owns one engine curve (sorted keys with wrap
// modes, evaluated by the engine), and the 28-byte key record shared with the engine.

#include <cstdint>

#include "Runtime/Math/AnimationCurve.h"
#include "platform/managed/Metadata.h"

namespace VivovEngine
{
// The key record of the engine: time, value, in and out slopes, weighted mode, in and out weights.
using Keyframe = KeyframeFloat;
static_assert(sizeof(Keyframe) == 28, "a curve key crosses the bridge as 28 bytes");

namespace Keyframes
{
// Slopes, weighted mode and weights 0.
Keyframe Make(float time, float value);
// Weighted mode and weights 0.
Keyframe Make(float time, float value, float inTangent, float outTangent);
// Weighted mode 3 (both sides weighted).
Keyframe Make(float time, float value, float inTangent, float outTangent, float inWeight, float outWeight);
} // namespace Keyframes

class AnimationCurve : public Managed::ManagedObject
{
public:
    void* m_Ptr = nullptr;

    // A null array makes an empty curve.
    static AnimationCurve* Create(Managed::ArrayOf<Keyframe> keys);
    static AnimationCurve* Create() { return Create(nullptr); }
    static void Finalize(AnimationCurve* curve);

    float Evaluate(float time);
    Managed::ArrayOf<Keyframe> keys();
    void set_keys(Managed::ArrayOf<Keyframe> keys);
    int32_t AddKey(Keyframe key);
    int32_t AddKey(float time, float value) { return AddKey(Keyframes::Make(time, value)); }
    int32_t length();
    Keyframe GetKey(int32_t index);
    int32_t preWrapMode();
    void set_preWrapMode(int32_t mode);
    int32_t postWrapMode();
    void set_postWrapMode(int32_t mode);

    // One key when the times are equal; otherwise two keys joined by the straight line.
    static AnimationCurve* Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    // The same keys with every slope 0.
    static AnimationCurve* EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);

    bool Equals(Managed::ManagedObject* other) override;
    bool Equals(AnimationCurve* other);
    int32_t GetHashCode() override;
};

void RegisterAnimationCurveClasses(Managed::Image* image);

} // namespace VivovEngine
