#include "Runtime/Camera/GraphicsSettings.h"

#include "Runtime/Camera/RenderPipelineSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/Word.h"

namespace
{
void (*g_RefreshAllLightColors)(bool) = nullptr;
} // namespace

void SetRefreshAllLightColorsHook(void (*hook)(bool linearIntensity))
{
    g_RefreshAllLightColors = hook;
}

void RefreshAllLightColors(bool linearIntensity)
{
    if (g_RefreshAllLightColors != nullptr)
        g_RefreshAllLightColors(linearIntensity);
}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    Object* o = GetManagerPtrFromContext(ManagerContext::kGraphicsSettings);
    return o != nullptr && o->Is<GraphicsSettings>() ? static_cast<GraphicsSettings*>(o) : nullptr;
}

void GraphicsSettings::ResetWithSmartDefaults()
{
    for (int32_t kind = 0; kind < 8; ++kind)
        SettingsForBuiltinKind(kind).m_Mode = 1;
    m_PreloadedShaders.clear();
    for (TierGraphicsSettings& tier : m_TierSettings)
        tier = TierGraphicsSettings();
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    m_LightsUseLinearIntensity = false;
    m_LightsUseColorTemperature = false;
    m_LogWhenShaderIsCompiled = false;
}

BuiltinShaderSettings& GraphicsSettings::SettingsForBuiltinKind(int32_t kind)
{
    switch (kind)
    {
    case kBuiltinShaderDeferredReflections: return m_DeferredReflections;
    case kBuiltinShaderLegacyDeferred: return m_LegacyDeferred;
    case kBuiltinShaderScreenSpaceShadows: return m_ScreenSpaceShadows;
    case kBuiltinShaderDepthNormals: return m_DepthNormals;
    case kBuiltinShaderMotionVectors: return m_MotionVectors;
    case kBuiltinShaderLightHalo: return m_LightHalo;
    case kBuiltinShaderLensFlare: return m_LensFlare;
    default: return m_Deferred;
    }
}

const TierGraphicsSettings& GraphicsSettings::GetTierSettings(int32_t tier) const
{
    return m_TierSettings[tier >= 0 && tier < 3 ? tier : 0];
}

TierGraphicsSettings& GraphicsSettings::GetTierSettingsForWriting(int32_t tier)
{
    return m_TierSettings[tier >= 0 && tier < 3 ? tier : 0];
}

void GraphicsSettings::SetLightsUseLinearIntensity(bool value)
{
    if (value == m_LightsUseLinearIntensity)
        return;
    m_LightsUseLinearIntensity = value;
    RefreshAllLightColors(value);
}

void GraphicsSettings::SetLightsUseColorTemperature(bool value)
{
    if (value == m_LightsUseColorTemperature)
        return;
    m_LightsUseColorTemperature = value;
    RefreshAllLightColors(m_LightsUseLinearIntensity);
}

void GraphicsSettings::WarmUpPreloadedCollections()
{
    for (const ShaderVariantCollectionReference& reference : m_PreloadedShaders)
    {
        if (ShaderVariantCollection* collection = reference.Dereference())
            collection->WarmUp();
    }
}

void GraphicsSettings::SelectPlatformShaderDefines(int32_t shaderPlatform)
{
    for (const PlatformShaderDefines& defines : m_ShaderDefinesPerShaderCompiler)
    {
        if (defines.shaderPlatform == shaderPlatform)
        {
            m_CurrentPlatformShaderDefines = defines;
            return;
        }
    }
}

int32_t GraphicsSettings::DefaultSpriteMaterialID(bool skip) const
{
    if (skip)
        return 0;
    if (Material* pipeline = GetRenderPipelineDefaultMaterial(kPipelineDefault2DMaterial))
        return pipeline->GetInstanceID();
    return m_SpritesDefaultMaterial.GetInstanceID();
}

void PrepareBuiltinShaderMaterial(const BuiltinShaderSettings& settings, Material*& material, int minPasses)
{
    Shader* shader = settings.m_Shader;
    if (shader == nullptr)
        return;
    const RuntimeShader* runtime = shader->GetRuntimeShader();
    if (runtime == nullptr || runtime->subShaders.empty() || static_cast<int>(runtime->GetActiveSubShader().passes.size()) < minPasses)
    {
        ErrorStringObject(FormatString("This custom render path shader needs to have at least %i passes.", minPasses).c_str(), shader->GetInstanceID());
        return;
    }
    if (material == nullptr)
        material = Material::CreateMaterial(shader, 61);
    else if (material->GetShader() != shader)
        material->SetShader(shader);
}
