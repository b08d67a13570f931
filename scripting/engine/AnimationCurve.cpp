// Animation curves: the script object over an engine curve and the two factories.

#include "scripting/engine/AnimationCurve.h"

#include <functional>

#include "platform/managed/Registration.h"
#include "scripting/engine/Bindings.h"

using Managed::ManagedObject;

namespace VivovEngine
{
Keyframe Keyframes::Make(float time, float value)
{
    return Make(time, value, 0.0f, 0.0f);
}

Keyframe Keyframes::Make(float time, float value, float inTangent, float outTangent)
{
    Keyframe k{};
    k.time = time;
    k.value = value;
    k.inSlope = inTangent;
    k.outSlope = outTangent;
    k.weightedMode = 0;
    k.inWeight = 0.0f;
    k.outWeight = 0.0f;
    return k;
}

Keyframe Keyframes::Make(float time, float value, float inTangent, float outTangent, float inWeight, float outWeight)
{
    Keyframe k = Make(time, value, inTangent, outTangent);
    k.weightedMode = 3;
    k.inWeight = inWeight;
    k.outWeight = outWeight;
    return k;
}

AnimationCurve* AnimationCurve::Create(Managed::ArrayOf<Keyframe> keys)
{
    auto* curve = Managed::New<AnimationCurve>();
    curve->m_Ptr = Bound<"VivovEngine.AnimationCurve::Internal_Create(VivovEngine.Keyframe[])", void* (*)(ManagedObject*)>()(keys);
    return curve;
}

void AnimationCurve::Finalize(AnimationCurve* curve)
{
    Bound<"VivovEngine.AnimationCurve::Internal_Destroy(System.IntPtr)", void (*)(void*)>()(curve->m_Ptr);
    curve->m_Ptr = nullptr;
}

float AnimationCurve::Evaluate(float time)
{
    return Bound<"VivovEngine.AnimationCurve::Evaluate(System.Single)", float (*)(ManagedObject*, float)>()(this, time);
}

Managed::ArrayOf<Keyframe> AnimationCurve::keys()
{
    return static_cast<Managed::ArrayOf<Keyframe>>(
        Bound<"VivovEngine.AnimationCurve::GetKeys()", ManagedObject* (*)(ManagedObject*)>()(this));
}

void AnimationCurve::set_keys(Managed::ArrayOf<Keyframe> keys)
{
    Bound<"VivovEngine.AnimationCurve::SetKeys(VivovEngine.Keyframe[])", void (*)(ManagedObject*, ManagedObject*)>()(this, keys);
}

int32_t AnimationCurve::AddKey(Keyframe key)
{
    return Bound<"VivovEngine.AnimationCurve::AddKey_Internal_Injected(VivovEngine.Keyframe&)", int32_t (*)(ManagedObject*, Keyframe*)>()(
        this, &key);
}

int32_t AnimationCurve::length()
{
    return Bound<"VivovEngine.AnimationCurve::get_length()", int32_t (*)(ManagedObject*)>()(this);
}

Keyframe AnimationCurve::GetKey(int32_t index)
{
    Keyframe key{};
    Bound<"VivovEngine.AnimationCurve::GetKey_Injected(System.Int32,VivovEngine.Keyframe&)", void (*)(ManagedObject*, int32_t, Keyframe*)>()(
        this, index, &key);
    return key;
}

int32_t AnimationCurve::preWrapMode()
{
    return Bound<"VivovEngine.AnimationCurve::get_preWrapMode()", int32_t (*)(ManagedObject*)>()(this);
}

void AnimationCurve::set_preWrapMode(int32_t mode)
{
    Bound<"VivovEngine.AnimationCurve::set_preWrapMode(VivovEngine.WrapMode)", void (*)(ManagedObject*, int32_t)>()(this, mode);
}

int32_t AnimationCurve::postWrapMode()
{
    return Bound<"VivovEngine.AnimationCurve::get_postWrapMode()", int32_t (*)(ManagedObject*)>()(this);
}

void AnimationCurve::set_postWrapMode(int32_t mode)
{
    Bound<"VivovEngine.AnimationCurve::set_postWrapMode(VivovEngine.WrapMode)", void (*)(ManagedObject*, int32_t)>()(this, mode);
}

namespace
{
AnimationCurve* TwoKeyCurve(float timeStart, float valueStart, float timeEnd, float valueEnd, bool straight)
{
    if (timeStart == timeEnd)
    {
        auto one = Managed::ArrayOf<Keyframe>::New(1);
        one->GetUnchecked(0) = Keyframes::Make(timeStart, valueStart);
        return AnimationCurve::Create(one);
    }
    float tangent = straight ? (valueEnd - valueStart) / (timeEnd - timeStart) : 0.0f;
    auto keys = Managed::ArrayOf<Keyframe>::New(2);
    keys->GetUnchecked(0) = Keyframes::Make(timeStart, valueStart, 0.0f, tangent);
    keys->GetUnchecked(1) = Keyframes::Make(timeEnd, valueEnd, tangent, 0.0f);
    return AnimationCurve::Create(keys);
}
} // namespace

AnimationCurve* AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd)
{
    return TwoKeyCurve(timeStart, valueStart, timeEnd, valueEnd, true);
}

AnimationCurve* AnimationCurve::EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd)
{
    return TwoKeyCurve(timeStart, valueStart, timeEnd, valueEnd, false);
}

bool AnimationCurve::Equals(ManagedObject* other)
{
    if (other == nullptr)
        return false;
    if (other == this)
        return true;
    if (other->GetClass() != GetClass())
        return false;
    return Equals(static_cast<AnimationCurve*>(other));
}

bool AnimationCurve::Equals(AnimationCurve* other)
{
    if (other == nullptr)
        return false;
    if (other == this || other->m_Ptr == m_Ptr)
        return true;
    // The engine compares the two curves' contents.
    return Bound<"VivovEngine.AnimationCurve::Internal_Equals(System.IntPtr)", bool (*)(void*, void*)>()(m_Ptr, other->m_Ptr);
}

int32_t AnimationCurve::GetHashCode()
{
    auto bits = reinterpret_cast<uintptr_t>(m_Ptr);
    return static_cast<int32_t>(static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32));
}

void RegisterAnimationCurveClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<AnimationCurve>(image, "VivovEngine", "AnimationCurve")
        .Sealed()
        .Field("m_Ptr", &AnimationCurve::m_Ptr, kFieldFamily)
        .Method("Evaluate", &AnimationCurve::Evaluate)
        .Finalizer(&AnimationCurve::Finalize);
}

} // namespace VivovEngine
