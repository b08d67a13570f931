#include "Runtime/Animation/AnimatorControllerPlayable.h"

#include <cmath>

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
        return 0.0f;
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
int32_t ParameterSlot(const ControllerConstant* c, uint32_t id, uint32_t type, int32_t& index)
{
    index = -1;
    if (c == nullptr)
        return kParameterNoMemory;
    index = c->FindValue(id);
    if (index < 0)
        return kParameterUnknown;
    if (c->m_Values[index].m_Type != type)
        return kParameterTypeMismatch;
    return kParameterSuccess;
}
} // namespace

int32_t AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    int32_t i;
    const int32_t r = ParameterSlot(Constant(), id, kAnimatorParameterFloat, i);
    if (r == kParameterSuccess)
        m_Values[i].f = value;
    return r;
}

int32_t AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    int32_t i;
    const int32_t r = ParameterSlot(Constant(), id, kAnimatorParameterInt, i);
    if (r == kParameterSuccess)
        m_Values[i].i = value;
    return r;
}

int32_t AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    int32_t i;
    const int32_t r = ParameterSlot(Constant(), id, kAnimatorParameterBool, i);
    if (r == kParameterSuccess)
        m_Values[i].b = value;
    return r;
}

int32_t AnimatorControllerPlayable::SetTrigger(uint32_t id)
{
    int32_t i;
    const int32_t r = ParameterSlot(Constant(), id, kAnimatorParameterTrigger, i);
    if (r == kParameterSuccess)
        m_Values[i].b = true;
    return r;
}

int32_t AnimatorControllerPlayable::ResetTrigger(uint32_t id)
{
    int32_t i;
    const int32_t r = ParameterSlot(Constant(), id, kAnimatorParameterTrigger, i);
    if (r == kParameterSuccess)
        m_Values[i].b = false;
    return r;
}

int32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const
{
    int32_t i;
    const int32_t r = ParameterSlot(Constant(), id, kAnimatorParameterFloat, i);
    if (r == kParameterSuccess)
        value = m_Values[i].f;
    return r;
}

int32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const
{
    int32_t i;
    const int32_t r = ParameterSlot(Constant(), id, kAnimatorParameterInt, i);
    if (r == kParameterSuccess)
        value = m_Values[i].i;
    return r;
}

int32_t AnimatorControllerPlayable::GetBool(uint32_t id, bool& value) const
{
    int32_t i;
    // Triggers read as booleans.
    const ControllerConstant* c = Constant();
    int32_t r = ParameterSlot(c, id, kAnimatorParameterBool, i);
    if (r == kParameterTypeMismatch && c->m_Values[i].m_Type == kAnimatorParameterTrigger)
        r = kParameterSuccess;
    if (r == kParameterSuccess)
        value = m_Values[i].b;
    return r;
}

// ---- states ----

bool AnimatorControllerPlayable::CrossFade(uint32_t stateHash, float duration, int32_t layer, float normalizedTimeOffset,
                                           float transitionTime)
{
    (void)duration;
    (void)transitionTime;
    const ControllerConstant* c = Constant();
    if (c == nullptr)
        return false;
    const int32_t first = layer < 0 ? 0 : layer;
    const int32_t last = layer < 0 ? GetLayerCount() - 1 : layer;
    if (layer >= GetLayerCount())
        return false;
    for (int32_t l = first; l <= last; ++l)
    {
        const std::vector<ControllerStateConstant>& states = c->m_LayerArray[l].m_StateConstantArray;
        for (size_t s = 0; s < states.size(); ++s)
        {
            if (states[s].m_FullPathID != stateHash && states[s].m_NameID != stateHash)
                continue;
            LayerState& ls = m_Layers[l];
            // Playing the current state again with no time given keeps it running.
            const bool keepTime = !std::isfinite(normalizedTimeOffset);
            if (static_cast<int32_t>(s) == ls.current && keepTime)
                return true;
            if (ls.entered)
                ls.previous = ls.current;
            ls.current = static_cast<int32_t>(s);
            ls.entered = false;
            ls.normalizedTime = keepTime ? 0.0f : normalizedTimeOffset;
            return true;
        }
    }
    return false;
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
    info.m_Name = static_cast<int32_t>(s.m_FullPathID);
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
