#pragma once
// The manager side of mixers: a mixer (its description block, name, start snapshot, suspension
// setting and the group its output goes to) gets its run-time state on demand, advances every
// frame, routes its output into the manager's tree or another mixer's group, and mutes its groups
// by their mute and solo flags. Sample-provider channels play a provider's frames through an
// engine channel.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Audio/AudioMixerRuntime.h"
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/SoundChannel.h"

class AudioMixerGroup;

// A capture point in a mixer group: its unit copies what passes through the group into the capture
// buffer until it is full, and passes the sound on (or silence while muted). A dead sink captures
// nothing more; the next sink update releases its unit and then its buffer (the mixer thread may be
// inside the unit until it is released).
struct MixerSink
{
    int32_t targetGroup = 0; // group index in the mixer's description
    std::unique_ptr<float[]> buffer;
    uint32_t capacity = 0;
    std::atomic<uint32_t> written{0};
    audio::DSP* dsp = nullptr;
    std::atomic<bool> mute{false};
    std::atomic<bool> dead{false};
};

class AudioMixer
{
public:
    AudioMixer(std::string name, std::vector<uint8_t> description, int32_t startSnapshot, bool suspension,
               float suspensionThresholdDb);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    const std::string& GetName() const { return m_Name; }
    // The checked description; false when the block was refused.
    bool IsValid() const { return m_Valid; }
    const MixerDescription& GetDescription() const { return m_Description; }
    MixerInstance* GetInstance() const { return m_Instance; }

    // Links a group asset to this mixer (its GUID names one of the description's groups).
    void AddGroup(AudioMixerGroup* group);
    void RemoveGroup(AudioMixerGroup* group);
    AudioMixerGroup* m_OutputGroup = nullptr; // another mixer's group this one plays into
    // Snapshot transitions run on the frame's time, or on unscaled time (they go on while the game
    // is slowed or paused).
    enum UpdateMode : int32_t
    {
        kUpdateNormal = 0,
        kUpdateUnscaledTime = 1,
    };
    int32_t m_UpdateMode = kUpdateNormal;

    bool EnsureInitialized();
    void Update(float deltaTime);
    void ApplyGroupFlags();
    void RouteOutput();
    audio::ChannelGroup* GetGroupUnit(const uint32_t guid[4]);
    void Activate();
    void Shutdown();

    // The snapshot choice: the values move from where they are to a snapshot's over a time (0: at
    // the next update). False for a snapshot the description does not have or before the run-time
    // state exists.
    bool TransitionToSnapshot(int32_t snapshot, float seconds);
    // An exposed parameter's value replaces its snapshot value until it is cleared.
    bool SetExposedParameter(uint32_t index, float value);
    bool ClearExposedParameter(uint32_t index);

    // Sinks: added with a capture capacity in samples; a unit is made for them by UpdateSinks (also
    // run when the run-time state is made and every frame). A killed sink is removed by the next
    // UpdateSinks (the last sink takes its place).
    MixerSink& AddSink(int32_t groupIndex, uint32_t capacity);
    void KillSink(MixerSink& sink);
    void UpdateSinks();
    void ReleaseSinks();
    size_t GetSinkCount() const { return m_Sinks.size(); }
    MixerSink& GetSink(size_t index) { return *m_Sinks[index]; }

private:
    std::string m_Name;
    MixerDescription m_Description;
    bool m_Valid = false;
    int32_t m_StartSnapshot;
    bool m_Suspension;
    float m_SuspensionThresholdDb;
    MixerInstance* m_Instance = nullptr;
    std::vector<AudioMixerGroup*> m_Groups;
    std::vector<std::unique_ptr<MixerSink>> m_Sinks;
};

// A provider's frames played through an engine channel (silence while its queue is empty).
class AudioSampleProviderChannel
{
public:
    // mode 0: 2D, 1: 3D, other: neither. Null when the provider is unknown or the engine refuses.
    static AudioSampleProviderChannel* Create(uint32_t providerID, int mode);
    static void Destroy(AudioSampleProviderChannel* channel);
    static void ReleaseAllChannelDSPs();
    void SetVolume(float volume);
    SoundChannelInstance* GetChannel() const { return m_Channel.Get(); }

private:
    AudioSampleProviderChannel() = default;
    void ReleaseDSP();
    static audio::Result Read(audio::DSP* dsp, float* in, float* out, unsigned int length, int inChannels, int outChannels);
    audio::DSP* m_DSP = nullptr;
    SoundChannel m_Channel;
    SampleProviderRef m_Provider;
};
