#pragma once
// Socket: a place that holds dragged objects (a hand, a mouth, a bed, a plate, a shelf, a hook).
// It keeps the draggables it holds in arrival order, up to a capacity; receiving one re-parents
// it under the socket (or one of its anchors), brings it to its slot for the socket's tag, at
// once or with a short animation, and tells the item and the socket's subscribers; removing or
// releasing undoes that. The socket's geometry (fit test, resting position, animated placement,
// even arrangement, sorting of the held items, receive sound) is here too. While a drag hovers
// over it, the hover callbacks become five events. Main thread only.

#include <cstdint>

#include "game/framework/interaction/InteractableTarget.h"
#include "game/framework/interaction/ItemVisual.h"
#include "platform/managed/Coroutine.h"
#include "scripting/engine/Rect.h"

namespace VivovEngine
{
class AudioClip;
class Collider2D;
class Coroutine;
class MonoBehaviour;
} // namespace VivovEngine

namespace GameFramework
{
class AudioController;
class NamedEntry;
class SocketAnchor;

// Where and how one draggable rests in the sockets of one tag.
class SocketSlot : public Managed::ManagedObject
{
public:
    NamedEntry* Key = nullptr;
    VivovEngine::Vector2 Position{0.0f, 0.0f};
    float Angle = 0.0f;
    FlipMode Flip = FlipMode::None;
    bool Flag = false;
    // On: the item keeps its physics while it sits in a socket of this kind, so a release over
    // such a socket does not put it in and its contact messages are handled as for a free item.
    bool KeepPhysics = false;
    VivovEngine::AudioClip* Clip = nullptr;

    static SocketSlot* New();
    static SocketSlot* New(NamedEntry* key, VivovEngine::Vector2 position, float angle, bool flag);
    // The key's name with every backslash replaced by a hyphen.
    Managed::String* ToString() override;
};

// Applied to every computed resting position.
using SocketPositionFilter = Managed::DelegateOf<VivovEngine::Vector2(VivovEngine::Vector2)>;

// A running animated placement: the behaviour it runs on and its handle.
class PlacementHandle : public Managed::ManagedObject
{
public:
    VivovEngine::MonoBehaviour* Host = nullptr;
    VivovEngine::Coroutine* Routine = nullptr;
};

class Socket : public InteractableTarget
{
public:
    using Super = InteractableTarget;

    VivovEngine::Collider2D* Marker = nullptr;
    ObjectEventHandler* ItemAdded = nullptr;
    ObjectEventHandler* ItemReceived = nullptr;
    ObjectEventHandler* ItemRemoved = nullptr;
    ObjectEventHandler* ItemReleased = nullptr;
    ObjectEventHandler* ItemReleasing = nullptr;
    SocketHoverHandler* DraggableEntered = nullptr;
    SocketHoverHandler* DraggableHovering = nullptr;
    SocketHoverHandler* DraggableTapped = nullptr;
    SocketHoverHandler* DraggableExited = nullptr;
    SocketHoverHandler* DraggableDropped = nullptr;
    SocketPositionFilter* PositionFilter = nullptr;
    NamedEntry* Tag = nullptr;
    int32_t Capacity = 1;
    bool ReplaceLast = false;
    bool Animate = false;
    bool SnapX = false;
    bool SnapY = false;
    bool AlignBottom = false;
    float PlaceSpeed = 1.0f;
    bool MustFit = false;
    bool ClampToMarker = false;
    bool CentreInMarker = false;
    bool ToggleMarker = false;
    bool ApproachFromAbove = false;
    bool ShrinkOnEnter = false;
    float ApproachHeight = 2.0f;
    int32_t ArrangeSlots = 1;
    VivovEngine::AudioClip* ReceiveClip = nullptr;
    float ReceiveVolume = 1.0f;
    bool LastReceiveWithEffects = false;
    AudioController* ReceiveSound = nullptr;
    Managed::List<Interactable*>* Items = nullptr;
    bool Initialised = false;
    VivovEngine::Coroutine* arrangeRoutine = nullptr;

    // The constructor's work: the base's collections and the empty item list.
    void Construct();

#define VIVOV_SOCKET_EVENT(Type, name)                                  \
    void add_##name(Type* handler) { AddHandler(name, handler); }       \
    void remove_##name(Type* handler) { RemoveHandler(name, handler); }
    VIVOV_SOCKET_EVENT(ObjectEventHandler, ItemAdded)
    VIVOV_SOCKET_EVENT(ObjectEventHandler, ItemReceived)
    VIVOV_SOCKET_EVENT(ObjectEventHandler, ItemRemoved)
    VIVOV_SOCKET_EVENT(ObjectEventHandler, ItemReleased)
    VIVOV_SOCKET_EVENT(ObjectEventHandler, ItemReleasing)
    VIVOV_SOCKET_EVENT(SocketHoverHandler, DraggableEntered)
    VIVOV_SOCKET_EVENT(SocketHoverHandler, DraggableHovering)
    VIVOV_SOCKET_EVENT(SocketHoverHandler, DraggableTapped)
    VIVOV_SOCKET_EVENT(SocketHoverHandler, DraggableExited)
    VIVOV_SOCKET_EVENT(SocketHoverHandler, DraggableDropped)
#undef VIVOV_SOCKET_EVENT

    // Queries and small operations.
    int32_t Count() const { return Items != nullptr ? Items->GetCount() : 0; }
    Interactable* FirstItem() const { return Count() > 0 ? Items->Get(0) : nullptr; }
    // An index outside the list raises the list's index error.
    Interactable* GetItem(int32_t index) const { return Items->Get(index); }
    bool IsUnlimited() const { return Capacity < 0; }
    bool HasTag(NamedEntry* entry) const;
    bool RemoveFromList(Interactable* item);
    // The nearest draggable on the socket's object or its ancestors: the object carrying it.
    Interactable* OwnerDraggable();
    void PurgeDestroyed();
    bool CanReceive(Interactable* item);
    bool ReceiveItem(Interactable* item);
    bool ReceiveAt(Interactable* item, SocketSlot* slot);
    bool Receive(Interactable* item, SocketSlot* slot, bool withEffects, SocketAnchor* anchor, bool immediate);
    bool RemoveItem(Interactable* item);
    // RemoveItem without the scale reset and without ItemRemoved.
    bool RemoveItemQuietly(Interactable* item);
    void RemoveAll();
    void Release(Interactable* item);
    void ReleaseAll();
    void EnsureInitialised();

    // Geometry.
    bool FitsPhysics(VivovEngine::Component* physics);
    bool FitsBounds(VivovEngine::Bounds item);
    bool FitsInMarker(VivovEngine::Bounds item, VivovEngine::Bounds marker);
    VivovEngine::Vector2 RestingPosition(Interactable* item, SocketSlot* slot, float startAngle);
    void StartArrange();
    static int32_t NearestIndex(Managed::List<float>* values, float x);
    void RefreshSorting();
    void PlayReceiveSound(Interactable* item, SocketSlot* slot);

    // Engine messages: the enable step (base's, then the marker) and the start handler.
    void OnEnable();
    void Start() { EnsureInitialised(); }

    // Hover overrides: the base's bookkeeping, then the socket's event.
    void OnDraggableTapped(ManagedObject* sender, Interactable* draggable, Vector2 position) override;
    void OnDraggableStay(ManagedObject* sender, Interactable* draggable, Vector2 position) override;
    void OnDraggableDropped(ManagedObject* sender, Interactable* draggable, Vector2 position) override;
    void OnDraggableEnter(ManagedObject* sender, Interactable* draggable, Vector2 position) override;
    void OnDraggableExit(ManagedObject* sender, Interactable* draggable, Vector2 position) override;

    // The class-wide map from a draggable to its running animated placement (or none).
    static Managed::Dictionary<Interactable*, PlacementHandle*>* Placements();

    Managed::ScriptCoroutine PlaceRoutine(Interactable* item, Vector2 target, float targetAngle, bool withEffects, SocketSlot* slot);
    Managed::ScriptCoroutine ArrangeRoutine();

private:
    void FetchMarker();
    void SetMarkerEnabled(bool on);
    bool RemoveItemCore(Interactable* item, bool quietly);
};
} // namespace GameFramework
