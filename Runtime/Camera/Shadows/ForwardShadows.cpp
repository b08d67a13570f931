#include "Runtime/Camera/Shadows/ForwardShadows.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/RenderLoops/RenderPathSwitches.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/Shadows/ScreenSpaceShadows.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/Shadows/ShadowMapJob.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/TextureReference.h"

const ForwardShadowedLight* ForwardShadows::Find(const CulledLight* light) const
{
    if (light == nullptr)
        return nullptr;
    if (mainLightShadow != nullptr && mainLightShadow->light != nullptr && mainLightShadow->light->light == light->light)
        return mainLightShadow;
    for (const ForwardShadowedLight& record : others)
        if (record.light != nullptr && record.light->light == light->light)
            return &record;
    return nullptr;
}

void InitForwardShadows(ForwardShadows& shadows, const CullResults& results, const Camera& camera, bool opaque)
{
    shadows = ForwardShadows();
    shadows.enabled = opaque && results.m_ShadowCullData != nullptr && !results.m_ShadowCasterRecords.empty() && ShadowsEnabled(true);
    shadows.shadowProjection = GetCurrentQualitySetting().shadowProjection;
    shadows.cameraFar = camera.GetFar();
}

namespace
{
bool HasShadowsHere(const CulledLight* light)
{
    return light != nullptr && light->light != nullptr && light->m_ShadowRecord >= 0 && light->light->m_Shadows.m_Type != 0;
}

void Merge(MinMaxAABB& into, const MinMaxAABB& box)
{
    into.Encapsulate(box.m_Min);
    into.Encapsulate(box.m_Max);
}
} // namespace

void CollectShadowReceiver(ForwardShadows& shadows, const RenderNode& node, const CulledLight* mainLight, const CulledLight* const* additional,
                           int additionalCount, bool additionalShadows, const float viewRow2[4])
{
    if (!shadows.enabled || !node.receiveShadows)
        return;
    const MinMaxAABB box(node.worldBounds);
    if (HasShadowsHere(mainLight))
    {
        if (shadows.main.light == nullptr)
            shadows.main.light = mainLight;
        if (shadows.main.light->light == mainLight->light)
            Merge(shadows.main.receivers, box);
        else
            ExtendShadowReceiverBounds(shadows, box, *mainLight, viewRow2);
    }
    RenderPathBuildSwitches& build = GetRenderPathBuildSwitches();
    (void)build;
    if (!additionalShadows)
        return;
    for (int i = 0; i < additionalCount; ++i)
    {
        const CulledLight* light = additional[i];
        if (light == mainLight || !HasShadowsHere(light) || !light->m_CastsShadowsHere)
            continue;
        if (shadows.main.light != nullptr && shadows.main.light->light == light->light)
            continue;
        ExtendShadowReceiverBounds(shadows, box, *light, viewRow2);
    }
}

void ExtendShadowReceiverBounds(ForwardShadows& shadows, const MinMaxAABB& box, const CulledLight& light, const float viewRow2[4])
{
    for (ForwardShadowedLight& record : shadows.others)
        if (record.light->light == light.light)
        {
            Merge(record.receivers, box);
            return;
        }
    const LightSettingsBlock& block = *light.light;
    if (block.m_Type != kLightDirectional)
    {
        const Vector3f p = block.m_LocalToWorld.GetPosition();
        const float viewDepth = -(viewRow2[0] * p.x + viewRow2[1] * p.y + viewRow2[2] * p.z + viewRow2[3]);
        const bool area = block.m_Type == kLightRectangle || block.m_Type == kLightDisc;
        const float reach = area ? std::max(block.m_AreaSize.x, block.m_AreaSize.y) : block.m_Range;
        if (viewDepth - reach > GetCurrentQualitySetting().shadowDistance)
            return;
    }
    ForwardShadowedLight record;
    record.light = &light;
    record.receivers = box;
    shadows.others.push_back(record);
}

namespace
{
bool PrepareOne(ForwardShadowedLight& record, Camera& camera, const CullResults& results)
{
    ShadowMapCache* cache = camera.GetShadowMapCache();
    record.cached = cache != nullptr ? cache->Find(record.light->light->m_OwnerInstanceID) : nullptr;
    if (record.cached != nullptr)
    {
        record.result = *record.cached;
        record.shadowMap = record.cached->shadowMap;
        return true;
    }
    MinMaxAABB widened = record.receivers;
    if (!widened.IsEmpty())
    {
        widened.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        widened.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    }
    record.job = PrepareShadowMapJob(results, *record.light, widened);
    return record.job != nullptr;
}
} // namespace

const CulledLight* PrepareForwardShadows(ForwardShadows& shadows, Camera& camera, const CullResults& results)
{
    if (!shadows.enabled)
        return nullptr;
    if (shadows.main.light != nullptr)
    {
        if (PrepareOne(shadows.main, camera, results))
            shadows.mainLightShadow = &shadows.main;
    }
    for (ForwardShadowedLight& record : shadows.others)
        PrepareOne(record, camera, results);
    return shadows.mainLightShadow != nullptr ? shadows.main.light : nullptr;
}

void RenderForwardShadowMaps(ForwardShadows& shadows, Camera& camera, const CullResults& results, PassStateContext& state)
{
    if (!shadows.enabled)
        return;
    GfxDevice& device = GetGfxDevice();
    // 1.
    ClearShadowKeywords(state);
    const QualitySetting& quality = GetCurrentQualitySetting();
    RenderPathBuildSwitches& build = GetRenderPathBuildSwitches();
    const bool hasShadows = build.hasShadows == nullptr || build.hasShadows();
    const bool hasSoft = build.hasSoftShadows == nullptr || build.hasSoftShadows();
    const bool soft = SoftShadowsEnabled(hasShadows, hasSoft, quality.shadows, quality.shadowDistance);
    bool any = shadows.mainLightShadow != nullptr;
    for (const ForwardShadowedLight& record : shadows.others)
        any |= record.cached != nullptr || record.job != nullptr;
    shadows.renderMaps = any;
    shadows.hardShadows = !soft;
    if (!any)
        return;
    // 2.
    Vector4f fade;
    ShadowFadeCenterAndType(*results.m_ShadowCullData, fade, shadows.shadowDistance, shadows.fadeDistance);
    device.GetBuiltinParamValuesForWriting().SetVector(kShaderVecShadowFadeCenterAndType, BuiltinVectorValue{fade.x, fade.y, fade.z, fade.w});
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const bool cascadedTier = settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps;
    const bool stereo = camera.IsStereoEnabled();
    auto render = [&](ForwardShadowedLight& record) {
        if (record.cached == nullptr && record.job == nullptr)
            return;
        const LightSettingsBlock& light = *record.light->light;
        const bool fromCache = record.cached != nullptr;
        SetShadowKeywords(state, light.m_Type, light.m_Shadows.m_Type, shadows.shadowProjection, false, soft);
        if (!fromCache)
        {
            const int32_t texture = RenderShadowMap(*record.job, state, 32);
            CopyShadowMapResult(*record.job, texture, record.result);
            record.shadowMap = texture;
        }
        // 4. A directional light with cascades is sampled through the screen-space mask. A stereo
        // camera makes one per eye from the shared map, which stays in the cache; the loop owns
        // that eye's mask.
        if (light.m_Type == kLightDirectional && cascadedTier && record.shadowMap != 0)
        {
            record.screenSpace = true;
            if (!fromCache || stereo)
            {
                PrepareCameraRenderState(camera, state, 0);
                SetShadowMapGlobals(shadows, device, state, *record.light, record.shadowMap, record.result.worldToShadow[0]);
                SetCascadeShaderParams(device, record.result.worldToShadow, record.result.cascadeCount, record.result.splitDistances,
                                       record.result.splitSpheres, state);
                // The mask pass sees the light as any pass does: its parameters, cookie or fallback texture.
                state.keywords.words[0] = SetupLightForPass(light, state.keywords.words[0], device.GetBuiltinParamValuesForWriting(), state.properties,
                                                            LightPassTextures{shadows.defaultSpotCookie, shadows.attenuationTexture}, 1.0f);
                // Outside stereo the map goes back to the pool inside; only the mask remains.
                record.shadowMap = RenderScreenSpaceShadowMask(camera, light, record.shadowMap, light.m_Shadows.m_Type, shadows.shadowProjection,
                                                               state, 32);
                if (stereo)
                    record.ownsScreenTexture = record.shadowMap != 0;
                else
                    record.result.shadowMap = record.shadowMap;
                // Receivers sample the mask from here on.
                SetShadowMapGlobals(shadows, device, state, *record.light, record.shadowMap, record.result.worldToShadow[0]);
            }
        }
        else
        {
            ClearShadowKeywords(state);
        }
        // 5.
        if (!fromCache && record.result.shadowMap != 0)
            if (ShadowMapCache* cache = camera.GetShadowMapCache())
                cache->Insert(record.result, light.m_OwnerInstanceID);
    };
    if (shadows.mainLightShadow != nullptr)
        render(shadows.main);
    for (ForwardShadowedLight& record : shadows.others)
        render(record);
    // 6.
    PrepareCameraRenderState(camera, state, 4);
    ClearShadowKeywords(state);
}

bool SetShadowMapGlobals(const ForwardShadows& shadows, GfxDevice& device, PassStateContext& state, const CulledLight& light, int32_t texture,
                         const Matrix4x4f& worldToShadow)
{
    if (texture == 0)
        return false;
    TextureBindingInfo info;
    if (!GetTextureBindingInfo(texture, info))
        return false;
    const LightSettingsBlock& block = *light.light;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    values.SetMatrix(kShaderMatWorldToShadow0, worldToShadow);
    // With its kind: a point light's map is a cube and binds as one.
    state.properties.SetTextureWithSize(TexturePropertyNames(FastPropertyName("_ShadowMapTexture")), info.textureID, info.width, info.height,
                                        info.texelWidth, info.texelHeight, info.dimension);
    if (block.m_Type == kLightPoint)
    {
        const Vector3f p = block.m_LocalToWorld.GetPosition();
        const float range = block.m_Range;
        values.SetVector(kShaderVecLightPositionRange, BuiltinVectorValue{p.x, p.y, p.z, 1.0f / range});
        const float farPlane = range * 1.01f;
        const float nearPlane = std::max(block.m_Shadows.m_NearPlane, std::min(range * 0.01f, 0.1f));
        values.SetVector(kShaderVecLightProjectionParams, BuiltinVectorValue{farPlane / (nearPlane - farPlane), nearPlane * farPlane / (nearPlane - farPlane),
                                                                             block.m_Shadows.m_Bias, 0.97f});
    }
    const Vector4f fade = CalculateShadowFadeParams(shadows.cameraFar, block.m_Shadows.m_Strength, shadows.shadowDistance, shadows.fadeDistance);
    values.SetVector(kShaderVecLightShadowData, BuiltinVectorValue{fade.x, fade.y, fade.z, fade.w});
    values.SetVector(kShaderVecLightmapFade, BuiltinVectorValue{fade.x, fade.y, fade.z, fade.w});
    const float u = 0.5f / static_cast<float>(std::max(info.width, 1)), v = 0.5f / static_cast<float>(std::max(info.height, 1));
    values.SetVector(kShaderVecShadowOffsets0, BuiltinVectorValue{-u, -v, 0, 0});
    values.SetVector(kShaderVecShadowOffsets0 + 1, BuiltinVectorValue{u, -v, 0, 0});
    values.SetVector(kShaderVecShadowOffsets0 + 2, BuiltinVectorValue{-u, v, 0, 0});
    values.SetVector(kShaderVecShadowOffsets0 + 3, BuiltinVectorValue{u, v, 0, 0});
    return true;
}

void SetupLightShadowForDraw(const ForwardShadows& shadows, GfxDevice& device, PassStateContext& state, const CulledLight& light)
{
    const ForwardShadowedLight* record = shadows.Find(&light);
    if (record != nullptr && SetShadowMapGlobals(shadows, device, state, light, record->shadowMap, record->result.worldToShadow[0]))
    {
        SetShadowKeywords(state, light.light->m_Type, shadows.hardShadows ? std::min(light.light->m_Shadows.m_Type, 1) : light.light->m_Shadows.m_Type,
                          shadows.shadowProjection, record->screenSpace, !shadows.hardShadows);
        return;
    }
    ClearShadowKeywords(state);
}

void ReleaseForwardShadows(ForwardShadows& shadows)
{
    auto release = [](ForwardShadowedLight& record) {
        // A stereo eye's own mask; the map it was made from stays in the camera's cache.
        if (record.ownsScreenTexture)
        {
            CameraServiceHooks& hooks = GetCameraServiceHooks();
            if (hooks.releaseTemporaryTexture != nullptr)
                hooks.releaseTemporaryTexture(record.shadowMap);
            record.ownsScreenTexture = false;
            record.shadowMap = 0;
        }
        if (record.job != nullptr)
        {
            GetGfxDevice().ReleaseThreadsafeObject(record.job);
            record.job = nullptr;
        }
    };
    release(shadows.main);
    for (ForwardShadowedLight& record : shadows.others)
        release(record);
}
