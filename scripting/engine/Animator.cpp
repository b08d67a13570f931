// vivov: own unit
// Animator, state-information and state-machine behaviour forwards.

#include "scripting/engine/Animator.h"

#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Bindings.h"

using Managed::String;

namespace VivovEngine
{
bool AnimatorStateInfo::IsName(String* name) const
{
    const int32_t hash = Animator::StringToHash(name);
    return hash == m_FullPath || hash == m_Name || hash == m_Path;
}

int32_t Animator::StringToHash(String* name)
{
    return Bound<"VivovEngine.Animator::StringToHash(System.String)", int32_t (*)(String*)>()(name);
}

void Animator::Play(String* stateName, int32_t layer, float normalizedTime)
{
    Play(StringToHash(stateName), layer, normalizedTime);
}

void Animator::Play(int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    Bound<"VivovEngine.Animator::Play(System.Int32,System.Int32,System.Single)", void (*)(Animator*, int32_t, int32_t, float)>()(
        this, stateNameHash, layer, normalizedTime);
}

void Animator::CrossFade(String* stateName, float duration, int32_t layer, float normalizedTimeOffset)
{
    Bound<"VivovEngine.Animator::CrossFade(System.Int32,System.Single,System.Int32,System.Single,System.Single)",
          void (*)(Animator*, int32_t, float, int32_t, float, float)>()(this, StringToHash(stateName), duration, layer,
                                                                        normalizedTimeOffset, 0.0f);
}

void Animator::SetFloat(String* name, float value)
{
    Bound<"VivovEngine.Animator::SetFloatString(System.String,System.Single)", void (*)(Animator*, String*, float)>()(this, name, value);
}
float Animator::GetFloat(String* name)
{
    return Bound<"VivovEngine.Animator::GetFloatID(System.Int32)", float (*)(Animator*, int32_t)>()(this, StringToHash(name));
}
void Animator::SetBool(String* name, bool value)
{
    Bound<"VivovEngine.Animator::SetBoolString(System.String,System.Boolean)", void (*)(Animator*, String*, bool)>()(this, name, value);
}
bool Animator::GetBool(String* name)
{
    return Bound<"VivovEngine.Animator::GetBoolID(System.Int32)", bool (*)(Animator*, int32_t)>()(this, StringToHash(name));
}
void Animator::SetInteger(String* name, int32_t value)
{
    Bound<"VivovEngine.Animator::SetIntegerString(System.String,System.Int32)", void (*)(Animator*, String*, int32_t)>()(this, name, value);
}
int32_t Animator::GetInteger(String* name)
{
    return Bound<"VivovEngine.Animator::GetIntegerID(System.Int32)", int32_t (*)(Animator*, int32_t)>()(this, StringToHash(name));
}
void Animator::SetTrigger(String* name)
{
    Bound<"VivovEngine.Animator::SetTriggerString(System.String)", void (*)(Animator*, String*)>()(this, name);
}
void Animator::ResetTrigger(String* name)
{
    Bound<"VivovEngine.Animator::ResetTriggerString(System.String)", void (*)(Animator*, String*)>()(this, name);
}

int32_t Animator::layerCount()
{
    return Bound<"VivovEngine.Animator::get_layerCount()", int32_t (*)(Animator*)>()(this);
}
float Animator::GetLayerWeight(int32_t layer)
{
    return Bound<"VivovEngine.Animator::GetLayerWeight(System.Int32)", float (*)(Animator*, int32_t)>()(this, layer);
}
void Animator::SetLayerWeight(int32_t layer, float weight)
{
    Bound<"VivovEngine.Animator::SetLayerWeight(System.Int32,System.Single)", void (*)(Animator*, int32_t, float)>()(this, layer, weight);
}
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int32_t layer)
{
    AnimatorStateInfo info;
    Bound<"VivovEngine.Animator::GetAnimatorStateInfo(System.Int32,VivovEngine.StateInfoIndex,VivovEngine.AnimatorStateInfo&)",
          void (*)(Animator*, int32_t, int32_t, AnimatorStateInfo*)>()(this, layer, 0, &info);
    return info;
}
bool Animator::IsInTransition(int32_t layer)
{
    return Bound<"VivovEngine.Animator::IsInTransition(System.Int32)", bool (*)(Animator*, int32_t)>()(this, layer);
}

float Animator::speed()
{
    return Bound<"VivovEngine.Animator::get_speed()", float (*)(Animator*)>()(this);
}
void Animator::set_speed(float value)
{
    Bound<"VivovEngine.Animator::set_speed(System.Single)", void (*)(Animator*, float)>()(this, value);
}
RuntimeAnimatorController* Animator::runtimeAnimatorController()
{
    return Bound<"VivovEngine.Animator::get_runtimeAnimatorController()", RuntimeAnimatorController* (*)(Animator*)>()(this);
}
void Animator::set_runtimeAnimatorController(RuntimeAnimatorController* value)
{
    Bound<"VivovEngine.Animator::set_runtimeAnimatorController(VivovEngine.RuntimeAnimatorController)",
          void (*)(Animator*, RuntimeAnimatorController*)>()(this, value);
}
bool Animator::hasBoundPlayables()
{
    return Bound<"VivovEngine.Animator::get_hasBoundPlayables()", bool (*)(Animator*)>()(this);
}

void RegisterAnimatorClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineValueType<AnimatorStateInfo>(image, "VivovEngine", "AnimatorStateInfo")
        .Field("m_Name", &AnimatorStateInfo::m_Name, kFieldPrivate)
        .Field("m_Path", &AnimatorStateInfo::m_Path, kFieldPrivate)
        .Field("m_FullPath", &AnimatorStateInfo::m_FullPath, kFieldPrivate)
        .Field("m_NormalizedTime", &AnimatorStateInfo::m_NormalizedTime, kFieldPrivate)
        .Field("m_Length", &AnimatorStateInfo::m_Length, kFieldPrivate)
        .Field("m_Speed", &AnimatorStateInfo::m_Speed, kFieldPrivate)
        .Field("m_SpeedMultiplier", &AnimatorStateInfo::m_SpeedMultiplier, kFieldPrivate)
        .Field("m_Tag", &AnimatorStateInfo::m_Tag, kFieldPrivate)
        .Field("m_Loop", &AnimatorStateInfo::m_Loop, kFieldPrivate);
    DefineValueType<Animations::AnimatorControllerPlayable>(image, "VivovEngine.Animations", "AnimatorControllerPlayable")
        .Field("m_Handle", &Animations::AnimatorControllerPlayable::m_Handle, kFieldPrivate);
    DefineClass<RuntimeAnimatorController>(image, "VivovEngine", "RuntimeAnimatorController");
    DefineClass<Animator>(image, "VivovEngine", "Animator")
        .Method("get_speed", &Animator::speed)
        .Method("set_speed", &Animator::set_speed)
        .Method("get_layerCount", &Animator::layerCount);
    DefineClass<StateMachineBehaviour>(image, "VivovEngine", "StateMachineBehaviour");
}
} // namespace VivovEngine
