// vivov: own unit (its reading helpers are this file's own)
#include "Modules/Audio/AudioMixerRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr size_t kHeaderSize = 152;

// Bounds-checked reads over the block.
class BlockReader
{
public:
    BlockReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    template<class T>
    bool Read(size_t at, T& out) const
    {
        if (at > m_Size || m_Size - at < sizeof(T))
            return false;
        std::memcpy(&out, m_Data + at, sizeof(T));
        return true;
    }
    // The target of the offset pointer stored at `at`, with room for count elements of size; 0
    // offsets give `none` (valid only when count is 0).
    bool Target(size_t at, uint64_t count, size_t elementSize, size_t& target) const
    {
        int64_t offset = 0;
        if (!Read(at, offset))
            return false;
        if (offset == 0)
        {
            target = 0;
            return count == 0;
        }
        // Offsets come from the block: compare before adding, so a huge one cannot overflow.
        if (offset < -int64_t(at) || offset > int64_t(m_Size) - int64_t(at))
            return false;
        const int64_t where = int64_t(at) + offset;
        target = size_t(where);
        return count <= (m_Size - target) / std::max<size_t>(elementSize, 1);
    }
    bool String(size_t& at, std::string& out) const
    {
        const void* end = at < m_Size ? std::memchr(m_Data + at, 0, m_Size - at) : nullptr;
        if (end == nullptr)
            return false;
        const size_t length = size_t(static_cast<const uint8_t*>(end) - (m_Data + at));
        out.assign(reinterpret_cast<const char*>(m_Data + at), length);
        at += length + 1;
        return true;
    }
    const uint8_t* At(size_t at) const { return m_Data + at; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
};

bool Fail(std::string* error, const char* what)
{
    if (error != nullptr)
        *error = what;
    return false;
}

bool IndexOk(int32_t index, uint32_t count, bool noneAllowed)
{
    return (noneAllowed && index == -1) || (index >= 0 && uint32_t(index) < count);
}

void CheckEngine(audio::Result result, int line)
{
    if (result != audio::kOK)
        std::fprintf(stderr, "FMOD error in %s line %d: code=%s (%d)\n", "./Modules/Audio/Public/mixer/audiomixerruntime",
                     line, (audio::ErrorString)(result), int(result));
}

float Interpolate(int32_t type, float a, float b, float t)
{
    if (a == b)
        return b;
    switch (type)
    {
    case 0: return a + t * (b - a);
    case 1:
    {
        const float u = std::clamp(t, 0.0f, 1.0f);
        return a + (3.0f * u * u - 2.0f * u * u * u) * (b - a);
    }
    case 2: return a + t * t * (b - a);
    case 3: return a + std::sqrt(std::max(t, 0.0f)) * (b - a);
    case 4: return t > 1e-9f ? b : a;
    case 5: return t >= 1.0f ? b : a;
    default: return 0.0f;
    }
}

bool ShouldBypass(const MixerDescription& d, const MixerEffectRecord& e, float wet)
{
    const bool off = wet == 0.0f || d.groups[size_t(e.group)].bypassEffects != 0 || e.bypass != 0;
    return off && (e.type >= 0 || (e.type == -3 && wet == 0.0f));
}

void ApplyBypass(const MixerDescription& d, MixerInstance& m, size_t i)
{
    MixerEffectInstance& e = m.effects[i];
    if (e.unit == nullptr)
        return;
    const bool want = ShouldBypass(d, d.effects[i], e.wetLevel);
    bool now = false;
    CheckEngine(e.unit->getBypass(&now), 745);
    if (now != want)
        CheckEngine(e.unit->setBypass(want), 747);
}

bool AnyPlaying(audio::ChannelGroup* group, int depth)
{
    if (group == nullptr || depth > 64)
        return false;
    int channels = 0;
    group->getNumChannels(&channels);
    for (int i = 0; i < channels; ++i)
    {
        audio::Channel c;
        bool playing = false;
        if (group->getChannel(i, &c) == audio::kOK && c.isPlaying(&playing) == audio::kOK && playing)
            return true;
    }
    int groups = 0;
    group->getNumGroups(&groups);
    for (int i = 0; i < groups; ++i)
    {
        audio::ChannelGroup* child = nullptr;
        if (group->getGroup(i, &child) == audio::kOK && AnyPlaying(child, depth + 1))
            return true;
    }
    return false;
}

// Appends with 8-byte alignment; answers the position.
size_t Append(std::vector<uint8_t>& out, const void* data, size_t size)
{
    while (out.size() % 8 != 0)
        out.push_back(0);
    const size_t at = out.size();
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
    return at;
}

void PutOffset(std::vector<uint8_t>& out, size_t field, size_t target)
{
    const int64_t offset = int64_t(target) - int64_t(field);
    std::memcpy(out.data() + field, &offset, sizeof(offset));
}

template<class T>
void Put(std::vector<uint8_t>& out, size_t at, T value)
{
    std::memcpy(out.data() + at, &value, sizeof(T));
}
} // namespace

float InterpolateMixerValue(int32_t type, float a, float b, float t)
{
    return Interpolate(type, a, b, t);
}

float DecibelToGain(float decibels)
{
    // A damaged description may hold NaN: silent, like anything at or below -80 dB. Huge values
    // saturate to an infinite gain instead of overflowing the exponent.
    if (!(decibels > -80.0f))
        return 0.0f;
    const float x = std::clamp(decibels * 0.05f * 3.322996f, -127.0f, 128.0f);
    const float i = std::floor(x);
    const float f = x - i;
    return (0.31772992f * f * f + 0.6822701f * f + 1.0f) * std::ldexp(1.0f, int(i));
}

bool ReadMixerDescription(const uint8_t* data, size_t size, MixerDescription& out, std::string* error)
{
    out = MixerDescription();
    if (data == nullptr || size < kHeaderSize)
        return Fail(error, "the mixer description is shorter than its header");
    BlockReader r(data, size);
    uint32_t groupCount = 0, effectCount = 0, snapshotCount = 0, exposedCount = 0;
    r.Read(0, groupCount);
    r.Read(24, effectCount);
    r.Read(48, out.sideChainCount);
    r.Read(56, snapshotCount);
    r.Read(128, exposedCount);
    if (snapshotCount == 0)
        return Fail(error, "the mixer description has no snapshot");
    size_t groupsAt = 0, guidsAt = 0, effectsAt = 0, snapshotsAt = 0, namesAt = 0, pluginsAt = 0, exposedAt = 0;
    if (!r.Target(8, groupCount, sizeof(MixerGroupRecord), groupsAt) || !r.Target(16, groupCount, 16, guidsAt) ||
        !r.Target(32, effectCount, sizeof(MixerEffectRecord), effectsAt) ||
        !r.Target(64, snapshotCount, sizeof(MixerSnapshotRecord), snapshotsAt) ||
        !r.Target(144, exposedCount, sizeof(int32_t), exposedAt))
        return Fail(error, "a table of the mixer description lies outside it");
    // Names: one per group; plug-in names as many as the effects name.
    if (!r.Target(88, groupCount > 0 ? 1 : 0, 1, namesAt) || !r.Target(120, 0, 1, pluginsAt))
        return Fail(error, "the names of the mixer description lie outside it");
    out.groups.resize(groupCount);
    out.guids.resize(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        r.Read(groupsAt + g * sizeof(MixerGroupRecord), out.groups[g]);
        r.Read(guidsAt + g * 16, out.guids[g]);
        std::string name;
        if (!r.String(namesAt, name))
            return Fail(error, "a group name of the mixer description is not terminated");
        out.groupNames.push_back(name);
    }
    // Snapshots: snapshot 0 gives the value count every index is checked against.
    for (uint32_t s = 0; s < snapshotCount; ++s)
    {
        MixerSnapshotRecord rec;
        const size_t at = snapshotsAt + s * sizeof(MixerSnapshotRecord);
        r.Read(at, rec);
        if (s == 0)
            out.valueCount = rec.valueCount;
        if (rec.valueCount != out.valueCount)
            return Fail(error, "the snapshots of the mixer description differ in their value count");
        size_t valuesAt = 0, typesAt = 0, indicesAt = 0;
        if (!r.Target(at + 8, rec.valueCount, sizeof(float), valuesAt) ||
            !r.Target(at + 24, rec.overrideCount, sizeof(int32_t), typesAt) ||
            !r.Target(at + 32, rec.overrideCount, sizeof(int32_t), indicesAt))
            return Fail(error, "the values of a mixer snapshot lie outside the description");
        MixerDescription::Snapshot snapshot;
        snapshot.transitionType = rec.transitionType;
        for (uint32_t i = 0; i < rec.valueCount; ++i)
        {
            float v = 0.0f;
            r.Read(valuesAt + i * sizeof(float), v);
            out.snapshotValues.push_back(v);
        }
        for (uint32_t i = 0; i < rec.overrideCount; ++i)
        {
            int32_t type = 0, index = 0;
            r.Read(typesAt + i * 4, type);
            r.Read(indicesAt + i * 4, index);
            if (!IndexOk(index, out.valueCount, false))
                return Fail(error, "a snapshot override of the mixer description names no value");
            snapshot.overrideTypes.push_back(type);
            snapshot.overrideIndices.push_back(index);
        }
        out.snapshots.push_back(std::move(snapshot));
    }
    for (size_t s = 0; s < out.snapshots.size(); ++s)
        out.snapshots[s].values = out.valueCount > 0 ? out.snapshotValues.data() + s * out.valueCount : nullptr;
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        const MixerGroupRecord& rec = out.groups[g];
        // Parents come before their children, so the tree has no cycle.
        if ((g == 0 ? rec.parent != -1 && rec.parent != 0 : !(rec.parent >= 0 && uint32_t(rec.parent) < g)) ||
            !IndexOk(rec.volumeIndex, out.valueCount, true) || !IndexOk(rec.pitchIndex, out.valueCount, true))
            return Fail(error, "a group of the mixer description names a missing parent or value");
    }
    uint32_t pluginCount = 0;
    for (uint32_t e = 0; e < effectCount; ++e)
    {
        MixerEffectRecord rec;
        const size_t at = effectsAt + e * sizeof(MixerEffectRecord);
        r.Read(at, rec);
        size_t parametersAt = 0;
        if (!IndexOk(rec.group, groupCount, false) || !IndexOk(rec.sendTarget, effectCount, true) ||
            !IndexOk(rec.wetIndex, out.valueCount, true) || !IndexOk(rec.dryReference, effectCount, true) ||
            !r.Target(at + 32, rec.parameterCount, sizeof(int32_t), parametersAt))
            return Fail(error, "an effect of the mixer description names a missing group, effect or value");
        std::vector<int32_t> parameters(rec.parameterCount);
        for (uint32_t i = 0; i < rec.parameterCount; ++i)
        {
            r.Read(parametersAt + i * 4, parameters[i]);
            if (!IndexOk(parameters[i], out.valueCount, false))
                return Fail(error, "an effect parameter of the mixer description names no value");
        }
        if (rec.type >= 1000)
            pluginCount = std::max(pluginCount, uint32_t(rec.type - 1000) + 1);
        out.effects.push_back(rec);
        out.effectParameters.push_back(std::move(parameters));
    }
    for (uint32_t p = 0; p < pluginCount; ++p)
    {
        std::string name;
        if (pluginsAt == 0 || !r.String(pluginsAt, name))
            return Fail(error, "a plug-in effect name of the mixer description is missing");
        out.pluginNames.push_back(name);
    }
    for (uint32_t i = 0; i < exposedCount; ++i)
    {
        int32_t index = 0;
        r.Read(exposedAt + i * 4, index);
        if (!IndexOk(index, out.valueCount, false))
            return Fail(error, "an exposed parameter of the mixer description names no value");
        out.exposedIndices.push_back(index);
    }
    return true;
}

std::vector<uint8_t> WriteMixerDescription(const MixerDescriptionSource& source)
{
    std::vector<uint8_t> out(kHeaderSize, 0);
    Put<uint32_t>(out, 0, uint32_t(source.groups.size()));
    Put<uint32_t>(out, 24, uint32_t(source.effects.size()));
    Put<uint32_t>(out, 48, source.sideChainCount);
    Put<uint32_t>(out, 56, uint32_t(source.snapshots.size()));
    Put<uint32_t>(out, 128, uint32_t(source.exposedIndices.size()));
    std::vector<MixerGroupRecord> groups;
    std::vector<uint32_t> guids;
    std::string names;
    for (const auto& g : source.groups)
    {
        groups.push_back({g.parent, g.volumeIndex, g.pitchIndex, uint8_t(g.mute), uint8_t(g.solo), uint8_t(g.bypassEffects), 0});
        guids.insert(guids.end(), g.guid, g.guid + 4);
        names += g.name;
        names.push_back('\0');
    }
    if (!groups.empty())
    {
        PutOffset(out, 8, Append(out, groups.data(), groups.size() * sizeof(MixerGroupRecord)));
        PutOffset(out, 16, Append(out, guids.data(), guids.size() * 4));
        PutOffset(out, 88, Append(out, names.data(), names.size()));
    }
    if (!source.effects.empty())
    {
        const size_t table = Append(out, std::vector<uint8_t>(source.effects.size() * sizeof(MixerEffectRecord)).data(),
                                    source.effects.size() * sizeof(MixerEffectRecord));
        PutOffset(out, 32, table);
        for (size_t i = 0; i < source.effects.size(); ++i)
        {
            const auto& e = source.effects[i];
            MixerEffectRecord rec{};
            rec.type = e.type;
            rec.group = e.group;
            rec.sendTarget = e.sendTarget;
            rec.wetIndex = e.wetIndex;
            rec.dryReference = e.dryReference;
            rec.bypass = uint8_t(e.bypass);
            rec.parameterCount = uint32_t(e.parameterIndices.size());
            const size_t at = table + i * sizeof(MixerEffectRecord);
            std::memcpy(out.data() + at, &rec, sizeof(rec));
            if (!e.parameterIndices.empty())
                PutOffset(out, at + 32, Append(out, e.parameterIndices.data(), e.parameterIndices.size() * 4));
        }
    }
    if (!source.snapshots.empty())
    {
        const size_t table = Append(out, std::vector<uint8_t>(source.snapshots.size() * sizeof(MixerSnapshotRecord)).data(),
                                    source.snapshots.size() * sizeof(MixerSnapshotRecord));
        PutOffset(out, 64, table);
        for (size_t i = 0; i < source.snapshots.size(); ++i)
        {
            const auto& s = source.snapshots[i];
            const size_t at = table + i * sizeof(MixerSnapshotRecord);
            Put<uint32_t>(out, at + 4, uint32_t(s.values.size()));
            Put<int32_t>(out, at + 16, s.transitionType);
            Put<uint32_t>(out, at + 20, uint32_t(s.overrideTypes.size()));
            if (!s.values.empty())
                PutOffset(out, at + 8, Append(out, s.values.data(), s.values.size() * 4));
            if (!s.overrideTypes.empty())
            {
                PutOffset(out, at + 24, Append(out, s.overrideTypes.data(), s.overrideTypes.size() * 4));
                PutOffset(out, at + 32, Append(out, s.overrideIndices.data(), s.overrideIndices.size() * 4));
            }
        }
    }
    if (!source.pluginNames.empty())
    {
        std::string plugins;
        for (const auto& n : source.pluginNames)
        {
            plugins += n;
            plugins.push_back('\0');
        }
        PutOffset(out, 120, Append(out, plugins.data(), plugins.size()));
    }
    if (!source.exposedIndices.empty())
        PutOffset(out, 144, Append(out, source.exposedIndices.data(), source.exposedIndices.size() * 4));
    return out;
}

MixerInstance* CreateMixerInstance(const MixerDescription& d, audio::System* system, int32_t startSnapshot,
                                   bool suspensionEnabled)
{
    if (system == nullptr || d.snapshots.empty())
        return nullptr;
    startSnapshot = std::clamp(startSnapshot, 0, int32_t(d.snapshots.size()) - 1);
    auto* m = new MixerInstance();
    const size_t groupCount = d.groups.size(), effectCount = d.effects.size(), values = d.valueCount;
    m->groups.assign(groupCount, nullptr);
    m->vuUnits.assign(groupCount, nullptr);
    m->embeddedFaders.assign(groupCount, FaderState{});
    m->vuFaders.assign(groupCount, FaderState{});
    m->effects.assign(effectCount, MixerEffectInstance{});
    m->fromValues.assign(values, 0.0f);
    m->currentValues.assign(values, 0.0f);
    m->lastValues.assign(values, -std::numeric_limits<float>::infinity());
    m->targetValues.assign(values, 0.0f);
    m->changed.assign(values, 0);
    m->exposedOverrides.assign(d.exposedIndices.size(), -std::numeric_limits<float>::infinity());
    m->groupMuted.assign(groupCount, 0);
    CheckEngine(system->createChannelGroup("MuteGroup", &m->muteGroup), 186);
    if (m->muteGroup != nullptr)
        CheckEngine(m->muteGroup->setMute(true), 187);
    int rate = 0, outChannels = 0;
    CheckEngine(system->getSoftwareFormat(&rate, nullptr, &outChannels, nullptr, nullptr, nullptr), 191);
    m->sampleRate = rate > 0 ? rate : 48000;
    outChannels = outChannels > 0 ? outChannels : 8;
    unsigned int bufferLength = 0;
    int bufferCount = 0;
    CheckEngine(system->getDSPBufferSize(&bufferLength, &bufferCount), 194);
    for (size_t g = 0; g < groupCount; ++g)
    {
        if (g == 0)
        {
            InitFaderState(m->vuFaders[0], float(m->sampleRate));
            m->vuFaders[0].flags |= kFaderMetering;
        }
        m->vuFaders[g].flags |= kFaderApplyVolume;
        m->vuFaders[g].targetVolume = m->vuFaders[g].currentVolume = 1.0f;
        CheckEngine(system->createChannelGroup(d.groupNames[g].c_str(), &m->groups[g]), 213);
    }
    for (size_t g = 0; g < groupCount; ++g)
    {
        audio::ChannelGroup* parent = g == 0 ? m->muteGroup : m->groups[size_t(d.groups[g].parent)];
        if (parent != nullptr && m->groups[g] != nullptr)
            CheckEngine(parent->addGroup(m->groups[g]), g == 0 ? 219 : 225);
    }
    // Side-chain targets take the next slice of the pool each.
    const size_t slice = size_t(bufferLength) * size_t(outChannels);
    m->sideChainPool.assign(size_t(d.sideChainCount) * slice, 0.0f);
    size_t nextSlice = 0;
    auto isTarget = [&](const MixerEffectRecord& e) {
        if (e.type == -5 || e.type == -4)
            return true;
        if (e.type >= 1000)
            for (const auto& h : GetEffectDescriptions())
                if (d.pluginNames[size_t(e.type - 1000)] == h.description->engine.name)
                    return (h.description->definition.flags & kAudioEffectSideChainTarget) != 0;
        return false;
    };
    for (size_t i = 0; i < effectCount; ++i)
        if (isTarget(d.effects[i]) && nextSlice < d.sideChainCount)
            m->effects[i].sideChainBuffer = m->sideChainPool.data() + slice * nextSlice++;
    for (size_t i = 0; i < effectCount; ++i)
    {
        const MixerEffectRecord& e = d.effects[i];
        MixerEffectInstance& fx = m->effects[i];
        audio::ChannelGroup* group = m->groups[size_t(e.group)];
        int engineType = 0;
        bool silent = false;
        switch (e.type)
        {
        case -5:
        case -4:
            fx.unit = CreateEffectDSP(GetMixerBuiltinEffect(e.type == -5 ? kMixerDuckVolume : kMixerReceive), system,
                                      e.type == -5 ? nullptr : &fx, fx.sideChainBuffer, nullptr, nullptr);
            break;
        case -3:
            if (e.sendTarget < 0 || m->effects[size_t(e.sendTarget)].sideChainBuffer == nullptr)
            {
                silent = true;
                break;
            }
            fx.unit = CreateEffectDSP(GetMixerBuiltinEffect(kMixerSend), system, &fx,
                                      m->effects[size_t(e.sendTarget)].sideChainBuffer, nullptr, nullptr);
            break;
        case -2:
        {
            FaderState& fader = m->embeddedFaders[size_t(e.group)];
            InitFaderState(fader, float(m->sampleRate));
            fader.flags |= kFaderApplyVolume;
            fader.targetVolume = fader.currentVolume = 1.0f;
            m->vuFaders[size_t(e.group)].flags &= ~uint32_t(kFaderApplyVolume);
            fx.unit = CreateEffectDSP(GetMixerBuiltinEffect(kMixerEmbeddedFader), system, &fader, nullptr, nullptr, nullptr);
            break;
        }
        default:
            if (e.type >= 1000)
            {
                const std::string& name = d.pluginNames[size_t(e.type - 1000)];
                const AudioEffectDescriptionHolder* found = nullptr;
                for (const auto& h : GetEffectDescriptions())
                    if (name == h.description->engine.name)
                        found = &h;
                if (found == nullptr)
                    ErrorString(FormatString("Audio effect %s could not be found. Check that the project contains the correct "
                                             "native audio plugin libraries and that the importer settings are set up correctly.",
                                             name.c_str())
                                    .c_str());
                else
                    fx.unit = CreateEffectDSP(*found, system, nullptr, fx.sideChainBuffer, nullptr, nullptr);
            }
            else
            {
                engineType = (e.type >= 1 && e.type <= 999) ? e.type : 1;
                if (system->createDSPByType(audio::DSPType(engineType), &fx.unit) != audio::kOK)
                {
                    fx.unit = nullptr;
                    ErrorString("Could not initialise internal audio effect");
                }
            }
            break;
        }
        if (fx.unit == nullptr)
        {
            if (!silent)
                ErrorString(FormatString("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does "
                                         "not seem to support it.\n",
                                         engineType)
                                .c_str());
            continue;
        }
        if (e.type >= -5 && e.type <= -2)
            fx.unit->setBypass(true);
        if (group != nullptr)
            CheckEngine(group->addDSP(fx.unit, nullptr), 393);
    }
    for (size_t g = 0; g < groupCount; ++g)
        if ((m->vuFaders[g].flags & (kFaderApplyVolume | kFaderMetering)) != 0 && m->groups[g] != nullptr)
        {
            m->vuUnits[g] = CreateEffectDSP(GetMixerBuiltinEffect(kMixerVUFader), system, &m->vuFaders[g], nullptr, nullptr, nullptr);
            if (m->vuUnits[g] != nullptr)
            {
                CheckEngine(m->vuUnits[g]->setBypass(true), 426);
                CheckEngine(m->groups[g]->addDSP(m->vuUnits[g], nullptr), 428);
            }
        }
    for (size_t i = 0; i < effectCount; ++i)
    {
        MixerEffectInstance& fx = m->effects[i];
        fx.wetConnection = fx.dryConnection = nullptr;
        fx.wetLevel = fx.unit != nullptr ? 1.0f : 0.0f;
        const MixerEffectRecord& e = d.effects[i];
        if (fx.unit != nullptr && e.wetIndex >= 0 && e.type != -5 && e.type != -4 && e.type != -3)
        {
            audio::DSP* input = nullptr;
            audio::DSP* target = nullptr;
            CheckEngine(fx.unit->getInput(0, &input, nullptr), 450);
            CheckEngine(fx.unit->getOutput(0, &target, &fx.wetConnection), 451);
            if (input != nullptr && target != nullptr)
                CheckEngine(target->addInput(input, &fx.dryConnection), 452);
        }
    }
    m->targetSnapshot = startSnapshot;
    m->transitionProgress = 1.0f;
    m->transitionDuration = 0.0f;
    m->blendToTarget = false;
    if (values > 0)
        std::copy(d.snapshots[0].values, d.snapshots[0].values + values, m->fromValues.begin());
    for (MixerEffectInstance& fx : m->effects)
        if (fx.unit != nullptr)
            CheckEngine(fx.unit->setBypass(false), 482);
    for (audio::DSP* vu : m->vuUnits)
        if (vu != nullptr)
            CheckEngine(vu->setBypass(false), 486);
    if (suspensionEnabled && groupCount > 0)
        m->vuFaders[0].flags |= kFaderMeasureSuspension;
    UpdateMixerInstance(d, *m, system, 0.0f, 10000.0f);
    return m;
}

void UpdateMixerInstance(const MixerDescription& d, MixerInstance& m, audio::System* system, float dt, float threshold)
{
    (void)system;
    m.transitionProgress = m.transitionDuration > 0.0f ? m.transitionProgress + dt / m.transitionDuration : 1.0f;
    m.transitionProgress = std::min(m.transitionProgress, 1.0f);
    const float t = m.transitionProgress;
    const size_t values = d.valueCount;
    if (m.blendToTarget)
    {
        for (size_t i = 0; i < values; ++i)
            m.currentValues[i] = m.fromValues[i] == m.targetValues[i]
                                     ? m.targetValues[i]
                                     : m.fromValues[i] + t * (m.targetValues[i] - m.fromValues[i]);
    }
    else
    {
        const MixerDescription::Snapshot& s = d.snapshots[size_t(m.targetSnapshot)];
        for (size_t i = 0; i < values; ++i)
            m.currentValues[i] = Interpolate(s.transitionType, m.fromValues[i], s.values[i], t);
        for (size_t j = 0; j < s.overrideIndices.size(); ++j)
        {
            const size_t i = size_t(s.overrideIndices[j]);
            m.currentValues[i] = Interpolate(s.overrideTypes[j], m.fromValues[i], s.values[i], t);
        }
    }
    for (size_t j = 0; j < d.exposedIndices.size(); ++j)
        if (m.exposedOverrides[j] != -std::numeric_limits<float>::infinity())
            m.currentValues[size_t(d.exposedIndices[j])] = m.exposedOverrides[j];
    for (size_t i = 0; i < values; ++i)
        m.changed[i] = m.currentValues[i] != m.lastValues[i];
    for (size_t g = 0; g < d.groups.size(); ++g)
    {
        const MixerGroupRecord& rec = d.groups[g];
        if (rec.volumeIndex >= 0 && m.changed[size_t(rec.volumeIndex)])
        {
            const float gain = DecibelToGain(m.currentValues[size_t(rec.volumeIndex)]);
            for (FaderState* f : {&m.vuFaders[g], &m.embeddedFaders[g]})
                if ((f->flags & kFaderApplyVolume) != 0)
                {
                    f->targetVolume = gain;
                    if (m.groups[g] != nullptr)
                        CheckEngine(m.groups[g]->setAudibilityFactor(gain), 679);
                }
        }
        if (rec.pitchIndex >= 0 && m.changed[size_t(rec.pitchIndex)] && m.groups[g] != nullptr)
            m.groups[g]->setPitch(m.currentValues[size_t(rec.pitchIndex)]);
    }
    for (size_t i = 0; i < d.effects.size(); ++i)
    {
        const MixerEffectRecord& e = d.effects[i];
        MixerEffectInstance& fx = m.effects[i];
        if (fx.unit == nullptr)
            continue;
        if (e.wetIndex >= 0 && m.changed[size_t(e.wetIndex)])
        {
            fx.wetLevel = DecibelToGain(m.currentValues[size_t(e.wetIndex)]);
            if (fx.wetConnection != nullptr)
                fx.wetConnection->setMix(fx.wetLevel);
            if (fx.dryConnection != nullptr)
            {
                // The dry path's share: what the wet path leaves, scaled by the referenced effect's
                // level (a linear level already, so it is used as it is).
                float factor = 1.0f;
                if (e.dryReference >= 0 && m.effects[size_t(e.dryReference)].dryConnection != nullptr)
                    factor = m.effects[size_t(e.dryReference)].wetLevel;
                fx.dryConnection->setMix((1.0f - fx.wetLevel) * factor);
            }
            ApplyBypass(d, m, i);
        }
        for (size_t l = 0; l < d.effectParameters[i].size(); ++l)
        {
            const size_t index = size_t(d.effectParameters[i][l]);
            if (!m.changed[index])
                continue;
            const audio::Result r = fx.unit->setParameter(int(l), m.currentValues[index]);
            if (r != audio::kOK && r != audio::kErrInvalidFloat)
                CheckEngine(r, 757);
        }
    }
    m.lastValues = m.currentValues;
    if (!d.groups.empty())
    {
        FaderState& master = m.vuFaders[0];
        if (AnyPlaying(m.groups[0], 0))
            SetMixerSuspended(m, false);
        else if ((master.flags & kFaderMeasureSuspension) != 0 && master.suspensionLevel < threshold &&
                 master.suspensionCountdown == 0)
        {
            master.suspensionCountdown = -1;
            SetMixerSuspended(m, true);
        }
    }
}

void SetMixerSuspended(MixerInstance& m, bool suspended)
{
    if (m.groups.empty() || m.groups[0] == nullptr)
        return;
    audio::DSP* head = nullptr;
    if (m.groups[0]->getDSPHead(&head) != audio::kOK || head == nullptr)
        return;
    bool active = false;
    head->getActive(&active);
    if (active && !suspended)
        m.vuFaders[0].suspensionCountdown = m.sampleRate;
    head->setActive(!suspended);
}

void DestroyMixerInstance(MixerInstance* m, const MixerDescription&, audio::System* system)
{
    if (m == nullptr)
        return;
    for (MixerEffectInstance& fx : m->effects)
        if (fx.unit != nullptr)
            CheckEngine(fx.unit->release(), 503);
    for (size_t g = 0; g < m->groups.size(); ++g)
    {
        if (m->vuUnits[g] != nullptr)
            CheckEngine(m->vuUnits[g]->release(), 508);
        if (m->groups[g] != nullptr)
            CheckEngine(m->groups[g]->release(), 509);
    }
    if (m->muteGroup != nullptr)
        CheckEngine(m->muteGroup->release(), 512);
    if (system != nullptr)
        CheckEngine(system->update(), 514);
    delete m;
}

int32_t FindGroupIndexByGUID(const MixerDescription& d, const uint32_t guid[4])
{
    for (size_t g = 0; g < d.guids.size(); ++g)
        if (std::memcmp(d.guids[g].words, guid, 16) == 0)
            return int32_t(g);
    return -1;
}

audio::ChannelGroup* GetGroupChannelGroup(const MixerDescription& d, const MixerInstance& m, const uint32_t guid[4])
{
    const int32_t g = FindGroupIndexByGUID(d, guid);
    if (g < 0)
        return nullptr;
    return m.groupMuted[size_t(g)] ? m.muteGroup : m.groups[size_t(g)];
}

void ConnectMixerToOutputGroup(MixerInstance& m, audio::ChannelGroup* output)
{
    if (output != nullptr && !m.groups.empty() && m.groups[0] != nullptr)
        CheckEngine(output->addGroup(m.groups[0]), 1024);
}

void SetGroupMuted(const MixerDescription& d, MixerInstance& m, int32_t group, bool muted)
{
    if (group < 0 || size_t(group) >= m.groupMuted.size())
        return;
    m.groupMuted[size_t(group)] = muted;
    for (size_t i = 0; i < d.effects.size(); ++i)
    {
        if (d.effects[i].group != group || d.effects[i].type < 0 || m.effects[i].unit == nullptr)
            continue;
        void* user = nullptr;
        if (m.effects[i].unit->getUserData(&user) == audio::kOK && user != nullptr)
        {
            auto* state = static_cast<AudioEffectState*>(user);
            state->flags = muted ? (state->flags | 4u) : (state->flags & ~4u);
        }
    }
}

void UpdateEffectBypass(const MixerDescription& d, MixerInstance& m)
{
    for (size_t i = 0; i < d.effects.size(); ++i)
        ApplyBypass(d, m, i);
}

bool IsAnyChannelPlaying(audio::ChannelGroup* group)
{
    return AnyPlaying(group, 0);
}

std::vector<bool> ComputeMixerGroupMutes(const MixerDescription& d)
{
    const size_t n = d.groups.size();
    bool anySolo = false;
    for (const MixerGroupRecord& g : d.groups)
        anySolo = anySolo || g.solo != 0;
    std::vector<bool> muted(n, false);
    for (size_t g = 0; g < n; ++g)
    {
        bool soloedHere = false, mutedHere = false;
        // Parents come first (checked at reading), so the walk up ends.
        for (int32_t i = int32_t(g); i >= 0; i = i == 0 ? -1 : d.groups[size_t(i)].parent)
        {
            soloedHere = soloedHere || d.groups[size_t(i)].solo != 0;
            mutedHere = mutedHere || d.groups[size_t(i)].mute != 0;
        }
        muted[g] = anySolo ? !soloedHere : mutedHere;
    }
    return muted;
}
