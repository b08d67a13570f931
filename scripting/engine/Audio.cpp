// The script-side audio classes: forwarders to the audio internal calls and the entry points the
// engine calls by name.

#include "scripting/engine/Audio.h"

#include <mutex>

#include "platform/managed/Registration.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Transform.h"

using Managed::ArrayOf;
using Managed::ManagedObject;
using Managed::String;

namespace VivovEngine
{
AudioSettings::AudioConfigurationChangeHandler* AudioSettings::OnAudioConfigurationChanged = nullptr;

namespace
{
template<BindingName Name, class R>
R GetOf(ManagedObject* self)
{
    return Bound<Name, R (*)(ManagedObject*)>()(self);
}
template<BindingName Name, class V>
void SetOf(ManagedObject* self, V value)
{
    Bound<Name, void (*)(ManagedObject*, V)>()(self, value);
}
} // namespace

// ---- AudioClip ----

float AudioClip::length() { return GetOf<"VivovEngine.AudioClip::get_length()", float>(this); }
int32_t AudioClip::samples() { return GetOf<"VivovEngine.AudioClip::get_samples()", int32_t>(this); }
int32_t AudioClip::channels() { return GetOf<"VivovEngine.AudioClip::get_channels()", int32_t>(this); }
int32_t AudioClip::frequency() { return GetOf<"VivovEngine.AudioClip::get_frequency()", int32_t>(this); }
AudioClipLoadType AudioClip::loadType()
{
    return static_cast<AudioClipLoadType>(GetOf<"VivovEngine.AudioClip::get_loadType()", int32_t>(this));
}
bool AudioClip::ambisonic() { return GetOf<"VivovEngine.AudioClip::get_ambisonic()", bool>(this); }
bool AudioClip::loadInBackground() { return GetOf<"VivovEngine.AudioClip::get_loadInBackground()", bool>(this); }
bool AudioClip::LoadAudioData() { return GetOf<"VivovEngine.AudioClip::LoadAudioData()", bool>(this); }
bool AudioClip::UnloadAudioData() { return GetOf<"VivovEngine.AudioClip::UnloadAudioData()", bool>(this); }
bool AudioClip::GetData(ArrayOf<float> data, int32_t offsetSamples)
{
    return Bound<"VivovEngine.AudioClip::GetData(System.Single[],System.Int32)", bool (*)(ManagedObject*, ArrayOf<float>, int32_t)>()(
        this, data, offsetSamples);
}
bool AudioClip::SetData(ArrayOf<float> data, int32_t offsetSamples)
{
    return Bound<"VivovEngine.AudioClip::SetData(System.Single[],System.Int32)", bool (*)(ManagedObject*, ArrayOf<float>, int32_t)>()(
        this, data, offsetSamples);
}

AudioClip* AudioClip::Create(String* name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream)
{
    return Create(name, lengthSamples, channels, frequency, stream, nullptr, nullptr);
}

AudioClip* AudioClip::Create(String* name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream,
                             PCMReaderCallback* pcmreadercallback)
{
    return Create(name, lengthSamples, channels, frequency, stream, pcmreadercallback, nullptr);
}

AudioClip* AudioClip::Create(String* name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream,
                             PCMReaderCallback* pcmreadercallback, PCMSetPositionCallback* pcmsetpositioncallback)
{
    if (name == nullptr)
        Managed::RaiseNullReference(nullptr);
    if (lengthSamples <= 0)
        Managed::RaiseArgument("Length of created clip must be larger than 0");
    if (channels <= 0)
        Managed::RaiseArgument("Number of channels in created clip must be greater than 0");
    if (frequency <= 0)
        Managed::RaiseArgument("Frequency in created clip must be greater than 0");
    auto* clip = static_cast<AudioClip*>(Bound<"VivovEngine.AudioClip::Construct_Internal()", ManagedObject* (*)()>()());
    if (clip == nullptr)
        return nullptr;
    if (pcmreadercallback != nullptr)
        clip->add_m_PCMReaderCallback(pcmreadercallback);
    if (pcmsetpositioncallback != nullptr)
        clip->add_m_PCMSetPositionCallback(pcmsetpositioncallback);
    Bound<"VivovEngine.AudioClip::Init_Internal(System.String,System.Int32,System.Int32,System.Int32,System.Boolean)",
          void (*)(ManagedObject*, String*, int32_t, int32_t, int32_t, bool)>()(clip, name, lengthSamples, channels,
                                                                              frequency, stream);
    return clip;
}

void AudioClip::InvokePCMReaderCallback_Internal(ArrayOf<float> data)
{
    if (PCMReaderCallback* callback = m_PCMReaderCallback)
        callback->Invoke(data);
}

void AudioClip::InvokePCMSetPositionCallback_Internal(int32_t position)
{
    if (PCMSetPositionCallback* callback = m_PCMSetPositionCallback)
        callback->Invoke(position);
}

// ---- AudioSource ----

float AudioSource::volume() { return GetOf<"VivovEngine.AudioSource::get_volume()", float>(this); }
void AudioSource::set_volume(float v) { SetOf<"VivovEngine.AudioSource::set_volume(System.Single)">(this, v); }
float AudioSource::pitch() { return GetOf<"VivovEngine.AudioSource::get_pitch()", float>(this); }
void AudioSource::set_pitch(float v) { SetOf<"VivovEngine.AudioSource::set_pitch(System.Single)">(this, v); }
float AudioSource::time() { return GetOf<"VivovEngine.AudioSource::get_time()", float>(this); }
AudioClip* AudioSource::clip()
{
    return static_cast<AudioClip*>(GetOf<"VivovEngine.AudioSource::get_clip()", ManagedObject*>(this));
}
void AudioSource::set_clip(AudioClip* v)
{
    SetOf<"VivovEngine.AudioSource::set_clip(VivovEngine.AudioClip)", ManagedObject*>(this, v);
}
Audio::AudioMixerGroup* AudioSource::outputAudioMixerGroup()
{
    return static_cast<Audio::AudioMixerGroup*>(GetOf<"VivovEngine.AudioSource::get_outputAudioMixerGroup()", ManagedObject*>(this));
}
void AudioSource::set_outputAudioMixerGroup(Audio::AudioMixerGroup* v)
{
    SetOf<"VivovEngine.AudioSource::set_outputAudioMixerGroup(VivovEngine.Audio.AudioMixerGroup)", ManagedObject*>(this, v);
}
bool AudioSource::isPlaying() { return GetOf<"VivovEngine.AudioSource::get_isPlaying()", bool>(this); }
bool AudioSource::loop() { return GetOf<"VivovEngine.AudioSource::get_loop()", bool>(this); }
void AudioSource::set_loop(bool v) { SetOf<"VivovEngine.AudioSource::set_loop(System.Boolean)">(this, v); }
bool AudioSource::playOnAwake() { return GetOf<"VivovEngine.AudioSource::get_playOnAwake()", bool>(this); }
void AudioSource::set_playOnAwake(bool v) { SetOf<"VivovEngine.AudioSource::set_playOnAwake(System.Boolean)">(this, v); }
float AudioSource::panStereo() { return GetOf<"VivovEngine.AudioSource::get_panStereo()", float>(this); }
void AudioSource::set_panStereo(float v) { SetOf<"VivovEngine.AudioSource::set_panStereo(System.Single)">(this, v); }
float AudioSource::spatialBlend() { return GetOf<"VivovEngine.AudioSource::get_spatialBlend()", float>(this); }
void AudioSource::set_spatialBlend(float v) { SetOf<"VivovEngine.AudioSource::set_spatialBlend(System.Single)">(this, v); }
bool AudioSource::spatialize() { return GetOf<"VivovEngine.AudioSource::get_spatializeInternal()", bool>(this); }
float AudioSource::reverbZoneMix() { return GetOf<"VivovEngine.AudioSource::get_reverbZoneMix()", float>(this); }
void AudioSource::set_reverbZoneMix(float v) { SetOf<"VivovEngine.AudioSource::set_reverbZoneMix(System.Single)">(this, v); }
bool AudioSource::bypassEffects() { return GetOf<"VivovEngine.AudioSource::get_bypassEffects()", bool>(this); }
void AudioSource::set_bypassEffects(bool v) { SetOf<"VivovEngine.AudioSource::set_bypassEffects(System.Boolean)">(this, v); }
bool AudioSource::bypassListenerEffects() { return GetOf<"VivovEngine.AudioSource::get_bypassListenerEffects()", bool>(this); }
void AudioSource::set_bypassListenerEffects(bool v)
{
    SetOf<"VivovEngine.AudioSource::set_bypassListenerEffects(System.Boolean)">(this, v);
}
bool AudioSource::bypassReverbZones() { return GetOf<"VivovEngine.AudioSource::get_bypassReverbZones()", bool>(this); }
void AudioSource::set_bypassReverbZones(bool v)
{
    SetOf<"VivovEngine.AudioSource::set_bypassReverbZones(System.Boolean)">(this, v);
}
float AudioSource::dopplerLevel() { return GetOf<"VivovEngine.AudioSource::get_dopplerLevel()", float>(this); }
void AudioSource::set_dopplerLevel(float v) { SetOf<"VivovEngine.AudioSource::set_dopplerLevel(System.Single)">(this, v); }
float AudioSource::spread() { return GetOf<"VivovEngine.AudioSource::get_spread()", float>(this); }
void AudioSource::set_spread(float v) { SetOf<"VivovEngine.AudioSource::set_spread(System.Single)">(this, v); }
int32_t AudioSource::priority() { return GetOf<"VivovEngine.AudioSource::get_priority()", int32_t>(this); }
void AudioSource::set_priority(int32_t v) { SetOf<"VivovEngine.AudioSource::set_priority(System.Int32)">(this, v); }
bool AudioSource::mute() { return GetOf<"VivovEngine.AudioSource::get_mute()", bool>(this); }
void AudioSource::set_mute(bool v) { SetOf<"VivovEngine.AudioSource::set_mute(System.Boolean)">(this, v); }
float AudioSource::minDistance() { return GetOf<"VivovEngine.AudioSource::get_minDistance()", float>(this); }
void AudioSource::set_minDistance(float v) { SetOf<"VivovEngine.AudioSource::set_minDistance(System.Single)">(this, v); }
float AudioSource::maxDistance() { return GetOf<"VivovEngine.AudioSource::get_maxDistance()", float>(this); }
void AudioSource::set_maxDistance(float v) { SetOf<"VivovEngine.AudioSource::set_maxDistance(System.Single)">(this, v); }
AudioRolloffMode AudioSource::rolloffMode()
{
    return static_cast<AudioRolloffMode>(GetOf<"VivovEngine.AudioSource::get_rolloffMode()", int32_t>(this));
}
void AudioSource::set_rolloffMode(AudioRolloffMode v)
{
    SetOf<"VivovEngine.AudioSource::set_rolloffMode(VivovEngine.AudioRolloffMode)", int32_t>(this, static_cast<int32_t>(v));
}

void AudioSource::Play(uint64_t delay) { SetOf<"VivovEngine.AudioSource::Play(System.UInt64)">(this, delay); }
void AudioSource::Stop() { Bound<"VivovEngine.AudioSource::Stop()", void (*)(ManagedObject*)>()(this); }
void AudioSource::Pause()
{
    Bound<"VivovEngine.AudioSource::INTERNAL_CALL_Pause(VivovEngine.AudioSource)", void (*)(ManagedObject*)>()(this);
}
void AudioSource::UnPause()
{
    Bound<"VivovEngine.AudioSource::INTERNAL_CALL_UnPause(VivovEngine.AudioSource)", void (*)(ManagedObject*)>()(this);
}

void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale)
{
    // An ambisonic clip would first get the decoder extension ready; no decoder plug-in exists here,
    // so the extension manager would find none and the clip plays as usual.
    Bound<"VivovEngine.AudioSource::PlayOneShotHelper(VivovEngine.AudioClip,System.Single)",
          void (*)(ManagedObject*, ManagedObject*, float)>()(this, clip, volumeScale);
}

void AudioSource::PlayClipAtPosition(AudioClip* clip, Vector3 position, float volume)
{
    GameObject* go = GameObject::Create(String::New("One shot audio"));
    go->transform()->set_position(position);
    Component* added = go->AddComponent(ComponentLookup::TypeOf<AudioSource>());
    auto* source = ComponentLookup::Cast<AudioSource>(added);
    source->set_clip(clip);
    source->set_spatialBlend(1.0f);
    source->set_volume(volume);
    source->Play(0);
    if (clip == nullptr)
        Managed::RaiseNullReference(nullptr);
    const float length = clip->length();
    const float scale = Time::timeScale() < 0.01f ? 0.01f : Time::timeScale();
    Object::Destroy(go, length * scale);
}

namespace
{
template<BindingName Name>
PropertyName ReadName(ManagedObject* self, int32_t index)
{
    PropertyName name;
    Bound<Name, void (*)(ManagedObject*, int32_t, PropertyName*)>()(self, index, &name);
    return name;
}
} // namespace

int32_t AudioSource::GetNumExtensionProperties()
{
    return GetOf<"VivovEngine.AudioSource::GetNumExtensionProperties()", int32_t>(this);
}
PropertyName AudioSource::ReadExtensionName(int32_t index)
{
    return ReadName<"VivovEngine.AudioSource::INTERNAL_CALL_ReadExtensionName(VivovEngine.AudioSource,System.Int32,VivovEngine.PropertyName&)">(
        this, index);
}
PropertyName AudioSource::ReadExtensionPropertyName(int32_t index)
{
    return ReadName<"VivovEngine.AudioSource::INTERNAL_CALL_ReadExtensionPropertyName(VivovEngine.AudioSource,System.Int32,VivovEngine.PropertyName&)">(
        this, index);
}
float AudioSource::ReadExtensionPropertyValue(int32_t index)
{
    return Bound<"VivovEngine.AudioSource::ReadExtensionPropertyValue(System.Int32)", float (*)(ManagedObject*, int32_t)>()(this, index);
}
void AudioSource::ClearExtensionProperties(PropertyName extensionName)
{
    Bound<"VivovEngine.AudioSource::INTERNAL_CALL_ClearExtensionProperties(VivovEngine.AudioSource,VivovEngine.PropertyName&)",
          void (*)(ManagedObject*, PropertyName*)>()(this, &extensionName);
}

// ---- AudioListener ----

void AudioListener::set_volume(float value)
{
    Bound<"VivovEngine.AudioListener::set_volume(System.Single)", void (*)(float)>()(value);
}
int32_t AudioListener::GetNumExtensionProperties()
{
    return GetOf<"VivovEngine.AudioListener::GetNumExtensionProperties()", int32_t>(this);
}
PropertyName AudioListener::ReadExtensionName(int32_t index)
{
    return ReadName<"VivovEngine.AudioListener::INTERNAL_CALL_ReadExtensionName(VivovEngine.AudioListener,System.Int32,VivovEngine.PropertyName&)">(
        this, index);
}
PropertyName AudioListener::ReadExtensionPropertyName(int32_t index)
{
    return ReadName<"VivovEngine.AudioListener::INTERNAL_CALL_ReadExtensionPropertyName(VivovEngine.AudioListener,System.Int32,VivovEngine.PropertyName&)">(
        this, index);
}
float AudioListener::ReadExtensionPropertyValue(int32_t index)
{
    return Bound<"VivovEngine.AudioListener::ReadExtensionPropertyValue(System.Int32)", float (*)(ManagedObject*, int32_t)>()(this, index);
}
void AudioListener::ClearExtensionProperties(PropertyName extensionName)
{
    Bound<"VivovEngine.AudioListener::INTERNAL_CALL_ClearExtensionProperties(VivovEngine.AudioListener,VivovEngine.PropertyName&)",
          void (*)(ManagedObject*, PropertyName*)>()(this, &extensionName);
}

// ---- AudioSettings ----

String* AudioSettings::GetSpatializerPluginName()
{
    return Bound<"VivovEngine.AudioSettings::GetSpatializerPluginName()", String* (*)()>()();
}
String* AudioSettings::GetAmbisonicDecoderPluginName()
{
    return Bound<"VivovEngine.AudioSettings::GetAmbisonicDecoderPluginName()", String* (*)()>()();
}

void AudioSettings::InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    if (AudioConfigurationChangeHandler* handler = OnAudioConfigurationChanged)
        handler->Invoke(deviceWasChanged);
}

// The extension manager keeps no source extensions without spatializer plug-ins: nothing to update.
void AudioSettings::InvokeOnAudioManagerUpdate()
{
}

// No spatializer plug-in is configured in this system, so the play hook finds no extension to add.
void AudioSettings::InvokeOnAudioSourcePlay(AudioSource* source)
{
    (void)source;
}

// ---- AudioSampleProvider ----

namespace Experimental::Audio
{
void AudioSampleProvider::Dispose()
{
    if (m_Id != 0)
    {
        Bound<"VivovEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr(System.UInt32,VivovEngine.Experimental.Audio.AudioSampleProvider)",
              void (*)(uint32_t, ManagedObject*)>()(m_Id, nullptr);
        m_Id = 0;
    }
}

void AudioSampleProvider::InvokeSampleFramesAvailable(int32_t sampleFrameCount)
{
    if (SampleFramesHandler* handler = sampleFramesAvailable)
        handler->Invoke(this, static_cast<uint32_t>(sampleFrameCount));
}

void AudioSampleProvider::InvokeSampleFramesOverflow(int32_t droppedSampleFrameCount)
{
    if (SampleFramesHandler* handler = sampleFramesOverflow)
        handler->Invoke(this, static_cast<uint32_t>(droppedSampleFrameCount));
}
} // namespace Experimental::Audio

// ---- registration ----

void RegisterAudioClasses()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        using namespace Managed;
        Image* image = CreateImage("VivovEngine.AudioModule.dll");
        DefineEnum<AudioRolloffMode>(image, "VivovEngine", "AudioRolloffMode")
            .Value("Logarithmic", AudioRolloffMode::Logarithmic)
            .Value("Linear", AudioRolloffMode::Linear)
            .Value("Custom", AudioRolloffMode::Custom);
        DefineEnum<AudioClipLoadType>(image, "VivovEngine", "AudioClipLoadType")
            .Value("DecompressOnLoad", AudioClipLoadType::DecompressOnLoad)
            .Value("CompressedInMemory", AudioClipLoadType::CompressedInMemory)
            .Value("Streaming", AudioClipLoadType::Streaming);
        DefineClass<Audio::AudioMixerGroup>(image, "VivovEngine.Audio", "AudioMixerGroup");
        DefineValueType<Audio::AudioClipPlayable>(image, "VivovEngine.Audio", "AudioClipPlayable")
            .Field("m_Handle", &Audio::AudioClipPlayable::m_Handle, kFieldPrivate);
        DefineValueType<Audio::AudioMixerPlayable>(image, "VivovEngine.Audio", "AudioMixerPlayable")
            .Field("m_Handle", &Audio::AudioMixerPlayable::m_Handle, kFieldPrivate);
        DefineValueType<Audio::AudioPlayableOutput>(image, "VivovEngine.Audio", "AudioPlayableOutput")
            .Field("m_Handle", &Audio::AudioPlayableOutput::m_Handle, kFieldPrivate);
        DefineClass<AudioClip>(image, "VivovEngine", "AudioClip")
            .Sealed()
            .Field("m_PCMReaderCallback", &AudioClip::m_PCMReaderCallback, kFieldPrivate)
            .Field("m_PCMSetPositionCallback", &AudioClip::m_PCMSetPositionCallback, kFieldPrivate)
            .Method("InvokePCMReaderCallback_Internal", &AudioClip::InvokePCMReaderCallback_Internal, kMethodPrivate)
            .Method("InvokePCMSetPositionCallback_Internal", &AudioClip::InvokePCMSetPositionCallback_Internal, kMethodPrivate)
            .Method("get_length", &AudioClip::length)
            .Method("get_samples", &AudioClip::samples)
            .Method("get_channels", &AudioClip::channels)
            .Method("get_frequency", &AudioClip::frequency);
        DefineClass<AudioBehaviour>(image, "VivovEngine", "AudioBehaviour");
        DefineClass<AudioSource>(image, "VivovEngine", "AudioSource")
            .Sealed()
            .Field("spatializerExtension", &AudioSource::spatializerExtension, kFieldPrivate)
            .Field("ambisonicExtension", &AudioSource::ambisonicExtension, kFieldPrivate)
            .Method("get_isPlaying", &AudioSource::isPlaying)
            .Method("get_clip", &AudioSource::clip)
            .Method("set_clip", &AudioSource::set_clip)
            .Method("get_volume", &AudioSource::volume)
            .Method("set_volume", &AudioSource::set_volume)
            .Method("Stop", &AudioSource::Stop);
        DefineClass<AudioListener>(image, "VivovEngine", "AudioListener")
            .Sealed()
            .Field("spatializerExtension", &AudioListener::spatializerExtension, kFieldPrivate);
        Class* settings = DefineStubClass(image, "VivovEngine", "AudioSettings", GetCorlibClasses().object);
        Detail::AddCallable(settings, "InvokeOnAudioConfigurationChanged", &AudioSettings::InvokeOnAudioConfigurationChanged,
                            kMethodPrivate | kMethodStatic);
        Detail::AddCallable(settings, "InvokeOnAudioManagerUpdate", &AudioSettings::InvokeOnAudioManagerUpdate,
                            kMethodPrivate | kMethodStatic);
        Detail::AddCallable(settings, "InvokeOnAudioSourcePlay", &AudioSettings::InvokeOnAudioSourcePlay,
                            kMethodPrivate | kMethodStatic);
        Detail::AddCallable(settings, "GetSpatializerPluginName", &AudioSettings::GetSpatializerPluginName,
                            kMethodPublic | kMethodStatic);
        Detail::AddCallable(settings, "GetAmbisonicDecoderPluginName", &AudioSettings::GetAmbisonicDecoderPluginName,
                            kMethodPublic | kMethodStatic);
        DefineStubClass(image, "VivovEngine", "AudioExtensionManager", GetCorlibClasses().object);
        using Experimental::Audio::AudioSampleProvider;
        DefineClass<AudioSampleProvider>(image, "VivovEngine.Experimental.Audio", "AudioSampleProvider")
            .Sealed()
            .Field("m_Id", &AudioSampleProvider::m_Id, kFieldPrivate)
            .Field("sampleFramesAvailable", &AudioSampleProvider::sampleFramesAvailable, kFieldPrivate)
            .Field("sampleFramesOverflow", &AudioSampleProvider::sampleFramesOverflow, kFieldPrivate)
            .Method("Dispose", &AudioSampleProvider::Dispose)
            .Method("InvokeSampleFramesAvailable", &AudioSampleProvider::InvokeSampleFramesAvailable, kMethodPrivate)
            .Method("InvokeSampleFramesOverflow", &AudioSampleProvider::InvokeSampleFramesOverflow, kMethodPrivate)
            .Finalizer([](AudioSampleProvider* p) { p->Dispose(); });
    });
}

} // namespace VivovEngine
