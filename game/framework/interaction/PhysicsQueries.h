#pragma once
// The queries of a draggable's physics companion that the framework owns: its solid collider,
// the body's simulation switch, the support query that finds the holder under an object (two
// rays down from the bottom corners of the solid collider; both must hit), the refit of its box
// collider to the object's sprites, and the two zero-length target casts shaped after the object
// (every drop target it touches; the front-most other interactive object under a point). The
// companion component itself belongs to the interaction layer, which forwards its members here.
// Main thread only.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "scripting/engine/Vector.h"

namespace VivovEngine
{
class Collider2D;
class Component;
class Rigidbody2D;
} // namespace VivovEngine

namespace GameFramework
{
class Interactable;
class InteractableTarget;
class ObjectHolder;

struct PhysicsQueries
{
    // The default radius of the point casts of FindInteractableAt.
    static constexpr float kPointRadius = 0.02f;

    static bool IsSimulated(VivovEngine::Rigidbody2D* body);
    static void SetSimulated(VivovEngine::Rigidbody2D* body, bool on);
    // The cached live collider, else the first non-trigger collider of the object (cached).
    static VivovEngine::Collider2D* SolidCollider(VivovEngine::Component* physics, VivovEngine::Collider2D*& cache);
    // The support query; lastSupportY gets the y of the chosen hit (0 without support).
    static ObjectHolder* FindHolderBelow(VivovEngine::Component* physics, bool flag, Managed::List<VivovEngine::Component*>* ignore,
                                         float lift, float& lastSupportY);
    // Refits the main box collider to the object's sprites (nothing unless a flag is set).
    static void UpdateColliderFromSprites(VivovEngine::Component* physics, bool fitWidth, bool fitHeight);
    static Managed::List<InteractableTarget*>* FindTargets(VivovEngine::Component* physics, bool atPoint, VivovEngine::Vector2 point,
                                                           float radius);
    static Interactable* FindInteractableAt(VivovEngine::Component* physics, VivovEngine::Vector2 point);
};
} // namespace GameFramework
