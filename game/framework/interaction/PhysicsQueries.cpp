#include "game/framework/interaction/PhysicsQueries.h"

#include <cmath>
#include <limits>
#include <vector>

#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/interaction/DraggableBridge.h"
#include "game/framework/interaction/Interactable.h"
#include "game/framework/interaction/InteractableTarget.h"
#include "game/framework/interaction/ObjectHolder.h"
#include "platform/managed/Exceptions.h"
#include "scripting/engine/Sprite.h"

using VivovEngine::Collider2D;
using VivovEngine::Object;
using VivovEngine::Vector2;
using VivovEngine::Vector3;

namespace GameFramework
{
namespace
{
constexpr int32_t kIgnoreRaycastLayer = 2;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

bool QueryLive(const Object* o) { return Object::op_Implicit(o); }

// Objects moved to the ignore-ray-cast layer for one query; their layers come back on every
// path, each object once (an object listed twice must not get the temporary layer back).
class IgnoredLayers
{
public:
    explicit IgnoredLayers(Managed::List<VivovEngine::Component*>* ignore)
    {
        for (int32_t i = 0; ignore != nullptr && i < ignore->GetCount(); ++i)
        {
            VivovEngine::Component* c = ignore->Get(i);
            if (!QueryLive(c))
                continue;
            VivovEngine::GameObject* g = c->gameObject();
            bool seen = false;
            for (const auto& entry : m_Saved)
                seen = seen || entry.first == g;
            if (seen)
                continue;
            m_Saved.emplace_back(g, g->layer());
            g->set_layer(kIgnoreRaycastLayer);
        }
    }
    ~IgnoredLayers()
    {
        for (const auto& [g, layer] : m_Saved)
            if (QueryLive(g))
                g->set_layer(layer);
    }
    IgnoredLayers(const IgnoredLayers&) = delete;
    IgnoredLayers& operator=(const IgnoredLayers&) = delete;

private:
    std::vector<std::pair<VivovEngine::GameObject*, int32_t>> m_Saved;
};

// Holders whose fit check runs inside the current outermost support query: a holder the object
// does not fit is looked at once per query, so the repeated search below it always ends.
std::vector<ObjectHolder*> g_CheckedHolders;
int32_t g_QueryDepth = 0;

Managed::ArrayOf<Collider2D*> OwnColliders(VivovEngine::Component* physics)
{
    return physics->GetComponentsInChildren<Collider2D>(false);
}

bool IsOwn(Managed::ArrayOf<Collider2D*> own, Collider2D* c)
{
    for (int32_t i = 0; own != nullptr && i < own->GetLength(); ++i)
        if (own->GetUnchecked(i) == c)
            return true;
    return false;
}

// The hits of the object's shape; nullptr when the shape kind casts nothing.
Managed::ArrayOf<VivovEngine::RaycastHit2D> CastShape(VivovEngine::Component* physics, bool atPoint, Vector2 point, float radius,
                                                        bool failWithoutMain)
{
    DraggableBridge& bridge = Draggables();
    const TargetShape shape = bridge.GetTargetShape(physics);
    const int32_t layers = bridge.TargetLayers();
    const Vector2 none{0.0f, 0.0f};
    const Vector3 p = physics->transform()->position();
    if (atPoint)
        return VivovEngine::Physics2D::CircleCastAll(point, radius, none, kInfinity, layers);
    switch (static_cast<TargetShapeKind>(shape.kind))
    {
    case TargetShapeKind::ColliderBounds:
    {
        Collider2D* main = bridge.MainCollider(physics);
        if (main == nullptr)
        {
            if (failWithoutMain)
                Managed::RaiseNullReference();
            return nullptr;
        }
        const VivovEngine::Bounds b = main->bounds();
        return VivovEngine::Physics2D::BoxCastAll(Vector2{b.center().x, b.center().y}, Vector2{b.size().x, b.size().y}, 0.0f, none,
                                                  kInfinity, layers);
    }
    case TargetShapeKind::CirclePosition:
        return VivovEngine::Physics2D::CircleCastAll(Vector2{p.x, p.y}, radius, none, kInfinity, layers);
    case TargetShapeKind::CirclePoint:
        return VivovEngine::Physics2D::CircleCastAll(point, radius, none, kInfinity, layers);
    case TargetShapeKind::Box:
        return VivovEngine::Physics2D::BoxCastAll(Vector2{p.x + shape.boxOffset.x, p.y + shape.boxOffset.y}, shape.boxSize, 0.0f, none,
                                                  kInfinity, layers);
    }
    return nullptr;
}
} // namespace

bool PhysicsQueries::IsSimulated(VivovEngine::Rigidbody2D* body) { return Managed::CheckNotNull(body)->simulated(); }

void PhysicsQueries::SetSimulated(VivovEngine::Rigidbody2D* body, bool on) { Managed::CheckNotNull(body)->set_simulated(on); }

Collider2D* PhysicsQueries::SolidCollider(VivovEngine::Component* physics, Collider2D*& cache)
{
    if (QueryLive(cache))
        return cache;
    auto all = physics->GetComponents<Collider2D>();
    for (int32_t i = 0; all != nullptr && i < all->GetLength(); ++i)
    {
        if (!all->GetUnchecked(i)->isTrigger())
        {
            cache = all->GetUnchecked(i);
            break;
        }
    }
    return QueryLive(cache) ? cache : nullptr;
}

ObjectHolder* PhysicsQueries::FindHolderBelow(VivovEngine::Component* physics, bool, Managed::List<VivovEngine::Component*>* ignore,
                                              float lift, float& lastSupportY)
{
    DraggableBridge& bridge = Draggables();
    ObjectHolder* holder = nullptr;
    {
        IgnoredLayers ignored(ignore);
        bridge.RefreshHolderExclusions(physics);
        Collider2D* solid = bridge.SolidCollider(physics);
        if (solid == nullptr)
            Managed::RaiseNullReference();
        const VivovEngine::Bounds b = solid->bounds();
        const Vector2 left{b.min().x, b.min().y + lift};
        const Vector2 right{b.max().x, b.min().y + lift};
        const Vector2 down{0.0f, -1.0f};
        const int32_t layers = bridge.GroundLayers(physics);
        const VivovEngine::RaycastHit2D leftHit = VivovEngine::Physics2D::Raycast(left, down, kInfinity, layers, -kInfinity, kInfinity);
        const VivovEngine::RaycastHit2D rightHit = VivovEngine::Physics2D::Raycast(right, down, kInfinity, layers, -kInfinity, kInfinity);
        Vector2 origin{0.0f, 0.0f};
        Vector2 point{0.0f, 0.0f};
        Collider2D* hitCollider = nullptr;
        if (VivovEngine::RaycastHit2D::op_Implicit(leftHit) && VivovEngine::RaycastHit2D::op_Implicit(rightHit))
        {
            const Vector2 lp = leftHit.m_Point;
            const Vector2 rp = rightHit.m_Point;
            const float leftDistance = std::hypot(left.x - lp.x, left.y - lp.y);
            const float rightDistance = std::hypot(right.x - rp.x, right.y - rp.y);
            const bool useLeft = leftDistance < rightDistance;
            VivovEngine::RaycastHit2D chosen = useLeft ? leftHit : rightHit;
            origin = useLeft ? left : right;
            point = chosen.m_Point;
            hitCollider = chosen.collider();
        }
        lastSupportY = point.y;
        if (hitCollider != nullptr)
        {
            holder = hitCollider->GetComponent<ObjectHolder>();
            if (QueryLive(holder))
            {
                bool checkedBefore = false;
                for (ObjectHolder* h : g_CheckedHolders)
                    checkedBefore = checkedBefore || h == holder;
                if (!checkedBefore)
                {
                    g_CheckedHolders.push_back(holder);
                    ++g_QueryDepth;
                    try
                    {
                        bridge.CheckHolderFit(physics, holder);
                    }
                    catch (...)
                    {
                        if (--g_QueryDepth == 0)
                            g_CheckedHolders.clear();
                        throw;
                    }
                    if (--g_QueryDepth == 0)
                        g_CheckedHolders.clear();
                }
                holder->QueryOrigin = origin;
                holder->QueryHit = point;
                holder->QueryCollider = hitCollider;
            }
            else
                holder = nullptr;
        }
    }
    return holder;
}

void PhysicsQueries::UpdateColliderFromSprites(VivovEngine::Component* physics, bool fitWidth, bool fitHeight)
{
    if (!fitWidth && !fitHeight)
        return;
    DraggableBridge& bridge = Draggables();
    VivovEngine::Transform* t = physics->transform();
    const float angle = t->eulerAngles().z;
    t->set_eulerAngles(Vector3{0.0f, 0.0f, 0.0f});
    BoundsRect r;
    try
    {
        r = HierarchyUtils::GetSpriteBounds(physics->gameObject(), bridge.BoundsRenderer(physics));
    }
    catch (...)
    {
        t->set_eulerAngles(Vector3{0.0f, 0.0f, angle});
        throw;
    }
    auto* box = static_cast<VivovEngine::BoxCollider2D*>(
        Managed::IsInstanceOf(bridge.MainCollider(physics), Managed::ManagedClassOf<VivovEngine::BoxCollider2D>::Get()));
    if (box == nullptr)
    {
        t->set_eulerAngles(Vector3{0.0f, 0.0f, angle});
        return;
    }
    const Vector3 p = t->position();
    const Vector2 offset{r.Center().x - p.x, r.Center().y - p.y};
    const Vector2 size = box->size();
    const Vector2 currentOffset = box->offset();
    t->set_eulerAngles(Vector3{0.0f, 0.0f, angle});
    const Vector2 newSize{fitWidth ? r.Size.x : size.x, fitHeight ? r.Size.y : size.y};
    if (!std::isfinite(newSize.x) || !std::isfinite(newSize.y))
        return;
    box->set_size(newSize);
    box->set_offset(Vector2{fitWidth ? offset.x : currentOffset.x, fitHeight ? offset.y : currentOffset.y});
}

Managed::List<InteractableTarget*>* PhysicsQueries::FindTargets(VivovEngine::Component* physics, bool atPoint, Vector2 point, float radius)
{
    auto* result = Managed::List<InteractableTarget*>::New();
    Managed::ArrayOf<Collider2D*> own = OwnColliders(physics);
    auto hits = CastShape(physics, atPoint, point, radius, false);
    for (int32_t i = 0; hits != nullptr && i < hits->GetLength(); ++i)
    {
        VivovEngine::RaycastHit2D hit = hits->GetUnchecked(i);
        if (IsOwn(own, hit.collider()))
            continue;
        if (InteractableTarget* target = hit.transform()->GetComponent<InteractableTarget>(); QueryLive(target))
            result->Add(target);
    }
    return result;
}

Interactable* PhysicsQueries::FindInteractableAt(VivovEngine::Component* physics, Vector2 point)
{
    auto hits = CastShape(physics, false, point, kPointRadius, true);
    Managed::ArrayOf<Collider2D*> own = OwnColliders(physics);
    VivovEngine::GameObject* self = physics->gameObject();
    Interactable* best = nullptr;
    for (int32_t i = 0; hits != nullptr && i < hits->GetLength(); ++i)
    {
        VivovEngine::RaycastHit2D hit = hits->GetUnchecked(i);
        Collider2D* c = hit.collider();
        Interactable* candidate = hit.transform()->GetComponent<Interactable>();
        // Only trigger colliders mark interactive objects.
        if (!c->isTrigger())
            continue;
        if (!QueryLive(candidate))
        {
            if (VivovEngine::Rigidbody2D* body = hit.rigidbody(); QueryLive(body))
                candidate = body->gameObject()->GetComponent<Interactable>();
        }
        if (!QueryLive(candidate) || candidate->gameObject() == self || IsOwn(own, c))
            continue;
        // The front-most wins; among equals the first found.
        if (best == nullptr || HierarchyUtils::IsDrawnAbove(candidate->SortingGroup(), best->SortingGroup()))
            best = candidate;
    }
    return best;
}
} // namespace GameFramework
