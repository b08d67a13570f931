#include "game/framework/interaction/InteractableTarget.h"

#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/interaction/DraggableBridge.h"
#include "game/framework/interaction/DropZone.h"
#include "game/framework/interaction/Socket.h"
#include "game/framework/interaction/SocketAnchor.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Application.h"

using VivovEngine::Object;
using VivovEngine::Vector2;

namespace GameFramework
{
namespace
{
template<class T>
T* AsKind(Managed::ManagedObject* o)
{
    return static_cast<T*>(Managed::IsInstanceOf(o, Managed::ManagedClassOf<T>::Get()));
}
} // namespace

HoverRecord* HoverRecord::New() { return Managed::New<HoverRecord>(); }

void InteractableTarget::Construct() { EnsureCollections(); }

void InteractableTarget::EnsureCollections()
{
    if (HoverRecords == nullptr)
        HoverRecords = Managed::Dictionary<Interactable*, HoverRecord*>::New();
    if (Anchors == nullptr)
        Anchors = Managed::List<SocketAnchor*>::New();
    if (Filters == nullptr)
        Filters = TargetFilterSet::New();
}

void InteractableTarget::OnDraggableTapped(ManagedObject*, Interactable*, Vector2) {}

void InteractableTarget::OnDraggableStay(ManagedObject*, Interactable* draggable, Vector2 position)
{
    if (HoverRecord* r = GetHoverRecord(draggable))
    {
        r->Time += VivovEngine::Time::deltaTime();
        r->Position = position;
    }
}

void InteractableTarget::OnDraggableDropped(ManagedObject*, Interactable*, Vector2) {}

void InteractableTarget::OnDraggableEnter(ManagedObject*, Interactable* draggable, Vector2 position)
{
    EnsureCollections();
    // A second enter without an exit is the caller's error: it keeps the one record.
    HoverRecord* record = GetHoverRecord(draggable);
    if (record == nullptr)
    {
        record = HoverRecord::New();
        HoverRecords->Add(draggable, record);
    }
    record->Time = 0.0f;
    const int32_t count = Anchors->GetCount();
    for (int32_t i = 0; i < count; ++i)
    {
        SocketAnchor* a = Anchors->Get(i);
        if (a->AllowsTarget(this) && a->CanPlace(draggable, position.x, position.y))
            record->Anchor = a;
    }
}

void InteractableTarget::OnDraggableExit(ManagedObject*, Interactable* draggable, Vector2)
{
    if (HoverRecords != nullptr && draggable != nullptr)
        HoverRecords->Remove(draggable);
}

HoverRecord* InteractableTarget::GetHoverRecord(Interactable* draggable)
{
    HoverRecord* r = nullptr;
    if (HoverRecords != nullptr && draggable != nullptr)
        HoverRecords->TryGetValue(draggable, r);
    return r;
}

float InteractableTarget::HoverTime(Interactable* draggable)
{
    HoverRecord* r = GetHoverRecord(draggable);
    return r != nullptr ? r->Time : 0.0f;
}

SocketAnchor* InteractableTarget::FindAnchor(Interactable* draggable)
{
    if (Anchors == nullptr)
        return nullptr;
    for (int32_t i = 0; i < Anchors->GetCount(); ++i)
    {
        SocketAnchor* a = Anchors->Get(i);
        if (!a->AllowsTarget(this))
            continue;
        const VivovEngine::Vector3 p = a->transform()->position();
        if (a->CanPlace(draggable, p.x, p.y + a->HeightOffset))
            return a;
    }
    return nullptr;
}

bool InteractableTarget::RejectsAt(Interactable* draggable, Vector2 position)
{
    if (Anchors == nullptr)
        return false;
    for (int32_t i = 0; i < Anchors->GetCount(); ++i)
    {
        SocketAnchor* a = Anchors->Get(i);
        if (!a->AllowsTarget(this))
            continue;
        if (a->CanPlace(draggable, position.x, position.y))
        {
            if (HoverRecord* r = GetHoverRecord(draggable))
                r->Anchor = a;
            return false;
        }
    }
    return Anchors->GetCount() != 0;
}

void InteractableTarget::OnEnable()
{
    EnsureCollections();
    Anchors->Clear();
    GetComponentsInChildren<SocketAnchor>(false, Anchors);
    // Anchors of a nested target belong to that target.
    for (int32_t i = Anchors->GetCount() - 1; i >= 0; --i)
    {
        InteractableTarget* owner = Anchors->Get(i)->GetComponentInParent<InteractableTarget>();
        if (owner != this)
            Anchors->RemoveAt(i);
    }
    Filters->AddUnique(TargetFilterSet::Predicate::Create(this, &InteractableTarget::RejectsAt));
}

InteractableTarget* InteractableTarget::SelectTarget(VivovEngine::Component* component, Managed::List<InteractableTarget*>* candidates,
                                                     Vector2 position)
{
    if (candidates == nullptr || candidates->GetCount() == 0)
        return nullptr;
    DraggableBridge& bridge = Draggables();
    const bool isDraggable = bridge.IsExactlyDraggable(component);
    auto* draggable = static_cast<Interactable*>(component);
    InteractableTarget* best = nullptr;
    for (int32_t i = 0; i < candidates->GetCount(); ++i)
    {
        InteractableTarget* t = candidates->Get(i);
        if (!t->enabled())
            continue;
        if (isDraggable)
        {
            if (Socket* s = AsKind<Socket>(t); s != nullptr && bridge.SocketFiltersExclude(draggable, s))
                continue;
            if (t->Filters != nullptr && t->Filters->Any(draggable, position))
                continue;
        }
        if (Prefers(component, best, t))
            best = t;
    }
    return best;
}

bool InteractableTarget::Prefers(VivovEngine::Component* component, InteractableTarget* best, InteractableTarget* candidate)
{
    if (!Object::op_Implicit(best))
        return true;
    VivovEngine::Transform* bestParent = best->transform()->parent();
    VivovEngine::Transform* candidateTransform = candidate->transform();
    const bool related = candidateTransform->parent() == bestParent || candidateTransform == bestParent;
    if (related)
    {
        DraggableBridge& bridge = Draggables();
        if (!bridge.IsDraggable(component))
            return false;
        auto* draggable = static_cast<Interactable*>(component);
        bool bestUnfit = true;
        Socket* bestSocket = AsKind<Socket>(best);
        DropZone* bestZone = AsKind<DropZone>(best);
        if (bestSocket != nullptr)
            bestUnfit = bridge.GetSocketSlot(draggable, bestSocket->Tag) == nullptr;
        if (bestZone != nullptr)
            bestUnfit = !bridge.HasDropZoneEntry(draggable, bestZone->Tag);
        const bool bestPlain = bestSocket == nullptr && bestZone == nullptr;
        if (Socket* s = AsKind<Socket>(candidate))
        {
            if (bridge.GetSocketSlot(draggable, s->Tag) == nullptr)
                return false;
            if (bestPlain || bestUnfit)
                return true;
        }
        else if (DropZone* z = AsKind<DropZone>(candidate))
        {
            if (!bridge.HasDropZoneEntry(draggable, z->Tag))
                return false;
            if (bestPlain || bestUnfit)
                return true;
        }
        else
            return false;
    }
    return HierarchyUtils::IsDrawnAbove(candidate->SortingGroup(), best->SortingGroup());
}
} // namespace GameFramework
