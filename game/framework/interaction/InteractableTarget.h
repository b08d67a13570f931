#pragma once
// InteractableTarget: the base of every place a dragged object can be dropped onto (sockets and
// drop zones). While a finger drags an object over it, the draggable tells the target that the
// drag entered, stays, left, dropped or tapped; the target keeps one hover record per draggable
// (time, last position, the anchor that would take it). A target with anchor children accepts a
// draggable only where one of its anchors accepts it. SelectTarget picks one target among the
// candidates under a drag. Main thread only.

#include <cstdint>

#include "game/framework/core/HandlerSets.h"
#include "game/framework/interaction/Interactable.h"
#include "platform/managed/Collections.h"

namespace GameFramework
{
class SocketAnchor;

class HoverRecord : public Managed::ManagedObject
{
public:
    SocketAnchor* Anchor = nullptr;
    float Time = 0.0f;
    VivovEngine::Vector2 Position{0.0f, 0.0f};

    static HoverRecord* New();
};

// (draggable, position) -> true refuses the draggable.
using TargetFilterSet = HandlerSet<Interactable*, VivovEngine::Vector2>;

class InteractableTarget : public Interactable
{
public:
    using Super = Interactable;
    using Vector2 = VivovEngine::Vector2;

    Managed::Dictionary<Interactable*, HoverRecord*>* HoverRecords = nullptr;
    Managed::List<SocketAnchor*>* Anchors = nullptr;
    TargetFilterSet* Filters = nullptr;

    // The constructor's work: the empty map, list and set.
    void Construct();

    // Hover operations (sender, draggable, pointer position); the draggable passes itself as sender.
    virtual void OnDraggableTapped(ManagedObject* sender, Interactable* draggable, Vector2 position);
    virtual void OnDraggableStay(ManagedObject* sender, Interactable* draggable, Vector2 position);
    virtual void OnDraggableDropped(ManagedObject* sender, Interactable* draggable, Vector2 position);
    virtual void OnDraggableEnter(ManagedObject* sender, Interactable* draggable, Vector2 position);
    virtual void OnDraggableExit(ManagedObject* sender, Interactable* draggable, Vector2 position);

    HoverRecord* GetHoverRecord(Interactable* draggable);
    float HoverTime(Interactable* draggable);
    // The first anchor serving this kind of target that accepts the draggable at its own point.
    SocketAnchor* FindAnchor(Interactable* draggable);
    // The target's own filter: false when an anchor takes the draggable (recorded on its hover
    // record) or when there are no anchors; true otherwise.
    bool RejectsAt(Interactable* draggable, Vector2 position);

    // The enable step: anchors found again (own ones only), own filter added once.
    void OnEnable();

    // The target a drag would use among the candidates (none for an empty list).
    static InteractableTarget* SelectTarget(VivovEngine::Component* component, Managed::List<InteractableTarget*>* candidates,
                                            Vector2 position);
    static bool Prefers(VivovEngine::Component* component, InteractableTarget* best, InteractableTarget* candidate);

protected:
    void EnsureCollections();
};
} // namespace GameFramework
