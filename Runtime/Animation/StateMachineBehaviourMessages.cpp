// Delivery of state messages to the state-machine behaviours attached to a controller's states.

#include "Runtime/Animation/StateMachineBehaviourMessages.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace
{
// The script form of a controller playable handle handed as the optional last argument.
struct ControllerPlayableHandle
{
    intptr_t node = 0;
    int32_t version = 0;
};

int32_t SlotOfMessage(int32_t messageId)
{
    switch (messageId)
    {
        case kStateMessageEnter: return 21;
        case kStateMessageExit: return 22;
        case kStateMessageUpdate: return 23;
        case kStateMessageMove: return 24;
        case kStateMessageIK: return 25;
        case kStateMachineMessageEnter: return 26;
        case kStateMachineMessageExit: return 27;
        default: return -1;
    }
}

bool Dispatch(Animator& animator, const AnimatorControllerPlayable& playable, uint32_t key, int32_t layer, int32_t messageId,
              const AnimatorStateInfo* info)
{
    RuntimeAnimatorController* controller = playable.GetController();
    if (controller == nullptr)
        return false;
    const StateRange* found = controller->GetStateMachineBehaviourRanges().Find(key, layer);
    if (found == nullptr || found->m_Count == 0)
        return false;
    const StateRange range = *found;
    const bool stateMessage = info != nullptr;
    const int32_t animatorID = animator.GetInstanceID();
    bool anyRan = false;
    for (uint32_t k = 0; k < range.m_Count; ++k)
    {
        if (!playable.IsSenderValid())
            break;
        // The controller's lists are read afresh: a behaviour may have changed them.
        const std::vector<uint32_t>& indices = controller->GetStateMachineBehaviourRanges().m_StateMachineBehaviourIndices;
        const std::vector<PPtr<MonoBehaviour> >& behaviours = controller->GetStateMachineBehaviours();
        const uint32_t at = range.m_StartIndex + k;
        if (at >= indices.size() || indices[at] >= behaviours.size())
            continue;
        MonoBehaviour* behaviour = behaviours[indices[at]].Dereference();
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr || !behaviour->GetEnabled())
            continue;
        const int32_t slot = SlotOfMessage(messageId);
        if (slot < 0)
        {
            WarningStringObject(FormatString("Unknow Message ID: %x", static_cast<unsigned>(messageId)).c_str(), animatorID);
            continue;
        }
        Scripting::MethodPtr method = behaviour->GetMethod(slot);
        if (method == nullptr)
            continue;
        ScriptingInvocation invocation(behaviour->GetInstance(), method);
        invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
        invocation.arguments.AddObject(Scripting::ScriptingWrapperFor(&animator));
        AnimatorStateInfo stateInfo;
        int32_t baseCount = 2;
        if (stateMessage)
        {
            stateInfo = *info;
            invocation.arguments.AddStruct(&stateInfo);
            invocation.arguments.AddInt(layer);
            baseCount = 3;
        }
        else
            invocation.arguments.AddInt(static_cast<int32_t>(key));
        ControllerPlayableHandle handle;
        if (method->GetParamCount() == baseCount + 1)
            invocation.arguments.AddStruct(&handle);
        // A method declared with another parameter count takes what fits.
        invocation.arguments.AdjustArgumentCount(method);
        Scripting::ObjectPtr exception = nullptr;
        invocation.Invoke(&exception);
        if (exception == nullptr)
            anyRan = true;
    }
    return anyRan;
}
} // namespace

bool SendStateMessage(Animator& animator, const AnimatorControllerPlayable& playable, const AnimatorStateInfo& info, int32_t layer,
                      int32_t messageId)
{
    return Dispatch(animator, playable, static_cast<uint32_t>(info.m_FullPath), layer, messageId, &info);
}

bool SendStateMachineMessage(Animator& animator, const AnimatorControllerPlayable& playable, uint32_t stateMachinePathHash,
                             int32_t layer, int32_t messageId)
{
    return Dispatch(animator, playable, stateMachinePathHash, layer, messageId, nullptr);
}
