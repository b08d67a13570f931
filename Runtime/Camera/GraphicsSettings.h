#pragma once
// GraphicsSettings: the project-wide settings of the render loops (manager slot 6): the built-in
// shaders of the deferred, shadow, depth-normals, motion-vector, halo and flare passes, the shaders
// always kept, the sprites' default material, the cameras' initial transparency sort, the per-tier
// quality switches and the light colour rules. It renders nothing itself.
//
// The eight built-in shader records lie in memory in one order, are stored in another, and are
// indexed by kind in a third: always map them by name.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/AssetTypeForwards.h"
#include "Runtime/Shaders/GpuPrograms/ShaderVariantCollection.h"
#include "serialization/TransferBase.h"

// A stored reference to an object of a class this engine does not load here (the scriptable
// pipeline asset): kept as stored and never resolved.
template<const char* TypeName>
struct StoredReference
{
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;

    static const char* GetTypeString() { return TypeName; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID", 0x800001);
        transfer.Transfer(m_PathID, "m_PathID", 0x800001);
    }
};
inline constexpr char kMonoBehaviourPPtrName[] = "PPtr<MonoBehaviour>";
typedef PPtr<ShaderVariantCollection> ShaderVariantCollectionReference;
typedef StoredReference<kMonoBehaviourPPtrName> MonoBehaviourReference;

enum BuiltinShaderKind : int32_t
{
    kBuiltinShaderDeferred = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferred = 2,
    kBuiltinShaderScreenSpaceShadows = 3,
    kBuiltinShaderDepthNormals = 4,
    kBuiltinShaderMotionVectors = 5,
    kBuiltinShaderLightHalo = 6,
    kBuiltinShaderLensFlare = 7,
};

struct BuiltinShaderSettings
{
    PPtr<Shader> m_Shader;
    // 0 switches the feature off; any other value uses m_Shader.
    int32_t m_Mode = 1;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Shader, "m_Shader");
    }
};

struct TierGraphicsSettings
{
    int32_t renderingPath = 0;
    int32_t hdrMode = 0;
    int32_t realtimeGICPUUsage = 0;
    bool useCascadedShadowMaps = false;
    bool prefer32BitShadowMaps = false;
    bool enableLPPV = false;
    bool useHDR = false;

    static const char* GetTypeString() { return "TierGraphicsSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderingPath, "renderingPath");
        transfer.Transfer(hdrMode, "hdrMode");
        transfer.Transfer(realtimeGICPUUsage, "realtimeGICPUUsage");
        transfer.Transfer(useCascadedShadowMaps, "useCascadedShadowMaps");
        transfer.Transfer(prefer32BitShadowMaps, "prefer32BitShadowMaps");
        transfer.Transfer(enableLPPV, "enableLPPV");
        transfer.Transfer(useHDR, "useHDR");
        transfer.Align();
    }
};

// A 32-bit keyword bit set as stored: an array of exactly one word.
struct FixedBitset32 : std::vector<uint32_t>
{
    FixedBitset32() : std::vector<uint32_t>(1, 0u) {}
    uint32_t Word() const { return empty() ? 0u : front(); }
};

namespace TransferDetail
{
template<>
struct ContainerTraits<FixedBitset32>
{
    static constexpr bool kIsContainer = true;
    static constexpr bool kIsAssociative = false;
    static constexpr bool kAlignsAfter = true;
    typedef uint32_t value_type;
    typedef uint32_t element_type;
    static const char* TypeName() { return "fixed_bitset"; }
    static void Resize(FixedBitset32& c, size_t n) { c.resize(n); }
};
} // namespace TransferDetail

struct PlatformShaderDefines
{
    int32_t shaderPlatform = -1;
    FixedBitset32 defines_Tier1;
    FixedBitset32 defines_Tier2;
    FixedBitset32 defines_Tier3;

    static const char* GetTypeString() { return "PlatformShaderDefines"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(shaderPlatform, "shaderPlatform");
        transfer.Transfer(defines_Tier1, "defines_Tier1");
        transfer.Transfer(defines_Tier2, "defines_Tier2");
        transfer.Transfer(defines_Tier3, "defines_Tier3");
        if constexpr (TransferFunction::kIsReading)
        {
            // A stored set of another length than one word is refused: readers index one word.
            for (FixedBitset32* bits : {&defines_Tier1, &defines_Tier2, &defines_Tier3})
                if (bits->size() != 1)
                    *bits = FixedBitset32();
        }
        transfer.Align();
    }
};

class GraphicsSettings : public GlobalGameManager
{
    DECLARE_NATIVE_CLASS(GraphicsSettings, GlobalGameManager, GraphicsSettings)
public:
    explicit GraphicsSettings(MemLabelId label) : GlobalGameManager(label) {}
    ~GraphicsSettings() override = default;

    void AwakeAfterLoad(int32_t) override {}
    void ResetWithSmartDefaults() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The record of a kind; an unknown kind gives the deferred record.
    BuiltinShaderSettings& SettingsForBuiltinKind(int32_t kind);
    // The active tier's record (tier 0..2 from the graphics capabilities).
    const TierGraphicsSettings& GetTierSettings(int32_t tier) const;
    TierGraphicsSettings& GetTierSettingsForWriting(int32_t tier);
    // 0 with the skip flag; else a custom pipeline's 2D material, or the sprites' default material.
    int32_t DefaultSpriteMaterialID(bool skip) const;
    void SetSpritesDefaultMaterial(PPtr<Material> material) { m_SpritesDefaultMaterial = material; }
    // No scriptable pipeline runs here.
    int32_t CustomRenderPipelineID() const { return 0; }
    int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    void SetTransparencySort(int32_t mode, const Vector3f& axis)
    {
        m_TransparencySortMode = mode;
        m_TransparencySortAxis = axis;
    }
    bool GetLightsUseLinearIntensity() const { return m_LightsUseLinearIntensity; }
    bool GetLightsUseColorTemperature() const { return m_LightsUseColorTemperature; }
    // Store the flag; a change refreshes every light's colour.
    void SetLightsUseLinearIntensity(bool value);
    void SetLightsUseColorTemperature(bool value);
    const std::vector<PPtr<Shader> >& GetAlwaysIncludedShaders() const { return m_AlwaysIncludedShaders; }
    const std::vector<ShaderVariantCollectionReference>& GetPreloadedShaders() const { return m_PreloadedShaders; }
    const std::vector<PlatformShaderDefines>& GetShaderDefines() const { return m_ShaderDefinesPerShaderCompiler; }
    // Copies the first defines entry of the given shader platform into the current ones.
    void SelectPlatformShaderDefines(int32_t shaderPlatform);
    // Every preloaded collection that resolves warms up its variants (each collection once).
    void WarmUpPreloadedCollections();
    const PlatformShaderDefines& GetCurrentPlatformShaderDefines() const { return m_CurrentPlatformShaderDefines; }

private:
    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_ScreenSpaceShadows;
    BuiltinShaderSettings m_LegacyDeferred;
    BuiltinShaderSettings m_MotionVectors;
    BuiltinShaderSettings m_DepthNormals;
    BuiltinShaderSettings m_LightHalo;
    BuiltinShaderSettings m_LensFlare;
    std::vector<PPtr<Shader> > m_AlwaysIncludedShaders;
    std::vector<ShaderVariantCollectionReference> m_PreloadedShaders;
    PPtr<Material> m_SpritesDefaultMaterial;
    MonoBehaviourReference m_CustomRenderPipeline;
    TierGraphicsSettings m_TierSettings[3];
    std::vector<PlatformShaderDefines> m_ShaderDefinesPerShaderCompiler;
    PlatformShaderDefines m_CurrentPlatformShaderDefines;
    int32_t m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis{0.0f, 0.0f, 1.0f};
    bool m_LightsUseLinearIntensity = false;
    bool m_LightsUseColorTemperature = false;
    bool m_LogWhenShaderIsCompiled = false;
};

// Tells every light to recompute its colour with the linear-intensity flag (set by the lights'
// owner; nothing without lights).
void SetRefreshAllLightColorsHook(void (*hook)(bool linearIntensity));
void RefreshAllLightColors(bool linearIntensity);

// The settings in manager slot 6, or null before they load.
GraphicsSettings* GetGraphicsSettingsPtr();

// The material of a built-in shader pass: made from the record's shader (hide flags 61) when the
// cache is empty, or switched to that shader when it changed. Nothing without a shader; a shader
// with fewer than `minPasses` passes in its active sub-shader logs an error and leaves the cache.
void PrepareBuiltinShaderMaterial(const BuiltinShaderSettings& settings, Material*& material, int minPasses);

template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(12);
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
    transfer.Transfer(m_ScreenSpaceShadows, "m_ScreenSpaceShadows");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_DepthNormals, "m_DepthNormals");
    transfer.Transfer(m_MotionVectors, "m_MotionVectors");
    transfer.Transfer(m_LightHalo, "m_LightHalo");
    transfer.Transfer(m_LensFlare, "m_LensFlare");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
    transfer.Transfer(m_SpritesDefaultMaterial, "m_SpritesDefaultMaterial");
    transfer.Transfer(m_CustomRenderPipeline, "m_CustomRenderPipeline");
    transfer.Transfer(m_TransparencySortMode, "m_TransparencySortMode");
    transfer.Transfer(m_TransparencySortAxis, "m_TransparencySortAxis");
    transfer.Transfer(m_TierSettings[0], "m_TierSettings_Tier1");
    transfer.Transfer(m_TierSettings[1], "m_TierSettings_Tier2");
    transfer.Transfer(m_TierSettings[2], "m_TierSettings_Tier3");
    transfer.Transfer(m_ShaderDefinesPerShaderCompiler, "m_ShaderDefinesPerShaderCompiler");
    bool linear = m_LightsUseLinearIntensity;
    transfer.Transfer(linear, "m_LightsUseLinearIntensity");
    bool readLinear = false;
    if constexpr (TransferFunction::kIsConvertingRead)
        readLinear = transfer.LastFieldFound();
    else
        readLinear = TransferFunction::kIsReading;
    bool temperature = m_LightsUseColorTemperature;
    transfer.Transfer(temperature, "m_LightsUseColorTemperature");
    bool readTemperature = false;
    if constexpr (TransferFunction::kIsConvertingRead)
        readTemperature = transfer.LastFieldFound();
    else
        readTemperature = TransferFunction::kIsReading;
    transfer.Transfer(m_LogWhenShaderIsCompiled, "m_LogWhenShaderIsCompiled");
    if constexpr (TransferFunction::kIsReading)
    {
        if constexpr (TransferFunction::kIsConvertingRead)
        {
            // Data of version 10 and older predates the light flags' meaning: both are off.
            if (transfer.IsVersionAtMost(10))
            {
                linear = false;
                temperature = false;
                readLinear = readTemperature = true;
            }
        }
        if (readLinear)
            SetLightsUseLinearIntensity(linear);
        if (readTemperature)
            SetLightsUseColorTemperature(temperature);
    }
}
