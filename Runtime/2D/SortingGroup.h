#pragma once
// SortingGroup: makes every renderer in its game object's subtree draw as one unit in the
// transparent sort. Seen from outside the subtree sorts like one renderer with the group's layer and
// order at the group's position; inside, members are ordered by their own layers and orders, and a
// nested active group counts as one member whose own members follow it. The SortingGroupManager
// keeps the registry of active groups, the groups waiting for recomputation and one record per root
// group, refreshed once a frame in "PostLateUpdate/SortingGroupsUpdate".

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Camera/SortingGroupRecords.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Utilities/CoreString.h"
#include "serialization/TransferFlags.h"

class BaseRenderer;
class Renderer;
class SortingGroup;

inline constexpr uint32_t kSortingGroupNone = 0xFFFFFu;
// A root numbers at most this many renderer items and groups (12-bit orders, 0 unused).
inline constexpr int kSortingGroupMaxMembers = 4095;

struct SortingGroupDirtyNode
{
    SortingGroupDirtyNode* previous = nullptr;
    SortingGroupDirtyNode* next = nullptr;
    SortingGroup* owner = nullptr;
};

class SortingGroup : public Behaviour
{
    DECLARE_NATIVE_CLASS(SortingGroup, Behaviour, SortingGroup)
public:
    explicit SortingGroup(MemLabelId label);
    ~SortingGroup() override;

    void AwakeAfterLoad(int32_t mode) override;
    void ResetWithSmartDefaults() override;
    void CleanupBeforeDestroy() override;
    void WillBeDestroyed() override;
    void Update() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- layer and order ----
    bool SetSortingLayerID(int32_t uniqueID);
    int32_t GetSortingLayerID() const;
    void SetSortingLayerName(const core::string& name);
    core::string GetSortingLayerName() const;
    void SetSortingOrder(int16_t order);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    uint32_t GetSortKey() const;

    // ---- numbering state ----
    uint32_t GetSortingGroupID() const { return m_SortingGroupID; }
    void SetSortingGroupID(uint32_t id) { m_SortingGroupID = id & kSortingGroupNone; }
    uint32_t GetSortingGroupOrder() const { return m_SortingGroupOrder; }
    uint32_t GetIndex() const { return m_Index; }
    void SetIndex(uint32_t index) { m_Index = index; }
    bool IsDirty() const { return m_Dirty; }
    void SetDirty(bool dirty) { m_Dirty = dirty; }
    // Enabled, added to its managers and registered.
    bool IsActiveGroup() const;
    SortingGroupDirtyNode& GetDirtyNode() { return m_DirtyNode; }

    void Invalidate();
    void PropagateSortingGroupID();
    void UpdateHierarchy();
    uint32_t AssignSortingOrders(uint32_t next, uint32_t rootID, uint32_t groupID, const std::vector<Renderer*>& renderers,
                                 const std::vector<SortingGroup*>& groups);

    // The first active group on the component's object or above it, or null.
    static SortingGroup* FindEnclosingActiveGroup(Vivov::Component& component);
    static void OnRendererSortingChanged(BaseRenderer& renderer, Vivov::Component& component);
    static void ClearRendererSortingGroupIDs(BaseRenderer& renderer);

private:
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingLayer = 0;
    int16_t m_SortingOrder = 0;
    bool m_Dirty = false;
    uint32_t m_SortingGroupID = kSortingGroupNone;
    uint32_t m_SortingGroupOrder = 0;
    uint32_t m_Index = kSortingGroupNone;
    SortingGroupDirtyNode m_DirtyNode;
};

class SortingGroupManager
{
public:
    void Register(SortingGroup& group);
    void Unregister(SortingGroup& group);
    void QueueDirty(SortingGroup& group);
    void QueueDirtyByID(uint32_t id);
    void Unlink(SortingGroup& group);
    void Update();
    void CopyRecords(std::vector<SortingGroupRecord>& out) const;

    size_t GetRegisteredCount() const { return m_Registry.size(); }
    SortingGroup* GetRegistered(size_t index) const { return m_Registry[index]; }
    const std::vector<SortingGroupRecord>& GetRecords() const { return m_Records; }
    SortingGroupDirtyNode* GetFirstDirty() const { return m_DirtyHead.next; }

private:
    std::vector<SortingGroup*> m_Registry;
    std::vector<SortingGroupRecord> m_Records;
    SortingGroupDirtyNode m_DirtyHead;
};

SortingGroupManager& GetSortingGroupManager();

// The class with its transfers, class initialisation (the two transform systems), the renderer's
// sorting notice and the manager's player-loop entry.
void BindSortingGroupClass();
void RegisterSortingGroupInternalCalls();

template<class TransferFunction>
void SortingGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kHideInEditorFlag | kNotAnimatableFlag);
    transfer.Transfer(m_SortingLayer, "m_SortingLayer", kHideInEditorFlag);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorFlag);
    transfer.Align();
}
