#include "Runtime/2D/SortingGroup.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/Word.h"
#include "serialization/ObjectTransferRegistration.h"

namespace
{
TransformHierarchyChangeDispatch::Handle g_ParentSystem = -1;
TransformHierarchyChangeDispatch::Handle g_ChildSystem = -1;

Transform* TransformOf(Vivov::Component& c)
{
    GameObject* go = c.GetGameObject();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

SortingGroup* FirstGroupOn(GameObject& go)
{
    return go.QueryComponent<SortingGroup>();
}

template<class F>
void ForEachRenderer(GameObject& go, F&& f)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Vivov::Component* c = go.GetComponentPtrAtIndex(i);
        if (c != nullptr && c->IsDerivedFrom(TypeOf<Renderer>()))
            f(*static_cast<Renderer*>(c));
    }
}

void SetAllItems(BaseRenderer& r, uint32_t id)
{
    for (int item = 0; item < r.GetSortingGroupItemCount(); ++item)
        r.SetSortingGroupID(item, id);
}

// Pre-order over the transform subtree, inactive objects included.
template<class F>
void ForEachInSubtree(Transform& t, F&& f)
{
    if (GameObject* go = t.GetGameObject())
        f(*go);
    for (int i = 0; i < t.GetChildCount(); ++i)
        if (Transform* child = t.GetChild(i))
            ForEachInSubtree(*child, f);
}

void CollectGroups(Transform& root, std::vector<SortingGroup*>& out)
{
    ForEachInSubtree(root, [&](GameObject& go) {
        for (int i = 0; i < go.GetComponentCount(); ++i)
        {
            Vivov::Component* c = go.GetComponentPtrAtIndex(i);
            if (c != nullptr && c->Is<SortingGroup>())
                out.push_back(static_cast<SortingGroup*>(c));
        }
    });
}

void CollectRenderers(Transform& root, std::vector<Renderer*>& out)
{
    ForEachInSubtree(root, [&](GameObject& go) { ForEachRenderer(go, [&](Renderer& r) { out.push_back(&r); }); });
}

// Depth-first propagation below a transform: nested active groups take the ID and stop the walk.
void PropagateBelow(Transform& t, uint32_t id)
{
    for (int i = 0; i < t.GetChildCount(); ++i)
    {
        Transform* child = t.GetChild(i);
        GameObject* go = child != nullptr ? child->GetGameObject() : nullptr;
        if (go == nullptr)
            continue;
        SortingGroup* nested = FirstGroupOn(*go);
        if (nested != nullptr && nested->IsActiveGroup())
        {
            nested->SetSortingGroupID(id);
            continue;
        }
        ForEachRenderer(*go, [&](Renderer& r) { SetAllItems(r, id); });
        PropagateBelow(*child, id);
    }
}

struct Member
{
    uint32_t key;
    Renderer* renderer;
    int item;
    SortingGroup* group;
};

void SortMembers(std::vector<Member>& members)
{
    auto less = [](const Member& a, const Member& b) { return a.key < b.key; };
    if (members.size() <= 31)
    {
        // Insertion sort keeps equal keys in collection order.
        for (size_t i = 1; i < members.size(); ++i)
        {
            Member m = members[i];
            size_t j = i;
            while (j > 0 && less(m, members[j - 1]))
            {
                members[j] = members[j - 1];
                --j;
            }
            members[j] = m;
        }
        return;
    }
    std::sort(members.begin(), members.end(), less);
}

void OnParentHierarchyChanged(const TransformAccess* accesses, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* t = accesses[i].hierarchy->owner[accesses[i].index];
        GameObject* go = t != nullptr ? t->GetGameObject() : nullptr;
        if (SortingGroup* g = go != nullptr ? FirstGroupOn(*go) : nullptr)
            g->Invalidate();
    }
}

void OnChildHierarchyChanged(const TransformAccess* accesses, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* t = accesses[i].hierarchy->owner[accesses[i].index];
        GameObject* go = t != nullptr ? t->GetGameObject() : nullptr;
        SortingGroup* g = go != nullptr ? FirstGroupOn(*go) : nullptr;
        if (g == nullptr)
            continue;
        g->SetDirty(true);
        if (g->GetIndex() != kSortingGroupNone)
            GetSortingGroupManager().QueueDirty(*g);
    }
}

void SetGroupInterest(SortingGroup& g, bool interested)
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    Transform* t = TransformOf(g);
    if (dispatch == nullptr || t == nullptr)
        return;
    const TransformAccess a = t->GetTransformAccess();
    if (g_ParentSystem >= 0)
        dispatch->SetSystemInterested(*a.hierarchy, a.index, g_ParentSystem, interested);
    if (g_ChildSystem >= 0)
        dispatch->SetSystemInterested(*a.hierarchy, a.index, g_ChildSystem, interested);
}

void RendererSortingChanged(Renderer& renderer)
{
    SortingGroup::OnRendererSortingChanged(renderer, renderer);
}

void SortingGroupsUpdateEntry()
{
    GetSortingGroupManager().Update();
}
} // namespace

// ---- SortingGroup ----

SortingGroup::SortingGroup(MemLabelId label) : Behaviour(label)
{
    m_DirtyNode.owner = this;
}

SortingGroup::~SortingGroup() = default;

bool SortingGroup::IsActiveGroup() const
{
    return GetEnabled() && IsAddedToManager() && m_Index != kSortingGroupNone;
}

uint32_t SortingGroup::GetSortKey() const
{
    return MakeSortingKey(m_SortingLayer, m_SortingOrder);
}

bool SortingGroup::SetSortingLayerID(int32_t uniqueID)
{
    if (!::IsSortingLayerUniqueIDValid(static_cast<uint32_t>(uniqueID)) && uniqueID != 0)
    {
        ErrorString("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).");
        return false;
    }
    m_SortingLayer = static_cast<int16_t>(::GetSortingLayerValueFromUniqueID(static_cast<uint32_t>(uniqueID)));
    Invalidate();
    return true;
}

int32_t SortingGroup::GetSortingLayerID() const
{
    return static_cast<int32_t>(::GetSortingLayerUniqueIDFromValue(m_SortingLayer));
}

void SortingGroup::SetSortingLayerName(const core::string& name)
{
    SetSortingLayerID(static_cast<int32_t>(::GetSortingLayerUniqueIDFromName(name)));
}

core::string SortingGroup::GetSortingLayerName() const
{
    return ::GetSortingLayerNameFromValue(m_SortingLayer);
}

void SortingGroup::SetSortingOrder(int16_t order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    Invalidate();
}

void SortingGroup::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if (mode == 0 || (mode & (0x04 | 0x10)) != 0)
        Invalidate();
}

void SortingGroup::ResetWithSmartDefaults()
{
    m_SortingLayerID = 0;
    m_SortingLayer = 0;
    m_SortingOrder = 0;
    Invalidate();
}

void SortingGroup::AddToManager()
{
    GetSortingGroupManager().Register(*this);
    Invalidate();
    SetGroupInterest(*this, true);
}

void SortingGroup::RemoveFromManager()
{
    SetGroupInterest(*this, false);
    Invalidate();
    GetSortingGroupManager().Unregister(*this);
    GetSortingGroupManager().Unlink(*this);
}

void SortingGroup::WillBeDestroyed()
{
    Super::WillBeDestroyed();
    if (GetEnabled() && GetGameObject() != nullptr)
    {
        SetEnabled(false);
        Invalidate();
    }
}

void SortingGroup::CleanupBeforeDestroy()
{
    if (m_Index != kSortingGroupNone)
        GetSortingGroupManager().Unregister(*this);
    GetSortingGroupManager().Unlink(*this);
    Super::CleanupBeforeDestroy();
}

SortingGroup* SortingGroup::FindEnclosingActiveGroup(Vivov::Component& component)
{
    GameObject* go = component.GetGameObject();
    while (go != nullptr)
    {
        // The first group on this object or the nearest ancestor that has one.
        SortingGroup* found = nullptr;
        Transform* t = go->QueryComponent<Transform>();
        for (Transform* at = t; at != nullptr && found == nullptr; at = at->GetParent())
            if (GameObject* owner = at->GetGameObject())
                found = FirstGroupOn(*owner);
        if (found == nullptr)
            return nullptr;
        if (found->IsActiveGroup())
            return found;
        Transform* own = TransformOf(*found);
        Transform* parent = own != nullptr ? own->GetParent() : nullptr;
        go = parent != nullptr ? parent->GetGameObject() : nullptr;
    }
    return nullptr;
}

void SortingGroup::OnRendererSortingChanged(BaseRenderer& renderer, Vivov::Component& component)
{
    const uint32_t id = renderer.GetSortingGroupID(0);
    if (id != kSortingGroupNone)
    {
        GetSortingGroupManager().QueueDirtyByID(id);
        return;
    }
    if (SortingGroup* g = FindEnclosingActiveGroup(component))
    {
        g->SetDirty(true);
        GetSortingGroupManager().QueueDirty(*g);
        return;
    }
    ClearRendererSortingGroupIDs(renderer);
}

void SortingGroup::ClearRendererSortingGroupIDs(BaseRenderer& renderer)
{
    SetAllItems(renderer, kSortingGroupNone);
}

void SortingGroup::PropagateSortingGroupID()
{
    GameObject* go = GetGameObject();
    if (go == nullptr)
        return;
    const uint32_t id = GetEnabled() && IsAddedToManager() ? m_Index : kSortingGroupNone;
    ForEachRenderer(*go, [&](Renderer& r) { SetAllItems(r, id); });
    if (Transform* t = go->QueryComponent<Transform>())
        PropagateBelow(*t, id);
}

void SortingGroup::Invalidate()
{
    m_SortingGroupID = kSortingGroupNone;
    if (IsActiveGroup())
    {
        m_Dirty = true;
        GetSortingGroupManager().QueueDirty(*this);
        return;
    }
    if (SortingGroup* enclosing = FindEnclosingActiveGroup(*this))
    {
        enclosing->SetDirty(true);
        GetSortingGroupManager().QueueDirty(*enclosing);
    }
    else if (Transform* t = TransformOf(*this))
    {
        std::vector<SortingGroup*> groups;
        CollectGroups(*t, groups);
        for (SortingGroup* g : groups)
        {
            if (g->GetSortingGroupID() != m_Index)
                continue;
            g->SetSortingGroupID(kSortingGroupNone);
            g->SetDirty(true);
            if (g->GetIndex() != kSortingGroupNone)
                GetSortingGroupManager().QueueDirty(*g);
        }
    }
    PropagateSortingGroupID();
}

void SortingGroup::Update()
{
    if (m_Dirty)
        UpdateHierarchy();
    GetSortingGroupManager().Unlink(*this);
}

void SortingGroup::UpdateHierarchy()
{
    SortingGroup* root = this;
    for (;;)
    {
        Transform* t = TransformOf(*root);
        Transform* parent = t != nullptr ? t->GetParent() : nullptr;
        if (parent == nullptr)
            break;
        SortingGroup* above = FindEnclosingActiveGroup(*parent);
        if (above == nullptr)
            break;
        root = above;
    }
    Transform* rootTransform = TransformOf(*root);
    if (rootTransform == nullptr)
        return;
    std::vector<SortingGroup*> groups;
    CollectGroups(*rootTransform, groups);
    for (SortingGroup* g : groups)
        if (g->IsActiveGroup())
        {
            g->PropagateSortingGroupID();
            g->SetDirty(false);
        }
    std::vector<Renderer*> renderers;
    CollectRenderers(*rootTransform, renderers);
    const size_t n = renderers.size() + groups.size();
    if (n > static_cast<size_t>(kSortingGroupMaxMembers))
    {
        ErrorString(FormatString("Number of renderers and sorting groups handled (%d) is greater than the limit (%d), Sorting Group is disabled.",
                                 static_cast<int>(n), kSortingGroupMaxMembers)
                        .c_str());
        return;
    }
    root->AssignSortingOrders(1, root->GetIndex(), root->GetIndex(), renderers, groups);
}

uint32_t SortingGroup::AssignSortingOrders(uint32_t next, uint32_t rootID, uint32_t groupID, const std::vector<Renderer*>& renderers,
                                           const std::vector<SortingGroup*>& groups)
{
    std::vector<Member> members;
    for (Renderer* r : renderers)
        for (int item = 0; item < r->GetSortingGroupItemCount(); ++item)
            if (r->GetSortingGroupID(item) == groupID)
                members.push_back(Member{static_cast<uint32_t>(r->GetSortingKey(item)), r, item, nullptr});
    for (SortingGroup* g : groups)
        if (g->GetSortingGroupID() == groupID)
            members.push_back(Member{g->GetSortKey(), nullptr, 0, g});
    SortMembers(members);
    for (const Member& m : members)
    {
        if (m.group != nullptr)
        {
            m.group->m_SortingGroupOrder = next & 0xFFFu;
            ++next;
            if (m.group->IsActiveGroup())
                next = m.group->AssignSortingOrders(next, rootID == kSortingGroupNone ? m.group->GetIndex() : rootID, m.group->GetIndex(), renderers,
                                                    groups);
            m.group->SetDirty(false);
        }
        else
        {
            m.renderer->SetSortingGroupID(m.item, rootID);
            m.renderer->SetSortingGroupOrder(m.item, next);
            ++next;
        }
    }
    return next;
}

// ---- manager ----

SortingGroupManager& GetSortingGroupManager()
{
    static SortingGroupManager* s_Manager = new SortingGroupManager();
    return *s_Manager;
}

void SortingGroupManager::Register(SortingGroup& group)
{
    group.SetIndex(static_cast<uint32_t>(m_Registry.size()));
    m_Registry.push_back(&group);
}

void SortingGroupManager::Unregister(SortingGroup& group)
{
    const uint32_t index = group.GetIndex();
    if (index == kSortingGroupNone || index >= m_Registry.size())
    {
        group.SetIndex(kSortingGroupNone);
        return;
    }
    SortingGroup* moved = m_Registry.back();
    m_Registry[index] = moved;
    m_Registry.pop_back();
    if (moved != &group)
    {
        moved->SetIndex(index);
        if (moved->GetEnabled() && moved->IsAddedToManager())
        {
            moved->PropagateSortingGroupID();
            moved->SetDirty(true);
            QueueDirty(*moved);
        }
    }
    group.SetIndex(kSortingGroupNone);
}

void SortingGroupManager::Unlink(SortingGroup& group)
{
    SortingGroupDirtyNode& n = group.GetDirtyNode();
    if (n.previous == nullptr)
        return;
    n.previous->next = n.next;
    if (n.next != nullptr)
        n.next->previous = n.previous;
    n.previous = n.next = nullptr;
}

void SortingGroupManager::QueueDirty(SortingGroup& group)
{
    SortingGroupDirtyNode& n = group.GetDirtyNode();
    if (m_DirtyHead.next == &n)
        return;
    Unlink(group);
    n.next = m_DirtyHead.next;
    n.previous = &m_DirtyHead;
    if (m_DirtyHead.next != nullptr)
        m_DirtyHead.next->previous = &n;
    m_DirtyHead.next = &n;
}

void SortingGroupManager::QueueDirtyByID(uint32_t id)
{
    if (id == kSortingGroupNone || id >= m_Registry.size())
        return;
    m_Registry[id]->SetDirty(true);
    QueueDirty(*m_Registry[id]);
}

void SortingGroupManager::Update()
{
    if (m_Registry.empty())
        return;
    for (SortingGroupDirtyNode* n = m_DirtyHead.next; n != nullptr;)
    {
        SortingGroupDirtyNode* next = n->next;
        n->owner->Update();
        n = next;
    }
    m_Records.resize(m_Registry.size());
    for (size_t i = 0; i < m_Registry.size(); ++i)
    {
        SortingGroup* g = m_Registry[i];
        if (g->GetSortingGroupID() != kSortingGroupNone)
            continue;
        SortingGroupRecord& r = m_Records[i];
        Transform* t = TransformOf(*g);
        r.center = t != nullptr ? t->GetPosition() : Vector3f(0, 0, 0);
        r.extents = Vector3f(1, 1, 1);
        r.sortKey = g->GetSortKey();
    }
}

void SortingGroupManager::CopyRecords(std::vector<SortingGroupRecord>& out) const
{
    out = m_Records;
}

// ---- class and script calls ----

namespace
{
using Scripting::ObjectPtr;

SortingGroup* GroupSelf(ObjectPtr self)
{
    return GetSelfOrRaise<SortingGroup>(self);
}

Scripting::StringPtr GroupGetLayerName(ObjectPtr s) { return ScriptingStringNew(GroupSelf(s)->GetSortingLayerName().c_str()); }
void GroupSetLayerName(ObjectPtr s, Scripting::StringPtr name) { GroupSelf(s)->SetSortingLayerName(ScriptingStringToCoreString(name)); }
int32_t GroupGetLayerID(ObjectPtr s) { return GroupSelf(s)->GetSortingLayerID(); }
void GroupSetLayerID(ObjectPtr s, int32_t id) { GroupSelf(s)->SetSortingLayerID(id); }
int32_t GroupGetOrder(ObjectPtr s) { return GroupSelf(s)->GetSortingOrder(); }
// The script's 32-bit order wraps to the stored 16 bits.
void GroupSetOrder(ObjectPtr s, int32_t order) { GroupSelf(s)->SetSortingOrder(static_cast<int16_t>(static_cast<uint16_t>(order))); }

void CopyManagerRecords(std::vector<SortingGroupRecord>& out)
{
    GetSortingGroupManager().CopyRecords(out);
}

void InitializeSortingGroupClass()
{
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
    {
        g_ParentSystem = dispatch->RegisterSystem("SortingGroup::kSystemParentHierarchy", TransformHierarchyChangeDispatch::kParentChanged,
                                                  &OnParentHierarchyChanged);
        g_ChildSystem = dispatch->RegisterSystem("SortingGroup::kSystemChildHierarchy", TransformHierarchyChangeDispatch::kChildrenChanged,
                                                 &OnChildHierarchyChanged);
    }
    SetRendererSortingChangedHook(&RendererSortingChanged);
    SetPlayerLoopSlot(kPlayerLoop_PostLateUpdate_SortingGroupsUpdate, &SortingGroupsUpdateEntry);
    SetSortingGroupRecordSource(&CopyManagerRecords);
}

void CleanupSortingGroupClass()
{
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
    {
        if (g_ParentSystem >= 0)
            dispatch->UnregisterSystem(&g_ParentSystem);
        if (g_ChildSystem >= 0)
            dispatch->UnregisterSystem(&g_ChildSystem);
    }
    g_ParentSystem = g_ChildSystem = -1;
    SetRendererSortingChangedHook(nullptr);
    SetPlayerLoopSlot(kPlayerLoop_PostLateUpdate_SortingGroupsUpdate, nullptr);
    SetSortingGroupRecordSource(nullptr);
}
} // namespace

void BindSortingGroupClass()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<SortingGroup>;
    binding.size = sizeof(SortingGroup);
    binding.callbacks.staticInitialize = &InitializeSortingGroupClass;
    binding.callbacks.cleanup = &CleanupSortingGroupClass;
    BindNativeClass(NativeType::SortingGroup, binding);
    RegisterObjectTransfer<SortingGroup>();
}

void RegisterSortingGroupInternalCalls()
{
#define SG_ICALL(name, function) AddInternalCall("VivovEngine.Rendering.SortingGroup::" name, reinterpret_cast<const void*>(&function))
    SG_ICALL("get_sortingLayerName", GroupGetLayerName);
    SG_ICALL("set_sortingLayerName", GroupSetLayerName);
    SG_ICALL("get_sortingLayerID", GroupGetLayerID);
    SG_ICALL("set_sortingLayerID", GroupSetLayerID);
    SG_ICALL("get_sortingOrder", GroupGetOrder);
    SG_ICALL("set_sortingOrder", GroupSetOrder);
#undef SG_ICALL
}
