#include "Modules/Audio/AudioCustomFilter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptModuleHooks.h"
#include "platform/managed/ManagedObject.h"
#include "platform/managed/TypeTraits.h"

namespace
{
// The unit's user data: the filter, cleared under the mutex when the filter lets go of the unit,
// so that a read waiting for the mutex finds no filter.
struct CustomFilterUserData
{
    AudioCustomFilter* filter = nullptr;
    std::mutex mutex;
};

std::vector<AudioCustomFilter*>& LiveFilters()
{
    static std::vector<AudioCustomFilter*> s_Filters;
    return s_Filters;
}

void* CreateFilterHook(MonoBehaviour* behaviour)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return nullptr;
    auto* filter = new AudioCustomFilter(behaviour);
    // Made for a behaviour that is already enabled: its enable, which clears the bypass, is past.
    if (filter->GetDSP() != nullptr && behaviour->IsAddedToManager())
        filter->GetDSP()->setBypass(false);
    return filter;
}

void SetFilterBypassHook(void* filter, bool bypass)
{
    if (audio::DSP* dsp = static_cast<AudioCustomFilter*>(filter)->GetDSP())
        dsp->setBypass(bypass);
}

void ReleaseFilterHook(void* filter)
{
    delete static_cast<AudioCustomFilter*>(filter);
}
} // namespace

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* behaviour) : m_Behaviour(behaviour)
{
    LiveFilters().push_back(this);
    Init();
}

AudioCustomFilter::~AudioCustomFilter()
{
    Cleanup();
    auto& live = LiveFilters();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void AudioCustomFilter::Init()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr || m_DSP != nullptr)
        return;
    audio::DSPDescription description;
    description.read = &AudioCustomFilter::ReadCallback;
    description.release = &AudioCustomFilter::ReleaseCallback;
    auto* userData = new CustomFilterUserData();
    userData->filter = this;
    description.userData = userData;
    if (!AudioCheck(manager->GetFMODSystem()->createDSP(&description, &m_DSP),
                    "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)"))
    {
        delete userData;
        m_DSP = nullptr;
        return;
    }
    // The behaviour clears the bypass when it is enabled.
    m_DSP->setBypass(true);
}

void AudioCustomFilter::Cleanup()
{
    if (m_DSP == nullptr)
        return;
    if (m_Source != nullptr)
    {
        AudioSource* source = m_Source;
        m_Source = nullptr;
        source->Stop(true);
    }
    m_Listener = nullptr;
    void* user = nullptr;
    if (m_DSP->getUserData(&user) == audio::kOK && user != nullptr)
    {
        auto* userData = static_cast<CustomFilterUserData*>(user);
        std::lock_guard<std::mutex> guard(userData->mutex);
        userData->filter = nullptr;
    }
    audio::DSP* dsp = m_DSP;
    m_DSP = nullptr;
    AudioCheck(dsp->release(), "m_DSP->release()");
}

audio::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

audio::Result AudioCustomFilter::ReadCallback(audio::DSP* dsp, float* in, float* out, unsigned int length, int inChannels,
                                              int outChannels)
{
    void* user = nullptr;
    audio::Result result = dsp->getUserData(&user);
    if (result != audio::kOK)
        return result;
    if (user == nullptr)
        return audio::kOK;
    auto* userData = static_cast<CustomFilterUserData*>(user);
    std::lock_guard<std::mutex> guard(userData->mutex);
    AudioCustomFilter* filter = userData->filter;
    if (filter == nullptr)
        return audio::kOK;
    MonoBehaviour* behaviour = filter->m_Behaviour;
    if (behaviour == nullptr || !behaviour->GetEnabled())
        return audio::kOK;
    Scripting::ObjectPtr instance = behaviour->GetInstance();
    Scripting::MethodPtr method = behaviour->GetMethod(kSlotAudioFilterRead);
    if (instance == nullptr || method == nullptr)
        return audio::kOK;
    ScriptingThreadAttachScope attach;
    ScriptSampleBuffers& buffers = GetScriptSampleBuffers();
    std::lock_guard<std::mutex> filterGuard(buffers.filterLock);
    const uint32_t count = length * static_cast<uint32_t>(std::max(inChannels, 0));
    Scripting::ArrayPtr array = buffers.GetFilterArray(count);
    if (array == nullptr)
        return audio::kOK;
    float* samples = static_cast<float*>(ScriptingArrayElementPtr(array, 0, sizeof(float)));
    std::memcpy(samples, in, sizeof(float) * count);
    ScriptingInvocation invocation(instance, method);
    invocation.arguments.AddArray(array);
    invocation.arguments.AddInt(inChannels);
    invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
    Scripting::ObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    // Only as many channels as the output holds are copied back.
    if (exception == nullptr)
        std::memcpy(out, samples, sizeof(float) * length * static_cast<size_t>(std::max(std::min(inChannels, outChannels), 0)));
    return audio::kOK;
}

audio::Result AudioCustomFilter::ReleaseCallback(audio::DSP* dsp)
{
    // The engine never releases a unit while its read runs, so the user data can go now.
    void* user = nullptr;
    if (dsp->getUserData(&user) == audio::kOK && user != nullptr)
    {
        dsp->setUserData(nullptr);
        delete static_cast<CustomFilterUserData*>(user);
    }
    return audio::kOK;
}

AudioCustomFilter* GetOrCreateCustomFilter(MonoBehaviour* behaviour)
{
    auto* filter = static_cast<AudioCustomFilter*>(behaviour != nullptr ? behaviour->GetAudioFilterDSP() : nullptr);
    if (filter != nullptr)
        filter->GetOrCreateDSP();
    return filter;
}

AudioCustomFilter* GetExistingCustomFilter(MonoBehaviour* behaviour)
{
    return static_cast<AudioCustomFilter*>(behaviour != nullptr ? behaviour->GetExistingAudioFilterDSP() : nullptr);
}

// Engine restarts: every filter lets go of its unit (keeping its bypass) and makes a new one on
// next use.
void CleanupAllCustomFilters()
{
    for (AudioCustomFilter* f : std::vector<AudioCustomFilter*>(LiveFilters()))
    {
        if (audio::DSP* dsp = f->GetDSP())
            dsp->getBypass(&f->m_SavedBypassState);
        f->Cleanup();
    }
}

void RecreateAllCustomFilters()
{
    for (AudioCustomFilter* f : std::vector<AudioCustomFilter*>(LiveFilters()))
        if (audio::DSP* dsp = f->GetOrCreateDSP())
            dsp->setBypass(f->m_SavedBypassState);
}

// ---- script sample buffers ----

ScriptSampleBuffers::~ScriptSampleBuffers()
{
    Release();
}

void ScriptSampleBuffers::Release()
{
    std::lock_guard<std::mutex> filter(filterLock);
    std::lock_guard<std::mutex> pcm(pcmLock);
    ScriptingGCHandleRelease(m_PCM);
    ScriptingGCHandleRelease(m_Filter);
}

void ScriptSampleBuffers::Reallocate(audio::System* system)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (system == nullptr || manager == nullptr || manager->IsAudioDisabled())
        return;
    std::lock_guard<std::mutex> filter(filterLock);
    std::lock_guard<std::mutex> pcm(pcmLock);
    unsigned int bufferLength = 0;
    int bufferCount = 0;
    system->getDSPBufferSize(&bufferLength, &bufferCount);
    int outChannels = 0, maxInputChannels = 0;
    system->getSoftwareFormat(nullptr, nullptr, &outChannels, &maxInputChannels, nullptr, nullptr);
    ScriptingGCHandleRelease(m_PCM);
    ScriptingGCHandleRelease(m_Filter);
    // The arrays themselves are made on first use, by the thread that first needs them (attached to
    // the script runtime), at least this large.
    m_PCMCapacity = 4096;
    m_FilterCapacity = bufferLength * static_cast<uint32_t>(std::max(std::max(outChannels, maxInputChannels), 1));
}

Scripting::ArrayPtr ScriptSampleBuffers::Sized(ScriptingGCHandle& handle, uint32_t& capacity, uint32_t count)
{
    if (count > capacity || !handle.HasTarget())
    {
        ScriptingGCHandleRelease(handle);
        const uint32_t size = std::max(count, capacity);
        if (size > 0x7FFFFFFFu)
            return nullptr;
        Scripting::ArrayPtr array = Managed::ArrayOf<float>::New(static_cast<int32_t>(size));
        ScriptingGCHandleAcquireStrong(handle, array);
        capacity = size;
    }
    auto* array = static_cast<Scripting::ArrayPtr>(ScriptingGCHandleTarget(handle));
    if (array == nullptr)
        return nullptr;
    // The array is reused: only its visible length follows the request (length word at 24).
    uintptr_t length = count;
    std::memcpy(reinterpret_cast<uint8_t*>(array) + 24, &length, sizeof(length));
    return array;
}

Scripting::ArrayPtr ScriptSampleBuffers::GetPCMArray(uint32_t count)
{
    return Sized(m_PCM, m_PCMCapacity, count);
}

Scripting::ArrayPtr ScriptSampleBuffers::GetFilterArray(uint32_t count)
{
    return Sized(m_Filter, m_FilterCapacity, count);
}

ScriptSampleBuffers& GetScriptSampleBuffers()
{
    // Made by the manager's engine start on the main thread, before any callback can ask.
    // Never destroyed: its handles go with the engine's shutdown, before the script runtime ends.
    static ScriptSampleBuffers* s_Buffers = new ScriptSampleBuffers();
    return *s_Buffers;
}

void InstallAudioFilterHooks(bool install)
{
    ScriptModuleHooks hooks = GetScriptModuleHooks();
    hooks.createAudioFilterDSP = install ? &CreateFilterHook : nullptr;
    hooks.setAudioFilterBypass = install ? &SetFilterBypassHook : nullptr;
    hooks.releaseAudioFilterDSP = install ? &ReleaseFilterHook : nullptr;
    SetScriptModuleHooks(hooks);
}
