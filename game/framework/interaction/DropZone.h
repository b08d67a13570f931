#pragma once
// DropZone: a drop target that holds nothing: an area that reacts when a dragged object enters
// it, stays over it, leaves it, is tapped over it or is dropped on it. It keeps the hover
// bookkeeping of its base and adds one event per hover operation, raised after the bookkeeping.
// A draggable looks up its entry for the zone by the zone's Tag. Main thread only.

#include "game/framework/interaction/InteractableTarget.h"

namespace GameFramework
{
class NamedEntry;

class DropZone : public InteractableTarget
{
public:
    using Super = InteractableTarget;

    SocketHoverHandler* DraggableHovering = nullptr;
    NamedEntry* Tag = nullptr;
    SocketHoverHandler* DraggableDropped = nullptr;
    SocketHoverHandler* DraggableTapped = nullptr;
    SocketHoverHandler* DraggableEntered = nullptr;
    SocketHoverHandler* DraggableExited = nullptr;

#define VIVOV_ZONE_EVENT(name)                                                      \
    void add_##name(SocketHoverHandler* handler) { AddHandler(name, handler); }     \
    void remove_##name(SocketHoverHandler* handler) { RemoveHandler(name, handler); }
    VIVOV_ZONE_EVENT(DraggableHovering)
    VIVOV_ZONE_EVENT(DraggableDropped)
    VIVOV_ZONE_EVENT(DraggableTapped)
    VIVOV_ZONE_EVENT(DraggableEntered)
    VIVOV_ZONE_EVENT(DraggableExited)
#undef VIVOV_ZONE_EVENT

    void OnDraggableTapped(ManagedObject* sender, Interactable* draggable, Vector2 position) override;
    void OnDraggableStay(ManagedObject* sender, Interactable* draggable, Vector2 position) override;
    void OnDraggableDropped(ManagedObject* sender, Interactable* draggable, Vector2 position) override;
    void OnDraggableEnter(ManagedObject* sender, Interactable* draggable, Vector2 position) override;
    void OnDraggableExit(ManagedObject* sender, Interactable* draggable, Vector2 position) override;
};
} // namespace GameFramework
