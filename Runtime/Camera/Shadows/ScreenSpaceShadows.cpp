#include "Runtime/Camera/Shadows/ScreenSpaceShadows.h"

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/RenderLoops/RenderPathSwitches.h"
#include "Runtime/Camera/ScreenProjection.h"
#include "Runtime/Camera/Shadows/ShadowMapJob.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"

void SetCascadeShaderParams(GfxDevice& device, const Matrix4x4f worldToShadow[4], int cascadeCount, const float splitDistances[5],
                            const Vector4f splitSpheres[4], PassStateContext& state)
{
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    for (int i = 1; i < 4; ++i)
        values.SetMatrix(kShaderMatWorldToShadow0 + i, worldToShadow[i]);
    values.SetVector(kShaderVecLightSplitsNear, BuiltinVectorValue{splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]});
    values.SetVector(kShaderVecLightSplitsFar, BuiltinVectorValue{splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]});
    for (int i = 0; i < 4; ++i)
        values.SetVector(kShaderVecShadowSplitSpheres0 + i, BuiltinVectorValue{splitSpheres[i].x, splitSpheres[i].y, splitSpheres[i].z, splitSpheres[i].w});
    values.SetVector(kShaderVecShadowSplitSqRadii, BuiltinVectorValue{splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w});
    float s[4];
    for (int i = 0; i < 4; ++i)
        s[i] = Magnitude(worldToShadow[i].GetColumn3(0)) + 1e-6f;
    values.SetVector(kShaderVecShadowCascadeScales, BuiltinVectorValue{1.0f, s[0] / s[1], s[0] / s[2], s[0] / s[3]});
    if (cascadeCount < 2)
        state.keywords.Enable(kKeywordShadowsSingleCascade);
    else
        state.keywords.Disable(kKeywordShadowsSingleCascade);
}

void ClearShadowKeywords(PassStateContext& state)
{
    for (int bit = kKeywordShadowsDepth; bit <= kKeywordShadowsSingleCascade; ++bit)
        state.keywords.Disable(bit);
}

int FindScreenSpaceShadowPass(const Shader& shader, int subShader, bool soft, bool inverseProjection)
{
    const RuntimeShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr || subShader < 0 || static_cast<size_t>(subShader) >= runtime->subShaders.size())
        return 0;
    const SubShader& sub = *runtime->subShaders[static_cast<size_t>(subShader)];
    static const int32_t filterTag = ShaderTagRegistry::GetID("ShadowmapFilter");
    auto find = [&sub](const char* value) {
        const int32_t id = ShaderTagRegistry::GetID(value);
        for (size_t i = 0; i < sub.passes.size(); ++i)
            if (sub.passes[i]->tags.count(filterTag) != 0 && sub.passes[i]->GetTag(filterTag) == id)
                return static_cast<int>(i);
        return -1;
    };
    int found = -1;
    if (soft && inverseProjection)
    {
        found = find("PCF_SOFT_FORCE_INV_PROJECTION_IN_PS");
        if (found < 0)
            found = find("PCF_SOFT");
    }
    else if (soft)
        found = find("PCF_SOFT");
    else if (inverseProjection)
        found = find("HardShadow_FORCE_INV_PROJECTION_IN_PS");
    return found > 0 ? found : 0;
}

bool NeedsInverseProjectionShadowPass(int projectionMatrixMode, const Matrix4x4f& projection)
{
    return projectionMatrixMode == kProjectionExplicit &&
           !(projection.Get(3, 0) == 0.0f && projection.Get(3, 1) == 0.0f && projection.Get(3, 2) == 0.0f && projection.Get(3, 3) == 1.0f);
}

namespace
{
int32_t g_MaskMaterial = 0;
int32_t g_MaskShader = 0;
bool g_WarnedDisabled = false;

Material* GetMaskMaterial()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const BuiltinShaderSettings& entry = settings->SettingsForBuiltinKind(kBuiltinShaderScreenSpaceShadows);
    Shader* shader = entry.m_Mode != 0 ? entry.m_Shader.Dereference() : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = PPtr<Material>(g_MaskMaterial).Dereference();
    if (material != nullptr && g_MaskShader == shader->GetInstanceID())
        return material;
    // Hidden and never saved (hide flags 61).
    material = Material::CreateMaterial(shader, 61);
    if (material == nullptr || material->GetPassCount() < 1)
        return nullptr;
    g_MaskMaterial = material->GetInstanceID();
    g_MaskShader = shader->GetInstanceID();
    return material;
}

void ReleaseToPool(int32_t texture)
{
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    if (texture != 0 && hooks.releaseTemporaryTexture != nullptr)
        hooks.releaseTemporaryTexture(texture);
}
} // namespace

void CleanupScreenSpaceShadowMaterial()
{
    g_MaskMaterial = 0;
    g_MaskShader = 0;
}

int32_t RenderScreenSpaceShadowMask(Camera& camera, const LightSettingsBlock& light, int32_t shadowMap, int shadowType, int shadowProjection,
                                    PassStateContext& state, uint32_t activationFlags)
{
    // A stereo camera keeps the map for its other eye: its caller owns it then.
    const int32_t handedBack = camera.IsStereoEnabled() ? 0 : shadowMap;
    // 1.
    Material* material = GetMaskMaterial();
    if (material == nullptr)
    {
        if (!g_WarnedDisabled)
        {
            WarningString("Screenspace cascaded shadow map support is disabled in graphics settings");
            g_WarnedDisabled = true;
        }
        ReleaseToPool(handedBack);
        return 0;
    }
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    if (hooks.getTemporaryTexture == nullptr)
    {
        ReleaseToPool(handedBack);
        return 0;
    }
    // 2.
    for (int bit = kKeywordShadowsDepth; bit <= kKeywordShadowsSplitSpheres; ++bit)
        state.keywords.Disable(bit);
    state.keywords.Enable(kKeywordShadowsDepth);
    const bool splitSpheres = shadowType != 0 && shadowProjection == 1;
    if (splitSpheres)
        state.keywords.Enable(kKeywordShadowsSplitSpheres);
    // 3. No mask texture: the light is drawn without its shadow.
    TemporaryTextureRequest request;
    request.width = -1;
    request.height = -1;
    request.depthFormat = 0;
    request.colorFormat = 0;
    const int32_t mask = hooks.getTemporaryTexture(request);
    if (mask == 0)
    {
        ReleaseToPool(handedBack);
        ClearShadowKeywords(state);
        return 0;
    }
    if (hooks.prepareRenderTexture != nullptr)
        hooks.prepareRenderTexture(mask, "Screenspace ShadowMap", 0);
    if (hooks.activateRenderTextureFace != nullptr)
        hooks.activateRenderTextureFace(mask, 0, -1, activationFlags);
    GfxDevice& device = GetGfxDevice();
    const float clearColor[4] = {1, 0, 1, 0};
    device.Clear(kGfxClearColor, clearColor, 1.0f, 0);
    // 4.
    DeviceMVPMatricesState savedMatrices(device);
    Matrix4x4f projection, identity;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    identity.SetIdentity();
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
    // 5.
    material->SetTexture(FastPropertyName("_ShadowMapTexture").index, shadowMap);
    // 6.
    InvokeLightShadowEvent(light, kLightEventBeforeScreenspaceMask, 0xFFFFFFFFu);
    // 7.
    const QualitySetting& quality = GetCurrentQualitySetting();
    RenderPathBuildSwitches& build = GetRenderPathBuildSwitches();
    const bool hasShadows = build.hasShadows == nullptr || build.hasShadows();
    const bool hasSoft = build.hasSoftShadows == nullptr || build.hasSoftShadows();
    const bool soft = hasShadows && hasSoft && shadowType == 2 && quality.shadowDistance > 0.0f && quality.shadows >= 2;
    // 8-9.
    const bool inverse = NeedsInverseProjectionShadowPass(camera.GetProjectionMode(), camera.GetProjectionMatrix());
    Shader* shader = material->GetShader();
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const int subShader = runtime != nullptr ? runtime->activeSubShader : 0;
    const int pass = shader != nullptr ? FindScreenSpaceShadowPass(*shader, subShader, soft, inverse) : 0;
    const int channels = material->SetPass(pass, state, subShader);
    // 10. The view-space far-plane corners (positive depth) let the shader rebuild positions.
    Matrix4x4f inverseProjection;
    InvertMatrix4x4Full(camera.GetProjectionMatrix(), inverseProjection);
    Vector3f corners[4];
    const float cx[4] = {-1, 1, 1, -1}, cy[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i)
    {
        const Vector4f v = inverseProjection.MultiplyVector4(Vector4f(cx[i], cy[i], 1.0f, 1.0f));
        const float w = v.w != 0.0f ? v.w : 1.0f;
        corners[i] = Vector3f(v.x / w, v.y / w, -v.z / w);
    }
    // 11.
    if (channels != -1)
    {
        device.ImmediateBegin(2, static_cast<uint32_t>(channels));
        const float x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i)
        {
            device.ImmediateTexCoord(0, x[i], y[i], 0.0f);
            device.ImmediateTexCoord(1, corners[i].x, corners[i].y, corners[i].z);
            device.ImmediateVertex(x[i], y[i], 0.1f);
        }
        device.ImmediateEnd();
    }
    // 12.
    ReleaseToPool(handedBack);
    material->SetTexture(FastPropertyName("_ShadowMapTexture").index, 0);
    // 13.
    if (shadowType == 2)
        state.keywords.Enable(kKeywordShadowsSoft);
    else
        state.keywords.Disable(kKeywordShadowsSoft);
    if (splitSpheres)
        state.keywords.Enable(kKeywordShadowsSplitSpheres);
    else
    {
        state.keywords.Disable(kKeywordShadowsSplitSpheres);
        for (int bit = kKeywordShadowsDepth; bit <= kKeywordShadowsCube; ++bit)
            state.keywords.Disable(bit);
    }
    state.keywords.Disable(kKeywordShadowsDepth);
    state.keywords.Disable(kKeywordShadowsCube);
    state.keywords.Enable(kKeywordShadowsScreen);
    // 14.
    InvokeLightShadowEvent(light, kLightEventAfterScreenspaceMask, 0xFFFFFFFFu);
    return mask;
}
