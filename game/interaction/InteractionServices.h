#pragma once
// What touch routing and dragging ask of neighbours that the player may not carry yet: the UI
// event system's over-UI test, the room-stay report of the analytics layer, the settings store's
// memory of the room left, and the socket, drop-zone and holder protocol of the framework's
// receivers. Each entry is filled by the layer that provides it; an empty entry says what its
// user does then (in the comments below).

#include <cstdint>

#include "platform/managed/ManagedObject.h"
#include "scripting/engine/Vector.h"

namespace GameFramework
{
class Draggable;
class SocketSlot;

struct InteractionServices
{
    // Screen position to world point; empty: the main camera's conversion.
    VivovEngine::Vector2 (*screenToWorld)(VivovEngine::Vector2 screen) = nullptr;
    // Whether the pointer is over a UI object; empty: never.
    bool (*isPointerOverUI)(int32_t pointerId) = nullptr;
    // Room stay report (room name, seconds in the room left); empty: no report.
    void (*reportRoom)(Managed::String* room, float secondsInPrevious) = nullptr;
    // The settings store's last room and camera position; empty: not remembered.
    void (*rememberLeftRoom)(Managed::String* room, float relativeCameraX) = nullptr;
    // The renderer-overlap test of two objects' renderers; empty: they overlap.
    bool (*renderersOverlap)(Managed::ManagedObject* a, Managed::ManagedObject* b) = nullptr;
    // Whether the inventory bag holds the game object; empty: never.
    bool (*bagContains)(Managed::ManagedObject* gameObject) = nullptr;
    bool (*bagIsOpen)() = nullptr;

    // ---- receivers (sockets, drop zones, holders). Empty entries: the object finds no receiver.
    // The socket or drop zone under the drag (radius search around x, y), or null.
    Managed::ManagedObject* (*findTarget)(Draggable* dragged, float x, float y, float radius) = nullptr;
    // A receiver's kind and key: 1 socket, 2 drop zone, 0 other; the key names its slot tag.
    int32_t (*targetKind)(Managed::ManagedObject* target) = nullptr;
    Managed::String* (*targetKey)(Managed::ManagedObject* target) = nullptr;
    // The InteractableTarget hover hooks: 0 enter, 1 stay, 2 exit, 3 dropped, 4 pointer moved.
    void (*targetHook)(Managed::ManagedObject* target, int32_t hook, Draggable* dragged, VivovEngine::Vector2 point) = nullptr;
    // Socket protocol.
    bool (*socketHolds)(Managed::ManagedObject* socket, Draggable* item) = nullptr;
    bool (*socketIsCompatible)(Managed::ManagedObject* socket, Draggable* item) = nullptr;
    void (*socketPurgeDestroyed)(Managed::ManagedObject* socket) = nullptr;
    void (*socketRemoveItem)(Managed::ManagedObject* socket, Draggable* item) = nullptr;
    bool (*socketReceiveAt)(Managed::ManagedObject* socket, Draggable* item, SocketSlot* slot) = nullptr;
    // Holders: the holder below the object (the framework's downward search), its collider, its
    // body type for held objects (true: kinematic), and the re-sorting of its children.
    Managed::ManagedObject* (*findHolderBelow)(Draggable* item, bool includeTriggers, float lift, float* surfaceY) = nullptr;
    Managed::ManagedObject* (*holderCollider)(Managed::ManagedObject* holder) = nullptr;
    bool (*holderKeepsKinematic)(Managed::ManagedObject* holder) = nullptr;
    void (*holderSortChildren)(Managed::ManagedObject* holder) = nullptr;
};

// The process-wide record; main thread only.
InteractionServices& Interaction();

class Interactable;
// Sorting through the interactables' sorting groups. Sorting groups come with the renderers; a
// player without them sorts nothing (said once in the log): orders read 0, nothing is in front.
int32_t SortingOrderOf(Interactable* c);
void SetSortingOf(Interactable* c, int32_t order, int32_t layer);
void SetSortingOrderOf(Interactable* c, int32_t order);
bool IsInFrontOf(Interactable* a, Interactable* b);
} // namespace GameFramework
