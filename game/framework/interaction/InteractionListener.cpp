#include "game/framework/interaction/InteractionListener.h"

#include "game/framework/core/ComponentExtensions.h"
#include "game/framework/interaction/DraggableBridge.h"
#include "game/framework/interaction/Interactable.h"
#include "game/framework/interaction/InteractableTarget.h"
#include "game/framework/interaction/Socket.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Runtime.h"

using Managed::MulticastDelegate;

namespace GameFramework
{
namespace
{
void Link(MulticastDelegate** field, Managed::Delegate* callback, bool subscribe)
{
    if (field == nullptr)
        return;
    if (subscribe)
        Managed::EventAdd(*field, callback);
    else
        Managed::EventRemove(*field, callback);
}

using L = InteractionListener;
using PointerFn = void (L::*)(ManagedObject*, VivovEngine::Vector2);
using SocketFn = void (L::*)(ManagedObject*, Socket*);
using TargetFn = void (L::*)(ManagedObject*, InteractableTarget*);
} // namespace

L::Kind L::KindOfCache()
{
    DraggableBridge& bridge = Draggables();
    if (bridge.IsDraggable(InteractableCache))
        return Kind::Draggable;
    if (bridge.IsClickable(InteractableCache))
        return Kind::Clickable;
    return Kind::None;
}

void L::OnEnable()
{
    if (!VivovEngine::Object::op_Implicit(InteractableCache) && !ComponentExtensions::TryGetComponent(this, InteractableCache))
        return;
    Link(true);
}

void L::OnDisable()
{
    if (InteractableCache == nullptr)
        return;
    Link(false);
}

void L::Link(bool subscribe)
{
    const Kind kind = KindOfCache();
    if (kind == Kind::None)
        return;
    DraggableBridge& bridge = Draggables();
    Interactable* source = InteractableCache;
    if (kind == Kind::Clickable)
    {
        const std::pair<ClickableEvent, PointerFn> clickable[] = {
            {ClickableEvent::Pressed, static_cast<PointerFn>(&L::HandlePressed)},
            {ClickableEvent::Moved, &L::HandleDragged},
            {ClickableEvent::Clicked, static_cast<PointerFn>(&L::HandleClicked)},
            {ClickableEvent::Released, &L::HandleReleased},
        };
        for (const auto& [e, fn] : clickable)
            GameFramework::Link(bridge.ClickableEventField(source, e), PointerEventHandler::Create(this, fn), subscribe);
        return;
    }
    auto field = [&](DraggableEvent e) { return bridge.DraggableEventField(source, e); };
    const std::pair<DraggableEvent, PointerFn> pointer[] = {
        {DraggableEvent::Pressed, static_cast<PointerFn>(&L::HandlePressed)},
        {DraggableEvent::Clicked, static_cast<PointerFn>(&L::HandleClicked)},
        {DraggableEvent::Dragged, &L::HandleDragged},
        {DraggableEvent::Released, &L::HandleReleased},
        {DraggableEvent::Tapped, &L::HandleTapped},
    };
    for (const auto& [e, fn] : pointer)
        GameFramework::Link(field(e), PointerEventHandler::Create(this, fn), subscribe);
    const std::pair<DraggableEvent, SocketFn> socket[] = {
        {DraggableEvent::ClickedInSocket, &L::HandleClickedInSocket},
        {DraggableEvent::SocketEntered, static_cast<SocketFn>(&L::HandleSocketEntered)},
        {DraggableEvent::AttachedToSocket, static_cast<SocketFn>(&L::HandleAttachedToSocket)},
        {DraggableEvent::SocketExited, static_cast<SocketFn>(&L::HandleSocketExited)},
        {DraggableEvent::SocketHovered, &L::HandleSocketHovered},
        {DraggableEvent::SocketSlotMissing, &L::HandleSocketSlotMissing},
        {DraggableEvent::DroppedInSocket, static_cast<SocketFn>(&L::HandleDroppedInSocket)},
        {DraggableEvent::DetachedFromSocket, static_cast<SocketFn>(&L::HandleDetachedFromSocket)},
    };
    for (const auto& [e, fn] : socket)
        GameFramework::Link(field(e), SocketEventHandler::Create(this, fn), subscribe);
    const std::pair<DraggableEvent, TargetFn> target[] = {
        {DraggableEvent::ClickedOnTarget, &L::HandleClickedOnTarget},
        {DraggableEvent::TargetEntered, &L::HandleTargetEntered},
        {DraggableEvent::TargetExited, &L::HandleTargetExited},
        {DraggableEvent::TargetHovered, &L::HandleTargetHovered},
        {DraggableEvent::DroppedOnTarget, &L::HandleDroppedOnTarget},
    };
    for (const auto& [e, fn] : target)
        GameFramework::Link(field(e), TargetEventHandler::Create(this, fn), subscribe);
    GameFramework::Link(field(DraggableEvent::Landed), CollisionEventHandler::Create(this, &L::HandleLanded), subscribe);
    GameFramework::Link(field(DraggableEvent::DroppedOnHolder), HolderEventHandler::Create(this, &L::HandleDroppedOnHolder), subscribe);
    GameFramework::Link(field(DraggableEvent::Signal), InteractionHandler::Create(this, &L::HandleSignal), subscribe);
}

#define VIVOV_HANDLER(Name, Params, Args)          \
    void L::Handle##Name Params                    \
    {                                              \
        if (enabled())                             \
            On##Name Args;                         \
    }
#define VIVOV_FORCING_HANDLER(Name, Params, Args) \
    void L::Handle##Name Params                   \
    {                                             \
        if (force || enabled())                   \
            On##Name Args;                        \
    }

VIVOV_HANDLER(Released, (ManagedObject * s, Vector2 p), (s, p))
VIVOV_HANDLER(Pressed, (ManagedObject * s, Vector2 p), (s, p))
VIVOV_FORCING_HANDLER(Pressed, (ManagedObject * s, Vector2 p, bool force), (s, p))
VIVOV_HANDLER(Dragged, (ManagedObject * s, Vector2 p), (s, p))
VIVOV_HANDLER(Clicked, (ManagedObject * s, Vector2 p), (s, p))
VIVOV_FORCING_HANDLER(Clicked, (ManagedObject * s, Vector2 p, bool force), (s, p))
VIVOV_HANDLER(Tapped, (ManagedObject * s, Vector2 p), (s, p))
VIVOV_HANDLER(SocketSlotMissing, (ManagedObject * s, Socket * k), (s, k))
VIVOV_HANDLER(DroppedInSocket, (ManagedObject * s, Socket * k), (s, k))
VIVOV_FORCING_HANDLER(DroppedInSocket, (ManagedObject * s, Socket * k, bool force), (s, k))
VIVOV_HANDLER(SocketHovered, (ManagedObject * s, Socket * k), (s, k))
VIVOV_HANDLER(SocketExited, (ManagedObject * s, Socket * k), (s, k))
VIVOV_FORCING_HANDLER(SocketExited, (ManagedObject * s, Socket * k, bool force), (s, k))
VIVOV_HANDLER(SocketEntered, (ManagedObject * s, Socket * k), (s, k))
VIVOV_FORCING_HANDLER(SocketEntered, (ManagedObject * s, Socket * k, bool force), (s, k))
VIVOV_HANDLER(AttachedToSocket, (ManagedObject * s, Socket * k), (s, k))
VIVOV_FORCING_HANDLER(AttachedToSocket, (ManagedObject * s, Socket * k, bool force), (s, k))
VIVOV_HANDLER(ClickedInSocket, (ManagedObject * s, Socket * k), (s, k))
VIVOV_HANDLER(DetachedFromSocket, (ManagedObject * s, Socket * k), (s, k))
VIVOV_FORCING_HANDLER(DetachedFromSocket, (ManagedObject * s, Socket * k, bool force), (s, k))
VIVOV_HANDLER(DroppedOnTarget, (ManagedObject * s, InteractableTarget * t), (s, t))
VIVOV_HANDLER(TargetHovered, (ManagedObject * s, InteractableTarget * t), (s, t))
VIVOV_HANDLER(TargetExited, (ManagedObject * s, InteractableTarget * t), (s, t))
VIVOV_HANDLER(TargetEntered, (ManagedObject * s, InteractableTarget * t), (s, t))
VIVOV_HANDLER(ClickedOnTarget, (ManagedObject * s, InteractableTarget * t), (s, t))
VIVOV_HANDLER(Landed, (ManagedObject * s, VivovEngine::Collision2D * c), (s, c))
VIVOV_HANDLER(DroppedOnHolder, (ManagedObject * s, VivovEngine::Collider2D * c), (s, c))
VIVOV_HANDLER(Signal, (ManagedObject * s), (s))
#undef VIVOV_FORCING_HANDLER
#undef VIVOV_HANDLER

Interactable* L::GetInteractableAs(const Managed::Class* type)
{
    if (InteractableCache == nullptr)
        ComponentExtensions::TryGetComponent(this, InteractableCache);
    if (InteractableCache == nullptr)
        return nullptr;
    return static_cast<Interactable*>(Managed::CastTo(InteractableCache, type));
}

Interactable* L::GetInteractable()
{
    if (InteractableCache == nullptr)
        ComponentExtensions::TryGetComponent(this, InteractableCache);
    if (InteractableCache != nullptr && !Draggables().IsDraggable(InteractableCache))
        Managed::RaiseCorlib("System", "InvalidCastException", "Unable to cast object of type '%s' to type 'Draggable'.",
                             InteractableCache->GetClass()->GetFullName().c_str());
    return InteractableCache;
}

Interactable* L::GetClickable()
{
    if (InteractableCache == nullptr)
        ComponentExtensions::TryGetComponent(this, InteractableCache);
    if (InteractableCache != nullptr && !Draggables().IsClickable(InteractableCache))
        Managed::RaiseCorlib("System", "InvalidCastException", "Unable to cast object of type '%s' to type 'Clickable'.",
                             InteractableCache->GetClass()->GetFullName().c_str());
    return InteractableCache;
}

// Socket listener --------------------------------------------------------------------------------

using SL = SocketListener;

Socket* SL::GetSocket()
{
    if (SocketCache == nullptr)
        ComponentExtensions::TryGetComponent(this, SocketCache);
    return SocketCache;
}

void SL::OnEnable()
{
    if (!VivovEngine::Object::op_Implicit(SocketCache) && !ComponentExtensions::TryGetComponent(this, SocketCache))
        return;
    Link(true);
}

void SL::OnDisable()
{
    if (SocketCache == nullptr)
        return;
    Link(false);
}

void SL::Link(bool subscribe)
{
    Socket* s = SocketCache;
    auto item = [&](ObjectEventHandler*& field, void (SL::*fn)(ManagedObject*, ManagedObject*)) {
        GameFramework::Link(reinterpret_cast<MulticastDelegate**>(&field), ObjectEventHandler::Create(this, fn), subscribe);
    };
    auto hover = [&](SocketHoverHandler*& field, void (SL::*fn)(ManagedObject*, ManagedObject*, Vector2)) {
        GameFramework::Link(reinterpret_cast<MulticastDelegate**>(&field), SocketHoverHandler::Create(this, fn), subscribe);
    };
    item(s->ItemReleasing, &SL::HandleItemReleasing);
    item(s->ItemAdded, &SL::HandleItemAdded);
    GameFramework::Link(reinterpret_cast<MulticastDelegate**>(&s->Detached), InteractionHandler::Create(this, &SL::HandleDetached), subscribe);
    item(s->ItemReleased, &SL::HandleItemReleased);
    hover(s->DraggableTapped, &SL::HandleDraggableTapped);
    hover(s->DraggableDropped, &SL::HandleDraggableDropped);
    hover(s->DraggableEntered, &SL::HandleDraggableEntered);
    hover(s->DraggableExited, &SL::HandleDraggableExited);
    hover(s->DraggableHovering, &SL::HandleDraggableHovering);
    item(s->ItemReceived, &SL::HandleItemReceived);
    item(s->ItemRemoved, &SL::HandleItemRemoved);
}

#define VIVOV_SOCKET_HANDLER(Name, Params, Args) \
    void SL::Handle##Name Params                 \
    {                                            \
        if (enabled())                           \
            On##Name Args;                       \
    }
VIVOV_SOCKET_HANDLER(ItemReleasing, (ManagedObject * s, ManagedObject * i), (s, i))
VIVOV_SOCKET_HANDLER(ItemAdded, (ManagedObject * s, ManagedObject * i), (s, i))
VIVOV_SOCKET_HANDLER(Detached, (ManagedObject * s), (s))
VIVOV_SOCKET_HANDLER(ItemReleased, (ManagedObject * s, ManagedObject * i), (s, i))
VIVOV_SOCKET_HANDLER(DraggableTapped, (ManagedObject * s, ManagedObject * d, Vector2 p), (s, d, p))
VIVOV_SOCKET_HANDLER(DraggableDropped, (ManagedObject * s, ManagedObject * d, Vector2 p), (s, d, p))
VIVOV_SOCKET_HANDLER(DraggableEntered, (ManagedObject * s, ManagedObject * d, Vector2 p), (s, d, p))
VIVOV_SOCKET_HANDLER(DraggableExited, (ManagedObject * s, ManagedObject * d, Vector2 p), (s, d, p))
VIVOV_SOCKET_HANDLER(DraggableHovering, (ManagedObject * s, ManagedObject * d, Vector2 p), (s, d, p))
VIVOV_SOCKET_HANDLER(ItemReceived, (ManagedObject * s, ManagedObject * i), (s, i))
VIVOV_SOCKET_HANDLER(ItemRemoved, (ManagedObject * s, ManagedObject * i), (s, i))
#undef VIVOV_SOCKET_HANDLER
} // namespace GameFramework
