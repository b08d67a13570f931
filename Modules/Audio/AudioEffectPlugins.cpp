#include "Modules/Audio/AudioEffectPlugins.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"

namespace
{
// The engine unit's user data: the state the plug-in sees, then what only the adapter uses.
struct AdapterState
{
    AudioEffectState state;
    AudioEffectDescriptionRef description;
    audio::DSP* dsp = nullptr;
    bool ownsSpatialData = false;
};

std::vector<AudioEffectDescriptionHolder> g_Descriptions;
core::string g_ConfirmedSpatializer;
core::string g_ConfirmedAmbisonicDecoder;

void CopyName(char* to, size_t size, const char* from)
{
    size_t n = 0;
    while (n + 1 < size && from[n] != '\0')
    {
        to[n] = from[n];
        ++n;
    }
    std::memset(to + n, 0, size - n);
}

void Identity(float* m)
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

SpatializerData* NewSpatializerData()
{
    auto* data = new SpatializerData();
    std::memset(data, 0, sizeof(SpatializerData));
    Identity(data->listenerMatrix);
    Identity(data->sourceMatrix);
    return data;
}

AdapterState* StateOf(audio::DSP* dsp, audio::Result* result)
{
    void* user = nullptr;
    *result = dsp->getUserData(&user);
    if (*result != audio::kOK)
        return nullptr;
    if (user == nullptr)
        *result = audio::kErrDSPMissing;
    return static_cast<AdapterState*>(user);
}

void Refresh(AudioEffectState& state)
{
    const AudioHostState& host = GetAudioHostState();
    state.flags = (state.flags & ~3u) | (host.flags & 3u);
    state.currentDSPTick = host.dspTick;
    state.sampleRate = host.sampleRate;
    state.dspBufferLength = host.dspBufferLength;
}

audio::Result PluginResult(int result)
{
    return result == 0 ? audio::kOK : audio::kErrPlugin;
}

audio::Result AdapterCreate(audio::DSP* dsp)
{
    audio::Result result;
    AdapterState* s = StateOf(dsp, &result);
    if (s == nullptr)
        return result;
    s->dsp = dsp;
    Refresh(s->state);
    if ((s->description->definition.flags & kAudioEffectSpatializer) != 0 && s->state.spatializerData == nullptr)
    {
        s->state.spatializerData = NewSpatializerData();
        s->ownsSpatialData = true;
    }
    const AudioEffectDefinition& d = s->description->definition;
    return d.create != nullptr ? PluginResult(d.create(&s->state)) : audio::kOK;
}

audio::Result AdapterRelease(audio::DSP* dsp)
{
    audio::Result result;
    AdapterState* s = StateOf(dsp, &result);
    if (s == nullptr)
        return result;
    dsp->setUserData(nullptr);
    const AudioEffectDefinition& d = s->description->definition;
    int pluginResult = d.release != nullptr ? d.release(&s->state) : 0;
    if (s->ownsSpatialData)
        delete s->state.spatializerData;
    delete s;
    return PluginResult(pluginResult);
}

audio::Result AdapterReset(audio::DSP* dsp)
{
    audio::Result result;
    AdapterState* s = StateOf(dsp, &result);
    if (s == nullptr)
        return result;
    const AudioEffectDefinition& d = s->description->definition;
    return d.reset != nullptr ? PluginResult(d.reset(&s->state)) : audio::kOK;
}

audio::Result AdapterSetPosition(audio::DSP* dsp, unsigned int position)
{
    audio::Result result;
    AdapterState* s = StateOf(dsp, &result);
    if (s == nullptr)
        return result;
    const AudioEffectDefinition& d = s->description->definition;
    return d.setPosition != nullptr ? PluginResult(d.setPosition(&s->state, position)) : audio::kOK;
}

audio::Result AdapterSetParameter(audio::DSP* dsp, int index, float value)
{
    audio::Result result;
    AdapterState* s = StateOf(dsp, &result);
    if (s == nullptr)
        return result;
    const AudioEffectDefinition& d = s->description->definition;
    return d.setFloatParameter != nullptr ? PluginResult(d.setFloatParameter(&s->state, index, value)) : audio::kOK;
}

audio::Result AdapterGetParameter(audio::DSP* dsp, int index, float* value, char* valueText)
{
    audio::Result result;
    AdapterState* s = StateOf(dsp, &result);
    if (s == nullptr)
        return result;
    const AudioEffectDefinition& d = s->description->definition;
    return d.getFloatParameter != nullptr ? PluginResult(d.getFloatParameter(&s->state, index, value, valueText)) : audio::kOK;
}

audio::Result AdapterRead(audio::DSP* dsp, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    audio::Result result;
    AdapterState* s = StateOf(dsp, &result);
    if (s == nullptr)
        return result;
    Refresh(s->state);
    const AudioEffectDefinition& d = s->description->definition;
    const bool sideChain = s->state.sideChainBuffer != nullptr && (s->state.flags & 8u) != 0;
    const size_t sideChainFloats = size_t(length) * static_cast<size_t>(std::max(inChannels, 0));
    // Blocks were skipped (the unit was bypassed): what the buffer holds is stale.
    const bool skipped = length < s->state.currentDSPTick - s->state.previousDSPTick;
    if (sideChain && skipped)
        std::fill(s->state.sideChainBuffer, s->state.sideChainBuffer + sideChainFloats, 0.0f);
    int pluginResult = d.process != nullptr ? d.process(&s->state, in, out, length, inChannels, outChannels) : 0;
    if (sideChain && !skipped)
        std::fill(s->state.sideChainBuffer, s->state.sideChainBuffer + sideChainFloats, 0.0f);
    s->state.previousDSPTick = s->state.currentDSPTick;
    return PluginResult(pluginResult);
}

std::mutex& RegistryMutex()
{
    static std::mutex s_Mutex;
    return s_Mutex;
}

std::vector<AudioPluginDefinitionsCallback>& Registry()
{
    static std::vector<AudioPluginDefinitionsCallback> s_Libraries;
    return s_Libraries;
}

const AudioEffectDescriptionHolder* FindByName(uint64_t mask, const core::string& name)
{
    if (name.empty())
        return nullptr;
    for (const AudioEffectDescriptionHolder& h : GetEffectDescriptions())
        if ((h.description->definition.flags & mask) != 0 && name == h.description->definition.name)
            return &h;
    return nullptr;
}

core::string PluginName(const core::string& setting, core::string& confirmed, uint64_t mask)
{
    if (!setting.empty() && !confirmed.empty() && setting == confirmed)
        return setting;
    const AudioEffectDescriptionHolder* h = FindByName(mask, setting);
    if (h == nullptr)
        return core::string();
    confirmed = setting;
    return core::string(h->description->definition.name);
}

const core::string& SettingOf(bool spatializer)
{
    static const core::string s_Empty;
    AudioManager* m = GetAudioManagerPtr();
    if (m == nullptr)
        return s_Empty;
    return spatializer ? m->m_SpatializerPlugin : m->m_AmbisonicDecoderPlugin;
}
} // namespace

AudioEffectDescriptionHolder MakeInternalEffectDescription(const char* name, AudioEffectProcessCallback process)
{
    AudioEffectDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.paramStructSize = sizeof(AudioEffectParameterDefinition);
    definition.apiVersion = kAudioEffectHostAPIVersion;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.process = process;
    AudioEffectDescriptionHolder holder;
    holder.description = BuildEffectDescription(definition);
    return holder;
}

AudioEffectDescriptionRef BuildEffectDescription(const AudioEffectDefinition& definition)
{
    auto d = std::make_shared<AudioEffectDescription>();
    d->definition = definition;
    CopyName(d->engine.name, sizeof(d->engine.name), definition.name);
    CopyName(d->definition.name, sizeof(d->definition.name), definition.name);
    const uint32_t count = definition.parameters != nullptr ? definition.numParameters : 0;
    d->engineParameters.resize(count);
    d->parameters.resize(count);
    d->descriptionTexts.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const AudioEffectParameterDefinition& p = definition.parameters[i];
        d->parameters[i] = p;
        audio::DSPParameterDesc& e = d->engineParameters[i];
        e.defaultValue = p.defaultValue;
        e.min = p.min;
        e.max = p.max;
        CopyName(e.name, sizeof(e.name), p.name);
        CopyName(e.label, sizeof(e.label), p.unit);
        d->descriptionTexts[i] = p.description != nullptr ? p.description : "";
        e.description = d->descriptionTexts[i].c_str();
    }
    d->definition.numParameters = count;
    d->definition.parameters = d->parameters.empty() ? nullptr : d->parameters.data();
    d->engine.numParameters = static_cast<int>(count);
    d->engine.paramDesc = d->engineParameters.empty() ? nullptr : d->engineParameters.data();
    d->engine.create = &AdapterCreate;
    d->engine.release = &AdapterRelease;
    d->engine.reset = &AdapterReset;
    d->engine.read = &AdapterRead;
    d->engine.setPosition = &AdapterSetPosition;
    d->engine.setParameter = &AdapterSetParameter;
    d->engine.getParameter = &AdapterGetParameter;
    return d;
}

std::vector<AudioEffectDescriptionHolder>& GetEffectDescriptions()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
    {
        static std::vector<AudioEffectDescriptionHolder> s_None;
        s_None.clear();
        return s_None;
    }
    if (g_Descriptions.capacity() == 0)
        g_Descriptions.reserve(1024);
    for (AudioEffectDescriptionHolder& h : g_Descriptions)
        h.seen = h.builtinType != audio::kDSPTypeUnknown;
    const int libraries = GetAudioPluginLibraryCount();
    for (int library = 0; library < libraries; ++library)
    {
        AudioEffectDefinition** definitions = nullptr;
        const int count = GetAudioPluginDefinitions(library, &definitions);
        for (int i = 0; i < count && definitions != nullptr; ++i)
        {
            if (definitions[i] == nullptr)
                continue;
            char name[32];
            CopyName(name, sizeof(name), definitions[i]->name);
            auto found = std::find_if(g_Descriptions.begin(), g_Descriptions.end(), [&](const AudioEffectDescriptionHolder& h) {
                return std::strcmp(h.description->engine.name, name) == 0;
            });
            if (found != g_Descriptions.end())
                found->seen = true;
            else
            {
                AudioEffectDescriptionHolder holder;
                holder.description = BuildEffectDescription(*definitions[i]);
                holder.seen = true;
                g_Descriptions.push_back(std::move(holder));
            }
        }
    }
    for (size_t i = 0; i < g_Descriptions.size();)
    {
        if (g_Descriptions[i].seen)
        {
            ++i;
            continue;
        }
        g_Descriptions[i] = std::move(g_Descriptions.back());
        g_Descriptions.pop_back();
    }
    return g_Descriptions;
}

void ClearEffectDescriptions()
{
    g_Descriptions.clear();
    g_ConfirmedSpatializer.clear();
    g_ConfirmedAmbisonicDecoder.clear();
}

void GetEffectDescriptionsWithFlags(std::vector<AudioEffectDescriptionHolder>& out, uint64_t mask)
{
    for (const AudioEffectDescriptionHolder& h : GetEffectDescriptions())
        if ((h.description->definition.flags & mask) != 0)
            out.push_back(h);
}

audio::DSP* CreateEffectDSP(const AudioEffectDescriptionHolder& holder, audio::System* system, void* effectData,
                            float* sideChainBuffer, void* ambisonicData, SpatializerData** spatialData)
{
    if (system == nullptr || !holder.description)
        return nullptr;
    audio::DSP* dsp = nullptr;
    if (holder.builtinType != audio::kDSPTypeUnknown)
        return system->createDSPByType(holder.builtinType, &dsp) == audio::kOK ? dsp : nullptr;
    auto* s = new AdapterState();
    std::memset(&s->state, 0, sizeof(s->state));
    s->state.structSize = sizeof(AudioEffectState);
    s->state.effectData = effectData;
    s->state.sideChainBuffer = sideChainBuffer;
    s->state.ambisonicData = ambisonicData;
    s->state.hostState = &GetAudioHostState();
    s->state.hostAPIVersion = kAudioEffectHostAPIVersion;
    if ((holder.description->definition.flags & kAudioEffectSideChainTarget) != 0)
        s->state.flags |= 8u;
    s->description = holder.description;
    // The state is the new unit's user data before the engine runs the create callback.
    audio::DSPDescription engine = holder.description->engine;
    engine.userData = s;
    if (system->createDSP(&engine, &dsp) != audio::kOK || dsp == nullptr)
    {
        // A refused creation never reaches the release callback: nothing of it may stay behind.
        if (s->ownsSpatialData)
            delete s->state.spatializerData;
        delete s;
        return nullptr;
    }
    if (s->state.spatializerData == nullptr &&
        (holder.description->definition.flags & kAudioEffectNeedsSpatializerData) != 0)
        s->state.spatializerData = &GetManagerSpatializerData();
    if (spatialData != nullptr)
        *spatialData = s->state.spatializerData;
    return dsp;
}

const AudioEffectDescriptionHolder* GetSpatializerDescription(uint64_t mask)
{
    return FindByName(mask, SettingOf(true));
}

const AudioEffectDescriptionHolder* GetAmbisonicDecoderDescription(uint64_t mask)
{
    return FindByName(mask, SettingOf(false));
}

core::string GetSpatializerPluginName()
{
    return PluginName(SettingOf(true), g_ConfirmedSpatializer, kAudioEffectSpatializer);
}

core::string GetAmbisonicDecoderPluginName()
{
    return PluginName(SettingOf(false), g_ConfirmedAmbisonicDecoder, kAudioEffectAmbisonicDecoder);
}

SpatializerData& GetManagerSpatializerData()
{
    static SpatializerData* s_Data = NewSpatializerData();
    return *s_Data;
}

void RegisterAudioPluginLibrary(AudioPluginDefinitionsCallback callback)
{
    std::lock_guard<std::mutex> guard(RegistryMutex());
    if (callback != nullptr && std::find(Registry().begin(), Registry().end(), callback) == Registry().end())
        Registry().push_back(callback);
}

void UnregisterAudioPluginLibrary(AudioPluginDefinitionsCallback callback)
{
    std::lock_guard<std::mutex> guard(RegistryMutex());
    Registry().erase(std::remove(Registry().begin(), Registry().end(), callback), Registry().end());
}

int GetAudioPluginLibraryCount()
{
    std::lock_guard<std::mutex> guard(RegistryMutex());
    return static_cast<int>(Registry().size());
}

int GetAudioPluginDefinitions(int library, AudioEffectDefinition*** definitions)
{
    AudioPluginDefinitionsCallback callback = nullptr;
    {
        std::lock_guard<std::mutex> guard(RegistryMutex());
        if (library < 0 || library >= static_cast<int>(Registry().size()))
            return 0;
        callback = Registry()[static_cast<size_t>(library)];
    }
    return callback != nullptr ? std::max(callback(definitions), 0) : 0;
}
