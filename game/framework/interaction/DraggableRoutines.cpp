#include "game/framework/interaction/DraggableRoutines.h"

#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/interaction/DraggableBridge.h"
#include "game/framework/interaction/Interactable.h"
#include "game/framework/interaction/ItemVisual.h"
#include "game/framework/interaction/ObjectHolder.h"
#include "game/framework/interaction/PhysicsQueries.h"
#include "game/framework/interaction/Socket.h"
#include "platform/managed/Exceptions.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Mathf.h"
#include "scripting/engine/MonoBehaviour.h"

using VivovEngine::Object;
using VivovEngine::Vector2;

namespace GameFramework
{
namespace
{
// Ten times the frame time: 0.1 s at any frame rate.
float Advance(float t) { return VivovEngine::Mathf::Clamp01(t + 10.0f * VivovEngine::Time::deltaTime()); }

ItemVisual* RequireVisual(Interactable* d)
{
    ItemVisual* v = Draggables().GetVisual(d);
    if (!Object::op_Implicit(v))
        Managed::RaiseNullReference();
    return v;
}

bool HeldBySocket(Interactable* d)
{
    Socket* s = Draggables().GetSocket(d);
    return Object::op_Implicit(s) && s->Items != nullptr && s->Items->Contains(d);
}

// The end both scale routines share: the collider refit at the visual's unit scale, the event,
// the handle cleared.
void EndScaleRoutine(Interactable* d, DraggableNotice notice, DraggableRoutine routine)
{
    DraggableBridge& bridge = Draggables();
    VivovEngine::Component* physics = bridge.GetPhysics(d);
    if (Object::op_Implicit(physics) && bridge.GetDragPose(d).refitColliderOnScale)
    {
        ItemVisual* visual = RequireVisual(d);
        const Vector2 kept = visual->GetLocalScale2D();
        visual->SetLocalScale2D(1.0f, 1.0f);
        PhysicsQueries::UpdateColliderFromSprites(physics, true, true);
        visual->SetLocalScale2D(kept.x, kept.y);
    }
    if (Managed::MulticastDelegate** field = bridge.NoticeField(d, notice); field != nullptr && *field != nullptr)
        static_cast<InteractionHandler*>(*field)->Invoke(d);
    bridge.ClearRoutine(d, routine);
}
} // namespace

Managed::ScriptCoroutine DraggableRoutines::PickUpVisual(Interactable* d)
{
    DraggableBridge& bridge = Draggables();
    ItemVisual* visual = RequireVisual(d);
    const DragPose pose = bridge.GetDragPose(d);
    const float startAngle = visual->GetLocalAngleZ();
    const float targetAngle = pose.pickUpAngle;
    const Vector2 startScale{1.0f, 1.0f};
    const float s = 1.0f + pose.pickUpScalePercent * 0.01f;
    const Vector2 targetScale{s, s};
    float t = 0.0f;
    while (t < 1.0f && bridge.GetDragPose(d).isDragging)
    {
        t = Advance(t);
        const Vector2 scale = Vector2::Lerp(startScale, targetScale, t);
        visual->SetLocalScale2D(scale.x, scale.y);
        visual->SetLocalAngleZ(VivovEngine::Mathf::LerpAngle(startAngle, targetAngle, t));
        co_yield nullptr;
    }
    if (bridge.GetDragPose(d).isDragging)
    {
        visual->SetLocalScale2D(targetScale.x, targetScale.y);
        visual->SetLocalAngleZ(targetAngle);
    }
    EndScaleRoutine(d, DraggableNotice::ScaledUp, DraggableRoutine::PickUpVisual);
}

Managed::ScriptCoroutine DraggableRoutines::RestoreVisual(Interactable* d)
{
    DraggableBridge& bridge = Draggables();
    ItemVisual* visual = RequireVisual(d);
    const Vector2 startScale = visual->GetLocalScale2D();
    const float startAngle = visual->GetLocalAngleZ();
    const float normal = bridge.GetDragPose(d).normalAngle;
    if (!HeldBySocket(d))
    {
        float t = 0.0f;
        while (t < 1.0f)
        {
            // A socket that took the object but does not list it ends the animation.
            if (Object::op_Implicit(bridge.GetSocket(d)))
                break;
            t = Advance(t);
            const Vector2 scale = Vector2::Lerp(startScale, Vector2{1.0f, 1.0f}, t);
            visual->SetLocalScale2D(scale.x, scale.y);
            visual->SetLocalAngleZ(VivovEngine::Mathf::LerpAngle(startAngle, normal, t));
            co_yield nullptr;
        }
    }
    visual->SetLocalScale2D(1.0f, 1.0f);
    visual->SetLocalAngleZ(normal);
    EndScaleRoutine(d, DraggableNotice::ScaleReset, DraggableRoutine::RestoreVisual);
}

Managed::ScriptCoroutine DraggableRoutines::GlideBack(Interactable* d)
{
    const DragPose pose = Draggables().GetDragPose(d);
    const Vector2 from = pose.releasePosition;
    const Vector2 to = pose.pickUpPosition;
    float t = 0.0f;
    do
    {
        t = Advance(t);
        const Vector2 p = Vector2::Lerp(from, to, t);
        d->SetPosition2D(p.x, p.y);
        co_yield nullptr;
    } while (t < 1.0f);
}

Managed::ScriptCoroutine DraggableRoutines::Settle(Interactable* d)
{
    DraggableBridge& bridge = Draggables();
    co_yield Managed::New<VivovEngine::WaitForEndOfFrame>();
    for (;;)
    {
        VivovEngine::Component* physics = bridge.GetPhysics(d);
        if (bridge.GetDragPose(d).isDragging || Object::op_Implicit(bridge.GetSocket(d)) ||
            !PhysicsQueries::IsSimulated(bridge.Body(physics)) || bridge.IsInBag(d->gameObject()))
            break;
        VivovEngine::Collider2D* solid = bridge.SolidCollider(physics);
        if (solid == nullptr)
            Managed::RaiseNullReference();
        const VivovEngine::Bounds b = solid->bounds();
        if (bridge.KeepDropSorting(d) && bridge.DropSortingLineY(d) > b.min().y)
            bridge.ClearKeepDropSorting(d);
        VivovEngine::Physics2D::set_queriesHitTriggers(false);
        float supportY = 0.0f;
        ObjectHolder* h = nullptr;
        try
        {
            h = PhysicsQueries::FindHolderBelow(physics, false, bridge.LandingIgnoreList(d), b.extents().x, supportY);
        }
        catch (...)
        {
            VivovEngine::Physics2D::set_queriesHitTriggers(true);
            throw;
        }
        VivovEngine::Physics2D::set_queriesHitTriggers(true);
        if (Object::op_Implicit(h))
        {
            ObjectHolder* old = bridge.CurrentHolder(d);
            if (h != old)
            {
                if (Object::op_Implicit(old))
                    old->SortChildren();
                bridge.SetCurrentHolder(d, h);
                h->SortChildren();
            }
            if (d->transform()->parent() != h->transform())
            {
                HierarchyUtils::SetParent(d, h);
                h->SortChildren();
            }
        }
        if (Managed::MulticastDelegate** field = bridge.DraggableEventField(d, DraggableEvent::Signal); field != nullptr && *field != nullptr)
            static_cast<InteractionHandler*>(*field)->Invoke(d);
        co_yield Managed::New<VivovEngine::WaitForFixedUpdate>();
    }
    bridge.ClearRoutine(d, DraggableRoutine::Settle);
}
} // namespace GameFramework
