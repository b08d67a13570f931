// Audio sources and listeners: settings, playback, routing and the per-frame parameter update.

#include "Modules/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/Audio/AudioCustomFilter.h"
#include "Modules/Audio/AudioEffectPlugins.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioMixer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"
#include "serialization/ObjectTransferRegistration.h"

namespace
{
template<class T>
T ClampTo(T v, T lo, T hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

void SetSingleKey(AnimationCurve& curve, float value)
{
    KeyframeFloat key(0.0f, value);
    key.inSlope = key.outSlope = 0.0f;
    curve.SetKeys(&key, 1);
    // A key that is not finite is not kept.
    if (!std::isfinite(value))
        curve.SetKeys(nullptr, 0);
}

void SetKeys(AnimationCurve& curve, std::initializer_list<std::pair<float, float>> keys)
{
    std::vector<KeyframeFloat> k;
    for (const auto& p : keys)
    {
        KeyframeFloat key(p.first, p.second);
        key.inSlope = key.outSlope = 0.0f;
        k.push_back(key);
    }
    curve.SetKeys(k.data(), static_cast<int>(k.size()));
}

// A distance curve: evaluated at the normalised distance, or its single key's value. A curve left
// without keys (a NaN given to its setter) reads as `fallback`.
float ReadCurve(const AnimationCurve& curve, float d, float maxDistance, float fallback)
{
    if (curve.GetKeyCount() == 0)
        return fallback;
    if (maxDistance > 0.0f && curve.GetKeyCount() != 1)
        return curve.Evaluate(d);
    return curve.GetKey(0).value;
}

float FirstKey(const AnimationCurve& curve, float fallback)
{
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : fallback;
}

audio::Vector ToEngine(const Vector3f& v)
{
    audio::Vector e;
    e.x = v.x;
    e.y = v.y;
    e.z = v.z;
    return e;
}
} // namespace

void StoredCurve::From(const AnimationCurve& curve)
{
    m_Curve.clear();
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        const KeyframeFloat& k = curve.GetKey(i);
        StoredKeyframe s;
        s.time = k.time;
        s.value = k.value;
        s.inSlope = k.inSlope;
        s.outSlope = k.outSlope;
        s.weightedMode = k.weightedMode;
        s.inWeight = k.inWeight;
        s.outWeight = k.outWeight;
        m_Curve.push_back(s);
    }
    m_PreInfinity = curve.GetPreInfinityInternal();
    m_PostInfinity = curve.GetPostInfinityInternal();
}

void StoredCurve::To(AnimationCurve& curve) const
{
    std::vector<KeyframeFloat> keys;
    for (const StoredKeyframe& s : m_Curve)
    {
        KeyframeFloat k(s.time, s.value);
        k.inSlope = s.inSlope;
        k.outSlope = s.outSlope;
        k.weightedMode = s.weightedMode;
        k.inWeight = s.inWeight;
        k.outWeight = s.outWeight;
        keys.push_back(k);
    }
    curve.SetKeys(keys.data(), static_cast<int>(keys.size()));
    curve.SetPreInfinityInternal(m_PreInfinity);
    curve.SetPostInfinityInternal(m_PostInfinity);
}

AudioSource::AudioSource(MemLabelId label)
    : AudioBehaviour(label)
    , m_RolloffCustomCurve(kMemAudio)
    , m_PanLevelCustomCurve(kMemAudio)
    , m_SpreadCustomCurve(kMemAudio)
    , m_ReverbZoneMixCustomCurve(kMemAudio)
{
    SetSingleKey(m_PanLevelCustomCurve, 1.0f);
    SetSingleKey(m_SpreadCustomCurve, 0.0f);
    SetSingleKey(m_ReverbZoneMixCustomCurve, 1.0f);
}

AudioSource::~AudioSource()
{
    if (AudioManager* m = GetAudioManagerPtr())
        m->RemoveSource(this);
}

void AudioSource::Reset()
{
    Super::Reset();
    m_PlayOnAwake = true;
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = m_Mute = m_Spatialize = m_SpatializePostEffects = false;
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan2D = 0.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_IgnoreListenerPause = false;
    SetKeys(m_RolloffCustomCurve, {{0.0f, 1.0f}, {1.0f, 0.0f}});
    SetSingleKey(m_PanLevelCustomCurve, 0.0f);
    SetSingleKey(m_SpreadCustomCurve, 0.0f);
    SetSingleKey(m_ReverbZoneMixCustomCurve, 1.0f);
    m_Cache = AudioParameterCache();
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = ClampTo(m_Volume, 0.0f, 1.0f);
    m_Priority = ClampTo(m_Priority, 0, 256);
    m_Pitch = ClampTo(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = ClampTo(m_DopplerLevel, 0.0f, 5.0f);
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance + 0.000001f);
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
        SetKeys(m_RolloffCustomCurve, {{0.0f, 1.0f}, {1.0f, 0.0f}});
    if (m_PanLevelCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_PanLevelCustomCurve, 0.0f);
    if (m_SpreadCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_SpreadCustomCurve, 0.0f);
    if (m_ReverbZoneMixCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_ReverbZoneMixCustomCurve, 1.0f);
    auto clampSingle = [](AnimationCurve& c, float hi) {
        if (c.GetKeyCount() == 1)
            c.GetKeyWritable(0).value = ClampTo(c.GetKey(0).value, 0.0f, hi);
    };
    clampSingle(m_RolloffCustomCurve, 1.0f);
    clampSingle(m_PanLevelCustomCurve, 1.0f);
    clampSingle(m_SpreadCustomCurve, 1.0f);
    clampSingle(m_ReverbZoneMixCustomCurve, 1.1f);
    AudioClip* clip = m_AudioClip;
    if (m_ConvertedFromOlderVersion && clip != nullptr && m_PanLevelCustomCurve.GetKeyCount() == 1 && !clip->m_Legacy3D)
    {
        m_PanLevelCustomCurve.GetKeyWritable(0).value = 0.0f;
        m_ReverbZoneMixCustomCurve.GetKeyWritable(0).value = 0.0f;
    }
}

void AudioSource::BuildLegacyRolloffCurve(float lo, float hi, float r)
{
    const float v = m_Volume;
    const float D = m_MaxDistance;
    auto f = [&](float t) {
        float denominator = (t - 1.0f) * r + 1.0f;
        float k = denominator > 0.0f ? 1.0f / denominator : 1.0f;
        return std::max(lo, std::min(hi, v * k));
    };
    std::vector<KeyframeFloat> keys;
    auto add = [&keys](float time, float value, float in, float out) {
        KeyframeFloat key(time, value);
        key.inSlope = in;
        key.outSlope = out;
        key.inWeight = key.outWeight = 1.0f / 3.0f;
        keys.push_back(key);
    };
    add(0.0f, f(0.0f), 0.0f, 0.0f);
    for (float t = 0.1f; t < D && keys.size() < 64; t *= 2.0f)
    {
        float h = t / 10.0f;
        add(t, f(t), (f(t) - f(t - h)) / h, (f(t + h) - f(t)) / h);
    }
    add(D, f(D), 0.0f, 0.0f);
    m_RolloffCustomCurve.SetKeys(keys.data(), static_cast<int>(keys.size()));
    m_RolloffMode = kRolloffCustom;
}

void AudioSource::ScaleCurveTimes(float factor)
{
    for (AnimationCurve* c : {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve})
    {
        for (int i = 0; i < c->GetKeyCount(); ++i)
        {
            KeyframeFloat& k = c->GetKeyWritable(i);
            k.time *= factor;
            if (factor != 0.0f)
            {
                k.inSlope /= factor;
                k.outSlope /= factor;
            }
        }
    }
}

void AudioSource::AwakeAfterLoad(int32_t mode)
{
    if (GetGameObject() != nullptr && (mode & (0x1 | 0x4 | 0x8)) != 0)
        if (Transform* t = QueryComponent<Transform>())
        {
            m_LastPosition = t->GetPosition();
            m_HasLastPosition = true;
        }
    if (SoundChannelInstance* c = m_Channel.Get())
    {
        c->SetLoop(m_Loop);
        RouteChannel(c);
    }
    Super::AwakeAfterLoad(mode);
}

void AudioSource::CleanupBeforeDestroy()
{
    ReleaseEngineResources();
    if (AudioManager* m = GetAudioManagerPtr())
        m->RemoveSource(this);
    Super::CleanupBeforeDestroy();
}

void AudioSource::AddToManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    manager->AddSource(this);
    if (!m_ExternalChannels.empty())
    {
        PruneOneShots();
        ComputeParameters();
        for (SoundChannel& external : m_ExternalChannels)
        {
            RouteChannel(external.Get());
            ApplyParameters(external.Get(), 1.0f);
        }
    }
    if (m_PlayOnAwake && IsWorldPlaying())
    {
        if (manager->GetFirstListener() != nullptr)
        {
            m_PlayOnAwakePending = false;
            Play();
        }
        else
        {
            m_PlayOnAwakePending = true;
            if (AudioClip* clip = m_AudioClip)
                clip->LoadSound();
        }
    }
}

void AudioSource::RemoveFromManager()
{
    ReleaseEngineResources();
    m_PlayOnAwakePending = false;
    if (AudioManager* m = GetAudioManagerPtr())
        m->RemoveSource(this);
}

void AudioSource::ReleaseEngineResources()
{
    // External channels outlive the groups: silent until the source routes them again.
    PruneOneShots();
    for (SoundChannel& external : m_ExternalChannels)
        external->SetMute(true);
    Stop(true);
    if (m_DryGroup != nullptr)
    {
        AudioCheck(m_DryGroup->release(), "m_dryGroup->release()");
        m_DryGroup = nullptr;
    }
    if (m_WetGroup != nullptr)
    {
        AudioCheck(m_WetGroup->release(), "m_wetGroup->release()");
        m_WetGroup = nullptr;
    }
    if (m_SpatializerDSP != nullptr)
    {
        m_SpatializerDSP->release();
        m_SpatializerDSP = nullptr;
        m_SpatializerData = nullptr;
    }
}

audio::ChannelGroup* AudioSource::GetDryGroup()
{
    if (m_DryGroup == nullptr || m_WetGroup == nullptr)
        SetupGroups();
    return m_DryGroup;
}

void AudioSource::SetupGroups()
{
    AudioManager* manager = GetAudioManagerPtr();
    audio::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
        return;
    if (m_DryGroup == nullptr &&
        !AudioCheck(system->createChannelGroup("ASrcDryGroup", &m_DryGroup),
                    "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcDryGroup\", &m_dryGroup)"))
        m_DryGroup = nullptr;
    if (m_WetGroup == nullptr &&
        !AudioCheck(system->createChannelGroup("ASrcWetGroup", &m_WetGroup),
                    "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcWetGroup\", &m_wetGroup)"))
        m_WetGroup = nullptr;
    if (!m_Spatialize)
    {
        m_SpatializerData = nullptr;
        if (m_SpatializerDSP != nullptr)
        {
            m_SpatializerDSP->release();
            m_SpatializerDSP = nullptr;
        }
    }
    else if (m_SpatializerDSP == nullptr && !manager->m_SpatializerPlugin.empty())
    {
        const AudioEffectDescriptionHolder* spatializer = GetSpatializerDescription();
        if (spatializer == nullptr)
            WarningStringObject("Audio source failed to initialize audio spatializer. An audio spatializer is specified in the "
                                "audio project settings, but the associated plugin was not found or initialized properly. "
                                "Please make sure that the selected spatializer is compatible with the target.",
                                GetInstanceID());
        else if ((m_SpatializerDSP = CreateEffectDSP(*spatializer, system, nullptr, nullptr, nullptr, &m_SpatializerData)) ==
                 nullptr)
            WarningStringObject("Audio source failed to initialize audio spatializer. Please check that the project audio "
                                "settings and make sure that the selected spatializer is compatible with the target.",
                                GetInstanceID());
    }
    ApplyOutputRouting();
    AudioMixerGroup* output = m_OutputAudioMixerGroup;
    if (output != nullptr && output->m_AudioMixer != nullptr)
        output->m_AudioMixer->Activate();
}

void AudioSource::ApplyOutputRouting()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    // The output mixer group's unit when there is one; else one of the manager's default groups: a
    // source that ignores the listener volume plays into an "IgnoreVol" group, one that bypasses the
    // listener's effects into a "NoFX" group.
    AudioMixerGroup* output = m_OutputAudioMixerGroup;
    audio::ChannelGroup* mixerTarget =
        output != nullptr && output->m_AudioMixer != nullptr ? output->m_AudioMixer->GetGroupUnit(output->m_GroupID.data) : nullptr;
    audio::ChannelGroup* target =
        mixerTarget != nullptr ? mixerTarget :
        m_BypassListenerEffects ? (m_IgnoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume()
                                                          : manager->GetChannelGroup_NoFX_UseVolume())
                                : (m_IgnoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume()
                                                          : manager->GetChannelGroup_FX_UseVolume());
    if (target == nullptr)
        return;
    audio::ChannelGroup* dryParent = m_BypassEffects ? target : m_WetGroup;
    audio::ChannelGroup* parent = nullptr;
    if (AudioCheck(m_DryGroup->getParentGroup(&parent), "m_dryGroup->getParentGroup(&parentGroup)") && parent != dryParent)
        AudioCheck(dryParent->addGroup(m_DryGroup),
                   m_BypassEffects ? "newParentGroup->addGroup(m_dryGroup)" : "m_wetGroup->addGroup(m_dryGroup)");
    parent = nullptr;
    if (AudioCheck(m_WetGroup->getParentGroup(&parent), "m_wetGroup->getParentGroup(&parentGroup)") && parent != target)
        AudioCheck(target->addGroup(m_WetGroup), "newParentGroup->addGroup(m_wetGroup)");
    ApplyFilterChain();
}

void AudioSource::ApplyFilterChain()
{
    if (m_WetGroup == nullptr)
        return;
    GameObject* go = GetGameObject();
    if (go == nullptr)
        return;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        auto* behaviour = dynamic_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(i));
        AudioCustomFilter* filter = GetOrCreateCustomFilter(behaviour);
        audio::DSP* dsp = filter != nullptr ? filter->GetDSP() : nullptr;
        if (dsp == nullptr || filter == m_PlayedFilter)
            continue;
        filter->m_Source = this;
        AudioCheck(dsp->remove(), "dsp->remove()");
        AudioCheck(m_WetGroup->addDSP(dsp, nullptr), "m_wetGroup->addDSP(dsp, 0)");
    }
    if (m_SpatializerDSP != nullptr)
    {
        AudioCheck(m_SpatializerDSP->remove(), "m_SpatializerDSP->remove()");
        if (m_BypassEffects || !m_SpatializePostEffects)
            AudioCheck(m_DryGroup->addDSP(m_SpatializerDSP, nullptr), "m_dryGroup->addDSP(m_SpatializerDSP, NULL)");
        else
            AudioCheck(m_WetGroup->addDSP(m_SpatializerDSP, nullptr), "m_wetGroup->addDSP(m_SpatializerDSP, NULL)");
    }
}

// Play without a clip: the first script filter of the game object generates the sound. 1: playing;
// 0: no filter; -1: the engine refused the play.
int AudioSource::PlayCustomFilterGenerator()
{
    AudioManager* manager = GetAudioManagerPtr();
    GameObject* go = GetGameObject();
    if (manager == nullptr || go == nullptr)
        return 0;
    AudioCustomFilter* filter = nullptr;
    for (int i = 0; i < go->GetComponentCount() && filter == nullptr; ++i)
        if (auto* behaviour = dynamic_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(i)))
            filter = GetOrCreateCustomFilter(behaviour);
    audio::DSP* dsp = filter != nullptr ? filter->GetDSP() : nullptr;
    if (dsp == nullptr)
        return 0;
    m_PlayedFilter = filter;
    filter->m_Source = this;
    AudioCheck(dsp->remove(), "dsp->remove()");
    audio::Channel channel;
    audio::Result result = manager->GetFMODSystem()->playDSP(-1, dsp, true, &channel);
    if (result == audio::kErrChannelAlloc)
    {
        WarningStringObject("Ran out of virtual channels. Sound will not be played.", GetInstanceID());
        return -1;
    }
    if (result != audio::kOK)
    {
        ErrorStringObject(FormatString("Sound could not be played. FMOD Error: %s", (audio::ErrorString)(result)).c_str(),
                          GetInstanceID());
        return -1;
    }
    AudioCheck(channel.setMode(audio::kModeSoftware | audio::kMode3D | audio::kModeLoopNormal), "fmodChannel->setMode(mode)");
    int rate = manager->GetOutputSampleRate();
    AudioCheck(channel.setFrequency(static_cast<float>(rate)), "fmodChannel->setFrequency(samplerate)");
    auto* instance = new SoundChannelInstance();
    instance->m_Source = this;
    instance->m_BaseFrequency = static_cast<float>(rate);
    instance->SetPaused(true);
    instance->Attach(channel);
    m_Channel = instance->GetHandle();
    return 1;
}

void AudioSource::RouteChannel(SoundChannelInstance* channel)
{
    if (audio::ChannelGroup* group = GetDryGroup())
        channel->SetChannelGroup(group);
}

bool AudioSource::ShouldBePaused() const
{
    AudioManager* m = GetAudioManagerPtr();
    if (m_PausedByScript)
        return true;
    if (m == nullptr)
        return false;
    return m->GetPlayerPause() || (m->GetListenerPause() && !m_IgnoreListenerPause);
}

namespace
{
void NotifyScriptsOfPlay(AudioSource* source)
{
    if (GetAudioScriptHooks().onAudioSourcePlay != nullptr)
        GetAudioScriptHooks().onAudioSourcePlay(source);
}
} // namespace

void AudioSource::Play(double startTime)
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioClip* clip = m_AudioClip;
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        return;
    if (!IsAddedToManager())
    {
        WarningStringObject("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    m_PausedByScript = false;
    SetupGroups();
    if (clip == nullptr)
    {
        // Without a clip a script filter of the object is the sound.
        Stop(false);
        const int generated = PlayCustomFilterGenerator();
        if (generated <= 0)
        {
            // A failed engine play has been reported; finding no filter still tells the scripts.
            if (generated == 0)
                NotifyScriptsOfPlay(this);
            return;
        }
        if (SoundChannelInstance* generator = m_Channel.Get())
        {
            RouteChannel(generator);
            ComputeParameters();
            ApplyParameters(generator, 1.0f);
        }
        m_HasScheduledStart = startTime != 0.0;
        if (m_HasScheduledStart)
            manager->AddScheduledSource(this, startTime);
        UpdatePauseState();
        NotifyScriptsOfPlay(this);
        return;
    }
    SoundChannelInstance* channel = m_Channel.Get();
    bool restart = channel == nullptr || channel->IsPlaying() == false || !channel->GetPaused() || startTime != 0.0;
    if (channel != nullptr && restart)
    {
        channel->Stop();
        m_Channel.Reset();
        channel = nullptr;
    }
    if (channel == nullptr)
    {
        channel = clip->CreateChannel(this);
        if (channel == nullptr)
            return;
        m_Channel = channel->GetHandle();
        channel->SetLoop(m_Loop);
        channel->SetPriority(m_Priority);
        RouteChannel(channel);
        ComputeParameters();
        ApplyParameters(channel, 1.0f);
    }
    m_HasScheduledStart = startTime != 0.0;
    if (m_HasScheduledStart)
        manager->AddScheduledSource(this, startTime);
    UpdatePauseState();
    NotifyScriptsOfPlay(this);
}

void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr || clip == nullptr)
        return;
    if (!IsAddedToManager())
    {
        WarningStringObject("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    // A one-shot resumes a source its script paused.
    if (m_PausedByScript)
        m_PausedByScript = false;
    SoundChannelInstance* channel = clip->CreateChannel(this);
    if (channel == nullptr)
        return;
    channel->SetPriority(m_Priority);
    RouteChannel(channel);
    ComputeParameters();
    ApplyParameters(channel, volumeScale);
    m_OneShots.push_back({channel->GetHandle(), volumeScale});
    UpdatePauseState();
}

void AudioSource::Stop(bool stopOneShots)
{
    if (SoundChannelInstance* c = m_Channel.Get())
        c->Stop();
    m_Channel.Reset();
    if (AudioCustomFilter* played = m_PlayedFilter)
    {
        m_PlayedFilter = nullptr;
        if (played->m_Source == this)
            played->m_Source = nullptr;
        if (audio::DSP* dsp = played->GetDSP())
            AudioCheck(dsp->remove(), "dsp->remove()");
    }
    m_HasScheduledStart = false;
    m_PausedByScript = false;
    if (stopOneShots)
    {
        for (OneShot& o : m_OneShots)
            if (SoundChannelInstance* c = o.channel.Get())
                c->Stop();
        m_OneShots.clear();
    }
}

void AudioSource::Pause()
{
    m_PausedByScript = true;
    UpdatePauseState();
}

void AudioSource::UnPause()
{
    m_PausedByScript = false;
    UpdatePauseState();
}

void AudioSource::UpdatePauseState()
{
    bool paused = ShouldBePaused();
    if (SoundChannelInstance* c = m_Channel.Get())
        c->SetPaused(paused);
    // Script pauses hold the main channel only; one-shots follow the global pauses.
    bool globalPause = false;
    if (AudioManager* m = GetAudioManagerPtr())
        globalPause = m->GetPlayerPause() || (m->GetListenerPause() && !m_IgnoreListenerPause);
    for (OneShot& o : m_OneShots)
        if (SoundChannelInstance* c = o.channel.Get())
            c->SetPaused(globalPause);
}

bool AudioSource::IsPlaying() const
{
    if (m_PlayOnAwakePending)
        return true;
    SoundChannelInstance* c = m_Channel.Get();
    if (c != nullptr && (c->IsPlaying() || m_HasScheduledStart) && !m_PausedByScript)
        return true;
    for (const OneShot& o : m_OneShots)
        if (SoundChannelInstance* oc = o.channel.Get())
            if (oc->IsPlaying())
                return true;
    return false;
}

float AudioSource::GetTime() const
{
    SoundChannelInstance* c = m_Channel.Get();
    AudioClip* clip = m_AudioClip;
    if (c == nullptr || clip == nullptr || clip->GetFrequency() <= 0)
        return 0.0f;
    return static_cast<float>(c->GetPosition()) / static_cast<float>(clip->GetFrequency());
}

void AudioSource::SetTime(float seconds)
{
    SoundChannelInstance* c = m_Channel.Get();
    AudioClip* clip = m_AudioClip;
    if (c != nullptr && clip != nullptr && seconds >= 0.0f)
        c->SetPosition(static_cast<uint32_t>(seconds * static_cast<float>(clip->GetFrequency())));
}

void AudioSource::SetClip(AudioClip* clip)
{
    if (m_AudioClip.GetInstanceID() == (clip != nullptr ? clip->GetInstanceID() : 0))
        return;
    Stop(false);
    m_AudioClip = clip;
}

void AudioSource::SetVolume(float volume)
{
    m_Volume = ClampTo(volume, 0.0f, 1.0f);
}

void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        WarningStringObject("Attempt to set pitch to infinite value from script ignored!", GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        WarningStringObject("Attempt to set pitch to NaN value from script ignored!", GetInstanceID());
        return;
    }
    m_Pitch = pitch;
    if (SoundChannelInstance* c = m_Channel.Get())
        c->SetPitch(m_Pitch * m_Cache.dopplerPitch);
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (SoundChannelInstance* c = m_Channel.Get())
        c->SetLoop(loop);
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = ClampTo(priority, 0, 256);
}

void AudioSource::SetPanStereo(float pan)
{
    m_Pan2D = ClampTo(pan, -1.0f, 1.0f);
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = ClampTo(level, 0.0f, 5.0f);
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = ClampTo(distance, 0.0f, m_MaxDistance);
}

void AudioSource::SetMaxDistance(float distance)
{
    m_MaxDistance = std::max(distance, m_MinDistance);
}

void AudioSource::SetRolloffMode(int mode)
{
    m_RolloffMode = mode;
}

float AudioSource::GetSpatialBlend() const
{
    return FirstKey(m_PanLevelCustomCurve, 0.0f);
}

void AudioSource::SetSpatialBlend(float blend)
{
    SetSingleKey(m_PanLevelCustomCurve, std::isnan(blend) ? blend : ClampTo(blend, 0.0f, 1.0f));
}

float AudioSource::GetSpread() const
{
    return FirstKey(m_SpreadCustomCurve, 0.0f) * 360.0f;
}

void AudioSource::SetSpread(float spread)
{
    SetSingleKey(m_SpreadCustomCurve, std::isnan(spread) ? spread : ClampTo(spread, 0.0f, 360.0f) / 360.0f);
}

float AudioSource::GetReverbZoneMix() const
{
    return FirstKey(m_ReverbZoneMixCustomCurve, 0.0f);
}

void AudioSource::SetReverbZoneMix(float mix)
{
    SetSingleKey(m_ReverbZoneMixCustomCurve, std::isnan(mix) ? mix : ClampTo(mix, 0.0f, 1.1f));
}

void AudioSource::SetIgnoreListenerPause(bool b)
{
    m_IgnoreListenerPause = b;
    UpdatePauseState();
}

float AudioSource::ComputeRolloff(int mode, float x, float m, float M, float R, const AnimationCurve* custom)
{
    float result = 1.0f;
    switch (mode)
    {
        case kRolloffLogarithmic:
            if (R != 1.0f && x > m)
                x = m + R * (x - m);
            result = m / std::max(x, 0.000001f);
            break;
        case kRolloffLinear: result = M - m > 0.0f ? (M - x) / (M - m) : 1.0f; break;
        case kRolloffCustom:
            result = (M > 0.0f && custom != nullptr && custom->GetKeyCount() > 0) ? custom->Evaluate(x / M) : 1.0f;
            break;
        default: break;
    }
    return ClampTo(result, 0.0f, 1.0f);
}

int AudioSource::ComputeReverbLevel(float mix)
{
    if (mix > 1.0f)
        return static_cast<int>((mix - 1.0f) * 10000.0f);
    if (mix > 0.0f)
        return static_cast<int>(2000.0f * std::log10(mix));
    return -10000;
}

float AudioSource::ComputeDopplerPitch(float dopplerLevel, float dopplerFactor, float spatialBlend, float speedApart)
{
    if (!(dopplerLevel > 0.0f) || !(spatialBlend > 0.0f))
        return 1.0f;
    float p = (340.0f - dopplerFactor * dopplerLevel * speedApart) / 340.0f;
    p = std::max(p, 0.000001f);
    return (1.0f - spatialBlend) + spatialBlend * p;
}

void AudioSource::ComputeParameters()
{
    AudioManager* manager = GetAudioManagerPtr();
    Transform* transform = QueryComponent<Transform>();
    Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    Vector3f velocity(0, 0, 0);
    float dt = GetAudioFrameDelta();
    if (m_HasLastPosition && dt > 0.0f)
        velocity = (position - m_LastPosition) * (1.0f / dt);
    m_LastPosition = position;
    m_HasLastPosition = true;

    AudioListener* listener = manager != nullptr ? manager->GetFirstListener() : nullptr;
    Vector3f relativePosition(0, 0, 1), relativeVelocity(0, 0, 0);
    float distance = 0.0f;
    if (listener != nullptr)
    {
        relativePosition = position - listener->GetPosition();
        relativeVelocity = velocity - listener->GetVelocity();
        distance = Magnitude(relativePosition);
    }
    const float D = m_MaxDistance;
    const float d = D > 0.0f ? distance / D : 0.0f;
    float blend = ClampTo(ReadCurve(m_PanLevelCustomCurve, d, D, 0.0f), 0.0f, 1.0f);
    m_Cache.panLevel = blend;
    m_Cache.spread = ClampTo(ReadCurve(m_SpreadCustomCurve, d, D, 0.0f), 0.0f, 1.0f) * 360.0f;
    m_Cache.reverbZoneMix = m_BypassReverbZones ? 0.0f : ClampTo(ReadCurve(m_ReverbZoneMixCustomCurve, d, D, 0.0f), 0.0f, 1.1f);
    m_Cache.reverbRoom = ComputeReverbLevel(m_Cache.reverbZoneMix);
    float length = Magnitude(relativePosition);
    float speed = length > 0.0f ? Dot(relativePosition, relativeVelocity) / length : 0.0f;
    // The Doppler level of the previous computation: a change takes effect one update later.
    m_Cache.dopplerPitch = ComputeDopplerPitch(m_CachedDopplerLevel, manager != nullptr ? manager->m_DopplerFactor : 1.0f,
                                               blend, speed);
    m_CachedDopplerLevel = m_DopplerLevel;
    m_Cache.distanceAttenuation = ComputeRolloff(m_RolloffMode, distance, m_MinDistance, m_MaxDistance,
                                                 manager != nullptr ? manager->m_RolloffScale : 1.0f, &m_RolloffCustomCurve);
    m_Cache.position = position;
    m_Cache.velocity = velocity;
}

void AudioSource::ApplySpatialVolume()
{
    m_Cache.spatialVolume = 1.0f;
    m_Cache.audibility = 1.0f;
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
    {
        const float g = (m_Cache.distanceAttenuation - 1.0f) * m_SpatializerData->spatialBlend + 1.0f;
        float mix = 1.0f;
        void* user = nullptr;
        const auto* state = m_SpatializerDSP->getUserData(&user) == audio::kOK ? static_cast<AudioEffectState*>(user) : nullptr;
        const AudioEffectDescriptionHolder* spatializer = state != nullptr ? GetSpatializerDescription() : nullptr;
        if (spatializer != nullptr && (spatializer->description->definition.flags & kAudioEffectAppliesDistanceAttenuation) != 0)
            m_Cache.audibility = g;
        else if (!m_SpatializePostEffects || m_BypassEffects)
            m_Cache.spatialVolume = g;
        else
        {
            mix = g;
            m_Cache.audibility = g;
        }
        audio::DSPConnection* connection = nullptr;
        if (AudioCheck(m_SpatializerDSP->getInput(0, nullptr, &connection), "dsp->getInput(0, NULL, &dspCon)") &&
            connection != nullptr)
            AudioCheck(connection->setMix(mix), "dspCon->setMix(gain)");
        // What the plug-in reads: the two matrices and the source's settings.
        SpatializerData& data = *m_SpatializerData;
        if (Transform* t = QueryComponent<Transform>())
        {
            Matrix4x4f m = t->GetLocalToWorldMatrix();
            for (int i = 0; i < 16; ++i)
                data.sourceMatrix[i] = m[i];
        }
        AudioManager* manager = GetAudioManagerPtr();
        AudioListener* listener = manager != nullptr ? manager->GetFirstListener() : nullptr;
        std::memcpy(data.listenerMatrix, listener != nullptr ? listener->GetMatrix() : data.sourceMatrix, sizeof(data.listenerMatrix));
        data.spatialBlend = m_Cache.panLevel;
        data.spread = m_Cache.spread;
        data.stereoPan = m_Pan2D;
        data.minDistance = m_MinDistance;
        data.maxDistance = m_MaxDistance;
        data.reverbZoneMix = m_Cache.reverbZoneMix;
    }
    if (m_DryGroup != nullptr)
        AudioCheck(m_DryGroup->setAudibilityFactor(m_Cache.audibility), "m_dryGroup->setAudibilityFactor(audibilityFactor)");
}

void AudioSource::ApplyParameters(SoundChannelInstance* channel, float volumeScale)
{
    const bool spatialized = m_SpatializerDSP != nullptr && m_SpatializerData != nullptr;
    // A spatializer attenuates by itself: the channel keeps its full distance volume and no panning.
    float distanceVolume = spatialized ? 1.0f : m_Cache.distanceAttenuation * m_Cache.panLevel + (1.0f - m_Cache.panLevel);
    channel->SetVolume(m_Volume * m_Cache.spatialVolume * volumeScale * distanceVolume);
    channel->Set3DAttributes(ToEngine(m_Cache.position), ToEngine(m_Cache.velocity));
    channel->Set3DPanLevel(spatialized ? 0.0f : m_Cache.panLevel);
    channel->SetSpread(m_Cache.spread);
    channel->SetPan(spatialized ? 0.0f : m_Pan2D);
    if (channel->IsAttached())
        AudioCheck(channel->GetEngineChannel().set3DMinMaxDistance(m_MinDistance, m_MaxDistance),
                   "channel.set3DMinMaxDistance(cache.minDistance, cache.maxDistance)");
    channel->SetReverbLevel(spatialized ? -10000 : m_Cache.reverbRoom);
    channel->SetPitch(m_Pitch * m_Cache.dopplerPitch);
    channel->SetMute(m_Mute);
    channel->SetPriority(m_Priority);
}

void AudioSource::PruneOneShots()
{
    m_OneShots.erase(std::remove_if(m_OneShots.begin(), m_OneShots.end(), [](const OneShot& o) { return !o.channel.IsValid(); }),
                     m_OneShots.end());
    m_ExternalChannels.erase(std::remove_if(m_ExternalChannels.begin(), m_ExternalChannels.end(),
                                            [](const SoundChannel& c) { return !c.IsValid(); }),
                             m_ExternalChannels.end());
}

void AudioSource::AttachExternalChannel(const SoundChannel& handle)
{
    AudioManager* manager = GetAudioManagerPtr();
    SoundChannelInstance* channel = handle.Get();
    if (manager == nullptr || manager->IsAudioDisabled() || channel == nullptr)
        return;
    SetupGroups();
    RouteChannel(channel);
    ComputeParameters();
    ApplySpatialVolume();
    ApplyParameters(channel, 1.0f);
    manager->AddSource(this);
    m_ExternalChannels.push_back(handle);
}

void AudioSource::DetachExternalChannel(const SoundChannel& handle)
{
    SoundChannelInstance* detached = handle.Get();
    m_ExternalChannels.erase(std::remove_if(m_ExternalChannels.begin(), m_ExternalChannels.end(),
                                            [detached](const SoundChannel& c) {
                                                return !c.IsValid() || c.Get() == detached;
                                            }),
                             m_ExternalChannels.end());
}

void AudioSource::Update()
{
    if (m_PlayOnAwakePending)
    {
        m_PlayOnAwakePending = false;
        ComputeParameters();
        Play();
    }
    if (!IsAddedToManager())
        return;
    if (!m_Channel.IsValid())
        m_HasScheduledStart = false;
    PruneOneShots();
    if (!m_Channel.IsValid() && m_OneShots.empty() && m_ExternalChannels.empty())
        return;
    ComputeParameters();
    ApplySpatialVolume();
    if (SoundChannelInstance* c = m_Channel.Get())
        ApplyParameters(c, 1.0f);
    for (OneShot& o : m_OneShots)
        if (SoundChannelInstance* c = o.channel.Get())
            ApplyParameters(c, o.volumeScale);
    for (SoundChannel& external : m_ExternalChannels)
        if (SoundChannelInstance* c = external.Get())
            ApplyParameters(c, 1.0f);
}

// ---- listener ----

void AudioListener::AddToManager()
{
    if (AudioManager* m = GetAudioManagerPtr())
        m->AddListener(this);
    m_HasPosition = false;
    ApplyFilters();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* m = GetAudioManagerPtr())
        m->RemoveListener(this);
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    GameObject* go = GetGameObject();
    if (manager == nullptr || go == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr)
        return;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        auto* behaviour = dynamic_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(i));
        AudioCustomFilter* filter = GetOrCreateCustomFilter(behaviour);
        audio::DSP* dsp = filter != nullptr ? filter->GetDSP() : nullptr;
        if (dsp == nullptr)
            continue;
        if (filter->m_Source != nullptr)
        {
            WarningStringObject(
                "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are "
                "instantiated separately, the custom script DSP filter components may only be used by either the "
                "AudioSource or AudioListener at a time. In this case it was attached to the AudioSource firstly, so it "
                "remains connected to that.",
                GetInstanceID());
            continue;
        }
        filter->m_Listener = this;
        AudioCheck(dsp->remove(), "dsp->remove()");
        AudioCheck(manager->GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, nullptr),
                   "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

namespace
{
void ListenerOnDidAddComponent(Object* receiver, int, MessageArgument&)
{
    auto* listener = static_cast<AudioListener*>(receiver);
    if (listener->IsAddedToManager())
        listener->ApplyFilters();
}

void AudioListenerStaticInitialize()
{
    GetMessageHandler().SetMessageHandler(TypeOf<AudioListener>(), kOnDidAddComponent, &ListenerOnDidAddComponent,
                                          &NativeType::Component);
}
} // namespace

void AudioListener::Update()
{
    Transform* t = QueryComponent<Transform>();
    AudioManager* manager = GetAudioManagerPtr();
    if (t == nullptr || manager == nullptr)
        return;
    Vector3f position = t->GetPosition();
    float dt = GetAudioFrameDelta();
    m_Velocity = (m_HasPosition && dt > 0.0f) ? (position - m_Position) * (1.0f / dt) : Vector3f(0, 0, 0);
    m_Position = position;
    m_HasPosition = true;
    Matrix4x4f matrix = t->GetLocalToWorldMatrix();
    for (int i = 0; i < 16; ++i)
        m_Matrix[i] = matrix[i];
    Vector3f forward = t->TransformDirection(Vector3f(0, 0, 1));
    Vector3f up = t->TransformDirection(Vector3f(0, 1, 0));
    manager->SetListenerAttributes(ToEngine(position), ToEngine(m_Velocity), ToEngine(forward), ToEngine(up));
}

// ---- registration ----

void BindAudioClasses()
{
    auto bind = [](TypeRecord& record, ObjectFactoryFunc factory, uint32_t size) {
        NativeClassBinding binding;
        binding.factory = factory;
        binding.size = size;
        BindNativeClass(record, binding);
    };
    bind(NativeType::AudioManager, &ProduceNativeObject<AudioManager>, sizeof(AudioManager));
    bind(NativeType::AudioBehaviour, &ProduceNothing, sizeof(AudioBehaviour));
    bind(NativeType::AudioSource, &ProduceNativeObject<AudioSource>, sizeof(AudioSource));
    {
        NativeClassBinding binding;
        binding.factory = &ProduceNativeObject<AudioListener>;
        binding.size = sizeof(AudioListener);
        binding.callbacks.staticInitialize = &AudioListenerStaticInitialize;
        BindNativeClass(NativeType::AudioListener, binding);
    }
    bind(NativeType::SampleClip, &ProduceNothing, sizeof(SampleClip));
    bind(NativeType::AudioClip, &ProduceNativeObject<AudioClip>, sizeof(AudioClip));
    bind(NativeType::AudioMixerGroup, &ProduceNativeObject<AudioMixerGroup>, sizeof(AudioMixerGroup));
    RegisterObjectTransfer<AudioManager>();
    RegisterObjectTransfer<AudioSource>();
    RegisterObjectTransfer<AudioListener>();
    RegisterObjectTransfer<AudioClip>();
    RegisterObjectTransfer<AudioMixerGroup>();
}
