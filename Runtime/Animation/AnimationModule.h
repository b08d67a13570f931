#pragma once
// The animation module of the player: class bindings, the per-frame state pass of every playing
// animator, and the script operations of "VivovEngine.Animator".

#include <cstddef>
#include <cstdint>

class Animator;

// The module's interface that other modules reach through GetIAnimation (null while the module is
// not loaded): binding registrations of animatable classes, and the bone check of skinned meshes.
class ZizedezAnimation;
// Publishes the interface once (a second load makes no second one); Cleanup withdraws it.
void InitializeAnimationModule();
void CleanupAnimationModule();
ZizedezAnimation* GetZizedezAnimation();
// The bone check for an animator whose hierarchy was optimised away: false when the animator keeps
// its transform hierarchy or has no skeleton; zero bones succeed; otherwise each bone hash is
// mapped to its skeleton node in order, stopping at the first unknown one (its slot gets -1) with
// an error naming the avatar ("NULL" without one).
bool CheckBonesAgainstAvatar(Animator& animator, const uint32_t* boneHashes, size_t count, int32_t* outIndices);

// Adds the animation classes to the player's class binders and fills the animators' player-loop
// entry ("PreLateUpdate/DirectorUpdateAnimationBegin"). Main thread, at start-up.
void RegisterAnimationModule();
// Replaces the "not available yet" bodies of the animator calls built here.
void RegisterAnimatorInternalCalls();

// The state pass of every animator added to its manager, in the order they were enabled:
// `deltaTime` for the scaled modes, `unscaledDeltaTime` for the unscaled one.
void RunAnimatorStatePass(float deltaTime, float unscaledDeltaTime);
// The animators that take part in the state pass (enabled on an active game object).
void RegisterActiveAnimator(Animator& animator);
void UnregisterActiveAnimator(Animator& animator);
size_t GetActiveAnimatorCount();

// ---- the script operations (also called by the framework's native scripts) ----
// Parameter results are AnimatorParameterResult bits: 64 without a bound output, else the
// controller's answer. Getters write 0 / false first.
int32_t AnimatorSetFloat(Animator& animator, uint32_t id, float value);
int32_t AnimatorSetInteger(Animator& animator, uint32_t id, int32_t value);
int32_t AnimatorSetBool(Animator& animator, uint32_t id, bool value);
int32_t AnimatorSetTrigger(Animator& animator, uint32_t id);
int32_t AnimatorResetTrigger(Animator& animator, uint32_t id);
int32_t AnimatorGetFloat(Animator& animator, uint32_t id, float& value);
int32_t AnimatorGetInteger(Animator& animator, uint32_t id, int32_t& value);
int32_t AnimatorGetBool(Animator& animator, uint32_t id, bool& value);
// When the animator plays: every layer (-1) or the given one switches to the state at once.
bool AnimatorPlay(Animator& animator, uint32_t stateHash, int32_t layer, float normalizedTime);
