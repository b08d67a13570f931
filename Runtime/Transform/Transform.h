#pragma once
// Transform: the component that places a game object in a tree. It keeps its parent and its ordered
// children and, in its serialized fields, the local position, rotation and scale. While the tree is
// in use, the live local values sit in the tree's TransformHierarchy; the fields are the form in
// which values are loaded, saved and restored.

#include <cstdint>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/CoreString.h"

class Scene;

// Message of the scripting exception for a bad child index.
inline constexpr const char* kTransformChildOutOfBounds = "Transform child out of bounds";

class Transform : public Vivov::Component
{
    DECLARE_NATIVE_CLASS(Transform, Vivov::Component, Transform)
public:
    // Option bits of SetParent.
    enum SetParentOption : uint32_t
    {
        kWorldPositionStays = 1,
        kLocalPositionStays = 2, // sets no bit that SetParent tests
        kSkipBeforeParentChangedMessage = 8,
    };

    struct RootListNode
    {
        RootListNode* previous = nullptr;
        RootListNode* next = nullptr;
        Transform* owner = nullptr;
    };

    explicit Transform(MemLabelId label);
    ~Transform() override;

    // ---- Object overrides ----
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    // Called right after this transform replaced another one on its game object.
    virtual void ResetAfterReplacement() {}

    // ---- storage ----
    TransformHierarchy* GetHierarchyInternal() const { return m_Hierarchy; }
    uint32_t GetTransformIndexInternal() const { return m_Slot; }
    void SetHierarchyInternal(TransformHierarchy* h, uint32_t slot) { m_Hierarchy = h; m_Slot = slot; }
    bool HasHierarchy() const { return m_Hierarchy != nullptr; }
    // Gives the transform's whole tree a new, exactly sized storage.
    static void EnsureHierarchy(Transform& t);
    static void ReleaseHierarchy(Transform& t);
    TransformAccess GetTransformAccess();
    TransformAccess GetTransformAccessNoFence() const { return TransformAccess{m_Hierarchy, m_Slot}; }
    int32_t GetHierarchyCount();
    uint32_t GetHierarchyCapacity();
    void SetHierarchyCapacity(uint32_t capacity);
    // Scripting form: a capacity below the count is raised to the count, with a warning.
    void SetHierarchyCapacityChecked(int32_t capacity);
    void EnsureHierarchyCapacity(uint32_t additional);
    void QueueChanges();
    uint32_t GetWorldScaleClass();

    // ---- tree ----
    Transform* GetParent() const { return m_Father; }
    int GetChildCount() const { return static_cast<int>(m_Children.size()); }
    // Null for an index out of range (the scripting layer raises kTransformChildOutOfBounds).
    Transform* GetChild(int index) const;
    Transform* GetRoot();
    Scene* GetScene();
    Scene* GetOwnScene() const { return m_Scene; }
    bool IsChildOf(const Transform& other) const;
    int GetDepth() const;
    uint32_t CountSubtree() const;
    // Position in the child list, or the child count when absent.
    int FindChild(const Transform* child) const;
    int GetSiblingIndex() const;
    int32_t GetLastDescendantSlot() const;
    // True when any receiver got the message.
    bool SendMessageToSubtree(const MessageIdentifier& message, MessageArgument& argument);
    static Transform* FindRelativeTransformWithPath(Transform& t, const char* path, bool activeOnly);
    static core::string BuildRelativePath(const Transform& t, const Transform* ancestor);
    bool GetHasChanged();
    void SetHasChanged(bool changed);

    dynamic_array<Transform*>& GetChildrenInternal() { return m_Children; }
    const dynamic_array<Transform*>& GetChildrenInternal() const { return m_Children; }
    void SetParentInternal(Transform* father) { m_Father = father; }
    RootListNode& GetRootListNode() { return m_RootNode; }
    // Root lists of scenes (through the scene hooks).
    void LinkToSceneRootList(Scene* scene);
    void UnlinkFromSceneRootList();

    // ---- local values ----
    Vector3f GetLocalPosition();
    Quaternionf GetLocalRotation();
    Vector3f GetLocalScale();
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalPositionWithMask(const Vector3f& position, uint64_t extraMask);
    void SetLocalRotationWithMask(const Quaternionf& rotation, uint64_t extraMask);
    void SetLocalScaleWithMask(const Vector3f& scale, uint64_t extraMask);
    void SetLocalPositionExcluding(const Vector3f& position, uint64_t excludedMask);

    // ---- world values ----
    Vector3f GetPosition();
    Quaternionf GetRotation();
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation);
    Matrix3x3f GetWorldRotationAndScale();
    Vector3f GetWorldScaleLossy();
    Matrix4x4f GetLocalToWorldMatrix();
    void GetLocalToWorldMatrix(Matrix4x4f& out);
    Matrix4x4f GetWorldToLocalMatrix();
    Matrix4x4f GetLocalToWorldMatrixNoScale();
    Matrix4x4f GetWorldToLocalMatrixNoScale();
    Vector3f TransformPoint(const Vector3f& v);
    Vector3f TransformVector(const Vector3f& v);
    Vector3f TransformDirection(const Vector3f& v);
    Vector3f InverseTransformPoint(const Vector3f& p);
    Vector3f InverseTransformDirection(const Vector3f& d);

    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionWithoutQueue(const Vector3f& position);
    void SetRotationWithoutQueue(const Quaternionf& rotation);
    void RotateAround(const Vector3f& axis, float angle);
    void LookAt(const Vector3f& target, const Vector3f& up);
    void SetPositionForLocalPoint(const Vector3f& worldPoint, const Vector3f& localPoint);

    // ---- re-parenting ----
    // True when the transform has the requested parent afterwards.
    bool SetParent(Transform* parent, uint32_t options = kWorldPositionStays);
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(2147483647); }
    void DetachChildren();
    void DetachForDestroy();

    // Serialized fields (stale while a storage exists, except right after a synchronisation).
    const Quaternionf& GetSerializedLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetSerializedLocalPosition() const { return m_LocalPosition; }
    const Vector3f& GetSerializedLocalScale() const { return m_LocalScale; }
    void SetSerializedLocalValues(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
    {
        m_LocalPosition = position;
        m_LocalRotation = rotation;
        m_LocalScale = scale;
    }
    // Copies the storage's values into the serialized fields.
    void SyncSerializedFromHierarchy();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The hasChanged system's handle (-1 before start-up).
    static int32_t GetHasChangedSystem();
    static uint64_t GetHasChangedMask();

private:
    void AssignSlotsRecursive(TransformHierarchy& h, int32_t parentSlot, int32_t& counter);
    void OnComponentAdded(Vivov::Component* component);
    void OnComponentRemoved(Vivov::Component* component);
    friend void TransformOnDidAddComponent(Object*, int, MessageArgument&);
    friend void TransformOnDidRemoveComponent(Object*, int, MessageArgument&);

    TransformHierarchy* m_Hierarchy = nullptr;
    uint32_t m_Slot = 0;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    dynamic_array<Transform*> m_Children;
    Transform* m_Father = nullptr;
    RootListNode m_RootNode;
    Scene* m_Scene = nullptr;
};

// Search of the active game objects (tagged, then untagged) by path; a leading '/' accepts roots only.
Transform* FindActiveTransformWithPath(const char* path);

// Binds the Transform factory and its start-up callbacks. Call before RegisterAllClasses.
void BindTransformClasses();

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsWriting() && m_Hierarchy != nullptr)
        SyncSerializedFromHierarchy();
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", 0);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", 0);
    transfer.Transfer(m_LocalScale, "m_LocalScale", 0);
    if ((transfer.GetFlags() & kTransferExcludeReferences) == 0)
    {
        // Most transforms have few children: their references go through a buffer on the stack,
        // and only longer lists take a block of their own.
        PPtr<Transform> inlineChildren[8];
        dynamic_array<PPtr<Transform> > children(inlineChildren, 8, kMemTempAlloc);
        children.clear();
        children.resize_initialized(m_Children.size());
        for (size_t i = 0; i < m_Children.size(); ++i)
            children[i] = PPtr<Transform>(m_Children[i]);
        transfer.Transfer(children, "m_Children", 0x41);
        transfer.Align();
        PPtr<Transform> father(m_Father);
        transfer.Transfer(father, "m_Father", 0x1);
        if (transfer.IsReading())
        {
            m_Children.resize_initialized(children.size(), nullptr);
            for (size_t i = 0; i < children.size(); ++i)
                m_Children[i] = ResolveTransferredReference(children[i], transfer.GetFlags());
            m_Father = ResolveTransferredReference(father, transfer.GetFlags());
        }
    }
    if (transfer.IsReading() && m_Hierarchy != nullptr)
    {
        m_Hierarchy->CompleteFence();
        TransformHierarchyOps::SetLocalTRS(*m_Hierarchy, m_Slot, m_LocalPosition, m_LocalRotation, m_LocalScale);
    }
}
