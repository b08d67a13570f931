#pragma once
// Script filters: a script behaviour that defines "OnAudioFilterRead" gets an engine DSP unit whose
// read callback hands the samples to the script on the mixer thread. The unit sits in the filter
// chain of the source or listener on the same game object. The script sample buffers are the two
// reusable float arrays through which the mixer thread hands samples to scripts (filters and
// script-made clips), each behind its own lock.

#include <cstdint>
#include <mutex>

#include "Runtime/BaseClasses/ObjectServices.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "platform/audio/AudioEngine.h"

class MonoBehaviour;
class AudioSource;
class AudioListener;

class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(MonoBehaviour* behaviour);
    ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // Creates the unit (bypassed) when there is an engine and none exists yet.
    void Init();
    // Stops the source that plays through the unit, lets go of the unit (a read running on the
    // mixer thread is waited for) and releases it.
    void Cleanup();
    audio::DSP* GetOrCreateDSP();
    audio::DSP* GetDSP() const { return m_DSP; }
    MonoBehaviour* GetBehaviour() const { return m_Behaviour; }

    AudioSource* m_Source = nullptr;     // the source whose chain or generator holds the unit
    AudioListener* m_Listener = nullptr; // the listener whose chain holds the unit
    bool m_SavedBypassState = false;

    static audio::Result ReadCallback(audio::DSP* dsp, float* in, float* out, unsigned int length, int inChannels,
                                      int outChannels);
    static audio::Result ReleaseCallback(audio::DSP* dsp);

private:
    audio::DSP* m_DSP = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
};

// The filter of a behaviour, or null (the behaviour defines no "OnAudioFilterRead", is inactive, or
// there is no engine). get only: never creates one.
AudioCustomFilter* GetOrCreateCustomFilter(MonoBehaviour* behaviour);
AudioCustomFilter* GetExistingCustomFilter(MonoBehaviour* behaviour);

class ScriptSampleBuffers
{
public:
    ~ScriptSampleBuffers();
    // Sizes both arrays for the engine's current format (filter: DSP buffer length times the larger
    // of output and input channel counts; PCM: 4096 floats); each is made when first used. Takes the
    // filter lock, then the PCM lock.
    void Reallocate(audio::System* system);
    // The array with its visible length set to count (a larger array is made when count exceeds
    // the capacity). The caller holds the matching lock.
    Scripting::ArrayPtr GetPCMArray(uint32_t count);
    Scripting::ArrayPtr GetFilterArray(uint32_t count);
    void Release();

    std::mutex filterLock;
    std::mutex pcmLock;

private:
    Scripting::ArrayPtr Sized(ScriptingGCHandle& handle, uint32_t& capacity, uint32_t count);
    ScriptingGCHandle m_PCM;
    uint32_t m_PCMCapacity = 0;
    ScriptingGCHandle m_Filter;
    uint32_t m_FilterCapacity = 0;
};

// The buffers of the audio manager (sized at every engine start).
ScriptSampleBuffers& GetScriptSampleBuffers();
// Engine restarts: filters let go of their units, keeping their bypass, and get new ones after.
void CleanupAllCustomFilters();
void RecreateAllCustomFilters();
// Installs (or removes) the script-behaviour hooks that make, bypass and release filters.
void InstallAudioFilterHooks(bool install = true);
