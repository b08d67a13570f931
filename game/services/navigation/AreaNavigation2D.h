#pragma once
// AreaNavigation2D: questions about 2D colliders that the play-world scripts ask every frame.
// Containment: does every active collider of one object lie inside some collider of another (the
// drag code picks among receivers under the pointer one that wholly contains the dragged object).
// Area-bounded movement: the colliders of a layer mask mark an area; where may a point that must
// stay inside it go on its way to a wanted point, and what is its next small step (sliding along
// the border when the border is close)? Stateless; main thread only.

#include "Modules/Physics2D/scripting/Physics2DScript.h"

namespace GameServices
{
struct AreaNavigation2D
{
    static bool BoundsContainsBounds(VivovEngine::Bounds outer, VivovEngine::Bounds inner);
    // Never true for a collider and itself, or for colliders that merely touch or are apart.
    static bool IsColliderInside(VivovEngine::Collider2D* inner, VivovEngine::Collider2D* outer);
    static bool IsInsideAnyCollider(VivovEngine::Collider2D* inner, Managed::ArrayOf<VivovEngine::Collider2D*> outers);
    static bool AreAllCollidersInside(Managed::ArrayOf<VivovEngine::Collider2D*> inners, Managed::ArrayOf<VivovEngine::Collider2D*> outers);
    // Every collider of the inner object and its active children inside some collider of the outer
    // object's; false when either has none.
    static bool IsObjectInside(VivovEngine::GameObject* innerObject, VivovEngine::GameObject* outerObject);

    // Walks from the wanted point towards the current point across the area's borders (at most 21
    // casts) and returns the point to head for, with the last border crossed (none when none was).
    // The global "queries start in colliders" flag is cleared for the walk and restored after it.
    static VivovEngine::RaycastHit2D FindReachablePoint(int32_t areaMask, bool debugDrawing, VivovEngine::Vector2 wanted,
                                                        VivovEngine::Vector2 current);
    // The next position: towards the hit point by blend, or along the border when it is closer
    // than slideDistance; the current point when the step would leave the area.
    static VivovEngine::Vector2 StepTowardsHit(VivovEngine::RaycastHit2D hit, int32_t areaMask, bool debugDrawing, VivovEngine::Vector2 current,
                                               float blend, float slideLength, float slideDistance);
};

void RegisterAreaNavigationClasses(Managed::Image* image);
} // namespace GameServices
