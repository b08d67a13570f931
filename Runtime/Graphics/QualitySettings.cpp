#include "Runtime/Graphics/QualitySettings.h"

#include <algorithm>
#include <cmath>

#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Graphics/Texture.h"

const char* const QualityLevelNames[6] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};

namespace
{
struct LevelRow
{
    int32_t pixelLightCount, shadows, shadowResolution, shadowCascades;
    float shadowDistance;
    int32_t shadowmaskMode, blendWeights, textureQuality, anisotropicTextures, antiAliasing;
    bool softParticles, softVegetation, realtimeReflectionProbes, billboardsFaceCameraPosition;
    int32_t vSyncCount;
    float lodBias;
    int32_t particleRaycastBudget;
};

// The six built-in levels; every field not listed keeps the record's default.
const LevelRow kLevels[6] = {
    {0, 0, 0, 1, 15.0f, 0, 1, 1, 0, 0, false, false, false, false, 0, 0.3f, 4},
    {0, 0, 0, 1, 20.0f, 0, 2, 0, 0, 0, false, false, false, false, 0, 0.4f, 16},
    {1, 1, 0, 1, 20.0f, 0, 2, 0, 1, 0, false, false, false, false, 1, 0.7f, 64},
    {2, 2, 1, 2, 40.0f, 1, 2, 0, 1, 0, false, true, true, true, 1, 1.0f, 256},
    {3, 2, 2, 2, 70.0f, 1, 4, 0, 2, 2, true, true, true, true, 1, 1.5f, 1024},
    {4, 2, 2, 4, 150.0f, 1, 4, 0, 2, 2, true, true, true, true, 1, 2.0f, 4096},
};

int32_t AllowedOneTwoFour(int32_t v)
{
    v = std::clamp(v, 1, 4);
    return v == 3 ? 2 : v;
}

QualityApplyHooks g_ApplyHooks;
} // namespace

QualityApplyHooks& GetQualityApplyHooks()
{
    return g_ApplyHooks;
}

void QualitySetting::CheckConsistency()
{
    pixelLightCount = std::max(pixelLightCount, 0);
    shadows = std::clamp(shadows, 0, 2);
    shadowResolution = std::clamp(shadowResolution, 0, 3);
    shadowProjection = std::clamp(shadowProjection, 0, 1);
    shadowCascades = AllowedOneTwoFour(shadowCascades);
    if (antiAliasing <= 1)
        antiAliasing = 0;
    else if (antiAliasing <= 3)
        antiAliasing = 2;
    else if (antiAliasing <= 7)
        antiAliasing = 4;
    else
        antiAliasing = 8;
    if (shadowDistance < 0.0f)
        shadowDistance = 0.0f;
    if (shadowNearPlaneOffset < 0.0f)
        shadowNearPlaneOffset = 0.0f;
    blendWeights = AllowedOneTwoFour(blendWeights);
    textureQuality = std::clamp(textureQuality, 0, 10);
    anisotropicTextures = std::clamp(anisotropicTextures, 0, 2);
    vSyncCount = std::clamp(vSyncCount, 0, 4);
    // Also catches a bias that is not a number.
    if (!(lodBias > 0.01f))
        lodBias = 0.01f;
    maximumLODLevel = std::clamp(maximumLODLevel, 0, 7);
    streamingMipmapsRenderersPerFrame = std::max(streamingMipmapsRenderersPerFrame, 1);
    streamingMipmapsMaxLevelReduction = std::clamp(streamingMipmapsMaxLevelReduction, 1, 7);
    streamingMipmapsMaxFileIORequests = std::max(streamingMipmapsMaxFileIORequests, 1);
}

std::vector<QualitySetting> QualitySettings::BuildBuiltinLevels()
{
    std::vector<QualitySetting> levels(6);
    for (int i = 0; i < 6; ++i)
    {
        QualitySetting& q = levels[i];
        const LevelRow& r = kLevels[i];
        q.name = QualityLevelNames[i];
        q.pixelLightCount = r.pixelLightCount;
        q.shadows = r.shadows;
        q.shadowResolution = r.shadowResolution;
        q.shadowCascades = r.shadowCascades;
        q.shadowDistance = r.shadowDistance;
        q.shadowmaskMode = r.shadowmaskMode;
        q.blendWeights = r.blendWeights;
        q.textureQuality = r.textureQuality;
        q.anisotropicTextures = r.anisotropicTextures;
        q.antiAliasing = r.antiAliasing;
        q.softParticles = r.softParticles;
        q.softVegetation = r.softVegetation;
        q.realtimeReflectionProbes = r.realtimeReflectionProbes;
        q.billboardsFaceCameraPosition = r.billboardsFaceCameraPosition;
        q.vSyncCount = r.vSyncCount;
        q.lodBias = r.lodBias;
        q.particleRaycastBudget = r.particleRaycastBudget;
    }
    return levels;
}

void QualitySettings::Reset()
{
    Super::Reset();
    m_QualitySettings = BuildBuiltinLevels();
    m_CurrentQuality = 5;
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(BuildBuiltinLevels()[3]);
    for (QualitySetting& q : m_QualitySettings)
        q.CheckConsistency();
    m_CurrentQuality = std::clamp(m_CurrentQuality, 0, static_cast<int32_t>(m_QualitySettings.size()) - 1);
}

void QualitySettings::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    const int32_t stored = PlayerPrefs::GetInt("VivovGraphicsQuality", m_CurrentQuality);
    m_CurrentQuality = std::clamp(stored, 0, std::max(static_cast<int32_t>(m_QualitySettings.size()) - 1, 0));
    ApplyCurrentLevel();
}

void QualitySettings::ApplyCurrentLevel()
{
    if (m_QualitySettings.empty())
        return;
    const QualitySetting& level = GetCurrent();
    Texture::SetAnisoLimit(level.anisotropicTextures);
    Texture::SetMasterTextureLimit(level.textureQuality, true);
    QualityApplyHooks& hooks = g_ApplyHooks;
    if (hooks.setLODBias != nullptr)
        hooks.setLODBias(level.lodBias);
    int32_t maximumLOD = level.maximumLODLevel;
    if (IsWorldPlaying())
        maximumLOD = std::max(maximumLOD, m_StrippedMaximumLODLevel);
    if (hooks.setMaximumLODLevel != nullptr)
        hooks.setMaximumLODLevel(maximumLOD);
    if (hooks.setStreamingActive != nullptr)
        hooks.setStreamingActive(level.streamingMipmapsActive);
    if (hooks.setStreamingMemoryBudget != nullptr)
        hooks.setStreamingMemoryBudget(level.streamingMipmapsMemoryBudget);
    if (hooks.setStreamingRenderersPerFrame != nullptr &&
        (hooks.getStreamingRenderersPerFrame == nullptr || hooks.getStreamingRenderersPerFrame() != level.streamingMipmapsRenderersPerFrame))
        hooks.setStreamingRenderersPerFrame(level.streamingMipmapsRenderersPerFrame);
}

std::vector<core::string> QualitySettings::GetLevelNames() const
{
    std::vector<core::string> names;
    for (const QualitySetting& q : m_QualitySettings)
        names.push_back(q.name);
    return names;
}

QualitySettings* GetQualitySettingsPtr()
{
    Object* o = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
    return o != nullptr && o->IsDerivedFrom(TypeOf<QualitySettings>()) ? static_cast<QualitySettings*>(o) : nullptr;
}

QualitySettings& GetQualitySettings()
{
    return *GetQualitySettingsPtr();
}

const QualitySetting& GetCurrentQualitySetting()
{
    static const QualitySetting kDefault;
    QualitySettings* q = GetQualitySettingsPtr();
    if (q == nullptr || q->GetLevels().empty())
        return kDefault;
    return q->GetCurrent();
}
