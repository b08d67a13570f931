#pragma once
// The script form of a collision report: the Collision2D class and the ContactPoint2D value type of
// the 2D physics module's script assembly, and the factory through which the 2D physics manager
// turns a contact record into the object a script's collision handler receives.

#include <cstdint>

#include "platform/managed/ManagedObject.h"
#include "scripting/engine/Vector.h"

namespace VivovEngine
{
class Collider2D;
class Rigidbody2D;
class Transform;
class GameObject;

struct ContactPoint2D
{
    Vector2 m_Point;
    Vector2 m_Normal;
    Vector2 m_RelativeVelocity;
    float m_Separation;
    float m_NormalImpulse;
    float m_TangentImpulse;
    int32_t m_Collider;
    int32_t m_OtherCollider;
    int32_t m_Rigidbody;
    int32_t m_OtherRigidbody;
    int32_t m_Enabled;

    Vector2 point() { return m_Point; }
    Vector2 normal() { return m_Normal; }
};
static_assert(sizeof(ContactPoint2D) == 56, "the native contact point has the same layout");

class Collision2D : public Managed::ManagedObject
{
public:
    int32_t m_Collider = 0;
    int32_t m_OtherCollider = 0;
    int32_t m_Rigidbody = 0;
    int32_t m_OtherRigidbody = 0;
    Vector2 m_RelativeVelocity{0.0f, 0.0f};
    int32_t m_Enabled = 0;
    int32_t m_ContactCount = 0;
    Managed::ManagedObject* m_ReusedContacts = nullptr;
    Managed::ManagedObject* m_LegacyContacts = nullptr;

    // The records hold instance IDs; these resolve them (null when gone or of another kind).
    Collider2D* collider();
    Collider2D* otherCollider();
    Rigidbody2D* rigidbody();
    Vector2 relativeVelocity() { return m_RelativeVelocity; }
    // Those of the rigid body, else of the collider; a null-reference error when neither resolves.
    Transform* transform();
    GameObject* gameObject();
    // The contact points: made on first use from the reused array, then the same array each time.
    Managed::ArrayOf<ContactPoint2D> contacts();
};

// Registers the two classes in "VivovEngine.Physics2DModule.dll" and installs the collision-report
// factory of the 2D physics manager. Call after the engine API's classes are registered.
void RegisterPhysics2DScriptClasses();
} // namespace VivovEngine
