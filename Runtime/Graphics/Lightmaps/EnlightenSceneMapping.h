#pragma once
// The baked mapping from the scene's renderers to real-time GI systems, their atlases, probe sets and
// chunked terrains. Loaded with the lightmap settings, answered by lookups, merged when scenes are
// added and split again when they are unloaded.

#include <cstdint>
#include <utility>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialization/Hash128Transfer.h"
#include "serialization/SerializationTypes.h"

class BaseRenderer;

// A stretch of lightmaps (or GI systems and probe sets) one loaded scene contributed.
struct SceneRange
{
    int32_t sceneHandle = 0;
    int32_t first = 0;
    int32_t count = 0;
    int32_t secondFirst = 0;
    int32_t secondCount = 0;
};

// Renderer lightmap indices at least `threshold` (except 0xFFFE and 0xFFFF) move by `delta`.
struct LightmapIndexShift
{
    uint32_t threshold = 0xFFFFFFFFu;
    int32_t delta = 0;

    static LightmapIndexShift None() { return LightmapIndexShift(); }
    // Threshold in the low half, delta in the high half.
    uint64_t Packed() const { return static_cast<uint64_t>(threshold) | (static_cast<uint64_t>(static_cast<uint32_t>(delta)) << 32); }
    bool operator==(const LightmapIndexShift& o) const { return threshold == o.threshold && delta == o.delta; }
    // Applies the shift to one 16-bit renderer index.
    uint16_t Apply(uint16_t index) const
    {
        if (index >= 0xFFFE || index < threshold)
            return index;
        return static_cast<uint16_t>(static_cast<int32_t>(index) + delta);
    }
};

struct EnlightenRendererInformation
{
    PPtr<Object> renderer;
    Vector4f dynamicLightmapSTInSystem{1.0f, 1.0f, 0.0f, 0.0f};
    int32_t systemId = 0;
    Hash128 instanceHash;

    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
        transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
        transfer.Transfer(systemId, "systemId");
        transfer.Transfer(instanceHash, "instanceHash");
    }
};

struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rendererIndex, "rendererIndex");
        transfer.Transfer(rendererSize, "rendererSize");
        transfer.Transfer(atlasIndex, "atlasIndex");
        transfer.Transfer(atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(inputSystemHash, "inputSystemHash");
        transfer.Transfer(radiositySystemHash, "radiositySystemHash");
    }
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(atlasSize, "atlasSize");
        transfer.Transfer(atlasHash, "atlasHash");
        transfer.Transfer(firstSystemId, "firstSystemId");
    }
};

struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSystemId, "firstSystemId");
        transfer.Transfer(numChunksInX, "numChunksInX");
        transfer.Transfer(numChunksInY, "numChunksInY");
    }
};

class EnlightenSceneMapping
{
public:
    static const char* GetTypeString() { return "EnlightenSceneMapping"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Lookups.
    int FindSystemIndex(const Hash128& inputHash) const;
    const EnlightenSystemInformation* FindSystem(const Hash128& inputHash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* FindSystemAtlas(const Hash128& inputHash) const;
    const EnlightenRendererInformation* GetSystemFirstRenderer(int32_t systemIndex) const;
    uint32_t GetSystemRendererCount(int32_t systemIndex) const;
    const EnlightenRendererInformation* GetRendererInformation(int32_t rendererInstanceID) const;
    Hash128 GetInputSystemHashForRenderer(int32_t rendererInstanceID) const;
    void GetRadiositySystemHashes(dynamic_array<Hash128>& out) const;
    void GetProbesetHashes(dynamic_array<Hash128>& out) const;
    bool GetTerrainChunkCounts(const Hash128& inputHash, int32_t& numChunksInX, int32_t& numChunksInY) const;
    bool GetTerrainChunksForRenderer(int32_t rendererInstanceID, int32_t& firstSystem, int32_t* numChunksInX = nullptr,
                                     int32_t* numChunksInY = nullptr) const;
    bool GetTerrainChunkScaleOffset(int32_t rendererInstanceID, const Hash128& inputHash, Vector4f& scaleOffset) const;
    static Vector4f GetRendererDynamicLightmapST(const BaseRenderer* renderer, const EnlightenRendererInformation& record);

    // Changes.
    void ResetSceneRanges(int32_t sceneHandle);
    void AppendSceneMapping(int32_t sceneHandle, const EnlightenSceneMapping& other);
    LightmapIndexShift RemoveSceneMapping(int rangeIndex);
    void BuildRendererLookup();

    dynamic_array<EnlightenRendererInformation>& GetRenderers() { return m_Renderers; }
    dynamic_array<EnlightenSystemInformation>& GetSystems() { return m_Systems; }
    dynamic_array<Hash128>& GetProbesets() { return m_Probesets; }
    dynamic_array<SceneRange>& GetSceneRanges() { return m_SceneRanges; }
    dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() { return m_SystemAtlases; }
    dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() { return m_TerrainChunks; }
    const dynamic_array<SceneRange>& GetSceneRanges() const { return m_SceneRanges; }

private:
    dynamic_array<EnlightenRendererInformation> m_Renderers{kMemRenderer};
    dynamic_array<EnlightenSystemInformation> m_Systems{kMemRenderer};
    dynamic_array<Hash128> m_Probesets{kMemRenderer};
    dynamic_array<SceneRange> m_SceneRanges{kMemRenderer};
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases{kMemRenderer};
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks{kMemRenderer};
    dynamic_array<std::pair<int32_t, int32_t> > m_RendererLookup{kMemRenderer};
};

template<class TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Renderers, "m_Renderers");
    transfer.Transfer(m_Systems, "m_Systems");
    transfer.Transfer(m_Probesets, "m_Probesets");
    transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
    transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
    if constexpr (TransferFunction::kIsReading)
        BuildRendererLookup();
}
