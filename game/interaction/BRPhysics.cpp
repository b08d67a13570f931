// vivov: own unit
#include "game/interaction/BRPhysics.h"

#include <cmath>
#include <limits>

#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/interaction/Interactable.h"
#include "game/framework/interaction/InteractableTarget.h"
#include "game/framework/interaction/ObjectHolder.h"
#include "game/framework/interaction/PhysicsQueries.h"
#include "game/framework/interaction/Socket.h"
#include "game/interaction/AppManager.h"
#include "game/interaction/BRCameraManager.h"
#include "game/interaction/Draggable.h"
#include "game/interaction/InteractionServices.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/Transform.h"

using VivovEngine::Vector2;
using VivovEngine::Vector3;

namespace GameFramework
{
namespace
{
bool Live(const VivovEngine::Object* o) { return VivovEngine::Object::op_Implicit(o); }
constexpr float kInf = std::numeric_limits<float>::infinity();

VivovEngine::Collider2D* FirstCollider(VivovEngine::GameObject* go, bool trigger)
{
    Managed::ArrayOf<VivovEngine::Collider2D*> all = go->GetComponents<VivovEngine::Collider2D>();
    for (int32_t i = 0; all != nullptr && i < all->GetLength(); ++i)
    {
        VivovEngine::Collider2D* c = all->GetUnchecked(i);
        if (Live(c) && c->isTrigger() == trigger)
            return c;
    }
    return nullptr;
}
} // namespace

int32_t BRPhysics::PickMask()
{
    BRCameraManager* cm = BRCameraManager::Instance();
    return cm != nullptr ? cm->pickLayerMask : -1;
}

VivovEngine::Rigidbody2D* BRPhysics::get_Body()
{
    if (!Live(body))
        body = GetComponent<VivovEngine::Rigidbody2D>();
    return body;
}

VivovEngine::Collider2D* BRPhysics::get_MainCollider()
{
    if (!Live(triggerCollider))
        triggerCollider = FirstCollider(gameObject(), true);
    return triggerCollider;
}

VivovEngine::Collider2D* BRPhysics::get_SolidCollider() { return PhysicsQueries::SolidCollider(this, solidCollider); }

bool BRPhysics::get_IsKinematic() { return get_Body()->bodyType() == 1; }

void BRPhysics::set_IsKinematic(bool kinematic)
{
    VivovEngine::Rigidbody2D* b = get_Body();
    b->set_velocity(Vector2{0, 0});
    b->set_bodyType(kinematic ? 1 : 0);
}

Vector2 BRPhysics::get_Velocity() { return get_Body()->velocity(); }
void BRPhysics::set_Velocity(Vector2 v) { get_Body()->set_velocity(v); }
void BRPhysics::AddForce(Vector2 force, int32_t mode) { get_Body()->AddForce(force, mode); }
bool BRPhysics::IsTouchingCollisionLayers() { return get_SolidCollider()->IsTouchingLayers(collisionMask); }
bool BRPhysics::get_Simulated() { return PhysicsQueries::IsSimulated(get_Body()); }
void BRPhysics::SetSimulated(bool simulated) { PhysicsQueries::SetSimulated(get_Body(), simulated); }

Vector3 BRPhysics::get_ProbePoint()
{
    if (!Live(solidCollider))
        Managed::RaiseNullReference();
    const Vector3 p = solidCollider->transform()->position();
    const Vector2 o = solidCollider->offset();
    return Vector3{p.x + o.x, p.y + o.y + 0.05f, p.z};
}

void BRPhysics::Awake()
{
    if (ignoredLayers == nullptr)
        ignoredLayers = Managed::ArrayOf<bool>::New(32);
    for (int32_t i = 0; i < 32; ++i)
    {
        const uint32_t bit = 1u << i;
        ignoredLayers->GetUnchecked(i) = (static_cast<uint32_t>(collisionMask) & bit) != bit;
    }
    VivovEngine::Rigidbody2D* b = get_Body();
    if (Live(b))
    {
        b->set_freezeRotation(true);
        b->set_collisionDetectionMode(1);
        ResetBodySettings();
    }
}

void BRPhysics::ResetBodySettings()
{
    VivovEngine::Rigidbody2D* b = get_Body();
    b->set_drag(0.1f);
    b->set_gravityScale(3.5f);
}

void BRPhysics::Start()
{
    VivovEngine::Rigidbody2D* b = get_Body();
    if (!Live(b))
        return;
    if (!b->simulated())
        b->set_simulated(true);
    if (b->bodyType() == 0)
        IgnoreHolderCollisions();
}

void BRPhysics::IgnoreHolderCollisions()
{
    Managed::List<ObjectHolder*>* holders = ObjectHolder::Holders();
    const int32_t n = holders->GetCount();
    VivovEngine::Collider2D* solid = get_SolidCollider();
    for (int32_t i = 0; i < n; ++i)
    {
        ObjectHolder* h = holders->Get(i);
        if (!Live(solid) || !solid->enabled() || ignoredLayers == nullptr)
            continue;
        const int32_t layer = h->gameObject()->layer();
        if (layer >= 0 && layer < 32 && ignoredLayers->GetUnchecked(layer))
            VivovEngine::Physics2D::IgnoreCollision(solid, h->Collider(), true);
    }
}

void BRPhysics::RebuildCollider()
{
    if (LoadInProgress())
        return;
    VivovEngine::Transform* t = transform();
    const float savedZ = t->eulerAngles().z;
    const Vector3 savedScale = t->localScale();
    t->set_localScale(Vector3{1, 1, 1});
    t->set_eulerAngles(Vector3{0, 0, 0});
    const BoundsRect b = HierarchyUtils::GetSpriteBounds(static_cast<VivovEngine::Component*>(this), nullptr);
    const float cx = b.CenterPoint.x, cy = b.CenterPoint.y;
    if (std::isfinite(cx) && std::isfinite(cy) && cx != 0.0f)
    {
        VivovEngine::Collider2D* solid = get_SolidCollider();
        const Vector3 p = t->position();
        const float halfHeight = solid->bounds().size().y * 0.5f;
        solid->set_offset(Vector2{cx - p.x, (cy - b.Size.y / 2.0f) - p.y + halfHeight});
    }
    t->set_eulerAngles(Vector3{0, 0, savedZ});
    t->set_localScale(savedScale);
}

std::vector<Interactable*> BRPhysics::CastInteractables(float x, float y)
{
    std::vector<Interactable*> result;
    Managed::ArrayOf<VivovEngine::RaycastHit2D> hits = nullptr;
    const int32_t mask = PickMask();
    switch (static_cast<CastShape>(castShape))
    {
    case CastShape::ColliderBounds:
    {
        VivovEngine::Collider2D* trigger = get_MainCollider();
        if (!Live(trigger))
            Managed::RaiseNullReference();
        const VivovEngine::Bounds bounds = trigger->bounds();
        hits = VivovEngine::Physics2D::BoxCastAll(Vector2{bounds.center().x, bounds.center().y}, Vector2{bounds.size().x, bounds.size().y}, 0.0f,
                                                  Vector2{0, 0}, kInf, mask);
        break;
    }
    case CastShape::PointAtPosition:
    {
        const Vector3 p = transform()->position();
        hits = VivovEngine::Physics2D::CircleCastAll(Vector2{p.x, p.y}, 0.02f, Vector2{0, 0}, kInf, mask);
        break;
    }
    case CastShape::PointAtCoordinates:
        hits = VivovEngine::Physics2D::CircleCastAll(Vector2{x, y}, 0.02f, Vector2{0, 0}, kInf, mask);
        break;
    case CastShape::BoxAtOffset:
    {
        const Vector3 p = transform()->position();
        hits = VivovEngine::Physics2D::BoxCastAll(Vector2{p.x + boxOffset.x, p.y + boxOffset.y}, boxSize, 0.0f, Vector2{0, 0}, kInf, mask);
        break;
    }
    default:
        return result;
    }
    std::vector<VivovEngine::Collider2D*> own;
    if (Managed::ArrayOf<VivovEngine::Collider2D*> mine = gameObject()->GetComponentsInChildren<VivovEngine::Collider2D>(); mine != nullptr)
    {
        for (int32_t i = 0; i < mine->GetLength(); ++i)
            own.push_back(mine->GetUnchecked(i));
    }
    for (int32_t i = 0; hits != nullptr && i < hits->GetLength(); ++i)
    {
        VivovEngine::RaycastHit2D& hit = hits->GetUnchecked(i);
        VivovEngine::Collider2D* c = hit.collider();
        if (!Live(c) || !c->isTrigger())
            continue;
        Interactable* candidate = c->GetComponent<Interactable>();
        if (!Live(candidate))
        {
            candidate = nullptr;
            if (VivovEngine::Rigidbody2D* rb = c->attachedRigidbody(); Live(rb))
                candidate = rb->GetComponent<Interactable>();
        }
        if (!Live(candidate) || AsPointerTarget(candidate) == nullptr || candidate->gameObject() == gameObject())
            continue;
        if (std::find(own.begin(), own.end(), c) != own.end())
            continue;
        result.push_back(candidate);
    }
    // Front-most first; an insertion sort keeps a comparison that never reports equality safe.
    for (size_t i = 1; i < result.size(); ++i)
    {
        for (size_t j = i; j > 0 && IsInFrontOf(result[j], result[j - 1]); --j)
            std::swap(result[j], result[j - 1]);
    }
    return result;
}

Interactable* BRPhysics::CastOne(float x, float y) { return PhysicsQueries::FindInteractableAt(this, Vector2{x, y}); }

Interactable* BRPhysics::CastOneWithShape(CastShape shape, float x, float y)
{
    const uint8_t saved = castShape;
    castShape = static_cast<uint8_t>(shape);
    Interactable* one = nullptr;
    try
    {
        one = CastOne(x, y);
    }
    catch (...)
    {
        castShape = saved;
        throw;
    }
    castShape = saved;
    return one;
}

InteractableTarget* BRPhysics::FindTarget(Draggable* dragged, bool atCoordinates, float x, float y, float radius)
{
    Managed::List<InteractableTarget*>* targets = PhysicsQueries::FindTargets(this, atCoordinates, Vector2{x, y}, radius);
    return InteractableTarget::SelectTarget(dragged, targets, Vector2{x, y});
}

ObjectHolder* BRPhysics::FindHolderBelow(float& surfaceY, bool flag, float lift, Managed::List<VivovEngine::Component*>* ignore)
{
    ObjectHolder* h = PhysicsQueries::FindHolderBelow(this, flag, ignore, lift, lastSurfaceY);
    surfaceY = lastSurfaceY;
    return h;
}

ObjectHolder* BRPhysics::ResolveHolder(ObjectHolder* holder)
{
    if (!Live(holder) || !Live(holder->TargetSocket) || holder->TargetSocket->FitsPhysics(this))
        return holder;
    VivovEngine::Collider2D* solid = get_SolidCollider();
    VivovEngine::Physics2D::IgnoreCollision(solid, holder->Collider(), true);
    const float lift = holder->transform()->position().y - solid->bounds().center().y;
    float surface = 0.0f;
    return ResolveHolder(FindHolderBelow(surface, false, lift));
}
} // namespace GameFramework
