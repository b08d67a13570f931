#pragma once
// The identity of play-world objects that travel between the apps of a series (which app made the
// object, which holds it now, its registry id and an optional unique number) and the component
// that carries it.

#include <cstdint>
#include <string>

#include "game/framework/core/FrameworkEvents.h"
#include "game/framework/core/InteractiveBehaviour.h"
#include "platform/managed/Collections.h"
#include "platform/managed/Coroutine.h"
#include "scripting/engine/Resources.h"

namespace VivovEngine
{
class GameObject;
}

namespace GameFramework
{
class Draggable;
class Socket;

class SaveIdentity : public Managed::ManagedObject
{
public:
    // The text both app fields hold until the object is registered.
    static constexpr const char* kUnset = "<unset>";
    // Between the origin app and the id in the text form.
    static constexpr const char* kSeparator = "#";

    Managed::String* OriginApp = nullptr;
    Managed::String* OwnerApp = nullptr;
    int32_t LocalId = -1;
    int32_t UniqueId = 0;
    float Size = 0.0f;

    static SaveIdentity* New();
    bool Equals(Managed::ManagedObject* other) override;
    // Both missing: equal; one missing: not equal.
    static bool AreEqual(const SaveIdentity* a, const SaveIdentity* b);
    Managed::String* ToString() override;
    std::string ToText() const;
    bool IsOriginHere() const;
    bool IsOwnedHere() const;
    // The set's sort key: the unique number, else the id.
    int32_t Key() const { return UniqueId != 0 ? UniqueId : LocalId; }
};

class SavedObject : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;

    SaveIdentity* Identity = nullptr;
    // The bag-item component, fetched at registration (null when the object is none).
    VivovEngine::MonoBehaviour* BagItem = nullptr;
    bool IsRegistered = false;
    bool IsDestroyed = false;

    // The registered saved objects of the scene (destroyed ones stay until PurgeDestroyed).
    static Managed::List<SavedObject*>* All();
    static void PurgeDestroyed();
    static bool ContainsIdentity(const SaveIdentity* identity);

    void Awake();
    void OnEnable();
    Managed::ScriptCoroutine Start();
    void OnDestroy();

    bool IsOriginHere() const;
    void ClaimHere();
    void RemoveFromWorld();
    Managed::List<Draggable*>* TopDraggables();
    void OnPressed(Managed::ManagedObject* sender, VivovEngine::Vector2 position);
    void OnSocketChanged(Managed::ManagedObject* sender, Socket* socket);

    static constexpr const char* kMissingRegistryText = " has no registered object id; it is not saved";
};

// One asset of a scene's asset list and its stable key.
class SceneAssetListEntry : public Managed::ManagedObject
{
public:
    VivovEngine::Object* Asset = nullptr;
    int32_t Key = 0;
};

// The resource asset that lists the shareable assets a scene's saved objects may name (loaded from
// "SceneAssets/<scene name>"); the save registers it with the asset store.
class SceneAssetList : public VivovEngine::ScriptableObject
{
public:
    using Super = VivovEngine::ScriptableObject;
    Managed::ArrayOf<SceneAssetListEntry*> Entries = nullptr;
};

// Registers the classes with the game's script assembly (start-up, after the framework's).
void RegisterSavedObjectClasses(Managed::Image* image);
} // namespace GameFramework
