#pragma once
// The callback types of the play world's events and the two ways the framework raises them.
// An event is a multicast callback field on the raising component; subscribers add and remove
// themselves with the lock-free accessors below, usually while they are enabled. A raise works on
// the list it read, so a subscriber that unsubscribes during a raise still runs in that raise; a
// subscriber that throws ends the raise (the error reaches the raiser).

#include "platform/managed/Collections.h"
#include "platform/managed/Delegate.h"
#include "scripting/engine/Object.h"
#include "scripting/engine/Vector.h"

namespace VivovEngine
{
class Collider2D;
class Collision2D;
class GameObject;
} // namespace VivovEngine

namespace GameFramework
{
class InteractableTarget;
class Socket;

using Managed::ManagedObject;

// (sender)
using InteractionHandler = Managed::DelegateOf<void(ManagedObject*)>;
// (sender, world pointer position)
using PointerEventHandler = Managed::DelegateOf<void(ManagedObject*, VivovEngine::Vector2)>;
// (sender, the item concerned)
using ObjectEventHandler = Managed::DelegateOf<void(ManagedObject*, ManagedObject*)>;
// (sender, the placed object)
using ItemPlacedHandler = Managed::DelegateOf<void(ManagedObject*, VivovEngine::GameObject*)>;
// (sender, draggable, position)
using SocketHoverHandler = Managed::DelegateOf<void(ManagedObject*, ManagedObject*, VivovEngine::Vector2)>;
// (sender, socket)
using SocketEventHandler = Managed::DelegateOf<void(ManagedObject*, Socket*)>;
// (sender, the drop target under the drag)
using TargetEventHandler = Managed::DelegateOf<void(ManagedObject*, InteractableTarget*)>;
// (sender, collision report)
using CollisionEventHandler = Managed::DelegateOf<void(ManagedObject*, VivovEngine::Collision2D*)>;
// (sender, the holder's collider)
using HolderEventHandler = Managed::DelegateOf<void(ManagedObject*, VivovEngine::Collider2D*)>;

// The event accessors: compare-and-swap combine and remove. Adding null changes nothing; removing
// a handler that is not subscribed changes nothing; removing the last one empties the field.
template<class D>
void AddHandler(D*& field, D* handler)
{
    Managed::EventAdd(field, handler);
}
template<class D>
void RemoveHandler(D*& field, D* handler)
{
    Managed::EventRemove(field, handler);
}

// Direct raise: nothing when the raiser is destroyed (engine equality) or nobody listens;
// otherwise every subscriber in the order of subscription.
template<class D, class... A>
void RaiseDirect(const VivovEngine::Object* raiser, D* field, A... args)
{
    if (!VivovEngine::Object::op_Implicit(raiser))
        return;
    if (field != nullptr)
        field->Invoke(args...);
}

namespace Detail
{
template<class T>
ManagedObject* BoxArgument(T value)
{
    if constexpr (Managed::IsManagedPointer<T>::value)
        return value;
    else
        return Managed::Box(value);
}
} // namespace Detail

// Dynamic raise: with at least one subscriber, the arguments are packed into an argument array
// (values boxed) and the list is invoked once with it; subscribers run in subscription order.
// Returns the argument array (null when nobody listens), which stays valid for the caller.
template<class D, class... A>
Managed::ArrayOf<ManagedObject*> RaiseDynamic(D* field, A... args)
{
    if (field == nullptr)
        return nullptr;
    auto packed = Managed::ArrayOf<ManagedObject*>::New(static_cast<int32_t>(sizeof...(A)));
    int32_t i = 0;
    ((packed->GetUnchecked(i++) = Detail::BoxArgument(args)), ...);
    field->Invoke(args...);
    return packed;
}
} // namespace GameFramework
