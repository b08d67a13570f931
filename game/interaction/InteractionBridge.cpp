// The interaction layer's side of the framework's draggable bridge: the framework's sockets,
// holders, listeners and timed routines reach draggables, clickables and physics helpers through
// it. Installed when the interaction classes are registered.

#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "game/framework/interaction/DraggableBridge.h"
#include "game/framework/interaction/ItemVisual.h"
#include "game/framework/interaction/ObjectHolder.h"
#include "game/framework/interaction/Socket.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/core/NeighbourServices.h"
#include "game/services/core/RendererOverlap.h"
#include "game/interaction/AppManager.h"
#include "game/interaction/BRCameraManager.h"
#include "game/interaction/RoomTable.h"
#include "scripting/engine/Camera.h"
#include "game/interaction/BRPhysics.h"
#include "game/interaction/Clickable.h"
#include "game/interaction/Draggable.h"
#include "game/interaction/InteractionServices.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Transform.h"

namespace GameFramework
{
namespace
{
bool LiveObject(const VivovEngine::Object* o) { return VivovEngine::Object::op_Implicit(o); }
Draggable* AsDraggable(Managed::ManagedObject* o) { return dynamic_cast<Draggable*>(o); }
BRPhysics* AsPhysics(VivovEngine::Component* c) { return dynamic_cast<BRPhysics*>(c); }

template<class D>
Managed::MulticastDelegate** Field(D*& f)
{
    return reinterpret_cast<Managed::MulticastDelegate**>(&f);
}

class InteractionBridge final : public DraggableBridge
{
public:
    bool IsDraggable(VivovEngine::Component* c) override { return AsDraggable(c) != nullptr; }
    bool IsExactlyDraggable(VivovEngine::Component* c) override
    {
        auto* d = AsDraggable(c);
        return d != nullptr && d->GetClass() == Managed::ManagedClassOf<Draggable>::Get();
    }
    bool IsClickable(VivovEngine::Component* c) override { return dynamic_cast<Clickable*>(c) != nullptr; }
    Interactable* GetDraggable(VivovEngine::GameObject* go) override
    {
        auto* d = go->GetComponent<Draggable>();
        return LiveObject(d) ? d : nullptr;
    }
    Interactable* GetDraggableInChildren(VivovEngine::GameObject* go) override
    {
        auto* d = go->GetComponentInChildren<Draggable>(true);
        return LiveObject(d) ? d : nullptr;
    }
    Interactable* GetDraggableInParent(VivovEngine::GameObject* go) override
    {
        for (VivovEngine::Transform* t = go->transform(); LiveObject(t); t = t->parent())
        {
            if (auto* d = t->GetComponent<Draggable>(); LiveObject(d))
                return d;
        }
        return nullptr;
    }

    Managed::MulticastDelegate** DraggableEventField(Interactable* i, DraggableEvent e) override
    {
        Draggable* d = AsDraggable(i);
        if (d == nullptr)
            return nullptr;
        switch (e)
        {
        case DraggableEvent::Pressed: return Field(d->Pressed);
        case DraggableEvent::Dragged: return Field(d->Dragged);
        case DraggableEvent::Released: return Field(d->Released);
        case DraggableEvent::Tapped: return Field(d->Tapped);
        case DraggableEvent::SocketEntered: return Field(d->SocketEntered);
        case DraggableEvent::AttachedToSocket: return Field(d->AttachedToSocket);
        case DraggableEvent::SocketExited: return Field(d->SocketExited);
        case DraggableEvent::SocketHovered: return Field(d->SocketHovered);
        case DraggableEvent::DroppedInSocket: return Field(d->DroppedInSocket);
        case DraggableEvent::DetachedFromSocket: return Field(d->DetachedFromSocket);
        case DraggableEvent::TargetEntered: return Field(d->TargetEntered);
        case DraggableEvent::TargetExited: return Field(d->TargetExited);
        case DraggableEvent::TargetHovered: return Field(d->TargetHovered);
        case DraggableEvent::DroppedOnTarget: return Field(d->DroppedOnTarget);
        case DraggableEvent::Landed: return Field(d->Landed);
        case DraggableEvent::DroppedOnHolder: return Field(d->DroppedOnHolder);
        default: return nullptr; // events this draggable does not raise
        }
    }
    Managed::MulticastDelegate** ClickableEventField(Interactable* i, ClickableEvent e) override
    {
        auto* c = dynamic_cast<Clickable*>(i);
        if (c == nullptr)
            return nullptr;
        switch (e)
        {
        case ClickableEvent::Pressed: return Field(c->Pressed);
        case ClickableEvent::Moved: return Field(c->Dragged);
        case ClickableEvent::Clicked: return Field(c->Held);
        case ClickableEvent::Released: return Field(c->Released);
        }
        return nullptr;
    }

    SocketSlot* GetSocketSlot(Interactable* i, NamedEntry* tag) override
    {
        Draggable* d = AsDraggable(i);
        return d != nullptr ? d->GetSocketSlot(tag) : nullptr;
    }
    bool HasDropZoneEntry(Interactable* i, NamedEntry* tag) override
    {
        Draggable* d = AsDraggable(i);
        return d != nullptr && d->FindTargetSlot(tag) != nullptr;
    }
    void AttachToSocket(Interactable* i, Socket* s, SocketSlot* slot) override
    {
        if (Draggable* d = AsDraggable(i))
            d->AttachToSocket(s, slot);
    }
    void SetSocket(Interactable* i, Socket* s, SocketSlot* slot, bool withEffects) override
    {
        if (Draggable* d = AsDraggable(i))
            d->SetSocket(s, slot, withEffects);
    }
    Socket* GetSocket(Interactable* i) override
    {
        Draggable* d = AsDraggable(i);
        return d != nullptr ? d->CurrentSocket : nullptr;
    }
    void StoreSocket(Interactable* i, Socket* s) override
    {
        if (Draggable* d = AsDraggable(i))
            d->CurrentSocket = s;
    }
    void RaiseDetachedFromSocket(Interactable* i, Socket* s) override
    {
        if (Draggable* d = AsDraggable(i))
            d->RaiseDetachedFromSocket(nullptr, s);
    }
    ItemVisual* GetVisual(Interactable* i) override
    {
        auto* v = i->GetComponentInChildren<ItemVisual>(true);
        return LiveObject(v) ? v : nullptr;
    }
    void ResetScale(Interactable* i) override
    {
        if (Draggable* d = AsDraggable(i))
            d->ResetScale();
    }
    void Drop(Interactable* i) override
    {
        if (Draggable* d = AsDraggable(i))
            d->Drop();
    }
    float RestAngle(Interactable* i) override
    {
        Draggable* d = AsDraggable(i);
        return d != nullptr ? d->DropAngle : 0.0f;
    }
    ItemSound GetItemSound(Interactable* i) override
    {
        ItemSound s;
        if (Draggable* d = AsDraggable(i))
        {
            s.soundId = d->SoundCategory;
            s.soundPitch = d->Pitch;
        }
        return s;
    }

    DragPose GetDragPose(Interactable* i) override
    {
        DragPose p;
        if (Draggable* d = AsDraggable(i))
        {
            p.isDragging = d->IsDragging;
            p.pickUpPosition = d->PickUpPosition;
            p.releasePosition = d->ReleasePosition;
            p.pickUpScalePercent = d->DragScalePercent;
            p.pickUpAngle = d->DragAngle;
            p.normalAngle = d->DropAngle;
            p.refitColliderOnScale = d->RefitCollider;
        }
        return p;
    }
    bool KeepDropSorting(Interactable* i) override
    {
        Draggable* d = AsDraggable(i);
        return d != nullptr && d->IsDroppingToLevel;
    }
    void ClearKeepDropSorting(Interactable* i) override
    {
        if (Draggable* d = AsDraggable(i))
            d->IsDroppingToLevel = false;
    }
    float DropSortingLineY(Interactable* i) override
    {
        Draggable* d = AsDraggable(i);
        return d != nullptr ? d->FloorLevel : -9999.0f;
    }
    Managed::List<VivovEngine::Component*>* LandingIgnoreList(Interactable* i) override
    {
        Draggable* d = AsDraggable(i);
        return d != nullptr ? d->IgnoredColliders : nullptr;
    }
    ObjectHolder* CurrentHolder(Interactable* i) override
    {
        Draggable* d = AsDraggable(i);
        return d != nullptr ? d->CurrentHolder : nullptr;
    }
    void SetCurrentHolder(Interactable* i, ObjectHolder* h) override
    {
        if (Draggable* d = AsDraggable(i))
            d->CurrentHolder = h;
    }
    void ClearRoutine(Interactable* i, DraggableRoutine r) override
    {
        Draggable* d = AsDraggable(i);
        if (d == nullptr)
            return;
        switch (r)
        {
        case DraggableRoutine::Settle: d->settleRoutine = nullptr; break;
        case DraggableRoutine::PickUpVisual: d->growRoutine = nullptr; break;
        case DraggableRoutine::RestoreVisual: d->shrinkRoutine = nullptr; break;
        }
    }
    Managed::MulticastDelegate** NoticeField(Interactable* i, DraggableNotice n) override
    {
        Draggable* d = AsDraggable(i);
        if (d == nullptr)
            return nullptr;
        return n == DraggableNotice::ScaledUp ? Field(d->ScaledUp) : Field(d->ScaledDown);
    }
    bool IsInBag(VivovEngine::GameObject* go) override { return Interaction().bagContains != nullptr && Interaction().bagContains(go); }

    VivovEngine::Component* GetPhysics(Interactable* i) override
    {
        auto* p = i->GetComponent<BRPhysics>();
        return LiveObject(p) ? p : nullptr;
    }
    VivovEngine::Collider2D* MainCollider(VivovEngine::Component* c) override
    {
        BRPhysics* p = AsPhysics(c);
        return p != nullptr ? p->get_MainCollider() : nullptr;
    }
    VivovEngine::Collider2D* SolidCollider(VivovEngine::Component* c) override
    {
        BRPhysics* p = AsPhysics(c);
        return p != nullptr ? p->get_SolidCollider() : nullptr;
    }
    VivovEngine::Rigidbody2D* Body(VivovEngine::Component* c) override
    {
        BRPhysics* p = AsPhysics(c);
        return p != nullptr ? p->get_Body() : nullptr;
    }
    void StopBody(VivovEngine::Component* c, int32_t bodyType) override
    {
        if (BRPhysics* p = AsPhysics(c))
        {
            VivovEngine::Rigidbody2D* b = p->get_Body();
            b->set_velocity(VivovEngine::Vector2{0, 0});
            b->set_bodyType(bodyType);
        }
    }
    TargetShape GetTargetShape(VivovEngine::Component* c) override
    {
        TargetShape s;
        if (BRPhysics* p = AsPhysics(c))
        {
            s.kind = p->castShape;
            s.boxSize = p->boxSize;
            s.boxOffset = p->boxOffset;
        }
        return s;
    }
    int32_t GroundLayers(VivovEngine::Component* c) override
    {
        BRPhysics* p = AsPhysics(c);
        return p != nullptr ? p->collisionMask : 0;
    }
    void RefreshHolderExclusions(VivovEngine::Component* c) override
    {
        if (BRPhysics* p = AsPhysics(c))
            p->IgnoreHolderCollisions();
    }
    void CheckHolderFit(VivovEngine::Component* c, ObjectHolder* h) override
    {
        BRPhysics* p = AsPhysics(c);
        if (p == nullptr || !LiveObject(h) || !LiveObject(h->TargetSocket) || h->TargetSocket->FitsPhysics(p))
            return;
        VivovEngine::Physics2D::IgnoreCollision(p->get_SolidCollider(), h->Collider(), true);
    }
    int32_t TargetLayers() override { return BRPhysics::PickMask(); }
};
} // namespace

void InstallInteractionBridge()
{
    static InteractionBridge s_Bridge;
    InstallDraggableBridge(&s_Bridge);

    // Occlusion while dragging compares what the two objects draw.
    Interaction().renderersOverlap = [](Managed::ManagedObject* a, Managed::ManagedObject* b) {
        return GameServices::RendererOverlap::Test(static_cast<VivovEngine::GameObject*>(a), static_cast<VivovEngine::GameObject*>(b));
    };

    // What the framework core asks of the application manager, the camera rig and the rooms.
    NeighbourServices& n = Neighbours();
    n.appManagerTransform = []() -> VivovEngine::Transform* {
        AppManager* app = AppManager::Instance();
        return LiveObject(app) ? app->transform() : nullptr;
    };
    n.cameraRigTransform = []() -> VivovEngine::Transform* {
        CameraRig* rig = CameraRig::Instance();
        return LiveObject(rig) ? rig->transform() : nullptr;
    };
    n.cameraRigCamera = []() -> VivovEngine::Camera* {
        CameraRig* rig = CameraRig::Instance();
        return LiveObject(rig) ? rig->get_Camera() : nullptr;
    };
    n.isCurrentRoomFirst = []() {
        BRCameraManager* cm = BRCameraManager::Instance();
        RoomTable* table = RoomTable::Instance();
        return cm != nullptr && table != nullptr && table->IsFirstRoom(cm->get_CurrentRoom());
    };
    n.appManagerBehaviour = []() -> VivovEngine::MonoBehaviour* {
        AppManager* app = AppManager::Instance();
        return LiveObject(app) ? app : nullptr;
    };
    n.isLowEndDevice = [] { return AppManager::IsLowEndDevice(); };
    n.scheduleCallback = [](InteractionHandler* handler, float delay) {
        if (AppManager* app = AppManager::Instance(); LiveObject(app))
            app->DelayedCalls()->Add(handler, false, delay);
    };
    n.cancelCallback = [](InteractionHandler* handler) {
        if (AppManager* app = AppManager::Instance(); LiveObject(app))
            app->DelayedCalls()->Remove(handler);
    };
    n.linkRoomChanged = [](RoomChangedHandler* handler, bool subscribe) {
        BRCameraManager* cm = BRCameraManager::Instance();
        if (cm == nullptr)
            return;
        if (subscribe)
            cm->add_RoomChanged(handler);
        else
            cm->remove_RoomChanged(handler);
    };
    n.roomName = [](Managed::ManagedObject* room) -> Managed::String* {
        auto* r = dynamic_cast<Room*>(room);
        return r != nullptr ? r->Name : nullptr;
    };
    n.isFirstRoom = [](Managed::ManagedObject* room) {
        RoomTable* table = RoomTable::Instance();
        return table != nullptr && table->IsFirstRoom(dynamic_cast<Room*>(room));
    };
    n.raiseRoomChanged = [] {
        if (BRCameraManager* cm = BRCameraManager::Instance(); cm != nullptr)
            cm->RaiseRoomChanged();
    };
    n.detachDraggable = [](InteractiveBehaviour* behaviour) {
        auto* d = behaviour->GetComponent<Draggable>();
        if (!LiveObject(d))
            return;
        if (BRCameraManager* cm = BRCameraManager::Instance(); cm != nullptr)
            cm->CancelDrag(d);
        d->DetachFromWorld();
    };
    n.sortDraggableByHeight = [](VivovEngine::Component* component) {
        auto* d = component->GetComponent<Draggable>();
        if (!LiveObject(d))
            return false;
        VivovEngine::Collider2D* solid = d->get_Physics()->get_SolidCollider();
        if (solid == nullptr)
            Managed::RaiseNullReference();
        SetSortingOrderOf(d, HierarchyUtils::SortingOrderFromHeight(solid->bounds().min().y));
        return true;
    };
    n.physicsMainColliderUnder = [](VivovEngine::Component* root) -> VivovEngine::Collider2D* {
        BRPhysics* physics = root != nullptr ? root->GetComponentInChildren<BRPhysics>() : nullptr;
        return LiveObject(physics) ? physics->get_MainCollider() : nullptr;
    };
}
} // namespace GameFramework
