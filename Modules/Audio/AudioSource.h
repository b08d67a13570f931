#pragma once
// The component that plays sound for a game object: one main channel (Play), one-shot channels
// (PlayOneShot), its own dry channel group under the manager's default groups, and the per-frame
// distance attenuation, pan, spread, reverb send and Doppler it computes itself (the engine's own
// roll-off is pinned to 1 and its Doppler to 0). The listener is the audio ears: AudioListener.

#include <cstdint>
#include <vector>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/SoundChannel.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/BuildSettings.h"

// The stored reference to a group's mixer asset, kept as stored: mixers are made from their
// descriptions (AudioMixer), not loaded as objects, so nothing resolves it.
struct StoredMixerReference
{
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;
    static const char* GetTypeString() { return "PPtr<AudioMixer>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID");
        transfer.Transfer(m_PathID, "m_PathID");
    }
};

// A group of an audio mixer, named by its GUID; what a source's output points to. The mixer it
// belongs to is linked at run time when the mixer is registered with the manager.
class AudioMixerGroup : public NamedObject
{
    DECLARE_NATIVE_CLASS(AudioMixerGroup, NamedObject, AudioMixerGroup)
public:
    explicit AudioMixerGroup(MemLabelId label) : NamedObject(label) {}
    // Leaves its mixer's group list, so the mixer never reaches a destroyed group.
    ~AudioMixerGroup() override;
    // Awakened as new (mode flag 4): a fresh random GUID.
    void AwakeAfterLoad(int32_t mode) override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_AudioMixerReference, "m_AudioMixer");
        transfer.Transfer(m_GroupID, "m_GroupID");
        transfer.Transfer(m_Children, "m_Children");
    }
    StoredMixerReference m_AudioMixerReference;
    VivovGUID m_GroupID;
    dynamic_array<PPtr<AudioMixerGroup>> m_Children{kMemDynamicArray};
    class AudioMixer* m_AudioMixer = nullptr;
};

// The stored form of a curve: "m_Curve" (keys of "time", "value", "inSlope", "outSlope",
// "weightedMode", "inWeight", "outWeight"), then "m_PreInfinity", "m_PostInfinity", "m_RotationOrder".
struct StoredKeyframe
{
    float time = 0.0f, value = 0.0f, inSlope = 0.0f, outSlope = 0.0f;
    int32_t weightedMode = 0;
    float inWeight = 1.0f / 3.0f, outWeight = 1.0f / 3.0f;
    static const char* GetTypeString() { return "Keyframe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
        transfer.Transfer(weightedMode, "weightedMode");
        transfer.Transfer(inWeight, "inWeight");
        transfer.Transfer(outWeight, "outWeight");
    }
};

struct StoredCurve
{
    dynamic_array<StoredKeyframe> m_Curve{kMemAudio};
    int32_t m_PreInfinity = 2;
    int32_t m_PostInfinity = 2;
    int32_t m_RotationOrder = 4;
    static const char* GetTypeString() { return "AnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Curve, "m_Curve");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
        transfer.Transfer(m_RotationOrder, "m_RotationOrder");
    }
    void From(const AnimationCurve& curve);
    void To(AnimationCurve& curve) const;
};

// A curve field of a component: written from, and read back into, the curve.
template<class TransferFunction>
void TransferCurve(TransferFunction& transfer, AnimationCurve& curve, const char* name)
{
    StoredCurve stored;
    stored.From(curve);
    transfer.Transfer(stored, name);
    if (transfer.IsReading())
        stored.To(curve);
}

class AudioBehaviour : public Behaviour
{
    DECLARE_NATIVE_CLASS(AudioBehaviour, Behaviour, AudioBehaviour)
public:
    explicit AudioBehaviour(MemLabelId label) : Behaviour(label) {}
    ~AudioBehaviour() override = default;
};

enum AudioRolloffMode : int32_t
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2,
};

// What the per-frame update computed for a source's channels.
struct AudioParameterCache
{
    float distanceAttenuation = 1.0f;
    float panLevel = 0.0f; // spatial blend
    float spread = 0.0f;   // degrees
    float reverbZoneMix = 1.0f;
    float dopplerPitch = 1.0f;
    int reverbRoom = 0; // millibels
    // The spatializer's share of the gain: on the volume, or as the dry group's audibility.
    float spatialVolume = 1.0f;
    float audibility = 1.0f;
    Vector3f position = Vector3f(0, 0, 0);
    Vector3f velocity = Vector3f(0, 0, 0);
};

class AudioSource : public AudioBehaviour
{
    DECLARE_NATIVE_CLASS(AudioSource, AudioBehaviour, AudioSource)
public:
    static constexpr int kTransferVersion = 4;

    explicit AudioSource(MemLabelId label);
    ~AudioSource() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void Update() override;
    void FixedUpdate() override {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Playback. startTime 0 starts at once; a negative time starts that many seconds from now and a
    // positive one at that time of the audio clock (both taken up by the manager's next update).
    void Play(double startTime = 0.0);
    void PlayDelayed(double seconds) { Play(seconds > 0.0 ? -seconds : 0.0); }
    void PlayScheduled(double time) { Play(time); }
    void PlayOneShot(AudioClip* clip, float volumeScale = 1.0f);
    // stopOneShots false keeps the one-shots playing.
    void Stop(bool stopOneShots = true);
    void Pause();
    void UnPause();
    bool IsPlaying() const;
    bool IsPaused() const { return m_PausedByScript; }
    // Seconds into the main channel's clip.
    float GetTime() const;
    void SetTime(float seconds);

    // Settings with their ranges.
    AudioClip* GetClip() const { return m_AudioClip; }
    void SetClip(AudioClip* clip);
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute);
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    int GetPriority() const { return m_Priority; }
    void SetPriority(int priority);
    float GetPanStereo() const { return m_Pan2D; }
    void SetPanStereo(float pan);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    int GetRolloffMode() const { return m_RolloffMode; }
    void SetRolloffMode(int mode);
    // The curves' first key (a NaN leaves the curve as it was).
    float GetSpatialBlend() const;
    void SetSpatialBlend(float blend);
    float GetSpread() const;
    void SetSpread(float spread);
    float GetReverbZoneMix() const;
    void SetReverbZoneMix(float mix);
    bool GetBypassEffects() const { return m_BypassEffects; }
    void SetBypassEffects(bool b) { m_BypassEffects = b; }
    bool GetBypassListenerEffects() const { return m_BypassListenerEffects; }
    void SetBypassListenerEffects(bool b) { m_BypassListenerEffects = b; }
    bool GetBypassReverbZones() const { return m_BypassReverbZones; }
    void SetBypassReverbZones(bool b) { m_BypassReverbZones = b; }
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    void SetIgnoreListenerPause(bool b);
    bool GetIgnoreListenerVolume() const { return m_IgnoreListenerVolume; }
    void SetIgnoreListenerVolume(bool b) { m_IgnoreListenerVolume = b; }

    // Manager calls.
    void UpdatePauseState();
    void ReleaseEngineResources();
    bool HasMainChannel() const { return m_Channel.IsValid(); }
    // Channels of other engine parts (a video's audio tracks) routed through this source: they get
    // its groups, filters and settings until they are detached or end.
    void AttachExternalChannel(const SoundChannel& channel);
    void DetachExternalChannel(const SoundChannel& channel);
    size_t GetExternalChannelCount() const { return m_ExternalChannels.size(); }
    SoundChannelInstance* GetMainChannel() const { return m_Channel.Get(); }
    size_t GetOneShotCount() const { return m_OneShots.size(); }
    const AudioParameterCache& GetParameterCache() const { return m_Cache; }
    bool IsPlayOnAwakePending() const { return m_PlayOnAwakePending; }

    // The engine channel group the source's channels play into (created on first use with the wet
    // group it plays through, unless effects are bypassed, into its output group).
    audio::ChannelGroup* GetDryGroup();
    audio::ChannelGroup* GetWetGroup() const { return m_WetGroup; }
    // Creates both groups, routes them and places the script filters of the game object (component
    // order) in the wet group.
    void SetupGroups();
    void ApplyFilterChain();

    // Distance attenuation of a mode at a distance (the roll-off table).
    static float ComputeRolloff(int mode, float distance, float minDistance, float maxDistance, float rolloffScale,
                                const AnimationCurve* custom);
    // The reverb send level in millibels for a reverb-zone mix (0..1.1).
    static int ComputeReverbLevel(float reverbZoneMix);
    // Doppler pitch factor for the relative speeds along the listener-source line.
    static float ComputeDopplerPitch(float dopplerLevel, float dopplerFactor, float listenerSpeedToward,
                                     float sourceSpeedToward);

    // Serialized.
    PPtr<AudioMixerGroup> m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    bool m_SpatializePostEffects = false;
    int32_t m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    int32_t m_RolloffMode = kRolloffLogarithmic;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;

private:
    struct OneShot
    {
        SoundChannel channel;
        float volumeScale;
    };
    void ApplyParameters(SoundChannelInstance* channel, float volumeScale);
    void ComputeParameters();
    // Volume and audibility with a spatializer (its gain on the volume, its connection, or the dry
    // group's audibility), the dry group's audibility factor, and the spatial data block.
    void ApplySpatialVolume();
    void RouteChannel(SoundChannelInstance* channel);
    void PruneOneShots();
    bool ShouldBePaused() const;
public:
    // v1 data: the custom roll-off curve that reproduces the old volume range and factor.
    void BuildLegacyRolloffCurve(float minVolume, float maxVolume, float rolloffFactor);
    // v2 data stored the curves over distance; they are read over normalised distance.
    void ScaleCurveTimes(float factor);
    bool WasConvertedFromOlderVersion() const { return m_ConvertedFromOlderVersion; }

private:

    SoundChannel m_Channel;
    std::vector<OneShot> m_OneShots;
    std::vector<SoundChannel> m_ExternalChannels;
    AudioParameterCache m_Cache;
    audio::ChannelGroup* m_DryGroup = nullptr;
    audio::ChannelGroup* m_WetGroup = nullptr;
    audio::DSP* m_SpatializerDSP = nullptr;
    struct SpatializerData* m_SpatializerData = nullptr;
    // The script filter played as the source's sound when it has no clip.
    class AudioCustomFilter* m_PlayedFilter = nullptr;
    int PlayCustomFilterGenerator();
    void ApplyOutputRouting();
    bool m_PlayOnAwakePending = false;
    bool m_HasScheduledStart = false;
    bool m_PausedByScript = false;
    bool m_IgnoreListenerPause = false;
    bool m_IgnoreListenerVolume = false;
    bool m_ConvertedFromOlderVersion = false;
    int m_VelocityUpdateMode = 0;
    Vector3f m_LastPosition = Vector3f(0, 0, 0);
    bool m_HasLastPosition = false;
    float m_CachedDopplerLevel = 0.0f;
};

class AudioListener : public AudioBehaviour
{
    DECLARE_NATIVE_CLASS(AudioListener, AudioBehaviour, AudioListener)
public:
    explicit AudioListener(MemLabelId label) : AudioBehaviour(label) {}
    ~AudioListener() override = default;

    void AddToManager() override;
    void RemoveFromManager() override;
    void Update() override;
    void FixedUpdate() override {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

    const Vector3f& GetPosition() const { return m_Position; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    // The listener's world matrix (column major), as the spatial data block wants it.
    const float* GetMatrix() const { return m_Matrix; }

    // The filter units of script components on the listener's game object, moved into the manager's
    // listener effect group ("FX_IgnoreVol") so that "OnAudioFilterRead" sees the listener's mix.
    void ApplyFilters();

private:
    Vector3f m_Position = Vector3f(0, 0, 0);
    Vector3f m_Velocity = Vector3f(0, 0, 0);
    bool m_HasPosition = false;
    float m_Matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kTransferVersion);
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    TransferCurve(transfer, m_RolloffCustomCurve, "rolloffCustomCurve");
    TransferCurve(transfer, m_PanLevelCustomCurve, "panLevelCustomCurve");
    TransferCurve(transfer, m_SpreadCustomCurve, "spreadCustomCurve");
    TransferCurve(transfer, m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    if (transfer.IsReading() && transfer.IsVersionAtMost(1))
    {
        // The first layout: volumes and a roll-off factor instead of curves.
        float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 0.1f;
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        BuildLegacyRolloffCurve(minVolume, maxVolume, rolloffFactor);
        m_ConvertedFromOlderVersion = true;
    }
    else if (transfer.IsReading() && transfer.IsVersionAtMost(3))
    {
        if (transfer.IsVersion(2))
            ScaleCurveTimes(1.0f / (m_MaxDistance > 0.0f ? m_MaxDistance : 1.0f));
        m_ConvertedFromOlderVersion = true;
    }
}

// Binds the audio classes (before the class registry is built) and registers their transfers.
void BindAudioClasses();
