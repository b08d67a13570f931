// Object cloning: producing the clone set (hierarchies copied in bulk), copying and remapping the
// other objects' state, and awakening the clones.

#include "Runtime/BaseClasses/CloneObject.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/SceneHooks.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
CloneHooks g_Hooks;

const char kPersistentParent[] = "Cannot instantiate objects with a parent which is persistent. New object will be created without a parent.";
const char kDestroyedParent[] =
    "Cannot instantiate objects with a parent which is being destroyed. New object will be created without a parent.";

struct RemapPair
{
    int32_t source;
    int32_t clone;
};

class RemapTable
{
public:
    RemapTable() { m_Pairs.reserve(64); }
    void Add(Object& source, Object& clone) { m_Pairs.push_back(RemapPair{source.GetInstanceID(), clone.GetInstanceID()}); }
    void Sort()
    {
        std::sort(m_Pairs.begin(), m_Pairs.end(), [](const RemapPair& a, const RemapPair& b) { return a.source < b.source; });
    }
    // First pair whose source is not below the key (bisection).
    int32_t Map(int32_t id) const
    {
        auto it = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), id, [](const RemapPair& p, int32_t key) { return p.source < key; });
        return (it != m_Pairs.end() && it->source == id) ? it->clone : id;
    }
    const std::vector<RemapPair>& Pairs() const { return m_Pairs; }

private:
    std::vector<RemapPair> m_Pairs;
};

int32_t RemapThroughTable(void* userData, int32_t instanceID)
{
    return static_cast<const RemapTable*>(userData)->Map(instanceID);
}

// An object of the source's exact type with a new ID; the caller holds the registry lock.
Object* ProduceSameTypeObject(Object& source)
{
    const TypeRecord* type = source.GetType();
    Object* clone = Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefaultNoLock);
    if (clone != nullptr && g_Hooks.initScriptFromSource != nullptr)
        g_Hooks.initScriptFromSource(source, *clone);
    return clone;
}

bool IsExactType(const Object& o, const TypeRecord& type)
{
    return o.GetTypeIndex() == type.typeIndex;
}

// Copies the tree under r (into parent's storage when given) and produces a new game object with
// new components for every copied transform. Null when a game object or component could not be
// produced (nothing of the copy is then left registered).
Transform* CloneGameObjectTree(Transform& r, Transform* parent, RemapTable& table)
{
    if (!r.HasHierarchy())
        Transform::EnsureHierarchy(r);
    const uint32_t n = static_cast<uint32_t>(r.GetHierarchyInternal()->subtreeCount[r.GetTransformIndexInternal()]);

    TransformChangeDispatch* changes = GetTransformChangeDispatchPtr();
    TransformHierarchyChangeDispatch* structure = GetTransformHierarchyChangeDispatchPtr();
    const uint64_t typeInterest = changes != nullptr ? changes->GetTypeInterestSystems() : 0;
    const uint64_t hasChanged = Transform::GetHasChangedMask();
    const uint32_t structureMask = structure != nullptr ? structure->GetTypeInterestSystems() : 0;

    TransformHierarchy* h;
    int32_t first;
    int32_t last;
    if (parent != nullptr)
    {
        if (!parent->HasHierarchy())
            Transform::EnsureHierarchy(*parent);
        parent->EnsureHierarchyCapacity(n);
        h = parent->GetHierarchyInternal();
        // The source may share the parent's storage, which the capacity change may have replaced.
        TransformHierarchy* src = r.GetHierarchyInternal();
        src->CompleteFence();
        TransformHierarchyOps::MoveSubtree(*src, static_cast<int32_t>(r.GetTransformIndexInternal()), *h, first, last, typeInterest,
                                           hasChanged, structureMask, true);
    }
    else
    {
        TransformHierarchy* src = r.GetHierarchyInternal();
        src->CompleteFence();
        h = TransformHierarchy::Create(n, r.GetMemoryLabel());
        TransformHierarchyOps::CopySubtree(*src, static_cast<int32_t>(r.GetTransformIndexInternal()), *h, typeInterest, hasChanged,
                                           structureMask, true);
        first = 0;
        last = static_cast<int32_t>(n) - 1;
    }
    TransformHierarchy* src = r.GetHierarchyInternal();

    // Source transform of each copied slot, copied slot of each source slot.
    std::vector<Transform*> sourceOfSlot(h->capacity, nullptr);
    std::vector<int32_t> copyOfSourceSlot(src->capacity, -1);
    std::vector<Transform*> cloneOfSlot(h->capacity, nullptr);
    bool failed = false;
    int32_t s = first;
    for (uint32_t k = 0; k < n; ++k, s = h->orderNext[s])
    {
        Transform* t = h->owner[s];
        sourceOfSlot[s] = t;
        copyOfSourceSlot[t->GetTransformIndexInternal()] = s;
        GameObject* g = t->GetGameObject();
        Object* produced = g != nullptr ? ProduceSameTypeObject(*g) : nullptr;
        if (produced == nullptr)
        {
            failed = true;
            break;
        }
        GameObject* copy = static_cast<GameObject*>(produced);
        table.Add(*g, *copy);
        GameObject::CopyForClone(*g, *copy);
        GameObject::Container& list = copy->GetComponentContainerInternal();
        list.reserve(static_cast<size_t>(g->GetComponentCount()));
        for (int i = 0; i < g->GetComponentCount(); ++i)
        {
            Vivov::Component* c = g->GetComponentPtrAtIndex(i);
            Object* cc = c != nullptr ? ProduceSameTypeObject(*c) : nullptr;
            if (cc == nullptr)
            {
                failed = true;
                break;
            }
            Vivov::Component* componentCopy = static_cast<Vivov::Component*>(cc);
            list.push_back(ComponentPair(componentCopy->GetTypeIndex(), componentCopy));
            componentCopy->SetGameObjectInternal(copy);
            table.Add(*c, *componentCopy);
        }
        if (failed)
            break;
        Transform* tc = copy->QueryTransform();
        if (tc == nullptr)
        {
            failed = true;
            break;
        }
        cloneOfSlot[s] = tc;
        h->owner[s] = tc;
    }

    if (failed)
    {
        // Give the slots back and unregister every object made so far.
        s = first;
        for (uint32_t k = 0; k < n; ++k, s = h->orderNext[s])
            h->owner[s] = nullptr;
        for (const RemapPair& p : table.Pairs())
            if (Object* o = InstanceIDMap::Find(p.clone))
            {
                if (o->IsDerivedFrom(&NativeType::Component))
                    static_cast<Vivov::Component*>(o)->SetGameObjectInternal(nullptr);
                else if (o->IsDerivedFrom(&NativeType::GameObject))
                    static_cast<GameObject*>(o)->GetComponentContainerInternal().clear();
                DeleteObjectNoLock(o);
            }
        if (parent != nullptr)
            TransformHierarchyOps::FreeRange(*h, first, last);
        else
            TransformHierarchy::Destroy(h);
        return nullptr;
    }

    // Parents, storage links and child lists of the copies.
    s = first;
    for (uint32_t k = 0; k < n; ++k, s = h->orderNext[s])
    {
        Transform* source = sourceOfSlot[s];
        Transform* copy = cloneOfSlot[s];
        int32_t parentSlot;
        Transform* father;
        if (s == first)
        {
            parentSlot = parent != nullptr ? static_cast<int32_t>(parent->GetTransformIndexInternal()) : -1;
            father = parent;
        }
        else
        {
            parentSlot = copyOfSourceSlot[source->GetParent()->GetTransformIndexInternal()];
            father = cloneOfSlot[parentSlot];
        }
        h->parentOf[s] = parentSlot;
        copy->SetHierarchyInternal(h, static_cast<uint32_t>(s));
        copy->SetParentInternal(father);
        dynamic_array<Transform*>& children = copy->GetChildrenInternal();
        children.clear();
        for (int i = 0; i < source->GetChildCount(); ++i)
        {
            Transform* sc = source->GetChild(i);
            const int32_t cs = sc != nullptr ? copyOfSourceSlot[sc->GetTransformIndexInternal()] : -1;
            if (cs >= 0)
                children.push_back(cloneOfSlot[cs]);
        }
    }

    Transform* root = cloneOfSlot[first];
    if (parent != nullptr)
    {
        const int32_t after = parent->GetLastDescendantSlot();
        parent->GetChildrenInternal().push_back(root);
        TransformHierarchyOps::LinkRange(*h, after, first, last);
        TransformHierarchyOps::AddToSubtreeCounts(*h, static_cast<int32_t>(parent->GetTransformIndexInternal()), static_cast<int32_t>(n));
    }
    else if (Scene* scene = r.GetScene())
    {
        root->LinkToSceneRootList(scene);
        const SceneHooks& hooks = GetSceneHooks();
        if (hooks.gameObjectSceneChanged != nullptr && root->GetGameObject() != nullptr)
            hooks.gameObjectSceneChanged(root->GetGameObject(), nullptr, scene);
    }
    if (changes != nullptr)
        changes->QueueHierarchy(*h);
    return root;
}

// Produces every clone under the registry lock and sorts the table. False when nothing was made.
bool ProduceCloneSet(Object& source, Transform* parent, RemapTable& table)
{
    Object::LockRegistry();
    bool ok = true;
    Transform* root = nullptr;
    if (source.IsDerivedFrom(&NativeType::GameObject))
        root = static_cast<GameObject&>(source).QueryTransform();
    else if (source.IsDerivedFrom(&NativeType::Component) && static_cast<Vivov::Component&>(source).GetGameObject() != nullptr)
        root = static_cast<Vivov::Component&>(source).GetGameObject()->QueryTransform();

    if (root != nullptr)
        ok = CloneGameObjectTree(*root, parent, table) != nullptr;
    else if (source.IsDerivedFrom(&NativeType::GameObject) || source.IsDerivedFrom(&NativeType::Component))
    {
        // A game object without a transform or a loose component: a single object.
        Object* clone = ProduceSameTypeObject(source);
        ok = clone != nullptr;
        if (ok)
            table.Add(source, *clone);
    }
    else
    {
        Object* clone = ProduceSameTypeObject(source);
        ok = clone != nullptr;
        if (ok)
            table.Add(source, *clone);
    }
    Object::UnlockRegistry();
    table.Sort();
    return ok;
}

Object* CopyObjectsWithRemap(Object& source, Transform* parent, RemapTable& table)
{
    if (!ProduceCloneSet(source, parent, table))
        return nullptr;
    for (const RemapPair& p : table.Pairs())
    {
        Object* from = InstanceIDMap::Find(p.source);
        Object* to = InstanceIDMap::Find(p.clone);
        if (from == nullptr || to == nullptr || IsExactType(*from, NativeType::Transform) || IsExactType(*from, NativeType::GameObject))
            continue;
        if (g_Hooks.copySerializedState != nullptr)
            g_Hooks.copySerializedState(*from, *to);
        if (g_Hooks.remapReferences != nullptr)
            g_Hooks.remapReferences(*to, &RemapThroughTable, &table);
    }
    return InstanceIDMap::Find(table.Map(source.GetInstanceID()));
}

Object* AwakeClones(Object* clone, const RemapTable& table)
{
    const int32_t cloneID = clone->GetInstanceID();
    GameObject* rememberedObject = nullptr;
    int32_t rememberedID = 0;
    if (clone->IsDerivedFrom(&NativeType::Transform))
    {
        rememberedObject = static_cast<Transform*>(clone)->GetGameObject();
        rememberedID = rememberedObject != nullptr ? rememberedObject->GetInstanceID() : 0;
    }

    dynamic_array<Object*> queue(kMemTempAlloc);
    queue.reserve(table.Pairs().size());
    for (const RemapPair& p : table.Pairs())
        if (Object* o = InstanceIDMap::Find(p.clone))
        {
            o->SetHideFlags(0);
            queue.push_back(o);
        }
    if (g_Hooks.awakeObjects != nullptr)
        g_Hooks.awakeObjects(queue.data(), queue.size(), 4);
    else
    {
        // Awakening may run scripts that destroy clones: each is looked up again by ID.
        dynamic_array<int32_t> ordered(kMemTempAlloc);
        for (int pass = 0; pass < 3; ++pass)
            for (Object* o : queue)
            {
                const int kind = o->IsDerivedFrom(&NativeType::Transform) ? 0 : o->IsDerivedFrom(&NativeType::GameObject) ? 1 : 2;
                if (kind == pass)
                    ordered.push_back(o->GetInstanceID());
            }
        for (int32_t id : ordered)
            if (Object* o = InstanceIDMap::Find(id))
                o->AwakeAfterLoad(4);
    }

    if (InstanceIDMap::Find(cloneID) == nullptr)
        return nullptr;
    if (rememberedID != 0)
    {
        Object* go = InstanceIDMap::Find(rememberedID);
        return go != nullptr ? static_cast<GameObject*>(go)->QueryTransform() : nullptr;
    }
    return InstanceIDMap::Find(cloneID);
}

void AppendCloneSuffix(Object& clone)
{
    std::string name(clone.GetName());
    name += "(Clone)";
    clone.SetName(name.c_str());
}

Transform* TransformOf(Object* o)
{
    if (o == nullptr)
        return nullptr;
    if (o->IsDerivedFrom(&NativeType::Transform))
        return static_cast<Transform*>(o);
    if (o->IsDerivedFrom(&NativeType::GameObject))
        return static_cast<GameObject*>(o)->QueryTransform();
    if (o->IsDerivedFrom(&NativeType::Component))
    {
        GameObject* go = static_cast<Vivov::Component*>(o)->GetGameObject();
        return go != nullptr ? go->QueryTransform() : nullptr;
    }
    return nullptr;
}

bool IsRect(const Object* o)
{
    return NativeType::RectTransform.typeIndex != kTypeIndexUnassigned && o->IsDerivedFrom(&NativeType::RectTransform);
}

void CopyWorldPose(Transform& a, Transform& b)
{
    const Vector3f position = a.GetPosition();
    const Quaternionf rotation = a.GetRotation();
    const Matrix3x3f rotationAndScale = a.GetWorldRotationAndScale();
    const bool rect = IsExactType(a, NativeType::RectTransform) && IsRect(&b);
    Vector3f rectPosition;
    Vector2f rectSize;
    if (rect)
        static_cast<UI::RectTransform&>(a).SaveWorldPlacement(rectPosition, rectSize);
    TransformHierarchy* h = b.GetHierarchyInternal();
    h->CompleteFence();
    TransformHierarchyOps::SetWorldPositionRotationAndScale(*h, static_cast<int32_t>(b.GetTransformIndexInternal()), position, rotation,
                                                            rotationAndScale);
    if (rect)
        static_cast<UI::RectTransform&>(b).RestoreWorldPlacement(rectPosition, rectSize, false); // not awake yet: no messages
}

void NotifyParentOfNewChild(Transform& parent)
{
    const int32_t parentID = parent.GetInstanceID();
    if (TransformHierarchyChangeDispatch* d = GetTransformHierarchyChangeDispatchPtr())
        if (TransformHierarchy* h = parent.GetHierarchyInternal())
            d->DispatchToTransformAndParents(*h, static_cast<int32_t>(parent.GetTransformIndexInternal()),
                                             TransformHierarchyChangeDispatch::kChildrenChanged);
    // The dispatch may have reached scripts: the parent is looked up again.
    Object* p = InstanceIDMap::Find(parentID);
    if (p == nullptr)
        return;
    if (GameObject* go = static_cast<Transform*>(p)->GetGameObject())
    {
        MessageArgument none;
        go->SendMessageAny(kOnTransformChildrenChanged, none);
    }
}

void SetPose(Object& clone, const Vector3f& position, const Quaternionf& rotation)
{
    Transform* t = TransformOf(&clone);
    if (t == nullptr)
        return;
    const bool rect = IsRect(t);
    if (rect)
    {
        const int32_t id = t->GetInstanceID();
        t->AwakeAfterLoad(0);
        // That awakening may have run scripts that destroyed the copy.
        if (InstanceIDMap::Find(id) != t)
            return;
    }
    t->SetPosition(position);
    t->SetRotation(rotation);
    if (rect)
        UpdateChangedRectTransforms();
}
} // namespace

void SetCloneHooks(const CloneHooks& hooks)
{
    g_Hooks = hooks;
}

Object* CloneObject(Object& source)
{
    RemapTable table;
    Object* clone = CopyObjectsWithRemap(source, nullptr, table);
    if (clone == nullptr)
        return nullptr;
    AppendCloneSuffix(*clone);
    return AwakeClones(clone, table);
}

Object* CloneObject(Object& source, Transform& parent, bool worldPositionStays)
{
    if (parent.IsPersistent())
    {
        ErrorString(kPersistentParent);
        return CloneObject(source);
    }
    const int32_t parentID = parent.GetInstanceID();
    RemapTable table;
    Object* clone = CopyObjectsWithRemap(source, &parent, table);
    if (clone == nullptr)
        return nullptr;
    AppendCloneSuffix(*clone);
    if (worldPositionStays)
    {
        Transform* a = TransformOf(&source);
        Transform* b = TransformOf(clone);
        if (a != nullptr && b != nullptr)
            CopyWorldPose(*a, *b);
    }
    Object* result = AwakeClones(clone, table);
    if (Object* p = InstanceIDMap::Find(parentID))
        NotifyParentOfNewChild(*static_cast<Transform*>(p));
    return result;
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    RemapTable table;
    Object* clone = CopyObjectsWithRemap(source, nullptr, table);
    if (clone == nullptr)
        return nullptr;
    AppendCloneSuffix(*clone);
    SetPose(*clone, position, rotation);
    return AwakeClones(clone, table);
}

Object* InstantiateObject(Object& source, Transform& parent, const Vector3f& position, const Quaternionf& rotation)
{
    GameObject* parentObject = parent.GetGameObject();
    if (parentObject != nullptr && parentObject->IsDestroying())
    {
        ErrorStringObject(kDestroyedParent, parentObject->GetInstanceID());
        return InstantiateObject(source, position, rotation);
    }
    if (parent.IsPersistent())
    {
        ErrorString(kPersistentParent);
        return InstantiateObject(source, position, rotation);
    }
    const int32_t parentID = parent.GetInstanceID();
    RemapTable table;
    Object* clone = CopyObjectsWithRemap(source, &parent, table);
    if (clone == nullptr)
        return nullptr;
    AppendCloneSuffix(*clone);
    SetPose(*clone, position, rotation);
    Object* result = AwakeClones(clone, table);
    if (Object* p = InstanceIDMap::Find(parentID))
        NotifyParentOfNewChild(*static_cast<Transform*>(p));
    return result;
}
