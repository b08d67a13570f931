#pragma once
// Animator: the component that plays an animator controller on the hierarchy of its game object.
// It keeps the serialized settings (avatar, controller, culling and update modes, root motion,
// hierarchy flags), the run-time settings scripts change (speed, warnings, events), the avatar's
// skeleton that skinned renderers map their bones onto, and the controller's run state (current
// state per layer and parameter values). Listeners registered with AddObjectEventCallback hear
// event code 3 whenever the animator tears its bindings down (deactivation, destruction, a changed
// avatar or controller), so a renderer bound to its skeleton can let go of it.

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class AnimatorControllerPlayable;
class RuntimeAnimatorController;

enum AnimatorUpdateMode : int32_t
{
    kAnimatorScaledFrameTime = 0,
    kAnimatorFixedStepTime = 1,
    kAnimatorUnscaledFrameTime = 2,
};

enum AnimatorCullingMode : int32_t
{
    kAnimatorNeverCull = 0,
    kAnimatorCullPoseWhenHidden = 1,
    kAnimatorCullAllWhenHidden = 2,
};

// The object event an animator raises on its listeners when it tears its bindings down.
inline constexpr int32_t kAnimatorBindingsTornDownEvent = 3;
// A skeleton index that names no node.
inline constexpr uint16_t kNoSkeletonIndex = 0xFFFFu;

// Busy flags: while kAnimatorBusyEvaluating is set, teardown and rebind do nothing.
enum AnimatorBusyFlags : uint32_t
{
    kAnimatorBusyRootMotion = 2,
    kAnimatorBusyIK = 4,
    kAnimatorBusyEvents = 8,
    kAnimatorBusyEvaluating = 16,
    kAnimatorBusyGlobalRebind = 64,
};

class Animator : public Behaviour
{
    DECLARE_NATIVE_CLASS(Animator, Behaviour, Animator)
public:
    explicit Animator(MemLabelId label);
    ~Animator() override;

    void Reset() override;
    void AwakeAfterLoad(int32_t mode) override;
    void Deactivate(int32_t mode) override;
    void CleanupBeforeDestroy() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- serialized settings ----
    // The avatar asset. Avatar assets are not loaded by this build: the reference is kept as
    // stored, and the skeleton below stands for the avatar's.
    PPtr<NamedObject> GetAvatar() const { return m_Avatar; }
    // A different avatar forgets the bindings built on the old one (listeners hear event 3).
    void SetAvatar(PPtr<NamedObject> avatar);
    PPtr<RuntimeAnimatorController> GetControllerPPtr() const { return m_Controller; }
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    // The controller setter of scripts: a new controller starts from its default states.
    void SetController(RuntimeAnimatorController* controller);
    int32_t GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int32_t mode) { m_CullingMode = mode; }
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int32_t mode) { m_UpdateMode = mode; }
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool value) { m_ApplyRootMotion = value; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool value) { m_LinearVelocityBlending = value; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool value) { m_HasTransformHierarchy = value; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool value) { m_AllowConstantClipSamplingOptimization = value; }
    bool GetKeepAnimatorControllerStateOnDisable() const { return m_KeepAnimatorControllerStateOnDisable; }
    void SetKeepAnimatorControllerStateOnDisable(bool value) { m_KeepAnimatorControllerStateOnDisable = value; }

    // ---- run-time settings ----
    float GetSpeed() const { return m_Speed; }
    // Outside recorder playback and recording, values <= 0 and NaN store 0.
    void SetSpeed(float speed);
    bool GetLogWarnings() const { return m_LogWarnings; }
    void SetLogWarnings(bool value) { m_LogWarnings = value; }
    bool GetFireEvents() const { return m_FireEvents; }
    void SetFireEvents(bool value) { m_FireEvents = value; }
    int32_t GetRecorderMode() const { return m_RecorderMode; }
    uint32_t GetBusyFlags() const { return m_Busy; }
    void SetBusy(uint32_t flag, bool on) { m_Busy = on ? (m_Busy | flag) : (m_Busy & ~flag); }

    // ---- evaluation values ----
    // Clips are not evaluated in this build, so the evaluation memory never exists: the getters
    // answer the values of an animator without memory and the setters change nothing.
    bool HasEvaluationMemory() const { return false; }
    Vector3f GetRootPosition() const { return Vector3f::zero; }
    void SetRootPosition(const Vector3f& position) { (void)position; }
    Quaternionf GetRootRotation() const { return Quaternionf::identity(); }
    void SetRootRotation(const Quaternionf& rotation) { (void)rotation; }
    bool GetLayersAffectMassCenter() const { return false; }
    void SetLayersAffectMassCenter(bool value) { (void)value; }
    float GetFeetPivotActive() const { return 0.0f; }
    void SetFeetPivotActive(float value) { (void)value; }
    // The recorder's first and last frame times; -1 while nothing was recorded.
    float GetRecorderStartTime() const { return -1.0f; }
    float GetRecorderStopTime() const { return -1.0f; }

    // ---- skeleton (what skinned renderers bind to) ----
    // The avatar's skeleton: one path hash (CRC-32 of the "/"-joined transform path from the avatar
    // root) per node, in node order. Setting it drops the bindings built on the old one.
    void SetAvatarSkeleton(std::vector<uint32_t> nodeIDs);
    // The skeleton, or null when the animator has none.
    const std::vector<uint32_t>* GetSkeletonNodeIDs() const;
    // The skeleton index of a bone name hash; false (index kNoSkeletonIndex) when no node has it.
    bool GetSkeletonIndexFromBoneHash(uint32_t boneNameHash, uint16_t& outIndex) const;
    // Maps `count` bone name hashes to skeleton indices in order; stops at the first hash that no
    // node carries (its slot gets kNoSkeletonIndex) and answers false. Zero hashes succeed.
    bool MapBoneHashesToSkeleton(const uint32_t* boneNameHashes, size_t count, uint16_t* outIndices) const;

    // ---- object event callbacks ----
    // Registers (callback, user data); the pair is called with event 3 at every teardown and with 2
    // when the animator is destroyed. Registering the same pair twice calls it twice.
    void AddObjectEventCallback(ObjectEventCallback callback, void* userData);
    void RemoveObjectEventCallback(ObjectEventCallback callback, void* userData);
    bool HasObjectEventCallback(ObjectEventCallback callback, const void* userData) const;

    // ---- bindings ----
    // Raises event 3 and drops the bindings; for an animator no longer added to its manager also
    // stops it and, unless it keeps its controller state, forgets the controller's run state.
    // Does nothing while the animator evaluates.
    void TearDownBindings();
    // True when the game object is active, a controller is set and the controller's run state exists.
    bool IsPlaying() const;
    // The controller's run state (null until the animator is enabled with a controller).
    AnimatorControllerPlayable* GetControllerPlayable() const { return m_ControllerPlayable.get(); }
    // Creates the controller's run state when a controller resolves and none exists.
    AnimatorControllerPlayable* EnsureControllerPlayable();
    void DestroyControllerPlayable();
    bool IsGraphPlaying() const { return m_GraphPlaying; }
    // The controller asset changed or goes away: the bindings and the controller's run state are
    // dropped; the next state pass builds the run state again from the controller.
    void OnDidModifyAnimatorController();
    // The state pass of one frame (state changes and behaviour messages), for a playing animator.
    void StatePass(float deltaTime);
    int32_t GetBindingVersion() const { return m_BindingVersion; }

private:
    void AdvanceBindingVersion();

    PPtr<NamedObject> m_Avatar;
    std::vector<uint32_t> m_SkeletonNodeIDs;
    PPtr<RuntimeAnimatorController> m_Controller;
    int32_t m_CullingMode = kAnimatorNeverCull;
    int32_t m_UpdateMode = kAnimatorScaledFrameTime;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_KeepAnimatorControllerStateOnDisable = false;

    float m_Speed = 1.0f;
    bool m_LogWarnings = true;
    bool m_FireEvents = true;
    int32_t m_RecorderMode = 0;
    uint32_t m_Busy = 0;
    int32_t m_BindingVersion = 1;
    int32_t m_AvatarRootInstanceID = 0;
    bool m_GraphPlaying = false;
    // Shared so that a state pass keeps it alive when a behaviour destroys the animator meanwhile.
    std::shared_ptr<AnimatorControllerPlayable> m_ControllerPlayable;
};

// Binds the animator and controller classes with their transfers and class start-up.
void BindAnimatorClasses();

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", 0x800000);
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", 0x800000);
    if constexpr (TransferFunction::kIsConvertingRead)
    {
        // Older data said whether the animator moved with physics; that is the fixed-step mode now.
        if (transfer.IsVersionAtMost(2))
        {
            bool animatePhysics = false;
            transfer.Transfer(animatePhysics, "m_AnimatePhysics", 0x800000);
            m_UpdateMode = animatePhysics ? kAnimatorFixedStepTime : kAnimatorScaledFrameTime;
        }
    }
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", 0x800000);
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization", 0x800000);
    transfer.Transfer(m_KeepAnimatorControllerStateOnDisable, "m_KeepAnimatorControllerStateOnDisable", 0x800000);
    transfer.Align();
}
