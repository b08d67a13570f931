#pragma once
// What the framework core asks of the interaction and navigation layer (the application manager,
// the camera rig and camera manager, the room table, the callback timer, draggables and the
// object registry) before those classes exist. Each entry is filled by the class that provides
// it when it starts; an empty entry means the service is not there, and each user says what it
// does then.

#include <cstdint>

#include "platform/managed/ManagedObject.h"

namespace VivovEngine
{
class Camera;
class Component;
class MonoBehaviour;
class Transform;
} // namespace VivovEngine

namespace GameFramework
{
class InteractiveBehaviour;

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
    // Whether the camera manager's current room is the room table's first room. Empty: false.
    bool (*isCurrentRoomFirst)() = nullptr;
    // The application manager's callback timer: schedule(target, fn, delay) and cancel(target, fn).
    void (*scheduleCallback)(Managed::ManagedObject* target, void (*fn)(Managed::ManagedObject*), float delay) = nullptr;
    void (*cancelCallback)(Managed::ManagedObject* target, void (*fn)(Managed::ManagedObject*)) = nullptr;
    // The camera manager's room-changed raise for the current room.
    void (*raiseRoomChanged)() = nullptr;
    // The draggable half of DetachFromInteraction (physics on, colliders on, out of its socket,
    // drag cancelled, settle routine stopped), for an object that has a draggable.
    void (*detachDraggable)(InteractiveBehaviour* behaviour) = nullptr;
    // Height sorting of an object with a draggable: its sorting group from the bottom of its solid
    // collider. Returns false when the object has no draggable.
    bool (*sortDraggableByHeight)(VivovEngine::Component* component) = nullptr;
    // ObjectRegistry.Release: destroys, sends home or deactivates the released object.
    void (*releaseToRegistry)(InteractiveBehaviour* behaviour) = nullptr;
};

// The process-wide record; main thread only.
NeighbourServices& Neighbours();
} // namespace GameFramework
