#include "Runtime/Animation/AnimatorControllerPlayable.h"

#include <cmath>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/StateMachineBehaviourMessages.h"

AnimatorControllerPlayable::AnimatorControllerPlayable(Animator& animator, RuntimeAnimatorController& controller)
    : m_Animator(&animator), m_Controller(&controller)
{
    const ControllerConstant* c = Constant();
    if (c == nullptr)
        return;
    m_Layers.resize(c->m_LayerArray.size());
    for (size_t i = 0; i < m_Layers.size(); ++i)
    {
        const ControllerLayerConstant& l = c->m_LayerArray[i];
        m_Layers[i].weight = i == 0 ? 1.0f : l.m_DefaultWeight; // the first layer always weighs 1
        if (l.m_DefaultState < l.m_StateConstantArray.size())
            m_Layers[i].current = static_cast<int32_t>(l.m_DefaultState);
    }
    m_Values.resize(c->m_Values.size());
    for (size_t i = 0; i < m_Values.size(); ++i)
    {
        m_Values[i].f = c->m_Values[i].m_DefaultFloat;
        m_Values[i].i = c->m_Values[i].m_DefaultInt;
        m_Values[i].b = c->m_Values[i].m_DefaultBool;
    }
}

const ControllerConstant* AnimatorControllerPlayable::Constant() const
{
    return m_Controller != nullptr ? m_Controller->GetControllerConstant() : nullptr;
}

int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    return static_cast<int32_t>(m_Layers.size());
}

float AnimatorControllerPlayable::GetLayerWeight(int32_t layer) const
{
    if (layer < 0 || layer >= GetLayerCount())
        return layer == 0 ? 1.0f : 0.0f;
    return m_Layers[layer].weight;
}

void AnimatorControllerPlayable::SetLayerWeight(int32_t layer, float weight)
{
    if (layer > 0 && layer < GetLayerCount())
        m_Layers[layer].weight = weight;
}

// ---- parameters ----

namespace
{
// The slot of parameter `id` when its type is one of `typeA` / `typeB`.
int32_t ParameterSlot(const ControllerConstant* c, uint32_t id, uint32_t typeA, uint32_t typeB, int32_t& index)
{
    index = -1;
    if (c == nullptr)
        return kParameterNoMemory;
    index = c->FindValue(id);
    if (index < 0)
        return kParameterUnknown;
    const uint32_t type = c->m_Values[index].m_Type;
    if (type != typeA && type != typeB)
        return kParameterTypeMismatch;
    return kParameterSuccess;
}
} // namespace

int32_t AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    int32_t i;
    const int32_t r = ParameterSlot(Constant(), id, kAnimatorParameterFloat, kAnimatorParameterFloat, i);
    if (r == kParameterSuccess)
        m_Values[i].f = value;
    return r;
}

int32_t AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    int32_t i;
    const int32_t r = ParameterSlot(Constant(), id, kAnimatorParameterInt, kAnimatorParameterInt, i);
    if (r == kParameterSuccess)
        m_Values[i].i = value;
    return r;
}

int32_t AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    // Booleans and triggers share the set and the get.
    int32_t i;
    const int32_t r = ParameterSlot(Constant(), id, kAnimatorParameterBool, kAnimatorParameterTrigger, i);
    if (r == kParameterSuccess)
        m_Values[i].b = value;
    return r;
}

int32_t AnimatorControllerPlayable::SetTrigger(uint32_t id)
{
    return SetBool(id, true);
}

int32_t AnimatorControllerPlayable::ResetTrigger(uint32_t id)
{
    return SetBool(id, false);
}

int32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const
{
    int32_t i;
    const int32_t r = ParameterSlot(Constant(), id, kAnimatorParameterFloat, kAnimatorParameterFloat, i);
    value = r == kParameterSuccess ? m_Values[i].f : 0.0f;
    return r;
}

int32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const
{
    int32_t i;
    const int32_t r = ParameterSlot(Constant(), id, kAnimatorParameterInt, kAnimatorParameterInt, i);
    value = r == kParameterSuccess ? m_Values[i].i : 0;
    return r;
}

int32_t AnimatorControllerPlayable::GetBool(uint32_t id, bool& value) const
{
    int32_t i;
    const int32_t r = ParameterSlot(Constant(), id, kAnimatorParameterBool, kAnimatorParameterTrigger, i);
    value = r == kParameterSuccess && m_Values[i].b;
    return r;
}

// ---- states ----

bool AnimatorControllerPlayable::CrossFade(uint32_t stateHash, float duration, int32_t layer, float normalizedTimeOffset,
                                           float transitionTime)
{
    // Transitions are not blended in this build: a cross-fade switches at once.
    (void)duration;
    (void)transitionTime;
    const ControllerConstant* c = Constant();
    if (!m_Valid || c == nullptr)
        return false;
    const int32_t animatorID = m_Animator != nullptr ? m_Animator->GetInstanceID() : 0;
    if (layer == -1)
    {
        // Hash 0 names layer 0; otherwise the first layer that has the state.
        layer = stateHash == 0 ? 0 : FindLayerOfState(stateHash);
        if (layer < 0)
        {
            WarningStringObject("Animator.GotoState: State could not be found", animatorID);
            return false;
        }
    }
    if (layer < 0 || layer >= GetLayerCount())
    {
        WarningStringObject(FormatString("Invalid Layer Index '%d'", layer).c_str(), animatorID);
        return false;
    }
    const int32_t state = FindState(layer, stateHash);
    LayerState& ls = m_Layers[layer];
    // Negative infinity keeps the time: playing the current state again then does nothing.
    if (std::isinf(normalizedTimeOffset) && normalizedTimeOffset < 0.0f)
    {
        if (state >= 0 && state == ls.current)
            return true;
        normalizedTimeOffset = 0.0f;
    }
    if (state < 0)
    {
        WarningStringObject("Animator.GotoState: State could not be found", animatorID);
        return false;
    }
    if (ls.entered)
        ls.previous = ls.current;
    ls.current = state;
    ls.entered = false;
    ls.normalizedTime = normalizedTimeOffset;
    return true;
}

int32_t AnimatorControllerPlayable::FindState(int32_t layer, uint32_t stateHash) const
{
    const std::vector<ControllerStateConstant>& states = Constant()->m_LayerArray[layer].m_StateConstantArray;
    for (size_t s = 0; s < states.size(); ++s)
        if (states[s].m_FullPathID == stateHash || states[s].m_NameID == stateHash)
            return static_cast<int32_t>(s);
    return -1;
}

int32_t AnimatorControllerPlayable::FindLayerOfState(uint32_t stateHash) const
{
    for (int32_t l = 0; l < GetLayerCount(); ++l)
        if (FindState(l, stateHash) >= 0)
            return l;
    return -1;
}

int32_t AnimatorControllerPlayable::GetCurrentState(int32_t layer) const
{
    if (layer < 0 || layer >= GetLayerCount())
        return -1;
    return m_Layers[layer].current;
}

bool AnimatorControllerPlayable::FillInfo(int32_t layer, int32_t state, float time, AnimatorStateInfo& info) const
{
    const ControllerConstant* c = Constant();
    if (c == nullptr || layer < 0 || layer >= GetLayerCount())
        return false;
    const std::vector<ControllerStateConstant>& states = c->m_LayerArray[layer].m_StateConstantArray;
    if (state < 0 || static_cast<size_t>(state) >= states.size())
        return false;
    const ControllerStateConstant& s = states[state];
    info = AnimatorStateInfo();
    info.m_Name = static_cast<int32_t>(s.m_NameID);
    info.m_Path = static_cast<int32_t>(s.m_FullPathID);
    info.m_FullPath = static_cast<int32_t>(s.m_FullPathID);
    info.m_NormalizedTime = time;
    info.m_Speed = s.m_Speed;
    info.m_SpeedMultiplier = 1.0f;
    return true;
}

bool AnimatorControllerPlayable::GetCurrentStateInfo(int32_t layer, AnimatorStateInfo& info) const
{
    if (layer < 0 || layer >= GetLayerCount())
        return false;
    return FillInfo(layer, m_Layers[layer].current, m_Layers[layer].normalizedTime, info);
}

void AnimatorControllerPlayable::Send(int32_t layer, int32_t state, float time, int32_t messageId)
{
    AnimatorStateInfo info;
    if (m_Valid && FillInfo(layer, state, time, info))
        SendStateMessage(*m_Animator, *this, info, layer, messageId);
}

void AnimatorControllerPlayable::StatePass(float deltaTime)
{
    const ControllerConstant* c = Constant();
    if (c == nullptr)
        return;
    for (int32_t l = 0; l < GetLayerCount() && m_Valid; ++l)
    {
        LayerState& ls = m_Layers[l];
        if (ls.current < 0)
            continue;
        if (!ls.entered)
        {
            const int32_t left = ls.previous;
            ls.previous = -1;
            ls.entered = true;
            if (left >= 0)
                Send(l, left, 1.0f, kStateMessageExit);
            if (!m_Valid)
                return;
            Send(l, ls.current, ls.normalizedTime, kStateMessageEnter);
            continue;
        }
        const float speed = c->m_LayerArray[l].m_StateConstantArray[ls.current].m_Speed;
        ls.normalizedTime += deltaTime * speed;
        Send(l, ls.current, ls.normalizedTime, kStateMessageUpdate);
    }
}
