#include "game/framework/interaction/DropZoneTracker.h"

#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/interaction/DraggableBridge.h"
#include "game/framework/interaction/DropZone.h"
#include "game/framework/interaction/PhysicsQueries.h"
#include "game/framework/interaction/Socket.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Application.h"

using VivovEngine::Object;

namespace GameFramework
{
namespace
{
bool SitsInSocket(Interactable* d)
{
    Socket* s = Draggables().GetSocket(d);
    return Object::op_Implicit(s) && s->Items != nullptr && s->Items->Contains(d);
}
} // namespace

void DropZoneTracker::RaiseDropped()
{
    if (Object::op_Implicit(CurrentZone))
        RaiseDynamic(Dropped, static_cast<ManagedObject*>(this), static_cast<InteractableTarget*>(CurrentZone));
}

void DropZoneTracker::RaiseHovering(ManagedObject* argument)
{
    RaiseDynamic(Hovering, static_cast<ManagedObject*>(this),
                 static_cast<InteractableTarget*>(Managed::IsInstanceOf(argument, Managed::ManagedClassOf<InteractableTarget>::Get())));
}

void DropZoneTracker::OnDragged(ManagedObject*, Vector2 position)
{
    DraggableBridge& bridge = Draggables();
    Interactable* draggable = GetInteractable();
    VivovEngine::Component* physics = bridge.GetPhysics(draggable);
    if (draggable == nullptr || physics == nullptr || Probe == nullptr)
        Managed::RaiseNullReference();
    const VivovEngine::Vector3 probe = Probe->transform()->position();
    const Vector2 p{probe.x, probe.y};
    auto* targets = PhysicsQueries::FindTargets(physics, true, p, ProbeRadius);
    InteractableTarget* zone = InteractableTarget::SelectTarget(draggable, targets, p);
    Interactable* front = PhysicsQueries::FindInteractableAt(physics, position);
    if (Object::op_Implicit(front) && Object::op_Implicit(zone) &&
        HierarchyUtils::IsDrawnAbove(front->SortingGroup(), zone->SortingGroup()))
    {
        VivovEngine::Transform* zt = zone->transform();
        VivovEngine::Transform* ft = front->transform();
        VivovEngine::Transform* zoneParent = zt->parent();
        const bool ownChild = ft->IsChildOf(zt) && ft != zt;
        const bool heldFront = bridge.IsDraggable(front) && SitsInSocket(front);
        const bool sibling = zoneParent != nullptr && ft != zoneParent && ft->IsChildOf(zoneParent);
        if (!ownChild && !heldFront && !sibling)
            zone = nullptr;
    }
    auto* newZone = static_cast<DropZone*>(Managed::IsInstanceOf(zone, Managed::ManagedClassOf<DropZone>::Get()));
    if (newZone != CurrentZone)
    {
        hoverTime = 0.0f;
        if (Object::op_Implicit(CurrentZone))
            RaiseDynamic(Exited, static_cast<ManagedObject*>(this), static_cast<InteractableTarget*>(CurrentZone));
        CurrentZone = newZone;
        if (Object::op_Implicit(newZone))
            RaiseDynamic(Entered, static_cast<ManagedObject*>(this), static_cast<InteractableTarget*>(newZone));
    }
    else if (Object::op_Implicit(CurrentZone))
    {
        hoverTime += VivovEngine::Time::deltaTime();
        RaiseDynamic(Hovering, static_cast<ManagedObject*>(this), static_cast<InteractableTarget*>(CurrentZone));
    }
}
} // namespace GameFramework
