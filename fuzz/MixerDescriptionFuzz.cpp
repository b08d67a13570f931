// fuzz-deps: vivov_audio_module
// Fuzz target for the mixer description reader: descriptions come from asset data (and could come
// from downloads), so any bytes must be accepted whole or refused, and an accepted one must build
// and update an instance without reaching outside its tables.

#include "fuzz/MixerDescriptionFuzz.h"

#include <cstring>

#include "Modules/Audio/AudioMixerRuntime.h"

bool MixerDescriptionFuzzOneInput(const uint8_t* data, size_t size)
{
    MixerDescription description;
    if (!ReadMixerDescription(data, size, description, nullptr))
        return false;
    ComputeMixerGroupMutes(description);
    audio::System* system = nullptr;
    if (audio::System_Create(&system) != audio::kOK)
        return true;
    system->setOutput(audio::kOutputPump);
    if (system->init(8, 0, nullptr) == audio::kOK)
    {
        // A description with no groups, or a huge one, is read but not built.
        if (!description.groups.empty() && description.groups.size() < 64 && description.effects.size() < 64 &&
            description.valueCount < 4096 && description.sideChainCount < 16)
            if (MixerInstance* m = CreateMixerInstance(description, system, 0, true))
            {
                UpdateMixerInstance(description, *m, system, 0.02f, 1e-3f);
                DestroyMixerInstance(m, description, system);
            }
    }
    system->release();
    return true;
}

std::vector<std::vector<uint8_t>> BuildMixerDescriptionSamples()
{
    MixerDescriptionSource source;
    MixerDescriptionSource::Group master, child;
    master.name = "Master";
    master.volumeIndex = 0;
    child.name = "Child";
    child.parent = 0;
    child.volumeIndex = 1;
    child.pitchIndex = 2;
    source.groups = {master, child};
    MixerDescriptionSource::Effect duck, send, builtin;
    duck.type = -5;
    duck.group = 1;
    duck.parameterIndices = {3, 4};
    send.type = -3;
    send.group = 0;
    send.sendTarget = 0;
    send.wetIndex = 4;
    builtin.type = 2;
    builtin.group = 1;
    builtin.wetIndex = 3;
    source.effects = {duck, send, builtin};
    source.sideChainCount = 1;
    MixerDescriptionSource::Snapshot a, b;
    a.values = {0.0f, -6.0f, 1.0f, -20.0f, 0.0f};
    b.values = {-3.0f, 0.0f, 1.5f, -10.0f, -80.0f};
    b.transitionType = 1;
    b.overrideTypes = {4};
    b.overrideIndices = {2};
    source.snapshots = {a, b};
    source.exposedIndices = {0};
    const std::vector<uint8_t> valid = WriteMixerDescription(source);
    std::vector<std::vector<uint8_t>> samples = {valid};
    for (size_t cut = 0; cut < valid.size(); cut += 7)
        samples.emplace_back(valid.begin(), valid.begin() + long(cut));
    for (size_t at = 0; at + 4 <= valid.size(); at += 4)
        for (uint32_t word : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 1000u})
        {
            std::vector<uint8_t> damaged = valid;
            std::memcpy(damaged.data() + at, &word, 4);
            samples.push_back(std::move(damaged));
        }
    return samples;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MixerDescriptionFuzzOneInput(data, size);
    return 0;
}
