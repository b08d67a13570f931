// vivov: own unit
#include "game/interaction/Draggable.h"

#include <cmath>
#include <limits>

#include "Modules/Physics2D/scripting/Collision2DScript.h"
#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "game/framework/core/GameLog.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/interaction/ItemVisual.h"
#include "game/framework/interaction/SmallComponents.h"
#include "game/framework/sound/AudioController.h"
#include "game/framework/sound/BRSoundManager.h"
#include "game/interaction/AppManager.h"
#include "game/interaction/BRPhysics.h"
#include "game/interaction/Clickable.h"
#include "game/interaction/InteractionServices.h"
#include "game/interaction/RoomTable.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/Rect.h"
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
    if (Socket == nullptr)
        return false;
    return Interaction().socketHolds != nullptr && Interaction().socketHolds(Socket, this);
}

bool Draggable::BagHolds() { return Interaction().bagContains != nullptr && Interaction().bagContains(gameObject()); }

bool Draggable::KeepsPhysicsInSocket() { return CurrentSocketSlot != nullptr && CurrentSocketSlot->keepPhysics; }

SocketSlot* Draggable::GetSocketSlot(Managed::String* tagKey)
{
    for (int32_t i = 0; SocketSlots != nullptr && i < SocketSlots->GetCount(); ++i)
    {
        SocketSlot* s = SocketSlots->Get(i);
        if (s == nullptr || s->tagKey == nullptr)
            Managed::RaiseNullReference();
        if (tagKey != nullptr && s->tagKey->View() == tagKey->View())
            return s;
    }
    if (!AllowDefaultSlot || tagKey == nullptr || tagKey->View() != u"default")
        return nullptr;
    auto* slot = Managed::New<SocketSlot>();
    slot->tagKey = Managed::String::New(kDefaultSlotKey);
    return slot;
}

TargetSlot* Draggable::FindTargetSlot(Managed::String* key)
{
    for (int32_t i = 0; TargetSlots != nullptr && i < TargetSlots->GetCount(); ++i)
    {
        TargetSlot* t = TargetSlots->Get(i);
        if (t != nullptr && t->tagKey != nullptr && key != nullptr && t->tagKey->View() == key->View())
            return t;
    }
    return nullptr;
}

void Draggable::RaiseReceiver(ReceiverEventHandler* field, Managed::ManagedObject* receiver)
{
    if (field != nullptr)
        RaiseDynamic(field, static_cast<Managed::ManagedObject*>(this), receiver);
}

void Draggable::TargetHook(Managed::ManagedObject* target, int32_t hook, float x, float y)
{
    if (target != nullptr && Interaction().targetHook != nullptr)
        Interaction().targetHook(target, hook, this, Vector2{x, y});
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
    growRunning = false;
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
    if (Socket != nullptr)
    {
        if (VivovEngine::Transform* v = VisualOf(this))
        {
            const Vector3 e = v->localEulerAngles();
            v->set_localEulerAngles(Vector3{e.x, e.y, DropAngle});
        }
        SetLocalAngleZ(0.0f);
        if (Interaction().socketRemoveItem != nullptr)
            Interaction().socketRemoveItem(Socket, this);
        Socket = nullptr;
    }
    RestoreIgnoredCollisions();
    HierarchyUtils::SetParent(this, nullptr);
    if (CurrentHolder != nullptr)
    {
        if (Interaction().holderSortChildren != nullptr)
            Interaction().holderSortChildren(CurrentHolder);
        CurrentHolder = nullptr;
    }
    ph->set_IsKinematic(true);
    StopSettle();
    shrinkRunning = false;
    shrinkRoutine = nullptr;
    if (!growRunning)
    {
        growRunning = true;
        growRoutine = StartCoroutine(GrowRoutine());
    }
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
    Managed::ManagedObject* target = get_Physics()->FindTarget(this, false, x, y, 0.15f);
    Managed::ManagedObject* socket = nullptr;
    Managed::ManagedObject* zone = nullptr;
    if (target != nullptr)
    {
        const int32_t kind = Interaction().targetKind != nullptr ? Interaction().targetKind(target) : 0;
        Managed::String* key = Interaction().targetKey != nullptr ? Interaction().targetKey(target) : nullptr;
        if (kind == 1)
        {
            if (GetSocketSlot(key) != nullptr)
                socket = target;
            else
                target = nullptr;
        }
        else if (kind == 2)
        {
            if (FindTargetSlot(key) != nullptr)
                zone = target;
            else
                target = nullptr;
        }
    }
    // Target hover.
    Managed::ManagedObject* m0 = HoveredTarget;
    if (target != m0)
    {
        TargetHook(m0, 2, x, y);
        if (HoveredDropZone != nullptr)
            RaiseReceiver(TargetExited, HoveredDropZone);
        HoveredTarget = target;
        if (target != nullptr)
        {
            TargetHook(target, 0, x, y);
            if (zone != nullptr)
                RaiseReceiver(TargetEntered, zone);
        }
    }
    else if (m0 != nullptr)
    {
        TargetHook(m0, 1, x, y);
        if (zone != nullptr)
            RaiseReceiver(TargetHovered, zone);
    }
    HoveredDropZone = zone;

    // Socket hover.
    Managed::ManagedObject* m = Socket;
    Managed::ManagedObject* h = socket;
    if (h != nullptr)
    {
        if (Interaction().socketPurgeDestroyed != nullptr)
            Interaction().socketPurgeDestroyed(h);
        if (Interaction().socketIsCompatible != nullptr && !Interaction().socketIsCompatible(h, this))
            h = nullptr;
    }
    if (h != nullptr && h != m)
    {
        if (m != nullptr)
        {
            RaiseReceiver(SocketExited, m);
            TargetHook(m, 2, x, y);
        }
        RaiseReceiver(SocketEntered, h);
    }
    else if (h != nullptr)
    {
        RaiseReceiver(SocketHovered, h);
        TargetHook(h, 1, x, y);
    }
    else if (m != nullptr)
    {
        RaiseReceiver(SocketExited, m);
        TargetHook(m, 2, x, y);
        if (Socket == m)
            Socket = nullptr;
    }
    CurrentSocketSlot = nullptr;
    if (h != nullptr && SocketSlots != nullptr)
    {
        CurrentSocketSlot = GetSocketSlot(Interaction().targetKey != nullptr ? Interaction().targetKey(h) : nullptr);
        if (CurrentSocketSlot != nullptr && Socket == m)
            Socket = h;
    }
    if (CurrentSocketSlot == nullptr && m != nullptr)
    {
        // The exit hook runs a second time here, as the receivers expect.
        TargetHook(m, 2, x, y);
        if (Socket == m)
            Socket = nullptr;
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
    TargetHook(HoveredTarget, 4, x, y);
    if (Socket != nullptr)
        RaiseReceiver(MovedInSocket, Socket);
    if (HoveredDropZone != nullptr)
        RaiseReceiver(MovedOverTarget, HoveredDropZone);
    if (std::sqrt(dx * dx + dy * dy) > 0.035f)
        PressTime = 0.1f;
}

Managed::ScriptCoroutine Draggable::GrowRoutine()
{
    VivovEngine::Transform* v = VisualOf(this);
    const float fromAngle = Live(v) ? v->localEulerAngles().z : 0.0f;
    const float s = DragScalePercent * 0.01f + 1.0f;
    float t = 0.0f;
    while (IsDragging && t < 1.0f && growRunning)
    {
        t = Clamp01(t + Time::deltaTime() * 10.0f);
        SetVisualScale(v, Lerp2(Vector2{1, 1}, Vector2{s, s}, t));
        if (Live(v))
        {
            const Vector3 e = v->localEulerAngles();
            v->set_localEulerAngles(Vector3{e.x, e.y, LerpAngle(fromAngle, DragAngle, t)});
        }
        co_yield nullptr;
    }
    if (!growRunning)
        co_return;
    if (IsDragging)
    {
        SetVisualScale(v, Vector2{s, s});
        if (Live(v))
        {
            const Vector3 e = v->localEulerAngles();
            v->set_localEulerAngles(Vector3{e.x, e.y, DragAngle});
        }
    }
    if (ScaledUp != nullptr)
        ScaledUp->Invoke(this);
    growRunning = false;
    growRoutine = nullptr;
}

// ---- release and drop --------------------------------------------------------------------------

void Draggable::StartSettle()
{
    StopSettle();
    settleRunning = true;
    settleRoutine = StartCoroutine(SettleRoutine());
}

void Draggable::StopSettle()
{
    settleRunning = false;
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
        growRunning = false;
        growRoutine = nullptr;
        if (!shrinkRunning)
        {
            shrinkRunning = true;
            shrinkRoutine = StartCoroutine(ShrinkRoutine());
        }
    }
    HolderLocked = false;
    float surface = 0.0f;
    Managed::ManagedObject* holder = ph->FindHolderBelow(surface, true, 0.0f);
    if (holder == nullptr)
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
                SetPositionY(copy.point().y - solid->offset().y + (b.size().y + 0.01f));
            }
        }
        holder = ph->FindHolderBelow(surface, false, 0.0f);
    }
    if (holder != nullptr && Interaction().holderSortChildren != nullptr)
        Interaction().holderSortChildren(holder);
    const float speed = std::sqrt(DragVelocity.x * DragVelocity.x + DragVelocity.y * DragVelocity.y);
    if (!gameObject()->activeInHierarchy())
        return;
    const bool saving = SaveInProgress();
    if (Socket != nullptr && CurrentSocketSlot != nullptr && !CurrentSocketSlot->keepPhysics)
    {
        Managed::ManagedObject* socket = Socket;
        RaiseReceiver(DroppedInSocket, socket);
        RaiseReceiver(SocketExited, socket);
        if (!saving && Interaction().socketReceiveAt != nullptr && Interaction().socketReceiveAt(socket, this, CurrentSocketSlot))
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
    Socket = nullptr;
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
    if (!thrown)
    {
        if (holder != nullptr)
        {
            const bool kinematic = Interaction().holderKeepsKinematic != nullptr && Interaction().holderKeepsKinematic(holder);
            ph->set_IsKinematic(kinematic);
            if (kinematic && DroppedOnHolder != nullptr)
            {
                auto* c = Interaction().holderCollider != nullptr ? static_cast<VivovEngine::Collider2D*>(Interaction().holderCollider(holder)) : nullptr;
                RaiseDynamic(DroppedOnHolder, static_cast<Managed::ManagedObject*>(this), c);
            }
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
            StartCoroutine(ReturnRoutine());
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
        RaiseReceiver(TargetExited, HoveredDropZone);
        RaiseReceiver(DroppedOnTarget, HoveredDropZone);
        HoveredDropZone = nullptr;
    }
}

void Draggable::Drop()
{
    BRPhysics* ph = get_Physics();
    float surface = 0.0f;
    Managed::ManagedObject* holder = ph->FindHolderBelow(surface, true, 0.0f);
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
        if (Interaction().holderSortChildren != nullptr)
            Interaction().holderSortChildren(holder);
    }
    HolderLocked = true;
    ph->set_IsKinematic(false);
    HasLanded = false;
    if (gameObject()->activeInHierarchy())
        StartSettle();
    else
        GameLog::Log(std::string("Draggable: not dropped, inactive: ") + Managed::ToUTF8(gameObject()->name()));
}

Managed::ScriptCoroutine Draggable::ShrinkRoutine()
{
    VivovEngine::Transform* v = VisualOf(this);
    const Vector2 from = Live(v) ? Vector2{v->localScale().x, v->localScale().y} : Vector2{1, 1};
    const float fromAngle = Live(v) ? v->localEulerAngles().z : 0.0f;
    float t = 0.0f;
    if (!get_IsInSocket())
    {
        while (t < 1.0f && shrinkRunning)
        {
            if (Socket != nullptr && !get_IsInSocket())
                break;
            t = Clamp01(t + Time::deltaTime() * 10.0f);
            SetVisualScale(v, Lerp2(from, Vector2{1, 1}, t));
            if (Live(v))
            {
                const Vector3 e = v->localEulerAngles();
                v->set_localEulerAngles(Vector3{e.x, e.y, LerpAngle(fromAngle, DropAngle, t)});
            }
            co_yield nullptr;
        }
    }
    if (!shrinkRunning)
        co_return;
    SetVisualScale(v, Vector2{1, 1});
    if (Live(v))
    {
        const Vector3 e = v->localEulerAngles();
        v->set_localEulerAngles(Vector3{e.x, e.y, DropAngle});
    }
    if (ScaledDown != nullptr)
        ScaledDown->Invoke(this);
    shrinkRunning = false;
    shrinkRoutine = nullptr;
}

Managed::ScriptCoroutine Draggable::ReturnRoutine()
{
    const Vector2 from = ReleasePosition, to = PickUpPosition;
    float t = 0.0f;
    while (t < 1.0f)
    {
        t = Clamp01(t + Time::deltaTime() * 10.0f);
        const Vector2 p = Lerp2(from, to, t);
        SetPosition2D(p.x, p.y);
        co_yield nullptr;
    }
}

Managed::ScriptCoroutine Draggable::SettleRoutine()
{
    co_yield Managed::New<VivovEngine::WaitForEndOfFrame>();
    for (;;)
    {
        if (!settleRunning)
            co_return;
        BRPhysics* ph = get_Physics();
        if (IsDragging || Socket != nullptr || !ph->get_Simulated() || BagHolds())
        {
            settleRunning = false;
            settleRoutine = nullptr;
            co_return;
        }
        VivovEngine::Collider2D* solid = ph->get_SolidCollider();
        if (IsDroppingToLevel && Live(solid) && FloorLevel > solid->bounds().min().y)
            IsDroppingToLevel = false;
        const bool triggers = VivovEngine::Physics2D::queriesHitTriggers();
        VivovEngine::Physics2D::set_queriesHitTriggers(false);
        float surface = 0.0f;
        Managed::ManagedObject* h = ph->FindHolderBelow(surface, false, Live(solid) ? solid->bounds().size().y * 0.5f : 0.0f);
        VivovEngine::Physics2D::set_queriesHitTriggers(triggers);
        if (h != nullptr)
        {
            if (h != CurrentHolder)
            {
                if (CurrentHolder != nullptr && Interaction().holderSortChildren != nullptr)
                    Interaction().holderSortChildren(CurrentHolder);
                CurrentHolder = h;
                if (Interaction().holderSortChildren != nullptr)
                    Interaction().holderSortChildren(h);
            }
            if (auto* hc = dynamic_cast<VivovEngine::Component*>(h); Live(hc) && transform()->parent() != hc->transform())
                HierarchyUtils::SetParent(this, hc);
        }
        if (SettleStep != nullptr)
            SettleStep->Invoke(this);
        co_yield Managed::New<VivovEngine::WaitForFixedUpdate>();
    }
}

// ---- sockets, start-up and collisions ----------------------------------------------------------

void Draggable::SetSocket(Managed::ManagedObject* socket, SocketSlot* slot, bool playSound)
{
    Socket = socket;
    if (slot == nullptr)
        slot = GetSocketSlot(Interaction().targetKey != nullptr ? Interaction().targetKey(socket) : nullptr);
    CurrentSocketSlot = slot;
    if (slot != nullptr && playSound)
    {
        if (AudioController* c = PlayCategorySound(); Live(c))
            VivovEngine::Object::Destroy(c->gameObject(), 2.0f);
    }
    RaiseReceiver(PlacedInSocket, socket);
}

void Draggable::AttachToSocket(Managed::ManagedObject* socket, SocketSlot* slot)
{
    Socket = socket;
    CurrentSocketSlot = slot != nullptr ? slot : GetSocketSlot(Interaction().targetKey != nullptr ? Interaction().targetKey(socket) : nullptr);
    RaiseReceiver(AttachedToSocket, socket);
}

void Draggable::RaiseDetachedFromSocket(Managed::ManagedObject*, Managed::ManagedObject* socket) { RaiseReceiver(DetachedFromSocket, socket); }

void Draggable::RestoreIgnoredCollisions()
{
    if (IgnoredColliders == nullptr || IgnoredColliders->GetCount() == 0)
        return;
    BRPhysics* ph = get_Physics();
    for (int32_t i = 0; i < IgnoredColliders->GetCount(); ++i)
    {
        VivovEngine::Collider2D* c = IgnoredColliders->Get(i);
        VivovEngine::Physics2D::IgnoreCollision(ph->get_SolidCollider(), c, false);
        VivovEngine::Physics2D::IgnoreCollision(ph->get_MainCollider(), c, false);
    }
    IgnoredColliders->Clear();
}

void Draggable::Start()
{
    fsm = FindFsm(this);
    if (IgnoredColliders == nullptr)
        IgnoredColliders = Managed::List<VivovEngine::Collider2D*>::New();
    if (StartSocketKey == 0)
        StartSocketKey = -1;
    if (HomePosition.x == 0.0f && HomePosition.y == 0.0f)
        HomePosition = GetPosition2D();
}

void Draggable::OnCollisionEnter2D(VivovEngine::Collision2D* collision)
{
    if (collision != nullptr && Socket != nullptr && Landed != nullptr)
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
    if (CurrentHolder != nullptr && Interaction().holderSortChildren != nullptr)
        Interaction().holderSortChildren(CurrentHolder);
}

void Draggable::OnCollisionStay2D(VivovEngine::Collision2D* collision)
{
    if (collision == nullptr || collision->m_ContactCount == 0)
        return;
    if (Socket != nullptr && CurrentSocketSlot != nullptr && !CurrentSocketSlot->keepPhysics)
        return;
    if (settleRunning)
    {
        StopSettle();
        RestoreIgnoredCollisions();
        IsDroppingToLevel = false;
    }
    if (!IsDragging && CurrentHolder == nullptr)
        HolderLocked = false;
    if (!HasLanded && !IsDragging && Landed != nullptr)
        RaiseDynamic(Landed, static_cast<Managed::ManagedObject*>(this), collision);
    HasLanded = true;
}
} // namespace GameFramework
