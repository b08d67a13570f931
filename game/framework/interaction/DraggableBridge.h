#pragma once
// DraggableBridge: what the drop targets, holders and listeners of the framework ask of the
// interaction layer's draggable and clickable objects and of their physics companions. Those
// classes sit above the framework (they derive from Interactable and call sockets and holders
// themselves), so the framework reaches them through this one interface: the interaction layer
// installs its implementation when it registers its classes at start-up. Until then every query
// answers "not a draggable" and every operation does nothing, so a socket receives nothing.
// Draggables travel through the framework as their Interactable base; physics companions as
// plain components. Main thread only.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "platform/managed/Delegate.h"
#include "scripting/engine/Vector.h"

namespace VivovEngine
{
class Collider2D;
class Component;
class GameObject;
class Rigidbody2D;
class SpriteRenderer;
} // namespace VivovEngine

namespace GameFramework
{
class Interactable;
class ItemVisual;
class ObjectHolder;
class NamedEntry;
class Socket;
class SocketSlot;

// The draggable's events that a listener follows, in the order a listener subscribes to them.
enum class DraggableEvent : int32_t
{
    Pressed, Clicked, Dragged, Released, Tapped,
    ClickedInSocket, SocketEntered, AttachedToSocket, SocketExited, SocketHovered, SocketSlotMissing, DroppedInSocket,
    DetachedFromSocket,
    ClickedOnTarget, TargetEntered, TargetExited, TargetHovered, DroppedOnTarget,
    Landed, DroppedOnHolder, Signal,
};
inline constexpr int32_t kDraggableEventCount = 21;

// The clickable's pointer events, in the order a listener subscribes to them.
enum class ClickableEvent : int32_t
{
    Pressed, Moved, Clicked, Released,
};
inline constexpr int32_t kClickableEventCount = 4;

// The shape kind of the physics companion's target casts (one byte); other values cast nothing.
enum class TargetShapeKind : uint8_t
{
    ColliderBounds = 0,
    CirclePosition = 1,
    CirclePoint = 2,
    Box = 3,
};

struct TargetShape
{
    uint8_t kind = 0;
    VivovEngine::Vector2 boxSize{0.0f, 0.0f};
    VivovEngine::Vector2 boxOffset{0.0f, 0.0f};
};

// The draggable's settings and state read by its timed routines.
struct DragPose
{
    bool isDragging = false;
    VivovEngine::Vector2 pickUpPosition{0.0f, 0.0f};
    VivovEngine::Vector2 releasePosition{0.0f, 0.0f};
    float pickUpScalePercent = 0.0f;
    float pickUpAngle = 0.0f;
    float normalAngle = 0.0f;
    bool refitColliderOnScale = false;
};

// The draggable's kept routines, whose handles a routine clears when it ends.
enum class DraggableRoutine : int32_t
{
    Settle,
    PickUpVisual,
    RestoreVisual,
};

// The draggable's events raised by the framework besides the listener events.
enum class DraggableNotice : int32_t
{
    ScaledUp,
    ScaleReset,
};

// The draggable's sound settings read by a socket's receive sound.
struct ItemSound
{
    int32_t soundId = 0;
    float soundPitch = 1.0f;
    float slotClipVolume = 1.0f;
};

class DraggableBridge
{
public:
    virtual ~DraggableBridge() = default;

    // Kinds: a draggable (its class or one derived from it), exactly the draggable class, a
    // clickable (or derived).
    virtual bool IsDraggable(VivovEngine::Component*) { return false; }
    virtual bool IsExactlyDraggable(VivovEngine::Component*) { return false; }
    virtual bool IsClickable(VivovEngine::Component*) { return false; }
    // The draggable of an object, of an object or its descendants (first in hierarchy order), and
    // of an object or its ancestors (nearest first); none when there is none.
    virtual Interactable* GetDraggable(VivovEngine::GameObject*) { return nullptr; }
    virtual Interactable* GetDraggableInChildren(VivovEngine::GameObject*) { return nullptr; }
    virtual Interactable* GetDraggableInParent(VivovEngine::GameObject*) { return nullptr; }
    // The clickable of an object, or none.
    virtual Interactable* GetClickable(VivovEngine::GameObject*) { return nullptr; }

    // The event fields a listener subscribes to; null when the object has no such event.
    virtual Managed::MulticastDelegate** DraggableEventField(Interactable*, DraggableEvent) { return nullptr; }
    virtual Managed::MulticastDelegate** ClickableEventField(Interactable*, ClickableEvent) { return nullptr; }

    // The draggable's side of sockets and drop zones.
    virtual SocketSlot* GetSocketSlot(Interactable*, NamedEntry*) { return nullptr; }
    virtual bool HasDropZoneEntry(Interactable*, NamedEntry*) { return false; }
    // Whether one of the draggable's socket filters excludes the socket.
    virtual bool SocketFiltersExclude(Interactable*, Socket*) { return false; }
    virtual void AttachToSocket(Interactable*, Socket*, SocketSlot*) {}
    virtual void SetSocket(Interactable*, Socket*, SocketSlot*, bool /*withEffects*/) {}
    virtual Socket* GetSocket(Interactable*) { return nullptr; }
    // The current-socket setter (none clears it).
    virtual void StoreSocket(Interactable*, Socket*) {}
    virtual void RaiseDetachedFromSocket(Interactable*, Socket*) {}
    virtual ItemVisual* GetVisual(Interactable*) { return nullptr; }
    virtual void ResetScale(Interactable*) {}
    virtual void Drop(Interactable*) {}
    virtual float RestAngle(Interactable*) { return 0.0f; }
    virtual ItemSound GetItemSound(Interactable*) { return {}; }
    // The draggable's own sorting height when its override is set.
    virtual bool SortingHeightOverride(Interactable*, float& /*height*/) { return false; }

    // What the draggable's timed routines read and write.
    virtual DragPose GetDragPose(Interactable*) { return {}; }
    virtual bool KeepDropSorting(Interactable*) { return false; }
    virtual void ClearKeepDropSorting(Interactable*) {}
    virtual float DropSortingLineY(Interactable*) { return -9999.0f; }
    virtual Managed::List<VivovEngine::Component*>* LandingIgnoreList(Interactable*) { return nullptr; }
    virtual ObjectHolder* CurrentHolder(Interactable*) { return nullptr; }
    virtual void SetCurrentHolder(Interactable*, ObjectHolder*) {}
    virtual void ClearRoutine(Interactable*, DraggableRoutine) {}
    // The field of ScaledUp or ScaleReset (null when there is none).
    virtual Managed::MulticastDelegate** NoticeField(Interactable*, DraggableNotice) { return nullptr; }
    // Whether the inventory bag holds the object.
    virtual bool IsInBag(VivovEngine::GameObject*) { return false; }

    // The physics companion of a draggable (none when it has none) and its parts.
    virtual VivovEngine::Component* GetPhysics(Interactable*) { return nullptr; }
    virtual VivovEngine::Collider2D* MainCollider(VivovEngine::Component*) { return nullptr; }
    virtual VivovEngine::Collider2D* SolidCollider(VivovEngine::Component*) { return nullptr; }
    virtual VivovEngine::Rigidbody2D* Body(VivovEngine::Component*) { return nullptr; }
    // Velocity zero, then the body type (a socket passes kinematic).
    virtual void StopBody(VivovEngine::Component*, int32_t /*bodyType*/) {}
    virtual TargetShape GetTargetShape(VivovEngine::Component*) { return {}; }
    // The layers the support query hits.
    virtual int32_t GroundLayers(VivovEngine::Component*) { return 0; }
    // The solid collider stops colliding with the holders on the companion's excluded layers.
    virtual void RefreshHolderExclusions(VivovEngine::Component*) {}
    // A holder belonging to a socket the object does not fit is passed through (the companion
    // ignores it and searches again below it).
    virtual void CheckHolderFit(VivovEngine::Component*, ObjectHolder*) {}
    // The only renderer the sprite measurement uses, or none for all of them.
    virtual VivovEngine::SpriteRenderer* BoundsRenderer(VivovEngine::Component*) { return nullptr; }

    // The camera manager's layers for the target casts.
    virtual int32_t TargetLayers() { return -5; }
};

// The installed bridge (the do-nothing one until the interaction layer installs its own).
DraggableBridge& Draggables();
// Installs a bridge (kept by the caller for the rest of the process); null restores the default.
void InstallDraggableBridge(DraggableBridge* bridge);
} // namespace GameFramework
