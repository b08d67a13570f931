// The audio module's registration with the player and the audio internal calls.

#include "Modules/Audio/AudioModule.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "Modules/Audio/AudioCustomFilter.h"
#include "Modules/Audio/AudioEffectPlugins.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerStartupList.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/FeatureModuleScriptingClasses.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/StaticModules.h"
#include "Runtime/Time/RealtimeClock.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
AudioModule* g_Module = nullptr;
double (*g_PumpClock)() = nullptr;

AudioManager* ActiveManager()
{
    AudioManager* m = GetAudioManagerPtr();
    return m != nullptr && !m->IsAudioDisabled() ? m : nullptr;
}

void AudioFixedUpdateEntry()
{
    if (g_Module != nullptr && IsWorldPlaying())
        g_Module->FixedUpdate();
}

void UpdateAudioEntry()
{
    if (g_Module != nullptr)
        g_Module->Update();
}

// Nothing in this system adds video players, so the list the entry walks is always empty.
void UpdateVideoTexturesEntry()
{
}

void SetAudioPausedHook(bool paused)
{
    if (g_Module != nullptr)
        g_Module->SetPlayerPause(paused);
}

void ShutdownAudioOutputHook()
{
    if (AudioManager* m = ActiveManager())
        m->ShutdownAudioSystem();
}

// The engine's calls into the script side, through the audio module's class registry.
void NotifyConfigurationChanged(bool deviceWasChanged)
{
    InvokeOnAudioConfigurationChanged(deviceWasChanged);
}

void NotifyManagerUpdate()
{
    InvokeOnAudioManagerUpdate();
}

void NotifySourcePlay(AudioSource* source)
{
    InvokeOnAudioSourcePlay(Scripting::ScriptingWrapperFor(source));
}

void InitializeAudioModule()
{
    g_Module = new AudioModule();
    InstallAudioFilterHooks();
    AudioScriptHooks& scriptHooks = GetAudioScriptHooks();
    scriptHooks.onAudioConfigurationChanged = &NotifyConfigurationChanged;
    scriptHooks.onAudioManagerUpdate = &NotifyManagerUpdate;
    scriptHooks.onAudioSourcePlay = &NotifySourcePlay;
    SetIAudio(g_Module);
    SetPlayerLoopSlot(kPlayerLoop_FixedUpdate_AudioFixedUpdate, &AudioFixedUpdateEntry);
    SetPlayerLoopSlot(kPlayerLoop_PostLateUpdate_UpdateAudio, &UpdateAudioEntry);
    SetPlayerLoopSlot(kPlayerLoop_PostLateUpdate_UpdateVideoTextures, &UpdateVideoTexturesEntry);
    PlayerModuleHooks& hooks = GetPlayerModuleHooks();
    hooks.setAudioPaused = &SetAudioPausedHook;
    hooks.shutdownAudioOutput = &ShutdownAudioOutputHook;
}

void CleanupAudioModule()
{
    SetPlayerLoopSlot(kPlayerLoop_FixedUpdate_AudioFixedUpdate, nullptr);
    SetPlayerLoopSlot(kPlayerLoop_PostLateUpdate_UpdateAudio, nullptr);
    SetPlayerLoopSlot(kPlayerLoop_PostLateUpdate_UpdateVideoTextures, nullptr);
    PlayerModuleHooks& hooks = GetPlayerModuleHooks();
    hooks.setAudioPaused = nullptr;
    hooks.shutdownAudioOutput = nullptr;
    GetAudioScriptHooks() = AudioScriptHooks();
    InstallAudioFilterHooks(false);
    SetIAudio(nullptr);
    delete g_Module;
    g_Module = nullptr;
}
} // namespace

// ---- the module interface ----

void AudioModule::SetListenerPause(bool pause)
{
    if (AudioManager* m = ActiveManager())
        m->SetListenerPause(pause);
}

void AudioModule::SetPlayerPause(bool pause)
{
    if (AudioManager* m = ActiveManager())
        m->SetPlayerPause(pause);
}

void AudioModule::FixedUpdate()
{
    if (AudioManager* m = ActiveManager())
        m->FixedUpdate();
}

void AudioModule::Update()
{
    AudioManager* m = ActiveManager();
    if (m == nullptr)
        return;
    if (TimeManager* time = GetTimeManagerPtr())
        SetAudioFrameDelta(time->GetDeltaTime(), time->GetUnscaledDeltaTime());
    m->Update();
    if (SoundManager* sounds = m->GetSoundManager())
        sounds->Update();
}

uint64_t AudioModule::GetDSPClock()
{
    AudioManager* m = ActiveManager();
    return m != nullptr ? m->GetDSPClock() : 0;
}

int AudioModule::GetOutputSampleRate()
{
    AudioManager* m = ActiveManager();
    return m != nullptr ? m->GetOutputSampleRate() : 0;
}

int AudioModule::GetDSPBufferSize()
{
    AudioManager* m = ActiveManager();
    return m != nullptr ? m->GetDSPBufferSize() : 0;
}

int AudioModule::GetNumOutputDrivers()
{
    AudioManager* m = ActiveManager();
    return m != nullptr ? m->GetNumOutputDrivers() : 0;
}

bool AudioModule::IsAudioDisabled()
{
    return ActiveManager() == nullptr;
}

void SetAudioPumpClock(double (*seconds)())
{
    g_PumpClock = seconds;
}

double ReadAudioPumpClock()
{
    return g_PumpClock != nullptr ? g_PumpClock() : GetRealtimeSinceStartup();
}

void RegisterAudioModule()
{
    AddPlayerModuleClassBinder(&BindAudioClasses);
    SetStaticModuleCallbacks("Audio", &InitializeAudioModule, &CleanupAudioModule);
}

// ---- internal calls ----

namespace AudioBindings
{
using Scripting::ObjectPtr;

AudioSource* Source(ObjectPtr self)
{
    return GetSelfOrRaise<AudioSource>(self);
}

AudioClip* ClipArgument(ObjectPtr clip)
{
    Object* o = clip != nullptr ? GetCachedPtrFromScriptingWrapper(clip) : nullptr;
    return o != nullptr && o->IsDerivedFrom(&NativeType::AudioClip) ? static_cast<AudioClip*>(o) : nullptr;
}

float GetVolume(ObjectPtr self) { return Source(self)->GetVolume(); }
void SetVolume(ObjectPtr self, float v) { Source(self)->SetVolume(v); }
float GetPitch(ObjectPtr self) { return Source(self)->GetPitch(); }
void SetPitch(ObjectPtr self, float v) { Source(self)->SetPitch(v); }
float GetTime(ObjectPtr self) { return Source(self)->GetTime(); }
ObjectPtr GetClip(ObjectPtr self) { return Scripting::ScriptingWrapperFor(Source(self)->GetClip()); }
void SetClip(ObjectPtr self, ObjectPtr clip) { Source(self)->SetClip(ClipArgument(clip)); }
void Play(ObjectPtr self, uint64_t delay)
{
    AudioSource* s = Source(self);
    if (delay != 0)
        WarningStringObject("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
                            s->GetInstanceID());
    s->Play(-(static_cast<double>(delay) / 44100.0));
}
void Stop(ObjectPtr self) { Source(self)->Stop(true); }
void Pause(ObjectPtr self) { Source(self)->Pause(); }
void UnPause(ObjectPtr self) { Source(self)->UnPause(); }
bool GetIsPlaying(ObjectPtr self) { return Source(self)->IsPlaying(); }
void PlayOneShotHelper(ObjectPtr self, ObjectPtr clip, float volumeScale)
{
    AudioSource* s = Source(self);
    if (AudioClip* c = ClipArgument(clip))
        s->PlayOneShot(c, volumeScale);
}
bool GetLoop(ObjectPtr self) { return Source(self)->GetLoop(); }
void SetLoop(ObjectPtr self, bool v) { Source(self)->SetLoop(v); }
bool GetPlayOnAwake(ObjectPtr self) { return Source(self)->GetPlayOnAwake(); }
void SetPlayOnAwake(ObjectPtr self, bool v) { Source(self)->SetPlayOnAwake(v); }
float GetPanStereo(ObjectPtr self) { return Source(self)->GetPanStereo(); }
void SetPanStereo(ObjectPtr self, float v) { Source(self)->SetPanStereo(v); }
float GetSpatialBlend(ObjectPtr self) { return Source(self)->GetSpatialBlend(); }
void SetSpatialBlend(ObjectPtr self, float v) { Source(self)->SetSpatialBlend(v); }
bool GetSpatializeInternal(ObjectPtr self) { return Source(self)->m_Spatialize; }
float GetReverbZoneMix(ObjectPtr self) { return Source(self)->GetReverbZoneMix(); }
void SetReverbZoneMix(ObjectPtr self, float v) { Source(self)->SetReverbZoneMix(v); }
float GetSpread(ObjectPtr self) { return Source(self)->GetSpread(); }
void SetSpread(ObjectPtr self, float v) { Source(self)->SetSpread(v); }
bool GetBypassEffects(ObjectPtr self) { return Source(self)->GetBypassEffects(); }
void SetBypassEffects(ObjectPtr self, bool v) { Source(self)->SetBypassEffects(v); }
bool GetBypassListenerEffects(ObjectPtr self) { return Source(self)->GetBypassListenerEffects(); }
void SetBypassListenerEffects(ObjectPtr self, bool v) { Source(self)->SetBypassListenerEffects(v); }
bool GetBypassReverbZones(ObjectPtr self) { return Source(self)->GetBypassReverbZones(); }
void SetBypassReverbZones(ObjectPtr self, bool v) { Source(self)->SetBypassReverbZones(v); }
float GetDopplerLevel(ObjectPtr self) { return Source(self)->GetDopplerLevel(); }
void SetDopplerLevel(ObjectPtr self, float v) { Source(self)->SetDopplerLevel(v); }
int32_t GetPriority(ObjectPtr self) { return Source(self)->GetPriority(); }
void SetPriority(ObjectPtr self, int32_t v) { Source(self)->SetPriority(v); }
bool GetMute(ObjectPtr self) { return Source(self)->GetMute(); }
void SetMute(ObjectPtr self, bool v) { Source(self)->SetMute(v); }
float GetMinDistance(ObjectPtr self) { return Source(self)->GetMinDistance(); }
void SetMinDistance(ObjectPtr self, float v) { Source(self)->SetMinDistance(v); }
float GetMaxDistance(ObjectPtr self) { return Source(self)->GetMaxDistance(); }
void SetMaxDistance(ObjectPtr self, float v) { Source(self)->SetMaxDistance(v); }
int32_t GetRolloffMode(ObjectPtr self) { return Source(self)->GetRolloffMode(); }
void SetRolloffMode(ObjectPtr self, int32_t v) { Source(self)->SetRolloffMode(v); }
// The output group; setting one re-routes the source into it.
ObjectPtr GetOutputAudioMixerGroup(ObjectPtr self) { return Scripting::ScriptingWrapperFor(Source(self)->m_OutputAudioMixerGroup); }
void SetOutputAudioMixerGroup(ObjectPtr self, ObjectPtr group)
{
    AudioSource* s = Source(self);
    Object* o = group != nullptr ? GetCachedPtrFromScriptingWrapper(group) : nullptr;
    s->m_OutputAudioMixerGroup = o != nullptr && o->IsDerivedFrom(&NativeType::AudioMixerGroup) ? static_cast<AudioMixerGroup*>(o) : nullptr;
    if (ActiveManager() != nullptr)
        s->SetupGroups();
}
// No audio extension writes extension properties in this build.
int32_t GetNumExtensionProperties(ObjectPtr self) { Source(self); return 0; }
float ReadExtensionPropertyValue(ObjectPtr self, int32_t) { Source(self); return 0.0f; }

// Listener.
void SetListenerVolume(float volume)
{
    if (AudioManager* m = ActiveManager())
        m->SetMasterVolume(volume);
}
ObjectPtr GetAudioListener()
{
    AudioManager* m = ActiveManager();
    return Scripting::ScriptingWrapperFor(m != nullptr ? m->GetFirstListener() : nullptr);
}

// Clips.
AudioClip* Clip(ObjectPtr self)
{
    return GetSelfOrRaise<AudioClip>(self);
}
float GetClipLength(ObjectPtr self) { return Clip(self)->GetLengthSeconds(); }
int32_t GetClipSamples(ObjectPtr self) { return static_cast<int32_t>(Clip(self)->GetSampleCount()); }
int32_t GetClipChannels(ObjectPtr self) { return Clip(self)->GetChannelCount(); }
int32_t GetClipFrequency(ObjectPtr self) { return Clip(self)->GetFrequency(); }
int32_t GetClipLoadType(ObjectPtr self) { return Clip(self)->m_LoadType; }
bool LoadAudioData(ObjectPtr self) { return Clip(self)->LoadSound(); }
bool UnloadAudioData(ObjectPtr self) { Clip(self)->UnloadSound(); return true; }
bool GetClipAmbisonic(ObjectPtr self) { return Clip(self)->m_Ambisonic; }

// Sample access: the array's own length bounds what is read or written.
bool GetClipData(ObjectPtr self, Scripting::ArrayPtr data, int32_t offsetSamples)
{
    AudioClip* clip = Clip(self);
    if (data == nullptr)
        RaiseNullException();
    if (offsetSamples < 0)
        RaiseArgumentException("The offset in samples must not be negative");
    return clip->GetData(static_cast<float*>(ScriptingArrayElementPtr(data, 0, sizeof(float))), GetScriptingArrayLength(data),
                         static_cast<uint32_t>(offsetSamples));
}
bool SetClipData(ObjectPtr self, Scripting::ArrayPtr data, int32_t offsetSamples)
{
    AudioClip* clip = Clip(self);
    if (data == nullptr)
        RaiseNullException();
    if (offsetSamples < 0)
        RaiseArgumentException("The offset in samples must not be negative");
    return clip->SetData(static_cast<const float*>(ScriptingArrayElementPtr(data, 0, sizeof(float))),
                         GetScriptingArrayLength(data), static_cast<uint32_t>(offsetSamples));
}

ObjectPtr ConstructClip()
{
    auto* clip = static_cast<AudioClip*>(
        Object::Produce(TypeOf<AudioClip>(), TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (clip == nullptr)
        return nullptr;
    clip->Reset();
    clip->AwakeAfterLoad(0);
    return Scripting::ScriptingWrapperFor(clip);
}

// The reader and position callbacks of a script-made clip: the clip's script methods, called with
// the shared PCM array under its lock (possibly on an engine thread).
void ManagedClipRead(void* userData, float* data, int floatCount)
{
    auto* clip = static_cast<AudioClip*>(userData);
    Scripting::ObjectPtr wrapper = ScriptingWrapperForExisting(clip);
    if (wrapper == nullptr || floatCount <= 0)
        return;
    ScriptingThreadAttachScope attach;
    Scripting::MethodPtr method = GetAudioScriptingClasses().GetMethod(kAudio_AudioClip_InvokePCMReaderCallback_Internal);
    if (method == nullptr)
        return;
    ScriptSampleBuffers& buffers = GetScriptSampleBuffers();
    std::lock_guard<std::mutex> guard(buffers.pcmLock);
    Scripting::ArrayPtr array = buffers.GetPCMArray(static_cast<uint32_t>(floatCount));
    if (array == nullptr)
        return;
    ScriptingInvocation invocation(wrapper, method);
    invocation.arguments.AddArray(array);
    invocation.objectInstanceIDContextForException = clip->GetInstanceID();
    Scripting::ObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception == nullptr)
        std::memcpy(data, ScriptingArrayElementPtr(array, 0, sizeof(float)), sizeof(float) * static_cast<size_t>(floatCount));
}

void ManagedClipSetPosition(void* userData, int position)
{
    auto* clip = static_cast<AudioClip*>(userData);
    Scripting::ObjectPtr wrapper = ScriptingWrapperForExisting(clip);
    if (wrapper == nullptr)
        return;
    ScriptingThreadAttachScope attach;
    Scripting::MethodPtr method = GetAudioScriptingClasses().GetMethod(kAudio_AudioClip_InvokePCMSetPositionCallback_Internal);
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(wrapper, method);
    invocation.arguments.AddInt(position);
    invocation.objectInstanceIDContextForException = clip->GetInstanceID();
    Scripting::ObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

bool InitClip(ObjectPtr self, Scripting::StringPtr name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream)
{
    AudioClip* clip = Clip(self);
    if (frequency < 1000)
    {
        ErrorStringObject(FormatString("Cannot create an AudioClip with a sample frequency less than 1000 Hz (input: %d); "
                                       "frequency capped to 1000 Hz",
                                       frequency)
                              .c_str(),
                          clip->GetInstanceID());
        frequency = 1000;
    }
    clip->SetName(ScriptingStringToCoreString(name).c_str());
    return clip->InitScriptClip(lengthSamples, channels, frequency, stream, &ManagedClipRead, &ManagedClipSetPosition, clip);
}

// The script face of a sample provider: notifications go to the given object (none: detached).
void InternalSetScriptingPtr(uint32_t id, ObjectPtr provider)
{
    SampleProviderRef p;
    if (AcquireSampleProvider(id, p))
        p->SetScriptingObject(provider);
}

// No spatializer or ambisonic plug-in exists in this system: no extension properties are stored.
int32_t GetListenerNumExtensionProperties(ObjectPtr self) { GetSelfOrRaise<AudioListener>(self); return 0; }
float ReadListenerExtensionPropertyValue(ObjectPtr self, int32_t) { GetSelfOrRaise<AudioListener>(self); return 0.0f; }
void ReadNoExtensionName(ObjectPtr self, int32_t, int32_t* name)
{
    GetSelfOrRaise(self);
    if (name != nullptr)
        *name = 0;
}
void ClearNoExtensionProperties(ObjectPtr self, int32_t*) { GetSelfOrRaise(self); }
Scripting::StringPtr GetSpatializerPluginNameBinding() { return ScriptingStringNew(GetSpatializerPluginName().c_str()); }
Scripting::StringPtr GetAmbisonicDecoderPluginNameBinding()
{
    return ScriptingStringNew(GetAmbisonicDecoderPluginName().c_str());
}
bool GetClipLoadInBackground(ObjectPtr self) { return Clip(self)->m_LoadInBackground; }
} // namespace AudioBindings

void RegisterAudioInternalCalls()
{
    using namespace AudioBindings;
#define AUDIO_ICALL(name, function) AddInternalCall("VivovEngine." name, reinterpret_cast<const void*>(&function))
    AUDIO_ICALL("AudioSource::get_volume", GetVolume);
    AUDIO_ICALL("AudioSource::set_volume", SetVolume);
    AUDIO_ICALL("AudioSource::get_pitch", GetPitch);
    AUDIO_ICALL("AudioSource::set_pitch", SetPitch);
    AUDIO_ICALL("AudioSource::get_time", GetTime);
    AUDIO_ICALL("AudioSource::get_clip", GetClip);
    AUDIO_ICALL("AudioSource::set_clip", SetClip);
    AUDIO_ICALL("AudioSource::Play", Play);
    AUDIO_ICALL("AudioSource::Stop", Stop);
    AUDIO_ICALL("AudioSource::INTERNAL_CALL_Pause", Pause);
    AUDIO_ICALL("AudioSource::INTERNAL_CALL_UnPause", UnPause);
    AUDIO_ICALL("AudioSource::get_isPlaying", GetIsPlaying);
    AUDIO_ICALL("AudioSource::PlayOneShotHelper", PlayOneShotHelper);
    AUDIO_ICALL("AudioSource::get_loop", GetLoop);
    AUDIO_ICALL("AudioSource::set_loop", SetLoop);
    AUDIO_ICALL("AudioSource::get_playOnAwake", GetPlayOnAwake);
    AUDIO_ICALL("AudioSource::set_playOnAwake", SetPlayOnAwake);
    AUDIO_ICALL("AudioSource::get_panStereo", GetPanStereo);
    AUDIO_ICALL("AudioSource::set_panStereo", SetPanStereo);
    AUDIO_ICALL("AudioSource::get_spatialBlend", GetSpatialBlend);
    AUDIO_ICALL("AudioSource::set_spatialBlend", SetSpatialBlend);
    AUDIO_ICALL("AudioSource::get_spatializeInternal", GetSpatializeInternal);
    AUDIO_ICALL("AudioSource::get_reverbZoneMix", GetReverbZoneMix);
    AUDIO_ICALL("AudioSource::set_reverbZoneMix", SetReverbZoneMix);
    AUDIO_ICALL("AudioSource::get_spread", GetSpread);
    AUDIO_ICALL("AudioSource::set_spread", SetSpread);
    AUDIO_ICALL("AudioSource::get_bypassEffects", GetBypassEffects);
    AUDIO_ICALL("AudioSource::set_bypassEffects", SetBypassEffects);
    AUDIO_ICALL("AudioSource::get_bypassListenerEffects", GetBypassListenerEffects);
    AUDIO_ICALL("AudioSource::set_bypassListenerEffects", SetBypassListenerEffects);
    AUDIO_ICALL("AudioSource::get_bypassReverbZones", GetBypassReverbZones);
    AUDIO_ICALL("AudioSource::set_bypassReverbZones", SetBypassReverbZones);
    AUDIO_ICALL("AudioSource::get_dopplerLevel", GetDopplerLevel);
    AUDIO_ICALL("AudioSource::set_dopplerLevel", SetDopplerLevel);
    AUDIO_ICALL("AudioSource::get_priority", GetPriority);
    AUDIO_ICALL("AudioSource::set_priority", SetPriority);
    AUDIO_ICALL("AudioSource::get_mute", GetMute);
    AUDIO_ICALL("AudioSource::set_mute", SetMute);
    AUDIO_ICALL("AudioSource::get_minDistance", GetMinDistance);
    AUDIO_ICALL("AudioSource::set_minDistance", SetMinDistance);
    AUDIO_ICALL("AudioSource::get_maxDistance", GetMaxDistance);
    AUDIO_ICALL("AudioSource::set_maxDistance", SetMaxDistance);
    AUDIO_ICALL("AudioSource::get_rolloffMode", GetRolloffMode);
    AUDIO_ICALL("AudioSource::set_rolloffMode", SetRolloffMode);
    AUDIO_ICALL("AudioSource::get_outputAudioMixerGroup", GetOutputAudioMixerGroup);
    AUDIO_ICALL("AudioSource::set_outputAudioMixerGroup", SetOutputAudioMixerGroup);
    AUDIO_ICALL("AudioSource::GetNumExtensionProperties", GetNumExtensionProperties);
    AUDIO_ICALL("AudioSource::ReadExtensionPropertyValue", ReadExtensionPropertyValue);
    AUDIO_ICALL("AudioListener::set_volume", SetListenerVolume);
    AUDIO_ICALL("AudioExtensionManager::GetAudioListener", GetAudioListener);
    AUDIO_ICALL("AudioClip::get_length", GetClipLength);
    AUDIO_ICALL("AudioClip::get_samples", GetClipSamples);
    AUDIO_ICALL("AudioClip::get_channels", GetClipChannels);
    AUDIO_ICALL("AudioClip::get_frequency", GetClipFrequency);
    AUDIO_ICALL("AudioClip::get_loadType", GetClipLoadType);
    AUDIO_ICALL("AudioClip::LoadAudioData", LoadAudioData);
    AUDIO_ICALL("AudioClip::UnloadAudioData", UnloadAudioData);
    AUDIO_ICALL("AudioClip::get_ambisonic", GetClipAmbisonic);
    AUDIO_ICALL("AudioClip::get_loadInBackground", GetClipLoadInBackground);
    AUDIO_ICALL("AudioClip::GetData", GetClipData);
    AUDIO_ICALL("Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr", InternalSetScriptingPtr);
    AUDIO_ICALL("AudioClip::SetData", SetClipData);
    AUDIO_ICALL("AudioClip::Construct_Internal", ConstructClip);
    AUDIO_ICALL("AudioClip::Init_Internal", InitClip);
    AUDIO_ICALL("AudioSource::INTERNAL_CALL_ReadExtensionName", ReadNoExtensionName);
    AUDIO_ICALL("AudioSource::INTERNAL_CALL_ReadExtensionPropertyName", ReadNoExtensionName);
    AUDIO_ICALL("AudioSource::INTERNAL_CALL_ClearExtensionProperties", ClearNoExtensionProperties);
    AUDIO_ICALL("AudioListener::GetNumExtensionProperties", GetListenerNumExtensionProperties);
    AUDIO_ICALL("AudioListener::ReadExtensionPropertyValue", ReadListenerExtensionPropertyValue);
    AUDIO_ICALL("AudioListener::INTERNAL_CALL_ReadExtensionName", ReadNoExtensionName);
    AUDIO_ICALL("AudioListener::INTERNAL_CALL_ReadExtensionPropertyName", ReadNoExtensionName);
    AUDIO_ICALL("AudioListener::INTERNAL_CALL_ClearExtensionProperties", ClearNoExtensionProperties);
    AUDIO_ICALL("AudioSettings::GetSpatializerPluginName", GetSpatializerPluginNameBinding);
    AUDIO_ICALL("AudioSettings::GetAmbisonicDecoderPluginName", GetAmbisonicDecoderPluginNameBinding);
#undef AUDIO_ICALL
}
