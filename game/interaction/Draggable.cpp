// vivov: own unit
#include "game/interaction/Draggable.h"

#include <cmath>
#include <limits>
#include <vector>

#include "Modules/Physics2D/scripting/Collision2DScript.h"
#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "game/framework/core/GameLog.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/interaction/DraggableRoutines.h"
#include "game/framework/interaction/DropZone.h"
#include "game/framework/interaction/ItemVisual.h"
#include "game/framework/interaction/NamedEntry.h"
#include "game/framework/interaction/ObjectHolder.h"
#include "game/framework/interaction/PhysicsQueries.h"
#include "game/framework/interaction/Socket.h"
#include "game/framework/interaction/SmallComponents.h"
#include "game/framework/interaction/SocketAnchor.h"
#include "game/framework/core/RegisteredObject.h"
#include "game/framework/core/ComponentExtensions.h"
#include "game/framework/sound/AudioController.h"
#include "game/framework/sound/BRSoundManager.h"
#include "game/interaction/AppManager.h"
#include "game/interaction/BRPhysics.h"
#include "game/interaction/Clickable.h"
#include "game/interaction/InteractionServices.h"
#include "game/interaction/RoomTable.h"
#include "game/interaction/RoomButton.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/Renderer.h"
#include "scripting/engine/Screen.h"
#include "scripting/engine/Transform.h"

using VivovEngine::Time;
using VivovEngine::Vector2;
using VivovEngine::Vector3;

namespace GameFramework
{
namespace
{
bool Live(const VivovEngine::Object* o) { return VivovEngine::Object::op_Implicit(o); }
bool NearZero(Vector2 v) { return v.x * v.x + v.y * v.y < 1e-10f; }
bool Equal2(Vector2 a, Vector2 b) { return NearZero(Vector2{a.x - b.x, a.y - b.y}); }
float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }
float Clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
Vector2 Lerp2(Vector2 a, Vector2 b, float t)
{
    t = Clamp01(t);
    return Vector2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
float LerpAngle(float a, float b, float t)
{
    float d = std::fmod(b - a, 360.0f);
    if (d > 180.0f)
        d -= 360.0f;
    if (d < -180.0f)
        d += 360.0f;
    return a + d * Clamp01(t);
}
constexpr float kInf = std::numeric_limits<float>::infinity();

// The visual child carrying the sprites, or the object itself.
VivovEngine::Transform* VisualOf(Draggable* d)
{
    if (auto* v = d->GetComponentInChildren<ItemVisual>(true); Live(v))
        return v->transform();
    return nullptr;
}

void SetVisualScale(VivovEngine::Transform* v, Vector2 s)
{
    if (Live(v))
    {
        const Vector3 l = v->localScale();
        v->set_localScale(Vector3{s.x, s.y, l.z});
    }
}

int32_t FloorMask() { return LayerNames::MaskOf(LayerNames::LayerB()); }
// The layers a fall to a level looks through: floors, furniture and holders.
int32_t LevelMask()
{
    return LayerNames::MaskOf(LayerNames::LayerB()) | LayerNames::MaskOf(LayerNames::LayerC()) | LayerNames::MaskOf(LayerNames::LayerF());
}

bool IsEdgeOrBox(VivovEngine::Collider2D* c)
{
    return dynamic_cast<VivovEngine::EdgeCollider2D*>(c) != nullptr || dynamic_cast<VivovEngine::BoxCollider2D*>(c) != nullptr;
}

// The rounded rim of edge and box colliders stands above their bounds; other shapes have none.
float EdgeRadiusOf(VivovEngine::Collider2D* c)
{
    if (auto* e = dynamic_cast<VivovEngine::EdgeCollider2D*>(c))
        return e->edgeRadius();
    if (auto* b = dynamic_cast<VivovEngine::BoxCollider2D*>(c))
        return b->edgeRadius();
    return 0.0f;
}

// Trigger hits off for a query; back to what they were when the scope ends.
class TriggerHitsOff
{
public:
    explicit TriggerHitsOff(bool off = true) : m_Saved(VivovEngine::Physics2D::queriesHitTriggers()), m_Changed(off)
    {
        if (m_Changed)
            VivovEngine::Physics2D::set_queriesHitTriggers(false);
    }
    ~TriggerHitsOff()
    {
        if (m_Changed)
            VivovEngine::Physics2D::set_queriesHitTriggers(m_Saved);
    }
    TriggerHitsOff(const TriggerHitsOff&) = delete;
    TriggerHitsOff& operator=(const TriggerHitsOff&) = delete;

private:
    bool m_Saved;
    bool m_Changed;
};
} // namespace

BRPhysics* Draggable::get_Physics()
{
    if (!Live(physics))
        physics = GetComponent<BRPhysics>();
    if (!Live(physics))
        Managed::RaiseNullReference();
    return physics;
}

bool Draggable::get_IsInSocket()
{
    if (CurrentSocket == nullptr)
        return false;
    if (CurrentSocket->Items == nullptr)
        Managed::RaiseNullReference();
    return CurrentSocket->Items->Contains(this);
}

bool Draggable::BagHolds() { return Interaction().bagContains != nullptr && Interaction().bagContains(gameObject()); }

namespace
{
bool SameName(const NamedEntry* a, const NamedEntry* b)
{
    if (a == nullptr || b == nullptr || a->Name == nullptr || b->Name == nullptr)
        return false;
    return a->Name->View() == b->Name->View();
}
} // namespace

SocketSlot* Draggable::GetSocketSlot(NamedEntry* tag)
{
    for (int32_t i = 0; SocketSlots != nullptr && i < SocketSlots->GetCount(); ++i)
    {
        SocketSlot* s = SocketSlots->Get(i);
        if (s == nullptr || s->Key == nullptr)
            Managed::RaiseNullReference();
        if (SameName(s->Key, tag))
            return s;
    }
    if (!AllowDefaultSlot || tag == nullptr || tag->Name == nullptr || tag->Name->View() != u"Any")
        return nullptr;
    // A fresh default slot, not kept in the list.
    return SocketSlot::New(NamedEntry::New(Managed::String::New(kDefaultSlotKey)), Vector2{0, 0}, 0.0f, false);
}

NamedEntry* Draggable::FindTargetSlot(NamedEntry* key)
{
    for (int32_t i = 0; TargetSlots != nullptr && i < TargetSlots->GetCount(); ++i)
    {
        if (SameName(TargetSlots->Get(i), key))
            return TargetSlots->Get(i);
    }
    return nullptr;
}

void Draggable::RaiseSocketEvent(SocketEventHandler* field, GameFramework::Socket* socket)
{
    if (field != nullptr)
        RaiseDynamic(field, static_cast<Managed::ManagedObject*>(this), socket);
}

void Draggable::RaiseTargetEvent(TargetEventHandler* field, InteractableTarget* target)
{
    if (field != nullptr)
        RaiseDynamic(field, static_cast<Managed::ManagedObject*>(this), target);
}

// The hover hooks of a receiver: 0 enter, 1 stay, 2 exit, 3 dropped.
void Draggable::TargetHook(InteractableTarget* target, int32_t hook, float x, float y)
{
    if (!Live(target))
        return;
    const Vector2 p{x, y};
    switch (hook)
    {
    case 0:
        target->OnDraggableEnter(this, this, p);
        break;
    case 1:
        target->OnDraggableStay(this, this, p);
        break;
    case 2:
        target->OnDraggableExit(this, this, p);
        break;
    case 3:
        target->OnDraggableDropped(this, this, p);
        break;
    default:
        break;
    }
}

void Draggable::RaisePressed(Managed::ManagedObject* sender, Vector2 p)
{
    if (Pressed != nullptr)
        RaiseDynamic(Pressed, sender, p);
    if (fsm != nullptr)
        SendFsmEvent(fsm, kPickUpEvent);
}

void Draggable::RaiseReleased(Managed::ManagedObject* sender, Vector2 p)
{
    if (Released != nullptr)
        RaiseDynamic(Released, sender, p);
    if (fsm != nullptr)
        SendFsmEvent(fsm, kReleaseEvent);
}

void Draggable::PlaySetting(SoundSetting* s)
{
    if (s == nullptr || s->clip == nullptr)
        return;
    if (BRSoundManager* sm = BRSoundManager::Instance(); sm != nullptr)
        sm->Play(s->clip, false, false, nullptr, false, false, s->volume, 0.0f, 1.0f);
}

void Draggable::DetachFromWorld()
{
    BRPhysics* ph = get_Physics();
    ph->SetSimulated(true);
    ph->set_IsKinematic(false);
    if (VivovEngine::Collider2D* c = ph->get_MainCollider(); Live(c))
        c->set_enabled(true);
    if (VivovEngine::Collider2D* c = ph->get_SolidCollider(); Live(c))
        c->set_enabled(true);
    if (CurrentSocket != nullptr)
    {
        if (Live(CurrentSocket))
            CurrentSocket->RemoveItem(this);
        CurrentSocket = nullptr;
    }
    IsDragging = false;
    StopSettle();
}

AudioController* Draggable::PlayCategorySound()
{
    // The category's default sound; a category without a sound plays nothing.
    BRSoundManager* sm = BRSoundManager::Instance();
    if (sm == nullptr || sm->FindById(SoundCategory) == nullptr)
        return nullptr;
    AudioController* c = sm->PlayById(SoundCategory, false, true, transform(), false, false, 1.0f, 0.0f, 1.0f);
    if (!Live(c))
        return nullptr;
    c->SetPitch(Pitch);
    if (CameraRig* rig = CameraRig::Instance(); Live(rig))
        c->SetPositionZ(rig->transform()->position().z);
    return c;
}

void Draggable::ResetScale()
{
    if (growRoutine != nullptr)
        StopCoroutine(growRoutine);
    transform()->set_localScale(Vector3{1, 1, 1});
    if (VivovEngine::Transform* v = VisualOf(this))
    {
        SetVisualScale(v, Vector2{1, 1});
        const Vector3 e = v->localEulerAngles();
        v->set_localEulerAngles(Vector3{e.x, e.y, DropAngle});
    }
    if (ScaledDown != nullptr)
        ScaledDown->Invoke(this);
}

// ---- pick-up and drag --------------------------------------------------------------------------

void Draggable::BeginDrag(float x, float y)
{
    const float now = Time::time();
    if (NearZero(GrabOffset))
    {
        const Vector2 p = GetPosition2D();
        GrabOffset = Vector2{p.x - x, p.y - y};
        if (!NearZero(DragOffset))
        {
            const BoundsRect r = HierarchyUtils::GetSpriteBounds(static_cast<VivovEngine::Component*>(this), nullptr);
            GrabOffset.y = std::fabs(p.y - r.Bottom());
        }
    }
    if (y < 0.0f && BagHolds())
    {
        BagPressTime = now + 0.1f;
        return;
    }
    if (Tapped == nullptr && fsm == nullptr)
    {
        PressTime = now + HoldDelay;
    }
    else if (HoldDelay > 0.0f && PressTime == 0.0f)
    {
        PressTime = now;
        return;
    }
    SetSortingOf(this, 0, 1);
    HasLanded = false;
    IsDragging = true;
    BRPhysics* ph = get_Physics();
    ph->SetSimulated(false);
    PressPosition = Vector2{x, y};
    LandingVolume = 1.0f;
    PickUpPosition = GetPosition2D();
    DragRamp = 0.0f;
    ph->ResetBodySettings();
    HolderLocked = false;
    if (CurrentSocket != nullptr)
    {
        if (VivovEngine::Transform* v = VisualOf(this))
        {
            const Vector3 e = v->localEulerAngles();
            v->set_localEulerAngles(Vector3{e.x, e.y, DropAngle});
        }
        SetLocalAngleZ(0.0f);
        CurrentSocket->RemoveItem(this);
        CurrentSocket = nullptr;
    }
    RestoreIgnoredCollisions();
    HierarchyUtils::SetParent(this, nullptr);
    if (CurrentHolder != nullptr)
    {
        if (Live(CurrentHolder))
            CurrentHolder->SortChildren();
        CurrentHolder = nullptr;
    }
    ph->set_IsKinematic(true);
    StopSettle();
    if (shrinkRoutine != nullptr)
    {
        StopCoroutine(shrinkRoutine);
        shrinkRoutine = nullptr;
    }
    if (growRoutine == nullptr)
        growRoutine = StartCoroutine(DraggableRoutines::PickUpVisual(this));
    LastDragPosition = GetPosition2D();
    DragVelocity = Vector2{0, 0};
    PlaySetting(PickUpSound);
    RaisePressed(this, Vector2{x, y});
}

bool Draggable::UpdateDrag(int32_t pointerCode, float x, float y)
{
    const float now = Time::time();
    const float dt = Time::deltaTime();
    if (y < 0.0f && BagHolds())
    {
        if (!(BagPressTime > 0.0f) || !(BagPressTime < now))
            return false;
        const float d = now - BagPressTime;
        if (d > 0.1f)
        {
            BagPressTime = 0.0f;
            SetVisualScale(VisualOf(this), Vector2{1.06f, 1.06f});
        }
        else
        {
            SetVisualScale(VisualOf(this), Lerp2(Vector2{1, 1}, Vector2{1.06f, 1.06f}, d * 10.0f));
        }
        return false;
    }
    if (!IsDragging)
    {
        if (HoldDelay > 0.0f)
        {
            if (now - PressTime < HoldDelay)
                return true;
            BeginDrag(x, y);
            if (!IsDragging)
                BeginDrag(x, y);
        }
        else
        {
            BeginDrag(x, y);
        }
        if (!IsDragging)
            return true;
    }
    const float k = 2.0f / (static_cast<float>(VivovEngine::Screen::height()) / VivovEngine::Screen::dpi());
    const float r = DragRamp;
    const float tx = x + GrabOffset.x + DragOffset.x * k * r;
    const float ty = y + GrabOffset.y + DragOffset.y * k * r;
    if (DragRamp < 1.0f)
        DragRamp = std::min(1.0f, DragRamp + dt * 10.0f);
    if (!StayInPlace)
    {
        float cx = tx;
        if (CameraRig* rig = CameraRig::Instance(); Live(rig))
        {
            const BoundsRect view = rig->get_ViewRect();
            const BoundsRect sprites = HierarchyUtils::GetSpriteBounds(static_cast<VivovEngine::Component*>(this), nullptr);
            const float px = GetPosition().x;
            if (sprites.Size.x > 0.0f || sprites.Size.y > 0.0f)
                cx = Clampf(tx, view.Left() + (px - sprites.Left()), view.Right() - (sprites.Right() - px));
        }
        const Vector3 p = GetPosition();
        transform()->set_position(Vector3{cx, ty, p.z});
        const Vector2 now2{cx, ty};
        DragVelocity = Lerp2(DragVelocity, Vector2{now2.x - LastDragPosition.x, now2.y - LastDragPosition.y}, dt * 30.0f);
        LastDragPosition = now2;
    }
    SetSortingOf(this, pointerCode + SortingOffset, 1);

    // The receiver under the drag, unless an unrelated object in front of it covers it.
    InteractableTarget* target = get_Physics()->FindTarget(this, false, x, y, 0.15f);
    if (target != nullptr && OccludedByObjectInFront(target, x, y))
        target = nullptr;
    GameFramework::Socket* socket = nullptr;
    DropZone* zone = nullptr;
    if (target != nullptr)
    {
        if (auto* sk = dynamic_cast<GameFramework::Socket*>(target))
        {
            if (GetSocketSlot(sk->Tag) != nullptr)
                socket = sk;
            else
                target = nullptr;
        }
        else if (auto* z = dynamic_cast<DropZone*>(target))
        {
            if (FindTargetSlot(z->Tag) != nullptr)
                zone = z;
            else
                target = nullptr;
        }
    }
    // Target hover.
    InteractableTarget* m0 = HoveredTarget;
    if (target != m0)
    {
        TargetHook(m0, 2, x, y);
        if (HoveredDropZone != nullptr)
            RaiseTargetEvent(TargetExited, HoveredDropZone);
        HoveredTarget = target;
        if (target != nullptr)
        {
            TargetHook(target, 0, x, y);
            if (zone != nullptr)
                RaiseTargetEvent(TargetEntered, zone);
        }
    }
    else if (m0 != nullptr)
    {
        TargetHook(m0, 1, x, y);
        if (zone != nullptr)
            RaiseTargetEvent(TargetHovered, zone);
    }
    HoveredDropZone = zone;

    TravelOverRoomButton(x, y, tx, ty, dt);

    // Socket hover.
    GameFramework::Socket* m = CurrentSocket;
    GameFramework::Socket* h = socket;
    if (h != nullptr)
    {
        h->PurgeDestroyed();
        if (!h->FitsPhysics(get_Physics()))
            h = nullptr;
    }
    if (h != nullptr && h != m)
    {
        if (m != nullptr)
        {
            RaiseSocketEvent(SocketExited, m);
            TargetHook(m, 2, x, y);
        }
        RaiseSocketEvent(SocketEntered, h);
    }
    else if (h != nullptr)
    {
        RaiseSocketEvent(SocketHovered, h);
        TargetHook(h, 1, x, y);
    }
    else if (m != nullptr)
    {
        RaiseSocketEvent(SocketExited, m);
        TargetHook(m, 2, x, y);
        if (CurrentSocket == m)
            CurrentSocket = nullptr;
    }
    CurrentSocketSlot = nullptr;
    if (h != nullptr && SocketSlots != nullptr)
    {
        CurrentSocketSlot = GetSocketSlot(h->Tag);
        if (CurrentSocketSlot != nullptr && CurrentSocket == m)
            CurrentSocket = h;
    }
    if (CurrentSocketSlot == nullptr && m != nullptr)
    {
        // The exit hook runs a second time here, as the receivers expect.
        TargetHook(m, 2, x, y);
        if (CurrentSocket == m)
            CurrentSocket = nullptr;
    }
    if (Dragged != nullptr)
        RaiseDynamic(Dragged, static_cast<Managed::ManagedObject*>(this), Vector2{x, y});
    return true;
}

void Draggable::PointerMovedAt(float x, float y, float dx, float dy)
{
    if (y < 0.0f && BagHolds())
        return;
    if (Moved != nullptr)
        RaiseDynamic(Moved, static_cast<Managed::ManagedObject*>(this), Vector2{x, y});
    if (CurrentSocket != nullptr)
        RaiseSocketEvent(MovedInSocket, CurrentSocket);
    if (HoveredDropZone != nullptr)
        RaiseTargetEvent(MovedOverTarget, HoveredDropZone);
    if (std::sqrt(dx * dx + dy * dy) > 0.035f)
        PressTime = 0.1f;
}

// ---- release and drop --------------------------------------------------------------------------

void Draggable::StartSettle()
{
    StopSettle();
    settleRoutine = StartCoroutine(DraggableRoutines::Settle(this));
}

void Draggable::StopSettle()
{
    if (settleRoutine != nullptr)
        StopCoroutine(settleRoutine);
    settleRoutine = nullptr;
}

void Draggable::OnRelease(float x, float y)
{
    const float now = Time::time();
    if (!IsDragging)
    {
        if (now - PressTime >= HoldDelay)
            return;
        PressTime = 0.0f;
        GrabOffset = Vector2{0, 0};
        if (Tapped != nullptr)
            RaiseDynamic(Tapped, static_cast<Managed::ManagedObject*>(this), Vector2{x, y});
        if (fsm != nullptr)
            SendFsmEvent(fsm, kTapEvent);
        return;
    }
    BRPhysics* ph = get_Physics();
    GrabOffset = Vector2{0, 0};
    PressTime = 0.0f;
    IsDragging = false;
    ph->set_IsKinematic(false);
    ph->SetSimulated(true);
    ReleasePosition = GetPosition2D();
    ReleasePointer = Vector2{x, y};
    if (gameObject()->activeInHierarchy())
    {
        if (growRoutine != nullptr)
        {
            StopCoroutine(growRoutine);
            growRoutine = nullptr;
        }
        if (shrinkRoutine == nullptr)
            shrinkRoutine = StartCoroutine(DraggableRoutines::RestoreVisual(this));
    }
    HolderLocked = false;
    float surface = 0.0f;
    ObjectHolder* holder = ph->FindHolderBelow(surface, true, 0.0f);
    if (holder != nullptr)
    {
        // Let go sunk into a solid holder: lifted so that its solid bottom ends just under the
        // holder's top edge, where it rests.
        VivovEngine::Collider2D* top = holder->Collider();
        VivovEngine::Collider2D* solid = ph->get_SolidCollider();
        if (Live(top) && !top->isTrigger() && Live(solid))
        {
            const float bottom = solid->bounds().min().y + 0.1f;
            const float edge = top->bounds().max().y + EdgeRadiusOf(top);
            if (edge > bottom)
                SetPositionY(GetPosition().y + (edge - bottom));
        }
    }
    else
    {
        // Inside the room, then onto the floor under the object.
        BRCameraManager* cm = BRCameraManager::Instance();
        VivovEngine::Collider2D* trigger = ph->get_MainCollider();
        if (cm != nullptr && cm->get_CurrentRoom() != nullptr && Live(trigger))
        {
            Room* room = cm->get_CurrentRoom();
            const float w = trigger->bounds().size().x;
            Vector3 p = GetPosition();
            if (p.x - w < room->MinX)
                p.x = room->MinX + w;
            if (p.x + w > room->MaxX)
                p.x = room->MaxX - w;
            transform()->set_position(p);
        }
        VivovEngine::Collider2D* solid = ph->get_SolidCollider();
        if (Live(solid))
        {
            const bool triggers = VivovEngine::Physics2D::queriesHitTriggers();
            VivovEngine::Physics2D::set_queriesHitTriggers(false);
            const VivovEngine::Bounds b = solid->bounds();
            const VivovEngine::RaycastHit2D hit = VivovEngine::Physics2D::Raycast(Vector2{GetPosition().x, b.min().y}, Vector2{0, 1}, kInf,
                                                                                  FloorMask(), -kInf, kInf);
            VivovEngine::Physics2D::set_queriesHitTriggers(triggers);
            if (VivovEngine::RaycastHit2D::op_Implicit(hit))
            {
                VivovEngine::RaycastHit2D copy = hit;
                const float rim = 2.0f * EdgeRadiusOf(copy.collider());
                SetPositionY(rim + (copy.point().y - solid->offset().y) + (b.size().y + 0.01f));
            }
        }
        holder = ph->FindHolderBelow(surface, false, 0.0f);
    }
    if (Live(holder))
    {
        // While a save is written the object goes under the holder at once.
        if (SaveInProgress())
            HierarchyUtils::SetParent(this, holder);
        holder->SortChildren();
    }
    const float speed = std::sqrt(DragVelocity.x * DragVelocity.x + DragVelocity.y * DragVelocity.y);
    if (!gameObject()->activeInHierarchy())
        return;
    const bool saving = SaveInProgress();
    if (CurrentSocket != nullptr && CurrentSocketSlot != nullptr && !CurrentSocketSlot->KeepPhysics)
    {
        GameFramework::Socket* socket = CurrentSocket;
        RaiseSocketEvent(DroppedInSocket, socket);
        RaiseSocketEvent(SocketExited, socket);
        if (!saving && socket->ReceiveAt(this, CurrentSocketSlot))
        {
            PlaySetting(DropSound);
            RaiseReleased(this, Vector2{x, y});
            if (HoveredTarget != nullptr)
            {
                TargetHook(HoveredTarget, 2, x, y);
                TargetHook(HoveredTarget, 3, x, y);
                HoveredTarget = nullptr;
            }
            return;
        }
    }
    CurrentSocket = nullptr;
    CurrentSocketSlot = nullptr;
    if (HoveredTarget != nullptr)
    {
        TargetHook(HoveredTarget, 2, x, y);
        TargetHook(HoveredTarget, 3, x, y);
        HoveredTarget = nullptr;
    }
    bool thrown = false;
    if (speed > kThrowSpeed && !saving && DragVelocity.y > 0.0f)
    {
        DragVelocity = Vector2{DragVelocity.x / speed, DragVelocity.y / speed};
        const float force = Clampf(speed * 250.0f, 0.0f, kMaxThrowForce);
        ph->AddForce(Vector2{DragVelocity.x * force, DragVelocity.y * force}, 0);
        StopSettle();
        thrown = true;
    }
    bool droppedToLevel = false;
    if (!thrown && !saving)
    {
        // Dropped onto another object standing lower: fall through to its level.
        if (Draggable* other = DraggableUnder(x, y); other != nullptr)
        {
            VivovEngine::Collider2D* mySolid = ph->get_SolidCollider();
            VivovEngine::Collider2D* otherSolid = other->get_Physics()->get_SolidCollider();
            const float bottom = mySolid->bounds().min().y;
            const float level = otherSolid->bounds().min().y;
            const float d = level - bottom;
            if (d < 0.0f)
            {
                if (ObjectHolder* h = ph->FindHolderBelow(HolderSurfaceY, false, d); Live(h))
                    h->SortChildren();
                if (IgnoreCollidersAbove(other, bottom, level))
                {
                    float localSurface = 0.0f;
                    holder = ph->FindHolderBelow(localSurface, false, d, IgnoredColliders);
                    droppedToLevel = true;
                }
            }
        }
    }
    if (!thrown)
    {
        if (holder != nullptr && !droppedToLevel)
        {
            // The framework's holders keep what they hold dynamic (they set no body type for it).
            ph->set_IsKinematic(false);
            if (ph->get_IsKinematic() && DroppedOnHolder != nullptr)
                RaiseDynamic(DroppedOnHolder, static_cast<Managed::ManagedObject*>(this), holder->Collider());
        }
        if (!ph->get_IsKinematic())
            HolderLocked = true;
        if (saving)
        {
            if (holder != nullptr)
            {
                if (auto* hc = dynamic_cast<VivovEngine::Component*>(holder); Live(hc))
                    HierarchyUtils::SetParent(this, hc);
            }
        }
        else if (Equal2(PressPosition, ReleasePointer))
        {
            StartCoroutine(DraggableRoutines::GlideBack(this));
        }
        if (ph->get_IsKinematic())
        {
            if (auto* hc = dynamic_cast<VivovEngine::Component*>(holder); Live(hc))
                HierarchyUtils::SetParent(this, hc);
        }
        else
        {
            StopSettle();
            StartSettle();
        }
    }
    else
    {
        StartSettle();
    }
    PlaySetting(DropSound);
    RaiseReleased(this, Vector2{x, y});
    if (HoveredDropZone != nullptr)
    {
        RaiseTargetEvent(TargetExited, HoveredDropZone);
        RaiseTargetEvent(DroppedOnTarget, HoveredDropZone);
        HoveredDropZone = nullptr;
    }
}

void Draggable::Drop()
{
    BRPhysics* ph = get_Physics();
    float surface = 0.0f;
    ObjectHolder* holder = ph->FindHolderBelow(surface, true, 0.0f);
    VivovEngine::Collider2D* solid = ph->get_SolidCollider();
    if (holder == nullptr && Live(solid))
    {
        const bool triggers = VivovEngine::Physics2D::queriesHitTriggers();
        VivovEngine::Physics2D::set_queriesHitTriggers(false);
        const VivovEngine::Bounds b = solid->bounds();
        VivovEngine::RaycastHit2D hit =
            VivovEngine::Physics2D::Raycast(Vector2{GetPosition().x, b.min().y}, Vector2{0, 1}, kInf, FloorMask(), -kInf, kInf);
        if (VivovEngine::RaycastHit2D::op_Implicit(hit))
            SetPositionY(hit.point().y - solid->offset().y + (b.size().y + 0.01f));
        VivovEngine::Physics2D::set_queriesHitTriggers(triggers);
        holder = ph->FindHolderBelow(surface, true, 0.0f);
    }
    if (Live(solid))
        SetSortingOrderOf(this, HierarchyUtils::SortingOrderFromHeight(ph->get_ProbePoint().y));
    if (auto* hc = dynamic_cast<VivovEngine::Component*>(holder); Live(hc))
    {
        HierarchyUtils::SetParent(this, hc);
        holder->SortChildren();
    }
    HolderLocked = true;
    ph->set_IsKinematic(false);
    HasLanded = false;
    if (gameObject()->activeInHierarchy())
        StartSettle();
    else
        GameLog::Log(std::string("Draggable: not dropped, inactive: ") + Managed::ToUTF8(gameObject()->name()));
}

void Draggable::TravelOverRoomButton(float x, float y, float tx, float ty, float dt)
{
    RoomButton* button = nullptr;
    if (Interactable* front = get_Physics()->CastOneWithShape(CastShape::PointAtCoordinates, x, y); Live(front))
        button = front->GetComponent<RoomButton>();
    if (!Live(button))
        button = nullptr;
    if (button != HoveredRoomButton)
    {
        RoomHoverTime = 0.0f;
        HoveredRoomButton = button;
        return;
    }
    if (button == nullptr)
        return;
    RoomHoverTime += dt;
    if (RoomHoverTime <= kRoomHoverTime)
        return;
    RoomHoverTime = 0.0f;
    Managed::String* roomKey = button->TargetRoom != nullptr ? button->TargetRoom->Name : nullptr;
    if (button->IgnoreDrags || (roomKey != nullptr && ExcludedRooms != nullptr && ExcludedRooms->Contains(roomKey)))
        return;
    CameraRig* rig = CameraRig::Instance();
    const float before = Live(rig) ? rig->transform()->position().x : 0.0f;
    button->GoToRoom(false, true);
    const float after = Live(rig) ? rig->transform()->position().x : 0.0f;
    // The object travels with the camera.
    const Vector3 p = GetPosition();
    transform()->set_position(Vector3{tx + after - before, ty, p.z});
}

bool Draggable::OccludedByObjectInFront(InteractableTarget* target, float x, float y)
{
    // The objects under the finger that are drawn in front of the receiver, front-most first.
    std::vector<Interactable*> list = get_Physics()->CastInteractables(x, y);
    std::vector<Interactable*> front;
    // Without sorting groups nothing is known to be in front.
    if (!Live(target->SortingGroup()))
        return false;
    for (Interactable* e : list)
        if (Live(e) && e != target && Live(e->SortingGroup()) && IsInFrontOf(e, target))
            front.push_back(e);
    if (front.empty())
        return false;
    Interactable* top = front.front();
    Interactable* overlapping = nullptr;
    for (Interactable* o : front)
    {
        const bool overlaps = Interaction().renderersOverlap == nullptr ||
                              Interaction().renderersOverlap(target->gameObject(), o->gameObject());
        if (overlaps)
        {
            overlapping = o;
            break;
        }
    }
    (void)top;
    if (overlapping == nullptr)
        return false;
    VivovEngine::Transform* targetTransform = target->transform();
    VivovEngine::Transform* o = overlapping->transform();
    // Parts of the receiver and items resting in sockets never block it.
    if (o->IsChildOf(targetTransform))
        return false;
    if (auto* d = dynamic_cast<Draggable*>(overlapping); d != nullptr && d->get_IsInSocket())
        return false;
    // A sibling branch of the receiver (same parent) is part of the same scenery; anything else in
    // front of it covers it.
    VivovEngine::Transform* targetParent = targetTransform->parent();
    if (!Live(targetParent))
        return true;
    for (VivovEngine::Transform* p = o->parent(); Live(p); p = p->parent())
        if (p == targetParent)
            return false;
    return true;
}

Draggable* Draggable::DraggableUnder(float x, float y)
{
    Interactable* hit = get_Physics()->CastOne(x, y);
    if (!Live(hit))
        return nullptr;
    Draggable* d = dynamic_cast<Draggable*>(hit);
    if (d == nullptr)
        d = hit->GetComponentInParent<Draggable>();
    if (!Live(d) || d == this)
        return nullptr;
    if (Interaction().bagContains != nullptr && Interaction().bagContains(d->gameObject()))
        return nullptr;
    return d;
}

bool Draggable::IgnoreCollidersAbove(Draggable* other, float bottom, float level)
{
    if (level <= 0.0f || bottom <= level)
        return false;
    IsDroppingToLevel = true;
    BRPhysics* ph = get_Physics();
    if (IgnoredColliders == nullptr)
        IgnoredColliders = Managed::List<VivovEngine::Component*>::New();
    Managed::ArrayOf<VivovEngine::RaycastHit2D> hits = VivovEngine::Physics2D::BoxCastAll(
        Vector2{GetPosition().x, bottom + 99.0f}, Vector2{0.055f, 0.1f}, 0.0f, Vector2{0, -1}, 9999.0f, LevelMask());
    const int32_t count = hits != nullptr ? hits->GetLength() : 0;
    VivovEngine::Collider2D* lowest = nullptr;
    float lowestBottom = kInf;
    for (int32_t i = 0; i < count; ++i)
    {
        VivovEngine::Collider2D* c = (*hits)[i].collider();
        if (!Live(c))
            continue;
        const float b = c->bounds().min().y;
        if (lowest == nullptr || b < lowestBottom)
        {
            lowest = c;
            lowestBottom = b;
        }
    }
    for (int32_t i = 0; i < count; ++i)
    {
        VivovEngine::RaycastHit2D hit = (*hits)[i];
        VivovEngine::Collider2D* c = hit.collider();
        if (!Live(c) || hit.point().y - 0.05f < level || c->transform()->position().y < 0.0f || c == lowest)
            continue;
        if (!IsEdgeOrBox(c))
            continue;
        ObjectHolder* holder = c->GetComponent<ObjectHolder>();
        if (!Live(holder))
            continue;
        // Holders in front of the lower object keep their collisions: the object falls behind them.
        bool inFront = false;
        try
        {
            inFront = HierarchyUtils::IsDrawnAbove(holder->SortingGroup(), other->SortingGroup());
        }
        catch (const Managed::ManagedThrow&)
        {
            inFront = false;
        }
        if (inFront)
            continue;
        VivovEngine::Physics2D::IgnoreCollision(ph->get_SolidCollider(), c, true);
        VivovEngine::Physics2D::IgnoreCollision(ph->get_MainCollider(), c, true);
        IgnoredColliders->Add(c);
    }
    FloorLevel = level;
    if (Live(other->CurrentHolder))
    {
        VivovEngine::Collider2D* hc = other->CurrentHolder->Collider();
        // Polygon holders are turned into triggers; an object falling to one stays a hair above.
        if (Live(hc) && hc->GetClass() == Managed::ManagedClassOf<VivovEngine::PolygonCollider2D>::Get())
            FloorLevel += 0.01f;
    }
    return true;
}

void Draggable::DropToLevel(Draggable* other, float level)
{
    if (other == nullptr)
    {
        GameLog::Log(std::string("Draggable: no object to drop to the level of"));
        return;
    }
    if (!(level < GetPosition().y))
        return;
    BRPhysics* ph = get_Physics();
    const float bottom = ph->get_SolidCollider()->bounds().min().y;
    transform()->SetParent(nullptr);
    CurrentHolder = nullptr;
    HolderLocked = false;
    StopSettle();
    if (!IgnoreCollidersAbove(other, bottom, level))
        return;
    // Trigger holders are searched only when the other object stands on one.
    const bool includeTriggers = Live(other->CurrentHolder) && Live(other->CurrentHolder->Collider()) && other->CurrentHolder->Collider()->isTrigger();
    TriggerHitsOff off(!includeTriggers);
    if (ObjectHolder* h = ph->FindHolderBelow(HolderSurfaceY, false, level - bottom); Live(h))
    {
        HierarchyUtils::SetParent(this, h);
        h->SortChildren();
    }
}

void Draggable::SnapToStartSocket(bool useStartSocket)
{
    if (!Live(this) || !Live(gameObject()) || !enabled())
        return;
    BRPhysics* ph = GetComponent<BRPhysics>();
    if (!Live(ph))
        return;
    const Vector3 p = GetPosition();
    transform()->set_position(Vector3{HomePosition.x, HomePosition.y, p.z});
    if (VivovEngine::Collider2D* trigger = ph->get_MainCollider(); Live(trigger))
        trigger->set_enabled(true);
    if (VivovEngine::Collider2D* solid = ph->get_SolidCollider(); Live(solid))
        solid->set_enabled(true);
    GameFramework::Socket* start = nullptr;
    if (useStartSocket && StartSocketKey != -1)
    {
        Managed::List<RegisteredObject*>* ids = SceneUtils::FindAllInLoadedScenes<RegisteredObject>();
        for (int32_t i = 0; ids != nullptr && i < ids->GetCount(); ++i)
        {
            RegisteredObject* id = ids->Get(i);
            if (Live(id) && id->Id == StartSocketKey)
            {
                start = id->GetComponent<GameFramework::Socket>();
                break;
            }
        }
    }
    SocketSlot* slot = Live(start) ? GetSocketSlot(start->Tag) : nullptr;
    if (slot != nullptr)
    {
        transform()->set_localScale(Vector3{1, 1, 1});
        VivovEngine::Transform* visual = VisualOf(this);
        const Vector3 savedScale = Live(visual) ? visual->localScale() : Vector3{1, 1, 1};
        SetVisualScale(visual, Vector2{1, 1});
        VivovEngine::Transform* parent = transform()->parent();
        if (!start->Receive(this, slot, false, nullptr, true) && transform()->parent() == parent)
        {
            LandingVolume = 0.0f;
            Drop();
            SetLocalAngleZ(0.0f);
        }
        transform()->set_localScale(Vector3{1, 1, 1});
        SetVisualScale(visual, Vector2{savedScale.x, savedScale.y});
        return;
    }
    LandingVolume = 0.0f;
    Drop();
    SetLocalAngleZ(0.0f);
}

// ---- sockets, start-up and collisions ----------------------------------------------------------

// ---- sockets, start-up and collisions ----------------------------------------------------------

void Draggable::SetSocket(GameFramework::Socket* socket, SocketSlot* slot, bool playSound)
{
    CurrentSocket = socket;
    if (slot == nullptr)
        slot = GetSocketSlot(socket != nullptr ? socket->Tag : nullptr);
    CurrentSocketSlot = slot;
    if (slot != nullptr && playSound)
    {
        if (AudioController* c = PlayCategorySound(); Live(c))
            VivovEngine::Object::Destroy(c->gameObject(), 2.0f);
    }
    RaiseSocketEvent(PlacedInSocket, socket);
}

void Draggable::AttachToSocket(GameFramework::Socket* socket, SocketSlot* slot)
{
    CurrentSocket = socket;
    CurrentSocketSlot = slot != nullptr ? slot : GetSocketSlot(socket != nullptr ? socket->Tag : nullptr);
    RaiseSocketEvent(AttachedToSocket, socket);
}

void Draggable::RaiseDetachedFromSocket(Managed::ManagedObject*, GameFramework::Socket* socket) { RaiseSocketEvent(DetachedFromSocket, socket); }

void Draggable::RestoreIgnoredCollisions()
{
    if (IgnoredColliders == nullptr || IgnoredColliders->GetCount() == 0)
        return;
    BRPhysics* ph = get_Physics();
    for (int32_t i = 0; i < IgnoredColliders->GetCount(); ++i)
    {
        auto* c = static_cast<VivovEngine::Collider2D*>(IgnoredColliders->Get(i));
        VivovEngine::Physics2D::IgnoreCollision(ph->get_SolidCollider(), c, false);
        VivovEngine::Physics2D::IgnoreCollision(ph->get_MainCollider(), c, false);
    }
    IgnoredColliders->Clear();
}

void Draggable::Start()
{
    fsm = FindFsm(this);
    if (IgnoredColliders == nullptr)
        IgnoredColliders = Managed::List<VivovEngine::Component*>::New();
    if (StartSocketKey == 0)
    {
        // The socket the scene's author put the object in: on the parent, or above a socket anchor.
        int32_t key = -1;
        VivovEngine::Transform* parent = transform()->parent();
        if (Live(parent))
        {
            GameFramework::Socket* s = parent->GetComponent<GameFramework::Socket>();
            if (!Live(s) && Live(parent->GetComponent<SocketAnchor>()) && Live(parent->parent()))
                s = parent->parent()->GetComponent<GameFramework::Socket>();
            if (Live(s))
            {
                LandingVolume = 1.0f;
                // Logs a missing id component; the object then has no start socket.
                if (RegisteredObject* id = HierarchyUtils::GetRequiredComponent(static_cast<VivovEngine::Component*>(s)); Live(id))
                    key = id->Id;
            }
        }
        StartSocketKey = key;
    }
    if (HomePosition.x == 0.0f && HomePosition.y == 0.0f)
        HomePosition = GetPosition2D();
}

void Draggable::OnTriggerStay2D(VivovEngine::Collider2D* other)
{
    if (CurrentSocket != nullptr && CurrentSocketSlot != nullptr && !CurrentSocketSlot->KeepPhysics)
        return;
    BRPhysics* ph = get_Physics();
    VivovEngine::Collider2D* solid = ph->get_SolidCollider();
    if (!solid->enabled() || ph->get_IsKinematic())
        return;
    const bool attach = !IsDragging && !HasLanded && Live(other) && other->isTrigger() && !IsDroppingToLevel && CurrentHolder == nullptr &&
                        !HolderLocked;
    if (IsDroppingToLevel && FloorLevel > solid->bounds().min().y)
    {
        // The fall to a level is over: rest on the holder there.
        float surface = 0.0f;
        ObjectHolder* h = ph->FindHolderBelow(surface, false, 0.0f);
        if (!Live(h))
            return;
        ph->set_IsKinematic(false);
        HierarchyUtils::SetParent(this, h);
        StopSettle();
        RestoreIgnoredCollisions();
        IsDroppingToLevel = false;
        h->SortChildren();
        return;
    }
    if (!attach)
        return;
    if (ObjectHolder* h = other->GetComponent<ObjectHolder>(); Live(h))
    {
        HierarchyUtils::SetParent(this, h);
        CurrentHolder = h;
        h->SortChildren();
    }
    PlayCategorySound();
}

void Draggable::OnCollisionEnter2D(VivovEngine::Collision2D* collision)
{
    if (collision != nullptr && CurrentSocket != nullptr && Landed != nullptr)
        RaiseDynamic(Landed, static_cast<Managed::ManagedObject*>(this), collision);
    BRPhysics* ph = GetComponent<BRPhysics>();
    if (!Live(ph))
        return;
    VivovEngine::Rigidbody2D* body = ph->get_Body();
    bool play = LandingVolume == 1.0f;
    if (!play && Live(body))
    {
        const float f = std::pow(Clampf(body->velocity().y, 0.0f, 2.0f) * 0.5f, 3.5f);
        play = LandingVolume * f > 0.1f;
    }
    if (play)
    {
        PlayCategorySound();
    }
    LandingVolume = LandingVolume > 0.3f ? LandingVolume - 0.3f : 0.0f;
    if (Live(body))
    {
        body->set_drag(body->drag() + 0.5f);
        const float g = body->gravityScale();
        if (g > 0.0f)
            body->set_gravityScale(g > 1.0f ? std::max(1.0f, g - 0.65f) : std::min(1.0f, g + 0.65f));
    }
    if (Live(CurrentHolder))
        CurrentHolder->SortChildren();
}

void Draggable::OnCollisionStay2D(VivovEngine::Collision2D* collision)
{
    if (collision == nullptr || collision->m_ContactCount == 0)
        return;
    if (CurrentSocket != nullptr && CurrentSocketSlot != nullptr && !CurrentSocketSlot->KeepPhysics)
        return;
    if (settleRoutine != nullptr)
    {
        StopSettle();
        RestoreIgnoredCollisions();
        IsDroppingToLevel = false;
    }
    if (!IsDragging && CurrentHolder == nullptr)
    {
        VivovEngine::Transform* hit = collision->transform();
        if (Live(hit) && !transform()->IsChildOf(hit))
        {
            HolderLocked = false;
            if (ObjectHolder* h = hit->GetComponent<ObjectHolder>(); Live(h))
            {
                HierarchyUtils::SetParent(this, h);
                h->SortChildren();
                CurrentHolder = h;
            }
        }
    }
    if (!HasLanded && !IsDragging && Landed != nullptr)
        RaiseDynamic(Landed, static_cast<Managed::ManagedObject*>(this), collision);
    HasLanded = true;
}
} // namespace GameFramework
