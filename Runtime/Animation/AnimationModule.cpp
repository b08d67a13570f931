#include "Runtime/Animation/AnimationModule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Director/DirectorModule.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerStartupList.h"
#include "Runtime/Mono/ScriptModuleHooks.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Time/TimeManager.h"

class ZizedezAnimation : public IAnimation
{
public:
    // Custom binding kinds of other modules' animatable classes (21 renderer, 23 sprite renderer, ...).
    void RegisterBinding(const TypeRecord* type, int bindingType, IAnimationBinding* binding) override
    {
        m_Bindings[bindingType] = {type, binding};
    }
    const TypeRecord* GetBindingType(int bindingType) const
    {
        auto it = m_Bindings.find(bindingType);
        return it != m_Bindings.end() ? it->second.first : nullptr;
    }

private:
    std::map<int, std::pair<const TypeRecord*, IAnimationBinding*> > m_Bindings;
};

namespace
{
ZizedezAnimation* g_Animation = nullptr;

// Instance IDs, so that an animator destroyed during the pass is skipped rather than touched.
std::vector<int32_t>& ActiveAnimators()
{
    static std::vector<int32_t> s_Animators;
    return s_Animators;
}

// The entry is shared with the graph scheduler: its phase runs first, then the animators' pass.
void AnimatorStatePassEntry()
{
    DirectorUpdateAnimationBeginEntry();
    TimeManager& time = GetTimeManager();
    RunAnimatorStatePass(time.GetDeltaTime(), time.GetUnscaledDeltaTime());
}

void BindAnimationModuleClasses()
{
    InitializeAnimationModule();
    BindAnimatorClasses();
    // The behaviour message slots must exist before any script cache is built.
    RegisterStateMachineBehaviourMessageSlots();
    SetPlayerLoopSlot(kPlayerLoop_PreLateUpdate_DirectorUpdateAnimationBegin, &AnimatorStatePassEntry);
}
} // namespace

void InitializeAnimationModule()
{
    if (g_Animation != nullptr)
        return;
    g_Animation = new ZizedezAnimation();
    SetIAnimation(g_Animation);
}

void CleanupAnimationModule()
{
    if (g_Animation == nullptr)
        return;
    SetIAnimation(nullptr);
    delete g_Animation;
    g_Animation = nullptr;
}

ZizedezAnimation* GetZizedezAnimation()
{
    return g_Animation;
}

bool CheckBonesAgainstAvatar(Animator& animator, const uint32_t* boneHashes, size_t count, int32_t* outIndices)
{
    if (animator.GetHasTransformHierarchy() || animator.GetSkeletonNodeIDs() == nullptr)
        return false;
    if (count == 0)
        return true;
    for (size_t i = 0; i < count; ++i)
    {
        uint16_t index = kNoSkeletonIndex;
        if (!animator.GetSkeletonIndexFromBoneHash(boneHashes[i], index))
        {
            outIndices[i] = -1;
            NamedObject* avatar = animator.GetAvatar().Dereference();
            ErrorStringObject(FormatString("The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is "
                                           "generated in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.",
                                           avatar != nullptr ? avatar->GetName() : "NULL")
                                  .c_str(),
                              avatar != nullptr ? avatar->GetInstanceID() : 0);
            return false;
        }
        outIndices[i] = index;
    }
    return true;
}

void RegisterAnimationModule()
{
    AddPlayerModuleClassBinder(&BindAnimationModuleClasses);
}

void RegisterActiveAnimator(Animator& animator)
{
    std::vector<int32_t>& list = ActiveAnimators();
    const int32_t id = animator.GetInstanceID();
    if (std::find(list.begin(), list.end(), id) == list.end())
        list.push_back(id);
}

void UnregisterActiveAnimator(Animator& animator)
{
    std::vector<int32_t>& list = ActiveAnimators();
    list.erase(std::remove(list.begin(), list.end(), animator.GetInstanceID()), list.end());
}

size_t GetActiveAnimatorCount()
{
    return ActiveAnimators().size();
}

void RunAnimatorStatePass(float deltaTime, float unscaledDeltaTime)
{
    // Over a copy: behaviours may enable, disable or destroy animators meanwhile.
    const std::vector<int32_t> ids = ActiveAnimators();
    for (int32_t id : ids)
    {
        Object* o = Object::IDToPointerMaybeThreaded(id, false);
        if (o == nullptr || !o->IsDerivedFrom(TypeOf<Animator>()))
            continue;
        Animator* animator = static_cast<Animator*>(o);
        if (!animator->IsAddedToManager())
            continue;
        animator->StatePass(animator->GetUpdateMode() == kAnimatorUnscaledFrameTime ? unscaledDeltaTime : deltaTime);
    }
}

// ---- script operations ----

namespace
{
AnimatorControllerPlayable* BoundPlayable(Animator& animator)
{
    return animator.GetControllerPlayable();
}
} // namespace

#define ANIMATOR_SET(Name, Call, Type)                                       \
    int32_t Name(Animator& animator, uint32_t id, Type value)                \
    {                                                                        \
        AnimatorControllerPlayable* p = BoundPlayable(animator);             \
        return p == nullptr ? kParameterNoBoundOutput : p->Call(id, value); \
    }
ANIMATOR_SET(AnimatorSetFloat, SetFloat, float)
ANIMATOR_SET(AnimatorSetInteger, SetInteger, int32_t)
ANIMATOR_SET(AnimatorSetBool, SetBool, bool)
#undef ANIMATOR_SET

#define ANIMATOR_GET(Name, Call, Type, Zero)                                \
    int32_t Name(Animator& animator, uint32_t id, Type& value)              \
    {                                                                       \
        value = Zero;                                                       \
        AnimatorControllerPlayable* p = BoundPlayable(animator);            \
        return p == nullptr ? kParameterNoBoundOutput : p->Call(id, value); \
    }
ANIMATOR_GET(AnimatorGetFloat, GetFloat, float, 0.0f)
ANIMATOR_GET(AnimatorGetInteger, GetInteger, int32_t, 0)
ANIMATOR_GET(AnimatorGetBool, GetBool, bool, false)
#undef ANIMATOR_GET

int32_t AnimatorSetTrigger(Animator& animator, uint32_t id)
{
    AnimatorControllerPlayable* p = BoundPlayable(animator);
    return p == nullptr ? kParameterNoBoundOutput : p->SetTrigger(id);
}

int32_t AnimatorResetTrigger(Animator& animator, uint32_t id)
{
    AnimatorControllerPlayable* p = BoundPlayable(animator);
    return p == nullptr ? kParameterNoBoundOutput : p->ResetTrigger(id);
}

bool AnimatorPlay(Animator& animator, uint32_t stateHash, int32_t layer, float normalizedTime)
{
    if (!animator.IsPlaying())
        return false;
    return animator.GetControllerPlayable()->CrossFade(stateHash, 0.0f, layer, normalizedTime, 0.0f);
}

// ---- internal calls ----

namespace
{
using Scripting::ObjectPtr;

Animator* Self(ObjectPtr self)
{
    return GetSelfOrRaise<Animator>(self);
}

uint32_t HashOf(Scripting::StringPtr name)
{
    ScriptingStringArgument text(name);
    return text.IsNull() ? 0 : AnimatorStringToHash(text.ToCoreString());
}

int32_t StringToHash(Scripting::StringPtr name)
{
    return static_cast<int32_t>(HashOf(name));
}

void SetFloatString(ObjectPtr s, Scripting::StringPtr name, float v) { AnimatorSetFloat(*Self(s), HashOf(name), v); }
void SetFloatID(ObjectPtr s, int32_t id, float v) { AnimatorSetFloat(*Self(s), static_cast<uint32_t>(id), v); }
float GetFloatID(ObjectPtr s, int32_t id)
{
    float v;
    AnimatorGetFloat(*Self(s), static_cast<uint32_t>(id), v);
    return v;
}
void SetBoolString(ObjectPtr s, Scripting::StringPtr name, bool v) { AnimatorSetBool(*Self(s), HashOf(name), v); }
void SetBoolID(ObjectPtr s, int32_t id, bool v) { AnimatorSetBool(*Self(s), static_cast<uint32_t>(id), v); }
bool GetBoolID(ObjectPtr s, int32_t id)
{
    bool v;
    AnimatorGetBool(*Self(s), static_cast<uint32_t>(id), v);
    return v;
}
void SetIntegerString(ObjectPtr s, Scripting::StringPtr name, int32_t v) { AnimatorSetInteger(*Self(s), HashOf(name), v); }
void SetIntegerID(ObjectPtr s, int32_t id, int32_t v) { AnimatorSetInteger(*Self(s), static_cast<uint32_t>(id), v); }
int32_t GetIntegerID(ObjectPtr s, int32_t id)
{
    int32_t v;
    AnimatorGetInteger(*Self(s), static_cast<uint32_t>(id), v);
    return v;
}
void SetTriggerString(ObjectPtr s, Scripting::StringPtr name) { AnimatorSetTrigger(*Self(s), HashOf(name)); }
void ResetTriggerString(ObjectPtr s, Scripting::StringPtr name) { AnimatorResetTrigger(*Self(s), HashOf(name)); }
bool IsParameterControlledByCurveString(ObjectPtr s, Scripting::StringPtr name)
{
    // No parameter is driven by a curve while clips are not evaluated.
    (void)Self(s);
    (void)name;
    return false;
}

void Play(ObjectPtr s, int32_t stateHash, int32_t layer, float normalizedTime)
{
    AnimatorPlay(*Self(s), static_cast<uint32_t>(stateHash), layer, normalizedTime);
}
void CrossFade(ObjectPtr s, int32_t stateHash, float duration, int32_t layer, float offset, float transitionTime)
{
    Animator* a = Self(s);
    if (a->IsPlaying())
        a->GetControllerPlayable()->CrossFade(static_cast<uint32_t>(stateHash), duration, layer, offset, transitionTime);
}

int32_t GetLayerCount(ObjectPtr s)
{
    AnimatorControllerPlayable* p = BoundPlayable(*Self(s));
    return p != nullptr ? p->GetLayerCount() : 0;
}
Scripting::StringPtr GetLayerName(ObjectPtr s, int32_t layer)
{
    Animator* a = Self(s);
    AnimatorControllerPlayable* p = BoundPlayable(*a);
    if (p == nullptr || layer < 0 || layer >= p->GetLayerCount())
        return ScriptingStringNew("");
    RuntimeAnimatorController* c = p->GetController();
    return ScriptingStringNew(c->GetNameFromHash(c->GetControllerConstant()->m_LayerArray[layer].m_Binding).c_str());
}
float GetLayerWeight(ObjectPtr s, int32_t layer)
{
    AnimatorControllerPlayable* p = BoundPlayable(*Self(s));
    return p != nullptr ? p->GetLayerWeight(layer) : -1.0f;
}
void SetLayerWeight(ObjectPtr s, int32_t layer, float weight)
{
    if (AnimatorControllerPlayable* p = BoundPlayable(*Self(s)))
        p->SetLayerWeight(layer, weight);
}
bool IsInTransition(ObjectPtr s, int32_t layer)
{
    // Transitions switch at once in this build.
    (void)Self(s);
    (void)layer;
    return false;
}
void GetAnimatorStateInfo(ObjectPtr s, int32_t layer, int32_t index, AnimatorStateInfo* out)
{
    AnimatorControllerPlayable* p = BoundPlayable(*Self(s));
    AnimatorStateInfo info;
    // Only the current state (index 0) exists while transitions switch at once.
    if (p != nullptr && index == 0 && p->GetCurrentStateInfo(layer, info) && out != nullptr)
        *out = info;
}

float GetSpeed(ObjectPtr s) { return Self(s)->GetSpeed(); }
void SetSpeed(ObjectPtr s, float v) { Self(s)->SetSpeed(v); }
int32_t GetUpdateMode(ObjectPtr s) { return Self(s)->GetUpdateMode(); }
void SetUpdateMode(ObjectPtr s, int32_t v) { Self(s)->SetUpdateMode(v); }
int32_t GetCullingMode(ObjectPtr s) { return Self(s)->GetCullingMode(); }
void SetCullingMode(ObjectPtr s, int32_t v) { Self(s)->SetCullingMode(v); }
bool GetApplyRootMotion(ObjectPtr s) { return Self(s)->GetApplyRootMotion(); }
void SetApplyRootMotion(ObjectPtr s, bool v) { Self(s)->SetApplyRootMotion(v); }
bool GetLogWarnings(ObjectPtr s) { return Self(s)->GetLogWarnings(); }
void SetLogWarnings(ObjectPtr s, bool v) { Self(s)->SetLogWarnings(v); }
bool GetFireEvents(ObjectPtr s) { return Self(s)->GetFireEvents(); }
void SetFireEvents(ObjectPtr s, bool v) { Self(s)->SetFireEvents(v); }
bool GetHasBoundPlayables(ObjectPtr s) { return Self(s)->GetControllerPlayable() != nullptr; }
bool IsInIKPass(ObjectPtr s) { return (Self(s)->GetBusyFlags() & kAnimatorBusyIK) != 0; }
ObjectPtr GetRuntimeAnimatorController(ObjectPtr s) { return Scripting::ScriptingWrapperFor(Self(s)->GetRuntimeAnimatorController()); }
void SetRuntimeAnimatorController(ObjectPtr s, ObjectPtr controller)
{
    Animator* a = Self(s);
    Object* native = GetCachedPtrFromScriptingWrapper(controller);
    a->SetController(native != nullptr && native->IsDerivedFrom(TypeOf<RuntimeAnimatorController>())
                         ? static_cast<RuntimeAnimatorController*>(native)
                         : nullptr);
}
} // namespace

void RegisterAnimatorInternalCalls()
{
#define ANIMATOR_ICALL(name, function) AddInternalCall("VivovEngine.Animator::" name, reinterpret_cast<const void*>(&function))
    ANIMATOR_ICALL("StringToHash", StringToHash);
    ANIMATOR_ICALL("SetFloatString", SetFloatString);
    ANIMATOR_ICALL("SetFloatID", SetFloatID);
    ANIMATOR_ICALL("GetFloatID", GetFloatID);
    ANIMATOR_ICALL("SetBoolString", SetBoolString);
    ANIMATOR_ICALL("SetBoolID", SetBoolID);
    ANIMATOR_ICALL("GetBoolID", GetBoolID);
    ANIMATOR_ICALL("SetIntegerString", SetIntegerString);
    ANIMATOR_ICALL("SetIntegerID", SetIntegerID);
    ANIMATOR_ICALL("GetIntegerID", GetIntegerID);
    ANIMATOR_ICALL("SetTriggerString", SetTriggerString);
    ANIMATOR_ICALL("ResetTriggerString", ResetTriggerString);
    ANIMATOR_ICALL("IsParameterControlledByCurveString", IsParameterControlledByCurveString);
    ANIMATOR_ICALL("Play", Play);
    ANIMATOR_ICALL("CrossFade", CrossFade);
    ANIMATOR_ICALL("get_layerCount", GetLayerCount);
    ANIMATOR_ICALL("GetLayerName", GetLayerName);
    ANIMATOR_ICALL("GetLayerWeight", GetLayerWeight);
    ANIMATOR_ICALL("SetLayerWeight", SetLayerWeight);
    ANIMATOR_ICALL("IsInTransition", IsInTransition);
    ANIMATOR_ICALL("GetAnimatorStateInfo", GetAnimatorStateInfo);
    ANIMATOR_ICALL("get_speed", GetSpeed);
    ANIMATOR_ICALL("set_speed", SetSpeed);
    ANIMATOR_ICALL("get_updateMode", GetUpdateMode);
    ANIMATOR_ICALL("set_updateMode", SetUpdateMode);
    ANIMATOR_ICALL("get_cullingMode", GetCullingMode);
    ANIMATOR_ICALL("set_cullingMode", SetCullingMode);
    ANIMATOR_ICALL("get_applyRootMotion", GetApplyRootMotion);
    ANIMATOR_ICALL("set_applyRootMotion", SetApplyRootMotion);
    ANIMATOR_ICALL("get_logWarnings", GetLogWarnings);
    ANIMATOR_ICALL("set_logWarnings", SetLogWarnings);
    ANIMATOR_ICALL("get_fireEvents", GetFireEvents);
    ANIMATOR_ICALL("set_fireEvents", SetFireEvents);
    ANIMATOR_ICALL("get_hasBoundPlayables", GetHasBoundPlayables);
    ANIMATOR_ICALL("IsInIKPass", IsInIKPass);
    ANIMATOR_ICALL("get_runtimeAnimatorController", GetRuntimeAnimatorController);
    ANIMATOR_ICALL("set_runtimeAnimatorController", SetRuntimeAnimatorController);
#undef ANIMATOR_ICALL
}
