// Re-parenting, sibling order and detaching transforms: keeps the child lists, the storages with
// their slots, chains and subtree counts, and the scenes' root lists in step, and tells the change
// dispatchers and the components.

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/SceneHooks.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/Word.h"

using namespace TransformHierarchyOps;

namespace
{
// Instance IDs survive a destroyed object; pointers do not.
inline bool StillAlive(const Object* object, int32_t instanceID)
{
    return object != nullptr && InstanceIDMap::Find(instanceID) == object;
}

inline const char* NameOf(const Transform* t)
{
    return t != nullptr ? t->GetName() : "";
}

void DispatchUpward(Transform* t, uint32_t kinds)
{
    TransformHierarchyChangeDispatch* d = GetTransformHierarchyChangeDispatchPtr();
    if (d == nullptr || t == nullptr || t->GetHierarchyInternal() == nullptr)
        return;
    d->DispatchToTransformAndParents(*t->GetHierarchyInternal(), static_cast<int32_t>(t->GetTransformIndexInternal()), kinds);
}

void SendToGameObject(Transform* t, const MessageIdentifier& message)
{
    if (t == nullptr)
        return;
    MessageArgument argument;
    t->SendMessageAny(message, argument);
}

void RemoveFirst(dynamic_array<Transform*>& list, Transform* t)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == t)
        {
            list.erase(list.begin() + i);
            return;
        }
    }
}
} // namespace

bool Transform::SetParent(Transform* parent, uint32_t options)
{
    Transform* t = this;
    Transform* p = parent;
    if (t->m_Hierarchy == nullptr)
        EnsureHierarchy(*t);
    if (p != nullptr && p->m_Hierarchy == nullptr)
        EnsureHierarchy(*p);
    t->m_Hierarchy->CompleteFence();
    if (p != nullptr)
        p->m_Hierarchy->CompleteFence();

    if (p == t->m_Father)
        return true;

    GameObject* tgo = t->m_GameObject;
    GameObject* pgo = p != nullptr ? p->m_GameObject : nullptr;
    if (tgo != nullptr && tgo->IsDestroying())
    {
        ErrorStringObject(FormatString("Cannot set the parent of the GameObject '%s' while it is being destroyed.", NameOf(t)).c_str(),
                          t->GetInstanceID());
        return false;
    }
    if (pgo != nullptr && pgo->IsDestroying())
    {
        ErrorStringObject(FormatString("Cannot set the parent of the GameObject '%s' while its new parent '%s' is being destroyed",
                                       NameOf(t), NameOf(p)).c_str(),
                          t->GetInstanceID());
        return false;
    }
    {
        GameObject* fgo = t->m_Father != nullptr ? t->m_Father->m_GameObject : nullptr;
        const bool fatherBusy = fgo != nullptr && fgo->IsActivating();
        const bool parentBusy = !fatherBusy && pgo != nullptr && pgo->IsActivating();
        if (fatherBusy || parentBusy)
        {
            const char* other = t->m_Father != nullptr ? NameOf(t->m_Father) : NameOf(p);
            ErrorStringObject(FormatString("Cannot set the parent of the GameObject '%s' while activating or deactivating the parent GameObject '%s'.",
                                           NameOf(t), other).c_str(),
                              t->GetInstanceID());
            return false;
        }
    }
    if (p != nullptr && p->IsChildOf(*t))
        return false;

    const int32_t tID = t->GetInstanceID();
    const int32_t pID = p != nullptr ? p->GetInstanceID() : 0;
    if ((options & kSkipBeforeParentChangedMessage) == 0)
    {
        MessageArgument argument;
        t->SendMessageToSubtree(kOnBeforeTransformParentChanged, argument);
        // Scripts ran: the transform or the new parent may be gone, or the tree changed under us.
        if (!StillAlive(t, tID) || (p != nullptr && !StillAlive(p, pID)))
            return false;
        if (p == t->m_Father)
            return true;
        if ((tgo != nullptr && tgo->IsDestroying()) || (p != nullptr && (p->IsChildOf(*t) ||
                                                                          (p->m_GameObject != nullptr && p->m_GameObject->IsDestroying()))))
            return false;
        t->m_Hierarchy->CompleteFence();
        if (p != nullptr)
            p->m_Hierarchy->CompleteFence();
    }

    const bool keepWorld = (options & kWorldPositionStays) != 0;
    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale;
    UI::RectTransform* rect = t->GetType() == &NativeType::RectTransform ? static_cast<UI::RectTransform*>(t) : nullptr;
    Vector3f rectWorldPosition;
    Vector2f rectSize;
    if (keepWorld)
    {
        t->GetPositionAndRotation(worldPosition, worldRotation);
        worldRotationAndScale = t->GetWorldRotationAndScale();
        if (rect != nullptr)
            rect->SaveWorldPlacement(rectWorldPosition, rectSize);
    }

    Scene* oldScene = t->GetScene();
    Transform* f = t->m_Father;
    const int32_t fID = f != nullptr ? f->GetInstanceID() : 0;

    if (f != nullptr)
        RemoveFirst(f->m_Children, t);

    int32_t a = -1;
    if (p != nullptr)
    {
        if (f == nullptr || f->m_Hierarchy != p->m_Hierarchy)
            p->EnsureHierarchyCapacity(static_cast<uint32_t>(t->m_Hierarchy->subtreeCount[t->m_Slot]));
        a = p->GetLastDescendantSlot();
        p->m_Children.push_back(t);
    }
    t->m_Father = p;

    TransformHierarchy* S = t->m_Hierarchy;
    const int32_t n = S->subtreeCount[t->m_Slot];
    const int32_t l = static_cast<int32_t>(t->m_Slot);
    const int32_t e = t->GetLastDescendantSlot();
    uint32_t eventKind;
    if (f != nullptr && p != nullptr && S == p->m_Hierarchy)
    {
        UnlinkRange(*S, l, e);
        AddToSubtreeCounts(*S, static_cast<int32_t>(f->m_Slot), -n);
        LinkRange(*S, a, l, e);
        AddToSubtreeCounts(*S, static_cast<int32_t>(p->m_Slot), n);
        RebindOwners(*S, l);
        eventKind = TransformHierarchyChangeDispatch::kParentChanged;
    }
    else if (f != nullptr && p != nullptr)
    {
        TransformHierarchy* D = p->m_Hierarchy;
        int32_t first, last;
        MoveSubtree(*S, l, *D, first, last, 0, 0, 0, false);
        UnlinkRange(*S, l, e);
        AddToSubtreeCounts(*S, static_cast<int32_t>(f->m_Slot), -n);
        FreeRange(*S, l, e);
        LinkRange(*D, a, first, last);
        AddToSubtreeCounts(*D, static_cast<int32_t>(p->m_Slot), n);
        RebindOwners(*D, first);
        eventKind = TransformHierarchyChangeDispatch::kParentChanged | TransformHierarchyChangeDispatch::kStorageMoved;
    }
    else if (p != nullptr)
    {
        TransformHierarchy* D = p->m_Hierarchy;
        int32_t first, last;
        MoveSubtree(*S, 0, *D, first, last, 0, 0, 0, false);
        LinkRange(*D, a, first, last);
        AddToSubtreeCounts(*D, static_cast<int32_t>(p->m_Slot), n);
        RebindOwners(*D, first);
        TransformHierarchy::Destroy(S);
        eventKind = TransformHierarchyChangeDispatch::kParentChanged | TransformHierarchyChangeDispatch::kStorageMoved;
    }
    else
    {
        TransformHierarchy* N = TransformHierarchy::Create(static_cast<uint32_t>(n), t->GetMemoryLabel());
        CopySubtree(*S, l, *N, 0, 0, 0, false);
        UnlinkRange(*S, l, e);
        FreeRange(*S, l, e);
        AddToSubtreeCounts(*S, static_cast<int32_t>(f->m_Slot), -n);
        RebindOwners(*N, 0);
        eventKind = TransformHierarchyChangeDispatch::kParentChanged | TransformHierarchyChangeDispatch::kStorageMoved;
    }

    TransformHierarchy& h = *t->m_Hierarchy;
    h.CompleteFence();
    TransformChangeDispatch* changes = GetTransformChangeDispatchPtr();
    if (changes != nullptr)
    {
        const uint64_t mask = changes->GetInterestedSystems(TransformChangeDispatch::kPosition | TransformChangeDispatch::kRotation |
                                                            TransformChangeDispatch::kScale | TransformChangeDispatch::kParent);
        FlagChanges(h, static_cast<int32_t>(t->m_Slot), mask, mask);
        changes->QueueHierarchy(h);
    }
    if (keepWorld)
    {
        SetWorldPositionRotationAndScale(h, static_cast<int32_t>(t->m_Slot), worldPosition, worldRotation, worldRotationAndScale);
        if (rect != nullptr)
            rect->RestoreWorldPlacement(rectWorldPosition, rectSize, true);
        if (changes != nullptr)
            changes->QueueHierarchy(*t->m_Hierarchy);
    }

    if (TransformHierarchyChangeDispatch* d = GetTransformHierarchyChangeDispatchPtr())
        d->DispatchToSubtree(h, static_cast<int32_t>(t->m_Slot), eventKind);
    if (f != nullptr)
        DispatchUpward(f, TransformHierarchyChangeDispatch::kChildrenChanged);
    if (p != nullptr)
        DispatchUpward(p, TransformHierarchyChangeDispatch::kChildrenChanged);

    if (tgo != nullptr && tgo->IsActiveCacheKnown())
        tgo->ReevaluateActivation();

    {
        MessageArgument argument;
        if (StillAlive(t, tID))
            t->SendMessageToSubtree(kOnTransformParentChanged, argument);
        if (f != nullptr && StillAlive(f, fID))
            SendToGameObject(f, kOnTransformChildrenChanged);
        if (p != nullptr && StillAlive(p, pID))
            SendToGameObject(p, kOnTransformChildrenChanged);
    }
    if (!StillAlive(t, tID))
        return true;

    if (f == nullptr)
        t->UnlinkFromSceneRootList();
    else if (t->m_Father == nullptr && oldScene != nullptr && !t->IsPersistent())
        t->LinkToSceneRootList(oldScene);
    Scene* newScene = t->GetScene();
    if (newScene != oldScene && t->m_GameObject != nullptr && GetSceneHooks().gameObjectSceneChanged != nullptr)
        GetSceneHooks().gameObjectSceneChanged(t->m_GameObject, oldScene, newScene);
    return true;
}

void Transform::SetSiblingIndex(int index)
{
    Transform* f = m_Father;
    if (f == nullptr)
        return;
    const int c = f->GetChildCount();
    if (static_cast<uint32_t>(index) < static_cast<uint32_t>(c) && f->m_Children[index] == this)
        return;
    const int d = (index >= 0 && index <= c - 1) ? index : c - 1;
    RemoveFirst(f->m_Children, this);
    f->m_Children.insert(f->m_Children.begin() + d, this);

    if (m_Hierarchy != nullptr)
    {
        TransformHierarchy& S = *m_Hierarchy;
        S.CompleteFence();
        int32_t u;
        if (d == 0)
            u = static_cast<int32_t>(f->m_Slot);
        else
            u = f->m_Children[d - 1]->GetLastDescendantSlot();
        const int32_t first = static_cast<int32_t>(m_Slot);
        const int32_t last = GetLastDescendantSlot();
        UnlinkRange(S, first, last);
        LinkRange(S, u, first, last);

        DispatchUpward(f, TransformHierarchyChangeDispatch::kChildrenChanged);
        if (TransformChangeDispatch* changes = GetTransformChangeDispatchPtr())
        {
            const uint64_t mask = changes->GetInterestedSystems(TransformChangeDispatch::kSiblingOrder);
            FlagChanges(S, first, mask, mask);
            changes->QueueHierarchy(S);
        }
    }
    SendToGameObject(f, kOnTransformChildrenChanged);
}

void Transform::DetachChildren()
{
    while (!m_Children.empty())
    {
        if (!m_Children[0]->SetParent(nullptr, kWorldPositionStays))
            return;
    }
}

void Transform::DetachForDestroy()
{
    TransformHierarchy* S = m_Hierarchy;
    if (S != nullptr)
    {
        S->CompleteFence();
        if (TransformHierarchyChangeDispatch* d = GetTransformHierarchyChangeDispatchPtr())
            d->DispatchToSubtree(*S, static_cast<int32_t>(m_Slot), TransformHierarchyChangeDispatch::kDestroyed);
    }
    Transform* f = m_Father;
    if (f != nullptr)
    {
        if (!f->m_Children.empty() && f->m_Children.back() == this)
            f->m_Children.resize_uninitialized(f->m_Children.size() - 1);
        else
            RemoveFirst(f->m_Children, this);
        if (S != nullptr)
        {
            const int32_t l = static_cast<int32_t>(m_Slot);
            const int32_t e = GetLastDescendantSlot();
            const int32_t n = S->subtreeCount[l];
            int32_t s = l;
            for (int32_t k = 0; k < n; ++k)
            {
                if (Transform* owner = S->owner[s])
                    owner->m_Hierarchy = nullptr;
                S->owner[s] = nullptr;
                s = S->orderNext[s];
            }
            UnlinkRange(*S, l, e);
            FreeRange(*S, l, e);
            AddToSubtreeCounts(*S, static_cast<int32_t>(f->m_Slot), -n);
            if (f->m_Hierarchy != nullptr)
                f->m_Hierarchy->CompleteFence();
            DispatchUpward(f, TransformHierarchyChangeDispatch::kChildrenChanged);
            SendToGameObject(f, kOnTransformChildrenChanged);
        }
    }
    else if (S != nullptr)
    {
        const int32_t n = S->subtreeCount[0];
        int32_t s = 0;
        for (int32_t k = 0; k < n && s != -1; ++k)
        {
            if (Transform* owner = S->owner[s])
                owner->m_Hierarchy = nullptr;
            S->owner[s] = nullptr;
            s = S->orderNext[s];
        }
        TransformHierarchy::Destroy(S);
    }
}
