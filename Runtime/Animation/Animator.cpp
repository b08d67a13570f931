#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "serialization/ObjectTransferRegistration.h"

Animator::Animator(MemLabelId label) : Behaviour(label) {}

Animator::~Animator() = default;

void Animator::Reset()
{
    Super::Reset();
    // Linear velocity blending and constant-clip sampling keep what they had.
    m_CullingMode = kAnimatorNeverCull;
    m_ApplyRootMotion = false;
    m_UpdateMode = kAnimatorScaledFrameTime;
    m_HasTransformHierarchy = true;
    m_KeepAnimatorControllerStateOnDisable = false;
}

void Animator::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    // Loaded settings may name another avatar or controller than the bindings were built for.
    if ((m_Busy & kAnimatorBusyEvaluating) == 0)
        TearDownBindings();
}

void Animator::AddToManager()
{
    if (!IsAddedToManager())
        return;
    RegisterActiveAnimator(*this);
    if (m_Controller.IsNull())
        return;
    EnsureControllerPlayable();
    if (m_ControllerPlayable != nullptr && IsWorldPlaying())
        m_GraphPlaying = true;
}

void Animator::RemoveFromManager()
{
    // Disabling only stops the animator: the controller's state stays.
    UnregisterActiveAnimator(*this);
    if (!IsAddedToManager())
        m_GraphPlaying = false;
}

void Animator::Deactivate(int32_t mode)
{
    Super::Deactivate(mode);
    TearDownBindings();
}

void Animator::CleanupBeforeDestroy()
{
    TearDownBindings();
    DestroyControllerPlayable();
    m_GraphPlaying = false;
    Super::CleanupBeforeDestroy();
}

void Animator::TearDownBindings()
{
    if ((m_Busy & kAnimatorBusyEvaluating) != 0)
        return;
    Object::InvokeEvent(this, kAnimatorBindingsTornDownEvent);
    m_AvatarRootInstanceID = 0;
    if (!IsAddedToManager())
    {
        m_GraphPlaying = false;
        if (!m_KeepAnimatorControllerStateOnDisable)
            DestroyControllerPlayable();
    }
    m_RecorderMode = 0;
}

void Animator::AdvanceBindingVersion()
{
    ++m_BindingVersion;
    if (m_BindingVersion == 0 || m_BindingVersion == -1)
        m_BindingVersion = 2;
}

void Animator::SetAvatar(PPtr<NamedObject> avatar)
{
    if (avatar == m_Avatar)
        return;
    m_Avatar = avatar;
    TearDownBindings();
    AdvanceBindingVersion();
}

void Animator::SetAvatarSkeleton(std::vector<uint32_t> nodeIDs)
{
    m_SkeletonNodeIDs = std::move(nodeIDs);
    TearDownBindings();
    AdvanceBindingVersion();
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller.Dereference();
}

void Animator::SetController(RuntimeAnimatorController* controller)
{
    PPtr<RuntimeAnimatorController> next(controller);
    if (next == m_Controller)
        return;
    if (RuntimeAnimatorController* old = m_Controller.Dereference())
        old->RemoveUser(this);
    m_Controller = next;
    // A new controller starts from its default states.
    DestroyControllerPlayable();
    TearDownBindings();
    if (IsAddedToManager())
        AddToManager();
}

void Animator::SetSpeed(float speed)
{
    if (m_RecorderMode == 0)
        m_Speed = speed > 0.0f ? speed : 0.0f; // NaN fails the comparison and stores 0
    else
        m_Speed = speed;
}

bool Animator::IsPlaying() const
{
    GameObject* go = GetGameObject();
    return go != nullptr && go->IsActive() && !m_Controller.IsNull() && m_ControllerPlayable != nullptr;
}

AnimatorControllerPlayable* Animator::EnsureControllerPlayable()
{
    if (m_ControllerPlayable != nullptr)
        return m_ControllerPlayable.get();
    RuntimeAnimatorController* controller = m_Controller.Dereference();
    if (controller == nullptr)
        return nullptr;
    m_ControllerPlayable = std::make_shared<AnimatorControllerPlayable>(*this, *controller);
    controller->AddUser(this);
    AdvanceBindingVersion();
    return m_ControllerPlayable.get();
}

void Animator::DestroyControllerPlayable()
{
    if (m_ControllerPlayable == nullptr)
        return;
    m_ControllerPlayable->Invalidate();
    if (RuntimeAnimatorController* controller = m_ControllerPlayable->GetController())
        controller->RemoveUser(this);
    m_ControllerPlayable.reset();
}

void Animator::OnDidModifyAnimatorController()
{
    TearDownBindings();
    DestroyControllerPlayable();
}

void Animator::StatePass(float deltaTime)
{
    if (!IsAddedToManager() || (m_Busy & kAnimatorBusyEvaluating) != 0)
        return;
    AnimatorControllerPlayable* playable = EnsureControllerPlayable();
    if (playable == nullptr)
        return;
    // A behaviour may destroy the animator during the pass: the playable outlives it and stops
    // delivering once it is invalidated.
    std::shared_ptr<AnimatorControllerPlayable> keep = m_ControllerPlayable;
    keep->StatePass(deltaTime * m_Speed);
}

// ---- skeleton ----

const std::vector<uint32_t>* Animator::GetSkeletonNodeIDs() const
{
    return m_SkeletonNodeIDs.empty() ? nullptr : &m_SkeletonNodeIDs;
}

bool Animator::GetSkeletonIndexFromBoneHash(uint32_t boneNameHash, uint16_t& outIndex) const
{
    outIndex = kNoSkeletonIndex;
    const std::vector<uint32_t>* nodes = GetSkeletonNodeIDs();
    if (nodes == nullptr)
        return false;
    // The first node with the hash wins; indices past the 16-bit range cannot be named.
    const size_t count = std::min<size_t>(nodes->size(), kNoSkeletonIndex);
    for (size_t i = 0; i < count; ++i)
    {
        if ((*nodes)[i] == boneNameHash)
        {
            outIndex = static_cast<uint16_t>(i);
            return true;
        }
    }
    return false;
}

bool Animator::MapBoneHashesToSkeleton(const uint32_t* boneNameHashes, size_t count, uint16_t* outIndices) const
{
    if (GetSkeletonNodeIDs() == nullptr)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (!GetSkeletonIndexFromBoneHash(boneNameHashes[i], outIndices[i]))
            return false;
    return true;
}

// ---- object event callbacks ----

void Animator::AddObjectEventCallback(ObjectEventCallback callback, void* userData)
{
    Object::AddEvent(this, callback, userData);
}

void Animator::RemoveObjectEventCallback(ObjectEventCallback callback, void* userData)
{
    Object::RemoveEvent(this, callback, userData);
}

bool Animator::HasObjectEventCallback(ObjectEventCallback callback, const void* userData) const
{
    return Object::HasEvent(this, callback, userData);
}

// ---- class binding ----

void BindAnimatorClasses()
{
    NativeClassBinding animator;
    animator.factory = &ProduceNativeObject<Animator>;
    animator.size = sizeof(Animator);
    BindNativeClass(NativeType::Animator, animator);
    RegisterObjectTransfer<Animator>();

    NativeClassBinding base;
    base.factory = &ProduceNothing;
    base.size = sizeof(RuntimeAnimatorController);
    BindNativeClass(NativeType::RuntimeAnimatorController, base);

    NativeClassBinding controller;
    controller.factory = &ProduceNativeObject<AnimatorController>;
    controller.size = sizeof(AnimatorController);
    BindNativeClass(NativeType::AnimatorController, controller);
    RegisterObjectTransfer<AnimatorController>();

    BindAnimationClipClasses();
}
