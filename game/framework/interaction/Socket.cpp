#include "game/framework/interaction/Socket.h"

#include <cmath>

#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "game/framework/core/ClassWideRef.h"
#include "game/framework/core/GameLog.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/core/NeighbourServices.h"
#include "game/framework/interaction/DraggableBridge.h"
#include "game/framework/interaction/NamedEntry.h"
#include "game/framework/interaction/SocketAnchor.h"
#include "game/framework/sound/AudioController.h"
#include "game/framework/sound/BRSoundManager.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Mathf.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/Renderer.h"
#include "scripting/engine/Application.h"

using VivovEngine::Bounds;
using VivovEngine::Collider2D;
using VivovEngine::Object;
using VivovEngine::Transform;
using VivovEngine::Vector2;
using VivovEngine::Vector3;

namespace GameFramework
{
namespace
{
constexpr int32_t kKinematicBody = 1;

bool Alive(const Object* o) { return Object::op_Implicit(o); }

void SetLocalAngle(VivovEngine::Component* c, float angle) { c->transform()->set_localEulerAngles(Vector3{0.0f, 0.0f, angle}); }
float LocalAngle(VivovEngine::Component* c) { return c->transform()->localEulerAngles().z; }

Collider2D* MainColliderOf(Interactable* item)
{
    DraggableBridge& b = Draggables();
    return b.MainCollider(b.GetPhysics(item));
}
Collider2D* SolidColliderOf(Interactable* item)
{
    DraggableBridge& b = Draggables();
    return b.SolidCollider(b.GetPhysics(item));
}

// Detaches a transform from its parent (world placement kept) and puts it back where it was on
// every path, so that a measurement at unit scale never leaves the tree changed.
class DetachedForMeasure
{
public:
    explicit DetachedForMeasure(Transform* t) : m_T(t), m_Parent(t->parent()), m_Index(t->GetSiblingIndex()) { t->SetParent(nullptr, true); }
    ~DetachedForMeasure()
    {
        m_T->SetParent(m_Parent, true);
        m_T->SetSiblingIndex(m_Index);
    }
    DetachedForMeasure(const DetachedForMeasure&) = delete;
    DetachedForMeasure& operator=(const DetachedForMeasure&) = delete;

private:
    Transform* m_T;
    Transform* m_Parent;
    int32_t m_Index;
};

ClassWideRef<Managed::Dictionary<Interactable*, PlacementHandle*>> g_Placements;
} // namespace

SocketSlot* SocketSlot::New() { return Managed::New<SocketSlot>(); }

SocketSlot* SocketSlot::New(NamedEntry* key, Vector2 position, float angle, bool flag)
{
    SocketSlot* s = New();
    s->Key = key;
    s->Position = position;
    s->Angle = angle;
    s->Flag = flag;
    return s;
}

Managed::String* SocketSlot::ToString()
{
    if (Key == nullptr)
        Managed::RaiseNullReference();
    std::string text = Managed::ToUTF8(Key->Name);
    for (char& c : text)
        if (c == '\\')
            c = '-';
    return Managed::String::New(text);
}

void Socket::Construct()
{
    InteractableTarget::Construct();
    Items = Managed::List<Interactable*>::New();
}

Managed::Dictionary<Interactable*, PlacementHandle*>* Socket::Placements()
{
    if (g_Placements.Get() == nullptr)
        g_Placements.Set(Managed::Dictionary<Interactable*, PlacementHandle*>::New());
    return g_Placements.Get();
}

bool Socket::HasTag(NamedEntry* entry) const
{
    if (entry == nullptr || Tag == nullptr)
        Managed::RaiseNullReference();
    return Managed::ToUTF8(entry->Name) == Managed::ToUTF8(Tag->Name);
}

bool Socket::RemoveFromList(Interactable* item) { return Items != nullptr && Items->Remove(item); }

Interactable* Socket::OwnerDraggable() { return Draggables().GetDraggableInParent(gameObject()); }

void Socket::PurgeDestroyed()
{
    if (Items == nullptr)
        return;
    for (int32_t i = Items->GetCount() - 1; i >= 0; --i)
    {
        if (!Alive(Items->Get(i)))
            Items->RemoveAt(i);
    }
}

bool Socket::CanReceive(Interactable* item)
{
    PurgeDestroyed();
    if (!FitsPhysics(Draggables().GetPhysics(item)))
        return false;
    if (IsUnlimited())
        return true;
    return Count() < Capacity;
}

bool Socket::ReceiveItem(Interactable* item) { return Receive(item, Draggables().GetSocketSlot(item, Tag), true, nullptr, false); }

bool Socket::ReceiveAt(Interactable* item, SocketSlot* slot) { return Receive(item, slot, true, nullptr, false); }

bool Socket::Receive(Interactable* item, SocketSlot* slot, bool withEffects, SocketAnchor* anchor, bool immediate)
{
    DraggableBridge& bridge = Draggables();
    if (!Alive(item))
    {
        GameLog::Log(Managed::String::New("A socket was given no item to receive"), this);
        return false;
    }
    if (slot == nullptr)
    {
        GameLog::Log(Managed::String::New(Managed::ToUTF8(item->name()) + " has no slot for this socket"), this);
        return false;
    }
    if (Items == nullptr)
        Items = Managed::List<Interactable*>::New();
    // A destroyed item still counts here; it is purged just after.
    if (!IsUnlimited() && Count() >= Capacity)
        return false;
    PurgeDestroyed();

    const float startAngle = LocalAngle(item);
    SetLocalAngle(item, slot->Angle);
    if (!FitsPhysics(bridge.GetPhysics(item)))
    {
        SetLocalAngle(item, startAngle);
        return false;
    }
    if (Items->Contains(item))
    {
        SetLocalAngle(item, startAngle);
        return false;
    }
    SetLocalAngle(item, startAngle);

    if (ReplaceLast && Count() >= 1)
        Release(Items->Get(Count() - 1));
    if (!IsUnlimited() && Count() >= Capacity)
        return false;
    LastReceiveWithEffects = withEffects;
    if (!Alive(anchor))
        anchor = FindAnchor(item);

    Items->Add(item);
    RaiseDynamic(ItemAdded, static_cast<ManagedObject*>(this), static_cast<ManagedObject*>(item));
    if (!Items->Contains(item))
        return false;

    VivovEngine::Component* physics = bridge.GetPhysics(item);
    bridge.StopBody(physics, kKinematicBody);
    // Held items must not push each other.
    if (Collider2D* solid = bridge.SolidCollider(physics))
    {
        for (int32_t i = 0; i < Items->GetCount(); ++i)
        {
            Interactable* held = Items->Get(i);
            if (!Alive(held))
                continue;
            if (Collider2D* other = SolidColliderOf(held))
                VivovEngine::Physics2D::IgnoreCollision(other, solid, true);
        }
    }

    SetLocalAngle(item, slot->Angle);
    bridge.AttachToSocket(item, this, slot);
    SetLocalAngle(item, startAngle);
    HierarchyUtils::SetParent(item, Alive(anchor) ? static_cast<VivovEngine::Component*>(anchor) : this);

    const Vector2 rest = RestingPosition(item, slot, startAngle);

    auto* placements = Placements();
    PlacementHandle* running = nullptr;
    if (placements->TryGetValue(item, running))
    {
        if (running != nullptr && Alive(running->Host))
            running->Host->StopCoroutine(running->Routine);
        placements->Remove(item);
    }

    const bool animated = (Alive(anchor) ? anchor->AnimatePlacement : (Animate || ApproachFromAbove)) &&
                          gameObject()->activeInHierarchy() && !immediate;
    if (animated)
    {
        // The placement outlives the socket's deactivation: it runs on the application manager.
        VivovEngine::MonoBehaviour* host = Neighbours().appManagerBehaviour != nullptr ? Neighbours().appManagerBehaviour() : nullptr;
        if (!Alive(host))
            host = this;
        auto* handle = Managed::New<PlacementHandle>();
        handle->Host = host;
        placements->Set(item, handle);
        handle->Routine = host->StartCoroutine(PlaceRoutine(item, rest, slot->Angle, withEffects, slot));
    }
    else
    {
        placements->Set(item, nullptr);
        const Vector3 p = item->transform()->localPosition();
        item->transform()->set_localPosition(Vector3{rest.x, rest.y, p.z});
        SetLocalAngle(item, slot->Angle);
        bridge.SetSocket(item, this, slot, withEffects);
        RaiseDynamic(ItemReceived, static_cast<ManagedObject*>(this), static_cast<ManagedObject*>(item));
        RefreshSorting();
        if (withEffects)
            PlayReceiveSound(item, slot);
    }

    if (ToggleMarker && !IsUnlimited())
    {
        FetchMarker();
        if (Alive(Marker))
            Marker->set_enabled(false);
    }
    return true;
}

bool Socket::RemoveItem(Interactable* item) { return RemoveItemCore(item, false); }

bool Socket::RemoveItemQuietly(Interactable* item) { return RemoveItemCore(item, true); }

bool Socket::RemoveItemCore(Interactable* item, bool quietly)
{
    if (!Alive(item))
        return false;
    if (!Initialised)
        EnsureInitialised();
    if (!RemoveFromList(item))
        return false;
    DraggableBridge& bridge = Draggables();
    bridge.RaiseDetachedFromSocket(item, this);
    HierarchyUtils::SetParent(item, nullptr);
    bridge.StoreSocket(item, nullptr);
    if (ItemVisual* visual = bridge.GetVisual(item); Alive(visual))
        visual->SetFlip(FlipMode::None);
    item->transform()->set_localRotation(VivovEngine::Quaternion::identity());
    if (!quietly)
        bridge.ResetScale(item);
    // A placement still running is left to finish.
    Placements()->Remove(item);
    RefreshSorting();
    if (!quietly)
    {
        try
        {
            RaiseDynamic(ItemRemoved, static_cast<ManagedObject*>(this), static_cast<ManagedObject*>(item));
        }
        catch (const Managed::ManagedThrow& thrown)
        {
            GameLog::LogError(thrown.GetException());
        }
    }
    if (ToggleMarker && !IsUnlimited())
        SetMarkerEnabled(true);
    return true;
}

void Socket::RemoveAll()
{
    PurgeDestroyed();
    while (Count() > 0)
    {
        const int32_t before = Count();
        RemoveItem(Items->Get(0));
        // A subscriber that puts the item back must not keep this loop going for ever.
        if (Count() >= before)
            break;
    }
}

void Socket::Release(Interactable* item)
{
    RaiseDynamic(ItemReleasing, static_cast<ManagedObject*>(this), static_cast<ManagedObject*>(item));
    RemoveItem(item);
    if (!Alive(item))
        return;
    Draggables().Drop(item);
    RaiseDynamic(ItemReleased, static_cast<ManagedObject*>(this), static_cast<ManagedObject*>(item));
}

void Socket::ReleaseAll()
{
    PurgeDestroyed();
    while (Count() > 0)
    {
        const int32_t before = Count();
        Release(Items->Get(0));
        if (Count() >= before)
            break;
    }
}

void Socket::EnsureInitialised()
{
    if (Initialised)
        return;
    Initialised = true;
    if (Items == nullptr)
        Items = Managed::List<Interactable*>::New();
    if (ToggleMarker)
        SetMarkerEnabled(true);
    DraggableBridge& bridge = Draggables();
    auto adopt = [&](Transform* parent, SocketAnchor* anchor) {
        const int32_t children = parent->childCount();
        for (int32_t i = 0; i < children && i < parent->childCount(); ++i)
        {
            Interactable* d = bridge.GetDraggable(parent->GetChild(i)->gameObject());
            if (!Alive(d) || Items->Contains(d))
                continue;
            SocketSlot* slot = bridge.GetSocketSlot(d, Tag);
            if (slot == nullptr)
                slot = SocketSlot::New(Tag, Vector2{0.0f, 0.0f}, 0.0f, false);
            Receive(d, slot, false, anchor, false);
        }
    };
    auto anchors = GetComponentsInChildren<SocketAnchor>(false);
    for (int32_t i = 0; anchors != nullptr && i < anchors->GetLength(); ++i)
    {
        SocketAnchor* a = anchors->GetUnchecked(i);
        if (a->GetComponentInParent<Socket>() == this)
            adopt(a->transform(), a);
    }
    adopt(transform(), nullptr);
}

void Socket::OnEnable()
{
    InteractableTarget::OnEnable();
    FetchMarker();
}

void Socket::FetchMarker()
{
    if (!Alive(Marker))
        Marker = GetComponent<Collider2D>();
}

void Socket::SetMarkerEnabled(bool on)
{
    FetchMarker();
    if (Alive(Marker))
        Marker->set_enabled(on);
}

void Socket::OnDraggableTapped(ManagedObject* sender, Interactable* draggable, Vector2 position)
{
    InteractableTarget::OnDraggableTapped(sender, draggable, position);
    RaiseDynamic(DraggableTapped, sender, static_cast<ManagedObject*>(draggable), position);
}

void Socket::OnDraggableStay(ManagedObject* sender, Interactable* draggable, Vector2 position)
{
    InteractableTarget::OnDraggableStay(sender, draggable, position);
    RaiseDynamic(DraggableHovering, sender, static_cast<ManagedObject*>(draggable), position);
    // A socket that cannot take the draggable never accumulates hover time for it.
    if (Draggables().GetSocketSlot(draggable, Tag) == nullptr)
    {
        if (HoverRecord* r = GetHoverRecord(draggable))
            r->Time = 0.0f;
    }
}

void Socket::OnDraggableDropped(ManagedObject* sender, Interactable* draggable, Vector2 position)
{
    InteractableTarget::OnDraggableDropped(sender, draggable, position);
    RaiseDynamic(DraggableDropped, sender, static_cast<ManagedObject*>(draggable), position);
}

void Socket::OnDraggableEnter(ManagedObject* sender, Interactable* draggable, Vector2 position)
{
    InteractableTarget::OnDraggableEnter(sender, draggable, position);
    RaiseDynamic(DraggableEntered, sender, static_cast<ManagedObject*>(draggable), position);
}

void Socket::OnDraggableExit(ManagedObject* sender, Interactable* draggable, Vector2 position)
{
    InteractableTarget::OnDraggableExit(sender, draggable, position);
    RaiseDynamic(DraggableExited, sender, static_cast<ManagedObject*>(draggable), position);
}

// Geometry -------------------------------------------------------------------------------------

bool Socket::FitsPhysics(VivovEngine::Component* physics)
{
    Collider2D* main = Draggables().MainCollider(physics);
    if (main == nullptr)
        Managed::RaiseNullReference();
    return FitsBounds(main->bounds());
}

bool Socket::FitsBounds(Bounds item)
{
    FetchMarker();
    if (!Alive(Marker))
        Managed::RaiseNullReference();
    Transform* t = transform();
    const Vector3 scale = t->localScale();
    Bounds marker;
    {
        DetachedForMeasure detached(t);
        t->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
        marker = Marker->bounds();
    }
    t->set_localScale(scale);
    return FitsInMarker(item, marker);
}

bool Socket::FitsInMarker(Bounds item, Bounds marker)
{
    const float markerWidth = marker.size().x;
    if (Tag != nullptr && Tag->Is(SocketTagKind::Any) && Count() > 0 && ArrangeSlots >= 2)
    {
        const float step = markerWidth / static_cast<float>(ArrangeSlots);
        const float centre = item.center().x;
        for (int32_t i = 0; i < Items->GetCount(); ++i)
        {
            Interactable* held = Items->Get(i);
            if (Alive(held) && std::fabs(held->transform()->position().x - centre) < step)
                return false;
        }
        if (step * static_cast<float>(Count() + 1) > markerWidth)
            return false;
    }
    if (!MustFit)
        return true;
    if (CentreInMarker && (item.center().x < marker.min().x || item.center().x > marker.max().x))
        return false;
    return item.size().x < marker.size().x && item.size().y < marker.size().y;
}

Vector2 Socket::RestingPosition(Interactable* item, SocketSlot* slot, float startAngle)
{
    DraggableBridge& bridge = Draggables();
    float x = slot->Position.x;
    float y = slot->Position.y;
    Transform* it = item->transform();
    if (AlignBottom)
    {
        const Vector3 scale = it->localScale();
        float pivotY = 0.0f;
        float bottom = 0.0f;
        {
            DetachedForMeasure detached(it);
            it->set_localScale(Vector3{1.0f, 1.0f, scale.z});
            SetLocalAngle(item, slot->Angle);
            Collider2D* main = MainColliderOf(item);
            Collider2D* solid = SolidColliderOf(item);
            if (main == nullptr || solid == nullptr)
                Managed::RaiseNullReference();
            const bool wasEnabled = main->enabled();
            main->set_enabled(true);
            pivotY = it->position().y;
            bottom = std::min(main->bounds().min().y, solid->bounds().min().y);
            main->set_enabled(wasEnabled);
            SetLocalAngle(item, startAngle);
        }
        y = y + (pivotY - bottom);
        it->set_localScale(scale);
    }
    if (ItemVisual* visual = bridge.GetVisual(item); Alive(visual))
        visual->SetFlip(slot->Flip);
    const Vector3 local = it->localPosition();
    x = SnapX ? x : local.x;
    y = SnapY ? y : local.y;
    if (PositionFilter != nullptr)
    {
        const Vector2 filtered = PositionFilter->Invoke(Vector2{x, y});
        x = filtered.x;
        y = filtered.y;
    }
    if (ClampToMarker && !SnapX)
    {
        SetLocalAngle(item, slot->Angle);
        FetchMarker();
        Collider2D* main = MainColliderOf(item);
        if (!Alive(Marker) || main == nullptr)
            Managed::RaiseNullReference();
        const Bounds mb = Marker->bounds();
        const Bounds ib = main->bounds();
        const float mMin = mb.min().x, mMax = mb.max().x, iMin = ib.min().x, iMax = ib.max().x;
        const float s = transform()->lossyScale().x < 0.0f ? -1.0f : 1.0f;
        if (mMax - mMin < iMax - iMin)
            x = slot->Position.x;
        else
        {
            if (mMin > iMin)
                x = x + s * (mMin - iMin);
            if (iMax > mMax)
                x = x + s * (mMax - iMax);
        }
        SetLocalAngle(item, startAngle);
    }
    return Vector2{x, y};
}

void Socket::StartArrange()
{
    if (!IsUnlimited() || ArrangeSlots == 1)
        return;
    if (arrangeRoutine != nullptr)
        StopCoroutine(arrangeRoutine);
    arrangeRoutine = nullptr;
    arrangeRoutine = StartCoroutine(ArrangeRoutine());
}

int32_t Socket::NearestIndex(Managed::List<float>* values, float x)
{
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (int32_t i = 0; values != nullptr && i < values->GetCount(); ++i)
    {
        const float d = std::fabs(values->Get(i) - x);
        if (best < 0 || d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void Socket::RefreshSorting()
{
    PurgeDestroyed();
    VivovEngine::Rendering::SortingGroup* group = SortingGroup();
    if (!group->enabled())
        return;
    const int32_t layer = group->sortingLayerID();
    const bool noAnchors = Anchors == nullptr || Anchors->GetCount() == 0;
    for (int32_t i = 0; i < Count(); ++i)
    {
        Interactable* item = Items->Get(i);
        if (noAnchors)
            item->SetSorting(i + 1, layer);
        else
        {
            const Vector3 p = item->transform()->localPosition();
            item->transform()->set_localPosition(Vector3{p.x, p.y, 0.0f});
            item->SetSortingLayerID(layer);
        }
    }
}

void Socket::PlayReceiveSound(Interactable* item, SocketSlot* slot)
{
    VivovEngine::AudioClip* clip = ReceiveClip;
    float volume = ReceiveVolume;
    const ItemSound sound = Alive(item) ? Draggables().GetItemSound(item) : ItemSound{};
    if (!Alive(clip) && slot != nullptr && Alive(slot->Clip))
    {
        clip = slot->Clip;
        volume = sound.slotClipVolume;
    }
    float pitch = 1.0f;
    BRSoundManager* manager = BRSoundManager::Instance();
    if (!Alive(clip) && Alive(item) && manager != nullptr)
    {
        if (SoundEntry* entry = manager->FindById(sound.soundId))
        {
            clip = entry->Clip;
            pitch = sound.soundPitch;
        }
    }
    if (!Alive(clip) || manager == nullptr)
        return;
    ReceiveSound = manager->Prepare(clip, false, true, transform(), volume, 1.0f);
    if (ReceiveSound == nullptr)
        return;
    ReceiveSound->SetVolume(volume);
    ReceiveSound->SetPitch(pitch);
    Transform* t = ReceiveSound->transform();
    const Vector3 p = t->position();
    float listenerZ = p.z;
    if (VivovEngine::Component* listener = manager->GetListener(); Alive(listener))
        listenerZ = listener->transform()->position().z;
    t->set_position(Vector3{p.x, p.y, listenerZ});
    t->SetAsLastSibling();
    ReceiveSound->Play();
}

Managed::ScriptCoroutine Socket::PlaceRoutine(Interactable* item, Vector2 target, float targetAngle, bool withEffects, SocketSlot* slot)
{
    if (Collider2D* main = MainColliderOf(item))
        main->set_enabled(false);
    Vector3 from = item->transform()->localPosition();
    Vector3 to = from;
    float t = 0.0f;
    if (ApproachFromAbove)
    {
        if (!Alive(item))
            co_return;
        to.x = target.x;
        to.y = to.y + ApproachHeight;
        while (t < 1.0f && arrangeRoutine == nullptr)
        {
            t = t + VivovEngine::Time::deltaTime() * PlaceSpeed;
            const Vector3 p = Vector3::Lerp(from, to, t);
            const Vector3 now = item->transform()->localPosition();
            item->transform()->set_localPosition(Vector3{p.x, p.y, now.z});
            co_yield nullptr;
            if (!Alive(item))
                co_return;
        }
        RefreshSorting();
    }
    if (!Alive(item))
        co_return;
    from = item->transform()->localPosition();
    to = Vector3{target.x, target.y, from.z};
    const float startAngle = LocalAngle(item);
    const float restAngle = Draggables().RestAngle(item);
    t = 0.0f;
    for (;;)
    {
        if (!Alive(item))
            co_return;
        if (arrangeRoutine != nullptr)
            break;
        t = t + VivovEngine::Time::deltaTime() * PlaceSpeed;
        item->transform()->set_localPosition(Vector3::Lerp(from, to, t));
        const float angle = restAngle == targetAngle ? targetAngle : VivovEngine::Mathf::LerpAngle(startAngle, targetAngle, t);
        SetLocalAngle(item, angle);
        if (ShrinkOnEnter)
        {
            const float s = VivovEngine::Mathf::Lerp(1.0f, 0.0f, t);
            const Vector3 scale = item->transform()->localScale();
            item->transform()->set_localScale(Vector3{s, s, scale.z});
        }
        co_yield nullptr;
        if (t >= 1.0f)
            break;
    }
    if (!Alive(item))
        co_return;
    if (Collider2D* main = MainColliderOf(item))
        main->set_enabled(true);
    RefreshSorting();
    if (withEffects)
        PlayReceiveSound(item, slot);
    Draggables().SetSocket(item, this, slot, withEffects);
    RaiseDynamic(ItemReceived, static_cast<ManagedObject*>(this), static_cast<ManagedObject*>(item));
}

Managed::ScriptCoroutine Socket::ArrangeRoutine()
{
    if (Count() == 0)
    {
        arrangeRoutine = nullptr;
        co_return;
    }
    auto* snapshot = Managed::List<Interactable*>::New();
    for (int32_t i = 0; i < Items->GetCount(); ++i)
        snapshot->Add(Items->Get(i));
    FetchMarker();
    if (!Alive(Marker))
        Managed::RaiseNullReference();
    const Bounds mb = Marker->bounds();
    const float width = mb.size().x;
    const float minX = mb.min().x;
    // At least one place, whatever the setting (0 would divide by zero).
    const int32_t slots = ArrangeSlots >= 1 ? ArrangeSlots : 1;
    const float step = width / static_cast<float>(slots);
    int32_t n = step > 0.0f ? static_cast<int32_t>(width / step) : 1;
    if (n < 1)
        n = 1;
    const float span = step * static_cast<float>(n);
    auto* places = Managed::List<float>::New();
    // Counted in whole places, so float steps can neither add nor lose one.
    for (int32_t k = 0; k < n; ++k)
        places->Add(minX + span * (static_cast<float>(k) / static_cast<float>(n)) + step * 0.5f + (width - span) * 0.5f);
    float t = 0.0f;
    for (;;)
    {
        auto* targets = Managed::Dictionary<Interactable*, float>::New();
        auto* order = Managed::List<Interactable*>::New();
        for (int32_t e = 0; e < snapshot->GetCount(); ++e)
        {
            Interactable* item = snapshot->Get(e);
            if (!Alive(item))
                continue;
            const float ex = item->transform()->position().x;
            auto* free = Managed::List<float>::New();
            for (int32_t k = 0; k < places->GetCount(); ++k)
                free->Add(places->Get(k));
            float tx = 0.0f;
            while (free->GetCount() > 0)
            {
                const int32_t i = NearestIndex(free, ex);
                tx = free->Get(i);
                bool taken = false;
                for (int32_t o = 0; o < snapshot->GetCount() && !taken; ++o)
                {
                    Interactable* other = snapshot->Get(o);
                    if (other == item || !Alive(other))
                        continue;
                    if (std::fabs(ex - tx) > std::fabs(other->transform()->position().x - tx))
                        taken = true;
                }
                if (!taken)
                    break;
                free->RemoveAt(i);
            }
            targets->Set(item, tx);
            order->Add(item);
        }
        t = t + VivovEngine::Time::deltaTime() * 2.2f;
        const float socketY = transform()->position().y;
        for (int32_t e = 0; e < order->GetCount(); ++e)
        {
            Interactable* item = order->Get(e);
            if (!Items->Contains(item))
                continue;
            Transform* it = item->transform();
            const Vector3 p = it->position();
            const float nx = VivovEngine::Mathf::Lerp(p.x, targets->Get(item), t);
            const float ny = SnapY ? VivovEngine::Mathf::Lerp(p.y, socketY, t) : p.y;
            it->set_position(Vector3{nx, ny, p.z});
        }
        co_yield nullptr;
        if (t >= 1.0f)
            break;
    }
    arrangeRoutine = nullptr;
}
} // namespace GameFramework
