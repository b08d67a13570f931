#pragma once
// Draggable: makes a play-world object something a finger picks up, carries and puts down: on the
// floor, on a holder, or into a socket. It keeps the state of one drag, raises the drag events
// that listeners subscribe to, drives the body through BRPhysics and plays its sounds.

#include <cstdint>

#include "game/framework/core/FrameworkEvents.h"
#include "game/framework/interaction/Interactable.h"
#include "game/interaction/BRCameraManager.h"
#include "platform/managed/Collections.h"
#include "platform/managed/Coroutine.h"

namespace VivovEngine
{
class AudioClip;
class Collider2D;
class Collision2D;
} // namespace VivovEngine

namespace GameFramework
{
class BRPhysics;
class AudioController;
class DropZone;
class InteractableTarget;
class NamedEntry;
class ObjectHolder;
class RoomButton;
class Socket;
class SocketSlot;

class SoundSetting : public Managed::ManagedObject
{
public:
    VivovEngine::AudioClip* clip = nullptr;
    float volume = 1.0f;
};

class Draggable : public Interactable, public IPointerTarget
{
public:
    using Super = Interactable;

    PointerEventHandler* Pressed = nullptr;
    PointerEventHandler* Dragged = nullptr;
    PointerEventHandler* Released = nullptr;
    PointerEventHandler* Moved = nullptr;
    InteractionHandler* ScaledUp = nullptr;
    InteractionHandler* ScaledDown = nullptr;
    PointerEventHandler* Tapped = nullptr;
    SocketEventHandler* SocketEntered = nullptr;
    SocketEventHandler* MovedInSocket = nullptr;
    SocketEventHandler* SocketHovered = nullptr;
    SocketEventHandler* SocketExited = nullptr;
    SocketEventHandler* DroppedInSocket = nullptr;
    SocketEventHandler* PlacedInSocket = nullptr;
    SocketEventHandler* AttachedToSocket = nullptr;
    SocketEventHandler* DetachedFromSocket = nullptr;
    TargetEventHandler* TargetEntered = nullptr;
    TargetEventHandler* TargetExited = nullptr;
    TargetEventHandler* TargetHovered = nullptr;
    TargetEventHandler* MovedOverTarget = nullptr;
    TargetEventHandler* DroppedOnTarget = nullptr;
    CollisionEventHandler* Landed = nullptr;
    HolderEventHandler* DroppedOnHolder = nullptr;
    InteractionHandler* SettleStep = nullptr;

    VivovEngine::Vector2 DragOffset{0, 0};
    float DragScalePercent = 0.0f;
    float DragAngle = 0.0f;
    float DropAngle = 0.0f;
    int32_t Reserved1 = 0;
    bool RefitCollider = false;
    int32_t SoundCategory = 0;
    float Pitch = 1.0f;
    SoundSetting* PickUpSound = nullptr;
    SoundSetting* Reserved2 = nullptr;
    SoundSetting* DropSound = nullptr;
    Managed::List<SocketSlot*>* SocketSlots = nullptr;
    // The drop zones it reacts to, by their tag names.
    Managed::List<NamedEntry*>* TargetSlots = nullptr;
    VivovEngine::Vector2 HomePosition{0, 0};
    int32_t StartSocketKey = 0;
    bool StayInPlace = false;
    VivovEngine::Vector2 PressPosition{0, 0};
    VivovEngine::Vector2 ReleasePointer{0, 0};
    VivovEngine::Vector2 DragVelocity{0, 0};
    VivovEngine::Vector2 LastDragPosition{0, 0};
    VivovEngine::Vector2 PickUpPosition{0, 0};
    VivovEngine::Vector2 ReleasePosition{0, 0};
    VivovEngine::Vector2 GrabOffset{0, 0};
    float DragRamp = 0.0f;
    float FloorLevel = -9999.0f;
    float HolderSurfaceY = 0.0f;
    bool HasLanded = true;
    bool IsDragging = false;
    bool IsDroppingToLevel = false;
    BRPhysics* physics = nullptr;
    Managed::List<VivovEngine::Component*>* IgnoredColliders = nullptr;
    ObjectHolder* CurrentHolder = nullptr;
    GameFramework::Socket* CurrentSocket = nullptr;
    SocketSlot* CurrentSocketSlot = nullptr;
    VivovEngine::Coroutine* settleRoutine = nullptr;
    InteractableTarget* HoveredTarget = nullptr;
    float PressTime = 0.0f;
    float HoldDelay = 0.25f;
    float BagPressTime = 0.0f;
    float LandingVolume = 0.0f;
    bool AllowDefaultSlot = true;
    DropZone* HoveredDropZone = nullptr;
    int16_t SortingOffset = 0;
    Managed::ManagedObject* fsm = nullptr;
    bool HolderLocked = false;
    VivovEngine::Coroutine* growRoutine = nullptr;
    VivovEngine::Coroutine* shrinkRoutine = nullptr;
    float RoomHoverTime = 0.0f;
    RoomButton* HoveredRoomButton = nullptr;
    // Names of the rooms a drag does not travel to.
    Managed::List<Managed::String*>* ExcludedRooms = nullptr;
    static constexpr float kRoomHoverTime = 1.0f;

    static constexpr const char* kPickUpEvent = "PICKUP";
    static constexpr const char* kReleaseEvent = "DROP";
    static constexpr const char* kTapEvent = "TAP";
    static constexpr const char* kDefaultSlotKey = "Any";
    static constexpr float kThrowSpeed = 0.2f;
    static constexpr float kMaxThrowForce = 500.0f;

    // IPointerTarget: down = BeginDrag, up = OnRelease, update = UpdateDrag, moved = PointerMoved.
    void PointerDown(VivovEngine::Vector2 p) override { BeginDrag(p.x, p.y); }
    void PointerUp(VivovEngine::Vector2 p) override { OnRelease(p.x, p.y); }
    bool PointerUpdate(int32_t code, VivovEngine::Vector2 p) override { return UpdateDrag(code, p.x, p.y); }
    void PointerMoved(VivovEngine::Vector2 p, VivovEngine::Vector2 d) override { PointerMovedAt(p.x, p.y, d.x, d.y); }

    void BeginDrag(float x, float y);
    bool UpdateDrag(int32_t pointerCode, float x, float y);
    void PointerMovedAt(float x, float y, float dx, float dy);
    void OnRelease(float x, float y);
    void Drop();
    // Lets the object fall to the level (a world y) of another object it was dropped on.
    void DropToLevel(Draggable* other, float level);
    bool IgnoreCollidersAbove(Draggable* other, float bottom, float level);
    // Back to the home position, seated in the socket the object started in when asked and found;
    // otherwise dropped there.
    void SnapToStartSocket(bool useStartSocket);

    BRPhysics* get_Physics();
    bool get_IsInSocket();
    bool get_HasNoSocket() { return CurrentSocket == nullptr; }
    bool IsSettling() { return settleRoutine != nullptr; }
    void ClearPressPosition() { PressPosition = VivovEngine::Vector2{9999, 9999}; }
    void StartDragNow() { PressTime = 0.01f; }
    void ResetScale();
    // Out of the interaction: physics on, colliders on, out of its socket, not dragging, not
    // settling.
    void DetachFromWorld();
    SocketSlot* GetSocketSlot(NamedEntry* tag);
    NamedEntry* FindTargetSlot(NamedEntry* key);

    void SetSocket(GameFramework::Socket* socket, SocketSlot* slot, bool playSound);
    void AttachToSocket(GameFramework::Socket* socket, SocketSlot* slot);
    void RaiseDetachedFromSocket(Managed::ManagedObject* ignored, GameFramework::Socket* socket);
    void RestoreIgnoredCollisions();

    void Start();
    void OnTriggerEnter2D(VivovEngine::Collider2D* other) { OnTriggerStay2D(other); }
    void OnTriggerStay2D(VivovEngine::Collider2D* other);
    void OnCollisionEnter2D(VivovEngine::Collision2D* collision);
    void OnCollisionStay2D(VivovEngine::Collision2D* collision);

    void add_Pressed(PointerEventHandler* h) { AddHandler(Pressed, h); }
    void remove_Pressed(PointerEventHandler* h) { RemoveHandler(Pressed, h); }
    void add_Released(PointerEventHandler* h) { AddHandler(Released, h); }
    void remove_Released(PointerEventHandler* h) { RemoveHandler(Released, h); }
    void add_Tapped(PointerEventHandler* h) { AddHandler(Tapped, h); }
    void remove_Tapped(PointerEventHandler* h) { RemoveHandler(Tapped, h); }
    void add_Dragged(PointerEventHandler* h) { AddHandler(Dragged, h); }
    void remove_Dragged(PointerEventHandler* h) { RemoveHandler(Dragged, h); }

    void RaisePressed(Managed::ManagedObject* sender, VivovEngine::Vector2 p);
    void RaiseReleased(Managed::ManagedObject* sender, VivovEngine::Vector2 p);

private:
    bool BagHolds();
    void PlaySetting(SoundSetting* s);
    AudioController* PlayCategorySound();
    // An object held over a room button for a second takes the camera along to its room.
    void TravelOverRoomButton(float x, float y, float tx, float ty, float dt);
    // Whether an unrelated object drawn in front of the receiver under the finger covers it.
    bool OccludedByObjectInFront(InteractableTarget* target, float x, float y);
    // The draggable under a release point, when it is not this one and not in the bag.
    Draggable* DraggableUnder(float x, float y);
    void StartSettle();
    void StopSettle();
    void RaiseSocketEvent(SocketEventHandler* field, GameFramework::Socket* socket);
    void RaiseTargetEvent(TargetEventHandler* field, InteractableTarget* target);
    void TargetHook(InteractableTarget* target, int32_t hook, float x, float y);
};
} // namespace GameFramework
