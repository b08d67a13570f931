#pragma once
// QualitySettings: the project-wide list of rendering quality levels and the index of the current
// one. At load the player's stored choice ("VivovGraphicsQuality") picks the level; the settings
// that need pushing (anisotropic filtering, texture resolution, LOD values, texture streaming) go
// to their owners, every other field is read by its consumer straight from the current level.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/CoreString.h"

// One quality level. Field order here is the serialized order (the stored layout binds).
struct QualitySetting
{
    core::string name{"Very Low"};
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 3.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split{1.0f / 15.0f, 3.0f / 15.0f, 7.0f / 15.0f};
    int32_t shadowmaskMode = 0;
    int32_t blendWeights = 1;
    int32_t textureQuality = 1;
    int32_t anisotropicTextures = 0;
    int32_t antiAliasing = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    int32_t vSyncCount = 0;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    bool streamingMipmapsActive = false;
    bool streamingMipmapsAddAllCameras = true;
    float streamingMipmapsMemoryBudget = 512.0f;
    int32_t streamingMipmapsRenderersPerFrame = 512;
    int32_t streamingMipmapsMaxLevelReduction = 2;
    int32_t streamingMipmapsMaxFileIORequests = 1024;
    int32_t particleRaycastBudget = 4;
    int32_t asyncUploadTimeSlice = 2;
    int32_t asyncUploadBufferSize = 16;
    bool asyncUploadPersistentBuffer = true;
    float resolutionScalingFixedDPIFactor = 1.0f;

    static const char* GetTypeString() { return "QualitySetting"; }
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class QualitySettings : public GlobalGameManager
{
    DECLARE_NATIVE_CLASS(QualitySettings, GlobalGameManager, QualitySettings)
public:
    explicit QualitySettings(MemLabelId label) : GlobalGameManager(label) {}
    ~QualitySettings() override = default;

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // Pushes the current level into the texture, LOD and streaming systems.
    void ApplyCurrentLevel();
    std::vector<core::string> GetLevelNames() const;
    int32_t GetCurrentIndex() const { return m_CurrentQuality; }
    const QualitySetting& GetCurrent() const { return m_QualitySettings[m_CurrentQuality]; }
    QualitySetting& GetCurrentForWriting() { return m_QualitySettings[m_CurrentQuality]; }
    const std::vector<QualitySetting>& GetLevels() const { return m_QualitySettings; }
    std::vector<QualitySetting>& GetLevelsForWriting() { return m_QualitySettings; }
    void SetCurrentIndexForTests(int32_t index) { m_CurrentQuality = index; }
    int32_t GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }

    void SetPixelLightCount(int32_t count) { GetCurrentForWriting().pixelLightCount = count; }
    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    // A negative distance is stored as 0.
    void SetShadowDistance(float distance) { GetCurrentForWriting().shadowDistance = distance < 0.0f ? 0.0f : distance; }

    // The six built-in levels, "Very Low" to "Ultra".
    static std::vector<QualitySetting> BuildBuiltinLevels();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    std::vector<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
    int32_t m_CurrentQuality = 0;
};

QualitySettings& GetQualitySettings();
// Null before the global managers are loaded.
QualitySettings* GetQualitySettingsPtr();
// The current level, or a default record when there is no manager (or no level).
const QualitySetting& GetCurrentQualitySetting();

// What the quality levels push into owners that live above this library (LOD group manager,
// texture streaming); each hook may be absent.
struct QualityApplyHooks
{
    void (*setLODBias)(float bias) = nullptr;
    void (*setMaximumLODLevel)(int32_t level) = nullptr;
    void (*setStreamingActive)(bool active) = nullptr;
    void (*setStreamingMemoryBudget)(float megabytes) = nullptr;
    int32_t (*getStreamingRenderersPerFrame)() = nullptr;
    void (*setStreamingRenderersPerFrame)(int32_t count) = nullptr;
};
QualityApplyHooks& GetQualityApplyHooks();

// The names of the six built-in levels, used by the converting read of old data.
extern const char* const QualityLevelNames[6];

template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(name, "name");
    transfer.Transfer(pixelLightCount, "pixelLightCount");
    transfer.Transfer(shadows, "shadows");
    transfer.Transfer(shadowResolution, "shadowResolution");
    transfer.Transfer(shadowProjection, "shadowProjection");
    transfer.Transfer(shadowCascades, "shadowCascades");
    transfer.Transfer(shadowDistance, "shadowDistance");
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset");
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split");
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", 0x200000);
    transfer.Transfer(shadowmaskMode, "shadowmaskMode");
    transfer.Transfer(blendWeights, "blendWeights");
    transfer.Transfer(textureQuality, "textureQuality");
    transfer.Transfer(anisotropicTextures, "anisotropicTextures");
    transfer.Transfer(antiAliasing, "antiAliasing");
    transfer.Transfer(softParticles, "softParticles");
    transfer.Transfer(softVegetation, "softVegetation", 1);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes");
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition");
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount");
    if constexpr (TransferFunction::kIsConvertingRead)
    {
        // The first layout had a switch instead of a count.
        if (transfer.IsVersionAtMost(1))
        {
            bool syncToVBL = false;
            transfer.Transfer(syncToVBL, "syncToVBL");
            vSyncCount = syncToVBL ? 1 : 0;
        }
    }
    transfer.Transfer(lodBias, "lodBias");
    transfer.Transfer(maximumLODLevel, "maximumLODLevel");
    transfer.Transfer(streamingMipmapsActive, "streamingMipmapsActive");
    transfer.Transfer(streamingMipmapsAddAllCameras, "streamingMipmapsAddAllCameras");
    transfer.Align();
    transfer.Transfer(streamingMipmapsMemoryBudget, "streamingMipmapsMemoryBudget");
    transfer.Transfer(streamingMipmapsRenderersPerFrame, "streamingMipmapsRenderersPerFrame");
    transfer.Transfer(streamingMipmapsMaxLevelReduction, "streamingMipmapsMaxLevelReduction");
    transfer.Transfer(streamingMipmapsMaxFileIORequests, "streamingMipmapsMaxFileIORequests");
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice");
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize");
    transfer.Transfer(asyncUploadPersistentBuffer, "asyncUploadPersistentBuffer");
    transfer.Align();
    transfer.Transfer(resolutionScalingFixedDPIFactor, "resolutionScalingFixedDPIFactor");
    transfer.Align();
}

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    transfer.Align();
    if constexpr (TransferFunction::kIsConvertingRead)
    {
        if (transfer.IsVersionAtMost(4))
        {
            int32_t defaultMobile = 2;
            transfer.Transfer(defaultMobile, "m_DefaultMobileQuality");
            m_CurrentQuality = defaultMobile;
            if (m_QualitySettings.size() == 6)
                for (int i = 0; i < 6; ++i)
                    m_QualitySettings[i].name = QualityLevelNames[i];
        }
        if (transfer.IsVersionAtMost(3))
        {
            static const char* const kOldNames[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
            std::vector<QualitySetting> levels = BuildBuiltinLevels();
            for (int i = 0; i < 6; ++i)
            {
                transfer.Transfer(levels[i], kOldNames[i]);
                if (transfer.IsVersionAtMost(2))
                    levels[i].shadowProjection = 0;
            }
            m_QualitySettings = levels;
        }
    }
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}
