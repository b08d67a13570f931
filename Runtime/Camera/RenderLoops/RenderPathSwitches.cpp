#include "Runtime/Camera/RenderLoops/RenderPathSwitches.h"

#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
constexpr uint16_t kNoLightmap = 0xFFFE;

void SetKeyword(PassStateContext& state, ShaderKeyword keyword, bool on)
{
    if (on)
        state.keywords.Enable(keyword);
    else
        state.keywords.Disable(keyword);
}

void BindBuiltinTexture2D(GfxDevice& device, int slot, int32_t textureID)
{
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    values.textures[slot].words[0] = textureID;
    values.textures[slot].words[1] = 2;
    values.changed = 1;
}

LightmapTableEntry EntryAt(const std::vector<LightmapTableEntry>& entries, uint16_t index)
{
    return index < entries.size() ? entries[index] : LightmapTableEntry();
}

bool IsAreaLight(const LightSettingsBlock& light)
{
    return light.m_Type == kLightRectangle || light.m_Type == kLightDisc;
}
} // namespace

RenderPathBuildSwitches& GetRenderPathBuildSwitches()
{
    static RenderPathBuildSwitches switches;
    return switches;
}

namespace
{
LightmapTableProvider g_LightmapTableProvider = nullptr;
}

void SetLightmapTableProvider(LightmapTableProvider provider)
{
    g_LightmapTableProvider = provider;
}

bool FillLightmapTableFromSettings(LightmapTable& table)
{
    if (g_LightmapTableProvider == nullptr)
        return false;
    g_LightmapTableProvider(table);
    return true;
}

void SetLightmapTextures(const LightmapTable& table, const uint16_t indices[2], PassStateContext& state, GfxDevice& device, bool keywordsOnly)
{
    const bool anyLightmap = indices[0] < kNoLightmap || indices[1] < kNoLightmap;
    SetKeyword(state, kKeywordDirLightmapCombined, anyLightmap && table.directionalMode == 1 && table.secondMode != 2);
    SetKeyword(state, kKeywordLightmapOn, indices[0] < kNoLightmap);
    if (indices[0] < kNoLightmap && !keywordsOnly)
    {
        const LightmapTableEntry e = EntryAt(table.staticLightmaps, indices[0]);
        BindBuiltinTexture2D(device, kShaderTexLightmap, e.color);
        BindBuiltinTexture2D(device, kShaderTexLightmapInd, e.direction);
    }
    SetKeyword(state, kKeywordDynamicLightmapOn, indices[1] < kNoLightmap);
    if (indices[1] < kNoLightmap && !keywordsOnly)
    {
        const LightmapTableEntry e = EntryAt(table.dynamicLightmaps, indices[1]);
        BindBuiltinTexture2D(device, kShaderTexDynamicLightmap, e.color);
        if (table.directionalMode != 0)
            BindBuiltinTexture2D(device, kShaderTexDynamicDirectionality, e.direction);
    }
}

LightBakingOutputWords GetLightBakingOutput(const LightSettingsBlock& light)
{
    LightBakingOutputWords out;
    if (IsAreaLight(light))
        out.bakeType = 2;
    else if (light.m_BakingOutput.isBaked)
        out.bakeType = light.m_BakingOutput.lightmapBakeType;
    out.mixedLightingMode = light.m_BakingOutput.mixedLightingMode;
    return out;
}

bool IsShadowMaskMixedLight(const LightSettingsBlock& light)
{
    return light.m_BakingOutput.lightmapBakeType == 1 && light.m_BakingOutput.isBaked && !IsAreaLight(light) &&
           light.m_BakingOutput.mixedLightingMode == 2;
}

void SetMixedLightingState(bool keepMixing, const LightSettingsBlock& light, PassStateContext& state, GfxDevice& device)
{
    const int channel = light.m_BakingOutput.occlusionMaskChannel;
    BuiltinVectorValue selector{0, 0, 0, 0};
    float* components = &selector.x;
    components[channel >= 0 && channel < 4 ? channel : 0] = 1.0f;
    device.GetBuiltinParamValuesForWriting().SetVector(kShaderVecOcclusionMaskSelector, selector);
    if (IsShadowMaskMixedLight(light))
    {
        SetKeyword(state, kKeywordShadowsShadowmask, true);
        SetKeyword(state, kKeywordLightmapShadowMixing, keepMixing);
    }
    else
    {
        SetKeyword(state, kKeywordShadowsShadowmask, false);
        SetKeyword(state, kKeywordLightmapShadowMixing, LightBakeCategory(light) != 0);
    }
}

void SetShadowMaskTexture(bool on, const LightmapTable& table, const uint16_t indices[2], PassStateContext& state, GfxDevice& device,
                          bool setKeyword)
{
    const LightmapTableEntry e = EntryAt(table.staticLightmaps, indices[0]);
    int32_t texture = on ? e.shadowMask : 0;
    if (texture == 0)
        if (Texture2D* white = builtintex::GetWhiteTexture())
            texture = static_cast<int32_t>(white->GetTextureID());
    BindBuiltinTexture2D(device, kShaderTexShadowMask, texture);
    if (setKeyword)
        SetKeyword(state, kKeywordShadowsShadowmask, on);
}

void SetupMixedLighting(bool keepMixing, const LightSettingsBlock& light, const LightmapTable& table, const uint16_t indices[2],
                        PassStateContext& state, GfxDevice& device)
{
    SetMixedLightingState(keepMixing, light, state, device);
    SetShadowMaskTexture(IsShadowMaskMixedLight(light) && indices[0] != 0xFFFF, table, indices, state, device, true);
}

void SetShadowKeywords(PassStateContext& state, int lightType, int shadowType, int projection, bool screenSpace, bool softAllowed)
{
    SetKeyword(state, kKeywordShadowsSoft, shadowType == 2 && softAllowed);
    SetKeyword(state, kKeywordShadowsSplitSpheres, projection == 1 && shadowType != 0 && lightType == kLightDirectional);
    state.keywords.Disable(kKeywordShadowsDepth);
    state.keywords.Disable(kKeywordShadowsScreen);
    state.keywords.Disable(kKeywordShadowsCube);
    if (screenSpace)
        state.keywords.Enable(kKeywordShadowsScreen);
    else if (lightType == kLightPoint)
        state.keywords.Enable(kKeywordShadowsCube);
    else
        state.keywords.Enable(kKeywordShadowsDepth);
}

bool DeviceSupportsShadows()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasRenderToCubemap != 0 && ScriptingGraphicsCaps::SupportsImageEffects() && caps.hasShadowMapSupport != 0;
}

bool ShadowsEnabled(bool requireDistance)
{
    RenderPathBuildSwitches& build = GetRenderPathBuildSwitches();
    if (build.hasShadows != nullptr && !build.hasShadows())
        return false;
    const QualitySetting& quality = GetCurrentQualitySetting();
    if (!DeviceSupportsShadows() || quality.shadows == 0)
        return false;
    return quality.shadowDistance > 0.0f || !requireDistance;
}

bool SoftShadowsEnabled(bool buildHasShadows, bool buildHasSoftShadows, int qualityShadows, float qualityShadowDistance)
{
    return buildHasShadows && buildHasSoftShadows && qualityShadows > 1 && qualityShadowDistance > 0.0f;
}

bool GetQualitySoftVegetation()
{
    return GetCurrentQualitySetting().softVegetation;
}

int FindReplacementSubShader(const Shader& shader, const Shader* replacement, int32_t tagNameID, int32_t cachedValue)
{
    const RuntimeShader* runtime = shader.GetRuntimeShader();
    if (replacement == nullptr)
        return runtime != nullptr ? runtime->activeSubShader : -1;
    if (tagNameID <= 0)
        return 0;
    int32_t value = cachedValue;
    if (value <= 0)
    {
        value = runtime != nullptr && !runtime->subShaders.empty() ? runtime->GetActiveSubShader().GetTag(tagNameID) : 0;
        if (value <= 0)
            return -1;
    }
    const RuntimeShader* other = replacement->GetRuntimeShader();
    if (other == nullptr)
        return -1;
    for (size_t i = 0; i < other->subShaders.size(); ++i)
        if (other->subShaders[i]->HasTag(tagNameID) && other->subShaders[i]->GetTag(tagNameID) == value)
            return static_cast<int>(i);
    return -1;
}

void SetObjectWorldMatrix(GfxDevice& device, const Matrix4x4f& matrix, int transformType)
{
    device.SetWorldMatrix(matrix);
    device.SetOddNegativeScale((transformType & 4) != 0);
}
