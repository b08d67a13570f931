#pragma once
// InteractionListener: the base of every script that reacts to what a finger does with its
// object. While enabled it is subscribed to the events of the object's draggable (21 events) or
// clickable (4 pointer events) and turns each into an empty virtual hook that derived scripts
// override; every event first passes a handler that drops it while the listener is disabled.
// SocketListener is the same for the events of a socket on the object. Main thread only.

#include "game/framework/core/InteractiveBehaviour.h"
#include "game/framework/interaction/Interactable.h"

namespace GameFramework
{
class Interactable;
class InteractableTarget;
class Socket;

class InteractionListener : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;

    Interactable* InteractableCache = nullptr;

    // The T components of the cached interactable's object; empty without one.
    template<class T>
    Managed::ArrayOf<T*> GetInteractableComponents()
    {
        if (InteractableCache == nullptr)
            return Managed::ArrayOf<T*>::New(0);
        return InteractableCache->template GetComponents<T>();
    }

    virtual void OnEnable();
    virtual void OnDisable();

    // Handlers: call their hook only while the listener is enabled (or when forced).
    void HandleReleased(ManagedObject* sender, Vector2 position);
    void HandlePressed(ManagedObject* sender, Vector2 position);
    void HandlePressed(ManagedObject* sender, Vector2 position, bool force);
    void HandleDragged(ManagedObject* sender, Vector2 position);
    void HandleClicked(ManagedObject* sender, Vector2 position);
    void HandleClicked(ManagedObject* sender, Vector2 position, bool force);
    void HandleTapped(ManagedObject* sender, Vector2 position);
    void HandleSocketSlotMissing(ManagedObject* sender, Socket* socket);
    void HandleDroppedInSocket(ManagedObject* sender, Socket* socket);
    void HandleDroppedInSocket(ManagedObject* sender, Socket* socket, bool force);
    void HandleSocketHovered(ManagedObject* sender, Socket* socket);
    void HandleSocketExited(ManagedObject* sender, Socket* socket);
    void HandleSocketExited(ManagedObject* sender, Socket* socket, bool force);
    void HandleSocketEntered(ManagedObject* sender, Socket* socket);
    void HandleSocketEntered(ManagedObject* sender, Socket* socket, bool force);
    void HandleAttachedToSocket(ManagedObject* sender, Socket* socket);
    void HandleAttachedToSocket(ManagedObject* sender, Socket* socket, bool force);
    void HandleClickedInSocket(ManagedObject* sender, Socket* socket);
    void HandleDetachedFromSocket(ManagedObject* sender, Socket* socket);
    void HandleDetachedFromSocket(ManagedObject* sender, Socket* socket, bool force);
    void HandleDroppedOnTarget(ManagedObject* sender, InteractableTarget* target);
    void HandleTargetHovered(ManagedObject* sender, InteractableTarget* target);
    void HandleTargetExited(ManagedObject* sender, InteractableTarget* target);
    void HandleTargetEntered(ManagedObject* sender, InteractableTarget* target);
    void HandleClickedOnTarget(ManagedObject* sender, InteractableTarget* target);
    void HandleLanded(ManagedObject* sender, VivovEngine::Collision2D* collision);
    void HandleDroppedOnHolder(ManagedObject* sender, VivovEngine::Collider2D* holder);
    void HandleSignal(ManagedObject* sender);

    // The interaction component as a draggable or a clickable; another kind is a cast error.
    Interactable* GetInteractable();
    Interactable* GetClickable();
    // The cached interaction component when it is of the given class (or derived); none when the
    // object has none; a cast error naming both classes otherwise.
    Interactable* GetInteractableAs(const Managed::Class* type);

protected:
    virtual void OnReleased(ManagedObject*, Vector2) {}
    virtual void OnPressed(ManagedObject*, Vector2) {}
    virtual void OnDragged(ManagedObject*, Vector2) {}
    virtual void OnClicked(ManagedObject*, Vector2) {}
    virtual void OnTapped(ManagedObject*, Vector2) {}
    virtual void OnSocketSlotMissing(ManagedObject*, Socket*) {}
    virtual void OnDroppedInSocket(ManagedObject*, Socket*) {}
    virtual void OnSocketHovered(ManagedObject*, Socket*) {}
    virtual void OnSocketExited(ManagedObject*, Socket*) {}
    virtual void OnSocketEntered(ManagedObject*, Socket*) {}
    virtual void OnAttachedToSocket(ManagedObject*, Socket*) {}
    virtual void OnClickedInSocket(ManagedObject*, Socket*) {}
    virtual void OnDetachedFromSocket(ManagedObject*, Socket*) {}
    virtual void OnDroppedOnTarget(ManagedObject*, InteractableTarget*) {}
    virtual void OnTargetHovered(ManagedObject*, InteractableTarget*) {}
    virtual void OnTargetExited(ManagedObject*, InteractableTarget*) {}
    virtual void OnTargetEntered(ManagedObject*, InteractableTarget*) {}
    virtual void OnClickedOnTarget(ManagedObject*, InteractableTarget*) {}
    virtual void OnLanded(ManagedObject*, VivovEngine::Collision2D*) {}
    virtual void OnDroppedOnHolder(ManagedObject*, VivovEngine::Collider2D*) {}
    virtual void OnSignal(ManagedObject*) {}

private:
    enum class Kind
    {
        None,
        Draggable,
        Clickable,
    };
    Kind KindOfCache();
    void Link(bool subscribe);
};

class SocketListener : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;

    Socket* SocketCache = nullptr;

    virtual void OnEnable();
    virtual void OnDisable();

    void HandleItemReleasing(ManagedObject* sender, ManagedObject* item);
    void HandleItemAdded(ManagedObject* sender, ManagedObject* item);
    void HandleDetached(ManagedObject* sender);
    void HandleItemReleased(ManagedObject* sender, ManagedObject* item);
    void HandleDraggableTapped(ManagedObject* sender, ManagedObject* draggable, Vector2 position);
    void HandleDraggableDropped(ManagedObject* sender, ManagedObject* draggable, Vector2 position);
    void HandleDraggableEntered(ManagedObject* sender, ManagedObject* draggable, Vector2 position);
    void HandleDraggableExited(ManagedObject* sender, ManagedObject* draggable, Vector2 position);
    void HandleDraggableHovering(ManagedObject* sender, ManagedObject* draggable, Vector2 position);
    void HandleItemReceived(ManagedObject* sender, ManagedObject* item);
    void HandleItemRemoved(ManagedObject* sender, ManagedObject* item);

    Socket* GetSocket();

protected:
    virtual void OnItemReleasing(ManagedObject*, ManagedObject*) {}
    virtual void OnItemAdded(ManagedObject*, ManagedObject*) {}
    virtual void OnDetached(ManagedObject*) {}
    virtual void OnItemReleased(ManagedObject*, ManagedObject*) {}
    virtual void OnDraggableTapped(ManagedObject*, ManagedObject*, Vector2) {}
    virtual void OnDraggableDropped(ManagedObject*, ManagedObject*, Vector2) {}
    virtual void OnDraggableEntered(ManagedObject*, ManagedObject*, Vector2) {}
    virtual void OnDraggableExited(ManagedObject*, ManagedObject*, Vector2) {}
    virtual void OnDraggableHovering(ManagedObject*, ManagedObject*, Vector2) {}
    virtual void OnItemReceived(ManagedObject*, ManagedObject*) {}
    virtual void OnItemRemoved(ManagedObject*, ManagedObject*) {}

private:
    void Link(bool subscribe);
};
} // namespace GameFramework
