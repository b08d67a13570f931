#include "Modules/Audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>

#include "Modules/Audio/AudioEffectPlugins.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

AudioMixer::AudioMixer(std::string name, std::vector<uint8_t> description, int32_t startSnapshot, bool suspension,
                       float suspensionThresholdDb)
    : m_Name(std::move(name)), m_StartSnapshot(startSnapshot), m_Suspension(suspension),
      m_SuspensionThresholdDb(suspensionThresholdDb)
{
    std::string error;
    m_Valid = ReadMixerDescription(description.data(), description.size(), m_Description, &error);
    if (!m_Valid)
        ErrorString(FormatString("The description of mixer %s is damaged: %s", m_Name.c_str(), error.c_str()).c_str());
}

AudioMixer::~AudioMixer()
{
    Shutdown();
    for (AudioMixerGroup* g : m_Groups)
        if (g->m_AudioMixer == this)
            g->m_AudioMixer = nullptr;
}

void AudioMixer::RemoveGroup(AudioMixerGroup* group)
{
    m_Groups.erase(std::remove(m_Groups.begin(), m_Groups.end(), group), m_Groups.end());
    if (m_OutputGroup == group)
        m_OutputGroup = nullptr;
}

AudioMixerGroup::~AudioMixerGroup()
{
    if (m_AudioMixer != nullptr)
        m_AudioMixer->RemoveGroup(this);
}

void AudioMixer::AddGroup(AudioMixerGroup* group)
{
    if (group == nullptr)
        return;
    group->m_AudioMixer = this;
    if (std::find(m_Groups.begin(), m_Groups.end(), group) == m_Groups.end())
        m_Groups.push_back(group);
}

bool AudioMixer::EnsureInitialized()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr || !m_Valid)
        return false;
    if (m_Instance != nullptr)
        return true;
    m_Instance = CreateMixerInstance(m_Description, manager->GetFMODSystem(), m_StartSnapshot, m_Suspension);
    if (m_Instance == nullptr)
        return false;
    UpdateSinks();
    ApplyGroupFlags();
    UpdateEffectBypass(m_Description, *m_Instance);
    return true;
}

void AudioMixer::Update(float deltaTime)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (m_Instance == nullptr || manager == nullptr)
        return;
    const float threshold = m_Suspension ? std::pow(10.0f, m_SuspensionThresholdDb / 10.0f) : 0.0f;
    UpdateMixerInstance(m_Description, *m_Instance, manager->GetFMODSystem(), deltaTime, threshold);
    UpdateSinks();
}

void AudioMixer::ApplyGroupFlags()
{
    if (m_Instance == nullptr)
        return;
    const std::vector<bool> muted = ComputeMixerGroupMutes(m_Description);
    for (size_t g = 0; g < muted.size(); ++g)
        SetGroupMuted(m_Description, *m_Instance, int32_t(g), muted[g]);
    // The mixer this one plays into routes again first, then this one and what plays into it.
    if (m_OutputGroup != nullptr && m_OutputGroup->m_AudioMixer != nullptr && m_OutputGroup->m_AudioMixer != this)
        m_OutputGroup->m_AudioMixer->RouteOutput();
    RouteOutput();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RerouteMixerTargets(this);
}

void AudioMixer::RouteOutput()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (m_Instance == nullptr || manager == nullptr)
        return;
    audio::ChannelGroup* target = manager->GetChannelGroup_FX_UseVolume();
    if (m_OutputGroup != nullptr)
    {
        AudioMixer* owner = m_OutputGroup->m_AudioMixer;
        audio::ChannelGroup* unit = owner != nullptr && owner != this ? owner->GetGroupUnit(m_OutputGroup->m_GroupID.data) : nullptr;
        if (unit != nullptr)
            target = unit;
        else
            ErrorString(FormatString("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.",
                                     m_Name.c_str())
                            .c_str());
    }
    ConnectMixerToOutputGroup(*m_Instance, target);
}

audio::ChannelGroup* AudioMixer::GetGroupUnit(const uint32_t guid[4])
{
    if (!EnsureInitialized())
    {
        ErrorString("Mixer is not initialized");
        return nullptr;
    }
    return GetGroupChannelGroup(m_Description, *m_Instance, guid);
}

void AudioMixer::Activate()
{
    // Up the chain of mixers this one plays into; a loop of mixers ends at the first repeat.
    std::set<AudioMixer*> seen;
    for (AudioMixer* m = this; m != nullptr && seen.insert(m).second;
         m = m->m_OutputGroup != nullptr ? m->m_OutputGroup->m_AudioMixer : nullptr)
        if (m->EnsureInitialized())
            SetMixerSuspended(*m->m_Instance, false);
}

void AudioMixer::Shutdown()
{
    ReleaseSinks();
    if (m_Instance == nullptr)
        return;
    AudioManager* manager = GetAudioManagerPtr();
    DestroyMixerInstance(m_Instance, m_Description, manager != nullptr ? manager->GetFMODSystem() : nullptr);
    m_Instance = nullptr;
}

void AudioMixerGroup::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if ((mode & 4) != 0)
    {
        std::random_device device;
        for (uint32_t& word : m_GroupID.data)
            word = device();
    }
}

// ---- snapshots and exposed parameters ----

bool AudioMixer::TransitionToSnapshot(int32_t snapshot, float seconds)
{
    if (m_Instance == nullptr || snapshot < 0 || size_t(snapshot) >= m_Description.snapshots.size())
        return false;
    m_Instance->fromValues = m_Instance->currentValues;
    m_Instance->targetSnapshot = snapshot;
    m_Instance->blendToTarget = false;
    m_Instance->transitionProgress = 0.0f;
    m_Instance->transitionDuration = seconds > 0.0f ? seconds : 0.0f;
    return true;
}

bool AudioMixer::SetExposedParameter(uint32_t index, float value)
{
    if (m_Instance == nullptr || index >= m_Instance->exposedOverrides.size())
        return false;
    m_Instance->exposedOverrides[index] = value;
    return true;
}

bool AudioMixer::ClearExposedParameter(uint32_t index)
{
    return SetExposedParameter(index, -std::numeric_limits<float>::infinity());
}

// ---- sinks ----

namespace
{
// Mixer thread: capture what fits, then pass the block on (silence while muted).
int MixerSinkProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    auto* sink = static_cast<MixerSink*>(state->effectData);
    const size_t samples = size_t(length) * size_t(std::max(inChannels, 0));
    const uint32_t written = sink->written.load(std::memory_order_relaxed);
    if (float* buffer = sink->buffer.get(); !sink->dead.load(std::memory_order_acquire) && written < sink->capacity)
    {
        const uint32_t count = uint32_t(std::min<size_t>(samples, sink->capacity - written));
        std::memcpy(buffer + written, in, sizeof(float) * count);
        sink->written.store(written + count, std::memory_order_release);
    }
    const size_t outSamples = size_t(length) * size_t(std::max(outChannels, 0));
    if (sink->mute.load(std::memory_order_relaxed))
        std::fill(out, out + outSamples, 0.0f);
    else
    {
        std::memcpy(out, in, sizeof(float) * std::min(samples, outSamples));
        std::fill(out + std::min(samples, outSamples), out + outSamples, 0.0f);
    }
    return 0;
}

const AudioEffectDescriptionHolder& MixerSinkDescription()
{
    static const AudioEffectDescriptionHolder s_Holder = MakeInternalEffectDescription("Mixer", &MixerSinkProcess);
    return s_Holder;
}

void ReleaseSinkDSP(MixerSink& sink)
{
    if (sink.dsp == nullptr)
        return;
    AudioCheck(sink.dsp->release(), "sink->m_DSP->release()");
    sink.dsp = nullptr;
}
} // namespace

MixerSink& AudioMixer::AddSink(int32_t groupIndex, uint32_t capacity)
{
    auto sink = std::make_unique<MixerSink>();
    sink->targetGroup = groupIndex;
    sink->capacity = capacity;
    sink->buffer = std::make_unique<float[]>(capacity);
    m_Sinks.push_back(std::move(sink));
    return *m_Sinks.back();
}

void AudioMixer::KillSink(MixerSink& sink)
{
    sink.dead.store(true, std::memory_order_release);
}

void AudioMixer::UpdateSinks()
{
    for (size_t i = 0; i < m_Sinks.size();)
    {
        if (m_Sinks[i]->dead.load(std::memory_order_acquire))
        {
            ReleaseSinkDSP(*m_Sinks[i]);
            m_Sinks[i] = std::move(m_Sinks.back());
            m_Sinks.pop_back();
        }
        else
            ++i;
    }
    AudioManager* manager = GetAudioManagerPtr();
    if (m_Instance == nullptr || manager == nullptr || manager->GetFMODSystem() == nullptr)
        return;
    for (std::unique_ptr<MixerSink>& sink : m_Sinks)
    {
        if (sink->dsp != nullptr)
            continue;
        if (sink->targetGroup < 0 || size_t(sink->targetGroup) >= m_Instance->groups.size() ||
            m_Instance->groups[size_t(sink->targetGroup)] == nullptr)
        {
            ErrorString(FormatString("Mixer %s has a sink on group %d, which it does not have", m_Name.c_str(),
                                     sink->targetGroup)
                            .c_str());
            continue;
        }
        sink->dsp = CreateEffectDSP(MixerSinkDescription(), manager->GetFMODSystem(), sink.get(), nullptr, nullptr, nullptr);
        if (sink->dsp != nullptr)
            AudioCheck(m_Instance->groups[size_t(sink->targetGroup)]->addDSP(sink->dsp, nullptr),
                       "outputGroup->addDSP(sink->m_DSP, NULL)");
    }
}

void AudioMixer::ReleaseSinks()
{
    for (std::unique_ptr<MixerSink>& sink : m_Sinks)
        ReleaseSinkDSP(*sink);
    m_Sinks.clear();
}

// ---- sample-provider channels ----

namespace
{
std::set<AudioSampleProviderChannel*>& LiveProviderChannels()
{
    static std::set<AudioSampleProviderChannel*> s_Channels;
    return s_Channels;
}
} // namespace

audio::Result AudioSampleProviderChannel::Read(audio::DSP* dsp, float*, float* out, unsigned int length, int, int outChannels)
{
    void* user = nullptr;
    if (!AudioCheck(dsp->getUserData(&user), "dsp->getUserData((void**)&channel)") || user == nullptr)
        return audio::kErrInvalidHandle;
    auto* channel = static_cast<AudioSampleProviderChannel*>(user);
    if (!channel->m_Provider)
        return audio::kErrInvalidHandle;
    const uint16_t providerChannels = channel->m_Provider->GetChannelCount();
    if (int(providerChannels) == outChannels)
        channel->m_Provider->ConsumeSampleFrames(out, length);
    else
        std::fill(out, out + size_t(length) * size_t(std::max(outChannels, 0)), 0.0f);
    return audio::kOK;
}

AudioSampleProviderChannel* AudioSampleProviderChannel::Create(uint32_t providerID, int mode)
{
    AudioManager* manager = GetAudioManagerPtr();
    audio::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    auto* channel = new AudioSampleProviderChannel();
    LiveProviderChannels().insert(channel);
    if (system == nullptr || !AcquireSampleProvider(providerID, channel->m_Provider))
    {
        Destroy(channel);
        return nullptr;
    }
    channel->m_Provider->SetSilencePadding(true);
    audio::DSPDescription description;
    std::strncpy(description.name, "AudioSampleProviderChannel", sizeof(description.name) - 1);
    description.channels = channel->m_Provider->GetChannelCount();
    description.read = &AudioSampleProviderChannel::Read;
    description.userData = channel;
    if (!AudioCheck(system->createDSP(&description, &channel->m_DSP), "system->createDSP(&dspDesc, &customDsp)") ||
        channel->m_DSP == nullptr)
    {
        channel->m_DSP = nullptr;
        Destroy(channel);
        return nullptr;
    }
    audio::Channel engineChannel;
    if (system->playDSP(-1, channel->m_DSP, true, &engineChannel) != audio::kOK)
    {
        Destroy(channel);
        return nullptr;
    }
    const audio::Mode modeBits = mode == 0 ? 0x4A : mode == 1 ? 0x52 : 0x42;
    AudioCheck(engineChannel.setMode(modeBits), "customChannel->setMode(mode)");
    AudioCheck(engineChannel.setFrequency(float(channel->m_Provider->GetSampleRate())),
               "customChannel->setFrequency(m_SampleProvider->GetSampleRate())");
    auto* instance = new SoundChannelInstance();
    instance->m_BaseFrequency = float(channel->m_Provider->GetSampleRate());
    instance->SetPaused(true);
    instance->Attach(engineChannel);
    channel->m_Channel = instance->GetHandle();
    instance->SetPaused(false);
    return channel;
}

void AudioSampleProviderChannel::SetVolume(float volume)
{
    if (SoundChannelInstance* c = m_Channel.Get())
        c->SetVolume(std::clamp(volume, 0.0f, 1.0f));
}

void AudioSampleProviderChannel::ReleaseDSP()
{
    if (SoundChannelInstance* c = m_Channel.Get())
        c->Stop();
    m_Channel.Reset();
    if (m_DSP != nullptr)
    {
        AudioCheck(m_DSP->release(), "m_Dsp->release()");
        m_DSP = nullptr;
    }
}

void AudioSampleProviderChannel::Destroy(AudioSampleProviderChannel* channel)
{
    if (channel == nullptr)
        return;
    channel->ReleaseDSP();
    LiveProviderChannels().erase(channel);
    channel->m_Provider.reset();
    delete channel;
}

void AudioSampleProviderChannel::ReleaseAllChannelDSPs()
{
    for (AudioSampleProviderChannel* c : LiveProviderChannels())
        c->ReleaseDSP();
}
