#pragma once
// LightmapSettings: the per-scene manager (context slot 22) of the baked lightmap sets, the lightmaps
// mode, the GI settings, the light-probe reference, the shadow-mask switch and the renderer-to-GI
// mapping. The render loops read a counted snapshot of its render-time data (LightmapSettingsData),
// which is copied before every change so a frame's snapshot never moves under it. Additively loaded
// scenes append their lightmaps here and take them away again on unload.

#include <atomic>
#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/GISettings.h"
#include "Runtime/Graphics/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/AssetTypeForwards.h"
#include "Runtime/Utilities/OpenHashMap.h"

class Texture;
class LightProbes;

// The light-probe asset class is not part of this build; its references are stored under its name.
template<>
const TypeRecord* TypeOf<LightProbes>();

struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_DirLightmap;
    PPtr<Texture2D> m_ShadowMask;

    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Lightmap, "m_Lightmap");
        transfer.Transfer(m_DirLightmap, "m_DirLightmap");
        transfer.Transfer(m_ShadowMask, "m_ShadowMask");
        if constexpr (TransferFunction::kIsConvertingRead)
        {
            if (transfer.IsVersionAtMost(1))
                transfer.Transfer(m_DirLightmap, "m_IndirectLightmap");
        }
    }
};

struct LightmapTextureIDs
{
    TextureID lightmap = 0;
    TextureID dirLightmap = 0;
    TextureID shadowMask = 0;
};

// The render-time block shared with the render loops.
struct LightmapSettingsData
{
    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    int32_t bakeMode = 1;
    int32_t lightmapsMode = 1; // 0 "Non-Directional", 1 "Directional"
    bool hasShadowMasks = false;
    dynamic_array<LightmapTextureIDs> lightmaps;
    dynamic_array<LightmapTextureIDs> realtimeLightmaps;
    GISettings giSettings;

    explicit LightmapSettingsData(MemLabelId l) : label(l), lightmaps(l), realtimeLightmaps(l) {}
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the block when this was the last reference.
    void Release();
};

class LightmapSettings : public LevelGameManager
{
    DECLARE_NATIVE_CLASS(LightmapSettings, LevelGameManager, LightmapSettings)
public:
    static constexpr int32_t kMaxLightmaps = 65533;

    explicit LightmapSettings(MemLabelId label);
    ~LightmapSettings() override;

    void Reset() override;
    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const LightmapSettingsData& GetSharedData();
    // The holder releases the block with LightmapSettingsData::Release.
    LightmapSettingsData* AcquireSharedData();
    void MakeSharedDataUnique();
    void RebuildLightmapTable();
    void SetRealtimeLightmapTable(const LightmapTextureIDs* entries, size_t count);
    static TextureID GetLightmapTextureID(const Texture* texture);

    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    // Replaces the whole list (scripts and loaders); rebuilds the table.
    void SetLightmaps(const LightmapData* lightmaps, size_t count);
    void AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps);
    LightmapIndexShift RemoveLightmapsOfScene(int32_t sceneHandle);
    void ResetSceneRanges(int32_t sceneHandle);
    const dynamic_array<SceneRange>& GetSceneRanges() const { return m_SceneRanges; }
    void CopyFrom(LightmapSettings& other);

    void SetLightProbes(Object* lightProbes) { m_LightProbes = lightProbes != nullptr ? lightProbes->GetInstanceID() : 0; }
    int32_t GetLightProbesInstanceID() const { return m_LightProbes; }
    Object* GetLightProbes() const;
    bool HasLightProbes() const;
    bool HasLightProbeData() const;

    Vector4f GetLightmapDecodeValues() const;
    Vector3f GetRealtimeLightmapDecodeValues() const;

    int32_t GetLightmapsMode() const { return m_SharedData->lightmapsMode; }
    void SetLightmapsMode(int32_t mode);
    int32_t GetBakeMode() const { return m_SharedData->bakeMode; }
    void SetBakeMode(int32_t mode);
    const GISettings& GetGISettings() const { return m_SharedData->giSettings; }
    GISettings& GetGISettingsForWriting();
    bool GetUseShadowmask() const { return m_UseShadowmask; }
    void SetUseShadowmask(bool value) { m_UseShadowmask = value; }

    // Every scene (non-persistent) renderer; the optional second kind is not in this build.
    static void CollectSceneRenderers(dynamic_array<Object*>& out);
    static void CollectSceneOptionalLightmappedObjects(dynamic_array<Object*>& out);

private:
    void NormalizeAfterTransfer();

    LightmapSettingsData* m_SharedData = nullptr;
    int32_t m_LightProbes = 0;
    dynamic_array<LightmapData> m_Lightmaps;
    dynamic_array<SceneRange> m_SceneRanges;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    bool m_UseShadowmask = true;
};

LightmapSettings& GetLightmapSettings();
LightmapSettings* GetLightmapSettingsPtr();

// The real-time GI output texture format (the GI runtime's answer); none in this build.
typedef int32_t (*RealtimeGIOutputFormatQuery)();
void SetRealtimeGIOutputFormatQuery(RealtimeGIOutputFormatQuery query);

// The scenes' own render and lightmap settings, by scene handle (kept while additive scenes live).
class SceneManagerRegistry
{
public:
    void Register(int32_t sceneHandle, LightmapSettings* lightmapSettings, LevelGameManager* renderSettings);
    void Unregister(int32_t sceneHandle);
    void Clear();
    LightmapSettings* FindLightmapSettings(int32_t sceneHandle) const;
    LevelGameManager* FindRenderSettings(int32_t sceneHandle) const;

private:
    OpenHashMap<int32_t, LevelGameManager*> m_RenderSettings{kMemRenderer};
    OpenHashMap<int32_t, LightmapSettings*> m_LightmapSettings{kMemRenderer};
};

// Null before start-up and after shut-down.
SceneManagerRegistry* GetSceneManagerRegistry();

void BindLightmapClasses();

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    MakeSharedDataUnique();
    Super::Transfer(transfer);
    transfer.SetVersion(11);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    PPtr<LightProbes> lightProbes(m_LightProbes);
    transfer.Transfer(lightProbes, "m_LightProbes");
    m_LightProbes = lightProbes.GetInstanceID();
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_SharedData->lightmapsMode, "m_LightmapsMode");
    transfer.Align();
    GISettings& gi = m_SharedData->giSettings;
    // A baked-only environment mode is stored as realtime when baked lightmaps are off.
    const uint32_t environmentMode = gi.m_EnvironmentLightingMode;
    if constexpr (TransferFunction::kIsWriting)
    {
        if (environmentMode == 1 && !gi.m_EnableBakedLightmaps)
            gi.m_EnvironmentLightingMode = 0;
    }
    transfer.Transfer(gi, "m_GISettings");
    if constexpr (TransferFunction::kIsWriting)
        gi.m_EnvironmentLightingMode = environmentMode;
    transfer.Transfer(m_UseShadowmask, "m_UseShadowmask");
    if constexpr (TransferFunction::kIsConvertingRead)
    {
        if (transfer.IsVersionAtMost(3))
            m_SharedData->lightmapsMode = 1;
        if (transfer.IsVersionAtMost(1))
            m_SharedData->bakeMode = 2; // normalised below
        if (transfer.IsVersionAtMost(8) && m_SharedData->lightmapsMode >= 2)
            m_SharedData->lightmapsMode = 1;
        if (transfer.IsVersionAtMost(9))
        {
            int32_t shadowMaskMode = 0;
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
            m_UseShadowmask = shadowMaskMode > 0;
        }
        if (transfer.IsVersionAtMost(10))
        {
            bool old = m_UseShadowmask;
            transfer.Transfer(old, "m_UseShadowMask");
            m_UseShadowmask = old;
        }
    }
    MakeSharedDataUnique();
    NormalizeAfterTransfer();
}
