#include "game/framework/interaction/SocketAnchor.h"

#include <cfloat>
#include <cmath>

#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "game/framework/core/ComponentExtensions.h"
#include "game/framework/core/GameLog.h"
#include "game/framework/interaction/DraggableBridge.h"
#include "game/framework/interaction/DropZone.h"
#include "game/framework/interaction/Interactable.h"
#include "game/framework/interaction/SmallComponents.h"
#include "game/framework/interaction/Socket.h"
#include "platform/managed/Exceptions.h"

namespace GameFramework
{
bool SocketAnchor::AllowsTarget(Managed::ManagedObject* target) const
{
    if (target == nullptr)
        return false;
    const Managed::Class* c = target->GetClass();
    if (c == Managed::ManagedClassOf<Socket>::Get())
        return (Kinds & kServesSockets) != 0;
    if (c == Managed::ManagedClassOf<DropZone>::Get())
        return (Kinds & kServesDropZones) != 0;
    return false;
}

bool SocketAnchor::CanPlace(Interactable* draggable, float x, float y)
{
    if (!enabled() || !gameObject()->activeInHierarchy())
        return false;
    if (Radius == 0.0f)
        return true;
    const VivovEngine::Vector3 here = transform()->position();
    const float px = here.x;
    const float py = here.y + HeightOffset;
    DraggableBridge& bridge = Draggables();
    VivovEngine::Component* physics = bridge.GetPhysics(draggable);
    const TargetShape shape = bridge.GetTargetShape(physics);
    switch (static_cast<TargetShapeKind>(shape.kind))
    {
    case TargetShapeKind::ColliderBounds:
    {
        VivovEngine::Rigidbody2D* body = bridge.Body(physics);
        if (body == nullptr)
            Managed::RaiseNullReference();
        const bool wasSimulated = body->simulated();
        body->set_simulated(true);
        auto hits = VivovEngine::Physics2D::CircleCastAll(VivovEngine::Vector2{px, py}, Radius, VivovEngine::Vector2{0.0f, 0.0f}, FLT_MAX,
                                                           LayerNames::MaskOf(LayerNames::LayerA()));
        body->set_simulated(wasSimulated);
        VivovEngine::Collider2D* main = bridge.MainCollider(physics);
        for (int32_t i = 0; hits != nullptr && i < hits->GetLength(); ++i)
        {
            if (main != nullptr && hits->GetUnchecked(i).collider() == main)
                return true;
        }
        return false;
    }
    case TargetShapeKind::CirclePosition:
    {
        const VivovEngine::Vector3 d = draggable->transform()->position();
        return std::hypot(d.x - px, d.y - py) < Radius;
    }
    case TargetShapeKind::CirclePoint:
        return std::hypot(x - px, y - py) < Radius;
    case TargetShapeKind::Box:
    {
        const VivovEngine::Vector3 d = draggable->transform()->position();
        return CircleOverlapsBox(d.x + shape.boxOffset.x, d.y + shape.boxOffset.y, shape.boxSize.x, shape.boxSize.y, px, py);
    }
    }
    Managed::RaiseInvalidOperation("The draggable's target shape is not one of its four kinds.");
}

bool SocketAnchor::CircleOverlapsBox(float cx, float cy, float w, float h, float px, float py) const
{
    const float a = std::fabs(px - cx);
    const float b = std::fabs(py - cy);
    const float hw = w * 0.5f;
    const float hh = h * 0.5f;
    const float r = Radius;
    if (a > hw + r || b > hh + r)
        return false;
    if (a <= hw || b <= hh)
        return true;
    const float dx = a - hw;
    const float dy = b - hh;
    return dx * dx + dy * dy <= r * r;
}

void SocketAnchor::Start()
{
    // An anchor marks its placement area with a collider of its own.
    VivovEngine::Collider2D* area = nullptr;
    if (!ComponentExtensions::TryGetComponent(this, area))
        GameLog::Log(Managed::String::New(Managed::ToUTF8(gameObject()->name()) + " has no placement collider"), this);
}

Managed::List<SocketAnchor*>* SocketAnchor::FindAll(VivovEngine::Component* component)
{
    auto* list = Managed::List<SocketAnchor*>::New();
    component->GetComponentsInChildren<SocketAnchor>(false, list);
    return list;
}
} // namespace GameFramework
