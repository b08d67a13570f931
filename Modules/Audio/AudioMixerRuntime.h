#pragma once
// The mixer runtime: from a mixer's read-only description (one relocatable block of records) it
// builds the engine objects (a channel group per group, a unit per effect, a fader per group) and
// every frame advances the snapshot transition, turns changed values into engine settings, applies
// mute and bypass and suspends the mixer when it has been silent long enough. The description
// comes from asset data, so it is checked whole (every offset, count and index) before use.

#include <cstdint>
#include <string>
#include <vector>

#include "Modules/Audio/AudioMixerEffects.h"
#include "platform/audio/AudioEngine.h"

struct MixerGroupRecord
{
    int32_t parent;
    int32_t volumeIndex;
    int32_t pitchIndex;
    uint8_t mute, solo, bypassEffects, pad;
};
static_assert(sizeof(MixerGroupRecord) == 16, "a group record is 16 bytes");

// Effect types: -5 duck, -4 receive, -3 send, -2 embedded fader, 1..999 engine built-ins, 1000 + n
// the plug-in named by entry n; -1 and below -5 the engine built-in type 1.
struct MixerEffectRecord
{
    int32_t type;
    int32_t group;
    int32_t sendTarget;
    int32_t wetIndex;
    int32_t dryReference;
    uint8_t bypass, pad[3];
    uint32_t parameterCount;
    uint32_t pad2;
    int64_t parameterIndices; // offset pointer
};
static_assert(sizeof(MixerEffectRecord) == 40, "an effect record is 40 bytes");

struct MixerSnapshotRecord
{
    uint32_t unused;
    uint32_t valueCount;
    int64_t values; // offset pointer, floats
    int32_t transitionType;
    uint32_t overrideCount;
    int64_t overrideTypes;   // offset pointer, int32
    int64_t overrideIndices; // offset pointer, int32
};
static_assert(sizeof(MixerSnapshotRecord) == 40, "a snapshot record is 40 bytes");

// A checked view of a description block.
struct MixerDescription
{
    struct Snapshot
    {
        const float* values = nullptr;
        int32_t transitionType = 0;
        std::vector<int32_t> overrideTypes;
        std::vector<int32_t> overrideIndices;
    };
    struct Guid
    {
        uint32_t words[4];
    };
    std::vector<MixerGroupRecord> groups;
    std::vector<Guid> guids;
    std::vector<std::string> groupNames;
    std::vector<MixerEffectRecord> effects;
    std::vector<std::vector<int32_t>> effectParameters;
    std::vector<std::string> pluginNames;
    std::vector<Snapshot> snapshots;
    std::vector<float> snapshotValues; // all snapshots' values, valueCount each
    std::vector<int32_t> exposedIndices;
    uint32_t sideChainCount = 0;
    uint32_t valueCount = 0;
};

// Reads and checks the block: false with a reason for anything out of bounds or inconsistent.
bool ReadMixerDescription(const uint8_t* data, size_t size, MixerDescription& out, std::string* error);

// What a description is written from (the data writer and tests).
struct MixerDescriptionSource
{
    struct Group
    {
        std::string name;
        int32_t parent = -1;
        int32_t volumeIndex = -1;
        int32_t pitchIndex = -1;
        bool mute = false, solo = false, bypassEffects = false;
        uint32_t guid[4] = {};
    };
    struct Effect
    {
        int32_t type = -1;
        int32_t group = 0;
        int32_t sendTarget = -1;
        int32_t wetIndex = -1;
        int32_t dryReference = -1;
        bool bypass = false;
        std::vector<int32_t> parameterIndices;
    };
    struct Snapshot
    {
        std::vector<float> values;
        int32_t transitionType = 0;
        std::vector<int32_t> overrideTypes;
        std::vector<int32_t> overrideIndices;
    };
    std::vector<Group> groups;
    std::vector<Effect> effects;
    std::vector<Snapshot> snapshots;
    std::vector<std::string> pluginNames;
    std::vector<int32_t> exposedIndices;
    uint32_t sideChainCount = 0;
};
std::vector<uint8_t> WriteMixerDescription(const MixerDescriptionSource& source);

struct MixerInstance
{
    std::vector<audio::ChannelGroup*> groups;
    std::vector<audio::DSP*> vuUnits;
    std::vector<FaderState> embeddedFaders;
    std::vector<FaderState> vuFaders;
    std::vector<MixerEffectInstance> effects;
    std::vector<float> fromValues, currentValues, lastValues, targetValues;
    std::vector<uint8_t> changed;
    std::vector<float> exposedOverrides;
    float transitionProgress = 1.0f;
    float transitionDuration = 0.0f;
    bool blendToTarget = false;
    int32_t targetSnapshot = 0;
    std::vector<uint8_t> groupMuted;
    audio::ChannelGroup* muteGroup = nullptr;
    std::vector<float> sideChainPool;
    int sampleRate = 48000;
};

float DecibelToGain(float decibels);
// Interpolation of a snapshot value from a to b at progress t by transition type (0-5; others 0).
float InterpolateMixerValue(int32_t type, float a, float b, float t);

MixerInstance* CreateMixerInstance(const MixerDescription& description, audio::System* system, int32_t startSnapshot,
                                   bool suspensionEnabled);
void UpdateMixerInstance(const MixerDescription& description, MixerInstance& instance, audio::System* system,
                         float deltaTime, float suspendThreshold);
void DestroyMixerInstance(MixerInstance* instance, const MixerDescription& description, audio::System* system);
int32_t FindGroupIndexByGUID(const MixerDescription& description, const uint32_t guid[4]);
audio::ChannelGroup* GetGroupChannelGroup(const MixerDescription& description, const MixerInstance& instance,
                                          const uint32_t guid[4]);
void ConnectMixerToOutputGroup(MixerInstance& instance, audio::ChannelGroup* output);
void SetGroupMuted(const MixerDescription& description, MixerInstance& instance, int32_t group, bool muted);
void UpdateEffectBypass(const MixerDescription& description, MixerInstance& instance);
void SetMixerSuspended(MixerInstance& instance, bool suspended);
bool IsAnyChannelPlaying(audio::ChannelGroup* group);
// Each group's muted state from its own mute and solo flags and its ancestors': with any solo in
// the mixer, a group is muted unless it, an ancestor or a descendant is soloed.
std::vector<bool> ComputeMixerGroupMutes(const MixerDescription& description);
