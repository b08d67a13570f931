#include "game/framework/interaction/ObjectHolder.h"

#include "Modules/Physics2D/scripting/Collision2DScript.h"
#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "game/framework/core/ClassWideRef.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/interaction/DraggableBridge.h"
#include "game/framework/interaction/Interactable.h"
#include "game/framework/interaction/Socket.h"
#include "platform/managed/Exceptions.h"
#include "scripting/engine/Renderer.h"

using VivovEngine::Collider2D;
using VivovEngine::Object;
using VivovEngine::Vector2;
using VivovEngine::Vector3;

namespace GameFramework
{
namespace
{
ClassWideRef<Managed::List<ObjectHolder*>> g_Holders;

bool HolderLive(const Object* o) { return Object::op_Implicit(o); }
} // namespace

Managed::List<ObjectHolder*>* ObjectHolder::Holders()
{
    if (g_Holders.Get() == nullptr)
        g_Holders.Set(Managed::List<ObjectHolder*>::New());
    return g_Holders.Get();
}

Collider2D* ObjectHolder::Collider()
{
    if (!HolderLive(collider))
        collider = GetComponent<Collider2D>();
    return collider;
}

VivovEngine::Rendering::SortingGroup* ObjectHolder::SortingGroup()
{
    if (!HolderLive(sortingGroup))
        sortingGroup = GetComponent<VivovEngine::Rendering::SortingGroup>();
    return sortingGroup;
}

bool ObjectHolder::IsTriggerHolder()
{
    Collider2D* c = Collider();
    if (c == nullptr)
        Managed::RaiseNullReference();
    return c->isTrigger();
}

int32_t ObjectHolder::SortingOrder()
{
    if (IsTriggerHolder() || SortByHeight)
        return 0;
    return Managed::CheckNotNull(SortingGroup())->sortingOrder();
}

void ObjectHolder::SetSortingOrder(int32_t order)
{
    if (IsTriggerHolder() || SortByHeight)
        return;
    Managed::CheckNotNull(SortingGroup())->set_sortingOrder(order);
}

bool ObjectHolder::ContainsQueryOrigin()
{
    if (!HolderLive(QueryCollider))
        return false;
    // Edges have no inside.
    if (QueryCollider->GetClass() == Managed::ManagedClassOf<VivovEngine::EdgeCollider2D>::Get())
        return false;
    if (QueryOrigin.y < 0.0f)
        return false;
    return QueryCollider->OverlapPoint(QueryOrigin);
}

void ObjectHolder::SortChildren()
{
    DraggableBridge& bridge = Draggables();
    VivovEngine::Transform* t = transform();
    const bool trigger = IsTriggerHolder();
    for (int32_t i = 0; i < t->childCount(); ++i)
    {
        Interactable* d = bridge.GetDraggableInChildren(t->GetChild(i)->gameObject());
        if (!HolderLive(d))
            continue;
        VivovEngine::Component* physics = bridge.GetPhysics(d);
        if (trigger)
        {
            if (HolderLive(physics))
            {
                float h = 0.0f;
                if (!bridge.SortingHeightOverride(d, h))
                    h = Managed::CheckNotNull(bridge.SolidCollider(physics))->bounds().min().y;
                d->SetSortingOrder(HierarchyUtils::SortingOrderFromHeight(h));
            }
            d->SortingGroup()->set_sortingLayerName(Managed::String::New(SortingLayerNames()[0]));
            const Vector3 p = d->transform()->localPosition();
            d->transform()->set_localPosition(Vector3{p.x, p.y, static_cast<float>(i) * -0.01f});
        }
        else
        {
            int32_t order = i + 1;
            if (SortByHeight)
                order = HierarchyUtils::SortingOrderFromHeight(
                    Managed::CheckNotNull(bridge.SolidCollider(physics))->bounds().min().y);
            d->SetSortingOrder(order);
            d->SetSortingLayerID(Managed::CheckNotNull(SortingGroup())->sortingLayerID());
        }
    }
    if (Sorted != nullptr)
        Sorted->Invoke();
}

void ObjectHolder::DropChildren()
{
    Collider2D* c = Collider();
    if (c == nullptr)
        Managed::RaiseNullReference();
    c->set_enabled(false);
    // The children as they are now: dropping moves them away while this runs.
    VivovEngine::Transform* t = transform();
    auto* children = Managed::List<VivovEngine::Transform*>::New();
    for (int32_t i = 0; i < t->childCount(); ++i)
        children->Add(t->GetChild(i));
    DraggableBridge& bridge = Draggables();
    for (int32_t i = 0; i < children->GetCount(); ++i)
    {
        VivovEngine::Transform* child = children->Get(i);
        if (!HolderLive(child))
            continue;
        if (Interactable* d = bridge.GetDraggable(child->gameObject()); HolderLive(d))
            bridge.Drop(d);
    }
}

void ObjectHolder::EnableCollider() { Managed::CheckNotNull(Collider())->set_enabled(true); }

void ObjectHolder::OnEnable()
{
    Collider2D* c = Collider();
    if (HolderLive(c) && c->GetClass() == Managed::ManagedClassOf<VivovEngine::PolygonCollider2D>::Get())
        c->set_isTrigger(true);
    if (SortByHeight)
        Managed::CheckNotNull(SortingGroup())->set_enabled(false);
    Holders()->Add(this);
}

void ObjectHolder::OnDisable() { Holders()->Remove(this); }

void ObjectHolder::OnCollisionEnter2D(VivovEngine::Collision2D* collision)
{
    DraggableBridge& bridge = Draggables();
    if (HolderLive(TargetSocket) && collision != nullptr)
    {
        Interactable* d = bridge.GetDraggable(collision->gameObject());
        if (HolderLive(d))
        {
            SocketSlot* slot = bridge.GetSocketSlot(d, TargetSocket->Tag);
            if (slot == nullptr && CreateMissingSlot)
                slot = SocketSlot::New(TargetSocket->Tag, Vector2{0.0f, 0.0f}, 0.0f, false);
            if (slot != nullptr && TargetSocket->FitsPhysics(bridge.GetPhysics(d)) && TargetSocket->Receive(d, slot, true, nullptr, false))
            {
                if (ItemReceived != nullptr)
                    ItemReceived->Invoke(this, d);
            }
        }
    }
    if (Collided != nullptr)
        Collided->Invoke(this, collision);
}
} // namespace GameFramework
