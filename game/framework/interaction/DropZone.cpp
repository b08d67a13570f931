#include "game/framework/interaction/DropZone.h"

namespace GameFramework
{
void DropZone::OnDraggableTapped(ManagedObject* sender, Interactable* draggable, Vector2 position)
{
    InteractableTarget::OnDraggableTapped(sender, draggable, position);
    RaiseDynamic(DraggableTapped, sender, static_cast<ManagedObject*>(draggable), position);
}

void DropZone::OnDraggableStay(ManagedObject* sender, Interactable* draggable, Vector2 position)
{
    InteractableTarget::OnDraggableStay(sender, draggable, position);
    RaiseDirect(this, DraggableHovering, sender, static_cast<ManagedObject*>(draggable), position);
}

void DropZone::OnDraggableDropped(ManagedObject* sender, Interactable* draggable, Vector2 position)
{
    InteractableTarget::OnDraggableDropped(sender, draggable, position);
    RaiseDynamic(DraggableDropped, sender, static_cast<ManagedObject*>(draggable), position);
}

void DropZone::OnDraggableEnter(ManagedObject* sender, Interactable* draggable, Vector2 position)
{
    InteractableTarget::OnDraggableEnter(sender, draggable, position);
    RaiseDynamic(DraggableEntered, sender, static_cast<ManagedObject*>(draggable), position);
}

void DropZone::OnDraggableExit(ManagedObject* sender, Interactable* draggable, Vector2 position)
{
    InteractableTarget::OnDraggableExit(sender, draggable, position);
    RaiseDirect(this, DraggableExited, sender, static_cast<ManagedObject*>(draggable), position);
}
} // namespace GameFramework
