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

class SoundSetting : public Managed::ManagedObject
{
public:
    VivovEngine::AudioClip* clip = nullptr;
    float volume = 1.0f;
};

// Where and how the object sits in one kind of socket; the tag key names the kind.
class SocketSlot : public Managed::ManagedObject
{
public:
    Managed::String* tagKey = nullptr;
    VivovEngine::Vector2 position{0, 0};
    float angle = 0.0f;
    bool flag = false;
    bool keepPhysics = false;
    Managed::ManagedObject* reference = nullptr;
};

class TargetSlot : public Managed::ManagedObject
{
public:
    Managed::String* tagKey = nullptr;
};

// Events with a socket or drop target argument carry the receiver as an object.
using ReceiverEventHandler = Managed::DelegateOf<void(Managed::ManagedObject*, Managed::ManagedObject*)>;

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
    ReceiverEventHandler* SocketEntered = nullptr;
    ReceiverEventHandler* MovedInSocket = nullptr;
    ReceiverEventHandler* SocketHovered = nullptr;
    ReceiverEventHandler* SocketExited = nullptr;
    ReceiverEventHandler* DroppedInSocket = nullptr;
    ReceiverEventHandler* PlacedInSocket = nullptr;
    ReceiverEventHandler* AttachedToSocket = nullptr;
    ReceiverEventHandler* DetachedFromSocket = nullptr;
    ReceiverEventHandler* TargetEntered = nullptr;
    ReceiverEventHandler* TargetExited = nullptr;
    ReceiverEventHandler* TargetHovered = nullptr;
    ReceiverEventHandler* MovedOverTarget = nullptr;
    ReceiverEventHandler* DroppedOnTarget = nullptr;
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
    Managed::List<TargetSlot*>* TargetSlots = nullptr;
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
    Managed::List<VivovEngine::Collider2D*>* IgnoredColliders = nullptr;
    Managed::ManagedObject* CurrentHolder = nullptr;
    Managed::ManagedObject* Socket = nullptr;
    SocketSlot* CurrentSocketSlot = nullptr;
    VivovEngine::Coroutine* settleRoutine = nullptr;
    Managed::ManagedObject* HoveredTarget = nullptr;
    float PressTime = 0.0f;
    float HoldDelay = 0.25f;
    float BagPressTime = 0.0f;
    float LandingVolume = 0.0f;
    bool AllowDefaultSlot = true;
    Managed::ManagedObject* HoveredDropZone = nullptr;
    int16_t SortingOffset = 0;
    Managed::ManagedObject* fsm = nullptr;
    bool HolderLocked = false;
    VivovEngine::Coroutine* growRoutine = nullptr;
    VivovEngine::Coroutine* shrinkRoutine = nullptr;
    // The routines run as long as these are set (a routine ends itself when its flag is cleared).
    bool settleRunning = false;
    bool growRunning = false;
    bool shrinkRunning = false;

    static constexpr const char* kPickUpEvent = "PICKUP";
    static constexpr const char* kReleaseEvent = "DROP";
    static constexpr const char* kTapEvent = "TAP";
    static constexpr const char* kDefaultSlotKey = "default";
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

    BRPhysics* get_Physics();
    bool get_IsInSocket();
    bool get_HasNoSocket() { return Socket == nullptr; }
    bool IsSettling() { return settleRunning; }
    void ClearPressPosition() { PressPosition = VivovEngine::Vector2{9999, 9999}; }
    void StartDragNow() { PressTime = 0.01f; }
    void ResetScale();
    SocketSlot* GetSocketSlot(Managed::String* tagKey);
    TargetSlot* FindTargetSlot(Managed::String* key);

    void SetSocket(Managed::ManagedObject* socket, SocketSlot* slot, bool playSound);
    void AttachToSocket(Managed::ManagedObject* socket, SocketSlot* slot);
    void RaiseDetachedFromSocket(Managed::ManagedObject* ignored, Managed::ManagedObject* socket);
    void RestoreIgnoredCollisions();

    void Start();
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
    bool KeepsPhysicsInSocket();
    bool BagHolds();
    void PlaySetting(SoundSetting* s);
    AudioController* PlayCategorySound();
    void StartSettle();
    void StopSettle();
    void RaiseReceiver(ReceiverEventHandler* field, Managed::ManagedObject* receiver);
    void TargetHook(Managed::ManagedObject* target, int32_t hook, float x, float y);
    Managed::ScriptCoroutine GrowRoutine();
    Managed::ScriptCoroutine ShrinkRoutine();
    Managed::ScriptCoroutine ReturnRoutine();
    Managed::ScriptCoroutine SettleRoutine();
};
} // namespace GameFramework
