#pragma once
// The controller's run state that an animator keeps while it plays: the current state of every
// layer with its normalized time, the layer weights and the parameter values. `Play` (a cross-fade
// of duration 0) switches a layer's state at once; the animator's state pass then tells the
// state-machine behaviours of the states left and entered.

#include <cstdint>
#include <vector>

class Animator;
class RuntimeAnimatorController;
struct ControllerConstant;

// Bits of a parameter operation's result; several playables' results combine with OR.
enum AnimatorParameterResult : int32_t
{
    kParameterNoPlayable = 0,
    kParameterSuccess = 1,
    kParameterTypeMismatch = 2,
    kParameterUnknown = 4,
    kParameterNoMemory = 8,
    kParameterDrivenByCurve = 16,
    kParameterNoBoundOutput = 64,
};

// What scripts read of a layer's state.
struct AnimatorStateInfo
{
    int32_t m_Name = 0;     // hash of the state's own name
    int32_t m_Path = 0;     // full path hash
    int32_t m_FullPath = 0; // full path hash
    float m_NormalizedTime = 0.0f;
    float m_Length = 0.0f;
    float m_Speed = 1.0f;
    float m_SpeedMultiplier = 1.0f;
    int32_t m_Tag = 0;
    int32_t m_Loop = 0;
};

class AnimatorControllerPlayable
{
public:
    AnimatorControllerPlayable(Animator& animator, RuntimeAnimatorController& controller);

    RuntimeAnimatorController* GetController() const { return m_Controller; }
    int32_t GetLayerCount() const;
    float GetLayerWeight(int32_t layer) const;
    void SetLayerWeight(int32_t layer, float weight);

    // ---- parameters (results: AnimatorParameterResult bits) ----
    int32_t SetFloat(uint32_t id, float value);
    int32_t SetInteger(uint32_t id, int32_t value);
    int32_t SetBool(uint32_t id, bool value);
    int32_t SetTrigger(uint32_t id);
    int32_t ResetTrigger(uint32_t id);
    int32_t GetFloat(uint32_t id, float& value) const;
    int32_t GetInteger(uint32_t id, int32_t& value) const;
    int32_t GetBool(uint32_t id, bool& value) const;

    // ---- states ----
    // Switches `layer` (-1: the first layer that has the state; hash 0 names layer 0) to the state
    // whose name hash or full path hash is `stateHash`, at `normalizedTimeOffset`. Negative infinity
    // keeps the current time: the state already playing goes on, another one starts at 0. Unknown
    // states and layers log a warning and answer false.
    bool CrossFade(uint32_t stateHash, float duration, int32_t layer, float normalizedTimeOffset, float transitionTime);
    // The layer's current state index (-1 before the first state pass of a layer without states).
    int32_t GetCurrentState(int32_t layer) const;
    bool GetCurrentStateInfo(int32_t layer, AnimatorStateInfo& info) const;
    // The state pass of one frame: advances normalized times by `deltaTime` and reports state
    // changes and updates to the behaviours, in layer order: exit of the old state, enter of the
    // new one, then update of every current state that did not just begin.
    void StatePass(float deltaTime);
    // False once the animator or this playable is going away: behaviour delivery stops.
    bool IsSenderValid() const { return m_Valid; }
    void Invalidate() { m_Valid = false; }

private:
    struct LayerState
    {
        int32_t current = -1;
        int32_t previous = -1;
        bool entered = false; // the current state has had its enter message
        float normalizedTime = 0.0f;
        float weight = 1.0f;
    };
    struct Value
    {
        float f = 0.0f;
        int32_t i = 0;
        bool b = false;
    };

    const ControllerConstant* Constant() const;
    int32_t FindState(int32_t layer, uint32_t stateHash) const;
    int32_t FindLayerOfState(uint32_t stateHash) const;
    bool FillInfo(int32_t layer, int32_t state, float time, AnimatorStateInfo& info) const;
    void Send(int32_t layer, int32_t state, float time, int32_t messageId);

    Animator* m_Animator;
    RuntimeAnimatorController* m_Controller;
    std::vector<LayerState> m_Layers;
    std::vector<Value> m_Values;
    bool m_Valid = true;
};
