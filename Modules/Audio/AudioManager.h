#pragma once
// The project's audio settings and the owner of the audio engine: starts and stops it (with the
// output, rate and speaker fall-backs), builds the fixed group tree every sound plays into, keeps the
// live sources and listeners, and runs the per-frame audio update. Everything here runs on the main
// thread; the master unit's read is the only code that runs on the mixer thread.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/CoreString.h"
#include "platform/audio/AudioEngine.h"

class AudioSource;
class AudioListener;
class SoundManager;

// One per process; written on the main thread except the tick, which the master unit advances on the
// mixer thread. Effect units read it.
struct AudioHostState
{
    uint64_t dspTick = 0;
    uint32_t flags = 0; // bit 0: the first update ran; bit 1: the player is paused
    uint32_t sampleRate = 0;
    uint32_t dspBufferLength = 0;
};
AudioHostState& GetAudioHostState();

// Seconds the pump output has been due since it started.
struct AudioPumpClockState
{
    double last = 0.0;
    double elapsed = 0.0;
};

class AudioManager : public GlobalGameManager
{
    DECLARE_NATIVE_CLASS(AudioManager, GlobalGameManager, AudioManager)
public:
    static constexpr int kTransferVersion = 2;

    explicit AudioManager(MemLabelId label);
    ~AudioManager() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Engine life (output type 0 is the automatic output).
    bool StartAudioSystem(int outputType = audio::kOutputAutoDetect);
    void ShutdownAudioSystem();
    void ResetAudioSystem();
    bool SetOutputDriverByGUID(const audio::Guid* guid);
    void SetRequestedDriverGUID(const audio::Guid* guid);

    // Frame work.
    void Update();
    void FixedUpdate();

    // Pauses.
    void SetListenerPause(bool pause);
    void SetPlayerPause(bool pause);
    bool GetListenerPause() const { return m_ListenerPause; }
    bool GetPlayerPause() const { return m_PlayerPause; }
    uint64_t GetAccumulatedPauseTicks() const { return m_PausedDSPClock; }

    void SetMasterVolume(float volume);
    float GetActiveVolume() const { return m_ActiveVolume; }
    void SetListenerAttributes(const audio::Vector& position, const audio::Vector& velocity, const audio::Vector& forward,
                               const audio::Vector& up);

    // Engine queries; 0 without a system.
    uint64_t GetDSPClock() const;
    int GetOutputSampleRate() const;
    int GetDSPBufferSize() const;
    int GetNumOutputDrivers() const;
    bool IsAudioDisabled() const { return m_DisableAudio; }

    // Lists.
    void AddSource(AudioSource* source);
    void RemoveSource(AudioSource* source);
    void AddScheduledSource(AudioSource* source, double time);
    // Mixers advance with the frame update (before the sources) and route into the group tree.
    void AddMixer(class AudioMixer* mixer);
    void RemoveMixer(class AudioMixer* mixer);
    // Sources playing into the mixer (all sources for null) re-apply their routing; mixers playing
    // into it re-route their output.
    void RerouteMixerTargets(class AudioMixer* mixer);
    void AddListener(AudioListener* listener);
    void RemoveListener(AudioListener* listener);
    AudioListener* GetFirstListener() const { return m_Listeners.empty() ? nullptr : m_Listeners.front(); }
    const std::vector<AudioSource*>& GetSources() const { return m_Sources; }

    // 1 (velocities from the fixed step) when the game object or an ancestor has a rigid body, else 2.
    int GetVelocityUpdateMode(const class GameObject* gameObject) const;

    audio::System* GetFMODSystem() const { return m_System; }
    audio::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_Master; }
    audio::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_FXIgnoreVolume; }
    audio::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_FXUseVolume; }
    audio::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_NoFXIgnoreVolume; }
    audio::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_NoFXUseVolume; }
    audio::DSP* GetMasterDSP() const { return m_MasterDSP; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }

    // The configuration-change notification (end of every update and reset).
    void CheckConfigurationChanged();
    void RequestReset() { m_ResetRequested = true; }
    bool IsEmulatedOutput() const { return m_EmulatedOutput; }
    const core::string& GetLastErrorString() const { return m_LastErrorString; }
    int GetLastError() const { return m_LastError; }

    // The engine's system notification (delivered inside the system update).
    static audio::Result SystemCallback(audio::System* system, audio::SystemCallbackType type, void* data1, void* data2);

    // Serialized settings.
    float m_Volume = 1.0f;
    float m_RolloffScale = 1.0f;
    float m_DopplerFactor = 1.0f;
    int32_t m_DefaultSpeakerMode = audio::kSpeakerModeStereo;
    int32_t m_SampleRate = 0;
    int32_t m_DSPBufferSize = 0;
    int32_t m_VirtualVoiceCount = 512;
    int32_t m_RealVoiceCount = 32;
    core::string m_SpatializerPlugin;
    core::string m_AmbisonicDecoderPlugin;
    bool m_DisableAudio = false;
    bool m_VirtualizeEffects = true;
    int32_t m_RequestedDSPBufferSize = 0;

private:
    bool InitOutputDevice(bool useDeviceRate, int outputType);
    bool SetupFailed(audio::Result result, const char* message);
    void ApplyPauseState();
    void ProcessScheduledSources();

    audio::System* m_System = nullptr;
    audio::ChannelGroup* m_Master = nullptr;
    audio::ChannelGroup* m_FXIgnoreVolume = nullptr;
    audio::ChannelGroup* m_FXUseVolume = nullptr;
    audio::ChannelGroup* m_NoFXIgnoreVolume = nullptr;
    audio::ChannelGroup* m_NoFXUseVolume = nullptr;
    audio::DSP* m_MasterDSP = nullptr;
    SoundManager* m_SoundManager = nullptr;

    // The settings the engine runs with.
    int32_t m_ActiveSpeakerMode = 0;
    int32_t m_ActiveSampleRate = 0;
    int32_t m_ActiveDSPBufferSize = 0;
    int32_t m_ActiveVirtualVoices = 0;
    int32_t m_ActiveRealVoices = 0;
    int32_t m_ActiveRequestedDSPBufferSize = 0;
    int32_t m_EngineDefaultDSPBufferSize = -1;
    float m_ActiveVolume = 1.0f;

    bool m_ListenerPause = false;
    bool m_PlayerPause = false;
    uint64_t m_PauseStartDSPClock = 0;
    uint64_t m_PausedDSPClock = 0;
    bool m_EmulatedOutput = false;
    bool m_ConfigurationChanged = false;
    bool m_DeviceChanged = false;
    bool m_ResetRequested = false;
    int32_t m_ConfigurationRecursionDepth = 0;
    core::string m_LastErrorString;
    int m_LastError = 0;

    std::vector<AudioSource*> m_Sources;
    std::vector<AudioListener*> m_Listeners;
    std::vector<class AudioMixer*> m_Mixers;
    struct Scheduled
    {
        AudioSource* source;
        double time;
    };
    std::vector<Scheduled> m_Scheduled;

    audio::Guid m_CurrentDriverGUID;
    audio::Guid m_RequestedDriverGUID;
    void* m_Recorder = nullptr;
    AudioPumpClockState m_PumpClock;
};

// The manager of slot 3, or null (also when audio is disabled callers take the neutral path).
AudioManager* GetAudioManagerPtr();
// The engine system of the running manager, or null.
audio::System* GetAudioSystem();

// Logs "Error executing <what> (<text>)" for a failed engine call outside the set-up steps; answers
// whether the call succeeded.
bool AudioCheck(audio::Result result, const char* what);

// The frame's time step the sources and listeners measure velocities over (set by the module's
// update from the time manager), and the unscaled step (negative: the same as the step) that
// mixers updating on unscaled time advance by.
float GetAudioFrameDelta();
float GetAudioUnscaledFrameDelta();
void SetAudioFrameDelta(float seconds, float unscaledSeconds = -1.0f);

// Script notification hooks (installed by the script side; null: skipped).
struct AudioScriptHooks
{
    void (*onAudioConfigurationChanged)(bool deviceWasChanged) = nullptr;
    void (*onAudioManagerUpdate)() = nullptr;
    void (*onAudioSourcePlay)(AudioSource* source) = nullptr;
};
AudioScriptHooks& GetAudioScriptHooks();

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kTransferVersion);
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Transfer(m_AmbisonicDecoderPlugin, "m_AmbisonicDecoderPlugin");
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects");
    transfer.Align();
    transfer.Transfer(m_RequestedDSPBufferSize, "m_RequestedDSPBufferSize");
    // Older data knew one buffer size: the one asked for.
    if (transfer.IsReading() && transfer.IsVersionAtMost(1))
        m_RequestedDSPBufferSize = m_DSPBufferSize;
}
