#pragma once
// ObjectRegistry: the play world's stock of placeable objects. Every object with a
// RegisteredObject enters it; placing code asks it for an object of an id that is not in play
// (switched off), and code that takes an object out of play hands it back through Release, which
// sends a travelling object home to its app, lets a draggable grow back at its home after 30
// seconds, or switches the object off. The same asset carries five shared asset references that
// item components read. Reached as Singleton<ObjectRegistry>::Instance(). Main thread only.

#include <cstdint>

#include "game/framework/core/RegisteredObject.h"
#include "game/framework/core/Singletons.h"
#include "platform/managed/Collections.h"
#include "platform/managed/Delegate.h"

namespace VivovEngine
{
class AudioClip;
class Collider2D;
} // namespace VivovEngine

namespace GameFramework
{
class Draggable;
class SavedObject;

// One registration: the object's id at registration time and the component.
struct RegistryEntry
{
    int32_t Id = 0;
    RegisteredObject* Object = nullptr;
};

// Orders entries by id (signed); serves for sorting and for searching with a key entry.
class RegistryEntryComparer : public Managed::ManagedObject
{
public:
    static int32_t Compare(const RegistryEntry& a, const RegistryEntry& b) { return a.Id < b.Id ? -1 : (a.Id > b.Id ? 1 : 0); }
};

// Answers whether a released object may be sent home; a filter may also take the object itself.
using ReleaseFilter = Managed::DelegateOf<bool(VivovEngine::Object*)>;

// A draggable growing back at its home.
class Reappearance : public Managed::ManagedObject
{
public:
    static constexpr float kHiddenSeconds = 30.0f;
    static constexpr float kGrowthPerSecond = 0.5f;
    static constexpr float kHiddenScale = 0.0001f;

    float StartTime = 0.0f;
    float Progress = 0.0f;
    GameFramework::Draggable* draggable = nullptr;
    VivovEngine::Collider2D* RestoreCollider = nullptr;

    // Remembers the draggable, hides its visual and disables its enabled main collider.
    static Reappearance* New(GameFramework::Draggable* draggable);
    GameFramework::Draggable* get_Draggable() const { return draggable; }
    void set_Draggable(GameFramework::Draggable* d) { draggable = d; }
    // One frame: true once the visual is back at full size (then finished).
    bool Step();
    // Collider back on, collider refit when the draggable asks for it.
    void Finish();
};

class ObjectRegistry : public Singleton<ObjectRegistry>
{
public:
    using Super = Singleton<ObjectRegistry>;

    // Each a ReleaseFilter.
    Managed::List<Managed::MulticastDelegate*>* ReleaseFilters = nullptr;
    Managed::List<RegistryEntry>* Entries = nullptr;
    bool EntriesUnsorted = false;
    RegistryEntryComparer* EntryComparer = nullptr;
    VivovEngine::GameObject* EffectPrefab = nullptr;
    VivovEngine::GameObject* SpriteEffectPrefab = nullptr;
    VivovEngine::AudioClip* LoopClip = nullptr;
    VivovEngine::AudioClip* LoopClipB = nullptr;
    VivovEngine::AudioClip* LoopClipC = nullptr;
    Managed::List<Reappearance*>* Reappearing = nullptr;

    // The managed constructor: the two lists every registry starts with.
    void Construct();

    // Start-up: drops the registrations of an earlier instance, becomes the instance, starts new
    // filters and subscribes CompleteReappearing to the save start and the load start.
    void BecomeInstance() override;
    // Undoes the subscriptions of the start-up.
    void Shutdown() override;
    // The per-frame hook: reappearances progress.
    void Tick() override { UpdateReappearing(); }
    // The save start's handler (every object is saved at full size).
    void OnSaving(Managed::ManagedObject* sender) { CompleteReappearing(); }

    void Register(RegisteredObject* object);
    void Unregister(RegisteredObject* object);
    // The matches of an id: the binary-search hit, then equal entries below it, then above it.
    Managed::List<RegistryEntry>* FindEntries(int32_t id);
    // An object of the id that is not in play and came from this app; null when none.
    VivovEngine::GameObject* FindAvailable(int32_t id);
    Managed::List<VivovEngine::GameObject*>* FindAvailableMany(Managed::ArrayOf<int32_t> ids, int32_t max, ReleaseFilter* filter);
    Managed::List<VivovEngine::GameObject*>* FindChildrenByIds(Managed::ArrayOf<int32_t> ids, VivovEngine::Transform* parent, int32_t max,
                                                              ReleaseFilter* filter);
    VivovEngine::GameObject* FindChildById(int32_t id, VivovEngine::Transform* parent);

    void AddReleaseFilter(ReleaseFilter* filter);
    bool RemoveReleaseFilter(ReleaseFilter* filter);
    // The object leaves play: sent home, growing back, or switched off.
    void Release(VivovEngine::Component* component);

    void StartReappearing(Draggable* draggable);
    void UpdateReappearing();
    void CompleteReappearing();

    // The transfer of a saved object to its origin app's incoming folder (the save manager's
    // SendToApp); true once it is there. A visitor whose transfer failed stays in this world and
    // is treated like an object of this app, so that a failed send never loses it.
    static inline bool (*SendObjectHome)(SavedObject* object) = nullptr;

private:
    void SortIfNeeded();
    void EnsureLists();
    // Takes out the socket items that came from another app than the object's, before it travels.
    void DetachForeignItems(VivovEngine::GameObject* go, Managed::String* origin);
};

// The registry's classes, its hooks into the framework core (registration, release, the saved
// identity test). Called from the save manager's start-up.
void RegisterObjectRegistry(Managed::Image* image);
} // namespace GameFramework
