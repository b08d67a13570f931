#pragma once
// The script side of audio ("VivovEngine.AudioModule.dll"): clips with script-generated samples,
// sources, the listener, the mixer group handle and the audio settings' engine entry points. Nearly
// everything forwards to the audio internal calls; the script side adds the default arguments, the
// play-a-clip-at-a-point helper and the methods the engine calls by name.

#include <cstdint>

#include "platform/managed/Delegate.h"
#include "scripting/engine/CoreTypes.h"
#include "scripting/engine/GameObject.h"

namespace VivovEngine
{
enum class AudioRolloffMode : int32_t
{
    Logarithmic = 0,
    Linear = 1,
    Custom = 2,
};

enum class AudioClipLoadType : int32_t
{
    DecompressOnLoad = 0,
    CompressedInMemory = 1,
    Streaming = 2,
};

namespace Audio
{
// A group of an audio mixer, as a source's output.
class AudioMixerGroup : public Object
{
public:
    using Super = Object;
};

// The script types of the audio playables: a clip, a mixer and an audio output of a playable graph.
struct AudioClipPlayable
{
    Playables::PlayableHandle m_Handle;
};
struct AudioMixerPlayable
{
    Playables::PlayableHandle m_Handle;
};
struct AudioPlayableOutput
{
    Playables::PlayableOutputHandle m_Handle;
};
} // namespace Audio

class AudioClip : public Object
{
public:
    using Super = Object;
    using PCMReaderCallback = Managed::DelegateOf<void(Managed::ArrayOf<float>)>;
    using PCMSetPositionCallback = Managed::DelegateOf<void(int32_t)>;

    PCMReaderCallback* m_PCMReaderCallback = nullptr;
    PCMSetPositionCallback* m_PCMSetPositionCallback = nullptr;

    float length();
    int32_t samples();
    int32_t channels();
    int32_t frequency();
    AudioClipLoadType loadType();
    bool ambisonic();
    bool loadInBackground();
    bool LoadAudioData();
    bool UnloadAudioData();
    // Interleaved samples from/to sample frame offsetSamples; false without sample data.
    bool GetData(Managed::ArrayOf<float> data, int32_t offsetSamples);
    bool SetData(Managed::ArrayOf<float> data, int32_t offsetSamples);

    // Checks the arguments (null name, then length, channels and frequency above 0), then makes the
    // clip, puts the callbacks in place and only then initialises the engine clip.
    static AudioClip* Create(Managed::String* name, int32_t lengthSamples, int32_t channels, int32_t frequency,
                             bool stream);
    static AudioClip* Create(Managed::String* name, int32_t lengthSamples, int32_t channels, int32_t frequency,
                             bool stream, PCMReaderCallback* pcmreadercallback);
    static AudioClip* Create(Managed::String* name, int32_t lengthSamples, int32_t channels, int32_t frequency,
                             bool stream, PCMReaderCallback* pcmreadercallback,
                             PCMSetPositionCallback* pcmsetpositioncallback);

    void add_m_PCMReaderCallback(PCMReaderCallback* value) { Managed::EventAdd(m_PCMReaderCallback, value); }
    void remove_m_PCMReaderCallback(PCMReaderCallback* value) { Managed::EventRemove(m_PCMReaderCallback, value); }
    void add_m_PCMSetPositionCallback(PCMSetPositionCallback* value) { Managed::EventAdd(m_PCMSetPositionCallback, value); }
    void remove_m_PCMSetPositionCallback(PCMSetPositionCallback* value)
    {
        Managed::EventRemove(m_PCMSetPositionCallback, value);
    }

    // Called by the engine (by name), possibly on one of its audio threads.
    void InvokePCMReaderCallback_Internal(Managed::ArrayOf<float> data);
    void InvokePCMSetPositionCallback_Internal(int32_t position);
};

class AudioBehaviour : public Behaviour
{
public:
    using Super = Behaviour;
};

class AudioSource : public AudioBehaviour
{
public:
    using Super = AudioBehaviour;

    // Extension objects of a spatializer or ambisonic decoder; no such plug-in exists in this
    // system, so both stay null.
    Managed::ManagedObject* spatializerExtension = nullptr;
    Managed::ManagedObject* ambisonicExtension = nullptr;

    float volume();
    void set_volume(float value);
    float pitch();
    void set_pitch(float value);
    float time();
    AudioClip* clip();
    void set_clip(AudioClip* value);
    Audio::AudioMixerGroup* outputAudioMixerGroup();
    void set_outputAudioMixerGroup(Audio::AudioMixerGroup* value);
    bool isPlaying();
    bool loop();
    void set_loop(bool value);
    bool playOnAwake();
    void set_playOnAwake(bool value);
    float panStereo();
    void set_panStereo(float value);
    float spatialBlend();
    void set_spatialBlend(float value);
    bool spatialize();
    float reverbZoneMix();
    void set_reverbZoneMix(float value);
    bool bypassEffects();
    void set_bypassEffects(bool value);
    bool bypassListenerEffects();
    void set_bypassListenerEffects(bool value);
    bool bypassReverbZones();
    void set_bypassReverbZones(bool value);
    float dopplerLevel();
    void set_dopplerLevel(float value);
    float spread();
    void set_spread(float value);
    int32_t priority();
    void set_priority(int32_t value);
    bool mute();
    void set_mute(bool value);
    float minDistance();
    void set_minDistance(float value);
    float maxDistance();
    void set_maxDistance(float value);
    AudioRolloffMode rolloffMode();
    void set_rolloffMode(AudioRolloffMode value);

    void Play() { Play(0); }
    // Delay in samples at 44.1 kHz (deprecated form; logs a warning when not 0).
    void Play(uint64_t delay);
    void Stop();
    void Pause();
    void UnPause();
    void PlayOneShot(AudioClip* clip) { PlayOneShot(clip, 1.0f); }
    void PlayOneShot(AudioClip* clip, float volumeScale);
    // A temporary game object at the position plays the clip fully positional and is destroyed
    // after the clip's length (scaled by the time scale, at least 0.01 of it).
    static void PlayClipAtPosition(AudioClip* clip, Vector3 position, float volume);
    static void PlayClipAtPosition(AudioClip* clip, Vector3 position) { PlayClipAtPosition(clip, position, 1.0f); }

    int32_t GetNumExtensionProperties();
    PropertyName ReadExtensionName(int32_t index);
    PropertyName ReadExtensionPropertyName(int32_t index);
    float ReadExtensionPropertyValue(int32_t index);
    void ClearExtensionProperties(PropertyName extensionName);
};

class AudioListener : public AudioBehaviour
{
public:
    using Super = AudioBehaviour;

    Managed::ManagedObject* spatializerExtension = nullptr;

    static void set_volume(float value);
    int32_t GetNumExtensionProperties();
    PropertyName ReadExtensionName(int32_t index);
    PropertyName ReadExtensionPropertyName(int32_t index);
    float ReadExtensionPropertyValue(int32_t index);
    void ClearExtensionProperties(PropertyName extensionName);
};

class AudioSettings
{
public:
    using AudioConfigurationChangeHandler = Managed::DelegateOf<void(bool)>;
    // Nothing adds to it in this system; the entry point then finds nothing to call.
    static AudioConfigurationChangeHandler* OnAudioConfigurationChanged;

    static Managed::String* GetSpatializerPluginName();
    static Managed::String* GetAmbisonicDecoderPluginName();

    // Called by the engine by name: after the output configuration changed, at the end of every
    // audio manager update, and when a source starts playing.
    static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged);
    static void InvokeOnAudioManagerUpdate();
    static void InvokeOnAudioSourcePlay(AudioSource* source);
};

namespace Experimental::Audio
{
// A script handle on an engine sample provider (a queue of sample frames); id 0 means detached.
class AudioSampleProvider : public Managed::ManagedObject
{
public:
    using SampleFramesHandler = Managed::DelegateOf<void(AudioSampleProvider*, uint32_t)>;
    using ConsumeSampleFramesFunction = Managed::DelegateOf<uint32_t(uint32_t, void*, uint32_t)>;

    uint32_t m_Id = 0;
    SampleFramesHandler* sampleFramesAvailable = nullptr;
    SampleFramesHandler* sampleFramesOverflow = nullptr;

    uint32_t id() const { return m_Id; }
    void add_sampleFramesAvailable(SampleFramesHandler* h) { Managed::EventAdd(sampleFramesAvailable, h); }
    void remove_sampleFramesAvailable(SampleFramesHandler* h) { Managed::EventRemove(sampleFramesAvailable, h); }
    void add_sampleFramesOverflow(SampleFramesHandler* h) { Managed::EventAdd(sampleFramesOverflow, h); }
    void remove_sampleFramesOverflow(SampleFramesHandler* h) { Managed::EventRemove(sampleFramesOverflow, h); }
    // Detaches from the engine provider once; later calls do nothing.
    void Dispose();
    // Called by the engine by name on the producer's thread.
    void InvokeSampleFramesAvailable(int32_t sampleFrameCount);
    void InvokeSampleFramesOverflow(int32_t droppedSampleFrameCount);
};
} // namespace Experimental::Audio

// Registers the audio classes in "VivovEngine.AudioModule.dll"; called by the engine API's
// registration.
void RegisterAudioClasses();

} // namespace VivovEngine
