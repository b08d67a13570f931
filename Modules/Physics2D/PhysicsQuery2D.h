#pragma once
// The 2D queries over one physics scene: line and ray casts, the 3D ray intersection used to find
// what a touch points at, overlaps, distance and touching tests, with the shared query filter and
// hit record.

#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Collider2D;
class PhysicsScene2D;

struct ContactFilter2D
{
    bool useTriggers = false;
    bool useLayerMask = false;
    bool useDepth = false;
    bool useOutsideDepth = false;
    bool useNormalAngle = false;
    bool useOutsideNormalAngle = false;
    uint8_t padding[2] = {0, 0};
    int32_t layerMask = 0;
    float minDepth = 0.0f;
    float maxDepth = 0.0f;
    float minNormalAngle = 0.0f;
    float maxNormalAngle = 0.0f;

    // Infinite depths to the float range and ordered; angles into [0, 359.9999] and ordered.
    void Normalize();
    // A filter that accepts everything (triggers as the settings say).
    static ContactFilter2D NoFilter();
};
static_assert(sizeof(ContactFilter2D) == 28, "the script value type has the same layout");

struct RaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance = 0.0f;
    float fraction = 0.0f;
    int32_t collider = 0;
};
static_assert(sizeof(RaycastHit2D) == 36, "the script value type has the same layout");

struct ColliderDistance2D
{
    Vector2f pointA;
    Vector2f pointB;
    Vector2f normal;
    float distance = 0.0f;
    int32_t valid = 0;
};
static_assert(sizeof(ColliderDistance2D) == 32, "the script value type has the same layout");

namespace PhysicsQuery2D
{
// The list forms; the single forms take the first result.
void Linecast(PhysicsScene2D* scene, const Vector2f& start, const Vector2f& end, const ContactFilter2D& filter,
              const Collider2D* ignore, bool startInsideOverride, std::vector<RaycastHit2D>& results);
void Raycast(PhysicsScene2D* scene, const Vector2f& origin, const Vector2f& direction, float distance,
             const ContactFilter2D& filter, std::vector<RaycastHit2D>& results);
int RaycastNonAlloc(PhysicsScene2D* scene, const Vector2f& origin, const Vector2f& direction, float distance,
                    const ContactFilter2D& filter, RaycastHit2D* buffer, int capacity);
// Circle and box casts: the shape swept from origin along the direction; hits sorted by fraction,
// one per collider, with the normal from the collider towards the shape.
void CircleCast(PhysicsScene2D* scene, const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                const ContactFilter2D& filter, std::vector<RaycastHit2D>& results);
void BoxCast(PhysicsScene2D* scene, const Vector2f& origin, const Vector2f& size, float angleDegrees, const Vector2f& direction,
             float distance, const ContactFilter2D& filter, std::vector<RaycastHit2D>& results);
int GetRayIntersectionNonAlloc(PhysicsScene2D* scene, const Vector3f& origin, const Vector3f& direction, float distance,
                               int32_t layerMask, RaycastHit2D* buffer, int capacity);
void GetRayIntersection(PhysicsScene2D* scene, const Vector3f& origin, const Vector3f& direction, float distance,
                        int32_t layerMask, std::vector<RaycastHit2D>& results);

void OverlapPoint(PhysicsScene2D* scene, const Vector2f& point, const ContactFilter2D& filter, const Collider2D* ignore,
                  std::vector<Collider2D*>& results);
Collider2D* OverlapPointOne(PhysicsScene2D* scene, const Vector2f& point, const ContactFilter2D& filter);
void OverlapCircle(PhysicsScene2D* scene, const Vector2f& centre, float radius, const ContactFilter2D& filter,
                   std::vector<Collider2D*>& results);
void OverlapBox(PhysicsScene2D* scene, const Vector2f& centre, const Vector2f& size, float angleDegrees,
                const ContactFilter2D& filter, std::vector<Collider2D*>& results);
void OverlapCollider(Collider2D* collider, const ContactFilter2D& filter, std::vector<Collider2D*>& results);
ColliderDistance2D Distance(Collider2D* a, Collider2D* b);
bool IsTouching(Collider2D* collider, const ContactFilter2D& filter);
bool IsTouchingLayers(Collider2D* collider, int32_t layerMask);
} // namespace PhysicsQuery2D
