#pragma once
// What touch routing and dragging ask of neighbours that the player may not carry yet: the UI
// event system's over-UI test, the room-stay report of the analytics layer, the settings store's
// memory of the room left and the inventory bag. Each entry is filled by the layer that provides it; an empty entry says what its
// user does then (in the comments below).

#include <cstdint>

#include "platform/managed/ManagedObject.h"
#include "scripting/engine/Vector.h"

namespace GameFramework
{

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
    // The remembered room and camera position, false when none; empty: none.
    bool (*savedCameraRoom)(Managed::String*& room, float& relativeCameraX) = nullptr;
    // The analytics event of leaving the first room through a room button; empty: no report.
    void (*reportFirstRoomLeft)() = nullptr;
    // The renderer-overlap test of two objects' renderers; empty: they overlap.
    bool (*renderersOverlap)(Managed::ManagedObject* a, Managed::ManagedObject* b) = nullptr;
    // Whether the inventory bag holds the game object; empty: never.
    bool (*bagContains)(Managed::ManagedObject* gameObject) = nullptr;
    bool (*bagIsOpen)() = nullptr;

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
