// The Transform component: registration, storage management, wake-up, consistency repair and the
// small tree queries and path searches.

#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/SceneHooks.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/Word.h"

using namespace TransformHierarchyOps;

namespace
{
int32_t g_HasChangedSystem = -1;
SceneHooks g_SceneHooks;

inline TransformChangeDispatch* ChangeDispatch() { return GetTransformChangeDispatchPtr(); }
inline TransformHierarchyChangeDispatch* StructureDispatch() { return GetTransformHierarchyChangeDispatchPtr(); }

void DispatchSubtree(TransformHierarchy& h, int32_t slot, uint32_t kinds)
{
    if (TransformHierarchyChangeDispatch* d = StructureDispatch())
        d->DispatchToSubtree(h, slot, kinds);
}
} // namespace

void SetSceneHooks(const SceneHooks& hooks)
{
    g_SceneHooks = hooks;
}

const SceneHooks& GetSceneHooks()
{
    return g_SceneHooks;
}

int32_t Transform::GetHasChangedSystem()
{
    return g_HasChangedSystem;
}

uint64_t Transform::GetHasChangedMask()
{
    return g_HasChangedSystem < 0 ? 0 : (1ull << (g_HasChangedSystem & 63));
}

Transform::Transform(MemLabelId label)
    : Vivov::Component(label)
    , m_LocalRotation(0.0f, 0.0f, 0.0f, 1.0f)
    , m_LocalPosition(0.0f, 0.0f, 0.0f)
    , m_LocalScale(1.0f, 1.0f, 1.0f)
    , m_Children(label)
{
    m_RootNode.owner = this;
}

Transform::~Transform() = default;

// ---- storage ----

void Transform::AssignSlotsRecursive(TransformHierarchy& h, int32_t parentSlot, int32_t& counter)
{
    const int32_t s = counter++;
    TransformHierarchy* old = m_Hierarchy;
    const uint32_t oldSlot = m_Slot;
    h.parentOf[s] = parentSlot;
    h.owner[s] = this;
    if (old != nullptr && old != &h)
    {
        old->CompleteFence();
        h.trs[s] = old->trs[oldSlot];
        h.scaleClass[s] = old->scaleClass[oldSlot];
        h.changed[s] = old->changed[oldSlot];
        h.interest[s] = old->interest[oldSlot];
        h.structureInterest[s] = old->structureInterest[oldSlot];
        m_Hierarchy = &h;
        m_Slot = static_cast<uint32_t>(s);
    }
    else
    {
        SetLocalTRS(h, s, m_LocalPosition, m_LocalRotation, m_LocalScale);
        const uint64_t hasChanged = GetHasChangedMask();
        h.changed[s] = hasChanged;
        h.interest[s] = hasChanged;
        h.structureInterest[s] = 0;
        m_Hierarchy = &h;
        m_Slot = static_cast<uint32_t>(s);
        if (TransformChangeDispatch* d = ChangeDispatch())
            d->RecomputeTypeInterest(h, static_cast<uint32_t>(s));
        if (TransformHierarchyChangeDispatch* d = StructureDispatch())
            d->RecomputeTypeInterest(h, static_cast<uint32_t>(s));
    }
    h.changedUnion |= h.changed[s];
    h.interestUnion |= h.interest[s];
    for (Transform* child : m_Children)
        if (child != nullptr)
            child->AssignSlotsRecursive(h, s, counter);
    h.subtreeCount[s] = counter - s;
}

void Transform::EnsureHierarchy(Transform& t)
{
    Transform* r = &t;
    while (r->m_Father != nullptr)
        r = r->m_Father;

    // Damaged data can list a transform among the children of one that is not its father; it would
    // then stand in two trees, and building either tree would free the storage the other still
    // uses. Only a transform's own children stay listed.
    struct KeepOwnChildren
    {
        static void Run(Transform* x)
        {
            dynamic_array<Transform*>& children = x->m_Children;
            for (size_t i = 0; i < children.size();)
                if (children[i] != nullptr && children[i]->m_Father != x)
                    children.erase(children.begin() + i);
                else
                    ++i;
            for (Transform* c : children)
                if (c != nullptr)
                    Run(c);
        }
    };
    KeepOwnChildren::Run(r);

    // Every storage the tree's transforms still use is replaced by the new one.
    dynamic_array<TransformHierarchy*> oldStorages(kMemTempAlloc);
    struct Collect
    {
        static void Run(Transform* x, dynamic_array<TransformHierarchy*>& out)
        {
            if (x->m_Hierarchy != nullptr)
            {
                bool seen = false;
                for (TransformHierarchy* h : out)
                    seen = seen || h == x->m_Hierarchy;
                if (!seen)
                    out.push_back(x->m_Hierarchy);
            }
            for (Transform* c : x->m_Children)
                if (c != nullptr)
                    Run(c, out);
        }
    };
    Collect::Run(r, oldStorages);

    const uint32_t count = r->CountSubtree();
    TransformHierarchy* h = TransformHierarchy::Create(count, r->GetMemoryLabel());
    CutFreeChain(*h, static_cast<int32_t>(count) - 1);
    int32_t counter = 0;
    r->AssignSlotsRecursive(*h, -1, counter);

    if (TransformChangeDispatch* d = ChangeDispatch())
        d->QueueHierarchy(*h);
    for (TransformHierarchy* old : oldStorages)
        TransformHierarchy::Destroy(old);
    DispatchSubtree(*h, 0, TransformHierarchyChangeDispatch::kStorageMoved);
}

void Transform::ReleaseHierarchy(Transform& t)
{
    TransformHierarchy* h = t.m_Hierarchy;
    if (h == nullptr)
        return;
    h->CompleteFence();
    DispatchSubtree(*h, 0, TransformHierarchyChangeDispatch::kStorageReleased);
    const int32_t n = h->subtreeCount[0];
    int32_t s = 0;
    for (int32_t k = 0; k < n && s != -1; ++k)
    {
        Transform* owner = h->owner[s];
        const TransformTRS& r = h->trs[s];
        owner->m_LocalRotation = r.rotation;
        owner->m_LocalPosition = r.position;
        owner->m_LocalScale = r.scale;
        owner->m_Hierarchy = nullptr;
        s = h->orderNext[s];
    }
    TransformHierarchy::Destroy(h);
}

TransformAccess Transform::GetTransformAccess()
{
    if (m_Hierarchy != nullptr)
        m_Hierarchy->CompleteFence();
    return TransformAccess{m_Hierarchy, m_Slot};
}

int32_t Transform::GetHierarchyCount()
{
    m_Hierarchy->CompleteFence();
    return m_Hierarchy->subtreeCount[0];
}

uint32_t Transform::GetHierarchyCapacity()
{
    return m_Hierarchy->capacity;
}

void Transform::SetHierarchyCapacity(uint32_t capacity)
{
    TransformHierarchy* old = m_Hierarchy;
    old->CompleteFence();
    // Every transform of the tree needs a slot: a smaller capacity would write past the arrays.
    const uint32_t count = static_cast<uint32_t>(old->subtreeCount[0]);
    if (capacity < count)
        capacity = count;
    if (capacity == old->capacity)
        return;
    Transform* root = old->owner[0];
    TransformHierarchy* h = TransformHierarchy::Create(capacity, root->GetMemoryLabel());
    CopySubtree(*old, 0, *h, 0, 0, 0, false);
    RebindOwners(*h, 0);
    TransformHierarchy::Destroy(old);
    if (TransformChangeDispatch* d = ChangeDispatch())
        d->QueueHierarchy(*h);
    DispatchSubtree(*h, 0, TransformHierarchyChangeDispatch::kStorageMoved);
}

void Transform::SetHierarchyCapacityChecked(int32_t capacity)
{
    const int32_t count = GetHierarchyCount();
    if (capacity < count)
    {
        DebugStringToFile(FormatString("Changing desired transform hierarchy capacity (%i) to the current transform count (%i)",
                                       capacity, count).c_str(),
                          "", __LINE__, kScriptingWarning, GetInstanceID());
        capacity = count;
    }
    SetHierarchyCapacity(static_cast<uint32_t>(capacity));
}

void Transform::EnsureHierarchyCapacity(uint32_t additional)
{
    m_Hierarchy->CompleteFence();
    const uint32_t needed = static_cast<uint32_t>(m_Hierarchy->subtreeCount[0]) + additional;
    if (needed > m_Hierarchy->capacity)
        SetHierarchyCapacity(2 * needed);
}

void Transform::QueueChanges()
{
    if (TransformChangeDispatch* d = ChangeDispatch())
        d->QueueHierarchy(*m_Hierarchy);
}

uint32_t Transform::GetWorldScaleClass()
{
    m_Hierarchy->CompleteFence();
    return TransformHierarchyOps::GetWorldScaleClass(*m_Hierarchy, static_cast<int32_t>(m_Slot));
}

void Transform::SyncSerializedFromHierarchy()
{
    if (m_Hierarchy == nullptr)
        return;
    m_Hierarchy->CompleteFence();
    const TransformTRS& r = m_Hierarchy->trs[m_Slot];
    m_LocalPosition = r.position;
    m_LocalRotation = r.rotation;
    m_LocalScale = r.scale;
}

// ---- Object overrides ----

void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
}

void Transform::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    // Damaged data may make the father chain loop back on itself; every walk to the root would then
    // run forever. The transform where the loop is found is cut from its father and becomes a root.
    for (;;)
    {
        Transform* slow = this;
        Transform* fast = this;
        Transform* meeting = nullptr;
        while (fast != nullptr && fast->m_Father != nullptr)
        {
            fast = fast->m_Father->m_Father;
            slow = slow->m_Father;
            if (fast == slow)
            {
                meeting = slow;
                break;
            }
        }
        if (meeting == nullptr)
            break;
        ErrorStringObject("Transform parent chain loops back to itself; the transform becomes a root", meeting->GetInstanceID());
        dynamic_array<Transform*>& siblings = meeting->m_Father->m_Children;
        for (size_t i = 0; i < siblings.size();)
            if (siblings[i] == meeting)
                siblings.erase(siblings.begin() + i);
            else
                ++i;
        meeting->m_Father = nullptr;
    }
    // The storage is built from the root down through the children lists; a transform its father
    // does not list (damaged or inconsistent data) would get no slot, and so would everything under
    // it. Each transform on the way to the root that its father does not list joins the father's
    // children, as the consistency repair would put it, and the tree's storage is rebuilt.
    bool rebuild = m_Hierarchy == nullptr;
    for (Transform* t = this; t->m_Father != nullptr; t = t->m_Father)
        if (t->m_Father->FindChild(t) == t->m_Father->GetChildCount())
        {
            t->m_Father->m_Children.push_back(t);
            rebuild = true;
        }
    if (rebuild)
        EnsureHierarchy(*this);
    m_Hierarchy->CompleteFence();
    if (mode == 0)
    {
        TransformHierarchy& h = *m_Hierarchy;
        SetLocalTRS(h, static_cast<int32_t>(m_Slot), m_LocalPosition, m_LocalRotation, m_LocalScale);
        const uint64_t descendants = h.positionSystems | h.rotationSystems | h.scaleSystems;
        FlagChanges(h, static_cast<int32_t>(m_Slot), h.localSystems | descendants, descendants);
        QueueChanges();
    }
    // A transform without a game object (one merged away by a game object's repair) is no scene root.
    if (m_Scene == nullptr && m_Father == nullptr && m_GameObject != nullptr && !IsPersistent() &&
        g_SceneHooks.getSceneForNewRoots != nullptr)
    {
        if (Scene* scene = g_SceneHooks.getSceneForNewRoots())
        {
            LinkToSceneRootList(scene);
            if (g_SceneHooks.gameObjectSceneChanged != nullptr && m_GameObject != nullptr)
                g_SceneHooks.gameObjectSceneChanged(m_GameObject, nullptr, scene);
        }
    }
}

void Transform::CleanupBeforeDestroy()
{
    if (m_Father == nullptr)
        UnlinkFromSceneRootList();
    if (TransformHierarchy* h = m_Hierarchy)
    {
        h->CompleteFence();
        DispatchSubtree(*h, 0, TransformHierarchyChangeDispatch::kDestroyed);
        const int32_t n = h->subtreeCount[0];
        int32_t s = 0;
        for (int32_t k = 0; k < n && s != -1; ++k)
        {
            if (h->owner[s] != nullptr)
                h->owner[s]->m_Hierarchy = nullptr;
            h->owner[s] = nullptr;
            s = h->orderNext[s];
        }
        TransformHierarchy::Destroy(h);
    }
    Super::CleanupBeforeDestroy();
}

namespace
{
inline bool IsNotFinite(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return (bits & 0x7F800000u) == 0x7F800000u;
}

inline void ZeroNonFinite(float& v)
{
    if (IsNotFinite(v))
        v = 0.0f;
}
} // namespace

void Transform::CheckConsistency()
{
    Super::CheckConsistency();

    for (int i = 0; i < 4; ++i)
        ZeroNonFinite(m_LocalRotation[i]);
    for (int i = 0; i < 3; ++i)
    {
        ZeroNonFinite(m_LocalPosition[i]);
        ZeroNonFinite(m_LocalScale[i]);
    }
    Quaternionf& q = m_LocalRotation;
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length < 1e-5f)
        q = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    else if (std::fabs(length - 1.0f) >= 1e-5f)
        q = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);

    if (m_Father != nullptr && m_Father->FindChild(this) == m_Father->GetChildCount())
        m_Father->m_Children.push_back(this);

    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            ErrorStringObject("CheckConsistency: Transform child can't be loaded", GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        if (child->m_Father != this)
        {
            ErrorStringObject("CheckConsistency: Transform child has another parent", child->GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        bool removed = false;
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removed = true;
            }
            else
            {
                ++j;
            }
        }
        if (removed)
            ErrorStringObject("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent",
                              child->GetInstanceID());
        ++i;
    }
}

// ---- component interest ----

void Transform::OnComponentAdded(Vivov::Component* component)
{
    if (m_Hierarchy == nullptr || component == nullptr)
        return;
    m_Hierarchy->CompleteFence();
    if (TransformChangeDispatch* d = ChangeDispatch())
        d->AddComponentInterest(*m_Hierarchy, m_Slot, component->GetType());
    if (TransformHierarchyChangeDispatch* d = StructureDispatch())
        d->AddComponentInterest(*m_Hierarchy, m_Slot, component->GetType());
}

void Transform::OnComponentRemoved(Vivov::Component* component)
{
    if (m_Hierarchy == nullptr || component == nullptr)
        return;
    m_Hierarchy->CompleteFence();
    if (TransformChangeDispatch* d = ChangeDispatch())
        d->RemoveComponentInterest(*m_Hierarchy, m_Slot, component->GetType());
    if (TransformHierarchyChangeDispatch* d = StructureDispatch())
        d->RemoveComponentInterest(*m_Hierarchy, m_Slot, component->GetType());
}

void TransformOnDidAddComponent(Object* receiver, int, MessageArgument& argument)
{
    static_cast<Transform*>(receiver)->OnComponentAdded(static_cast<Vivov::Component*>(argument.data.pointer));
}

void TransformOnDidRemoveComponent(Object* receiver, int, MessageArgument& argument)
{
    static_cast<Transform*>(receiver)->OnComponentRemoved(static_cast<Vivov::Component*>(argument.data.pointer));
}

// ---- tree queries ----

Transform* Transform::GetChild(int index) const
{
    if (index < 0 || index >= GetChildCount())
        return nullptr;
    return m_Children[index];
}

Transform* Transform::GetRoot()
{
    if (m_Hierarchy != nullptr)
    {
        m_Hierarchy->CompleteFence();
        return m_Hierarchy->owner[0];
    }
    Transform* t = this;
    while (t->m_Father != nullptr)
        t = t->m_Father;
    return t;
}

Scene* Transform::GetScene()
{
    if (m_Scene != nullptr)
        return m_Scene;
    return GetRoot()->m_Scene;
}

bool Transform::IsChildOf(const Transform& other) const
{
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
        if (t == &other)
            return true;
    return false;
}

int Transform::GetDepth() const
{
    int depth = 0;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
        ++depth;
    return depth;
}

uint32_t Transform::CountSubtree() const
{
    uint32_t n = 1;
    for (const Transform* c : m_Children)
        if (c != nullptr)
            n += c->CountSubtree();
    return n;
}

int Transform::FindChild(const Transform* child) const
{
    const int n = GetChildCount();
    for (int i = 0; i < n; ++i)
        if (m_Children[i] == child)
            return i;
    return n;
}

int Transform::GetSiblingIndex() const
{
    return m_Father != nullptr ? m_Father->FindChild(this) : 0;
}

int32_t Transform::GetLastDescendantSlot() const
{
    const Transform* t = this;
    while (!t->m_Children.empty())
        t = t->m_Children.back();
    return static_cast<int32_t>(t->m_Slot);
}

bool Transform::SendMessageToSubtree(const MessageIdentifier& message, MessageArgument& argument)
{
    const int32_t id = GetInstanceID();
    bool delivered = m_GameObject != nullptr && m_GameObject->SendMessageAnyCounted(message, argument);
    // Once a receiver ran it may have destroyed this transform or changed the child list: from then
    // on both are re-checked as we go.
    for (size_t i = 0;; ++i)
    {
        if (delivered && InstanceIDMap::Find(id) != this)
            return true;
        if (i >= m_Children.size())
            return delivered;
        if (Transform* child = m_Children[i])
            delivered |= child->SendMessageToSubtree(message, argument);
    }
}

bool Transform::GetHasChanged()
{
    if (m_Hierarchy == nullptr)
        return false;
    m_Hierarchy->CompleteFence();
    return (m_Hierarchy->changed[m_Slot] & GetHasChangedMask()) != 0;
}

void Transform::SetHasChanged(bool changed)
{
    if (m_Hierarchy == nullptr)
        return;
    m_Hierarchy->CompleteFence();
    SetChangedBits(*m_Hierarchy, static_cast<int32_t>(m_Slot), GetHasChangedMask(), changed);
}

void Transform::LinkToSceneRootList(Scene* scene)
{
    if (scene == nullptr)
        return;
    m_Scene = scene;
    if (g_SceneHooks.addRootTransform != nullptr)
        g_SceneHooks.addRootTransform(scene, this);
}

void Transform::UnlinkFromSceneRootList()
{
    Scene* scene = m_Scene;
    if (scene == nullptr)
        return;
    m_Scene = nullptr;
    if (g_SceneHooks.removeRootTransform != nullptr)
        g_SceneHooks.removeRootTransform(scene, this);
}

// ---- paths ----

namespace
{
int g_PathDepth = 0;

struct PathDepthGuard
{
    PathDepthGuard() { ++g_PathDepth; }
    ~PathDepthGuard() { --g_PathDepth; }
};

bool NameMatches(const Transform* t, const char* segment, size_t length)
{
    const char* name = t->GetName();
    return std::strlen(name) == length && std::memcmp(name, segment, length) == 0;
}
} // namespace

Transform* Transform::FindRelativeTransformWithPath(Transform& t, const char* path, bool activeOnly)
{
    PathDepthGuard guard;
    if (g_PathDepth > 2000)
        return nullptr;
    if (path == nullptr || path[0] == 0)
        return &t;
    if (path[0] == '/')
        return FindActiveTransformWithPath(path);

    const char* slash = std::strchr(path, '/');
    const size_t length = slash != nullptr ? static_cast<size_t>(slash - path) : std::strlen(path);
    if (length == 2 && path[0] == '.' && path[1] == '.')
    {
        if (slash == nullptr)
            return t.m_Father;
        if (t.m_Father == nullptr)
            return nullptr;
        return FindRelativeTransformWithPath(*t.m_Father, slash + 1, false);
    }

    for (size_t i = 0; i < t.m_Children.size(); ++i)
    {
        Transform* child = t.m_Children[i];
        if (child == nullptr)
            continue;
        if (activeOnly && (child->m_GameObject == nullptr || !child->m_GameObject->IsActive()))
            continue;
        if (!NameMatches(child, path, length))
            continue;
        if (slash == nullptr)
            return child;
        if (Transform* found = FindRelativeTransformWithPath(*child, slash + 1, false))
            return found;
    }
    return nullptr;
}

Transform* FindActiveTransformWithPath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    bool absolute = false;
    if (path[0] == '/')
    {
        absolute = true;
        ++path;
    }
    if (path[0] == 0)
        return nullptr;
    const char* slash = std::strchr(path, '/');
    const size_t length = slash != nullptr ? static_cast<size_t>(slash - path) : std::strlen(path);

    GameObject::ActiveList* lists[2] = {&GameObject::GetTaggedActiveList(), &GameObject::GetUntaggedActiveList()};
    for (GameObject::ActiveList* list : lists)
    {
        for (GameObject::ActiveListNode* n = list->head.next; n != &list->head; n = n->next)
        {
            GameObject* go = n->owner;
            const char* name = go->GetName();
            if (std::strlen(name) != length || std::memcmp(name, path, length) != 0)
                continue;
            Transform* t = go->QueryComponent<Transform>();
            if (t == nullptr)
                continue;
            if (absolute && t->GetParent() != nullptr)
                continue;
            if (slash == nullptr)
                return t;
            if (Transform* found = Transform::FindRelativeTransformWithPath(*t, slash + 1, true))
                return found;
        }
    }
    return nullptr;
}

core::string Transform::BuildRelativePath(const Transform& t, const Transform* ancestor)
{
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    chain.reserve(32);
    for (const Transform* x = &t; x != nullptr && x != ancestor; x = x->m_Father)
        chain.push_back(x);
    core::string result;
    result.reserve(512);
    for (size_t i = chain.size(); i-- > 0;)
    {
        result.append(chain[i]->GetName());
        if (i != 0)
            result.append("/");
    }
    return result;
}

// ---- registration ----

namespace
{
void TransformStaticInitialize()
{
    if (TransformChangeDispatch* d = ChangeDispatch())
    {
        g_HasChangedSystem = d->RegisterSystemForType("gHasChangedDeprecatedSystem", TypeOf<Transform>(),
                                                      TransformChangeDispatch::kPosition | TransformChangeDispatch::kRotation |
                                                          TransformChangeDispatch::kScale);
        d->SetQueueExemptSystems(Transform::GetHasChangedMask());
    }
    GetMessageHandler().SetMessageHandler(TypeOf<Transform>(), kOnDidAddComponent, &TransformOnDidAddComponent, &NativeType::Component);
    GetMessageHandler().SetMessageHandler(TypeOf<Transform>(), kOnDidRemoveComponent, &TransformOnDidRemoveComponent, &NativeType::Component);
}

void TransformCleanup()
{
    if (TransformChangeDispatch* d = ChangeDispatch())
    {
        d->UnregisterSystem(&g_HasChangedSystem);
        d->SetQueueExemptSystems(0);
    }
    g_HasChangedSystem = -1;
}
} // namespace

void BindTransformClasses()
{
    NativeClassBinding b;
    b.factory = &ProduceNativeObject<Transform>;
    b.size = sizeof(Transform);
    b.callbacks.staticInitialize = &TransformStaticInitialize;
    b.callbacks.cleanup = &TransformCleanup;
    BindNativeClass(NativeType::Transform, b);
}
