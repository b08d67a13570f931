#pragma once
// State-machine behaviour messages: while a controller runs, its state changes reach the script
// behaviours attached to the states concerned ("OnStateEnter", "OnStateExit", "OnStateUpdate",
// "OnStateMove", "OnStateIK") and to sub-state machines ("OnStateMachineEnter", "OnStateMachineExit").
// A behaviour that is gone, has no script instance or is disabled is skipped; an exception in one
// method is logged and the next behaviour still gets the message; delivery stops as soon as the
// sending controller playable is no longer valid (its animator went away meanwhile).

#include <cstdint>

class Animator;
class AnimatorControllerPlayable;
struct AnimatorStateInfo;

enum StateMessageId : int32_t
{
    kStateMessageEnter = 1,
    kStateMessageExit = 2,
    kStateMessageUpdate = 4,
    kStateMessageMove = 8,
    kStateMessageIK = 16,
    kStateMachineMessageEnter = 32,
    kStateMachineMessageExit = 64,
};

// Ids 1 to 16, keyed by (the state's full path hash, layer). True when at least one behaviour
// method ran without an exception. Another id logs "Unknow Message ID: %x" once per behaviour.
bool SendStateMessage(Animator& animator, const AnimatorControllerPlayable& playable, const AnimatorStateInfo& info, int32_t layer,
                      int32_t messageId);
// Ids 32 and 64, keyed by (state machine path hash, layer).
bool SendStateMachineMessage(Animator& animator, const AnimatorControllerPlayable& playable, uint32_t stateMachinePathHash,
                             int32_t layer, int32_t messageId);
