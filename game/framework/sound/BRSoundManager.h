#pragma once
// BRSoundManager: the one place through which the play world plays short sounds. It keeps per
// AudioClip a pool of AudioControllers cloned from a template object, hands out one that is not
// playing, configures it as a flat or positional sound and starts it. It also holds the designer
// tables of sounds (by id, by key, by name), the controllers that follow the camera rig's depth,
// and the start room's intro sound. A settings asset reached through Singleton<BRSoundManager>.

#include <cstdint>

#include "game/framework/core/Singletons.h"
#include "game/framework/sound/AudioController.h"
#include "platform/managed/Collections.h"
#include "scripting/engine/Audio.h"

namespace VivovEngine
{
class AudioClip;
class Transform;
} // namespace VivovEngine

namespace GameFramework
{
class SoundEntry : public Managed::ManagedObject
{
public:
    int32_t Id = 0;
    VivovEngine::AudioClip* Clip = nullptr;
    float Volume = 1.0f;
};

class KeyedSound : public Managed::ManagedObject
{
public:
    Managed::String* Key = nullptr;
    VivovEngine::AudioClip* Clip = nullptr;
    float Volume = 1.0f;
};

// The game's keyed sounds; a member's name is the key of its table entries. Stored in one byte.
enum class SoundKey : uint8_t
{
    Tap = 0,
    Pop = 1,
    PickUp = 2,
    Drop = 3,
    Whoosh = 4,
    Sparkle = 5,
};
const char* SoundKeyName(SoundKey key);

class BRSoundManager : public Singleton<BRSoundManager>
{
public:
    using Super = Singleton<BRSoundManager>;
    using ControllerList = Managed::List<AudioController*>;

    // Fields in declared order.
    VivovEngine::AudioClip* IntroClip = nullptr;
    Managed::ArrayOf<SoundEntry*> SoundsById = nullptr;
    Managed::ArrayOf<KeyedSound*> SoundsByKey = nullptr;
    Managed::ArrayOf<KeyedSound*> NamedSounds = nullptr;
    VivovEngine::Component* listener = nullptr;
    Managed::Dictionary<VivovEngine::AudioClip*, ControllerList*>* pools = nullptr;
    ControllerList* registered = nullptr;
    VivovEngine::GameObject* soundTemplate = nullptr;

    // The template's name and the prefix of every pooled object's name.
    static constexpr const char* kTemplateName = "SoundTemplate";
    static constexpr const char* kPooledPrefix = "Sound ";

    VivovEngine::Component* GetListener();
    SoundEntry* FindById(int32_t id);
    static KeyedSound* PickKeyed(Managed::ArrayOf<KeyedSound*> table, Managed::String* key);
    AudioController* CreateController(VivovEngine::AudioClip* clip);
    AudioController* CreatePooledController(VivovEngine::AudioClip* clip);
    void PurgePool(VivovEngine::AudioClip* clip);
    AudioController* GetFreeController(VivovEngine::AudioClip* clip);
    bool IsPlaying(VivovEngine::AudioClip* clip, int32_t playId);
    void Stop(VivovEngine::AudioClip* clip, int32_t playId);
    void BecomeInstance() override;
    void Tick() override { SyncRegisteredDepth(); }
    // The start-up hook plays the start room's intro.
    void OnHookA() override { PlayIntro(); }
    void PlayIntro();
    void IntroEnding();
    void OnIntroEnding(Managed::ManagedObject*) { IntroEnding(); }
    void SyncRegisteredDepth();
    AudioController* Allocate(VivovEngine::AudioClip* clip, bool removeFromPool, bool is3D, VivovEngine::Transform* parent);
    AudioController* Play(VivovEngine::AudioClip* clip, bool loop, bool is3D, VivovEngine::Transform* parent, bool fadeIn,
                          bool fadeOut, float volume, float delay, float minDistance);
    AudioController* Prepare(VivovEngine::AudioClip* clip, bool loop, bool is3D, VivovEngine::Transform* parent, float volume,
                             float minDistance);
    AudioController* PlayKeyed(SoundKey key, bool loop, bool is3D, VivovEngine::Transform* parent, bool fadeIn, bool fadeOut,
                               float volume, float delay, float minDistance);
    AudioController* PlayById(int32_t id, bool loop, bool is3D, VivovEngine::Transform* parent, bool fadeIn, bool fadeOut,
                              float volume, float delay, float minDistance);
    // The first NamedSounds entry whose key equals the name.
    AudioController* PlayNamed(Managed::String* name);

private:
    ControllerList* PoolOf(VivovEngine::AudioClip* clip);
    AudioController* TakeController(VivovEngine::AudioClip* clip);
    void PlaceAtListenerDepth(AudioController* controller, VivovEngine::Transform* parent);
};
} // namespace GameFramework
