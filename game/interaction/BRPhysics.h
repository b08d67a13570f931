#pragma once
// BRPhysics: the 2D physics helper beside every draggable or physically moving object. It wraps
// the object's body and its two kinds of colliders (the trigger that touches and casts use, the
// solid one that lands on floors and holders), sets the body's defaults, re-centres the solid
// collider under the sprites, and casts for the interactive objects under a point or an area.

#include <cstdint>
#include <vector>

#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/Vector.h"

namespace VivovEngine
{
class Collider2D;
class Rigidbody2D;
} // namespace VivovEngine

namespace GameFramework
{
class Interactable;
class InteractableTarget;
class Draggable;
class ObjectHolder;

enum class CastShape : uint8_t
{
    ColliderBounds = 0,
    PointAtPosition = 1,
    PointAtCoordinates = 2,
    BoxAtOffset = 3,
};

class BRPhysics : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    int32_t collisionMask = -1;
    uint8_t castShape = 0;
    VivovEngine::Vector2 boxSize{0, 0};
    VivovEngine::Vector2 boxOffset{0, 0};
    Managed::ManagedObject* boundsRoot = nullptr;
    VivovEngine::Rigidbody2D* body = nullptr;
    VivovEngine::Collider2D* triggerCollider = nullptr;
    VivovEngine::Collider2D* solidCollider = nullptr;
    Managed::ArrayOf<bool> ignoredLayers = nullptr;
    float lastSurfaceY = 0.0f;

    VivovEngine::Rigidbody2D* get_Body();
    VivovEngine::Rigidbody2D* GetBody() { return get_Body(); }
    VivovEngine::Collider2D* get_MainCollider();
    void set_MainCollider(VivovEngine::Collider2D* c) { triggerCollider = c; }
    VivovEngine::Collider2D* get_SolidCollider();
    void set_SolidCollider(VivovEngine::Collider2D* c) { solidCollider = c; }
    bool get_IsKinematic();
    void set_IsKinematic(bool kinematic);
    VivovEngine::Vector2 get_Velocity();
    void set_Velocity(VivovEngine::Vector2 v);
    void AddForce(VivovEngine::Vector2 force, int32_t mode);
    bool IsTouchingCollisionLayers();
    VivovEngine::Vector3 get_ProbePoint();
    bool get_Simulated();
    void SetSimulated(bool simulated);

    void Awake();
    void Start();
    void ResetBodySettings();
    void IgnoreHolderCollisions();
    void RebuildCollider();

    // Interactive objects under the cast of castShape at (x, y): never this object's own, the
    // front-most first (an object appears once per qualifying hit).
    std::vector<Interactable*> CastInteractables(float x, float y);
    Interactable* CastOne(float x, float y);
    Interactable* CastOneWithShape(CastShape shape, float x, float y);
    InteractableTarget* FindTarget(Draggable* dragged, bool atCoordinates, float x, float y, float radius);
    // The framework's support query from this object (flag: the first form's switch).
    ObjectHolder* FindHolderBelow(float& surfaceY, bool flag, float lift, Managed::List<VivovEngine::Component*>* ignore = nullptr);
    ObjectHolder* ResolveHolder(ObjectHolder* holder);

    // The pick layer mask of the camera manager, or every layer without one.
    static int32_t PickMask();
};
} // namespace GameFramework
