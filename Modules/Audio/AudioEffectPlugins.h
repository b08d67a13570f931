#pragma once
// The effect plug-in adapter: an effect definition (its name, parameters, flags and processing
// callbacks, laid out as native effect plug-ins describe them) becomes an engine DSP description;
// units made from it get a per-unit state record and forward the engine's callbacks to the
// definition's on the mixer thread. The master unit is made this way from a definition of the
// manager's own, and so are spatializers and ambisonic decoders of native plug-ins. This system
// loads no native libraries: plug-in definitions come only from the libraries registered with the
// plug-in registry below, which the player leaves empty.

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Utilities/CoreString.h"
#include "platform/audio/AudioEngine.h"

struct AudioEffectState;

using AudioEffectCallback = int (*)(AudioEffectState* state);
using AudioEffectProcessCallback = int (*)(AudioEffectState* state, float* in, float* out, unsigned int length,
                                           int inChannels, int outChannels);
using AudioEffectSetPositionCallback = int (*)(AudioEffectState* state, unsigned int position);
using AudioEffectSetFloatCallback = int (*)(AudioEffectState* state, int index, float value);
using AudioEffectGetFloatCallback = int (*)(AudioEffectState* state, int index, float* value, char* valueText);
using AudioEffectGetFloatBufferCallback = int (*)(AudioEffectState* state, const char* name, float* buffer, int samples);

enum AudioEffectFlags : uint64_t
{
    kAudioEffectSideChainTarget = 0x1,
    kAudioEffectSpatializer = 0x2,
    kAudioEffectAmbisonicDecoder = 0x4,
    kAudioEffectAppliesDistanceAttenuation = 0x8,
    kAudioEffectNeedsSpatializerData = 0x10,
};

constexpr uint32_t kAudioEffectHostAPIVersion = 0x10402;

struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultValue;
    float displayScale;
    float displayExponent;
};
static_assert(sizeof(AudioEffectParameterDefinition) == 64, "a parameter definition is 64 bytes");

struct AudioEffectDefinition
{
    uint32_t structSize;
    uint32_t paramStructSize;
    uint32_t apiVersion;
    uint32_t pluginVersion;
    uint32_t channels;
    uint32_t numParameters;
    uint64_t flags;
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectSetPositionCallback setPosition;
    AudioEffectParameterDefinition* parameters;
    AudioEffectSetFloatCallback setFloatParameter;
    AudioEffectGetFloatCallback getFloatParameter;
    AudioEffectGetFloatBufferCallback getFloatBuffer;
};
static_assert(sizeof(AudioEffectDefinition) == 136, "an effect definition is 136 bytes");

// Listener and source matrices (column major), then eight floats the spatializer reads.
struct SpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float reverbZoneMix;
    float spread;
    float stereoPan;
    float minDistance;
    float maxDistance;
    float distanceAttenuation;
    float reserved;
};
static_assert(sizeof(SpatializerData) == 160, "the spatial data block is 160 bytes");

struct AudioEffectState
{
    uint32_t structSize;
    uint32_t sampleRate;
    uint64_t currentDSPTick;
    uint64_t previousDSPTick;
    float* sideChainBuffer;
    void* effectData;
    uint32_t flags;
    void* hostState;
    SpatializerData* spatializerData;
    uint32_t dspBufferLength;
    uint32_t hostAPIVersion;
    void* ambisonicData;
};
static_assert(sizeof(AudioEffectState) == 80, "the effect state is 80 bytes");

// A description made from a definition; shared by the list's holders and the units made from it.
struct AudioEffectDescription
{
    audio::DSPDescription engine;
    AudioEffectDefinition definition;
    std::vector<audio::DSPParameterDesc> engineParameters;
    std::vector<AudioEffectParameterDefinition> parameters;
    std::vector<core::string> descriptionTexts;
};
using AudioEffectDescriptionRef = std::shared_ptr<AudioEffectDescription>;

struct AudioEffectDescriptionHolder
{
    AudioEffectDescriptionRef description;
    bool seen = false;
    audio::DSPType builtinType = audio::kDSPTypeUnknown; // built-ins stay in the list across scans
};

AudioEffectDescriptionRef BuildEffectDescription(const AudioEffectDefinition& definition);
// The description of an engine-internal unit without parameters: only a name and a process callback.
AudioEffectDescriptionHolder MakeInternalEffectDescription(const char* name, AudioEffectProcessCallback process);

// The manager's description list after a re-scan of the plug-in registry (empty while audio is
// disabled or there is no engine).
std::vector<AudioEffectDescriptionHolder>& GetEffectDescriptions();
void ClearEffectDescriptions();
void GetEffectDescriptionsWithFlags(std::vector<AudioEffectDescriptionHolder>& out, uint64_t mask);

// A new unit from the holder (null on failure, leaving nothing behind). spatialData (when given)
// receives the spatial data block the unit works with.
audio::DSP* CreateEffectDSP(const AudioEffectDescriptionHolder& holder, audio::System* system, void* effectData,
                            float* sideChainBuffer, void* ambisonicData, SpatializerData** spatialData);

// The descriptions named by the manager's spatializer and ambisonic-decoder settings, or null; and
// the names behind the AudioSettings calls ("" when the setting names nothing registered).
const AudioEffectDescriptionHolder* GetSpatializerDescription(uint64_t mask = kAudioEffectSpatializer);
const AudioEffectDescriptionHolder* GetAmbisonicDecoderDescription(uint64_t mask = kAudioEffectAmbisonicDecoder);
core::string GetSpatializerPluginName();
core::string GetAmbisonicDecoderPluginName();

// The manager's spatial data block, which effects that want spatial data without being
// spatializers see (listener matrix of the first listener).
SpatializerData& GetManagerSpatializerData();

// The native audio plug-in registry: a library answers its definitions. Nothing registers
// libraries in the player; the registry exists so that the adapter's scan has its source.
using AudioPluginDefinitionsCallback = int (*)(AudioEffectDefinition*** definitions);
void RegisterAudioPluginLibrary(AudioPluginDefinitionsCallback callback);
void UnregisterAudioPluginLibrary(AudioPluginDefinitionsCallback callback);
int GetAudioPluginLibraryCount();
int GetAudioPluginDefinitions(int library, AudioEffectDefinition*** definitions);
