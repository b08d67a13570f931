#pragma once
// VivovEngine.Animator, the state-information record it hands out, the controller asset handle,
// the controller playable type and VivovEngine.StateMachineBehaviour, the base of the scripts
// attached to a controller's states. Every operation forwards to the animator's internal calls;
// the script side hashes names and supplies the default layer (-1) and time (negative infinity).

#include <cstdint>
#include <limits>

#include "scripting/engine/CoreTypes.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Resources.h"

namespace Managed
{
class Image;
}

namespace VivovEngine
{
struct AnimatorStateInfo
{
    int32_t m_Name = 0;
    int32_t m_Path = 0;
    int32_t m_FullPath = 0;
    float m_NormalizedTime = 0.0f;
    float m_Length = 0.0f;
    float m_Speed = 0.0f;
    float m_SpeedMultiplier = 0.0f;
    int32_t m_Tag = 0;
    int32_t m_Loop = 0;

    int32_t fullPathHash() const { return m_FullPath; }
    int32_t shortNameHash() const { return m_Name; }
    float normalizedTime() const { return m_NormalizedTime; }
    float speed() const { return m_Speed; }
    // The full path or the short name hashes to the state's.
    bool IsName(Managed::String* name) const;
};

namespace Animations
{
struct AnimatorControllerPlayable
{
    Playables::PlayableHandle m_Handle;
};
} // namespace Animations

class RuntimeAnimatorController : public Object
{
public:
    using Super = Object;
};

class Animator : public Behaviour
{
public:
    using Super = Behaviour;
    static constexpr float kDefaultTime = -std::numeric_limits<float>::infinity();

    static int32_t StringToHash(Managed::String* name);

    void Play(Managed::String* stateName, int32_t layer = -1, float normalizedTime = kDefaultTime);
    void Play(int32_t stateNameHash, int32_t layer = -1, float normalizedTime = kDefaultTime);
    void CrossFade(Managed::String* stateName, float duration, int32_t layer = -1, float normalizedTimeOffset = kDefaultTime);

    void SetFloat(Managed::String* name, float value);
    float GetFloat(Managed::String* name);
    void SetBool(Managed::String* name, bool value);
    bool GetBool(Managed::String* name);
    void SetInteger(Managed::String* name, int32_t value);
    int32_t GetInteger(Managed::String* name);
    void SetTrigger(Managed::String* name);
    void ResetTrigger(Managed::String* name);

    int32_t layerCount();
    float GetLayerWeight(int32_t layer);
    void SetLayerWeight(int32_t layer, float weight);
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int32_t layer);
    bool IsInTransition(int32_t layer);

    float speed();
    void set_speed(float value);
    RuntimeAnimatorController* runtimeAnimatorController();
    void set_runtimeAnimatorController(RuntimeAnimatorController* value);
    bool hasBoundPlayables();
};

class StateMachineBehaviour : public ScriptableObject
{
public:
    using Super = ScriptableObject;
};

void RegisterAnimatorClasses(Managed::Image* image);
} // namespace VivovEngine
