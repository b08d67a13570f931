// The audio settings manager: engine start-up with its fall-backs, the group tree, the master unit
// that carries the host clock, pauses, scheduled starts, device changes and the frame update.

#include "Modules/Audio/AudioManager.h"

#include <algorithm>
#include <cstring>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioCustomFilter.h"
#include "Modules/Audio/AudioEffectPlugins.h"
#include "Modules/Audio/AudioMixer.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/Word.h"

namespace
{
AudioHostState g_HostState;
AudioScriptHooks g_ScriptHooks;
AudioManager* g_AudioManager = nullptr;

// The master unit's process: the host clock (its effect data) advances by every block mixed; the
// sound passes unchanged.
int MasterDSPProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    static_cast<AudioHostState*>(state->effectData)->dspTick += length;
    int channels = std::min(inChannels, outChannels);
    std::memcpy(out, in, sizeof(float) * length * static_cast<size_t>(channels));
    return 0;
}

const AudioEffectDescriptionHolder& MasterDSPDescription()
{
    static const AudioEffectDescriptionHolder s_Holder = MakeInternalEffectDescription("MasterDSP", &MasterDSPProcess);
    return s_Holder;
}

// The engine's roll-off is pinned: sources compute their own attenuation.
float FlatRolloff(audio::Channel, float)
{
    return 1.0f;
}

// The pump output mixes what the player's clock says is due since the output started. The clock's
// forward steps are summed, so a clock source the host swaps in later (its own zero) neither stalls
// nor jumps the mix.
double PumpSeconds(void* context)
{
    AudioPumpClockState& state = *static_cast<AudioPumpClockState*>(context);
    double now = ReadAudioPumpClock();
    if (now > state.last)
        state.elapsed += now - state.last;
    state.last = now;
    return state.elapsed;
}

bool IsZeroGuid(const audio::Guid* g)
{
    static const audio::Guid zero;
    return g == nullptr || std::memcmp(g, &zero, sizeof(audio::Guid)) == 0;
}

bool SameGuid(const audio::Guid& a, const audio::Guid& b)
{
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 && std::memcmp(a.data4, b.data4, 8) == 0;
}

template<class T>
T Clamp(T v, T lo, T hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
} // namespace

AudioHostState& GetAudioHostState()
{
    return g_HostState;
}

namespace
{
float g_FrameDelta = 0.0f;
float g_UnscaledFrameDelta = 0.0f;
}

float GetAudioFrameDelta()
{
    return g_FrameDelta;
}

void SetAudioFrameDelta(float seconds, float unscaledSeconds)
{
    g_FrameDelta = seconds;
    g_UnscaledFrameDelta = unscaledSeconds < 0.0f ? seconds : unscaledSeconds;
}

float GetAudioUnscaledFrameDelta()
{
    return g_UnscaledFrameDelta;
}

AudioScriptHooks& GetAudioScriptHooks()
{
    return g_ScriptHooks;
}

AudioManager* GetAudioManagerPtr()
{
    Object* o = GetManagerPtrFromContext(ManagerContext::kAudioManager);
    if (o != nullptr && o->IsDerivedFrom(&NativeType::AudioManager))
        return static_cast<AudioManager*>(o);
    return g_AudioManager;
}

audio::System* GetAudioSystem()
{
    AudioManager* m = GetAudioManagerPtr();
    return m != nullptr ? m->GetFMODSystem() : nullptr;
}

bool AudioCheck(audio::Result result, const char* what)
{
    if (result == audio::kOK)
        return true;
    ErrorString(FormatString("Error executing %s (%s)", what, (audio::ErrorString)(result)).c_str());
    return false;
}

AudioManager::AudioManager(MemLabelId label)
    : GlobalGameManager(label)
{
    g_AudioManager = this;
}

AudioManager::~AudioManager()
{
    if (g_AudioManager == this)
        g_AudioManager = nullptr;
}

void AudioManager::Reset()
{
    Super::Reset();
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = audio::kSpeakerModeStereo;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_AmbisonicDecoderPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    m_CurrentDriverGUID = audio::Guid();
    m_RequestedDriverGUID = audio::Guid();
}

void AudioManager::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = Clamp(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = Clamp(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = Clamp(m_DopplerFactor, 0.0f, 10.0f);
    m_DefaultSpeakerMode = Clamp(m_DefaultSpeakerMode, 1, 7);
    m_SampleRate = Clamp(m_SampleRate, 0, 96000);
    m_DSPBufferSize = Clamp(m_DSPBufferSize, 0, 8192);
    m_RequestedDSPBufferSize = Clamp(m_RequestedDSPBufferSize, 0, 8192);
    m_VirtualVoiceCount = Clamp(m_VirtualVoiceCount, 1, 4095);
    m_RealVoiceCount = Clamp(m_RealVoiceCount, 1, 255);
}

void AudioManager::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if (m_DisableAudio)
        return;
    if (m_System == nullptr)
    {
        StartAudioSystem(audio::kOutputAutoDetect);
        m_ListenerPause = false;
        if (m_System == nullptr)
            return;
    }
    if (m_ActiveSampleRate != m_SampleRate || m_ActiveDSPBufferSize != m_DSPBufferSize ||
        m_ActiveSpeakerMode != m_DefaultSpeakerMode || m_ActiveVirtualVoices != m_VirtualVoiceCount ||
        m_ActiveRealVoices != m_RealVoiceCount ||
        (m_RequestedDSPBufferSize != 0 && m_RequestedDSPBufferSize != m_ActiveRequestedDSPBufferSize))
    {
        ResetAudioSystem();
        if (m_System == nullptr)
            return;
    }
    m_ActiveVolume = m_Volume;
    if (m_FXUseVolume != nullptr)
        m_FXUseVolume->setVolume(m_Volume);
    if (m_NoFXUseVolume != nullptr)
        m_NoFXUseVolume->setVolume(m_Volume);
    AudioCheck(m_System->set3DSettings(0.0f, 1.0f, m_RolloffScale), "m_FMODSystem->set3DSettings");
}

void AudioManager::CleanupBeforeDestroy()
{
    if (m_System != nullptr)
    {
        ShutdownAudioSystem();
        m_System->release();
        m_System = nullptr;
    }
    m_Sources.clear();
    m_Listeners.clear();
    m_Scheduled.clear();
    m_Mixers.clear();
    ClearEffectDescriptions();
    if (g_AudioManager == this)
        g_AudioManager = nullptr;
    Super::CleanupBeforeDestroy();
}

bool AudioManager::SetupFailed(audio::Result result, const char* message)
{
    if (result == audio::kOK)
        return false;
    m_LastError = result;
    m_LastErrorString = (audio::ErrorString)(result);
    ErrorString(FormatString("%s: \"%s\" (%d)", message, m_LastErrorString.c_str(), result).c_str());
    return true;
}

bool AudioManager::StartAudioSystem(int outputType)
{
    if (m_DisableAudio)
        return false;
    unsigned int level = 0;
    if (audio::Debug_GetLevel(&level) == audio::kOK && level != 0 && audio::Debug_SetLevel(0) == audio::kErrPlugin)
        ErrorString("This version of FMOD does not support debug output. Please rebuild Vivov with the Debug (-D postfixed) "
                    "version of the FMOD libraries, or turn off the FMOD logging switches.");

    if (m_System == nullptr)
    {
        if (SetupFailed(audio::System_Create(&m_System), "FMOD failed to create System object ... "))
        {
            m_System = nullptr;
            return false;
        }
        m_System->setFileSystem(&AudioFileOpen, &AudioFileClose, &AudioFileRead, &AudioFileSeek, -1);
        m_System->setUserData(this);
    }
    unsigned int version = 0;
    AudioCheck(m_System->getVersion(&version), "m_FMODSystem->getVersion");

    audio::OutputDescription recorder;
    recorder.name = "VivovAudioRenderer";
    unsigned int recorderHandle = 0;
    if (SetupFailed(m_System->registerOutput(&recorder, &recorderHandle), "FMOD failed to register internal output recorder ... "))
        return false;
    if (SetupFailed(m_System->createOutputRecorder(recorderHandle, &m_Recorder), "FMOD failed to create internal output recorder ... "))
        return false;
    if (SetupFailed(m_System->setStreamBufferSize(64000, audio::kTimeUnitPCMBytes), "FMOD failed to set stream buffer size ... "))
        return false;
    if (SetupFailed(m_System->setCallback(&AudioManager::SystemCallback), "FMOD failed to setup system callbacks ... "))
        return false;
    if (SetupFailed(m_System->set3DRolloffCallback(&FlatRolloff), "FMOD failed to setup 3D rolloffs ... "))
        return false;

    bool started = InitOutputDevice(false, outputType) || InitOutputDevice(true, outputType);
    if (!started)
    {
        if (!InitOutputDevice(false, audio::kOutputNoSound))
        {
            ErrorString("Unable to initalize any audio device (even FMOD nosound device), please check your audio drivers "
                        "and/or hardware for malfunction");
            ShutdownAudioSystem();
            m_System->release();
            m_System = nullptr;
            m_DisableAudio = true;
            return false;
        }
        if (!IsBatchMode())
        {
            PrintConsole("FMOD failed to initialize any audio devices, running on emulated software output with no sound. "
                         "Please check your audio drivers and/or hardware for malfunction.\n");
            m_EmulatedOutput = true;
        }
        else
        {
            PrintConsole("FMOD initialized on nosound output\n");
        }
    }

    if (SetupFailed(m_System->getMasterChannelGroup(&m_Master), "FMOD failed to setup master channel groups ... "))
        return false;

    int rate = 0;
    m_System->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    unsigned int bufferLength = 0;
    int bufferCount = 0;
    m_System->getDSPBufferSize(&bufferLength, &bufferCount);
    unsigned int hi = 0, lo = 0;
    m_System->getDSPClock(&hi, &lo);
    g_HostState.sampleRate = static_cast<uint32_t>(rate);
    g_HostState.dspBufferLength = bufferLength;
    g_HostState.dspTick = (static_cast<uint64_t>(hi) << 32) | lo;

    // The master unit: a pass-through made by the effect adapter whose process carries the host clock.
    m_MasterDSP = CreateEffectDSP(MasterDSPDescription(), m_System, &g_HostState, nullptr, nullptr, nullptr);
    if (m_MasterDSP != nullptr)
        AudioCheck(m_Master->addDSP(m_MasterDSP, nullptr), "m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL)");

    const char* kGroupStep = "FMOD failed to setup channel groups ... ";
    if (SetupFailed(m_System->createChannelGroup("FX_IgnoreVol", &m_FXIgnoreVolume), kGroupStep) ||
        SetupFailed(m_System->createChannelGroup("FX_UseVol", &m_FXUseVolume), kGroupStep) ||
        SetupFailed(m_System->createChannelGroup("NoFX_IgnoreVol", &m_NoFXIgnoreVolume), kGroupStep) ||
        SetupFailed(m_System->createChannelGroup("NoFX_UseVol", &m_NoFXUseVolume), kGroupStep) ||
        SetupFailed(m_Master->addGroup(m_FXIgnoreVolume), kGroupStep) ||
        SetupFailed(m_FXIgnoreVolume->addGroup(m_FXUseVolume), kGroupStep) ||
        SetupFailed(m_Master->addGroup(m_NoFXIgnoreVolume), kGroupStep) ||
        SetupFailed(m_NoFXIgnoreVolume->addGroup(m_NoFXUseVolume), kGroupStep))
        return false;

    m_ActiveSampleRate = m_SampleRate;
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    m_ActiveSpeakerMode = m_DefaultSpeakerMode;
    m_ActiveVirtualVoices = m_VirtualVoiceCount;
    m_ActiveRealVoices = m_RealVoiceCount;
    m_SoundManager = new SoundManager(m_System);
    GetScriptSampleBuffers().Reallocate(m_System);
    RecreateAllCustomFilters();
    for (AudioListener* l : std::vector<AudioListener*>(m_Listeners))
        l->ApplyFilters();
    return true;
}

bool AudioManager::InitOutputDevice(bool useDeviceRate, int outputType)
{
    CheckConsistency();
    audio::OutputType type = m_DisableAudio ? audio::kOutputNoSound : static_cast<audio::OutputType>(outputType);
    if (m_System->setOutput(type) != audio::kOK)
    {
        ErrorString(FormatString("FMOD was unable to select requested output: %d", static_cast<int>(type)).c_str());
        return false;
    }
    int drivers = 0;
    if (SetupFailed(m_System->getNumDrivers(&drivers), "FMOD failed to get number of drivers ... ") || drivers == 0)
        return false;
    int driver = 0;
    if (SetupFailed(m_System->getDriver(&driver), "FMOD failed to get driver the current driver ... "))
        return false;
    uint32_t caps = 0;
    int driverRate = 0;
    audio::SpeakerMode driverMode = audio::kSpeakerModeStereo;
    if (SetupFailed(m_System->getDriverCaps(driver, &caps, &driverRate, &driverMode), "FMOD failed to get driver capabilities ... "))
        return false;

    int sampleRate = m_SampleRate;
    m_DSPBufferSize = m_RequestedDSPBufferSize;
    m_ActiveRequestedDSPBufferSize = m_RequestedDSPBufferSize;
    int speakerMode = m_DefaultSpeakerMode;
    if (driverMode < speakerMode && speakerMode != audio::kSpeakerModeMatrix)
        speakerMode = driverMode;
    if (m_System->setSpeakerMode(static_cast<audio::SpeakerMode>(speakerMode)) != audio::kOK)
    {
        WarningString(FormatString("FMOD could not set speaker mode to the one specified in the project settings (%d). "
                                   "Falling back to stereo.", speakerMode).c_str());
        if (SetupFailed(m_System->setSpeakerMode(audio::kSpeakerModeStereo), "FMOD failed to set speaker mode ... "))
            return false;
    }

    unsigned int length = 0;
    int count = 0;
    if (SetupFailed(m_System->getDSPBufferSize(&length, &count), "FMOD failed to get number of DSP buffers"))
        return false;
    if (m_EngineDefaultDSPBufferSize < 0)
        m_EngineDefaultDSPBufferSize = static_cast<int32_t>(length);
    unsigned int wanted = m_RequestedDSPBufferSize != 0 ? static_cast<unsigned int>(m_RequestedDSPBufferSize)
                                                        : static_cast<unsigned int>(m_EngineDefaultDSPBufferSize);
    if (SetupFailed(m_System->setDSPBufferSize(wanted, count), "FMOD failed to set DSP Buffer size ... "))
        return false;

    int rateRead = 0;
    audio::SoundFormat format = audio::kFormatPCMFloat;
    int resampler = 0;
    if (SetupFailed(m_System->getSoftwareFormat(&rateRead, &format, nullptr, nullptr, &resampler, nullptr),
                    "FMOD failed to get software format ... "))
        return false;
    bool rateSet = false;
    if (!useDeviceRate)
    {
        if (sampleRate != 0)
        {
            rateSet = m_System->setSoftwareFormat(sampleRate, format, 0, 8, resampler, 0) == audio::kOK;
            if (!rateSet)
                WarningString(FormatString("FMOD failed to set the software format to the custom sample rate %d, trying "
                                           "software fallback rate %d", sampleRate, rateRead).c_str());
        }
        if (!rateSet)
        {
            rateSet = m_System->setSoftwareFormat(rateRead, format, 0, 8, resampler, 0) == audio::kOK;
            if (!rateSet)
                WarningString(FormatString("FMOD failed to set the software format to the previously acquired software "
                                           "sample rate %d, trying device driver's system output rate %d", rateRead, driverRate).c_str());
        }
    }
    if (!rateSet)
    {
        WarningString(FormatString("Forced to initialize FMOD to to the device driver's system output rate %d, this may "
                                   "impact performance and/or give inconsistent experiences compared to selected sample rate %d",
                                   driverRate, sampleRate != 0 ? sampleRate : rateRead).c_str());
        if (SetupFailed(m_System->setSoftwareFormat(driverRate, format, 0, 8, resampler, 0),
                        "FMOD failed to set the software format to the device driver's system output rate"))
            return false;
    }
    if (SetupFailed(m_System->setSoftwareChannels(m_RealVoiceCount), "FMOD failed to set software channel count ... "))
        return false;
    audio::AdvancedSettings advanced;
    advanced.streamThreadStackSize = 131072;
    advanced.mixerThreadStackSize = 1048576;
    if (m_System->setAdvancedSettings(&advanced) != audio::kOK)
        PrintConsole("Audio: Failed to set FMOD advanced settings.\n");
    m_PumpClock.last = ReadAudioPumpClock();
    m_PumpClock.elapsed = 0.0;
    m_System->setPumpClock(&PumpSeconds, &m_PumpClock);
    if (SetupFailed(m_System->init(m_VirtualVoiceCount, 0, nullptr), "FMOD failed to initialize the output device."))
        return false;
    if (m_System->getDSPBufferSize(&length, &count) == audio::kOK)
        m_DSPBufferSize = static_cast<int32_t>(length);
    return true;
}

void AudioManager::ShutdownAudioSystem()
{
    if (m_System == nullptr)
        return;
    if (m_Recorder != nullptr)
    {
        m_System->releaseOutputRecorder(m_Recorder);
        m_Recorder = nullptr;
    }
    for (AudioSource* s : std::vector<AudioSource*>(m_Sources))
        s->ReleaseEngineResources();
    CleanupAllCustomFilters();
    GetScriptSampleBuffers().Release();
    for (AudioMixer* m : m_Mixers)
        m->Shutdown();
    AudioSampleProviderChannel::ReleaseAllChannelDSPs();
    for (audio::ChannelGroup** g : {&m_FXIgnoreVolume, &m_NoFXIgnoreVolume, &m_FXUseVolume, &m_NoFXUseVolume})
    {
        if (*g != nullptr)
            (*g)->release();
        *g = nullptr;
    }
    if (m_MasterDSP != nullptr)
    {
        m_MasterDSP->release();
        m_MasterDSP = nullptr;
    }
    m_Master = nullptr;
    for (AudioClip* c : GetLiveAudioClips())
        c->UnloadSound();
    delete m_SoundManager;
    m_SoundManager = nullptr;
    m_System->close();
}

void AudioManager::ResetAudioSystem()
{
    if (m_System == nullptr)
        return;
    ShutdownAudioSystem();
    StartAudioSystem(audio::kOutputAutoDetect);
    for (AudioClip* c : GetLiveAudioClips())
        c->ReloadSound();
    for (AudioSource* s : std::vector<AudioSource*>(m_Sources))
        s->AwakeAfterLoad(0);
    m_ConfigurationChanged = true;
    CheckConfigurationChanged();
}

audio::Result AudioManager::SystemCallback(audio::System* system, audio::SystemCallbackType type, void*, void* data2)
{
    if (type == 7)
        return data2 != nullptr ? audio::kErrInvalidParam : audio::kOK;
    if (type != audio::kSystemCallbackDeviceListChanged)
        return audio::kOK;
    void* user = nullptr;
    system->getUserData(&user);
    AudioManager* manager = static_cast<AudioManager*>(user);
    if (manager == nullptr)
        return audio::kOK;
    int drivers = 0;
    if (system->getNumDrivers(&drivers) != audio::kOK || drivers < 1)
        return audio::kOK;
    if (manager->SetOutputDriverByGUID(&manager->m_CurrentDriverGUID))
    {
        manager->m_ConfigurationChanged = true;
        manager->m_DeviceChanged = true;
    }
    else
    {
        WarningString("Default audio device was changed, but the audio system failed to initialize it. Attempting to reset "
                      "sound system.");
        manager->m_ResetRequested = true;
    }
    return audio::kOK;
}

bool AudioManager::SetOutputDriverByGUID(const audio::Guid* guid)
{
    if (m_System == nullptr)
        return false;
    if (IsZeroGuid(guid))
    {
        m_CurrentDriverGUID = audio::Guid();
        return m_System->setDriver(0) == audio::kOK;
    }
    int count = 0, current = 0;
    if (m_System->getNumDrivers(&count) != audio::kOK || m_System->getDriver(&current) != audio::kOK)
        return false;
    char name[64];
    audio::Guid g;
    if (m_System->getDriverInfo(current, name, sizeof(name), &g) == audio::kOK && SameGuid(g, *guid))
        return true;
    for (int i = 0; i < count; ++i)
    {
        if (m_System->getDriverInfo(i, name, sizeof(name), &g) != audio::kOK || !SameGuid(g, *guid))
            continue;
        audio::Result r = m_System->setDriver(i);
        if (r == audio::kOK)
        {
            m_ConfigurationChanged = true;
            m_DeviceChanged = true;
            m_CurrentDriverGUID = *guid;
            return true;
        }
        if (r == audio::kErrOutputInit)
        {
            m_System->setDriver(current);
            return false;
        }
    }
    return false;
}

void AudioManager::SetRequestedDriverGUID(const audio::Guid* guid)
{
    m_RequestedDriverGUID = guid != nullptr ? *guid : audio::Guid();
}

void AudioManager::CheckConfigurationChanged()
{
    if (!m_ConfigurationChanged)
        return;
    bool deviceChanged = m_DeviceChanged;
    m_ConfigurationChanged = false;
    m_DeviceChanged = false;
    int depth = m_ConfigurationRecursionDepth++;
    if (depth <= 1)
    {
        if (g_ScriptHooks.onAudioConfigurationChanged != nullptr)
            g_ScriptHooks.onAudioConfigurationChanged(deviceChanged);
    }
    else
    {
        ErrorString("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have "
                    "been aborted after two recursions. Use the deviceWasChanged argument to only call "
                    "AudioSettings.SetConfiguration in response to device changes.");
    }
    --m_ConfigurationRecursionDepth;
}

void AudioManager::ProcessScheduledSources()
{
    if (m_Scheduled.empty())
        return;
    uint64_t now = GetDSPClock();
    double rate = GetOutputSampleRate();
    std::vector<Scheduled> scheduled;
    scheduled.swap(m_Scheduled);
    for (const Scheduled& s : scheduled)
    {
        SoundChannelInstance* channel = s.source->GetMainChannel();
        if (channel == nullptr)
            continue;
        if (s.time > 0.0)
            channel->SetScheduledStart(static_cast<uint64_t>(std::min(s.time * rate, 1.8e19)) + m_PausedDSPClock);
        else if (s.time < 0.0)
            channel->SetScheduledStart(static_cast<uint64_t>(std::min(-s.time * rate, 1.8e19)) + now);
        if (std::find(m_Sources.begin(), m_Sources.end(), s.source) == m_Sources.end())
            m_Sources.push_back(s.source);
        s.source->UpdatePauseState();
    }
}

void AudioManager::AddMixer(AudioMixer* mixer)
{
    if (mixer != nullptr && std::find(m_Mixers.begin(), m_Mixers.end(), mixer) == m_Mixers.end())
        m_Mixers.push_back(mixer);
}

void AudioManager::RemoveMixer(AudioMixer* mixer)
{
    m_Mixers.erase(std::remove(m_Mixers.begin(), m_Mixers.end(), mixer), m_Mixers.end());
}

void AudioManager::RerouteMixerTargets(AudioMixer* mixer)
{
    for (AudioSource* s : std::vector<AudioSource*>(m_Sources))
    {
        AudioMixerGroup* group = s->m_OutputAudioMixerGroup;
        if (mixer == nullptr || (group != nullptr && group->m_AudioMixer == mixer))
            s->SetupGroups();
    }
    for (AudioMixer* m : m_Mixers)
        if (m != mixer && (mixer == nullptr || (m->m_OutputGroup != nullptr && m->m_OutputGroup->m_AudioMixer == mixer)))
            m->RouteOutput();
}

void AudioManager::Update()
{
    if (m_System == nullptr)
        return;
    for (AudioMixer* m : m_Mixers)
        m->Update(m->m_UpdateMode == AudioMixer::kUpdateUnscaledTime ? GetAudioUnscaledFrameDelta() : GetAudioFrameDelta());
    ProcessScheduledSources();
    for (AudioListener* l : std::vector<AudioListener*>(m_Listeners))
        l->Update();
    for (AudioSource* s : std::vector<AudioSource*>(m_Sources))
        s->Update();
    int rate = 0;
    m_System->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    g_HostState.sampleRate = static_cast<uint32_t>(rate);
    g_HostState.flags = (g_HostState.flags & ~3u) | 1u | (m_PlayerPause ? 2u : 0u);
    AudioCheck(m_System->update(), "m_FMODSystem->update()");
    if (m_ResetRequested)
    {
        m_ResetRequested = false;
        ResetAudioSystem();
    }
    CheckConfigurationChanged();
    if (g_ScriptHooks.onAudioManagerUpdate != nullptr)
        g_ScriptHooks.onAudioManagerUpdate();
}

void AudioManager::FixedUpdate()
{
    for (AudioListener* l : std::vector<AudioListener*>(m_Listeners))
        l->FixedUpdate();
    for (AudioSource* s : std::vector<AudioSource*>(m_Sources))
        s->FixedUpdate();
}

void AudioManager::SetListenerPause(bool pause)
{
    if (m_ListenerPause == pause)
        return;
    m_ListenerPause = pause;
    ApplyPauseState();
}

void AudioManager::SetPlayerPause(bool pause)
{
    if (m_PlayerPause == pause)
        return;
    m_PlayerPause = pause;
    if (!pause && m_EmulatedOutput)
    {
        ResetAudioSystem();
        m_EmulatedOutput = false;
    }
    ApplyPauseState();
}

void AudioManager::ApplyPauseState()
{
    if (m_System == nullptr)
        return;
    uint64_t now = GetDSPClock();
    if ((m_ListenerPause || m_PlayerPause) && m_PauseStartDSPClock == 0)
        m_PauseStartDSPClock = now;
    else if (!m_ListenerPause && !m_PlayerPause && m_PauseStartDSPClock != 0)
    {
        m_PausedDSPClock += now - m_PauseStartDSPClock;
        m_PauseStartDSPClock = 0;
    }
    for (AudioSource* s : std::vector<AudioSource*>(m_Sources))
        s->UpdatePauseState();
}

void AudioManager::SetMasterVolume(float volume)
{
    if (m_System == nullptr)
        return;
    m_FXUseVolume->setVolume(volume);
    m_NoFXUseVolume->setVolume(volume);
    m_ActiveVolume = volume;
}

void AudioManager::SetListenerAttributes(const audio::Vector& position, const audio::Vector& velocity,
                                         const audio::Vector& forward, const audio::Vector& up)
{
    if (m_System == nullptr)
        return;
    AudioCheck(m_System->set3DListenerAttributes(0, &position, &velocity, &forward, &up),
               "m_FMODSystem->set3DListenerAttributes");
}

uint64_t AudioManager::GetDSPClock() const
{
    if (m_System == nullptr)
        return 0;
    unsigned int hi = 0, lo = 0;
    m_System->getDSPClock(&hi, &lo);
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

int AudioManager::GetOutputSampleRate() const
{
    if (m_System == nullptr)
        return 0;
    int rate = 0;
    m_System->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rate;
}

int AudioManager::GetDSPBufferSize() const
{
    if (m_System == nullptr)
        return 0;
    unsigned int length = 0;
    int count = 0;
    if (!AudioCheck(m_System->getDSPBufferSize(&length, &count), "m_FMODSystem->getDSPBufferSize"))
        return 0;
    return static_cast<int>(length);
}

int AudioManager::GetNumOutputDrivers() const
{
    if (m_System == nullptr)
        return 0;
    int count = 0;
    if (!AudioCheck(m_System->getNumDrivers(&count), "m_FMODSystem->getNumDrivers"))
        return 0;
    return count;
}

void AudioManager::AddSource(AudioSource* source)
{
    if (std::find(m_Sources.begin(), m_Sources.end(), source) == m_Sources.end())
        m_Sources.push_back(source);
}

void AudioManager::RemoveSource(AudioSource* source)
{
    m_Sources.erase(std::remove(m_Sources.begin(), m_Sources.end(), source), m_Sources.end());
    m_Scheduled.erase(std::remove_if(m_Scheduled.begin(), m_Scheduled.end(),
                                     [source](const Scheduled& s) { return s.source == source; }),
                      m_Scheduled.end());
}

void AudioManager::AddScheduledSource(AudioSource* source, double time)
{
    m_Sources.erase(std::remove(m_Sources.begin(), m_Sources.end(), source), m_Sources.end());
    for (Scheduled& s : m_Scheduled)
        if (s.source == source)
        {
            s.time = time;
            return;
        }
    m_Scheduled.push_back({source, time});
}

void AudioManager::AddListener(AudioListener* listener)
{
    if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
        m_Listeners.push_back(listener);
}

void AudioManager::RemoveListener(AudioListener* listener)
{
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
}

int AudioManager::GetVelocityUpdateMode(const GameObject* gameObject) const
{
    // Without a 3D physics module no object has a rigid body: velocities come from frame movement.
    if (gameObject == nullptr || GetIPhysics() == nullptr)
        return 2;
    for (const Transform* t = gameObject->QueryComponent<Transform>(); t != nullptr; t = t->GetParent())
    {
        const GameObject* go = t->GetGameObject();
        if (go != nullptr && go->QueryComponentByType(&NativeType::Rigidbody) != nullptr)
            return 1;
    }
    return 2;
}
