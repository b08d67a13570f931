#pragma once
// What the framework core asks of the interaction and navigation layer (the application manager,
// the camera rig and camera manager, the room table, the callback timer, draggables and the
// object registry) before those classes exist. Each entry is filled by the class that provides
// it when it starts; an empty entry means the service is not there, and each user says what it
// does then.

#include <cstdint>

#include "platform/managed/Delegate.h"
#include "platform/managed/ManagedObject.h"

namespace VivovEngine
{
class Camera;
class Collider2D;
class Component;
class MonoBehaviour;
class Transform;
} // namespace VivovEngine

namespace GameFramework
{
class InteractiveBehaviour;
class RegisteredObject;

// (the room record the camera now shows)
using RoomChangedHandler = Managed::DelegateOf<void(Managed::ManagedObject*)>;

struct NeighbourServices
{
    // The application manager's transform: parent of the sound manager's template and pooled
    // sound objects. Empty or null: those objects stay at the scene root.
    VivovEngine::Transform* (*appManagerTransform)() = nullptr;
    // The application manager itself: routines that must outlive a socket's deactivation run on
    // it. Empty or null: they run on the socket.
    VivovEngine::MonoBehaviour* (*appManagerBehaviour)() = nullptr;
    // The camera rig's transform (its z is the depth of registered sounds) and its camera (its
    // orthographic size scales the sorting order from height). Empty or null: the callers raise
    // the null-reference error of a missing rig.
    VivovEngine::Transform* (*cameraRigTransform)() = nullptr;
    VivovEngine::Camera* (*cameraRigCamera)() = nullptr;
    // The application manager's low-end device test. Empty: not a low-end device.
    bool (*isLowEndDevice)() = nullptr;
    // Whether the camera manager's current room is the room table's first room. Empty: false.
    bool (*isCurrentRoomFirst)() = nullptr;
    // The application manager's callback timer: the handler runs every delay seconds until it is
    // cancelled (an equal handler cancels it).
    void (*scheduleCallback)(Managed::DelegateOf<void(Managed::ManagedObject*)>* handler, float delay) = nullptr;
    void (*cancelCallback)(Managed::DelegateOf<void(Managed::ManagedObject*)>* handler) = nullptr;
    // The camera manager's room-changed raise for the current room.
    void (*raiseRoomChanged)() = nullptr;
    // Subscription to the camera manager's room change, a room record's name, and whether a room
    // record is the room table's first room. Empty: no room changes reach the subscriber; no name;
    // not the first room.
    void (*linkRoomChanged)(RoomChangedHandler* handler, bool subscribe) = nullptr;
    Managed::String* (*roomName)(Managed::ManagedObject* room) = nullptr;
    bool (*isFirstRoom)(Managed::ManagedObject* room) = nullptr;
    // The inventory bag: the storage key of two location values, whether a location holds
    // anything, open state and current location, and its open, close, switch and set operations.
    // Empty: no key, nothing stored, closed, and the operations do nothing.
    Managed::String* (*storageKey)(int32_t kind, int32_t slot) = nullptr;
    bool (*bagHasLocation)(Managed::String* key) = nullptr;
    bool (*bagIsOpen)() = nullptr;
    Managed::String* (*bagLocation)() = nullptr;
    void (*bagSetOpen)(bool open) = nullptr;
    void (*bagSwitchLocation)(Managed::String* key) = nullptr;
    void (*bagSetLocation)(Managed::String* key) = nullptr;
    void (*bagOpen)() = nullptr;
    // The draggable half of DetachFromInteraction (physics on, colliders on, out of its socket,
    // drag cancelled, settle routine stopped), for an object that has a draggable.
    void (*detachDraggable)(InteractiveBehaviour* behaviour) = nullptr;
    // Height sorting of an object with a draggable: its sorting group from the bottom of its solid
    // collider. Returns false when the object has no draggable.
    bool (*sortDraggableByHeight)(VivovEngine::Component* component) = nullptr;
    // ObjectRegistry.Release: destroys, sends home or deactivates the released object.
    void (*releaseToRegistry)(InteractiveBehaviour* behaviour) = nullptr;
    // The object registry's instance (null: none), and entering an object in it or taking it out.
    Managed::ManagedObject* (*objectRegistry)() = nullptr;
    void (*registerObject)(RegisteredObject* object, bool enter) = nullptr;
    // The main collider of the first physics helper (BRPhysics) at or below the component's object;
    // null when there is none. Empty: none.
    VivovEngine::Collider2D* (*physicsMainColliderUnder)(VivovEngine::Component* root) = nullptr;
    // Whether the component's object carries a saved identity (SavedObject). Empty: never.
    bool (*carriesSavedObject)(VivovEngine::Component* component) = nullptr;
};

// The process-wide record; main thread only.
NeighbourServices& Neighbours();
} // namespace GameFramework
