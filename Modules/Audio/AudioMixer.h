#pragma once
// The manager side of mixers: a mixer (its description block, name, start snapshot, suspension
// setting and the group its output goes to) gets its run-time state on demand, advances every
// frame, routes its output into the manager's tree or another mixer's group, and mutes its groups
// by their mute and solo flags. Sample-provider channels play a provider's frames through an
// engine channel.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Audio/AudioMixerRuntime.h"
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/SoundChannel.h"

class AudioMixerGroup;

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

    bool EnsureInitialized();
    void Update(float deltaTime);
    void ApplyGroupFlags();
    void RouteOutput();
    audio::ChannelGroup* GetGroupUnit(const uint32_t guid[4]);
    void Activate();
    void Shutdown();

private:
    std::string m_Name;
    MixerDescription m_Description;
    bool m_Valid = false;
    int32_t m_StartSnapshot;
    bool m_Suspension;
    float m_SuspensionThresholdDb;
    MixerInstance* m_Instance = nullptr;
    std::vector<AudioMixerGroup*> m_Groups;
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
