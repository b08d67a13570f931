#pragma once
// Small play-world components that tie interaction events to sounds and sprites:
// - ObjectSpawner: an item group that hands out the next object of its stock at a point.
// - TwinkleLights: a tap switches a set of child sprites between dark and animated (a chase one
//   light after another, or every light flashing together, alternating from one switch-on to the
//   next), with a start and a stop sound.
// - SocketSpawnTrigger: three seconds after the socket beside it received an item, the spawner
//   produces a new object just above the item, with a sound.
// - DelayedSignalSound: an item group's signal plays a numbered sound after a delay.
// Main thread only.

#include <cstdint>

#include "game/framework/save/ItemGroup.h"
#include "game/services/scheduler/FloatCoroutine.h"
#include "platform/managed/Coroutine.h"
#include "scripting/engine/MonoBehaviour.h"

namespace VivovEngine
{
class AudioClip;
}

namespace GameFramework
{
class AudioController;
class Clickable;
class Draggable;
class Socket;

class ObjectSpawner : public ItemGroup
{
public:
    using Super = ItemGroup;

    // The next available object of the stock, switched on at the point (z kept) and announced
    // through ItemSignal; null when the stock is empty.
    virtual Managed::ManagedObject* Spawn(VivovEngine::Vector2 point);
    // Spawn at the spawner's own x and y.
    void SpawnHere();
    void OnEnable() { StartListening(); }
    void OnDisable() { StopListening(); }
};

class TwinkleLights : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    static constexpr float kChaseStep = 0.1f;
    static constexpr float kBlinkDelay = 0.2f;
    static constexpr float kBlinkPeriod = 0.5f;

    VivovEngine::Component* Lights = nullptr;
    VivovEngine::AudioClip* StartClip = nullptr;
    VivovEngine::AudioClip* StopClip = nullptr;
    AudioController* startSound = nullptr;
    AudioController* stopSound = nullptr;
    bool isOff = true;
    bool blinkNext = false;
    Clickable* clickable = nullptr;

    AudioController* get_StartSound();
    void set_StartSound(AudioController* c) { startSound = c; }
    AudioController* get_StopSound();
    void set_StopSound(AudioController* c) { stopSound = c; }

    void Start();
    void OnReleased(Managed::ManagedObject* sender, VivovEngine::Vector2 position);
    Managed::ScriptCoroutine ChaseRoutine();
    void BlinkAll();
    void HideAll();
    void ForgetSounds();

private:
    AudioController* Take(AudioController*& slot, VivovEngine::AudioClip* clip);
};

class SocketSpawnTrigger : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;
    static constexpr float kSettleDelay = 0.03f;
    static constexpr float kSpawnDelay = 3.0f;
    static constexpr float kSpawnHeight = 0.18f;
    static constexpr float kSpawnJitter = 0.05f;
    static constexpr int32_t kHeldSortingOrder = 1000;
    static constexpr const char* kTagPrefix = "SocketSpawnTrigger:";

    ObjectSpawner* Spawner = nullptr;
    VivovEngine::AudioClip* SpawnClip = nullptr;
    Socket* socket = nullptr;
    Draggable* lastSpawned = nullptr;
    AudioController* sound = nullptr;

    void Start();
    void OnItemRemoved(Managed::ManagedObject* sender, Managed::ManagedObject* item);
    void OnSpawned(Managed::ManagedObject* sender, Managed::ManagedObject* spawned);
    void OnItemReceived(Managed::ManagedObject* sender, Managed::ManagedObject* item);
    void PlaySound();
    void StopSound();
    // The scheduler tag of an item's routine.
    static Managed::String* TagOf(Managed::ManagedObject* item);

private:
    GameServices::FloatRoutine ItemRoutine(Managed::ManagedObject* item);
};

class DelayedSignalSound : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    int32_t SoundId = 0;
    float Delay = 0.0f;
    ItemGroup* group = nullptr;

    void Start();
    void OnSignal(Managed::ManagedObject* sender, Managed::ManagedObject* item);

private:
    Managed::ScriptCoroutine PlayAfterDelay();
};

// The classes of this file and of the item group (the save manager's start-up calls it).
void RegisterSignalComponentClasses(Managed::Image* image);
} // namespace GameFramework
