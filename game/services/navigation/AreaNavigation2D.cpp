// Collider containment and area-bounded 2D movement.

#include "game/services/navigation/AreaNavigation2D.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/managed/Registration.h"
#include "scripting/engine/Debug.h"

using VivovEngine::Bounds;
using VivovEngine::Collider2D;
using VivovEngine::Color;
using VivovEngine::Physics2D;
using VivovEngine::RaycastHit2D;
using VivovEngine::Vector2;
using VivovEngine::Vector3;

namespace GameServices
{
namespace
{
constexpr float kInsideNudge = 0.005f;
constexpr float kBorderStep = 0.01f;
constexpr float kShortestWalk = 0.15f;
constexpr int kMostCasts = 21;
constexpr float kDebugRedStep = 0.2f;

bool ActiveAndEnabled(Collider2D* c)
{
    return VivovEngine::Object::op_Implicit(c) && c->isActiveAndEnabled();
}

bool AreaCovers(Vector2 point, int32_t mask)
{
    return VivovEngine::Object::op_Implicit(Physics2D::OverlapPoint(point, mask));
}

Vector3 To3(Vector2 v)
{
    return Vector3(v.x, v.y, 0.0f);
}
} // namespace

bool AreaNavigation2D::BoundsContainsBounds(Bounds outer, Bounds inner)
{
    return outer.Contains(inner.min()) && outer.Contains(inner.max());
}

bool AreaNavigation2D::IsColliderInside(Collider2D* inner, Collider2D* outer)
{
    if (VivovEngine::Object::op_Equality(inner, outer))
        return false;
    const Bounds innerBounds = inner->bounds();
    Bounds outerBounds = outer->bounds();
    // Objects at different depths may still contain each other.
    outerBounds.set_center(Vector3(outerBounds.center().x, outerBounds.center().y, innerBounds.center().z));
    if (!BoundsContainsBounds(outerBounds, innerBounds))
        return false;
    VivovEngine::ColliderDistance2D d = Physics2D::Distance(inner, outer);
    if (d.distance() >= 0.0f)
        return false;
    const Vector2 p1 = d.pointB() - d.normal() * kInsideNudge;
    const Vector2 p2 = d.pointA() + d.normal() * kInsideNudge;
    return inner->OverlapPoint(p1) != outer->OverlapPoint(p2);
}

bool AreaNavigation2D::IsInsideAnyCollider(Collider2D* inner, Managed::ArrayOf<Collider2D*> outers)
{
    for (int32_t i = 0; outers != nullptr && i < outers->GetLength(); ++i)
    {
        Collider2D* o = outers->GetUnchecked(i);
        if (ActiveAndEnabled(o) && IsColliderInside(inner, o))
            return true;
    }
    return false;
}

bool AreaNavigation2D::AreAllCollidersInside(Managed::ArrayOf<Collider2D*> inners, Managed::ArrayOf<Collider2D*> outers)
{
    for (int32_t i = 0; inners != nullptr && i < inners->GetLength(); ++i)
    {
        Collider2D* c = inners->GetUnchecked(i);
        if (ActiveAndEnabled(c) && !IsInsideAnyCollider(c, outers))
            return false;
    }
    return true;
}

bool AreaNavigation2D::IsObjectInside(VivovEngine::GameObject* innerObject, VivovEngine::GameObject* outerObject)
{
    Managed::ArrayOf<Collider2D*> inners = Managed::CheckNotNull(innerObject)->GetComponentsInChildren<Collider2D>();
    if (inners == nullptr || inners->GetLength() == 0)
        return false;
    Managed::ArrayOf<Collider2D*> outers = Managed::CheckNotNull(outerObject)->GetComponentsInChildren<Collider2D>();
    if (outers == nullptr || outers->GetLength() == 0)
        return false;
    return AreAllCollidersInside(inners, outers);
}

RaycastHit2D AreaNavigation2D::FindReachablePoint(int32_t areaMask, bool debugDrawing, Vector2 wanted, Vector2 current)
{
    std::vector<Vector2> points;
    const Vector2 direction = (current - wanted).normalized();
    RaycastHit2D result{};
    const bool startInColliders = Physics2D::queriesStartInColliders();
    Physics2D::set_queriesStartInColliders(false);
    Vector2 p = wanted;
    for (int i = 0; i < kMostCasts; ++i)
    {
        if (Vector2::Distance(p, current) <= kBorderStep)
            break;
        RaycastHit2D hit = Physics2D::Linecast(p, current, areaMask, -INFINITY, INFINITY);
        // Short segments are never walked.
        if (Vector2::Distance(wanted, current) < kShortestWalk)
            break;
        if (!RaycastHit2D::op_Implicit(hit))
            break;
        points.push_back(hit.point());
        if (debugDrawing)
            VivovEngine::Debug::DrawLine(To3(p), To3(hit.point()), Color(kDebugRedStep * static_cast<float>(i), 0.0f, 0.0f, 1.0f));
        result = hit;
        p = hit.point() + direction * kBorderStep;
    }
    for (int j = static_cast<int>(points.size()) - 1; j >= 0; --j)
    {
        const Vector2 q = points[static_cast<size_t>(j)];
        if (!AreaCovers(q - direction * kBorderStep, areaMask))
        {
            if (debugDrawing)
                VivovEngine::Debug::DrawLine(To3(q), To3(p), Color(0.0f, 1.0f, 1.0f, 0.3f));
            result.set_point(q);
            break;
        }
        if (j == 0)
        {
            result.set_point(wanted);
            break;
        }
    }
    Physics2D::set_queriesStartInColliders(startInColliders);
    if (result.point() == Vector2(0.0f, 0.0f))
        result.set_point(p);
    return result;
}

Vector2 AreaNavigation2D::StepTowardsHit(RaycastHit2D hit, int32_t areaMask, bool debugDrawing, Vector2 current, float blend,
                                         float slideLength, float slideDistance)
{
    const Vector3 n = To3(hit.normal());
    const Vector3 d = To3((hit.point() - current).normalized());
    const float side = Vector3::Cross(n, d).z;
    Vector2 q;
    if (Vector2::Distance(current, hit.point()) < slideDistance && hit.point() != Vector2(0.0f, 0.0f))
    {
        // The normal turned a quarter about z gives the border's tangent.
        const Vector2 k = Vector2(-n.y, n.x) * side;
        const Vector2 target = current + k * slideLength;
        q = Vector2::Lerp(current, target, blend);
        if (debugDrawing)
        {
            VivovEngine::Debug::DrawLineFromDirection(To3(hit.point()), n, Color(1.0f, 0.92156863f, 0.015686275f, 1.0f));
            VivovEngine::Debug::DrawLineFromDirection(To3(current), To3(k * 2.0f), Color(0.0f, 1.0f, 0.0f, 1.0f));
        }
    }
    else
    {
        q = Vector2::Lerp(current, hit.point(), blend);
    }
    return AreaCovers(q, areaMask) ? q : current;
}

namespace
{
class AreaNavigationClass : public Managed::ManagedObject
{
};
} // namespace

void RegisterAreaNavigationClasses(Managed::Image* image)
{
    using namespace Managed;
    using A = AreaNavigation2D;
    DefineClass<AreaNavigationClass>(image, "", "AreaNavigation2D")
        .StaticMethod("BoundsContainsBounds", &A::BoundsContainsBounds)
        .StaticMethod("IsColliderInside", &A::IsColliderInside)
        .StaticMethod("IsInsideAnyCollider", &A::IsInsideAnyCollider)
        .StaticMethod("AreAllCollidersInside", &A::AreAllCollidersInside)
        .StaticMethod("IsObjectInside", &A::IsObjectInside)
        .StaticMethod("FindReachablePoint", &A::FindReachablePoint)
        .StaticMethod("StepTowardsHit", &A::StepTowardsHit);
}
} // namespace GameServices
